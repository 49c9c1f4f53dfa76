#pragma once
// The Common Events section: the list of common events (with a filter), and
// for the one chosen its name, trigger, condition switch and command list.
// Every edit is a step of the project's one history; Save writes the file.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/edit.h"
#include "rpg/command_context.h"
#include "rpg/schema.h"
#include "ui/shell/section_view.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tavrel::ui {

class CommandListEditor;
class DocumentCommandList;
class PickerField;

class CommonEventsView : public SectionView {
  Q_OBJECT
 public:
  CommonEventsView(ProjectModel* model, rpg::Engine engine, QWidget* parent = nullptr);
  ~CommonEventsView() override;
  static QWidget* create(const SectionViewContext& context, QWidget* parent);

  void save(std::function<void(bool ok)> done) override;
  bool isDirty() const override;
  bool holdsOwnEdits() const override { return false; }
  QString saveError() const override { return saveError_; }
  bool undo() override;
  bool redo() override;
  void retranslate() override;

  // The ids the list shows, in order (after the filter).
  std::vector<int64_t> shownIds() const;
  void setFilter(const QString& text);
  void selectEvent(int64_t id);
  int64_t selectedId() const { return selected_; }
  // Changes how many common events the list holds, as one step. A cut that
  // would drop named or filled entries asks first; false when refused or failed.
  bool setMaximum(int64_t count);
  // Appends a new empty common event, a copy of the chosen one, or empties
  // the chosen one; each one step, the new entry chosen. False when refused.
  bool addEvent();
  bool duplicateEvent();
  bool clearEvent();
  // Asks whether `used` named or filled entries may go (a dialog by default).
  void setCutConfirmation(std::function<bool(int64_t used)> confirm) { confirmCut_ = std::move(confirm); }

  // The detail fields, for tests and the keyboard.
  QLineEdit* nameField() const { return name_; }
  QComboBox* triggerField() const { return trigger_; }
  PickerField* switchField() const { return switch_; }
  CommandListEditor* commandList() const { return editor_; }
  QLabel* statusLabel() const { return status_; }
  // "Find matching commands": searches the project for lists like the chosen
  // entry's (none: no button). Gets the id, the name and the list as plain values.
  using FindMatching =
      std::function<void(int64_t id, const QString& name, const nlohmann::ordered_json& list)>;
  void setFindMatching(FindMatching find);
  QPushButton* findMatchingButton() const { return findMatching_; }

 Q_SIGNALS:
  // The file is open and the list shown (or the file could not be read).
  void loaded();

 private:
  void onDocumentsChanged(const QStringList& files);
  void rebuildList();
  void showDetail();
  // Sets `fields` on the chosen entry as one step of the history.
  void editFields(const nlohmann::ordered_json& fields, const std::string& mergeKey);
  void refreshContext();
  // The position of entry `id` in the top-level sequence.
  std::optional<size_t> indexOf(int64_t id) const;
  // Applies an entry edit as one step under `labelKey`; false when it failed.
  bool applyEntryEdit(Result<model::Edit> edit, const char* labelKey);

  ProjectModel* model_;
  rpg::Engine engine_;
  rpg::CommandContext context_;
  QLineEdit* filter_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* header_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLabel* triggerLabel_ = nullptr;
  QLabel* switchLabel_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* maximum_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* duplicate_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* findMatching_ = nullptr;
  FindMatching findMatchingHandler_;
  std::function<bool(int64_t used)> confirmCut_;
  QLineEdit* name_ = nullptr;
  QComboBox* trigger_ = nullptr;
  PickerField* switch_ = nullptr;
  CommandListEditor* editor_ = nullptr;
  std::unique_ptr<DocumentCommandList> host_;
  std::optional<size_t> hostIndex_;
  int64_t selected_ = 0;
  bool filling_ = false;
  bool ready_ = false;
  QString saveError_;
};

}  // namespace tavrel::ui
