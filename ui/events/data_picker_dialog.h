#pragma once
// The data picker: a modal list of every slot of one kind (switches,
// variables, common events, database entries, maps) with a filter, ranges of
// 20 and, for switches, variables and common events, renaming in place. A
// rename is written through the project model at once; when it cannot reach
// the file the user is told and the old name stays.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "rpg/command_context.h"
#include "ui/events/model/data_picker.h"
#include "ui/shell/shell_dialog_stack.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;

namespace tavrel::ui {

class ProjectModel;
class ListKeyboardNavigation;

// What the picker reaches beyond its names: the project model (renames, and
// CommonEvents.yaml when the context has no common-event names) and the
// window's error toast. Either may be missing: then renames fail with a
// message, and errors go to the log.
struct PickerServices {
  ProjectModel* model = nullptr;
  std::function<void(const QString& error)> showError;
};

// The names of YAML/CommonEvents.yaml, read through the model, sorted by id;
// `done` is not called when the file is missing or unreadable.
void readCommonEventNames(ProjectModel* model, std::function<void(std::vector<rpg::NamedEntry>)> done);

// The kind's words from the catalogue.
QString pickerSingular(events::PickerKind kind);
QString pickerPlural(events::PickerKind kind);

class DataPickerDialog : public ShellDialog {
  Q_OBJECT
 public:
  DataPickerDialog(events::PickerKind kind, int64_t selectedId, rpg::CommandContext context,
                   PickerServices services, const QString& title = {}, QWidget* parent = nullptr);
  ~DataPickerDialog() override;

  events::PickerKind kind() const { return kind_; }
  int64_t selectedId() const { return selected_; }
  void select(int64_t id);
  // Selects the current row and closes with it.
  void confirm();

  const std::vector<events::PickerEntry>& entries() const { return entries_; }
  // The ids the list shows, in order.
  std::vector<int64_t> shownIds() const;
  QString nameOf(int64_t id) const;

  // The range bar's choice: -1 for All.
  void chooseRange(int index);
  int rangeCount() const;
  void addSlots();

  void startRename(int64_t id);
  void commitRename();
  void cancelRename();
  bool isRenaming() const { return renamingId_.has_value(); }
  // The row that shows "Saved" for a moment after a rename reached the file.
  std::optional<int64_t> savedMarkId() const { return savedId_; }

  QLabel* titleLabel() const { return title_; }
  QLabel* totalLabel() const { return total_; }
  QLineEdit* filterEdit() const { return filter_; }
  QWidget* rangeBar() const { return rangeBar_; }
  QListWidget* list() const { return list_; }
  QPushButton* addSlotsButton() const { return addSlots_; }
  QWidget* noMatch() const { return noMatch_; }
  QLabel* noMatchLabel() const { return noMatchText_; }
  QLineEdit* renameEdit() const { return renameEdit_; }
  QLabel* selectedLabel() const { return selectedText_; }
  QPushButton* selectButton() const { return selectButton_; }
  QPushButton* cancelButton() const { return cancel_; }

 Q_SIGNALS:
  void chosen(int64_t id);
  // A rename reached the file.
  void renamed(int64_t id, const QString& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildEntries();
  void refreshList();
  void refreshRangeBar();
  void refreshFooter();
  QString rowText(const events::PickerEntry& e) const;
  QListWidgetItem* itemFor(int64_t id) const;
  void loadCommonEventNames();
  void renameFinished(int64_t id, std::optional<std::string> previous, const QString& name,
                      std::optional<QString> error);

  events::PickerKind kind_;
  int64_t selected_;
  rpg::CommandContext context_;
  PickerServices services_;
  std::vector<events::PickerEntry> entries_;
  std::map<int64_t, std::string> renamed_;
  int64_t extraSlots_ = 0;
  int range_ = -1;
  std::optional<int64_t> renamingId_;
  std::optional<int64_t> savedId_;
  QTimer savedTimer_;
  bool pressOnSelected_ = false;

  QLabel* title_;
  QLabel* total_;
  QLineEdit* filter_;
  QWidget* rangeBar_;
  QButtonGroup* rangeGroup_;
  QListWidget* list_;
  ListKeyboardNavigation* navigation_;
  QPushButton* addSlots_;
  QWidget* noMatch_;
  QLabel* noMatchText_;
  QWidget* renameRow_ = nullptr;
  QLineEdit* renameEdit_ = nullptr;
  QLabel* selectedText_;
  QPushButton* cancel_;
  QPushButton* selectButton_;
};

}  // namespace tavrel::ui
