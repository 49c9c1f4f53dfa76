#pragma once
// A pointer tool of the map canvas: the canvas hands it the presses, moves
// and releases over the map (panning and wheel zoom it keeps for itself) and
// asks it for the cursor. A tool edits through the canvas: the layers, the
// shared canvas state, and the signals the maps view listens to.

#include <QPoint>
#include <Qt>

namespace tavrel::ui::maps {

class MapCanvas;

struct PointerEvent {
  QPoint cell;         // the cell under the pointer, clamped into the map
  bool onMap = false;  // the pointer is over the map itself (not clamped)
  int quarter = 0;     // of the cell: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  Qt::MouseButton button = Qt::NoButton;  // the button pressed or released
  Qt::MouseButtons buttons;               // the buttons held
  Qt::KeyboardModifiers modifiers;
  QPoint viewportPos;  // in the canvas's viewport
  QPoint globalPos;
};

class CanvasTool {
 public:
  explicit CanvasTool(MapCanvas* canvas) : canvas_(canvas) {}
  virtual ~CanvasTool() = default;
  CanvasTool(const CanvasTool&) = delete;
  CanvasTool& operator=(const CanvasTool&) = delete;

  virtual void press(const PointerEvent&) {}
  // Pointer moves while a button is held or not (hover).
  virtual void move(const PointerEvent&) {}
  // Also delivered when the button is let go outside the canvas.
  virtual void release(const PointerEvent&) {}
  virtual void doubleClick(const PointerEvent&) {}
  // Escape, a mode or tool change, the map closing: drop whatever is under way
  // without changes.
  virtual void cancel() {}
  // The cursor over the map while nothing else (panning) decides it.
  virtual Qt::CursorShape cursor() const { return Qt::CrossCursor; }

 protected:
  MapCanvas* canvas() const { return canvas_; }

 private:
  MapCanvas* canvas_;
};

}  // namespace tavrel::ui::maps
