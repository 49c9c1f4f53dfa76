/*
 * Compares two maps cell by cell and event by event, and prints the result as text. Both tile
 * tables are decoded first, and a failure in either ends the comparison before anything is
 * collected. Cells are then compared over the larger extent of the two grids, and events by
 * walking two id-sorted maps side by side. The text form relies on the order of the event kinds
 * for its words and totals.
 */
#include "model/merge/map_diff.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "rpg/tile_model.h"

namespace tavrel::model::merge {

using Json = nlohmann::ordered_json;

namespace {

Result<rpg::LayerGrid> gridOf(const Json& map, const char* which) {
  if (!map.is_object()) return fail(std::string("The ") + which + " map file holds no map.");
  auto data = map.find("data");
  // A map without a data key is passed on as null, so the decoder decides whether that is an
  // error.
  rpg::DecodeResult decoded = rpg::decodeLayerGrid(data == map.end() ? Json() : *data);
  if (!decoded.grid)
    return fail(std::string("The ") + which + " map's tile table cannot be read: " + decoded.error);
  return std::move(*decoded.grid);
}

// Tile id at a position, or -1 where this grid has no such cell. Only upper bounds are checked, so
// callers must pass coordinates from 0 up.
int cellAt(const rpg::LayerGrid& grid, int layer, int x, int y) {
  if (layer >= int(grid.layers.size()) || x >= grid.width || y >= grid.height) return -1;
  const auto& rows = grid.layers[size_t(layer)];
  // Rows are checked on their own as well, since they may hold fewer cells than the stated width
  // and height.
  if (size_t(y) >= rows.size() || size_t(x) >= rows[size_t(y)].size()) return -1;
  return rows[size_t(y)][size_t(x)];
}

// Events by id (keys that are no integers are left out).
std::map<int64_t, const Json*> eventsOf(const Json& map) {
  // The values point into the given map, which must outlive the result and stay unmodified.
  std::map<int64_t, const Json*> events;
  auto found = map.find("events");
  if (found == map.end() || !found->is_object()) return events;
  for (auto it = found->begin(); it != found->end(); ++it) {
    const std::string& key = it.key();
    // At most 18 digits always fit in int64, so stoll cannot throw on overflow. A sign also
    // disqualifies a key.
    if (key.empty() || key.size() > 18 || key.find_first_not_of("0123456789") != std::string::npos) continue;
    // The first entry wins when two keys give the same number, such as "1" and "01".
    events.emplace(std::stoll(key), &it.value());
  }
  return events;
}

int intField(const Json& event, const char* key) {
  auto it = event.find(key);
  return it != event.end() && it->is_number_integer() ? it->get<int>() : 0;
}

EventChange change(EventChangeKind kind, int64_t id, const Json& event) {
  EventChange c;
  c.kind = kind;
  c.id = id;
  if (event.is_object()) {
    auto name = event.find("name");
    if (name != event.end() && name->is_string()) c.name = name->get<std::string>();
    c.x = intField(event, "x");
    c.y = intField(event, "y");
  }
  return c;
}

// Negative cells print as a dash, others as the low 16 bits in hex: 384 becomes "0180".
std::string cellText(int cell) {
  if (cell < 0) return "-";
  char text[8];
  std::snprintf(text, sizeof text, "%04x", cell & 0xFFFF);
  return text;
}

}  // namespace

Result<MapDiff> diffMaps(const Json& oldMap, const Json& newMap) {
  auto before = gridOf(oldMap, "old");
  if (!before) return fail(before.error());
  auto after = gridOf(newMap, "new");
  if (!after) return fail(after.error());
  MapDiff diff;
  diff.oldWidth = before->width;
  diff.oldHeight = before->height;
  diff.newWidth = after->width;
  diff.newHeight = after->height;
  // Taking the larger extent on each axis makes the loops also reach cells that only one version
  // has.
  const int layers = int(std::max(before->layers.size(), after->layers.size()));
  const int width = std::max(before->width, after->width), height = std::max(before->height, after->height);
  for (int layer = 0; layer < layers; ++layer)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // When one side is outside its map (-1) and the other is empty (0), nothing is recorded,
        // so enlarging a map with blank cells lists no cells. A pair of -1 and 384 is recorded,
        // and so is 384 turning into 0.
        const int a = cellAt(*before, layer, x, y), b = cellAt(*after, layer, x, y);
        // A cell only one version has counts when it holds a tile.
        if (a != b && !(a <= 0 && b <= 0)) diff.cells.push_back({x, y, layer, a, b});
      }
  const auto oldEvents = eventsOf(oldMap), newEvents = eventsOf(newMap);
  auto o = oldEvents.begin();
  auto n = newEvents.begin();
  // Both maps are sorted by id, so the smaller id at the front exists on one side only. With old
  // ids 1, 3 and new ids 2, 3, this reports 1 removed, 2 added, then compares the two versions of
  // 3.
  while (o != oldEvents.end() || n != newEvents.end()) {
    if (n == newEvents.end() || (o != oldEvents.end() && o->first < n->first)) {
      diff.events.push_back(change(EventChangeKind::Removed, o->first, *o->second));
      ++o;
    } else if (o == oldEvents.end() || n->first < o->first) {
      diff.events.push_back(change(EventChangeKind::Added, n->first, *n->second));
      ++n;
    } else {
      // Equality of ordered_json objects includes key order, so the same fields in a different
      // order count as a change.
      if (*o->second != *n->second)
        diff.events.push_back(change(EventChangeKind::Changed, n->first, *n->second));
      ++o;
      ++n;
    }
  }
  return diff;
}

std::string mapDiffText(const MapDiff& diff) {
  std::string out;
  if (diff.oldWidth != diff.newWidth || diff.oldHeight != diff.newHeight)
    out += "size " + std::to_string(diff.oldWidth) + " x " + std::to_string(diff.oldHeight) + " -> " +
           std::to_string(diff.newWidth) + " x " + std::to_string(diff.newHeight) + "\n";
  for (const CellChange& c : diff.cells)
    out += "cell " + std::to_string(c.x) + ' ' + std::to_string(c.y) + ' ' + std::to_string(c.layer) + ' ' +
           cellText(c.before) + ' ' + cellText(c.after) + '\n';
  // Indexed by the numeric value of EventChangeKind, as is kWords below; reordering the enum means
  // reordering both, and the totals line too.
  size_t counts[3] = {0, 0, 0};
  for (const EventChange& e : diff.events) {
    static const char* const kWords[] = {"added", "removed", "changed"};
    ++counts[size_t(e.kind)];
    std::string name;
    for (char ch : e.name) {
      // Escaping newlines, quotes and backslashes keeps each event on one line and its quoted name
      // unambiguous.
      if (ch == '\n')
        name += "\\n";
      else if (ch == '"' || ch == '\\')
        name += std::string("\\") + ch;
      else
        name += ch;
    }
    out += "event " + std::to_string(e.id) + " \"" + name + "\" at " + std::to_string(e.x) + "," +
           std::to_string(e.y) + ": " + kWords[size_t(e.kind)] + '\n';
  }
  // The totals are written even when nothing differs, so the text is never empty.
  out += std::to_string(diff.cells.size()) + " cells, " + std::to_string(counts[0]) + " events added, " +
         std::to_string(counts[1]) + " removed, " + std::to_string(counts[2]) + " changed\n";
  return out;
}

}  // namespace tavrel::model::merge
