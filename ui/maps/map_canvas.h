#pragma once
// The map canvas: shows the open map through the map renderer inside a scroll
// area, repainting only what is exposed. Owns the zoom, the view toggles and
// the animation clock, and loads the sheets, character sheets and parallax it
// needs through the project's asset caches. Pointer tools fill state() and
// call stateChanged(); the canvas itself edits nothing. Panning (middle
// button, or Space with the left button) and Ctrl/Cmd + wheel zoom are the
// canvas's own and never reach the tool.

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rpg/schema.h"
#include "ui/maps/render/map_renderer.h"

namespace tavrel::ui {

class ProjectModel;

namespace maps {

class MapCanvasSurface;
class CanvasTool;

class MapCanvas : public QScrollArea {
  Q_OBJECT
 public:
  explicit MapCanvas(QWidget* parent = nullptr);
  ~MapCanvas() override;

  // The project whose files are read, and its engine. Sheets are reloaded.
  void setProject(ProjectModel* model, rpg::Engine engine);
  // The map to show: its plain value, decoded layers and the current tileset
  // record (null for none). Sheets reload only when the tileset changed.
  void setMap(const Json& map, const LayerGrid& layers, const Json* tileset);
  // The same, sharing `layers` (tools edit them in place) instead of copying.
  void setMap(const Json& map, std::shared_ptr<LayerGrid> layers, const Json* tileset);
  const std::shared_ptr<LayerGrid>& sharedLayers() const { return renderer_.sharedLayers(); }
  void clearMap();
  bool hasMap() const { return hasMap_; }
  // The layers as shown; after editing cells, call cellsChanged.
  LayerGrid& layers() { return renderer_.layers(); }
  void cellsChanged(const QRect& cells);
  // After the map's events changed (plain `events` mapping).
  void setEvents(const Json& events);
  // After only the events under `keys` changed (`events` is the whole mapping).
  void updateEvents(const Json& events, const std::set<std::string>& keys);
  // After the map's parallax settings changed.
  void setParallaxSettings(const Json& map);

  double zoom() const { return zoom_; }
  void setZoom(double zoom);  // snapped to the nearest level
  void zoomIn();
  void zoomOut();
  void resetZoom();

  const ViewToggles& toggles() const { return toggles_; }
  void setToggles(const ViewToggles& toggles);
  void setLayerVisible(int layer, bool visible);
  void setEventsVisible(bool on);
  void setDimInactive(bool on);
  void setGridVisible(bool on);
  void setRoutesVisible(bool on);
  void setPassabilityVisible(bool on);
  void setParallaxVisible(bool on);

  CanvasState& state() { return state_; }
  void stateChanged();

  // The tool pointer events go to (not owned; null: none).
  void setTool(CanvasTool* tool);
  CanvasTool* tool() const { return tool_; }
  // Drops the tool's stroke, drag or marquee under way without changes.
  void cancelTool();
  // The cursor as panning, Space and the tool say (after a tool's cursor changed).
  void refreshCursor();
  // Space (held over a canvas whose window is active, focus not in a text
  // field) and Shift; losing the window's focus clears both.
  bool spaceHeld() const { return spaceHeld_; }
  bool shiftHeld() const { return shiftHeld_; }
  bool isPanning() const { return panning_; }
  // A tool changed cells while a button is held (the map is dirty now) ...
  void liveEdit(const QRect& cells);
  // ... or finished a stroke: the layers as they stand become one history step.
  void commitStroke(const QRect& cells);

  // The animation clock in milliseconds and the timer's current step.
  int64_t clock() const { return clock_; }
  int tickInterval() const { return timer_.interval(); }
  // Advances the clock by one step now (what the timer does).
  void tick();

  // The cell under a point of the viewport; none outside the map.
  std::optional<QPoint> cellAt(const QPoint& viewportPoint) const;
  // Where something new goes: the cell last clicked on this map, else the
  // hovered cell, else the cell in the middle of what is shown.
  std::optional<QPoint> targetCell() const;
  MapRenderer& renderer() { return renderer_; }
  QWidget* surface() const;

  // The pictures the canvas holds decoded (tileset sheets, the parallax,
  // character sheets) count against the project's one picture budget (see
  // ProjectAssets): a character sheet with no room left is not drawn, and
  // like a missing or refused one it is named in the log ("Not drawn: PATH:
  // why") and here.
  const std::vector<std::string>& notDrawn() const { return notDrawn_; }
  size_t characterBytes() const { return renderer_.characterBytes(); }

 Q_SIGNALS:
  void zoomChanged(double zoom);
  void togglesChanged();
  // (-1, -1) when the pointer left the map.
  void hoveredCellChanged(int x, int y);
  // See liveEdit and commitStroke; `cells` bounds what changed.
  void layersEdited(const QRect& cells);
  void strokeCommitted(const QRect& cells);
  // The tool dropped whatever was under way; a stroke's cells are put back.
  void toolCancelled();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class MapCanvasSurface;
  // Ends what the held buttons were doing as if they had been let go: the
  // window lost the pointer and no release will come.
  void releaseHeldButtons();
  // The window lost the focus: Space, Shift and the buttons are let go.
  void windowLeft();
  // A stroke under way is dropped (the map it was painting is going away).
  void cancelHeldButtons();
  void setSpaceHeld(bool held);
  void startPan(const QPoint& globalPos, Qt::MouseButton button);
  void endPan();
  void reloadSheets();
  void loadCharacters();
  void loadParallax();
  void resizeSurface();
  void updateTimer();
  void setHovered(std::optional<QPoint> cell);
  // The pointer came over the map: the keys (tools, toggles) work at once.
  void takeFocusOnEnter();
  // Whether a press is the click that brought the focus here (it paints nothing).
  bool takeFocusingPress();

  MapRenderer renderer_;
  MapCanvasSurface* surface_ = nullptr;
  QPointer<ProjectModel> model_;
  rpg::Engine engine_ = rpg::Engine::VxAce;
  bool hasMap_ = false;
  std::optional<Json> tileset_;
  std::string parallaxName_;
  double zoom_ = 1.0;
  ViewToggles toggles_;
  CanvasState state_;
  CanvasTool* tool_ = nullptr;
  QTimer timer_;
  int64_t clock_ = 0;
  // Each load carries the generation it was started in; a load finishing in
  // a later generation is stale and dropped.
  uint64_t sheetGeneration_ = 0;
  uint64_t characterGeneration_ = 0;
  uint64_t parallaxGeneration_ = 0;
  std::set<std::string> charactersAsked_;
  std::vector<std::string> notDrawn_;
  // The buttons whose press went to the tool and whose release has not yet.
  Qt::MouseButtons toolButtons_;
  QPoint lastPointer_;  // global, of the latest pointer event
  bool spaceHeld_ = false;
  bool shiftHeld_ = false;
  bool panning_ = false;
  Qt::MouseButton panButton_ = Qt::NoButton;
  QPoint panStart_;                    // global pointer position at the press
  QPoint panScrollStart_;              // the scroll bars' values at the press
  int wheelZoom_ = 0;                  // wheel angle not yet turned into a zoom step
  std::optional<QPoint> pressedCell_;  // the cell last clicked on the map shown
  bool focusingPress_ = false;         // the focus came with the press being delivered
  QElapsedTimer activatedFocus_;       // since the window's activation handed the focus here
};

// Whether the keyboard focus is in a text field, text area or another
// editable element, where Space and the canvas keys are typing.
bool focusInTextInput();

}  // namespace maps
}  // namespace tavrel::ui
