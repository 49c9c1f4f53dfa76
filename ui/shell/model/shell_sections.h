#pragma once
// The sidebar's sections: ids, groups, labels and the rules that decide which
// ones are listed and which entry is highlighted.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::ui::shell {

enum class SectionGroup { GameLogic, Database, Footer };

struct SectionInfo {
  std::string_view id;        // "Maps", "Actors", ...
  std::string_view labelKey;  // catalogue key of the sidebar label
  std::string_view icon;      // icon font name of the glyph beside the label ("map")
  SectionGroup group;
};

// Every section in sidebar order (Settings last, in the footer).
const std::vector<SectionInfo>& allSections();
const SectionInfo* findSection(std::string_view id);

// The eleven sections whose list file the generic database view edits.
bool isDatabaseSection(std::string_view id);
const std::vector<std::string_view>& databaseSections();
// "YAML/Items.yaml" for "Items"; empty for other sections.
std::string listFileFor(std::string_view id);

// `Switches` and `Variables` open the Switches & Variables view on that tab and
// highlight its entry; every other id highlights itself.
std::string_view sidebarEntryFor(std::string_view id);

using SectionCounts = std::map<std::string, int, std::less<>>;

// Tilesets is listed for XP and VX Ace projects, or whenever the counts give it entries.
bool tilesetsListed(std::string_view engine, const SectionCounts& counts);
// The sections to show, in order, for this engine and these counts.
std::vector<const SectionInfo*> visibleSections(std::string_view engine, const SectionCounts& counts);
// The number to print beside a label: only counts above 0 are shown.
std::optional<int> shownCount(const SectionCounts& counts, std::string_view id);

// Catalogue keys of the header badge and its tooltip, by engine type.
struct EngineBadge {
  std::string_view textKey;
  std::string_view tooltipKey;
};
EngineBadge engineBadge(std::string_view engine);

// The folder's name: the last non-empty segment of the path, either separator.
std::string projectFolderName(std::string_view path);

}  // namespace tavrel::ui::shell
