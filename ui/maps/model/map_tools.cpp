/*
 * Paints, fills, erases, copies and stamps tiles directly in a map's layers, and turns a copied
 * block into text and back. The tools that write first check that the layer has the cells it
 * claims, keep to the cells on the map, and return the smallest rectangle around the cells that
 * ended up different, empty when none did. Block stamps, rectangles and single erasures remember
 * the old cells in a Before, write, reshape the autotiles and then compare; the flood fill keeps
 * its own list instead. Shadows and regions change a cell's value without any reshaping.
 */
#include "ui/maps/model/map_tools.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace tavrel::ui::maps {

namespace {

// Grows to hold every cell it is told about.
struct Bounds {
  // A right edge left of the left edge means no cell has been added yet; the first one sets all
  // four edges.
  int left = 0, top = 0, right = -1, bottom = -1;
  void add(int x, int y) {
    if (right < left) {
      left = right = x;
      top = bottom = y;
      return;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  // The edges are inclusive, hence the + 1: columns 3 to 5 make a width of 3.
  CellRect rect() const {
    if (right < left) return {};
    return {left, top, right - left + 1, bottom - top + 1};
  }
};

// The layer has the rows and columns it claims; a tool touches nothing else.
bool usable(const LayerView& layer) {
  if (!layer.rows || layer.width <= 0 || layer.height <= 0) return false;
  if (layer.rows->size() < static_cast<size_t>(layer.height)) return false;
  // Every row is measured, because cellOf indexes without checking and rows may differ in length.
  for (int y = 0; y < layer.height; ++y)
    if ((*layer.rows)[static_cast<size_t>(y)].size() < static_cast<size_t>(layer.width)) return false;
  return true;
}

// Gives a reference into the grid's own rows, so assigning to it changes the map even through a
// const view. The caller must have passed usable() and kept x and y on the layer.
int& cellOf(const LayerView& layer, int x, int y) {
  return (*layer.rows)[static_cast<size_t>(y)][static_cast<size_t>(x)];
}

// The cells of a rectangle as they were before a tool wrote them: what
// differs afterwards is what the tool changed (a cell written and then
// reshaped back to what it held is not a change).
class Before {
 public:
  // Must be made before the first write, as it copies the cells here. The rectangle may reach past
  // the map and is cut to it. The view is held by reference and has to outlive this object.
  Before(const LayerView& layer, int64_t left, int64_t top, int64_t right, int64_t bottom)
      : layer_(layer),
        x0_(static_cast<int>(std::max<int64_t>(0, left))),
        y0_(static_cast<int>(std::max<int64_t>(0, top))),
        x1_(static_cast<int>(std::min<int64_t>(layer.width - 1, right))),
        y1_(static_cast<int>(std::min<int64_t>(layer.height - 1, bottom))) {
    for (int y = y0_; y <= y1_; ++y)
      for (int x = x0_; x <= x1_; ++x) cells_.push_back(cellOf(layer, x, y));
  }
  // Reshapes the autotiles over the whole rectangle.
  void refresh() const {
    // With reshaping off the tiles stay exactly as they were written.
    if (!layer_.reshape) return;
    for (int y = y0_; y <= y1_; ++y)
      for (int x = x0_; x <= x1_; ++x)
        autotileShapeAt(*layer_.rows, x, y, layer_.width, layer_.height, layer_.rules);
  }
  // Walks the cells in the same row by row order as the constructor, so the running index meets
  // the old value of each cell.
  CellRect changed() const {
    Bounds bounds;
    size_t i = 0;
    for (int y = y0_; y <= y1_; ++y)
      for (int x = x0_; x <= x1_; ++x)
        if (cellOf(layer_, x, y) != cells_[i++]) bounds.add(x, y);
    return bounds.rect();
  }

 private:
  const LayerView& layer_;
  int x0_, y0_, x1_, y1_;
  std::vector<int> cells_;
};

}  // namespace

// An empty rectangle must not count, or its corner would stretch the result. Uniting {2, 2, 3, 1}
// with {7, 1, 1, 1} gives right edge 8 and bottom edge 3, so {2, 1, 6, 2}.
CellRect CellRect::united(const CellRect& other) const {
  if (other.empty()) return *this;
  if (empty()) return other;
  const int left = std::min(x, other.x), top = std::min(y, other.y);
  const int right = std::max(x + width, other.x + other.width);
  const int bottom = std::max(y + height, other.y + other.height);
  return {left, top, right - left, bottom - top};
}

// The view points into `grid`, which must outlive it and keep its layers in place. For a layer the
// grid does not have, the rows are not set, and usable() turns away a view without rows.
LayerView layerOf(LayerGrid& grid, int layer, ShapeRules rules) {
  LayerView view;
  view.width = grid.width;
  view.height = grid.height;
  view.rules = rules;
  if (layer >= 0 && static_cast<size_t>(layer) < grid.layers.size())
    view.rows = &grid.layers[static_cast<size_t>(layer)];
  return view;
}

// The block repeats without end in both directions, also for negative positions: row -1 of a 3-row
// block is (-1 + 3) % 3 = 2. A position the block's tiles do not cover gives `tileId`, which is
// how a block of a single tile can do without a tile list.
int blockTile(const PaletteSelection& block, int row, int col) {
  const int rows = std::max(1, block.rows), cols = std::max(1, block.cols);
  const size_t r = static_cast<size_t>((row % rows + rows) % rows);
  const size_t c = static_cast<size_t>((col % cols + cols) % cols);
  if (r < block.tiles.size() && c < block.tiles[r].size()) return block.tiles[r][c];
  return block.tileId;
}

// Puts the block down once with its top-left at (x, y). What hangs over the edge is cut off, not
// moved: a block 3 wide at x = -1 writes its columns 1 and 2 to columns 0 and 1.
CellRect stampBlock(const LayerView& layer, int x, int y, const PaletteSelection& block) {
  if (!usable(layer)) return {};
  // 64-bit sizes keep the sums for the far edges below from overflowing an int.
  const int64_t rows = std::max(1, block.rows), cols = std::max(1, block.cols);
  // Only the part of the block over the map is visited, however large the block.
  const int64_t top = std::max<int64_t>(0, y), bottom = std::min<int64_t>(layer.height - 1, y + rows - 1);
  const int64_t left = std::max<int64_t>(0, x), right = std::min<int64_t>(layer.width - 1, x + cols - 1);
  if (top > bottom || left > right) return {};
  // One cell wider on every side, since autotiles next to the stamp may take another shape and
  // must count as changed.
  const Before before(layer, left - 1, top - 1, right + 1, bottom + 1);
  for (int64_t cy = top; cy <= bottom; ++cy)
    for (int64_t cx = left; cx <= right; ++cx)
      cellOf(layer, int(cx), int(cy)) = blockTile(block, int(cy - y), int(cx - x));
  before.refresh();
  return before.changed();
}

// The corners may come in any order. Erasing writes 0 and ignores the block.
CellRect fillRectangle(const LayerView& layer, int x0, int y0, int x1, int y1, const PaletteSelection& block,
                       bool erase) {
  if (!usable(layer)) return {};
  // The repeat starts at the rectangle's own top-left, wherever the drag began.
  const int left = std::min(x0, x1), top = std::min(y0, y1);
  const int64_t x = std::max(0, left), y = std::max(0, top);
  const int64_t right = std::min(layer.width - 1, std::max(x0, x1));
  const int64_t bottom = std::min(layer.height - 1, std::max(y0, y1));
  if (x > right || y > bottom) return {};
  const Before before(layer, x - 1, y - 1, right + 1, bottom + 1);
  // The block is read from the uncut corner, so the pattern does not slide when the drag starts
  // off the map: with left = -1 and a block 2 wide, column 0 takes the block's column 1.
  for (int64_t cy = y; cy <= bottom; ++cy)
    for (int64_t cx = x; cx <= right; ++cx)
      cellOf(layer, int(cx), int(cy)) = erase ? 0 : blockTile(block, int(cy - top), int(cx - left));
  before.refresh();
  return before.changed();
}

// Fills the cells joined by their sides, not their corners, that hold exactly the tile ID at (x,
// y). Reshaping waits until the fill is done, because a new shape alters IDs and would upset the
// comparison with `from`.
CellRect floodFill(const LayerView& layer, int x, int y, int tileId) {
  if (!usable(layer) || x < 0 || y < 0 || x >= layer.width || y >= layer.height) return {};
  const int from = cellOf(layer, x, y);
  // Needed for the loop to end: if the new ID were the old one, filled cells would still match and
  // be pushed again and again.
  if (from == tileId) return {};
  const int w = layer.width, h = layer.height;
  // An explicit stack: a map is up to 500 x 500 cells, far too deep to recurse.
  // A filled cell no longer holds `from`, so it is never pushed twice.
  std::vector<int> pending{y * w + x};
  std::vector<int> filled;
  cellOf(layer, x, y) = tileId;
  while (!pending.empty()) {
    const int at = pending.back();
    pending.pop_back();
    filled.push_back(at);
    // A cell is kept as one number, y * w + x: on a map 20 wide, (3, 2) is 43, and 43 % 20 = 3, 43
    // / 20 = 2.
    const int cx = at % w, cy = at / w;
    const int next[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
      int& cell = cellOf(layer, n[0], n[1]);
      if (cell != from) continue;
      cell = tileId;
      pending.push_back(n[1] * w + n[0]);
    }
  }
  // Without reshaping every filled cell has changed, as the new ID differs from the old.
  if (!layer.reshape) {
    Bounds bounds;
    for (const int at : filled) bounds.add(at % w, at / w);
    return bounds.rect();
  }
  // Only the filled cells and those touching them can take another shape.
  enum : uint8_t { kUntouched, kFilled, kDone };
  // One mark per cell of the map, so that a cell touching several filled ones is reshaped only
  // once.
  std::vector<uint8_t> state(static_cast<size_t>(w) * static_cast<size_t>(h), kUntouched);
  for (const int at : filled) state[static_cast<size_t>(at)] = kFilled;
  Bounds changed;
  for (const int at : filled) {
    const int cx = at % w, cy = at / w;
    for (int ny = std::max(0, cy - 1); ny <= std::min(h - 1, cy + 1); ++ny)
      for (int nx = std::max(0, cx - 1); nx <= std::min(w - 1, cx + 1); ++nx) {
        uint8_t& s = state[static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx)];
        if (s == kDone) continue;
        // Read before the mark is overwritten; it tells a neighbour from a filled cell, whose
        // change is judged after the loop.
        const bool border = s == kUntouched;
        s = kDone;
        // A border cell still holds what it held: any reshaping is a change.
        if (autotileShapeAt(*layer.rows, nx, ny, w, h, layer.rules) && border) changed.add(nx, ny);
      }
  }
  // Filled cells are compared only now, since reshaping may have brought one back to the ID it
  // held before.
  for (const int at : filled)
    if (cellOf(layer, at % w, at / w) != from) changed.add(at % w, at / w);
  return changed.rect();
}

// The neighbours are reshaped too, so the returned rectangle can be up to 3 x 3 cells.
CellRect eraseCell(const LayerView& layer, int x, int y) {
  if (!usable(layer) || x < 0 || y < 0 || x >= layer.width || y >= layer.height) return {};
  const Before before(layer, int64_t(x) - 1, int64_t(y) - 1, int64_t(x) + 1, int64_t(y) + 1);
  cellOf(layer, x, y) = 0;
  before.refresh();
  return before.changed();
}

// With a layer given, only `tiles` is filled. Without one, every layer goes into `layerTiles` and
// `tiles` repeats the first, which is the form stampLayers needs.
PaletteSelection captureBlock(const LayerGrid& grid, std::optional<int> layer, int x0, int y0, int x1,
                              int y1) {
  PaletteSelection block;
  block.captured = true;
  block.tiles.clear();
  const int left = std::max(0, std::min(x0, x1)), right = std::min(grid.width - 1, std::max(x0, x1));
  const int top = std::max(0, std::min(y0, y1)), bottom = std::min(grid.height - 1, std::max(y0, y1));
  // A rectangle wholly off the map gives a captured block with no tiles.
  if (left > right || top > bottom) return block;
  block.cols = right - left + 1;
  block.rows = bottom - top + 1;
  // Rows and cells the grid lacks are read as 0, so each cut is a full rows x cols rectangle.
  auto cut = [&](int l) {
    std::vector<std::vector<int>> rows;
    for (int y = top; y <= bottom; ++y) {
      std::vector<int> row(size_t(block.cols), 0);
      if (size_t(l) < grid.layers.size() && size_t(y) < grid.layers[size_t(l)].size()) {
        const std::vector<int>& cells = grid.layers[size_t(l)][size_t(y)];
        for (int x = left; x <= right; ++x)
          if (size_t(x) < cells.size()) row[size_t(x - left)] = cells[size_t(x)];
      }
      rows.push_back(std::move(row));
    }
    return rows;
  };
  if (layer) {
    block.tiles = cut(*layer);
  } else {
    for (int l = 0; l < kMaxLayers; ++l) block.layerTiles.push_back(cut(l));
    block.tiles = block.layerTiles[0];
  }
  block.tileId = block.tiles[0][0];
  return block;
}

// Stamps each captured layer on the grid's layer of the same index and joins the changed
// rectangles. A layer the grid lacks changes nothing, and neither does a block without
// `layerTiles`.
CellRect stampLayers(LayerGrid& grid, int x, int y, const PaletteSelection& block, ShapeRules rules,
                     bool reshape) {
  CellRect changed;
  for (size_t l = 0; l < block.layerTiles.size() && l < size_t(kMaxLayers); ++l) {
    // A copy with a single layer's tiles, so that stampBlock can treat it as an ordinary block.
    PaletteSelection one = block;
    one.layerTiles.clear();
    one.tiles = block.layerTiles[l];
    // An empty cell of a captured layer is part of the stamp, not a hole.
    one.tileId = 0;
    LayerView view = layerOf(grid, int(l), rules);
    view.reshape = reshape;
    changed = changed.united(stampBlock(view, x, y, one));
  }
  return changed;
}

namespace {
constexpr const char* kStampHeader = "tavrel-tiles 1";
}

// A block of one row holding 384 and 0 becomes the line "tavrel-tiles 1 2 1 1" and then "0180
// 0000": 2 columns, 1 row, 1 layer.
std::string stampToText(const PaletteSelection& block) {
  // One line of sizes, then each layer's rows of hexadecimal IDs.
  const auto& layers = block.layerTiles;
  const size_t count = layers.empty() ? 1 : layers.size();
  std::string text = std::string(kStampHeader) + " " + std::to_string(block.cols) + " " +
                     std::to_string(block.rows) + " " + std::to_string(count) + "\n";
  char cell[8];
  for (size_t l = 0; l < count; ++l) {
    const auto& rows = layers.empty() ? block.tiles : layers[l];
    for (int r = 0; r < block.rows; ++r) {
      for (int c = 0; c < block.cols; ++c) {
        const int id =
            size_t(r) < rows.size() && size_t(c) < rows[size_t(r)].size() ? rows[size_t(r)][size_t(c)] : 0;
        // Only the low 16 bits are written, so a cell takes four digits, and with its space and
        // the closing null it fits the buffer.
        std::snprintf(cell, sizeof cell, c ? " %04x" : "%04x", unsigned(id) & 0xFFFFu);
        text += cell;
      }
      text += '\n';
    }
  }
  return text;
}

// Reads what stampToText writes and gives nothing when the header, the sizes or the number of
// lines do not fit. Lines beyond those the sizes call for are ignored.
std::optional<PaletteSelection> stampFromText(std::string_view text) {
  std::vector<std::string_view> lines;
  // A line break at the very end adds no empty line, as nothing is left of the text after it.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  if (lines.empty()) return std::nullopt;
  const std::string_view header = kStampHeader;
  if (lines[0].substr(0, header.size()) != header) return std::nullopt;
  int cols = 0, rows = 0, layers = 0;
  // sscanf needs a terminated string, which a view does not promise, hence the copy.
  if (std::sscanf(std::string(lines[0].substr(header.size())).c_str(), "%d %d %d", &cols, &rows, &layers) !=
      3)
    return std::nullopt;
  // Bounded before the sizes are multiplied or used to allocate. A stamp has either one layer or
  // all of them.
  if (cols < 1 || rows < 1 || cols > kMaxMapSide || rows > kMaxMapSide ||
      (layers != 1 && layers != kMaxLayers))
    return std::nullopt;
  if (lines.size() < size_t(1 + layers * rows)) return std::nullopt;
  PaletteSelection block;
  block.captured = true;
  block.cols = cols;
  block.rows = rows;
  size_t line = 1;
  for (int l = 0; l < layers; ++l) {
    std::vector<std::vector<int>> cells(size_t(rows), std::vector<int>(size_t(cols), 0));
    for (auto& row : cells) decodeLayerRow(lines[line++], row);
    if (layers == 1)
      block.tiles = std::move(cells);
    else
      block.layerTiles.push_back(std::move(cells));
  }
  // As in captureBlock, the first layer also serves as the plain tiles.
  if (!block.layerTiles.empty()) block.tiles = block.layerTiles[0];
  block.tileId = block.tiles[0][0];
  return block;
}

// Returns a single cell, or nothing when that quarter already was as asked.
CellRect setShadow(const LayerView& layer, int x, int y, int quarter, bool shadowed) {
  if (!usable(layer) || x < 0 || y < 0 || x >= layer.width || y >= layer.height) return {};
  int& cell = cellOf(layer, x, y);
  const int next = withShadowQuarter(cell, quarter, shadowed);
  if (next == cell) return {};
  cell = next;
  return {x, y, 1, 1};
}

// A rectangle of one cell; a place off the map leaves an empty range there, so nothing is written.
CellRect setRegion(const LayerView& layer, int x, int y, int region) {
  return fillRegion(layer, x, y, x, y, region);
}

// The corners may come in any order, and a region out of range is brought to the nearest valid
// one.
CellRect fillRegion(const LayerView& layer, int x0, int y0, int x1, int y1, int region) {
  if (!usable(layer)) return {};
  const int left = std::max(0, std::min(x0, x1)), right = std::min(layer.width - 1, std::max(x0, x1));
  const int top = std::max(0, std::min(y0, y1)), bottom = std::min(layer.height - 1, std::max(y0, y1));
  region = std::clamp(region, 0, kMaxRegion);
  Bounds changed;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      int& cell = cellOf(layer, x, y);
      // Worked out from the old value, because the same cell also holds the shadows.
      const int next = withRegion(cell, region);
      if (next == cell) continue;
      cell = next;
      changed.add(x, y);
    }
  return changed.rect();
}

}  // namespace tavrel::ui::maps
