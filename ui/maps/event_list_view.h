#pragma once
// The events list of the maps sidebar in event mode: a title with the event
// count and "New Event", a search, the count of selected events with copy and
// delete, and a row per event (id, name, cell, edit and delete). Selecting in
// the list selects on the map: it reads and sets the maps view's selection.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/maps/model/map_events.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tavrel::ui {

class MapsView;
class ListKeyboardNavigation;

class EventListView : public QWidget {
  Q_OBJECT
 public:
  explicit EventListView(MapsView* view);

  // Reads the events and the selection again.
  void refresh();
  void retranslate();

  // The keys of the rows shown, in order.
  std::vector<std::string> rowKeys() const;
  // A row's texts: "EV5", the name (or "(Unnamed)"), "(x,y)".
  QStringList rowTexts(const std::string& key) const;
  // A click on a row with the given modifiers (what a mouse click does).
  void clickRow(const std::string& key, Qt::KeyboardModifiers modifiers);

  QLabel* title() const { return title_; }
  QPushButton* newButton() const { return newButton_; }
  QLineEdit* search() const { return search_; }
  QLabel* selectedCount() const { return selectedCount_; }
  QPushButton* copyButton() const { return copyButton_; }
  QPushButton* deleteButton() const { return deleteButton_; }
  QListWidget* list() const { return list_; }
  QLabel* emptyLabel() const { return empty_; }
  // The edit and delete buttons of a row (null when not shown).
  QToolButton* editButton(const std::string& key) const;
  QToolButton* rowDeleteButton(const std::string& key) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  // The rows that pass the search, in order.
  std::vector<maps::EventBox> shownBoxes() const;
  // When the same events show as before (a move, a rename), their rows are
  // updated where they stand; false when the rows must be made anew.
  bool updateRows(const std::vector<maps::EventBox>& boxes);
  void showSelection();
  int rowOf(const std::string& key) const;

  MapsView* view_;
  QLabel* title_;
  QPushButton* newButton_;
  QLineEdit* search_;
  QWidget* selectionBar_;
  QLabel* selectedCount_;
  QPushButton* copyButton_;
  QPushButton* deleteButton_;
  QListWidget* list_;
  QLabel* empty_;
  ListKeyboardNavigation* navigation_;
  std::string anchor_;  // the row a Shift+click extends from
  bool syncing_ = false;
  bool stale_ = false;  // events changed while the list was hidden
};

}  // namespace tavrel::ui
