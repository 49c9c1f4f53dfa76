#pragma once
// Allowed: the database uses the event widgets; not allowed: the maps area.
#include "ui/events/event_view.h"
#include "ui/maps/map_view.h"
