/*
 * Checks the functions that prepare an event's JSON for the event editor: default pages for each
 * engine, the working copy of an event, the filling in of missing graphic fields, and the choice
 * of page to show. They take and return plain values, so the tests need no widgets or project and
 * share no state. Page indexes count from zero throughout. Odd input such as an index out of
 * range, a size out of bounds or a condition that is no object is expected to give a usable value,
 * not an error.
 */
#include "ui/events/model/event_pages.h"

#include <gtest/gtest.h>

namespace tavrel::ui::events {
namespace {

TEST(EventPages, DefaultPageHasEachEnginesOwnFields) {
  const Json xp = defaultPage(rpg::Engine::Xp);
  EXPECT_TRUE(xp.contains("always_on_top"));
  EXPECT_FALSE(xp.contains("priority_type"));
  EXPECT_TRUE(xp["graphic"].contains("opacity"));
  EXPECT_TRUE(xp["graphic"].contains("blend_type"));
  EXPECT_TRUE(xp["graphic"].contains("character_hue"));
  EXPECT_FALSE(xp["graphic"].contains("character_index"));
  EXPECT_FALSE(xp["condition"].contains("item_valid"));
  for (rpg::Engine engine : {rpg::Engine::Vx, rpg::Engine::VxAce}) {
    const Json page = defaultPage(engine);
    EXPECT_EQ(page["priority_type"], 1);
    EXPECT_FALSE(page.contains("always_on_top"));
    EXPECT_FALSE(page["graphic"].contains("opacity"));
    EXPECT_EQ(page["graphic"]["character_index"], 0);
    EXPECT_TRUE(page["condition"].contains("item_valid"));
  }
  for (rpg::Engine engine : {rpg::Engine::Xp, rpg::Engine::Vx, rpg::Engine::VxAce}) {
    const Json page = defaultPage(engine);
    EXPECT_EQ(page["graphic"]["pattern"], 1);
    EXPECT_EQ(page["move_speed"], 3);
    EXPECT_EQ(page["move_frequency"], 3);
    EXPECT_EQ(page["walk_anime"], true);
    ASSERT_EQ(page["list"].size(), 1u);
    EXPECT_EQ(page["list"][0]["c"], 0);
    // begin() gives the first key in stored order, so this checks the order of the keys and not
    // just their presence.
    EXPECT_EQ(page["list"][0].begin().key(), "i") << "indent first, as the engines write it";
  }
}

// The size in brackets counts only while the event has no width or height of its own. Stored
// values win and are held to 1 to 20, so 900 becomes 20 and 0 becomes 1; with neither source the
// width is 1.
TEST(EventPages, CopyDropsCommonEventIdAndTakesSizeFromTheName) {
  Json event = {{"id", 4}, {"name", "Gate [3x2]"}, {"common_event_id", 2}, {"pages", Json::array()}};
  Json copy = editorCopy(event);
  EXPECT_FALSE(copy.contains("common_event_id"));
  EXPECT_EQ(copy["width"], 3);
  EXPECT_EQ(copy["height"], 2);
  event["width"] = 900;
  event["height"] = 0;
  copy = editorCopy(event);
  EXPECT_EQ(copy["width"], 20);
  EXPECT_EQ(copy["height"], 1);
  EXPECT_EQ(editorCopy(Json{{"id", 1}})["width"], 1);
}

// Removing the shown page or an earlier one moves the index down by one, but not below 0; removing
// a later page leaves it alone. So shown 2 with 2 removed gives 1, and shown 0 with 2 removed
// stays 0.
TEST(EventPages, PageShownAfterDelete) {
  struct Case {
    int shown, removed, expected;
  };
  // Deleting page 2 of 3 while page 3 is shown keeps it shown as page 2.
  const Case cases[] = {{2, 1, 1}, {1, 1, 0}, {0, 0, 0}, {0, 2, 0}, {2, 2, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(shownAfterDelete(c.shown, c.removed), c.expected) << c.shown << " " << c.removed;
  const Json three = {{"pages", Json::array({Json::object(), Json::object(), Json::object()})}};
  EXPECT_EQ(initialPage(three, 2), 2);
  // Three pages end at index 2, so 3 and -1 both fall back to the first page.
  EXPECT_EQ(initialPage(three, 3), 0);
  EXPECT_EQ(initialPage(three, -1), 0);
}

// The event is changed in place and only absent keys are filled, down to a whole graphic for the
// second page. The filled pattern is 0, unlike the 1 of a new default page.
TEST(EventPages, SavedGraphicsAreCompletedPresentValuesWin) {
  Json event = {{"pages", Json::array({Json{{"graphic", {{"character_name", "Actor1"}, {"direction", 4}}}},
                                       Json{{"trigger", 1}}})}};
  completeGraphics(event, rpg::Engine::VxAce);
  const Json& g = event["pages"][0]["graphic"];
  EXPECT_EQ(g["character_name"], "Actor1");
  EXPECT_EQ(g["direction"], 4);
  EXPECT_EQ(g["pattern"], 0);
  EXPECT_EQ(g["tile_id"], 0);
  EXPECT_EQ(g["character_index"], 0);
  EXPECT_EQ(event["pages"][1]["graphic"]["character_name"], "");
  Json xp = {{"pages", Json::array({Json::object()})}};
  completeGraphics(xp, rpg::Engine::Xp);
  EXPECT_FALSE(xp["pages"][0]["graphic"].contains("character_index"));
}

// Only flags ending in _valid that are true count, so switch1_id adds nothing. A template takes
// the event's name if it has one, else one built from the ids, without the map part when the map
// id is 0.
TEST(EventPages, ConditionCountAndTemplateName) {
  EXPECT_EQ(
      activeConditions(Json{
          {"switch1_valid", true}, {"switch2_valid", false}, {"self_switch_valid", true}, {"switch1_id", 4}}),
      2);
  EXPECT_EQ(activeConditions(Json::array()), 0);
  EXPECT_EQ(templateNameFor(Json{{"id", 5}, {"name", "Guard"}}, 3), "Guard");
  EXPECT_EQ(templateNameFor(Json{{"id", 5}, {"name", ""}}, 3), "Map3_EV5");
  EXPECT_EQ(templateNameFor(Json{{"id", 5}}, 0), "EV5");
}

}  // namespace
}  // namespace tavrel::ui::events
