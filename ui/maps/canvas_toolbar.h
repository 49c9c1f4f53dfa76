#pragma once
// The bar above the map canvas, left to right: the sidebars button, the tile
// tools (tile mode), the layer menu with its badge, "Dim" (tile mode), undo
// and redo, the view toggles, and the zoom buttons. It shows the state it is
// given and reports clicks; the maps view does the rest.

#include <QRect>
#include <QWidget>
#include <array>
#include <vector>

#include "ui/maps/render/map_renderer.h"
#include "ui/maps/tools/tile_tools.h"

class QLabel;
class QMenu;
class QSpinBox;
class QToolButton;

namespace tavrel::ui::maps {

struct CanvasToolbarState {
  CanvasMode mode = CanvasMode::Tile;
  TileTool tool = TileTool::Pencil;
  int activeLayer = 0;
  ViewToggles toggles;
  double zoom = 1.0;
  bool canUndo = false;
  bool canRedo = false;
  bool hasParallax = false;
  bool sidebarsCollapsed = false;
  bool shadowLayer = false;  // the map has VX Ace's shadow and region layer
  int region = 1;            // what the region pen paints
  // VX and VX Ace: "Automatic" puts each tile on the layer its sheet belongs to.
  bool offersAutoLayer = false;
  bool autoLayer = false;
  bool operator==(const CanvasToolbarState&) const = default;
};

class CanvasToolbar : public QWidget {
  Q_OBJECT
 public:
  explicit CanvasToolbar(QWidget* parent = nullptr);

  void setState(const CanvasToolbarState& state);
  const CanvasToolbarState& state() const { return state_; }
  void retranslate();

  // Inspection (tests).
  QToolButton* sidebarButton() const { return sidebar_; }
  QToolButton* toolButton(TileTool tool) const { return tools_[size_t(tool)]; }
  QToolButton* layerButton() const { return layer_; }
  QLabel* layerBadge() const { return badge_; }
  QMenu* layerMenu() const { return menu_; }
  // In the layer menu: the layer's entry (0-2; 3 is the event layer) and its eye.
  QToolButton* layerEntry(int layer) const { return entries_[size_t(layer)]; }
  QToolButton* layerEye(int layer) const { return eyes_[size_t(layer)]; }
  QToolButton* autoLayerEntry() const { return autoEntry_; }
  QToolButton* dimButton() const { return dim_; }
  QToolButton* undoButton() const { return undo_; }
  QToolButton* redoButton() const { return redo_; }
  QToolButton* gridButton() const { return grid_; }
  QToolButton* routesButton() const { return routes_; }
  QToolButton* passabilityButton() const { return passability_; }
  QToolButton* parallaxButton() const { return parallax_; }
  QToolButton* zoomOutButton() const { return zoomOut_; }
  QToolButton* zoomResetButton() const { return zoomReset_; }
  QToolButton* zoomInButton() const { return zoomIn_; }
  QSpinBox* regionBox() const { return region_; }
  // "»": the buttons that do not fit the bar's width, as a menu.
  QToolButton* overflowButton() const { return more_; }
  QMenu* overflowMenu() const { return moreMenu_; }

 Q_SIGNALS:
  void sidebarsToggled();
  void toolChosen(TileTool tool);
  void layerChosen(int layer);
  void eventLayerChosen();
  void autoLayerChosen();
  void layerVisibilityToggled(int layer);
  void eventsVisibilityToggled();
  void dimToggled();
  void undoClicked();
  void redoClicked();
  void gridToggled();
  void routesToggled();
  void passabilityToggled();
  void parallaxToggled();
  void zoomOutClicked();
  void zoomResetClicked();
  void zoomInClicked();
  void regionChosen(int region);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();
  // Shows or hides `b` as the state wants it; the overflow decides the rest.
  void want(QToolButton* b, bool shown);
  // Moves the buttons that do not fit into the "»" menu, the last ones first.
  void fitWidth();
  void fillOverflowMenu();

  CanvasToolbarState state_;
  QToolButton* sidebar_;
  std::array<QToolButton*, kTileToolCount> tools_{};
  QSpinBox* region_;
  QToolButton* layer_;
  QLabel* badge_;
  QMenu* menu_;
  std::array<QToolButton*, 4> entries_{};
  std::array<QToolButton*, 4> eyes_{};
  QToolButton* autoEntry_;
  QToolButton* dim_;
  QToolButton* undo_;
  QToolButton* redo_;
  QToolButton* grid_;
  QToolButton* routes_;
  QToolButton* passability_;
  QToolButton* parallax_;
  QToolButton* zoomOut_;
  QToolButton* zoomReset_;
  QToolButton* zoomIn_;
  QToolButton* more_;
  QMenu* moreMenu_;
  // The buttons that may go into the menu, in the order they go.
  std::vector<QToolButton*> overflowOrder_;
  std::vector<QToolButton*> overflowed_;
};

}  // namespace tavrel::ui::maps
