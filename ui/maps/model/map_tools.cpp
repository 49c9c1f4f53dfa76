#include "ui/maps/model/map_tools.h"

#include <algorithm>
#include <cstdint>

namespace tavrel::ui::maps {

namespace {

// Grows to hold every cell it is told about.
struct Bounds {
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
  CellRect rect() const {
    if (right < left) return {};
    return {left, top, right - left + 1, bottom - top + 1};
  }
};

// The layer has the rows and columns it claims; a tool touches nothing else.
bool usable(const LayerView& layer) {
  if (!layer.rows || layer.width <= 0 || layer.height <= 0) return false;
  if (layer.rows->size() < static_cast<size_t>(layer.height)) return false;
  for (int y = 0; y < layer.height; ++y)
    if ((*layer.rows)[static_cast<size_t>(y)].size() < static_cast<size_t>(layer.width)) return false;
  return true;
}

int& cellOf(const LayerView& layer, int x, int y) {
  return (*layer.rows)[static_cast<size_t>(y)][static_cast<size_t>(x)];
}

// The cells of a rectangle as they were before a tool wrote them: what
// differs afterwards is what the tool changed (a cell written and then
// reshaped back to what it held is not a change).
class Before {
 public:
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
    if (!layer_.reshape) return;
    for (int y = y0_; y <= y1_; ++y)
      for (int x = x0_; x <= x1_; ++x)
        autotileShapeAt(*layer_.rows, x, y, layer_.width, layer_.height, layer_.rules);
  }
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

CellRect CellRect::united(const CellRect& other) const {
  if (other.empty()) return *this;
  if (empty()) return other;
  const int left = std::min(x, other.x), top = std::min(y, other.y);
  const int right = std::max(x + width, other.x + other.width);
  const int bottom = std::max(y + height, other.y + other.height);
  return {left, top, right - left, bottom - top};
}

LayerView layerOf(LayerGrid& grid, int layer, ShapeRules rules) {
  LayerView view;
  view.width = grid.width;
  view.height = grid.height;
  view.rules = rules;
  if (layer >= 0 && static_cast<size_t>(layer) < grid.layers.size())
    view.rows = &grid.layers[static_cast<size_t>(layer)];
  return view;
}

int blockTile(const PaletteSelection& block, int row, int col) {
  const int rows = std::max(1, block.rows), cols = std::max(1, block.cols);
  const size_t r = static_cast<size_t>((row % rows + rows) % rows);
  const size_t c = static_cast<size_t>((col % cols + cols) % cols);
  if (r < block.tiles.size() && c < block.tiles[r].size()) return block.tiles[r][c];
  return block.tileId;
}

CellRect stampBlock(const LayerView& layer, int x, int y, const PaletteSelection& block) {
  if (!usable(layer)) return {};
  const int64_t rows = std::max(1, block.rows), cols = std::max(1, block.cols);
  // Only the part of the block over the map is visited, however large the block.
  const int64_t top = std::max<int64_t>(0, y), bottom = std::min<int64_t>(layer.height - 1, y + rows - 1);
  const int64_t left = std::max<int64_t>(0, x), right = std::min<int64_t>(layer.width - 1, x + cols - 1);
  if (top > bottom || left > right) return {};
  const Before before(layer, left - 1, top - 1, right + 1, bottom + 1);
  for (int64_t cy = top; cy <= bottom; ++cy)
    for (int64_t cx = left; cx <= right; ++cx)
      cellOf(layer, int(cx), int(cy)) = blockTile(block, int(cy - y), int(cx - x));
  before.refresh();
  return before.changed();
}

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
  for (int64_t cy = y; cy <= bottom; ++cy)
    for (int64_t cx = x; cx <= right; ++cx)
      cellOf(layer, int(cx), int(cy)) = erase ? 0 : blockTile(block, int(cy - top), int(cx - left));
  before.refresh();
  return before.changed();
}

CellRect floodFill(const LayerView& layer, int x, int y, int tileId) {
  if (!usable(layer) || x < 0 || y < 0 || x >= layer.width || y >= layer.height) return {};
  const int from = cellOf(layer, x, y);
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
  if (!layer.reshape) {
    Bounds bounds;
    for (const int at : filled) bounds.add(at % w, at / w);
    return bounds.rect();
  }
  // Only the filled cells and those touching them can take another shape.
  enum : uint8_t { kUntouched, kFilled, kDone };
  std::vector<uint8_t> state(static_cast<size_t>(w) * static_cast<size_t>(h), kUntouched);
  for (const int at : filled) state[static_cast<size_t>(at)] = kFilled;
  Bounds changed;
  for (const int at : filled) {
    const int cx = at % w, cy = at / w;
    for (int ny = std::max(0, cy - 1); ny <= std::min(h - 1, cy + 1); ++ny)
      for (int nx = std::max(0, cx - 1); nx <= std::min(w - 1, cx + 1); ++nx) {
        uint8_t& s = state[static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx)];
        if (s == kDone) continue;
        const bool border = s == kUntouched;
        s = kDone;
        // A border cell still holds what it held: any reshaping is a change.
        if (autotileShapeAt(*layer.rows, nx, ny, w, h, layer.rules) && border) changed.add(nx, ny);
      }
  }
  for (const int at : filled)
    if (cellOf(layer, at % w, at / w) != from) changed.add(at % w, at / w);
  return changed.rect();
}

CellRect eraseCell(const LayerView& layer, int x, int y) {
  if (!usable(layer) || x < 0 || y < 0 || x >= layer.width || y >= layer.height) return {};
  const Before before(layer, int64_t(x) - 1, int64_t(y) - 1, int64_t(x) + 1, int64_t(y) + 1);
  cellOf(layer, x, y) = 0;
  before.refresh();
  return before.changed();
}

CellRect setShadow(const LayerView& layer, int x, int y, int quarter, bool shadowed) {
  if (!usable(layer) || x < 0 || y < 0 || x >= layer.width || y >= layer.height) return {};
  int& cell = cellOf(layer, x, y);
  const int next = withShadowQuarter(cell, quarter, shadowed);
  if (next == cell) return {};
  cell = next;
  return {x, y, 1, 1};
}

CellRect setRegion(const LayerView& layer, int x, int y, int region) {
  return fillRegion(layer, x, y, x, y, region);
}

CellRect fillRegion(const LayerView& layer, int x0, int y0, int x1, int y1, int region) {
  if (!usable(layer)) return {};
  const int left = std::max(0, std::min(x0, x1)), right = std::min(layer.width - 1, std::max(x0, x1));
  const int top = std::max(0, std::min(y0, y1)), bottom = std::min(layer.height - 1, std::max(y0, y1));
  region = std::clamp(region, 0, kMaxRegion);
  Bounds changed;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      int& cell = cellOf(layer, x, y);
      const int next = withRegion(cell, region);
      if (next == cell) continue;
      cell = next;
      changed.add(x, y);
    }
  return changed.rect();
}

}  // namespace tavrel::ui::maps
