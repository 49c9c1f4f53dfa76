#pragma once
// Where the event editor shows a page's command list. The editor hands the
// slot a page's list and reads it back before it saves; a slot that edits
// says so through commandsChanged(). The maps view may pass the editor a
// factory for its own list editor; without one the editor shows the list as
// it is (numbered and indented, each command with its summary) and keeps it
// unchanged.

#include <QWidget>
#include <functional>

#include <nlohmann/json.hpp>

#include "rpg/command_context.h"

class QListWidget;

namespace tavrel::ui {

class CommandListSlot : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // `wide`: the event covers more than one cell (the list may warn of
  // commands that do not suit that).
  virtual void setCommands(const nlohmann::ordered_json& list, bool wide) = 0;
  virtual nlohmann::ordered_json commands() const = 0;
  // Where Undo and Redo pressed inside the list go (the host's own history);
  // a list that edits nothing has no use for them.
  virtual void setHistoryHandlers(std::function<void()> undo, std::function<void()> redo) {
    (void)undo;
    (void)redo;
  }

 Q_SIGNALS:
  void commandsChanged();
};

using CommandListFactory =
    std::function<CommandListSlot*(const rpg::CommandContext& context, QWidget* parent)>;

// The read-only list: "1", "2", … then the command's name and summary, each
// row indented by its command's indent.
class CommandListPreview : public CommandListSlot {
  Q_OBJECT
 public:
  CommandListPreview(rpg::CommandContext context, QWidget* parent = nullptr);
  void setCommands(const nlohmann::ordered_json& list, bool wide) override;
  nlohmann::ordered_json commands() const override { return list_; }
  QListWidget* rows() const { return rows_; }

 private:
  rpg::CommandContext context_;
  nlohmann::ordered_json list_;
  QListWidget* rows_;
};

// The page's list in the command list editor: every edit is told through
// commandsChanged(), and Undo / Redo go to the host's history.
class CommandListEditor;
struct PickerServices;
class EditingCommandList : public CommandListSlot {
  Q_OBJECT
 public:
  EditingCommandList(rpg::CommandContext context, const PickerServices& services, QWidget* parent = nullptr);
  void setCommands(const nlohmann::ordered_json& list, bool wide) override;
  nlohmann::ordered_json commands() const override;
  void setHistoryHandlers(std::function<void()> undo, std::function<void()> redo) override;
  CommandListEditor* editor() const { return editor_; }

 private:
  CommandListEditor* editor_;
};

// Builds the editing list, with the picker services the event editor has.
CommandListFactory editingCommandList(PickerServices services);

// The row texts of `list` as the preview shows them.
QStringList commandRowTexts(const nlohmann::ordered_json& list, const rpg::CommandContext& context);

}  // namespace tavrel::ui
