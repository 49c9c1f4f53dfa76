#include "ui/maps/tools/tile_tools.h"

#include <algorithm>
#include <cstdlib>

#include "ui/maps/map_canvas.h"

namespace tavrel::ui::maps {

namespace {

// Each point of the straight line from `from` (left out) to `to`, in order,
// one a column or a row, as a drag that fast would have passed them.
template <typename Visit>
void alongLine(QPoint from, QPoint to, Visit visit) {
  const int dx = std::abs(to.x() - from.x()), dy = -std::abs(to.y() - from.y());
  const int sx = from.x() < to.x() ? 1 : -1, sy = from.y() < to.y() ? 1 : -1;
  int x = from.x(), y = from.y(), err = dx + dy;
  while (x != to.x() || y != to.y()) {
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
    visit(QPoint(x, y));
  }
}

}  // namespace

LayerView PaintTool::layer() {
  LayerView view = layerOf(canvas()->layers(), layer_, rules_);
  view.reshape = !exact_;
  return view;
}

bool PaintTool::capturesWith(const PointerEvent& e) const {
  if (e.button != Qt::RightButton) return false;
  return e.modifiers.testFlag(Qt::AltModifier) ||
         (brush_->rightButtonCaptures && brush_->rightButtonCaptures());
}

void PaintTool::press(const PointerEvent& e) {
  if (stroking() || capturing() || (e.button != Qt::LeftButton && e.button != Qt::RightButton)) return;
  if (capturesWith(e)) {
    captureStart_ = e.cell;
    captureButton_ = e.button;
    canvas()->state().rectangleStart = e.cell;
    canvas()->stateChanged();
    return;
  }
  button_ = e.button;
  layer_ = strokeLayer(canvas()->state().activeLayer);
  selection_ = brush_->selection ? brush_->selection() : PaletteSelection{};
  exact_ = e.modifiers.testFlag(Qt::ShiftModifier);
  rules_ = shapeRulesFor(canvas()->renderer().engine(), canvas()->renderer().tileset());
  changed_ = QRect();
  // What a cancel puts back: the stroke's layer, or every tile layer for a
  // stamp of them all.
  LayerGrid& grid = canvas()->layers();
  before_.assign(grid.layers.size(), LayerRows());
  const bool allLayers = !erasing() && !selection_.layerTiles.empty() && layer_ < kMaxLayers;
  for (size_t l = 0; l < grid.layers.size(); ++l)
    if (int(l) == layer_ || (allLayers && l < size_t(kMaxLayers))) before_[l] = grid.layers[l];
  canvas()->state().rightButtonDrag = erasing();
  canvas()->state().paletteSelection = QSize(std::max(1, selection_.cols), std::max(1, selection_.rows));
  canvas()->stateChanged();
  last_ = e.cell;
  changed(begin(e.cell));
}

void PaintTool::move(const PointerEvent& e) {
  if (!stroking()) return;
  // Outside the map the stroke waits; it goes on where the pointer comes back,
  // without a line across.
  if (!e.onMap) {
    last_.reset();
    return;
  }
  if (e.cell == last_) return;
  // A fast drag arrives as far-apart positions: the cells between them are
  // painted too (a line from the last one), so the stroke has no gaps.
  CellRect cells;
  if (!last_) {
    cells = drag(e.cell);
  } else {
    alongLine(*last_, e.cell, [&](QPoint cell) { cells = cells.united(drag(cell)); });
  }
  last_ = e.cell;
  changed(cells);
}

void PaintTool::release(const PointerEvent& e) {
  if (capturing() && e.button == captureButton_) {
    const QPoint start = *captureStart_;
    captureStart_.reset();
    canvas()->state().rectangleStart.reset();
    canvas()->stateChanged();
    const bool all = e.modifiers.testFlag(Qt::ShiftModifier);
    PaletteSelection block = captureBlock(
        canvas()->layers(), all ? std::nullopt : std::optional<int>(canvas()->state().activeLayer), start.x(),
        start.y(), e.cell.x(), e.cell.y());
    if (!block.tiles.empty() && brush_->capture) brush_->capture(block);
    return;
  }
  if (!stroking() || e.button != button_) return;
  changed(end(e.cell));
  finish();
}

void PaintTool::cancel() {
  if (capturing()) {
    captureStart_.reset();
    canvas()->state().rectangleStart.reset();
    canvas()->stateChanged();
  }
  if (!stroking()) return;
  LayerGrid& grid = canvas()->layers();
  if (!changed_.isEmpty() && grid.layers.size() == before_.size()) {
    for (size_t l = 0; l < before_.size(); ++l) {
      LayerRows& rows = grid.layers[l];
      if (before_[l].size() != rows.size()) continue;
      for (int y = changed_.top(); y <= changed_.bottom(); ++y)
        rows[size_t(y)] = std::move(before_[l][size_t(y)]);
    }
    canvas()->cellsChanged(changed_);
  }
  changed_ = QRect();
  finish();
}

void PaintTool::finish() {
  const QRect cells = changed_;
  button_ = Qt::NoButton;
  last_.reset();
  changed_ = QRect();
  before_.clear();
  canvas()->state().rightButtonDrag = false;
  canvas()->stateChanged();
  // The tool is idle before the step is made: making it may show the map anew.
  if (!cells.isEmpty()) canvas()->commitStroke(cells);
}

// Grows the bounding box that cancel() and the commit rely on, so a tool must report every cell it
// edits. Single cells at 2,2 and 5,3 give a box at 2,2 of 4 by 2.
void PaintTool::changed(const CellRect& cells) {
  if (cells.empty()) return;
  const QRect rect(cells.x, cells.y, cells.width, cells.height);
  changed_ = changed_.isEmpty() ? rect : changed_.united(rect);
  canvas()->liveEdit(rect);
}

CellRect PaintTool::begin(QPoint cell) {
  return drag(cell);
}

CellRect PaintTool::drag(QPoint cell) {
  return eraseCell(layer(), cell.x(), cell.y());
}

CellRect PaintTool::end(QPoint) {
  return {};
}

CellRect PencilTool::drag(QPoint cell) {
  if (erasing()) return PaintTool::drag(cell);
  if (!selection().layerTiles.empty())
    return stampLayers(canvas()->layers(), cell.x(), cell.y(), selection(), rules(), !exact());
  return stampBlock(layer(), cell.x(), cell.y(), selection());
}

// Only marks the corner; the cells are filled in end().
CellRect RectangleTool::begin(QPoint cell) {
  start_ = cell;
  canvas()->state().rectangleStart = cell;
  canvas()->stateChanged();
  return {};
}

CellRect RectangleTool::end(QPoint cell) {
  if (!start_) return {};
  const QPoint start = *start_;
  start_.reset();
  canvas()->state().rectangleStart.reset();
  return fillRectangle(layer(), start.x(), start.y(), cell.x(), cell.y(), selection(), erasing());
}

void RectangleTool::cancel() {
  start_.reset();
  canvas()->state().rectangleStart.reset();
  PaintTool::cancel();
}

// The fill happens once, at the press, and uses just the selection's tileId. Erasing instead goes
// cell by cell and continues through drag().
CellRect FillTool::begin(QPoint cell) {
  if (erasing()) return PaintTool::drag(cell);
  return floodFill(layer(), cell.x(), cell.y(), selection().tileId);
}

CellRect FillTool::drag(QPoint cell) {
  return erasing() ? PaintTool::drag(cell) : CellRect{};
}

void ShadowTool::press(const PointerEvent& e) {
  if (stroking() || !e.onMap) return;
  const LayerGrid& grid = canvas()->layers();
  const size_t x = size_t(e.cell.x()), y = size_t(e.cell.y());
  if (grid.layers.size() <= size_t(kShadowLayer) || y >= grid.layers[kShadowLayer].size() ||
      x >= grid.layers[kShadowLayer][y].size())
    return;  // a map without the layer (not VX Ace) has no shadows to draw
  // The right button always clears; the left one turns the quarter over.
  const int bits = shadowBits(grid.layers[kShadowLayer][y][x]);
  shadowed_ = e.button == Qt::LeftButton && !(bits & (1 << e.quarter));
  lastQuarter_.reset();
  PaintTool::press(e);
  if (stroking()) changed(apply(e));
}

void ShadowTool::move(const PointerEvent& e) {
  if (!stroking()) return;
  if (!e.onMap) {
    lastQuarter_.reset();  // back on the map, the stroke goes on from there
    return;
  }
  if (!lastQuarter_) return changed(apply(e));
  // A fast drag arrives as far-apart positions: every quarter on the line
  // from the last one gets the stroke's state too (quarters are a grid of
  // twice the cells' resolution).
  const auto [lastCell, lastQ] = *lastQuarter_;
  const QPoint from(lastCell.x() * 2 + (lastQ & 1), lastCell.y() * 2 + (lastQ >> 1));
  const QPoint to(e.cell.x() * 2 + (e.quarter & 1), e.cell.y() * 2 + (e.quarter >> 1));
  CellRect cells;
  alongLine(from, to, [&](QPoint q) {
    PointerEvent step = e;
    step.cell = QPoint(q.x() / 2, q.y() / 2);
    step.quarter = (q.y() % 2) * 2 + q.x() % 2;
    cells = cells.united(apply(step));
  });
  changed(cells);
}

CellRect ShadowTool::apply(const PointerEvent& e) {
  const std::pair<QPoint, int> at{e.cell, e.quarter};
  if (lastQuarter_ == at) return {};
  lastQuarter_ = at;
  return setShadow(layer(), e.cell.x(), e.cell.y(), e.quarter, shadowed_);
}

CellRect RegionTool::drag(QPoint cell) {
  const int region = erasing() || !brush() || !brush()->region ? 0 : brush()->region();
  return setRegion(layer(), cell.x(), cell.y(), region);
}

}  // namespace tavrel::ui::maps
