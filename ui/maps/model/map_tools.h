#pragma once
// What the tile tools do to one layer of a map, without drawing: stamping a
// palette block, filling a rectangle, flood-filling a region and erasing a
// cell, each followed by the autotile refresh around what it wrote. Each
// returns the bounding rectangle of the cells whose IDs it changed (the
// refresh included), so the canvas repaints and commits only those.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/maps/model/palette_model.h"
#include "ui/maps/model/tiles.h"

namespace tavrel::ui::maps {

// Cells x .. x + width - 1, y .. y + height - 1; empty when width or height is 0.
struct CellRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool contains(int cx, int cy) const { return cx >= x && cy >= y && cx < x + width && cy < y + height; }
  // The smallest rectangle holding both (an empty side is ignored).
  CellRect united(const CellRect& other) const;
  bool operator==(const CellRect&) const = default;
};

// One layer of a map: rows of `height` rows of `width` cells.
struct LayerView {
  LayerRows* rows = nullptr;
  int width = 0;
  int height = 0;
  ShapeRules rules = ShapeRules::VxAce;
  // False: the tools write exactly the IDs they are given and reshape no
  // autotile (how a user places a shape on purpose).
  bool reshape = true;
};

// The layer `layer` of `grid`; rows null when the grid has no such layer.
LayerView layerOf(LayerGrid& grid, int layer, ShapeRules rules);

// The tile a palette block puts at block row `row`, column `col` (both
// wrapped into the block); the block's first tile where it holds none.
int blockTile(const PaletteSelection& block, int row, int col);

// The block with its top-left on (x, y); cells outside the map are skipped.
// Autotiles are reshaped over the block grown by one cell.
CellRect stampBlock(const LayerView& layer, int x, int y, const PaletteSelection& block);

// Every cell between the corners (both inclusive, in any order) gets the
// block's tile at ((row - top) mod rows, (col - left) mod cols), or 0 when
// `erase`. Autotiles are reshaped over the rectangle grown by one cell.
CellRect fillRectangle(const LayerView& layer, int x0, int y0, int x1, int y1, const PaletteSelection& block,
                       bool erase);

// The 4-connected region of cells holding exactly the ID of (x, y) gets
// `tileId`; nothing when (x, y) already holds it. Autotiles are reshaped over
// the filled cells and the cells touching them, nowhere else.
CellRect floodFill(const LayerView& layer, int x, int y, int tileId);

// (x, y) becomes empty; autotiles are reshaped over the 3 x 3 cells around it.
CellRect eraseCell(const LayerView& layer, int x, int y);

// The cells between the corners (both inclusive, clamped to the map) as a
// stamp: of tile layer `layer`, or of all three tile layers when `layer` is
// none. Empty (no rows) when the rectangle misses the map.
PaletteSelection captureBlock(const LayerGrid& grid, std::optional<int> layer, int x0, int y0, int x1,
                              int y1);
// A stamp of every tile layer put down with its top-left on (x, y), each
// layer's autotiles reshaped around it as stampBlock does.
CellRect stampLayers(LayerGrid& grid, int x, int y, const PaletteSelection& block, ShapeRules rules,
                     bool reshape);

// A stamp as text for the clipboard, and back; none for text that is not
// such a stamp (or holds more than a map's worth of cells).
std::string stampToText(const PaletteSelection& block);
std::optional<PaletteSelection> stampFromText(std::string_view text);

// The shadow and region layer (VX Ace): quarter `quarter` (0 top-left, 1
// top-right, 2 bottom-left, 3 bottom-right) of (x, y) shadowed or not, and a
// cell's region id (0 clears it); every other bit of the cell is kept.
CellRect setShadow(const LayerView& layer, int x, int y, int quarter, bool shadowed);
CellRect setRegion(const LayerView& layer, int x, int y, int region);
// The region of every cell between the corners (both inclusive).
CellRect fillRegion(const LayerView& layer, int x0, int y0, int x1, int y1, int region);

}  // namespace tavrel::ui::maps
