/*
 * Decides what a map view shows without drawing it: zoom steps, sheets to load, animation timing,
 * sprite frames, event marks and route lines. Map data arrives as JSON of uncertain shape, so it
 * is read through small helpers that give a fallback when a member is missing or of the wrong
 * type. steppingPattern supplies the moving frame for spriteFrame, and templateLink supplies the
 * labels for eventMarks. Time is passed in as `t`, so the animation functions give the same answer
 * for the same arguments.
 */
#include "ui/maps/model/render_rules.h"

#include "ui/maps/model/tiles.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace tavrel::ui::maps {

namespace {

const char* const kVxSlots[] = {"A1", "A2", "A3", "A4", "A5", "B", "C", "D", "E"};

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

// A number stored as a float, such as 3.0, is not an integer to the JSON library and also gives
// the fallback.
int64_t intOr(const Json* object, const char* key, int64_t fallback) {
  if (!object || !object->is_object()) return fallback;
  auto it = object->find(key);
  if (it == object->end() || !it->is_number_integer()) return fallback;
  return it->get<int64_t>();
}

// Only a real JSON true counts; 1 or "true" reads as false.
bool boolOf(const Json* object, const char* key) {
  if (!object || !object->is_object()) return false;
  auto it = object->find(key);
  return it != object->end() && it->is_boolean() && it->get<bool>();
}

std::string stringOf(const Json* object, const char* key) {
  if (!object || !object->is_object()) return {};
  auto it = object->find(key);
  return it != object->end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Takes and returns null freely, so lookups can be nested without a check between them. The
// pointer leads into the caller's JSON and lasts only as long as that value stays in place.
const Json* member(const Json* object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

const Json* firstPageOf(const Json& event) {
  const Json* pages = member(&event, "pages");
  if (!pages || !pages->is_array() || pages->empty() || !(*pages)[0].is_object()) return nullptr;
  return &(*pages)[0];
}

std::optional<int64_t> integerKey(std::string_view key) {
  // Eighteen characters keep the value below 10^18, so the sum below cannot overflow an int64_t.
  if (key.empty() || key.size() > 18) return std::nullopt;
  int64_t value = 0;
  size_t i = key[0] == '-' ? 1 : 0;
  // A lone "-" has no digits and is rejected.
  if (i == key.size()) return std::nullopt;
  for (; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
    value = value * 10 + (key[i] - '0');
  }
  return key[0] == '-' ? -value : value;
}

}  // namespace

std::optional<int> zoomIndexOf(double zoom) {
  for (int i = 0; i < kZoomCount; ++i)
    if (std::abs(kZoomLevels[i] - zoom) <= 0.01) return i;
  return std::nullopt;
}

// The 0.01 margin makes a zoom that is only just off a level count as being on it, so the next
// step really changes it. The first match is the nearest level only while kZoomLevels is in rising
// order. At the largest level the zoom comes back unchanged.
double zoomIn(double zoom) {
  for (double level : kZoomLevels)
    if (level > zoom + 0.01) return level;
  return zoom;
}

double zoomOut(double zoom) {
  for (int i = kZoomCount - 1; i >= 0; --i)
    if (kZoomLevels[i] < zoom - 0.01) return kZoomLevels[i];
  return zoom;
}

// Lists the sheets a tileset needs, each under the slot it will be stored for. XP gives one
// tileset sheet and up to seven autotiles; otherwise the slots are asked for in kVxSlots order.
std::vector<SheetRequest> sheetRequests(rpg::Engine engine, const Json* tileset) {
  std::vector<SheetRequest> requests;
  if (usesXpRules(engine, tileset)) {
    const std::string name = xpTilesetName(tileset);
    if (!name.empty()) requests.push_back({"xp_tileset", name, {}, {}});
    for (int kind = 0; kind < 7; ++kind) {
      const std::string autotile = xpAutotileName(tileset, kind);
      if (autotile.empty()) continue;
      // The kind stays in the slot name, so an unnamed autotile leaves a gap instead of shifting
      // the later ones: with kinds 0 and 2 set, the slots are xp_autotile_0 and xp_autotile_2.
      requests.push_back({"xp_autotile_" + std::to_string(kind), autotile, {}, xpAutotilePaths(autotile)});
    }
    return requests;
  }
  for (const char* slot : kVxSlots) {
    SheetName sheet = sheetNameForSlot(tileset, slot);
    // A slot with no name but with a fallback is still requested.
    if (sheet.name.empty() && sheet.fallback.empty()) continue;
    requests.push_back({slot, std::move(sheet.name), std::move(sheet.fallback), {}});
  }
  return requests;
}

// The names one loaded sheet is filed under. Slot "A1" with sheet "Dungeon.png" gives slot_A1, A1,
// TileA1.png, TileA1, Dungeon and Dungeon.png; the same slot with "TileB" stops after the first
// four.
std::vector<std::string> sheetStoreKeys(std::string_view slot, std::string_view sheetName) {
  const std::string s(slot);
  std::vector<std::string> keys = {"slot_" + s, s, "Tile" + s + ".png", "Tile" + s};
  const std::string name(sheetName);
  if (name.empty()) return keys;
  std::string bare = name;
  if (bare.size() > 4 && bare.compare(bare.size() - 4, 4, ".png") == 0) bare.resize(bare.size() - 4);
  // A sheet named after another slot's default sheet must not shadow that slot.
  for (const char* other : kVxSlots)
    if (s != other && bare == std::string("Tile") + other) return keys;
  // The slot's own default name is already in the list and is not added twice.
  for (const std::string& k : {bare, bare + ".png"})
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  return keys;
}

// The slot's own keys come before the sheet name, so a sheet filed for this slot is found ahead of
// one that merely shares the name. The name is used as given, because sheetStoreKeys files it both
// with and without ".png".
std::vector<std::string> sheetLookupKeys(std::string_view slot, std::string_view sheetName) {
  std::vector<std::string> keys = {"slot_" + std::string(slot), std::string(slot)};
  if (!sheetName.empty()) keys.emplace_back(sheetName);
  return keys;
}

// Counts 0 to 11, one step per 500 units of `t`, and starts over after 6000: 6500 gives 13 % 12 =
// 1. Negative times count as 0.
int waterCounter(int64_t t) {
  if (t < 0) t = 0;
  return static_cast<int>((t / 500) % 12);
}

// The fast tick is needed as soon as one visible event steps in place, so the search ends at the
// first. An event without a character name has no frames to step through and does not count.
int animationTick(bool eventsVisible, const Json& events) {
  if (!eventsVisible || !events.is_object()) return kSlowTick;
  for (const auto& [key, event] : events.items()) {
    const Json* page = firstPageOf(event);
    if (!page || !boolOf(page, "step_anime")) continue;
    if (!trimmed(stringOf(member(page, "graphic"), "character_name")).empty()) return kFastTick;
  }
  return kSlowTick;
}

// Only the leading run of '!' and '$' matters: "!$Gate" is a single sheet, "Gate$" is not.
bool isSingleSheet(std::string_view characterName, rpg::Engine engine) {
  if (engine == rpg::Engine::Xp) return true;
  for (char c : characterName) {
    if (c == '$') return true;
    if (c != '!') return false;
  }
  return false;
}

// Plays four frames, then rests on the standing frame for a pause that shrinks as the frequency
// rises. With speed 3 and frequency 3 a frame lasts (9 - 3) * 50 = 300, the walk 1200 and the
// whole period 1800, so the last 600 are rest. At frequency 5 there is no rest. The clamps keep
// `step` at 150 or more, so the divisions below never see zero.
int steppingPattern(const Json& page, rpg::Engine engine, int64_t t) {
  const bool xp = engine == rpg::Engine::Xp;
  const int64_t speed = std::clamp<int64_t>(intOr(&page, "move_speed", 3), 1, 6);
  const int64_t frequency = std::clamp<int64_t>(intOr(&page, "move_frequency", 3), 1, 5);
  const int64_t step = (9 - speed) * 50;
  const int64_t walk = 4 * step;
  const int64_t period = walk + (frequency >= 5 ? 0 : 5 - frequency) * step;
  const int64_t phase = (t < 0 ? 0 : t) % period;
  if (phase >= walk) return xp ? 0 : 1;
  const int64_t pattern = intOr(member(&page, "graphic"), "pattern", xp ? 0 : 1);
  // Starts the cycle at the page's own pattern. In kVx pattern 2 is at index 1 and pattern 0 at
  // index 3; for XP the double remainder also brings a negative pattern into 0 to 3.
  int64_t offset = 0;
  if (xp)
    offset = ((pattern % 4) + 4) % 4;
  else if (pattern == 2)
    offset = 1;
  else if (pattern == 0)
    offset = 3;
  static constexpr int kXp[] = {0, 1, 2, 3};
  static constexpr int kVx[] = {1, 2, 1, 0};
  const int64_t index = (phase / step + offset) % 4;
  return xp ? kXp[index] : kVx[index];
}

// Finds the frame's rectangle on the sheet. On a 384 x 256 sheet of eight characters the frames
// are 32 x 32; index 5, direction 6 and pattern 1 give x = (3 + 1) * 32 = 128 and y = (4 + 2) * 32
// = 192.
std::optional<SourceRect> spriteFrame(const Json& page, std::string_view characterName, rpg::Engine engine,
                                      int sheetWidth, int sheetHeight, int64_t t) {
  const bool xp = engine == rpg::Engine::Xp;
  const bool single = isSingleSheet(characterName, engine);
  const int columns = xp ? 4 : (single ? 3 : 12);
  const int rows = xp ? 4 : (single ? 4 : 8);
  const int frameW = sheetWidth / columns;
  const int frameH = sheetHeight / rows;
  // An empty sheet, or one smaller than its grid, has no frame to show.
  if (frameW <= 0 || frameH <= 0) return std::nullopt;
  const Json* graphic = member(&page, "graphic");
  int columnBlock = 0, rowBlock = 0;
  if (!xp && !single) {
    const int64_t index = std::clamp<int64_t>(intOr(graphic, "character_index", 0), 0, 7);
    columnBlock = static_cast<int>(index % 4) * 3;
    rowBlock = static_cast<int>(index / 4) * 4;
  }
  // Rows run down, left, right, up; an unknown direction uses the first.
  int directionRow = 0;
  switch (intOr(graphic, "direction", 2)) {
    case 4:
      directionRow = 1;
      break;
    case 6:
      directionRow = 2;
      break;
    case 8:
      directionRow = 3;
      break;
    default:
      break;
  }
  int64_t pattern =
      boolOf(&page, "step_anime") ? steppingPattern(page, engine, t) : intOr(graphic, "pattern", xp ? 0 : 1);
  // A pattern stored in the page may be out of range and would otherwise reach into the next
  // character or off the sheet.
  pattern = std::clamp<int64_t>(pattern, 0, xp ? 3 : 2);
  return SourceRect{(columnBlock + static_cast<int>(pattern)) * frameW, (rowBlock + directionRow) * frameH,
                    frameW, frameH};
}

// Reads the pair of numbers that ties an event to a template. A comment command on the first page
// wins over the event's name, and text after the numbers is ignored: "Ref 3, 4 chest" gives (3,
// 4). The patterns are static because compiling a regex on each call is costly.
std::optional<std::pair<int64_t, int64_t>> templateLink(const Json& event) {
  static const std::regex comment(R"(^\s*@template:\s*(-?\d+)\s*,\s*(-?\d+))", std::regex::icase);
  static const std::regex name(R"(^Ref\s*(-?\d+)\s*,\s*(-?\d+))", std::regex::icase);
  auto pair = [](const std::smatch& m) -> std::optional<std::pair<int64_t, int64_t>> {
    auto a = integerKey(m[1].str()), b = integerKey(m[2].str());
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
  };
  if (const Json* page = firstPageOf(event)) {
    const Json* list = member(page, "list");
    if (list && list->is_array()) {
      for (const Json& command : *list) {
        if (intOr(&command, "code", -1) != 108) continue;
        const Json* params = member(&command, "parameters");
        if (!params || !params->is_array() || params->empty() || !(*params)[0].is_string()) continue;
        const std::string text = (*params)[0].get<std::string>();
        std::smatch m;
        if (std::regex_search(text, m, comment))
          if (auto link = pair(m)) return link;
      }
    }
  }
  const std::string n = stringOf(&event, "name");
  std::smatch m;
  if (std::regex_search(n, m, name)) return pair(m);
  return std::nullopt;
}

// XP's IDs below 384 are the empty tile and the autotiles. On the other engines 0 means no tile
// and the 1024 IDs of tabs B to E end at 1023.
bool isEventTile(rpg::Engine engine, int64_t tileId) {
  if (engine == rpg::Engine::Xp) return tileId >= 384 && tileId <= 65535;
  return tileId >= 1 && tileId < 1024;
}

// Turns the event object into drawable marks. The ID comes from the key, so entries under a key
// that is not a whole number are skipped. Each mark points into `events`, which must outlive the
// marks and stay unchanged while they are used.
std::vector<EventMark> eventMarks(const Json& events) {
  std::vector<EventMark> marks;
  if (!events.is_object()) return marks;
  for (const auto& [key, event] : events.items()) {
    auto id = integerKey(key);
    if (!id || !event.is_object()) continue;
    EventMark mark;
    mark.key = key;
    mark.id = *id;
    mark.event = &event;
    // Clamped as 64-bit values first, so a huge number cannot wrap when it is narrowed to int.
    mark.x = static_cast<int>(std::clamp<int64_t>(intOr(&event, "x", 0), -100000, 100000));
    mark.y = static_cast<int>(std::clamp<int64_t>(intOr(&event, "y", 0), -100000, 100000));
    mark.width = static_cast<int>(std::clamp<int64_t>(intOr(&event, "width", 1), 1, 500));
    mark.height = static_cast<int>(std::clamp<int64_t>(intOr(&event, "height", 1), 1, 500));
    mark.firstPage = firstPageOf(event);
    // The first page may be null here; the helpers then give an empty name and tile 0.
    mark.characterName = trimmed(stringOf(member(mark.firstPage, "graphic"), "character_name"));
    mark.tileId = static_cast<int>(
        std::clamp<int64_t>(intOr(member(mark.firstPage, "graphic"), "tile_id", 0), 0, 65535));
    auto link = templateLink(event);
    mark.templateInstance = link.has_value();
    // An event under key 7 that covers 3 by 2 cells is labelled "EV7 (3x2)"; one linked to (12, 4)
    // starts with "Ref12,4".
    mark.label = link ? "Ref" + std::to_string(link->first) + "," + std::to_string(link->second) : "EV" + key;
    if (mark.width > 1 || mark.height > 1)
      mark.label += " (" + std::to_string(mark.width) + "x" + std::to_string(mark.height) + ")";
    marks.push_back(std::move(mark));
  }
  // Sorted by number because keys in text order would put "10" before "2". Keys with the same
  // number, such as "1" and "01", keep their order.
  std::stable_sort(marks.begin(), marks.end(),
                   [](const EventMark& a, const EventMark& b) { return a.id < b.id; });
  return marks;
}

// Traces each page's custom route from the event's cell, one path per page. The map is not
// consulted, so walls and edges do not stop the line. From (5, 5), codes 3, 3 and 1 give (6, 5),
// (7, 5) and (7, 6).
std::vector<RoutePath> routePaths(const Json& event, int x, int y) {
  std::vector<RoutePath> paths;
  const Json* pages = member(&event, "pages");
  if (!pages || !pages->is_array()) return paths;
  for (size_t p = 0; p < pages->size(); ++p) {
    const Json& page = (*pages)[p];
    // Type 3 is the custom route; the other move types have no fixed path to draw.
    if (intOr(&page, "move_type", 0) != 3) continue;
    const Json* route = member(&page, "move_route");
    const Json* list = member(route, "list");
    if (!list || !list->is_array()) continue;
    int direction = static_cast<int>(intOr(member(&page, "graphic"), "direction", 2));
    RoutePath path;
    path.page = static_cast<int>(p);
    path.points.push_back({x, y, false});
    int cx = x, cy = y;
    // Moves relative to the facing. A sign of -1 steps back without turning: facing 4, it adds 1
    // to x.
    auto stepAlong = [&](int dir, int sign) {
      switch (dir) {
        case 2:
          cy += sign;
          break;
        case 4:
          cx -= sign;
          break;
        case 6:
          cx += sign;
          break;
        case 8:
          cy -= sign;
          break;
        default:
          break;
      }
    };
    for (const Json& command : *list) {
      const int64_t code = intOr(&command, "code", 0);
      bool moved = true, jump = false;
      switch (code) {
        case 1:
          cy += 1;
          break;
        case 2:
          cx -= 1;
          break;
        case 3:
          cx += 1;
          break;
        case 4:
          cy -= 1;
          break;
        case 5:
          cx -= 1, cy += 1, direction = 2;
          break;
        case 6:
          cx += 1, cy += 1, direction = 2;
          break;
        case 7:
          cx -= 1, cy -= 1, direction = 8;
          break;
        case 8:
          cx += 1, cy -= 1, direction = 8;
          break;
        case 12:
          stepAlong(direction, 1);
          break;
        case 13:
          stepAlong(direction, -1);
          break;
        case 14: {
          const Json* params = member(&command, "parameters");
          // A missing or non-integer jump offset counts as 0.
          auto param = [&](size_t i) -> int {
            if (!params || !params->is_array() || i >= params->size() || !(*params)[i].is_number_integer())
              return 0;
            return static_cast<int>(std::clamp<int64_t>((*params)[i].get<int64_t>(), -100000, 100000));
          };
          cx += param(0), cy += param(1), jump = true;
          break;
        }
        case 16:
          moved = false, direction = 2;
          break;
        case 17:
          moved = false, direction = 4;
          break;
        case 18:
          moved = false, direction = 6;
          break;
        case 19:
          moved = false, direction = 8;
          break;
        // A quarter turn to the right: down, left, up, right, and down again.
        case 20:
          moved = false;
          direction = direction == 2   ? 4
                      : direction == 4 ? 8
                      : direction == 8 ? 6
                      : direction == 6 ? 2
                                       : direction;
          break;
        // A quarter turn to the left, the reverse of the cycle above.
        case 21:
          moved = false;
          direction = direction == 2   ? 6
                      : direction == 6 ? 8
                      : direction == 8 ? 4
                      : direction == 4 ? 2
                                       : direction;
          break;
        case 22:
          // Opposite directions add up to 10, so 2 swaps with 8 and 4 with 6.
          moved = false, direction = 10 - direction;
          break;
        // Waits, the end marker and other codes not handled above add no point.
        default:
          moved = false;
          break;
      }
      if (moved) path.points.push_back({cx, cy, jump});
    }
    // Only the starting point means the route never moves, so there is no line to draw.
    if (path.points.size() < 2) continue;
    const RoutePoint& last = path.points.back();
    // A repeating route that ends on its first cell is already a loop and needs no closing line.
    // `last` refers into the path, so this must be worked out before the path is moved away.
    path.closes = boolOf(route, "repeat") && (last.x != x || last.y != y);
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace tavrel::ui::maps
