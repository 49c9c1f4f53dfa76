#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "ui/maps/model/map_tools.h"

namespace tavrel::ui::maps {
namespace {

using Rows = std::vector<std::vector<int>>;

// VX Ace grass (A2, kind 5): the shape a cell shows is added to the base.
constexpr int kGrass = 2816 + 5 * 48;
// A1 kind 2, still water.
constexpr int kWater = 2048 + 2 * 48;

// Whether `id` is the autotile `kind` (its base) in any shape.
bool sameKind(int id, int kind) {
  return id >= kind && id < kind + 48;
}
// Shapes of the blob table: alone, and in a strip of a one-row map, where the
// border above and below joins every cell (left end, middle, right end; a
// cell at the map's left or right border joins the border there too).
constexpr int kAlone = 46, kStripLeft = 16, kStripMiddle = 0, kStripRight = 24;

PaletteSelection block(Rows tiles) {
  PaletteSelection s;
  s.rows = static_cast<int>(tiles.size());
  s.cols = tiles.empty() ? 1 : static_cast<int>(tiles[0].size());
  s.tileId = tiles.empty() || tiles[0].empty() ? 0 : tiles[0][0];
  s.tiles = std::move(tiles);
  return s;
}

LayerView view(Rows& rows, bool xp = false) {
  return {&rows, rows.empty() ? 0 : static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
          xp ? ShapeRules::Xp : ShapeRules::VxAce};
}

TEST(MapTools, StampWritesTheBlockClippedToTheMap) {
  struct Case {
    const char* name;
    PaletteSelection stamp;
    int x, y;
    Rows after;
    CellRect changed;
  };
  PaletteSelection ragged = block({{1, 2, 3}, {4, 5, 6}});
  ragged.tiles[1].resize(1);  // cells of the block without an ID get the first tile
  PaletteSelection huge = block({{7}});
  huge.cols = huge.rows = INT_MAX;  // the part over the map only, however large the block
  const Case cases[] = {
      {"3x2 at the right edge",
       block({{1, 2, 3}, {4, 5, 6}}),
       3,
       1,
       {{0, 0, 0, 0, 0}, {0, 0, 0, 1, 2}, {0, 0, 0, 4, 5}},
       {3, 1, 2, 2}},
      {"3x2 past the bottom-left",
       block({{1, 2, 3}, {4, 5, 6}}),
       -1,
       2,
       {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {2, 3, 0, 0, 0}},
       {0, 2, 2, 1}},
      {"missing cells", ragged, 0, 0, {{1, 2, 3, 0, 0}, {4, 1, 1, 0, 0}, {0, 0, 0, 0, 0}}, {0, 0, 3, 2}},
      {"huge block", huge, 4, 2, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 7}}, {4, 2, 1, 1}},
      {"wholly outside", block({{1}}), 5, 0, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows(3, std::vector<int>(5, 0));
    EXPECT_EQ(stampBlock(view(rows), c.x, c.y, c.stamp), c.changed);
    EXPECT_EQ(rows, c.after);
  }
}

TEST(MapTools, StampReshapesTheAutotilesAroundTheBlockAndReportsThem) {
  Rows rows{{0, kGrass + kAlone, 0, 0, 0}};
  // Grass put next to a lone grass cell joins it into a strip; stamping the
  // same tile again changes nothing.
  EXPECT_EQ(stampBlock(view(rows), 2, 0, block({{kGrass}})), (CellRect{1, 0, 2, 1}));
  EXPECT_EQ(rows, (Rows{{0, kGrass + kStripLeft, kGrass + kStripRight, 0, 0}}));
  EXPECT_EQ(stampBlock(view(rows), 2, 0, block({{kGrass}})), CellRect{});
}

TEST(MapTools, RectangleRepeatsTheBlockFromItsTopLeftInEveryDragDirection) {
  const Rows expected{
      {0, 0, 0, 0, 0, 0}, {0, 1, 2, 1, 2, 0}, {0, 3, 4, 3, 4, 0}, {0, 1, 2, 1, 2, 0}, {0, 0, 0, 0, 0, 0}};
  const int corners[][4] = {{4, 3, 1, 1}, {1, 1, 4, 3}, {4, 1, 1, 3}, {1, 3, 4, 1}};
  for (const auto& c : corners) {
    SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << " to " << c[2] << "," << c[3]);
    Rows rows(5, std::vector<int>(6, 0));
    EXPECT_EQ(fillRectangle(view(rows), c[0], c[1], c[2], c[3], block({{1, 2}, {3, 4}}), false),
              (CellRect{1, 1, 4, 3}));
    EXPECT_EQ(rows, expected);
  }
}

TEST(MapTools, RectangleEraseEmptiesItAndReshapesTheAutotilesAroundIt) {
  Rows rows{{kGrass + 0, kGrass + 0, kGrass + 0, kGrass + 0, kGrass + 0}};
  // A right-button rectangle erases whatever the palette holds.
  EXPECT_EQ(fillRectangle(view(rows), 3, 0, 2, 0, block({{5}}), true), (CellRect{1, 0, 4, 1}));
  EXPECT_EQ(rows, (Rows{{kGrass + 0, kGrass + kStripRight, 0, 0, kGrass + kStripLeft}}));
}

TEST(MapTools, FillStopsAtCellsOfTheSameKindWithAnotherShape) {
  // A row of water: the third cell is the same kind in another shape, so it
  // bounds the region like any other tile and keeps its kind.
  Rows rows{{kWater + 0, kWater + 0, kWater + 5, kWater + 0, kWater + 0}};
  EXPECT_EQ(floodFill(view(rows), 0, 0, 1), (CellRect{0, 0, 3, 1}));
  EXPECT_EQ(rows[0][0], 1);
  EXPECT_EQ(rows[0][1], 1);
  EXPECT_TRUE(sameKind(rows[0][2], kWater)) << rows[0][2];
  EXPECT_EQ(rows[0][3], kWater + 0);
  EXPECT_EQ(rows[0][4], kWater + 0);
}

TEST(MapTools, FillFollowsFourNeighboursOnlyAndSkipsACellAlreadyHoldingTheTile) {
  Rows rows{{0, 0, 9}, {9, 9, 0}, {0, 9, 0}};
  // (2, 1) touches the region only by a corner.
  EXPECT_EQ(floodFill(view(rows), 0, 0, 9), (CellRect{0, 0, 2, 1}));
  EXPECT_EQ(rows, (Rows{{9, 9, 9}, {9, 9, 0}, {0, 9, 0}}));
  EXPECT_EQ(floodFill(view(rows), 1, 1, 9), CellRect{});
  EXPECT_EQ(floodFill(view(rows), 3, 0, 4), CellRect{});  // outside the map
  EXPECT_EQ(rows, (Rows{{9, 9, 9}, {9, 9, 0}, {0, 9, 0}}));
}

TEST(MapTools, FillReshapesOnlyTheFilledCellsAndTheirBorder) {
  // The grass here carries a stale shape; only the cell touching the fill is
  // reshaped, the rest stay as the file had them.
  Rows rows{{0, 0, kGrass + 0, kGrass + 0, kGrass + 0, kGrass + 0}};
  EXPECT_EQ(floodFill(view(rows), 0, 0, 1), (CellRect{0, 0, 3, 1}));
  EXPECT_EQ(rows, (Rows{{1, 1, kGrass + kStripLeft, kGrass + 0, kGrass + 0, kGrass + 0}}));
}

TEST(MapTools, FillOfAWholeLargestMapNeedsNoDeepStack) {
  Rows rows(kMaxMapSide, std::vector<int>(kMaxMapSide, 0));
  // A winding wall makes the region one long corridor.
  for (int y = 1; y < kMaxMapSide; y += 2)
    for (int x = 0; x < kMaxMapSide - 1; ++x) rows[y][(y / 2) % 2 ? x + 1 : x] = 5;
  EXPECT_EQ(floodFill(view(rows), 0, 0, 1), (CellRect{0, 0, kMaxMapSide, kMaxMapSide}));
  int left = 0;
  for (const auto& row : rows)
    for (int id : row) left += id == 0;
  EXPECT_EQ(left, 0);
}

TEST(MapTools, EraserEmptiesTheCellAndReshapesOnlyTheThreeByThreeAroundIt) {
  // Stale shapes everywhere: what lies outside the 3 x 3 stays as it was.
  Rows rows(5, std::vector<int>(5, kGrass + 46));
  EXPECT_EQ(eraseCell(view(rows), 2, 2), (CellRect{1, 1, 3, 3}));
  EXPECT_EQ(rows[2][2], 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const bool ring = x >= 1 && x <= 3 && y >= 1 && y <= 3 && !(x == 2 && y == 2);
      if (ring) {
        EXPECT_NE(rows[y][x], kGrass + 46);
        EXPECT_TRUE(sameKind(rows[y][x], kGrass)) << rows[y][x];
      }
      if (x == 0 || y == 0 || x == 4 || y == 4) {
        EXPECT_EQ(rows[y][x], kGrass + 46);
      }
    }
  // At a corner the 3 x 3 is clipped to the map.
  EXPECT_EQ(eraseCell(view(rows), 0, 0), (CellRect{0, 0, 2, 2}));
  EXPECT_EQ(eraseCell(view(rows), 5, 0), CellRect{});
}

TEST(MapTools, XpRulesShapeXpAutotiles) {
  const int xpKind = 48 * 2;
  Rows rows{{xpKind + 47, 0}};
  EXPECT_EQ(stampBlock(view(rows, true), 1, 0, block({{xpKind}})), (CellRect{0, 0, 2, 1}));
  EXPECT_EQ(rows, (Rows{{xpKind + kStripMiddle, xpKind + kStripMiddle}}));
  // The same IDs are plain tiles under the VX Ace rules.
  Rows plain{{xpKind + 47, 0}};
  EXPECT_EQ(stampBlock(view(plain, false), 1, 0, block({{xpKind}})), (CellRect{1, 0, 1, 1}));
}

TEST(MapTools, WithoutReshapingEachToolWritesExactlyWhatItIsGiven) {
  // Stale shapes all round: nothing but the written cells may change.
  const Rows start(3, std::vector<int>(4, kGrass + 46));
  struct Case {
    const char* tool;
    std::function<CellRect(const LayerView&)> apply;
    Rows after;
  };
  const int g = kGrass + 46, e = kGrass + 7;
  const Case cases[] = {
      {"stamp",
       [&](const LayerView& v) {
         return stampBlock(v, 1, 1, block({{e, 0}}));
       },
       {{g, g, g, g}, {g, e, 0, g}, {g, g, g, g}}},
      {"rectangle",
       [&](const LayerView& v) { return fillRectangle(v, 0, 0, 1, 0, block({{e}}), false); },
       {{e, e, g, g}, {g, g, g, g}, {g, g, g, g}}},
      {"rectangle erase",
       [&](const LayerView& v) { return fillRectangle(v, 3, 2, 3, 1, block({{e}}), true); },
       {{g, g, g, g}, {g, g, g, 0}, {g, g, g, 0}}},
      {"fill",
       [&](const LayerView& v) { return floodFill(v, 0, 0, e); },
       {{e, e, e, e}, {e, e, e, e}, {e, e, e, e}}},
      {"eraser",
       [&](const LayerView& v) { return eraseCell(v, 2, 1); },
       {{g, g, g, g}, {g, g, 0, g}, {g, g, g, g}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    Rows rows = start;
    LayerView v = view(rows);
    v.reshape = false;
    const CellRect changed = c.apply(v);
    EXPECT_EQ(rows, c.after);
    // What it reports is exactly the cells it wrote.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(changed.contains(x, y) || rows[y][x] == start[y][x], true);
    // The same with reshaping does reshape around it.
    Rows shaped = start;
    c.apply(view(shaped));
    EXPECT_NE(shaped, c.after);
  }
}

TEST(MapTools, CaptureCutsTheRectangleOfOneLayerOrOfAll) {
  LayerGrid grid{3, 2, 3, {{{1, 2, 3}, {4, 5, 6}}, {{0, 7, 0}, {0, 0, 8}}, {{9, 0, 0}, {0, 0, 0}}}};
  struct Case {
    const char* what;
    std::optional<int> layer;
    int x0, y0, x1, y1;
    Rows tiles;
    size_t layers;
  };
  const Case cases[] = {
      {"one layer, corners in any order", 0, 2, 1, 1, 0, {{2, 3}, {5, 6}}, 0},
      {"clamped to the map", 1, -5, -5, 1, 0, {{0, 7}}, 0},
      {"every layer", std::nullopt, 0, 0, 0, 1, {{1}, {4}}, 3},
      {"missing the map", 0, 5, 5, 9, 9, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PaletteSelection s = captureBlock(grid, c.layer, c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(s.captured);
    EXPECT_EQ(s.tiles, c.tiles);
    EXPECT_EQ(s.layerTiles.size(), c.layers);
    if (!c.tiles.empty()) {
      EXPECT_EQ(s.rows, int(c.tiles.size()));
      EXPECT_EQ(s.cols, int(c.tiles[0].size()));
    }
  }
  const PaletteSelection all = captureBlock(grid, std::nullopt, 0, 0, 1, 1);
  EXPECT_EQ(all.layerTiles[2], (Rows{{9, 0}, {0, 0}}));

  // Stamped elsewhere, every layer takes its cells, empty ones included.
  LayerGrid target{
      3,
      2,
      3,
      {Rows(2, std::vector<int>(3, 5)), Rows(2, std::vector<int>(3, 5)), Rows(2, std::vector<int>(3, 5))}};
  EXPECT_EQ(stampLayers(target, 1, 0, all, ShapeRules::VxAce, true), (CellRect{1, 0, 2, 2}));
  EXPECT_EQ(target.layers[0], (Rows{{5, 1, 2}, {5, 4, 5}}));
  EXPECT_EQ(target.layers[1], (Rows{{5, 0, 7}, {5, 0, 0}}));
  EXPECT_EQ(target.layers[2], (Rows{{5, 9, 0}, {5, 0, 0}}));
}

TEST(MapTools, AStampTravelsAsTextAndNothingElseReadsAsOne) {
  LayerGrid grid{2, 2, 3, {{{0x1a2b, 2}, {3, 4}}, {{5, 6}, {7, 8}}, {{9, 10}, {11, 12}}}};
  for (std::optional<int> layer : {std::optional<int>(1), std::optional<int>()}) {
    const PaletteSelection s = captureBlock(grid, layer, 0, 0, 1, 1);
    const auto back = stampFromText(stampToText(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
  }
  const char* bad[] = {
      "",
      "hello",
      "tavrel-tiles 1 2 2 1\n0001 0002\n",   // a row short
      "tavrel-tiles 1 0 1 1\n\n",            // no columns
      "tavrel-tiles 1 1 1 2\n0001\n0001\n",  // two layers is no layer count
      "tavrel-tiles 1 501 1 1\n0001\n",      // wider than any map
      "tavrel-tiles 1 x 1 1\n0001\n",
  };
  for (const char* text : bad) EXPECT_FALSE(stampFromText(text)) << text;
}

TEST(MapTools, ALayerShorterThanItClaimsIsLeftAlone) {
  Rows rows{{1, 1}, {1}};
  const LayerView bad{&rows, 2, 2, ShapeRules::VxAce};
  EXPECT_EQ(stampBlock(bad, 0, 0, block({{2}})), CellRect{});
  EXPECT_EQ(floodFill(bad, 0, 0, 2), CellRect{});
  EXPECT_EQ(eraseCell(bad, 0, 0), CellRect{});
  EXPECT_EQ(rows, (Rows{{1, 1}, {1}}));
  LayerGrid grid;
  EXPECT_EQ(layerOf(grid, 0, ShapeRules::VxAce).rows, nullptr);
}

}  // namespace
}  // namespace tavrel::ui::maps
