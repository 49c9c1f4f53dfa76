#pragma once
// The English catalogue, built into the command line so that its texts are
// the window's own without reading the program's resources at run time.

#include <string_view>

#include "rpg/move_route.h"
#include "rpg/text_lookup.h"

namespace tavrel::cli {

// resources/i18n/en.json as it was when the program was built.
std::string_view englishCatalogueJson();
// Looks keys up in that catalogue; a key it lacks reads as the key.
rpg::TextLookup englishTexts();
// The same texts as a move command summary reads them: none for a key the
// catalogue lacks.
rpg::MoveTextLookup englishMoveTexts();

}  // namespace tavrel::cli
