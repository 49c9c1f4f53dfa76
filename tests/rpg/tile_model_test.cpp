/*
 * Pins the tile rules with tables of cases: how a tile ID and a frame counter become a sheet and a
 * pixel position, how an autotile's pattern follows from its neighbours, and how map tables,
 * tileset flags and sheet names are read. An autotile ID is a range base plus 48 times its kind
 * plus its pattern, so IDs are often written as such sums. Decoding a table gives a LayerGrid, the
 * form that reshaping, passability and cell traits work on. A null flag table or record selects
 * the built-in defaults.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rpg/tile_model.h"

namespace tavrel::rpg {
namespace {

using Json = nlohmann::ordered_json;

// Turns four x, y pairs counted in 16-pixel quarters into pixel offsets, in the order top left,
// top right, bottom left, bottom right. The units 2, 4 become the offset 32, 64.
std::array<QuarterOffset, 4> quarters(std::array<int, 8> units) {
  std::array<QuarterOffset, 4> out{};
  for (size_t i = 0; i < 4; ++i) out[i] = {units[2 * i] * 16, units[2 * i + 1] * 16};
  return out;
}

// Prints offsets in quarter units, so a failed comparison can be read against the tables. Division
// drops a remainder below 16 pixels, which is why the quarter table test checks the remainders
// itself.
std::string text(const std::array<QuarterOffset, 4>& q) {
  std::string s;
  for (const auto& o : q) s += std::to_string(o.x / 16) + "," + std::to_string(o.y / 16) + " ";
  return s;
}

TEST(TileSource, StandardTilesOfTheVxSheets) {
  struct Case {
    int id;
    const char* slot;
    int x, y;
  };
  // Sheets B to E hold 256 tiles in two halves of eight columns, the right half following the
  // left. ID 700 is tile 188 of D and so tile 60 of the right half: column 8 + 4 and row 7, or
  // 384, 224. A5 has a single half, where ID 1545 is tile 9 at 32, 32.
  const Case cases[] = {
      {1, "B", 32, 0},      {130, "B", 320, 0},     {255, "B", 480, 480},  {127, "B", 224, 480},
      {256, "C", 0, 0},     {700, "D", 384, 224},   {1023, "E", 480, 480}, {1536, "A5", 0, 0},
      {1545, "A5", 32, 32}, {1663, "A5", 224, 480},
  };
  for (const Engine engine : {Engine::Vx, Engine::VxAce})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      const auto src = tileSource(c.id, 0, engine, nullptr);
      ASSERT_TRUE(src);
      EXPECT_FALSE(src->autotile);
      EXPECT_EQ(src->slot, c.slot);
      EXPECT_EQ(src->sheetName, std::string("Tile") + c.slot + ".png");
      EXPECT_EQ(src->srcX, c.x);
      EXPECT_EQ(src->srcY, c.y);
      EXPECT_EQ(src->srcW, 32);
      EXPECT_EQ(src->srcH, 32);
    }
  // These IDs are the empty tile, a negative one, and both ends of the gaps between and after the
  // ranges of the sheets. They must give no source rather than a position on a neighbouring sheet.
  for (const int id : {0, -1, 1024, 1535, 1664, 2047, 8192, 65535})
    EXPECT_FALSE(tileSource(id, 0, Engine::VxAce, nullptr)) << id;
}

TEST(AutotileInfo, CategoriesKindsAndBlocks) {
  using F = AutotileFormat;
  struct Case {
    int id;
    const char* category;
    int kind, pattern;
    F format;
    bool animated;
    int x, y;
  };
  // The ranges start at 2048, 2816, 4352 and 5888, so 2815 is the last A1 ID: 767 = 15 * 48 + 47.
  // A2 and A3 lay eight kinds to a row, which puts A2 kind 9 at 64, 96. In A4 the rows are 96 and
  // 64 pixels high in turn, so kind 17 in the third row starts at 96 + 64 = 160.
  const Case cases[] = {
      {2048, "A1", 0, 0, F::FullBlob, true, 0, 0},
      {2048 + 48 + 7, "A1", 1, 7, F::FullBlob, true, 0, 96},
      {2048 + 2 * 48, "A1", 2, 0, F::FullBlob, false, 192, 0},
      {2048 + 3 * 48, "A1", 3, 0, F::FullBlob, false, 192, 96},
      {2048 + 5 * 48 + 3, "A1", 5, 3, F::SimpleEdge, true, 448, 0},
      {2048 + 9 * 48, "A1", 9, 0, F::SimpleEdge, true, 192, 192},
      {2048 + 12 * 48, "A1", 12, 0, F::FullBlob, true, 256, 192},
      {2815, "A1", 15, 47, F::SimpleEdge, true, 448, 288},
      {2816, "A2", 0, 0, F::FullBlob, false, 0, 0},
      {2816 + 9 * 48 + 46, "A2", 9, 46, F::FullBlob, false, 64, 96},
      {4351, "A2", 31, 47, F::FullBlob, false, 448, 288},
      {4352 + 10 * 48, "A3", 10, 0, F::SimpleEdge, false, 128, 64},
      {5887, "A3", 31, 47, F::SimpleEdge, false, 448, 192},
      {5888, "A4", 0, 0, F::FullBlob, false, 0, 0},
      {5888 + 8 * 48, "A4", 8, 0, F::SimpleEdge, false, 0, 96},
      {5888 + 17 * 48, "A4", 17, 0, F::FullBlob, false, 64, 160},
      {5888 + 24 * 48, "A4", 24, 0, F::SimpleEdge, false, 0, 256},
      {5888 + 32 * 48, "A4", 32, 0, F::FullBlob, false, 0, 320},
      {8191, "A4", 47, 47, F::SimpleEdge, false, 448, 416},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto info = autotileInfo(c.id);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->tileId, c.id);
    EXPECT_EQ(info->category, c.category);
    EXPECT_EQ(info->autotileId, c.kind);
    EXPECT_EQ(info->patternId, c.pattern);
    EXPECT_EQ(info->format, c.format);
    EXPECT_EQ(info->isAnimated, c.animated);
    EXPECT_EQ(info->baseX, c.x);
    EXPECT_EQ(info->baseY, c.y);
    EXPECT_EQ(info->sheetName, std::string("Tile") + c.category + ".png");
  }
  for (const int id : {0, 1536, 2047, 8192, 20000}) EXPECT_FALSE(autotileInfo(id)) << id;
  // The argument is the kind within A1, not a tile ID. Sixteen kinds exist, so 16 is the first to
  // give nothing.
  EXPECT_EQ(a1Block(0), A1Block::Ocean);
  EXPECT_EQ(a1Block(1), A1Block::DeepSea);
  EXPECT_EQ(a1Block(3), A1Block::Decoration);
  EXPECT_EQ(a1Block(14), A1Block::Freshwater);
  EXPECT_EQ(a1Block(15), A1Block::Waterfall);
  EXPECT_FALSE(a1Block(16));
}

TEST(TileSource, AutotileFramesFollowTheWaterCounter) {
  struct Case {
    int id;
    int counter;
    int baseX, baseY;
  };
  // Kind 7 is a waterfall whose block starts at 448, 96; its frames lie 32 pixels below one
  // another, while those of blob water lie 64 pixels side by side.
  const int waterfall = 2048 + 7 * 48;
  const Case cases[] = {
      // Blob water runs 0, 1, 2, 1.
      {2048, 0, 0, 0},
      {2048, 1, 64, 0},
      {2048, 2, 128, 0},
      {2048, 3, 64, 0},
      {2048, 4, 0, 0},
      {2048 + 48, 6, 128, 96},
      {2048 + 4 * 48, 11, 320, 0},
      // Waterfalls run 0, 1, 2.
      {waterfall, 0, 448, 96},
      {waterfall, 1, 448, 128},
      {waterfall, 2, 448, 160},
      {waterfall, 3, 448, 96},
      {waterfall, 11, 448, 160},
      // Decorations and the other sheets stand still.
      {2048 + 2 * 48, 2, 192, 0},
      {2816 + 9 * 48, 2, 64, 96},
      {5888 + 8 * 48, 1, 0, 96},
  };
  // Counter 11 tells the two cycles apart. Blob water takes 11 mod 4 = 3, which is frame 1, so
  // kind 4 moves from 256 to 320. A waterfall takes 11 mod 3 = 2, so its y goes from 96 to 160.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " @" << c.counter);
    const auto src = tileSource(c.id, c.counter, Engine::VxAce, nullptr);
    ASSERT_TRUE(src);
    EXPECT_TRUE(src->autotile);
    EXPECT_EQ(src->baseX, c.baseX);
    EXPECT_EQ(src->baseY, c.baseY);
  }
}

TEST(TileSource, EachFormatReadsItsQuarterTable) {
  struct Case {
    int id;
    const char* slot;
    std::array<int, 8> units;
  };
  const Case cases[] = {
      // Pattern 46 is the isolated tile assembled from quarters; 47 is the icon cell.
      {2048 + 46, "A1", {0, 2, 3, 2, 0, 5, 3, 5}},
      {2816 + 47, "A2", {0, 0, 1, 0, 0, 1, 1, 1}},
      {2816 + 0, "A2", {2, 4, 1, 4, 2, 3, 1, 3}},
      {2816 + 33, "A2", {2, 2, 1, 2, 2, 5, 1, 5}},
      // Waterfalls read pattern mod 4: 3 and 7 are the same lone fall.
      {2048 + 5 * 48 + 3, "A1", {0, 0, 3, 0, 0, 1, 3, 1}},
      {2048 + 5 * 48 + 7, "A1", {0, 0, 3, 0, 0, 1, 3, 1}},
      {2048 + 5 * 48 + 1, "A1", {0, 0, 1, 0, 0, 1, 1, 1}},
      // Walls read pattern mod 16.
      {4352 + 15, "A3", {0, 0, 3, 0, 0, 3, 3, 3}},
      {4352 + 20, "A3", {2, 2, 3, 2, 2, 1, 3, 1}},
      {5888 + 8 * 48 + 9, "A4", {0, 2, 1, 2, 0, 3, 1, 3}},
      {5888 + 33, "A4", {2, 2, 1, 2, 2, 5, 1, 5}},
  };
  // Two rows guard the choice of table. A3 with pattern 20 reads wall pattern 4, since 20 mod 16
  // is 4. A4 kind 0 with pattern 33 is a blob and must not be reduced: it gives the same quarters
  // as A2 with pattern 33.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto src = tileSource(c.id, 0, Engine::VxAce, nullptr);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->slot, c.slot);
    EXPECT_EQ(text(src->quadrants), text(quarters(c.units)));
  }
}

TEST(QuarterTables, EveryQuarterSitsInItsCornerOfTheBlock) {
  // Left quarters come from even columns, right ones from odd; top quarters
  // from even rows, bottom ones from odd; all inside the block. A slip in a
  // table row breaks one of these.
  struct Table {
    QuarterTable table;
    int patterns;
    int columns, rows;  // block size in quarters
  };
  // Sizes are in 16-pixel quarters, so a blob block of 4 x 6 is 64 x 96 pixels and a waterfall
  // frame of 4 x 2 is 64 x 32. The pattern counts bound the loop, because larger patterns are
  // reduced or replaced.
  const Table tables[] = {{QuarterTable::Blob, 48, 4, 6},
                          {QuarterTable::Xp, 48, 6, 8},
                          {QuarterTable::Wall, 16, 4, 4},
                          {QuarterTable::Waterfall, 4, 4, 2}};
  for (const Table& t : tables)
    for (int p = 0; p < t.patterns; ++p) {
      SCOPED_TRACE(testing::Message() << int(t.table) << " pattern " << p);
      const auto q = autotileQuarters(t.table, p);
      for (int i = 0; i < 4; ++i) {
        // Back to quarter units. The remainders are checked next, as an offset such as 24 would
        // otherwise pass for 1.
        const int ux = q[i].x / 16, uy = q[i].y / 16;
        EXPECT_EQ(q[i].x % 16, 0);
        EXPECT_EQ(q[i].y % 16, 0);
        // Quarter i sits in column i mod 2 and row i / 2 of the finished tile. Quarter 2, the
        // bottom left one, therefore needs an even column and an odd row.
        EXPECT_EQ(ux % 2, i % 2) << "quarter " << i;
        EXPECT_EQ(uy % 2, i / 2) << "quarter " << i;
        EXPECT_LT(ux, t.columns);
        EXPECT_LT(uy, t.rows);
      }
    }
  // The lone tile and the isolated XP shapes.
  EXPECT_EQ(text(autotileQuarters(QuarterTable::Blob, 47)), text(quarters({0, 0, 1, 0, 0, 1, 1, 1})));
  EXPECT_EQ(text(autotileQuarters(QuarterTable::Xp, 47)), text(quarters({0, 0, 1, 0, 0, 1, 1, 1})));
  EXPECT_EQ(text(autotileQuarters(QuarterTable::Xp, 24)), text(quarters({4, 4, 5, 4, 4, 5, 5, 5})));
  EXPECT_EQ(text(autotileQuarters(QuarterTable::Xp, 46)), text(quarters({0, 2, 5, 2, 0, 7, 5, 7})));
  // Reduced or out-of-range patterns.
  struct Range {
    QuarterTable table;
    int pattern, sameAs;
  };
  const Range ranges[] = {
      {QuarterTable::Blob, 48, 0},     {QuarterTable::Blob, -1, 0},      {QuarterTable::Xp, 300, 0},
      {QuarterTable::Wall, 20, 4},     {QuarterTable::Wall, 47, 15},     {QuarterTable::Wall, -3, 0},
      {QuarterTable::Waterfall, 6, 2}, {QuarterTable::Waterfall, 47, 3}, {QuarterTable::Waterfall, -1, 0}};
  // A blob or XP pattern outside 0 to 47 becomes pattern 0, while walls and waterfalls take the
  // remainder: 47 gives 15 and 3. Negative patterns give 0 in the tables tried here, since a
  // negative remainder must not be used as an index.
  for (const Range& r : ranges)
    EXPECT_EQ(text(autotileQuarters(r.table, r.pattern)), text(autotileQuarters(r.table, r.sameAs)))
        << int(r.table) << " " << r.pattern;
  // Shows that wall patterns 4 and 0 differ. Without this, a lookup that returned pattern 0 for
  // everything would satisfy the row that expects 20 to equal 4.
  EXPECT_NE(text(autotileQuarters(QuarterTable::Wall, 4)), text(autotileQuarters(QuarterTable::Wall, 0)));
}

TEST(TileSource, XpTilesAndAutotiles) {
  // The padded name must come out trimmed, and the 5 stands where a name should be, to show that a
  // non-string entry reads as empty.
  const Json tileset = {{"tileset_name", " Town "}, {"autotile_names", {"Water", "Grass", "", 5}}};
  const auto tile = tileSource(384, 0, Engine::Xp, &tileset);
  ASSERT_TRUE(tile);
  EXPECT_FALSE(tile->autotile);
  EXPECT_EQ(tile->slot, "xp_tileset");
  EXPECT_EQ(tile->sheetName, "Town");
  EXPECT_EQ(tile->srcX, 0);
  EXPECT_EQ(tile->srcY, 0);
  // XP tileset tiles start at 384 and run eight to a row. Tile 807 is column 7 of row 100, so x is
  // 7 * 32 = 224 and y is 100 * 32 = 3200.
  const auto far = tileSource(384 + 8 * 100 + 7, 0, Engine::Xp, &tileset);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->srcX, 224);
  EXPECT_EQ(far->srcY, 3200);

  // 100 is 2 * 48 + 4. The first 48 IDs mean no tile, so autotile names are indexed from ID 48 on
  // and this is entry 1. The counter of 5 leaves the base at 0, 0.
  const auto grass = tileSource(100, 5, Engine::Xp, &tileset);  // kind 1, pattern 4
  ASSERT_TRUE(grass);
  EXPECT_TRUE(grass->autotile);
  EXPECT_EQ(grass->slot, "xp_autotile_1");
  EXPECT_EQ(grass->sheetName, "Grass");
  EXPECT_EQ(grass->baseX, 0);
  EXPECT_EQ(grass->baseY, 0);
  EXPECT_EQ(text(grass->quadrants), text(quarters({2, 4, 3, 4, 2, 5, 5, 1})));
  // 383 is the last autotile ID, entry 6 with pattern 47. The list holds four names, so the entry
  // past its end still gives a source, with an empty sheet name.
  const auto last = tileSource(383, 0, Engine::Xp, &tileset);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->slot, "xp_autotile_6");
  EXPECT_EQ(last->sheetName, "");
  EXPECT_EQ(tileSource(48 * 4, 0, Engine::Xp, &tileset)->sheetName, "");  // not a string

  for (const int id : {0, 1, 47}) EXPECT_FALSE(tileSource(id, 0, Engine::Xp, &tileset)) << id;
  // An XP-shaped record in a VX Ace project is read by the XP rules; a record
  // with a list of sheet names is not, whatever else it holds.
  EXPECT_TRUE(usesXpRules(Engine::VxAce, &tileset));
  EXPECT_EQ(tileSource(384, 0, Engine::VxAce, &tileset)->slot, "xp_tileset");
  const Json vxace = {{"tileset_name", "Town"}, {"tileset_names", Json::array({"A1"})}};
  EXPECT_FALSE(usesXpRules(Engine::VxAce, &vxace));
  // Read by the VX Ace rules the same ID is an ordinary tile of sheet C, whose range starts at
  // 256. The pair of 384 cases shows that the record, not just the engine, picks the rules.
  EXPECT_EQ(tileSource(384, 0, Engine::VxAce, &vxace)->slot, "C");
  EXPECT_FALSE(usesXpRules(Engine::Vx, nullptr));
  EXPECT_TRUE(usesXpRules(Engine::Xp, nullptr));
  EXPECT_FALSE(usesXpRules(Engine::VxAce, nullptr));
  const Json numberName = {{"tileset_name", 3}};
  EXPECT_FALSE(usesXpRules(Engine::VxAce, &numberName));
}

// A 3x3 map whose centre is `centre`; `mask` says which of the eight
// neighbours (row by row, the centre's own character ignored) hold
// `neighbour`, the rest being empty.
int shapeOfCentre(int centre, int neighbour, const char* mask, ShapeRules rules) {
  LayerRows rows(3, std::vector<int>(3, 0));
  // The nine mask characters map row by row: index 5 is row 1, column 2, the cell to the right of
  // the centre.
  for (int i = 0; i < 9; ++i) rows[i / 3][i % 3] = mask[i] == '#' ? neighbour : 0;
  // Set after the loop, so it overwrites whatever the mask's middle character put there. The
  // single cell is then reshaped, and the neighbours keep the patterns they were given.
  rows[1][1] = centre;
  autotileShapeAt(rows, 1, 1, 3, 3, rules);
  return rows[1][1];
}

TEST(AutotileShape, BlobRuleForEveryNeighbourhood) {
  struct Case {
    const char* mask;  // 3x3, '#' connects
    int pattern;
  };
  // With the four sides connected, a missing corner adds 1, 2, 4 or 8, clockwise from the top
  // left, so four missing corners give 15. A corner does not count on its own: the last mask has
  // four filled corners and no sides, and gives 46 like the lone tile.
  const Case cases[] = {
      {"#########", 0},  {".########", 1},  {"##.######", 2},  {"########.", 4},  {"######.##", 8},
      {".#.###.#.", 15}, {".##.##.##", 16}, {".#..##.##", 17}, {".##.##.#.", 18}, {".#..##.#.", 19},
      {"...######", 20}, {"...#####.", 21}, {"...###.##", 22}, {"...###.#.", 23}, {"##.##.##.", 24},
      {"##.##..#.", 25}, {".#.##.##.", 26}, {".#.##..#.", 27}, {"######...", 28}, {".#####...", 29},
      {"##.###...", 30}, {".#.###...", 31}, {".#..#..#.", 32}, {"...###...", 33}, {"....##.##", 34},
      {"....##.#.", 35}, {"...##.##.", 36}, {"...##..#.", 37}, {"##.##....", 38}, {".#.##....", 39},
      {".##.##...", 40}, {".#..##...", 41}, {"....#..#.", 42}, {"....##...", 43}, {".#..#....", 44},
      {"...##....", 45}, {"....#....", 46}, {"#.#.#.#.#", 46},
  };
  // One kind from A2 and one from XP. Both layouts number the 48 shapes alike, so a single
  // expected pattern serves for both.
  const int a2 = 2816 + 5 * 48, xp = 48 * 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // Any pattern of the same kind connects; the painted cell's own pattern is irrelevant.
    for (ShapeRules rules : {ShapeRules::Vx, ShapeRules::VxAce}) {
      // Centre and neighbours start with different patterns of one kind, 13 and 40. The result
      // must be the kind's base plus the expected pattern, with nothing of the old 13 left over.
      EXPECT_EQ(shapeOfCentre(a2 + 13, a2 + 40, c.mask, rules), a2 + c.pattern);
      EXPECT_EQ(shapeOfCentre(2048 + 4 * 48, 2048 + 4 * 48 + 2, c.mask, rules), 2048 + 4 * 48 + c.pattern);
    }
    EXPECT_EQ(shapeOfCentre(xp + 13, xp + 40, c.mask, ShapeRules::Xp), xp + c.pattern);
  }
}

TEST(AutotileShape, WallAndWaterfallRulesCountOnlyTheSides) {
  struct Case {
    const char* mask;
    int wall, waterfall;
  };
  // A wall's pattern adds up its open sides: left 1, top 2, right 4, bottom 8. A wall joined just
  // on its right has 1 + 2 + 8 = 11 and a lone one 15. A waterfall adds left 1 and right 2, so
  // alone it is 3, whatever lies above or below.
  const Case cases[] = {
      // (".#.#.#.#.": the walls beside have no wall above them, this one has: cut off)
      {"#########", 0, 0},  {".#.#.#.#.", 5, 0},  {".........", 15, 3}, {"...##....", 14, 2},
      {"....##...", 11, 1}, {".#.......", 13, 3}, {".......#.", 7, 3},  {".#..#..#.", 5, 3},
      {"...###...", 10, 0}, {"##.##.##.", 4, 2},
  };
  const int a3 = 4352 + 6 * 48, a4wall = 5888 + 9 * 48, fall = 2048 + 11 * 48;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(shapeOfCentre(a3, a3 + 5, c.mask, ShapeRules::VxAce), a3 + c.wall);
    EXPECT_EQ(shapeOfCentre(a4wall, a4wall + 5, c.mask, ShapeRules::VxAce), a4wall + c.wall);
    EXPECT_EQ(shapeOfCentre(fall, fall + 2, c.mask, ShapeRules::VxAce), fall + c.waterfall);
  }
  // A4's blob rows keep the blob rule.
  const int a4blob = 5888 + 16 * 48;
  // Kind 16 opens the third row of A4, which holds blobs again. The wall rule would give 15 for
  // the lone tile, not 46.
  EXPECT_EQ(shapeOfCentre(a4blob, a4blob, "....#....", ShapeRules::VxAce), a4blob + 46);
  EXPECT_EQ(shapeOfCentre(a4blob, a4blob, "...###...", ShapeRules::VxAce), a4blob + 33);

  // A waterfall painted as a column, between empty cells, stays a lone fall
  // in every cell (only left and right count).
  LayerRows column(4, std::vector<int>{0, fall, 0});
  // The rectangle's corners are inclusive, x then y, and are followed by the map's width and
  // height: 0, 0 to 2, 3 covers the 3 x 4 map.
  refreshAutotiles(column, 0, 0, 2, 3, 3, 4, ShapeRules::VxAce);
  for (const auto& row : column) EXPECT_EQ(row[1], fall + 3);
}

TEST(AutotileShape, OnlyTheSameKindConnectsButDeepSeaJoinsTheOcean) {
  // Each constant is the base ID of a kind, so adding a pattern below 48 stays within that kind.
  const int ocean = 2048, deep = 2048 + 48, fresh = 2048 + 4 * 48, a2 = 2816, a2b = 2816 + 48;
  struct Case {
    const char* what;
    std::vector<int> row;  // a 1-high map
    std::vector<int> shaped;
  };
  const Case cases[] = {
      {"deep sea blends into ocean, not back", {ocean, deep}, {ocean + 46, deep + 45}},
      {"ocean on both sides of deep sea", {ocean, deep, ocean}, {ocean + 46, deep + 33, ocean + 46}},
      {"two A1 kinds", {ocean, fresh}, {ocean + 46, fresh + 46}},
      {"two A2 kinds", {a2, a2b}, {a2 + 46, a2b + 46}},
      {"A2 beside A1", {a2, ocean}, {a2 + 46, ocean + 46}},
      {"same kind", {a2 + 3, a2 + 20}, {a2 + 43, a2 + 45}},
      {"empty and plain tiles", {a2, 0, 5, a2}, {a2 + 46, 0, 5, a2 + 46}},
  };
  // Each row lies inside a ring of empty cells, away from the map's border.
  auto ringed = [](const std::vector<int>& row) {
    // The row gets an empty cell at both ends and an empty row above and below. Without the ring
    // the map's border would count as connected, and the lone shapes expected in the table would
    // not appear.
    std::vector<int> inner{0};
    inner.insert(inner.end(), row.begin(), row.end());
    inner.push_back(0);
    return LayerRows{std::vector<int>(inner.size(), 0), inner, std::vector<int>(inner.size(), 0)};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (ShapeRules rules : {ShapeRules::Vx, ShapeRules::VxAce}) {
      LayerRows rows = ringed(c.row);
      const int w = static_cast<int>(rows[0].size());
      // The middle row is the last index 1 of three, and the ring is reshaped too: its zeros must
      // come out as zeros, since the whole grid is compared.
      refreshAutotiles(rows, 0, 0, w - 1, 2, w, 3, rules);
      EXPECT_EQ(rows, ringed(c.shaped));
    }
  }
  // In XP, kinds are told apart too and tileset tiles are left alone.
  LayerRows xp = ringed({48, 96, 96, 400});
  // IDs 48 and 96 are neighbouring kinds and stay apart, while the two 96 cells join as 43 and 45.
  // 400 lies past the autotiles, so it neither connects nor changes.
  EXPECT_TRUE(refreshAutotiles(xp, 0, 0, 5, 2, 6, 3, ShapeRules::Xp));
  EXPECT_EQ(xp, ringed({48 + 46, 96 + 43, 96 + 45, 400}));
}

TEST(AutotileShape, BeyondTheBorderThePieceGoesOnAndChangesAreReported) {
  const int a2 = 2816 + 48;
  LayerRows rows(3, std::vector<int>(3, a2 + 7));
  // The rectangle is clamped to the map; every cell is recomputed, and a
  // field reaching the border shows no edge along it.
  EXPECT_TRUE(refreshAutotiles(rows, -4, -4, 9, 9, 3, 3, ShapeRules::VxAce));
  EXPECT_EQ(rows, LayerRows(3, std::vector<int>(3, a2)));
  // The second run finds the shapes settled and reports no change. A result of true here would
  // mean that reshaping depends on the old patterns.
  EXPECT_FALSE(refreshAutotiles(rows, 0, 0, 2, 2, 3, 3, ShapeRules::VxAce));
  // Removing the centre changes its neighbours; the top one keeps the border above as connected.
  rows[1][1] = 0;
  EXPECT_TRUE(autotileShapeAt(rows, 1, 0, 3, 3, ShapeRules::VxAce));
  // Pattern 28 is the shape with the lower side open. The top side lies on the border and still
  // counts as joined.
  EXPECT_EQ(rows[0][1], a2 + 28);
  EXPECT_FALSE(autotileShapeAt(rows, 1, 1, 3, 3, ShapeRules::VxAce));  // empty stays empty
  EXPECT_FALSE(autotileShapeAt(rows, 5, 1, 3, 3, ShapeRules::VxAce));  // outside the map
}

// The rules of each engine's editor, on small maps: each case is a map, the
// rules, and the map after every cell was reshaped.
TEST(AutotileShape, EachEnginesRulesOnSmallMaps) {
  // The kind numbers matter here: A2 kind 2 lies in the left half of its sheet and kind 14 in the
  // right half, and the VX rules treat the halves differently. A4 kind 1 is a wall top, and kind 9
  // the wall side one row below it.
  const int a2 = 2816 + 2 * 48, a3 = 4352 + 3 * 48, top = 5888 + 1 * 48, side = 5888 + 9 * 48;
  const int fall = 2048 + 5 * 48, xp = 48 * 2, a2Right = 2816 + 14 * 48;
  // A3's first row holds roofs, its second walls; A1 kind 8 is a lake, 9 its waterfall.
  const int roof = 4352, wall = 4352 + 8 * 48, wall2 = 4352 + 10 * 48;
  const int lake = 2048 + 8 * 48, fall2 = 2048 + 9 * 48;
  struct Case {
    const char* what;
    ShapeRules rules;
    LayerRows map, shaped;
  };
  // Wall results are sums of open sides, so side + 2 + 1 is open at the top and left, and side + 8
  // + 4 at the bottom and right. Maps without an empty ring also test the border: a single wall
  // there gives 10, top plus bottom, because left and right count as joined.
  const Case cases[] = {
      {"a lone tile is the four-corner shape",
       ShapeRules::VxAce,
       {{0, 0, 0}, {0, a2 + 5, 0}, {0, 0, 0}},
       {{0, 0, 0}, {0, a2 + 46, 0}, {0, 0, 0}}},
      {"a lone XP tile too",
       ShapeRules::Xp,
       {{0, 0, 0}, {0, xp + 5, 0}, {0, 0, 0}},
       {{0, 0, 0}, {0, xp + 46, 0}, {0, 0, 0}}},
      {"the corner cell joins the border on two sides",
       ShapeRules::VxAce,
       {{a2, 0}, {0, 0}},
       {{a2 + 38, 0}, {0, 0}}},
      {"an XP corner too", ShapeRules::Xp, {{0, 0}, {0, xp}}, {{0, 0}, {0, xp + 34}}},
      {"a wall shows its top and bottom at the border, not its sides",
       ShapeRules::VxAce,
       {{a3}},
       {{a3 + 10}}},
      {"a wall side as well", ShapeRules::Vx, {{side}}, {{side + 10}}},
      {"a waterfall runs on past the border", ShapeRules::VxAce, {{fall}}, {{fall + 0}}},
      {"a wall side joins a wall top beside it, the top does not join back",
       ShapeRules::VxAce,
       {{top, side, 0}},
       {{top + 24, side + 14, 0}}},
      {"a wall top above a wall side is an edge of both",
       ShapeRules::VxAce,
       {{top}, {side}},
       {{top + 28}, {side + 10}}},
      {"a wall is cut where the wall above it ends",
       ShapeRules::VxAce,
       {{0, a3, 0, 0}, {0, a3, a3, 0}, {0, 0, 0, 0}},
       {{0, a3 + 7, 0, 0}, {0, a3 + 13, a3 + 15, 0}, {0, 0, 0, 0}}},
      {"and joins on where both have the same above",
       ShapeRules::Vx,
       {{0, side, side, 0}, {0, side, side, 0}},
       {{0, side + 2 + 1, side + 2 + 4, 0}, {0, side + 8 + 1, side + 8 + 4, 0}}},
      {"VX ground runs into walls beside it", ShapeRules::Vx, {{a2, a3}}, {{a2 + 0, a3 + 11}}},
      {"VX Ace ground does not", ShapeRules::VxAce, {{a2, a3}}, {{a2 + 24, a3 + 11}}},
      {"VX ground runs into wall tops and sides",
       ShapeRules::Vx,
       {{0, top, 0}, {0, a2, 0}, {0, side, 0}},
       {{0, top + 44, 0}, {0, a2 + 32, 0}, {0, side + 15, 0}}},
      {"VX ground runs under the kinds of its sheet's right half, they not back",
       ShapeRules::Vx,
       {{0, 0, 0, 0}, {0, a2, a2Right, 0}, {0, 0, 0, 0}},
       {{0, 0, 0, 0}, {0, a2 + 43, a2Right + 46, 0}, {0, 0, 0, 0}}},
      {"nor into walls", ShapeRules::Vx, {{a2Right, a3}}, {{a2Right + 24, a3 + 11}}},
      {"VX Ace ground does neither",
       ShapeRules::VxAce,
       {{0, 0, 0, 0}, {0, a2, a2Right, 0}, {0, 0, 0, 0}},
       {{0, 0, 0, 0}, {0, a2 + 46, a2Right + 46, 0}, {0, 0, 0, 0}}},
      {"VX walls run into other walls below them; the lower keeps its top edge",
       ShapeRules::Vx,
       {{wall}, {wall2}},
       {{wall + 2}, {wall2 + 10}}},
      {"VX Ace walls do not", ShapeRules::VxAce, {{wall}, {wall2}}, {{wall + 10}, {wall2 + 10}}},
      {"VX walls run into other walls beside them, either sheet",
       ShapeRules::Vx,
       {{wall, side}},
       {{wall + 10, side + 10}}},
      {"VX Ace walls do not", ShapeRules::VxAce, {{wall, side}}, {{wall + 14, side + 11}}},
      {"VX roofs do not run into the walls below them",
       ShapeRules::Vx,
       {{roof}, {wall}},
       {{roof + 10}, {wall + 10}}},
      {"VX water runs into a waterfall", ShapeRules::Vx, {{fall2}, {lake}}, {{fall2 + 0}, {lake + 0}}},
      {"VX Ace water does not", ShapeRules::VxAce, {{fall2}, {lake}}, {{fall2 + 0}, {lake + 20}}},
      {"VX Ace roofs run into the walls beside them, the walls not back",
       ShapeRules::VxAce,
       {{roof, wall}},
       {{roof + 10, wall + 11}}},
      {"VX roofs do not", ShapeRules::Vx, {{roof, wall}}, {{roof + 14, wall + 11}}},
      {"VX ground does not run into other ground",
       ShapeRules::Vx,
       {{0, 0, 0}, {a2 + 48, a2, 0}, {0, 0, 0}},
       {{0, 0, 0}, {a2 + 48 + 45, a2 + 46, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case stays const and a copy is reshaped in place, so the original map is still there for
    // the grid and for counting differences below.
    LayerRows rows = c.map;
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    refreshAutotiles(rows, 0, 0, w - 1, h - 1, w, h, c.rules);
    EXPECT_EQ(rows, c.shaped);
    // A whole-map reshape gives the same shapes and lists each change.
    LayerGrid grid{
        w, h, 3, {c.map, LayerRows(h, std::vector<int>(w, 0)), LayerRows(h, std::vector<int>(w, 0))}};
    // No layer is named, so the tile layers are taken together; the two empty ones add nothing to
    // the list of changes. The false asks for a dry run.
    const ReshapeResult dry = reshapeGrid(grid, c.rules, std::nullopt, false);
    EXPECT_EQ(grid.layers[0], c.map);  // a dry run changes nothing
    size_t differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) differing += c.map[y][x] != c.shaped[y][x];
    // A cell that already has the right shape must not be listed. This count comes from the
    // expected map, so extra entries fail as well as lost ones.
    EXPECT_EQ(dry.changes.size(), differing);
    reshapeGrid(grid, c.rules, std::nullopt, true);
    EXPECT_EQ(grid.layers[0], c.shaped);
  }
}

TEST(AutotileShape, ReshapeKeepsToItsLayerAndCountsAutotiles) {
  const int a2 = 2816;
  // Layer 0 has an autotile beside a B tile, layer 1 two autotiles of a kind, and layer 2 an empty
  // cell and an A5 tile. Layer 3 holds autotile IDs on purpose, as they must not be treated as
  // tiles.
  LayerGrid grid{2, 1, 4, {{{a2, 5}}, {{a2 + 3, a2 + 7}}, {{0, 1536}}, {{a2, a2}}}};
  // Both cells of layer 1 join each other and the border, so they go from patterns 3 and 7 to 0,
  // which makes two changes for two autotiles.
  const ReshapeResult one = reshapeGrid(grid, ShapeRules::VxAce, 1, true);
  EXPECT_EQ(one.autotiles, 2u);
  ASSERT_EQ(one.changes.size(), 2u);
  EXPECT_EQ(one.changes[0].layer, 1);
  EXPECT_EQ(one.changes[0].before, a2 + 3);
  EXPECT_EQ(one.changes[0].after, a2 + 0);
  EXPECT_EQ(grid.layers[0][0][0], a2);  // another layer stays
  EXPECT_EQ(grid.layers[3][0][0], a2);  // the shadow and region layer is no tile layer
  // Follows the applied run on layer 1 and depends on it: the two autotiles there still count but
  // no longer change. With the one on layer 0 that makes three autotiles and one change.
  const ReshapeResult all = reshapeGrid(grid, ShapeRules::VxAce, std::nullopt, false);
  EXPECT_EQ(all.autotiles, 3u);
  ASSERT_EQ(all.changes.size(), 1u);
  EXPECT_EQ(all.changes[0].after, a2 + 24);  // layer 0: the border on the left, a tile on the right
}

TEST(CellTraits, EachEngineReadsItsOwnFlagBits) {
  // Flags: 10 a counter, 11 a bush, 12 a ladder, 13 a damage floor, 14 all
  // of them and blocked.
  std::vector<uint16_t> flags(8192, 0);
  flags[10] = 0x80;
  flags[11] = 0x40;
  flags[12] = 0x20;
  flags[13] = 0x100;
  // 0x1ef is the four direction bits 0x0f plus the four trait bits set above. Bit 0x10 stays
  // clear, so the tile is not starred and its blocking decides the cell.
  flags[14] = 0x1ef;
  struct Case {
    int ground, upper;
    Engine engine;
    CellTraits traits;
  };
  // The five values are passable, counter, bush, ladder and damage floor, in that order. Tile 13
  // shows that bit 0x100 means damage in VX Ace but not in VX.
  const Case cases[] = {
      {10, 0, Engine::VxAce, {true, true, false, false, false}},
      {11, 0, Engine::Xp, {true, false, true, false, false}},
      {1, 12, Engine::VxAce, {true, false, false, true, false}},
      {1, 12, Engine::Xp, {true, false, false, false, false}},  // XP has no ladder bit
      {13, 0, Engine::VxAce, {true, false, false, false, true}},
      {13, 0, Engine::Vx, {true, false, false, false, false}},
      {1, 14, Engine::VxAce, {false, true, true, true, true}},  // a flag on any layer counts
      {1, 14, Engine::Xp, {false, true, true, false, false}},
      {0, 0, Engine::VxAce, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ground << "/" << c.upper << " " << int(c.engine));
    LayerGrid grid{1, 1, 3, {{{c.ground}}, {{0}}, {{c.upper}}}};
    EXPECT_EQ(cellTraits(grid, 0, 0, &flags, c.engine), c.traits);
  }
  // Without flags only passability is known.
  LayerGrid grid{1, 1, 3, {{{10}}, {{0}}, {{0}}}};
  // Tile 10 belongs to sheet B, whose default flags block, so the cell is impassable. Its counter
  // bit is in the table that is not passed, so the trait stays false.
  EXPECT_EQ(cellTraits(grid, 0, 0, nullptr, Engine::VxAce), (CellTraits{false, false, false, false, false}));
}

Json table(Json x, Json y, Json z, Json data) {
  // A null size leaves its key out altogether, which lets the cases tell a missing size from an
  // invalid one. The data key is written in either case, and a {} argument makes it null.
  Json t = Json::object();
  if (!x.is_null()) t["x"] = x;
  if (!y.is_null()) t["y"] = y;
  if (!z.is_null()) t["z"] = z;
  t["data"] = std::move(data);
  return t;
}

TEST(LayerGridCodec, DecodesRowsLayerByLayer) {
  // Rows are stored layer by layer, at index layer * height + y. With a height of 2, the third
  // string is row 0 of layer 1.
  const Json t = table(
      3, 2, 3, {"0x0a 00ff", "0001\t0002  0003 0004 0005", "ABCD", 12, "12345 ffff -1", "0000 0000 0000"});
  const auto r = decodeLayerGrid(t);
  ASSERT_TRUE(r.grid) << r.error;
  const LayerGrid& g = *r.grid;
  EXPECT_EQ(g.width, 3);
  EXPECT_EQ(g.height, 2);
  EXPECT_EQ(g.layersCount, 3);
  ASSERT_EQ(g.layers.size(), 3u);
  const std::vector<LayerRows> expected = {
      {{10, 255, 0}, {1, 2, 3}},        // a missing cell reads 0; tokens past the width are ignored
      {{0xabcd, 0, 0}, {0, 0, 0}},      // upper case; a row that is not a string reads 0
      {{0x2345, 0xffff, 1}, {0, 0, 0}}  // low 16 bits; non-digits inside a token are skipped
  };
  EXPECT_EQ(g.layers, expected);
  // Encoding writes plain four-digit lower-case cells, so the loose input comes back normalised:
  // 0x0a becomes 000a, and the cell that was missing is written as 0000.
  EXPECT_EQ(encodeLayerGrid(g),
            (std::vector<std::string>{"000a 00ff 0000", "0001 0002 0003", "abcd 0000 0000", "0000 0000 0000",
                                      "2345 ffff 0001", "0000 0000 0000"}));
}

TEST(LayerGridCodec, FewerLayersAndMissingRowsReadAsEmpty) {
  struct Case {
    Json table;
    int filledLayers;
  };
  const Case cases[] = {
      {table(2, 1, 1, {"0001 0002"}), 1},
      {table(2, 1, 2, {"0001 0002", "0003 0004"}), 2},
      {table(2, 1, nullptr, {"0001 0002", "0003 0004", "0005 0006", "0007 0008"}), 3},
      {table(2, 1, 3, {"0001 0002"}), 1},
      {table(2, 1, 3.0, Json::array()), 0},
  };
  // Cell values count up through the data, so layer l must read 2l + 1 and 2l + 2; a row taken
  // from the wrong layer shows at once. Grids are filled up to three layers. Without a layer count
  // the fourth data row is dropped, and a count written as 3.0 is accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table.dump());
    const auto r = decodeLayerGrid(c.table);
    ASSERT_TRUE(r.grid) << r.error;
    EXPECT_EQ(r.grid->layersCount, 3);
    ASSERT_EQ(r.grid->layers.size(), 3u);
    for (int l = 0; l < 3; ++l) {
      ASSERT_EQ(r.grid->layers[l].size(), 1u);
      const std::vector<int> row = r.grid->layers[l][0];
      if (l < c.filledLayers)
        EXPECT_EQ(row, (std::vector<int>{2 * l + 1, 2 * l + 2}));
      else
        EXPECT_EQ(row, (std::vector<int>{0, 0}));
    }
    EXPECT_EQ(encodeLayerGrid(*r.grid).size(), 3u);
  }
  Json noData = {{"x", 2}, {"y", 2}};
  // A table without data is a valid empty map of its stated size, not an error.
  const auto r = decodeLayerGrid(noData);
  ASSERT_TRUE(r.grid) << r.error;
  EXPECT_EQ(r.grid->layers, std::vector<LayerRows>(3, LayerRows(2, std::vector<int>(2, 0))));
}

TEST(LayerGridCodec, FourthLayerIsKeptButNeverCountsAsATile) {
  // A VX Ace table: three tile layers, then shadows and region IDs. The 5 on
  // the fourth layer would block the A2 ground cell if it were read as a tile.
  const Json t = table(2, 1, 4, {"0b00 0000", "0000 0000", "0000 0000", "0005 0000"});
  // 0x0b00 is 2816, the first A2 ID, which passes by default. Tile 5 would block, so the result
  // below turns on the fourth layer being left out.
  const auto r = decodeLayerGrid(t);
  ASSERT_TRUE(r.grid) << r.error;
  EXPECT_EQ(r.grid->layersCount, 4);
  ASSERT_EQ(r.grid->layers.size(), 4u);
  EXPECT_EQ(r.grid->layers[3][0], (std::vector<int>{5, 0}));
  EXPECT_EQ(encodeLayerGrid(*r.grid), t["data"].get<std::vector<std::string>>());
  EXPECT_TRUE(isPassable(*r.grid, 0, 0, nullptr));
}

TEST(LayerGridCodec, RefusesSizesTheEnginesCannotHold) {
  struct Case {
    Json table;
    const char* error;
  };
  const Case cases[] = {
      {Json("0001"), "The map's tile table is missing or is not a table"},
      {table(nullptr, 2, 3, {}), "The map's tile table has no width"},
      {table(2, nullptr, 3, {}), "The map's tile table has no height"},
      {table("20", 2, 3, {}), "The map's tile table has an invalid width: \"20\""},
      {table(2, -1, 3, {}), "The map's tile table has an invalid height: -1"},
      {table(2.5, 2, 3, {}), "The map's tile table has an invalid width: 2.5"},
      {table(2, 2, "3", {}), "The map's tile table has an invalid layer count: \"3\""},
      {table(501, 20, 3, {}), "The map is 501 x 20 tiles; maps can be at most 500 x 500 tiles"},
      {table(20, 70000, 3, {}), "The map is 20 x 70000 tiles; maps can be at most 500 x 500 tiles"},
      {table(2, 2, 0, {}), "The map has 0 tile layers; maps have 1 to 4 layers"},
      {table(2, 2, 5, {}), "The map has 5 tile layers; maps have 1 to 4 layers"},
      {table(4000000000LL, 4000000000LL, 3, {}),
       "The map is 4000000000 x 4000000000 tiles; maps can be at most 500 x 500 tiles"},
  };
  // The message shows the offending value as JSON, hence the quotes around "20". In the last case
  // 4000000000 does not fit a 32-bit int, and the product of the sides would not fit an int64_t.
  // The sides must be checked before they are narrowed or multiplied.
  for (const Case& c : cases) {
    const auto r = decodeLayerGrid(c.table);
    EXPECT_FALSE(r.grid) << c.table.dump();
    EXPECT_EQ(r.error, c.error);
  }
  // 500 is allowed on both sides, so the limit is inclusive. The last row of the top layer is
  // measured to show that the full grid was built.
  const auto largest = decodeLayerGrid(table(500, 500, 3, {}));
  ASSERT_TRUE(largest.grid) << largest.error;
  EXPECT_EQ(largest.grid->layers[2][499].size(), 500u);
  // A map of no size is accepted, and the row it carries is ignored: encoding it gives no rows.
  const auto empty = decodeLayerGrid(table(0, 0, 3, {"0001"}));
  ASSERT_TRUE(empty.grid) << empty.error;
  EXPECT_TRUE(encodeLayerGrid(*empty.grid).empty());
}

TEST(LayerGridCodec, EncodingThenDecodingGivesTheGridBack) {
  // The seed is fixed and the standard defines this generator's sequence, so each run tests the
  // same cells and a failure can be repeated.
  std::mt19937 random(7);
  LayerGrid grid;
  grid.width = 17;
  grid.height = 5;
  grid.layers.assign(3, LayerRows(5, std::vector<int>(17)));
  for (auto& layer : grid.layers)
    for (auto& row : layer)
      for (int& cell : row) cell = static_cast<int>(random() % 65536);
  const auto rows = encodeLayerGrid(grid);
  ASSERT_EQ(rows.size(), 15u);
  // 17 cells of four digits and 16 spaces between them make 84 characters, or 17 * 5 - 1; a
  // trailing space would give 85.
  for (const auto& row : rows) EXPECT_EQ(row.size(), 17u * 5 - 1);
  Json data = Json::array();
  for (const auto& row : rows) data.push_back(row);
  const auto back = decodeLayerGrid(table(17, 5, 3, data));
  ASSERT_TRUE(back.grid) << back.error;
  EXPECT_EQ(back.grid->layers, grid.layers);

  // Short rows, missing layers and out-of-range cells still give whole rows.
  LayerGrid ragged;
  ragged.width = 3;
  ragged.height = 1;
  ragged.layers = {{{1, 70000}}, {}};
  // Cells are written by their low 16 bits, so -1 becomes ffff and 70000 - 65536 = 4464 becomes
  // 1170. The third cell, the empty second layer and the absent third one are filled with zeros.
  ragged.layers[0][0][0] = -1;
  EXPECT_EQ(encodeLayerGrid(ragged),
            (std::vector<std::string>{"ffff 1170 0000", "0000 0000 0000", "0000 0000 0000"}));
}

TEST(TilesetFlags, ReadsTheTableOfEitherEngine) {
  // Flags run on from one data entry to the next instead of starting rows. A bare number counts as
  // one flag here, unlike in a map table, where such a row reads as zeros. The token zz has no
  // digits and gives 0, and 1x2 gives 0x12.
  const Json vxace = {{"flags", {{"x", 8192}, {"data", {"0010 000f", 3, "zz 1x2 ", "0200"}}}}};
  const auto flags = tilesetFlags(vxace);
  ASSERT_TRUE(flags);
  ASSERT_EQ(flags->size(), 8192u);
  EXPECT_EQ((std::vector<uint16_t>(flags->begin(), flags->begin() + 7)),
            (std::vector<uint16_t>{16, 15, 3, 0, 0x12, 0x200, 0}));

  // XP keeps its flags under passages rather than flags.
  const Json xp = {{"passages", {{"data", {"0001 0002"}}}}};
  const auto passages = tilesetFlags(xp);
  ASSERT_TRUE(passages);
  EXPECT_EQ((*passages)[1], 2);

  // Entries past 8192 are dropped.
  std::string first;
  // One flag short of the limit, so the next string crosses it: 0007 takes the last place, 8191,
  // and the two values after it are dropped.
  for (int i = 0; i < 8191; ++i) first += "0004 ";
  const Json many = {first, "0007 0009 000a"};
  const auto full = tilesetFlags(Json{{"flags", {{"data", many}}}});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->size(), 8192u);
  EXPECT_EQ((*full)[8190], 4);
  EXPECT_EQ((*full)[8191], 7);

  // No table and a table of the wrong type both give nullopt, not a list of zeros. The difference
  // matters, because a zero flag means passable while a missing table means the default flags.
  EXPECT_FALSE(tilesetFlags(Json{{"name", "Field"}}));
  EXPECT_FALSE(tilesetFlags(Json{{"flags", "0001"}}));
}

TEST(Passability, TopmostUnstarredTileDecides) {
  struct Case {
    const char* what;
    std::array<int, 3> layers;
    bool withTable;
    bool passable;
  };
  // Flags: 400 blocks, 401 is starred, 402 passes.
  std::vector<uint16_t> flags(8192, 0);
  // The low four bits block one direction each and 0x10 is the star. A starred tile is skipped
  // when looking for the deciding one, so the direction bits of 401 must have no effect.
  flags[400] = 0x0f;
  flags[401] = 0x10 | 0x0f;
  flags[402] = 0;
  flags[403] = 0x01;
  const Case cases[] = {
      {"B tile over A2 ground, defaults", {2816, 5, 0}, false, false},
      {"A2 ground alone, defaults", {2816, 0, 0}, false, true},
      {"A1 water, defaults", {2048, 0, 0}, false, false},
      {"A5 tile, defaults", {1536, 0, 0}, false, true},
      {"empty everywhere", {0, 0, 0}, false, false},
      {"empty everywhere, table", {0, 0, 0}, true, false},
      {"starred over blocking", {400, 0, 401}, true, false},
      {"starred over passable", {402, 401, 0}, true, true},
      {"passable over blocking", {400, 402, 0}, true, true},
      {"one blocked direction blocks", {402, 403, 0}, true, false},
      {"only starred tiles, ground set", {401, 0, 401}, true, true},
      {"only a starred upper tile", {0, 0, 401}, true, false},
      {"ID beyond the table uses the default", {400, 9000, 0}, true, true},
  };
  // The search goes from the top layer down. In 400, 0, 401 the starred tile is skipped and 400
  // blocks. If just starred tiles are found, the ground layer settles it: the cell passes when the
  // ground is set and not when it is empty.
  for (const Case& c : cases) {
    LayerGrid grid;
    grid.width = 1;
    grid.height = 1;
    for (int id : c.layers) grid.layers.push_back({{id}});
    EXPECT_EQ(isPassable(grid, 0, 0, c.withTable ? &flags : nullptr), c.passable) << c.what;
  }
  // A grid without layers passes, in contrast to the cell above whose three layers are there but
  // empty.
  LayerGrid none;
  EXPECT_TRUE(isPassable(none, 0, 0, nullptr));
  struct Default {
    int id;
    uint16_t flag;
  };
  // Samples around the ends of the ID ranges. Empty and negative IDs get 16, the star, so an empty
  // upper layer lets the ground decide. 15 blocks the four directions, as for sheets B to E, water
  // and walls, and 0 passes.
  const Default defaults[] = {{0, 16},   {-3, 16},  {1, 15},    {1023, 15}, {1024, 0},
                              {1536, 0}, {1663, 0}, {1700, 0},  {2048, 15}, {2815, 15},
                              {2816, 0}, {4351, 0}, {4352, 15}, {8191, 15}, {8192, 0}};
  for (const Default& d : defaults) EXPECT_EQ(defaultTileFlag(d.id), d.flag) << d.id;
}

TEST(SheetNames, SlotsReadTheRecordsListOrTheStandardNames) {
  const Json listed = {{"tileset_names", {" Outside_A1 ", "", "Inside_A3", 4, "A5", "Outside_B"}}};
  const Json noList = {{"name", "Field"}};
  struct Case {
    const Json* record;
    const char* slot;
    const char* name;
    const char* fallback;
  };
  const Case cases[] = {
      {&listed, "A1", "Outside_A1", ""}, {&listed, "A2", "", ""},
      {&listed, "A3", "Inside_A3", ""},  {&listed, "A4", "TileA4", ""},
      {&listed, "B", "Outside_B", ""},   {&listed, "E", "TileE", ""},
      {&noList, "C", "TileC", "TileC"},  {nullptr, "A5", "TileA5", "TileA5"},
  };
  // The list is indexed A1 to A5, then B to E. An empty entry stays empty, as for A2, but a
  // non-string one or one past the end takes the standard name, as for A4 and E. The fallback is
  // filled just for records without a list, where the standard name is a guess.
  for (const Case& c : cases) {
    const SheetName s = sheetNameForSlot(c.record, c.slot);
    EXPECT_EQ(s.name, c.name) << c.slot;
    EXPECT_EQ(s.fallback, c.fallback) << c.slot;
  }
  const Json xp = {{"tileset_name", "Town "}, {"autotile_names", {"", " Sea"}}};
  EXPECT_EQ(xpTilesetName(&xp), "Town");
  EXPECT_EQ(xpAutotileName(&xp, 0), "");
  EXPECT_EQ(xpAutotileName(&xp, 1), "Sea");
  // Entry 6 lies past the two names and reads as empty, like the entry that is blank.
  EXPECT_EQ(xpAutotileName(&xp, 6), "");
  EXPECT_EQ(xpTilesetName(nullptr), "");
  // The order of the candidates is part of the result: the Autotiles folder comes before Tilesets,
  // and the name with .png before the bare one.
  EXPECT_EQ(xpAutotilePaths("Sea"),
            (std::vector<std::string>{"Graphics/Autotiles/Sea.png", "Graphics/Autotiles/Sea",
                                      "Graphics/Tilesets/Sea.png"}));
  // An empty name gives no candidates, so nobody looks for a file called just ".png".
  EXPECT_TRUE(xpAutotilePaths("").empty());
}

}  // namespace
}  // namespace tavrel::rpg
