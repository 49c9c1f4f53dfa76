/*
 * Shows the project's maps as a fold-out tree drawn in a flat list. The tree handed to setTree is
 * flattened by rebuildRows into one row per visible map; the list, the painting and the hit tests
 * then find a map by its row number. The list turns clicks, keys and drags into signals, and a
 * fold or a move shows up here once the owner answers with setExpanded or setTree. Opening works
 * the same way: mapActivated asks for a map, setOpenFile marks it. Two flags, rebuilding_ and
 * pressing_, keep selection changes made by code or by a mouse press from opening maps.
 */
#include "ui/maps/map_tree_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/shell_list_navigation.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

using maps::MapTreeRow;

// The payload under this type is the map id as decimal text: makeDragData writes it and
// draggedMapId reads it back.
const char* const MapTreeView::kMimeType = "application/x-tavrel-map-id";

namespace {

constexpr int kRowHeight = 26;
// Item data holding the map id; startDrag and mimeData take the dragged map from it.
constexpr int kIdRole = Qt::UserRole + 1;

// Blends from a (t = 0) to b (t = 1) channel by channel: red 0.2 and 0.6 at t = 0.25 give 0.3.
// Alpha is not carried over, so the result is opaque, which the root zone needs.
QColor mixed(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Built from the id alone, so a map kept in a hand-named file still shows the default name for its
// id.
QString mapLabel(int64_t id) {
  return QString::fromStdString(maps::defaultMapName(id));
}

// Paints one row: indent, fold arrow, name, "MapNNN"; the open map in the
// accent, the drop target outlined, the dragged row faded.
class RowDelegate : public QStyledItemDelegate {
 public:
  explicit RowDelegate(MapTreeView* view) : QStyledItemDelegate(view), view_(view) {}

  // Every row gets the same height, which the list's uniform item sizes rely on.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kRowHeight};
  }

  // Takes everything from the view's rows by row number, not from the list item, so a change of
  // open file, unsaved mark or drop target needs just a repaint, not a rebuild.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& rows = view_->rows();
    const int r = index.row();
    if (r < 0 || r >= static_cast<int>(rows.size())) return;
    const MapTreeRow& row = rows[static_cast<size_t>(r)];
    const ThemeColors& c = Theme::instance().colors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect.adjusted(4, 1, -4, -1);
    const bool open = QString::fromStdString(row.file) == view_->openFile();
    if (row.id == view_->draggedId()) p->setOpacity(0.4);
    if (open) {
      p->setPen(Qt::NoPen);
      p->setBrush(c.accentSoft);
      p->drawRoundedRect(rect, 6, 6);
    } else if (option.state & QStyle::State_MouseOver) {
      p->setPen(Qt::NoPen);
      p->setBrush(c.surfaceRaised);
      p->drawRoundedRect(rect, 6, 6);
    }
    // The target is -1 for none and 0 for the root zone, so in both cases no row is marked.
    if (row.id == view_->dropTargetId()) {
      if (view_->dropPlace() == MapTreeView::DropPlace::Onto) {
        p->setPen(QPen(c.accent, 1.5, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(rect, 6, 6);
      } else {
        // A line between the rows, indented to the depth the map will take.
        const int y = view_->dropPlace() == MapTreeView::DropPlace::Before ? option.rect.top() + 1
                                                                           : option.rect.bottom();
        // Must agree with dropSpot: below an unfolded parent the map becomes its first child, so
        // the line goes one level deeper than the row.
        const int depth =
            row.depth +
            (view_->dropPlace() == MapTreeView::DropPlace::After && row.hasChildren && row.expanded ? 1 : 0);
        // rect already starts 4 pixels in, so this is the same left edge foldButtonRect gives a
        // row of that depth.
        const int x = rect.left() + MapTreeView::kIndentBase + MapTreeView::kIndentPerDepth * depth;
        p->setOpacity(1.0);
        p->setPen(QPen(c.accent, 2));
        p->drawLine(x, y, rect.right(), y);
        p->setBrush(c.accent);
        p->drawEllipse(QPointF(x, y), 2.5, 2.5);
      }
    }
    // The same rectangle mousePressEvent tests, so the arrow is drawn where a press folds.
    const QRect fold = view_->foldButtonRect(r);
    if (row.hasChildren) {
      const QString glyph = row.expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right");
      // Centres the 16 pixel glyph in the row: with a height of 26 it starts 5 pixels down.
      p->drawPixmap(fold.adjusted(0, (fold.height() - 16) / 2, 0, 0).topLeft(),
                    iconPixmap(glyph, 16, c.textMuted, p->device()->devicePixelRatioF()));
    }
    // The fold column is kept free on rows without children too, so names of one depth line up.
    int x = fold.right() + 4;
    const QString badge = mapLabel(row.id);
    QFont small = option.font;
    // The theme may size fonts in pixels, where the point size reads -1.
    if (small.pointSizeF() > 0)
      small.setPointSizeF(small.pointSizeF() * 0.85);
    else if (small.pixelSize() > 0)
      small.setPixelSize(std::max(1, qRound(small.pixelSize() * 0.85)));
    const int badgeWidth = QFontMetrics(small).horizontalAdvance(badge) + 4;
    // The name gets what the badge leaves over. Deep indents could make that negative, hence the
    // floor at 0.
    const QRect nameRect(x, rect.top(), std::max(0, rect.right() - 6 - badgeWidth - x), rect.height());
    p->setPen(open ? c.accentText : c.text);
    QFont nameFont = option.font;
    if (open) nameFont.setWeight(QFont::DemiBold);
    p->setFont(nameFont);
    // A map with unsaved edits carries the same mark as the window's title.
    const QString name =
        QString::fromStdString(row.name) +
        (view_->isUnsaved(QString::fromStdString(row.file)) ? QStringLiteral(" *") : QString());
    p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(nameFont).elidedText(name, Qt::ElideMiddle, nameRect.width()));
    p->setFont(small);
    p->setPen(c.textMuted);
    p->drawText(QRect(rect.right() - 4 - badgeWidth, rect.top(), badgeWidth, rect.height()),
                Qt::AlignVCenter | Qt::AlignRight, badge);
    p->restore();
  }

 private:
  MapTreeView* view_;
};

}  // namespace

// The zone a map is dropped on to become a root; shown only while dragging,
// over the maps toolbar, so the rows stay where the pointer found them.
class MapTreeView::RootZone : public QLabel {
 public:
  explicit RootZone(MapTreeView* view) : QLabel(view), view_(view) {
    setObjectName(QStringLiteral("mapTreeRootZone"));
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    updateStyle(false);
  }
  // Writes the theme's current colours into the style sheet as fixed values, so it has to run
  // again when the theme changes; the view's changeEvent does that.
  void updateStyle(bool hovered) {
    const ThemeColors& c = Theme::instance().colors();
    setStyleSheet(
        QStringLiteral("QLabel#mapTreeRootZone { border: 1px dashed %1; border-radius: 6px; color: %2;"
                       " background: %3; margin: 0px 6px; }")
            .arg(c.accent.name(), hovered ? c.accentText.name() : c.textMuted.name(),
                 // Opaque: the zone lies over the toolbar.
                 hovered ? mixed(c.window, c.accent, 0.25).name() : c.window.name()));
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { over(event, true); }
  void dragMoveEvent(QDragMoveEvent* event) override { over(event, true); }
  void dragLeaveEvent(QDragLeaveEvent*) override {
    view_->setDropTarget(-1);
    updateStyle(false);
  }
  // The highlight is cleared before the drop is judged, so a refused drop leaves none behind.
  // Parent 0 in the signal means the root level, and a second 0 names no sibling to go in front
  // of.
  void dropEvent(QDropEvent* event) override {
    const auto id = MapTreeView::draggedMapId(event->mimeData());
    updateStyle(false);
    view_->setDropTarget(-1);
    if (!id || !view_->canDrop(event->mimeData(), 0)) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    Q_EMIT view_->moveRequested(*id, 0, 0);
  }

 private:
  void over(QDropEvent* event, bool) {
    if (!view_->canDrop(event->mimeData(), 0)) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // 0 stands for the root level, so a row marked earlier loses its outline while the pointer is
    // over the zone.
    view_->setDropTarget(0);
    updateStyle(true);
  }
  MapTreeView* view_;
};

namespace maps_detail {

MapTreeList::MapTreeList(MapTreeView* owner) : QListWidget(owner), owner_(owner) {
  setObjectName(QStringLiteral("mapTreeList"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  // The delegate draws the drop mark itself, from the view's drop target.
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setUniformItemSizes(true);
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QStringList MapTreeList::mimeTypes() const {
  return {QString::fromLatin1(MapTreeView::kMimeType)};
}

// The list allows a single selection, so the first item is the whole drag.
QMimeData* MapTreeList::mimeData(const QList<QListWidgetItem*>& items) const {
  if (items.isEmpty()) return nullptr;
  return MapTreeView::makeDragData(items.first()->data(kIdRole).toLongLong());
}

// Runs the whole drag. dragStarted must come before exec so that the row is faded and the root
// zone is there to aim at. exec returns when the drag is over, so a drop and the moveRequested it
// sends happen inside that call.
void MapTreeList::startDrag(Qt::DropActions actions) {
  pressedRow_ = -1;  // a drag, not a click: its release opens nothing
  QListWidgetItem* item = currentItem();
  if (!item || !owner_->writable_) return;
  owner_->dragStarted(item->data(kIdRole).toLongLong());
  auto* drag = new QDrag(this);
  drag->setMimeData(MapTreeView::makeDragData(item->data(kIdRole).toLongLong()));
  // Handlers of dragStarting and of the drop run arbitrary code and may delete this list; after
  // each of the two calls nothing of it may be touched until the guard is checked.
  QPointer<MapTreeList> guard(this);
  Q_EMIT owner_->dragStarting(owner_->dragged_);
  if (!guard) return;
  drag->exec(actions & Qt::MoveAction ? Qt::MoveAction : actions, Qt::MoveAction);
  if (!guard) return;
  // Also needed when the drag was cancelled, as no drop event comes then to take the marks and the
  // root zone away.
  owner_->dragEnded();
  // The press moved the selection to the dragged row; the open map keeps it.
  owner_->setOpenFile(owner_->openFile_);
}

void MapTreeList::dragEnterEvent(QDragEnterEvent* event) {
  if (!MapTreeView::draggedMapId(event->mimeData()) || !owner_->writable_) return event->ignore();
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

// Asks dropSpot about the row and the band of it under the pointer, just as dropEvent does, so the
// mark shown is the place the map will take. Space below the last row is refused.
void MapTreeList::dragMoveEvent(QDragMoveEvent* event) {
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  const MapTreeRow* row = owner_->rowAt(index.isValid() ? index.row() : -1);
  const auto place = row ? MapTreeView::placeIn(visualRect(index), at.y()) : MapTreeView::DropPlace::Onto;
  if (!row || !owner_->dropSpot(event->mimeData(), index.row(), place)) {
    owner_->setDropTarget(-1);
    return event->ignore();
  }
  owner_->setDropTarget(row->id, place);
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void MapTreeList::dragLeaveEvent(QDragLeaveEvent*) {
  owner_->setDropTarget(-1);
}

// The spot is worked out afresh from the drop position, since the stored target names a row and a
// band but not the parent and sibling the move needs.
void MapTreeList::dropEvent(QDropEvent* event) {
  owner_->setDropTarget(-1);
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  const auto id = MapTreeView::draggedMapId(event->mimeData());
  const auto spot = index.isValid() ? owner_->dropSpot(event->mimeData(), index.row(),
                                                       MapTreeView::placeIn(visualRect(index), at.y()))
                                    : std::nullopt;
  if (!id || !spot) return event->ignore();
  // Accepted as a copy so the list itself removes nothing: the maps view
  // edits the tree and hands it back.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // Comes last, as the receiver may rebuild the rows at once; id and spot are copies and do not
  // point into them.
  Q_EMIT owner_->moveRequested(*id, spot->parent, spot->before);
}

// Tool keys first, then folding with Left and Right, and the rest goes to the list. Its own moves,
// such as Up and Down, change the current row and thereby open that map.
void MapTreeList::keyPressEvent(QKeyEvent* event) {
  const MapTreeRow* current = owner_->rowAt(currentRow());
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  std::optional<MapTreeView::Tool> tool;
  if (!command && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace))
    tool = MapTreeView::Tool::Delete;
  else if (command && event->key() == Qt::Key_C)
    tool = MapTreeView::Tool::Copy;
  else if (command && event->key() == Qt::Key_V)
    tool = MapTreeView::Tool::Paste;
  // Delete and Copy need a current row and otherwise fall through to the list. Paste works without
  // one and then reports id 0.
  if (tool && (current || *tool == MapTreeView::Tool::Paste)) {
    Q_EMIT owner_->toolKeyPressed(*tool, current ? current->id : 0);
    event->accept();
    return;
  }
  // With a modifier held, Left and Right keep the list's own meaning.
  if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) &&
      (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)) {
    owner_->keyFold(event->key() == Qt::Key_Right);
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void MapTreeList::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid()) {
    const MapTreeRow* row = owner_->rowAt(index.row());
    if (row && row->hasChildren &&
        owner_->foldButtonRect(index.row()).contains(event->position().toPoint())) {
      // Returns before the list sees the press, so folding neither selects the row nor opens its
      // map. The row pointer must not be used after the signal, as an answer to it can rebuild the
      // rows.
      Q_EMIT owner_->foldRequested(row->id, !row->expanded);
      event->accept();
      return;
    }
  }
  // The press only selects: it may be the start of a drag, and opening a map
  // (saving, loading) under a drag would move the rows away from the pointer.
  owner_->pressing_ = true;
  QListWidget::mousePressEvent(event);
  owner_->pressing_ = false;
  // Remembered for the release, which opens the map. A press with another button, or beside the
  // rows, stores -1 and so opens nothing.
  pressedRow_ = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
  if (pressedRow_ >= 0) setFocus(Qt::MouseFocusReason);
}

// Opens the map when the left button comes up on the row it went down on. startDrag resets
// pressedRow_, and leaving the row before letting go cancels the click.
void MapTreeList::mouseReleaseEvent(QMouseEvent* event) {
  const int pressed = pressedRow_;
  pressedRow_ = -1;
  owner_->pressing_ = true;
  QListWidget::mouseReleaseEvent(event);
  owner_->pressing_ = false;
  const QModelIndex index = indexAt(event->position().toPoint());
  // Calls activateRow directly rather than waiting for a row change, so clicking the row that is
  // already current still asks for its map.
  if (event->button() == Qt::LeftButton && pressed >= 0 && index.isValid() && index.row() == pressed)
    owner_->activateRow(pressed);
}

// Id 0 tells the receiver that the click was not on a map.
void MapTreeList::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  const MapTreeRow* row = owner_->rowAt(index.isValid() ? index.row() : -1);
  Q_EMIT owner_->contextMenuRequested(row ? row->id : 0, event->globalPos());
  event->accept();
}

// Shows the full name, since paint may elide it. Over a fold arrow the tip tells instead what a
// press there would do.
bool MapTreeList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const MapTreeRow* row = owner_->rowAt(index.isValid() ? index.row() : -1);
    if (!row) {
      QToolTip::hideText();
      return true;
    }
    QString tip = QString::fromStdString(row->name);
    if (row->hasChildren && owner_->foldButtonRect(index.row()).contains(help->pos()))
      tip = ui::tr(row->expanded ? "mapsTree.collapse" : "mapsTree.expand");
    QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
  }
  return QListWidget::viewportEvent(event);
}

}  // namespace maps_detail

// The search box, tools, notice, list and empty label are stacked in a layout; the root zone stays
// out of it, so showing it shifts nothing, and dragStarted places it by hand.
MapTreeView::MapTreeView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mapTreeView"));
  setFixedWidth(kWidth);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 6, 0, 0);
  v->setSpacing(4);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("mapTreeSearch"));
  search_->setClearButtonEnabled(true);
  auto* searchBox = new QHBoxLayout;
  searchBox->setContentsMargins(6, 0, 6, 0);
  searchBox->addWidget(search_);
  v->addLayout(searchBox);
  toolRow_ = new QWidget(this);
  toolRow_->setObjectName(QStringLiteral("mapTreeTools"));
  auto* toolBox = new QHBoxLayout(toolRow_);
  toolBox->setContentsMargins(6, 0, 6, 0);
  toolBox->setSpacing(2);
  // The order must match the Tool enum, whose values index tools_, and the tips in retranslate.
  for (const char* glyph : {"add", "content_copy", "content_paste", "delete"}) {
    auto* b = new QToolButton(toolRow_);
    b->setIcon(icon(QString::fromLatin1(glyph)));
    b->setAutoRaise(true);
    toolBox->addWidget(b);
    tools_.push_back(b);
  }
  toolBox->addStretch();
  v->addWidget(toolRow_);
  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("mapTreeNotice"));
  notice_->setWordWrap(true);
  notice_->setContentsMargins(8, 2, 8, 2);
  notice_->hide();
  v->addWidget(notice_);
  // Over the toolbar while a drag is on: a place that is there before the
  // drag, so no row moves when it starts.
  rootZone_ = new RootZone(this);
  rootZone_->hide();
  list_ = new maps_detail::MapTreeList(this);
  list_->setItemDelegate(new RowDelegate(this));
  v->addWidget(list_, 1);
  empty_ = new QLabel(this);
  empty_->setObjectName(QStringLiteral("mapTreeEmpty"));
  empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  empty_->setContentsMargins(8, 12, 8, 8);
  empty_->setWordWrap(true);
  empty_->hide();
  // Takes the same stretch as the list; rebuildRows shows one of the two at a time.
  v->addWidget(empty_, 1);

  nav_ = new ListKeyboardNavigation(list_, this);
  nav_->setFilterBox(search_);
  // Typing a filter rebuilds the rows without opening anything, because rebuilding_ is set
  // meanwhile.
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuildRows(); });
  // Every move of the keyboard selection opens that map.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 comes when nothing is current. A mouse press is left out here because its release
    // does the opening.
    if (!rebuilding_ && !pressing_ && row >= 0) activateRow(row);
  });
  // Sets texts on the widgets made above, so it has to come after them.
  retranslate();
}

QListWidget* MapTreeView::list() const {
  return list_;
}
QWidget* MapTreeView::rootZone() const {
  return rootZone_;
}

QToolButton* MapTreeView::toolButton(Tool tool) const {
  return tools_[static_cast<size_t>(tool)];
}

void MapTreeView::retranslate() {
  search_->setPlaceholderText(ui::tr("mapsTree.searchPlaceholder"));
  // One tip for each tool button, in the same order; the loop runs over tools_, so a new button
  // needs an entry here as well.
  const char* tips[] = {"mapsManage.newMap", "mapsManage.copyMap", "mapsManage.pasteMap",
                        "mapsManage.deleteMap"};
  for (size_t i = 0; i < tools_.size(); ++i) tools_[i]->setToolTip(ui::tr(tips[i]));
  empty_->setText(ui::tr("mapsTree.noMaps"));
  rootZone_->setText(ui::tr("mapsTree.moveToRoot"));
}

void MapTreeView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
    rootZone_->updateStyle(false);
  QWidget::changeEvent(event);
}

// Tree and infos must describe the same state: the rows come from the first, while canDrop and
// dropSpot judge moves by the second too.
void MapTreeView::setTree(std::vector<maps::MapTreeNode> roots, nlohmann::ordered_json infos) {
  roots_ = std::move(roots);
  infos_ = std::move(infos);
  rebuildRows();
}

// When not writable, no drag starts and no drop is taken, while opening and folding go on as
// before. The notice shows just in that state, and not when its text is empty.
void MapTreeView::setInfosWritable(bool writable, const QString& notice) {
  writable_ = writable;
  notice_->setText(notice);
  notice_->setVisible(!writable && !notice.isEmpty());
}

// Searches the whole tree, folded branches included, with a stack of pointers into roots_; they
// stay valid because the walk adds and removes no nodes. An unknown id changes no fold.
void MapTreeView::setExpanded(int64_t id, bool expanded) {
  std::vector<maps::MapTreeNode*> stack;
  for (auto& r : roots_) stack.push_back(&r);
  while (!stack.empty()) {
    maps::MapTreeNode* n = stack.back();
    stack.pop_back();
    if (n->id == id) {
      n->expanded = expanded;
      break;
    }
    for (auto& c : n->children) stack.push_back(&c);
  }
  rebuildRows();
}

// A repaint is enough, as paint asks isUnsaved for each row it draws.
void MapTreeView::setUnsavedFiles(const QStringList& files) {
  if (files == unsaved_) return;
  unsaved_ = files;
  list_->viewport()->update();
}

// The view is the menu's parent. A row number out of range gives an empty menu.
QMenu* MapTreeView::makeContextMenu(int row) {
  auto* menu = new QMenu(this);
  if (const maps::MapTreeRow* r = rowAt(row)) addRevertAction(menu, r->id);
  return menu;
}

void MapTreeView::addRevertAction(QMenu* menu, int64_t id) {
  // The row's own file (a hand-named one too), else the engine's name for the id.
  std::string name = maps::mapFileName(id);
  for (const maps::MapTreeRow& r : rows_)
    if (r.id == id) name = r.file;
  const QString file = QString::fromStdString(name);
  QAction* revert = menu->addAction(ui::tr("revertFile.action"));
  revert->setObjectName(QStringLiteral("revertFileAction"));
  revert->setEnabled(isUnsaved(file));
  // The file name is copied into the handler, so the action still means the same map if the rows
  // are rebuilt while the menu is open.
  connect(revert, &QAction::triggered, this, [this, file] { Q_EMIT revertRequested(file); });
}

QString MapTreeView::filterText() const {
  return search_->text();
}

// Item i of the list must stand for rows_[i], since the painting, rowAt and the hit tests rely on
// it; change the two together. Pointers from rowAt are dead after this.
void MapTreeView::rebuildRows() {
  // Clearing the list and setting its current row both report a row change, which would otherwise
  // open a map.
  rebuilding_ = true;
  rows_ = maps::flattenMapTree(roots_, search_->text().toStdString());
  list_->clear();
  int selected = -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(rows_[i].name));
    item->setData(kIdRole, static_cast<qlonglong>(rows_[i].id));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    list_->addItem(item);
    if (QString::fromStdString(rows_[i].file) == openFile_) selected = static_cast<int>(i);
  }
  // If the open map is folded away or filtered out, nothing is selected, yet openFile_ keeps it
  // for the next rebuild.
  if (selected >= 0) {
    list_->setCurrentRow(selected);
    list_->scrollToItem(list_->item(selected));
  }
  list_->setVisible(!rows_.empty());
  empty_->setVisible(rows_.empty());
  rebuilding_ = false;
}

// Selects the row without sending mapActivated; without the flag, marking a map as open would ask
// to open it again.
void MapTreeView::setOpenFile(const QString& file) {
  // Also for the same file: a click that was refused moved the list's selection.
  openFile_ = file;
  rebuilding_ = true;
  const int row = [&] {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (QString::fromStdString(rows_[i].file) == file) return static_cast<int>(i);
    return -1;
  }();
  if (row >= 0) {
    list_->setCurrentRow(row);
    list_->scrollToItem(list_->item(row));
  } else {
    // Drops the highlight but not the list's current row, so the arrow keys go on from there.
    list_->clearSelection();
  }
  rebuilding_ = false;
  list_->viewport()->update();
}

// Null for a row out of range, so callers can pass -1 for no row.
const MapTreeRow* MapTreeView::rowAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<size_t>(row)];
}

// Looks at the visible rows, so a map that is folded away or filtered out gives -1.
int MapTreeView::rowIndexOf(int64_t id) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return static_cast<int>(i);
  return -1;
}

// In viewport coordinates, as mouse and tooltip positions are. It spans the full row height, and
// the 4 matches the inset paint gives the row.
QRect MapTreeView::foldButtonRect(int row) const {
  const MapTreeRow* r = rowAt(row);
  QListWidgetItem* item = list_->item(row);
  if (!r || !item) return {};
  const QRect rect = list_->visualItemRect(item);
  return {rect.left() + 4 + kIndentBase + kIndentPerDepth * r->depth, rect.top(), kFoldButtonWidth,
          rect.height()};
}

// Just asks; the selection settles when setOpenFile is called.
void MapTreeView::activateRow(int row) {
  const MapTreeRow* r = rowAt(row);
  if (!r) return;
  Q_EMIT mapActivated(QString::fromStdString(r->file));
}

// Right unfolds a folded row and does nothing else. Left folds an unfolded row; on a folded or
// childless one it goes to the parent, if that is among the rows.
void MapTreeView::keyFold(bool right) {
  const MapTreeRow* r = rowAt(list_->currentRow());
  if (!r) return;
  if (right) {
    if (r->hasChildren && !r->expanded) Q_EMIT foldRequested(r->id, true);
    return;
  }
  if (r->hasChildren && r->expanded) {
    Q_EMIT foldRequested(r->id, false);
    return;
  }
  if (r->parentId == 0) return;
  const int parent = rowIndexOf(r->parentId);
  if (parent >= 0) list_->setCurrentRow(parent);  // opens it, as every move does
}

// "12" gives 12; another format, text that is no number, 0 and negative numbers give nothing. 0
// has to be refused because it stands for the root level elsewhere.
std::optional<int64_t> MapTreeView::draggedMapId(const QMimeData* data) {
  if (!data || !data->hasFormat(QString::fromLatin1(kMimeType))) return std::nullopt;
  bool ok = false;
  const qlonglong id = QString::fromLatin1(data->data(QString::fromLatin1(kMimeType))).toLongLong(&ok);
  if (!ok || id <= 0) return std::nullopt;
  return static_cast<int64_t>(id);
}

QMimeData* MapTreeView::makeDragData(int64_t id) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMimeType), QByteArray::number(static_cast<qlonglong>(id)));
  return data;
}

// Target is the new parent, 0 for the root level. The dragged map must be among the rows shown;
// whether the tree allows the new parent is left to canReparent.
bool MapTreeView::canDrop(const QMimeData* data, int64_t target) const {
  if (!writable_) return false;
  const auto id = draggedMapId(data);
  if (!id || rowIndexOf(*id) < 0) return false;
  return maps::canReparent(*id, target, infos_);
}

// The top and bottom bands are kBesideBand pixels each. For a row from y = 0 with height 26,
// bottom() is 25, so After starts at 26 - kBesideBand.
MapTreeView::DropPlace MapTreeView::placeIn(const QRect& rowRect, int y) {
  if (y < rowRect.top() + kBesideBand) return DropPlace::Before;
  if (y > rowRect.bottom() - kBesideBand) return DropPlace::After;
  return DropPlace::Onto;
}

// Turns a row and a band into the new parent and the sibling to go in front of, 0 when there is
// none. Gives nothing for a drop on the dragged row itself, a parent that is not allowed, or a
// move that would change nothing.
std::optional<MapTreeView::DropSpot> MapTreeView::dropSpot(const QMimeData* data, int row,
                                                           DropPlace place) const {
  const MapTreeRow* r = rowAt(row);
  const auto id = draggedMapId(data);
  if (!r || !id || r->id == *id) return std::nullopt;
  DropSpot spot;
  switch (place) {
    case DropPlace::Onto:
      spot = {r->id, 0};
      break;
    case DropPlace::Before:
      spot = {r->parentId, r->id};
      break;
    case DropPlace::After: {
      // Below an unfolded parent the line reads as its first child.
      if (r->hasChildren && r->expanded) {
        // In the flat list a parent's first child is the very next row.
        const MapTreeRow* first = rowAt(row + 1);
        spot = {r->id, first ? first->id : 0};
        break;
      }
      // Else before the next row at the same depth under the same parent.
      spot = {r->parentId, 0};
      // For a row of depth 1 followed by depths 2 and 1, the second of these is the next sibling.
      // If a row of depth 0 comes first, the parent's children have ended and before stays 0.
      for (int next = row + 1; const MapTreeRow* n = rowAt(next); ++next) {
        if (n->depth < r->depth) break;
        if (n->depth == r->depth) {
          spot.before = n->id;
          break;
        }
      }
      break;
    }
  }
  // Checked before the plan, so an unwritable tree or an unknown map never gets that far.
  if (!canDrop(data, spot.parent)) return std::nullopt;
  // Rows hidden by a filter are still siblings: the plan decides what moves.
  if (maps::planMapMove(roots_, infos_, *id, spot.parent, spot.before).empty()) return std::nullopt;
  return spot;
}

void MapTreeView::dragStarted(int64_t id) {
  dragged_ = id;
  // Taken anew for each drag, as the toolbar may have moved. Both widgets are children of the
  // view, so their geometries share one origin.
  rootZone_->setGeometry(toolRow_->geometry().adjusted(0, -2, 0, 2));
  rootZone_->raise();
  rootZone_->show();
  list_->viewport()->update();
}

void MapTreeView::dragEnded() {
  dragged_ = 0;
  dropTarget_ = -1;
  rootZone_->hide();
  rootZone_->updateStyle(false);
  list_->viewport()->update();
}

// Drag moves arrive in quick succession, so an unchanged target returns without a repaint. For -1
// and 0 the place has no effect on the rows.
void MapTreeView::setDropTarget(int64_t id, DropPlace place) {
  if (dropTarget_ == id && dropPlace_ == place) return;
  dropTarget_ = id;
  dropPlace_ = place;
  list_->viewport()->update();
}

}  // namespace tavrel::ui
