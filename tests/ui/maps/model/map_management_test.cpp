// Whole maps: the next free id, the engines' empty maps, a map through the
// clipboard checked as hostile text, and shifting tiles and events.

#include "ui/maps/model/map_management.h"

#include <gtest/gtest.h>

#include "model/project_documents.h"
#include "ui/maps/model/tiles.h"
#include "yaml/plain.h"

namespace tavrel::ui::maps {
namespace {

using Json = nlohmann::ordered_json;

// The search begins at 1 and takes the lowest number not in use, so {2, 3} gives 1 and not 4.
TEST(MapManagement, TheNextFreeIdFillsTheFirstGap) {
  EXPECT_EQ(nextFreeMapId({}), 1);
  EXPECT_EQ(nextFreeMapId({1, 2, 3}), 4);
  EXPECT_EQ(nextFreeMapId({1, 2, 4, 5}), 3);
  EXPECT_EQ(nextFreeMapId({2, 3}), 1);
  // Ids below 1 do not count as taken or shift the start: with 1 in use, the answer is 2.
  EXPECT_EQ(nextFreeMapId({-4, 0, 1, 7}), 2);
}

// What the engines' editors give a new map: the fields each engine has, with
// their classes (XP audio is AudioFile; VX has no tileset; VX Ace 4 layers).
TEST(MapManagement, ANewMapHasTheEnginesFieldsAndClasses) {
  struct Case {
    rpg::Engine engine;
    const char* audioTag;
    int layers;
    // Fields that must be present and fields that must be absent for this engine. An empty hasNot
    // means that nothing is checked for absence.
    std::vector<std::string> has, hasNot;
  };
  for (const Case& c : std::vector<Case>{
           {rpg::Engine::Xp,
            "!ruby/object:RPG::AudioFile",
            3,
            {"tileset_id", "encounter_list"},
            {"parallax_name", "display_name", "note", "scroll_type", "disable_dashing"}},
           {rpg::Engine::Vx,
            "!ruby/object:RPG::BGM",
            3,
            {"parallax_name", "scroll_type", "disable_dashing"},
            {"tileset_id", "display_name", "note", "battleback1_name"}},
           {rpg::Engine::VxAce,
            "!ruby/object:RPG::BGM",
            4,
            {"tileset_id", "display_name", "note", "parallax_name", "specify_battleback"},
            {}},
       }) {
    SCOPED_TRACE(std::string(rpg::engineName(c.engine)));
    // The two different sizes, 7 and 5, would reveal a swap of width and height, both in the map's
    // own fields and in the decoded tile table.
    auto node = newMapNode(c.engine, 7, 5);
    EXPECT_EQ(node->tag(), "!ruby/object:RPG::Map");
    EXPECT_EQ(node->get("bgm")->tag(), c.audioTag);
    EXPECT_EQ(node->get("data")->tag(), "!ruby/object:Table");
    const Json plain = yaml::toPlain(*node);
    for (const std::string& key : c.has) EXPECT_TRUE(plain.contains(key)) << key;
    for (const std::string& key : c.hasNot) EXPECT_FALSE(plain.contains(key)) << key;
    EXPECT_EQ(plain["bgs"]["volume"], 80);
    EXPECT_EQ(plain["events"], Json::object());
    EXPECT_EQ(plain["width"], 7);
    EXPECT_EQ(plain["height"], 5);
    DecodeResult grid = decodeLayerGrid(plain["data"]);
    // The grid is dereferenced from here on, so a failed decode has to stop the test and show its
    // error.
    ASSERT_TRUE(grid.grid) << grid.error;
    EXPECT_EQ(grid.grid->width, 7);
    EXPECT_EQ(grid.grid->height, 5);
    EXPECT_EQ(grid.grid->layersCount, c.layers);
    // A new map is blank: each tile of each layer is 0.
    for (const auto& layer : grid.grid->layers)
      for (const auto& row : layer)
        for (int tile : row) EXPECT_EQ(tile, 0);
  }
}

// A map 2 wide and 1 high with three layers, so the table has 1 x 3 rows of two tiles. The events
// text goes in directly after the key: a block of events must begin with a line break, while
// inline text such as "[1, 2]" must not.
std::string mapText(const char* events = "{}") {
  return std::string(
             "--- !ruby/object:RPG::Map\ndata: !ruby/object:Table\n  x: 2\n  y: 1\n  z: 3\n  data:\n"
             "  - 0001 0002\n  - 0000 0000\n  - 0000 0000\nevents: ") +
         events + "\nheight: 1\nwidth: 2\n";
}

TEST(MapManagement, AMapComesBackFromTheClipboardOnlyWhenItIsAMapOfThisEngine) {
  // The round trip has to return the map text exactly as it went in, together with the name and
  // the number of events.
  const std::string good =
      mapClipboardText(rpg::Engine::VxAce, "Cave", mapText("\n  3: !ruby/object:RPG::Event\n    id: 3"));
  auto back = readClipboardMap(good, rpg::Engine::VxAce);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->name, "Cave");
  EXPECT_EQ(back->events, 1);
  EXPECT_EQ(back->text, mapText("\n  3: !ruby/object:RPG::Event\n    id: 3"));

  // Builds the clipboard JSON by hand so that a case can spoil one part and leave the others
  // valid. The name is a Json value so that a number can be passed. The case with invalid UTF-8 is
  // written out as a literal instead, because dump() throws on such a string.
  auto clip = [](const std::string& map, const char* engine = "vxace", Json name = "Cave") {
    return Json{{"format", "tavrel-map"}, {"engine", engine}, {"name", name}, {"map", map}}.dump();
  };
  // Each line refers eight times to the one before, so a holds 8 values, b 64, and h would expand
  // to 8^8, or 16777216, from a few hundred characters of text.
  const std::string bomb =
      "--- !ruby/object:RPG::Map\na: &a [x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a]\n"
      "c: &c [*b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c]\n"
      "e: &e [*d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, *e, *e, *e, *e, *e, *e]\n"
      "g: &g [*f, *f, *f, *f, *f, *f, *f, *f]\nh: [*g, *g, *g, *g, *g, *g, *g, *g]\n";
  struct Refused {
    const char* what;
    std::string text;
    // A part of the expected message. An empty string is found in any text, so that case only
    // requires a refusal.
    const char* error;
  };
  // The short table declares 9 rows on each of 3 layers, 27 in all, but holds one. The table with
  // a size beside it is complete in itself at 1 x 1 and is refused because width says 40. The last
  // case is a single byte past the limit.
  for (const Refused& r : std::vector<Refused>{
           {"plain text", "Cave", "no map"},
           {"JSON of another kind", Json{{"name", "x"}}.dump(), "no map"},
           {"not UTF-8", "{\"format\":\"tavrel-map\",\"engine\":\"vxace\",\"name\":\"\xff\",\"map\":\"\"}",
            "no map"},
           {"another engine's map", clip(mapText(), "xp"), "a map of xp"},
           {"a name as a number", clip(mapText(), "vxace", 12), "no map"},
           {"no map at the root", clip("--- !ruby/object:RPG::Event\nid: 1\n"), "not a map"},
           {"unparsable", clip("--- [unclosed\n"), "cannot be read"},
           {"no table", clip("--- !ruby/object:RPG::Map\nevents: {}\n"), "no tile table"},
           {"a table shorter than it says",
            clip("--- !ruby/object:RPG::Map\ndata: !ruby/object:Table\n  x: 2\n  y: 9\n  z: 3\n  data:\n  - "
                 "0000 0000\n"),
            "tile table"},
           {"a size beside the table",
            clip("--- !ruby/object:RPG::Map\ndata: !ruby/object:Table\n  x: 1\n  y: 1\n  z: 3\n  data:\n  - "
                 "'0000'\n"
                 "  - '0000'\n  - '0000'\nwidth: 40\n"),
            "does not match"},
           {"events that are no events", clip(mapText("[1, 2]")), "events"},
           {"an alias bomb", clip(bomb), ""},
           {"too large", std::string(kMaxClipboardMapBytes + 1, ' '), "too large"},
       }) {
    SCOPED_TRACE(r.what);
    auto result = readClipboardMap(r.text, rpg::Engine::VxAce);
    // Reading error() needs a failed result, so an accepted text ends the test here.
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find(r.error), std::string::npos) << result.error();
  }
}

// A 3 x 2 map with tiles 1..6 on layer 0 and events at (0, 0) and (2, 1).
const char* kShiftMap = R"(--- !ruby/object:RPG::Map
data: !ruby/object:Table
  x: 3
  y: 2
  z: 3
  data:
  - 0001 0002 0003
  - 0004 0005 0006
  - 0000 0000 0000
  - 0000 0000 0000
  - 0000 0000 0000
  - 0000 0000 0000
events:
  1: !ruby/object:RPG::Event
    id: 1
    x: 0
    y: 0
  2: !ruby/object:RPG::Event
    id: 2
    x: 2
    y: 1
)";

TEST(MapManagement, ShiftingMovesTilesAndEventsTogether) {
  // When wrapping, a position is taken modulo the map's size: with dx -1 and dy 1, the event at
  // (0, 0) goes to (2, 1) and the one at (2, 1) goes to (1, 0). When cropping, tiles pushed out
  // are lost and 0 fills the space, but events are held at the edge: one at x 2 moved right stays
  // at 2, and moving up by 5 puts both at y 0.
  struct Case {
    const char* what;
    int dx, dy;
    ShiftEdges edges;
    std::vector<std::string> rows;  // layer 0 after
    std::vector<int> places;        // x1, y1, x2, y2 after
  };
  for (const Case& c : std::vector<Case>{
           {"right, wrapping", 1, 0, ShiftEdges::Wrap, {"0003 0001 0002", "0006 0004 0005"}, {1, 0, 0, 1}},
           {"left and down, wrapping",
            -1,
            1,
            ShiftEdges::Wrap,
            {"0005 0006 0004", "0002 0003 0001"},
            {2, 1, 1, 0}},
           {"right, cropping", 1, 0, ShiftEdges::Crop, {"0000 0001 0002", "0000 0004 0005"}, {1, 0, 2, 1}},
           {"up past the edge, cropping",
            0,
            -5,
            ShiftEdges::Crop,
            {"0000 0000 0000", "0000 0000 0000"},
            {0, 0, 2, 0}},
           {"a whole turn, wrapping",
            3,
            2,
            ShiftEdges::Wrap,
            {"0001 0002 0003", "0004 0005 0006"},
            {0, 0, 2, 1}},
       }) {
    SCOPED_TRACE(c.what);
    // A new set of documents for each case, so that one shift does not start from the result of
    // another.
    model::ProjectDocuments docs(nullptr, {});
    auto parsed = model::ProjectDocuments::parse(kShiftMap);
    ASSERT_TRUE(parsed.ok());
    const yaml::YamlDocument& doc = docs.adopt("YAML/Map001.yaml", std::move(*parsed));
    // This only describes the shift as an edit. The document changes when docs applies it, under
    // the same path it was adopted with.
    auto edit = shiftMapEdit(doc, "YAML/Map001.yaml", c.dx, c.dy, c.edges);
    ASSERT_TRUE(edit.ok()) << edit.error();
    ASSERT_TRUE(docs.apply(std::move(*edit)).ok());
    const Json plain = yaml::toPlain(*docs.find("YAML/Map001.yaml"));
    EXPECT_EQ(plain["data"]["data"][0], c.rows[0]);
    EXPECT_EQ(plain["data"]["data"][1], c.rows[1]);
    // Rows are stored layer after layer, so with a height of 2 this index is the top row of layer
    // 1. It is blank before and after the shift.
    EXPECT_EQ(plain["data"]["data"][2], "0000 0000 0000");
    EXPECT_EQ((std::vector<int>{plain["events"]["1"]["x"], plain["events"]["1"]["y"],
                                plain["events"]["2"]["x"], plain["events"]["2"]["y"]}),
              c.places);
  }
  // No move, no change; no table, an error.
  model::ProjectDocuments docs(nullptr, {});
  auto text = model::ProjectDocuments::parse(kShiftMap);
  auto bareText = model::ProjectDocuments::parse("--- !ruby/object:RPG::Map\n");
  ASSERT_TRUE(text.ok() && bareText.ok());
  const auto& doc = docs.adopt("YAML/Map001.yaml", std::move(*text));
  // A shift by nothing succeeds with an empty list of changes, which a caller can tell apart from
  // the error below.
  EXPECT_TRUE(shiftMapEdit(doc, "YAML/Map001.yaml", 0, 0, ShiftEdges::Wrap)->changes.empty());
  const auto& bare = docs.adopt("YAML/Map002.yaml", std::move(*bareText));
  EXPECT_FALSE(shiftMapEdit(bare, "YAML/Map002.yaml", 1, 0, ShiftEdges::Wrap).ok());
}

// A step of the map tree holds the entries it changed and no others: applied
// to the open file, the changes give exactly the new tree, undo gives the old
// one back, and a file whose entries cannot be told apart by id is replaced whole.
std::string infosText(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Without entries, a bare "---" would parse as null and not as an empty mapping, so the braces
  // are needed.
  if (entries.empty()) return "--- {}\n";
  std::string text = "---\n";
  // The parent and order are the same in each entry, so two trees built here differ only in keys,
  // names and positions.
  for (const auto& [key, name] : entries)
    text += key + ": !ruby/object:RPG::MapInfo\n  name: " + name + "\n  parent_id: 0\n  order: 1\n";
  return text;
}

TEST(MapManagement, TreeChangesNameOnlyTheEntriesThatDiffer) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before, after;
    size_t changes;  // how many the step holds
    bool whole;      // one change of the whole root
  };
  const std::vector<std::pair<std::string, std::string>> three{{"1", "A"}, {"2", "B"}, {"3", "C"}};
  // An entry added in the middle counts as one change, and its neighbours are not rewritten.
  // Removing 2 and renaming 1 gives two changes. A new order of the same entries cannot be told
  // entry by entry, so the root is replaced once; the key "abc" forces the same even though only
  // entry 1 differs.
  for (const Case& c : std::vector<Case>{
           {"nothing changed", three, three, 0, false},
           {"one name", three, {{"1", "A"}, {"2", "Z"}, {"3", "C"}}, 1, false},
           {"one added between", three, {{"1", "A"}, {"4", "D"}, {"2", "B"}, {"3", "C"}}, 1, false},
           {"two added, first and last",
            three,
            {{"5", "E"}, {"1", "A"}, {"2", "B"}, {"3", "C"}, {"4", "D"}},
            2,
            false},
           {"one removed, one changed", three, {{"1", "Q"}, {"3", "C"}}, 2, false},
           {"all removed", three, {}, 3, false},
           {"reordered", three, {{"2", "B"}, {"1", "A"}, {"3", "C"}}, 1, true},
           {"a key that is no id", {{"1", "A"}, {"abc", "B"}}, {{"1", "Z"}, {"abc", "B"}}, 1, true},
       }) {
    SCOPED_TRACE(c.what);
    const std::string file = "YAML/MapInfos.yaml";
    model::ProjectDocuments docs(nullptr, {});
    auto before = model::ProjectDocuments::parse(infosText(c.before));
    auto after = model::ProjectDocuments::parse(infosText(c.after));
    ASSERT_TRUE(before.ok() && after.ok());
    const Json wanted = yaml::toPlain(*after);
    const yaml::YamlDocument& doc = docs.adopt(file, std::move(*before));
    // Must be taken before the edit is applied, since it is what undo has to bring back.
    const Json was = yaml::toPlain(doc);
    // The new root is passed as a clone, so the parsed document keeps its own.
    std::vector<model::Change> changes = mapInfosChanges(file, *doc.root(), after->root()->clone());
    ASSERT_EQ(changes.size(), c.changes);
    // A replacement with an empty path is aimed at the root itself, which marks a whole
    // replacement. With no changes the loop checks nothing.
    for (const model::Change& change : changes)
      EXPECT_EQ(change.kind == model::Change::Kind::Replace && change.path.empty(), c.whole);
    model::Edit edit;
    edit.changes = std::move(changes);
    ASSERT_TRUE(docs.apply(std::move(edit)).ok());
    EXPECT_EQ(yaml::toPlain(*docs.find(file)), wanted);
    EXPECT_EQ(yaml::toPlain(*docs.find(file)).dump(), wanted.dump());  // in the same order
    // The condition allows for the first case, whose edit holds no changes and may leave nothing
    // to undo. A single undo has to reverse the whole edit, even the one with three removals, and
    // restore the old order too.
    if (docs.canUndo()) {
      ASSERT_TRUE(docs.undo().ok());
      EXPECT_EQ(yaml::toPlain(*docs.find(file)).dump(), was.dump());
    }
  }
}

}  // namespace
}  // namespace tavrel::ui::maps
