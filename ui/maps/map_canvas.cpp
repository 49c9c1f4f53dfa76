/*
 * Shows a map in a scroll area: an inner surface, as large as the zoomed map, paints through
 * renderer_ and turns mouse events into PointerEvents for the current tool. The map, its events
 * and its layers go to the renderer, while sheets, characters and the parallax are asked from
 * ProjectAssets and arrive in callbacks. Each callback compares a generation number, so an answer
 * that no longer applies is dropped. Panning, Space and the tool's strokes share the state of held
 * buttons, which is let go when the window loses activation or the canvas hides. A timer moves the
 * clock on and repaints only what that tick changes.
 */
#include "ui/maps/map_canvas.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/assets/project_assets.h"
#include "ui/maps/tools/canvas_tool.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui::maps {

// Holds nothing but the pointer to its canvas: hover, pan and stroke state live in MapCanvas,
// where the surface reads and writes them directly.
class MapCanvasSurface : public QWidget {
 public:
  explicit MapCanvasSurface(MapCanvas* canvas) : QWidget(canvas), canvas_(canvas) {
    // Without this Qt sends moves only while a button is down, and hovering would go unnoticed.
    setMouseTracking(true);
    // Tells Qt that the paint covers the whole region it is asked for, so no background is drawn
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  // Turns a surface position into a cell and a quarter of it. With 32-pixel cells, (70,20) is cell
  // (2,0); 6 pixels in is the left half and 20 down is the lower one, so the quarter is 2. Off the
  // map the cell is the nearest one on the edge and onMap is false, so a stroke that leaves the
  // map still gets a valid cell.
  PointerEvent pointerAt(const QPoint& surfacePos, Qt::MouseButton button, Qt::MouseButtons buttons,
                         Qt::KeyboardModifiers modifiers, const QPoint& globalPos) const {
    PointerEvent e;
    const int a = MapRenderer::cellSize(canvas_->zoom_);
    const QPoint p = surfacePos;
    const QSize size = canvas_->renderer_.canvasSize(canvas_->zoom_);
    const LayerGrid& grid = canvas_->renderer_.layers();
    e.onMap = a > 0 && p.x() >= 0 && p.y() >= 0 && p.x() < size.width() && p.y() < size.height();
    // A cell size of 0 would divide by zero and an empty grid would give clamp an upturned range;
    // both leave the cell at its default.
    if (a > 0 && grid.width > 0 && grid.height > 0) {
      const int x = p.x() < 0 ? 0 : p.x() / a;
      const int y = p.y() < 0 ? 0 : p.y() / a;
      e.cell = QPoint(std::clamp(x, 0, grid.width - 1), std::clamp(y, 0, grid.height - 1));
      // Quarters count 0 and 1 along the top, 2 and 3 along the bottom.
      if (e.onMap) e.quarter = (p.y() % a >= a / 2 ? 2 : 0) + (p.x() % a >= a / 2 ? 1 : 0);
    }
    e.button = button;
    e.buttons = buttons;
    e.modifiers = modifiers;
    e.viewportPos = canvas_->viewport()->mapFromGlobal(globalPos);
    e.globalPos = globalPos;
    return e;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    if (!canvas_->hasMap_) return;
    // One pass for the whole region: a clock tick's region holds many small
    // rects.
    canvas_->renderer_.paint(painter, event->region(), canvas_->zoom_, canvas_->toggles_, canvas_->state_,
                             canvas_->clock_);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    canvas_->lastPointer_ = event->globalPosition().toPoint();
    if (canvas_->panning_) {
      // The map follows the pointer: scroll by the opposite of its movement.
      const QPoint moved = canvas_->lastPointer_ - canvas_->panStart_;
      // Reckoned from the start of the pan, not from the last move, so no error adds up. With the
      // bar at 200 at the start and the pointer now 30 to the right, it is set to 170.
      canvas_->horizontalScrollBar()->setValue(canvas_->panScrollStart_.x() - moved.x());
      canvas_->verticalScrollBar()->setValue(canvas_->panScrollStart_.y() - moved.y());
      return;
    }
    const PointerEvent e = pointer(event);
    // The cell is clamped to the map, so only onMap tells whether the pointer is over one.
    canvas_->setHovered(e.onMap ? std::optional<QPoint>(e.cell) : std::nullopt);
    // The tool gets moves with no button held too, and moves off the map.
    if (canvas_->tool_ && canvas_->hasMap_) canvas_->tool_->move(e);
    QWidget::mouseMoveEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    canvas_->lastPointer_ = event->globalPosition().toPoint();
    if (!canvas_->hasMap_) return;
    const Qt::MouseButton button = event->button();
    if (button == Qt::MiddleButton || (button == Qt::LeftButton && canvas_->spaceHeld_)) {
      // No pan begins during another pan or a tool's stroke; the press is swallowed all the same.
      if (!canvas_->panning_ && !canvas_->toolButtons_) canvas_->startPan(canvas_->lastPointer_, button);
      return;
    }
    if (canvas_->panning_ || !canvas_->tool_) return;
    // A click that only brought the focus or the window forward must not edit the map. The test
    // comes after the pan branch, so a middle press pans even then.
    if (canvas_->takeFocusingPress()) return;
    // Notes the buttons whose press the tool has seen; mouseReleaseEvent() passes on no other
    // release.
    canvas_->toolButtons_ |= button;
    const PointerEvent e = pointer(event);
    if (e.onMap) canvas_->pressedCell_ = e.cell;
    canvas_->tool_->press(e);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    canvas_->lastPointer_ = event->globalPosition().toPoint();
    if (canvas_->panning_) {
      // Another button let go during the pan does not end it.
      if (event->button() == canvas_->panButton_) canvas_->endPan();
      return;
    }
    // Qt keeps sending to the widget that took the press, so a release
    // outside the canvas still ends the stroke here.
    if (!(canvas_->toolButtons_ & event->button())) return;
    canvas_->toolButtons_ &= ~event->button();
    if (canvas_->tool_ && canvas_->hasMap_) canvas_->tool_->release(pointer(event));
  }
  // Qt sends this in place of the second press. It sets no bit in toolButtons_, so the release
  // that follows does not reach the tool.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (canvas_->panning_ || canvas_->spaceHeld_ || event->button() == Qt::MiddleButton) return;
    if (canvas_->tool_ && canvas_->hasMap_) canvas_->tool_->doubleClick(pointer(event));
  }

  PointerEvent pointer(QMouseEvent* event) const {
    return pointerAt(event->position().toPoint(), event->button(), event->buttons(), event->modifiers(),
                     event->globalPosition().toPoint());
  }
  void enterEvent(QEnterEvent* event) override {
    canvas_->takeFocusOnEnter();
    QWidget::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    canvas_->setHovered(std::nullopt);
    QWidget::leaveEvent(event);
  }

 private:
  MapCanvas* canvas_;
};

MapCanvas::MapCanvas(QWidget* parent) : QScrollArea(parent) {
  surface_ = new MapCanvasSurface(this);
  setWidget(surface_);
  // The surface keeps the size of the zoomed map; the scroll area must not stretch it to the view.
  setWidgetResizable(false);
  setAlignment(Qt::AlignCenter);
  surface_->resize(0, 0);
  // The right button erases: no context menu comes in its way.
  surface_->setContextMenuPolicy(Qt::PreventContextMenu);
  setFocusPolicy(Qt::StrongFocus);
  // Key events go to whichever widget has the focus, so Space and Shift can be followed only by
  // watching the whole application.
  qApp->installEventFilter(this);
  setAccessibleName(ui::tr("mapCanvas.accessibleName"));
  timer_.setInterval(kSlowTick);
  connect(&timer_, &QTimer::timeout, this, &MapCanvas::tick);
}

MapCanvas::~MapCanvas() = default;

QWidget* MapCanvas::surface() const {
  return surface_;
}

// Drops what belonged to the old project and asks again for the open map. The raised generation
// turns away character sheets still on their way. parallaxName_ has to be cleared as well, because
// loadParallax() does nothing when the name is the same.
void MapCanvas::setProject(ProjectModel* model, rpg::Engine engine) {
  model_ = model;
  engine_ = engine;
  renderer_.clearCharacters();
  charactersAsked_.clear();
  notDrawn_.clear();
  ++characterGeneration_;
  parallaxName_.clear();
  if (hasMap_) {
    reloadSheets();
    loadCharacters();
    loadParallax();
  }
}

// Copies the grid, so later changes to the caller's layers do not show here. The overload below
// shares the grid instead.
void MapCanvas::setMap(const Json& map, const LayerGrid& layers, const Json* tileset) {
  setMap(map, std::make_shared<LayerGrid>(layers), tileset);
}

void MapCanvas::setMap(const Json& map, std::shared_ptr<LayerGrid> layers, const Json* tileset) {
  // A stroke in progress belongs to the map about to be replaced, so it is cancelled while that
  // map is still in place.
  cancelHeldButtons();
  pressedCell_.reset();
  // Must be worked out before renderer_ and tileset_ take their new values. Tilesets are compared
  // by content, and having none both times counts as the same.
  const bool sameTileset =
      hasMap_ && renderer_.engine() == engine_ && (tileset ? tileset_ && *tileset_ == *tileset : !tileset_);
  // The renderer takes its own copy of the map; the sheets move over when
  // the tileset stays.
  SheetSet kept;
  if (sameTileset) kept = renderer_.sheets();
  renderer_.setMap(engine_, map, std::move(layers), tileset);
  tileset_ = tileset ? std::optional<Json>(*tileset) : std::nullopt;
  hasMap_ = true;
  if (sameTileset) {
    // sheetGeneration_ is left alone on this path, so sheets still loading for the same tileset
    // are stored when they arrive.
    renderer_.sheets() = std::move(kept);
    renderer_.sheetsChanged();
  } else {
    reloadSheets();
  }
  // Reads the characters from the renderer's events, so it has to follow renderer_.setMap().
  loadCharacters();
  loadParallax();
  resizeSurface();
  updateTimer();
  surface_->update();
}

void MapCanvas::clearMap() {
  cancelHeldButtons();
  pressedCell_.reset();
  endPan();
  hasMap_ = false;
  // Sheets and a parallax still loading must not land in the emptied renderer.
  ++sheetGeneration_;
  ++parallaxGeneration_;
  renderer_.setMap(engine_, Json::object(), LayerGrid{}, nullptr);
  tileset_.reset();
  parallaxName_.clear();
  resizeSurface();
  timer_.stop();
  surface_->update();
}

// Repaints just the pixels of these cells: with 32-pixel cells, a rectangle 3 wide and 1 high at
// (2,1) becomes 96 by 32 pixels at (64,32).
void MapCanvas::cellsChanged(const QRect& cells) {
  renderer_.cellsChanged(cells);
  const int a = MapRenderer::cellSize(zoom_);
  surface_->update(QRect(cells.x() * a, cells.y() * a, cells.width() * a, cells.height() * a));
}

void MapCanvas::setEvents(const Json& events) {
  renderer_.setEvents(events);
  // Changed events can name other characters and call for another timer interval, so both are
  // worked out again.
  loadCharacters();
  updateTimer();
  surface_->update();
}

void MapCanvas::updateEvents(const Json& events, const std::set<std::string>& keys) {
  renderer_.updateEvents(events, keys);
  loadCharacters();
  updateTimer();
  surface_->update();
}

// Takes over only the four parallax keys and leaves the rest of the renderer's map as it is. A key
// missing from the given map is erased, so it does not keep its old value.
void MapCanvas::setParallaxSettings(const Json& map) {
  Json copy = renderer_.map();
  for (const char* key : {"parallax_name", "parallax_show", "parallax_loop_x", "parallax_loop_y"}) {
    auto it = map.find(key);
    if (it != map.end())
      copy[key] = *it;
    else
      copy.erase(key);
  }
  // The same grid, shared: whoever holds it (the view's open map) keeps painting into it.
  renderer_.setMap(engine_, std::move(copy), renderer_.sharedLayers(), tileset_ ? &*tileset_ : nullptr);
  loadParallax();
  surface_->update();
}

// Empties the sheets and asks for each one the tileset needs. Every picture that arrives is stored
// and repainted on its own, so the map fills in piece by piece.
void MapCanvas::reloadSheets() {
  // Raised before the early return, so older answers are turned away even when nothing new is
  // asked for.
  const uint64_t generation = ++sheetGeneration_;
  renderer_.sheets().clear();
  renderer_.sheetsChanged();
  if (!model_ || !hasMap_) return;
  auto* assets = ProjectAssets::of(model_);
  for (const SheetRequest& request : sheetRequests(engine_, tileset_ ? &*tileset_ : nullptr)) {
    auto done = [this, generation, request](const QImage& image) {
      if (generation != sheetGeneration_ || image.isNull()) return;
      renderer_.sheets().store(request.slot, request.name, image);
      renderer_.sheetsChanged();
      surface_->update();
    };
    if (request.paths.empty()) {
      assets->tilesetSheet(QString::fromStdString(request.name), QString::fromStdString(request.fallback),
                           this, done);
      continue;
    }
    // XP autotiles: the first path that decodes.
    assets->firstImage(request.paths, this, done);
  }
}

// Can run after every change of the events: charactersAsked_ remembers the names asked for, so a
// sheet is requested once for as long as some event shows it.
void MapCanvas::loadCharacters() {
  if (!model_ || !hasMap_) return;
  auto* assets = ProjectAssets::of(model_);
  const uint64_t generation = characterGeneration_;
  // Sheets no event of this map shows any more are let go, so the picture
  // budget they took is free for others (the cache keeps them while it can).
  std::set<std::string> shown;
  for (const EventMark& mark : renderer_.events())
    if (!mark.characterName.empty()) shown.insert(mark.characterName);
  for (auto it = charactersAsked_.begin(); it != charactersAsked_.end();) {
    if (shown.count(*it)) {
      ++it;
      continue;
    }
    renderer_.dropCharacter(*it);
    it = charactersAsked_.erase(it);
  }
  for (const EventMark& mark : renderer_.events()) {
    if (mark.characterName.empty() || !charactersAsked_.insert(mark.characterName).second) continue;
    const std::string name = mark.characterName;
    assets->characterSheet(
        QString::fromStdString(name), this, [this, assets, generation, name](const QImage& image) {
          // The name may have left the map while its sheet was loading; storing it then would
          // bring back a picture already dropped.
          if (generation != characterGeneration_ || !charactersAsked_.count(name)) return;
          if (image.isNull()) {
            const std::string why = assets->answerRefused() ? assets->refusal().toStdString()
                                                            : "missing, or not a picture the engines read";
            notDrawn_.push_back("Graphics/Characters/" + name + ": " + why);
            qWarning().noquote() << "Not drawn:" << QString::fromStdString(notDrawn_.back());
            renderer_.setCharacter(name, QImage());  // asked once: drawn as nothing
          } else {
            renderer_.setCharacter(name, image);
          }
          // The timer is checked again once the answer is in, be it a picture or a failure.
          updateTimer();
          surface_->update();
        });
  }
}

void MapCanvas::loadParallax() {
  std::string name;
  auto it = renderer_.map().find("parallax_name");
  if (it != renderer_.map().end() && it->is_string()) name = it->get<std::string>();
  // A name of nothing but blanks counts as no parallax.
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) name.clear();
  // An unchanged name keeps its picture, or the request already on its way.
  if (name == parallaxName_) return;
  parallaxName_ = name;
  const uint64_t generation = ++parallaxGeneration_;
  // The old picture goes at once, so it never stands behind the map while the new one loads. With
  // no name, the map is left without a parallax.
  renderer_.setParallax({});
  if (!model_ || name.empty()) return;
  ProjectAssets::of(model_)->parallax(QString::fromStdString(name), this,
                                      [this, generation](const QImage& image) {
                                        if (generation != parallaxGeneration_) return;
                                        renderer_.setParallax(image);
                                        surface_->update();
                                      });
}

void MapCanvas::resizeSurface() {
  surface_->resize(renderer_.canvasSize(zoom_));
}

// Goes to the nearest of the fixed levels, whatever value is asked for. The comparison is strict,
// so on a tie the default level wins, and otherwise the one found first.
void MapCanvas::setZoom(double zoom) {
  int best = kDefaultZoomIndex;
  for (int i = 0; i < kZoomCount; ++i)
    if (std::abs(kZoomLevels[i] - zoom) < std::abs(kZoomLevels[best] - zoom)) best = i;
  const double level = kZoomLevels[best];
  if (level == zoom_) return;
  // Keep the centre of the view on the same map point (in surface pixels: a
  // surface smaller than the view sits centred in it, not at the scroll origin).
  const QPointF centre =
      QPointF(surface_->mapFrom(viewport(), viewport()->rect().center())) + QPointF(0.5, 0.5);
  // Needs the old zoom_, so it is taken before the next line overwrites it.
  const double ratio = level / zoom_;
  zoom_ = level;
  // The scroll bars clamp to their range, which follows the surface's size, so the surface must be
  // resized before they are set.
  resizeSurface();
  // With the centre at 400, a zoom from 1 to 2 and a view 600 wide, the bar goes to 400 * 2 - 300
  // = 500.
  horizontalScrollBar()->setValue(int(centre.x() * ratio - viewport()->width() / 2.0));
  verticalScrollBar()->setValue(int(centre.y() * ratio - viewport()->height() / 2.0));
  surface_->update();
  Q_EMIT zoomChanged(zoom_);
}

void MapCanvas::zoomIn() {
  setZoom(maps::zoomIn(zoom_));
}

void MapCanvas::zoomOut() {
  setZoom(maps::zoomOut(zoom_));
}

void MapCanvas::resetZoom() {
  setZoom(1.0);
}

// The single toggle setters all come through here. An equal value returns early, so togglesChanged
// is sent only for a real change.
void MapCanvas::setToggles(const ViewToggles& toggles) {
  if (toggles == toggles_) return;
  toggles_ = toggles;
  updateTimer();
  surface_->update();
  Q_EMIT togglesChanged();
}

void MapCanvas::setLayerVisible(int layer, bool visible) {
  // The layer indexes an array, so numbers outside 0 to 2 are ignored.
  if (layer < 0 || layer > 2) return;
  ViewToggles t = toggles_;
  t.layers[layer] = visible;
  setToggles(t);
}

// Each setter changes one field on a copy: setToggles() compares the copy with toggles_, and a
// field changed in place would look unchanged.
#define TAVREL_CANVAS_TOGGLE(setter, field) \
  void MapCanvas::setter(bool on) {         \
    ViewToggles t = toggles_;               \
    t.field = on;                           \
    setToggles(t);                          \
  }
TAVREL_CANVAS_TOGGLE(setEventsVisible, events)
TAVREL_CANVAS_TOGGLE(setDimInactive, dimInactive)
TAVREL_CANVAS_TOGGLE(setGridVisible, grid)
TAVREL_CANVAS_TOGGLE(setRoutesVisible, routes)
TAVREL_CANVAS_TOGGLE(setPassabilityVisible, passability)
TAVREL_CANVAS_TOGGLE(setParallaxVisible, parallax)
#undef TAVREL_CANVAS_TOGGLE

void MapCanvas::setTool(CanvasTool* tool) {
  if (tool_ == tool) return;
  if (tool_) {
    // The old tool drops its stroke while it is still the current one, before tool_ changes.
    tool_->cancel();
    Q_EMIT toolCancelled();
  }
  // The new tool must not get the release of a press it never saw.
  toolButtons_ = {};
  tool_ = tool;
  refreshCursor();
}

// A running pan outranks a held Space, and both outrank the tool's own cursor.
void MapCanvas::refreshCursor() {
  if (panning_)
    surface_->setCursor(Qt::ClosedHandCursor);
  else if (spaceHeld_)
    surface_->setCursor(Qt::OpenHandCursor);
  else
    surface_->setCursor(tool_ ? tool_->cursor() : Qt::ArrowCursor);
}

// Ends a stroke as if the buttons had been let go at the last known pointer position. The tool
// gets release(), not cancel() as in cancelHeldButtons().
void MapCanvas::releaseHeldButtons() {
  endPan();
  if (!toolButtons_) return;
  const QPoint local = surface_->mapFromGlobal(lastPointer_);
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    if (!(toolButtons_ & button)) continue;
    // Cleared before the release is sent, so the event lists only the buttons still held, as Qt's
    // own release events do.
    toolButtons_ &= ~button;
    if (tool_ && hasMap_)
      tool_->release(
          surface_->pointerAt(local, button, toolButtons_, QApplication::keyboardModifiers(), lastPointer_));
  }
  toolButtons_ = {};
}

void MapCanvas::cancelHeldButtons() {
  // With no button down there is no stroke to drop, and the tool gets no cancel.
  if (toolButtons_) cancelTool();
}

void MapCanvas::setSpaceHeld(bool held) {
  if (held == spaceHeld_) return;
  spaceHeld_ = held;
  // Letting go of Space ends a pan it started.
  if (!held && panning_ && panButton_ == Qt::LeftButton) endPan();
  refreshCursor();
}

void MapCanvas::startPan(const QPoint& globalPos, Qt::MouseButton button) {
  panning_ = true;
  panButton_ = button;
  panStart_ = globalPos;
  // Moves are measured against these scroll values until the pan ends.
  panScrollStart_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
  refreshCursor();
}

void MapCanvas::endPan() {
  if (!panning_) return;
  panning_ = false;
  panButton_ = Qt::NoButton;
  refreshCursor();
}

void MapCanvas::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    // A zoom step begun but not finished does not outlive a plain scroll.
    wheelZoom_ = 0;
    QScrollArea::wheelEvent(event);
    return;
  }
  // Ctrl/Cmd + wheel zooms, one level per notch (a touchpad's small steps add
  // up to one), and never scrolls.
  const int dy = event->angleDelta().y();
  // Turning the wheel back drops the leftover: with 90 gathered, a step of -30 leaves -30, not 60.
  if (dy != 0 && (wheelZoom_ > 0) != (dy > 0)) wheelZoom_ = 0;
  wheelZoom_ += dy;
  // Qt's step is 120. With 100 gathered, a turn of 150 makes 250: two levels in, and 10 kept for
  // the next turn.
  while (wheelZoom_ >= QWheelEvent::DefaultDeltasPerStep) {
    wheelZoom_ -= QWheelEvent::DefaultDeltasPerStep;
    zoomIn();
  }
  while (wheelZoom_ <= -QWheelEvent::DefaultDeltasPerStep) {
    wheelZoom_ += QWheelEvent::DefaultDeltasPerStep;
    zoomOut();
  }
  event->accept();
}

void MapCanvas::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) windowLeft();
}

// Can run twice for one loss of activation, through changeEvent() and through the event filter;
// the second run finds nothing held.
void MapCanvas::windowLeft() {
  // Releases and key-ups go elsewhere now: nothing may stay held.
  shiftHeld_ = false;
  setSpaceHeld(false);
  releaseHeldButtons();
}

// Remembers how the focus came, for takeFocusingPress() to judge the next press by.
void MapCanvas::focusInEvent(QFocusEvent* event) {
  QScrollArea::focusInEvent(event);
  if (event->reason() == Qt::MouseFocusReason) {
    // The press that moved the focus is delivered right after this.
    focusingPress_ = true;
    // Runs once the event loop comes round again, after the press. It clears the mark if nobody
    // asked for it, as with a middle press, so that a later click is not swallowed.
    QTimer::singleShot(0, this, [this] { focusingPress_ = false; });
  } else if (event->reason() == Qt::ActiveWindowFocusReason) {
    activatedFocus_.start();
  }
}

void MapCanvas::takeFocusOnEnter() {
  if (hasFocus() || !hasMap_ || !window()->isActiveWindow()) return;
  // Never away from an open menu, a dialog or text being typed; a field the
  // user has not typed in (the tree's search, where the focus lands first)
  // lets it go.
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
  if (focusInTextInput()) {
    // Only a line edit can give up the focus. A spin box or an editor being typed in is no
    // QLineEdit and keeps it.
    auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!line || line->isModified()) return;
  }
  // This reason sets neither mark in focusInEvent(), so the first press after it reaches the tool.
  setFocus(Qt::OtherFocusReason);
}

// Asking uses up both marks, so one press at most is swallowed for each change of focus.
bool MapCanvas::takeFocusingPress() {
  // A click that activates the window reaches it a moment after the focus.
  constexpr qint64 kActivationClickMs = 400;
  // A press 150 ms after the window became active is swallowed; one after 500 ms goes to the tool.
  const bool focusing =
      focusingPress_ || (activatedFocus_.isValid() && activatedFocus_.elapsed() < kActivationClickMs);
  focusingPress_ = false;
  activatedFocus_.invalidate();
  return focusing;
}

void MapCanvas::hideEvent(QHideEvent* event) {
  QScrollArea::hideEvent(event);
  // The same as in windowLeft(): a hidden canvas must not keep a pan or a stroke open.
  setSpaceHeld(false);
  releaseHeldButtons();
}

// Only watches the keys: returning false lets each of them go on to its widget.
bool MapCanvas::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::WindowDeactivate && watched == window()) {
    windowLeft();
    return false;
  }
  // Other events go to the base class, whose own filter follows the surface's size to keep the
  // scroll bars right.
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QScrollArea::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  auto* key = static_cast<QKeyEvent*>(event);
  // A held key repeats its press and release, which would switch spaceHeld_ on and off. Keys for
  // other windows do not concern this canvas.
  if (!widget || widget->window() != window() || key->isAutoRepeat()) return false;
  const bool down = type == QEvent::KeyPress;
  if (key->key() == Qt::Key_Shift) shiftHeld_ = down;
  if (key->key() == Qt::Key_Space) {
    // Letting go counts even when the focus has moved into a text field, or Space would stay held.
    // Pressing counts only while the canvas is visible and no text is being typed.
    if (!down)
      setSpaceHeld(false);
    else if (isVisible() && !focusInTextInput())
      setSpaceHeld(true);
  }
  return false;
}

bool focusInTextInput() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return false;
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus)) return true;
  // A read-only editor takes no typing, so Space may pan while it has the focus.
  if (auto* edit = qobject_cast<QTextEdit*>(focus)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) return !edit->isReadOnly();
  if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->isEditable();
  // Not every widget taking input methods is typing: item views take them for
  // their keyboard search.
  return focus->inherits("QsciScintilla");
}

void MapCanvas::cancelTool() {
  // The release of a button held now belongs to no stroke.
  toolButtons_ = {};
  if (tool_) {
    tool_->cancel();
    Q_EMIT toolCancelled();
  }
}

// Repaints the cells and reports them at once. commitStroke() only reports, so its cells must have
// been repainted before.
void MapCanvas::liveEdit(const QRect& cells) {
  cellsChanged(cells);
  Q_EMIT layersEdited(cells);
}

void MapCanvas::commitStroke(const QRect& cells) {
  Q_EMIT strokeCommitted(cells);
}

void MapCanvas::stateChanged() {
  surface_->update();
}

void MapCanvas::updateTimer() {
  if (!hasMap_) return;
  const int interval = animationTick(toggles_.events, renderer_.eventsJson());
  // Setting the interval of a running timer starts its wait anew. This runs after many changes, so
  // an equal interval is left alone.
  if (timer_.interval() != interval) timer_.setInterval(interval);
  if (!timer_.isActive()) timer_.start();
}

// The clock moves on even when no part of the surface is visible; only the repaint is skipped.
void MapCanvas::tick() {
  const int64_t before = clock_;
  clock_ += timer_.interval();
  const QRect shown = surface_->visibleRegion().boundingRect();
  if (shown.isEmpty()) return;
  const QRegion region = renderer_.tickRegion(shown, zoom_, toggles_, before, clock_);
  if (!region.isEmpty()) surface_->update(region);
}

// Unlike pointerAt(), this does not clamp: a point off the map gives no cell. With 32-pixel cells,
// surface point (100,40) is cell (3,1).
std::optional<QPoint> MapCanvas::cellAt(const QPoint& viewportPoint) const {
  const QPoint p = surface_->mapFrom(viewport(), viewportPoint);
  const int a = MapRenderer::cellSize(zoom_);
  const QSize size = renderer_.canvasSize(zoom_);
  if (a <= 0 || p.x() < 0 || p.y() < 0 || p.x() >= size.width() || p.y() >= size.height())
    return std::nullopt;
  return QPoint(p.x() / a, p.y() / a);
}

// Takes the cell last pressed, else the one under the pointer, else the one in the middle of the
// part in view. pressedCell_ outlasts its stroke, until another map is set or the map is cleared.
std::optional<QPoint> MapCanvas::targetCell() const {
  if (!hasMap_) return std::nullopt;
  if (pressedCell_) return pressedCell_;
  if (state_.hoveredCell) return state_.hoveredCell;
  const QRect shown = surface_->visibleRegion().boundingRect();
  const QPoint middle = shown.isEmpty() ? QPoint(0, 0) : shown.center();
  // cellAt() takes viewport points, so the surface point is converted first.
  return cellAt(surface_->mapTo(viewport(), middle));
}

void MapCanvas::setHovered(std::optional<QPoint> cell) {
  if (cell == state_.hoveredCell) return;
  state_.hoveredCell = cell;
  if (state_.mode == CanvasMode::Tile || state_.mode == CanvasMode::Event) surface_->update();
  // Listeners learn by -1, -1 that the pointer is over no cell. The signal goes out in every mode,
  // the repaint only in two.
  Q_EMIT hoveredCellChanged(cell ? cell->x() : -1, cell ? cell->y() : -1);
}

}  // namespace tavrel::ui::maps
