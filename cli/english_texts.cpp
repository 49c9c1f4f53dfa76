#include "cli/english_texts.h"

#include <memory>

#include "ui/shell/model/catalogue.h"

namespace tavrel::cli {

rpg::TextLookup englishTexts() {
  auto catalogue = std::make_shared<ui::Catalogue>();
  if (auto parsed = ui::Catalogue::fromJson(englishCatalogueJson())) *catalogue = std::move(*parsed);
  return [catalogue](std::string_view key, const rpg::TextVariables& variables) -> std::string {
    const std::string* text = catalogue->find(key);
    if (!text) return std::string(key);
    return variables.empty() ? *text : ui::interpolate(*text, variables);
  };
}

rpg::MoveTextLookup englishMoveTexts() {
  auto catalogue = std::make_shared<ui::Catalogue>();
  if (auto parsed = ui::Catalogue::fromJson(englishCatalogueJson())) *catalogue = std::move(*parsed);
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
