#pragma once
// A map's properties as the properties dialog edits them: the values it starts
// from, the record it hands back (every text trimmed, every number clamped),
// the parent and tileset choices, resizing the tile table, and the edit that
// writes the record into the map's document. Pure computation: no file access.
//
// The record is a plain mapping: name, parent_id, width, height, scroll_type,
// disable_dashing, display_name (when offered), tileset_id (when tilesets
// exist), parallax_name, parallax_loop_x, parallax_loop_y, parallax_sx,
// parallax_sy, parallax_show, autoplay_bgm, bgm {name, volume, pitch},
// autoplay_bgs, bgs {the same}, encounter_step, note.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/edit.h"
#include "rpg/schema.h"
#include "ui/maps/model/map_tree.h"
#include "ui/maps/model/tiles.h"
#include "yaml/document.h"

namespace tavrel::ui::maps {

// The size a map without `width` / `height` has.
inline constexpr int kDefaultMapWidth = 20;
inline constexpr int kDefaultMapHeight = 15;

// A whole number from a field's text or a plain value, clamped to [lo, hi];
// `invalid` when it is no number at all (empty, letters, NaN). Decimals are
// cut toward zero.
int64_t clampedWhole(const nlohmann::ordered_json& value, int64_t lo, int64_t hi, int64_t invalid);

// The dialog's starting record from the map's plain view and the plain
// MapInfos.yaml: the map's name in the tree, its parent, and the map's fields
// with the defaults of a fresh map where they are missing. Numbers are taken
// as they are (the record made from it clamps them).
nlohmann::ordered_json startingProperties(int64_t mapId, const nlohmann::ordered_json& map,
                                          const nlohmann::ordered_json& infos);

// The record handed to the save: `raw` (numbers as numbers or as the text of
// a field) trimmed and clamped; display_name and tileset_id only when `raw`
// holds them.
nlohmann::ordered_json normalizedProperties(int64_t mapId, const nlohmann::ordered_json& raw);

// The map's current size: its width and height, 20 x 15 where missing.
std::pair<int, int> mapSize(const nlohmann::ordered_json& map);

// Whether the dialog offers the display name: on VX Ace, whenever tilesets
// are loaded, or when the map has one already.
bool offersDisplayName(rpg::Engine engine, bool tilesetsLoaded, const nlohmann::ordered_json& map);

// One entry of the parent or the tileset list. `missing`: the map's current
// value, which names nothing in the list.
struct PropertyChoice {
  int64_t id = 0;
  std::string name;
  bool missing = false;
  friend bool operator==(const PropertyChoice&, const PropertyChoice&) = default;
};

// Every map of the list but `mapId` and the maps below it (a map cannot
// become a child of its own child); then `current` marked missing when it is
// neither 0 (the root) nor listed.
std::vector<PropertyChoice> parentChoices(const std::vector<MapListEntry>& maps, int64_t mapId,
                                          const nlohmann::ordered_json& infos, int64_t current);
// The entries of the plain Tilesets.yaml (a list, nulls skipped) by id; then
// `current` marked missing when it is not listed. Empty without tilesets.
std::vector<PropertyChoice> tilesetChoices(const nlohmann::ordered_json& tilesets, int64_t current);
// "#001: name".
std::string choiceLabel(int64_t id, std::string_view name);

// The grid at the new size: every layer of `grid`, each cell in both sizes
// kept at its row and column, the rest 0.
LayerGrid resizedLayerGrid(const LayerGrid& grid, int width, int height);

// The events (plain `events` mapping) whose place lies outside a map of the
// given size.
int eventsOutside(const nlohmann::ordered_json& events, int width, int height);

// The keys of the engine's maps the properties touch, in the engine's order.
const std::vector<std::string_view>& engineMapKeys(rpg::Engine engine);
// Whether the save writes `key` on this map: it has it, or the engine's maps do.
bool writesMapKey(rpg::Engine engine, const nlohmann::ordered_json& map, std::string_view key);

// The changes that bring the map document `doc` (file `file`) to the record:
// each key the map has or its engine's maps have, and only where the value
// differs. A size change resizes the tile table in the same edit (its x, y and
// rows change with width and height). An audio value replaces the node's
// name, volume and pitch and keeps its class; a new one takes the engine's
// class. The edit holds no change when nothing differs.
Result<model::Edit> mapPropertiesEdit(const yaml::YamlDocument& doc, const std::string& file,
                                      rpg::Engine engine, const nlohmann::ordered_json& values);

// The folders and names the parallax preview tries, in order.
std::vector<std::string> parallaxPreviewPaths(std::string_view name);

}  // namespace tavrel::ui::maps
