/*
 * Turns an event page's command list into widgets the event editor can host. The preview keeps the
 * JSON it was given and shows one text row per command. The editing list parses the JSON for a
 * CommandListEditor, passes its edits on as commandsChanged(), and builds JSON again when
 * commands() is called. The row texts come from a free function, so they can be had without a
 * widget.
 */
#include "ui/events/command_list_slot.h"

#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "rpg/command_catalogue.h"
#include "rpg/command_summary.h"
#include "rpg/event_command.h"
#include "ui/events/command_list_editor.h"
#include "ui/events/data_picker_dialog.h"
#include "ui/events/event_texts.h"
#include "ui/shell/i18n.h"

namespace tavrel::ui {

namespace {

rpg::TextLookup summaryLookup() {
  return [](std::string_view key, const rpg::TextVariables& variables) -> std::string {
    QVariantMap values;
    for (const auto& [name, value] : variables)
      values.insert(QString::fromStdString(name), QString::fromStdString(value));
    // A string_view need not end in a null, so the key is copied to a std::string for c_str(); the
    // temporary lives until the whole expression is done.
    return ui::tr(std::string(key).c_str(), values,
                  QString::fromUtf8(key.data(), static_cast<int>(key.size())))
        .toStdString();
  };
}

}  // namespace

QStringList commandRowTexts(const nlohmann::ordered_json& list, const rpg::CommandContext& context) {
  QStringList rows;
  const rpg::TextLookup text = summaryLookup();
  const rpg::MoveTextLookup moveText = catalogueLookup();
  // Move commands arrive as raw JSON; a missing or mistyped code or parameters field leaves the
  // MoveCommand's default in place. The lambda holds references to locals, so texts must not
  // outlive this call.
  rpg::SummaryTexts texts{text, [&context, &moveText](const rpg::Json& command) {
                            rpg::MoveCommand move;
                            if (auto c = command.find("code"); c != command.end() && c->is_number_integer())
                              move.code = c->get<int64_t>();
                            if (auto p = command.find("parameters"); p != command.end() && p->is_array())
                              move.parameters = *p;
                            return rpg::moveCommandSummary(move, context, moveText);
                          }};
  int number = 0;
  for (const rpg::EventCommand& command : rpg::readCommandList(list)) {
    const std::string name = rpg::commandName(rpg::commandInfo(command.code, context.engine), text);
    const std::string summary = rpg::commandSummary(command, context, texts);
    // Indents from a hand-written file may be anything; a row stays readable.
    const int indent = static_cast<int>(std::clamp<int64_t>(command.indent, 0, 40));
    // Two spaces per indent level after a number that starts at 1: a third command at indent 2
    // begins with "3", two spaces, then four more. An indent of 50 is drawn as 40, and -1 as 0.
    QString row = QString::number(++number) + QStringLiteral("  ") + QString(indent * 2, QLatin1Char(' '));
    row += QString::fromStdString(command.code == 0 ? std::string("@") : name);
    if (!summary.empty()) row += QStringLiteral(": ") + QString::fromStdString(summary);
    rows.push_back(row);
  }
  return rows;
}

CommandListPreview::CommandListPreview(rpg::CommandContext context, QWidget* parent)
    : CommandListSlot(parent), context_(std::move(context)), rows_(new QListWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rows_->setSelectionMode(QAbstractItemView::NoSelection);
  rows_->setAccessibleName(ui::tr("eventDialog.commandList"));
  layout->addWidget(rows_);
}

void CommandListPreview::setCommands(const nlohmann::ordered_json& list, bool wide) {
  list_ = list;
  rows_->clear();
  rows_->addItems(commandRowTexts(list_, context_));
  if (!wide) return;
  // A self switch set by one cell of a wide event leaves the other cells behind.
  const std::vector<rpg::EventCommand> commands = rpg::readCommandList(list_);
  // Row i belongs to command i, because commandRowTexts adds exactly one row per command of the
  // same parsed list.
  for (size_t i = 0; i < commands.size() && static_cast<int>(i) < rows_->count(); ++i)
    if (commands[i].code == 123) {
      QListWidgetItem* row = rows_->item(static_cast<int>(i));
      row->setText(row->text() + QStringLiteral("  \u26a0 ") + ui::tr("eventDialog.selfSwitchWarning"));
      row->setToolTip(ui::tr("eventDialog.selfSwitchWarningText"));
    }
}

}  // namespace tavrel::ui

namespace tavrel::ui {

EditingCommandList::EditingCommandList(rpg::CommandContext context, const PickerServices& services,
                                       QWidget* parent)
    : CommandListSlot(parent), editor_(new CommandListEditor(std::move(context), services, this)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(editor_);
  connect(editor_, &CommandListEditor::edited, this, [this](const QString&) { Q_EMIT commandsChanged(); });
}

void EditingCommandList::setCommands(const nlohmann::ordered_json& list, bool wide) {
  // Set before the lists are compared, since an event can become wide or narrow while its commands
  // stay the same.
  editor_->setWideEvent(wide);
  // The same list again (the event only changed its size) keeps its folds.
  std::vector<rpg::EventCommand> commands = rpg::editableCommandList(list);
  if (commands != editor_->commands()) editor_->setCommands(std::move(commands));
}

nlohmann::ordered_json EditingCommandList::commands() const {
  // Starts as an explicit array, so an empty list is returned as [] and not as null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const rpg::EventCommand& command : editor_->commands())
    out.push_back(rpg::eventCommandToJson(command));
  return out;
}

void EditingCommandList::setHistoryHandlers(std::function<void()> undo, std::function<void()> redo) {
  // The wrappers are set even when a given function is empty, and they report true in either case.
  editor_->setHistoryHandlers(
      [undo] {
        if (undo) undo();
        return true;
      },
      [redo] {
        if (redo) redo();
        return true;
      });
}

CommandListFactory editingCommandList(PickerServices services) {
  // The factory holds its own copy of the services, so it can be called after the caller's are
  // gone; the parent owns each list it makes.
  return [services](const rpg::CommandContext& context, QWidget* parent) -> CommandListSlot* {
    return new EditingCommandList(context, services, parent);
  };
}

}  // namespace tavrel::ui
