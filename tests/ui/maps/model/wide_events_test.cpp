/*
 * Checks how events larger than one cell survive in a map format that stores only single cells. On
 * disk a master event carries a comment with its size, and a ghost event on each further cell
 * names the master and its offset. collapseWideEvents turns this into width and height on the
 * master plus a record of the ghosts, and expandWideEvents takes both back to the stored form.
 * foldGhosts gives a mapping for display without the ghosts, and refoldGhosts updates that mapping
 * in place after an edit.
 */
#include "ui/maps/model/wide_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace tavrel::ui::maps {
namespace {

// Code 108 opens a comment and 408 continues one; tests pass 408 to show that a marker is read
// from either.
Json commentCommand(const std::string& text, int code = 108) {
  return Json{{"i", 0}, {"c", code}, {"p", Json::array({text})}};
}

// The list is taken by value, so the closing code 0 command can be appended without touching the
// caller's copy. The graphic is Door with pattern 1, not empty, so that a test can tell whether
// saving cleared it on the ghosts.
Json event(int64_t id, const std::string& name, int x, int y, Json firstList = Json::array()) {
  firstList.push_back(Json{{"i", 0}, {"c", 0}, {"p", Json::array()}});
  Json page = {{"graphic",
                {{"tile_id", 0},
                 {"character_name", "Door"},
                 {"character_index", 1},
                 {"direction", 2},
                 {"pattern", 1}}},
               {"trigger", 0},
               {"list", std::move(firstList)}};
  return Json{{"id", id}, {"name", name}, {"x", x}, {"y", y}, {"pages", Json::array({page})}};
}

std::vector<std::string> texts(const Json& e) {
  return firstPageComments(e);
}

TEST(WideEventMarkers, MasterGhostAndNameFormsAreReadAndClamped) {
  struct Case {
    std::string text;
    std::optional<WideSize> size;
  };
  // Sides are clamped to the range from 1 to kWideLimit, so 0 becomes 1. A number too long to be
  // read, such as 99999999999, voids the marker instead of being clamped, as does a missing side,
  // a missing @ or a space before the equals sign.
  const Case masters[] = {
      {"@wide: 3,2", WideSize{3, 2}},
      {"@WIDE:3 , 4", WideSize{3, 4}},
      {"@wide: width=5, height=6", WideSize{5, 6}},
      {"@Wide:  Width=2,Height=7", WideSize{2, 7}},
      {"@wide: 999,999", WideSize{kWideLimit, kWideLimit}},
      {"@wide: 0,3", WideSize{1, 3}},
      {"@wide: 99999999999,2", std::nullopt},
      {"@wide: 3", std::nullopt},
      {"wide: 3,2", std::nullopt},
      {"@wide: width =3, height=2", std::nullopt},
  };
  for (const Case& c : masters) EXPECT_EQ(masterMarker(c.text), c.size) << c.text;

  EXPECT_EQ(ghostMarker("@wide_ghost: master=7, offset=2,1"), (GhostMark{7, 2, 1}));
  EXPECT_EQ(ghostMarker("@WIDE_GHOST:master=7,offset=0,3"), (GhostMark{7, 0, 3}));
  // Ghost markers are read more strictly than master markers: a space inside the offset voids
  // them, and an offset out of range is refused, not clamped. A clamped offset would place the
  // ghost on a cell it does not cover.
  EXPECT_EQ(ghostMarker("@wide_ghost: master=7, offset=2, 1"), std::nullopt);
  EXPECT_EQ(ghostMarker("@wide_ghost: master=7, offset=500,1"), std::nullopt);
  EXPECT_EQ(ghostMarker("@wide: 3,2"), std::nullopt);

  EXPECT_EQ(sizeFromName("Gate [3x2]"), (WideSize{3, 2}));
  EXPECT_EQ(sizeFromName("Gate [Wide: 4X5]"), (WideSize{4, 5}));
  // A bracket that holds no size is passed over and the search goes on to the next one. The 40 is
  // cut to kWideLimit, as in a marker.
  EXPECT_EQ(sizeFromName("[note] Wall [2x40]"), (WideSize{2, kWideLimit}));
  EXPECT_EQ(sizeFromName("Gate [3 x 2]"), std::nullopt);
  EXPECT_EQ(sizeFromName("Gate 3x2"), std::nullopt);
}

TEST(WideEventMarkers, SizeComesFromFieldsThenMarkerThenName) {
  Json named = event(1, "Gate [3x2]", 0, 0);
  EXPECT_EQ(wideSize(named), (WideSize{3, 2}));
  // The name still says 3x2, so the result 4x1 shows that the marker wins over the name.
  Json marked = event(1, "Gate [3x2]", 0, 0, Json::array({commentCommand("@wide: 4,1", 408)}));
  EXPECT_EQ(wideSize(marked), (WideSize{4, 1}));
  Json fields = event(1, "Gate", 0, 0);
  fields["width"] = 2;
  EXPECT_EQ(wideSize(fields), (WideSize{2, 1})) << "one known side gives that side and 1";
  fields["height"] = 3;
  EXPECT_EQ(wideSize(fields), (WideSize{2, 3}));
  EXPECT_EQ(wideSize(event(1, "Plain", 0, 0)), std::nullopt);
}

TEST(WideEventsLoad, GhostsFoldIntoTheirMasterAndOrphansStay) {
  Json events = Json::object();
  events["1"] = event(1, "Gate", 4, 4, Json::array({commentCommand("@wide: 2,1")}));
  events["2"] =
      event(2, "Gate_ghost_1_0", 5, 4, Json::array({commentCommand("@wide_ghost: master=1, offset=1,0")}));
  // A ghost further than the master's marker says widens it.
  events["9"] =
      event(9, "Gate_ghost_0_2", 4, 6, Json::array({commentCommand("@wide_ghost: master=1, offset=0,2")}));
  // The master of this one is gone: it stays an ordinary event.
  events["5"] = event(5, "Lost", 1, 1, Json::array({commentCommand("@wide_ghost: master=40, offset=1,0")}));
  events["6"] = event(6, "Huge", 0, 0, Json::array({commentCommand("@wide: 999,999")}));

  CollapsedEvents c = collapseWideEvents(events);
  std::vector<std::string> keys;
  for (const auto& [k, e] : c.events.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "5", "6"}));
  EXPECT_EQ(c.events["1"]["width"], 2);
  EXPECT_EQ(c.events["1"]["height"], 3);
  // An event without any size leaves the collapse as 1 x 1, so later code finds both fields on it.
  EXPECT_EQ(c.events["5"]["width"], 1);
  EXPECT_EQ(c.events["6"]["width"], kWideLimit);
  EXPECT_EQ(c.events["6"]["height"], kWideLimit);
  ASSERT_EQ(c.ghosts.count(1), 1u);
  EXPECT_EQ(c.ghosts[1], (std::vector<GhostRecord>{{2, 1, 0}, {9, 0, 2}}));
  // The missing master gets no record. Event 5 stays in the mapping under its own key, and a
  // record as well would count it twice.
  EXPECT_EQ(c.ghosts.count(40), 0u);
}

TEST(WideEventsShown, OnlyGhostsOfPresentMastersAreFoldedAndNamedByTheirMaster) {
  Json events = Json::object();
  events["1"] = event(1, "Gate", 4, 4, Json::array({commentCommand("@wide: 2,1")}));
  events["5"] = event(5, "Lost", 1, 1, Json::array({commentCommand("@wide_ghost: master=40, offset=1,0")}));
  // Nothing to fold: callers keep the mapping they have.
  EXPECT_FALSE(holdsGhosts(events));
  // Null stands for no change and differs from an empty object, which would be a map without
  // events.
  EXPECT_TRUE(foldGhosts(events).is_null());
  events["2"] =
      event(2, "Gate_ghost_1_0", 5, 4, Json::array({commentCommand("@wide_ghost: master=1, offset=1,0")}));
  // The same mapping now holds a ghost whose master 1 is present, so folding gives a new object.
  // Event 5 still points at the absent 40 and stays visible.
  ASSERT_TRUE(holdsGhosts(events));
  const Json shown = foldGhosts(events);
  ASSERT_TRUE(shown.is_object());
  EXPECT_FALSE(shown.contains("2"));
  EXPECT_TRUE(shown.contains("5"));
  EXPECT_EQ(shown["1"]["width"], 2);
  // A changed ghost is a change of its master; a gone event keeps its key.
  EXPECT_EQ(shownKeyOf(events, shown, "2"), "1");
  EXPECT_EQ(shownKeyOf(events, shown, "5"), "5");
  // Key 77 is in neither mapping, as after a deletion, and must come back unchanged so that the
  // caller can still report it.
  EXPECT_EQ(shownKeyOf(events, shown, "77"), "77");
  // A ghost of a ghost is no ghost of a present master.
  Json chained = Json::object();
  // Events 3 and 4 name each other as master. If both were folded, both would vanish from the
  // display with no event left to stand for them.
  chained["3"] = event(3, "A", 0, 0, Json::array({commentCommand("@wide_ghost: master=4, offset=1,0")}));
  chained["4"] = event(4, "B", 0, 0, Json::array({commentCommand("@wide_ghost: master=3, offset=1,0")}));
  EXPECT_FALSE(holdsGhosts(chained));
}

// Runs a chain of edits on one stored map and after each compares the updated display with one
// folded from scratch. The steps build on each other through stored, shown and folded, so their
// order matters and a new step must fit the state left by those before it.
TEST(WideEventsShown, RefoldingTheChangedKeysGivesWhatFoldingAllGives) {
  auto ghost = [](int64_t id, int64_t master, int x, int y, const std::string& offset) {
    return event(id, "g", x, y,
                 Json::array({commentCommand("@wide_ghost: master=" + std::to_string(master) +
                                             ", offset=" + offset)}));
  };
  Json stored = Json::object();
  stored["1"] = event(1, "Gate", 4, 4, Json::array({commentCommand("@wide: 2,1")}));
  stored["2"] = ghost(2, 1, 5, 4, "1,0");
  stored["3"] = event(3, "Plain", 0, 0);
  stored["5"] = ghost(5, 40, 1, 1, "1,0");  // its master is not on the map
  Json shown = foldGhosts(stored);
  ASSERT_TRUE(shown.is_object());
  FoldedGhosts folded = foldedGhostsOf(stored);
  // Maps each folded ghost's key to its master's key. Ghost 5 is absent because its master 40 is
  // not there yet.
  EXPECT_EQ(folded, (FoldedGhosts{{"2", "1"}}));

  struct Step {
    const char* what;
    std::function<void(Json&)> change;
    std::set<std::string> keys;
  };
  // A copy taken before the steps run, because they move and then erase event 1. Bringing it back
  // also puts it at x = 4 again.
  const Json master = stored["1"];
  // The keys name only the events that were edited, not those affected by it. When 40 arrives, the
  // orphan 5 has to fold into it; when 40 then becomes a ghost of 1, event 5 points at a ghost and
  // has to be shown again.
  const Step steps[] = {
      {"the master moves", [](Json& e) { e["1"]["x"] = 6; }, {"1"}},
      {"the master goes, its ghost stays", [](Json& e) { e.erase("1"); }, {"1"}},
      {"the master is back", [&](Json& e) { e["1"] = master; }, {"1"}},
      {"a ghost joins below", [&](Json& e) { e["7"] = ghost(7, 1, 4, 5, "0,1"); }, {"7"}},
      {"a ghost goes", [](Json& e) { e.erase("2"); }, {"2"}},
      {"the orphan's master comes", [](Json& e) { e["40"] = event(40, "Far", 0, 1); }, {"40"}},
      {"a ghost is an event again", [](Json& e) { e["7"] = event(7, "Seven", 4, 5); }, {"7"}},
      {"an event becomes a ghost", [&](Json& e) { e["3"] = ghost(3, 1, 6, 4, "2,0"); }, {"3"}},
      {"a master becomes a ghost", [&](Json& e) { e["40"] = ghost(40, 1, 4, 6, "0,2"); }, {"40"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(stored);
    // Changes shown and folded in place and returns the touched keys. These include at least the
    // edited ones; further keys, such as a master whose size changed, are allowed.
    const std::set<std::string> touched = refoldGhosts(stored, shown, folded, step.keys);
    for (const std::string& k : step.keys) EXPECT_TRUE(touched.count(k));
    const Json whole = foldGhosts(stored);
    // With the master gone there is nothing to fold and foldGhosts gives null. The collapsed
    // events then serve as the yardstick, since they carry the same width and height fields.
    const Json& expected = whole.is_null() ? collapseWideEvents(stored).events : whole;
    // The bookkeeping must match as well, since the next step starts from it and an error here
    // might show only later.
    EXPECT_EQ(folded, foldedGhostsOf(stored));
    // Equal sizes together with the loop over the expected keys rule out a leftover event in
    // shown.
    ASSERT_EQ(shown.size(), expected.size()) << shown.dump();
    for (const auto& [key, e] : expected.items()) {
      ASSERT_TRUE(shown.contains(key)) << key;
      EXPECT_EQ(shown[key], e) << key;
    }
  }
}

TEST(WideEventsSave, NameTaggedEventSpreadsIntoFiveGhosts) {
  Json events = Json::object();
  events["3"] = event(3, "Gate [3x2]", 10, 5);
  events["7"] = event(7, "Other", 0, 0);
  CollapsedEvents c = collapseWideEvents(events);
  Json saved = expandWideEvents(c.events, c.ghosts, Json::object());

  // Two events plus 3 * 2 - 1 = 5 ghosts. Event 7 covers one cell and gets none, but its id is the
  // largest, so the ghosts start at 8.
  ASSERT_EQ(saved.size(), 7u);
  EXPECT_EQ(texts(saved["3"]).front(), "@wide: 3,2");
  EXPECT_FALSE(saved["3"].contains("width")) << "the engine reads no width";
  // Ghost ids count up from the largest id, skipping ids in use, row order.
  struct Ghost {
    const char* key;
    int x, y;
    const char* name;
  };
  const Ghost ghosts[] = {{"8", 11, 5, "Gate [3x2]_ghost_1_0"},
                          {"9", 12, 5, "Gate [3x2]_ghost_2_0"},
                          {"10", 10, 6, "Gate [3x2]_ghost_0_1"},
                          {"11", 11, 6, "Gate [3x2]_ghost_1_1"},
                          {"12", 12, 6, "Gate [3x2]_ghost_2_1"}};
  for (const Ghost& g : ghosts) {
    ASSERT_TRUE(saved.contains(g.key)) << g.key;
    const Json& e = saved[g.key];
    EXPECT_EQ(e["id"], std::stoll(g.key));
    EXPECT_EQ(e["x"], g.x);
    EXPECT_EQ(e["y"], g.y);
    EXPECT_EQ(e["name"], g.name);
    const Json& page = e["pages"][0];
    // A ghost copies the master's page but must draw nothing, or the door would appear on all six
    // cells.
    EXPECT_EQ(page["graphic"]["character_name"], "");
    EXPECT_EQ(page["graphic"]["pattern"], 0);
    // The 24 characters end just inside the word offset, so this checks the master's id and leaves
    // the offset to the read-back below.
    EXPECT_EQ(page["list"][0]["p"][0].get<std::string>().substr(0, 24), "@wide_ghost: master=3, o");
  }
  // Read back, the map is the one that was saved.
  CollapsedEvents again = collapseWideEvents(saved);
  EXPECT_EQ(again.events.size(), 2u);
  EXPECT_EQ(again.events["3"]["width"], 3);
  EXPECT_EQ(again.events["3"]["height"], 2);
  EXPECT_EQ(again.ghosts[3].size(), 5u);
}

TEST(WideEventsSave, ShrinkingReusesTheFirstRecordedGhostIds) {
  Json events = Json::object();
  events["3"] = event(3, "Gate [3x2]", 0, 0);
  // Saves once and loads again so that ghosts holds real records: event 3 is the largest id, so
  // its ghosts are 4 to 8.
  CollapsedEvents first = collapseWideEvents(expandWideEvents(collapseWideEvents(events).events, {}, {}));
  ASSERT_EQ(first.ghosts[3].size(), 5u);
  first.events["3"]["width"] = 2;
  first.events["3"]["name"] = "Gate";
  Json saved = expandWideEvents(first.events, first.ghosts, Json::object());
  std::vector<std::string> keys;
  for (const auto& [k, e] : saved.items()) keys.push_back(k);
  // A 2 x 2 event needs three ghosts and takes 4, 5 and 6; 7 and 8 are not written. The offsets
  // are dealt out anew in row order, so 6 moves to (1, 1).
  EXPECT_EQ(keys, (std::vector<std::string>{"3", "4", "5", "6"}));
  EXPECT_EQ(texts(saved["3"]).front(), "@wide: 2,2");
  EXPECT_EQ(saved["6"]["x"], 1);
  EXPECT_EQ(saved["6"]["y"], 1);
}

TEST(WideEventsSave, OneCellEventLosesStaleMasterMarker) {
  Json events = Json::object();
  events["4"] =
      event(4, "Chest", 1, 1, Json::array({commentCommand("@wide: 2,2"), commentCommand("keep me")}));
  // The fields say one cell and win over the 2,2 marker. If the marker stayed in the saved event,
  // the next load would make it wide again.
  events["4"]["width"] = 1;
  events["4"]["height"] = 1;
  events["4"]["common_event_id"] = 3;
  Json saved = expandWideEvents(events, {}, Json::object());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(texts(saved["4"]), (std::vector<std::string>{"keep me"}));
  // Like the width, this field is dropped on saving.
  EXPECT_FALSE(saved["4"].contains("common_event_id"));
}

TEST(WideEventsSave, RecordedGhostIdsAreKeptBackFromOtherMasters) {
  // Master 1 had ghosts 2 and 3; master 10 grows and must not take them,
  // even though they are free while master 1 is written after it.
  GhostMap recorded{{1, {{2, 1, 0}, {3, 2, 0}}}};
  Json events = Json::object();
  events["10"] = event(10, "Wall", 0, 5);
  events["10"]["width"] = 3;
  events["10"]["height"] = 1;
  events["1"] = event(1, "Gate", 0, 0);
  events["1"]["width"] = 3;
  events["1"]["height"] = 1;
  Json saved = expandWideEvents(events, recorded, Json::object());
  EXPECT_EQ(saved["2"]["name"], "Gate_ghost_1_0");
  EXPECT_EQ(saved["3"]["name"], "Gate_ghost_2_0");
  // Master 10 has no record, so its ghosts get new ids above 10, the largest in use, while master
  // 1 gets 2 and 3 back.
  EXPECT_EQ(saved["11"]["name"], "Wall_ghost_1_0");
  EXPECT_EQ(saved["12"]["name"], "Wall_ghost_2_0");
  EXPECT_EQ(saved.size(), 6u);
}

TEST(WideEventsSave, WideEventWithoutPagesGetsTheDefaultPage) {
  Json events = Json::object();
  // There is no page to hold the marker, so the default page is needed; without it the size would
  // be lost on saving. The empty name makes the ghost's name start with EV1, taken from the id.
  events["1"] = Json{{"id", 1}, {"name", ""}, {"x", 0}, {"y", 0}, {"width", 2}, {"height", 1}};
  const Json defaultPage = {{"trigger", 0},
                            {"list", Json::array({Json{{"i", 0}, {"c", 0}, {"p", Json::array()}}})}};
  Json saved = expandWideEvents(events, {}, defaultPage);
  ASSERT_EQ(saved["1"]["pages"].size(), 1u);
  EXPECT_EQ(texts(saved["1"]).front(), "@wide: 2,1");
  EXPECT_EQ(saved["2"]["name"], "EV1_ghost_1_0");
}

}  // namespace
}  // namespace tavrel::ui::maps
