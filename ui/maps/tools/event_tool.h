#pragma once
// The canvas's tool in event mode: a press picks an event (cycling through a
// stack) or starts a marquee; dragging moves the selected events, swapping
// with or stacking onto another; a double-click on an empty cell makes a new
// event; the right button opens the event menu. The maps view does every
// change; the tool only reads its events and selection.

#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "ui/maps/model/map_events.h"
#include "ui/maps/tools/canvas_tool.h"

namespace tavrel::ui {
class MapsView;
}

namespace tavrel::ui::maps {

class EventTool : public QObject, public CanvasTool {
  Q_OBJECT
 public:
  // A double-click this soon after a drag ended belongs to the drag.
  static constexpr qint64 kDoubleClickQuietMs = 250;

  EventTool(MapCanvas* canvas, MapsView* view);
  ~EventTool() override;

  void press(const PointerEvent& e) override;
  void move(const PointerEvent& e) override;
  void release(const PointerEvent& e) override;
  void doubleClick(const PointerEvent& e) override;
  void cancel() override;
  Qt::CursorShape cursor() const override;

  // The open event menu (null when none).
  QMenu* menu() const { return menu_; }
  bool dragging() const { return drag_.has_value(); }
  bool selectingArea() const { return marquee_.has_value(); }

 private:
  struct Dragged {
    std::string key;
    Cell start;
  };
  struct Drag {
    std::string leader;
    Cell start;
    std::vector<Dragged> events;
    Cell offset;
    bool moved = false;
    bool reduce = false;  // a release without moving leaves the leader alone selected
  };
  struct Marquee {
    Cell start, current;
    bool additive = false;
  };

  const Json& events() const;  // the plain events, or none while they are hidden
  void showMenu(const PointerEvent& e, const std::string& forcedTarget = {});
  void closeMenu();
  void updateDrag(Cell cell, bool shift);
  void updateHover(const PointerEvent& e);
  void refresh();

  MapsView* view_;
  std::optional<Drag> drag_;
  std::optional<Marquee> marquee_;
  QElapsedTimer sinceDrag_;
  QPointer<QMenu> menu_;
};

}  // namespace tavrel::ui::maps
