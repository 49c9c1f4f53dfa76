/*
 * Hands out the built-in English texts as lookup functions. Both kinds share one parsed catalogue
 * and differ in their answer to a missing key: the key itself, or no text.
 */
#include "cli/english_texts.h"

#include <memory>

#include "ui/shell/model/catalogue.h"

namespace tavrel::cli {

namespace {

// The embedded catalogue, parsed once for every lookup made from it.
std::shared_ptr<const ui::Catalogue> englishCatalogue() {
  // Set up on the first call. A catalogue that fails to parse becomes an empty one, so each lookup
  // then misses.
  static const std::shared_ptr<const ui::Catalogue> catalogue = [] {
    auto parsed = ui::Catalogue::fromJson(englishCatalogueJson());
    return std::make_shared<const ui::Catalogue>(parsed ? std::move(*parsed) : ui::Catalogue());
  }();
  return catalogue;
}

}  // namespace

rpg::TextLookup englishTexts() {
  auto catalogue = englishCatalogue();
  return [catalogue](std::string_view key, const rpg::TextVariables& variables) -> std::string {
    const std::string* text = catalogue->find(key);
    if (!text) return std::string(key);
    return variables.empty() ? *text : ui::interpolate(*text, variables);
  };
}

rpg::MoveTextLookup englishMoveTexts() {
  auto catalogue = englishCatalogue();
  // The captured pointer keeps the catalogue alive for as long as the lookup exists.
  return [catalogue](std::string_view key, const std::vector<std::pair<std::string, std::string>>& variables)
             -> std::optional<std::string> {
    const std::string* text = catalogue->find(key);
    if (!text) return std::nullopt;
    if (variables.empty()) return *text;
    rpg::TextVariables named(variables.begin(), variables.end());
    return ui::interpolate(*text, named);
  };
}

}  // namespace tavrel::cli
