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
class QSpinBox;

namespace tavrel::ui {

class ProjectModel;
class MapStartPreview;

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
  void showMap(int64_t id);
  void render(int64_t id, nlohmann::ordered_json map, nlohmann::ordered_json tilesets);

  ProjectModel* model_;
  rpg::Engine engine_;
  QComboBox* maps_ = nullptr;
  MapStartPreview* preview_ = nullptr;
  QLabel* note_ = nullptr;
  QSpinBox* x_ = nullptr;
  QSpinBox* y_ = nullptr;
  QPushButton* apply_ = nullptr;
  int64_t initialMap_ = 1;
  uint64_t renders_ = 0;
};

}  // namespace tavrel::ui
