// A map's events read within bounds: what is past a limit is left out and
// named, everything else reads as it would whole.

#include "ui/maps/model/map_limits.h"

#include <gtest/gtest.h>

#include "yaml/plain.h"

namespace tavrel::ui::maps {
namespace {

using Json = nlohmann::ordered_json;

// Each command takes three lines at the given indent. A count of 0 would give no text and leave
// the list key before it without a value, so the cases below use at least 1.
std::string commands(size_t count, const std::string& indent) {
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out +=
        indent + "- !ruby/object:RPG::MoveCommand\n" + indent + "  code: 1\n" + indent + "  parameters: []\n";
  return out;
}

// One event of `pages` pages; the first page's route and list hold the given counts,
// and its list ends with a Set Move Route of `setRoute` commands.
std::string eventsText(size_t events, size_t pages, size_t route, size_t list, size_t setRoute) {
  std::string page =
      "  - !ruby/object:RPG::Event::Page\n    move_route: !ruby/object:RPG::MoveRoute\n"
      "      repeat: true\n      list:\n" +
      commands(route, "      ") + "    list:\n";
  for (size_t i = 0; i < list; ++i)
    page += "    - !ruby/object:RPG::EventCommand\n      code: 101\n      indent: 0\n      parameters: []\n";
  // This 209 follows the `list` plain commands, so the page's list is one longer than that
  // argument. Passing 3 makes the 209 command 4, counted from 1.
  page +=
      "    - !ruby/object:RPG::EventCommand\n      code: 209\n      indent: 0\n      parameters:\n"
      "      - -1\n      - !ruby/object:RPG::MoveRoute\n        skippable: true\n        list:\n" +
      commands(setRoute, "        ");
  const std::string small = "  - !ruby/object:RPG::Event::Page\n    list: []\n";
  std::string text = "---\n";
  for (size_t e = 1; e <= events; ++e) {
    text += std::to_string(e) + ": !ruby/object:RPG::Event\n  id: " + std::to_string(e) +
            "\n  name: EV\n  pages:\n";
    // Only event 1 gets the large page. The loop after it starts at 1, so each event still ends up
    // with `pages` pages in total while the text stays small.
    text += e == 1 ? page : small;
    for (size_t p = 1; p < pages; ++p) text += small;
  }
  return text;
}

TEST(MapLimits, WhatIsPastALimitIsLeftOutAndNamedAndTheRestReadsWhole) {
  struct Case {
    const char* what;
    size_t events, pages, route, list, setRoute;
    std::vector<std::string> refused;  // what the lines start with
  };
  // The expected messages show the values: 10000 route commands, 100000 list commands, 1000 pages
  // and 10000 events. The limits are inclusive, as the first case refuses nothing with both routes
  // exactly at r. The long list case passes l, not l + 1, because the 209 adds the one that goes
  // past.
  const size_t r = kMaxRouteCommands, l = kMaxCommandListLength, p = kMaxEventPages, e = kMaxMapEvents;
  for (const Case& c : std::vector<Case>{
           {"all at their limits", 2, 2, r, 50, r, {}},
           {"a route one past", 2, 1, r + 1, 3, 2, {"event 1, page 1: its move route holds 10001 commands"}},
           {"a list one past", 1, 1, 2, l, 1, {"event 1, page 1: its command list holds 100001 commands"}},
           {"a route a command sets",
            1,
            1,
            2,
            3,
            r + 1,
            {"event 1, page 1, command 4: its move route holds 10001 commands"}},
           {"pages past", 1, p + 1, 1, 1, 1, {"event 1: it has 1001 pages"}},
           {"events past", e + 1, 1, 1, 1, 1, {"the map holds 10001 events"}},
       }) {
    SCOPED_TRACE(c.what);
    auto doc = yaml::YamlDocument::parse(eventsText(c.events, c.pages, c.route, c.list, c.setRoute));
    ASSERT_TRUE(doc.ok()) << doc.error();
    std::vector<std::string> refused;
    bool tooLarge = false;
    const Json bounded = plainEventsWithinLimits(*doc->root(), &*doc, refused, &tooLarge);
    // Leaving parts out is not reported as too large; the flag stays false in all these cases.
    EXPECT_FALSE(tooLarge);
    // The counts must agree before the loop below indexes both vectors. Each message is then
    // compared by its start only, so its ending may change freely.
    ASSERT_EQ(refused.size(), c.refused.size());
    for (size_t i = 0; i < refused.size(); ++i)
      EXPECT_EQ(refused[i].rfind(c.refused[i], 0), 0u) << refused[i];

    // Whole, then cut where the limits say: the two agree on everything else.
    Json expected = yaml::toPlain(*doc);
    if (expected.size() > e) {
      Json cut = Json::object();
      // Ordered JSON keeps document order, so the first 10000 events stay and number 10001 is
      // dropped.
      for (auto it = expected.begin(); cut.size() < e; ++it) cut[it.key()] = it.value();
      expected = std::move(cut);
    }
    // Taken only after expected may have been replaced, because a reference into the old value
    // would no longer be valid.
    Json& pages = expected["1"]["pages"];
    if (pages.size() > p) pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(p), pages.end());
    Json& first = pages[0];
    if (first.contains("move_route") && first["move_route"]["list"].size() > r)
      first["move_route"]["list"] = Json::array();
    // A list that is too long is emptied as a whole, not shortened, and its page stays. The loop
    // below then has no commands to look at.
    if (first["list"].size() > l) first["list"] = Json::array();
    for (Json& command : first["list"])
      if (command["code"] == 209 && command["parameters"][1]["list"].size() > r)
        command["parameters"][1]["list"] = Json::array();
    EXPECT_EQ(bounded.dump(), expected.dump());
  }
}

TEST(MapLimits, AWholeMapKeepsItsOtherFields) {
  std::string events;
  // Dropping the first four characters removes the "---" line, so the events can be nested inside
  // a map.
  const std::string text = eventsText(1, 1, kMaxRouteCommands + 5, 1, 1).substr(4);
  for (size_t at = 0; at < text.size();) {
    // The text ends with a line break, so find succeeds for each line, and the two added spaces
    // place it one level below the events key.
    const size_t end = text.find('\n', at);
    events += "  " + text.substr(at, end - at + 1);
    at = end + 1;
  }
  auto doc =
      yaml::YamlDocument::parse("--- !ruby/object:RPG::Map\nwidth: 3\nevents:\n" + events + "note: x\n");
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::vector<std::string> refused;
  const Json plain = plainMapWithinLimits(*doc, refused);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(plain["width"], 3);
  EXPECT_EQ(plain["note"], "x");
  // Only the route's list is emptied; its repeat field beside it survives.
  EXPECT_TRUE(plain["events"]["1"]["pages"][0]["move_route"]["list"].empty());
  EXPECT_EQ(plain["events"]["1"]["pages"][0]["move_route"]["repeat"], true);
}

}  // namespace
}  // namespace tavrel::ui::maps
