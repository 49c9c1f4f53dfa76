#pragma once
// Allowed: an event page shows a tile graphic of the maps area.
#include "ui/maps/map_view.h"
