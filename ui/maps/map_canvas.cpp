#include "ui/maps/map_canvas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ui/assets/project_assets.h"
#include "ui/maps/tools/canvas_tool.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui::maps {

class MapCanvasSurface : public QWidget {
 public:
  explicit MapCanvasSurface(MapCanvas* canvas) : QWidget(canvas), canvas_(canvas) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    const PointerEvent e = pointer(event);
    canvas_->setHovered(e.onMap ? std::optional<QPoint>(e.cell) : std::nullopt);
    if (canvas_->tool_ && canvas_->hasMap_) canvas_->tool_->move(e);
    QWidget::mouseMoveEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (canvas_->tool_ && canvas_->hasMap_) canvas_->tool_->press(pointer(event));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt keeps sending to the widget that took the press, so a release
    // outside the canvas still ends the stroke here.
    if (canvas_->tool_ && canvas_->hasMap_) canvas_->tool_->release(pointer(event));
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (canvas_->tool_ && canvas_->hasMap_) canvas_->tool_->doubleClick(pointer(event));
  }

  PointerEvent pointer(QMouseEvent* event) const {
    PointerEvent e;
    const int a = MapRenderer::cellSize(canvas_->zoom_);
    const QPoint p = event->position().toPoint();
    const QSize size = canvas_->renderer_.canvasSize(canvas_->zoom_);
    const LayerGrid& grid = canvas_->renderer_.layers();
    e.onMap = a > 0 && p.x() >= 0 && p.y() >= 0 && p.x() < size.width() && p.y() < size.height();
    if (a > 0 && grid.width > 0 && grid.height > 0) {
      const int x = p.x() < 0 ? 0 : p.x() / a;
      const int y = p.y() < 0 ? 0 : p.y() / a;
      e.cell = QPoint(std::clamp(x, 0, grid.width - 1), std::clamp(y, 0, grid.height - 1));
    }
    e.button = event->button();
    e.buttons = event->buttons();
    e.modifiers = event->modifiers();
    e.viewportPos = canvas_->viewport()->mapFromGlobal(event->globalPosition().toPoint());
    e.globalPos = event->globalPosition().toPoint();
    return e;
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
  setWidgetResizable(false);
  setAlignment(Qt::AlignCenter);
  surface_->resize(0, 0);
  setAccessibleName(ui::tr("mapCanvas.accessibleName"));
  timer_.setInterval(kSlowTick);
  connect(&timer_, &QTimer::timeout, this, &MapCanvas::tick);
}

MapCanvas::~MapCanvas() = default;

QWidget* MapCanvas::surface() const {
  return surface_;
}

void MapCanvas::setProject(ProjectModel* model, rpg::Engine engine) {
  model_ = model;
  engine_ = engine;
  renderer_.clearCharacters();
  charactersAsked_.clear();
  ++characterGeneration_;
  parallaxName_.clear();
  if (hasMap_) {
    reloadSheets();
    loadCharacters();
    loadParallax();
  }
}

void MapCanvas::setMap(const Json& map, const LayerGrid& layers, const Json* tileset) {
  const bool sameTileset =
      hasMap_ && renderer_.engine() == engine_ && (tileset ? tileset_ && *tileset_ == *tileset : !tileset_);
  // The renderer takes its own copy of the map; the sheets move over when
  // the tileset stays.
  SheetSet kept;
  if (sameTileset) kept = renderer_.sheets();
  renderer_.setMap(engine_, map, layers, tileset);
  tileset_ = tileset ? std::optional<Json>(*tileset) : std::nullopt;
  hasMap_ = true;
  if (sameTileset) {
    renderer_.sheets() = std::move(kept);
    renderer_.sheetsChanged();
  } else {
    reloadSheets();
  }
  loadCharacters();
  loadParallax();
  resizeSurface();
  updateTimer();
  surface_->update();
}

void MapCanvas::clearMap() {
  hasMap_ = false;
  ++sheetGeneration_;
  ++parallaxGeneration_;
  renderer_.setMap(engine_, Json::object(), LayerGrid{}, nullptr);
  tileset_.reset();
  parallaxName_.clear();
  resizeSurface();
  timer_.stop();
  surface_->update();
}

void MapCanvas::cellsChanged(const QRect& cells) {
  renderer_.cellsChanged(cells);
  const int a = MapRenderer::cellSize(zoom_);
  surface_->update(QRect(cells.x() * a, cells.y() * a, cells.width() * a, cells.height() * a));
}

void MapCanvas::setEvents(const Json& events) {
  renderer_.setEvents(events);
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

void MapCanvas::setParallaxSettings(const Json& map) {
  Json copy = renderer_.map();
  for (const char* key : {"parallax_name", "parallax_show", "parallax_loop_x", "parallax_loop_y"}) {
    auto it = map.find(key);
    if (it != map.end())
      copy[key] = *it;
    else
      copy.erase(key);
  }
  renderer_.setMap(engine_, std::move(copy), renderer_.layers(), tileset_ ? &*tileset_ : nullptr);
  loadParallax();
  surface_->update();
}

void MapCanvas::reloadSheets() {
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

void MapCanvas::loadCharacters() {
  if (!model_ || !hasMap_) return;
  auto* assets = ProjectAssets::of(model_);
  const uint64_t generation = characterGeneration_;
  for (const EventMark& mark : renderer_.events()) {
    if (mark.characterName.empty() || !charactersAsked_.insert(mark.characterName).second) continue;
    const std::string name = mark.characterName;
    assets->characterSheet(QString::fromStdString(name), this, [this, generation, name](const QImage& image) {
      if (generation != characterGeneration_) return;
      renderer_.setCharacter(name, image);
      updateTimer();
      surface_->update();
    });
  }
}

void MapCanvas::loadParallax() {
  std::string name;
  auto it = renderer_.map().find("parallax_name");
  if (it != renderer_.map().end() && it->is_string()) name = it->get<std::string>();
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) name.clear();
  if (name == parallaxName_) return;
  parallaxName_ = name;
  const uint64_t generation = ++parallaxGeneration_;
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
  const double ratio = level / zoom_;
  zoom_ = level;
  resizeSurface();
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

void MapCanvas::setToggles(const ViewToggles& toggles) {
  if (toggles == toggles_) return;
  toggles_ = toggles;
  updateTimer();
  surface_->update();
  Q_EMIT togglesChanged();
}

void MapCanvas::setLayerVisible(int layer, bool visible) {
  if (layer < 0 || layer > 2) return;
  ViewToggles t = toggles_;
  t.layers[layer] = visible;
  setToggles(t);
}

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
  if (tool_) tool_->cancel();
  tool_ = tool;
  surface_->setCursor(tool_ ? tool_->cursor() : Qt::ArrowCursor);
}

void MapCanvas::cancelTool() {
  if (tool_) tool_->cancel();
}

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
  if (timer_.interval() != interval) timer_.setInterval(interval);
  if (!timer_.isActive()) timer_.start();
}

void MapCanvas::tick() {
  const int64_t before = clock_;
  clock_ += timer_.interval();
  const QRect shown = surface_->visibleRegion().boundingRect();
  if (shown.isEmpty()) return;
  const QRegion region = renderer_.tickRegion(shown, zoom_, toggles_, before, clock_);
  if (!region.isEmpty()) surface_->update(region);
}

std::optional<QPoint> MapCanvas::cellAt(const QPoint& viewportPoint) const {
  const QPoint p = surface_->mapFrom(viewport(), viewportPoint);
  const int a = MapRenderer::cellSize(zoom_);
  const QSize size = renderer_.canvasSize(zoom_);
  if (a <= 0 || p.x() < 0 || p.y() < 0 || p.x() >= size.width() || p.y() >= size.height())
    return std::nullopt;
  return QPoint(p.x() / a, p.y() / a);
}

void MapCanvas::setHovered(std::optional<QPoint> cell) {
  if (cell == state_.hoveredCell) return;
  state_.hoveredCell = cell;
  if (state_.mode == CanvasMode::Tile || state_.mode == CanvasMode::Event) surface_->update();
  Q_EMIT hoveredCellChanged(cell ? cell->x() : -1, cell ? cell->y() : -1);
}

}  // namespace tavrel::ui::maps
