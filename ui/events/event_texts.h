#pragma once
// The catalogue as the Qt-free summaries of rpg/ read it.

#include "rpg/move_route.h"

namespace tavrel::ui {

// Looks keys up in the current language (then English); none for a key the
// catalogue lacks.
rpg::MoveTextLookup catalogueLookup();
// The same for command names and summaries: a key the catalogue lacks
// reads as the key.
rpg::TextLookup commandTextLookup();

}  // namespace tavrel::ui
