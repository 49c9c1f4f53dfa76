#pragma once
// The tileset palette of the maps sidebar: the current tileset's sheets as a
// grid of 32 px cells (XP: one sheet under a row of autotiles; VX / VX Ace:
// tabs A-E, tab A with the sub-tabs All and A1-A5), from which the user picks
// a tile, an autotile or a block of tiles for the painting tools.
//
//   auto* palette = new TilesetPalette(sidebar);
//   palette->setProject(projectModel);
//   palette->setTileset(&tilesetRecord, rpg::Engine::VxAce);
//   connect(palette, &TilesetPalette::selectionChanged, tools, &Tools::setStamp);

#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "rpg/schema.h"
#include "ui/maps/model/palette_model.h"

class QLabel;
class QScrollArea;
class QToolButton;

namespace tavrel::ui {

class ProjectModel;
class ShellSpinner;

class TilesetPalette : public QWidget {
  Q_OBJECT
 public:
  explicit TilesetPalette(QWidget* parent = nullptr);
  ~TilesetPalette() override;

  // Sheets are read through the model's project assets; another project (or
  // the same one read anew) drops what was loaded.
  void setProject(ProjectModel* model);
  // The current tileset record (copied; null for VX, which has none) and the
  // project's engine. Drops the loaded sheets and loads the new ones.
  void setTileset(const nlohmann::ordered_json* record, rpg::Engine engine);
  void setSelection(const maps::PaletteSelection& selection);
  const maps::PaletteSelection& selection() const { return selection_; }

  // Switching tab or sub-tab selects the view's first cell, as the header's
  // buttons do.
  void setTab(maps::PaletteTab tab);
  void setSubTab(maps::PaletteSubTab subTab);
  const maps::PaletteView& view() const { return view_; }

  bool isLoading() const { return !inFlight_.empty(); }
  // A loaded sheet by slot ("A1".."E", "xp_tileset", "xp_autotile_0".."6").
  QImage sheet(const QString& slot) const;
  QWidget* canvas() const;
  QToolButton* tabButton(maps::PaletteTab tab) const;
  QToolButton* subTabButton(maps::PaletteSubTab subTab) const;
  QString headerText() const;
  QString footerText() const;

 Q_SIGNALS:
  void selectionChanged(const maps::PaletteSelection& selection);

 private:
  class Canvas;
  friend class Canvas;

  void buildHeader();
  void retranslate();
  void updateHeader();
  void updateFooter();
  void updateLoading();
  // Drops every sheet and every load still running.
  void resetSheets();
  // Starts the loads the current view needs and does not have.
  void loadSheets();
  void loadTilesetSlot(const QString& slot);
  void finishLoad(const QString& slot, const QString& name, const QImage& image);
  int rowsInView() const;
  void pick(int pressCol, int pressRow, int col, int row);

  QPointer<ProjectModel> model_;
  std::optional<nlohmann::ordered_json> tileset_;
  rpg::Engine engine_ = rpg::Engine::VxAce;
  bool told_ = false;              // setTileset was called for the open project
  QSet<QString> reportedMissing_;  // sheets already named as missing in the log
  maps::PaletteView view_;
  maps::PaletteSelection selection_;
  std::map<QString, QImage> sheets_;
  // Slots asked for under the current generation (loaded, failed or running)
  // and those still running.
  std::set<QString> requested_;
  std::set<QString> inFlight_;
  // Bumped whenever the project, the tileset or the tab changes: a load that
  // finishes under an older generation is discarded.
  quint64 generation_ = 0;
  QMetaObject::Connection projectConnection_;

  QLabel* title_ = nullptr;
  QWidget* tabRow_ = nullptr;
  QWidget* subTabRow_ = nullptr;
  std::map<maps::PaletteTab, QToolButton*> tabButtons_;
  std::map<maps::PaletteSubTab, QToolButton*> subTabButtons_;
  QScrollArea* scroll_ = nullptr;
  Canvas* canvas_ = nullptr;
  QWidget* loadingRow_ = nullptr;
  ShellSpinner* spinner_ = nullptr;
  QLabel* loadingLabel_ = nullptr;
  QLabel* tabFooter_ = nullptr;
  QLabel* selectionFooter_ = nullptr;
};

}  // namespace tavrel::ui

Q_DECLARE_METATYPE(tavrel::ui::maps::PaletteSelection)
