#pragma once
// What changed between two versions of a map: the cells whose tiles differ
// and the events added, removed and changed. For `tavrel diff-map` and the
// marks of `tavrel render --diff`.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace tavrel::model::merge {

struct CellChange {
  int x = 0, y = 0, layer = 0;
  int before = -1, after = -1;  // -1: the cell is outside that version's map
};

enum class EventChangeKind : uint8_t { Added, Removed, Changed };

struct EventChange {
  EventChangeKind kind = EventChangeKind::Changed;
  int64_t id = 0;
  std::string name;
  int x = 0, y = 0;  // where the event stands (the old place of a removed one)
};

struct MapDiff {
  int oldWidth = 0, oldHeight = 0, newWidth = 0, newHeight = 0;
  std::vector<CellChange> cells;    // layer by layer, row by row
  std::vector<EventChange> events;  // by id
};

// Both maps in their plain view. Fails when a map's tile table cannot be read.
Result<MapDiff> diffMaps(const nlohmann::ordered_json& oldMap, const nlohmann::ordered_json& newMap);

// One line per change: "size W x H -> W x H", "cell X Y LAYER OLD NEW" (the
// tile ids in the file's four hex digits, "-" outside a map), "event ID
// "NAME" at X,Y: added|removed|changed", then the counts.
std::string mapDiffText(const MapDiff& diff);

}  // namespace tavrel::model::merge
