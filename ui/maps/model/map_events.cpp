/*
 * Answers questions about a map's events and plans changes to them, without writing to the mapping
 * it is given: results come back as keys, boxes, placements or new events for the caller to apply.
 * Cells and sizes are read through boxOf, so a damaged entry is either skipped or forced into
 * range before any arithmetic. Copying and pasting work as a pair, with copyEvents recording the
 * group's bounds and pastePlan shifting the group by them. For a drag, clampDelta limits the
 * distance, moveOutcome lists the new cells and withGhosts adds the ghosts of wide events. No
 * state is kept between calls.
 */
#include "ui/maps/model/map_events.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>

#include "rpg/class_tags.h"
#include "ui/maps/model/wide_events.h"
#include "yaml/plain.h"

namespace tavrel::ui::maps {

namespace {

// Positions and sizes are held far from int overflow: a hostile file may
// hold any number there.
constexpr int64_t kCoordLimit = 100000;
constexpr int64_t kSizeLimit = 500;

// Reads a key as a decimal integer, or gives nothing when any other character is in it. The limit
// of 18 characters, sign included, keeps the multiplication below from overflowing int64_t, which
// holds every 18-digit number. "-12" gives -12, "-" alone gives nothing, and "007" gives 7, so two
// different keys can share a number.
std::optional<int64_t> numberKey(std::string_view key) {
  if (key.empty() || key.size() > 18) return std::nullopt;
  size_t i = key[0] == '-' ? 1 : 0;
  if (i == key.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
    value = value * 10 + (key[i] - '0');
  }
  return key[0] == '-' ? -value : value;
}

// A missing field and one of the wrong type, such as a string or a fraction, both give the
// fallback, so callers need no type check of their own.
int64_t intField(const Json& object, const char* key, int64_t fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned())
    return static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX));
  return fallback;
}

// The one place where an event's geometry is checked. An x of 250000 comes out as 100000, and a
// width of 0 as 1, so that every box covers at least its origin cell and can still be picked.
// Absent fields mean a single cell at 0, 0.
std::optional<EventBox> boxOf(const std::string& key, const Json& event) {
  if (!numberKey(key) || !event.is_object()) return std::nullopt;
  EventBox box;
  box.key = key;
  box.x = static_cast<int>(std::clamp<int64_t>(intField(event, "x", 0), -kCoordLimit, kCoordLimit));
  box.y = static_cast<int>(std::clamp<int64_t>(intField(event, "y", 0), -kCoordLimit, kCoordLimit));
  box.width = static_cast<int>(std::clamp<int64_t>(intField(event, "width", 1), 1, kSizeLimit));
  box.height = static_cast<int>(std::clamp<int64_t>(intField(event, "height", 1), 1, kSizeLimit));
  return box;
}

// std::clamp is undefined when the upper bound lies below the lower one; here the lower bound wins
// instead.
int clampInt(int v, int lo, int hi) {
  return hi < lo ? lo : std::clamp(v, lo, hi);
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// Keys of equal value fall back to text order, "07" before "7", so that different keys never
// compare as equal. Where only one key is a number, the two optionals differ and the number goes
// first.
bool eventKeyLess(std::string_view a, std::string_view b) {
  auto na = numberKey(a), nb = numberKey(b);
  if (na && nb) return *na != *nb ? *na < *nb : a < b;
  if (na != nb) return na.has_value();
  return a < b;
}

void sortEventKeys(std::vector<std::string>& keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const std::string& a, const std::string& b) { return eventKeyLess(a, b); });
}

std::optional<EventBox> eventBox(const Json& events, const std::string& key) {
  if (!events.is_object()) return std::nullopt;
  auto it = events.find(key);
  if (it == events.end()) return std::nullopt;
  return boxOf(key, *it);
}

// The sort is needed because ordered_json walks its entries in insertion order, while callers such
// as eventsAt and otherEventAt rely on the boxes already being in id order.
std::vector<EventBox> eventBoxes(const Json& events) {
  std::vector<EventBox> boxes;
  if (!events.is_object()) return boxes;
  for (const auto& [key, event] : events.items())
    if (auto box = boxOf(key, event)) boxes.push_back(std::move(*box));
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const EventBox& a, const EventBox& b) { return eventKeyLess(a.key, b.key); });
  return boxes;
}

std::vector<std::string> eventsAt(const Json& events, Cell cell) {
  std::vector<std::string> keys;
  for (const EventBox& box : eventBoxes(events))
    if (box.contains(cell)) keys.push_back(box.key);
  return keys;
}

std::string pickAt(const Json& events, Cell cell, const std::vector<std::string>& selection, bool shift) {
  const std::vector<std::string> here = eventsAt(events, cell);
  if (here.empty()) return {};
  // With events 3, 7 and 12 on the cell, a selected 7 leads to 12 and a selected 12 wraps round to
  // 3. A selected event that is not on this cell falls through to the first one.
  if (here.size() > 1 && selection.size() == 1 && !shift) {
    auto it = std::find(here.begin(), here.end(), selection.front());
    if (it != here.end()) return ++it == here.end() ? here.front() : *it;
  }
  return here.front();
}

std::string otherEventAt(const Json& events, Cell cell, const std::string& self) {
  for (const EventBox& box : eventBoxes(events))
    if (box.key != self && box.contains(cell)) return box.key;
  return {};
}

Cell clampDelta(const Json& events, const std::vector<std::string>& keys, Cell delta, int width, int height) {
  std::vector<EventBox> boxes;
  for (const std::string& key : keys)
    if (auto box = eventBox(events, key)) boxes.push_back(*box);
  // Without a known event or a map there is nothing to hold inside, and the bounds below would
  // stay at the int limits.
  if (boxes.empty() || width <= 0 || height <= 0) return {0, 0};
  // One axis: the range of moves that keeps every rectangle inside [0, size).
  auto axis = [&](int d, auto origin, auto extent, int size) {
    int lo = INT_MIN, hi = INT_MAX, hiOrigin = INT_MAX;
    for (const EventBox& b : boxes) {
      // The tightest event sets each bound. On a map 20 wide, events at x 3 (width 1) and x 10
      // (width 2) give lo = -3 and hi = min(16, 8) = 8, so a drag of 12 is cut to 8.
      lo = std::max(lo, -origin(b));
      hi = std::min(hi, size - origin(b) - extent(b));
      hiOrigin = std::min(hiOrigin, size - 1 - origin(b));
    }
    // An event 25 wide at x 0 on a map 20 wide has hi = -5 and lo = 0; hiOrigin then allows moves
    // up to 19.
    if (hi < lo) hi = hiOrigin;  // too wide to fit whole: keep the origins in
    // Only reached when the group's origins lie further apart than the map is wide or high, since
    // one origin alone can always be brought inside.
    if (hi < lo) return 0;       // already outside: stay put
    return std::clamp(d, lo, hi);
  };
  return {
      axis(
          delta.x, [](const EventBox& b) { return b.x; }, [](const EventBox& b) { return b.width; }, width),
      axis(
          delta.y, [](const EventBox& b) { return b.y; }, [](const EventBox& b) { return b.height; },
          height)};
}

std::vector<Placement> moveOutcome(const Json& events, const std::vector<Placement>& moves,
                                   const std::string& target, bool stack) {
  std::vector<Placement> out;
  // A trade needs exactly one moved event and a different target; if either is missing from the
  // mapping, the plain rule below decides. Event 1 going from (2, 3) to (8, 5) onto event 2 gives
  // 1 at (8, 5) and 2 at (2, 3).
  if (moves.size() == 1 && !stack && !target.empty() && target != moves.front().key) {
    auto moved = eventBox(events, moves.front().key);
    auto other = eventBox(events, target);
    if (moved && other) {
      out.push_back(moves.front());
      // When both events start on the same cell the target would not change, so it is left out.
      if (moved->x != other->x || moved->y != other->y) out.push_back({target, moved->x, moved->y});
      return out;
    }
  }
  for (const Placement& m : moves) {
    auto box = eventBox(events, m.key);
    if (!box || (box->x == m.x && box->y == m.y)) continue;
    out.push_back(m);
  }
  return out;
}

std::vector<std::string> eventsInRect(const Json& events, Cell a, Cell b) {
  const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  std::vector<std::string> keys;
  for (const EventBox& box : eventBoxes(events)) {
    // Both rectangles count their last cell, hence the - 1. A box at x 4 with width 2 covers 4 and
    // 5, so a marquee from 5 to 8 takes it and one from 6 does not.
    const bool overlaps =
        box.x <= right && box.x + box.width - 1 >= left && box.y <= bottom && box.y + box.height - 1 >= top;
    if (overlaps) keys.push_back(box.key);
  }
  return keys;
}

std::vector<std::string> addToSelection(std::vector<std::string> selection,
                                        const std::vector<std::string>& added) {
  for (const std::string& key : added)
    if (!contains(selection, key)) selection.push_back(key);
  return selection;
}

CopiedEvents copyEvents(const Json& events, const std::vector<std::string>& keys) {
  CopiedEvents out;
  std::vector<std::string> sorted;
  for (const std::string& key : keys)
    if (!contains(sorted, key)) sorted.push_back(key);
  // pastePlan hands out ids in this order, so sorting lets the copies keep the relative order of
  // their sources whatever order they were selected in.
  sortEventKeys(sorted);
  bool first = true;
  for (const std::string& key : sorted) {
    auto box = eventBox(events, key);
    if (!box) continue;
    // The const operator[] must not be given a missing key; eventBox has just found this one.
    out.events.push_back(events[key]);
    const int right = box->x + box->width - 1, bottom = box->y + box->height - 1;
    // The first box replaces the bounds outright, as their initial zeros would otherwise win every
    // min.
    if (first) {
      out.minX = box->x, out.minY = box->y, out.maxX = right, out.maxY = bottom;
      first = false;
    } else {
      out.minX = std::min(out.minX, box->x);
      out.minY = std::min(out.minY, box->y);
      out.maxX = std::max(out.maxX, right);
      out.maxY = std::max(out.maxY, bottom);
    }
  }
  return out;
}

// A key and the id field inside its event may disagree, so both count: key "12" holding id 40
// gives 40. Starting from 0 means negative ids are ignored and the next id is at least 1.
int64_t largestEventId(const Json& events) {
  int64_t largest = 0;
  if (!events.is_object()) return largest;
  for (const auto& [key, event] : events.items()) {
    if (auto id = numberKey(key)) largest = std::max(largest, *id);
    if (event.is_object()) largest = std::max(largest, intField(event, "id", 0));
  }
  return largest;
}

std::string defaultEventName(int64_t id) {
  char text[32];
  std::snprintf(text, sizeof text, "EV%03lld", static_cast<long long>(id));
  return text;
}

bool isDefaultEventName(const Json& name) {
  if (name.is_null()) return true;
  if (!name.is_string()) return false;
  const std::string& text = name.get_ref<const std::string&>();
  if (text.empty()) return true;
  // At least one digit must follow the letters: "ev12" passes, while "EV" and "EV12a" count as
  // names of their own.
  if (text.size() < 3 || std::tolower(static_cast<unsigned char>(text[0])) != 'e' ||
      std::tolower(static_cast<unsigned char>(text[1])) != 'v')
    return false;
  return std::all_of(text.begin() + 2, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::vector<PastedEvent>> pastePlan(const Json& events, const CopiedEvents& copied,
                                           std::optional<Cell> target, bool sameMap, int width, int height) {
  std::vector<PastedEvent> out;
  if (copied.events.empty()) return out;
  if (width <= 0 || height <= 0) return fail("the map has no cells to paste into");
  const int64_t largest = largestEventId(events);
  // Checked for the whole group up front, so a paste is never half numbered. With 2147483645 as
  // the largest id, two events still fit and three are refused.
  if (largest > INT32_MAX - static_cast<int64_t>(copied.events.size()))
    return fail("no event id is left for " + std::to_string(copied.events.size()) + " new events");
  const int spanX = copied.maxX - copied.minX, spanY = copied.maxY - copied.minY;
  Cell at = target    ? *target
            : sameMap ? Cell{copied.minX + 1, copied.minY + 1}
                      : Cell{copied.minX, copied.minY};
  // On a map 20 wide, a group spanning columns 4 to 6 has spanX 2; a target of 19 is pulled back
  // to 17 so that it ends on column 19. A group wider than the map starts at 0.
  if (at.x + spanX >= width) at.x = std::max(0, width - 1 - spanX);
  if (at.y + spanY >= height) at.y = std::max(0, height - 1 - spanY);
  at.x = std::max(0, at.x);
  at.y = std::max(0, at.y);
  int64_t next = largest + 1;
  for (const Json& source : copied.events) {
    if (!source.is_object()) continue;
    const int64_t id = next++;
    Json event = source;
    // The key "0" only satisfies boxOf's test for a number; the source is known to be an object,
    // so the box always has a value.
    auto box = boxOf("0", source);
    event["id"] = id;
    // Keeps the event's offset in the group: with minX 4 and the group at 17, an event from x 6
    // lands on 19. The clamp matters for groups too large for the map, whose far events gather on
    // its edge.
    event["x"] = clampInt(at.x + box->x - copied.minX, 0, width - 1);
    event["y"] = clampInt(at.y + box->y - copied.minY, 0, height - 1);
    auto name = event.find("name");
    // A default name would still show the source's id, so it is made anew; a name the user chose
    // is kept.
    if (name == event.end() || isDefaultEventName(*name)) event["name"] = defaultEventName(id);
    out.push_back({std::to_string(id), std::move(event)});
  }
  return out;
}

// Scans the comments on each event's first page for the marker, comparing in lower case. Events
// whose pages or list have another shape are passed over.
std::vector<std::string> ghostsOf(const Json& events, int64_t masterId) {
  std::vector<std::string> keys;
  for (const EventBox& box : eventBoxes(events)) {
    const Json& event = events[box.key];
    auto pages = event.find("pages");
    if (pages == event.end() || !pages->is_array() || pages->empty() || !(*pages)[0].is_object()) continue;
    const Json& page = (*pages)[0];
    auto list = page.find("list");
    if (list == page.end() || !list->is_array()) continue;
    for (const Json& command : *list) {
      if (!command.is_object()) continue;
      // Commands may use the short keys "c" and "p" or the long "code" and "parameters", and each
      // key is looked up separately.
      const int64_t code = intField(command, command.contains("c") ? "c" : "code", -1);
      if (code != 108 && code != 408) continue;
      auto params = command.find(command.contains("p") ? "p" : "parameters");
      if (params == command.end() || !params->is_array() || params->empty() || !(*params)[0].is_string())
        continue;
      std::string text = (*params)[0].get<std::string>();
      std::transform(text.begin(), text.end(), text.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      static constexpr std::string_view kMarker = "@wide_ghost:";
      if (text.compare(0, kMarker.size(), kMarker) != 0) continue;
      // Spaces are allowed after the colon but not around "=". "@wide_ghost: master=12, x" gives
      // 12, as reading stops at the first character that is no digit; "master=" without digits
      // matches nothing.
      size_t i = text.find_first_not_of(' ', kMarker.size());
      if (i == std::string::npos || text.compare(i, 7, "master=") != 0) continue;
      i += 7;
      const size_t end = text.find_first_not_of("0123456789", i);
      auto master = numberKey(std::string_view(text).substr(i, end == std::string::npos ? end : end - i));
      if (master && *master == masterId) {
        keys.push_back(box.key);
        // One matching comment is enough, and stopping here lists the event only once.
        break;
      }
    }
  }
  return keys;
}

std::vector<Placement> withGhosts(const Json& stored, const Json& shown, std::vector<Placement> moves) {
  // Each event's first page is read once: master id -> its ghosts' keys.
  std::map<int64_t, std::vector<std::string>> ghosts;
  if (stored.is_object() && !moves.empty())
    for (const auto& [key, event] : stored.items())
      if (auto mark = ghostMarkOf(event); mark && numberKey(key)) ghosts[mark->master].push_back(key);
  // Ghosts are appended to the same vector, so the loop stops at the original count and never
  // treats an added ghost as a moved master.
  const size_t asked = moves.size();
  for (size_t i = 0; i < asked; ++i) {
    // A copy, because push_back below may reallocate the vector and leave a reference dangling.
    const Placement m = moves[i];
    auto box = eventBox(shown, m.key);
    auto id = numberKey(m.key);
    auto found = id ? ghosts.find(*id) : ghosts.end();
    if (!box || found == ghosts.end()) continue;
    for (const std::string& ghost : found->second) {
      auto g = eventBox(stored, ghost);
      // A ghost that already has a placement keeps it, and is not added a second time.
      const bool listed =
          std::any_of(moves.begin(), moves.end(), [&](const Placement& p) { return p.key == ghost; });
      // The master's own shift is applied to the ghost: a master going from (5, 5) to (8, 4) takes
      // a ghost at (6, 5) to (9, 4).
      if (g && !listed) moves.push_back({ghost, g->x + m.x - box->x, g->y + m.y - box->y});
    }
  }
  return moves;
}

// Keeps the selection's order and drops repeated keys while filtering.
std::vector<std::string> selectionAfterDelete(const Json& events, const std::vector<std::string>& selection) {
  std::vector<std::string> kept;
  for (const std::string& key : selection)
    if (eventBox(events, key) && !contains(kept, key)) kept.push_back(key);
  if (!kept.empty()) return kept;
  const std::vector<EventBox> boxes = eventBoxes(events);
  if (!boxes.empty()) return {boxes.front().key};
  return {};
}

Json defaultPage(rpg::Engine engine) {
  Json page = yaml::toPlain(*rpg::defaultNode(rpg::defaultShape(engine, rpg::ShapeKind::Page)));
  if (page["graphic"].is_object()) page["graphic"]["pattern"] = 1;
  // XP has no priority_type (its always_on_top stays off).
  if (page.contains("priority_type")) page["priority_type"] = 1;
  // Commands are written indent first, as the engine's files have them.
  for (Json& command : page["list"]) {
    // ordered_json writes keys in insertion order, so putting "i" first means building a new
    // object; a command without it gets 0.
    Json ordered = Json::object();
    ordered["i"] = command.value("i", 0);
    for (const auto& [key, value] : command.items())
      if (key != "i") ordered[key] = value;
    command = std::move(ordered);
  }
  return page;
}

// The cell is stored as given: no map size is known here, so keeping it inside the map is up to
// the caller.
Result<PastedEvent> defaultNewEvent(rpg::Engine engine, const Json& events, std::optional<Cell> cell) {
  const int64_t largest = largestEventId(events);
  if (largest >= INT32_MAX) return fail("no event id is left for a new event");
  const int64_t id = largest + 1;
  Json event = yaml::toPlain(*rpg::defaultNode(rpg::defaultShape(engine, rpg::ShapeKind::Event)));
  event["id"] = id;
  event["name"] = defaultEventName(id);
  event["x"] = cell ? cell->x : 0;
  event["y"] = cell ? cell->y : 0;
  // The shape's own pages are replaced, so that a new event and a reset page come out the same.
  for (Json& page : event["pages"]) page = defaultPage(engine);
  return PastedEvent{std::to_string(id), std::move(event)};
}

}  // namespace tavrel::ui::maps
