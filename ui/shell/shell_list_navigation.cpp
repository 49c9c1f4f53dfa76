/*
 * Watches the key presses of an item view, and of an optional filter box, through an event filter.
 * navKey() translates the key, shell::navigateList() decides what it means, and this class applies
 * the answer to the view. Positions passed around here count visible rows only; visibleRows()
 * translates them to model rows.
 */
#include "ui/shell/shell_list_navigation.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include "ui/shell/model/shell_list_navigation.h"

namespace tavrel::ui {

namespace {
shell::NavKey navKey(int key) {
  switch (key) {
    case Qt::Key_Down:
      return shell::NavKey::Down;
    case Qt::Key_Up:
      return shell::NavKey::Up;
    case Qt::Key_Home:
      return shell::NavKey::Home;
    case Qt::Key_End:
      return shell::NavKey::End;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return shell::NavKey::Enter;
    default:
      return shell::NavKey::Other;
  }
}

// Keeps setFocusKey() from taking focus away from someone who is typing. QPlainTextEdit does not
// derive from QTextEdit, so it needs its own test.
bool isTextField(QWidget* w) {
  return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}
}  // namespace

ListKeyboardNavigation::ListKeyboardNavigation(QAbstractItemView* view, QObject* parent)
    : QObject(parent ? parent : view), view_(view) {
  view->installEventFilter(this);
}

void ListKeyboardNavigation::setFilterBox(QLineEdit* filter) {
  // The former box must be let go first, or its Down key would still arrive here. Null just
  // detaches it.
  if (filter_) filter_->removeEventFilter(this);
  filter_ = filter;
  if (filter_) filter_->installEventFilter(this);
}

// With rows 1 and 2 of five hidden the result is 0, 3, 4. The view classes share no common call
// for hidden rows, hence the casts; in any other view all rows count as visible.
QList<int> ListKeyboardNavigation::visibleRows() const {
  QList<int> rows;
  if (!view_ || !view_->model()) return rows;
  const int n = view_->model()->rowCount(view_->rootIndex());
  auto* list = qobject_cast<QListView*>(view_.data());
  auto* table = qobject_cast<QTableView*>(view_.data());
  auto* tree = qobject_cast<QTreeView*>(view_.data());
  for (int r = 0; r < n; ++r) {
    bool hidden = false;
    if (list)
      hidden = list->isRowHidden(r);
    else if (table)
      hidden = table->isRowHidden(r);
    else if (tree)
      hidden = tree->isRowHidden(r, view_->rootIndex());
    if (!hidden) rows << r;
  }
  return rows;
}

int ListKeyboardNavigation::selectedIndex() const {
  if (!view_) return -1;
  const QModelIndex cur = view_->currentIndex();
  // A current index alone is not enough, since a view can have a current item that is not
  // selected.
  if (!cur.isValid() || !view_->selectionModel() || !view_->selectionModel()->isSelected(cur)) return -1;
  return static_cast<int>(visibleRows().indexOf(cur.row()));
}

void ListKeyboardNavigation::selectIndex(int index) {
  const auto rows = visibleRows();
  // Positions out of range, -1 included, are ignored, so callers need not check for an empty list.
  if (!view_ || index < 0 || index >= rows.size()) return;
  const QModelIndex idx = view_->model()->index(rows[index], 0, view_->rootIndex());
  view_->setCurrentIndex(idx);
  view_->scrollTo(idx, QAbstractItemView::EnsureVisible);  // nearest edge
}

void ListKeyboardNavigation::setFocusKey(const QString& key) {
  // The flag makes the first call count as a change even when the key is empty.
  if (hasFocusKey_ && key == focusKey_) return;
  hasFocusKey_ = true;
  focusKey_ = key;
  if (!autoFocus_ || !view_) return;
  const auto rows = visibleRows();
  const int target = shell::selectionOnFocusKeyChange(static_cast<int>(rows.size()), selectedIndex());
  if (target < 0) return;
  if (selectedIndex() < 0) selectIndex(target);
  if (!isTextField(QApplication::focusWidget())) view_->setFocus(Qt::OtherFocusReason);
}

bool ListKeyboardNavigation::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !view_) return false;
  auto* ke = static_cast<QKeyEvent*>(event);
  if (ke->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return false;
  const auto rows = visibleRows();
  const int count = static_cast<int>(rows.size());
  if (watched == filter_) {
    // All other keys stay with the box, so typing is not disturbed.
    if (ke->key() != Qt::Key_Down) return false;
    const int target = shell::selectionFromFilter(count, selectedIndex());
    view_->setFocus(Qt::OtherFocusReason);
    selectIndex(target);
    return true;
  }
  if (watched != view_) return false;
  const auto out =
      shell::navigateList(navKey(ke->key()), count, selectedIndex(), loops_, static_cast<bool>(enter_));
  if (!out.handled) return false;
  if (out.enter) {
    // The action gets the model row: position 1 among rows 0, 3, 4 passes 3.
    enter_(rows[out.selected]);
  } else if (out.selected >= 0 && out.selected != selectedIndex()) {
    selectIndex(out.selected);
  } else if (out.selected >= 0) {
    selectIndex(out.selected);  // keeps it in view
  }
  return true;
}

}  // namespace tavrel::ui
