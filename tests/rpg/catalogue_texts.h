#pragma once
// The window's catalogues as the text lookup of the command texts, noting
// every key a lookup asked for that the catalogue lacks.

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "rpg/text_lookup.h"
#include "ui/shell/model/catalogue.h"

namespace tavrel::rpg::test {

struct CatalogueTexts {
  explicit CatalogueTexts(const std::string& language) {
    std::ifstream in(std::string(TAVREL_SOURCE_DIR) + "/resources/i18n/" + language + ".json");
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = ui::Catalogue::fromJson(text.str());
    if (parsed) catalogue = std::make_shared<ui::Catalogue>(std::move(*parsed));
  }

  TextLookup lookup() {
    return [this](std::string_view key, const TextVariables& variables) -> std::string {
      const std::string* text = catalogue ? catalogue->find(key) : nullptr;
      if (!text) {
        missing.insert(std::string(key));
        return std::string(key);
      }
      return ui::interpolate(*text, variables);
    };
  }

  std::shared_ptr<ui::Catalogue> catalogue;
  std::set<std::string> missing;
};

}  // namespace tavrel::rpg::test
