// Blocks of a command list (what folds) and folded rows kept across edits.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "catalogue_texts.h"
#include "rpg/command_blocks.h"

namespace tavrel::rpg {
namespace {

// Rows written as (indent, code).
std::vector<EventCommand> rows(std::initializer_list<std::pair<int64_t, int64_t>> list) {
  // Each row gets an empty parameter array, so the results below can rest only on indent, code and
  // position in the list.
  std::vector<EventCommand> out;
  for (auto [indent, code] : list) out.push_back({indent, code, Json::array()});
  return out;
}

// `end` is inclusive: it is the last row of the block that `index` opens. For a branch that is the
// End Branch row itself, for a text its last line. `nullopt` means that the row has nothing to
// fold, which is also the answer for an index equal to the list's size.
struct BlockCase {
  const char* what;
  std::vector<EventCommand> list;
  size_t index;
  std::optional<size_t> end;
};

TEST(CommandBlocks, BlockEnd) {
  const std::vector<EventCommand> branch =
      rows({{0, 111}, {1, 101}, {2, 401}, {1, 0}, {0, 411}, {1, 121}, {1, 0}, {0, 412}, {0, 0}});
  // The inner choice spans rows 2 to 8 and uses the same codes as the outer one, so only the
  // indent tells them apart. The outer When at row 1 has to run over the inner 402 and 404 and
  // stop at row 9, just before the 402 at row 10.
  const std::vector<EventCommand> nestedChoices = rows({{0, 102},
                                                        {0, 402},
                                                        {1, 102},
                                                        {1, 402},
                                                        {2, 101},
                                                        {2, 0},
                                                        {1, 402},
                                                        {2, 0},
                                                        {1, 404},
                                                        {1, 0},
                                                        {0, 402},
                                                        {1, 0},
                                                        {0, 404},
                                                        {0, 0}});
  // Two kinds of end are mixed here. A branch, choice or loop takes in its closing row, while a
  // When stops one row short, because the next When or End Choice belongs to the choice as a
  // whole. Where the closing row is absent, the run of deeper rows decides: the branch at row 0
  // with rows of indent 1 after it ends at row 2, before the 101 at indent 0.
  const BlockCase cases[] = {
      {"branch up to its End Branch", branch, 0, 7},
      {"else up to the End Branch", branch, 4, 7},
      {"text with its lines", branch, 1, 2},
      {"the end command", branch, 3, std::nullopt},
      {"the list's end", branch, 8, std::nullopt},
      {"past the list", branch, 9, std::nullopt},
      {"outer choices to their own End Choice", nestedChoices, 0, 12},
      {"inner choices to theirs", nestedChoices, 2, 8},
      {"a When up to the next When", nestedChoices, 1, 9},
      {"inner When before the next one", nestedChoices, 3, 5},
      {"a When before the End Choice", nestedChoices, 6, 7},
      {"last When before the End Choice", nestedChoices, 10, 11},
      {"a When followed by the next has none", rows({{0, 102}, {0, 402}, {0, 402}, {1, 0}, {0, 404}}), 1,
       std::nullopt},
      {"When Cancel up to the End Choice", rows({{0, 102}, {0, 402}, {1, 0}, {0, 403}, {1, 0}, {0, 404}}), 3,
       4},
      // A choice whose End Choice is missing: the When's block stops at the
      // first command of its indent that is none of the choice's rows.
      {"When without End Choice", rows({{0, 102}, {0, 402}, {1, 101}, {1, 0}, {0, 121}, {0, 402}, {0, 0}}), 1,
       3},
      {"branch without End Branch folds the deeper run",
       rows({{0, 111}, {1, 121}, {1, 122}, {0, 101}, {1, 401}, {0, 0}}), 0, 2},
      {"branch without End Branch and nothing deeper", rows({{0, 111}, {0, 121}, {0, 0}}), 0, std::nullopt},
      // An End Branch that belongs to an outer block is not this one's.
      {"inner branch missing its end", rows({{0, 111}, {1, 111}, {2, 121}, {0, 412}, {1, 412}, {0, 0}}), 1,
       2},
      {"loop up to Repeat Above", rows({{0, 112}, {1, 121}, {1, 113}, {1, 0}, {0, 413}, {0, 0}}), 0, 4},
      {"a plain command opens nothing", rows({{0, 121}, {0, 122}, {0, 0}}), 0, std::nullopt},
      {"a route with its steps", rows({{0, 205}, {0, 505}, {0, 505}, {0, 0}}), 0, std::nullopt},
      {"deeper rows after a plain command", rows({{0, 205}, {1, 505}, {1, 505}, {0, 0}}), 0, 2},
  };
  for (const BlockCase& c : cases) EXPECT_EQ(blockEnd(c.list, c.index), c.end) << c.what;
}

TEST(CommandBlocks, FoldedCountLeavesOutEndAndClosingRows) {
  // The count leaves out the opener as well. Of rows 1 to 7, the two rows of code 0 and the 412
  // drop out, while the Else (411) still counts as a command.
  const std::vector<EventCommand> list =
      rows({{0, 111}, {1, 101}, {2, 401}, {1, 0}, {0, 411}, {1, 121}, {1, 0}, {0, 412}, {0, 0}});
  EXPECT_EQ(foldedCount(list, 0, 7), 4u);  // 101, 401, 411, 121
  EXPECT_EQ(foldedCount(list, 1, 2), 1u);
  EXPECT_EQ(foldedCount(list, 4, 7), 1u);
  // Closing codes are left out whatever block they sit in: the 404, 413 and 604 at indent 1 have
  // no opener here, yet only the 402 is counted.
  const std::vector<EventCommand> choice =
      rows({{0, 102}, {0, 402}, {1, 404}, {1, 413}, {1, 604}, {1, 0}, {0, 404}});
  EXPECT_EQ(foldedCount(choice, 0, 6), 1u);
  // An end past the list is cut back to its last row, so 100 gives the same count as 6.
  EXPECT_EQ(foldedCount(choice, 0, 100), 1u);
}

TEST(CommandBlocks, FoldedLabelSaysHowManyCommands) {
  // Both objects must outlive their lookups, since the returned function holds a pointer to the
  // object and writes to its `missing` set.
  test::CatalogueTexts english("en"), italian("it");
  EXPECT_EQ(foldedLabel(1, english.lookup()), "+1 command");
  EXPECT_EQ(foldedLabel(4, english.lookup()), "+4 commands");
  // Zero takes the plural form; only exactly 1 uses the singular.
  EXPECT_EQ(foldedLabel(0, english.lookup()), "+0 commands");
  EXPECT_EQ(foldedLabel(1, italian.lookup()), "+1 comando");
  EXPECT_EQ(foldedLabel(12, italian.lookup()), "+12 comandi");
  // Without a lookup the label falls back to English.
  EXPECT_EQ(foldedLabel(2, nullptr), "+2 commands");
  // This has to come after the lookups that fill the sets. It also catches a catalogue that failed
  // to load, because every key asked for is then noted as missing.
  EXPECT_TRUE(english.missing.empty() && italian.missing.empty());
}

TEST(CommandBlocks, FoldsStayOnTheirRowsAcrossEdits) {
  // `edit` is a plain function pointer, so the lambdas in the table cannot capture anything.
  // `expected` is in ascending order, the order in which the rows must come out.
  struct Case {
    const char* what;
    std::vector<size_t> folded;
    void (*edit)(FoldState&);
    std::vector<size_t> expected;
  };
  // Row numbers are those before the edit, except the target of a move, which counts after the row
  // is taken out: `moved(2, 4)` puts the fold at 4 and leaves 5 alone. An insert at a folded row
  // pushes that row down. A duplicate goes in below its source and starts unfolded, so duplicating
  // row 2 keeps the fold at 2 and shifts 5 to 6.
  const Case cases[] = {
      {"insert above", {2, 5}, [](FoldState& f) { f.inserted(0); }, {3, 6}},
      {"insert at a folded row", {2, 5}, [](FoldState& f) { f.inserted(2); }, {3, 6}},
      {"insert below", {2, 5}, [](FoldState& f) { f.inserted(6); }, {2, 5}},
      {"remove a folded row", {2, 5}, [](FoldState& f) { f.removed(2); }, {4}},
      {"remove between", {2, 5}, [](FoldState& f) { f.removed(3); }, {2, 4}},
      {"move a folded row down", {2, 5}, [](FoldState& f) { f.moved(2, 4); }, {4, 5}},
      {"move a folded row up", {2, 5}, [](FoldState& f) { f.moved(5, 0); }, {0, 3}},
      {"move a plain row across", {2, 5}, [](FoldState& f) { f.moved(6, 1); }, {3, 6}},
      {"duplicate a folded row", {2, 5}, [](FoldState& f) { f.duplicated(2); }, {2, 6}},
      {"duplicate the last", {2, 5}, [](FoldState& f) { f.duplicated(5); }, {2, 5}},
      {"toggle",
       {2},
       [](FoldState& f) {
         f.toggle(2);
         f.toggle(4);
       },
       {4}},
  };
  for (const Case& c : cases) {
    FoldState state;
    for (size_t row : c.folded) state.fold(row);
    c.edit(state);
    EXPECT_EQ(std::vector<size_t>(state.rows().begin(), state.rows().end()), c.expected) << c.what;
  }
}

TEST(CommandBlocks, RowsInsideAFoldedBlockAreHidden) {
  const std::vector<EventCommand> list =
      rows({{0, 111}, {1, 101}, {2, 401}, {1, 0}, {0, 411}, {1, 121}, {1, 0}, {0, 412}, {0, 121}, {0, 0}});
  FoldState state;
  state.fold(1);
  std::vector<size_t> hidden;
  for (size_t i = 0; i < list.size(); ++i)
    if (state.isHidden(list, i)) hidden.push_back(i);
  // The folded row itself stays visible, as it is the one that can be unfolded again.
  EXPECT_EQ(hidden, (std::vector<size_t>{2}));
  // The fold at row 1 is kept while the outer one is added. Row 1 is now hidden too, and so is the
  // closing 412 at row 7; rows 8 and 9 lie outside the block.
  state.fold(0);
  hidden.clear();
  for (size_t i = 0; i < list.size(); ++i)
    if (state.isHidden(list, i)) hidden.push_back(i);
  EXPECT_EQ(hidden, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace tavrel::rpg

namespace tavrel::rpg {
namespace {

// Over lists of every shape, hand-written ones included: a block never
// reaches past the list nor out to a command shallower than its opener.
TEST(CommandBlocks, ABlockStaysInsideItsOpenersLevel) {
  const int64_t codes[] = {0, 101, 102, 111, 112, 121, 401, 402, 403, 404, 411, 412, 413, 505, 601, 604};
  // The fixed seed makes each run build the same lists, so a failing round can be repeated.
  uint64_t seed = 12345;
  auto next = [&seed](uint64_t n) {
    // The multiplication wraps modulo 2^64 by design. The shift drops the low bits, which repeat
    // with short periods in this kind of generator.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % n;
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<EventCommand> list;
    const size_t size = 1 + next(30);
    // Braces evaluate left to right, so the indent is drawn before the code and the sequence does
    // not depend on the compiler. Indents run from 0 to 3 and may jump by more than one level.
    for (size_t i = 0; i < size; ++i)
      list.push_back({static_cast<int64_t>(next(4)), codes[next(std::size(codes))], Json::array()});
    for (size_t i = 0; i < list.size(); ++i) {
      const std::optional<size_t> end = blockEnd(list, i);
      if (!end) continue;
      // A block has at least one row besides its opener; otherwise the result must be `nullopt`.
      ASSERT_GT(*end, i);
      ASSERT_LT(*end, list.size());
      for (size_t j = i + 1; j <= *end; ++j) ASSERT_GE(list[j].indent, list[i].indent) << round << " " << i;
      ASSERT_LE(foldedCount(list, i, *end), *end - i);
    }
  }
}

}  // namespace
}  // namespace tavrel::rpg
