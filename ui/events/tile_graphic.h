#pragma once
// A tile as an event page's graphic: the field of the event editor's Graphic
// section (a preview of the tile and a button) and the dialog that picks the
// tile from the map's tileset, as each engine allows: XP a tile of its
// tileset sheet (no autotile), VX and VX Ace a tile of sheets B to E.

#include <QPointer>
#include <QWidget>
#include <optional>

#include <nlohmann/json.hpp>

#include "rpg/schema.h"
#include "ui/shell/shell_dialog_stack.h"

class QLabel;
class QPushButton;

namespace tavrel::ui {

class ProjectModel;
class TilesetPalette;

class TileGraphicDialog : public ShellDialog {
  Q_OBJECT
 public:
  // `tileset`: the map's tileset record (none for VX).
  TileGraphicDialog(ProjectModel* model, rpg::Engine engine,
                    const std::optional<nlohmann::ordered_json>& tileset, int tileId,
                    QWidget* parent = nullptr);

  TilesetPalette* palette() const { return palette_; }
  // The tile picked on the palette, when an event can show it.
  std::optional<int> pickedTile() const;
  QPushButton* okButton() const { return ok_; }
  QPushButton* noTileButton() const { return none_; }

 Q_SIGNALS:
  // OK (the picked tile) or No Tile (0); the dialog closes after it.
  void chosen(int tileId);

 private:
  void refresh();

  rpg::Engine engine_;
  TilesetPalette* palette_ = nullptr;
  QLabel* info_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* none_ = nullptr;
};

class TileGraphicField : public QWidget {
  Q_OBJECT
 public:
  TileGraphicField(ProjectModel* model, rpg::Engine engine, std::optional<nlohmann::ordered_json> tileset,
                   QWidget* parent = nullptr);

  // The page's tile (0: none); the preview loads its sheet.
  void setTile(int tileId);
  int tile() const { return tile_; }
  QLabel* preview() const { return preview_; }
  QPushButton* button() const { return button_; }
  // The open dialog (null when none).
  TileGraphicDialog* dialog() const { return dialog_; }
  // Opens the dialog (what the button does).
  void choose();

 Q_SIGNALS:
  void chosen(int tileId);

 private:
  QPointer<ProjectModel> model_;
  rpg::Engine engine_;
  std::optional<nlohmann::ordered_json> tileset_;
  int tile_ = 0;
  quint64 generation_ = 0;
  QLabel* preview_ = nullptr;
  QLabel* text_ = nullptr;
  QPushButton* button_ = nullptr;
  QPointer<TileGraphicDialog> dialog_;
};

}  // namespace tavrel::ui
