#pragma once
// Not allowed: the asset pickers may not reach the event widgets either.
#include "ui/events/event_view.h"
