#pragma once
// What the map canvas draws, decided without drawing: which sheets a tileset
// needs and under which keys they are found, the animation clock, the frame a
// character sprite shows, the events' rectangles and labels, and the paths of
// custom move routes. Pure computation over the map's plain view.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rpg/schema.h"
#include "rpg/tile_model.h"

namespace tavrel::ui::maps {

using Json = nlohmann::ordered_json;

inline constexpr double kZoomLevels[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
inline constexpr int kZoomCount = 7;
inline constexpr int kDefaultZoomIndex = 3;
// The level within 0.01 of `zoom`; none when `zoom` is no level.
std::optional<int> zoomIndexOf(double zoom);
// The next level up or down from `zoom` (which need not be a level itself);
// `zoom` unchanged at either end.
double zoomIn(double zoom);
double zoomOut(double zoom);

// One sheet the canvas loads for the current tileset.
struct SheetRequest {
  std::string slot;      // "A1".."E", "xp_tileset", "xp_autotile_0".."xp_autotile_6"
  std::string name;      // the sheet's own name (may be empty when only the fallback names it)
  std::string fallback;  // tileset sheets only
  // XP autotiles are plain images tried at these project paths in turn; empty
  // for tileset sheets (loaded by name and fallback).
  std::vector<std::string> paths;
};

// The tileset record of the map (the command line needs it too).
using rpg::currentTileset;

std::vector<SheetRequest> sheetRequests(rpg::Engine engine, const Json* tileset);

// The keys a sheet loaded for `slot` is stored under, in no particular order.
std::vector<std::string> sheetStoreKeys(std::string_view slot, std::string_view sheetName);
// The keys tried, in order, to find the sheet of a tile's slot.
std::vector<std::string> sheetLookupKeys(std::string_view slot, std::string_view sheetName);

// The animation clock: the water frame counter at time `t` (ms), and the tick
// of the timer.
int waterCounter(int64_t t);
inline constexpr int kFastTick = 50;
inline constexpr int kSlowTick = 500;
// 50 ms while events are shown and some event's first page steps in place
// with a character graphic; 500 ms otherwise.
int animationTick(bool eventsVisible, const Json& events);

// A rectangle of source pixels.
struct SourceRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const SourceRect&) const = default;
};

bool isSingleSheet(std::string_view characterName, rpg::Engine engine);
// The stepping pattern of a page with `step_anime` at time `t`.
int steppingPattern(const Json& page, rpg::Engine engine, int64_t t);
// The frame of a page's graphic on a sheet of the given size at time `t`;
// none when the sheet is too small to hold a frame.
std::optional<SourceRect> spriteFrame(const Json& page, std::string_view characterName, rpg::Engine engine,
                                      int sheetWidth, int sheetHeight, int64_t t);

// An event as the canvas marks it.
struct EventMark {
  std::string key;  // the key in the events mapping
  int64_t id = 0;
  int x = 0, y = 0, width = 1, height = 1;
  bool templateInstance = false;
  std::string label;          // "EV<key>", "Ref<m>,<e>", plus " (<w>x<h>)" when wide
  std::string characterName;  // first page's graphic; empty when none
  int tileId = 0;             // first page's tile graphic (see isEventTile); 0 when none
  const Json* firstPage = nullptr;
  const Json* event = nullptr;  // into the events mapping it was made from
};
// Whether a page graphic's `tile_id` shows a tile, as the engine draws it:
// XP a tile of its tileset sheet (384 and up; autotiles are not drawn),
// VX and VX Ace a tile of sheets B to E (1 to 1023).
bool isEventTile(rpg::Engine engine, int64_t tileId);

// Every event of the map's plain `events` mapping, in ascending id order.
// Entries that are not objects under integer keys are left out.
std::vector<EventMark> eventMarks(const Json& events);
// The template an event is linked to, as (map id, event id).
std::optional<std::pair<int64_t, int64_t>> templateLink(const Json& event);

// The path of one page's custom move route, in cells.
struct RoutePoint {
  int x = 0, y = 0;
  bool jump = false;  // reached by a jump from the point before
};
struct RoutePath {
  int page = 0;  // 0-based page index
  std::vector<RoutePoint> points;
  bool closes = false;  // the route repeats and ends away from its start
};
// The paths of every page with a custom move route and at least two points,
// starting at (x, y).
std::vector<RoutePath> routePaths(const Json& event, int x, int y);

}  // namespace tavrel::ui::maps
