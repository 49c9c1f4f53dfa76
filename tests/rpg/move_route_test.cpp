// Move routes: their plain form both ways, the defaults of new commands and
// the line each command is summarised as, read with the real English texts.

#include "rpg/move_route.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tavrel::rpg {
namespace {

using nlohmann::ordered_json;

// The English catalogue's texts, flattened to dotted keys.
const std::map<std::string, std::string>& englishTexts() {
  // The catalogue is read and flattened once, on the first call, and the static map serves the
  // later ones. Nested keys are joined with dots, so {"a": {"b": "x"}} becomes "a.b" with the text
  // x. Values that are neither objects nor strings are dropped.
  static const std::map<std::string, std::string> texts = [] {
    std::ifstream in(std::string(TAVREL_SOURCE_DIR) + "/resources/i18n/en.json");
    std::stringstream ss;
    ss << in.rdbuf();
    std::map<std::string, std::string> out;
    // The lambda calls itself by name, which needs a declared std::function captured by reference;
    // an auto variable could not be used inside its own initialiser.
    std::function<void(const ordered_json&, const std::string&)> walk = [&](const ordered_json& j,
                                                                            const std::string& prefix) {
      for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
        if (it->is_object())
          walk(*it, key);
        else if (it->is_string())
          out[key] = it->get<std::string>();
      }
    };
    walk(ordered_json::parse(ss.str()), "");
    return out;
  }();
  return texts;
}

// Stands in for the translator that moveCommandSummary takes as its last argument. A missing key
// gives nullopt rather than an empty text, so the code under test can tell the two apart.
std::optional<std::string> english(std::string_view key,
                                   const std::vector<std::pair<std::string, std::string>>& vars) {
  auto it = englishTexts().find(std::string(key));
  if (it == englishTexts().end()) return std::nullopt;
  std::string text = it->second;
  for (const auto& [name, value] : vars) {
    const std::string mark = "{{" + name + "}}";
    // The search resumes behind the inserted value. If it restarted at the same place, a value
    // containing its own mark would be replaced again and the loop would not end.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  }
  return text;
}

std::string summary(int64_t code, ordered_json params, const CommandContext& context = {}) {
  return moveCommandSummary({code, std::move(params)}, context, english);
}

TEST(MoveCommandSummary, EveryRuleAndItsFallbacks) {
  CommandContext named;
  // Switch IDs index this list directly, so slot 0 is a filler and ID 3 finds "Door open". ID 4
  // lies past the end and must be shown without a name.
  named.switches = {"", "", "", "Door open"};
  struct Case {
    int64_t code;
    ordered_json params;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, ordered_json::array(), "< End of Route >"},
      {14, {2, -1}, "Jump (X: +2, Y: -1)"},
      {14, {0, 3}, "Jump (X: 0, Y: +3)"},
      {14, "not a list", "Jump (X: 0, Y: 0)"},
      {15, {15}, "Wait: 15f (0.3s)"},  // 0.25 rounds half up
      {15, {45}, "Wait: 45f (0.8s)"},
      {15, ordered_json::array(), "Wait: 60f (1.0s)"},
      {15, {"sixty"}, "Wait: 60f (1.0s)"},
      {27, {3}, "Switch [3 Door open] = ON"},
      {28, {4}, "Switch [4] = OFF"},  // no name: nothing after the id
      {28, ordered_json::array(), "Switch [1] = OFF"},
      {29, {6}, "Change Speed: 6"},
      {29, ordered_json::array(), "Change Speed: 4"},
      {30, ordered_json::array(), "Change Frequency: 3"},
      {41, {"Actor1", 3}, "Change Graphic: Actor1 [3]"},
      {41, {""}, "Change Graphic: (None) [0]"},
      {42, ordered_json::array(), "Change Opacity: 255"},
      {42, {128}, "Change Opacity: 128"},
      {43, {0}, "Change Blend: Normal"},
      {43, {1}, "Change Blend: Add"},
      {43, {2}, "Change Blend: Sub"},
      {43, {7}, "Change Blend: 7"},
      {44, ordered_json::array({{{"name", "Door1"}, {"volume", 80}, {"pitch", 100}}}), "Play SE: \"Door1\""},
      {44, ordered_json::array({{{"name", ""}}}), "Play SE: \"None\""},
      {44, {5}, "Play SE: \"None\""},
      {45, {"$game_map.refresh"}, "Script: $game_map.refresh"},
      {45, {std::string(30, 'a')}, "Script: " + std::string(25, 'a') + "..."},
      {45, {std::string(25, 'b')}, "Script: " + std::string(25, 'b')},
      // Characters, not bytes: 26 three-byte characters keep 25 whole ones.
      {45, {std::string(26 * 3, '\0')}, ""},
      {1, ordered_json::array(), "Move Down"},
      {9, ordered_json::array(), "Move at Random"},
      {20, ordered_json::array(), "Turn 90° Right"},
      {40, ordered_json::array(), "Transparent OFF"},
      {46, ordered_json::array(), "Command #46"},
      {-3, ordered_json::array(), "Command #-3"},
  };
  // Each case is copied on purpose: the placeholder row below is rewritten before use, while the
  // table itself is const.
  for (Case c : cases) {
    // An empty expected text with code 45 marks the row whose real input is built here. 26
    // characters of three bytes make 78 bytes; the summary must keep 25 characters, or 75 bytes,
    // before the dots. Cutting at 25 bytes would split the ninth character.
    if (c.code == 45 && c.expected.empty()) {
      std::string kana;
      for (int i = 0; i < 26; ++i) kana += "\xE3\x81\x82";  // あ
      c.params = {kana};
      c.expected = "Script: " + kana.substr(0, 25 * 3) + "...";
    }
    EXPECT_EQ(summary(c.code, c.params, named), c.expected) << c.code << " " << c.params.dump();
  }
}

TEST(MoveCommandSummary, WaitSecondsFollowTheEnginesFrameRate) {
  struct Case {
    int64_t frames;
    Engine engine;
    int decimals;
    const char* expected;
  };
  // VX and VX Ace count 60 frames to a second and XP counts 20, so 15 frames are 0.25 s in one and
  // 0.75 s in the other. 999999 / 60 is 16666.65, which shows that large counts keep their
  // decimals.
  const Case cases[] = {
      {15, Engine::VxAce, 1, "0.3"},   {45, Engine::Vx, 1, "0.8"},
      {60, Engine::VxAce, 2, "1.00"},  {100, Engine::VxAce, 2, "1.67"},
      {1, Engine::VxAce, 2, "0.02"},   {20, Engine::Xp, 1, "1.0"},
      {15, Engine::Xp, 2, "0.75"},     {0, Engine::VxAce, 1, "0.0"},
      {-30, Engine::VxAce, 1, "-0.5"}, {999999, Engine::VxAce, 2, "16666.65"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(moveWaitSeconds(c.frames, c.engine, c.decimals), c.expected) << c.frames;
  // Absurd counts from a hand-written file neither overflow nor crash.
  EXPECT_FALSE(moveWaitSeconds(INT64_MIN, Engine::VxAce, 1).empty());
  EXPECT_FALSE(moveWaitSeconds(INT64_MAX, Engine::Xp, 2).empty());
}

TEST(MoveRoutePlain, OpeningDropsEndCommandsAndStrayEntriesAndFillsOptions) {
  const ordered_json route = ordered_json::parse(R"({
    "list": [{"code": 1, "parameters": []}, {"code": 0, "parameters": []}, null, 7,
             {"parameters": [1]}, {"code": "x"}, {"code": 15, "parameters": [30]}, {"code": 29},
             {"code": 0, "parameters": []}]})");
  // Of the nine entries three survive: codes 1, 15 and 29. The null, the 7, the entry without a
  // code and the one whose code is a string are dropped along with both end commands.
  MoveRoute r = moveRouteFromPlain(route);
  // The record has none of the three option keys, so these are the defaults: a route repeats, but
  // neither skips nor waits.
  EXPECT_TRUE(r.repeat);
  EXPECT_FALSE(r.skippable);
  EXPECT_FALSE(r.wait);
  // An assertion, not an expectation, because the lines below index the list up to 2.
  ASSERT_EQ(r.list.size(), 3u);
  EXPECT_EQ(r.list[0].code, 1);
  EXPECT_EQ(r.list[1].parameters, ordered_json::parse("[30]"));
  EXPECT_EQ(r.list[2].code, 29);
  EXPECT_EQ(r.list[2].parameters, ordered_json::array());

  // Both options are flipped away from their defaults, so the written text shows that the route's
  // own values are used. The list comes back with a single end command, whatever number it was
  // opened with.
  r.repeat = false;
  r.wait = true;
  // A command's route carries wait; a page's route has no such key.
  EXPECT_EQ(moveRouteToPlain(r, true).dump(),
            R"({"repeat":false,"skippable":false,"wait":true,"list":[{"code":1,"parameters":[]},)"
            R"({"code":15,"parameters":[30]},{"code":29,"parameters":[]},{"code":0,"parameters":[]}]})");
  EXPECT_FALSE(moveRouteToPlain(r, false).contains("wait"));
  // An empty route is the end command alone; nothing that is no route opens as anything.
  EXPECT_EQ(moveRouteToPlain(moveRouteFromPlain(nullptr), false)["list"],
            ordered_json::parse(R"([{"code":0,"parameters":[]}])"));
  // A route without a list still has its options read.
  EXPECT_FALSE(moveRouteFromPlain(ordered_json::parse(R"({"repeat": false})")).repeat);
}

TEST(MoveRoutePlain, DefaultsOfNewCommandsPerEngine) {
  struct Case {
    int64_t code;
    Engine engine;
    const char* expected;
  };
  const Case cases[] = {
      {1, Engine::VxAce, "[]"},
      {14, Engine::VxAce, "[0,0]"},
      {15, Engine::Xp, "[60]"},
      {27, Engine::VxAce, "[1]"},
      {29, Engine::VxAce, "[4]"},
      {30, Engine::VxAce, "[3]"},
      {41, Engine::VxAce, R"(["",0])"},
      {41, Engine::Xp, R"(["",0,2,0])"},  // name, hue, direction, pattern
      {42, Engine::Vx, "[255]"},
      {43, Engine::VxAce, "[0]"},
      {44, Engine::Xp, R"([{"name":"","volume":80,"pitch":100}])"},
      {45, Engine::VxAce, R"([""])"},
  };
  // Code 41 is the row where the engine matters: XP takes four parameters and VX Ace two.
  // Comparing dumped text also fixes the key order inside the sound of code 44.
  for (const Case& c : cases) EXPECT_EQ(defaultMoveParameters(c.code, c.engine).dump(), c.expected) << c.code;
}

}  // namespace
}  // namespace tavrel::rpg
