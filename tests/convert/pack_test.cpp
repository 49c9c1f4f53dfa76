// YAML values to Marshal: tag repair of map, map-info and common-event files,
// and the conversion rules, checked on what the document holds.

#include "convert/pack.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "convert/mapping_inspect.h"
#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "convert/unpack.h"
#include "yaml/parser.h"

namespace tavrel::convert {
namespace {

using marshal::MarshalDocument;
using yaml::YamlValue;

// Follows YAML text on its way to Marshal. parse() reads it, normalise() repairs the tree of a
// map, map-info or common-event file in place, and packValue() turns the tree into nodes, which
// are checked as text through inspectNode() or as bytes through dump(). The order counts, since
// normalise() adds the class tags by which packValue() chooses what to build. The later tests
// cover the shorter ways, packBlockText(), parseMapText() and packMapText(), which may decline a
// text. Whatever they accept has to give the bytes of the tree way, and the tests also check how
// much was accepted.
YamlValue parse(std::string_view text) {
  auto v = yaml::parseYaml(text);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error()) << "\n" << text;
  return v.ok() ? std::move(*v) : YamlValue::string("<parse failed>");
}

// Works in a document of its own and inspects the returned node directly, so no root needs to be
// set.
std::string packed(const YamlValue& value) {
  MarshalDocument doc;
  return inspectNode(doc, packValue(value, doc));
}

// Parse, normalise under the base name with the engine's classes, convert.
std::string packText(std::string_view text, std::string_view baseName = "Other",
                     rpg::Engine engine = rpg::Engine::VxAce) {
  YamlValue v = parse(text);
  // Changes v in place and has to come before the conversion, because the class of an untagged
  // mapping is decided by the tag it gets here. The base name tells which kind of file this is;
  // the default "Other" is none of those it repairs.
  normalise(v, baseName, engine);
  return packed(v);
}

struct Case {
  const char* name;
  const char* yaml;
  // The file's name without its extension, such as Map001, by which normalise() picks the repair.
  const char* baseName;
  // A std::string, since some expectations are put together from kDefaultGraphic when the test
  // runs.
  std::string expected;
};

// Runs with packText()'s default engine, VX Ace; tests for other engines call packText()
// themselves.
void runCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(packText(c.yaml, c.baseName), c.expected) << c.name << "\n" << c.yaml;
}

// The graphic added to a page that has none, with VX Ace's fields in the order they are appended.
// In this notation i marks an integer, and E after a string means that it carries the UTF-8
// marker.
const std::string kDefaultGraphic =
    "#<RPG::Event::Page::Graphic @tile_id=i0 @character_name=\"\"E @character_index=i0 @direction=i2 "
    "@pattern=i0>";

// Keys given as text or as integers both become integers, and the events keep the order of the
// file rather than being sorted: '2', '10' and 1 stay 2, 10, 1. A sign is accepted, so '+7'
// becomes 7.
TEST(Normalise, MapEventsAreKeyedByIntegerInTheYamlsOrder) {
  // In the second case the keys are 3, 1 and '3'. The last equals the first once it is a number,
  // so its event, named "second", takes the place before 1 and the event named "first" is gone.
  runCases({
      {"string and integer keys; a key that is no number drops its event",
       "events:\n  '2': {id: 2}\n  '10': {id: 10}\n  1: {id: 1}\n  abc: {id: 99}\n  '-4': {id: -4}\n  '+7': "
       "{id: 7}\n",
       "Map001",
       "#<RPG::Map @events={i2=>#<RPG::Event @id=i2>, i10=>#<RPG::Event @id=i10>, i1=>#<RPG::Event @id=i1>, "
       "i-4=>#<RPG::Event @id=i-4>, i7=>#<RPG::Event @id=i7>}>"},
      {"the later of two equal keys wins, in the earlier one's place",
       "events:\n  3: {name: first}\n  1: {}\n  '3': {name: second}\n", "Map002",
       "#<RPG::Map @events={i3=>#<RPG::Event @name=\"second\"E>, i1=>#<RPG::Event>}>"},
      {"float, boolean and oversized keys drop their events",
       "events:\n  1.5: {}\n  true: {}\n  '99999999999999999999': {}\n  ' 5': {}\n  5: {}\n", "Map010",
       "#<RPG::Map @events={i5=>#<RPG::Event>}>"},
      {"a tagged events mapping loses its tag", "events: !ruby/object:Hash\n  2: {}\n", "Map1234",
       "#<RPG::Map @events={i2=>#<RPG::Event>}>"},
      {"a tagged root keeps its tag", "!ruby/object:Mine\nevents:\n  1: {}\n", "Map003",
       "#<Mine @events={i1=>#<RPG::Event>}>"},
      {"a root that is no mapping is left alone", "- events\n", "Map004", "[\"events\"E]"},
      {"events that are no mapping are left alone", "events: [1]\n", "Map004", "#<RPG::Map @events=[i1]>"},
  });
}

// The name decides everything here, so the same content is packed under several names. An ending
// after the digits, missing digits or a small m each make it an ordinary file, in which untagged
// mappings become Hashes.
TEST(Normalise, OnlyEngineMapFilesAreMaps) {
  // Copies users keep beside the engine's files are not map files: their
  // mappings stay hashes and their keys are not rebuilt.
  const char* infos = "'1': {name: A, parent_id: 0}\n";
  // MapInfos is matched as a whole name, not as a beginning.
  EXPECT_EQ(packText(infos, "MapInfos (old)"), "{\"1\"E=>{\"name\"E=>\"A\"E, \"parent_id\"E=>i0}}");
  EXPECT_EQ(packText(infos, "Map001 - Copy"), "{\"1\"E=>{\"name\"E=>\"A\"E, \"parent_id\"E=>i0}}");
  EXPECT_EQ(packText(infos, "Map"), "{\"1\"E=>{\"name\"E=>\"A\"E, \"parent_id\"E=>i0}}");
  // A letter after the digits is enough to make it an ordinary file.
  EXPECT_EQ(packText(infos, "Map1a"), "{\"1\"E=>{\"name\"E=>\"A\"E, \"parent_id\"E=>i0}}");
  EXPECT_EQ(packText(infos, "map001"), "{\"1\"E=>{\"name\"E=>\"A\"E, \"parent_id\"E=>i0}}");
  // The engine's own names.
  EXPECT_EQ(packText(infos, "MapInfos"), "{\"1\"E=>#<RPG::MapInfo @name=\"A\"E @parent_id=i0>}");
  // One digit is enough for a map name, and an empty events mapping stays an empty Hash.
  EXPECT_EQ(packText("events: {}\n", "Map7"), "#<RPG::Map @events={}>");
}

// Repair fills in and converts but does not reorder: fields present stay where they are and
// missing ones go to the end. A tag already given is kept, yet a graphic tagged Mine still gets
// the missing fields. Values of the wrong shape, such as text for a graphic, pass through
// unchanged.
TEST(Normalise, PagesGraphicsAndMoveRoutes) {
  // Traced for the second case: pattern '1' and direction '8' become numbers where they stand,
  // tile_id: up cannot be read and becomes 0, and character_name: 5 is not text and becomes "".
  // opacity is not among this engine's fields and stays as it is, and the missing character_index
  // is appended as 0. An unreadable direction becomes 2 instead of 0.
  runCases({
      {"a page without graphic gets the default graphic", "events:\n  1:\n    pages:\n    - {trigger: 0}\n",
       "Map001",
       "#<RPG::Map @events={i1=>#<RPG::Event @pages=[#<RPG::Event::Page @trigger=i0 @graphic=" +
           kDefaultGraphic + ">]>}>"},
      {"graphic keys from strings, in place; missing keys appended",
       "events:\n  1:\n    pages:\n    - graphic: {pattern: '1', direction: '8', tile_id: up, "
       "character_name: 5, "
       "opacity: 255}\n",
       "Map001",
       "#<RPG::Map @events={i1=>#<RPG::Event @pages=[#<RPG::Event::Page @graphic=#<RPG::Event::Page::Graphic "
       "@pattern=i1 @direction=i8 @tile_id=i0 @character_name=\"\"E @opacity=i255 @character_index=i0>>]>}>"},
      {"an unreadable direction is 2, a float is kept, null is replaced",
       "events:\n  1:\n    pages:\n    - graphic: {direction: up, pattern: 1.5, character_index: null}\n",
       "Map001",
       "#<RPG::Map @events={i1=>#<RPG::Event @pages=[#<RPG::Event::Page @graphic=#<RPG::Event::Page::Graphic "
       "@direction=i2 @pattern=f\"1.5\" @character_index=i0 @tile_id=i0 @character_name=\"\"E>>]>}>"},
      {"condition, move route and its commands",
       "events:\n  1:\n    pages:\n    - condition: {switch1_valid: false}\n      graphic: !ruby/object:Mine "
       "{}\n"
       "      move_route: {repeat: true, list: [{code: 1, parameters: []}, 7]}\n",
       "Map001",
       "#<RPG::Map @events={i1=>#<RPG::Event @pages=[#<RPG::Event::Page "
       "@condition=#<RPG::Event::Page::Condition "
       "@switch1_valid=false> @graphic=#<Mine @tile_id=i0 @character_name=\"\"E @character_index=i0 "
       "@direction=i2 "
       "@pattern=i0> @move_route=#<RPG::MoveRoute @repeat=true @list=[#<RPG::MoveCommand @code=i1 "
       "@parameters=[]>, "
       "i7]>>]>}>"},
      {"a graphic that is no mapping is left alone", "events:\n  1:\n    pages:\n    - graphic: none\n",
       "Map001", "#<RPG::Map @events={i1=>#<RPG::Event @pages=[#<RPG::Event::Page @graphic=\"none\"E>]>}>"},
      {"pages that are no sequence are left alone", "events:\n  1: {pages: {a: 1}}\n", "Map001",
       "#<RPG::Map @events={i1=>#<RPG::Event @pages={\"a\"E=>i1}>}>"},
  });
}

// The command is set after a dash, so it must be a one-line flow mapping; a block mapping would
// need its later lines indented to match.
std::string inCommonEvent(const std::string& command) {
  return "- null\n- list:\n  - " + command + "\n";
}

TEST(Normalise, EventCommandParameters) {
  // The wrapper in packed form for what inCommonEvent() puts around a command, so that the cases
  // state the command alone.
  const auto ce = [](const std::string& inner) { return "[nil, #<RPG::CommonEvent @list=[" + inner + "]>]"; };
  struct CommandCase {
    const char* name;
    std::string command;
    std::string expected;
  };
  // The code chooses both the class and the parameter it applies to. The same four keys red,
  // green, blue and gray give a Tone under 223 but a Color under 224, where gray has no place and
  // the missing alpha becomes 255. Code 139 looks at the second parameter, so with just one there
  // is nothing to tag. If both c and code are given, c decides: 250 would make an SE, but c: 0
  // leaves a plain Hash, while both numbers are still written.
  const CommandCase cases[] = {
      {"tone by code", "{c: 223, i: 0, p: [{red: 0, green: 0, blue: 0, gray: 0}, 60, true]}",
       "#<RPG::EventCommand @code=i223 @indent=i0 @parameters=[Tone(0, 0, 0, 0), i60, true]>"},
      {"the code's tag wins over the keys", "{c: 224, i: 0, p: [{red: 0, green: 0, blue: 0, gray: 0}]}",
       "#<RPG::EventCommand @code=i224 @indent=i0 @parameters=[Color(0, 0, 0, 255)]>"},
      {"short colour keys with a are a Color in commands", "{c: 101, p: [{r: 1, g: 2, b: 3, a: 4}]}",
       "#<RPG::EventCommand @code=i101 @parameters=[Color(1, 2, 3, 4)]>"},
      {"three colour keys stay a hash", "{c: 101, p: [{red: 1, green: 2, blue: 3}]}",
       "#<RPG::EventCommand @code=i101 @parameters=[{\"red\"E=>i1, \"green\"E=>i2, \"blue\"E=>i3}]>"},
      {"audio of 241", "{c: 241, p: [{name: Town, volume: 100}]}",
       "#<RPG::EventCommand @code=i241 @parameters=[#<RPG::BGM @name=\"Town\"E @volume=i100>]>"},
      {"audio of 139 is the second parameter", "{c: 139, p: [{a: 1}, {name: x}]}",
       "#<RPG::EventCommand @code=i139 @parameters=[{\"a\"E=>i1}, #<RPG::BGM @name=\"x\"E>]>"},
      {"too few parameters", "{c: 139, p: [{name: x}]}",
       "#<RPG::EventCommand @code=i139 @parameters=[{\"name\"E=>\"x\"E}]>"},
      {"long keys and a tagged code", "{code: !ruby/object:Integer 250, parameters: [{name: Cursor}]}",
       "#<RPG::EventCommand @code=i250 @parameters=[#<RPG::SE @name=\"Cursor\"E>]>"},
      {"c wins over code", "{code: 250, c: 0, p: [{name: Cursor}]}",
       "#<RPG::EventCommand @code=i250 @code=i0 @parameters=[{\"name\"E=>\"Cursor\"E}]>"},
      {"move route of 205", "{c: 205, p: [-1, {repeat: false, list: [{code: 0}]}]}",
       "#<RPG::EventCommand @code=i205 @parameters=[i-1, #<RPG::MoveRoute @repeat=false "
       "@list=[#<RPG::MoveCommand "
       "@code=i0>]>]>"},
      {"move command of 505", "{c: 505, p: [{code: 15, parameters: [20]}]}",
       "#<RPG::EventCommand @code=i505 @parameters=[#<RPG::MoveCommand @code=i15 @parameters=[i20]>]>"},
      {"codes 132 133 234 245 249", "{c: 234, p: [0, {r: 1, g: 2, b: 3}]}",
       "#<RPG::EventCommand @code=i234 @parameters=[i0, Tone(1, 2, 3, 0)]>"},
      {"a tagged parameter keeps its tag", "{c: 241, p: [!ruby/object:RPG::ME {name: x}]}",
       "#<RPG::EventCommand @code=i241 @parameters=[#<RPG::ME @name=\"x\"E>]>"},
      {"a string code does not count", "{c: '241', p: [{name: x}]}",
       "#<RPG::EventCommand @code=\"241\"E @parameters=[{\"name\"E=>\"x\"E}]>"},
      {"parameters that are no sequence", "{c: 241, p: {name: x}}",
       "#<RPG::EventCommand @code=i241 @parameters={\"name\"E=>\"x\"E}>"},
  };
  for (const auto& c : cases) {
    // The base name has to be CommonEvents, or the untagged commands would come out as plain
    // Hashes.
    EXPECT_EQ(packText(inCommonEvent(c.command), "CommonEvents"), ce(c.expected)) << c.name;
  }
  // The closing bracket directly after the class name shows that an empty mapping gets its class
  // and no added fields. The codes that follow are tested the same way.
  EXPECT_NE(packText(inCommonEvent("{c: 132, p: [{}]}"), "CommonEvents").find("#<RPG::BGM>"),
            std::string::npos);
  EXPECT_NE(packText(inCommonEvent("{c: 133, p: [{}]}"), "CommonEvents").find("#<RPG::ME>"),
            std::string::npos);
  EXPECT_NE(packText(inCommonEvent("{c: 245, p: [{}]}"), "CommonEvents").find("#<RPG::BGS>"),
            std::string::npos);
  EXPECT_NE(packText(inCommonEvent("{c: 249, p: [{}]}"), "CommonEvents").find("#<RPG::ME>"),
            std::string::npos);
}

// What the repair leaves alone in files other than maps: null entries, values that are not
// mappings, entries with their own tag, and a root of an unexpected kind.
TEST(Normalise, MapInfosCommonEventsAndOtherFiles) {
  // Map infos differ from map events in that the key '1' stays text. A tag on the root also has
  // another effect: on events it is dropped, while here !ruby/object:Hash stops the repair and the
  // root packs as an object of class Hash. In Troops the keys c, i and p stay short and {r, g, b,
  // a} is a Tone, where an event command would make it a Color.
  runCases({
      {"map infos keep string keys", "'1': {name: A}\n2: !ruby/object:Other {}\n3: null\n", "MapInfos",
       "{\"1\"E=>#<RPG::MapInfo @name=\"A\"E>, i2=>#<Other>, i3=>nil}"},
      {"a tagged map-info root is not repaired", "!ruby/object:Hash\n1: {name: A}\n", "MapInfos",
       "#<Hash @1={\"name\"E=>\"A\"E}>"},
      {"null common events stay", "- null\n- {id: 1, list: [{c: 0, i: 0, p: []}]}\n- 5\n", "CommonEvents",
       "[nil, #<RPG::CommonEvent @id=i1 @list=[#<RPG::EventCommand @code=i0 @indent=i0 @parameters=[]>]>, "
       "i5]"},
      {"a common-event mapping is not repaired", "1: {id: 1}\n", "CommonEvents", "{i1=>{\"id\"E=>i1}}"},
      {"other files rely on their own tags", "- {c: 101, i: 0, p: [{r: 1, g: 2, b: 3, a: 4}]}\n", "Troops",
       "[{\"c\"E=>i101, \"i\"E=>i0, \"p\"E=>[Tone(1, 2, 3, 4)]}]"},
  });
}

// The same untagged commands and pages written for each engine get that
// engine's classes.
TEST(Normalise, EachEngineGetsItsOwnClasses) {
  // Builds a map with a single page that holds the command and no graphic, so the engine's default
  // graphic shows up in each result as well.
  const auto page = [](const std::string& inner) {
    return "events:\n  1:\n    pages:\n    - list:\n      - " + inner + "\n";
  };
  // The graphic comes after the list because a missing one is appended to the page.
  const auto packedPage = [](const std::string& list, const std::string& graphic) {
    return "#<RPG::Map @events={i1=>#<RPG::Event @pages=[#<RPG::Event::Page @list=[" + list +
           "] @graphic=#<RPG::Event::Page::Graphic " + graphic + ">>]>}>";
  };
  // XP has character_hue where the later engines have character_index, and two more fields, of
  // which opacity starts at 255.
  const std::string xpGraphic =
      "@tile_id=i0 @character_name=\"\"E @character_hue=i0 @direction=i2 @pattern=i0 @opacity=i255 "
      "@blend_type=i0";
  // Used for both VX and VX Ace, whose graphics have the same fields.
  const std::string vxGraphic =
      "@tile_id=i0 @character_name=\"\"E @character_index=i0 @direction=i2 @pattern=i0";
  // The same code means different things to different engines. A move route is 209 with steps
  // under 509 on XP, but 205 with steps under 505 on VX Ace, so the wrong pairing leaves a plain
  // Hash. On XP 205 takes a tone instead: three colour keys are enough there, and the missing gray
  // becomes 0. Audio has one class on XP and a class for each kind on the others.
  const struct {
    const char* name;
    rpg::Engine engine;
    std::string command;
    // The packed command alone; packedPage() adds the map, event and page around it.
    std::string list;
  } cases[] = {
      {"XP route of 209 with its steps", rpg::Engine::Xp,
       "{c: 209, i: 0, p: [-1, {repeat: false, list: [{code: 44, parameters: [{name: a}]}, {code: 0}]}]}",
       "#<RPG::EventCommand @code=i209 @indent=i0 @parameters=[i-1, #<RPG::MoveRoute @repeat=false "
       "@list=[#<RPG::MoveCommand @code=i44 @parameters=[#<RPG::AudioFile @name=\"a\"E>]>, "
       "#<RPG::MoveCommand @code=i0>]>]>"},
      {"VX Ace route of 205: the sound of step 44 is an SE", rpg::Engine::VxAce,
       "{c: 205, i: 0, p: [-1, {list: [{code: 44, parameters: [{name: a}]}]}]}",
       "#<RPG::EventCommand @code=i205 @indent=i0 @parameters=[i-1, #<RPG::MoveRoute "
       "@list=[#<RPG::MoveCommand @code=i44 @parameters=[#<RPG::SE @name=\"a\"E>]>]>]>"},
      {"XP step of 509", rpg::Engine::Xp, "{c: 509, i: 0, p: [{code: 1}]}",
       "#<RPG::EventCommand @code=i509 @indent=i0 @parameters=[#<RPG::MoveCommand @code=i1>]>"},
      {"no step 505 on XP", rpg::Engine::Xp, "{c: 505, i: 0, p: [{code: 1}]}",
       "#<RPG::EventCommand @code=i505 @indent=i0 @parameters=[{\"code\"E=>i1}]>"},
      {"no route 209 on VX", rpg::Engine::Vx, "{c: 209, i: 0, p: [-1, {list: []}]}",
       "#<RPG::EventCommand @code=i209 @indent=i0 @parameters=[i-1, {\"list\"E=>[]}]>"},
      {"XP 205 tints the fog", rpg::Engine::Xp, "{c: 205, i: 0, p: [{red: 1, green: 2, blue: 3}, 20]}",
       "#<RPG::EventCommand @code=i205 @indent=i0 @parameters=[Tone(1, 2, 3, 0), i20]>"},
      {"XP audio is one class", rpg::Engine::Xp, "{c: 245, i: 0, p: [{name: Rain, volume: 80}]}",
       "#<RPG::EventCommand @code=i245 @indent=i0 @parameters=[#<RPG::AudioFile @name=\"Rain\"E "
       "@volume=i80>]>"},
      {"VX audio by kind", rpg::Engine::Vx, "{c: 245, i: 0, p: [{name: Rain, volume: 80}]}",
       "#<RPG::EventCommand @code=i245 @indent=i0 @parameters=[#<RPG::BGS @name=\"Rain\"E @volume=i80>]>"},
      {"VX Ace window tone", rpg::Engine::VxAce, "{c: 138, i: 0, p: [{red: 1, green: 2, blue: 3}]}",
       "#<RPG::EventCommand @code=i138 @indent=i0 @parameters=[Tone(1, 2, 3, 0)]>"},
  };
  for (const auto& c : cases) {
    const std::string graphic = c.engine == rpg::Engine::Xp ? xpGraphic : vxGraphic;
    EXPECT_EQ(packText(page(c.command), "Map001", c.engine), packedPage(c.list, graphic)) << c.name;
  }
}

// A field is repaired only if the engine has it. For XP the text '128' becomes the number 128 and
// the unreadable x becomes blend_type's default 0. For VX neither is a known field, so both stay
// as text.
TEST(Normalise, GraphicsGetTheFieldsOfTheirEngine) {
  const char* yaml =
      "events:\n  1:\n    pages:\n    - graphic: {character_name: Hero, opacity: '128', blend_type: x}\n";
  // XP's own fields are filled in and read as numbers; VX's are not added.
  EXPECT_EQ(
      packText(yaml, "Map001", rpg::Engine::Xp),
      "#<RPG::Map @events={i1=>#<RPG::Event @pages=[#<RPG::Event::Page @graphic=#<RPG::Event::Page::Graphic "
      "@character_name=\"Hero\"E @opacity=i128 @blend_type=i0 @tile_id=i0 @character_hue=i0 @direction=i2 "
      "@pattern=i0>>]>}>");
  // VX keeps what the file holds, and gets none of XP's fields.
  EXPECT_EQ(
      packText(yaml, "Map001", rpg::Engine::Vx),
      "#<RPG::Map @events={i1=>#<RPG::Event @pages=[#<RPG::Event::Page @graphic=#<RPG::Event::Page::Graphic "
      "@character_name=\"Hero\"E @opacity=\"128\"E @blend_type=\"x\"E @tile_id=i0 @character_index=i0 "
      "@direction=i2 @pattern=i0>>]>}>");
}

TEST(Normalise, MapMembersAndCommonEventsFollowTheTable) {
  // A member such as bgm gets its class from its name, unless it brings a tag of its own. The
  // second case reaches down four levels: common event, command 205, route, and the sound of step
  // 44. In the third a condition that is a list is left alone, and the page still receives its
  // default graphic.
  runCases({
      {"map music", "bgm: {name: Town}\nbgs: !ruby/object:Mine {name: Rain}\nevents: {}\n", "Map001",
       "#<RPG::Map @bgm=#<RPG::BGM @name=\"Town\"E> @bgs=#<Mine @name=\"Rain\"E> @events={}>"},
      {"a common event's route steps",
       "- null\n- {list: [{c: 205, i: 0, p: [0, {list: [{code: 44, parameters: [{name: s}]}]}]}]}\n",
       "CommonEvents",
       "[nil, #<RPG::CommonEvent @list=[#<RPG::EventCommand @code=i205 @indent=i0 @parameters=[i0, "
       "#<RPG::MoveRoute @list=[#<RPG::MoveCommand @code=i44 @parameters=[#<RPG::SE @name=\"s\"E>]>]>]>]>]"},
      {"a list where a value belongs stays", "events:\n  1: {pages: [{condition: [1]}]}\n", "Map001",
       "#<RPG::Map @events={i1=>#<RPG::Event @pages=[#<RPG::Event::Page @condition=[i1] @graphic=" +
           kDefaultGraphic + ">]>}>"},
  });
  // On XP the same member becomes an AudioFile. The map also has no events here, and none are
  // added.
  EXPECT_EQ(packText("bgm: {name: Town}\n", "Map001", rpg::Engine::Xp),
            "#<RPG::Map @bgm=#<RPG::AudioFile @name=\"Town\"E>>");
}

// Packed under the name x, which normalise() does not repair, so these cases show packValue()'s
// own rules.
TEST(Pack, Scalars) {
  // Bignums are shown as l, the sign and the bytes of the magnitude, low byte first: 2147483647 is
  // l+ffffff7f. Length grows by 16-bit words, so 4294967296 takes six bytes although five would
  // hold it. In the float texts 0.1 is the double 3fb999999999999a, and its last two bytes, 99 and
  // 9a, follow the zero byte; 100.0 has a short exact text and no tail.
  runCases({
      {"null and booleans", "[null, ~, true, false]", "x", "[nil, nil, true, false]"},
      {"fixnum range", "[0, -1, 1073741823, -1073741824, 2147483647, -2147483648, 1073741824]", "x",
       "[i0, i-1, i1073741823, i-1073741824, l+ffffff7f, l-00000080, l+00000040]"},
      {"bignums", "[2147483648, -2147483649, 4294967296, 9223372036854775807, -9223372036854775808]", "x",
       "[l+00000080, l-01000080, l+000000000100, l+ffffffffffffff7f, "
       "l-0000000000000080]"},
      {"unsigned beyond 2^63 becomes a float", "[9223372036854775808, 18446744073709551615]", "x",
       "[f\"9.2233720368547758e+18\", f\"1.8446744073709552e+19\"]"},
      // The engines' Ruby writes 17 digits, then the mantissa's low bits after a zero byte.
      {"float texts",
       "[100.0, 0.5, -68.0, 1.5e-7, 1e21, 0.1, 123.456, -0.0, 0.0, .inf, -.inf, .nan, "
       "1.7976931348623157e308]",
       "x",
       "[f\"100\", f\"0.5\", f\"-68\", f\"1.4999999999999999e-07\\x00\x83v\", f\"1e+21\\x00\xEFP\", "
       "f\"0.10000000000000001\\x00\x99\x9A\", f\"123.456\\x00\xBEw\", f\"-0\", f\"0\", f\"inf\", f\"-inf\", "
       "f\"nan\", f\"1.7976931348623157e+308\\x00\xFF\xFF\"]"},
      {"strings carry the UTF-8 marker", "['', 'é', '123']", "x", "[\"\"E, \"\xC3\xA9\"E, \"123\"E]"},
  });
  // The smallest positive double is written with 17 digits and without a tail.
  EXPECT_EQ(packText("5e-324"), "f\"4.9406564584124654e-324\"");
}

// An untagged mapping becomes a colour when red, green, blue and a fourth part are present. A
// fourth part called alpha makes a Color, while gray or the short a makes a Tone, and gray goes
// before alpha if both are there.
TEST(Pack, UntaggedMappingsAndColours) {
  // Long and short names may be mixed, and a long one whose value is not a number gives way to the
  // short one: with red: x and r: 5 the red part is 5. A gray that is not a number still marks the
  // mapping as a Tone but counts as 0. Under a tag no part is required, and the missing ones are
  // 0, except a Color's alpha, which is 255.
  runCases({
      {"short keys with a become a Tone", "{r: 1, g: 2, b: 3, a: 4}", "x", "Tone(1, 2, 3, 4)"},
      {"gray makes a Tone", "{red: 1, green: 2, blue: 3, gray: 4, alpha: 9}", "x", "Tone(1, 2, 3, 4)"},
      {"alpha makes a Color", "{red: 1.5, g: 2, blue: 3, alpha: 4}", "x", "Color(1.5, 2, 3, 4)"},
      {"three keys make a Hash", "{red: 1, green: 2, blue: 3}", "x",
       "{\"red\"E=>i1, \"green\"E=>i2, \"blue\"E=>i3}"},
      {"a non-number long key gives way to the short one", "{red: x, r: 5, g: 2, b: 3, gray: y}", "x",
       "Tone(5, 2, 3, 0)"},
      {"keys of any kind", "{1: a, null: b, [1]: c}", "x", "{i1=>\"a\"E, nil=>\"b\"E, [i1]=>\"c\"E}"},
      {"empty Color is white-opaque default", "!ruby/object:Color {}", "x", "Color(0, 0, 0, 255)"},
      {"empty Tone", "!ruby/object:Tone {}", "x", "Tone(0, 0, 0, 0)"},
      {"Color with short alpha key", "!ruby/object:Color {a: 7, r: 1}", "x", "Color(1, 0, 0, 7)"},
  });
}

TEST(Pack, TaggedValuesAndInstanceVariables) {
  // A key becomes an instance variable by getting an @ in front unless it already has one; keys
  // that are not text are first written out, so 2.5 gives @2.5. The short keys c, i and p are
  // widened for EventCommand and MoveCommand, with or without RPG:: in front, and '@i' becomes
  // @indent as well. RPG::MoveRoute keeps @c. A list of three or four numbers turns into a Tone in
  // one place, the window_tone of RPG::System.
  runCases({
      {"instance-variable names", "!ruby/object:Foo {name: x, '@id': 1, c: 2, '@@v': 3}", "x",
       "#<Foo @name=\"x\"E @id=i1 @c=i2 @@v=i3>"},
      {"command keys are widened", "!ruby/object:RPG::EventCommand {c: 1, i: 2, p: [], x: 0}", "x",
       "#<RPG::EventCommand @code=i1 @indent=i2 @parameters=[] @x=i0>"},
      {"move command keys", "!ruby/object:MoveCommand {code: 1, parameters: [], '@i': 0}", "x",
       "#<MoveCommand @code=i1 @parameters=[] @indent=i0>"},
      {"EventCommand without prefix", "!ruby/object:EventCommand {p: [1]}", "x",
       "#<EventCommand @parameters=[i1]>"},
      {"other class keeps short keys", "!ruby/object:RPG::MoveRoute {c: 1, p: 2}", "x",
       "#<RPG::MoveRoute @c=i1 @p=i2>"},
      {"keys that are not strings", "!ruby/object:Foo {1: a, true: b, null: c, 2.5: d, [1, x]: e, {k: 1}: f}",
       "x", "#<Foo @1=\"a\"E @true=\"b\"E @null=\"c\"E @2.5=\"d\"E @[1, x]=\"e\"E @{k: 1}=\"f\"E>"},
      {"a tag on a non-mapping is ignored", "[!ruby/object:Foo [1], !ruby/object:Table 5, !bar x]", "x",
       "[[i1], i5, \"x\"E]"},
      {"a tag outside the object prefix is the class name", "!foo {a: 1}", "x", "#<!foo @a=i1>"},
      {"the bare prefix is the empty class", "!ruby/object: {a: 1}", "x", "#< @a=i1>"},
      {"untagged colour-like inside an object",
       "!ruby/object:RPG::System {window_tone: {red: 1, green: 0, blue: 0, gray: 0}}", "x",
       "#<RPG::System @window_tone=Tone(1, 0, 0, 0)>"},
      {"the window tone as a list of four", "!ruby/object:RPG::System {window_tone: [-34, 0, 68.5, 10]}", "x",
       "#<RPG::System @window_tone=Tone(-34, 0, 68.5, 10)>"},
      {"the window tone as a list of three", "!ruby/object:RPG::System {window_tone: [1, 2, 3]}", "x",
       "#<RPG::System @window_tone=Tone(1, 2, 3, 0)>"},
      {"a list that is no tone stays a list", "!ruby/object:RPG::System {window_tone: [1, x, 3]}", "x",
       "#<RPG::System @window_tone=[i1, \"x\"E, i3]>"},
      {"only the System's window tone", "!ruby/object:Foo {window_tone: [1, 2, 3, 4]}", "x",
       "#<Foo @window_tone=[i1, i2, i3, i4]>"},
  });
  // A tag given without its `!` names the same class.
  yaml::Mapping m;
  m.append(YamlValue::string("a"), YamlValue::integer(1));
  EXPECT_EQ(packed(YamlValue::tagged("ruby/object:Foo", YamlValue::mapping(m))), "#<Foo @a=i1>");
  EXPECT_EQ(packed(YamlValue::tagged("!ruby/object:Foo", YamlValue::mapping(m))), "#<Foo @a=i1>");
  // For a Tone the short key a is the fourth part, so a: 1 sets gray.
  EXPECT_EQ(packed(YamlValue::tagged("ruby/object:Tone", YamlValue::mapping(m))), "Tone(0, 0, 0, 1)");
  // Outside the object prefix the ! belongs to the class name, so it is supplied when the tag came
  // without it.
  EXPECT_EQ(packed(YamlValue::tagged("foo", YamlValue::mapping(m))), "#<!foo @a=i1>");
}

// A Table is shown as its number of dimensions, x, y, z, the element count and then the cells in
// hex. There are three dimensions if z is above 1, otherwise two if y is above 1, otherwise one.
// The count is the product of the sizes and not the number of cells found: x: 2 and y: 2 give 4,
// although six cells were read and are written.
TEST(Pack, TableData) {
  // Absent or unusable sizes count as 0 for x and 1 for y and z. Larger ones keep their low 32
  // bits: 4294967297 becomes 1, while 3000000000 is negative as a signed number and is written as
  // 0. 65536 times 65536 is 2^32, which does not fit, so the count is 0 and the cell is still
  // written. A piece above ffff, such as 10000, becomes 0, but leading zeros are harmless:
  // 00000000007 is 7.
  runCases({
      {"x only", "!ruby/object:Table {x: 3, data: ['0001 0010 ffff']}", "x",
       "Table(1 3 1 1 3: 0001 0010 ffff)"},
      {"unreadable pieces are zero", "!ruby/object:Table {x: 4, y: 1, z: 1, data: ['0001 zz 10000 +0a']}",
       "x", "Table(1 4 1 1 4: 0001 0000 0000 000a)"},
      {"two and three dimensions", "!ruby/object:Table {x: 1, y: 2, z: 1, data: ['1', '2']}", "x",
       "Table(2 1 2 1 2: 0001 0002)"},
      {"z of 2 makes three dimensions", "!ruby/object:Table {x: 1, y: 1, z: 2, data: ['A', 'b']}", "x",
       "Table(3 1 1 2 2: 000a 000b)"},
      {"elements are written as read",
       "!ruby/object:Table {x: 2, y: 2, z: 1, data: ['1 2 3', 5, !ruby/object:Row '0004  0005', '', "
       "'00000000007']}",
       "x", "Table(2 2 2 1 4: 0001 0002 0003 0004 0005 0007)"},
      {"unicode white space separates", "!ruby/object:Table {x: 3, data: [\"1\\u30002\\u00a0\\u20283\"]}",
       "x", "Table(1 3 1 1 3: 0001 0002 0003)"},
      {"non-ASCII pieces are zero", "!ruby/object:Table {x: 2, data: ['é1 ０1']}", "x",
       "Table(1 2 1 1 2: 0000 0000)"},
      {"sizes that are not integers take defaults", "!ruby/object:Table {x: '3', y: 2.0, z: null}", "x",
       "Table(1 0 1 1 0:)"},
      {"above 2^63 counts as absent", "!ruby/object:Table {x: 2, y: 18446744073709551615}", "x",
       "Table(1 2 1 1 2:)"},
      {"negative sizes are written as 0", "!ruby/object:Table {x: -2, y: 3, z: -1}", "x",
       "Table(2 0 3 0 0:)"},
      {"sizes keep their low 32 bits", "!ruby/object:Table {x: 4294967297, y: 1}", "x", "Table(1 1 1 1 1:)"},
      {"low 32 bits that are negative are written as 0", "!ruby/object:Table {x: 3000000000}", "x",
       "Table(1 0 1 1 0:)"},
      {"an overflowing product counts 0 elements",
       "!ruby/object:Table {x: 65536, y: 65536, z: 1, data: ['1']}", "x", "Table(2 65536 65536 1 0: 0001)"},
      {"data that is no sequence", "!ruby/object:Table {x: 1, data: '0001'}", "x", "Table(1 1 1 1 1:)"},
      {"rows shaped like unpack's but not quite",
       "!ruby/object:Table {x: 2, y: 5, data: ['ABCD 0001', \"0001\\t0002\", '0001 00g2', '+001 0002', "
       "'0001  002']}",
       "x", "Table(2 2 5 1 10: abcd 0001 0001 0002 0001 0000 0001 0002 0001 0002)"},
  });
}

TEST(Pack, DumpedBytes) {
  // The bytes the writer puts down for values whose layout matters to the engine.
  const struct {
    const char* yaml;
    // The complete stream with its header. Lengths are given because of the zero bytes. The %
    // after Color is 37, which stands for 32 data bytes: four doubles, the first three zero and
    // the last 255.0, whose bytes from the low end finish with e0 6f 40.
    std::string bytes;
  } cases[] = {
      {"4294967296", std::string("\x04\x08l+\x08\0\0\0\0\x01\0", 11)},
      {".nan", std::string("\x04\x08"
                           "f\x08nan",
                           7)},
      {"!ruby/object:Color {}", std::string("\x04\x08u:\x0a"
                                            "Color%",
                                            11) +
                                    std::string(24, '\0') + std::string("\0\0\0\0\0\xe0o@", 8)},
      {"hi", std::string("\x04\x08I\"\x07hi\x06:\x06"
                         "ET",
                         12)},
  };
  for (const auto& c : cases) {
    MarshalDocument doc;
    // packValue() returns the node but does not make it the root, which dump() needs.
    doc.setRoot(packValue(parse(c.yaml), doc));
    EXPECT_EQ(marshal::dump(doc), c.bytes) << c.yaml;
  }
}

// The one-pass packing of block-layout text writes the bytes of the tree way.
std::string treeBytes(std::string_view text) {
  auto v = yaml::parseYaml(text);
  // The error text takes the place of the bytes, so a comparison fails and names the reason
  // instead of stopping the test.
  if (!v) return "<parse failed: " + v.error() + ">";
  MarshalDocument doc;
  doc.setRoot(packValue(*v, doc));
  return marshal::dump(doc);
}
// Gives nothing if packBlockText() declines the text; the document, with whatever was built in it
// so far, is then thrown away.
std::optional<std::string> onePassBytes(std::string_view text) {
  MarshalDocument doc;
  if (!packBlockText(text, doc)) return std::nullopt;
  // There is no setRoot() before this, so packBlockText() has to have set the root itself.
  return marshal::dump(doc);
}

TEST(PackBlockText, WritesTheBytesOfTheTreeWay) {
  const char* texts[] = {
      // an object whose keys come again: first place, later value; a key left without a value
      "!ruby/object:Foo\na: 1\nb: 2\na: 3\n",
      // Hashes, a colour-like one, dumped classes and objects inside objects and lists
      "- !ruby/object:RPG::Skill\n  id: 1\n  tone:\n    red: 1\n    green: 2\n    blue: 3\n    gray: 4\n"
      "  hash:\n    1: a\n    x: []\n  table: !ruby/object:Table\n    x: 2\n    y: 1\n    z: 1\n"
      "    data:\n    - 0001 0002\n  color: !ruby/object:Color\n    red: 1.0\n    green: 0.5\n"
      "    blue: 0.0\n    alpha: 255.0\n  rect: !ruby/object:Rect\n    x: 1\n    y: 2\n    width: 3\n"
      "    height: 4\n  dump: !ruby/userdef:Foo\n    data: abc\n- null\n- !ruby/object:Empty {}\n",
      // event commands' short keys, tagged lists and scalars, binary text, numbers of every kind
      "- !ruby/object:RPG::EventCommand\n  c: 101\n  i: 0\n  p:\n  - ''\n  - 0\n- !ruby/array:X\n  - 1\n"
      "- !ruby/object:X 5\n- !binary |-\n  /w==\n- 18446744073709551615\n- -9223372036854775808\n"
      "- 1.5e400\n- .nan\n- '0012'\n- 0x1F\n- ~\n- true\n- \"text\\nwith a break\"\n- |-\n  two\n  lines\n",
      // keys that are not text, in objects and Hashes
      "!ruby/object:Foo\n1: one\ntrue: yes\nnull: none\n'@a': 2\n",
      "? - 1\n  - 2\n: list key\nplain: x\n",
      // keys that name one instance variable: equal ones (plain or quoted) are one key, others are not
      "!ruby/object:Foo\nname: 1\n'name': 2\nother: 3\n\"name\": 4\n",
      "!ruby/object:Foo\n'@a': 1\na: 2\n'a': 3\ntrue: 4\n'true': 5\n",
      "- !ruby/object:RPG::EventCommand\n  p: []\n  parameters:\n  - 1\n  i: 0\n  indent: 1\n  code: 2\n",
      // objects of one class whose keys differ from one to the next, in order and in kind
      "- !ruby/object:Foo\n  a: 1\n  b: 2\n- !ruby/object:Foo\n  b: 3\n  a: 4\n- !ruby/object:Foo\n  a: 5\n"
      "  c: 6\n  b: 7\n- !ruby/object:Foo\n  1: 8\n  b: 9\n- !ruby/object:Foo\n  '1': 10\n  a: 11\n",
      // a scalar root, an empty list root
      "42\n",
      "[]\n",
  };
  for (const char* text : texts) {
    const auto one = onePassBytes(text);
    // Skipping is allowed here since the count further down limits how many texts may be skipped.
    if (!one) continue;  // outside the block layout: the tree way alone
    EXPECT_EQ(*one, treeBytes(text)) << text;
  }
  // Most of them are in the layout.
  size_t taken = 0;
  for (const char* text : texts) taken += onePassBytes(text).has_value();
  // Eleven texts are listed, so at most one of them may be declined.
  EXPECT_GE(taken, 10u);

  // Text it cannot take is left to the tree way, which reads it or names the error.
  EXPECT_FALSE(onePassBytes("{a: 1}\n"));
  EXPECT_FALSE(onePassBytes(""));
  // Data that is not base64 has to be declined rather than packed as something else, so that the
  // tree way can report it.
  EXPECT_FALSE(onePassBytes("- !binary |-\n  not base64!\n"));
  std::string deep;
  // Puts 129 lone dashes one under the other, each two spaces further in. With the item at indent
  // 258 that makes 130 lists inside one another, which is deeper than the one pass accepts.
  for (int i = 0; i < 129; ++i) deep += std::string(static_cast<size_t>(i) * 2, ' ') + "-\n";
  deep += std::string(258, ' ') + "- 1\n";
  EXPECT_FALSE(onePassBytes(deep));
}

TEST(PackBlockText, EveryFixtureFileGivesTheBytesOfTheTreeWay) {
  size_t files = 0;
  for (const auto& project : std::filesystem::directory_iterator(TAVREL_FIXTURES_DIR)) {
    for (const auto& entry : std::filesystem::directory_iterator(project.path() / "Data")) {
      const std::string name = entry.path().stem().string();
      // Names that normalise() would repair are left out because neither of the two helpers
      // compared here calls it. Scripts is passed over too.
      if (name == "Scripts" || normaliseTouches(name)) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto doc = marshal::load(bytes);
      // A file that does not load as Marshal is skipped; the count at the end keeps the test from
      // passing on skipped files alone.
      if (!doc.ok()) continue;
      auto text = unpackText(*doc);
      ASSERT_TRUE(text.ok()) << entry.path();
      const auto one = onePassBytes(*text);
      // unpackText() writes the very layout the one pass is meant for, so declining is a failure
      // here, unlike in the test above.
      ASSERT_TRUE(one.has_value()) << entry.path();
      EXPECT_EQ(*one, treeBytes(*text)) << entry.path();
      ++files;
    }
  }
  EXPECT_GT(files, 20u);
}

// Tables in the form unpack writes go straight into their bytes; any other
// form sends the whole text the tree way. Either way the bytes are the tree's.
TEST(PackBlockText, TablesReadStraightPackAsTheTreeDoes) {
  // An object with the Table as its second member, which puts the Table's own keys four spaces in.
  const std::string head =
      "- !ruby/object:RPG::Animation::Frame\n  cell_max: 1\n  cell_data: !ruby/object:Table\n";
  // Accepted are exactly the keys x, y, z and data in this order, with data as a list of untagged
  // scalars. The values may be odd: sizes in quotes, a z of 3000000000, or rows that are a number,
  // null or empty. Another order, one key more or fewer, a tag inside the Table or a nested list
  // makes the one pass decline the whole text, not just the Table.
  const struct {
    const char* name;
    std::string text;
    // Whether the one pass should accept the text. A case that is accepted by mistake fails even
    // if its bytes happen to be right.
    bool taken;
  } cases[] = {
      {"unpack's form", head + "    x: 2\n    y: 2\n    z: 1\n    data:\n    - 0001 0002\n    - 00ff abcd\n",
       true},
      {"rows quoted every way, and rows that are not text",
       head + "    x: '2'\n    y: 2\n    z: 3000000000\n    data:\n    - '0001'\n    - \"00ff\"\n    - |-\n"
              "      0002 0003\n    - 5\n    - ~\n    - ''\n    - 0001 zz\n",
       true},
      {"no rows", head + "    x: 0\n    y: 0\n    z: 0\n    data: []\n", true},
      {"tables side by side, in a list and after one",
       "- !ruby/object:Table\n  x: 1\n  y: 1\n  z: 1\n  data:\n  - '0007'\n- !ruby/object:Table\n  x: 1\n  "
       "y: 1\n"
       "  z: 1\n  data:\n  - '0008'\n- after\n",
       true},
      {"a table as a Hash's value", "1: !ruby/object:Table\n  x: 1\n  y: 1\n  z: 1\n  data:\n  - '0009'\n",
       true},
      {"keys in another order", head + "    y: 2\n    x: 2\n    z: 1\n    data:\n    - 0001 0002\n", false},
      {"a key more", head + "    x: 1\n    y: 1\n    z: 1\n    data:\n    - '0001'\n    w: 1\n", false},
      {"no data", head + "    x: 1\n    y: 1\n    z: 1\n  cell_max: 2\n", false},
      {"a tagged size", head + "    x: !ruby/object:N 1\n    y: 1\n    z: 1\n    data: []\n", false},
      {"a tagged row", head + "    x: 1\n    y: 1\n    z: 1\n    data:\n    - !ruby/object:Row '0001'\n",
       false},
      {"a row that is a list", head + "    x: 1\n    y: 1\n    z: 1\n    data:\n    - - 1\n", false},
      {"data that is not a list", head + "    x: 1\n    y: 1\n    z: 1\n    data: '0001'\n", false},
  };
  for (const auto& c : cases) {
    const auto one = onePassBytes(c.text);
    EXPECT_EQ(one.has_value(), c.taken) << c.name;
    if (one) {
      // Compared only if accepted, since a declined text has no bytes of its own.
      EXPECT_EQ(*one, treeBytes(c.text)) << c.name;
    }
  }
}

// A row's cells, each in its place: rows in unpack's form are decoded many
// bytes at a time, and a byte out of that form anywhere in a row sends it the
// general way (a cell that does not read as hex is 0).
TEST(PackBlockText, TableRowsDecodeEveryCell) {
  // A plain decoder that goes one character at a time, written apart from the code under test so
  // that a mistake in the fast decoding is not repeated in the expected cells.
  auto reference = [](const std::string& row) {
    std::string cells;
    size_t at = 0;
    while (at < row.size()) {
      while (at < row.size() && (row[at] == ' ' || row[at] == '\t')) ++at;
      // Blanks at the end of the row do not start another cell.
      if (at == row.size()) break;
      size_t end = at;
      while (end < row.size() && row[end] != ' ' && row[end] != '\t') ++end;
      uint32_t v = 0;
      // Stops as soon as v is above ffff, which a fifth significant digit or a character that is
      // not hex brings about. v thus stays far below 32 bits however long the piece is.
      for (size_t k = at; k < end && v <= 0xffff; ++k) {
        // The cast matters because tolower() is undefined for negative values, which a plain char
        // can hold.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(row[k])));
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        // A bad character sets v to 10000 hex, just past the largest cell, so it ends the loop by
        // the same test as a number that is too large.
        v = d < 0 ? 0x10000 : (v << 4) | static_cast<uint32_t>(d);
      }
      // Both kinds of unreadable piece become 0 and still take up a cell.
      if (v > 0xffff) v = 0;
      // Cells are stored low byte first: 0a1f becomes 1f 0a.
      cells += static_cast<char>(v & 0xff);
      cells += static_cast<char>(v >> 8);
      at = end;
    }
    return cells;
  };
  const std::string base = "0a1f 0002 ffff 1234 ABCD 00fe 9e0C 7777 0001";  // nine cells
  std::vector<std::string> rows = {base};
  // Changes one character at a time in all 44 places, so a wrong byte is tried at each position of
  // a block that is decoded together.
  for (size_t k = 0; k < base.size(); ++k) {
    // A blank is replaced by a tab, which still separates, or by x, which does not. A digit is
    // replaced by the characters just outside the hex ranges: / and : around 0 to 9, @ and G
    // around A to F, and the backquote and g around a to f. F is valid and has to decode.
    for (char c : base[k] == ' ' ? std::string("\tx") : std::string("gG/:@`F")) {
      std::string row = base;
      row[k] = c;
      rows.push_back(row);
    }
  }
  for (const std::string& row : rows) {
    std::string quoted;  // a tab as its escape: the fast reader leaves raw tabs to libyaml
    for (char c : row) quoted += c == '\t' ? std::string("\\t") : std::string(1, c);
    // The size stays 9 even when an x joins two cells and eight are left, as the count in the
    // header comes from the sizes and not from the row.
    const std::string text = "!ruby/object:Table\nx: 9\ny: 1\nz: 1\ndata:\n- \"" + quoted + "\"\n";
    const auto one = onePassBytes(text);
    ASSERT_TRUE(one) << row;
    const std::string cells = reference(row);  // a separator out of place joins two cells
    // Also keeps the subtraction in the next check from going below zero.
    ASSERT_GE(one->size(), cells.size() + 20) << row;
    // The Table is the root and nothing is written after its data, so the cells are the last bytes
    // of the stream.
    EXPECT_EQ(one->substr(one->size() - cells.size()), cells) << row;
    EXPECT_EQ(*one, treeBytes(text)) << row;
  }
}

// A map's text read with its Tables straight into bytes packs as the tree does.
std::string mapBytes(std::string_view text, bool straight, std::string_view base = "Map001",
                     rpg::Engine engine = rpg::Engine::VxAce) {
  std::optional<YamlValue> v;
  if (straight) {
    v = parseMapText(text);
    // Differs from the text for a failed parse, so two failures of different kinds cannot compare
    // as equal.
    if (!v) return "<not taken>";
  } else {
    auto parsed = yaml::parseYaml(text);
    if (!parsed) return "<parse failed>";
    v = std::move(*parsed);
  }
  // Both ways share the steps from here on; what they differ in is how the tree was read.
  // normalise() therefore also has to cope with a tree whose Tables are already bytes.
  normalise(*v, base, engine);
  MarshalDocument doc;
  doc.setRoot(packValue(*v, doc));
  return marshal::dump(doc);
}

TEST(ParseMapText, TablesReadStraightPackAsTheTreeDoes) {
  // Here the Table is a member of the map itself, so its keys are two spaces in.
  const std::string head = "!ruby/object:RPG::Map\nwidth: 2\nevents: {}\ndata: !ruby/object:Table\n";
  const struct {
    const char* name;
    std::string text;
    // Whether parseMapText() should return a tree. It accepts a Table in the same form as the one
    // pass does, with the four keys in order and plain rows.
    bool taken;
  } cases[] = {
      {"unpack's form", head + "  x: 2\n  y: 2\n  z: 1\n  data:\n  - 0001 0002\n  - 00ff abcd\n", true},
      {"odd rows and sizes",
       head + "  x: '2'\n  y: 2\n  z: 3000000000\n  data:\n  - '1'\n  - 5\n  - ''\n  - 0001 zz\n", true},
      {"no rows", head + "  x: 0\n  y: 0\n  z: 0\n  data: []\n", true},
      {"keys in another order", head + "  y: 2\n  x: 2\n  z: 1\n  data:\n  - 0001 0002\n", false},
      {"a key more", head + "  x: 1\n  y: 1\n  z: 1\n  data:\n  - '0001'\n  w: 1\n", false},
      {"no data", head + "  x: 1\n  y: 1\n  z: 1\n", false},
      {"a tagged row", head + "  x: 1\n  y: 1\n  z: 1\n  data:\n  - !ruby/object:Row '0001'\n", false},
      {"a row that is a list", head + "  x: 1\n  y: 1\n  z: 1\n  data:\n  - - 1\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseMapText(c.text).has_value(), c.taken) << c.name;
    // For a declined text the straight way has nothing but its "<not taken>" text to compare.
    if (c.taken) {
      EXPECT_EQ(mapBytes(c.text, true), mapBytes(c.text, false)) << c.name;
    }
  }
}

// A map packed with its events straight into nodes gives the bytes of the
// tree way; events in any form that normalise() would change go the tree way.
std::string packedMapBytes(std::string_view text, MapPacked& how, rpg::Engine engine = rpg::Engine::VxAce) {
  MarshalDocument doc;
  // normalise() is not called on this path, so packMapText() has to apply the engine's repairs
  // itself, which is why it is given the engine.
  how = packMapText(text, engine, doc);
  // Yes and EventsStraight both leave a complete document; the difference is whether the events
  // went through a tree. After No the document is not used.
  return how == MapPacked::No ? "<not taken>" : marshal::dump(doc);
}

TEST(PackMapText, EventsStraightPackAsTheTreeDoes) {
  const std::string head =
      "!ruby/object:RPG::Map\nwidth: 1\ndata: !ruby/object:Table\n  x: 1\n  y: 1\n  z: 1\n  data:\n  - "
      "'0001'\n";
  // The five fields of a VX or VX Ace graphic, indented to fit inside a page.
  const std::string graphic =
      "      graphic: !ruby/object:RPG::Event::Page::Graphic\n        tile_id: 0\n        character_name: "
      "Actor1\n"
      "        character_index: 2\n        direction: 2\n        pattern: 1\n";
  // An event in unpack's form: its id, then its page's graphic lines and anything more on the page.
  auto event = [](int id, const std::string& graphicLines, const std::string& more = "") {
    // The id is used both as the event's key and as its id field. The graphic comes before the
    // list, and anything in more has to be indented as a member of the page.
    return "  " + std::to_string(id) + ": !ruby/object:RPG::Event\n    id: " + std::to_string(id) +
           "\n    name: EV\n    x: 1\n    y: 2\n    pages:\n    - !ruby/object:RPG::Event::Page\n" +
           graphicLines +
           "      list:\n      - !ruby/object:RPG::EventCommand\n        i: 0\n        c: 101\n        p:\n"
           "        - ''\n        - !ruby/object:Tone\n          red: 1.0\n          green: 2.0\n          "
           "blue: 3.0\n"
           "          gray: 0.0\n" +
           more;
  };
  // Takes the text by value, so the shared graphic is not changed. The part to be replaced must
  // occur in it: find() would otherwise give npos, and replace() would throw.
  auto replaced = [&](std::string from, std::string_view what, std::string_view with) {
    return from.replace(from.find(what), what.size(), with);
  };
  // The events go straight only if normalise() would have nothing to change in them. A repeated id
  // has to be merged, '1' has to become a number, and a missing graphic, a missing field or an
  // untagged mapping has to be repaired, so these cases expect Yes. A graphic that is nil is left
  // as it is, and ids out of order keep their order, so both still go straight.
  const struct {
    const char* name;
    std::string text;
    MapPacked how;
  } cases[] = {
      {"unpack's form", head + "events:\n" + event(1, graphic) + event(3, graphic) + "note: after\n",
       MapPacked::EventsStraight},
      {"no events", head + "events: {}\n", MapPacked::EventsStraight},
      {"a page graphic that is nil", head + "events:\n" + event(1, "      graphic:\n"),
       MapPacked::EventsStraight},
      {"ids out of order, as the engines' editors write them",
       head + "events:\n" + event(3, graphic) + event(1, graphic) + event(2, graphic),
       MapPacked::EventsStraight},
      {"an id given twice", head + "events:\n" + event(1, graphic) + event(1, graphic), MapPacked::Yes},
      {"an id as text", head + "events:\n  '1': !ruby/object:RPG::Event\n    id: 1\n", MapPacked::Yes},
      {"a page without a graphic", head + "events:\n" + event(1, ""), MapPacked::Yes},
      {"a graphic short of a field",
       head + "events:\n" + event(1, replaced(graphic, "        pattern: 1\n", "")), MapPacked::Yes},
      {"a graphic number given as text",
       head + "events:\n" + event(1, replaced(graphic, "tile_id: 0", "tile_id: '7'")), MapPacked::Yes},
      {"a graphic name that is not text",
       head + "events:\n" + event(1, replaced(graphic, "character_name: Actor1", "character_name: 5")),
       MapPacked::Yes},
      {"a graphic without its tag",
       head + "events:\n" + event(1, replaced(graphic, " !ruby/object:RPG::Event::Page::Graphic", "")),
       MapPacked::Yes},
      {"a mapping without a tag in a command",
       head + "events:\n" + event(1, graphic, "      move_route:\n        repeat: true\n"), MapPacked::Yes},
      {"events given twice", head + "events:\n" + event(1, graphic) + "events:\n" + event(2, graphic),
       MapPacked::Yes},
      {"events with a tag", head + "events: !ruby/object:Foo\n" + event(1, graphic), MapPacked::Yes},
      {"a map without its class tag", "width: 1\nevents:\n" + event(1, graphic), MapPacked::Yes},
  };
  for (const auto& c : cases) {
    // Starts as No, the outcome that none of the cases expects, so a result that was not set would
    // be noticed.
    MapPacked how = MapPacked::No;
    const std::string straight = packedMapBytes(c.text, how);
    EXPECT_EQ(how, c.how) << c.name;
    // Compared inside EXPECT_TRUE so that a failure does not print two binary streams.
    EXPECT_TRUE(straight == mapBytes(c.text, false)) << c.name;
  }
  // The graphic's fields are the engine's: XP's has more of them.
  MapPacked how = MapPacked::No;
  const std::string xp = head + "events:\n" + event(1, graphic);
  // The five fields are complete for VX Ace but lack XP's character_hue, opacity and blend_type.
  // The events therefore need the repair, and Yes is the expected outcome.
  EXPECT_TRUE(packedMapBytes(xp, how, rpg::Engine::Xp) == mapBytes(xp, false, "Map001", rpg::Engine::Xp));
  EXPECT_EQ(how, MapPacked::Yes);
}

TEST(ParseMapText, EveryFixtureMapPacksAsTheTreeDoes) {
  size_t maps = 0;
  for (const auto& project : std::filesystem::directory_iterator(TAVREL_FIXTURES_DIR)) {
    for (const auto& entry : std::filesystem::directory_iterator(project.path() / "Data")) {
      const std::string name = entry.path().stem().string();
      // The same name test that tells maps from other files, so that MapInfos and the databases
      // are left out.
      if (!rpg::isMapFileName(name)) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto doc = marshal::load(bytes);
      // Unlike the test over all fixture files, a map that does not load is a failure and is not
      // skipped.
      ASSERT_TRUE(doc.ok()) << entry.path();
      auto text = unpackText(*doc);
      ASSERT_TRUE(text.ok()) << entry.path();
      // Both sides use the default engine whatever project the map comes from; this compares two
      // ways of reading, and the engine's own classes come in below.
      EXPECT_EQ(mapBytes(*text, true, name), mapBytes(*text, false, name)) << entry.path();

      // Packed with the events straight, as the engine wrote the map and as
      // unpack writes it after a pack (then always straight): the same bytes.
      const rpg::Engine engine =
          rpg::engineFromDataExtension(entry.path().extension().string().substr(1)).value();
      // Used twice: as the bytes the straight way has to match, and as the repaired map that is
      // loaded again further down.
      const std::string treeWay = mapBytes(*text, false, name, engine);
      MapPacked how = MapPacked::No;
      EXPECT_TRUE(packedMapBytes(*text, how, engine) == treeWay) << entry.path();  // no bytes dumped
      // Either of the other outcomes will do at this point, as a map may lack something that the
      // repair adds.
      EXPECT_NE(how, MapPacked::No) << entry.path();
      // Second round: treeWay already has the tags and fields that normalise() supplies, so its
      // unpacked text should need no repair.
      auto repacked = marshal::load(treeWay);
      ASSERT_TRUE(repacked.ok()) << entry.path();
      auto canonical = unpackText(*repacked);
      ASSERT_TRUE(canonical.ok()) << entry.path();
      EXPECT_TRUE(packedMapBytes(*canonical, how, engine) == mapBytes(*canonical, false, name, engine))
          << entry.path();
      // Holds how from the second call. Yes would mean that something in a map once packed and
      // unpacked still counts as needing repair.
      EXPECT_EQ(how, MapPacked::EventsStraight) << entry.path();
      ++maps;
    }
  }
  // Keeps the test from passing when the fixture directory holds few maps or none.
  EXPECT_GT(maps, 10u);
}

}  // namespace
}  // namespace tavrel::convert
