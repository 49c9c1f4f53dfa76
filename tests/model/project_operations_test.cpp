// Operations of the YAML document layer: list files, field edits by id, widths
// per file, event nodes with their class tags (checked through the real packer),
// and the read-modify-write edits of System.yaml and CommonEvents.yaml.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/marshal/document.h"
#include "convert/marshal/reader.h"
#include "model/document_layout.h"
#include "model/event_node.h"
#include "model/list_document.h"
#include "model/map_infos.h"
#include "model/system_names.h"
#include "tests/support/ruby_marshal.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::model;
using namespace tavrel::yaml;
using nlohmann::ordered_json;

// Exercises the YAML layer of an RPG Maker project: reading list files, editing fields by id,
// building tagged event nodes, and rewriting MapInfos, System and CommonEvents. Most tests parse a
// short text, apply one operation and compare the serialized text, so tags, key order, comments
// and untouched lines count as much as values. The PackedEvents tests go further: they unpack a
// fixture project, insert a node into its YAML, pack it and inspect the Marshal data, once through
// Ruby itself. The System and CommonEvents tests run on an in-memory file store, where they can
// count writes and force failures.
YamlDocument parseOk(std::string text) {
  auto r = YamlDocument::parse(std::move(text));
  // Only the EXPECT form works here, because a failing ASSERT does a bare return and this function
  // returns a value. The error text is evaluated only when the check fails.
  EXPECT_TRUE(r.ok()) << r.error();
  // After a failed parse the caller goes on with an empty document, so the failure already
  // recorded above is the one to read first.
  return r ? std::move(*r) : YamlDocument();
}

class MemoryFiles : public model::FileStore {
 public:
  std::map<std::string, std::string> files;
  // Paths of the successful writes, in order. An empty list proves that an operation never wrote,
  // which comparing contents cannot show when the same text is written again.
  std::vector<std::string> writes;
  // Makes each later write fail while reads go on working, so an edit can get as far as its save
  // and fail there.
  bool failWrites = false;

  Result<std::string> read(const std::string& path) override {
    auto it = files.find(path);
    // An absent path is an error and not an empty file. The tests for a missing System.yaml depend
    // on that difference.
    if (it == files.end()) return fail("Failed to read " + path + ": No such file or directory");
    return it->second;
  }
  Status write(const std::string& path, std::string_view content) override {
    // Returns before anything is recorded, so a failed write leaves both the stored text and the
    // write log as they were.
    if (failWrites) return fail("Failed to write " + path + ": No space left on device");
    writes.push_back(path);
    // Copies the bytes, since the view may refer to a buffer that ends with the call.
    files[path] = std::string(content);
    return {};
  }
};

// The project opened anew: its documents read the files as they stand.
std::unique_ptr<model::ProjectDocuments> fresh(MemoryFiles& files) {
  // The documents keep a pointer to the store, so the store must outlive them. In a call such as
  // renameSwitch(*fresh(files), ...) the object dies at the end of the statement, so the next step
  // can only see what was really written to the store.
  return std::make_unique<model::ProjectDocuments>(&files, emitOptionsForFile);
}

// --- List files --------------------------------------------------------------

const char* kItems =
    "- null\n"
    "- !ruby/object:RPG::Item\n"
    "  id: 1\n"
    "  name: Potion\n"
    "  price: 50\n"
    "- 7\n"
    "- !ruby/object:RPG::Item\n"
    "  id: 2\n"
    "  name: Ether\n"
    "  price: 120\n";

// Entries hold only the mappings, so their index is neither the position in the file nor the id:
// the null and the 7 are skipped, and the item with id 2 is entry 1 although it stands at position
// 3.
TEST(YamlListDocument, EntriesAreTheMappingsOfTheTopSequence) {
  auto list = parseListDocument(kItems);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->entries.size(), 2u);
  // The plain form has no class tags, and ordered_json compares keys in order, so this also fixes
  // the order id, name, price.
  EXPECT_EQ(list->entries[0], ordered_json::parse(R"({"id": 1, "name": "Potion", "price": 50})"));
  EXPECT_EQ(list->entries[1]["name"], "Ether");

  // A top-level mapping is no error. It gives zero entries, and the document stays available to
  // the caller.
  auto mapping = parseListDocument("a: 1\nb: 2\n");
  ASSERT_TRUE(mapping.ok());
  EXPECT_TRUE(mapping->entries.empty());
  EXPECT_NE(mapping->document.root(), nullptr);

  // Broken YAML must come back as a failure, so that it can't be taken for a file with no entries.
  EXPECT_FALSE(parseListDocument("- id: 1\n  name: [unclosed\n").ok());
}

TEST(YamlListDocument, SetFieldsByIdChangesOnlyTheMatchingEntry) {
  auto list = parseListDocument(kItems);
  ASSERT_TRUE(list.ok());
  YamlDocument& doc = list->document;
  // The id inside the fields is ignored: the entry found by id 2 keeps it although 99 is passed.
  // The existing price is replaced where it stands, and the unknown key note goes to the end of
  // the mapping.
  EXPECT_TRUE(setFieldsById(doc, 2, ordered_json::parse(R"({"id": 99, "price": 125, "note": "new"})")));
  // Comparing the whole text shows that the tags, the null, the stray 7 and the other item come
  // through untouched.
  EXPECT_EQ(serializeDocument(doc),
            "- null\n"
            "- !ruby/object:RPG::Item\n"
            "  id: 1\n"
            "  name: Potion\n"
            "  price: 50\n"
            "- 7\n"
            "- !ruby/object:RPG::Item\n"
            "  id: 2\n"
            "  name: Ether\n"
            "  price: 125\n"
            "  note: new\n");
}

TEST(YamlListDocument, SetFieldsOnAnUnknownIdOrANonListChangesNothing) {
  auto list = parseListDocument(kItems);
  ASSERT_TRUE(list.ok());
  EXPECT_FALSE(setFieldsById(list->document, 3, ordered_json::parse(R"({"name": "X"})")));
  // The flag is checked as well as the text, because a document marked as modified could be saved
  // or reported as changed with identical content.
  EXPECT_FALSE(list->document.modified());
  EXPECT_EQ(serializeDocument(list->document), kItems);

  // The id matches here, but the top node is a mapping and not a sequence, so the edit is refused.
  YamlDocument map = parseOk("id: 1\nname: A\n");
  EXPECT_FALSE(setFieldsById(map, 1, ordered_json::parse(R"({"name": "B"})")));
  EXPECT_EQ(serializeDocument(map), "id: 1\nname: A\n");
}

TEST(YamlListDocument, ObjectsRebuiltFromPlainFieldsKeepTheirClass) {
  // A form hands back a whole list of sub-objects as plain values: existing
  // objects keep their tags and text, an added one takes the class of its siblings.
  const std::string text =
      "- null\n"
      "- !ruby/object:RPG::Class\n"
      "  id: 1\n"
      "  learnings:\n"
      "  - !ruby/object:RPG::Class::Learning\n"
      "    level: 1\n"
      "    skill_id: 3\n";
  auto list = parseListDocument(text);
  ASSERT_TRUE(list.ok());
  ordered_json learnings = list->entries[0]["learnings"];
  // The added object has no tag, because plain values can't carry one. The expected text shows it
  // tagged like the learning already in the list.
  learnings.push_back(ordered_json::parse(R"({"level": 5, "skill_id": 9})"));
  ASSERT_TRUE(setFieldsById(list->document, 1, ordered_json{{"learnings", learnings}}));
  // The original text must reappear as an exact prefix: the first learning is equal to its plain
  // form and is therefore not rewritten, and only three lines follow it.
  EXPECT_EQ(serializeDocument(list->document), text +
                                                   "  - !ruby/object:RPG::Class::Learning\n"
                                                   "    level: 5\n"
                                                   "    skill_id: 9\n");
}

TEST(YamlListDocument, WidthsPerFile) {
  struct Case {
    const char* name;
    bool folded;
  };
  // Map files, recognised by digits after Map, and MapInfos are not folded. Maps.yaml looks
  // similar but has neither digits nor that exact name, so it folds like the other files. A
  // directory in front of the name makes no difference.
  for (const Case& c :
       {Case{"YAML/Map001.yaml", false}, Case{"Map1234.yaml", false}, Case{"YAML/MapInfos.yaml", false},
        Case{"YAML/Items.yaml", true}, Case{"System.yaml", true}, Case{"CommonEvents.yaml", true},
        Case{"YAML/Maps.yaml", true}}) {
    SCOPED_TRACE(c.name);
    YamlEmitOptions o = emitOptionsForFile(c.name);
    // A width of 0 stands for no folding, and the minimum content width goes to 0 together with
    // it. Folded files use 80 and 20.
    EXPECT_EQ(o.lineWidth, c.folded ? 80 : 0);
    EXPECT_EQ(o.minContentWidth, c.folded ? 20 : 0);
  }
}

// --- Event nodes ----------------------------------------------------------------

const YamlNode* at(const YamlNode* n, std::initializer_list<std::string_view> path) {
  // Walks one step at a time: in a sequence the step is read as a decimal index, otherwise it is
  // looked up as a key. The result points into the tree, so it is valid only as long as the root
  // node lives.
  for (std::string_view step : path) {
    // A step that found nothing ends the walk here, so a path may run past a missing node and
    // simply gives null.
    if (!n) return nullptr;
    if (n->isSequence()) {
      size_t i = std::stoul(std::string(step));
      // An index past the end gives null in place of an out-of-range access.
      n = i < n->size() ? n->item(i) : nullptr;
    } else {
      n = n->get(step);
    }
  }
  return n;
}

std::string tagAt(const YamlNode* n, std::initializer_list<std::string_view> path) {
  const YamlNode* t = at(n, path);
  // A missing node must not look like an untagged one, whose tag is the empty string. The marker
  // makes a wrong path visible in the failure message.
  return t ? t->tag() : "<missing>";
}

// Builds a plain event with one page around the given commands. The page has no graphic on
// purpose, since several tests check that toEventNode supplies one.
ordered_json eventWithCommands(const ordered_json& commands) {
  ordered_json event = {{"id", 3}, {"name", "EV003"}, {"x", 1}, {"y", 2}};
  ordered_json page = {
      {"condition", {{"switch1_valid", false}}},
      {"move_route",
       {{"repeat", true},
        {"list", ordered_json::array({{{"code", 0}, {"parameters", ordered_json::array()}}})}}},
      {"list", commands}};
  event["pages"] = ordered_json::array({page});
  return event;
}

TEST(YamlEventNode, EventPagesAndTheirPartsAreTagged) {
  YamlDocument doc;
  // An empty command list is enough here, since this test looks only at the parts of the page
  // around it.
  auto node = toEventNode(doc, eventWithCommands(ordered_json::array()), "vxace");
  EXPECT_EQ(node->tag(), "!ruby/object:RPG::Event");
  EXPECT_EQ(tagAt(node.get(), {"pages", "0"}), "!ruby/object:RPG::Event::Page");
  EXPECT_EQ(tagAt(node.get(), {"pages", "0", "condition"}), "!ruby/object:RPG::Event::Page::Condition");
  EXPECT_EQ(tagAt(node.get(), {"pages", "0", "move_route"}), "!ruby/object:RPG::MoveRoute");
  EXPECT_EQ(tagAt(node.get(), {"pages", "0", "move_route", "list", "0"}), "!ruby/object:RPG::MoveCommand");
  // No graphic: the default one, with all five keys.
  const YamlNode* graphic = at(node.get(), {"pages", "0", "graphic"});
  ASSERT_NE(graphic, nullptr);
  EXPECT_EQ(graphic->tag(), "!ruby/object:RPG::Event::Page::Graphic");
  EXPECT_EQ(toPlain(*graphic),
            ordered_json::parse(
                R"({"tile_id":0,"character_name":"","character_index":0,"direction":2,"pattern":0})"));
}

TEST(YamlEventNode, MissingOrNullGraphicKeysGetDefaults) {
  ordered_json event = eventWithCommands(ordered_json::array());
  // Mixes the three cases: two keys with values, one key that is null, and two that are absent.
  event["pages"][0]["graphic"] = {{"character_name", "Actor1"}, {"direction", nullptr}, {"pattern", 1}};
  YamlDocument doc;
  auto node = toEventNode(doc, event, "vx");
  // The comparison depends on key order. The given keys keep their places, with the null direction
  // turned into 2 where it stood, and the missing tile_id and character_index follow at the end.
  EXPECT_EQ(toPlain(*at(node.get(), {"pages", "0", "graphic"})),
            ordered_json::parse(
                R"({"character_name":"Actor1","direction":2,"pattern":1,"tile_id":0,"character_index":0})"));

  // A graphic that is null as a whole is treated like one that is absent and becomes the full
  // default with five keys.
  event["pages"][0]["graphic"] = nullptr;
  auto again = toEventNode(doc, event, "vx");
  EXPECT_EQ(tagAt(again.get(), {"pages", "0", "graphic"}), "!ruby/object:RPG::Event::Page::Graphic");
  EXPECT_EQ(at(again.get(), {"pages", "0", "graphic"})->size(), 5u);
}

// One table row is one command for one engine, with the tag expected on each parameter. The same
// code can mean different things: 205 carries a move route in VX and VX Ace, but a tone and a
// duration in XP, where the route has code 209.
TEST(YamlEventNode, CommandParametersAreTaggedByCodeThenByKeys) {
  const ordered_json tone = {{"red", -68.0}, {"green", -68.0}, {"blue", 0.0}, {"gray", 0.0}};
  const ordered_json color = {{"red", 255.0}, {"green", 255.0}, {"blue", 255.0}, {"alpha", 170.0}};
  // The same plain audio object serves for BGM, BGS, ME and SE. Its keys can't tell them apart, so
  // only the command code can choose the class.
  const ordered_json audio = {{"name", "Town"}, {"volume", 100}, {"pitch", 100}};
  const ordered_json route = {
      {"repeat", false},
      {"list", ordered_json::array({{{"code", 1}, {"parameters", ordered_json::array()}}})}};
  const ordered_json step = {{"code", 14}, {"parameters", ordered_json::array({1, 2})}};
  struct Case {
    const char* engine;
    int code;
    ordered_json params;
    std::vector<std::string> tags;  // expected tag per parameter ("" = none)
  };
  // The rows with empty tags matter as much as the others: a step under the wrong engine's code,
  // or red, green and blue without gray or alpha, must stay untagged and not be guessed.
  const std::vector<Case> cases = {
      {"vxace", 223, {tone, 60, true}, {"!ruby/object:Tone", "", ""}},
      {"vxace", 224, {tone, 60, true}, {"!ruby/object:Color", "", ""}},  // the code wins over the keys
      {"vxace", 234, {1, tone, 20}, {"", "!ruby/object:Tone", ""}},
      {"vxace", 241, {audio}, {"!ruby/object:RPG::BGM"}},
      {"vxace", 132, {audio}, {"!ruby/object:RPG::BGM"}},
      {"vxace", 245, {audio}, {"!ruby/object:RPG::BGS"}},
      {"vxace", 249, {audio}, {"!ruby/object:RPG::ME"}},
      {"vxace", 133, {audio}, {"!ruby/object:RPG::ME"}},
      {"vxace", 250, {audio}, {"!ruby/object:RPG::SE"}},
      {"vxace", 139, {1, audio}, {"", "!ruby/object:RPG::BGM"}},
      {"vxace", 205, {-1, route}, {"", "!ruby/object:RPG::MoveRoute"}},
      {"vxace", 505, {step}, {"!ruby/object:RPG::MoveCommand"}},
      {"vx", 205, {0, route}, {"", "!ruby/object:RPG::MoveRoute"}},
      {"xp", 209, {0, route}, {"", "!ruby/object:RPG::MoveRoute"}},
      {"xp", 509, {step}, {"!ruby/object:RPG::MoveCommand"}},
      // XP 205 is "Change Fog Tone": a tone and a plain duration.
      {"xp", 205, {tone, 20}, {"!ruby/object:Tone", ""}},
      {"xp", 505, {step}, {""}},
      {"vxace", 509, {step}, {""}},
      // Tagged by keys where the code says nothing, by the rule pack follows:
      // red, green and blue, with gray for a Tone or alpha (a) for a Color.
      {"vxace",
       355,
       {color,
        tone,
        {{"r", 1}, {"g", 2}, {"b", 3}, {"a", 4}},
        {{"red", 1}, {"green", 2}, {"blue", 3}},
        {{"gray", 1}},
        {{"red", 1}}},
       {"!ruby/object:Color", "!ruby/object:Tone", "!ruby/object:Color", "", "", ""}},
      // XP's audio is one class.
      {"xp", 241, {audio}, {"!ruby/object:RPG::AudioFile"}},
      {"xp", 250, {audio}, {"!ruby/object:RPG::AudioFile"}},
      {"vx", 139, {1, audio}, {"", "!ruby/object:RPG::BGM"}},
      {"xp", 139, {1, audio}, {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + " " + std::to_string(c.code));
    // Uses the short keys c, i and p. The long names code, indent and parameters have a test of
    // their own.
    ordered_json cmd = {{"c", c.code}, {"i", 0}, {"p", c.params}};
    YamlDocument doc;
    auto node = toEventNode(doc, eventWithCommands(ordered_json::array({cmd})), c.engine);
    const YamlNode* command = at(node.get(), {"pages", "0", "list", "0"});
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->tag(), "!ruby/object:RPG::EventCommand");
    const YamlNode* params = command->get("p");
    // Must be an ASSERT, because the loop below reads one parameter for each expected tag and
    // would run past the end of a shorter list.
    ASSERT_EQ(params->size(), c.tags.size());
    for (size_t i = 0; i < c.tags.size(); ++i)
      EXPECT_EQ(params->item(i)->tag(), c.tags[i]) << "parameter " << i;
    // A route is tagged inside too: the steps in its list need their own class, not only the route
    // object.
    if (c.tags.size() > 1 && c.tags[1] == "!ruby/object:RPG::MoveRoute") {
      EXPECT_EQ(tagAt(params->item(1), {"list", "0"}), "!ruby/object:RPG::MoveCommand");
    }
    if (c.engine == std::string("xp") && c.code == 205) {
      // The duration of the XP tone command must stay the integer 20 and not be treated as a route
      // because of its code.
      EXPECT_EQ(params->item(1)->asInt(), 20);
    }
  }
}

TEST(YamlEventNode, LongKeyNamesAreReadToo) {
  ordered_json cmd = {{"code", 223},
                      {"indent", 0},
                      {"parameters", {{{"red", 0.0}, {"green", 0.0}, {"blue", 0.0}, {"gray", 0.0}}, 1}}};
  YamlDocument doc;
  auto node = toEventNode(doc, eventWithCommands(ordered_json::array({cmd})), "vxace");
  // The path uses parameters, so the long names are not only understood but also kept in the node
  // that is built.
  EXPECT_EQ(tagAt(node.get(), {"pages", "0", "list", "0", "parameters", "0"}), "!ruby/object:Tone");
}

// Guards against noise in the saved file: an event that went through plain values and back must
// not touch lines the user did not change.
TEST(YamlEventNode, RebuildingAnUnchangedEventKeepsTheMapFile) {
  const std::string text =
      "events:\n"
      "  1: !ruby/object:RPG::Event\n"
      "    id: 1\n"
      "    name: EV001\n"
      "    pages:\n"
      "    - !ruby/object:RPG::Event::Page\n"
      "      graphic: !ruby/object:RPG::Event::Page::Graphic\n"
      "        tile_id: 0\n"
      "        character_name: ''\n"
      "        character_index: 0\n"
      "        direction: 2\n"
      "        pattern: 0\n"
      "      list:\n"
      "      - !ruby/object:RPG::EventCommand\n"
      "        c: 0\n"
      "        i: 0\n"
      "        p: []\n";
  YamlDocument doc = parseOk(text);
  YamlNode* events = doc.root()->get("events");
  // The plain copy loses the class tags, so the rebuild has to restore them exactly for the event
  // to count as unchanged.
  ordered_json plain = toPlain(*events->getId(1));
  events->setId(1, toEventNode(doc, plain, "vxace"));
  // setId with an equal event must leave the document unmodified. Otherwise opening and confirming
  // an event without a change would mark the map as edited.
  EXPECT_FALSE(doc.modified());
  plain["name"] = "Door";
  events->setId(1, toEventNode(doc, plain, "vxace"));
  // The expected text is the original cut around its name line, with the new name between the
  // parts. The empty character_name and the empty parameter list must therefore keep their
  // notation.
  EXPECT_EQ(serializeDocument(doc, "Map001.yaml"), text.substr(0, text.find("    name: EV001\n")) +
                                                       "    name: Door\n" +
                                                       text.substr(text.find("    pages:\n")));
}

// Events written by toEventNode, packed by the converter, read back as Marshal.
class PackedEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in the buffer it is given, which is why the template
    // is a local string that can be changed.
    std::string tmpl = (fs::temp_directory_path() / "tavrel-yamlops-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override {
    // The overload with an error code doesn't throw, so a failed cleanup can't turn a passing test
    // into a failing one.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Copies a fixture, unpacks it, puts `event` in Map001 as event 999, packs Map001.
  // Returns the packed event's node in `doc`.
  uint32_t packEvent(const char* project, const char* engine, const ordered_json& event,
                     convert::marshal::MarshalDocument& doc, std::string& ext) {
    // The directory is named after the project, so one test can pack several fixtures side by side
    // in its temporary directory.
    fs::path root = dir_ / project;
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / project, root, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root);
    EXPECT_TRUE(unpacked.ok()) << unpacked.error();
    std::ifstream in(root / "YAML" / "Map001.yaml", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    YamlDocument map = parseOk(ss.str());
    YamlNode* events = map.root()->get("events");
    EXPECT_NE(events, nullptr);
    // The check above only records a failure and goes on, so the null must be caught here before
    // it is used.
    if (!events) return convert::marshal::kNone;
    // The key 999 belongs to the events mapping and is separate from the id field inside the
    // event. Callers set that field to 999 as well, so that the two agree.
    events->setId(999, toEventNode(map, event, engine));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. The packer reads it on the next line, so a stream kept open here could leave it a
    // partial file.
    std::ofstream(root / "YAML" / "Map001.yaml", std::ios::binary) << serializeDocument(map, "Map001.yaml");
    auto packed = convert::packProject(root, std::string("Map001"));
    EXPECT_TRUE(packed.ok()) << packed.error();
    // Each engine has its own data extension. It is handed back to the caller because the Ruby
    // test opens the same packed file by name.
    ext = std::string(engine) == "xp" ? "rxdata" : std::string(engine) == "vx" ? "rvdata" : "rvdata2";
    std::ifstream data(root / "Data" / ("Map001." + ext), std::ios::binary);
    std::stringstream bytes;
    bytes << data.rdbuf();
    auto loaded = convert::marshal::load(bytes.str());
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    if (!loaded) return convert::marshal::kNone;
    // The returned value is a node index and means something only together with this document, so
    // the document is moved out to the caller too.
    doc = std::move(*loaded);
    uint32_t rootNode = doc.root();
    uint32_t eventsNode = member(doc, rootNode, "@events");
    if (eventsNode == convert::marshal::kNone) return eventsNode;
    auto kids = doc.children(eventsNode);
    // The children of a Marshal hash alternate between key and value, so the loop takes two at a
    // time and returns the node after the key 999. The i + 1 bound keeps the value index in range.
    for (size_t i = 0; i + 1 < kids.size(); i += 2)
      if (doc.node(kids[i]).kind == convert::marshal::Kind::Fixnum && doc.fixnum(kids[i]) == 999)
        return kids[i + 1];
    ADD_FAILURE() << "event 999 not packed";
    return convert::marshal::kNone;
  }

  static uint32_t member(const convert::marshal::MarshalDocument& doc, uint32_t node, std::string_view name) {
    // Passes a missing node through, so that lookups can be chained and only the final result
    // needs a check.
    if (node == convert::marshal::kNone) return node;
    for (const auto& m : doc.members(node))
      if (doc.symbol(m.symbol) == name) return m.node;
    return convert::marshal::kNone;
  }

  fs::path dir_;
};

// The two codes are parameters because the route command and its step rows are 209 and 509 in XP
// but 205 and 505 in VX and VX Ace. The order of the commands is fixed, as expectEngineClasses
// addresses them by position.
ordered_json richEvent(int moveRouteCode, int stepCode) {
  const ordered_json route = {
      {"repeat", false},
      {"skippable", false},
      {"wait", true},
      {"list", ordered_json::array({{{"code", 0}, {"parameters", ordered_json::array()}}})}};
  ordered_json commands = ordered_json::array({
      {{"c", 223},
       {"i", 0},
       {"p", {{{"red", -68.0}, {"green", -68.0}, {"blue", 0.0}, {"gray", 0.0}}, 60, true}}},
      {{"c", 241}, {"i", 0}, {"p", {{{"name", "Town"}, {"volume", 100}, {"pitch", 100}}}}},
      {{"c", moveRouteCode}, {"i", 0}, {"p", {-1, route}}},
      {{"c", stepCode}, {"i", 0}, {"p", {{{"code", 14}, {"parameters", {1, 0}}}}}},
      {{"c", 0}, {"i", 0}, {"p", ordered_json::array()}},
  });
  ordered_json event = eventWithCommands(commands);
  // Replaces the id 3 from the helper, so that the field matches the key under which packEvent
  // stores the event.
  event["id"] = 999;
  return event;
}

// Walks from the event down to single parameters and compares class names. The BGM class is passed
// in because XP has one audio class for all sounds while the later engines have a class for each
// kind.
void expectEngineClasses(const convert::marshal::MarshalDocument& doc, uint32_t event, std::string_view bgm) {
  using convert::marshal::kNone;
  auto member = [&](uint32_t n, std::string_view name) {
    if (n == kNone) return kNone;
    for (const auto& m : doc.members(n))
      if (doc.symbol(m.symbol) == name) return m.node;
    return kNone;
  };
  auto item = [&](uint32_t n, size_t i) {
    if (n == kNone) return kNone;
    auto kids = doc.children(n);
    return i < kids.size() ? kids[i] : kNone;
  };
  auto cls = [&](uint32_t n) { return n == kNone ? std::string("<none>") : std::string(doc.className(n)); };
  // Ends only this function when the event is missing. The calling test runs on, but the fatal
  // failure is recorded.
  ASSERT_NE(event, kNone);
  EXPECT_EQ(cls(event), "RPG::Event");
  uint32_t page = item(member(event, "@pages"), 0);
  EXPECT_EQ(cls(page), "RPG::Event::Page");
  EXPECT_EQ(cls(member(page, "@graphic")), "RPG::Event::Page::Graphic");
  EXPECT_EQ(cls(member(page, "@condition")), "RPG::Event::Page::Condition");
  EXPECT_EQ(cls(member(page, "@move_route")), "RPG::MoveRoute");
  uint32_t list = member(page, "@list");
  // Takes the position of the command and then that of the parameter: param(2, 1) is the route,
  // the second parameter of the third command.
  auto param = [&](size_t cmd, size_t p) { return item(member(item(list, cmd), "@parameters"), p); };
  EXPECT_EQ(cls(item(list, 0)), "RPG::EventCommand");
  EXPECT_EQ(cls(param(0, 0)), "Tone");
  // The class name alone isn't enough. A Tone has to be stored as user-defined data, which Ruby
  // hands to the class's own _load, and not as an object with instance variables.
  EXPECT_TRUE(doc.node(param(0, 0)).flags & convert::marshal::flag::UserDefined);
  EXPECT_EQ(cls(param(1, 0)), bgm);
  EXPECT_EQ(cls(param(2, 1)), "RPG::MoveRoute");
  EXPECT_EQ(cls(item(member(param(2, 1), "@list"), 0)), "RPG::MoveCommand");
  EXPECT_EQ(cls(param(3, 0)), "RPG::MoveCommand");
}

TEST_F(PackedEvents, VxAceEventsPackIntoTheEngineClasses) {
  convert::marshal::MarshalDocument doc;
  std::string ext;
  uint32_t event = packEvent("vxace-srpg", "vxace", richEvent(205, 505), doc, ext);
  expectEngineClasses(doc, event, "RPG::BGM");
}

TEST_F(PackedEvents, XpEventsPackIntoTheEngineClasses) {
  convert::marshal::MarshalDocument doc;
  std::string ext;
  // Same event as for VX Ace except for the two route codes, so a difference in the classes comes
  // from the engine argument.
  uint32_t event = packEvent("xp-pancake", "xp", richEvent(209, 509), doc, ext);
  expectEngineClasses(doc, event, "RPG::AudioFile");
}

// --- MapInfos.yaml ----------------------------------------------------------------

const char* kMapInfos =
    "1: !ruby/object:RPG::MapInfo\n  name: Town\n  parent_id: 0\n  order: 1\n  expanded: false\n"
    "  scroll_x: 0\n  scroll_y: 0\n"
    "'3': !ruby/object:RPG::MapInfo\n  name: Cave\n  parent_id: 1\n  order: 2\n  expanded: true\n"
    "  scroll_x: 8\n  scroll_y: 4\n";

TEST(YamlMapInfos, AnExistingEntryGetsTheFieldInPlace) {
  YamlDocument doc = parseOk(kMapInfos);
  ASSERT_TRUE(upsertMapInfoField(doc, ordered_json::object(), 1, "name", "Harbour").ok());
  // Found under the string form too.
  ASSERT_TRUE(upsertMapInfoField(doc, ordered_json::object(), 3, "parent_id", 0).ok());
  std::string want = kMapInfos;
  // The counts are the lengths of the searched texts. Each search hits the intended entry, since
  // name: Town and parent_id: 1 occur once each in the fixture.
  want.replace(want.find("name: Town"), 10, "name: Harbour");
  want.replace(want.find("parent_id: 1"), 12, "parent_id: 0");
  EXPECT_EQ(serializeDocument(doc, "MapInfos.yaml"), want);
}

TEST(YamlMapInfos, AMissingEntryIsMadeFromThePlainInfoOrDefaults) {
  struct Case {
    const char* what;
    ordered_json plain;
    const char* key;
    ordered_json value;
    const char* entry;
  };
  // Every case creates entry 7. A made entry has its fields in a fixed order, whatever the order
  // in the plain info. Defaults derive from the id where it makes sense: the name becomes Map007
  // and the order 7. The edited field is applied last, so parent_id ends as 1 and not as the 3.0
  // from the plain info.
  const std::vector<Case> cases = {
      {"from the plain info",
       {{"7", {{"name", "Tower"}, {"expanded", false}, {"order", 5}, {"parent_id", 3.0}, {"scroll_x", 16}}}},
       "parent_id",
       1,
       "7: !ruby/object:RPG::MapInfo\n  expanded: false\n  name: Tower\n  order: 5\n  parent_id: 1\n"
       "  scroll_x: 16\n  scroll_y: 0\n"},
      {"mistyped plain fields take defaults",
       {{"7", {{"name", 12}, {"expanded", "no"}, {"order", "5"}, {"scroll_y", nullptr}}}},
       "expanded",
       true,
       "7: !ruby/object:RPG::MapInfo\n  expanded: true\n  name: Map007\n  order: 7\n  parent_id: 0\n"
       "  scroll_x: 0\n  scroll_y: 0\n"},
      {"no plain info, a new field", ordered_json(), "note", "x",
       "7: !ruby/object:RPG::MapInfo\n  expanded: true\n  name: Map007\n  order: 7\n  parent_id: 0\n"
       "  scroll_x: 0\n  scroll_y: 0\n  note: x\n"},
  };
  for (const auto& c : cases) {
    // Parsed anew for each case, because the previous one has added entry 7.
    YamlDocument doc = parseOk(kMapInfos);
    ASSERT_TRUE(upsertMapInfoField(doc, c.plain, 7, c.key, c.value).ok()) << c.what;
    // The new entry is appended after the existing ones, and those must stay byte for byte as they
    // were.
    EXPECT_EQ(serializeDocument(doc, "MapInfos.yaml"), std::string(kMapInfos) + c.entry) << c.what;
  }
}

TEST(YamlMapInfos, AnEmptyDocumentGetsAMappingAndAnythingElseIsRefused) {
  YamlDocument empty = parseOk("");
  // An empty file has no top node, so a mapping must be made first. The given name takes the place
  // of the default, while the order falls back to the id, 12.
  ASSERT_TRUE(upsertMapInfoField(empty, ordered_json::object(), 12, "name", "Field").ok());
  EXPECT_EQ(serializeDocument(empty, "MapInfos.yaml"),
            "12: !ruby/object:RPG::MapInfo\n  expanded: true\n  name: Field\n  order: 12\n  parent_id: 0\n"
            "  scroll_x: 0\n  scroll_y: 0\n");

  YamlDocument list = parseOk("- 1\n- 2\n");
  // A list at the top can't hold entries by map id. Replacing it would destroy the user's data, so
  // the edit fails before it touches the document.
  auto refused = upsertMapInfoField(list, ordered_json::object(), 1, "name", "x");
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(list.modified());
}

// Ruby's Marshal reads event 999 of a packed map and prints the classes and
// fields the engine would see, one line each.
const char* kRubyEventClasses = R"RUBY(
fields = ->(o) { "#{o.class} #{o.instance_variables.sort.join(' ')}" }
event = map.instance_variable_get(:@events)[999]
puts fields.(event)
page = event.instance_variable_get(:@pages)[0]
puts fields.(page)
%i[@condition @graphic @move_route].each { |k| puts fields.(page.instance_variable_get(k)) }
page.instance_variable_get(:@list).each do |c|
  params = c.instance_variable_get(:@parameters).map do |p|
    next p.class.to_s unless p.instance_variable_defined?(:@list)
    "#{p.class}[" + p.instance_variable_get(:@list).map { |m|
      "#{m.class}(#{m.instance_variable_get(:@parameters).map(&:class).join(',')})" }.join(' ') + ']'
  end
  puts "#{c.class} #{c.instance_variable_get(:@code)} #{params.join(' ')}"
end
)RUBY";

std::string runRuby(const fs::path& dir, const fs::path& data) {
  // The script reads a variable called map without defining it, so the helper has to load the data
  // file into that name before the script runs.
  return test_support::runRubyOnDataFile(dir, kRubyEventClasses, data);
}

// A new event as the event editor hands it over: a page with commands only;
// its condition, graphic and route come from the engine's defaults.
ordered_json newEventWithCommands(int moveRouteCode, int stepCode) {
  // Step code 44 carries a sound with nothing but a name. It sits both inside the route and in a
  // separate step row, so the nested audio object has to get its class at one level deeper than a
  // command parameter.
  const ordered_json route = {
      {"repeat", false},
      {"list", ordered_json::array({{{"code", 44}, {"parameters", {{{"name", "Knock"}}}}},
                                    {{"code", 0}, {"parameters", ordered_json::array()}}})}};
  ordered_json commands = ordered_json::array({
      {{"c", 241}, {"i", 0}, {"p", {{{"name", "Town"}, {"volume", 100}, {"pitch", 100}}}}},
      {{"c", moveRouteCode}, {"i", 0}, {"p", {-1, route}}},
      {{"c", stepCode}, {"i", 0}, {"p", {{{"code", 44}, {"parameters", {{{"name", "Knock"}}}}}}}},
      {{"c", 224},
       {"i", 0},
       {"p", {{{"red", 1.0}, {"green", 1.0}, {"blue", 1.0}, {"alpha", 1.0}}, 5, false}}},
      {{"c", 0}, {"i", 0}, {"p", ordered_json::array()}},
  });
  // Only the command list is given. The other fields Ruby reports for the page have to come from
  // completion with the engine's defaults.
  ordered_json page = {{"list", commands}};
  return {{"id", 999}, {"name", "New"}, {"x", 1}, {"y", 2}, {"pages", ordered_json::array({page})}};
}

TEST_F(PackedEvents, RubyReadsEachEnginesOwnClasses) {
  // A machine without Ruby skips the test instead of failing it. The redirect keeps the shell's
  // own message out of the test output.
  if (std::system("ruby -e 'exit 0' >/dev/null 2>&1") != 0) GTEST_SKIP() << "ruby not installed";
  // The script sorts the variable names, so these texts list them alphabetically whatever order
  // the packer writes. XP has always_on_top here where the later engines have priority_type.
  const std::string xpPage =
      "RPG::Event::Page @always_on_top @condition @direction_fix @graphic @list @move_frequency @move_route "
      "@move_speed @move_type @step_anime @through @trigger @walk_anime\n";
  const std::string rgss2Page =
      "RPG::Event::Page @condition @direction_fix @graphic @list @move_frequency @move_route @move_speed "
      "@move_type @priority_type @step_anime @through @trigger @walk_anime\n";
  // The actor and item conditions exist in VX and VX Ace but not in XP, whose expected text below
  // has neither.
  const std::string rgss2Condition =
      "RPG::Event::Page::Condition @actor_id @actor_valid @item_id @item_valid @self_switch_ch "
      "@self_switch_valid @switch1_id @switch1_valid @switch2_id @switch2_valid @variable_id @variable_valid "
      "@variable_value\n";
  // VX and VX Ace write the same classes and fields.
  const std::string rgss2Event =
      "RPG::Event @id @name @pages @x @y\n" + rgss2Page + rgss2Condition +
      "RPG::Event::Page::Graphic @character_index @character_name @direction @pattern @tile_id\n"
      "RPG::MoveRoute @list @repeat @skippable @wait\n"
      "RPG::EventCommand 241 RPG::BGM\n"
      "RPG::EventCommand 205 Integer RPG::MoveRoute[RPG::MoveCommand(RPG::SE) RPG::MoveCommand()]\n"
      "RPG::EventCommand 505 RPG::MoveCommand\n"
      "RPG::EventCommand 224 Color Integer FalseClass\n"
      "RPG::EventCommand 0 \n";
  // The last command has no parameters, so its line ends in a space after the 0: the script prints
  // the separator even when the joined list is empty.
  const struct {
    const char* project;
    const char* engine;
    int route, step;
    std::string expected;
  } cases[] = {
      {"xp-pancake", "xp", 209, 509,
       "RPG::Event @id @name @pages @x @y\n" + xpPage +
           "RPG::Event::Page::Condition @self_switch_ch @self_switch_valid @switch1_id @switch1_valid "
           "@switch2_id "
           "@switch2_valid @variable_id @variable_valid @variable_value\n"
           "RPG::Event::Page::Graphic @blend_type @character_hue @character_name @direction @opacity "
           "@pattern "
           "@tile_id\n"
           "RPG::MoveRoute @list @repeat @skippable\n"
           "RPG::EventCommand 241 RPG::AudioFile\n"
           "RPG::EventCommand 209 Integer RPG::MoveRoute[RPG::MoveCommand(RPG::AudioFile) "
           "RPG::MoveCommand()]\n"
           "RPG::EventCommand 509 RPG::MoveCommand\n"
           "RPG::EventCommand 224 Color Integer FalseClass\n"
           "RPG::EventCommand 0 \n"},
      {"vx-examplius", "vx", 205, 505, rgss2Event},
      {"vxace-srpg", "vxace", 205, 505, rgss2Event},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    convert::marshal::MarshalDocument doc;
    std::string ext;
    // The returned node isn't needed, since Ruby looks the event up again by its key. A packing
    // error is still recorded as a failure inside packEvent.
    packEvent(c.project, c.engine, newEventWithCommands(c.route, c.step), doc, ext);
    EXPECT_EQ(runRuby(dir_, dir_ / c.project / "Data" / ("Map001." + ext)), c.expected);
  }
}

// The pages an event already has are written back as they are; only a page
// it did not have is completed with the engine's fields.
TEST(YamlEventNode, OnlyNewPagesAreCompleted) {
  // The document already holds event 5 with one page that has only a trigger. That page counts as
  // existing, and the one appended below counts as new.
  YamlDocument doc = parseOk(
      "events:\n"
      "  5: !ruby/object:RPG::Event\n"
      "    id: 5\n"
      "    pages:\n"
      "    - !ruby/object:RPG::Event::Page\n"
      "      trigger: 1\n");
  ordered_json plain = toPlain(*doc.root()->get("events")->getId(5));
  plain["pages"].push_back({{"trigger", 2}});
  // The nodes are only built and never put into the document, so both engines start from the same
  // state.
  for (const char* engine : {"xp", "vx"}) {
    SCOPED_TRACE(engine);
    auto node = toEventNode(doc, plain, engine);
    const YamlNode* kept = at(node.get(), {"pages", "0"});
    const YamlNode* added = at(node.get(), {"pages", "1"});
    // The pointers are used without further checks below, so a missing page has to end the test
    // here.
    ASSERT_TRUE(kept && added);
    // Adding a condition to a page that never had one would change lines the user did not edit.
    EXPECT_EQ(kept->get("condition"), nullptr);
    EXPECT_EQ(kept->size(), 2u);  // trigger and the graphic every page needs
    EXPECT_EQ(added->get("trigger")->asInt(), 2);
    const bool xp = std::string(engine) == "xp";
    // Compares the presence of a key with the engine flag, so one line checks both that XP has the
    // field and that VX doesn't.
    EXPECT_EQ(added->get("always_on_top") != nullptr, xp);
    EXPECT_EQ(added->get("priority_type") != nullptr, !xp);
    EXPECT_EQ(at(added, {"move_route", "wait"}) != nullptr, !xp);
    EXPECT_EQ(at(added, {"graphic", "opacity"}) != nullptr, xp);
    // The kept page isn't completed, but the graphic it lacked is still added, and that graphic
    // has the fields of the engine: blend_type for XP, character_index for VX.
    EXPECT_EQ(at(kept, {"graphic", "blend_type"}) != nullptr, xp);
    EXPECT_EQ(at(kept, {"graphic", "character_index"}) != nullptr, !xp);
    EXPECT_EQ(tagAt(added, {"condition"}), "!ruby/object:RPG::Event::Page::Condition");
    // The new page was given no command list, yet it gets one with an entry in it, tagged like any
    // other command.
    EXPECT_EQ(tagAt(added, {"list", "0"}), "!ruby/object:RPG::EventCommand");
  }
}

TEST_F(PackedEvents, ANewMapInfoPacksIntoTheEngineClass) {
  fs::path root = dir_ / "vxace-srpg";
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / "vxace-srpg", root, fs::copy_options::recursive);
  ASSERT_TRUE(convert::unpackProject(root).ok());
  std::ifstream in(root / "YAML" / "MapInfos.yaml", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  YamlDocument doc = parseOk(ss.str());
  // The plain info is empty, so apart from parent_id the entry consists of defaults, and these too
  // must pack into valid fields.
  ASSERT_TRUE(upsertMapInfoField(doc, ordered_json::object(), 900, "parent_id", 1).ok());
  std::ofstream(root / "YAML" / "MapInfos.yaml", std::ios::binary) << serializeDocument(doc, "MapInfos.yaml");
  auto packed = convert::packProject(root, std::string("MapInfos"));
  ASSERT_TRUE(packed.ok()) << packed.error();
  std::ifstream data(root / "Data" / "MapInfos.rvdata2", std::ios::binary);
  std::stringstream bytes;
  bytes << data.rdbuf();
  auto loaded = convert::marshal::load(bytes.str());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  auto kids = loaded->children(loaded->root());
  uint32_t info = convert::marshal::kNone;
  // Keys and values alternate among the children, as in the events of a map. The value after the
  // key 900 is the new entry.
  for (size_t i = 0; i + 1 < kids.size(); i += 2)
    if (loaded->node(kids[i]).kind == convert::marshal::Kind::Fixnum && loaded->fixnum(kids[i]) == 900)
      info = kids[i + 1];
  ASSERT_NE(info, convert::marshal::kNone);
  EXPECT_EQ(loaded->className(info), "RPG::MapInfo");
  // Collects only the integer fields by name. A field that is absent would read as 0 from the map,
  // which differs from both values expected below.
  std::map<std::string, int64_t> numbers;
  for (const auto& m : loaded->members(info))
    if (loaded->node(m.node).kind == convert::marshal::Kind::Fixnum)
      numbers[std::string(loaded->symbol(m.symbol))] = loaded->fixnum(m.node);
  EXPECT_EQ(numbers["@parent_id"], 1);
  // Without plain info the order defaults to the map id, so it is 900.
  EXPECT_EQ(numbers["@order"], 900);
}

// --- System.yaml and CommonEvents.yaml --------------------------------------------

std::string systemText(int switches) {
  std::string s = "!ruby/object:RPG::System\nmagic_number: 123\nswitches:\n- null\n";
  for (int i = 1; i <= switches; ++i) s += "- S" + std::to_string(i) + "\n";
  s += "variables:\n- null\n- V1\nwindowskin_name: Window\n";
  return s;
}

TEST(YamlSystemEdits, ARenameWorksOnTheDocumentAViewHoldsAndIsOneUndoStep) {
  MemoryFiles files;
  files.files["YAML/System.yaml"] = systemText(3);
  model::ProjectDocuments docs(&files, emitOptionsForFile);
  // A view holds System.yaml with an edit it has not saved yet.
  ASSERT_TRUE(docs.open("YAML/System.yaml").ok());
  // The edit goes through the shared documents and isn't saved, so at this point the new window
  // skin exists only in memory.
  model::Edit title;
  title.changes.push_back(model::Change::replace(
      "YAML/System.yaml", {model::PathStep::byKey("windowskin_name")}, YamlNode::makeString("Frame")));
  ASSERT_TRUE(docs.apply(std::move(title)).ok());

  // The rename saves the document at once, which also writes the pending edit. Working on a
  // separate copy read from disk would drop one of the two changes.
  ASSERT_TRUE(renameSwitch(docs, 2, "Door open").ok());
  // Written at once, with the view's edit: one document, so neither is lost,
  // also when the view saves later.
  auto written = toPlain(parseOk(files.files["YAML/System.yaml"]));
  EXPECT_EQ(written["switches"][2], "Door open");
  EXPECT_EQ(written["windowskin_name"], "Frame");
  ASSERT_TRUE(docs.save("YAML/System.yaml").ok());
  EXPECT_EQ(toPlain(parseOk(files.files["YAML/System.yaml"]))["switches"][2], "Door open");
  // The rename is a step of the history of its own.
  ASSERT_TRUE(docs.undo().ok());
  // Reads the document in memory and not the file. One undo takes back the rename alone and leaves
  // the earlier edit in place.
  auto undone = toPlain(*docs.find("YAML/System.yaml"));
  EXPECT_EQ(undone["switches"][2], "S2");
  EXPECT_EQ(undone["windowskin_name"], "Frame");
  // A rename to the same name changes nothing and writes nothing.
  files.writes.clear();
  ASSERT_TRUE(renameSwitch(docs, 1, "S1").ok());
  EXPECT_TRUE(files.writes.empty());
}

TEST(YamlSystemEdits, RenamingBeyondTheListPadsItWithEmptyNames) {
  MemoryFiles files;
  files.files["YAML/System.yaml"] = systemText(10);
  // Id 30 in a list that ends at 10 needs 31 slots, 0 to 30. Slots 11 to 29 become empty names and
  // slot 30 gets the new one.
  ASSERT_TRUE(renameSwitch(*fresh(files), 30, "Door open").ok());
  // A reference to the stored text, not a copy. The rename of the variable below changes it, so
  // the checks on the switches have to come first.
  const std::string& out = files.files["YAML/System.yaml"];
  auto plain = toPlain(parseOk(out));
  ASSERT_EQ(plain["switches"].size(), 31u);
  EXPECT_EQ(plain["switches"][10], "S10");
  for (int i = 11; i < 30; ++i) EXPECT_EQ(plain["switches"][i], "") << i;
  EXPECT_EQ(plain["switches"][30], "Door open");
  // Everything else is as it was.
  EXPECT_EQ(out.substr(0, systemText(10).find("variables:")),
            systemText(10).substr(0, systemText(10).find("variables:")));
  EXPECT_NE(out.find("- ''\n- Door open\nvariables:\n- null\n- V1\nwindowskin_name: Window\n"),
            std::string::npos);

  // An id inside the list replaces one slot and adds none: the null in slot 0 stays, and the size
  // remains 2.
  ASSERT_TRUE(renameVariable(*fresh(files), 1, "Gold").ok());
  EXPECT_EQ(toPlain(parseOk(files.files["YAML/System.yaml"]))["variables"],
            ordered_json::parse(R"([null, "Gold"])"));
}

TEST(YamlSystemEdits, CountsPadOrCutToSlotZeroPlusCount) {
  MemoryFiles files;
  files.files["YAML/System.yaml"] = systemText(20);
  // A count leaves out slot 0, so 5 keeps six slots: the null and S1 to S5. S6 to S20 are cut off.
  ASSERT_TRUE(setSwitchCount(*fresh(files), 5).ok());
  auto plain = toPlain(parseOk(files.files["YAML/System.yaml"]));
  ASSERT_EQ(plain["switches"].size(), 6u);
  EXPECT_EQ(plain["switches"][5], "S5");
  // Growing works by the same rule: a count of 3 gives four slots, and the two new ones are empty
  // strings, not null.
  ASSERT_TRUE(setVariableCount(*fresh(files), 3).ok());
  plain = toPlain(parseOk(files.files["YAML/System.yaml"]));
  EXPECT_EQ(plain["variables"], ordered_json::parse(R"([null, "V1", "", ""])"));
  EXPECT_EQ(plain["windowskin_name"], "Window");
}

TEST(YamlSystemEdits, IdsAndCountsBelowOneWriteNothing) {
  MemoryFiles files;
  files.files["YAML/System.yaml"] = systemText(3);
  // Ids and counts below one are accepted as requests that do nothing. They return success, so the
  // caller sees no error, but the file must not be written.
  EXPECT_TRUE(renameSwitch(*fresh(files), 0, "x").ok());
  EXPECT_TRUE(renameVariable(*fresh(files), -2, "x").ok());
  EXPECT_TRUE(setSwitchCount(*fresh(files), 0).ok());
  EXPECT_TRUE(setVariableCount(*fresh(files), -1).ok());
  // CommonEvents.yaml doesn't exist in this store, so success here also shows that the id is
  // checked before the file is read.
  EXPECT_TRUE(renameCommonEvent(*fresh(files), 0, "x").ok());
  EXPECT_TRUE(files.writes.empty());
}

TEST(YamlSystemEdits, AMissingOrMistypedListIsCreated) {
  MemoryFiles files;
  files.files["YAML/System.yaml"] = "!ruby/object:RPG::System\nswitches: 5\nmagic_number: 1\n";
  // The number 5 is replaced by a list at the same place in the file, while the missing variables
  // key is added at the end. In a created list slot 0 is an empty string and not null.
  ASSERT_TRUE(renameSwitch(*fresh(files), 2, "B").ok());
  ASSERT_TRUE(renameVariable(*fresh(files), 1, "A").ok());
  EXPECT_EQ(files.files["YAML/System.yaml"],
            "!ruby/object:RPG::System\nswitches:\n- ''\n- ''\n- B\nmagic_number: 1\nvariables:\n- ''\n- A\n");
}

TEST(YamlSystemEdits, FailuresCarryTheLogTextAndLeaveTheFile) {
  MemoryFiles files;
  auto r = renameSwitch(*fresh(files), 1, "x");
  ASSERT_FALSE(r.ok());
  // The full text is compared once: what was attempted and in which file, followed by the cause.
  // The checks after it look only at the beginning.
  EXPECT_EQ(
      r.error(),
      "Failed to rename switch in System.yaml: Failed to read YAML/System.yaml: No such file or directory");
  // rfind with position 0 can match only at the start of the text, so a result of 0 means the
  // message begins with this prefix.
  EXPECT_EQ(
      renameVariable(*fresh(files), 1, "x").error().rfind("Failed to rename variable in System.yaml: ", 0),
      0u);
  EXPECT_EQ(renameCommonEvent(*fresh(files), 1, "x")
                .error()
                .rfind("Failed to rename common event in CommonEvents.yaml: ", 0),
            0u);

  files.files["YAML/System.yaml"] = "switches: [unclosed\n";
  EXPECT_EQ(
      setSwitchCount(*fresh(files), 3).error().rfind("Failed to update switches count in System.yaml: ", 0),
      0u);
  // Valid YAML, but its top is a list where System.yaml needs a mapping. The edit must fail and
  // leave the text alone instead of adding keys to it.
  files.files["YAML/System.yaml"] = "- not a mapping\n";
  EXPECT_FALSE(setVariableCount(*fresh(files), 3).ok());
  EXPECT_EQ(setVariableCount(*fresh(files), 3)
                .error()
                .rfind("Failed to update variables count in System.yaml: ", 0),
            0u);
  EXPECT_EQ(files.files["YAML/System.yaml"], "- not a mapping\n");

  files.files["YAML/System.yaml"] = systemText(2);
  // Reading and editing succeed from here on and only the save fails, so the cause in the message
  // is the write error.
  files.failWrites = true;
  auto w = setSwitchCount(*fresh(files), 4);
  EXPECT_EQ(w.error(),
            "Failed to update switches count in System.yaml: Failed to write YAML/System.yaml: No space left "
            "on device");
  EXPECT_EQ(files.files["YAML/System.yaml"], systemText(2));
  EXPECT_FALSE(setSwitchCount(*fresh(files), 1000000).ok());  // far beyond any engine: refused, not allocated
}

const char* kCommonEvents =
    "- null\n"
    "- !ruby/object:RPG::CommonEvent\n"
    "  id: 1\n"
    "  name: Heal   # party heal\n"
    "  trigger: 0\n"
    "- !ruby/object:RPG::CommonEvent\n"
    "  id: 5\n"
    "  name: Odd id\n"
    "  trigger: 0\n"
    "- !ruby/object:RPG::CommonEvent\n"
    "  name: No id\n"
    "  trigger: 0\n";

// The id field decides before the position does. Event 5 stands at position 2 and is found by its
// id.
TEST(YamlCommonEventEdits, RenameByIdThenByPosition) {
  MemoryFiles files;
  files.files["YAML/CommonEvents.yaml"] = kCommonEvents;
  model::ProjectDocuments docs(&files, emitOptionsForFile);
  ASSERT_TRUE(renameCommonEvent(docs, 5, "Found by id").ok());
  // The remark after the name must survive together with the three spaces before it, so only the
  // scalar itself is replaced.
  ASSERT_TRUE(renameCommonEvent(docs, 1, "Cure").ok());
  EXPECT_EQ(files.files["YAML/CommonEvents.yaml"],
            "- null\n"
            "- !ruby/object:RPG::CommonEvent\n"
            "  id: 1\n"
            "  name: Cure   # party heal\n"
            "  trigger: 0\n"
            "- !ruby/object:RPG::CommonEvent\n"
            "  id: 5\n"
            "  name: Found by id\n"
            "  trigger: 0\n"
            "- !ruby/object:RPG::CommonEvent\n"
            "  name: No id\n"
            "  trigger: 0\n");
  // No id 3: the entry at position 3 carries no id, so it is that event.
  ASSERT_TRUE(renameCommonEvent(docs, 3, "By position").ok());
  // Index 3 counts the leading null, so it is the position in the file, which is also what the
  // rename used.
  EXPECT_EQ(toPlain(parseOk(files.files["YAML/CommonEvents.yaml"]))[3]["name"], "By position");
}

TEST(YamlCommonEventEdits, AnEventTheFileLacksIsNotFoundAndNothingIsWritten) {
  struct Case {
    const char* text;
    int64_t id;
  };
  // The position serves only for an entry without an id. Renaming 2 must not touch the entry at
  // position 2, because that one says it is event 5.
  const Case cases[] = {
      {kCommonEvents, 7},  // beyond the list
      {kCommonEvents, 2},  // position 2 holds event 5, not event 2
      {"a: 1\n", 1},       // not a list at all
  };
  for (const Case& c : cases) {
    MemoryFiles files;
    files.files["YAML/CommonEvents.yaml"] = c.text;
    model::ProjectDocuments docs(&files, emitOptionsForFile);
    Status s = renameCommonEvent(docs, c.id, "x");
    // Stops before the error text is read, which exists only for a failed status.
    ASSERT_FALSE(s.ok()) << c.id;
    EXPECT_EQ(s.error().rfind("Failed to rename common event in CommonEvents.yaml: ", 0), 0u) << s.error();
    EXPECT_TRUE(files.writes.empty()) << c.id;
    EXPECT_EQ(files.files["YAML/CommonEvents.yaml"], c.text);
    // The document in memory has to stay unmodified too, or a later save would write a half-made
    // edit.
    EXPECT_FALSE(docs.modified("YAML/CommonEvents.yaml"));
  }
  MemoryFiles files;
  files.files["YAML/CommonEvents.yaml"] = kCommonEvents;
  model::ProjectDocuments docs(&files, emitOptionsForFile);
  EXPECT_EQ(renameCommonEvent(docs, 7, "x").error(),
            "Failed to rename common event in CommonEvents.yaml: common event 7 not found");
}

}  // namespace

namespace {

// Nine levels of aliases, each doubling the one before: 2^9 copies of the first.
std::string aliasBomb(int levels) {
  // The first entry is a mapping with a name of 200 characters, which each level above repeats
  // through aliases.
  std::string text = "- &a0 {id: 0, name: " + std::string(200, 'x') + "}\n";
  for (int i = 1; i <= levels; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    // Each level lists the one before four times, so the expanded size grows by a factor of four
    // while the text grows by about thirty characters.
    text += "- &a" + std::to_string(i) + " [" + prev + ", " + prev + ", " + prev + ", " + prev + "]\n";
  }
  return text;
}

}  // namespace

TEST(YamlListDocument, AliasesShareOneBudgetAndABombIsRefused) {
  // A few hundred bytes that would expand into gigabytes of plain values.
  const std::string bomb = aliasBomb(14);
  ASSERT_LT(bomb.size(), 1000u);
  auto refused = parseListDocument(bomb);
  ASSERT_FALSE(refused.ok());
  // The refusal must come while the values are being expanded, before the memory is used up, and
  // it gives a plain reason instead of crashing.
  EXPECT_EQ(refused.error(), "aliases expand to too much data");

  // A modest use of aliases still reads, also across list entries.
  auto fine = parseListDocument("- &hero {id: 1, name: Hero}\n- {id: 2, copy: *hero}\n");
  ASSERT_TRUE(fine.ok()) << fine.error();
  ASSERT_EQ(fine->entries.size(), 2u);
  // The alias is replaced by a full copy of the values, so a reader of the plain form never has to
  // know about anchors.
  EXPECT_EQ(fine->entries[1]["copy"], ordered_json::parse(R"({"id": 1, "name": "Hero"})"));
}
