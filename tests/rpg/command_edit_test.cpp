// Block-aware edits of command lists: whole commands, closing rows written
// with their openers, moves that keep blocks whole and a clipboard form
// that refuses what is not whole commands of the same engine.
#include <gtest/gtest.h>

#include <string>

#include "rpg/command_catalogue.h"
#include "rpg/command_edit.h"

namespace tavrel::rpg {
namespace {

// A list written compactly: "indent:code" rows separated by spaces.
std::vector<EventCommand> rows(std::string_view text) {
  std::vector<EventCommand> list;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find(' ', pos), text.size());
    const std::string item(text.substr(pos, end - pos));
    const size_t colon = item.find(':');
    list.push_back({std::stoll(item.substr(0, colon)), std::stoll(item.substr(colon + 1)), Json::array()});
    pos = end + 1;
  }
  return list;
}

std::string text(const std::vector<EventCommand>& list) {
  std::string out;
  for (const EventCommand& row : list) {
    if (!out.empty()) out += ' ';
    out += std::to_string(row.indent) + ":" + std::to_string(row.code);
  }
  return out;
}

// A branch with an else around a text, then a choice, then a plain command.
constexpr std::string_view kList =
    "0:111 1:101 1:401 1:0 0:411 1:0 0:412 0:102 0:402 1:121 1:0 0:402 1:0 0:404 0:106 0:0";

TEST(CommandEdit, ARowBringsItsWholeCommand) {
  const auto list = rows(kList);
  struct Case {
    size_t row;
    RowRange extent;
  };
  const Case cases[] = {
      {0, {0, 6}},    // the branch to its End Branch
      {4, {0, 6}},    // Else brings its branch
      {6, {0, 6}},    // so does End Branch
      {1, {1, 2}},    // a text with its line
      {2, {1, 2}},    // the line brings its text
      {3, {3, 3}},    // an empty row is its own
      {8, {7, 13}},   // a choice's When row
      {13, {7, 13}},  // End Choice
      {14, {14, 14}},
  };
  for (const Case& c : cases) EXPECT_EQ(commandExtent(list, c.row), c.extent) << c.row;
}

TEST(CommandEdit, SelectionsGrowToWholeCommandsAndLeaveTheEndAlone) {
  const auto list = rows(kList);
  struct Case {
    std::vector<size_t> selected;
    std::vector<RowRange> ranges;
    size_t commands;
  };
  const Case cases[] = {
      {{6}, {{0, 6}}, 2},  // End Branch alone: the branch and its text
      {{2, 14}, {{1, 2}, {14, 14}}, 2},
      {{3}, {}, 0},                 // an empty row: nothing to act on
      {{15}, {}, 0},                // the end command
      {{11, 9, 14}, {{7, 14}}, 3},  // a When row brings its choice; touching ranges join
  };
  for (const Case& c : cases) {
    const auto ranges = selectionRanges(list, c.selected);
    EXPECT_EQ(ranges, c.ranges) << c.selected.front();
    EXPECT_EQ(commandCount(list, ranges), c.commands) << c.selected.front();
  }
}

TEST(CommandEdit, NewBlocksComeWithTheRowsTheEnginesWrite) {
  struct Case {
    int64_t code;
    Engine engine;
    Json parameters;
    bool elseBranch;
    const char* rows;
  };
  const Case cases[] = {
      {111, Engine::VxAce, Json::array({0, 1, 0}), false, "2:111 3:0 2:412"},
      {111, Engine::Xp, Json::array({0, 1, 0}), true, "2:111 3:0 2:411 3:0 2:412"},
      {112, Engine::Vx, Json::array(), false, "2:112 3:0 2:413"},
      {101, Engine::VxAce, Json::array({"", 0, 0, 2}), false, "2:101 2:401"},
      {101, Engine::Xp, Json::array({""}), false, "2:101"},
      // Cancel on its own branch: VX Ace counts it after the choices, XP as 5.
      {102, Engine::VxAce, Json::array({Json::array({"Yes", "No"}), 3}), false,
       "2:102 2:402 3:0 2:402 3:0 2:403 3:0 2:404"},
      {102, Engine::VxAce, Json::array({Json::array({"Yes", "No"}), 2}), false,
       "2:102 2:402 3:0 2:402 3:0 2:404"},
      {102, Engine::Xp, Json::array({Json::array({"A"}), 5}), false, "2:102 2:402 3:0 2:403 3:0 2:404"},
      {301, Engine::Xp, Json::array({1, true, false}), false, "2:301 2:601 3:0 2:602 3:0 2:604"},
      {301, Engine::VxAce, Json::array({0, 1, false, true}), false, "2:301 2:601 3:0 2:603 3:0 2:604"},
      {301, Engine::Vx, Json::array({0, 1, false, false}), false, "2:301"},
  };
  for (const Case& c : cases) {
    const auto made = newCommandRows(c.code, c.parameters, c.engine, 2, {c.elseBranch});
    EXPECT_EQ(text(made), c.rows) << c.code << " on " << engineName(c.engine);
    // What was made is one whole command.
    EXPECT_EQ(commandExtent(made, 0), (RowRange{0, made.size() - 1})) << c.code;
  }
  // A shop's goods after the first follow as rows of their own.
  const auto shop = newCommandRows(302, Json::array({0, 1}), Engine::Vx, 1,
                                   {.continuation = {Json::array({1, 2}), Json::array({2, 3})}});
  EXPECT_EQ(text(shop), "1:302 1:605 1:605");
  EXPECT_EQ(shop[2].parameters.dump(), "[2,3]");
  EXPECT_EQ(commandExtent(shop, 2), (RowRange{0, 2}));
  const auto choice = newCommandRows(102, Json::array({Json::array({"Yes", "No"}), 1}), Engine::VxAce, 0);
  EXPECT_EQ(choice[3].parameters.dump(), R"([1,"No"])");
  EXPECT_EQ(newCommandRows(101, Json::array({"", 0, 0, 2}), Engine::Vx, 0)[1].parameters.dump(),
            R"(["Hello!"])");
}

TEST(CommandEdit, InsertingTakesTheIndentOfThePlace) {
  struct Case {
    size_t row;
    const char* after;
  };
  // A Wait (106) inserted above each row of the list.
  const Case cases[] = {
      {1, "0:111 1:106 1:101 1:401 1:0 0:411 1:0 0:412 0:0"},  // above an indented command
      {2, "0:111 1:106 1:101 1:401 1:0 0:411 1:0 0:412 0:0"},  // above a text line: above its text
      {4, "0:111 1:101 1:401 1:0 1:106 0:411 1:0 0:412 0:0"},  // above Else: inside the branch before it
      {7, "0:111 1:101 1:401 1:0 0:411 1:0 0:412 0:106 0:0"},  // above the end command
  };
  for (const Case& c : cases) {
    auto list = rows("0:111 1:101 1:401 1:0 0:411 1:0 0:412 0:0");
    insertRows(list, insertPlace(list, c.row), rows("5:106"));
    EXPECT_EQ(text(list), c.after) << c.row;
  }
  // A block inserted deeper keeps its shape.
  auto list = rows("0:111 1:0 0:412 0:0");
  const RowRange at =
      insertRows(list, insertPlace(list, 1), newCommandRows(112, Json::array(), Engine::VxAce, 0));
  EXPECT_EQ(text(list), "0:111 1:112 2:0 1:413 1:0 0:412 0:0");
  EXPECT_EQ(at, (RowRange{1, 3}));
}

TEST(CommandEdit, RemovingKeepsTheEndCommandAndWholeBlocks) {
  auto list = rows(kList);
  std::vector<size_t> picked{4};
  removeRows(list, selectionRanges(list, picked));
  EXPECT_EQ(text(list), "0:102 0:402 1:121 1:0 0:402 1:0 0:404 0:106 0:0");
  auto only = rows("0:106 0:0");
  std::vector<size_t> both{0, 1};
  removeRows(only, selectionRanges(only, both));
  EXPECT_EQ(text(only), "0:0");
}

TEST(CommandEdit, MovesPassWholeNeighboursAndStopAtTheEdgesOfABlock) {
  auto list = rows(kList);
  // The Wait moves up past the whole choice, and no further than the branch.
  const RowRange wait{14, 14};
  auto up = moveUpTarget(list, wait);
  ASSERT_TRUE(up);
  EXPECT_EQ(*up, (RowRange{7, 13}));
  const RowRange moved = swapWith(list, wait, *up);
  EXPECT_EQ(moved, (RowRange{7, 7}));
  EXPECT_EQ(text(list),
            "0:111 1:101 1:401 1:0 0:411 1:0 0:412 0:106 0:102 0:402 1:121 1:0 0:402 1:0 0:404 0:0");
  // The last command before the end command cannot move down; neither can a
  // command alone in its branch, nor the first command up.
  EXPECT_FALSE(moveDownTarget(list, commandExtent(list, 8)));
  EXPECT_FALSE(moveUpTarget(list, commandExtent(list, 10)));
  EXPECT_FALSE(moveDownTarget(list, commandExtent(list, 10)));
  EXPECT_FALSE(moveUpTarget(list, commandExtent(list, 0)));
  EXPECT_FALSE(moveDownTarget(list, commandExtent(list, 1)));
}

TEST(CommandEdit, DraggedRowsTakeTheirPlacesIndent) {
  auto list = rows(kList);
  // The Wait dragged into the first choice's branch.
  std::vector<RowRange> wait{{14, 14}};
  ASSERT_TRUE(moveRowsTo(list, wait, 10));
  EXPECT_EQ(text(list),
            "0:111 1:101 1:401 1:0 0:411 1:0 0:412 0:102 0:402 1:121 1:106 1:0 0:402 1:0 0:404 0:0");
  // A block dragged into itself is refused and nothing changes.
  const std::string before = text(list);
  std::vector<RowRange> branch{{0, 6}};
  EXPECT_FALSE(moveRowsTo(list, branch, 3));
  EXPECT_EQ(text(list), before);
  // The branch dragged into the choice: whole, one level deeper.
  ASSERT_TRUE(moveRowsTo(list, branch, 13));
  EXPECT_EQ(text(list),
            "0:102 0:402 1:121 1:106 1:0 0:402 1:111 2:101 2:401 2:0 1:411 2:0 1:412 1:0 0:404 0:0");
}

TEST(CommandEdit, DuplicateCopiesTheWholeBlockAfterIt) {
  auto list = rows("0:112 1:106 1:0 0:413 0:0");
  const RowRange copy = duplicateRows(list, commandExtent(list, 3));
  EXPECT_EQ(copy, (RowRange{4, 7}));
  EXPECT_EQ(text(list), "0:112 1:106 1:0 0:413 0:112 1:106 1:0 0:413 0:0");
}

TEST(CommandEdit, ClipboardRoundTripsAndPastesAtAnyDepth) {
  auto source = rows(kList);
  source[1].parameters = Json::array({"Face", 1, 0, 2});
  std::vector<size_t> picked{0};
  const auto copied = copyRows(source, selectionRanges(source, picked));
  const std::string clip = commandsToClipboard(copied, Engine::Vx);
  auto back = commandsFromClipboard(clip, Engine::Vx);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(text(*back), "0:111 1:101 1:401 1:0 0:411 1:0 0:412");
  EXPECT_EQ((*back)[1].parameters, source[1].parameters);
  auto target = rows("0:112 1:0 0:413 0:0");
  insertRows(target, insertPlace(target, 1), *back);
  EXPECT_EQ(text(target), "0:112 1:111 2:101 2:401 2:0 1:411 2:0 1:412 1:0 0:413 0:0");
}

TEST(CommandEdit, ClipboardTextIsCheckedBeforeItIsPasted) {
  const auto clip = [](std::string commands, std::string engine = "vxace") {
    return R"({"format":"tavrel-commands","engine":")" + engine + R"(","commands":)" + commands + "}";
  };
  const std::string refused[] = {
      "",
      "not json",
      "[1,2]",
      R"({"format":"other","engine":"vxace","commands":[{"i":0,"c":106,"p":[60]}]})",
      clip(R"([{"i":0,"c":106,"p":[60]}])", "xp"),  // another engine
      clip("[]"),
      clip(R"([{"i":0,"c":106}])"),              // no parameters
      clip(R"([{"i":0,"c":106,"p":{"a":1}}])"),  // parameters not a list
      clip(R"([{"i":"0","c":106,"p":[]}])"),
      clip(R"([{"i":0,"c":-5,"p":[]}])"),
      clip(R"([{"i":99999999,"c":106,"p":[]}])"),
      clip(R"([{"i":0,"c":412,"p":[]}])"),                            // a closing row alone
      clip(R"([{"i":0,"c":401,"p":["x"]}])"),                         // a text line alone
      clip(R"([{"i":0,"c":111,"p":[0,1,0]},{"i":1,"c":0,"p":[]}])"),  // no End Branch
      clip(R"([{"i":0,"c":106,"p":[]},{"i":3,"c":106,"p":[]}])"),     // a jump in depth
      clip(R"([{"i":1,"c":106,"p":[]},{"i":0,"c":412,"p":[]}])"),
  };
  for (const std::string& text : refused) EXPECT_FALSE(commandsFromClipboard(text, Engine::VxAce)) << text;
  // Parameters nested a million deep are refused, not parsed into a crash.
  const std::string deep =
      clip(R"([{"i":0,"c":106,"p":[)" + std::string(1000000, '[') + std::string(1000000, ']') + "]}]");
  EXPECT_FALSE(commandsFromClipboard(deep, Engine::VxAce));
  // Brackets inside strings are text, not nesting.
  auto brackets = commandsFromClipboard(
      clip(R"([{"i":0,"c":355,"p":[")" + std::string(100, '[') + R"(\""]}])"), Engine::VxAce);
  EXPECT_TRUE(brackets) << brackets.error();
  EXPECT_FALSE(
      commandsFromClipboard(clip(R"([{"i":0,"c":106,"p":[]},{"i":0,"c":106,"p":[]}])"), Engine::VxAce, 1));
  auto ok =
      commandsFromClipboard(clip(R"([{"i":4,"c":106,"p":[60]},{"i":4,"c":121,"p":[1,1,0]}])"), Engine::VxAce);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(text(*ok), "0:106 0:121");
}

// A Show Choices block of `choices` (with their texts "c0", "c1", …), its
// cancel parameter and the rows inside each branch ("" for an empty row).
std::vector<EventCommand> choiceBlock(const std::vector<std::string>& bodies, int64_t cancel, bool cancelRow,
                                      const std::string& cancelBody = "") {
  Json texts = Json::array();
  for (size_t k = 0; k < bodies.size(); ++k) texts.push_back("c" + std::to_string(k));
  std::vector<EventCommand> list{{0, 102, Json::array({texts, cancel})}};
  const auto body = [&](const std::string& inside) {
    if (inside.empty()) {
      list.push_back({1, 0, Json::array()});
      return;
    }
    for (const EventCommand& row : rows(inside)) list.push_back(row);
  };
  for (size_t k = 0; k < bodies.size(); ++k) {
    list.push_back({0, 402, Json::array({static_cast<int64_t>(k), texts[k]})});
    body(bodies[k]);
  }
  if (cancelRow) {
    list.push_back({0, 403, Json::array()});
    body(cancelBody);
  }
  list.push_back({0, 404, Json::array()});
  list.push_back({0, 0, Json::array()});
  return list;
}

TEST(CommandEdit, ChoicesReshapeTheirBranchesAndCountWhatGoes) {
  const Json two = Json::array({"Yes", "No"});
  const Json three = Json::array({"Yes", "No", "Maybe"});
  struct Case {
    const char* what;
    Engine engine;
    std::vector<EventCommand> list;
    Json parameters;
    const char* shape;
    size_t removed;
  };
  const Case cases[] = {
      {"a third choice gets its branch", Engine::Vx, choiceBlock({"1:121 1:0", ""}, 0, false),
       Json::array({three, 0}), "0:102 0:402 1:121 1:0 0:402 1:0 0:402 1:0 0:404", 0},
      {"an empty branch goes without a word", Engine::Vx, choiceBlock({"", "", ""}, 0, false),
       Json::array({two, 0}), "0:102 0:402 1:0 0:402 1:0 0:404", 0},
      {"a branch with commands is counted", Engine::Xp,
       choiceBlock({"", "1:121 1:111 2:0 1:412 1:0", ""}, 0, false), Json::array({Json::array({"Yes"}), 0}),
       "0:102 0:402 1:0 0:404", 2},
      // VX Ace numbers the cancel branch after the choices; XP and VX as 5.
      {"VX Ace's cancel branch follows the choices", Engine::VxAce,
       choiceBlock({"", ""}, 3, true, "1:106 1:0"), Json::array({three, 4}),
       "0:102 0:402 1:0 0:402 1:0 0:402 1:0 0:403 1:106 1:0 0:404", 0},
      {"a cancel branch comes in", Engine::Xp, choiceBlock({"", ""}, 0, false), Json::array({two, 5}),
       "0:102 0:402 1:0 0:402 1:0 0:403 1:0 0:404", 0},
      {"a cancel branch with commands goes", Engine::VxAce, choiceBlock({"", ""}, 3, true, "1:106 1:0"),
       Json::array({two, 1}), "0:102 0:402 1:0 0:402 1:0 0:404", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto block = reshapeChoices(c.list, 0, c.parameters, c.engine);
    ASSERT_TRUE(block);
    EXPECT_EQ(text(block->rows), c.shape);
    EXPECT_EQ(block->removed, c.removed);
    EXPECT_EQ(block->rows.front().parameters, c.parameters);
    // Every When row carries its number and its choice's text.
    size_t k = 0;
    for (const EventCommand& row : block->rows)
      if (row.code == 402 && row.indent == 0) {
        EXPECT_EQ(row.parameters, Json::array({static_cast<int64_t>(k), c.parameters[0][k]}));
        ++k;
      }
    EXPECT_EQ(k, c.parameters[0].size());
  }
  // Not a choice, or a block not of the engines' shape: nothing to reshape.
  EXPECT_FALSE(reshapeChoices(rows("0:111 1:0 0:412 0:0"), 0, Json::array({two, 0}), Engine::Vx));
  auto odd = choiceBlock({"", ""}, 0, false);
  odd.insert(odd.begin() + 3, {0, 121, Json::array()});
  EXPECT_FALSE(reshapeChoices(odd, 0, Json::array({two, 0}), Engine::Vx));
  EXPECT_FALSE(reshapeChoices(choiceBlock({""}, 0, false), 0, Json::array({"Yes"}), Engine::Vx));
}

// A route goes in with a step row per move command (the closing one has
// none), under the engine's codes: XP 209 / 509, VX and VX Ace 205 / 505.
TEST(CommandEdit, ARouteGoesInWithItsStepRows) {
  const Json route = Json::parse(R"({"repeat": false, "skippable": false, "wait": true, "list": [
      {"code": 1, "parameters": []}, {"code": 15, "parameters": [4]}, {"code": 0, "parameters": []}]})");
  for (Engine engine : {Engine::Xp, Engine::Vx, Engine::VxAce}) {
    const int64_t code = setMoveRouteCode(engine), step = moveRouteStepCode(engine);
    const auto list = newCommandRows(code, Json::array({-1, route}), engine, 2);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].code, code);
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(list[i].code, step);
      EXPECT_EQ(list[i].indent, 2);
      EXPECT_EQ(list[i].parameters, Json::array({route["list"][i - 1]}));
    }
    // A route without steps (or no route at all) has no step rows.
    EXPECT_EQ(newCommandRows(code, defaultParameters(code, engine), engine, 0).size(), 1u);
    EXPECT_EQ(newCommandRows(code, Json::array({0, "x"}), engine, 0).size(), 1u);
  }
  // XP's 205 is the fog's tone: no steps there.
  EXPECT_EQ(newCommandRows(205, Json::array({Json::object(), 20}), Engine::Xp, 0).size(), 1u);
}

TEST(CommandEdit, ABranchsElseComesAndGoesWithItsCommandsCounted) {
  const Json parameters = Json::array({0, 3, 1});
  struct Case {
    const char* what;
    const char* list;
    bool elseBranch;
    const char* shape;
    size_t removed;
    bool had;
  };
  const Case cases[] = {
      {"an Else comes with its empty row", "1:111 2:121 2:0 1:412 0:0", true,
       "1:111 2:121 2:0 1:411 2:0 1:412", 0, false},
      {"an empty Else goes", "0:111 1:0 0:411 1:0 0:412 0:0", false, "0:111 1:0 0:412", 0, true},
      {"an Else with commands counts them", "0:111 1:0 0:411 1:106 1:111 2:0 1:412 1:0 0:412 0:0", false,
       "0:111 1:0 0:412", 2, true},
      {"an Else kept keeps its commands", "0:111 1:0 0:411 1:106 1:0 0:412 0:0", true,
       "0:111 1:0 0:411 1:106 1:0 0:412", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto list = rows(c.list);
    EXPECT_EQ(hasElseBranch(list, 0), c.had);
    const auto block = reshapeElse(list, 0, parameters, c.elseBranch);
    ASSERT_TRUE(block);
    EXPECT_EQ(text(block->rows), c.shape);
    EXPECT_EQ(block->removed, c.removed);
    EXPECT_EQ(block->rows.front().parameters, parameters);
  }
  // Not a branch, or one not of the engines' shape.
  EXPECT_FALSE(reshapeElse(rows("0:102 0:402 1:0 0:404 0:0"), 0, parameters, true));
  EXPECT_FALSE(reshapeElse(rows("0:111 1:0 0:106 0:412 0:0"), 0, parameters, true));
  EXPECT_FALSE(hasElseBranch(rows("0:106 0:0"), 0));
}

// A battle's outcome branches follow its flags: XP's at 1 and 2, VX's and
// VX Ace's at 2 and 3; If Win is there whenever another branch is.
TEST(CommandEdit, ABattlesBranchesFollowItsFlags) {
  struct Case {
    const char* what;
    Engine engine;
    const char* list;
    Json parameters;
    const char* shape;
    size_t removed;
  };
  const Case cases[] = {
      {"escape comes in", Engine::Xp, "0:301 0:0", Json::array({1, true, false}),
       "0:301 0:601 1:0 0:602 1:0 0:604", 0},
      {"lose joins, win keeps its commands", Engine::VxAce, "0:301 0:601 1:106 1:0 0:602 1:0 0:604 0:0",
       Json::array({0, 1, true, true}), "0:301 0:601 1:106 1:0 0:602 1:0 0:603 1:0 0:604", 0},
      {"escape goes with its commands", Engine::Vx, "0:301 0:601 1:0 0:602 1:121 1:0 0:603 1:0 0:604 0:0",
       Json::array({0, 1, false, true}), "0:301 0:601 1:0 0:603 1:0 0:604", 1},
      {"no branches at all", Engine::Xp, "0:301 0:601 1:106 1:0 0:602 1:0 0:604 0:0",
       Json::array({1, false, false}), "0:301", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto block = reshapeBattle(rows(c.list), 0, c.parameters, c.engine);
    ASSERT_TRUE(block);
    EXPECT_EQ(text(block->rows), c.shape);
    EXPECT_EQ(block->removed, c.removed);
    EXPECT_EQ(block->rows.front().parameters, c.parameters);
  }
  // A block not of the engines' shape is left alone.
  EXPECT_FALSE(
      reshapeBattle(rows("0:301 0:601 1:0 0:106 0:604 0:0"), 0, Json::array({1, true, true}), Engine::Xp));
  EXPECT_FALSE(reshapeBattle(rows("0:111 1:0 0:412 0:0"), 0, Json::array({1, true, true}), Engine::Xp));
}

}  // namespace
}  // namespace tavrel::rpg
