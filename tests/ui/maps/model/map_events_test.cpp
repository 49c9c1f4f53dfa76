/*
 * Checks the functions that work on a map's events as JSON: ordering keys, finding and picking
 * events by cell or rectangle, limiting a drag, swapping, pasting and making new ones. The tests
 * build small event objects, mostly with eventsOf, call the functions directly and compare the
 * results with tables of cases. They share no state, so each can run alone. Copy and paste form a
 * chain: copyEvents takes the events and their bounds from a source map, then pastePlan works out
 * keys, names and cells against the target map.
 */
#include "ui/maps/model/map_events.h"

#include <gtest/gtest.h>

namespace tavrel::ui::maps {
namespace {

using Keys = std::vector<std::string>;

Json parse(const char* text) {
  return Json::parse(text);
}

// Events by key: {x, y} or {x, y, width, height}.
Json eventsOf(std::initializer_list<std::pair<const char*, std::vector<int>>> list) {
  // The key doubles as the id, so it must start with a number: std::stoll throws on anything else.
  // Entries that are no events have to be added by hand after the call.
  Json events = Json::object();
  for (const auto& [key, v] : list) {
    Json e = {{"id", std::stoll(key)}, {"name", std::string("E") + key}, {"x", v[0]}, {"y", v[1]}};
    // Two-number events get no width or height at all, so the tests also cover events that lack
    // these fields and count as one cell.
    if (v.size() == 4) e["width"] = v[2], e["height"] = v[3];
    events[key] = e;
  }
  return events;
}

TEST(MapEvents, KeysCompareAsNumbersAndCellsListTheirEventsInThatOrder) {
  // Sorting as text would put "10" and "100" before "2" and "9". A key that is no number goes
  // after all the numbers.
  Keys keys = {"10", "9", "x", "100", "2", "-1"};
  sortEventKeys(keys);
  EXPECT_EQ(keys, (Keys{"-1", "2", "9", "10", "100", "x"}));

  // Inserted out of order; a wide event covers (4..6, 2..3); entries that are
  // no events are skipped.
  Json events = eventsOf({{"10", {5, 3}}, {"9", {5, 3}}, {"3", {4, 2, 3, 2}}, {"1", {0, 0}}});
  // The first stray entry has a numeric key but no object, the second has coordinates on the
  // tested cell (5, 3) but no numeric key. Neither may show up in the results.
  events["7"] = "not an event";
  events["name"] = Json{{"x", 5}, {"y", 3}};
  // The wide event's far edges are exclusive: 4 + 3 = 7 and 2 + 2 = 4, so (7, 2) and (4, 4) are
  // the first cells past it and find nothing.
  struct Case {
    Cell cell;
    Keys expected;
  } cases[] = {{{5, 3}, {"3", "9", "10"}}, {{6, 2}, {"3"}}, {{7, 2}, {}}, {{4, 4}, {}}, {{0, 0}, {"1"}}};
  for (const Case& c : cases) EXPECT_EQ(eventsAt(events, c.cell), c.expected) << c.cell.x << "," << c.cell.y;
}

TEST(MapEvents, RepeatedPressesCycleThroughAStack) {
  // The stack on (1, 1) is inserted as 2, 10, 9, so a pick that followed insertion or text order
  // would fail the cases below.
  const Json events = eventsOf({{"2", {1, 1}}, {"10", {1, 1}}, {"9", {1, 1}}, {"4", {3, 3}}});
  struct Case {
    Keys selection;
    bool shift;
    std::string pick;
  } cases[] = {
      {{}, false, "2"},          // nothing selected: the first
      {{"2"}, false, "9"},       // the next after the selected one, in id order
      {{"9"}, false, "10"},      //
      {{"10"}, false, "2"},      // wraps
      {{"10"}, true, "2"},       // Shift: the first
      {{"4"}, false, "2"},       // the selected one is elsewhere
      {{"2", "9"}, false, "2"},  // several selected: the first
  };
  for (const Case& c : cases)
    EXPECT_EQ(pickAt(events, {1, 1}, c.selection, c.shift), c.pick) << ::testing::PrintToString(c.selection);
  EXPECT_EQ(pickAt(events, {3, 3}, {"4"}, false), "4");  // alone on its cell
  // An empty key is the answer for a cell without events, even while something is selected.
  EXPECT_EQ(pickAt(events, {0, 0}, {"4"}, false), "");
}

TEST(MapEvents, ADraggedGroupKeepsEveryRectangleInsideTheMap) {
  // A 20 x 15 map; event 3 is 3 wide and 2 high at (10, 5).
  const Json events = eventsOf({{"1", {2, 4}}, {"2", {4, 6}}, {"3", {10, 5, 3, 2}}, {"4", {1, 1, 30, 1}}});
  // Each axis is limited separately by the tightest event. Moving 1 and 2 by (30, 30) gives 19 - 4
  // = 15 and 14 - 6 = 8, both from event 2. Event 3 alone gets 20 - (10 + 3) = 7 and 15 - (5 + 2)
  // = 8. Event 4 can never fit, so only its origin is kept on the map: 19 - 1 = 18.
  struct Case {
    Keys keys;
    Cell delta, expected;
  } cases[] = {
      {{"1", "2"}, {-5, 0}, {-2, 0}},  // stops when the leftmost reaches column 0
      {{"1", "2"}, {-1, -9}, {-1, -4}}, {{"1", "2"}, {30, 30}, {15, 8}},
      {{"3"}, {10, 10}, {7, 8}},  // the wide event's right and bottom edges stop it
      {{"3"}, {-11, -6}, {-10, -5}},    {{"1", "3"}, {8, 0}, {7, 0}},  // the group stops with the wide event
      {{"4"}, {30, 0}, {18, 0}},  // wider than the map: held by its origin
      {{"9"}, {3, 3}, {0, 0}},    // unknown: no move
  };
  for (const Case& c : cases) {
    const Cell got = clampDelta(events, c.keys, c.delta, 20, 15);
    EXPECT_EQ(got, c.expected) << ::testing::PrintToString(c.keys) << " by " << c.delta.x << "," << c.delta.y
                               << " gave " << got.x << "," << got.y;
  }
}

TEST(MapEvents, OneEventMovedOntoAnotherSwapsUnlessStackedOrSeveralMove) {
  const Json events = eventsOf({{"1", {1, 1}}, {"2", {4, 4}}, {"3", {6, 6}}});
  using P = std::vector<Placement>;
  // A swap adds a second placement that sends the target to the cell the moved event came from,
  // here (1, 1). With several moves the target stays where it is. In the last case event 1 is
  // already at (1, 1) and key 8 does not exist, so only event 3 is left.
  struct Case {
    const char* what;
    P moves;
    std::string target;
    bool stack;
    P expected;
  } cases[] = {
      {"swap", {{"1", 4, 4}}, "2", false, {{"1", 4, 4}, {"2", 1, 1}}},
      {"stack", {{"1", 4, 4}}, "2", true, {{"1", 4, 4}}},
      {"no target", {{"1", 2, 3}}, "", false, {{"1", 2, 3}}},
      {"target is itself", {{"1", 2, 3}}, "1", false, {{"1", 2, 3}}},
      {"unknown target", {{"1", 2, 3}}, "8", false, {{"1", 2, 3}}},
      {"several", {{"1", 4, 4}, {"3", 7, 7}}, "2", false, {{"1", 4, 4}, {"3", 7, 7}}},
      {"unchanged and unknown skipped", {{"1", 1, 1}, {"8", 0, 0}, {"3", 0, 6}}, "", false, {{"3", 0, 6}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(moveOutcome(events, c.moves, c.target, c.stack), c.expected) << c.what;
}

TEST(MapEvents, AMarqueeTakesEveryOverlappingEventBothCornersIncluded) {
  // Event 3 covers columns 0 to 1 and rows 4 to 5, so its origin lies outside the one-cell marquee
  // at (1, 5), which must still take it.
  const Json events = eventsOf({{"1", {2, 2}}, {"2", {5, 5}}, {"3", {0, 4, 2, 2}}, {"4", {9, 9}}});
  EXPECT_EQ(eventsInRect(events, {5, 5}, {2, 2}), (Keys{"1", "2"}));  // corners in any order
  EXPECT_EQ(eventsInRect(events, {1, 5}, {1, 5}), (Keys{"3"}));       // the wide event's far cell
  // The rectangle 3..4 ends one cell short of the events at 2 and at 5.
  EXPECT_EQ(eventsInRect(events, {3, 3}, {4, 4}), Keys{});
  // The existing selection keeps its order and its first entry; new keys are appended, and "1" is
  // not repeated.
  EXPECT_EQ(addToSelection({"4", "1"}, {"1", "2"}), (Keys{"4", "1", "2"}));
}

TEST(MapEvents, PastePlacementFitsTheGroupIntoTheMap) {
  // Copied: events at (3, 2) and (5, 4), the second 2 wide: bounds 3..6 x 2..4.
  const Json source = eventsOf({{"1", {3, 2}}, {"2", {5, 4, 2, 1}}});
  const CopiedEvents copied = copyEvents(source, {"2", "1", "1"});
  ASSERT_EQ(copied.events.size(), 2u);
  EXPECT_EQ(copied.events[0]["name"], "E1");  // key order, once each
  // The maximum is the last covered cell, not one past it: 5 + 2 - 1 = 6.
  EXPECT_EQ((std::vector<int>{copied.minX, copied.minY, copied.maxX, copied.maxY}),
            (std::vector<int>{3, 2, 6, 4}));

  // The group is 4 wide and 3 high, so on a 20 x 15 map its origin can be at most (16, 12). On the
  // 3 x 2 map it starts at 0, which would put the second event at (2, 2); that event is then
  // clamped to row 1 by itself.
  struct Case {
    const char* what;
    std::optional<Cell> target;
    bool sameMap;
    int width, height;
    std::vector<int> cells;  // x, y of each pasted event
  } cases[] = {
      {"same map, no target: one right and down", std::nullopt, true, 20, 15, {4, 3, 6, 5}},
      {"other map, no target: where they were", std::nullopt, false, 20, 15, {3, 2, 5, 4}},
      {"at the target", Cell{0, 0}, false, 20, 15, {0, 0, 2, 2}},
      {"pulled left and up to fit", Cell{19, 14}, true, 20, 15, {16, 12, 18, 14}},
      {"too big for the map: from 0, clamped", Cell{1, 1}, false, 3, 2, {0, 0, 2, 1}},
  };
  for (const Case& c : cases) {
    auto plan = pastePlan(Json::object(), copied, c.target, c.sameMap, c.width, c.height);
    // The plan is dereferenced below, so a failure has to end the test here.
    ASSERT_TRUE(plan) << plan.error();
    std::vector<int> cells;
    for (const PastedEvent& e : *plan)
      cells.insert(cells.end(), {e.event["x"].get<int>(), e.event["y"].get<int>()});
    EXPECT_EQ(cells, c.cells) << c.what;
  }

  // A 5-wide group at column 18 of a 20-wide map moves left to column 15.
  const Json row = eventsOf({{"1", {0, 0}}, {"2", {4, 0}}});
  auto plan = pastePlan(Json::object(), copyEvents(row, {"1", "2"}), Cell{18, 3}, false, 20, 10);
  ASSERT_TRUE(plan);
  EXPECT_EQ((*plan)[0].event["x"], 15);
  EXPECT_EQ((*plan)[1].event["x"], 19);

  // Pasting nothing is a success with an empty plan, not an error.
  auto none = pastePlan(source, CopiedEvents{}, Cell{1, 1}, true, 20, 15);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(MapEvents, PastedEventsTakeNewIdsAndDefaultNamesFollowThem) {
  // The target map: keys up to 9, and a stray `id` field of 12 that must not be reused.
  Json target = eventsOf({{"9", {0, 0}}, {"3", {1, 0}}});
  target["3"]["id"] = 12;
  Json source = Json::object();
  // A name of EV and digits, in upper or lower case, is a default name and is rewritten for the
  // new id: "Ev3" pasted as 17 becomes "EV017". Empty and missing names get the default too.
  // "Guard" and "EV7b" count as chosen names and stay.
  const char* names[] = {"ev012", "Guard", "", "EV7b", "Ev3"};
  for (int i = 0; i < 5; ++i)
    source[std::to_string(i + 1)] = {{"id", i + 1}, {"name", names[i]}, {"x", i}, {"y", 0}};
  source["6"] = {{"id", 6}, {"x", 5}, {"y", 0}};  // no name at all
  auto plan =
      pastePlan(target, copyEvents(source, {"1", "2", "3", "4", "5", "6"}), Cell{0, 1}, false, 20, 15);
  ASSERT_TRUE(plan) << plan.error();
  Keys keys, got;
  std::vector<int64_t> ids;
  for (const PastedEvent& e : *plan) {
    keys.push_back(e.key);
    ids.push_back(e.event["id"].get<int64_t>());
    got.push_back(e.event["name"].get<std::string>());
  }
  EXPECT_EQ(keys, (Keys{"13", "14", "15", "16", "17", "18"}));
  EXPECT_EQ(ids, (std::vector<int64_t>{13, 14, 15, 16, 17, 18}));  // `id` follows the key
  EXPECT_EQ(got, (Keys{"EV013", "Guard", "EV015", "EV7b", "EV017", "EV018"}));
  // Three digits are a minimum width, so larger ids are not cut.
  EXPECT_EQ(defaultEventName(1234), "EV1234");

  // 2147483647 is the largest signed 32-bit value. No id can follow it, so both functions fail
  // instead of wrapping around.
  Json full = Json::object();
  full["2147483647"] = {{"x", 0}, {"y", 0}};
  EXPECT_FALSE(pastePlan(full, copyEvents(source, {"1"}), std::nullopt, false, 20, 15));
  EXPECT_FALSE(defaultNewEvent(rpg::Engine::VxAce, full, std::nullopt));
}

TEST(MapEvents, TheSelectionAfterADeleteKeepsWhatRemains) {
  // Key 2 is inserted last but is the lowest number, so "first remaining" is shown to mean numeric
  // order.
  const Json after = eventsOf({{"4", {0, 0}}, {"10", {1, 0}}, {"2", {2, 0}}});
  struct Case {
    Keys selection, expected;
  } cases[] = {
      {{"3", "10", "4"}, {"10", "4"}},  // the primary went: the others stay, in order
      {{"3"}, {"2"}},                   // nothing left: the first remaining event
      {{}, {"2"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(selectionAfterDelete(after, c.selection), c.expected) << ::testing::PrintToString(c.selection);
  EXPECT_EQ(selectionAfterDelete(Json::object(), {"1"}), Keys{});
}

TEST(MapEvents, GhostsOfAWideEventAreFoundByTheirMarker) {
  // Builds an event whose only command carries the marker as its parameter. The key names vary
  // because commands may use the short "c" and "p" or the long "code" and "parameters".
  auto ghost = [](const char* marker, const char* codeKey = "c", const char* paramsKey = "p") {
    return Json{{"x", 0},
                {"y", 0},
                {"pages", Json::array({{{"list", Json::array({{{codeKey, 108}, {paramsKey, {marker}}}})}}})}};
  };
  Json events = eventsOf({{"5", {0, 0}}});
  events["6"] = ghost("@wide_ghost: master=5, offset=1,0");
  events["7"] = ghost("@WIDE_GHOST:master=5, offset=0,1", "code", "parameters");
  events["8"] = ghost("@wide_ghost: master=50, offset=1,1");
  events["9"] = ghost("@wide: 2,2");
  // The master number has to match as a whole: 50 starts with 5 but belongs to another event.
  // Letter case and the space after the colon make no difference, and "@wide:" is no ghost marker.
  EXPECT_EQ(ghostsOf(events, 5), (Keys{"6", "7"}));
  EXPECT_EQ(ghostsOf(events, 50), Keys{"8"});
}

TEST(MapEvents, ANewEventHasTheEnginesOwnPage) {
  const Json events = eventsOf({{"3", {0, 0}}, {"12", {1, 1}}});
  struct Case {
    rpg::Engine engine;
    const char* present;
    const char* absent;
  } cases[] = {{rpg::Engine::Xp, "always_on_top", "priority_type"},
               {rpg::Engine::Vx, "priority_type", "always_on_top"},
               {rpg::Engine::VxAce, "priority_type", "always_on_top"}};
  for (const Case& c : cases) {
    auto made = defaultNewEvent(c.engine, events, Cell{4, 5});
    ASSERT_TRUE(made) << made.error();
    const Json& e = made->event;
    // The highest key is 12, so the new one is 13, although 4 to 11 are free.
    EXPECT_EQ(made->key, "13");
    EXPECT_EQ(e["id"], 13);
    EXPECT_EQ(e["name"], "EV013");
    EXPECT_EQ(e["x"], 4);
    EXPECT_EQ(e["y"], 5);
    ASSERT_EQ(e["pages"].size(), 1u);
    const Json& page = e["pages"][0];
    EXPECT_TRUE(page.contains(c.present)) << c.present;
    EXPECT_FALSE(page.contains(c.absent)) << c.absent;
    EXPECT_EQ(page["graphic"]["pattern"], 1);
    EXPECT_EQ(page["graphic"]["direction"], 2);
    EXPECT_EQ(page["move_speed"], 3);
    EXPECT_EQ(page["walk_anime"], true);
    EXPECT_EQ(page["list"], parse(R"([{"i": 0, "c": 0, "p": []}])"));
    // The keys keep the order i, c, p; sorted by name, "c" would come first.
    EXPECT_EQ(page["list"][0].begin().key(), "i");
    if (page.contains("priority_type")) {
      EXPECT_EQ(page["priority_type"], 1);
    }
    // XP's graphic has a hue and no character index.
    EXPECT_EQ(page["graphic"].contains("character_hue"), c.engine == rpg::Engine::Xp);
  }
  // On a map without events the ids start at 1, and without a target cell the event goes to column
  // 0.
  auto first = defaultNewEvent(rpg::Engine::VxAce, Json::object(), std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->key, "1");
  EXPECT_EQ(first->event["name"], "EV001");
  EXPECT_EQ(first->event["x"], 0);
}

}  // namespace
}  // namespace tavrel::ui::maps
