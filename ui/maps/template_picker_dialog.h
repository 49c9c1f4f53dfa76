#pragma once
// The template picker: the project's event templates, newest first, with a
// search over names and ids, for placing one at a map cell. Up/Down/Home/End
// move the selection (Down from the search enters the list); Enter or a
// double-click places. Each row's delete button removes its template through
// the maps view (which asks first, and what becomes of its instances).

#include <QPoint>
#include <functional>
#include <string>

#include "ui/maps/model/event_templates.h"
#include "ui/shell/shell_dialog_stack.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tavrel::ui {

class TemplatePickerDialog : public ShellDialog {
  Q_OBJECT
 public:
  // Asked to remove a template; `done` says whether it went.
  using Remove =
      std::function<void(const maps::EventTemplate& tpl, QWidget* over, std::function<void(bool)> done)>;
  TemplatePickerDialog(const maps::TemplateStore& store, QPoint cell,
                       std::function<void(const std::string& templateId)> place, QWidget* parent = nullptr,
                       Remove remove = {});

  QLineEdit* searchEdit() const { return search_; }
  QListWidget* list() const { return list_; }
  QLabel* emptyNotice() const { return empty_; }
  // Places the selected template and closes.
  void placeSelected();
  // The row's delete button (tooltip "Delete template") of a template.
  QToolButton* deleteButtonOf(const std::string& templateId) const;
  // Removes a template as its delete button does.
  void removeTemplate(const std::string& templateId);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  const maps::TemplateStore& store_;
  std::function<void(const std::string&)> place_;
  Remove remove_;
  bool removing_ = false;
  QLineEdit* search_;
  QListWidget* list_;
  QLabel* empty_;
  QPushButton* placeButton_;
};

}  // namespace tavrel::ui
