#pragma once
// The rules of the map's event layer, decided on the plain `events` mapping
// alone: which events lie on a cell, what a press picks, how far a dragged
// group may go, what a move changes, what a marquee takes, where pasted events
// land and what they are called, what stays selected after a delete, and the
// new event an engine starts with. Keys are the mapping's keys ("5"); their
// order is the ids' numeric order.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "rpg/schema.h"

namespace tavrel::ui::maps {

using Json = nlohmann::ordered_json;

struct Cell {
  int x = 0;
  int y = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Event keys in id order: numbers compare as numbers ("9" before "10");
// keys that are no numbers come after them, in text order.
bool eventKeyLess(std::string_view a, std::string_view b);
void sortEventKeys(std::vector<std::string>& keys);

// An event's rectangle; none for an entry that is no event (not an object
// under an integer key).
struct EventBox {
  std::string key;
  int x = 0, y = 0, width = 1, height = 1;
  bool contains(Cell c) const { return c.x >= x && c.x < x + width && c.y >= y && c.y < y + height; }
};
std::optional<EventBox> eventBox(const Json& events, const std::string& key);
// Every event, in key order.
std::vector<EventBox> eventBoxes(const Json& events);

// The events whose rectangle holds `cell`, in key order.
std::vector<std::string> eventsAt(const Json& events, Cell cell);

// What a press on `cell` picks ("" for nothing): the only event there; among
// several, the one after the single selected event when it is among them and
// Shift is not held (so repeated presses cycle through a stack), else the first.
std::string pickAt(const Json& events, Cell cell, const std::vector<std::string>& selection, bool shift);

// The first event other than `self` whose rectangle holds `cell` ("" when none).
std::string otherEventAt(const Json& events, Cell cell, const std::string& self);

// The move (dx, dy) clamped so that the whole rectangle of every dragged
// event stays inside a map of `width` x `height`. A group that cannot fit
// whole (an event wider than the map) is held by its origins instead.
Cell clampDelta(const Json& events, const std::vector<std::string>& keys, Cell delta, int width, int height);

// An event's new cell.
struct Placement {
  std::string key;
  int x = 0, y = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};
// What a move changes. One event moved onto `target` (another existing event)
// without stacking: the two trade places. Otherwise every listed event whose
// cell changed gets its new cell. Unknown keys are skipped.
std::vector<Placement> moveOutcome(const Json& events, const std::vector<Placement>& moves,
                                   const std::string& target, bool stack);

// The events whose rectangle overlaps the rectangle between two corner cells
// (both inclusive), in key order.
std::vector<std::string> eventsInRect(const Json& events, Cell a, Cell b);
// `selection` followed by the keys of `added` it lacks.
std::vector<std::string> addToSelection(std::vector<std::string> selection,
                                        const std::vector<std::string>& added);

// What the clipboard holds.
struct CopiedEvents {
  std::vector<Json> events;  // plain values, in key order
  int minX = 0, minY = 0;    // smallest origin
  int maxX = 0, maxY = 0;    // largest origin plus width or height, minus 1
};
// Deep copies of the listed events (unknown keys skipped) and their bounds.
CopiedEvents copyEvents(const Json& events, const std::vector<std::string>& keys);

// The largest id among the keys and `id` fields; 0 when there is none.
int64_t largestEventId(const Json& events);
// "EV" and the id padded to three digits: EV007, EV1234.
std::string defaultEventName(int64_t id);
// An empty name or "EV" and digits (any case) follows the event's id.
bool isDefaultEventName(const Json& name);

// Pasted events: their keys, and the events with their new id, name and cell.
struct PastedEvent {
  std::string key;
  Json event;
};
// Where copied events land in a map of `width` x `height` holding `events`:
// at `target` (the top-left of the group), else one cell right and down of
// where they were copied when `sameMap`, else where they were; pulled left and
// up so the group fits, clamped into the map; new ids from the largest + 1 in
// clipboard order. Refused when no new id is left.
Result<std::vector<PastedEvent>> pastePlan(const Json& events, const CopiedEvents& copied,
                                           std::optional<Cell> target, bool sameMap, int width, int height);

// The events whose first page marks them as cells of the wide event `masterId`.
std::vector<std::string> ghostsOf(const Json& events, int64_t masterId);

// `moves` (decided on `shown`, the events with ghosts folded in) and, for
// every wide event among them, its ghosts in `stored` by the same distance.
std::vector<Placement> withGhosts(const Json& stored, const Json& shown, std::vector<Placement> moves);

// The selection after `removed` went: what remains of it, else the first
// remaining event, else nothing. `events` is the mapping after the removal.
std::vector<std::string> selectionAfterDelete(const Json& events, const std::vector<std::string>& selection);

// A new or reset page as the engine's editor makes it: the engine's page
// fields (XP's always_on_top, the others' priority_type, same as the
// characters), graphic pattern 1, the single end command, indent first.
Json defaultPage(rpg::Engine engine);

// A new event for `engine`, from its default shapes: the next id, its default
// name, the cell (else 0, 0) and one page (graphic pattern 1, same priority as
// the characters, the single end command). Refused when no new id is left.
Result<PastedEvent> defaultNewEvent(rpg::Engine engine, const Json& events, std::optional<Cell> cell);

}  // namespace tavrel::ui::maps
