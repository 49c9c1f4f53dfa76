// Allowed: the command line draws maps.
#include "ui/maps/map_view.h"
