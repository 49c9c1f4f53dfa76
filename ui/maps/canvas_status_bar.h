#pragma once
// The line under the map canvas: the hovered cell, the map's size, the active
// layer, the move message while events are dragged, the parallax, and on the
// right what the game makes of the cell under the pointer (passable, counter,
// bush, ladder, damage floor) and the tile ID there on the active layer.

#include <QString>
#include <QWidget>
#include <optional>

#include "ui/maps/render/map_renderer.h"

class QLabel;

namespace tavrel::ui::maps {

struct CanvasStatus {
  std::optional<QPoint> hovered;
  int width = 0;
  int height = 0;
  CanvasMode mode = CanvasMode::Tile;
  int activeLayer = 0;
  std::optional<int> tileId;         // on the active layer under the pointer
  std::optional<CellTraits> traits;  // of the cell under the pointer
  QString moveMessage;
  QString parallax;
  bool operator==(const CanvasStatus&) const = default;
};

// "0x" and four upper-case hexadecimal digits.
QString tileIdHex(int id);

class CanvasStatusBar : public QWidget {
  Q_OBJECT
 public:
  explicit CanvasStatusBar(QWidget* parent = nullptr);

  void setStatus(const CanvasStatus& status);
  const CanvasStatus& status() const { return status_; }
  void retranslate();

  QLabel* positionLabel() const { return position_; }
  QLabel* sizeLabel() const { return size_; }
  QLabel* layerLabel() const { return layer_; }
  QLabel* moveLabel() const { return move_; }
  QLabel* parallaxLabel() const { return parallax_; }
  QLabel* tileLabel() const { return tile_; }
  QLabel* traitsLabel() const { return traits_; }

 private:
  CanvasStatus status_;
  QLabel* position_;
  QLabel* size_;
  QLabel* layer_;
  QLabel* move_;
  QLabel* parallax_;
  QLabel* tile_;
  QLabel* traits_;
};

}  // namespace tavrel::ui::maps
