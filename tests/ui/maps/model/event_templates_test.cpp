/*
 * Exercises the event template model: reading and writing the template store, saving and removing
 * entries, recognising links, placing, refreshing and detaching instances, and searching. The
 * events are built in memory by three small JSON helpers, and each page those helpers make closes
 * with a code 0 command, so the list sizes checked below include that closing command. A template
 * is identified by a map number and an event number, which form its key, as in tpl_map3_ev5. An
 * instance carries the same two numbers as its link, in a 108 command on its first page or in its
 * name.
 */
#include "ui/maps/model/event_templates.h"

#include <gtest/gtest.h>

namespace tavrel::ui::maps {
namespace {

// A braced list passed as params becomes a JSON array, so {"@template: 3,5"} is a list of one
// parameter and not a bare string.
Json command(int code, Json params) {
  return Json{{"i", 0}, {"c", code}, {"p", std::move(params)}};
}
Json end() {
  return command(0, Json::array());
}
// The list is taken by value, so appending the closing command leaves the caller's array alone. An
// empty array therefore gives a page with one command.
Json page(int trigger, Json list) {
  list.push_back(end());
  return Json{{"trigger", trigger}, {"list", std::move(list)}};
}

TEST(EventTemplateStore, HostileFilesAreRefusedOrKeptPiecemeal) {
  // Missing or blank: empty. Not JSON, or no object: refused, so never written over.
  for (std::string_view text : {"", "  \n"}) {
    auto store = parseTemplateStore(text);
    ASSERT_TRUE(store.ok());
    EXPECT_TRUE(store->templates.empty());
  }
  for (std::string_view text : {"{\"tpl\": ", "[1,2]", "\"text\"", "\xff\xfe"})
    EXPECT_FALSE(parseTemplateStore(text).ok()) << text;

  // Malformed entries are skipped and written back as they were.
  const std::string text =
      R"({"tpl_map1_ev2": {"id": "tpl_map1_ev2", "name": "Door", "mapId": 1, "eventId": 2,
    "createdAt": 5, "updatedAt": 6, "pages": [{"trigger": 0}]},
    "odd": {"mapId": "one", "pages": []}, "note": 42})";
  // Only the first entry has a numeric mapId. "odd" has a string there and "note" is a bare
  // number, so one entry lands in templates and two in skipped.
  auto store = parseTemplateStore(text);
  ASSERT_TRUE(store.ok());
  ASSERT_EQ(store->templates.size(), 1u);
  EXPECT_EQ(store->templates["tpl_map1_ev2"].name, "Door");
  EXPECT_EQ(store->skipped.size(), 2u);
  const std::string written = templateStoreText(*store);
  // The match also requires id to be the first field written inside the entry.
  EXPECT_NE(written.find("\n  \"tpl_map1_ev2\": {\n    \"id\""), std::string::npos) << "two-space indent";
  auto again = parseTemplateStore(written);
  ASSERT_TRUE(again.ok());
  // The second parse has to skip the same two entries again with equal values, which shows that
  // writing neither dropped nor altered them.
  EXPECT_EQ(again->skipped["odd"], (Json{{"mapId", "one"}, {"pages", Json::array()}}));
  EXPECT_EQ(again->skipped["note"], 42);
  EXPECT_EQ(again->templates["tpl_map1_ev2"].pages, store->templates["tpl_map1_ev2"].pages);
}

TEST(EventTemplateStore, SavingTwiceKeepsOneEntryAndItsCreationTime) {
  TemplateStore store;
  const Json event = {{"id", 5}, {"name", "Guard"}, {"pages", Json::array({page(0, Json::array())})}};
  // Both calls use map 3 and event 5, so they share a key even though the names differ. The second
  // put replaces the name and updatedAt but keeps createdAt at 100, although its template was made
  // with 250.
  putTemplate(store, makeTemplate(event, 3, "Guard", 100), 100);
  putTemplate(store, makeTemplate(event, 3, "Guard v2", 250), 250);
  ASSERT_EQ(store.templates.size(), 1u);
  const EventTemplate& t = store.templates.at("tpl_map3_ev5");
  EXPECT_EQ(t.name, "Guard v2");
  EXPECT_EQ(t.createdAt, 100);
  EXPECT_EQ(t.updatedAt, 250);
  // Event 6 on the same map must survive the removal of event 5. The reference t is not read from
  // here on, because the entry it refers to is about to go.
  putTemplate(store, makeTemplate(Json{{"id", 6}}, 3, "Other", 300), 300);
  EXPECT_TRUE(removeTemplatesOf(store, 3, 5));
  EXPECT_FALSE(removeTemplatesOf(store, 3, 5));
  EXPECT_EQ(store.templates.size(), 1u);
}

TEST(EventTemplateLinks, CommentOrNameLinksAnEvent) {
  struct Case {
    Json event;
    std::optional<TemplateLink> link;
  };
  // Case and spacing are ignored, so "@Template: 3 , 5" and "ref 3,5" both give {3, 5}. A name has
  // to be the link in full: the trailing x in Ref3,5x is enough to give no link. Events lacking a
  // name or pages are valid input.
  const Case cases[] = {
      {Json{{"name", "x"},
            {"pages", Json::array({page(0, Json::array({command(108, {"@Template: 3 , 5"})}))})}},
       TemplateLink{3, 5}},
      {Json{{"name", "ref 3,5"}, {"pages", Json::array()}}, TemplateLink{3, 5}},
      {Json{{"name", "Ref3,5"}}, TemplateLink{3, 5}},
      {Json{{"name", "Ref3,5x"}}, std::nullopt},
      {Json{{"name", "Refuge"}}, std::nullopt},
      // Only a 108 on page 1 links; a 408 or a later page does not.
      {Json{{"pages", Json::array({page(0, Json::array({command(408, {"@template: 3,5"})}))})}},
       std::nullopt},
      {Json{{"pages", Json::array({page(0, Json::array()),
                                   page(0, Json::array({command(108, {"@template: 3,5"})}))})}},
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(templateLinkOf(c.event), c.link) << c.event.dump();
}

TEST(EventTemplateInstances, PlacingRefreshingAndDetaching) {
  TemplateStore store;
  // The triggers 0, 1 and 3 differ so that each page can be told apart after copying. The 101 on
  // the first page shows whether the link is inserted before existing commands or overwrites them.
  Json source = {{"id", 5},
                 {"name", "Guard"},
                 {"pages", Json::array({page(0, Json::array({command(101, {"", 0, 0, 2})})),
                                        page(1, Json::array()), page(3, Json::array())})}};
  putTemplate(store, makeTemplate(source, 3, "Guard", 1), 1);
  const EventTemplate& t = store.templates.at("tpl_map3_ev5");

  // Placing a three-page template: three pages, the first starting with the link.
  Json instance = placeInstance(t, 12, 4, 7, Json::object());
  EXPECT_EQ(instance["name"], "Ref3,5");
  EXPECT_EQ(instance["x"], 4);
  ASSERT_EQ(instance["pages"].size(), 3u);
  EXPECT_EQ(instance["pages"][0]["list"][0], linkComment(3, 5));
  EXPECT_EQ(instance["pages"][0]["list"][1]["c"], 101);
  EXPECT_EQ(instance["pages"][2]["trigger"], 3);

  // At the next save the instance takes the template's pages again; its
  // name and place stay. One linked by its name only is refreshed too.
  Json events = Json::object();
  // Overwriting the pages of 12 also removes its link comment, so from here it is linked by its
  // name alone, like 13, which has no pages at all. Event 14 has no link, and 15 links to map 3,
  // event 9, which was not put in the store.
  events["12"] = instance;
  events["12"]["pages"] = Json::array({page(4, Json::array())});
  events["13"] = Json{{"id", 13}, {"name", "Ref3,5"}, {"x", 1}, {"y", 1}, {"pages", Json::array()}};
  events["14"] = Json{{"id", 14}, {"name", "Plain"}, {"pages", Json::array({page(2, Json::array())})}};
  events["15"] = placeInstance(makeTemplate(Json{{"id", 9}}, 3, "Gone", 1), 15, 0, 0, page(0, Json::array()));
  const Json beforeGone = events["15"];
  // Refreshing changes events in place, which is why 15 was copied beforehand. The result lists
  // the keys of the refreshed events only.
  EXPECT_EQ(refreshInstances(events, store), (std::vector<std::string>{"12", "13"}));
  EXPECT_EQ(events["12"]["pages"], instancePages(t, Json::object()));
  EXPECT_EQ(events["12"]["x"], 4);
  EXPECT_EQ(events["13"]["pages"].size(), 3u);
  EXPECT_EQ(events["14"]["pages"][0]["trigger"], 2);
  EXPECT_EQ(events["15"], beforeGone) << "a deleted template leaves its instances as they are";

  EXPECT_EQ(instancesIn(events, 3, 5), (std::vector<std::string>{"12", "13"}));

  // Detaching renames Ref3,5 to EV012 and removes only the link comment.
  detachInstance(events["12"], 12);
  EXPECT_EQ(events["12"]["name"], "EV012");
  EXPECT_EQ(events["12"]["pages"][0]["list"][0]["c"], 101);
  // The three commands were the link, the 101 and the closing code 0; the last two remain.
  EXPECT_EQ(events["12"]["pages"][0]["list"].size(), 2u);
  // Both forms of the link have to go, since either one alone would still tie the event to its
  // template.
  EXPECT_FALSE(templateLinkOf(events["12"]));
  Json named = {{"name", "Captain"},
                {"pages", Json::array({page(0, Json::array({command(108, {"@template: 3,5"})}))})}};
  detachInstance(named, 20);
  EXPECT_EQ(named["name"], "Captain");
  EXPECT_EQ(named["pages"][0]["list"].size(), 1u);
}

TEST(EventTemplateInstances, TheTextFilterPassesOnlyMapsThatMayHoldALink) {
  struct Case {
    std::string text;
    bool holds;
  };
  // Numbers are matched whole: "3,50" and "13,5" both contain the characters 3,5 yet are refused.
  // "Preferred 3,5" contains both ref and 3,5, but not as one link.
  const Case cases[] = {
      {"p:\n  - '@template: 3,5'\n", true},
      {"p:\n  - '@TEMPLATE:3 , 5'\n", true},
      {"name: Ref3,5\n", true},  // linked by its name only
      {"name: ref 3, 5\n", true},
      {"p:\n  - '@template: 3,50'\n", false},
      {"p:\n  - '@template: 13,5'\n", false},
      {"name: Ref3,5b\n", false},
      {"name: Preferred 3,5\n", false},
      {"name: Guard\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mayHoldInstances(c.text, 3, 5), c.holds) << c.text;
}

TEST(EventTemplatePicker, SearchesNameIdAndNumbersNewestFirst) {
  TemplateStore store;
  putTemplate(store, makeTemplate(Json{{"id", 5}}, 3, "Guard", 10), 10);
  putTemplate(store, makeTemplate(Json{{"id", 12}}, 7, "Gate Keeper", 30), 30);
  putTemplate(store, makeTemplate(Json{{"id", 2}}, 1, "Chest", 20), 20);
  auto names = [&](std::string_view q) {
    std::vector<std::string> out;
    for (const EventTemplate* t : matchingTemplates(store, q)) out.push_back(t->name);
    return out;
  };
  // The order follows the times 30, 20, 10 and not the order of insertion.
  EXPECT_EQ(names(""), (std::vector<std::string>{"Gate Keeper", "Chest", "Guard"}));
  EXPECT_EQ(names("GA"), (std::vector<std::string>{"Gate Keeper"}));
  // Here 12 is the event number of Gate Keeper; further down, 3 is the map number of Guard.
  EXPECT_EQ(names("12"), (std::vector<std::string>{"Gate Keeper"}));
  EXPECT_EQ(names("tpl_map1_"), (std::vector<std::string>{"Chest"}));
  EXPECT_EQ(names("3"), (std::vector<std::string>{"Guard"}));
  EXPECT_TRUE(names("dragon").empty());
}

}  // namespace
}  // namespace tavrel::ui::maps
