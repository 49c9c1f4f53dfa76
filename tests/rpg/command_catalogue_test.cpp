// The command catalogue: names, categories and colours per engine, what the
// insert dialog offers, and the parameters of new commands with the
// engine's classes.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue_texts.h"
#include "rpg/command_catalogue.h"
#include "yaml/document.h"

namespace tavrel::rpg {
namespace {

// Tests that must hold on each engine loop over this list.
constexpr Engine kEngines[] = {Engine::Xp, Engine::Vx, Engine::VxAce};

TEST(CommandCatalogue, NamesEachCodePerEngine) {
  struct Case {
    int64_t code;
    Engine engine;
    const char* name;
    const char* key;
    CommandCategory category;
    const char* colour;
  };
  // A code's number does not fix its meaning: 205 is a fog tone on XP and a movement route on VX
  // Ace. Where XP has its own name the key starts with `xp_code_`, otherwise the general key is
  // used. Category and colour stay the same for both meanings, so XP's fog tone is still listed
  // under Movement. Colour does not follow from the category alone: 312 and 0 are both System, but
  // indigo and slate.
  const Case cases[] = {
      {101, Engine::VxAce, "Show Text", "commands.code_101", CommandCategory::Messages, "sky"},
      {205, Engine::Xp, "Change Fog Tone", "commands.xp_code_205", CommandCategory::Movement, "emerald"},
      {205, Engine::VxAce, "Set Movement Route", "commands.code_205", CommandCategory::Movement, "emerald"},
      {104, Engine::Xp, "Change Text Options", "commands.xp_code_104", CommandCategory::Messages, "sky"},
      {104, Engine::Vx, "Select Item", "commands.code_104", CommandCategory::Messages, "sky"},
      {312, Engine::Xp, "Change SP", "commands.xp_code_312", CommandCategory::System, "indigo"},
      {312, Engine::VxAce, "Change MP", "commands.code_312", CommandCategory::System, "indigo"},
      // XP has no entry of its own for 211: the general one serves.
      {211, Engine::Xp, "Change Transparency", "commands.code_211", CommandCategory::Movement, "emerald"},
      {122, Engine::Vx, "Control Variables", "commands.code_122", CommandCategory::Progression, "amber"},
      {111, Engine::Vx, "Conditional Branch", "commands.code_111", CommandCategory::Flow, "purple"},
      {250, Engine::Xp, "Play SE", "commands.code_250", CommandCategory::ScreenAudio, "rose"},
      {0, Engine::VxAce, "End / Empty", "commands.code_0", CommandCategory::System, "slate"},
      {222, Engine::Xp, "Execute Transition", "commands.xp_code_222", CommandCategory::ScreenAudio, "rose"},
      {222, Engine::VxAce, "Fadein Screen", "commands.code_222", CommandCategory::ScreenAudio, "rose"},
  };
  for (const Case& c : cases) {
    const CommandInfo info = commandInfo(c.code, c.engine);
    EXPECT_TRUE(info.known) << c.code;
    EXPECT_EQ(info.englishName, c.name) << c.code;
    EXPECT_EQ(info.nameKey, c.key) << c.code;
    EXPECT_EQ(info.category, c.category) << c.code;
    EXPECT_EQ(info.colourName, c.colour) << c.code;
  }
}

TEST(CommandCatalogue, AnUnknownCodeIsNamedByNumber) {
  test::CatalogueTexts english("en"), italian("it");
  // An unknown code still yields a usable entry with a category and a colour, so callers can draw
  // the row without checking `known` first.
  const CommandInfo info = commandInfo(999, Engine::VxAce);
  EXPECT_FALSE(info.known);
  EXPECT_EQ(info.category, CommandCategory::System);
  EXPECT_EQ(info.colourName, "slate");
  EXPECT_EQ(commandName(info, english.lookup()), "Command #999");
  EXPECT_EQ(commandName(info, italian.lookup()), "Comando n. 999");
  // With no lookup the name is the English one, with the number filled in.
  EXPECT_EQ(commandName(info, nullptr), "Command #999");
}

TEST(CommandCatalogue, EveryNameIsInBothCatalogues) {
  test::CatalogueTexts english("en"), italian("it");
  // Stops here if a catalogue did not load. The lookup would then hand back the keys themselves,
  // and the check for non-empty Italian names would pass on them.
  ASSERT_TRUE(english.catalogue && italian.catalogue);
  for (Engine engine : kEngines) {
    for (int64_t code : catalogueCodes(engine)) {
      const CommandInfo info = commandInfo(code, engine);
      // The English name exists twice, in the command table and in the English catalogue. Changing
      // one without the other fails here.
      EXPECT_EQ(commandName(info, english.lookup()), info.englishName) << code;
      EXPECT_FALSE(commandName(info, italian.lookup()).empty()) << code;
    }
  }
  for (CommandCategory category :
       {CommandCategory::Messages, CommandCategory::Progression, CommandCategory::Flow,
        CommandCategory::Movement, CommandCategory::ScreenAudio, CommandCategory::System}) {
    // A label missing from both catalogues also fails this check, since both lookups would return
    // the same key.
    EXPECT_NE(english.lookup()(categoryLabelKey(category), {}),
              italian.lookup()(categoryLabelKey(category), {}));
  }
  EXPECT_EQ(english.lookup()(categoryLabelKey(CommandCategory::ScreenAudio), {}), "Screen & Audio");
  // The message is built only when the check fails, so `begin()` is not dereferenced on an empty
  // set.
  EXPECT_TRUE(english.missing.empty()) << *english.missing.begin();
  EXPECT_TRUE(italian.missing.empty()) << *italian.missing.begin();
  // Translated, not copied: most names differ from the English ones.
  size_t same = 0, total = 0;
  for (int64_t code : catalogueCodes(Engine::VxAce)) {
    const CommandInfo info = commandInfo(code, Engine::VxAce);
    ++total;
    // The comparison binds tighter than `+=`, so each equal name adds 1.
    same += commandName(info, italian.lookup()) == info.englishName;
  }
  // Fewer than one name in ten may match, worked out by multiplying so that no division rounds:
  // with 100 codes, 9 matches pass and 10 fail. An empty code list fails too, as 0 is not less
  // than 0.
  EXPECT_LT(same * 10, total);
}

TEST(CommandCatalogue, InsertDialogOffersEachEnginesOwnCommands) {
  const std::vector<int64_t> xp = addableCommands(Engine::Xp);
  const std::vector<int64_t> ace = addableCommands(Engine::VxAce);
  auto offers = [](const std::vector<int64_t>& codes, int64_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  // 205 is offered on both engines but stands for different commands, while 209 belongs to XP
  // alone and 230 is offered on VX Ace but not on XP.
  EXPECT_TRUE(offers(xp, 209));
  EXPECT_TRUE(offers(xp, 205));
  EXPECT_FALSE(offers(xp, 230));
  EXPECT_TRUE(offers(ace, 230));
  EXPECT_TRUE(offers(ace, 205));
  EXPECT_FALSE(offers(ace, 209));
  for (const auto* codes : {&xp, &ace}) {
    EXPECT_TRUE(std::is_sorted(codes->begin(), codes->end()));
    // These rows exist only as part of another command, such as the lines of a text (401), a When
    // (402) or an End Branch (412). Offered on their own, they could be inserted without an
    // opener.
    for (int64_t closing :
         {0, 401, 402, 403, 404, 405, 408, 411, 412, 413, 505, 509, 601, 602, 603, 604, 605, 655})
      EXPECT_FALSE(offers(*codes, closing)) << closing;
  }
  EXPECT_EQ(commandInfo(205, Engine::Xp).englishName, "Change Fog Tone");
}

// The class tag of parameter `index` of a new command.
std::string tagAt(const yaml::YamlNode& parameters, size_t index) {
  // The item is dereferenced unchecked, so callers must first make sure that the node has more
  // than `index` entries.
  return parameters.item(index)->tag();
}

TEST(CommandCatalogue, NewParametersTakeTheEnginesClasses) {
  struct Case {
    int64_t code;
    Engine engine;
    size_t index;
    const char* tag;
  };
  // XP stores music and sound effects alike as `RPG::AudioFile`, where VX and VX Ace have a class
  // for each kind. The index matters as well: a route is the second parameter, a tone the first.
  const Case cases[] = {
      {241, Engine::Xp, 0, "!ruby/object:RPG::AudioFile"},
      {250, Engine::Xp, 0, "!ruby/object:RPG::AudioFile"},
      {132, Engine::Xp, 0, "!ruby/object:RPG::AudioFile"},
      {241, Engine::Vx, 0, "!ruby/object:RPG::BGM"},
      {250, Engine::VxAce, 0, "!ruby/object:RPG::SE"},
      {132, Engine::VxAce, 0, "!ruby/object:RPG::BGM"},
      {133, Engine::Vx, 0, "!ruby/object:RPG::ME"},
      {205, Engine::Xp, 0, "!ruby/object:Tone"},
      {223, Engine::VxAce, 0, "!ruby/object:Tone"},
      {205, Engine::VxAce, 1, "!ruby/object:RPG::MoveRoute"},
      {209, Engine::Xp, 1, "!ruby/object:RPG::MoveRoute"},
  };
  for (const Case& c : cases) {
    auto node = defaultParametersNode(c.code, c.engine);
    // An assertion rather than an expectation, because the next line would read through a null
    // node or past its end.
    ASSERT_TRUE(node && node->isSequence() && node->size() > c.index) << c.code;
    EXPECT_EQ(tagAt(*node, c.index), c.tag) << c.code << " on " << engineName(c.engine);
  }
}

TEST(CommandCatalogue, NewTonesAndRoutesHaveTheShapeTheEngineReads) {
  // XP's fog tone is a Tone (red, green, blue, gray), not a Color.
  auto fog = defaultParametersNode(205, Engine::Xp);
  const yaml::YamlNode* tone = fog->item(0);
  // `find` gives the position of a key and a negative number when it is absent, so position 0
  // counts as found.
  for (const char* key : {"red", "green", "blue", "gray"}) EXPECT_GE(tone->find(key), 0) << key;
  EXPECT_LT(tone->find("alpha"), 0);
  EXPECT_LT(tone->find("r"), 0);
  EXPECT_EQ(fog->item(1)->asInt(), 60);

  for (Engine engine : kEngines) {
    // The code has to be asked for per engine. With a fixed 205, XP would build the fog tone,
    // whose second parameter is the number 60 and not a route.
    const int64_t code = setMoveRouteCode(engine);
    auto parameters = defaultParametersNode(code, engine);
    const yaml::YamlNode* route = parameters->item(1);
    const yaml::YamlNode* list = route->get("list");
    // A new route is not empty: its list already holds one move command of code 0, and that
    // command carries a parameter list of its own.
    ASSERT_TRUE(list && list->isSequence() && list->size() == 1);
    EXPECT_EQ(list->item(0)->tag(), "!ruby/object:RPG::MoveCommand");
    EXPECT_EQ(list->item(0)->get("code")->asInt(), 0);
    ASSERT_TRUE(list->item(0)->get("parameters"));
    // Only VX and VX Ace routes carry a wait flag.
    EXPECT_EQ(route->find("wait") >= 0, engine != Engine::Xp) << engineName(engine);
    EXPECT_EQ(route->get("repeat")->asBool(), false);
  }
}

TEST(CommandCatalogue, DefaultParametersPerEngine) {
  // `parameters` is compared as dumped text, so key order and value types count: `name` comes
  // before `volume` and `pitch`, and `false` does not match 0.
  struct Case {
    int64_t code;
    Engine engine;
    const char* parameters;
  };
  // The same code can differ in length and in values. For 316, VX appends `false` to XP's four
  // values, and VX Ace also puts a 0 in front, which moves each later parameter by one place. For
  // 232, XP has ten values with 20 in second place, VX Ace twelve with `null` there. A command
  // without parameters gives `[]`, not `[""]`.
  const Case cases[] = {
      {101, Engine::Xp, R"([""])"},
      {101, Engine::VxAce, R"(["",0,0,2])"},
      {102, Engine::Vx, R"([["Yes","No"],1])"},
      {104, Engine::Xp, "[2,0]"},
      {105, Engine::VxAce, "[2,false]"},
      {122, Engine::Vx, "[1,1,0,0,0]"},
      {202, Engine::Xp, "[0,0,0,0,0]"},
      {202, Engine::VxAce, "[0,0,1,0,0]"},
      {204, Engine::Xp, R"([0,"",0])"},
      {206, Engine::Xp, "[255,60]"},
      {206, Engine::Vx, "[]"},
      {250, Engine::Vx, R"([{"name":"Decision1","volume":80,"pitch":100}])"},
      {355, Engine::VxAce, R"(["# Ruby script\nputs \"Executed\""])"},
      // VX Ace names an actor through a designation first.
      {316, Engine::Xp, "[1,0,0,1]"},
      {316, Engine::Vx, "[1,0,0,1,false]"},
      {245, Engine::Xp, R"([{"name":"","volume":80,"pitch":100}])"},
      {232, Engine::Xp, "[1,20,0,0,0,0,100,100,255,0]"},
      {232, Engine::VxAce, "[1,null,0,0,0,0,100,100,255,0,60,true]"},
      {311, Engine::VxAce, "[0,0,0,0,1,false]"},
      {316, Engine::VxAce, "[0,1,0,0,1,false]"},
      {318, Engine::Vx, "[1,0,1]"},
      {318, Engine::VxAce, "[0,1,0,1]"},
      {353, Engine::VxAce, "[]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(defaultParameters(c.code, c.engine).dump(), c.parameters)
        << c.code << " on " << engineName(c.engine);
}

}  // namespace
}  // namespace tavrel::rpg
