// The engines' class table, the tag rule over document nodes, default shapes
// and the typed reads of events.

#include "rpg/schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpg/class_tags.h"
#include "rpg/event_view.h"
#include "yaml/document.h"

namespace tavrel::rpg {
namespace {

using yaml::YamlDocument;
using yaml::YamlNode;

// Parses text that a test expects to be valid. A failure is recorded, and the caller goes on with
// an empty document, because the ASSERT macros cannot be used in a function that returns a value.
YamlDocument parseOk(std::string text) {
  auto doc = YamlDocument::parse(std::move(text));
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error());
  return doc.ok() ? std::move(*doc) : YamlDocument();
}

// A text is either a name or an extension, so no row fills both columns. Matching is exact: "XP"
// is no name, and an extension may have one leading dot but not two.
TEST(Engine, NamesAndDataExtensions) {
  const struct {
    std::string_view text;
    std::optional<Engine> byName, byExtension;
  } cases[] = {
      {"xp", Engine::Xp, std::nullopt},          {"vx", Engine::Vx, std::nullopt},
      {"vxace", Engine::VxAce, std::nullopt},    {"rxdata", std::nullopt, Engine::Xp},
      {".rxdata", std::nullopt, Engine::Xp},     {"rvdata", std::nullopt, Engine::Vx},
      {".rvdata2", std::nullopt, Engine::VxAce}, {"unknown", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},          {"XP", std::nullopt, std::nullopt},
      {"vx ace", std::nullopt, std::nullopt},    {"rvdata3", std::nullopt, std::nullopt},
      {"..rvdata", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engineFromName(c.text), c.byName) << c.text;
    EXPECT_EQ(engineFromDataExtension(c.text), c.byExtension) << c.text;
  }
  // Each engine's name must lead back to the same engine.
  for (Engine e : {Engine::Xp, Engine::Vx, Engine::VxAce}) EXPECT_EQ(engineFromName(engineName(e)), e);
}

TEST(Schema, CommandParameterClassesDifferByEngine) {
  // The index is the place in the command's parameter list, from 0, and an empty class means that
  // the parameter is no object with a known class. The same code can differ by engine: 205 has a
  // Tone at index 0 on XP but a move route at index 1 on VX. The engine must therefore travel with
  // the code.
  const struct {
    Engine engine;
    // Signed, as a document can hold any integer; codes without an entry, such as -1, give no
    // class.
    int64_t code;
    size_t index;
    std::string_view cls;
  } cases[] = {
      // Audio: one class on XP, four on VX and VX Ace.
      {Engine::Xp, 241, 0, "RPG::AudioFile"},
      {Engine::Xp, 132, 0, "RPG::AudioFile"},
      {Engine::Xp, 250, 0, "RPG::AudioFile"},
      {Engine::Vx, 241, 0, "RPG::BGM"},
      {Engine::Vx, 245, 0, "RPG::BGS"},
      {Engine::VxAce, 133, 0, "RPG::ME"},
      {Engine::VxAce, 249, 0, "RPG::ME"},
      {Engine::VxAce, 250, 0, "RPG::SE"},
      {Engine::VxAce, 250, 1, ""},
      // Move routes: 209/509 on XP, 205/505 on the others; XP's 205 is the fog's tone.
      {Engine::Xp, 209, 1, "RPG::MoveRoute"},
      {Engine::Xp, 509, 0, "RPG::MoveCommand"},
      {Engine::Xp, 205, 0, "Tone"},
      {Engine::Xp, 205, 1, ""},
      {Engine::Xp, 505, 0, ""},
      {Engine::Vx, 205, 1, "RPG::MoveRoute"},
      {Engine::Vx, 205, 0, ""},
      {Engine::VxAce, 505, 0, "RPG::MoveCommand"},
      {Engine::VxAce, 209, 1, ""},
      {Engine::VxAce, 509, 0, ""},
      // Vehicles and the window colour exist only in the later engines.
      {Engine::Vx, 139, 1, "RPG::BGM"},
      {Engine::Xp, 139, 1, ""},
      {Engine::VxAce, 138, 0, "Tone"},
      {Engine::Vx, 138, 0, ""},
      {Engine::Xp, 234, 1, "Tone"},
      {Engine::Vx, 224, 0, "Color"},
      {Engine::VxAce, 0, 0, ""},
      {Engine::VxAce, -1, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commandParameterClass(c.engine, c.code, c.index), c.cls)
        << engineName(c.engine) << " " << c.code << "/" << c.index;
  // Move commands have codes of their own, looked up apart from the event commands. For code 44
  // the first parameter alone has a class.
  EXPECT_EQ(moveCommandParameterClass(Engine::Xp, 44, 0), "RPG::AudioFile");
  EXPECT_EQ(moveCommandParameterClass(Engine::Vx, 44, 0), "RPG::SE");
  EXPECT_EQ(moveCommandParameterClass(Engine::VxAce, 44, 0), "RPG::SE");
  EXPECT_EQ(moveCommandParameterClass(Engine::VxAce, 44, 1), "");
  EXPECT_EQ(moveCommandParameterClass(Engine::VxAce, 45, 0), "");
}

TEST(Schema, MembersElementsAndFiles) {
  // The member class applies when the key's value is itself an object, the element class when it
  // is a list of objects. No row has both. Both are empty where the engine lacks the key, such as
  // terms on XP, or where owner or key is unknown.
  const struct {
    Engine engine;
    std::string_view owner, key, member, element;
  } cases[] = {
      {Engine::Xp, "RPG::Event::Page", "graphic", "RPG::Event::Page::Graphic", ""},
      {Engine::VxAce, "RPG::Event", "pages", "", "RPG::Event::Page"},
      {Engine::Xp, "RPG::Map", "bgm", "RPG::AudioFile", ""},
      {Engine::Vx, "RPG::Map", "bgs", "RPG::BGS", ""},
      {Engine::Xp, "RPG::System", "words", "RPG::System::Words", ""},
      {Engine::Xp, "RPG::System", "terms", "", ""},
      {Engine::VxAce, "RPG::System", "terms", "RPG::System::Terms", ""},
      {Engine::VxAce, "RPG::System", "boat", "RPG::System::Vehicle", ""},
      {Engine::Xp, "RPG::System", "boat", "", ""},
      {Engine::Vx, "RPG::System", "sounds", "", "RPG::SE"},
      {Engine::Xp, "RPG::Animation::Timing", "se", "RPG::AudioFile", ""},
      {Engine::VxAce, "RPG::Troop", "members", "", "RPG::Troop::Member"},
      {Engine::VxAce, "RPG::Enemy", "drop_items", "", "RPG::Enemy::DropItem"},
      {Engine::Vx, "RPG::Enemy", "drop_item1", "RPG::Enemy::DropItem", ""},
      {Engine::VxAce, "RPG::Actor", "features", "", "RPG::BaseItem::Feature"},
      {Engine::Vx, "RPG::Actor", "features", "", ""},
      {Engine::VxAce, "RPG::Event::Page", "name", "", ""},
      {Engine::VxAce, "RPG::Nothing", "list", "", ""},
  };
  for (const auto& c : cases) {
    // Both checks below share the row, so the trace says which engine, owner and key failed.
    SCOPED_TRACE(std::string(engineName(c.engine)) + " " + std::string(c.owner) + "." + std::string(c.key));
    EXPECT_EQ(memberClass(c.engine, c.owner, c.key), c.member);
    EXPECT_EQ(elementClass(c.engine, c.owner, c.key), c.element);
  }
  // Files are named without their extension. Map012 is a single map object, while MapInfos, though
  // it also starts with "Map", has no root class and is a collection of RPG::MapInfo.
  EXPECT_EQ(fileRootClass(Engine::Xp, "Map012"), "RPG::Map");
  EXPECT_EQ(fileRootClass(Engine::Xp, "MapInfos"), "");
  EXPECT_EQ(fileRootClass(Engine::Vx, "System"), "RPG::System");
  EXPECT_EQ(fileElementClass(Engine::Vx, "Areas"), "RPG::Area");
  // Having a file in one engine says nothing of the next: Areas has a class on VX but not on VX
  // Ace.
  EXPECT_EQ(fileElementClass(Engine::VxAce, "Areas"), "");
  EXPECT_EQ(fileElementClass(Engine::Vx, "Tilesets"), "");
  EXPECT_EQ(fileElementClass(Engine::Xp, "MapInfos"), "RPG::MapInfo");
}

TEST(Schema, TagsNameTheirClass) {
  // Reading accepts the tag with or without its single leading "!", but not with two. A tag of
  // another kind, or one with no class after the colon, gives empty text, the same as no tag.
  const struct {
    std::string_view tag, cls;
  } cases[] = {
      {"!ruby/object:RPG::Event", "RPG::Event"},
      {"ruby/object:RPG::Event", "RPG::Event"},
      {"!ruby/object:", ""},
      {"!!ruby/object:RPG::Event", ""},
      {"!ruby/userdef:Table", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(classOfTag(c.tag), c.cls) << c.tag;
  // Writing uses the form with one "!", which the first row above reads back.
  EXPECT_EQ(objectTag("RPG::SE"), "!ruby/object:RPG::SE");
}

bool hasKey(const Shape& shape, std::string_view key) {
  return shape.field(key) != nullptr;
}

TEST(DefaultShapes, EachEngineHasItsOwnFields) {
  // Fields only one side has; the whole key sets are checked against the
  // fixture projects by the converter's tests.
  const struct {
    ShapeKind kind;
    std::string_view key;
    bool xp, rgss2;
  } cases[] = {
      {ShapeKind::Page, "always_on_top", true, false},
      {ShapeKind::Page, "priority_type", false, true},
      {ShapeKind::Graphic, "opacity", true, false},
      {ShapeKind::Graphic, "blend_type", true, false},
      {ShapeKind::Graphic, "character_hue", true, false},
      {ShapeKind::Graphic, "character_index", false, true},
      {ShapeKind::MoveRoute, "wait", false, true},
      {ShapeKind::Condition, "item_valid", false, true},
      {ShapeKind::Condition, "actor_id", false, true},
      {ShapeKind::Condition, "self_switch_ch", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    EXPECT_EQ(hasKey(defaultShape(Engine::Xp, c.kind), c.key), c.xp);
    EXPECT_EQ(hasKey(defaultShape(Engine::Vx, c.kind), c.key), c.rgss2);
    EXPECT_EQ(hasKey(defaultShape(Engine::VxAce, c.kind), c.key), c.rgss2);
  }
}

// Checks that nested objects get their tags as well, down to the commands inside the lists, first
// as document nodes and then as plain values.
TEST(DefaultShapes, NewObjectsAreTaggedThroughout) {
  auto page = defaultNode(defaultShape(Engine::Xp, ShapeKind::Page));
  EXPECT_EQ(page->tag(), "!ruby/object:RPG::Event::Page");
  EXPECT_EQ(page->get("condition")->tag(), "!ruby/object:RPG::Event::Page::Condition");
  EXPECT_EQ(page->get("graphic")->tag(), "!ruby/object:RPG::Event::Page::Graphic");
  EXPECT_EQ(page->get("graphic")->get("opacity")->asInt(), 255);
  EXPECT_EQ(page->get("graphic")->get("direction")->asInt(), 2);
  EXPECT_EQ(page->get("move_route")->get("list")->item(0)->tag(), "!ruby/object:RPG::MoveCommand");
  // A new page's command list is not empty: its first entry is a tagged command with code 0.
  const YamlNode* end = page->get("list")->item(0);
  EXPECT_EQ(end->tag(), "!ruby/object:RPG::EventCommand");
  EXPECT_EQ(EventCommandView(end).code(), 0);
  EXPECT_EQ(page->get("condition")->get("self_switch_ch")->text(), "A");
  EXPECT_EQ(page->get("walk_anime")->asBool(), true);

  // The converter's form of the same page.
  yaml::YamlValue value = defaultValue(defaultShape(Engine::VxAce, ShapeKind::Event));
  ASSERT_TRUE(value.isTagged());
  EXPECT_EQ(value.tag(), "!ruby/object:RPG::Event");
  const yaml::YamlValue* pages = value.inner().asMapping().find("pages");
  // Stops the test before the pointer is used, since find may give null.
  ASSERT_TRUE(pages && pages->isSequence());
  ASSERT_EQ(pages->asSequence().size(), 1u);
  const yaml::YamlValue& vxPage = pages->asSequence()[0];
  EXPECT_EQ(vxPage.tag(), "!ruby/object:RPG::Event::Page");
  // The page inside a VX Ace event follows VX Ace too: it has priority_type and lacks XP's
  // always_on_top.
  EXPECT_TRUE(vxPage.inner().asMapping().contains("priority_type"));
  EXPECT_FALSE(vxPage.inner().asMapping().contains("always_on_top"));
}

TEST(DefaultShapes, CompletingKeepsWhatIsThere) {
  // Three situations in one mapping: a value that differs from the default, a null, and a key the
  // shape does not have.
  YamlDocument doc = parseOk("graphic: {direction: 8, pattern: ~, extra: 1}\n");
  YamlNode& graphic = *doc.root()->get("graphic");
  const Shape& shape = defaultShape(Engine::Vx, ShapeKind::Graphic);
  // With false, only missing keys are added and a null counts as present. The result says whether
  // anything changed.
  EXPECT_TRUE(completeFromShape(graphic, shape, false));
  std::vector<std::string> keys;
  for (size_t i = 0; i < graphic.size(); ++i) keys.push_back(graphic.key(i)->text());
  // Existing keys keep their places, the unknown one included. The three missing fields follow at
  // the end.
  EXPECT_EQ(keys, (std::vector<std::string>{"direction", "pattern", "extra", "tile_id", "character_name",
                                            "character_index"}));
  EXPECT_EQ(graphic.get("direction")->asInt(), 8);
  EXPECT_TRUE(graphic.get("pattern")->isNull());
  // With true, a null is replaced by the default too. The pattern is the one thing left to change,
  // so the next call returns false.
  EXPECT_TRUE(completeFromShape(graphic, shape, true));
  EXPECT_EQ(graphic.get("pattern")->asInt(), 0);
  EXPECT_FALSE(completeFromShape(graphic, shape, true));  // nothing left to do
}

// --- The tag rule -----------------------------------------------------------------

TEST(ClassTags, ReplacedThenSiblingsThenSchema) {
  // The first that is not empty wins: the replaced node's tag, then the one its siblings share,
  // then the schema. The first two are complete tags, while the schema gives a bare class name
  // that is turned into a tag. With none of them, the node stays untagged.
  const struct {
    std::string_view replaced, siblings, schema, expected;
  } cases[] = {
      {"!ruby/object:Mine", "!ruby/object:Theirs", "RPG::SE", "!ruby/object:Mine"},
      {"", "!ruby/object:Theirs", "RPG::SE", "!ruby/object:Theirs"},
      {"", "", "RPG::SE", "!ruby/object:RPG::SE"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(chooseTag(c.replaced, c.siblings, c.schema), c.expected);

  // Untagged items and plain values do not vote, so the two tagged A here agree although the 5 and
  // the empty mapping lie between them. Two different tags give no shared tag rather than the
  // first one.
  YamlDocument agree = parseOk("- !ruby/object:A {}\n- 5\n- {}\n- !ruby/object:A {x: 1}\n");
  YamlDocument differ = parseOk("- !ruby/object:A {}\n- !ruby/object:B {}\n");
  // Collects pointers into the document, so they are valid only as long as it is.
  auto items = [](const YamlDocument& d) {
    std::vector<const YamlNode*> out;
    for (size_t i = 0; i < d.root()->size(); ++i) out.push_back(d.root()->item(i));
    return out;
  };
  EXPECT_EQ(sharedTag(items(agree)), "!ruby/object:A");
  EXPECT_EQ(sharedTag(items(differ)), "");
}

// A page list rebuilt without tags (as the plain view gives it back) next to
// the one it replaces.
TEST(ClassTags, FreshNodesFollowTheNodesTheyReplace) {
  // Its own classes, such as Mine::Graphic and Game::Custom, differ from what the schema would
  // say. That makes it visible where each tag in the new document came from.
  YamlDocument old = parseOk(
      "!ruby/object:RPG::Event\n"
      "pages:\n"
      "- !ruby/object:RPG::Event::Page\n"
      "  list:\n"
      "  - !ruby/object:RPG::EventCommand {c: 355, i: 0, p: [!ruby/object:Game::Custom {v: 1}]}\n"
      "  - !ruby/object:RPG::EventCommand {c: 241, i: 0, p: [!ruby/object:Mine::BGM {name: a}]}\n"
      "  graphic: !ruby/object:Mine::Graphic {tile_id: 0}\n"
      "  extra: [!ruby/object:Game::Thing {a: 1}]\n");
  YamlDocument fresh = parseOk(
      "pages:\n"
      "- list:\n"
      "  - {c: 355, i: 0, p: [{v: 2}]}\n"     // same code: keeps the custom class
      "  - {c: 250, i: 0, p: [{name: b}]}\n"  // inserted: the code's class, not the old BGM
      "  - {c: 241, i: 0, p: [{name: a}]}\n"  // moved: no replaced node, the code's class
      "  graphic: {tile_id: 0}\n"
      "  extra: [{a: 2}, {a: 3}]\n"  // unknown list: old first element, then siblings
      "  tone: [{red: 1, green: 2, blue: 3, gray: 4}]\n");
  // Lists are matched by position. Since a command's code decides what its parameters are, the old
  // parameters lend their tags only if the codes agree.
  applyClassTags(*fresh.root(), old.root(), {}, kEventClass, Engine::VxAce);
  const YamlNode* page = fresh.root()->get("pages")->item(0);
  EXPECT_EQ(fresh.root()->tag(), "!ruby/object:RPG::Event");
  EXPECT_EQ(page->tag(), "!ruby/object:RPG::Event::Page");
  const PageView view(page);
  // Command 0 has code 355 in both documents, so the custom class is carried over.
  EXPECT_EQ(view.command(0).parameter(0)->tag(), "!ruby/object:Game::Custom");
  // At index 1 the old code was 241 and the new one is 250, so Mine::BGM is not taken and the
  // schema gives RPG::SE.
  EXPECT_EQ(view.command(1).parameter(0)->tag(), "!ruby/object:RPG::SE");
  // The old list has no index 2, so the schema's class is used, although an equal command stood at
  // index 1 before.
  EXPECT_EQ(view.command(2).parameter(0)->tag(), "!ruby/object:RPG::BGM");
  EXPECT_EQ(view.command(2).node()->tag(), "!ruby/object:RPG::EventCommand");
  // Nothing but position and key is compared here: the old graphic's class wins over the schema's.
  EXPECT_EQ(view.graphic()->tag(), "!ruby/object:Mine::Graphic");
  EXPECT_EQ(page->get("extra")->item(0)->tag(), "!ruby/object:Game::Thing");
  EXPECT_EQ(page->get("extra")->item(1)->tag(), "!ruby/object:Game::Thing");
  // Colours are told by their keys only among an event command's parameters.
  EXPECT_EQ(page->get("tone")->item(0)->tag(), "");
}

TEST(ClassTags, ATagInPlaceIsNeverChanged) {
  // The tags already present contradict both the old document and the schema, which has RPG::BGM
  // for code 241. The second parameter has no tag, and its keys are those of a colour.
  YamlDocument fresh = parseOk(
      "- !ruby/object:Mine {c: 241, i: 0, p: [!ruby/object:RPG::ME {name: a}, {red: 1, green: 1, blue: 1, a: "
      "5}]}\n");
  YamlDocument old = parseOk("- !ruby/object:Other {c: 241, i: 0, p: [!ruby/object:RPG::SE {}]}\n");
  YamlNode* list = fresh.root();
  // The position says that the node is an element of a page's list, so the pass can begin at a
  // single command instead of the event's root.
  applyClassTags(*list->item(0), old.root()->item(0), {}, Position{kPageClass, "list", true}, Engine::VxAce);
  EXPECT_EQ(list->item(0)->tag(), "!ruby/object:Mine");
  EXPECT_EQ(list->item(0)->get("p")->item(0)->tag(), "!ruby/object:RPG::ME");
  // The schema has no class for this parameter and the old list has nothing at index 1, so the
  // keys decide.
  EXPECT_EQ(list->item(0)->get("p")->item(1)->tag(), "!ruby/object:Color");
}

// --- Typed reads ------------------------------------------------------------------

TEST(EventViews, ShortKeysWinOverLongOnes) {
  // The short key wins by being there, whatever the order: with code 250 and c 0, the code is 0.
  // It wins even when its value is of no use, so a null p hides a good parameters list. A quoted
  // '101' is text and gives no code.
  const struct {
    const char* yaml;
    std::optional<int64_t> code, indent;
    size_t parameters;  // count, or SIZE_MAX when there is no list
  } cases[] = {
      {"{c: 101, i: 2, p: [a, b]}", 101, 2, 2},
      {"{code: 101, indent: 1, parameters: [a]}", 101, 1, 1},
      {"{code: 250, c: 0, p: [], parameters: [x]}", 0, std::nullopt, 0},
      {"{c: '101', p: {a: 1}}", std::nullopt, std::nullopt, SIZE_MAX},
      {"{p: ~, parameters: [1]}", std::nullopt, std::nullopt, SIZE_MAX},
      {"[1, 2]", std::nullopt, std::nullopt, SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    YamlDocument doc = parseOk(c.yaml);
    const EventCommandView view(doc.root());
    EXPECT_EQ(view.code(), c.code);
    EXPECT_EQ(view.indent(), c.indent);
    // SIZE_MAX keeps a missing list apart from an empty one, whose size is 0.
    EXPECT_EQ(view.parameters() ? view.parameters()->size() : SIZE_MAX, c.parameters);
  }
  // A null node is allowed and reads as having nothing, which is what lets the lookups in the next
  // test be chained.
  EXPECT_EQ(EventCommandView(nullptr).code(), std::nullopt);
}

TEST(EventViews, EventsAndPages) {
  YamlDocument doc = parseOk(
      "id: 4\nname: Door\npages:\n- condition: {switch1_valid: true}\n  list: [{c: 0, i: 0, p: []}]\n- 7\n");
  // The views read from nodes that belong to the document, so it has to outlive them.
  const EventView event(doc.root());
  EXPECT_EQ(event.id(), 4);
  EXPECT_EQ(event.name(), "Door");
  // Entries are counted as they are, so the stray 7 is a page as well; what it cannot hold reads
  // as missing.
  ASSERT_EQ(event.pageCount(), 2u);
  EXPECT_EQ(event.page(0).commandCount(), 1u);
  EXPECT_EQ(event.page(0).command(0).code(), 0);
  EXPECT_NE(event.page(0).condition(), nullptr);
  EXPECT_EQ(event.page(0).graphic(), nullptr);
  EXPECT_EQ(event.page(1).condition(), nullptr);  // a page that is no mapping
  // An index past the end gives a view without a node instead of failing, and the same goes for
  // command 5 below.
  EXPECT_EQ(event.page(2).node(), nullptr);
  EXPECT_EQ(event.page(0).command(5).code(), std::nullopt);
  YamlDocument noName = parseOk("name: ~\n");
  // A null name is no name, not empty text, and an event without pages has a count of 0.
  EXPECT_EQ(EventView(noName.root()).name(), std::nullopt);
  EXPECT_EQ(EventView(noName.root()).pageCount(), 0u);
}

}  // namespace
}  // namespace tavrel::rpg
