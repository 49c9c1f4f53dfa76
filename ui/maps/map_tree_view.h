#pragma once
// The maps view's left sidebar: a search field, the maps toolbar and the
// project's maps as an indented, foldable list. A row dragged onto another
// row becomes its child, dragged between two rows their sibling, and onto the
// "Move to Root" zone a root; the zone covers the toolbar during a drag, so no
// row moves when a drag starts. Drags carry a type of our own, so text dropped from another
// program never moves a map. A press opens nothing (it may start a drag); the
// release does. The view only asks: the maps view edits MapInfos.yaml and
// hands the new tree back.

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/maps/model/map_tree.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QToolButton;

namespace tavrel::ui {

class ListKeyboardNavigation;
class MapTreeView;

namespace maps_detail {

// The list itself: paints rows through a delegate and takes drags of our own type.
class MapTreeList : public QListWidget {
  Q_OBJECT
 public:
  explicit MapTreeList(MapTreeView* owner);

 protected:
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  MapTreeView* owner_;
  int pressedRow_ = -1;  // the row a left press is on, until its release or a drag
};

}  // namespace maps_detail

class MapTreeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 208;
  static constexpr int kIndentPerDepth = 14;
  static constexpr int kIndentBase = 6;
  static constexpr int kFoldButtonWidth = 16;
  // The drag's private type: its data is the map id as decimal text.
  static const char* const kMimeType;
  // Where over a row a drop lands: in its top or bottom band, beside it.
  enum class DropPlace { Onto, Before, After };
  static constexpr int kBesideBand = 6;

  explicit MapTreeView(QWidget* parent = nullptr);

  // The tree to show and the infos the drop check walks (plain MapInfos.yaml).
  void setTree(std::vector<maps::MapTreeNode> roots, nlohmann::ordered_json infos);
  // Off: drags are refused and `notice` says why (MapInfos.yaml unreadable).
  void setInfosWritable(bool writable, const QString& notice = {});
  bool infosWritable() const { return writable_; }
  // The open map: highlighted and selected, without asking to open it again.
  void setOpenFile(const QString& file);
  QString openFile() const { return openFile_; }
  // Folds or unfolds a row in the view alone (the maps view writes the file).
  void setExpanded(int64_t id, bool expanded);
  // The map files ("Map001.yaml") holding unsaved edits: their rows are marked.
  void setUnsavedFiles(const QStringList& files);
  bool isUnsaved(const QString& file) const { return unsaved_.contains(file); }
  // The row's own part of its context menu, built for the map at `row`
  // (tests open it without showing it): Revert File.
  QMenu* makeContextMenu(int row);
  // Revert File for map `id`, enabled while its file holds unsaved edits.
  void addRevertAction(QMenu* menu, int64_t id);

  const std::vector<maps::MapTreeRow>& rows() const { return rows_; }
  QString filterText() const;
  void retranslate();

  // The drop rules: a private-type drag of a map other than the target and
  // none of the target's ancestors. `target` 0 is the root zone.
  static std::optional<int64_t> draggedMapId(const QMimeData* data);
  static QMimeData* makeDragData(int64_t id);
  bool canDrop(const QMimeData* data, int64_t target) const;
  // Where a drop at `place` of row `row` puts the dragged map: its new parent
  // and the sibling it goes before (0: last). None when refused.
  struct DropSpot {
    int64_t parent = 0;
    int64_t before = 0;
  };
  std::optional<DropSpot> dropSpot(const QMimeData* data, int row, DropPlace place) const;
  static DropPlace placeIn(const QRect& rowRect, int y);

  // The maps toolbar above the rows; the maps view acts on its buttons.
  enum class Tool { New, Copy, Paste, Delete };
  QToolButton* toolButton(Tool tool) const;

  // Inspection (tests).
  QLineEdit* searchField() const { return search_; }
  QListWidget* list() const;
  QLabel* emptyLabel() const { return empty_; }
  QLabel* noticeLabel() const { return notice_; }
  QWidget* rootZone() const;
  int rowIndexOf(int64_t id) const;
  QRect foldButtonRect(int row) const;  // in the list's viewport
  int64_t dropTargetId() const { return dropTarget_; }
  int64_t draggedId() const { return dragged_; }
  DropPlace dropPlace() const { return dropPlace_; }

 Q_SIGNALS:
  // The user chose a row (click or keyboard).
  void mapActivated(const QString& file);
  // The user asked to fold or unfold a row (fold button, Right, Left).
  void foldRequested(int64_t id, bool expanded);
  // A right click on a row (`id`) or below the rows (0), at `globalPos`.
  void contextMenuRequested(int64_t id, const QPoint& globalPos);
  // A toolbar action asked from the keyboard on the selected row (0: none):
  // Delete or Backspace, Ctrl/Cmd+C, Ctrl/Cmd+V.
  void toolKeyPressed(Tool tool, int64_t id);
  // A row is being dragged: the root zone shows, the drag runs next.
  void dragStarting(int64_t id);
  // An accepted drop: `newParent` 0 makes the map a root; it goes before its
  // new sibling `before`, or last when `before` is 0.
  void moveRequested(int64_t id, int64_t newParent, int64_t before);
  // "Revert File" on a map with unsaved edits.
  void revertRequested(const QString& file);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend class maps_detail::MapTreeList;
  class RootZone;
  void rebuildRows();
  void activateRow(int row);
  const maps::MapTreeRow* rowAt(int row) const;
  void dragStarted(int64_t id);
  void dragEnded();
  void setDropTarget(int64_t id, DropPlace place = DropPlace::Onto);
  void keyFold(bool right);

  std::vector<maps::MapTreeNode> roots_;
  nlohmann::ordered_json infos_;
  std::vector<maps::MapTreeRow> rows_;
  QString openFile_;
  QStringList unsaved_;
  bool writable_ = true;
  bool rebuilding_ = false;
  bool pressing_ = false;  // a press moves the selection without opening the row
  int64_t dragged_ = 0;
  int64_t dropTarget_ = -1;  // -1 none, 0 the root zone, else a row's id
  DropPlace dropPlace_ = DropPlace::Onto;

  QLineEdit* search_;
  QWidget* toolRow_;
  std::vector<QToolButton*> tools_;
  QLabel* notice_;
  RootZone* rootZone_;
  maps_detail::MapTreeList* list_;
  QLabel* empty_;
  ListKeyboardNavigation* nav_;
};

}  // namespace tavrel::ui
