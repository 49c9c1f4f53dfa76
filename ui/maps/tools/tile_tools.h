#pragma once
// The tile tools of the canvas: pencil, rectangle, bucket fill and eraser.
// Each paints the active layer of the canvas's layers with the palette's
// selection; the right button erases with any of them. A stroke begun with
// Shift held writes the palette's exact IDs and reshapes no autotile. The layer changes
// live while the button is held, and the whole stroke becomes one history
// step on release (MapCanvas::commitStroke with everything it changed).
// A stroke cancelled half-way (another tool, another mode, another map) puts
// back the cells it had painted, so the canvas never shows an edit the map's
// document does not hold.

#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>
#include <vector>

#include "ui/maps/model/map_tools.h"
#include "ui/maps/tools/canvas_tool.h"

namespace tavrel::ui::maps {

// Where the tile tools take what they paint with: the palette's selection
// as it stands when a stroke starts.
struct TileBrush {
  std::function<PaletteSelection()> selection;
  std::function<int()> region;  // the region id the region pen paints (1-63)
  // A capture of map cells becomes the palette's selection through this.
  std::function<void(const PaletteSelection&)> capture;
  // The user's choice: the right button captures instead of erasing.
  std::function<bool()> rightButtonCaptures;
};

// Shadow and Region work on VX Ace's shadow and region layer; Pick captures.
enum class TileTool { Pencil, Rectangle, Fill, Eraser, Shadow, Region, Pick };
inline constexpr int kTileToolCount = 7;

class PaintTool : public CanvasTool {
 public:
  PaintTool(MapCanvas* canvas, const TileBrush* brush) : CanvasTool(canvas), brush_(brush) {}

  void press(const PointerEvent& e) override;
  void move(const PointerEvent& e) override;
  void release(const PointerEvent& e) override;
  void cancel() override;
  bool stroking() const { return button_ != Qt::NoButton; }
  bool capturing() const { return captureStart_.has_value(); }

 protected:
  // The stroke's first cell, each further cell the pointer reaches over the
  // map, and the cell it ends on; each returns what it changed.
  virtual CellRect begin(QPoint cell);
  virtual CellRect drag(QPoint cell);
  virtual CellRect end(QPoint cell);

  LayerView layer();
  // The layer a stroke paints, given the canvas's active one.
  virtual int strokeLayer(int activeLayer) const { return activeLayer; }
  // The palette's selection, as it was when the stroke started.
  const PaletteSelection& selection() const { return selection_; }
  const TileBrush* brush() const { return brush_; }
  bool erasing() const { return button_ == Qt::RightButton; }
  // Whether a press of `e` starts a capture rather than a stroke: the right
  // button with Alt (or always, as the user chose).
  virtual bool capturesWith(const PointerEvent& e) const;
  ShapeRules rules() const { return rules_; }
  bool exact() const { return exact_; }
  // The cells a step of the stroke changed, shown at once.
  void changed(const CellRect& cells);

 private:
  void finish();

  const TileBrush* brush_;
  Qt::MouseButton button_ = Qt::NoButton;
  int layer_ = 0;
  ShapeRules rules_ = ShapeRules::VxAce;  // as the map's engine and tileset say, read at the press
  bool exact_ = false;                    // Shift held at the press: the exact IDs, nothing reshaped
  PaletteSelection selection_;
  std::optional<QPoint> last_;
  QRect changed_;
  std::vector<LayerRows> before_;  // by layer: those the stroke may write, as it found them
  std::optional<QPoint> captureStart_;
  Qt::MouseButton captureButton_ = Qt::NoButton;
};

class PencilTool : public PaintTool {
 public:
  using PaintTool::PaintTool;
  // A stamp of every layer (a capture with Shift) writes them all.

 protected:
  CellRect begin(QPoint cell) override { return drag(cell); }
  CellRect drag(QPoint cell) override;
};

class RectangleTool : public PaintTool {
 public:
  using PaintTool::PaintTool;
  void cancel() override;

 protected:
  // The rectangle shows while dragging and is painted (or, with the right
  // button, erased) on release.
  CellRect begin(QPoint cell) override;
  CellRect drag(QPoint) override { return {}; }
  CellRect end(QPoint cell) override;

 private:
  std::optional<QPoint> start_;
};

class FillTool : public PaintTool {
 public:
  using PaintTool::PaintTool;

 protected:
  // Fills on the press; the right button erases as it moves.
  CellRect begin(QPoint cell) override;
  CellRect drag(QPoint cell) override;
};

class EraserTool : public PaintTool {
 public:
  using PaintTool::PaintTool;
};

// The shadow pen: a press toggles the shadow of the quarter under the
// pointer, and the stroke gives every quarter it passes that same state.
class ShadowTool : public PaintTool {
 public:
  using PaintTool::PaintTool;
  void press(const PointerEvent& e) override;
  void move(const PointerEvent& e) override;

 protected:
  int strokeLayer(int) const override { return kShadowLayer; }
  CellRect begin(QPoint) override { return {}; }
  CellRect drag(QPoint) override { return {}; }

 private:
  CellRect apply(const PointerEvent& e);
  bool shadowed_ = false;
  std::optional<std::pair<QPoint, int>> lastQuarter_;
};

// The pick tool: either button drags a rectangle whose cells become the
// palette's selection as a stamp (of the active layer; of every layer with
// Shift held at the release).
class PickTool : public PaintTool {
 public:
  using PaintTool::PaintTool;

 protected:
  bool capturesWith(const PointerEvent&) const override { return true; }
};

// The region pen: paints the brush's region id over the cells it passes;
// the right button clears them.
class RegionTool : public PaintTool {
 public:
  using PaintTool::PaintTool;

 protected:
  int strokeLayer(int) const override { return kShadowLayer; }
  CellRect begin(QPoint cell) override { return drag(cell); }
  CellRect drag(QPoint cell) override;
};

}  // namespace tavrel::ui::maps
