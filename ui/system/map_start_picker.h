#pragma once
// Picks a starting position on a map: the project's maps to choose from, the
// chosen map drawn by the maps renderer, and a click that sets the cell. The
// position goes back through `picked`; nothing is written here.

#include <QImage>
#include <QPoint>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "rpg/schema.h"
#include "ui/shell/shell_dialog_stack.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace tavrel::ui {

class ProjectModel;
class MapStartPreview;

// A map drawn by the maps renderer at half size with one cell marked; a click
// on a cell is told through `cellClicked`. Reads through the project model.
class MapPreviewPane : public QWidget {
  Q_OBJECT
 public:
  MapPreviewPane(ProjectModel* model, rpg::Engine engine, QWidget* parent = nullptr);
  // Draws map `id` (nothing new when it is drawn already).
  void showMap(int64_t id);
  void setCell(QPoint cell);
  int64_t mapId() const { return mapId_; }
  // The map as drawn (null until drawn, or when it cannot be).
  QImage image() const;

 Q_SIGNALS:
  void cellClicked(QPoint cell);
  void drawn();

 private:
  void render(nlohmann::ordered_json map, nlohmann::ordered_json tilesets);

  ProjectModel* model_;
  rpg::Engine engine_;
  QScrollArea* scroll_ = nullptr;
  MapStartPreview* preview_ = nullptr;
  QLabel* note_ = nullptr;
  int64_t mapId_ = 0;
  uint64_t renders_ = 0;
};

class MapStartPicker : public ShellDialog {
  Q_OBJECT
 public:
  MapStartPicker(ProjectModel* model, rpg::Engine engine, int64_t mapId, int64_t x, int64_t y,
                 QWidget* parent = nullptr);

  int64_t mapId() const;
  QPoint cell() const;
  // Chooses a cell as a click on the preview does.
  void chooseCell(QPoint cell);
  // The map as drawn (null until drawn, or when it cannot be).
  QImage preview() const;

 Q_SIGNALS:
  void picked(int64_t mapId, int64_t x, int64_t y);
  // The chosen map is drawn, or could not be.
  void drawn();

 private:
  void loadMaps();

  ProjectModel* model_;
  QComboBox* maps_ = nullptr;
  MapPreviewPane* pane_ = nullptr;
  QSpinBox* x_ = nullptr;
  QSpinBox* y_ = nullptr;
  QPushButton* apply_ = nullptr;
  int64_t initialMap_ = 1;
};

}  // namespace tavrel::ui
