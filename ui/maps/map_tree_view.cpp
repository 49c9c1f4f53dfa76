#include "ui/maps/map_tree_view.h"

#include <QApplication>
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
#include <QToolTip>
#include <QVBoxLayout>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/shell_list_navigation.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

using maps::MapTreeRow;

const char* const MapTreeView::kMimeType = "application/x-tavrel-map-id";

namespace {

constexpr int kRowHeight = 26;
constexpr int kIdRole = Qt::UserRole + 1;

QString mapLabel(int64_t id) {
  return QString::fromStdString(maps::defaultMapName(id));
}

// Paints one row: indent, fold arrow, name, "MapNNN"; the open map in the
// accent, the drop target outlined, the dragged row faded.
class RowDelegate : public QStyledItemDelegate {
 public:
  explicit RowDelegate(MapTreeView* view) : QStyledItemDelegate(view), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kRowHeight};
  }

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
    if (row.id == view_->dropTargetId()) {
      p->setPen(QPen(c.accent, 1.5, Qt::DashLine));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(rect, 6, 6);
    }
    const QRect fold = view_->foldButtonRect(r);
    if (row.hasChildren) {
      const QString glyph = row.expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right");
      p->drawPixmap(fold.adjusted(0, (fold.height() - 16) / 2, 0, 0).topLeft(),
                    iconPixmap(glyph, 16, c.textMuted, p->device()->devicePixelRatioF()));
    }
    int x = fold.right() + 4;
    const QString badge = mapLabel(row.id);
    QFont small = option.font;
    // The theme may size fonts in pixels, where the point size reads -1.
    if (small.pointSizeF() > 0)
      small.setPointSizeF(small.pointSizeF() * 0.85);
    else if (small.pixelSize() > 0)
      small.setPixelSize(std::max(1, qRound(small.pixelSize() * 0.85)));
    const int badgeWidth = QFontMetrics(small).horizontalAdvance(badge) + 4;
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

// The zone a map is dropped on to become a root; shown only while dragging.
class MapTreeView::RootZone : public QLabel {
 public:
  explicit RootZone(MapTreeView* view) : QLabel(view), view_(view) {
    setObjectName(QStringLiteral("mapTreeRootZone"));
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(32);
    updateStyle(false);
  }
  void updateStyle(bool hovered) {
    const ThemeColors& c = Theme::instance().colors();
    setStyleSheet(
        QStringLiteral("QLabel#mapTreeRootZone { border: 1px dashed %1; border-radius: 6px; color: %2;"
                       " background: %3; margin: 2px 6px; }")
            .arg(c.accent.name(), hovered ? c.accentText.name() : c.textMuted.name(),
                 hovered ? c.accentSoft.name(QColor::HexArgb) : QStringLiteral("transparent")));
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { over(event, true); }
  void dragMoveEvent(QDragMoveEvent* event) override { over(event, true); }
  void dragLeaveEvent(QDragLeaveEvent*) override {
    view_->setDropTarget(-1);
    updateStyle(false);
  }
  void dropEvent(QDropEvent* event) override {
    const auto id = MapTreeView::draggedMapId(event->mimeData());
    updateStyle(false);
    view_->setDropTarget(-1);
    if (!id || !view_->canDrop(event->mimeData(), 0)) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    Q_EMIT view_->reparentRequested(*id, 0);
  }

 private:
  void over(QDropEvent* event, bool) {
    if (!view_->canDrop(event->mimeData(), 0)) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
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

QMimeData* MapTreeList::mimeData(const QList<QListWidgetItem*>& items) const {
  if (items.isEmpty()) return nullptr;
  return MapTreeView::makeDragData(items.first()->data(kIdRole).toLongLong());
}

void MapTreeList::startDrag(Qt::DropActions actions) {
  QListWidgetItem* item = currentItem();
  if (!item || !owner_->writable_) return;
  owner_->dragStarted(item->data(kIdRole).toLongLong());
  auto* drag = new QDrag(this);
  drag->setMimeData(MapTreeView::makeDragData(item->data(kIdRole).toLongLong()));
  drag->exec(actions & Qt::MoveAction ? Qt::MoveAction : actions, Qt::MoveAction);
  owner_->dragEnded();
}

void MapTreeList::dragEnterEvent(QDragEnterEvent* event) {
  if (!MapTreeView::draggedMapId(event->mimeData()) || !owner_->writable_) return event->ignore();
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void MapTreeList::dragMoveEvent(QDragMoveEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const MapTreeRow* row = owner_->rowAt(index.isValid() ? index.row() : -1);
  if (!row || !owner_->canDrop(event->mimeData(), row->id)) {
    owner_->setDropTarget(-1);
    return event->ignore();
  }
  owner_->setDropTarget(row->id);
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void MapTreeList::dragLeaveEvent(QDragLeaveEvent*) {
  owner_->setDropTarget(-1);
}

void MapTreeList::dropEvent(QDropEvent* event) {
  owner_->setDropTarget(-1);
  const QModelIndex index = indexAt(event->position().toPoint());
  const MapTreeRow* row = owner_->rowAt(index.isValid() ? index.row() : -1);
  const auto id = MapTreeView::draggedMapId(event->mimeData());
  if (!row || !id || !owner_->canDrop(event->mimeData(), row->id)) return event->ignore();
  // Accepted as a copy so the list itself removes nothing: the maps view
  // writes the new parent and hands the tree back.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  Q_EMIT owner_->reparentRequested(*id, row->id);
}

void MapTreeList::keyPressEvent(QKeyEvent* event) {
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
      Q_EMIT owner_->foldRequested(row->id, !row->expanded);
      event->accept();
      return;
    }
  }
  QListWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && index.isValid()) {
    setFocus(Qt::MouseFocusReason);
    owner_->activateRow(index.row());
  }
}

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
  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("mapTreeNotice"));
  notice_->setWordWrap(true);
  notice_->setContentsMargins(8, 2, 8, 2);
  notice_->hide();
  v->addWidget(notice_);
  rootZone_ = new RootZone(this);
  rootZone_->hide();
  v->addWidget(rootZone_);
  list_ = new maps_detail::MapTreeList(this);
  list_->setItemDelegate(new RowDelegate(this));
  v->addWidget(list_, 1);
  empty_ = new QLabel(this);
  empty_->setObjectName(QStringLiteral("mapTreeEmpty"));
  empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  empty_->setContentsMargins(8, 12, 8, 8);
  empty_->setWordWrap(true);
  empty_->hide();
  v->addWidget(empty_, 1);

  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const int row = list_->indexAt(at).row();
    if (row < 0) return;
    QMenu* menu = makeContextMenu(row);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(at));
  });

  nav_ = new ListKeyboardNavigation(list_, this);
  nav_->setFilterBox(search_);
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuildRows(); });
  // Every move of the keyboard selection opens that map.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!rebuilding_ && row >= 0) activateRow(row);
  });
  retranslate();
}

QListWidget* MapTreeView::list() const {
  return list_;
}
QWidget* MapTreeView::rootZone() const {
  return rootZone_;
}

void MapTreeView::retranslate() {
  search_->setPlaceholderText(ui::tr("mapsTree.searchPlaceholder"));
  empty_->setText(ui::tr("mapsTree.noMaps"));
  rootZone_->setText(ui::tr("mapsTree.moveToRoot"));
}

void MapTreeView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
    rootZone_->updateStyle(false);
  QWidget::changeEvent(event);
}

void MapTreeView::setTree(std::vector<maps::MapTreeNode> roots, nlohmann::ordered_json infos) {
  roots_ = std::move(roots);
  infos_ = std::move(infos);
  rebuildRows();
}

void MapTreeView::setInfosWritable(bool writable, const QString& notice) {
  writable_ = writable;
  notice_->setText(notice);
  notice_->setVisible(!writable && !notice.isEmpty());
}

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

void MapTreeView::setUnsavedFiles(const QStringList& files) {
  if (files == unsaved_) return;
  unsaved_ = files;
  list_->viewport()->update();
}

QMenu* MapTreeView::makeContextMenu(int row) {
  auto* menu = new QMenu(this);
  const maps::MapTreeRow* r = rowAt(row);
  if (!r) return menu;
  const QString file = QString::fromStdString(r->file);
  QAction* revert = menu->addAction(ui::tr("revertFile.action"));
  revert->setObjectName(QStringLiteral("revertFileAction"));
  revert->setEnabled(isUnsaved(file));
  connect(revert, &QAction::triggered, this, [this, file] { Q_EMIT revertRequested(file); });
  return menu;
}

QString MapTreeView::filterText() const {
  return search_->text();
}

void MapTreeView::rebuildRows() {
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
  if (selected >= 0) {
    list_->setCurrentRow(selected);
    list_->scrollToItem(list_->item(selected));
  }
  list_->setVisible(!rows_.empty());
  empty_->setVisible(rows_.empty());
  rebuilding_ = false;
}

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
    list_->clearSelection();
  }
  rebuilding_ = false;
  list_->viewport()->update();
}

const MapTreeRow* MapTreeView::rowAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<size_t>(row)];
}

int MapTreeView::rowIndexOf(int64_t id) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return static_cast<int>(i);
  return -1;
}

QRect MapTreeView::foldButtonRect(int row) const {
  const MapTreeRow* r = rowAt(row);
  QListWidgetItem* item = list_->item(row);
  if (!r || !item) return {};
  const QRect rect = list_->visualItemRect(item);
  return {rect.left() + 4 + kIndentBase + kIndentPerDepth * r->depth, rect.top(), kFoldButtonWidth,
          rect.height()};
}

void MapTreeView::activateRow(int row) {
  const MapTreeRow* r = rowAt(row);
  if (!r) return;
  Q_EMIT mapActivated(QString::fromStdString(r->file));
}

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

bool MapTreeView::canDrop(const QMimeData* data, int64_t target) const {
  if (!writable_) return false;
  const auto id = draggedMapId(data);
  if (!id || rowIndexOf(*id) < 0) return false;
  return maps::canReparent(*id, target, infos_);
}

void MapTreeView::dragStarted(int64_t id) {
  dragged_ = id;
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

void MapTreeView::setDropTarget(int64_t id) {
  if (dropTarget_ == id) return;
  dropTarget_ = id;
  list_->viewport()->update();
}

}  // namespace tavrel::ui
