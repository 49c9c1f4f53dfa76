#pragma once
// The command list editor: an event's command list as the engines' editors
// show it (numbered, indented, coloured rows with their summaries, blocks
// that fold) and edit it (whole blocks, several rows at once, the clipboard,
// drag and drop). It works on its own copy of the list and says when it
// changed; whoever hosts it writes the list back (see DocumentCommandList).

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "rpg/command_blocks.h"
#include "rpg/command_context.h"
#include "rpg/command_edit.h"
#include "rpg/command_summary.h"
#include "ui/events/data_picker_dialog.h"

class QDialog;
class QLabel;
class QListView;
class QPushButton;

namespace tavrel::ui {

class QuestionDialog;

// The private clipboard type of copied commands (the text form goes along).
inline constexpr char kCommandsMimeType[] = "application/x-tavrel-commands";

// The rows the list view shows: every command not hidden in a folded block.
class CommandListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { CommandIndexRole = Qt::UserRole + 1, IndentRole, CodeRole, FoldedRole };

  explicit CommandListModel(QObject* parent = nullptr);
  void show(const std::vector<rpg::EventCommand>* list, const rpg::FoldState* folds,
            const rpg::CommandContext* context);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  // The command a shown row stands for, and the row a command shows in (-1
  // when it is hidden).
  size_t commandAt(int row) const { return rows_[static_cast<size_t>(row)]; }
  int rowOf(size_t command) const;
  // The row's text: number, indentation, fold mark, name and summary.
  QString rowText(int row) const;
  // The list belongs to a wide event: a self switch set by one of its cells
  // leaves the others behind, so those rows carry a warning.
  void setWideEvent(bool wide);

 Q_SIGNALS:
  // Rows dragged within the view, to go above command `target`.
  void moveRequested(std::vector<size_t> commands, size_t target);

 private:
  const std::vector<rpg::EventCommand>* list_ = nullptr;
  const rpg::FoldState* folds_ = nullptr;
  const rpg::CommandContext* context_ = nullptr;
  rpg::SummaryTexts texts_;
  std::vector<size_t> rows_;
  std::vector<size_t> numbers_;  // per command; 0 for rows without a number
  bool wide_ = false;
};

class CommandListEditor : public QWidget {
  Q_OBJECT
 public:
  CommandListEditor(rpg::CommandContext context, PickerServices services = {}, QWidget* parent = nullptr);
  ~CommandListEditor() override;

  void setCommands(std::vector<rpg::EventCommand> commands);
  const std::vector<rpg::EventCommand>& commands() const { return list_; }
  rpg::Engine engine() const { return context_.engine; }
  void setReadOnly(bool readOnly);
  // Whether the list is a wide event's (see CommandListModel::setWideEvent).
  void setWideEvent(bool wide);
  bool isWideEvent() const { return wide_; }
  bool isReadOnly() const { return readOnly_; }

  // Selection, by command index (hidden commands cannot be selected).
  std::vector<size_t> selectedCommands() const;
  void selectCommands(const std::vector<size_t>& commands);
  // The command insert goes above: the current one, else the end command.
  size_t currentCommand() const;

  // Inserts a new command with its closing rows above the current command
  // and selects it.
  rpg::RowRange insertCommand(int64_t code, const rpg::Json& parameters,
                              const rpg::NewCommandOptions& options = {});
  // Gives the command at `index` new parameters (a choice's branch rows
  // take the new choice texts).
  void replaceCommand(size_t index, const rpg::Json& parameters);
  // The same, with the rows that continue it given anew (a shop's goods).
  void replaceCommand(size_t index, const rpg::Json& parameters, const std::vector<rpg::Json>& continuation);
  // Asks first when more than one command would go; the question names how
  // many.
  void deleteSelected();
  void removeSelection();
  void duplicateSelected();
  void moveSelectedUp();
  void moveSelectedDown();
  // Moves the selected commands above command `target`.
  bool moveSelectionTo(size_t target);
  void copySelection();
  void cutSelection();
  // Pastes above the current command; what the clipboard holds is checked
  // first and a refusal is shown under the list.
  void paste();
  void toggleFold(size_t command);
  void collapseAll();
  void expandAll();
  bool undo();
  bool redo();
  bool canUndo() const;
  // A host that keeps the history itself (the project's) takes Undo and Redo.
  void setHistoryHandlers(std::function<bool()> undo, std::function<bool()> redo);

  // Opens the insert catalogue; choosing a command opens its form (or
  // inserts it with its defaults when it has none).
  void openInsertDialog();
  // Opens the form of the current command.
  void openEditDialog();

  const rpg::FoldState& folds() const { return folds_; }
  QListView* view() const { return view_; }
  CommandListModel* model() const { return model_; }
  QPushButton* insertButton() const { return insert_; }
  QPushButton* editButton() const { return edit_; }
  QPushButton* duplicateButton() const { return duplicate_; }
  QPushButton* moveUpButton() const { return up_; }
  QPushButton* moveDownButton() const { return down_; }
  QPushButton* deleteButton() const { return delete_; }
  QLabel* messageLabel() const { return message_; }
  QuestionDialog* question() const { return question_; }
  QWidget* openDialog() const { return dialog_; }

 Q_SIGNALS:
  // The list changed by one user action.
  void edited(const QString& label);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commit(const QString& label, std::vector<size_t> select);
  void refresh();
  void refreshButtons();
  std::vector<rpg::RowRange> selectionRanges() const;
  // Puts a reshaped block (Show Choices, a branch's Else) in place, asking
  // first, under the title `titleKey`, when branches that go hold commands.
  void replaceBlock(size_t index, rpg::ReshapedBlock block, const char* titleKey);
  // The dialog open over the list (one at a time), deleted when closed.
  void track(QDialog* dialog);

  rpg::CommandContext context_;
  PickerServices services_;
  std::vector<rpg::EventCommand> list_;
  rpg::FoldState folds_;
  std::vector<std::vector<rpg::EventCommand>> undo_;
  std::vector<std::vector<rpg::EventCommand>> redo_;
  std::function<bool()> hostUndo_;
  std::function<bool()> hostRedo_;
  bool readOnly_ = false;
  bool wide_ = false;

  CommandListModel* model_;
  QListView* view_;
  QPushButton* insert_;
  QPushButton* edit_;
  QPushButton* duplicate_;
  QPushButton* up_;
  QPushButton* down_;
  QPushButton* delete_;
  QPushButton* collapse_;
  QPushButton* expand_;
  QLabel* message_;
  QPointer<QuestionDialog> question_;
  QPointer<QWidget> dialog_;
};

}  // namespace tavrel::ui
