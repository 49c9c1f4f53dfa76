// Event commands read from their plain view, and the end-command rule.
#include <gtest/gtest.h>

#include "rpg/event_command.h"

namespace tavrel::rpg {
namespace {

TEST(EventCommand, ReadsShortAndLongKeysWithTheirDefaults) {
  struct Case {
    const char* json;
    int64_t indent, code;
    const char* parameters;
  };
  // The indent, code and parameters columns hold what must come out after defaults are applied.
  // Rows with missing keys show 0 for the numbers and an empty list for the parameters.
  const Case cases[] = {
      {R"({"i": 2, "c": 101, "p": ["", 0, 0, 2]})", 2, 101, R"(["",0,0,2])"},
      {R"({"indent": 1, "code": 401, "parameters": ["Hi"]})", 1, 401, R"(["Hi"])"},
      // The short key wins over its long one, as pack reads them.
      {R"({"c": 121, "code": 122, "i": 0, "indent": 3, "p": [1], "parameters": [2]})", 0, 121, "[1]"},
      {R"({})", 0, 0, "[]"},
      {R"({"c": 250})", 0, 250, "[]"},
      {R"({"c": "101", "i": 1.5, "p": {"a": 1}})", 0, 0, "[]"},
      {R"({"c": 18446744073709551615})", 0, 0, "[]"},
      {R"([1, 2])", 0, 0, "[]"},
      {R"(null)", 0, 0, "[]"},
  };
  // A wrongly typed field takes its default: "101" and 1.5 are not integers, and an object is not
  // a parameter list. 18446744073709551615 lies above the int64_t maximum, so it must read 0
  // rather than wrap to -1.
  for (const Case& c : cases) {
    const EventCommand command = eventCommandFromJson(Json::parse(c.json));
    EXPECT_EQ(command.indent, c.indent) << c.json;
    EXPECT_EQ(command.code, c.code) << c.json;
    EXPECT_EQ(command.parameters.dump(), c.parameters) << c.json;
  }
}

TEST(EventCommand, WritesTheShortKeysBack) {
  const EventCommand command{2, 111, Json::array({0, 5, 1})};
  const Json written = eventCommandToJson(command);
  // The dumped text pins the key order i, c, p as well as the values, which comparing two Json
  // objects by key would not show.
  EXPECT_EQ(written.dump(), R"({"i":2,"c":111,"p":[0,5,1]})");
  EXPECT_EQ(eventCommandFromJson(written), command);
}

TEST(EventCommand, AListShownInAnEditorEndsWithTheEndCommand) {
  struct Case {
    const char* list;
    std::vector<int64_t> codes;
  };
  const Case cases[] = {
      {"[]", {0}},
      {"null", {0}},
      {R"([{"i":0,"c":101,"p":[]},{"i":1,"c":401,"p":["x"]}])", {101, 401, 0}},
      {R"([{"i":0,"c":121,"p":[1,1,0]},{"i":0,"c":0,"p":[]}])", {121, 0}},
      // An end command in the middle is kept; only the last row decides.
      {R"([{"c":0},{"c":355,"p":["p 1"]}])", {0, 355, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<EventCommand> list = editableCommandList(Json::parse(c.list));
    std::vector<int64_t> codes;
    for (const EventCommand& command : list) codes.push_back(command.code);
    EXPECT_EQ(codes, c.codes) << c.list;
    // The whole last command is compared, not just its code, so a closing row that kept a stray
    // indent or parameters would fail here.
    EXPECT_EQ(list.back(), endCommand()) << c.list;
  }
}

}  // namespace
}  // namespace tavrel::rpg
