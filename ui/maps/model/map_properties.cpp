/*
 * Turns a stored map into the values a properties dialog starts with, and turns the dialog's
 * values back into one edit of the map's YAML document. Reading is lenient: a missing or wrongly
 * typed field becomes a default. normalizedProperties brings raw input into the ranges to be
 * stored, and mapPropertiesEdit compares such values with the document, so that only real
 * differences become changes. A new size also rebuilds the tile table within that edit. The rest
 * works out what the dialog offers: parent maps, tilesets, labels, events a new size would leave
 * outside, and preview paths. The document itself is only read here.
 */
#include "ui/maps/model/map_properties.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "yaml/plain.h"

namespace tavrel::ui::maps {

using nlohmann::ordered_json;

namespace {

// The largest signed 32-bit value, the upper bound for the parent and tileset ids that
// normalizedProperties lets through.
constexpr int64_t kMaxId = 2147483647;

// Text of nothing but white space gives an empty string. Once a first non-space character is
// found, the search from the end must succeed too, so `last` needs no check.
std::string trimmed(std::string_view text) {
  const char* space = " \t\r\n\f\v";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(space);
  return std::string(text.substr(first, last - first + 1));
}

// A null, number or object reads as empty text, which spares callers the exception
// get<std::string>() throws on another type.
std::string textOf(const ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Lookups can be chained without checks: a missing key, or an `object` that is no object, gives a
// shared null that each reader here turns into its default. The result refers into `object`, so it
// must not outlive it.
const ordered_json& field(const ordered_json& object, const char* key) {
  static const ordered_json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

// A number from the plain view as it is, or `fallback`.
int64_t numberOr(const ordered_json& value, int64_t fallback) {
  // Text is refused here although clampedWhole would parse it: a stored "12" gives the fallback,
  // while 12.7 gives 12.
  if (!value.is_number()) return fallback;
  return clampedWhole(value, INT64_MIN, INT64_MAX, fallback);
}

// Only a real boolean counts; 1 and "true" read as false.
bool isTrue(const ordered_json& value) {
  return value.is_boolean() && value.get<bool>();
}

// Keeps numbers out of range as they are stored, so a volume of 150 starts as 150; audioValue is
// what brings it down to 100.
ordered_json audioStart(const ordered_json& audio) {
  return ordered_json{{"name", textOf(field(audio, "name"))},
                      {"volume", numberOr(field(audio, "volume"), 100)},
                      {"pitch", numberOr(field(audio, "pitch"), 100)}};
}

// Always yields all three parts, in the same order as audioStart. mapPropertiesEdit relies on both
// when it compares the two results whole.
ordered_json audioValue(const ordered_json& audio) {
  return ordered_json{{"name", trimmed(textOf(field(audio, "name")))},
                      {"volume", clampedWhole(field(audio, "volume"), 0, 100, 100)},
                      {"pitch", clampedWhole(field(audio, "pitch"), 50, 150, 100)}};
}

// The scalar fields of the record the map document holds, in record order.
constexpr const char* kScalarKeys[] = {
    "display_name",  "tileset_id",      "width",           "height",      "scroll_type", "disable_dashing",
    "parallax_name", "parallax_loop_x", "parallax_loop_y", "parallax_sx", "parallax_sy", "parallax_show",
    "autoplay_bgm",  "autoplay_bgs",    "encounter_step",  "note"};

}  // namespace

// Accepts numbers and typed text, cuts fractions toward zero and then clamps: with bounds 0 and
// 100, "12.9" gives 12, "-7" gives 0 and "abc" gives `invalid`. `invalid` is returned as passed,
// without clamping, and `lo` must not exceed `hi`.
int64_t clampedWhole(const ordered_json& value, int64_t lo, int64_t hi, int64_t invalid) {
  double number = 0;
  if (value.is_number_integer()) {
    return std::clamp(value.get<int64_t>(), lo, hi);
  } else if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    return u > static_cast<uint64_t>(hi) ? hi : std::clamp(static_cast<int64_t>(u), lo, hi);
  } else if (value.is_number_float()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    const std::string text = trimmed(value.get<std::string>());
    if (text.empty()) return invalid;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars reads a minus sign but stops at a plus, so the plus has to be stepped over
    // first.
    if (*begin == '+') ++begin;  // a typed "+5" is five
    auto [ptr, ec] = std::from_chars(begin, end, number, std::chars_format::fixed);
    // The whole text must be a number. "12px" stops at the p, and the fixed format makes "1e3"
    // stop at the e, so both are invalid.
    if (ptr != end) return invalid;
    // A number too large for a double leaves `number` unchanged, so the sign alone picks the
    // bound.
    if (ec == std::errc::result_out_of_range) return begin < end && *begin == '-' ? lo : hi;
    // Catches a lone "+": nothing is left to parse, so `ptr` equals `end` and the check for
    // leftover text lets it by.
    if (ec != std::errc()) return invalid;
  } else {
    return invalid;
  }
  // from_chars also reads "inf" and "nan", which have no whole value to clamp.
  if (!std::isfinite(number)) return invalid;
  number = std::trunc(number);
  // The bounds are compared as doubles before the cast, because casting a double outside the range
  // of int64_t is undefined. INT64_MAX becomes 2^63 as a double, and the >= below still catches
  // that value.
  if (number <= static_cast<double>(lo)) return lo;
  if (number >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(number);
}

// Stored numbers are shown without clamping to the dialog's ranges; only a missing or wrongly
// typed field gets a default. mapPropertiesEdit calls this as well, to learn what was shown for
// fields the map lacks.
ordered_json startingProperties(int64_t mapId, const ordered_json& map, const ordered_json& infos) {
  // `infos` is keyed by the id as text, so map 5 is looked up under "5". With null `infos` the
  // name falls back to the default one and the parent to 0.
  const ordered_json& info = field(infos, std::to_string(mapId).c_str());
  std::string name = textOf(field(info, "name"));
  if (name.empty()) name = defaultMapName(mapId);
  ordered_json out = ordered_json::object();
  out["name"] = name;
  out["parent_id"] = numberOr(field(info, "parent_id"), 0);
  out["display_name"] = textOf(field(map, "display_name"));
  out["tileset_id"] = numberOr(field(map, "tileset_id"), 1);
  const auto [width, height] = mapSize(map);
  out["width"] = width;
  out["height"] = height;
  out["scroll_type"] = numberOr(field(map, "scroll_type"), 0);
  out["disable_dashing"] = isTrue(field(map, "disable_dashing"));
  out["parallax_name"] = textOf(field(map, "parallax_name"));
  out["parallax_loop_x"] = isTrue(field(map, "parallax_loop_x"));
  out["parallax_loop_y"] = isTrue(field(map, "parallax_loop_y"));
  out["parallax_sx"] = numberOr(field(map, "parallax_sx"), 0);
  out["parallax_sy"] = numberOr(field(map, "parallax_sy"), 0);
  const ordered_json& show = field(map, "parallax_show");
  // Shown unless the map stores an explicit false, so a map without the field starts with true.
  // The other flags start as false when absent.
  out["parallax_show"] = !(show.is_boolean() && !show.get<bool>());
  out["autoplay_bgm"] = isTrue(field(map, "autoplay_bgm"));
  out["bgm"] = audioStart(field(map, "bgm"));
  out["autoplay_bgs"] = isTrue(field(map, "autoplay_bgs"));
  out["bgs"] = audioStart(field(map, "bgs"));
  out["encounter_step"] = numberOr(field(map, "encounter_step"), 30);
  out["note"] = textOf(field(map, "note"));
  return out;
}

// Every number ends up in its range, and unreadable input gets the last argument: a width of "0"
// or "abc" becomes 1, and an encounter step of "1500" becomes 999. A name left blank after
// trimming becomes the map's default name.
ordered_json normalizedProperties(int64_t mapId, const ordered_json& raw) {
  ordered_json out = ordered_json::object();
  std::string name = trimmed(textOf(field(raw, "name")));
  out["name"] = name.empty() ? defaultMapName(mapId) : name;
  out["parent_id"] = clampedWhole(field(raw, "parent_id"), 0, kMaxId, 0);
  out["width"] = clampedWhole(field(raw, "width"), 1, kMaxMapSide, 1);
  out["height"] = clampedWhole(field(raw, "height"), 1, kMaxMapSide, 1);
  out["scroll_type"] = clampedWhole(field(raw, "scroll_type"), 0, 3, 0);
  out["disable_dashing"] = isTrue(field(raw, "disable_dashing"));
  // These two are passed on only when the input has them. An absent key stays absent, and
  // mapPropertiesEdit then leaves that field of the document alone instead of overwriting it with
  // a default.
  if (raw.is_object() && raw.contains("display_name"))
    out["display_name"] = trimmed(textOf(field(raw, "display_name")));
  if (raw.is_object() && raw.contains("tileset_id"))
    out["tileset_id"] = clampedWhole(field(raw, "tileset_id"), 0, kMaxId, 1);
  out["parallax_name"] = trimmed(textOf(field(raw, "parallax_name")));
  out["parallax_loop_x"] = isTrue(field(raw, "parallax_loop_x"));
  out["parallax_loop_y"] = isTrue(field(raw, "parallax_loop_y"));
  out["parallax_sx"] = clampedWhole(field(raw, "parallax_sx"), -32, 32, 0);
  out["parallax_sy"] = clampedWhole(field(raw, "parallax_sy"), -32, 32, 0);
  out["parallax_show"] = isTrue(field(raw, "parallax_show"));
  out["autoplay_bgm"] = isTrue(field(raw, "autoplay_bgm"));
  out["bgm"] = audioValue(field(raw, "bgm"));
  out["autoplay_bgs"] = isTrue(field(raw, "autoplay_bgs"));
  out["bgs"] = audioValue(field(raw, "bgs"));
  out["encounter_step"] = clampedWhole(field(raw, "encounter_step"), 1, 999, 30);
  out["note"] = trimmed(textOf(field(raw, "note")));
  return out;
}

// A side that is missing or no number gets the default. A stored -4 becomes 0, so callers can meet
// a side of 0 but never a negative one.
std::pair<int, int> mapSize(const ordered_json& map) {
  // A hostile file's sizes stay within what an int holds.
  auto side = [&](const char* key, int fallback) {
    const ordered_json& v = field(map, key);
    return v.is_number() ? static_cast<int>(clampedWhole(v, 0, INT32_MAX, fallback)) : fallback;
  };
  return {side("width", kDefaultMapWidth), side("height", kDefaultMapHeight)};
}

// Any one of the three conditions is enough; a map that already holds the field offers it whatever
// the engine.
bool offersDisplayName(rpg::Engine engine, bool tilesetsLoaded, const ordered_json& map) {
  return engine == rpg::Engine::VxAce || tilesetsLoaded || (map.is_object() && map.contains("display_name"));
}

// Keeps the order of `maps`. The result has no entry for parent 0, which is why `listed` starts as
// true for it.
std::vector<PropertyChoice> parentChoices(const std::vector<MapListEntry>& maps, int64_t mapId,
                                          const ordered_json& infos, int64_t current) {
  const std::set<int64_t> below = descendantsOf(mapId, infos);
  std::vector<PropertyChoice> out;
  bool listed = current == 0;
  for (const MapListEntry& m : maps) {
    // A map placed under itself or one of its descendants would close a loop in the tree.
    if (m.id == mapId || below.count(m.id)) continue;
    out.push_back({m.id, m.name, false});
    listed = listed || m.id == current;
  }
  // A current parent that was filtered out or does not exist is still added, flagged, so the
  // present value has an entry. Its name comes from the full list and stays empty for an unknown
  // id.
  if (!listed) {
    std::string name;
    for (const MapListEntry& m : maps)
      if (m.id == current) name = m.name;
    out.push_back({current, name, true});
  }
  return out;
}

// Entries that are no objects are skipped, such as a null at index 0. An entry without a numeric
// id takes its array index, which is why the loop counts positions.
std::vector<PropertyChoice> tilesetChoices(const ordered_json& tilesets, int64_t current) {
  std::vector<PropertyChoice> out;
  if (!tilesets.is_array()) return out;
  bool listed = false;
  for (size_t i = 0; i < tilesets.size(); ++i) {
    const ordered_json& t = tilesets[i];
    if (!t.is_object()) continue;
    const int64_t id = numberOr(field(t, "id"), static_cast<int64_t>(i));
    if (id <= 0) continue;
    out.push_back({id, textOf(field(t, "name")), false});
    listed = listed || id == current;
  }
  // An empty list stays empty, so a flagged current id appears only beside real choices.
  if (!out.empty() && !listed) out.push_back({current, {}, true});
  return out;
}

// Pads to three digits but never cuts: 7 with "Town" gives "#007: Town", and 1234 gives "#1234: ".
// The longest 64-bit id needs 24 bytes with its terminator, so the buffer suffices.
std::string choiceLabel(int64_t id, std::string_view name) {
  char number[32];
  std::snprintf(number, sizeof number, "#%03lld: ", static_cast<long long>(id));
  return number + std::string(name);
}

// The top-left corner stays in place: going from 3x2 to 5x1, the first row keeps its three tiles
// and gains two zeros, and the second row is dropped. Both sides must not be negative, as they
// become container sizes.
LayerGrid resizedLayerGrid(const LayerGrid& grid, int width, int height) {
  LayerGrid out;
  out.width = width;
  out.height = height;
  out.layersCount = grid.layersCount;
  out.layers.reserve(grid.layers.size());
  for (const LayerRows& old : grid.layers) {
    LayerRows rows(static_cast<size_t>(height), std::vector<int>(static_cast<size_t>(width), 0));
    // Both heights bound the loop and `keep` takes the shorter row, so growing, shrinking and rows
    // of uneven length all stay within their vectors.
    for (size_t y = 0; y < rows.size() && y < old.size(); ++y) {
      const size_t keep = std::min(rows[y].size(), old[y].size());
      std::copy_n(old[y].begin(), keep, rows[y].begin());
    }
    out.layers.push_back(std::move(rows));
  }
  return out;
}

// Judges an event by its origin cell alone. With a width of 17, x = 16 is inside and x = 17 is
// counted. Entries without numeric coordinates are not counted.
int eventsOutside(const ordered_json& events, int width, int height) {
  if (!events.is_object()) return 0;
  int count = 0;
  for (const auto& [key, event] : events.items()) {
    const ordered_json& x = field(event, "x");
    const ordered_json& y = field(event, "y");
    if (!x.is_number() || !y.is_number()) continue;
    const int64_t cx = numberOr(x, 0), cy = numberOr(y, 0);
    if (cx < 0 || cy < 0 || cx >= width || cy >= height) ++count;
  }
  return count;
}

// The order decides where EditBuilder inserts a field, and membership decides what writesMapKey
// allows, so changing a list affects both. The lists are static, so the returned reference stays
// valid.
const std::vector<std::string_view>& engineMapKeys(rpg::Engine engine) {
  // The engines' RPG::Map fields in their own order, so a field a map lacks
  // goes where the engine's editor would have written it.
  static const std::vector<std::string_view> xp = {
      "tileset_id", "width",          "height",         "autoplay_bgm", "bgm",   "autoplay_bgs",
      "bgs",        "encounter_list", "encounter_step", "data",         "events"};
  static const std::vector<std::string_view> vx = {"width",
                                                   "height",
                                                   "scroll_type",
                                                   "autoplay_bgm",
                                                   "bgm",
                                                   "autoplay_bgs",
                                                   "bgs",
                                                   "disable_dashing",
                                                   "encounter_list",
                                                   "encounter_step",
                                                   "parallax_name",
                                                   "parallax_loop_x",
                                                   "parallax_loop_y",
                                                   "parallax_sx",
                                                   "parallax_sy",
                                                   "parallax_show",
                                                   "data",
                                                   "events"};
  static const std::vector<std::string_view> vxace = {"display_name",
                                                      "tileset_id",
                                                      "width",
                                                      "height",
                                                      "scroll_type",
                                                      "specify_battleback",
                                                      "battleback1_name",
                                                      "battleback2_name",
                                                      "autoplay_bgm",
                                                      "bgm",
                                                      "autoplay_bgs",
                                                      "bgs",
                                                      "disable_dashing",
                                                      "encounter_list",
                                                      "encounter_step",
                                                      "parallax_name",
                                                      "parallax_loop_x",
                                                      "parallax_loop_y",
                                                      "parallax_sx",
                                                      "parallax_sy",
                                                      "parallax_show",
                                                      "note",
                                                      "data",
                                                      "events"};
  switch (engine) {
    case rpg::Engine::Xp:
      return xp;
    case rpg::Engine::Vx:
      return vx;
    case rpg::Engine::VxAce:
      break;
  }
  return vxace;
}

// A field the map already holds may be written even if the engine's list lacks it. Otherwise the
// list decides: "note" is dropped for an Xp map without one.
bool writesMapKey(rpg::Engine engine, const ordered_json& map, std::string_view key) {
  if (map.is_object() && map.contains(std::string(key))) return true;
  const auto& keys = engineMapKeys(engine);
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

namespace {

// Builds the edit key by key against the document's root mapping.
class EditBuilder {
 public:
  // Dereferences the root at once, so the caller must have checked that it exists and is a
  // mapping. `doc` is kept by reference and must outlive the builder.
  EditBuilder(const yaml::YamlDocument& doc, const std::string& file, rpg::Engine engine)
      : doc_(doc), root_(*doc.root()), file_(file), engine_(engine) {
    for (size_t i = 0; i < root_.size(); ++i)
      keys_.push_back(root_.key(i)->isScalar() ? root_.key(i)->text() : "");
  }

  // Looks in the unchanged document: replacements and inserts gathered so far do not show up here.
  const yaml::YamlNode* node(const std::string& key) const { return root_.get(key); }
  ordered_json plain(const yaml::YamlNode& n) const { return yaml::toPlain(n, &doc_); }

  // A replacement keeps the entry's position, so `keys_` needs no update.
  void replace(const std::string& key, std::unique_ptr<yaml::YamlNode> value) {
    edit_.changes.push_back(model::Change::replace(file_, {model::PathStep::byKey(key)}, std::move(value)));
  }

  // A new entry, placed after the nearest field the engine writes before it.
  void insert(const std::string& key, std::unique_ptr<yaml::YamlNode> value) {
    const auto& order = engineMapKeys(engine_);
    size_t at = keys_.size();
    // A key outside the engine's list goes to the end, and a listed key with none of its
    // predecessors present goes to the front. The last predecessor found wins: for Xp with
    // tileset_id, width, height, data, inserting "bgm" passes over the absent autoplay_bgm, finds
    // height at index 2 and lands at 3, before data.
    auto self = std::find(order.begin(), order.end(), key);
    if (self != order.end()) {
      at = 0;
      for (auto before = order.begin(); before != self; ++before) {
        auto found = std::find(keys_.begin(), keys_.end(), *before);
        if (found != keys_.end()) at = static_cast<size_t>(found - keys_.begin()) + 1;
      }
    }
    // Recorded at once so that the next insert counts this entry too; its position is meant for a
    // document with the earlier changes applied.
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at), key);
    edit_.changes.push_back(
        model::Change::insertEntry(file_, {}, at, yaml::YamlNode::makeString(key), std::move(value)));
  }

  // Moves the edit out, so this is the last call on a builder.
  model::Edit take() { return std::move(edit_); }

 private:
  const yaml::YamlDocument& doc_;
  const yaml::YamlNode& root_;
  std::string file_;
  rpg::Engine engine_;
  // The root's keys in order, including inserts so far. A key that is no scalar is held as "",
  // which keeps each index equal to the entry's position.
  std::vector<std::string> keys_;
  model::Edit edit_;
};

}  // namespace

// Gathers scalar fields, then audio, then the tile table, into one edit. Scalar values are written
// as given, so they should have passed through normalizedProperties; audio and size are clamped
// again here. The map's name and parent id are not written. When nothing differs, the result is an
// edit without changes, not a failure.
Result<model::Edit> mapPropertiesEdit(const yaml::YamlDocument& doc, const std::string& file,
                                      rpg::Engine engine, const ordered_json& values) {
  const yaml::YamlNode* root = doc.root();
  if (!root || !root->isMapping()) return fail(file + " does not hold a map");
  // The map's fields but its tile rows and events, which can be large and
  // are read only where needed.
  ordered_json map = ordered_json::object();
  for (size_t i = 0; i < root->size(); ++i) {
    if (!root->key(i)->isScalar()) continue;
    const std::string& key = root->key(i)->text();
    // The two large entries are held as null rather than left out, so writesMapKey still sees that
    // the map has them.
    map[key] = key == "data" || key == "events" ? ordered_json() : yaml::toPlain(*root->value(i), &doc);
  }
  // What the dialog showed for a field the map lacks: leaving it so adds nothing.
  const ordered_json start = startingProperties(0, map, ordered_json());
  EditBuilder b(doc, file, engine);

  for (const char* key : kScalarKeys) {
    if (!values.contains(key) || !writesMapKey(engine, map, key)) continue;
    const ordered_json& want = values[key];
    // A present field is compared with its own stored value, an absent one with the default shown.
    // An empty note on a map without one adds nothing, while "x" inserts the field.
    if (const yaml::YamlNode* old = b.node(key)) {
      if (b.plain(*old) == want) continue;
      b.replace(key, yaml::fromPlain(want));
    } else if (want != start[key]) {
      b.insert(key, yaml::fromPlain(want));
    }
  }

  for (const char* key : {"bgm", "bgs"}) {
    if (!values.contains(key) || !writesMapKey(engine, map, key)) continue;
    const ordered_json want = audioValue(values[key]);
    const yaml::YamlNode* old = b.node(key);
    if (old && old->isMapping()) {
      // The node keeps its class and whatever else it holds.
      const ordered_json had = b.plain(*old);
      // Compares just the three parts the dialog edits, so other entries in the node cannot cause
      // a change.
      if (field(had, "name") == want["name"] && field(had, "volume") == want["volume"] &&
          field(had, "pitch") == want["pitch"])
        continue;
      // The document's node is left as it is; the clone takes the new parts and replaces it as a
      // whole.
      auto value = old->clone();
      for (const char* part : {"name", "volume", "pitch"}) value->set(part, yaml::fromPlain(want[part]));
      b.replace(key, std::move(value));
      continue;
    }
    // ordered_json compares objects entry by entry in order, so this holds only because audioStart
    // and audioValue list their keys alike.
    if (want == start[key]) continue;  // nothing chosen for a map without one
    const std::string_view cls = rpg::memberClass(engine, rpg::kMapClass, key);
    auto value = yaml::YamlNode::makeMapping(cls.empty() ? std::string() : rpg::objectTag(cls));
    for (const char* part : {"name", "volume", "pitch"}) value->set(part, yaml::fromPlain(want[part]));
    // An entry that exists but is no mapping, such as a null, is replaced where it stands; only a
    // truly absent one is inserted.
    if (old)
      b.replace(key, std::move(value));
    else
      b.insert(key, std::move(value));
  }

  // The table follows the size in the same step, so one undo brings both back.
  if (values.contains("width") && values.contains("height")) {
    const yaml::YamlNode* data = b.node("data");
    if (data && data->isMapping()) {
      const int width = static_cast<int>(clampedWhole(values["width"], 1, kMaxMapSide, 1));
      const int height = static_cast<int>(clampedWhole(values["height"], 1, kMaxMapSide, 1));
      ordered_json table = b.plain(*data);
      DecodeResult decoded = decodeLayerGrid(table);
      // A table that cannot be decoded refuses the whole edit, and the field changes gathered so
      // far are dropped.
      if (!decoded.grid) return fail("Cannot resize " + file + ": " + decoded.error);
      // Measures the table itself, not the stored width and height fields, so a table out of step
      // with them is brought to the wanted size too.
      if (decoded.grid->width != width || decoded.grid->height != height) {
        const LayerGrid grid = resizedLayerGrid(*decoded.grid, width, height);
        ordered_json rows = ordered_json::array();
        for (std::string& row : encodeLayerGrid(grid)) rows.push_back(std::move(row));
        // `table` is the full plain copy, so its other entries survive; the dimensions must match
        // the rows written below.
        table["x"] = width;
        table["y"] = height;
        table["z"] = grid.layersCount;
        table["data"] = std::move(rows);
        auto node = yaml::fromPlain(table);
        if (!data->tag().empty()) node->setTag(data->tag());  // the packer needs the Table class back
        b.replace("data", std::move(node));
      }
    }
  }

  model::Edit edit = b.take();
  edit.label = "Map properties";
  return edit;
}

// Candidates in the order to try, 22 for a name that is not blank: two folders with eleven endings
// each. The bare name comes first in each folder, since it may already carry its ending, and both
// letter cases matter on file systems that tell them apart.
std::vector<std::string> parallaxPreviewPaths(std::string_view name) {
  const std::string n = trimmed(name);
  std::vector<std::string> out;
  if (n.empty()) return out;
  for (const char* folder : {"Graphics/Parallaxes/", "Graphics/Panoramas/"})
    for (const char* ending :
         {"", ".png", ".PNG", ".jpg", ".JPG", ".jpeg", ".JPEG", ".bmp", ".BMP", ".webp", ".WEBP"})
      out.push_back(folder + n + ending);
  return out;
}

}  // namespace tavrel::ui::maps
