// The search data and its queries: what each tab finds on small hand-written
// projects, the usage rules per engine, the matching rules, updates after a
// file changed, and every fixture project against Ruby's own reading of its
// binary data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "convert/converter.h"
#include "model/document_layout.h"
#include "model/project_documents.h"
#include "model/search_data.h"
#include "model/search_query.h"
#include "model/search_replace.h"
#include "tests/support/ruby_marshal.h"
#include "yaml/plain.h"

namespace tavrel::model {
namespace {

namespace fs = std::filesystem;
using rpg::Engine;
using Json = nlohmann::ordered_json;

// A path that can't be opened gives an empty string, not an error. For the catalogue that still
// shows up, because the JSON parser throws on empty input.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The window's English texts, looked up as the window does.
SearchTexts englishTexts() {
  // Parsed once and kept for the whole run. The lookup below keeps a pointer into this object
  // while it walks, and as a static it needs no capture, so the returned SearchTexts may outlive
  // this call.
  static const Json catalogue = Json::parse(slurp(fs::path(TAVREL_SOURCE_DIR) / "resources/i18n/en.json"));
  SearchTexts texts;
  texts.text = [](std::string_view key, const rpg::TextVariables& vars) {
    const Json* node = &catalogue;
    std::string k(key);
    // Walks the nested catalogue one dotted part at a time: "a.b" looks up "a", then "b" inside
    // it. At the last part dot is npos, and substr cuts the huge count down to what is left. A
    // part that isn't there, or a node that isn't a string at the end, returns the key itself, so
    // a missing text appears in a failed comparison under its key.
    for (size_t start = 0;;) {
      const size_t dot = k.find('.', start);
      const std::string part = k.substr(start, dot - start);
      if (!node->is_object() || !node->contains(part)) return std::string(key);
      node = &(*node)[part];
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    if (!node->is_string()) return std::string(key);
    std::string text = node->get<std::string>();
    // Fills in the placeholders. The length replaced is the name plus four characters, the two
    // braces on either side, and the inner loop repeats until no placeholder of that name remains.
    for (const auto& [name, value] : vars)
      for (size_t at; (at = text.find("{{" + name + "}}")) != std::string::npos;)
        text.replace(at, name.size() + 4, value);
    return text;
  };
  // Summaries use the same lookup, so descriptions built from a command's summary and those built
  // directly read from one catalogue.
  texts.summary.text = texts.text;
  return texts;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so can't stand in a
// function that returns one. A text that doesn't read marks the test as failed and yields an empty
// SearchFile, so the calling test still runs to its end.
SearchFile readOk(const std::string& file, const std::string& text) {
  auto r = SearchData::readFile(file, text);
  EXPECT_TRUE(r.ok()) << file << ": " << (r ? "" : r.error());
  return r ? std::move(*r) : SearchFile();
}

// A map with two events: event 1's page 1 turns on switches 3..7 and waits on
// switch 5; event 2 shows a face and plays a sound.
constexpr const char* kMap1 = R"(!ruby/object:RPG::Map
bgm: !ruby/object:RPG::BGM
  name: Town
  pitch: 100
  volume: 100
bgs: !ruby/object:RPG::BGS
  name: ''
  pitch: 100
  volume: 80
parallax_name: Clouds
events:
  1: !ruby/object:RPG::Event
    id: 1
    name: Guard
    x: 4
    y: 7
    pages:
    - !ruby/object:RPG::Event::Page
      condition: !ruby/object:RPG::Event::Page::Condition
        switch1_valid: true
        switch1_id: 5
        switch2_valid: false
        switch2_id: 5
        variable_valid: true
        variable_id: 9
      graphic: !ruby/object:RPG::Event::Page::Graphic
        tile_id: 0
        character_name: npc10
        character_index: 3
        direction: 4
        pattern: 1
      move_route: !ruby/object:RPG::MoveRoute
        list:
        - !ruby/object:RPG::MoveCommand
          code: 41
          parameters:
          - npc1
          - 0
        - !ruby/object:RPG::MoveCommand
          code: 0
          parameters: []
      list:
      - !ruby/object:RPG::EventCommand
        i: 0
        c: 121
        p:
        - 3
        - 7
        - 0
      - !ruby/object:RPG::EventCommand
        i: 0
        c: 122
        p: [1, 1, 0, 1, 9]
      - !ruby/object:RPG::EventCommand
        i: 0
        c: 401
        p:
        - Welcome to the Old Castle, traveller.
      - !ruby/object:RPG::EventCommand
        i: 0
        c: 0
        p: []
  2: !ruby/object:RPG::Event
    id: 2
    name: ''
    x: 1
    y: 2
    pages:
    - !ruby/object:RPG::Event::Page
      condition: !ruby/object:RPG::Event::Page::Condition
        switch1_valid: false
        switch1_id: 5
      graphic: !ruby/object:RPG::Event::Page::Graphic
        tile_id: 0
        character_name: NPC1
        character_index: 0
        direction: 2
        pattern: 1
      list:
      - !ruby/object:RPG::EventCommand
        i: 0
        c: 101
        p:
        - Actor1
        - 0
        - 0
        - 2
      - !ruby/object:RPG::EventCommand
        i: 0
        c: 250
        p:
        - !ruby/object:RPG::SE
          name: npc1_voice
          pitch: 100
          volume: 80
      - !ruby/object:RPG::EventCommand
        i: 0
        c: 0
        p: []
)";

// The leading null holds index 0, so that each common event sits at the index of its id. It isn't
// kept as a record: the tests below reach event 1 as commonEvents()[0]. The list has the codes 121
// and 401 without map 1's 122 between them, which keeps it from matching the pages by structure.
constexpr const char* kCommonEvents = R"(- null
- !ruby/object:RPG::CommonEvent
  id: 1
  name: Doors
  trigger: 0
  switch_id: 5
  list:
  - !ruby/object:RPG::EventCommand
    i: 0
    c: 121
    p: [3, 7, 0]
  - !ruby/object:RPG::EventCommand
    i: 0
    c: 401
    p: ['Welcome to the Old Castle, traveller.']
  - !ruby/object:RPG::EventCommand
    i: 0
    c: 0
    p: []
)";

constexpr const char* kMapInfos = R"(1: !ruby/object:RPG::MapInfo
  name: Castle Town
  parent_id: 0
2: !ruby/object:RPG::MapInfo
  name: ''
  parent_id: 0
)";

// Map 2: the same list as event 1's page 1 with other parameters.
constexpr const char* kMap2 = R"(events:
  3: !ruby/object:RPG::Event
    id: 3
    name: Copy
    x: 0
    y: 0
    pages:
    - !ruby/object:RPG::Event::Page
      list:
      - {i: 0, c: 121, p: [8, 8, 1]}
      - {i: 0, c: 122, p: [1, 1, 0, 0, 3]}
      - {i: 0, c: 401, p: [Hello]}
      - {i: 0, c: 0, p: []}
    - !ruby/object:RPG::Event::Page
      list:
      - {i: 1, c: 121, p: [3, 7, 0]}
      - {i: 0, c: 122, p: [1, 1, 0, 1, 9]}
      - {i: 0, c: 401, p: [Welcome to the Old Castle, traveller.]}
      - {i: 0, c: 0, p: []}
)";

// MapInfos goes in after the maps, yet the results must carry its names, so a map name has to
// reach maps that were put earlier. The tests count on exactly these four files; adding a command
// here changes the totals in many of them.
SearchData smallProject(Engine engine = Engine::VxAce) {
  SearchData data(engine);
  data.put(readOk("YAML/Map001.yaml", kMap1));
  data.put(readOk("YAML/Map002.yaml", kMap2));
  data.put(readOk("YAML/CommonEvents.yaml", kCommonEvents));
  data.put(readOk("YAML/MapInfos.yaml", kMapInfos));
  return data;
}

TEST(SearchSwitch, FindsRangesPageConditionsAndCommonEventTriggersWhateverTheTrigger) {
  const SearchData data = smallProject();
  const SearchTexts texts = englishTexts();
  // The empty braces are the scope and mean the whole project; a list of files narrows it. Event 1
  // also has switch2_id 5 and event 2 has switch1_id 5, each with its valid flag off. If the flags
  // were ignored, there would be seven results instead of five.
  const auto results = findSwitch(data, {}, 5, texts);
  // Map 1: the page condition and the range 3..7; map 2: page 2's range;
  // the common event's trigger condition (trigger 0) and its range.
  ASSERT_EQ(results.size(), 5u);
  // The order is part of what is checked: a page's condition comes before its commands, maps come
  // before common events, and a common event's trigger comes before its list. Page and line
  // indexes count from 0, while the descriptions count pages from 1.
  EXPECT_EQ(results[0].match, SearchMatch::PageCondition);
  EXPECT_EQ(results[0].description, "Page 1 Condition (Switch ON)");
  EXPECT_EQ(results[0].pageIndex, 0);
  EXPECT_EQ(results[0].mapName, "Castle Town");
  EXPECT_EQ(results[0].eventName, "Guard");
  EXPECT_EQ(results[1].match, SearchMatch::Command);
  EXPECT_EQ(results[1].lineIndex, 0);
  EXPECT_EQ(results[2].mapFile, "YAML/Map002.yaml");
  EXPECT_EQ(results[2].pageIndex, 1);
  EXPECT_EQ(results[2].mapName, "Map002");  // MapInfos names it '': the file name stands in
  EXPECT_EQ(results[3].match, SearchMatch::CommonEventCondition);
  EXPECT_EQ(results[3].description, "Trigger Condition (Switch ON)");
  EXPECT_EQ(results[4].target, SearchTarget::CommonEvent);
  EXPECT_EQ(results[4].lineIndex, 0);
  // Outside the range: only map 2's page 1 (8..8).
  EXPECT_EQ(findSwitch(data, {}, 8, texts).size(), 1u);
  // Switch 2 lies just below the range 3..7, so this holds the lower bound in place.
  EXPECT_TRUE(findSwitch(data, {}, 2, texts).empty());
}

TEST(SearchSwitch, OneMapScopeDropsTheCommonEvents) {
  const SearchData data = smallProject();
  const auto results = findSwitch(data, {"YAML/Map001.yaml"}, 5, englishTexts());
  ASSERT_EQ(results.size(), 2u);
  for (const SearchResult& r : results) EXPECT_EQ(r.target, SearchTarget::Map);
  // The counts are of places, not of results: the condition and the command both sit on Map001, so
  // two results make one map.
  const SearchCounts counts = countResults(results);
  EXPECT_EQ(counts.maps, 1u);
  EXPECT_EQ(counts.commonEvents, 0u);
  // A scope naming a file the project doesn't have finds nothing. It must not fall back to the
  // empty scope's meaning, the whole project.
  EXPECT_TRUE(findSwitch(data, {"YAML/Map404.yaml"}, 5, englishTexts()).empty());
}

TEST(SearchUsageCounts, CountWhatTheQueriesFindForEveryId) {
  const SearchData data = smallProject();
  // The second argument is the number of slots, and an id is its own index, so 12 slots cover the
  // ids up to 11. Slot 0 is left out of the comparison because ids start at 1.
  const std::vector<size_t> switches = switchUsageCounts(data, 12), variables = variableUsageCounts(data, 12);
  ASSERT_EQ(switches.size(), 12u);
  for (int64_t id = 1; id < 12; ++id) {
    EXPECT_EQ(switches[static_cast<size_t>(id)], findSwitch(data, {}, id, englishTexts()).size()) << id;
    EXPECT_EQ(variables[static_cast<size_t>(id)], findVariable(data, {}, id, englishTexts()).size()) << id;
  }
  // Ties the comparison above to a known figure. Without it, counts and queries that both found
  // nothing would agree and pass.
  EXPECT_EQ(switches[5], 5u);
  // A range far beyond the slots costs nothing and counts only what is there.
  SearchData wide = smallProject();
  wide.put(readOk("YAML/Map003.yaml",
                  "events:\n  1: {id: 1, pages: [{list: [{i: 0, c: 121, p: [1, 2000000000, 0]}]}]}\n"));
  // Slot 11 is the last one and lies outside the ranges of the small project (3..7 and 8..8), so
  // its single use must come from the range 1..2000000000 cut off at the end of the slots.
  EXPECT_EQ(switchUsageCounts(wide, 12)[11], 1u);
}

TEST(SearchVariable, FindsPageConditionsAndOperands) {
  const SearchData data = smallProject();
  // In the parameters of 122 the fourth value tells how to read the fifth: [1, 1, 0, 1, 9] reads
  // variable 9, while map 2's page 1 has [1, 1, 0, 0, 3], where 3 is a constant.
  const auto results = findVariable(data, {}, 9, englishTexts());
  // Map 1: the page condition and the operand of 122; map 2: page 2's operand.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].description, "Page 1 Condition (Variable)");
  EXPECT_EQ(results[1].commandCode, 122);
  EXPECT_EQ(results[2].pageIndex, 1);
  // Variable 1 is the target of every 122 (1..1).
  EXPECT_EQ(findVariable(data, {}, 1, englishTexts()).size(), 3u);
}

TEST(SearchVariable, UsageRulesFollowEachEnginesLayouts) {
  struct Case {
    Engine engine;
    int64_t code;
    Json params;
    int64_t variable;
    bool uses;
  };
  // Many rows come in near pairs that differ in one parameter or in the engine alone, so each pair
  // shows what decides the answer. Code 311 shows the shift between engines: VX Ace has the
  // operand kind at index 3 and its value at index 4, VX has them at 2 and 3. So {0, 1, 0, 1, 9,
  // false} uses variable 9 on VX Ace, but on VX index 2 is 0 and the operand is a constant.
  const Case cases[] = {
      {Engine::VxAce, 122, {4, 6, 0, 0, 0}, 5, true},
      {Engine::VxAce, 122, {1, 1, 0, 1, 9}, 9, true},
      {Engine::VxAce, 122, {1, 1, 0, 0, 9}, 9, false},  // constant 9, no variable
      {Engine::VxAce, 111, {1, 9, 0, 3, 0}, 9, true},
      {Engine::VxAce, 111, {1, 2, 1, 9, 0}, 9, true},
      {Engine::VxAce, 111, {0, 9, 0}, 9, false},  // switch 9
      {Engine::VxAce, 103, {9, 2}, 9, true},
      {Engine::VxAce, 201, {1, 7, 8, 9, 2, 0}, 9, true},
      {Engine::VxAce, 201, {0, 7, 8, 9, 2, 0}, 9, false},
      // Set Vehicle Location on VX and VX Ace: map, x and y variables.
      {Engine::VxAce, 202, {0, 1, 4, 5, 9}, 9, true},
      {Engine::Vx, 202, {0, 1, 9, 5, 6}, 9, true},
      // XP's 202 is Set Event Location: x and y only, the fifth is a direction.
      {Engine::Xp, 202, {0, 1, 4, 5, 9}, 9, false},
      {Engine::Xp, 202, {0, 1, 9, 5, 2}, 9, true},
      {Engine::VxAce, 203, {0, 1, 9, 4, 2}, 9, true},
      {Engine::Xp, 203, {2, 9, 4}, 9, false},  // Scroll Map
      {Engine::VxAce, 125, {0, 1, 9}, 9, true},
      {Engine::VxAce, 127, {1, 0, 1, 9, false}, 9, true},
      {Engine::VxAce, 231, {1, "A", 0, 1, 3, 9, 100, 100, 255, 0}, 9, true},
      {Engine::VxAce, 231, {1, "A", 0, 0, 3, 9, 100, 100, 255, 0}, 9, false},
      // Change HP: VX Ace names the actor (fixed or by variable) in two parameters.
      {Engine::VxAce, 311, {0, 1, 0, 1, 9, false}, 9, true},
      {Engine::VxAce, 311, {1, 9, 0, 0, 10, false}, 9, true},
      {Engine::Vx, 311, {1, 0, 1, 9, false}, 9, true},
      {Engine::Vx, 311, {0, 1, 0, 1, 9, false}, 9, false},
      {Engine::Xp, 312, {1, 0, 1, 9}, 9, true},
      {Engine::Xp, 312, {1, 0, 0, 1, 9}, 9, false},
  };
  for (const Case& c : cases) {
    SearchCommand command{0, c.code, c.params, false};
    EXPECT_EQ(commandUsesVariable(c.engine, command, c.variable), c.uses)
        << "engine " << int(c.engine) << " code " << c.code << " " << c.params.dump();
  }
}

TEST(SearchCommand, ParameterValuesMatchByTheirKind) {
  struct Case {
    Json parameter;
    const char* value;
    bool matches;
  };
  // Strings match by containment ignoring case, so "10" matches 1; numbers must be equal, so 10
  // doesn't. A boolean answers to 1 or 0 as well as to its name, and null answers to its names but
  // not to 0. Arrays and objects match when one of their values does by the rule of its own kind,
  // which is why volume 100 doesn't match 10. A blank value sets no condition.
  const Case cases[] = {
      {1, "1", true},
      {true, "1", true},
      {"10", "1", true},
      {10, "1", false},
      {"Old Castle", "castle", true},
      {1.5, "1.5", true},
      {false, "0", true},
      {false, "FALSE", true},
      {true, "false", false},
      {7, "seven", false},
      {Json(), "nil", true},
      {Json(), "Undefined", true},
      {Json(), "0", false},
      {Json::array({1, 2, 3}), "2", true},
      {Json::array({1, 2, 3}), "4", false},
      {Json{{"name", "Town"}, {"volume", 100}}, "town", true},
      {Json{{"name", "Town"}, {"volume", 100}}, "100", true},
      {Json{{"name", "Town"}, {"volume", 100}}, "10", false},
      {"anything", "   ", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parameterMatches(&c.parameter, c.value), c.matches) << c.parameter.dump() << " vs " << c.value;
  // A null pointer stands for a parameter the command doesn't have and is treated like a null
  // value: it answers to "null" but to no number.
  EXPECT_TRUE(parameterMatches(nullptr, "null"));
  EXPECT_FALSE(parameterMatches(nullptr, "1"));
}

TEST(SearchCommand, FindsEveryOccurrenceAndFiltersByParameters) {
  const SearchData data = smallProject();
  const SearchTexts texts = englishTexts();
  // Map 1 has one command 121, map 2 has two and the common event one.
  EXPECT_EQ(findCommand(data, {}, 121, {}, texts).size(), 4u);
  // Each filter is a parameter index and the value wanted there, and a command must pass every
  // one. Map 2's page 1 holds [8, 8, 1] and drops out, which leaves three, with the common event
  // last.
  const auto filtered = findCommand(data, {}, 121, {{0, "3"}, {1, "7"}}, texts);
  ASSERT_EQ(filtered.size(), 3u);
  EXPECT_EQ(filtered[2].target, SearchTarget::CommonEvent);
  EXPECT_EQ(findCommand(data, {}, 401, {{0, "castle"}}, texts).size(), 3u);
  EXPECT_EQ(findCommand(data, {"YAML/Map002.yaml"}, 401, {{0, "castle"}}, texts).size(), 1u);
  EXPECT_TRUE(findCommand(data, {}, 355, {}, texts).empty());
  // A filter on a parameter the command lacks matches only null's names.
  EXPECT_TRUE(findCommand(data, {}, 401, {{3, "1"}}, texts).empty());
  // None of the four messages has a parameter 3, so all of them match here, including map 2's
  // "Hello".
  EXPECT_EQ(findCommand(data, {}, 401, {{3, "nil"}}, texts).size(), 4u);
}

TEST(SearchEvents, CommandListsMatchByStructureOrExactlyAndNeverTheSourcePage) {
  const SearchData data = smallProject();
  const SearchTexts texts = englishTexts();
  const SearchMap* map1 = data.map("YAML/Map001.yaml");
  // Has to be an ASSERT, since the pointer is dereferenced just below and the test must stop if
  // the map isn't there.
  ASSERT_NE(map1, nullptr);
  CommandListQuery list;
  list.list = map1->events[0].pages[0].list;
  list.sourceMapFile = "YAML/Map001.yaml";
  list.sourceEventId = 1;
  list.sourcePageIndex = 0;
  EventsQuery query;
  // The query takes its own copy, so the steps below change the query's list and leave the local
  // one as it was.
  query.commandList = list;
  // Structure: map 2's page 1 (same codes and indents); page 2 differs by an
  // indent; the common event has the codes 121, 401 only.
  auto results = findEvents(data, {}, query, texts);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].mapFile, "YAML/Map002.yaml");
  EXPECT_EQ(results[0].pageIndex, 0);
  // The list has four entries, but the end command with code 0 isn't counted, hence three
  // commands.
  EXPECT_EQ(results[0].description, "Page 1 (Structure Match: 3 commands)");
  // Exact: no page has the same parameters (page 2 has them, at another indent).
  query.commandList->exact = true;
  EXPECT_TRUE(findEvents(data, {}, query, texts).empty());
  // Without the source exclusion the page finds itself.
  query.commandList->sourceEventId = 0;
  results = findEvents(data, {}, query, texts);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].description, "Page 1 (Exact Match: 3 commands)");
  // A list of end commands only matches nothing.
  query.commandList->list = {SearchCommand{}, SearchCommand{}};
  EXPECT_TRUE(findEvents(data, {}, query, texts).empty());
  // Common events match too, and list their own description.
  query.commandList->list = data.commonEvents()[0].list;
  query.commandList->exact = false;
  query.commandList->sourceMapFile = "YAML/Map001.yaml";
  results = findEvents(data, {}, query, texts);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].description, "Common Event #1 (Structure Match: 2 commands)");
}

TEST(SearchEvents, NamesAndGraphics) {
  const SearchData data = smallProject();
  const SearchTexts texts = englishTexts();
  EventsQuery byName;
  byName.name = "guard";
  auto results = findEvents(data, {}, byName, texts);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].description, "Event \"Guard\"");
  // The text is tried against the event's id as well as its name. An event without a name is
  // described by its id padded to three digits, so event 2 reads EV002.
  byName.name = "2";  // by id: the unnamed event 2
  results = findEvents(data, {}, byName, texts);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].description, "Event \"EV002\"");

  EventsQuery byGraphic;
  byGraphic.graphic.query = "npc1";
  results = findEvents(data, {}, byGraphic, texts);
  ASSERT_EQ(results.size(), 2u);
  // The raw graphic values appear as words here: direction 4 is Left and pattern 1 is Center.
  EXPECT_EQ(results[0].description, "Page 1 Graphic: \"npc10\" [Idx: 3, Dir: Left, Pat: Center]");
  byGraphic.graphic.direction = 2;
  results = findEvents(data, {}, byGraphic, texts);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].graphicName, "NPC1");
  // The name fits event 1 and the graphic with direction 2 fits event 2. No single event has both,
  // so joining the conditions with "or" would show up here as results.
  byGraphic.name = "guard";  // name and graphic: both must hold
  EXPECT_TRUE(findEvents(data, {}, byGraphic, texts).empty());
  // A query with no condition set finds nothing instead of listing every event.
  EXPECT_TRUE(findEvents(data, {}, EventsQuery{}, texts).empty());
  // Lists page graphics alone: the route's npc1 is absent here, though knownAssets has it.
  EXPECT_EQ(characterGraphicNames(data, {}), (std::vector<std::string>{"NPC1", "npc10"}));
}

TEST(SearchAssets, ContainmentOrExactIgnoringCaseOverEveryPlace) {
  const SearchData data = smallProject();
  const SearchTexts texts = englishTexts();
  // npc1 is in npc10 (page graphic), npc1 (route), NPC1 (graphic), npc1_voice (SE).
  auto results = findAsset(data, {}, "npc1", false, texts);
  // The results follow the project's order: event 1's page graphic and then its route, event 2's
  // graphic and then its sound. The sound is the second command of its page, hence line index 1
  // below.
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].assetType, "character_graphic");
  EXPECT_EQ(results[1].assetType, "move_route_graphic");
  EXPECT_EQ(results[1].asset.moveRouteIndex, 0);
  EXPECT_EQ(results[3].assetType, "se");
  EXPECT_EQ(results[3].description, "SE Audio: \"npc1_voice\"");
  EXPECT_EQ(results[3].asset.parameterIndex, 0);
  EXPECT_EQ(results[3].lineIndex, 1);
  // Exact compares the whole name but still ignores case, so npc1 and NPC1 stay while npc10 and
  // npc1_voice drop out.
  results = findAsset(data, {}, "npc1", true, texts);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].assetName, "npc1");
  EXPECT_EQ(results[1].assetName, "NPC1");
  // Map properties.
  results = findAsset(data, {}, "town", false, texts);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].asset.mapProperty, "bgm");
  EXPECT_EQ(results[0].description, "Map BGM: \"Town\"");
  // A blank asset query finds nothing, unlike a blank parameter value, which matches anything.
  EXPECT_TRUE(findAsset(data, {}, "  ", false, texts).empty());
  // The order ignores case; by plain byte order Town would come before npc1. Names that differ
  // only in case are kept apart, and the map's empty background sound isn't listed.
  EXPECT_EQ(knownAssets(data, {}),
            (std::vector<std::string>{"Actor1", "Clouds", "NPC1", "npc1", "npc10", "npc1_voice", "Town"}));
}

TEST(SearchText, MessagesNamesWithCaseAndWholeWords) {
  SearchData data = smallProject();
  data.put(readOk("YAML/Items.yaml",
                  "- null\n- !ruby/object:RPG::Item\n  id: 1\n  name: Castle Key\n  description: Opens the "
                  "castle gate.\n"));
  const SearchTexts texts = englishTexts();
  // The two flags are match case and whole words, in that order. The map name "Castle Town" in
  // MapInfos isn't searched; if it were, there would be six results.
  auto results = findText(data, {}, {"castle", false, false}, texts);
  // Three messages and the item's name and description.
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[3].target, SearchTarget::Database);
  EXPECT_EQ(results[3].databaseField, "name");
  EXPECT_EQ(findText(data, {}, {"castle", true, false}, texts).size(), 1u);  // the description only
  // "Cast" occurs only as the start of "Castle", so as a whole word it is nowhere.
  EXPECT_EQ(findText(data, {}, {"Cast", false, true}, texts).size(), 0u);
  EXPECT_EQ(findText(data, {}, {"guard", false, true}, texts).size(), 1u);  // event 1's name
  // A one-map scope drops the database as well as the common events, which leaves map 1's message.
  EXPECT_EQ(findText(data, {"YAML/Map001.yaml"}, {"castle", false, false}, texts).size(), 1u);
}

TEST(SearchDataUpdates, APutReplacesOnlyThatFilesRecords) {
  SearchData data = smallProject();
  const SearchTexts texts = englishTexts();
  ASSERT_EQ(findSwitch(data, {}, 8, texts).size(), 1u);
  // Map 2 saved without its switch 8.
  std::string changed = kMap2;
  // "[8, 8, 1]" is nine characters long and occurs once in the text, so exactly that parameter
  // list is swapped.
  changed.replace(changed.find("[8, 8, 1]"), 9, "[2, 2, 1]");
  data.put(readOk("YAML/Map002.yaml", changed));
  EXPECT_TRUE(findSwitch(data, {}, 8, texts).empty());
  EXPECT_EQ(findSwitch(data, {}, 2, texts).size(), 1u);
  EXPECT_EQ(findSwitch(data, {}, 5, texts).size(), 5u);  // map 1 and the common event as they were
  // A rename in MapInfos names the map anew.
  data.put(readOk("YAML/MapInfos.yaml", "1: {name: Harbour}\n"));
  EXPECT_EQ(findSwitch(data, {}, 5, texts)[0].mapName, "Harbour");
  data.drop("YAML/Map001.yaml");
  // Of the five uses of switch 5, map 1 held two, its page condition and its range, so three
  // remain after the drop.
  EXPECT_EQ(findSwitch(data, {}, 5, texts).size(), 3u);
  EXPECT_EQ(data.maps().size(), 1u);
}

TEST(SearchDataBuild, SharedReferencesReadAsCopiesAndAnExplosionOfThemIsRefused) {
  // One command shared by three lines (as Marshal's shared objects unpack).
  auto shared = SearchData::readFile("YAML/Map004.yaml",
                                     "events:\n  1:\n    id: 1\n    pages:\n    - list:\n"
                                     "      - &cmd {i: 0, c: 121, p: &range [5, 5, 0]}\n      - *cmd\n"
                                     "      - {i: 0, c: 122, p: *range}\n      - {i: 0, c: 0, p: []}\n");
  ASSERT_TRUE(shared.ok()) << shared.error();
  SearchData data;
  data.put(std::move(*shared));
  EXPECT_EQ(findSwitch(data, {}, 5, englishTexts()).size(), 2u);
  // The third line borrows just the parameter list. Its first value must read as 5, as if the list
  // had been written out there.
  EXPECT_EQ(findCommand(data, {}, 122, {{0, "5"}}, englishTexts()).size(), 1u);
  // Nine levels of ten aliases each: a billion copies from a few hundred bytes.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each level lists the one below ten times. a0 holds ten values, a1 a hundred, and so on up to
  // ten thousand million in a9, while the text grows by one short line per level.
  for (int level = 1; level <= 9; ++level) {
    bomb += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int k = 0; k < 10; ++k) bomb += std::string(k ? ", " : "") + "*a" + std::to_string(level - 1);
    bomb += "]\n";
  }
  // A command's parameters refer to the top level, so reading this event is what would expand all
  // the copies.
  bomb += "events:\n  1:\n    id: 1\n    pages:\n    - list:\n      - {i: 0, c: 355, p: *a9}\n";
  auto refused = SearchData::readFile("YAML/Map005.yaml", bomb);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "its shared references expand beyond a sane size");
}

TEST(SearchDataBuild, AFileTooLargeToHoldIsRefusedUnparsed) {
  // The filler goes into a YAML comment, so the text is valid and its size is the one reason to
  // refuse it. This opening is 13 bytes long (10 for "events: {}", one for the newline, two for "#
  // "), which is the 13 added in the expected message.
  std::string huge = "events: {}\n# ";
  huge.append(kMaxSearchedFileBytes, 'x');
  auto refused = SearchData::readFile("YAML/Map006.yaml", std::move(huge));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "the file holds " + std::to_string(kMaxSearchedFileBytes + 13) +
                                 " bytes, at most " + std::to_string(kMaxSearchedFileBytes));
}

TEST(SearchDataBuild, ReadsInParallelAndKeepsWhatFailedOutWithItsError) {
  std::map<std::string, std::string> files{{"YAML/Map001.yaml", kMap1},
                                           {"YAML/Map002.yaml", "events: [unclosed\n"},
                                           {"YAML/CommonEvents.yaml", kCommonEvents}};
  std::vector<std::string> names{"Map002.yaml", "Map001.yaml",  "CommonEvents.yaml",
                                 "Map010.yaml", "Scripts.yaml", "Notes.txt"};
  // Takes bare file names and returns paths under YAML/ in sorted order. Files the search doesn't
  // cover, here Scripts.yaml and Notes.txt, are left out. Map010 stays although its text is
  // missing, because only the names are looked at.
  const std::vector<std::string> toRead = SearchData::filesToRead(names);
  EXPECT_EQ(toRead, (std::vector<std::string>{"YAML/CommonEvents.yaml", "YAML/Map001.yaml",
                                              "YAML/Map002.yaml", "YAML/Map010.yaml"}));
  size_t lastDone = 0;
  // The reader just looks up the map and changes nothing, so it can be called from several threads
  // at once.
  const SearchData data = SearchData::build(
      Engine::VxAce, toRead,
      [&](const std::string& file) -> Result<std::string> {
        auto it = files.find(file);
        if (it == files.end()) return fail("No such file");
        return it->second;
      },
      3,
      [&](size_t done, size_t total) {
        EXPECT_EQ(total, 4u);
        // Keeps the largest count seen, so the check below doesn't depend on the order in which
        // the progress calls arrive.
        lastDone = std::max(lastDone, done);
      });
  EXPECT_EQ(lastDone, 4u);
  EXPECT_EQ(data.maps().size(), 1u);
  EXPECT_EQ(data.commonEvents().size(), 1u);
  // Four files went in: one map and one common event are kept, and two are recorded as failures.
  // The build goes on past them. Map010's error is the reader's own message unchanged; for Map002
  // only its presence is checked, since the YAML parser words that error.
  ASSERT_EQ(data.failures().size(), 2u);
  EXPECT_EQ(data.failures().count("YAML/Map002.yaml"), 1u);
  EXPECT_EQ(data.failures().at("YAML/Map010.yaml"), "No such file");
}

// Every fixture: the commands of each code and the page conditions on each
// switch, as Ruby counts them in the binary data, are what the queries find.
class SearchFixtures : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so it needs a writable buffer, and it returns a pointer
    // into that buffer. Assigning it to dir_ copies the path before tmpl goes away.
    std::string tmpl = (fs::temp_directory_path() / "tavrel-search-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override {
    // With an error code remove_all doesn't throw, so a cleanup that fails can't turn into a test
    // failure.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// Ruby has no RPG classes of its own, so Marshal.load raises ArgumentError for the first one it
// meets. The script takes the name from the message, defines an empty class and reads the file
// again, one class per retry; other errors are raised on. Table, Tone, Color and Rect carry their
// own byte format and need a _load, which here drops the bytes. The output is one line per number,
// such as "code 121 4" or "switch 5 1".
constexpr const char* kRubyCounts = R"RUBY(
def define(name)
  name.split('::').inject(Object) do |mod, part|
    mod.const_defined?(part, false) ? mod.const_get(part, false) : mod.const_set(part, Class.new)
  end
end
%w[Table Tone Color Rect].each { |n| Object.const_set(n, Class.new { def self._load(s) allocate end }) }
def load(path)
  Marshal.load(File.binread(path))
rescue ArgumentError => e
  raise unless e.message =~ /undefined class\/module (\S+)/
  define($1)
  retry
end
def g(o, n) o.instance_variable_get("@#{n}") end
codes = Hash.new(0)
switches = Hash.new(0)
count = lambda { |list| (list || []).each { |c| codes[g(c, :code)] += 1 } }
Dir[File.join(ARGV[0], 'Map[0-9][0-9][0-9].*')].sort.each do |f|
  (g(load(f), :events) || {}).each_value do |e|
    g(e, :pages).each do |p|
      c = g(p, :condition)
      switches[g(c, :switch1_id)] += 1 if g(c, :switch1_valid)
      switches[g(c, :switch2_id)] += 1 if g(c, :switch2_valid)
      count.call(g(p, :list))
    end
  end
end
Dir[File.join(ARGV[0], 'CommonEvents.*')].each do |f|
  load(f).compact.each { |ce| count.call(g(ce, :list)) }
end
Dir[File.join(ARGV[0], 'Troops.*')].each do |f|
  load(f).compact.each { |t| g(t, :pages).each { |p| count.call(g(p, :list)) } }
end
codes.sort.each { |k, v| puts "code #{k} #{v}" }
switches.sort.each { |k, v| puts "switch #{k} #{v}" }
)RUBY";

TEST_P(SearchFixtures, FindsWhatRubyCountsInTheBinaryData) {
  const fs::path root = dir_ / GetParam();
  // Unpacking writes into the project folder, so it works on a copy and the fixture stays as it
  // is.
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / GetParam(), root, fs::copy_options::recursive);
  auto unpacked = convert::unpackProject(root);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error();
  // The engine is told by the project file in the folder: .rvproj2 means VX Ace, .rvproj means VX,
  // and a folder with neither is taken as XP.
  const Engine engine = fs::exists(root / "Game.rvproj2")  ? Engine::VxAce
                        : fs::exists(root / "Game.rvproj") ? Engine::Vx
                                                           : Engine::Xp;

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root / "YAML")) names.push_back(entry.path().filename());
  const SearchData data =
      SearchData::build(engine, SearchData::filesToRead(names),
                        [&](const std::string& f) { return Result<std::string>(slurp(root / f)); });
  EXPECT_TRUE(data.failures().empty());
  EXPECT_FALSE(data.maps().empty());

  std::ofstream(dir_ / "counts.rb") << kRubyCounts;
  const std::string command =
      "ruby '" + (dir_ / "counts.rb").string() + "' '" + (root / "Data").string() + "'";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose gives the script's exit status. A Ruby error must stop the test here, because a
    // partial output would otherwise pass as a short list of counts.
    ASSERT_EQ(pclose(p), 0) << out;
  }
  std::istringstream lines(out);
  std::string kind;
  int64_t key = 0;
  size_t expected = 0, checked = 0;
  const SearchTexts texts = englishTexts();
  while (lines >> kind >> key >> expected) {
    if (kind == "code") {
      EXPECT_EQ(findCommand(data, {}, key, {}, texts).size(), expected) << "code " << key;
    } else {
      // findSwitch also returns commands and common event triggers, but the script counts
      // conditions on map pages alone, so the other results are left out before comparing.
      size_t conditions = 0;
      for (const SearchResult& r : findSwitch(data, {}, key, texts))
        conditions += r.match == SearchMatch::PageCondition && r.target == SearchTarget::Map;
      EXPECT_EQ(conditions, expected) << "switch " << key;
    }
    ++checked;
  }
  // If Ruby couldn't be started or printed nothing, the loop above would have run no check at all.
  // This makes such a run fail.
  EXPECT_GT(checked, 0u) << out;

  // The counts the Switches & Variables section shows are the usages the search lists.
  const size_t slots = 120;
  const std::vector<size_t> switches = switchUsageCounts(data, slots),
                            variables = variableUsageCounts(data, slots);
  size_t used = 0;
  for (size_t id = 1; id < slots; ++id) {
    EXPECT_EQ(switches[id], findSwitch(data, {}, static_cast<int64_t>(id), texts).size()) << "switch " << id;
    EXPECT_EQ(variables[id], findVariable(data, {}, static_cast<int64_t>(id), texts).size())
        << "variable " << id;
    used += switches[id] + variables[id];
  }
  // Makes sure the loop compared real uses and not just zeros with zeros. One project is let off
  // this check, so a total of zero is accepted for it.
  if (std::string(GetParam()) != "xp-pancake") {
    EXPECT_GT(used, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Projects, SearchFixtures,
                         ::testing::Values("vx-examplius", "vxace-srpg", "xp-pancake"), [](const auto& info) {
                           std::string name = info.param;
                           // gtest allows only letters, digits and underscores in test names, so
                           // "vxace-srpg" becomes "vxacesrpg".
                           std::erase(name, '-');
                           return name;
                         });

// ---------------------------------------------------------------- replacement

class Files : public FileStore {
 public:
  // Public, so that a test can add a file before a search or erase one to make the next read of it
  // fail.
  std::map<std::string, std::string> files;
  Result<std::string> read(const std::string& path) override {
    auto it = files.find(path);
    // This text is repeated in a replacement's list of failures and is compared there, so the two
    // must stay alike.
    if (it == files.end()) return fail("No such file or directory");
    return it->second;
  }
  Status write(const std::string& path, std::string_view content) override {
    files[path] = std::string(content);
    return {};
  }
};

// A project held in documents, with its search data built from them.
struct Project {
  // Must be declared before docs, which is given its address: members are built in this order and
  // destroyed in reverse, so the store is there for as long as the documents are.
  Files store;
  ProjectDocuments docs{&store, [](std::string_view f) { return emitOptionsForFile(f); }};
  explicit Project(std::map<std::string, std::string> files) { store.files = std::move(files); }
  SearchData data(Engine engine = Engine::VxAce) {
    SearchData d(engine);
    for (const auto& [file, text] : store.files)
      if (SearchData::searches(file)) {
        // Goes through the open documents and not the stored texts, so the search data includes
        // edits that were applied but never saved. The tests rely on this when they search again
        // after apply.
        auto doc = docs.open(file);
        EXPECT_TRUE(doc.ok()) << file;
        if (doc) d.put(*SearchData::readDocument(file, **doc));
      }
    return d;
  }
  DocumentFor documents() {
    // Captures this, so the returned function is valid only while the Project is.
    return [this](const std::string& file) { return docs.open(file); };
  }
  // The text as the open document would be written now, unsaved edits included. The file has to
  // open, since the result is used unchecked.
  std::string text(const std::string& file) { return serializeDocument(**docs.open(file), file); }
};

Project smallFiles() {
  // Returned as a temporary, which C++17 builds straight in the caller's variable. That matters
  // because docs was given the address of store: moving a finished Project elsewhere would leave
  // it pointing at the old place.
  return Project({{"YAML/Map001.yaml", kMap1},
                  {"YAML/Map002.yaml", kMap2},
                  {"YAML/CommonEvents.yaml", kCommonEvents},
                  {"YAML/MapInfos.yaml", kMapInfos}});
}

TEST(SearchReplace, RowsBecomeParametersByTheirText) {
  // Each row is a parameter index and the text typed for it, in whatever order. The list is as
  // long as the highest index needs, and index 1, which no row names, is filled with 0.
  EXPECT_EQ(replacementParameters({{2, "Castle"}, {0, "[1, 2]"}}), Json::parse(R"([[1, 2], 0, "Castle"])"));
  struct Case {
    const char* typed;
    Json value;
  };
  // Text becomes a value when it reads fully as one, and otherwise stays text. So "007" is the
  // number 7, but the unclosed "[1, 2", the exponent form "1e5" and a lone "-" are kept as typed.
  // Blank input becomes an empty string and not null.
  const Case cases[] = {{"true", true},
                        {"false", false},
                        {"null", nullptr},
                        {"007", 7},
                        {"-3.5", -3.5},
                        {"  ", ""},
                        {"Castle", "Castle"},
                        {"{\"a\": 1}", Json{{"a", 1}}},
                        {"[1, 2", "[1, 2"},
                        {"1e5", "1e5"},
                        {"-", "-"}};
  for (const Case& c : cases) EXPECT_EQ(replacementValue(c.typed), c.value) << c.typed;
  EXPECT_EQ(replacementParameters({}), Json::array());
}

TEST(SearchReplace, AssetNamesByContainmentOrExactlyAndAReplacementHoldingTheQueryEnds) {
  struct Case {
    const char* value;
    const char* query;
    const char* name;
    bool exact;
    const char* out;
  };
  // The search goes on behind the inserted name: npc_npc becomes npc2_npc2 although npc2 contains
  // npc, where starting over would never end. The query is plain text, so "." replaces just the
  // dot. Containment ignores case and puts in the new name as typed, so Town becomes TOWn.
  const Case cases[] = {
      {"npc10", "npc1", "npc2", false, "npc20"}, {"npc10", "npc1", "npc2", true, "npc10"},
      {"NPC1", "npc1", "npc2", true, "npc2"},    {"npc_npc", "npc", "npc2", false, "npc2_npc2"},
      {"Actor1", "  ", "x", false, "Actor1"},    {"a.b", ".", "-", false, "a-b"},
      {"Town", "ow", "OW", false, "TOWn"},
  };
  for (const Case& c : cases) EXPECT_EQ(replacedName(c.value, c.query, c.name, c.exact), c.out) << c.value;
  EXPECT_EQ(replacedText("cat catalog Cat", {"cat", false, true}, "dog"), "dog catalog dog");
  EXPECT_EQ(replacedText("cat catalog Cat", {"cat", true, false}, "cats"), "cats catsalog Cat");
}

TEST(SearchReplace, CommandsChangeAsOneStepKeepTheirIndentAndUndoExactly) {
  Project p = smallFiles();
  const SearchData data = p.data();
  // The texts have to be taken before the edit is applied, as they are what undo is measured
  // against further down.
  const std::string before1 = p.text("YAML/Map001.yaml"), before2 = p.text("YAML/Map002.yaml");
  auto results = findCommand(data, {}, 121, {{0, "3"}}, englishTexts());
  ASSERT_EQ(results.size(), 3u);
  // Play SE with an audio record: the engine's class is given to the new value.
  const Json params = Json::parse(R"([{"name": "Bell", "volume": 80, "pitch": 100}])");
  // Only prepares the change: the documents stay as they are until the returned edit is applied,
  // so a caller can look at the count and the failures first.
  Replacement r = replaceCommands(results, 250, params, Engine::VxAce, p.documents(), "Replace");
  EXPECT_EQ(r.changed, 3u);
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(r.files,
            (std::vector<std::string>{"YAML/Map001.yaml", "YAML/Map002.yaml", "YAML/CommonEvents.yaml"}));
  ASSERT_TRUE(p.docs.apply(std::move(r.edit)).ok());
  // Three files changed, but they count as a single undo step, so one undo brings them back
  // together.
  EXPECT_EQ(p.docs.undoCount(), 1u);
  const SearchData after = p.data();
  auto se = findCommand(after, {}, 250, {{0, "bell"}}, englishTexts());
  ASSERT_EQ(se.size(), 3u);
  EXPECT_EQ(se[1].command->indent, 1);  // map 2's page 2 line kept its indent
  EXPECT_TRUE(findCommand(after, {}, 121, {{0, "3"}}, englishTexts()).empty());
  EXPECT_NE(p.text("YAML/Map001.yaml").find("!ruby/object:RPG::SE"), std::string::npos);
  ASSERT_TRUE(p.docs.undo().ok());
  EXPECT_EQ(p.text("YAML/Map001.yaml"), before1);
  EXPECT_EQ(p.text("YAML/Map002.yaml"), before2);
}

TEST(SearchReplace, ParametersWrittenInFlowStyleStaySo) {
  Project p = smallFiles();
  auto results = findCommand(p.data(), {"YAML/Map002.yaml"}, 122, {}, englishTexts());
  ASSERT_EQ(results.size(), 2u);
  // The value has both kinds of quotes, a comma and brackets, which would break a flow list if
  // written bare. It must therefore come out in double quotes with the inner ones escaped, while
  // "plain text" needs none.
  const Json params =
      Json::parse(R"([1, 2, 0, 1, {"name": "It's \"odd\", [x]", "n": null}, "plain text", true])");
  Replacement r = replaceCommands(results, 122, params, Engine::VxAce, p.documents(), "Replace");
  ASSERT_EQ(r.changed, 2u);
  ASSERT_TRUE(p.docs.apply(std::move(r.edit)).ok());
  const std::string text = p.text("YAML/Map002.yaml");
  // The line had no class tag in kMap2 and gains the event command's tag here, while its i and c
  // and the flow style stay.
  EXPECT_NE(text.find("      - !ruby/object:RPG::EventCommand {i: 0, c: 122, p: [1, 2, 0, 1, {name: \"It's "
                      "\\\"odd\\\", [x]\", n: null}, plain text, true]}\n"),
            std::string::npos)
      << text;
  // And it reads back as what was written.
  SearchData again(Engine::VxAce);
  again.put(readOk("YAML/Map002.yaml", text));
  auto back = findCommand(again, {}, 122, {}, englishTexts());
  ASSERT_EQ(back.size(), 2u);
  // Compares values and not text, so it also catches quoting that looks right but reads back as
  // something else, such as null turning into a string.
  EXPECT_EQ(back[0].command->parameters, params);
  // Block parameters stay block parameters.
  results = findCommand(p.data(), {"YAML/Map001.yaml"}, 121, {}, englishTexts());
  r = replaceCommands(results, 121, Json::parse("[4, 4, 1]"), Engine::VxAce, p.documents(), "Replace");
  ASSERT_TRUE(p.docs.apply(std::move(r.edit)).ok());
  EXPECT_NE(p.text("YAML/Map001.yaml").find("c: 121\n        p:\n        - 4\n"), std::string::npos);
}

TEST(SearchReplace, ALineThatChangedSinceTheSearchIsSkipped) {
  Project p = smallFiles();
  const SearchData data = p.data();
  // These results are taken before the edits below and are out of date on purpose.
  auto results = findCommand(data, {"YAML/Map002.yaml"}, 121, {}, englishTexts());
  ASSERT_EQ(results.size(), 2u);
  // Page 1's line now holds other parameters; page 2 loses its first line, so
  // line 0 holds another command altogether.
  auto edited = p.docs.open("YAML/Map002.yaml");
  ASSERT_TRUE(edited.ok());
  Edit edit;
  // The path alternates between keys in maps and positions in lists: event 3, its first page, that
  // page's first line, and then the line's p.
  edit.changes.push_back(
      Change::replace("YAML/Map002.yaml",
                      {PathStep::byKey("events"), PathStep::byKey("3"), PathStep::byKey("pages"),
                       PathStep::at(0), PathStep::byKey("list"), PathStep::at(0), PathStep::byKey("p")},
                      yaml::fromPlain(Json::parse("[9, 9, 1]"))));
  edit.changes.push_back(Change::remove("YAML/Map002.yaml",
                                        {PathStep::byKey("events"), PathStep::byKey("3"),
                                         PathStep::byKey("pages"), PathStep::at(1), PathStep::byKey("list")},
                                        0));
  ASSERT_TRUE(p.docs.apply(std::move(edit)).ok());
  Replacement r =
      replaceCommands(results, 355, Json::parse(R"(["x"])"), Engine::VxAce, p.documents(), "Replace");
  // Both results name a place that still exists, so the position alone isn't enough: the line must
  // still equal the one found. With nothing left to change, the edit and the list of files are
  // empty too.
  EXPECT_EQ(r.changed, 0u);
  EXPECT_TRUE(r.edit.changes.empty());
  EXPECT_TRUE(r.files.empty());
}

TEST(SearchReplace, AssetsChangeInEveryPlaceAndOnlyWhereTheValueIsStillTheOneFound) {
  for (bool exact : {false, true}) {
    SCOPED_TRACE(exact);
    // A fresh project for each pass, because applying the first replacement changes the documents.
    Project p = smallFiles();
    const SearchData data = p.data();
    auto results = findAsset(data, {}, "npc1", exact, englishTexts());
    Replacement r = replaceAssets(results, "npc1", "npc2", exact, p.documents(), "Replace");
    ASSERT_TRUE(p.docs.apply(std::move(r.edit)).ok());
    const SearchData after = p.data();
    if (exact) {
      EXPECT_EQ(r.changed, 2u);  // the route's npc1 and the graphic NPC1
      EXPECT_EQ(knownAssets(after, {}),
                (std::vector<std::string>{"Actor1", "Clouds", "npc10", "npc1_voice", "npc2", "Town"}));
    } else {
      // By containment npc10 becomes npc20 and npc1_voice becomes npc2_voice, while npc1 and NPC1
      // both become npc2. Four changes therefore leave three different names in the list below.
      EXPECT_EQ(r.changed, 4u);
      EXPECT_EQ(knownAssets(after, {}),
                (std::vector<std::string>{"Actor1", "Clouds", "npc2", "npc20", "npc2_voice", "Town"}));
    }
  }
  // A blank query changes nothing; a value changed since is left alone.
  Project p = smallFiles();
  auto results = findAsset(p.data(), {}, "town", false, englishTexts());
  EXPECT_EQ(replaceAssets(results, " ", "x", false, p.documents(), "Replace").changed, 0u);
  // Here the result is altered instead of the document: it claims Village where the map still says
  // Town. The mismatch is the same as when the file changed after the search, so the place is
  // skipped.
  results[0].asset.currentName = "Village";
  EXPECT_EQ(replaceAssets(results, "town", "x", false, p.documents(), "Replace").changed, 0u);
}

TEST(SearchReplace, TextsInMessagesAndChoicesAndFailuresPerFile) {
  Project p = smallFiles();
  p.store.files["YAML/Map003.yaml"] =
      "events:\n  1:\n    id: 1\n    name: Q\n    pages:\n    - list:\n      - {i: 0, c: 102, p: [[Old "
      "castle, "
      "Leave, castle gate], 1]}\n      - {i: 0, c: 0, p: []}\n";
  const SearchData data = p.data();
  auto results = findText(data, {}, {"castle", false, false}, englishTexts());
  // The three messages give one result each, and the choices give one for their whole command
  // although two of the three texts contain the word.
  ASSERT_EQ(results.size(), 4u);
  // Map 1's file is gone when the replacement runs: the others still change.
  p.docs.discard("YAML/Map001.yaml");
  p.store.files.erase("YAML/Map001.yaml");
  Replacement r = replaceTexts(results, {"castle", false, false}, "keep", p.documents(), "Replace");
  // Map 3 counts once although two of its choices change; the other two changes are in map 2 and
  // the common event.
  EXPECT_EQ(r.changed, 3u);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0], "Map001.yaml: No such file or directory");
  ASSERT_TRUE(p.docs.apply(std::move(r.edit)).ok());
  EXPECT_NE(p.text("YAML/Map003.yaml").find("Old keep"), std::string::npos);
  EXPECT_NE(p.text("YAML/Map003.yaml").find("keep gate"), std::string::npos);
  EXPECT_NE(p.text("YAML/CommonEvents.yaml").find("Welcome to the Old keep, traveller."), std::string::npos);
}

// A replacement on a real project packs into data Ruby reads with the engine's classes.
TEST_F(SearchFixtures, AReplacedCommandPacksWithTheEnginesClasses) {
  // The project is named here because this test takes no parameter, and GetParam may not be called
  // in it.
  const fs::path root = dir_ / "vxace-srpg";
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / "vxace-srpg", root, fs::copy_options::recursive);
  ASSERT_TRUE(convert::unpackProject(root).ok());
  // Writes to real files, unlike the store in memory above, because packing reads the project from
  // disk.
  class Disk : public FileStore {
   public:
    fs::path root;
    Result<std::string> read(const std::string& f) override { return slurp(root / f); }
    Status write(const std::string& f, std::string_view text) override {
      // The stream is a temporary, so it is flushed and closed at the end of this statement and
      // the file is complete when packing reads it.
      std::ofstream(root / f, std::ios::binary) << text;
      return {};
    }
  } disk;
  disk.root = root;
  ProjectDocuments docs(&disk, [](std::string_view f) { return emitOptionsForFile(f); });
  SearchData data(Engine::VxAce);
  data.put(*SearchData::readFile("YAML/CommonEvents.yaml", slurp(root / "YAML/CommonEvents.yaml")));
  auto results = findCommand(data, {}, 121, {}, englishTexts());
  ASSERT_FALSE(results.empty());
  Replacement r = replaceCommands(
      results, 241, Json::parse(R"([{"name": "Battle1", "volume": 90, "pitch": 100}])"), Engine::VxAce,
      [&](const std::string& f) { return docs.open(f); }, "Replace");
  EXPECT_EQ(r.changed, results.size());
  // The order matters: apply changes the open document, save writes it to disk, and packing then
  // reads it from there. Without the save the old commands would be packed.
  ASSERT_TRUE(docs.apply(std::move(r.edit)).ok());
  ASSERT_TRUE(docs.save("YAML/CommonEvents.yaml").ok());
  ASSERT_TRUE(convert::packProject(root, std::string("CommonEvents")).ok());
  // Prints, for each command 241, its class, the class of its first parameter and that parameter's
  // name, as Ruby sees them after loading the packed file.
  const std::string out = test_support::runRubyOnDataFile(dir_, R"RUBY(
map.compact.each do |ce|
  ce.instance_variable_get(:@list).each do |c|
    next unless c.instance_variable_get(:@code) == 241
    a = c.instance_variable_get(:@parameters)[0]
    puts "#{c.class} #{a.class} #{a.instance_variable_get(:@name)}"
  end
end
)RUBY",
                                                          root / "Data/CommonEvents.rvdata2");
  size_t replaced = 0;
  // Moving one character past each match is enough to make the next find go on to a later line.
  for (size_t at = 0; (at = out.find("RPG::EventCommand RPG::BGM Battle1\n", at)) != std::string::npos; ++at)
    ++replaced;
  EXPECT_EQ(replaced, results.size()) << out;
  // A record packed without a class would load as a plain Hash and print that as its class, so the
  // word must not appear.
  EXPECT_EQ(out.find("Hash"), std::string::npos) << out;
}

}  // namespace
}  // namespace tavrel::model
