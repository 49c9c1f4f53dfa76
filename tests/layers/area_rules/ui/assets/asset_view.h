#pragma once
// Not allowed: the asset pickers may not reach into the maps area.
#include "ui/maps/map_view.h"
