/*
 * Holds the fixed table of sidebar sections and answers questions about it from ids, an engine
 * name and counts. The table's order is the display order, and visibleSections filters it without
 * sorting. Section and engine names are compared exactly, including case. Apart from the two
 * constant tables nothing is stored, so results depend only on the arguments.
 */
#include "ui/shell/model/shell_sections.h"

#include <algorithm>

namespace tavrel::ui::shell {

const std::vector<SectionInfo>& allSections() {
  // Built on the first call and never changed afterwards, so the pointers that findSection and
  // visibleSections hand out stay valid. The views in each row point at string literals, which
  // live as long as the program.
  static const std::vector<SectionInfo> sections = {
      {"Maps", "sidebar.maps", "map", SectionGroup::GameLogic},
      {"SwitchesVariables", "sidebar.switchesVariables", "toggle_on", SectionGroup::GameLogic},
      {"CommonEvents", "sidebar.commonEvents", "bolt", SectionGroup::GameLogic},
      {"Scripts", "sidebar.scripts", "code", SectionGroup::GameLogic},
      {"Problems", "problems.sidebar", "warning", SectionGroup::GameLogic},
      {"Actors", "sidebar.actors", "person", SectionGroup::Database},
      {"Classes", "sidebar.classes", "badge", SectionGroup::Database},
      {"Skills", "sidebar.skills", "auto_fix_high", SectionGroup::Database},
      {"Items", "sidebar.items", "science", SectionGroup::Database},
      {"Weapons", "sidebar.weapons", "gavel", SectionGroup::Database},
      {"Armors", "sidebar.armors", "shield", SectionGroup::Database},
      {"Enemies", "sidebar.enemies", "pest_control", SectionGroup::Database},
      {"Troops", "sidebar.troops", "groups", SectionGroup::Database},
      {"States", "sidebar.states", "healing", SectionGroup::Database},
      {"Animations", "sidebar.animations", "movie", SectionGroup::Database},
      {"Tilesets", "sidebar.tilesets", "grid_on", SectionGroup::Database},
      {"System", "sidebar.system", "settings", SectionGroup::Database},
      {"Terms", "sidebar.terms", "menu_book", SectionGroup::Database},
      {"Settings", "sidebar.settings", "tune", SectionGroup::Footer},
  };
  return sections;
}

const SectionInfo* findSection(std::string_view id) {
  for (const auto& s : allSections())
    if (s.id == id) return &s;
  return nullptr;
}

const std::vector<std::string_view>& databaseSections() {
  // A separate list with its own order, not the sidebar's. System and Terms sit in the Database
  // group of the table but are absent here, so listFileFor returns an empty string for them.
  static const std::vector<std::string_view> ids = {"Items",   "Weapons",    "Armors",  "Actors",
                                                    "Classes", "Skills",     "Enemies", "Troops",
                                                    "States",  "Animations", "Tilesets"};
  return ids;
}

bool isDatabaseSection(std::string_view id) {
  const auto& ids = databaseSections();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string listFileFor(std::string_view id) {
  if (!isDatabaseSection(id)) return {};
  return "YAML/" + std::string(id) + ".yaml";
}

std::string_view sidebarEntryFor(std::string_view id) {
  if (id == "Switches" || id == "Variables") return "SwitchesVariables";
  // The result views the caller's own characters, so it must not outlive the string passed in.
  return id;
}

bool tilesetsListed(std::string_view engine, const SectionCounts& counts) {
  // These two engines list the section even with no count. For any other name the count decides:
  // "vx" with Tilesets at 3 lists it, at 0 or without an entry it does not.
  if (engine == "vxace" || engine == "xp") return true;
  auto it = counts.find("Tilesets");
  return it != counts.end() && it->second > 0;
}

std::vector<const SectionInfo*> visibleSections(std::string_view engine, const SectionCounts& counts) {
  std::vector<const SectionInfo*> out;
  const bool tilesets = tilesetsListed(engine, counts);
  for (const auto& s : allSections()) {
    if (s.id == "Tilesets" && !tilesets) continue;
    out.push_back(&s);
  }
  return out;
}

std::optional<int> shownCount(const SectionCounts& counts, std::string_view id) {
  // The map's transparent comparator (std::less<>) lets a string_view be looked up without
  // building a std::string.
  auto it = counts.find(id);
  if (it == counts.end() || it->second <= 0) return std::nullopt;
  return it->second;
}

EngineBadge engineBadge(std::string_view engine) {
  if (engine == "vxace") return {"header.engineAce", "header.engineAceTooltip"};
  if (engine == "vx") return {"header.engineVx", "header.engineVxTooltip"};
  if (engine == "xp") return {"header.engineXp", "header.engineXpTooltip"};
  // An empty or unknown engine name still gets usable keys, so callers need no check of their own.
  return {"header.engineDefault", "header.engineDefaultTooltip"};
}

std::string projectFolderName(std::string_view path) {
  // Trailing separators are dropped first, otherwise "/home/demo/" would yield an empty name. Here
  // end goes from 11 to 10, start then walks back to 6, and the four characters "demo" remain. An
  // empty path or one made only of separators gives an empty string.
  size_t end = path.size();
  while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
  size_t start = end;
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
  return std::string(path.substr(start, end - start));
}

}  // namespace tavrel::ui::shell
