#pragma once
// The project's maps as a tree: nodes built from the map files and the plain
// view of MapInfos.yaml (broken parent links repaired in the tree only), the
// rows the sidebar shows for a filter, the flat (id, name) list that pickers
// use, and the naming of map files. Pure computation: no file access.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "yaml/document.h"

namespace tavrel::ui::maps {

// The entries of MapInfos.yaml the tree reads: the engines number maps up to
// 999, so past this the file is taken as unreadable (and never written over).
inline constexpr size_t kMaxTreeEntries = 10000;

struct MapTreeNode {
  int64_t id = 0;
  std::string file;  // "Map012.yaml"; formed from the id for a map known only from its info
  std::string name;
  int64_t parentId = 0;
  int64_t order = 0;
  bool expanded = true;
  std::vector<MapTreeNode> children;
};

struct MapTreeRow {
  int64_t id = 0;
  std::string file;
  std::string name;
  int64_t parentId = 0;
  int64_t order = 0;
  bool expanded = true;  // as shown: a filter unfolds every shown node
  int depth = 0;
  bool hasChildren = false;
  int childrenCount = 0;
};

struct MapListEntry {
  int64_t id = 0;
  std::string name;
  friend bool operator==(const MapListEntry&, const MapListEntry&) = default;
};

// The largest map id a file name may give: the engines keep ids as 32-bit integers.
inline constexpr int64_t kMaxMapId = 2147483647;

// A map file is "Map", digits and ".yaml" ("Map012.yaml" is map 12). Any other
// name (MapInfos.yaml, "Map001 copy.yaml", "Map.yaml") has no id, nor has a
// digit run beyond kMaxMapId or an id of 0.
std::optional<int64_t> mapIdFromFileName(std::string_view file);
// "Map" + the id padded to three digits + ".yaml"; longer ids keep every digit.
std::string mapFileName(int64_t id);
// "Map" + the id padded to three digits: the name a map without one shows.
std::string defaultMapName(int64_t id);
// The names among a YAML folder listing that the shell counts as map files:
// those starting with "Map", except MapInfos.yaml.
bool isMapFileName(std::string_view file);

// `files`: the map file names in listing order; `infos`: the plain view of
// MapInfos.yaml (a mapping keyed by id text), or null when there is none.
// When two files give the same id, the one named as mapFileName names it
// ("Map001.yaml" over "Map0001.yaml"), else the first listed.
// A map whose parents lead more than kMaxTreeDepth levels up is shown as a
// root (in the tree only: the file keeps its parent), so no walk over the tree
// goes deeper than that however the file nests; each such map is told to
// `refused` when given.
inline constexpr int kMaxTreeDepth = 256;
// Names are shown up to this many bytes (cut at a character, with "…"): the
// longest real ones hold a few dozen, and laying out megabytes of text in a
// row would stall the window. The file keeps the whole name.
inline constexpr size_t kMaxShownNameBytes = 1024;
// `name` as shown: whole up to kMaxShownNameBytes, else its first bytes up to
// that limit, cut before a character, and "…". For map and event names alike.
std::string shownName(const std::string& name);
std::vector<MapTreeNode> buildMapTree(const std::vector<std::string>& files,
                                      const nlohmann::ordered_json& infos,
                                      std::vector<std::string>* refused = nullptr);

// The rows shown for `filter` (trimmed, compared without case): every node
// whose name, file name or id contains it, with all its ancestors, unfolded.
// An empty filter shows what the nodes' fold state shows.
std::vector<MapTreeRow> flattenMapTree(const std::vector<MapTreeNode>& roots, std::string_view filter);

// The ids below `mapId` by the infos' parent links (breadth first; the id
// itself and ids <= 0 are never part of it, a cycle ends the walk).
std::set<int64_t> descendantsOf(int64_t mapId, const nlohmann::ordered_json& infos);

// Whether a dragged map may become a child of `newParent` (0: the root): never
// of itself or of one of its descendants.
bool canReparent(int64_t mapId, int64_t newParent, const nlohmann::ordered_json& infos);

// One MapInfos.yaml field a tree change sets.
struct MapInfoChange {
  int64_t id = 0;
  std::string key;
  nlohmann::ordered_json value;
};

// The fields that moving map `id` under `newParent` (0: the root) before its
// sibling `beforeId` (0: after the last) sets: the map's `parent_id`, the new
// parent's `expanded`, and the `order` of the maps whose place in the tree
// read depth first no longer fits it, as the engines keep it (orderChanges).
// Only values that differ from `infos` are listed; empty when the move is refused (onto
// itself or a descendant, an unknown map) or changes nothing.
std::vector<MapInfoChange> planMapMove(const std::vector<MapTreeNode>& roots,
                                       const nlohmann::ordered_json& infos, int64_t id, int64_t newParent,
                                       int64_t beforeId);

// The `order` values that make the orders rise as the tree reads depth
// first, changing as few maps as can be: stored orders that already rise
// (with room for the maps between them) stay, gaps included; the others are
// numbered into the gaps from 1 up.
std::vector<MapInfoChange> orderChanges(const std::vector<MapTreeNode>& roots,
                                        const nlohmann::ordered_json& infos);

// Every info with an id > 0 and a value (its name, or defaultMapName when
// empty), then every map file not yet listed (named by its file name without
// ".yaml"), sorted by id.
std::vector<MapListEntry> buildMapList(const nlohmann::ordered_json& infos,
                                       const std::vector<std::string>& files);
// The same from the map files alone.
std::vector<MapListEntry> buildMapList(const std::vector<std::string>& files);

// A new MapInfos.yaml for a project that has none: one entry for every map of
// the tree (name, parent, order and fold state as the tree shows them), so the
// first fold, drag or rename does not leave a file that knows a single map.
yaml::YamlDocument newMapInfosDocument(const std::vector<MapTreeNode>& roots);

// The plain infos of a MapInfos.yaml document (keys as id text); null without a root.
nlohmann::ordered_json plainMapInfos(const yaml::YamlDocument& document);

}  // namespace tavrel::ui::maps
