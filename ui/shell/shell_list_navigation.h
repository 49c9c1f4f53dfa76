#pragma once
// Keyboard navigation for any list of the window: ArrowDown/ArrowUp (stopping at
// the ends, or wrapping when the list loops), Home, End, Enter on the selected
// item; ArrowDown in the list's filter box moves into the list; the selected
// row is scrolled into view; with automatic focus the list selects its first
// item and takes focus whenever its focus key changes.

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractItemView;
class QLineEdit;

namespace tavrel::ui {

class ListKeyboardNavigation : public QObject {
  Q_OBJECT
 public:
  explicit ListKeyboardNavigation(QAbstractItemView* view, QObject* parent = nullptr);

  void setFilterBox(QLineEdit* filter);
  void setLoops(bool loops) { loops_ = loops; }
  // Runs on Enter with the selected row.
  void setEnterAction(std::function<void(int row)> action) { enter_ = std::move(action); }
  void setAutoFocus(bool autoFocus) { autoFocus_ = autoFocus; }
  // The section, the filter text, ...: when it changes (automatic focus on), the
  // first item is selected unless the selection is visible, and the list takes focus
  // unless a text field holds it.
  void setFocusKey(const QString& key);

  // The visible rows in order, and the selected one's position among them (-1: not visible).
  QList<int> visibleRows() const;
  int selectedIndex() const;
  void selectIndex(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QAbstractItemView> view_;
  QPointer<QLineEdit> filter_;
  std::function<void(int)> enter_;
  bool loops_ = false;
  bool autoFocus_ = false;
  QString focusKey_;
  bool hasFocusKey_ = false;
};

}  // namespace tavrel::ui
