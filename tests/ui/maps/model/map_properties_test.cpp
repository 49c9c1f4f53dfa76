// Map properties: the record's trims and clamps, the starting values, the
// parent and tileset choices, resizing the tile table, the events a shrink
// leaves outside, and the edit each engine's map document gets.
#include "ui/maps/model/map_properties.h"

#include <gtest/gtest.h>

#include "model/project_documents.h"
#include "yaml/plain.h"

namespace tavrel::ui::maps {
namespace {

using Json = nlohmann::ordered_json;

TEST(MapPropertiesRecord, TrimsAndClampsEveryField) {
  struct Case {
    const char* what;
    Json raw;  // merged over an otherwise empty record
    Json::json_pointer at;
    Json expected;
  };
  using P = Json::json_pointer;
  // Text that is no number as a whole, such as "12abc", or is not finite gives the field's
  // fallback: 1 for sizes, 0 for scroll speeds, 30 for steps. Readable numbers are clamped
  // instead, so 0 steps become 1, not 30. Decimals are cut, not rounded: "12.7" gives 12. A name
  // left empty by trimming becomes "Map" and the id in three digits.
  const std::vector<Case> cases = {
      {"width 0", {{"width", 0}}, P("/width"), 1},
      {"width 900", {{"width", 900}}, P("/width"), 500},
      {"width typed", {{"width", " 42 "}}, P("/width"), 42},
      {"width decimal", {{"width", "12.7"}}, P("/width"), 12},
      {"width letters", {{"width", "12abc"}}, P("/width"), 1},
      {"height empty", {{"height", ""}}, P("/height"), 1},
      {"height huge", {{"height", "99999999999999999999999"}}, P("/height"), 500},
      {"height not finite", {{"height", "inf"}}, P("/height"), 1},
      {"pitch 200", {{"bgm", {{"pitch", 200}}}}, P("/bgm/pitch"), 150},
      {"pitch 10", {{"bgs", {{"pitch", 10}}}}, P("/bgs/pitch"), 50},
      {"pitch missing", Json::object(), P("/bgm/pitch"), 100},
      {"volume -5", {{"bgm", {{"volume", -5}}}}, P("/bgm/volume"), 0},
      {"volume 101", {{"bgs", {{"volume", 101}}}}, P("/bgs/volume"), 100},
      {"audio name", {{"bgm", {{"name", "  Town1 "}}}}, P("/bgm/name"), "Town1"},
      {"speed 40", {{"parallax_sx", 40}}, P("/parallax_sx"), 32},
      {"speed -50", {{"parallax_sy", "-50"}}, P("/parallax_sy"), -32},
      {"speed invalid", {{"parallax_sx", "fast"}}, P("/parallax_sx"), 0},
      {"steps 0", {{"encounter_step", 0}}, P("/encounter_step"), 1},
      {"steps 1000", {{"encounter_step", 1000}}, P("/encounter_step"), 999},
      {"steps invalid", {{"encounter_step", "-"}}, P("/encounter_step"), 30},
      {"scroll type 9", {{"scroll_type", 9}}, P("/scroll_type"), 3},
      {"empty name", {{"name", "   "}}, P("/name"), "Map007"},
      {"name trimmed", {{"name", " Town "}}, P("/name"), "Town"},
      {"note trimmed", {{"note", "\n<tag>\n"}}, P("/note"), "<tag>"},
      {"parallax trimmed", {{"parallax_name", " Sky "}}, P("/parallax_name"), "Sky"},
      {"display name offered", {{"display_name", " Woods "}}, P("/display_name"), "Woods"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json out = normalizedProperties(7, c.raw);
    // Looking up a missing key in a const json object is undefined behaviour, so the test must
    // stop here if the field is absent.
    ASSERT_TRUE(out.contains(c.at));
    EXPECT_EQ(out[c.at], c.expected);
  }
  // Offered fields are handed on only when the dialog offered them.
  const Json plain = normalizedProperties(7, Json::object());
  EXPECT_FALSE(plain.contains("display_name"));
  EXPECT_FALSE(plain.contains("tileset_id"));
  // Once offered, an unreadable tileset id falls back to 1 rather than being dropped.
  EXPECT_EQ(normalizedProperties(7, {{"tileset_id", "x"}})["tileset_id"], 1);
}

TEST(MapPropertiesRecord, StartsFromTheMapWithFreshMapDefaults) {
  // The name and parent come from the map infos, everything else from the map document. An empty
  // document therefore shows the defaults while the name is still "Cave".
  const Json infos = {{"4", {{"name", "Cave"}, {"parent_id", 2}}}};
  const Json bare = startingProperties(4, Json::object(), infos);
  EXPECT_EQ(bare["name"], "Cave");
  EXPECT_EQ(bare["parent_id"], 2);
  EXPECT_EQ(bare["width"], 20);
  EXPECT_EQ(bare["height"], 15);
  EXPECT_EQ(bare["tileset_id"], 1);
  EXPECT_EQ(bare["parallax_show"], true);
  // Objects in ordered_json compare member by member in order, so this also fixes the order name,
  // volume, pitch.
  EXPECT_EQ(bare["bgm"], (Json{{"name", ""}, {"volume", 100}, {"pitch", 100}}));
  EXPECT_EQ(bare["encounter_step"], 30);

  const Json map = {{"width", 30},
                    {"height", 12},
                    {"parallax_show", false},
                    {"bgs", {{"name", "Rain"}, {"volume", 80}, {"pitch", 200}}}};
  const Json set = startingProperties(5, map, infos);
  EXPECT_EQ(set["name"], "Map005");  // no info of its own
  EXPECT_EQ(set["width"], 30);
  EXPECT_EQ(set["parallax_show"], false);
  // Shown as stored; the record made from it clamps.
  EXPECT_EQ(set["bgs"]["pitch"], 200);
  EXPECT_EQ(normalizedProperties(5, set)["bgs"]["pitch"], 150);

  // Sizes a hostile file may hold: not numbers, or beyond any map.
  EXPECT_EQ(mapSize({{"width", "wide"}, {"height", nullptr}}), (std::pair{20, 15}));
  // Converting a double beyond the range of int is undefined behaviour, so 1e12 must be limited to
  // 2147483647 first. Negative sizes become 0.
  EXPECT_EQ(mapSize({{"width", 1e12}, {"height", -3}}), (std::pair{2147483647, 0}));
}

TEST(MapPropertiesChoices, ParentsLeaveOutTheMapAndItsDescendantsAndKeepAMissingCurrent) {
  const std::vector<MapListEntry> maps = {{1, "World"}, {3, "Town"}, {5, "Field"}, {7, "Inn"}, {8, "Cellar"}};
  // Map 7 is a child of 3, and 8 is a child of 7. Offering either as a parent of 3 would close a
  // loop in the tree, so for 3 only 1 and 5 remain.
  const Json infos = {{"1", {{"parent_id", 0}}},
                      {"3", {{"parent_id", 1}}},
                      {"5", {{"parent_id", 1}}},
                      {"7", {{"parent_id", 3}}},
                      {"8", {{"parent_id", 7}}}};
  EXPECT_EQ(parentChoices(maps, 3, infos, 1),
            (std::vector<PropertyChoice>{{1, "World", false}, {5, "Field", false}}));
  // A parent that names no listed map stays, marked, instead of becoming another.
  EXPECT_EQ(parentChoices(maps, 5, infos, 42).back(), (PropertyChoice{42, "", true}));
  // The four choices are maps 1, 3, 7 and 8, so a parent of 0 does not add an entry marked as
  // missing.
  EXPECT_EQ(parentChoices(maps, 5, infos, 0).size(), 4u);  // the root is always there

  // The null at index 0 is skipped, while a tileset with an empty name is still offered.
  const Json tilesets = Json::parse(R"([null, {"id": 1, "name": "Field"}, {"id": 2, "name": ""}])");
  EXPECT_EQ(tilesetChoices(tilesets, 2), (std::vector<PropertyChoice>{{1, "Field", false}, {2, "", false}}));
  EXPECT_EQ(tilesetChoices(tilesets, 9).back(), (PropertyChoice{9, "", true}));
  // Without a tileset list there are no choices at all, not even a marked entry for the current
  // id.
  EXPECT_TRUE(tilesetChoices(Json(), 1).empty());
  EXPECT_EQ(choiceLabel(7, "Inn"), "#007: Inn");
  EXPECT_EQ(choiceLabel(1234, "Far"), "#1234: Far");
}

// Gives every cell a value that tells its layer, row and column: layer 1, row 1, column 2 holds
// 2000 + 10 + 2 + 1 = 2013. No value is 0, so a 0 in a resized grid must come from filling. Widths
// above 10 would make values repeat.
LayerGrid numbered(int width, int height, int layers) {
  LayerGrid g;
  g.width = width;
  g.height = height;
  g.layersCount = layers;
  for (int z = 0; z < layers; ++z) {
    LayerRows rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) rows[static_cast<size_t>(y)].push_back(1000 * (z + 1) + 10 * y + x + 1);
    g.layers.push_back(std::move(rows));
  }
  return g;
}

TEST(MapPropertiesResize, KeepsTheOverlapOfEveryLayerAndFillsTheRestWithZero) {
  const LayerGrid g = numbered(3, 2, 4);
  const LayerGrid shrunk = resizedLayerGrid(g, 2, 1);
  EXPECT_EQ(shrunk.width, 2);
  EXPECT_EQ(shrunk.height, 1);
  // The last layer is indexed below, so the count has to be right before going on.
  ASSERT_EQ(shrunk.layers.size(), 4u);
  EXPECT_EQ(shrunk.layers[0], (LayerRows{{1001, 1002}}));
  EXPECT_EQ(shrunk.layers[3], (LayerRows{{4001, 4002}}));

  const LayerGrid grown = resizedLayerGrid(g, 4, 3);
  EXPECT_EQ(grown.layersCount, 4);
  EXPECT_EQ(grown.layers[1], (LayerRows{{2001, 2002, 2003, 0}, {2011, 2012, 2013, 0}, {0, 0, 0, 0}}));
}

TEST(MapPropertiesResize, CountsTheEventsAShrinkLeavesOutside) {
  const Json events = Json::parse(R"({
    "1": {"x": 0, "y": 0}, "2": {"x": 9, "y": 9}, "3": {"x": 10, "y": 2},
    "4": {"x": 3, "y": 14}, "5": null, "6": {"name": "no place"}, "7": {"x": -1, "y": 0}})");
  // Events 3, 4 and 7 lie outside 10 x 10: column 10 is already past a width of 10, row 14 is past
  // the height, and column -1 is outside at any size. The null entry and the event without a place
  // are not counted.
  struct Case {
    int width, height, outside;
  };
  for (const Case& c : {Case{20, 15, 1}, Case{10, 10, 3}, Case{10, 15, 2}, Case{1, 1, 4}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(eventsOutside(events, c.width, c.height), c.outside);
  }
}

// The map document through the project's history, as the maps view applies it.
class MapPropertiesEditTest : public ::testing::Test {
 protected:
  // Has to run before the other helpers, which look the document up by kFile and use the result
  // without a check.
  const yaml::YamlDocument& open(const std::string& text) {
    auto doc = yaml::YamlDocument::parse(text);
    EXPECT_TRUE(doc.ok()) << doc.error();
    return docs_.adopt(kFile, std::move(*doc));
  }
  // Applies the edit for `values` (the starting record with `changes` merged in).
  size_t apply(rpg::Engine engine, const Json& changes) {
    const yaml::YamlDocument* doc = docs_.find(kFile);
    // The infos are null here, so the name and parent are only defaults; the other fields start
    // from what the document holds now.
    Json values = startingProperties(1, yaml::toPlain(*doc), Json());
    // A merge patch goes into nested objects, so changing only the name of "bgs" keeps its volume
    // and pitch.
    values.merge_patch(changes);
    auto edit = mapPropertiesEdit(*doc, kFile, engine, normalizedProperties(1, values));
    EXPECT_TRUE(edit.ok()) << edit.error();
    // The count is read before the edit is moved into apply. It is also the return value, which
    // tests use to see that nothing would be written.
    const size_t n = edit->changes.size();
    if (n) {
      Status s = docs_.apply(std::move(*edit));
      EXPECT_TRUE(s.ok()) << s.error();
    }
    return n;
  }
  Json plain() { return yaml::toPlain(*docs_.find(kFile)); }
  // Class tags are checked on the node, because the plain form holds only the values.
  const yaml::YamlNode* node(const char* key) { return docs_.find(kFile)->root()->get(key); }
  std::string text() { return docs_.find(kFile)->serialize(); }

  static constexpr const char* kFile = "YAML/Map001.yaml";
  model::ProjectDocuments docs_{nullptr, [](std::string_view) { return yaml::YamlEmitOptions{}; }};
};

const char* kXpMap = R"(--- !ruby/object:RPG::Map
tileset_id: 1
width: 3
height: 2
autoplay_bgm: false
bgm: !ruby/object:RPG::AudioFile
  name: ''
  volume: 100
  pitch: 100
encounter_step: 30
data: !ruby/object:Table
  x: 3
  y: 2
  z: 3
  data:
  - 0001 0002 0003
  - 0004 0005 0006
  - 0000 0000 0000
  - 0000 0000 0000
  - 0000 0000 0007
  - 0000 0000 0008
events: {}
)";

TEST_F(MapPropertiesEditTest, AnXpMapGetsOnlyTheFieldsXpMapsHave) {
  open(kXpMap);
  apply(rpg::Engine::Xp, {{"scroll_type", 3},
                          {"note", "tag"},
                          {"display_name", "Woods"},
                          {"disable_dashing", true},
                          {"parallax_name", "Sky"},
                          {"parallax_show", false},
                          {"encounter_step", 12},
                          {"autoplay_bgs", true},
                          {"bgs", {{"name", "Rain"}}}});
  const Json map = plain();
  for (const char* key :
       {"scroll_type", "note", "display_name", "disable_dashing", "parallax_name", "parallax_show"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(map.contains(key));
  }
  EXPECT_EQ(map["encounter_step"], 12);
  EXPECT_EQ(map["autoplay_bgs"], true);
  // XP's audio is one class; the new value goes after the field XP writes before it.
  EXPECT_EQ(node("bgs")->tag(), "!ruby/object:RPG::AudioFile");
  // Only the name was changed; volume and pitch come from the starting values.
  EXPECT_EQ(map["bgs"], (Json{{"name", "Rain"}, {"volume", 100}, {"pitch", 100}}));
  // Compares the text, since this is where the position and the class tag of the new fields show
  // together: after the whole "bgm" block, not at the end of the map.
  EXPECT_NE(text().find("bgm: !ruby/object:RPG::AudioFile\n  name: ''\n  volume: 100\n  pitch: 100\n"
                        "autoplay_bgs: true\nbgs: !ruby/object:RPG::AudioFile\n  name: Rain\n"),
            std::string::npos)
      << text();
}

// The pitch of 200 is out of range, "extra" is a key that the record does not know, and there is
// no "bgm". Each of these is used by a step of the test below.
const char* kAceMap = R"(--- !ruby/object:RPG::Map
display_name: ''
width: 3
height: 2
bgs: !ruby/object:RPG::AudioFile
  name: Wind
  volume: 80
  pitch: 200
  extra: kept
note: ''
events: {}
)";

TEST_F(MapPropertiesEditTest, AudioTakesTheEngineClassWhenNewAndKeepsItsOwnWhenWrittenBack) {
  open(kAceMap);
  // Nothing changed: no step.
  EXPECT_EQ(apply(rpg::Engine::VxAce, Json::object()), 1u);  // pitch 200 is clamped
  // The pitch was the only change, so fields that the map lacks, such as "encounter_step", are not
  // written merely because the record has a starting value for them.
  EXPECT_EQ(plain()["bgs"]["pitch"], 150);
  // The stored pitch now equals the clamped one, so saving the unchanged record again gives an
  // empty edit.
  EXPECT_EQ(apply(rpg::Engine::VxAce, Json::object()), 0u);

  apply(rpg::Engine::VxAce, {{"bgm", {{"name", "Town1"}, {"volume", 90}}}, {"bgs", {{"name", "Rain"}}}});
  EXPECT_EQ(node("bgm")->tag(), "!ruby/object:RPG::BGM");
  EXPECT_EQ(plain()["bgm"], (Json{{"name", "Town1"}, {"volume", 90}, {"pitch", 100}}));
  EXPECT_EQ(node("bgs")->tag(), "!ruby/object:RPG::AudioFile");  // its own class, not the engine's
  EXPECT_EQ(plain()["bgs"]["name"], "Rain");
  // Writing audio back updates its known fields in place and leaves other keys alone.
  EXPECT_EQ(plain()["bgs"]["extra"], "kept");

  // A VX map has no display name or note of its own, but this one has them.
  apply(rpg::Engine::Vx, {{"display_name", "Woods"}, {"note", "n"}, {"tileset_id", 4}});
  EXPECT_EQ(plain()["display_name"], "Woods");
  EXPECT_EQ(plain()["note"], "n");
  // A field foreign to the engine is written only if the document already has it; this map never
  // had a "tileset_id", so none is added.
  EXPECT_FALSE(plain().contains("tileset_id"));
}

TEST_F(MapPropertiesEditTest, ResizingChangesTheSizesAndTheTableInOneStep) {
  open(kXpMap);
  const std::string before = text();
  // The three changes are the width, the height and the table.
  EXPECT_EQ(apply(rpg::Engine::Xp, {{"width", 2}, {"height", 3}}), 3u);
  Json map = plain();
  EXPECT_EQ(map["width"], 2);
  EXPECT_EQ(map["height"], 3);
  EXPECT_EQ(node("data")->tag(), "!ruby/object:Table");
  EXPECT_EQ(map["data"]["x"], 2);
  EXPECT_EQ(map["data"]["y"], 3);
  EXPECT_EQ(map["data"]["z"], 3);
  // Each of the 3 layers now has 3 rows of 2 cells, which makes 9 lines. The lowest layer keeps 1
  // 2 and 4 5 and gains a row of zeros; 7 and 8 stood in the third column and are cut off.
  EXPECT_EQ(map["data"]["data"], Json::parse(R"(["0001 0002", "0004 0005", "0000 0000",
      "0000 0000", "0000 0000", "0000 0000", "0000 0000", "0000 0000", "0000 0000"])"));

  // A single undo brings back the exact text and leaves nothing more to undo, so the three changes
  // form one step and opening the document adds none.
  ASSERT_TRUE(docs_.undo().ok());
  EXPECT_EQ(text(), before);
  EXPECT_FALSE(docs_.canUndo());
}

TEST(MapPropertiesEdit, RefusesWhatIsNoMapOrATableItCannotRead) {
  const Json resize = normalizedProperties(1, {{"width", 2}, {"height", 1}});
  // The first document is a list instead of a map. The second is a map whose table claims -4
  // columns, which the resize to 2 x 1 would have to read.
  for (const char* text :
       {"--- [1, 2]\n",
        "--- !ruby/object:RPG::Map\nwidth: 1\nheight: 1\ndata: !ruby/object:Table\n  x: -4\n"
        "  y: 1\n  z: 3\n  data: []\n"}) {
    SCOPED_TRACE(text);
    auto doc = yaml::YamlDocument::parse(text);
    // Both texts are valid YAML, so the refusal below comes from mapPropertiesEdit and not from
    // the parser.
    ASSERT_TRUE(doc.ok());
    EXPECT_FALSE(mapPropertiesEdit(*doc, "YAML/Map001.yaml", rpg::Engine::VxAce, resize).ok());
  }
}

}  // namespace
}  // namespace tavrel::ui::maps
