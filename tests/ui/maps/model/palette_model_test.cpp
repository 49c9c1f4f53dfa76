/*
 * Checks the arithmetic behind the tile palette: which tile id a cell stands for, where the
 * autotile kinds sit on their sheets, how many rows a view has and what a press and drag selects.
 * XP has a single view, while VX is split into tabs, with sub-tabs used here under tab A. The
 * tests are tables of views, built from kXp and vx, with inputs and expected values. The row count
 * from paletteRows goes into paletteSelect, and the ids in a selection follow the same formulas as
 * paletteTileId.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/maps/model/palette_model.h"

namespace tavrel::ui::maps {
namespace {

using Tab = PaletteTab;
using Sub = PaletteSubTab;

constexpr PaletteView kXp{.xp = true};
PaletteView vx(Tab tab, Sub sub = Sub::All) {
  return {.xp = false, .tab = tab, .subTab = sub};
}

// Names the view in a failure message, since the rows of a table share one assertion.
std::string describe(const PaletteView& v) {
  return v.xp ? "XP" : tabName(v.tab) + "/" + subTabName(v.subTab);
}

TEST(PaletteTileId, EachViewMapsItsCells) {
  struct Case {
    PaletteView view;
    int col, row;
    int id;
  };
  // XP gives row 0 to autotiles, 48 ids a column, then 8 tiles a row from 384: (3, 2) is 384 + 8 +
  // 3 = 395. Tabs B to E use row * 8 + col plus 256 for each tab, so D at (4, 17) is 512 + 140 =
  // 652. Tab A lists 8 kinds a row: (0, 6) is kind 48, 2048 + 48 * 48 = 4352. On the A5 sub-tab
  // row 20 clamps to 15.
  const Case cases[] = {
      {kXp, 0, 0, 0},
      {kXp, 1, 0, 48},
      {kXp, 7, 0, 336},
      {kXp, 0, 1, 384},
      {kXp, 3, 2, 395},
      {kXp, 9, 1, 391},  // column clamped
      {vx(Tab::B), 0, 0, 0},
      {vx(Tab::B), 7, 15, 127},
      {vx(Tab::B), 1, 16, 129},  // right half, first row, second column
      {vx(Tab::B), 7, 31, 255},
      {vx(Tab::B), 2, 40, 250},  // row clamped to 31
      {vx(Tab::C), 0, 0, 256},
      {vx(Tab::D), 4, 17, 512 + 128 + 8 + 4},
      {vx(Tab::E), 7, 31, 1023},
      {vx(Tab::A), 0, 0, 2048},
      {vx(Tab::A), 7, 1, 2048 + 15 * 48},  // last A1 entry
      {vx(Tab::A), 0, 2, 2816},            // first A2 entry
      {vx(Tab::A), 0, 6, 4352},            // first A3 entry
      {vx(Tab::A), 0, 10, 5888},           // first A4 entry
      {vx(Tab::A), 7, 15, 5888 + 47 * 48},
      {vx(Tab::A), 0, 16, 1536},  // the A5 sheet below the entries
      {vx(Tab::A), 7, 31, 1663},
      {vx(Tab::A, Sub::A1), 7, 1, 2048 + 15 * 48},
      {vx(Tab::A, Sub::A1), 0, 2, 2048},  // no entry there
      {vx(Tab::A, Sub::A2), 1, 3, 2816 + 25 * 48},
      {vx(Tab::A, Sub::A3), 2, 1, 4832},
      {vx(Tab::A, Sub::A4), 7, 5, 5888 + 47 * 48},
      {vx(Tab::A, Sub::A5), 3, 2, 1555},
      {vx(Tab::A, Sub::A5), 0, 20, 1536 + 15 * 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paletteTileId(c.view, c.col, c.row), c.id)
        << describe(c.view) << " (" << c.col << ", " << c.row << ")";
}

TEST(PaletteEntries, OneHundredTwentyEightKindsWithTheirBlocks) {
  const auto& all = autotileEntries();
  ASSERT_EQ(all.size(), 128u);
  struct Case {
    size_t index;
    const char* category;
    int sub, x, y;
  };
  // The index runs over four sheets, 16 + 32 + 32 + 48 = 128, while subIndex restarts on each: 58
  // is kind 10 of A3, in column 2 of row 1, hence x 128 and y 64. A4 rows are 96 and 64 high in
  // turn, so kind 47 in row 5 starts at 96 + 64 + 96 + 64 + 96 = 416.
  const Case cases[] = {{0, "A1", 0, 0, 0},      {5, "A1", 5, 448, 0},  {15, "A1", 15, 448, 288},
                        {16, "A2", 0, 0, 0},     {25, "A2", 9, 64, 96}, {48, "A3", 0, 0, 0},
                        {58, "A3", 10, 128, 64}, {88, "A4", 8, 0, 96},  {127, "A4", 47, 448, 416}};
  for (const Case& c : cases) {
    EXPECT_EQ(all[c.index].category, c.category) << c.index;
    EXPECT_EQ(all[c.index].subIndex, c.sub) << c.index;
    EXPECT_EQ(all[c.index].srcX, c.x) << c.index;
    EXPECT_EQ(all[c.index].srcY, c.y) << c.index;
  }
  EXPECT_EQ(autotileEntriesOf(Sub::A1).size(), 16u);
  EXPECT_EQ(autotileEntriesOf(Sub::A2).size(), 32u);
  EXPECT_EQ(autotileEntriesOf(Sub::A3).size(), 32u);
  EXPECT_EQ(autotileEntriesOf(Sub::A4).size(), 48u);
  // A5 holds plain tiles, so it has no kinds to list.
  EXPECT_TRUE(autotileEntriesOf(Sub::A5).empty());
  EXPECT_EQ(autotileEntriesOf(Sub::A3)[10].subIndex, 10);
  EXPECT_EQ(autotileEntriesOf(Sub::A3)[10].category, "A3");
}

TEST(PaletteRows, HeightOfEveryView) {
  struct Case {
    PaletteView view;
    int sheetHeight;
    int rows;
  };
  // XP counts one autotile row plus the sheet's rows of 32 pixels, rounded up and at least 16:
  // 1000 pixels give 32 rows, and 1 more makes 33. The VX tabs have a fixed size, so 4000 changes
  // nothing for E.
  const Case cases[] = {
      {kXp, 0, 17},
      {kXp, 200, 17},
      {kXp, 512, 17},
      {kXp, 1000, 33},
      {kXp, 1024, 33},
      {vx(Tab::A), 0, 32},
      {vx(Tab::A, Sub::A1), 0, 2},
      {vx(Tab::A, Sub::A2), 0, 4},
      {vx(Tab::A, Sub::A3), 0, 4},
      {vx(Tab::A, Sub::A4), 0, 6},
      {vx(Tab::A, Sub::A5), 0, 16},
      {vx(Tab::B), 0, 32},
      {vx(Tab::E), 4000, 32},
  };
  for (const Case& c : cases) EXPECT_EQ(paletteRows(c.view, c.sheetHeight), c.rows) << describe(c.view);
}

TEST(PaletteSelect, PressesAndDragsFollowTheViewsRules) {
  struct Case {
    const char* what;
    PaletteView view;
    int pressCol, pressRow, col, row;
    int x, y, w, h;
    std::vector<std::vector<int>> tiles;
  };
  // In the first case the press at (1, 16) and the drag to (3, 14) span columns 1 to 3 and rows 14
  // to 16, so the first id is 14 * 8 + 1 = 113. Autotile entries are picked singly, so where the
  // drag ends has no effect once the press is on one. Where plain tiles share a view with
  // autotiles, a drag from the tiles stops at the first tile row, 16 in All and 1 in XP.
  const Case cases[] = {
      {"a block on B, dragged up and right",
       vx(Tab::B),
       1,
       16,
       3,
       14,
       1,
       14,
       3,
       3,
       {{113, 114, 115}, {121, 122, 123}, {129, 130, 131}}},
      {"clamped into the view", vx(Tab::C), -3, -3, 0, 0, 0, 0, 1, 1, {{256}}},
      {"an A2 entry in All stays alone", vx(Tab::A), 0, 2, 4, 20, 0, 2, 1, 1, {{2816}}},
      {"an A3 entry in its sub-tab", vx(Tab::A, Sub::A3), 2, 1, 5, 3, 2, 1, 1, 1, {{4832}}},
      {"a drag in the A5 part of All stops at its first row",
       vx(Tab::A),
       2,
       18,
       0,
       3,
       0,
       16,
       3,
       3,
       {{1536, 1537, 1538}, {1544, 1545, 1546}, {1552, 1553, 1554}}},
      {"a block on the A5 sub-tab",
       vx(Tab::A, Sub::A5),
       0,
       0,
       1,
       1,
       0,
       0,
       2,
       2,
       {{1536, 1537}, {1544, 1545}}},
      {"XP autotile row is picked one at a time", kXp, 2, 0, 5, 6, 2, 0, 1, 1, {{96}}},
      {"XP empty tile", kXp, 0, 0, 0, 0, 0, 0, 1, 1, {{0}}},
      {"XP drag from the tiles stops at row 1",
       kXp,
       1,
       3,
       0,
       0,
       0,
       1,
       2,
       3,
       {{384, 385}, {392, 393}, {400, 401}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int rows = paletteRows(c.view);
    const PaletteSelection s = paletteSelect(c.view, rows, c.pressCol, c.pressRow, c.col, c.row);
    // XP has no tabs, and its selections carry Tab::A.
    EXPECT_EQ(s.tab, c.view.xp ? Tab::A : c.view.tab);
    EXPECT_EQ(s.col, c.x);
    EXPECT_EQ(s.row, c.y);
    EXPECT_EQ(s.cols, c.w);
    EXPECT_EQ(s.rows, c.h);
    EXPECT_EQ(s.tiles, c.tiles);
    // tileId is the top left of the block, not the pressed cell: the first case presses 129 but
    // reports 113.
    EXPECT_EQ(s.tileId, c.tiles[0][0]);
  }
  // The whole of a tab, from outside its corners.
  const PaletteSelection whole = paletteSelect(vx(Tab::E), 32, 20, 200, -5, -5);
  // The press at (20, 200) clamps to (7, 31) and the drag to (0, 0), so the block runs from 768 to
  // 1023.
  EXPECT_EQ(whole.cols, 8);
  EXPECT_EQ(whole.rows, 32);
  EXPECT_EQ(whole.tiles.back().back(), 1023);
  EXPECT_EQ(whole.tileId, 768);
}

TEST(PaletteSelect, HeaderButtonsAndTheFirstSelection) {
  struct Case {
    PaletteView view;
    int id;
  };
  // Each id is the one paletteTileId gives for cell (0, 0) of that view.
  const Case cases[] = {
      {vx(Tab::A), 2048},
      {vx(Tab::A, Sub::A1), 2048},
      {vx(Tab::A, Sub::A2), 2816},
      {vx(Tab::A, Sub::A3), 4352},
      {vx(Tab::A, Sub::A4), 5888},
      {vx(Tab::A, Sub::A5), 1536},
      {vx(Tab::B), 0},
      {vx(Tab::C), 256},
      {vx(Tab::D), 512},
      {vx(Tab::E), 768},
  };
  for (const Case& c : cases) {
    const PaletteSelection s = firstCellSelection(c.view);
    EXPECT_EQ(s.tileId, c.id) << describe(c.view);
    EXPECT_EQ(s.tab, c.view.tab);
    EXPECT_EQ(s.subTab, c.view.subTab);
    EXPECT_EQ(s.col, 0);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.tiles, (std::vector<std::vector<int>>{{c.id}}));
  }
  // The argument chooses XP: false starts on the first autotile of tab A, true on the empty tile
  // 0.
  EXPECT_EQ(initialSelection(false).tileId, 2048);
  EXPECT_EQ(initialSelection(false).tab, Tab::A);
  EXPECT_EQ(initialSelection(true).tileId, 0);
  EXPECT_EQ(initialSelection(true).tiles, (std::vector<std::vector<int>>{{0}}));
}

}  // namespace
}  // namespace tavrel::ui::maps
