#pragma once
// Whole maps as the tree manages them: the id a new map takes, the empty map
// each engine's editor makes, a map handed through the clipboard (checked as
// text from anywhere), and shifting a map's tiles and events. Pure
// computation: no file access.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/edit.h"
#include "rpg/schema.h"
#include "ui/maps/model/map_tree.h"
#include "yaml/document.h"

namespace tavrel::ui::maps {

// The smallest id from 1 up that is not in `taken`.
int64_t nextFreeMapId(const std::set<int64_t>& taken);

// A new empty map as the engine's own editor makes it: its fields, values and
// classes, a tile table of width x height cells on the engine's layers (3; 4
// on VX Ace, whose fourth holds shadows and regions) all 0, and no events.
// XP maps name a tileset; VX maps have none.
std::unique_ptr<yaml::YamlNode> newMapNode(rpg::Engine engine, int width, int height);

// The entry of MapInfos.yaml for a map: tagged, with the engine's fields.
std::unique_ptr<yaml::YamlNode> newMapInfoNode(const std::string& name, int64_t parentId, int64_t order);

// The clipboard form of a map: its file's text, its name and the engine, as
// one JSON object, under a type of our own.
inline constexpr const char* kMapClipboardType = "application/x-tavrel-map";
std::string mapClipboardText(rpg::Engine engine, const std::string& name, const std::string& mapText);

// A map read back from the clipboard, whoever put it there.
struct ClipboardMap {
  std::string name;
  std::string text;  // the map file's text, as copied (comments and markers kept)
  int events = 0;
};
// Refused with a reason: not our JSON, too large, another engine's map, a
// text that is no map (no RPG::Map root, no tile table of the sizes it says,
// events that are not a mapping of events), a name that is not UTF-8 text.
Result<ClipboardMap> readClipboardMap(std::string_view text, rpg::Engine engine);
inline constexpr size_t kMaxClipboardMapBytes = 64u << 20;

// How many events a map document holds (0 without an events mapping).
int countEvents(const yaml::YamlDocument& doc);

// Shifting a map by (dx, dy) cells: tiles and events move together. Wrapping
// brings what leaves one edge in at the opposite one; cropping drops the
// tiles that leave the map, empties the cells left behind, and keeps events
// on the map, at its edge.
enum class ShiftEdges { Wrap, Crop };
// The changes that shift the map document `doc` (file `file`): the rows of
// its tile table and the `x`, `y` of every event. No change when (dx, dy) is
// (0, 0). Fails on a map without a readable table.
Result<model::Edit> shiftMapEdit(const yaml::YamlDocument& doc, const std::string& file, int dx, int dy,
                                 ShiftEdges edges);

// The changes that turn the MapInfos.yaml mapping `before` into `after`, one
// per entry that differs (replaced, inserted where `after` has it, removed),
// so a step holds only what it changed and not the whole tree. When the
// entries cannot be told apart by id (a key that is no integer, an id twice)
// it is one change of the whole root. `file` is the document's path.
std::vector<model::Change> mapInfosChanges(const std::string& file, const yaml::YamlNode& before,
                                           std::unique_ptr<yaml::YamlNode> after);

}  // namespace tavrel::ui::maps
