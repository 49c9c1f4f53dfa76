/*
 * Handles the pointer over the map's events: selecting, dragging, framing with a marquee, opening
 * or creating by double-click, and the context menu. A left press starts either a drag or a
 * marquee, move() updates it and copies it into the canvas state, and release() hands the result
 * to the maps view. Until then only the selection has changed, so cancel() merely drops the
 * pending state. The tool edits no event itself; every change goes through view_. Handlers that
 * alter the shared state finish with refresh(), which updates the cursor and notifies the canvas.
 */
#include "ui/maps/tools/event_tool.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>

#include "ui/maps/event_clipboard.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/event_templates.h"
#include "ui/maps/quick_event_dialog.h"
#include "ui/shell/i18n.h"

namespace tavrel::ui::maps {

namespace {

// The menu keeps this much of itself inside the window.
constexpr int kMenuRoomX = 230;
constexpr int kMenuRoomY = 240;

// Static, so that events() can return a reference that stays valid after the call.
const Json& noEvents() {
  static const Json none = Json::object();
  return none;
}

QString keyText(const std::string& key) {
  return QString::fromStdString(key);
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

EventTool::EventTool(MapCanvas* canvas, MapsView* view) : QObject(view), CanvasTool(canvas), view_(view) {}

// The menu is a child of the canvas and not of the tool, so it would otherwise outlive it.
EventTool::~EventTool() {
  if (menu_) delete menu_.data();
}

// While the events are hidden, every hit test works on an empty set, so hidden events can be
// neither picked nor dragged.
const Json& EventTool::events() const {
  return canvas()->toggles().events ? view_->shownEvents() : noEvents();
}

void EventTool::press(const PointerEvent& e) {
  closeMenu();
  if (e.button == Qt::RightButton) {
    // A right press in the middle of a drag or marquee is ignored, leaving the gesture to go on.
    if (!drag_ && !marquee_) showMenu(e);
    return;
  }
  if (e.button != Qt::LeftButton) return;
  const Json& all = events();
  const Cell cell{e.cell.x(), e.cell.y()};
  const bool shift = e.modifiers & Qt::ShiftModifier;
  const bool toggle = shift || (e.modifiers & (Qt::ControlModifier | Qt::MetaModifier));
  std::vector<std::string> selection = view_->selectedEvents();
  const std::string pick = pickAt(all, cell, selection, shift);
  if (pick.empty()) {
    // A press on an empty cell begins a marquee of that one cell. Released without moving, it
    // replaces the selection with what the cell holds, so a plain click on empty ground clears it;
    // with a modifier the old selection stays.
    marquee_ = Marquee{cell, cell, toggle};
    canvas()->state().marquee = std::pair{e.cell, e.cell};
    refresh();
    return;
  }
  bool reduce = false;
  auto at = std::find(selection.begin(), selection.end(), pick);
  // With 1, 2 and 3 selected, a modified press on 2 leaves 1 and 3, and one on 4 gives 4, 1, 2, 3.
  // A plain press on 2 gives 2, 1, 3 and sets reduce, so the whole group can be dragged, while a
  // plain press on 4 selects 4 alone.
  if (toggle && at != selection.end()) {
    selection.erase(at);
  } else if (toggle || (at != selection.end() && selection.size() > 1)) {
    // Selected now (or still): the pick leads.
    if (at != selection.end()) selection.erase(at);
    selection.insert(selection.begin(), pick);
    reduce = !toggle;
  } else {
    selection = {pick};
  }
  view_->setSelectedEvents(selection);
  // A pick that was just toggled off must not start a drag.
  if (!contains(view_->selectedEvents(), pick)) {
    refresh();
    return;
  }
  Drag drag;
  drag.leader = pick;
  drag.start = cell;
  drag.reduce = reduce;
  // Start positions are kept because every later offset is measured from them. updateDrag() takes
  // the front of this list, so it must not be empty.
  for (const std::string& key : view_->selectedEvents())
    if (auto box = eventBox(all, key)) drag.events.push_back({key, {box->x, box->y}});
  drag_ = std::move(drag);
  refresh();
}

void EventTool::updateDrag(Cell cell, bool shift) {
  Drag& d = *drag_;
  std::vector<std::string> keys;
  for (const Dragged& item : d.events) keys.push_back(item.key);
  const maps::LayerGrid& grid = canvas()->layers();
  // Worked out from the press each time instead of added up, and limited so that the group stays
  // in the grid. For an event pressed at (3, 4), a pointer at (5, 4) gives the offset (2, 0).
  d.offset = clampDelta(events(), keys, {cell.x - d.start.x, cell.y - d.start.y}, grid.width, grid.height);
  const bool moved = d.offset.x != 0 || d.offset.y != 0;
  d.moved = d.moved || moved;
  CanvasState::Drag shown;
  shown.keys = keys;
  shown.offset = QPoint(d.offset.x, d.offset.y);
  shown.moved = moved;
  shown.stack = shift;
  const Dragged& first = d.events.front();
  const Cell to{first.start.x + d.offset.x, first.start.y + d.offset.y};
  QString message;
  // Only a single event can swap or stack with the one at its destination; a group has no target.
  // Back at the start the message stays empty, which clears the one shown before.
  if (moved && d.events.size() == 1) {
    shown.target = otherEventAt(events(), to, first.key);
    if (!shown.target.empty()) {
      message = ui::tr(shift ? "mapEvents.stackMessage" : "mapEvents.swapMessage",
                       {{"id", keyText(first.key)}, {"targetId", keyText(shown.target)}});
    } else {
      message = ui::tr("mapEvents.moveOne", {{"id", keyText(first.key)}, {"x", to.x}, {"y", to.y}});
    }
  } else if (moved) {
    message = ui::tr("mapEvents.moveMany",
                     {{"count", static_cast<int>(d.events.size())}, {"x", to.x}, {"y", to.y}});
  }
  canvas()->state().drag = std::move(shown);
  view_->setMoveMessage(message);
}

void EventTool::move(const PointerEvent& e) {
  // Runs before refresh(), because the cursor chosen there depends on the hovered event.
  updateHover(e);
  const Cell cell{e.cell.x(), e.cell.y()};
  if (drag_ && (e.buttons & Qt::LeftButton)) {
    updateDrag(cell, e.modifiers & Qt::ShiftModifier);
  } else if (marquee_ && (e.buttons & Qt::LeftButton)) {
    marquee_->current = cell;
    canvas()->state().marquee = std::pair{QPoint(marquee_->start.x, marquee_->start.y), e.cell};
  }
  refresh();
}

void EventTool::release(const PointerEvent& e) {
  if (e.button != Qt::LeftButton) return;
  if (drag_) {
    // The drag is taken out of the tool and the canvas before the view is called, so anything the
    // view sets off finds no gesture under way.
    const Drag d = std::move(*drag_);
    drag_.reset();
    canvas()->state().drag.reset();
    view_->setMoveMessage(QString());
    // The offset is the one of the last move. A drag that returned to its start counts as a click,
    // and reduce then narrows a group to the pressed event.
    if (d.offset.x != 0 || d.offset.y != 0) {
      std::vector<MapsView::EventMove> moves;
      for (const Dragged& item : d.events)
        moves.push_back({item.key, item.start.x + d.offset.x, item.start.y + d.offset.y});
      // Shift is read at the release, so it can still be pressed or let go during the drag to
      // choose between stacking and swapping.
      const bool stack = e.modifiers & Qt::ShiftModifier;
      std::string target;
      if (moves.size() == 1) target = otherEventAt(events(), {moves[0].x, moves[0].y}, moves[0].id);
      // Started before the move, so the quiet time checked in doubleClick() runs from the release
      // itself.
      sinceDrag_.start();
      view_->moveEvents(moves, target, stack ? MapsView::MoveMode::Stack : MapsView::MoveMode::Swap);
    } else if (d.reduce) {
      view_->setSelectedEvents({d.leader});
    }
  } else if (marquee_) {
    const Marquee m = *marquee_;
    marquee_.reset();
    canvas()->state().marquee.reset();
    const std::vector<std::string> inside = eventsInRect(events(), m.start, m.current);
    view_->setSelectedEvents(m.additive ? addToSelection(view_->selectedEvents(), inside) : inside);
  }
  refresh();
}

void EventTool::doubleClick(const PointerEvent& e) {
  if (e.button != Qt::LeftButton) return;
  // Clicks that closely follow a drag must not open an editor. Before the first drag the timer is
  // invalid and the test is skipped.
  if (sinceDrag_.isValid() && sinceDrag_.elapsed() < kDoubleClickQuietMs) return;
  const std::vector<std::string> here = eventsAt(events(), {e.cell.x(), e.cell.y()});
  if (!here.empty()) {
    view_->setSelectedEvents({here.front()});
    // An instance leads to its template, whose pages it follows.
    const Json& event = events()[here.front()];
    // The conditions run from left to right, so goToTemplate() is tried only for a link whose
    // template is known. If any of them fails, the instance opens in the event editor like other
    // events.
    if (auto link = templateLinkOf(event);
        link && view_->templates().templates.count(templateId(link->mapId, link->eventId)) &&
        view_->goToTemplate(link->mapId, link->eventId))
      return;
    view_->openEventEditor(here.front());
    return;
  }
  view_->createEvent(e.cell);
}

// The events were not touched during the gesture, so clearing the preview is enough. A selection
// made by the press stays.
void EventTool::cancel() {
  drag_.reset();
  marquee_.reset();
  canvas()->state().drag.reset();
  canvas()->state().marquee.reset();
  view_->setMoveMessage(QString());
  closeMenu();
  refresh();
}

Qt::CursorShape EventTool::cursor() const {
  if (drag_) return Qt::ClosedHandCursor;
  if (marquee_) return Qt::CrossCursor;
  if (!canvas()->state().hoveredEvent.empty()) return Qt::OpenHandCursor;
  return Qt::ArrowCursor;
}

void EventTool::updateHover(const PointerEvent& e) {
  std::string hovered;
  // The cell is clamped into the map, so without this test a pointer beyond the border would hover
  // the events along the edge.
  if (e.onMap) {
    const std::vector<std::string> here = eventsAt(events(), {e.cell.x(), e.cell.y()});
    if (!here.empty()) hovered = here.front();
  }
  canvas()->state().hoveredEvent = hovered;
}

void EventTool::refresh() {
  canvas()->surface()->setCursor(cursor());
  canvas()->stateChanged();
}

void EventTool::closeMenu() {
  if (menu_) {
    menu_->close();
    // Deleted later, not at once, so that a signal the menu is still sending can finish. A second
    // deletion request from WA_DeleteOnClose does no harm.
    menu_->deleteLater();
    menu_ = nullptr;
  }
}

void EventTool::showMenu(const PointerEvent& e, const std::string& forcedTarget) {
  closeMenu();
  const Json& all = events();
  const std::vector<std::string> here = eventsAt(all, {e.cell.x(), e.cell.y()});
  std::vector<std::string> selection = view_->selectedEvents();
  std::string target = forcedTarget;
  if (target.empty() && !here.empty()) {
    // An event already selected wins over the first of the stack. With 5 and 8 on the cell and 8
    // selected, the menu is about 8 and the selection stays; with only 2 selected, it is about 5,
    // which becomes the selection.
    auto selected =
        std::find_if(here.begin(), here.end(), [&](const std::string& k) { return contains(selection, k); });
    target = selected != here.end() ? *selected : here.front();
    if (!contains(selection, target)) view_->setSelectedEvents({target});
  }
  // Read again, as the step above may have changed it; its size decides between the group entries
  // and the single ones.
  selection = view_->selectedEvents();

  auto* menu = new QMenu(canvas());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu_ = menu;
  // Copied because the actions run after this call has returned, when e may be gone. For the same
  // reason their handlers capture by value.
  const QPoint cell = e.cell;
  // The engines' editors' ready-made events, on any cell (stacked where events are).
  auto addQuickEvents = [&] {
    QMenu* quick = menu->addMenu(ui::tr("quickEvents.menu"));
    for (QuickEventKind kind :
         {QuickEventKind::Door, QuickEventKind::Treasure, QuickEventKind::Inn, QuickEventKind::Transfer})
      connect(quick->addAction(ui::tr(quickEventMenuKey(kind))), &QAction::triggered, view_,
              [view = view_, kind, cell] { view->openQuickEvent(kind, cell); });
  };
  const EventClipboard& clipboard = EventClipboard::instance();
  auto addPaste = [&] {
    const int count = static_cast<int>(clipboard.count());
    QAction* paste = menu->addAction(count == 1 ? ui::tr("mapEvents.pasteOne")
                                                : ui::tr("mapEvents.pasteMany", {{"count", count}}));
    connect(paste, &QAction::triggered, view_, [view = view_, cell] { view->pasteEvents(cell); });
  };

  if (!here.empty()) {
    if (here.size() > 1) {
      QAction* header =
          menu->addAction(ui::tr("mapEvents.stackHeader", {{"count", static_cast<int>(here.size())}}));
      header->setEnabled(false);
      // On a stacked cell each event gets a row for choosing which one the entries below are
      // about; the current target is checked.
      for (const std::string& key : here) {
        QString name;
        const Json& event = all[key];
        if (auto it = event.find("name"); it != event.end() && it->is_string())
          name = QString::fromStdString(it->get<std::string>());
        if (name.isEmpty())
          if (auto id = eventBox(all, key))
            name = QString::fromStdString(defaultEventName(std::stoll(id->key)));
        QAction* row = menu->addAction(QStringLiteral("EV%1  %2").arg(keyText(key), name));
        row->setCheckable(true);
        row->setChecked(key == target);
        row->setData(keyText(key));
        const PointerEvent at = e;
        // Choosing a row closes this menu, so the new one is opened through the event loop once
        // the click has been dealt with. The copied event puts it at the same place, and key is
        // passed as the forced target.
        connect(row, &QAction::triggered, this, [this, key, at] {
          view_->setSelectedEvents({key});
          // The menu stays, now about this event.
          QMetaObject::invokeMethod(
              this, [this, key, at] { showMenu(at, key); }, Qt::QueuedConnection);
        });
      }
      menu->addSeparator();
    }
    // With several events selected the entries act on the whole selection, wherever in it the menu
    // was opened. They pass no keys, while the single entries below pass target.
    if (selection.size() > 1) {
      const int count = static_cast<int>(selection.size());
      connect(menu->addAction(ui::tr("mapEvents.copyMany", {{"count", count}})), &QAction::triggered, view_,
              [view = view_] { view->copyEvents(); });
      connect(menu->addAction(ui::tr("mapEvents.cutMany", {{"count", count}})), &QAction::triggered, view_,
              [view = view_] { view->cutEvents(); });
      menu->addSeparator();
      connect(menu->addAction(ui::tr("mapEvents.deleteManyAction", {{"count", count}})), &QAction::triggered,
              view_, [view = view_] { view->deleteEvents({}, true); });
    } else {
      if (auto link = templateLinkOf(all[target]))
        connect(
            menu->addAction(ui::tr("mapEvents.goToTemplate", {{"mapId", QString::number(link->mapId)},
                                                              {"eventId", QString::number(link->eventId)}})),
            &QAction::triggered, view_,
            [view = view_, link = *link] { view->goToTemplate(link.mapId, link.eventId); });
      connect(menu->addAction(ui::tr("mapEvents.editEvent")), &QAction::triggered, view_,
              [view = view_, target] {
                // Selected again first, so that the selection matches the event being edited even
                // if it changed while the menu was open.
                view->setSelectedEvents({target});
                view->openEventEditor(target);
              });
      connect(menu->addAction(ui::tr("mapEvents.copyEvent")), &QAction::triggered, view_,
              [view = view_, target] { view->copyEvents({target}); });
      connect(menu->addAction(ui::tr("mapEvents.cutEvent")), &QAction::triggered, view_,
              [view = view_, target] { view->cutEvents({target}); });
      // An instance is no source of a template of its own.
      if (!templateLinkOf(all[target]))
        connect(menu->addAction(ui::tr("mapEvents.saveAsTemplate")), &QAction::triggered, view_,
                [view = view_, target] { view->saveAsTemplate(target); });
      connect(menu->addAction(ui::tr("mapEvents.addStacked")), &QAction::triggered, view_,
              [view = view_, cell] { view->createEvent(cell); });
      addQuickEvents();
      menu->addSeparator();
      connect(menu->addAction(ui::tr("mapEvents.deleteEvent")), &QAction::triggered, view_,
              [view = view_, target] { view->deleteEvents({target}, true); });
    }
    if (!clipboard.empty()) {
      menu->addSeparator();
      addPaste();
    }
  } else {
    // An empty cell leaves the selection as it is. Paste comes first here, but last on an occupied
    // cell.
    if (!clipboard.empty()) addPaste();
    connect(menu->addAction(ui::tr("mapEvents.newEvent")), &QAction::triggered, view_,
            [view = view_, cell] { view->createEvent(cell); });
    connect(menu->addAction(ui::tr("mapEvents.newFromTemplate")), &QAction::triggered, view_,
            [view = view_, cell] { view->openTemplatePicker(cell); });
    addQuickEvents();
  }

  // Kept on screen: room for the menu before the window's right and bottom edges.
  QPoint pos = e.globalPos;
  if (QWidget* window = canvas()->window()) {
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    // QRect::right() is the last pixel inside, hence the + 1. For a window from x = 0 to a width
    // of 1280 the menu starts at 1050 at most, so a click at 1200 opens it there.
    pos.setX(std::min(pos.x(), frame.right() + 1 - kMenuRoomX));
    pos.setY(std::min(pos.y(), frame.bottom() + 1 - kMenuRoomY));
  }
  // popup() returns at once, so the menu outlives this call; menu_ keeps hold of it for
  // closeMenu().
  menu->popup(pos);
  refresh();
}

}  // namespace tavrel::ui::maps
