/*
 * Checks the rules that turn a map's JSON into what is drawn: which tiles and sheets are used,
 * which rectangle of a sheet is cut out, how events are labelled and where their routes lead. Each
 * test feeds small literals to free functions and compares plain values; sheet sizes and elapsed
 * milliseconds are passed in as numbers, so neither an image nor a clock is involved. Many rules
 * take the engine as an argument, since tile ranges, slot names and frame layouts differ between
 * Xp, Vx and VxAce. The tests share no state.
 */
#include "ui/maps/model/render_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrel::ui::maps {
namespace {

using rpg::Engine;

Json parse(const char* text) {
  return Json::parse(text);
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The edges of the ranges are probed, because a slip by one would take an autotile for a plain
// tile: on Xp 383 is refused and 384 is drawn, on Vx 1 to 1023 are drawn, and 0 shows no tile.
// Values far outside, such as 70000 or -5, are refused and not wrapped.
TEST(MapRenderRules, EventTilesAreTheOnesEachEngineDrawsAndMarksCarryThem) {
  struct Case {
    Engine engine;
    int64_t tile;
    bool drawn;
  };
  const Case cases[] = {
      {Engine::Xp, 0, false},       {Engine::Xp, 48, false},      {Engine::Xp, 383, false},  // autotiles
      {Engine::Xp, 384, true},      {Engine::Xp, 4000, true},     {Engine::Xp, 70000, false},
      {Engine::Vx, 0, false},       {Engine::Vx, 1, true},        {Engine::Vx, 1023, true},  // B to E
      {Engine::Vx, 1024, false},    {Engine::VxAce, 1536, false},                            // A5
      {Engine::VxAce, 2048, false}, {Engine::VxAce, -5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isEventTile(c.engine, c.tile), c.drawn) << int(c.engine) << " " << c.tile;
  Json events = Json::object();
  events["1"] = Json{{"x", 2},
                     {"y", 3},
                     {"pages", Json::array({Json{{"graphic", {{"tile_id", 257}, {"character_name", ""}}}}})}};
  // The tile id is text here. The event must still yield a mark, so that one malformed field does
  // not hide the whole event.
  events["2"] = Json{{"x", 0}, {"y", 0}, {"pages", Json::array({Json{{"graphic", {{"tile_id", "x"}}}}})}};
  const auto marks = eventMarks(events);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].tileId, 257);
  EXPECT_EQ(marks[1].tileId, 0) << "a tile id that is no number shows none";
}

// The rows name the levels 0.25, 0.5, 0.75, 1, 1.25, 1.5 and 2. A zoom close to a level counts as
// standing on it: zooming in from 0.995 gives 1.25, not 1.0, which would look like no step at all.
// Between levels the next one in that direction is taken, so 1.1 goes to 1.25 or 1.0. At either
// end the value stays put.
TEST(MapRenderRules, ZoomStepsSkipLevelsWithinTolerance) {
  struct Case {
    double from, in, out;
  } cases[] = {{1.0, 1.25, 0.75}, {0.995, 1.25, 0.75}, {2.0, 2.0, 1.5},  {0.25, 0.5, 0.25},
               {0.3, 0.5, 0.25},  {1.1, 1.25, 1.0},    {1.245, 1.5, 1.0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(zoomIn(c.from), c.in) << c.from;
    EXPECT_DOUBLE_EQ(zoomOut(c.from), c.out) << c.from;
  }
  EXPECT_EQ(zoomIndexOf(0.505), 1);
  EXPECT_FALSE(zoomIndexOf(0.6).has_value());
}

TEST(MapRenderRules, CurrentTilesetByIdThenFirstAndNoneForVx) {
  const Json tilesets = parse(R"([null, {"id": 1, "name": "a"}, {"id": 4, "name": "b"}])");
  // The match is on the id field and not on the position: id 4 sits at index 2. The null at the
  // front must be skipped, both in this search and when the first tileset serves for a missing or
  // unknown id.
  EXPECT_EQ((*currentTileset(Engine::VxAce, tilesets, parse(R"({"tileset_id": 4})")))["name"], "b");
  EXPECT_EQ((*currentTileset(Engine::Xp, tilesets, parse("{}")))["name"], "a");
  EXPECT_EQ((*currentTileset(Engine::VxAce, tilesets, parse(R"({"tileset_id": 9})")))["name"], "a");
  // Id 4 is in the list, yet the answer is null: for Vx the engine alone decides.
  EXPECT_EQ(currentTileset(Engine::Vx, tilesets, parse(R"({"tileset_id": 4})")), nullptr);
  EXPECT_EQ(currentTileset(Engine::VxAce, parse("[null]"), parse("{}")), nullptr);
}

TEST(MapRenderRules, VxSheetNamesFallBackOnlyWithoutAList) {
  // No record (VX): every slot by its default name, with that name as fallback.
  auto vx = sheetRequests(Engine::Vx, nullptr);
  ASSERT_EQ(vx.size(), 9u);
  EXPECT_EQ(vx[0].slot, "A1");
  EXPECT_EQ(vx[0].name, "TileA1");
  EXPECT_EQ(vx[0].fallback, "TileA1");
  EXPECT_EQ(vx[8].slot, "E");

  // A list: entries trimmed; a non-string entry takes the default name; a blank
  // one is not loaded; slots past the list's end take the default name.
  const Json record = parse(R"({"id": 1, "tileset_names": [" Water ", 7, "", "Walls"]})");
  // The position in the list picks the slot. The third entry is blank, so A3 drops out and eight
  // of the nine slots remain, and Walls stays with A4 instead of moving up.
  auto ace = sheetRequests(Engine::VxAce, &record);
  std::vector<std::string> slots, names, fallbacks;
  for (const auto& r : ace) slots.push_back(r.slot), names.push_back(r.name), fallbacks.push_back(r.fallback);
  EXPECT_EQ(slots, (std::vector<std::string>{"A1", "A2", "A4", "A5", "B", "C", "D", "E"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Water", "TileA2", "Walls", "TileA5", "TileB", "TileC", "TileD",
                                             "TileE"}));
  EXPECT_TRUE(std::all_of(fallbacks.begin(), fallbacks.end(), [](auto& f) { return f.empty(); }));
}

TEST(MapRenderRules, XpSheetsAreTheTilesetAndEachNamedAutotile) {
  const Json record = parse(R"({"tileset_name": "Inside", "autotile_names": ["Water", "", "  ", "Sand"]})");
  auto requests = sheetRequests(Engine::Xp, &record);
  // Two of the four autotile names are blank, one of them only after trimming, which leaves the
  // tileset and two autotiles.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].slot, "xp_tileset");
  EXPECT_EQ(requests[0].name, "Inside");
  EXPECT_TRUE(requests[0].fallback.empty());
  EXPECT_EQ(requests[1].slot, "xp_autotile_0");
  // The number is the index in autotile_names, not a count of the sheets requested: Sand is the
  // second autotile left but keeps 3. Closing the gap would tie the picture to the wrong autotile.
  EXPECT_EQ(requests[2].slot, "xp_autotile_3");
  EXPECT_EQ(requests[2].paths,
            (std::vector<std::string>{"Graphics/Autotiles/Sand.png", "Graphics/Autotiles/Sand",
                                      "Graphics/Tilesets/Sand.png"}));
  const Json noName = parse(R"({"tileset_name": " ", "autotile_names": []})");
  EXPECT_TRUE(sheetRequests(Engine::Xp, &noName).empty());
}

TEST(MapRenderRules, SheetKeysNeverShadowAnotherSlotsDefaultSheet) {
  auto own = sheetStoreKeys("B", "Outside_B.png");
  for (const char* key : {"slot_B", "B", "TileB.png", "TileB", "Outside_B", "Outside_B.png"})
    EXPECT_TRUE(contains(own, key)) << key;
  // The sheet of slot C happens to be named TileB: it must not answer for B.
  auto borrowed = sheetStoreKeys("C", "TileB");
  EXPECT_FALSE(contains(borrowed, "TileB"));
  EXPECT_FALSE(contains(borrowed, "TileB.png"));
  EXPECT_TRUE(contains(borrowed, "TileC"));
  // The slot keys stand ahead of the sheet's own name, so a match on the slot comes before a match
  // on a name that another slot may share.
  EXPECT_EQ(sheetLookupKeys("A2", "Grass"), (std::vector<std::string>{"slot_A2", "A2", "Grass"}));
}

TEST(MapRenderRules, WaterCounterAndTimerStep) {
  // The counter is the elapsed time in whole steps of 500 ms, wrapping after 12: 5999 / 500 gives
  // 11, while 6000 / 500 gives 12, which becomes 0.
  EXPECT_EQ(waterCounter(0), 0);
  EXPECT_EQ(waterCounter(499), 0);
  EXPECT_EQ(waterCounter(500), 1);
  EXPECT_EQ(waterCounter(5999), 11);
  EXPECT_EQ(waterCounter(6000), 0);

  const Json stepping =
      parse(R"({"3": {"pages": [{"step_anime": true, "graphic": {"character_name": "Cat"}}]}})");
  const Json noGraphic =
      parse(R"({"3": {"pages": [{"step_anime": true, "graphic": {"character_name": ""}}]}})");
  const Json laterPage = parse(
      R"({"3": {"pages": [{"graphic": {"character_name": "Cat"}}, {"step_anime": true, "graphic": {"character_name": "Cat"}}]}})");
  // The fast tick needs three things at once: the flag, step_anime on the first page and a
  // character graphic there. Each of the following cases takes one of them away and must drop to
  // the slow tick.
  EXPECT_EQ(animationTick(true, stepping), kFastTick);
  EXPECT_EQ(animationTick(false, stepping), kSlowTick);
  EXPECT_EQ(animationTick(true, noGraphic), kSlowTick);
  EXPECT_EQ(animationTick(true, laterPage), kSlowTick);
}

TEST(MapRenderRules, SingleCharacterSheetsByLeadingMarks) {
  // A $ counts only among the marks at the front, where it may follow a !. A ! alone or a $ at the
  // end does not make a single sheet, but on Xp a name without marks is one too.
  EXPECT_TRUE(isSingleSheet("!$Door", Engine::VxAce));
  EXPECT_TRUE(isSingleSheet("$Hero", Engine::Vx));
  EXPECT_FALSE(isSingleSheet("!Door", Engine::VxAce));
  EXPECT_FALSE(isSingleSheet("Door$", Engine::VxAce));
  EXPECT_TRUE(isSingleSheet("Door", Engine::Xp));
}

TEST(MapRenderRules, SpriteFramePicksBlockDirectionAndPattern) {
  // A multi sheet of 12 x 8 frames, 10 x 20 pixels each.
  const Json up5 = parse(R"({"graphic": {"character_index": 5, "direction": 8}})");
  // Index 5 is the second block of the lower row, and a missing pattern counts as 1: x = (1 * 3 +
  // 1) * 10 = 40. Direction 8 is the fourth row of the block: y = (1 * 4 + 3) * 20 = 140.
  EXPECT_EQ(spriteFrame(up5, "People", Engine::VxAce, 120, 160, 0), (SourceRect{40, 140, 10, 20}));
  const Json left = parse(R"({"graphic": {"character_index": 12, "direction": 4, "pattern": 7}})");
  // Index clamped to 7, pattern clamped to 2.
  EXPECT_EQ(spriteFrame(left, "People", Engine::VxAce, 120, 160, 0), (SourceRect{110, 100, 10, 20}));
  const Json xp = parse(R"({"graphic": {"direction": 6}})");
  // An Xp sheet has 4 x 4 frames, here 32 x 48. Direction 6 is the third row, so y is 96, and a
  // missing pattern counts as 0, not as 1.
  EXPECT_EQ(spriteFrame(xp, "Hero", Engine::Xp, 128, 192, 0), (SourceRect{0, 96, 32, 48}));
  const Json odd = parse(R"({"graphic": {"direction": 5, "pattern": 2}})");
  // The $ makes the sheet one block of 3 x 4 frames, 10 x 10 each. Direction 5 is no known facing
  // and takes the top row; pattern 2 gives x = 20.
  EXPECT_EQ(spriteFrame(odd, "$Big", Engine::Vx, 30, 40, 0), (SourceRect{20, 0, 10, 10}));
  // Three pixels split into four columns leave a frame of width 0, which must give no value
  // instead of an empty rectangle.
  EXPECT_FALSE(spriteFrame(xp, "Hero", Engine::Xp, 3, 3, 0).has_value());
}

TEST(MapRenderRules, SteppingPatternFollowsSpeedAndFrequency) {
  // Speed 4: 250 ms a step; frequency 5: no pause.
  const Json fast =
      parse(R"({"step_anime": true, "move_speed": 4, "move_frequency": 5, "graphic": {"pattern": 1}})");
  std::vector<int> seen;
  for (int64_t t = 0; t < 2000; t += 250) seen.push_back(steppingPattern(fast, Engine::VxAce, t));
  // The loop is 0, 1, 2, 1 and is entered at the graphic's own pattern, so a start at 1 gives 1,
  // 2, 1, 0.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 0, 1, 2, 1, 0}));
  // Defaults (speed 3, frequency 3): 300 ms steps, a 600 ms rest on pattern 1.
  const Json plain = parse(R"({"step_anime": true, "graphic": {"pattern": 0}})");
  seen.clear();
  for (int64_t t = 0; t < 1800; t += 300) seen.push_back(steppingPattern(plain, Engine::VxAce, t));
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 1, 1, 1}));
  // XP walks 0..3 from the graphic's pattern and rests on 0.
  const Json xp =
      parse(R"({"step_anime": true, "move_speed": 6, "move_frequency": 4, "graphic": {"pattern": 2}})");
  seen.clear();
  for (int64_t t = 0; t < 900; t += 150) seen.push_back(steppingPattern(xp, Engine::Xp, t));
  // Four steps of 150 ms show 2, 3, 0, 1. The sample at 600 ms falls into the rest on 0, and at
  // 750 ms the cycle starts again from 2.
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 0, 1, 0, 2}));
  // The frame follows the stepping pattern, not the graphic's.
  EXPECT_EQ(spriteFrame(fast, "$One", Engine::VxAce, 30, 40, 250)->x, 20);
}

TEST(MapRenderRules, EventsInIdOrderWithLabels) {
  const Json events = parse(R"({
    "10": {"x": 1, "y": 2, "name": "Chest", "pages": [{"graphic": {"character_name": " !Chest "}}]},
    "2": {"x": 0, "y": 0, "width": 3, "height": 2, "pages": []},
    "x": {"x": 5, "y": 5},
    "4": {"name": "Ref 3, 7", "pages": [{"list": []}]},
    "5": {"name": "Guard", "pages": [{"list": [{"code": 108, "parameters": ["@TEMPLATE: 2 ,9"]}]}]},
    "6": [1, 2]
  })");
  auto marks = eventMarks(events);
  std::vector<std::string> labels;
  for (const auto& m : marks) labels.push_back(m.label);
  // Order is by number, so 10 follows 2 although it sorts first as text. The key x and the array
  // under 6 yield no mark. A template reference in a first-page comment wins over the name Guard;
  // the plain name Chest is not shown, only the id.
  EXPECT_EQ(labels, (std::vector<std::string>{"EV2 (3x2)", "Ref3,7", "Ref2,9", "EV10"}));
  EXPECT_EQ(marks[3].characterName, "!Chest");
  EXPECT_EQ(marks[3].x, 1);
  EXPECT_EQ(marks[3].y, 2);
  EXPECT_TRUE(marks[1].templateInstance);
  EXPECT_FALSE(marks[0].templateInstance);
}

TEST(MapRenderRules, MoveRoutePathsWalkTheCustomRoute) {
  const Json event = parse(R"({"pages": [
    {"move_type": 3, "graphic": {"direction": 6}, "move_route": {"repeat": true, "list": [
      {"code": 3}, {"code": 0}, {"code": 12}, {"code": 20}, {"code": 12}, {"code": 22}, {"code": 13},
      {"code": 14, "parameters": [2, -1]}, {"code": 16}, {"code": 12}, {"code": 7}]}},
    {"move_type": 1, "move_route": {"list": [{"code": 1}, {"code": 1}]}},
    {"move_type": 3, "move_route": {"list": [{"code": 18}]}},
    {"move_type": 3, "move_route": {"repeat": true, "list": [{"code": 1}, {"code": 4}]}}
  ]})");
  auto paths = routePaths(event, 5, 5);
  // Page 1 has another move_type and page 2 only turns on the spot, so neither gives a path. The
  // page field must therefore hold the page's own index, not the position in the result.
  ASSERT_EQ(paths.size(), 2u);
  const auto& p = paths[0];
  EXPECT_EQ(p.page, 0);
  // Right, forward (facing 6), turn right to 2 and forward, turn around to 8 and
  // back (down), jump (+2, -1), face 2 and forward, up-left.
  std::vector<std::tuple<int, int, bool>> points;
  for (const auto& q : p.points) points.emplace_back(q.x, q.y, q.jump);
  // The code 0 after the first step neither adds a point nor ends the walk, and turns add no point
  // either.
  EXPECT_EQ(points, (std::vector<std::tuple<int, int, bool>>{{5, 5, false},
                                                             {6, 5, false},
                                                             {7, 5, false},
                                                             {7, 6, false},
                                                             {7, 7, false},
                                                             {9, 6, true},
                                                             {9, 7, false},
                                                             {8, 6, false}}));
  // The route repeats and ends at (8, 6), away from its start at (5, 5), so the last point has to
  // be joined to the first.
  EXPECT_TRUE(p.closes);
  // Back where it started: nothing to close.
  EXPECT_EQ(paths[1].page, 3);
  EXPECT_FALSE(paths[1].closes);
}

}  // namespace
}  // namespace tavrel::ui::maps
