// The summary line of every command: the fixed texts, a summary in words
// for every catalogued code on each engine, and the JSON fallback for what
// the engines do not write.
#include <gtest/gtest.h>

#include <map>

#include "catalogue_texts.h"
#include "rpg/command_catalogue.h"
#include "rpg/command_summary.h"

namespace tavrel::rpg {
namespace {

// The names are the same for each engine, so differing summaries come from the engine alone. The
// gaps are part of the data: switch 2 has an empty name and common event 2 has no entry, and the
// tables expect "Switch #2" and "Common Event #2" for them. Filling a gap here changes expected
// texts below.
CommandContext sampleContext(Engine engine) {
  CommandContext c;
  c.engine = engine;
  c.switches = {"", "Door Open", "", "Boss Beaten"};
  // Slot 0 is a placeholder, as numbering starts at 1. Steps is variable 5, and variable 9 lies
  // past the end, which gives "Var #9".
  c.variables = {"", "Gold Count", "", "", "", "Steps"};
  c.commonEvents = {{1, "Heal"}, {3, "Save Point"}};
  c.items = {{1, "Potion"}, {4, "Elixir"}};
  c.weapons = {{2, "Bronze Sword"}};
  c.armors = {{5, "Leather Cap"}};
  c.skills = {{7, "Fire"}};
  c.states = {{2, "Poison"}};
  c.actors = {{1, "Ralph"}, {2, "Ulrika"}};
  c.classes = {{3, "Mage"}};
  c.enemies = {{9, "Slime"}};
  c.troops = {{4, "Slime*2"}};
  c.animations = {{6, "Hit"}};
  c.maps = {{1, "Town"}, {5, "Cave"}};
  return c;
}

// One table row. `parameters` is JSON text that summarise() parses, so a malformed literal throws
// there before any summary is made. Both pointers refer to string literals and need no owner.
struct SummaryCase {
  Engine engine;
  int64_t code;
  const char* parameters;
  const char* summary;
};

// Builds a fresh context for the row's engine and summarises the command at indent 0. The null
// second member means no move command callback is set. `texts` comes in by reference, so the
// caller can look at its `missing` set after a whole table has run.
std::string summarise(const SummaryCase& c, test::CatalogueTexts& texts) {
  const CommandContext context = sampleContext(c.engine);
  SummaryTexts summaryTexts{texts.lookup(), nullptr};
  return commandSummary({0, c.code, Json::parse(c.parameters)}, context, summaryTexts);
}

// Short names for the tables. The unnamed namespace reopened further down is the same one, so
// these constants, sampleContext() and summarise() stay visible there.
constexpr Engine Xp = Engine::Xp, Vx = Engine::Vx, Ace = Engine::VxAce;

// Pins exact English wording. The same code can mean different commands: 205 is a move route on VX
// and VX Ace but a screen tone on XP, where the route is 209. Rows with short parameter lists
// check what stands in for absent values, such as "[0]" for 201, which reads as map 1 at (0, 0)
// without a direction.
TEST(CommandSummary, FixedTexts) {
  // Code 122 holds first, last, operation, operand kind and operand: "[1, 1, 3, 1, 5]" is variable
  // 1 alone, operation 3 (*=), operand kind 1 (a variable), number 5, hence "[Gold Count] *=
  // [Steps]". For several values zero counts as not given: an item amount of 0 shows as 1, a
  // tone's 0 frames as 60, a fadeout of 0 as 10 seconds and a volume of 0 as 100. Gold keeps its
  // zero and shows "Gold - 0".
  const SummaryCase cases[] = {
      {Xp, 101, R"(["Hello there"])", "\"Hello there\""},
      {Ace, 101, R"(["Hello"])", "\"Hello\""},
      {Ace, 101, R"(["Actor1", 3, 1, 0])", "Face: Actor1 (3), Pos: Top, Bg: Dim"},
      {Vx, 101, R"(["", 0, 2, 1])", "Face: No Face, Pos: Middle, Bg: Transparent"},
      {Ace, 101, R"(["", 0, 0, 2])", "Face: No Face, Pos: Bottom, Bg: Normal"},
      {Ace, 401, R"(["Line"])", "\"Line\""},
      {Ace, 102, R"([["Yes", "No", "Maybe"], 2])", "[Yes, No, Maybe]"},
      {Ace, 402, R"([1, "No"])", "[Choice #2]: \"No\""},
      {Ace, 103, R"([5, 0])", "Variable: [Steps], Digits: 1"},
      {Ace, 103, R"([9])", "Variable: [Var #9], Digits: 1"},
      {Ace, 111, R"([0, 1, 0])", "Switch [Door Open] == ON"},
      {Ace, 111, R"([0, 2, 1])", "Switch [Switch #2] == OFF"},
      {Ace, 111, R"([1, 1, 0, 10, 1])", "Variable [Gold Count] >= 10"},
      // Operand type 1 names the variable.
      {Ace, 111, R"([1, 1, 1, 5, 5])", "Variable [Gold Count] != [Steps]"},
      {Xp, 111, R"([2, "B", 1])", "Self Switch [B] == OFF"},
      {Ace, 111, R"([99, 4])", "Condition Type: 99, ID: 4"},
      {Ace, 117, "[3]", "Common Event #3: Save Point"},
      {Ace, 117, "[2]", "Common Event #2"},
      {Ace, 118, R"(["start"])", "Label: \"start\""},
      {Ace, 119, R"(["start"])", "Jump to: \"start\""},
      {Ace, 121, "[1, 1, 0]", "[Door Open] = ON"},
      {Ace, 121, "[1, 3, 1]", "[Door Open] .. [Boss Beaten] = OFF"},
      {Ace, 122, "[1, 1, 0, 0, 7]", "[Gold Count] = 7"},
      {Ace, 122, "[1, 1, 3, 1, 5]", "[Gold Count] *= [Steps]"},
      {Ace, 122, "[5, 5, 5, 0, 3]", "[Steps] %= 3"},
      {Ace, 123, R"(["C", 1])", "[C] = OFF"},
      {Ace, 123, "[]", "[A] = ON"},
      {Ace, 125, "[0, 0, 100]", "Gold + 100"},
      {Ace, 125, "[1, 0]", "Gold - 0"},
      {Ace, 126, "[4, 0, 0, 3]", "[Elixir] + 3"},
      {Ace, 126, "[1, 1, 0, 0]", "[Potion] - 1"},
      {Ace, 126, "[2]", "[Item #2] + 1"},
      {Ace, 201, "[0, 5, 3, 4, 8, 0]", "Map #5 (Cave) at (3, 4), Dir: Up"},
      {Ace, 201, "[0, 7, 1, 2, 2]", "Map #7 at (1, 2), Dir: Down"},
      {Ace, 201, "[0]", "Map #1 (Town) at (0, 0), Dir: None"},
      {Ace, 201, "[0, 1, 0, 0, 12]", "Map #1 (Town) at (0, 0), Dir: None"},
      {Ace, 201, "[1, 0, 3, 4, 6]", "Map Var #1 at (Var #3, Var #4), Dir: Right"},
      {Ace, 201, "[1, 2, 3, 4, 4]", "Map Var #2 at (Var #3, Var #4), Dir: Left"},
      {Ace, 205, R"([-1, {"list": []}])", "Target: Player"},
      {Vx, 205, "[0]", "Target: This Event"},
      {Xp, 209, R"([4, {"list": []}])", "Target: Event #4"},
      {Xp, 205, R"([{"red": 255.0, "green": -34.0, "blue": 68.0, "gray": 0.0}, 20])",
       "RGB: (255, -34, 68), 20 frames"},
      {Ace, 207, "[0]", "Anim #1 on This Event"},
      {Xp, 207, "[-1, 6]", "Anim #6 on Player"},
      {Xp, 208, "[0]", "Transparency: ON"},
      {Xp, 208, "[1]", "Transparency: OFF"},
      {Xp, 210, "[]", "Wait for Move's Completion"},
      {Xp, 116, "[]", "Erase Event"},
      {Xp, 131, R"(["001-Blue01"])", "Windowskin: \"001-Blue01\""},
      {Xp, 131, R"([""])", "Windowskin: \"None\""},
      // A tone read from a data file and a new one.
      {Ace, 223, R"([{"red": 68.0, "green": -34.0, "blue": 0.0, "gray": 0.0}, 0, true])",
       "RGB: (68, -34, 0), 60 frames"},
      {Ace, 223, R"([{"r": 10, "g": 20, "b": 30, "a": 0}, 30, true])", "RGB: (10, 20, 30), 30 frames"},
      {Ace, 223, R"([{"red": 1.5}, 45])", "RGB: (1.5, 0, 0), 45 frames"},
      {Xp, 106, "[15]", "15 frames (0.3s)"},
      {Ace, 230, "[45]", "45 frames (0.8s)"},
      {Ace, 230, "[]", "0 frames (0.0s)"},
      {Ace, 230, "[90]", "90 frames (1.5s)"},
      {Ace, 231, R"([2, "Sky", 0, 0, 10, 20, 100, 100, 255, 0])", "Show Picture #2: \"Sky\" at (10, 20)"},
      {Ace, 231, "[]", "Show Picture #1: \"None\" at (0, 0)"},
      {Ace, 241, R"([{"name": "Town1", "volume": 90, "pitch": 110}])", "\"Town1\" (Vol: 90, Pitch: 110)"},
      {Ace, 241, R"([{"name": "", "volume": 0}])", "\"None\" (Vol: 100, Pitch: 100)"},
      {Ace, 250, R"([{"name": "Cursor1"}])", "\"Cursor1\" (Vol: 80, Pitch: 100)"},
      {Ace, 242, "[0]", "Fadeout over 10 seconds"},
      {Ace, 242, "[4]", "Fadeout over 4 seconds"},
      {Xp, 316, "[1, 0, 0, 3]", "Actor #1: Level + 3"},
      {Vx, 316, "[2, 1, 0, 2, false]", "Actor #2: Level - 2"},
      {Ace, 316, "[0, 2, 0, 0, 5, false]", "Actor #2: Level + 5"},
      {Xp, 318, "[1, 0, 7]", "Actor #1: Learn Skill #7"},
      {Vx, 318, "[2, 1, 3]", "Actor #2: Forget Skill #3"},
      {Ace, 318, "[0, 1, 1, 4]", "Actor #1: Forget Skill #4"},
      {Ace, 320, R"([1, "Bob"])", "Actor #1 -> \"Bob\""},
      {Ace, 322, R"([2, "Actor1", 0, "Actor1F", 1])", "Actor #2 -> Character: \"Actor1\", Face: \"Actor1F\""},
      {Ace, 355, R"(["p $game_party"])", "p $game_party"},
      {Ace, 655, R"(["  .gold"])", "  .gold"},
      {Ace, 0, "[]", ""},
      {Ace, 999, R"([1, "a"])", "[1,\"a\"]"},
      {Ace, 999, "[]", ""},
  };
  // One object serves the whole table, so the check after the loop covers the texts asked for by
  // all its rows.
  test::CatalogueTexts english("en");
  for (const SummaryCase& c : cases)
    EXPECT_EQ(summarise(c, english), c.summary)
        << c.code << " " << c.parameters << " on " << engineName(c.engine);
  // The streamed message is evaluated only when the expectation fails, so begin() is not
  // dereferenced on an empty set.
  EXPECT_TRUE(english.missing.empty()) << *english.missing.begin();
}

// Sixty frames make a second, so a tenth is six frames and the halves fall at 3, 9, 15 and so on.
TEST(CommandSummary, SecondsRoundHalfUp) {
  // 15 frames are exactly 0.25 s and must give 0.3, where rounding half to even would give 0.2. 87
  // frames are 1.45 s and give 1.5, while 86 fall just short and give 1.4. Half up means towards
  // positive infinity: -3 frames, or -0.05 s, give "0.0" with no minus sign, and -4 give "-0.1".
  const std::pair<int64_t, const char*> cases[] = {{0, "0.0"},  {2, "0.0"},   {3, "0.1"},   {15, "0.3"},
                                                   {45, "0.8"}, {60, "1.0"},  {87, "1.5"},  {86, "1.4"},
                                                   {-3, "0.0"}, {-4, "-0.1"}, {600, "10.0"}};
  for (auto [frames, text] : cases) EXPECT_EQ(secondsText(frames), text) << frames;
}

// The fallback text is limited to 60 characters, counted as code points and not as bytes. A cut
// made by bytes could split a two-byte letter and leave invalid UTF-8.
TEST(CommandSummary, JsonFallbackCountsCharactersAndKeepsUtf8Whole) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  // Seventy letters take 140 bytes. With the brackets and quotes the JSON is 74 characters long,
  // so it has to be cut.
  std::string long_;
  for (int i = 0; i < 70; ++i) long_ += e;
  const std::string cut = compactParameters(Json::array({long_}));
  // `["` and 58 letters: 60 characters, 2 + 116 bytes.
  EXPECT_EQ(cut.size(), 2u + 58u * 2u);
  // The size alone would not show where the cut fell. These two checks confirm that the opening
  // `["` is kept and that the following 116 bytes are 58 whole letters, with no ellipsis added.
  EXPECT_EQ(cut.substr(0, 2), "[\"");
  EXPECT_EQ(cut.substr(2), long_.substr(0, 116));
  // Text under the limit comes back whole, with its closing bracket and no spaces between the
  // values.
  EXPECT_EQ(compactParameters(Json::array({1, "a"})), "[1,\"a\"]");
  // In ASCII a character is one byte, so the 104 characters of JSON are cut to exactly 60 bytes.
  const std::string ascii = compactParameters(Json::array({std::string(100, 'x')}));
  EXPECT_EQ(ascii.size(), 60u);
}

// A value that is absent takes a default, as FixedTexts shows, but one of the wrong type turns the
// whole line into its JSON. Mixing the two would show invented values for data that is really
// there: 121 with "one" as its first switch must print the list as it stands, not a range starting
// at some default.
TEST(CommandSummary, WrongShapesFallBackToTheirJson) {
  const SummaryCase cases[] = {
      {Ace, 102, "[5, 1]", "[5,1]"},
      {Ace, 121, R"(["one", 1, 0])", "[\"one\",1,0]"},
      {Ace, 241, R"([{"name": 5}])", "[{\"name\":5}]"},
      {Ace, 241, R"([[1, 2]])", "[[1,2]]"},
      {Ace, 223, R"(["dark", 60])", "[\"dark\",60]"},
      {Ace, 118, "[7]", "[7]"},
      {Ace, 505, "[3]", "[3]"},
      {Ace, 111, R"([{"x": 1}])", "[{\"x\":1}]"},
  };
  test::CatalogueTexts english("en");
  for (const SummaryCase& c : cases)
    EXPECT_EQ(summarise(c, english), c.summary) << c.code << " " << c.parameters;
}

// Runs 3 engines by 700 codes by 8 shapes, 16,800 summaries in all. Codes outside the catalogue
// are included, since a project can hold any number there.
TEST(CommandSummary, NeverThrowsOnAnyShape) {
  // The shapes aim at different conversions: nulls, text where numbers belong, nested containers,
  // booleans and negative ids. 1.5e300 fits no integer type and 18446744073709551615 is above the
  // int64_t range. The last shape holds both ends of int64_t, where adding one to the largest or
  // negating the smallest would overflow.
  const char* shapes[] = {"[]",
                          "[null]",
                          R"(["x", "y", "z", "w", "v", "u"])",
                          "[1.5e300, -1e300, 18446744073709551615]",
                          R"([{"a": [1, {"b": null}]}, [], {}])",
                          "[true, false, true, false, true, true]",
                          "[-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1]",
                          "[9223372036854775807, -9223372036854775808, 4, 4, 4, 4]"};
  test::CatalogueTexts english("en");
  for (Engine engine : {Xp, Vx, Ace}) {
    // The context is built once per engine and shared by all codes, which is why this loop calls
    // commandSummary() directly and not through summarise().
    const CommandContext context = sampleContext(engine);
    SummaryTexts texts{english.lookup(), nullptr};
    for (int64_t code = 0; code < 700; ++code)
      for (const char* shape : shapes) {
        // Declared outside the macro because EXPECT_NO_THROW wraps its statement in a scope of its
        // own, and the length check below needs the result. If the call throws, the string stays
        // empty and only the first expectation fails.
        std::string summary;
        EXPECT_NO_THROW(summary = commandSummary({0, code, Json::parse(shape)}, context, texts))
            << code << shape;
        // The bound is in bytes and keeps an odd number or a deep shape from producing an endless
        // line.
        EXPECT_LE(summary.size(), 4096u);
      }
  }
}

// Covers the three ways a route step row can go: the callback words it, there is no step to word,
// or there is no callback.
TEST(CommandSummary, RouteStepsAskTheMoveCommandSummary) {
  test::CatalogueTexts english("en");
  const CommandContext context = sampleContext(Ace);
  // The stub returns a text that commandSummary() would not write itself, so "step 14" proves that
  // the callback was asked and was given the step object, not the surrounding list. at() throws
  // when "code" is absent, so it must not be called without a real step.
  SummaryTexts texts{english.lookup(), [](const Json& step) { return "step " + step.at("code").dump(); }};
  EXPECT_EQ(commandSummary({0, 505, Json::parse(R"([{"code": 14, "parameters": [2, -1]}])")}, context, texts),
            "step 14");
  // With no parameters there is no step, and the line is empty even though a callback is set.
  EXPECT_EQ(commandSummary({0, 505, Json::array()}, context, texts), "");
  // Without the callback the summary names the step by its number. summarise() and the catalogue
  // test below also run in this state.
  texts.moveCommand = nullptr;
  EXPECT_EQ(commandSummary({0, 505, Json::parse(R"([{"code": 14}])")}, context, texts), "Move command 14");
}

}  // namespace
}  // namespace tavrel::rpg

namespace tavrel::rpg {
namespace {

// A command of each catalogued code as the engine writes it.
std::map<int64_t, std::vector<const char*>> samples(Engine engine) {
  // VX has no flag of its own: it takes the second value of each choice on `xp` and also of each
  // choice on `ace`. A sample that differs on VX alone needs a further condition.
  const bool xp = engine == Engine::Xp, ace = engine == Engine::VxAce;
  // The test below looks up each code of catalogueCodes(), so a code added to the catalogue needs
  // an entry here. Entries for codes an engine lacks do no harm, as they are not looked up.
  // Several strings under one code cover its variants, for example the condition types of 111.
  // Some numbers switch meaning by engine: 203 scrolls the map on XP and places an event on the
  // others, and 204 is fog or scenery on XP and the scroll elsewhere.
  std::map<int64_t, std::vector<const char*>> s = {
      {0, {"[]"}},
      {101, {xp ? R"(["Hello"])" : R"(["Actor1", 0, 0, 2])"}},
      {102, {R"([["Yes", "No"], 2])"}},
      {103, {"[1, 3]"}},
      {104, {xp ? "[1, 0]" : "[5]"}},
      {105, {xp ? "[3]" : "[2, true]"}},
      {106, {"[20]"}},
      {108, {R"(["A note"])"}},
      {111,
       {"[0, 1, 0]",           "[1, 1, 0, 3, 1]", R"([2, "A", 0])", "[3, 90, 0]",   "[4, 1, 0]",
        R"([4, 1, 1, "Bob"])", "[4, 1, 2, 7]",    "[4, 1, 3, 2]",   "[4, 1, 4, 5]", "[4, 1, 5, 2]",
        "[5, 0, 0]",           "[5, 1, 1, 2]",    "[6, -1, 8]",     "[7, 100, 1]",  "[8, 1]",
        "[9, 2, true]",        "[10, 5, false]",  "[11, 13]",       "[11, 2]",      R"([12, "$game_temp"])"}},
      {112, {"[]"}},
      {113, {"[]"}},
      {115, {"[]"}},
      {116, {"[]"}},
      {117, {"[1]"}},
      {118, {R"(["a"])"}},
      {119, {R"(["a"])"}},
      {121, {"[1, 3, 0]"}},
      {122, {"[1, 1, 0, 0, 3]", "[1, 1, 1, 2, 5, 9]"}},
      {123, {R"(["B", 0])"}},
      {124, {"[0, 125]", "[1, 0]"}},
      {125, {"[0, 1, 5]"}},
      {126, {"[1, 0, 1, 5]"}},
      {127, {xp ? "[2, 0, 0, 1]" : "[2, 1, 0, 1, true]"}},
      {128, {xp ? "[5, 1, 0, 2]" : "[5, 0, 0, 2, false]"}},
      {129, {"[1, 0, 1]", "[2, 1, 0]"}},
      {131, {R"(["Window"])"}},
      {132, {R"([{"name": "Battle1", "volume": 100, "pitch": 100}])"}},
      {133, {R"([{"name": "Victory1", "volume": 100, "pitch": 100}])"}},
      {134, {"[0]"}},
      {135, {"[1]"}},
      {136, {"[0]"}},
      {201, {"[0, 5, 3, 4, 2, 0]"}},
      {202, {xp ? "[2, 0, 3, 4, 2]" : "[1, 0, 1, 13, 3]", xp ? "[2, 1, 3, 4, 0]" : "[2, 1, 1, 2, 3]"}},
      {203, {xp ? "[2, 4, 4]" : "[-1, 0, 3, 4, 0]", xp ? "[8, 2, 6]" : "[3, 2, 5, 0, 0]"}},
      {204,
       {xp ? R"([1, "Fog01", 0, 64, 1, 100, 0, 0])" : "[2, 4, 4]", xp ? R"([0, "Sky", 30])" : "[8, 1, 2]"}},
      {205,
       {xp ? R"([{"red": 0.0, "green": 0.0, "blue": 0.0, "gray": 0.0}, 20])"
           : R"([0, {"list": [{"code": 0, "parameters": []}], "repeat": false, "skippable": false}])"}},
      {206, {xp ? "[128, 40]" : "[]"}},
      {207, {"[-1, 6]"}},
      {208, {"[1]"}},
      {209, {R"([2, {"list": [{"code": 0, "parameters": []}], "repeat": false, "skippable": false}])"}},
      {210, {"[]"}},
      {211, {"[0]"}},
      {212, {"[0, 6, false]"}},
      {213, {"[-1, 1, true]"}},
      {214, {"[]"}},
      {221, {"[]"}},
      {222, {xp ? R"([""])" : "[]"}},
      {223, {R"([{"red": 68.0, "green": -34.0, "blue": 0.0, "gray": 0.0}, 60, true])"}},
      {224, {R"([{"red": 255.0, "green": 255.0, "blue": 255.0, "alpha": 170.0}, 8, true])"}},
      {225, {"[5, 5, 30, true]"}},
      {230, {"[60]"}},
      {231, {R"([1, "Sky", 0, 0, 0, 0, 100, 100, 255, 0])", R"([1, "Sky", 0, 1, 1, 2, 100, 100, 255, 0])"}},
      {232,
       {xp ? "[1, 20, 0, 0, 10, 10, 100, 100, 255, 0]"
           : R"([1, null, 0, 0, 10, 10, 100, 100, 255, 0, 20, true])"}},
      {233, {"[1, 10]"}},
      {234, {R"([1, {"red": 0.0, "green": 0.0, "blue": 0.0, "gray": 255.0}, 60, true])"}},
      {235, {"[1]"}},
      {236, {ace ? R"([":rain", 5, 60, true])" : "[2, 5, 60]"}},
      {241, {R"([{"name": "Town1", "volume": 100, "pitch": 100}])"}},
      {242, {"[5]"}},
      {243, {"[]"}},
      {244, {"[]"}},
      {245, {R"([{"name": "Rain", "volume": 80, "pitch": 100}])"}},
      {246, {"[3]"}},
      {247, {"[]"}},
      {248, {"[]"}},
      {249, {R"([{"name": "Inn", "volume": 100, "pitch": 100}])"}},
      {250, {R"([{"name": "Move", "volume": 80, "pitch": 100}])"}},
      {251, {"[]"}},
      {301,
       {xp ? "[4, true, false]" : "[0, 4, true, true]", xp ? "[4, false, false]" : "[1, 5, false, false]"}},
      {302, {ace ? "[0, 1, 0, 0, true]" : "[1, 2]"}},
      {303, {"[1, 8]"}},
      {311,
       {ace ? "[0, 1, 1, 0, 50, true]" : "[1, 1, 0, 50, true]",
        ace ? "[1, 5, 0, 1, 5, false]" : "[0, 0, 1, 5]"}},
      {312, {ace ? "[0, 0, 0, 0, 20]" : "[2, 0, 0, 20]"}},
      {313, {ace ? "[0, 1, 0, 2]" : "[1, 1, 2]"}},
      {314, {ace ? "[0, 0]" : "[0]"}},
      {315, {ace ? "[0, 1, 0, 0, 100, true]" : "[1, 0, 0, 100, true]"}},
      {316, {ace ? "[0, 1, 0, 0, 2, false]" : "[1, 0, 0, 2]"}},
      {317, {ace ? "[0, 1, 4, 0, 0, 5]" : "[1, 2, 0, 0, 5]"}},
      {318, {ace ? "[0, 1, 0, 7]" : "[1, 0, 7]"}},
      {319, {"[1, 0, 2]", "[1, 2, 0]"}},
      {320, {R"([1, "Bob"])"}},
      {321, {ace ? "[1, 3, false]" : "[1, 3]"}},
      {322, {xp ? R"([1, "001-Fighter01", 0, "001-Fighter01", 0])" : R"([1, "Actor1", 0, "Actor1", 0])"}},
      {331, {"[-1, 0, 0, 100, true]"}},
      {332, {"[0, 1, 0, 10]"}},
      {333, {"[0, 0, 2]"}},
      {334, {"[-1]"}},
      {335, {"[1]"}},
      {336, {"[0, 9]"}},
      {337, {xp ? "[1, 0, 6]" : "[0, 6]"}},
      {338, {"[0, 0, 0, 100]"}},
      {339, {ace ? "[0, 1, 7, -1]" : "[1, 0, 1, 7, -1, 1]", ace ? "[1, 0, 1, 0]" : "[0, 2, 0, 1, 0, 0]"}},
      {340, {"[]"}},
      {351, {"[]"}},
      {352, {"[]"}},
      {353, {"[]"}},
      {354, {"[]"}},
      {355, {R"(["p 1"])"}},
      {401, {R"(["Text"])"}},
      {402, {R"([0, "Yes"])"}},
      {403, {"[]"}},
      {404, {"[]"}},
      {405, {R"(["Scrolling"])"}},
      {408, {R"(["More notes"])"}},
      {411, {"[]"}},
      {412, {"[]"}},
      {413, {"[]"}},
      {505, {R"([{"code": 1, "parameters": []}])"}},
      {509, {R"([{"code": 1, "parameters": []}])"}},
      {601, {"[]"}},
      {602, {"[]"}},
      {603, {"[]"}},
      {604, {"[]"}},
      {605, {"[1, 2]"}},
      {655, {R"(["  .x"])"}},
  };
  return s;
}

// Guards against a catalogued code that has no wording. Exact texts are not compared here; a
// summary passes when it is neither empty nor the JSON fallback, in both languages.
TEST(CommandSummary, EveryCatalogueCodeHasASummaryInWordsOnEachEngine) {
  // Both objects live through all engines, so the checks at the end cover the texts requested on
  // each of them.
  test::CatalogueTexts english("en"), italian("it");
  for (Engine engine : {Engine::Xp, Engine::Vx, Engine::VxAce}) {
    const CommandContext context = sampleContext(engine);
    const auto byCode = samples(engine);
    for (int64_t code : catalogueCodes(engine)) {
      auto found = byCode.find(code);
      // ASSERT and not EXPECT, because `found` is dereferenced next and would be the end iterator.
      // It leaves the test at once, so later codes and the final checks on missing texts do not
      // run until the sample exists.
      ASSERT_NE(found, byCode.end()) << "no sample of " << code;
      for (const char* parameters : found->second) {
        const EventCommand command{0, code, Json::parse(parameters)};
        // Pointers keep the loop on the two original objects. Copies would gather their missing
        // texts separately, and the checks after the loop would see nothing.
        for (test::CatalogueTexts* texts : {&english, &italian}) {
          const std::string summary =
              commandSummary(command, context, SummaryTexts{texts->lookup(), nullptr});
          // Code 0 is the empty row that closes a list or branch, and its summary is meant to be
          // empty. The checks below would reject it.
          if (code == 0) {
            EXPECT_EQ(summary, "");
            continue;
          }
          // This catches commands with empty parameters: an unknown code with "[]" gives an empty
          // line, as 999 does in FixedTexts, so comparing with the JSON might not reveal it.
          EXPECT_FALSE(summary.empty()) << code << " " << parameters << " on " << engineName(engine);
          // compactParameters() is the text the fallback shows, so equality means that no wording
          // took this command. The sample `["Text"]` of 401 passes because its summary drops the
          // brackets.
          EXPECT_NE(summary, compactParameters(command.parameters))
              << code << " " << parameters << " on " << engineName(engine);
        }
      }
    }
  }
  // The words of a summary can look fine while one of its texts is absent from a language, so the
  // missing sets are checked for each language on their own.
  EXPECT_TRUE(english.missing.empty()) << *english.missing.begin();
  EXPECT_TRUE(italian.missing.empty()) << *italian.missing.begin();
}

// Pins wording and parameter layout where the catalogue test accepts any words, above all where
// the engines store the same command differently.
TEST(CommandSummary, WordsOfTheOtherCommands) {
  // Condition "[4, 1, 2, n]" asks for a class on VX Ace but a learned skill on VX. A moved picture
  // keeps its frames at index 1 on XP and at index 10 on VX Ace. Enemies and party members are
  // stored from 0 and shown from 1, so enemy 1 reads "Enemy #2". A number without a word is still
  // shown, as in "Value 40 of [Ralph]", and does not send the line to its JSON. A timer of 90
  // seconds reads "1 min 30 sec".
  const SummaryCase cases[] = {
      {Ace, 111, "[4, 1, 2, 3]", "[Ralph] is of class [Mage]"},
      {Vx, 111, "[4, 1, 2, 7]", "[Ralph] has learned [Fire]"},
      {Ace, 111, "[4, 2, 6, 2]", "[Ulrika] is affected by [Poison]"},
      {Xp, 111, "[4, 1, 5, 2]", "[Ralph] is affected by [Poison]"},
      {Ace, 111, "[3, 90, 1]", "Timer <= 1 min 30 sec"},
      {Ace, 111, "[5, 0, 0]", "Enemy #1 has appeared"},
      {Ace, 111, "[6, 0, 4]", "This Event is facing Left"},
      {Ace, 111, "[7, 50, 2]", "Gold < 50"},
      {Ace, 111, "[8, 4]", "The party has [Elixir]"},
      {Vx, 111, "[9, 2, true]", "The party has [Bronze Sword] (equipment included)"},
      {Xp, 111, "[10, 5]", "The party has [Leather Cap]"},
      {Ace, 111, "[11, 14]", "The X button is pressed"},
      {Ace, 111, "[13, 2]", "Driving the Airship"},
      {Xp, 111, "[13, 2]", "Condition Type: 13, ID: 2"},
      {Ace, 122, "[1, 1, 1, 2, 5, 9]", "[Gold Count] += Random (5 .. 9)"},
      // The game's data, in each engine's layout.
      {Xp, 122, "[1, 1, 0, 3, 4, 0]", "[Gold Count] = Number of [Elixir]"},
      {Xp, 122, "[1, 1, 0, 4, 2, 13]", "[Gold Count] = EVA of [Ulrika]"},
      {Xp, 122, "[1, 1, 0, 5, 0, 1]", "[Gold Count] = SP of Enemy #1"},
      {Xp, 122, "[1, 1, 0, 6, -1, 5]", "[Gold Count] = Terrain Tag of Player"},
      {Xp, 122, "[1, 1, 0, 7, 6, 0]", "[Gold Count] = Save Count"},
      {Vx, 122, "[1, 1, 0, 4, 1, 8]", "[Gold Count] = SPI of [Ralph]"},
      {Vx, 122, "[1, 1, 0, 7, 9, 0]", "[Gold Count] = Value 9"},
      {Ace, 122, "[1, 1, 0, 3, 1, 2, 0]", "[Gold Count] = Number of [Bronze Sword]"},
      {Ace, 122, "[1, 1, 0, 3, 3, 1, 11]", "[Gold Count] = LUK of [Ralph]"},
      {Ace, 122, "[1, 1, 0, 3, 3, 1, 40]", "[Gold Count] = Value 40 of [Ralph]"},
      {Ace, 122, "[1, 1, 0, 3, 5, 0, 2]", "[Gold Count] = Direction of This Event"},
      {Ace, 122, "[1, 1, 0, 3, 6, 0, 0]", "[Gold Count] = Actor ID of party member 1"},
      {Ace, 122, "[1, 1, 0, 3, 7, 7, 0]", "[Gold Count] = Battle Count"},
      {Ace, 122, R"([1, 1, 0, 4, "$game_party.gold"])", "[Gold Count] = Script: $game_party.gold"},
      {Ace, 124, "[0, 125]", "Start at 2 min 5 sec"},
      {Ace, 127, "[2, 1, 0, 1, true]", "[Bronze Sword] - 1, equipment included"},
      {Ace, 128, "[5, 0, 1, 1]", "[Leather Cap] + [Gold Count]"},
      {Ace, 125, "[1, 1, 5]", "Gold - [Steps]"},
      {Ace, 129, "[2, 0, 1]", "Add [Ulrika], Initialize"},
      {Ace, 129, "[1, 1, 0]", "Remove [Ralph]"},
      {Ace, 136, "[1]", "Enable"},
      {Vx, 202, "[2, 0, 5, 7, 8]", "Airship to Map #5 at (7, 8)"},
      {Ace, 203, "[3, 1, 1, 5, 2]", "Event #3 to ([Gold Count], [Steps]), Dir: Down"},
      {Xp, 202, "[0, 2, 4, 0, 0]", "This Event swaps places with Event #4, Dir: None"},
      {Xp, 203, "[8, 3, 4]", "Up, 3 tiles, Speed: 4"},
      {Ace, 204, "[6, 2, 5]", "Right, 2 tiles, Speed: 5"},
      {Xp, 204, R"([1, "Fog", 20, 64, 1, 200, 0, 0])", "Fog: \"Fog\", Hue: 20, Opacity: 64, Zoom: 200%"},
      {Xp, 206, "[128, 40]", "Opacity: 128, 40 frames"},
      {Ace, 213, "[-1, 4, true]", "Heart over Player"},
      {Ace, 224, R"([{"red": 255.0, "green": 0.0, "blue": 0.0, "alpha": 170.0}, 8, true])",
       "Color: (255, 0, 0, 170), 8 frames"},
      {Ace, 225, "[5, 6, 30, true]", "Power: 5, Speed: 6, 30 frames"},
      {Ace, 231, R"([3, "Sky", 0, 1, 1, 5, 100, 100, 255, 0])",
       "Show Picture #3: \"Sky\" at ([Gold Count], [Steps])"},
      {Xp, 232, "[2, 20, 0, 0, 10, 15, 100, 100, 255, 0]", "Picture #2 to (10, 15), 20 frames"},
      {Ace, 232, "[2, null, 0, 0, 10, 15, 100, 100, 255, 0, 40, true]", "Picture #2 to (10, 15), 40 frames"},
      {Ace, 236, R"([":snow", 7, 60, false])", "Snow, Power: 7, 60 frames"},
      {Xp, 236, "[1, 5, 20]", "Rain, Power: 5, 20 frames"},
      {Ace, 301, "[0, 4, true, true]", "Troop: [Slime*2], Can Escape, Continue When Lost"},
      {Ace, 301, "[2, 0, false, false]", "Troop: Same as Random Encounter"},
      {Xp, 301, "[4, false, true]", "Troop: [Slime*2], Continue When Lost"},
      {Ace, 302, "[1, 2, 0, 0, true]", "Goods: [Bronze Sword], Purchase Only"},
      {Ace, 605, "[2, 5]", "Goods: [Leather Cap]"},
      {Ace, 311, "[0, 1, 1, 0, 50, true]", "[Ralph]: HP - 50, Allow Knockout"},
      {Ace, 311, "[1, 5, 0, 1, 1, false]", "Actor in [Steps]: HP + [Gold Count]"},
      {Xp, 312, "[0, 0, 0, 20]", "Entire Party: SP + 20"},
      {Ace, 313, "[0, 2, 0, 2]", "[Ulrika] + [Poison]"},
      {Ace, 317, "[0, 1, 4, 0, 0, 5]", "[Ralph]: MAT + 5"},
      {Xp, 317, "[1, 2, 1, 0, 5]", "[Ralph]: STR - 5"},
      {Ace, 319, "[1, 0, 2]", "[Ralph]: Weapon = [Bronze Sword]"},
      {Ace, 319, "[1, 2, 0]", "[Ralph]: Head = None"},
      {Ace, 321, "[2, 3]", "[Ulrika] -> [Mage]"},
      {Xp, 322, R"([1, "Hero", 0, "HeroB", 0])", "Actor #1 -> Character: \"Hero\", Battler: \"HeroB\""},
      {Ace, 331, "[-1, 0, 0, 100, true]", "Entire Troop: HP + 100, Allow Knockout"},
      {Ace, 336, "[0, 9]", "Enemy #1 -> [Slime]"},
      {Xp, 337, "[1, 0, 6]", "[Hit] on Party Member #1"},
      {Ace, 339, "[0, 1, 7, -1]", "Enemy #2 uses [Fire]"},
      {Vx, 339, "[1, 0, 0, 1, -1, 0]", "Party Member #1 uses Guard"},
      {Xp, 104, "[1, 1]", "Position: Middle, Window: Hide"},
      {Ace, 104, "[5]", "Item ID into [Steps]"},
      {Ace, 105, "[2, true]", "Speed: 2, No Fast Forward"},
      {Ace, 403, "[]", "[Cancel]"},
      {Xp, 221, "[]", "Freeze the screen for a transition"},
      {Xp, 222, R"(["020-Flat01"])", "Transition: \"020-Flat01\""},
      {Xp, 222, R"([""])", "Transition: \"None\""},
      {Vx, 222, "[]", "Fade the screen in"},
  };
  test::CatalogueTexts english("en");
  for (const SummaryCase& c : cases)
    EXPECT_EQ(summarise(c, english), c.summary)
        << c.code << " " << c.parameters << " on " << engineName(c.engine);
}

TEST(CommandSummary, ItalianTexts) {
  const SummaryCase cases[] = {
      {Ace, 101, R"(["", 0, 1, 0])", "Volto: Nessun volto, Pos: In alto, Sfondo: Scurito"},
      {Ace, 201, "[0, 5, 3, 4, 8, 0]", "Mappa n. 5 (Cave) in (3, 4), Dir: Su"},
      {Ace, 230, "[45]", "45 fotogrammi (0.8s)"},
      {Ace, 103, "[9]", "Variabile: [Var n. 9], Cifre: 1"},
  };
  // Uses the same summarise() and sample context as the English tables, so the language object is
  // the one thing that differs.
  test::CatalogueTexts italian("it");
  for (const SummaryCase& c : cases) EXPECT_EQ(summarise(c, italian), c.summary) << c.code;
}

}  // namespace
}  // namespace tavrel::rpg
