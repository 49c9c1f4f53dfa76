/*
 * Builds the nodes of a fresh map and of its entry in the map list, packs a map as JSON text for
 * the clipboard and checks such text on the way back, and works out edits as lists of changes.
 * Nothing here alters the document it is given: shiftMapEdit and mapInfosChanges only read their
 * input and describe what to replace, remove or insert. Tile tables are decoded to a LayerGrid,
 * worked on as numbers and encoded back to text rows. The functions share no state, but the
 * changes in one list count on being applied in the order they were added.
 */
#include "ui/maps/model/map_management.h"

#include <algorithm>
#include <map>
#include <optional>

#include "ui/maps/model/tiles.h"
#include "yaml/plain.h"

namespace tavrel::ui::maps {

using nlohmann::ordered_json;
using yaml::YamlNode;

namespace {

constexpr const char* kMapClass = "RPG::Map";

// XP has one class for all sounds, so `vxClass` counts only for the other engines, which tag music
// and background sounds differently.
std::unique_ptr<YamlNode> audioNode(rpg::Engine engine, const char* vxClass, int volume) {
  auto node = YamlNode::makeMapping(rpg::objectTag(engine == rpg::Engine::Xp ? "RPG::AudioFile" : vxClass));
  node->set("name", YamlNode::makeString(""));
  node->set("pitch", YamlNode::makeInt(100));
  node->set("volume", YamlNode::makeInt(volume));
  return node;
}

// The cells go through encodeLayerGrid, so a new table has the same text form as the ones this
// code decodes. It makes one row per line of every layer: 20 x 15 cells on 3 layers give 45 rows
// of 20 cells.
std::unique_ptr<YamlNode> tableNode(int width, int height, int layers) {
  LayerGrid grid;
  grid.width = width;
  grid.height = height;
  grid.layersCount = layers;
  grid.layers.assign(static_cast<size_t>(layers),
                     LayerRows(static_cast<size_t>(height), std::vector<int>(static_cast<size_t>(width), 0)));
  ordered_json rows = ordered_json::array();
  for (std::string& row : encodeLayerGrid(grid)) rows.push_back(std::move(row));
  auto table = YamlNode::makeMapping(rpg::objectTag("Table"));
  table->set("x", YamlNode::makeInt(width));
  table->set("y", YamlNode::makeInt(height));
  table->set("z", YamlNode::makeInt(layers));
  table->set("data", yaml::fromPlain(rows));
  return table;
}

}  // namespace

// Relies on the set being sorted: the candidate moves up by one for each id that equals it and
// stops at the first gap. For {1, 2, 5} it goes 1, 2, 3, meets 5 and returns 3; an empty set gives
// 1.
int64_t nextFreeMapId(const std::set<int64_t>& taken) {
  int64_t id = 1;
  for (int64_t t : taken) {
    // Only ids below 1 come here, since the candidate starts at 1 and the set holds no id twice.
    if (t < id) continue;
    if (t > id) break;
    ++id;
  }
  return id;
}

std::unique_ptr<YamlNode> newMapNode(rpg::Engine engine, int width, int height) {
  // Clamped before anything is built, so the table and the `width` and `height` keys are made from
  // the same numbers.
  width = std::clamp(width, 1, kMaxMapSide);
  height = std::clamp(height, 1, kMaxMapSide);
  const bool xp = engine == rpg::Engine::Xp;
  const bool ace = engine == rpg::Engine::VxAce;
  // Keys sorted, as the unpacked files hold them.
  auto map = YamlNode::makeMapping(rpg::objectTag(kMapClass));
  map->set("autoplay_bgm", YamlNode::makeBool(false));
  map->set("autoplay_bgs", YamlNode::makeBool(false));
  if (ace) {
    map->set("battleback1_name", YamlNode::makeString(""));
    map->set("battleback2_name", YamlNode::makeString(""));
  }
  map->set("bgm", audioNode(engine, "RPG::BGM", 100));
  map->set("bgs", audioNode(engine, "RPG::BGS", 80));
  map->set("data", tableNode(width, height, ace ? 4 : 3));
  if (!xp) map->set("disable_dashing", YamlNode::makeBool(false));
  if (ace) map->set("display_name", YamlNode::makeString(""));
  map->set("encounter_list", YamlNode::makeSequence());
  map->set("encounter_step", YamlNode::makeInt(30));
  map->set("events", YamlNode::makeMapping());
  map->set("height", YamlNode::makeInt(height));
  if (ace) map->set("note", YamlNode::makeString(""));
  if (!xp) {
    map->set("parallax_loop_x", YamlNode::makeBool(false));
    map->set("parallax_loop_y", YamlNode::makeBool(false));
    map->set("parallax_name", YamlNode::makeString(""));
    map->set("parallax_show", YamlNode::makeBool(false));
    map->set("parallax_sx", YamlNode::makeInt(0));
    map->set("parallax_sy", YamlNode::makeInt(0));
    map->set("scroll_type", YamlNode::makeInt(0));
  }
  if (ace) map->set("specify_battleback", YamlNode::makeBool(false));
  // Starts at tileset 1 on XP and VX Ace; VX maps have no such key.
  if (engine != rpg::Engine::Vx) map->set("tileset_id", YamlNode::makeInt(1));
  map->set("width", YamlNode::makeInt(width));
  return map;
}

// The parent and the order are stored as given, so the caller must pick an order that fits the
// list. Parent 0 is the root.
std::unique_ptr<YamlNode> newMapInfoNode(const std::string& name, int64_t parentId, int64_t order) {
  auto info = YamlNode::makeMapping(rpg::objectTag("RPG::MapInfo"));
  info->set("expanded", YamlNode::makeBool(false));
  info->set("name", YamlNode::makeString(name));
  info->set("order", YamlNode::makeInt(order));
  info->set("parent_id", YamlNode::makeInt(parentId));
  info->set("scroll_x", YamlNode::makeInt(0));
  info->set("scroll_y", YamlNode::makeInt(0));
  return info;
}

// The map's text travels as one JSON string, not as a nested object, so its comments and layout
// come back unchanged. readClipboardMap looks for these same four keys.
std::string mapClipboardText(rpg::Engine engine, const std::string& name, const std::string& mapText) {
  ordered_json out = {{"format", "tavrel-map"},
                      {"engine", std::string(rpg::engineName(engine))},
                      {"name", name},
                      {"map", mapText}};
  // Names and texts that are not UTF-8 travel with replacement characters
  // rather than failing the copy.
  return out.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The checks run from cheap to costly: length, JSON shape, engine and name, then the YAML, the
// tile table and the events. The first one that fails ends the read, so a ClipboardMap is filled
// only after all have passed, and it carries the text as received rather than a rewritten one.
Result<ClipboardMap> readClipboardMap(std::string_view text, rpg::Engine engine) {
  if (text.size() > kMaxClipboardMapBytes) return fail("The copied map is too large");
  // With exceptions off, text that is not JSON gives a discarded value. That is no object, so
  // every stringAt below returns null and the text is refused as holding no map.
  const ordered_json in = ordered_json::parse(text.begin(), text.end(), nullptr, false);
  // The pointers it returns point into `in`, which must stay alive and unchanged while they are
  // used.
  auto stringAt = [&](const char* key) -> const std::string* {
    if (!in.is_object()) return nullptr;
    auto it = in.find(key);
    return it != in.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* format = stringAt("format");
  const std::string* from = stringAt("engine");
  const std::string* name = stringAt("name");
  const std::string* mapText = stringAt("map");
  if (!format || *format != "tavrel-map" || !from || !name || !mapText)
    return fail("The clipboard holds no map");
  if (*from != rpg::engineName(engine))
    return fail("The copied map is a map of " + *from + ", not of " + std::string(rpg::engineName(engine)));
  // Counted in bytes, not in characters.
  if (name->size() > 4096) return fail("The copied map's name is too long");

  auto doc = yaml::YamlDocument::parse(*mapText);
  if (!doc) return fail("The copied map cannot be read: " + doc.error());
  const YamlNode* root = doc->root();
  if (!root || !root->isMapping() || root->tag() != rpg::objectTag(kMapClass))
    return fail("The copied text is not a map");
  bool tooLarge = false;
  const ordered_json plain = yaml::toPlain(*doc, &tooLarge);
  if (tooLarge) return fail("The copied map is too large");
  // The table must hold what it says, at a size the editor can open.
  const auto table = plain.find("data");
  if (table == plain.end()) return fail("The copied map has no tile table");
  DecodeResult grid = decodeLayerGrid(*table);
  if (!grid.grid) return fail("The copied map's tile table cannot be read: " + grid.error);
  // The sides are bounded before they are multiplied below, which keeps the row count and row
  // length small.
  if (grid.grid->width < 1 || grid.grid->height < 1 || grid.grid->width > kMaxMapSide ||
      grid.grid->height > kMaxMapSide || grid.grid->layersCount < 1 || grid.grid->layersCount > 4)
    return fail("The copied map's size is out of range");
  // Every row there, each a full line of cells: the engine reads the table as
  // it is packed, and a short one would not be a map it can open.
  const auto rows = table->find("data");
  const size_t expectedRows =
      static_cast<size_t>(grid.grid->layersCount) * static_cast<size_t>(grid.grid->height);
  // Four characters per cell and one separator between cells: a map 20 cells wide needs 20 * 5 - 1
  // = 99.
  const size_t rowLength = static_cast<size_t>(grid.grid->width) * 5 - 1;
  if (rows == table->end() || !rows->is_array() || rows->size() != expectedRows)
    return fail("The copied map's tile table does not hold the rows its size says");
  for (const ordered_json& row : *rows)
    if (!row.is_string() || row.get_ref<const std::string&>().size() != rowLength)
      return fail("The copied map's tile table does not hold the rows its size says");
  // Either key may be missing, but one that is there must be a whole number equal to the table's
  // side.
  for (const char* side : {"width", "height"}) {
    auto it = plain.find(side);
    const int expected = side[0] == 'w' ? grid.grid->width : grid.grid->height;
    if (it != plain.end() && !(it->is_number_integer() && it->get<int64_t>() == expected))
      return fail("The copied map's size does not match its tile table");
  }
  ClipboardMap out;
  // A map without an `events` key passes with a count of 0. Where there is one, each key must be
  // an integer and each value a mapping.
  if (const YamlNode* events = root->get("events")) {
    if (!events->isMapping()) return fail("The copied map's events are not a list of events");
    for (size_t i = 0; i < events->size(); ++i) {
      const YamlNode* event = events->value(i);
      if (!event->isMapping() || !events->key(i)->isScalar() || !events->key(i)->asInt())
        return fail("The copied map's events are not a list of events");
    }
    out.events = static_cast<int>(events->size());
  }
  out.name = *name;
  out.text = *mapText;
  return out;
}

int countEvents(const yaml::YamlDocument& doc) {
  const YamlNode* root = doc.root();
  const YamlNode* events = root && root->isMapping() ? root->get("events") : nullptr;
  return events && events->isMapping() ? static_cast<int>(events->size()) : 0;
}

// Tiles are compared row by row and events axis by axis, so the edit holds only what really moves.
// The changes address rows by index and events by key, which stays true because a shift adds and
// removes neither.
Result<model::Edit> shiftMapEdit(const yaml::YamlDocument& doc, const std::string& file, int dx, int dy,
                                 ShiftEdges edges) {
  const YamlNode* root = doc.root();
  const YamlNode* table = root && root->isMapping() ? root->get("data") : nullptr;
  if (!table) return fail("The map has no tile table");
  DecodeResult decoded = decodeLayerGrid(yaml::toPlain(*table, &doc));
  if (!decoded.grid) return fail(decoded.error);
  const LayerGrid& grid = *decoded.grid;
  model::Edit edit;
  edit.label = "Shift map";
  // An empty edit is a success, not a failure. Leaving on a side of 0 also keeps the remainders
  // below from dividing by zero.
  if ((dx == 0 && dy == 0) || grid.width <= 0 || grid.height <= 0) return edit;
  const bool wrap = edges == ShiftEdges::Wrap;
  // The remainder of a negative number is negative in C++, so the size is added and the remainder
  // taken again: for -1 on a side of 20, -1 + 20 = 19.
  auto wrapped = [](int v, int size) { return ((v % size) + size) % size; };

  // Written into a copy while `grid` is only read; shifting in place would read cells already
  // overwritten.
  LayerGrid shifted = grid;
  for (size_t l = 0; l < grid.layers.size(); ++l)
    for (int y = 0; y < grid.height; ++y)
      for (int x = 0; x < grid.width; ++x) {
        // Each target cell looks back to where its tile came from. With dx = 3 on a map 20 wide,
        // column 0 looks at -3: wrapping takes column 17, cropping leaves 0.
        int fromX = x - dx, fromY = y - dy;
        if (wrap) {
          fromX = wrapped(fromX, grid.width);
          fromY = wrapped(fromY, grid.height);
        }
        const bool inside = fromX >= 0 && fromY >= 0 && fromX < grid.width && fromY < grid.height;
        shifted.layers[l][static_cast<size_t>(y)][static_cast<size_t>(x)] =
            inside ? grid.layers[l][static_cast<size_t>(fromY)][static_cast<size_t>(fromX)] : 0;
      }
  // Both sides come from the same encoder, so a row counts as changed only when its cells differ,
  // not when the file merely spells them another way.
  const std::vector<std::string> before = encodeLayerGrid(grid), after = encodeLayerGrid(shifted);
  const YamlNode* rows = table->get("data");
  // The changes below replace rows by index, so the node must have exactly one row for each
  // encoded one.
  if (!rows || !rows->isSequence() || rows->size() != after.size())
    return fail("The map's tile table does not hold one row per line of every layer");
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    edit.changes.push_back(model::Change::replace(
        file, {model::PathStep::byKey("data"), model::PathStep::byKey("data"), model::PathStep::at(i)},
        YamlNode::makeString(after[i])));
  }

  const YamlNode* events = root->get("events");
  if (events && events->isMapping()) {
    for (size_t i = 0; i < events->size(); ++i) {
      const YamlNode* event = events->value(i);
      if (!event->isMapping() || !events->key(i)->isScalar()) continue;
      const std::string key = events->key(i)->text();
      for (const char* axis : {"x", "y"}) {
        const YamlNode* at = event->get(axis);
        // A coordinate that is missing or no integer is left as it is; the other axis still moves.
        const auto value = at ? at->asInt() : std::nullopt;
        if (!value) continue;
        const bool horizontal = axis[0] == 'x';
        const int size = horizontal ? grid.width : grid.height;
        // With dx = 5 on a map 20 wide, an event at x 18 comes to 23: wrapping places it at 3,
        // cropping at 19. When wrapping, the remainder is taken in 64 bits first, so the value
        // fits an int before the cast.
        const int64_t moved = *value + (horizontal ? dx : dy);
        const int64_t placed =
            wrap ? wrapped(static_cast<int>(moved % size), size) : std::clamp<int64_t>(moved, 0, size - 1);
        if (placed == *value) continue;
        edit.changes.push_back(model::Change::replace(
            file,
            {model::PathStep::byKey("events"), model::PathStep::byKey(key), model::PathStep::byKey(axis)},
            YamlNode::makeInt(placed)));
      }
    }
  }
  return edit;
}

namespace {
// Each entry's index by id; nothing when some key is no integer or comes twice.
std::optional<std::map<int64_t, size_t>> entriesById(const YamlNode& infos) {
  std::map<int64_t, size_t> out;
  for (size_t i = 0; i < infos.size(); ++i) {
    const YamlNode* key = infos.key(i);
    const std::optional<int64_t> id = key && key->isScalar() ? key->asInt() : std::nullopt;
    // emplace reports false for an id already in the map, so a second use of it ends the search
    // just as a bad key does.
    if (!id || !out.emplace(*id, i).second) return std::nullopt;
  }
  return out;
}
}  // namespace

// Each change counts on the ones before it having been applied. Going from ids 1, 2, 3 to 1, 4, 3
// removes the entry at index 1 and then inserts 4 at index 1, leaving 1 and 3 untouched.
std::vector<model::Change> mapInfosChanges(const std::string& file, const YamlNode& before,
                                           std::unique_ptr<YamlNode> after) {
  std::vector<model::Change> changes;
  const auto old = before.isMapping() ? entriesById(before) : std::nullopt;
  const auto fresh = after && after->isMapping() ? entriesById(*after) : std::nullopt;
  // Entries kept must keep their order for the insertions to land in place.
  bool inOrder = old && fresh;
  if (inOrder) {
    size_t last = 0;
    bool first = true;
    for (size_t i = 0; i < after->size() && inOrder; ++i) {
      const auto was = old->find(*after->key(i)->asInt());
      if (was == old->end()) continue;
      // The kept entries, read in their new order, must have rising old indices. Going from 1, 2,
      // 3 to 2, 1 gives 1 and then 0, so the whole root is replaced.
      inOrder = first || was->second > last;
      last = was->second;
      first = false;
    }
  }
  // A different tag on the root cannot be told as a change of any entry, so it too takes the whole
  // replacement; the empty path names the root.
  if (!inOrder || before.tag() != after->tag()) {
    changes.push_back(model::Change::replace(file, {}, std::move(after)));
    return changes;
  }
  // Removals from the last, so the indices ahead stay true; then the entries
  // that changed in place; then the new ones in their order in `after`, each
  // behind the entries that precede it there.
  std::vector<size_t> gone;
  for (const auto& [id, index] : *old)
    if (!fresh->count(id)) gone.push_back(index);
  // Sorting through reverse iterators puts the largest index first.
  std::sort(gone.rbegin(), gone.rend());
  for (size_t index : gone) changes.push_back(model::Change::remove(file, {}, index));
  std::vector<size_t> added;
  for (const auto& [id, index] : *fresh) {
    const auto was = old->find(id);
    if (was == old->end()) {
      added.push_back(index);
      continue;
    }
    const YamlNode* then = before.value(was->second);
    const YamlNode* now = after->value(index);
    // Replacing by key needs no index, so these changes hold wherever the removals have moved the
    // entry.
    if (!then || !now || !then->equals(*now))
      changes.push_back(model::Change::replace(file, {model::PathStep::byKey(std::to_string(id))},
                                               now ? now->clone() : YamlNode::makeNull()));
  }
  // They were gathered in order of id, but must go in by position: when an entry is inserted, all
  // that precede it in `after` must already be there for its index to be right.
  std::sort(added.begin(), added.end());
  for (size_t index : added)
    changes.push_back(model::Change::insertEntry(file, {}, index, after->key(index)->clone(),
                                                 after->value(index)->clone()));
  return changes;
}

}  // namespace tavrel::ui::maps
