/*
 * Shows an event's commands as a flat, foldable list and edits them with undo and redo. The editor
 * owns the commands, the fold state and the context; the model only points at them and maps
 * visible rows to command indices, the unit the editing methods use. An edit saves the old list on
 * `undo_`, empties `redo_`, changes `list_`, shifts or clears the folds, and ends in `commit`,
 * which rebuilds the model, sets the selection and then emits `edited`. Buttons, keys, drags and
 * the dialogs lead into these same methods. The list must keep at least one row, since an index
 * without a selection falls back to the last one.
 */
#include "ui/events/command_list_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "rpg/command_catalogue.h"
#include "rpg/move_route.h"
#include "ui/events/command_form.h"
#include "ui/events/event_texts.h"
#include "ui/events/insert_command_dialog.h"
#include "ui/shell/i18n.h"
#include "ui/shell/shell_dialog_stack.h"

namespace tavrel::ui {

using rpg::EventCommand;
using rpg::Json;
using rpg::RowRange;

namespace {

// Button ids shared by the question dialogs below. Their handlers act on Remove alone; another
// answer leaves the list as it is.
enum Answer { Remove = 1, Keep = 2 };

// Internal drags carry the dragged command indices.
constexpr char kRowsMimeType[] = "application/x-tavrel-command-rows";

// Looks up a text of this editor: "insert" becomes the key "commandList.insert".
QString text(const char* key, const QVariantMap& vars = {}) {
  return ui::tr((std::string("commandList.") + key).c_str(), vars);
}

}  // namespace

// The text lookup needs no context, so it is set once here; the route step texts wait for `show`,
// which brings the context.
CommandListModel::CommandListModel(QObject* parent) : QAbstractListModel(parent) {
  texts_.text = commandTextLookup();
}

// Keeps the three pointers, not copies, so what they point at must outlive the model's use of it.
// `rows_` and `numbers_` are computed from the list at this moment: after a change to the list or
// the folds this must run again before the rows are read.
void CommandListModel::show(const std::vector<EventCommand>* list, const rpg::FoldState* folds,
                            const rpg::CommandContext* context) {
  beginResetModel();
  list_ = list;
  folds_ = folds;
  // Compared by address: the route step lookup is built again only for another context object, not
  // on each refresh.
  if (context != context_) {
    context_ = context;
    texts_.moveCommand = rpg::routeStepSummary(*context_, catalogueLookup());
  }
  rows_.clear();
  // One number per command, counted from 1 and skipping rows of code 0, which keep 0 for "no
  // number". Hidden rows are counted too, so folding a block doesn't renumber the rows after it.
  numbers_.assign(list_->size(), 0);
  size_t number = 0;
  // Rows inside a folded block are skipped in one step.
  for (size_t i = 0; i < list_->size(); ++i) {
    if ((*list_)[i].code != 0) numbers_[i] = ++number;
  }
  // Collects the visible rows, leaving `rows_` in ascending order. With a folded block at rows 3
  // to 8 whose row 8 is a closing row, `last` is 7, `i` jumps there and the loop goes on with 8.
  // If row 8 isn't a closing row it is hidden as well and 9 comes next.
  for (size_t i = 0; i < list_->size(); ++i) {
    rows_.push_back(i);
    if (folds_->isFolded(i))
      if (auto end = rpg::blockEnd(*list_, i)) {
        // The closing row stays visible.
        const size_t last = rpg::isClosingCode((*list_)[*end].code) ? *end - 1 : *end;
        // A block whose closing row follows at once has nothing to hide: `last` equals `i` and the
        // loop just moves on.
        if (last > i) i = last;
      }
  }
  endResetModel();
}

// The list is flat, so a valid parent has no children.
int CommandListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The visible row of a command, or -1 if it lies in a fold or past the end. The binary search
// relies on `rows_` being ascending.
int CommandListModel::rowOf(size_t command) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), command);
  return it != rows_.end() && *it == command ? static_cast<int>(it - rows_.begin()) : -1;
}

QString CommandListModel::rowText(int row) const {
  const size_t index = commandAt(row);
  const EventCommand& command = (*list_)[index];
  const rpg::CommandInfo info = rpg::commandInfo(command.code, context_->engine);
  // The number takes four places and two spaces; a row without one gets six spaces, so that the
  // names still line up.
  QString out = numbers_[index] ? QStringLiteral("%1  ").arg(numbers_[index], 4) : QStringLiteral("      ");
  // Two spaces per level. The clamp keeps a negative or huge indent in the data from giving an
  // invalid or endless string: -1 counts as 0 and 1000 as 64, which is 128 spaces.
  out += QString(static_cast<int>(std::clamp<int64_t>(command.indent, 0, 64)) * 2, QLatin1Char(' '));
  const auto end = rpg::blockEnd(*list_, index);
  if (end) out += folds_->isFolded(index) ? QStringLiteral("▸ ") : QStringLiteral("▾ ");
  out += QString::fromStdString(rpg::commandName(info, texts_.text));
  const std::string summary = rpg::commandSummary(command, *context_, texts_);
  if (!summary.empty()) {
    QString line = QString::fromStdString(summary);
    // A row is one line high, so line breaks in a summary are shown as a sign.
    line.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
    out += QStringLiteral(": ") + line;
  }
  // The short warning goes into the row; the tooltip in `data` holds the longer text under the
  // same condition.
  if (wide_ && command.code == 123)
    out += QStringLiteral("  \u26a0 ") + ui::tr("eventDialog.selfSwitchWarning");
  if (end && folds_->isFolded(index))
    out +=
        QStringLiteral("  ") +
        ui::tr("commandList.hidden",
               {{QStringLiteral("count"), static_cast<qulonglong>(rpg::foldedCount(*list_, index, *end))}});
  return out;
}

// Rows stay where they are, only their text and tooltip change, so `dataChanged` is enough and the
// selection survives. An empty model has no first and last index to report.
void CommandListModel::setWideEvent(bool wide) {
  if (wide_ == wide) return;
  wide_ = wide;
  if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

QVariant CommandListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const size_t command = commandAt(index.row());
  const EventCommand& row = (*list_)[command];
  switch (role) {
    case Qt::DisplayRole:
      return rowText(index.row());
    case Qt::DecorationRole: {
      const uint32_t rgb = rpg::commandInfo(row.code, context_->engine).colour;
      return QColor::fromRgb(rgb);
    }
    case Qt::ToolTipRole:
      if (wide_ && row.code == 123) return ui::tr("eventDialog.selfSwitchWarningText");
      return {};
    case CommandIndexRole:
      return static_cast<qulonglong>(command);
    case IndentRole:
      return static_cast<qlonglong>(row.indent);
    case CodeRole:
      return static_cast<qlonglong>(row.code);
    case FoldedRole:
      return folds_->isFolded(command);
    default:
      return {};
  }
}

// Drops are allowed for the invalid index too, which is the area outside the rows; only real rows
// can be dragged.
Qt::ItemFlags CommandListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractListModel::flags(index) | Qt::ItemIsDropEnabled;
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList CommandListModel::mimeTypes() const {
  return {QString::fromLatin1(kRowsMimeType)};
}

// Writes command indices, not view rows, separated by commas: visible rows 2 and 3 standing for
// commands 2 and 9 give "2,9". `dropMimeData` reads the same form.
QMimeData* CommandListModel::mimeData(const QModelIndexList& indexes) const {
  QStringList rows;
  for (const QModelIndex& index : indexes) rows << QString::number(commandAt(index.row()));
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kRowsMimeType), rows.join(QLatin1Char(',')).toLatin1());
  return data;
}

bool CommandListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                       const QModelIndex&) const {
  return data && data->hasFormat(QString::fromLatin1(kRowsMimeType));
}

// Turns a drop into a `moveRequested` signal with the dragged commands and the command at the drop
// row. The list itself isn't touched here.
bool CommandListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                    const QModelIndex& parent) {
  if (!data || !data->hasFormat(QString::fromLatin1(kRowsMimeType)) || rows_.empty()) return false;
  // Qt passes row -1 for a drop on an item, with the item as parent, or on free space, with no
  // parent; the latter counts as the last row. A drop in the gap below the last of five rows
  // arrives as 5 and is clamped to 4. The clamp needs a row to exist, hence the `rows_.empty()`
  // test above.
  if (row < 0) row = parent.isValid() ? parent.row() : rowCount() - 1;
  row = std::clamp(row, 0, rowCount() - 1);
  std::vector<size_t> commands;
  for (const QByteArray& part : data->data(QString::fromLatin1(kRowsMimeType)).split(',')) {
    bool ok = false;
    const qulonglong value = part.toULongLong(&ok);
    // Parts that aren't numbers or lie past the end of the list are skipped; if none is left, the
    // drop is refused.
    if (ok && value < list_->size()) commands.push_back(value);
  }
  if (commands.empty()) return false;
  Q_EMIT moveRequested(std::move(commands), commandAt(row));
  // The editor moves the rows itself: the view must not remove any.
  return false;
}

// Builds the button bar, the list and the message line, then connects them. Buttons appear in the
// order of the `button` calls, with the stretch pushing the two fold buttons to the far side.
CommandListEditor::CommandListEditor(rpg::CommandContext context, PickerServices services, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), services_(std::move(services)) {
  setObjectName(QStringLiteral("commandListEditor"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  auto button = [&](const char* key, const char* name) {
    auto* b = new QPushButton(text(key), this);
    b->setObjectName(QString::fromLatin1(name));
    bar->addWidget(b);
    return b;
  };
  insert_ = button("insert", "insertCommand");
  edit_ = button("edit", "editCommand");
  duplicate_ = button("duplicate", "duplicateCommand");
  up_ = button("moveUp", "moveCommandUp");
  down_ = button("moveDown", "moveCommandDown");
  delete_ = button("delete", "deleteCommand");
  bar->addStretch(1);
  collapse_ = button("collapseAll", "collapseAll");
  expand_ = button("expandAll", "expandAll");
  v->addLayout(bar);
  model_ = new CommandListModel(this);
  view_ = new QListView(this);
  view_->setObjectName(QStringLiteral("commandList"));
  view_->setModel(model_);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Holds because `rowText` keeps each command on a single line; it spares the view from measuring
  // every row.
  view_->setUniformItemSizes(true);
  view_->setDragDropMode(QAbstractItemView::InternalMove);
  view_->setDefaultDropAction(Qt::MoveAction);
  view_->setDragEnabled(true);
  // Numbers and indentation are made of spaces, which line up only in a fixed-width font.
  view_->setFont(QFont(QStringLiteral("monospace")));
  view_->installEventFilter(this);
  v->addWidget(view_, 1);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("commandListMessage"));
  message_->setWordWrap(true);
  message_->hide();
  v->addWidget(message_);

  connect(insert_, &QPushButton::clicked, this, &CommandListEditor::openInsertDialog);
  connect(edit_, &QPushButton::clicked, this, &CommandListEditor::openEditDialog);
  connect(duplicate_, &QPushButton::clicked, this, &CommandListEditor::duplicateSelected);
  connect(up_, &QPushButton::clicked, this, &CommandListEditor::moveSelectedUp);
  connect(down_, &QPushButton::clicked, this, &CommandListEditor::moveSelectedDown);
  connect(delete_, &QPushButton::clicked, this, &CommandListEditor::deleteSelected);
  connect(collapse_, &QPushButton::clicked, this, &CommandListEditor::collapseAll);
  connect(expand_, &QPushButton::clicked, this, &CommandListEditor::expandAll);
  // The dragged commands become the selection first, because `moveSelectionTo` moves whatever is
  // selected.
  connect(model_, &CommandListModel::moveRequested, this,
          [this](std::vector<size_t> commands, size_t target) {
            selectCommands(commands);
            moveSelectionTo(target);
          });
  connect(view_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    if (readOnly_) return;
    const EventCommand& command = list_[model_->commandAt(index.row())];
    // An empty row (or the end) is where something new goes.
    if (command.code == 0)
      openInsertDialog();
    else
      openEditDialog();
  });
  // Comes last because it refreshes the model, the selection and the buttons, which must all exist
  // by now. It also gives the model its pointers and the list its end row.
  setCommands({});
}

CommandListEditor::~CommandListEditor() = default;

// Takes over a new list, starting unfolded since the old folds refer to rows of the old list.
void CommandListEditor::setCommands(std::vector<EventCommand> commands) {
  // An open form edits a row of the list that goes: it goes too.
  if (QPointer<QWidget> open = dialog_) {
    // Cleared before closing, so the dialog no longer counts as open while its `finished` handler
    // runs.
    dialog_ = nullptr;
    open->close();
  }
  list_ = std::move(commands);
  rpg::ensureEndCommand(list_);
  folds_.clear();
  refresh();
}

void CommandListEditor::setWideEvent(bool wide) {
  wide_ = wide;
  model_->setWideEvent(wide);
}

// Stops drags and greys out the editing buttons. The editing methods test `readOnly_` themselves
// as well, since keys reach them without a button; copying and folding stay available.
void CommandListEditor::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  view_->setDragEnabled(!readOnly);
  refreshButtons();
}

// Rebuilds the visible rows and keeps the selection by command index, not by row. The selection is
// read first, because the model reset clears it, and is put back afterwards; commands now hidden
// or gone drop out. Signals are blocked meanwhile so the buttons aren't updated from a
// half-restored state.
void CommandListEditor::refresh() {
  const std::vector<size_t> selected = selectedCommands();
  const QSignalBlocker block(view_->selectionModel());
  model_->show(&list_, &folds_, &context_);
  selectCommands(selected);
  // This runs on each refresh; the unique connection keeps the slot from being connected again
  // every time.
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CommandListEditor::refreshButtons, Qt::UniqueConnection);
  refreshButtons();
}

// Command indices in ascending order. The selection model gives them in no fixed order, while the
// range functions and `currentCommand` start from the topmost.
std::vector<size_t> CommandListEditor::selectedCommands() const {
  std::vector<size_t> out;
  if (!view_->selectionModel()) return out;
  for (const QModelIndex& index : view_->selectionModel()->selectedRows())
    if (index.row() < model_->rowCount()) out.push_back(model_->commandAt(index.row()));
  std::sort(out.begin(), out.end());
  return out;
}

// Replaces the selection; an empty list clears it. The first command that is visible also becomes
// the current row, set without touching the selection just made. Hidden commands are skipped.
void CommandListEditor::selectCommands(const std::vector<size_t>& commands) {
  QItemSelection selection;
  int current = -1;
  for (size_t command : commands) {
    const int row = model_->rowOf(command);
    if (row < 0) continue;
    selection.select(model_->index(row), model_->index(row));
    if (current < 0) current = row;
  }
  view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (current >= 0)
    view_->selectionModel()->setCurrentIndex(model_->index(current), QItemSelectionModel::NoUpdate);
  refreshButtons();
}

// The command an action applies to: the topmost selected one, else the view's current row, else
// the last row of the list. With commands 4 and 7 selected it is 4, even if 7 was clicked last.
size_t CommandListEditor::currentCommand() const {
  const QModelIndex index = view_->currentIndex();
  const std::vector<size_t> selected = selectedCommands();
  if (!selected.empty()) return selected.front();
  if (index.isValid()) return model_->commandAt(index.row());
  return list_.size() - 1;
}

std::vector<RowRange> CommandListEditor::selectionRanges() const {
  return rpg::selectionRanges(list_, selectedCommands());
}

// Editing needs exactly one selected row that is neither empty nor a closing row. Moving needs a
// selection that forms a single range with somewhere to go in that direction; duplicate and delete
// accept several ranges.
void CommandListEditor::refreshButtons() {
  const auto ranges = selectionRanges();
  const bool one = ranges.size() == 1;
  insert_->setEnabled(!readOnly_);
  edit_->setEnabled(!readOnly_ && selectedCommands().size() == 1 && list_[currentCommand()].code != 0 &&
                    !rpg::isClosingCode(list_[currentCommand()].code));
  duplicate_->setEnabled(!readOnly_ && !ranges.empty());
  delete_->setEnabled(!readOnly_ && !ranges.empty());
  up_->setEnabled(!readOnly_ && one && rpg::moveUpTarget(list_, ranges.front()).has_value());
  down_->setEnabled(!readOnly_ && one && rpg::moveDownTarget(list_, ranges.front()).has_value());
}

// The common end of an edit, called once `list_` and `folds_` are in their new state. The refresh
// comes before the selection, since `selectCommands` finds rows through the rebuilt model, and
// `edited` goes out last so that listeners meet a finished state. A pending paste message is
// hidden.
void CommandListEditor::commit(const QString& label, std::vector<size_t> select) {
  message_->hide();
  refresh();
  selectCommands(select);
  Q_EMIT edited(label);
}

namespace {

std::vector<size_t> rowsOf(const RowRange& range) {
  std::vector<size_t> rows;
  for (size_t i = range.first; i <= range.last; ++i) rows.push_back(i);
  return rows;
}

// The fold state after rows were inserted at `range` (folds below move down).
void shiftFolds(rpg::FoldState& folds, const RowRange& range) {
  // One call per inserted row, each with the same first index.
  for (size_t i = 0; i < range.count(); ++i) folds.inserted(range.first);
}

}  // namespace

// Inserts near `currentCommand`. `insertPlace` decides both the position and the indent, and the
// new rows are built with that indent before they go in. A read-only list returns a default range
// and records no step.
RowRange CommandListEditor::insertCommand(int64_t code, const Json& parameters,
                                          const rpg::NewCommandOptions& options) {
  if (readOnly_) return {};
  undo_.push_back(list_);
  redo_.clear();
  const rpg::InsertPlace place = rpg::insertPlace(list_, currentCommand());
  const RowRange range = rpg::insertRows(
      list_, place, rpg::newCommandRows(code, parameters, context_.engine, place.indent, options));
  shiftFolds(folds_, range);
  commit(text("insertStep"), {range.first});
  return range;
}

// Replaces a command's parameters by the narrowest way that keeps its block consistent. A route is
// rewritten with its step rows; codes 301 and 102 are first offered to the reshape functions, and
// if these return nothing the parameters are simply set in place. Equal parameters leave no undo
// step.
void CommandListEditor::replaceCommand(size_t index, const Json& parameters) {
  if (readOnly_ || index >= list_.size() || list_[index].parameters == parameters) return;
  // A route's step rows are written anew with it.
  if (list_[index].code == rpg::setMoveRouteCode(context_.engine)) {
    replaceCommand(index, parameters, {});
    return;
  }
  if (list_[index].code == 301) {
    if (std::optional<rpg::ReshapedBlock> block =
            rpg::reshapeBattle(list_, index, parameters, context_.engine)) {
      replaceBlock(index, std::move(*block), "battleTitle");
      return;
    }
  }
  if (list_[index].code == 102) {
    if (std::optional<rpg::ReshapedBlock> block =
            rpg::reshapeChoices(list_, index, parameters, context_.engine)) {
      replaceBlock(index, std::move(*block), "choicesTitle");
      return;
    }
  }
  undo_.push_back(list_);
  redo_.clear();
  list_[index].parameters = parameters;
  // Example: with choices ["Yes", "No"], a 402 row holding [1, "Maybe"] becomes [1, "No"]. An
  // index below 0 or past the choices leaves its row alone. The indent test skips the 402 rows of
  // choices nested deeper inside a branch.
  if (list_[index].code == 102 && parameters.is_array() && !parameters.empty() && parameters[0].is_array()) {
    // The When rows carry their choice's text.
    const RowRange block = rpg::commandExtent(list_, index);
    for (size_t i = index + 1; i <= block.last; ++i) {
      EventCommand& row = list_[i];
      if (row.code != 402 || row.indent != list_[index].indent || !row.parameters.is_array() ||
          row.parameters.empty() || !row.parameters[0].is_number_integer())
        continue;
      const int64_t choice = row.parameters[0].get<int64_t>();
      if (choice >= 0 && static_cast<size_t>(choice) < parameters[0].size() && row.parameters.size() > 1)
        row.parameters[1] = parameters[0][static_cast<size_t>(choice)];
    }
  }
  commit(text("editStep"), {index});
}

// Swaps the whole block at `index` for reshaped rows, at once if no commands are lost, otherwise
// after a question. The undo step is made inside `apply`, so a cancelled question leaves no trace
// in the history.
void CommandListEditor::replaceBlock(size_t index, rpg::ReshapedBlock block, const char* titleKey) {
  const auto apply = [this, index, rows = std::move(block.rows)] {
    // The answer may come after the list has changed, so the index and the code are tested again
    // and the extent is worked out afresh.
    if (index >= list_.size() || rows.empty() || list_[index].code != rows.front().code) return;
    const RowRange extent = rpg::commandExtent(list_, index);
    undo_.push_back(list_);
    redo_.clear();
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(extent.first),
                list_.begin() + static_cast<std::ptrdiff_t>(extent.last) + 1);
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index), rows.begin(), rows.end());
    folds_.clear();
    commit(text("editStep"), {index});
  };
  if (block.removed == 0) {
    apply();
    return;
  }
  // Branches that go take their commands with them: ask first.
  auto* question = new QuestionDialog(
      text(titleKey),
      text("choicesQuestion", {{QStringLiteral("count"), static_cast<qulonglong>(block.removed)}}), QString(),
      {{Keep, ui::tr("common.cancel")}, {Remove, text("choicesRemove")}}, Remove, Keep, this);
  question->setAttribute(Qt::WA_DeleteOnClose);
  question_ = question;
  // `open` returns before the answer, so the handler keeps its own copy of `apply` and the rows in
  // it.
  connect(question, &QuestionDialog::answered, this, [apply](int id) {
    if (id == Remove) apply();
  });
  question->open();
}

// Builds the command and its continuation rows anew and puts them in place of the old ones. A row
// that isn't the first of its command is refused, because the replaced rows must start at `index`.
void CommandListEditor::replaceCommand(size_t index, const Json& parameters,
                                       const std::vector<Json>& continuation) {
  if (readOnly_ || index >= list_.size()) return;
  const RowRange extent = rpg::commandExtent(list_, index);
  std::vector<EventCommand> rows = rpg::newCommandRows(list_[index].code, parameters, context_.engine,
                                                       list_[index].indent, {.continuation = continuation});
  // The comparison reads as many old rows as there are new ones, so the equal counts must be
  // established first. Identical rows end here without an undo step.
  const bool same = extent.first == index && extent.count() == rows.size() &&
                    std::equal(rows.begin(), rows.end(), list_.begin() + static_cast<std::ptrdiff_t>(index));
  if (same || extent.first != index) return;
  undo_.push_back(list_);
  redo_.clear();
  list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(extent.first),
              list_.begin() + static_cast<std::ptrdiff_t>(extent.last) + 1);
  list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index), rows.begin(), rows.end());
  folds_.clear();
  commit(text("editStep"), {index});
}

// One command goes at once, several only after a question. While a question is open a further call
// does nothing, so repeated Delete presses don't stack dialogs.
void CommandListEditor::deleteSelected() {
  if (readOnly_ || question_) return;
  const auto ranges = selectionRanges();
  if (ranges.empty()) return;
  const size_t count = rpg::commandCount(list_, ranges);
  if (count <= 1) {
    removeSelection();
    return;
  }
  auto* question = new QuestionDialog(
      text("deleteTitle"),
      text("deleteQuestion", {{QStringLiteral("count"), static_cast<qulonglong>(count)}}), QString(),
      {{Keep, ui::tr("common.cancel")}, {Remove, text("delete")}}, Remove, Keep, this);
  question->setAttribute(Qt::WA_DeleteOnClose);
  question_ = question;
  connect(question, &QuestionDialog::answered, this, [this](int id) {
    if (id == Remove) removeSelection();
  });
  question->open();
}

// Works from the selection at the time of the call, which after a question means when the answer
// arrives.
void CommandListEditor::removeSelection() {
  if (readOnly_) return;
  const auto ranges = selectionRanges();
  if (ranges.empty()) return;
  undo_.push_back(list_);
  redo_.clear();
  // From the last row up, so that the indices still to be removed stay valid: for rows 2 and 3,
  // removing 2 first would turn 3 into 2. Testing before the decrement lets both unsigned loops
  // stop correctly at 0.
  for (size_t k = ranges.size(); k-- > 0;)
    for (size_t i = ranges[k].last + 1; i-- > ranges[k].first;) folds_.removed(i);
  rpg::removeRows(list_, ranges);
  // Selects the row that moved up into the gap, or the last row if the gap was at the end.
  commit(text("deleteStep"), {std::min(ranges.front().first, list_.size() - 1)});
}

void CommandListEditor::duplicateSelected() {
  const auto ranges = selectionRanges();
  if (readOnly_ || ranges.empty()) return;
  undo_.push_back(list_);
  redo_.clear();
  // Each range gets its copy after the last one.
  const RowRange all{ranges.front().first, ranges.back().last};
  std::vector<EventCommand> rows = rpg::copyRows(list_, ranges);
  const int64_t indent = list_[all.first].indent;
  const RowRange copy = rpg::insertRows(list_, {all.last + 1, indent}, std::move(rows));
  shiftFolds(folds_, copy);
  commit(text("duplicateStep"), {copy.first});
}

// Swaps the selected range with the one `moveUpTarget` finds above it. The step is recorded only
// once a target is known. Folds are cleared because the rows of both ranges change their indices.
void CommandListEditor::moveSelectedUp() {
  const auto ranges = selectionRanges();
  if (readOnly_ || ranges.size() != 1) return;
  auto target = rpg::moveUpTarget(list_, ranges.front());
  if (!target) return;
  undo_.push_back(list_);
  redo_.clear();
  folds_.clear();
  const RowRange moved = rpg::swapWith(list_, ranges.front(), *target);
  commit(text("moveStep"), {moved.first});
}

void CommandListEditor::moveSelectedDown() {
  const auto ranges = selectionRanges();
  if (readOnly_ || ranges.size() != 1) return;
  auto target = rpg::moveDownTarget(list_, ranges.front());
  if (!target) return;
  undo_.push_back(list_);
  redo_.clear();
  folds_.clear();
  const RowRange moved = rpg::swapWith(list_, ranges.front(), *target);
  commit(text("moveStep"), {moved.first});
}

// The move is tried on a copy, as `moveRowsTo` may refuse the target. Until it succeeds, `list_`,
// the history and the folds stay untouched, and false is returned.
bool CommandListEditor::moveSelectionTo(size_t target) {
  const auto ranges = selectionRanges();
  if (readOnly_ || ranges.empty()) return false;
  std::vector<EventCommand> next = list_;
  auto moved = rpg::moveRowsTo(next, ranges, target);
  if (!moved) return false;
  undo_.push_back(list_);
  redo_.clear();
  list_ = std::move(next);
  folds_.clear();
  commit(text("moveStep"), {moved->first});
  return true;
}

// Puts two forms on the clipboard: the commands for pasting here, and plain text. The commands
// come from `list_`, whereas the text has only visible rows, so rows hidden in a fold are missing
// from the text.
void CommandListEditor::copySelection() {
  const auto ranges = selectionRanges();
  if (ranges.empty()) return;
  const std::vector<EventCommand> rows = rpg::copyRows(list_, ranges);
  auto* data = new QMimeData;
  const std::string clip = rpg::commandsToClipboard(rows, context_.engine);
  data->setData(QString::fromLatin1(kCommandsMimeType), QByteArray::fromStdString(clip));
  // Other programs get the rows as the list shows them.
  QStringList lines;
  for (const RowRange& range : ranges)
    for (size_t i = range.first; i <= range.last; ++i)
      if (const int row = model_->rowOf(i); row >= 0) lines << model_->rowText(row).trimmed();
  data->setText(lines.join(QLatin1Char('\n')));
  QApplication::clipboard()->setMimeData(data);
}

// Asks no question, unlike `deleteSelected`, even for several commands: they remain on the
// clipboard.
void CommandListEditor::cutSelection() {
  if (readOnly_) return;
  copySelection();
  removeSelection();
}

// Prefers the commands' own format and falls back to plain text, which is parsed the same way. If
// parsing fails, the reason is shown below the list and neither the list nor the history changes;
// the message stays until the next `commit`. On success all pasted rows are selected.
void CommandListEditor::paste() {
  if (readOnly_) return;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  QByteArray bytes;
  if (data && data->hasFormat(QString::fromLatin1(kCommandsMimeType)))
    bytes = data->data(QString::fromLatin1(kCommandsMimeType));
  else if (data && data->hasText())
    bytes = data->text().toUtf8();
  if (bytes.isEmpty()) return;
  auto rows = rpg::commandsFromClipboard(
      std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), context_.engine);
  if (!rows) {
    message_->setText(
        text("pasteRefused", {{QStringLiteral("reason"), QString::fromStdString(rows.error())}}));
    message_->show();
    return;
  }
  undo_.push_back(list_);
  redo_.clear();
  const RowRange range = rpg::insertRows(list_, rpg::insertPlace(list_, currentCommand()), std::move(*rows));
  shiftFolds(folds_, range);
  commit(text("pasteStep"), rowsOf(range));
}

// Only a row that opens a block can fold. Folding changes the view alone, so it goes through
// `refresh` and not `commit`: no undo step and no `edited`.
void CommandListEditor::toggleFold(size_t command) {
  if (command >= list_.size() || !rpg::blockEnd(list_, command)) return;
  folds_.toggle(command);
  refresh();
}

// Nested blocks are folded too, so opening an outer one shows its inner blocks still closed.
void CommandListEditor::collapseAll() {
  for (size_t i = 0; i < list_.size(); ++i)
    if (rpg::blockEnd(list_, i)) folds_.fold(i);
  refresh();
}

void CommandListEditor::expandAll() {
  folds_.clear();
  refresh();
}

bool CommandListEditor::canUndo() const {
  return !undo_.empty();
}

// Once set, a handler replaces the editor's own `undo` or `redo` entirely, and its result is
// passed on.
void CommandListEditor::setHistoryHandlers(std::function<bool()> undo, std::function<bool()> redo) {
  hostUndo_ = std::move(undo);
  hostRedo_ = std::move(redo);
}

// Moves the present list to `redo_` and takes back the last saved one. The fold state isn't saved
// with the lists, so it is cleared. This also goes through `commit`, so listeners get `edited` for
// undo as for an edit; the selection ends up empty.
bool CommandListEditor::undo() {
  if (hostUndo_) return hostUndo_();
  if (undo_.empty()) return false;
  redo_.push_back(std::move(list_));
  list_ = std::move(undo_.back());
  undo_.pop_back();
  folds_.clear();
  commit(text("undoStep"), {});
  return true;
}

bool CommandListEditor::redo() {
  if (hostRedo_) return hostRedo_();
  if (redo_.empty()) return false;
  undo_.push_back(std::move(list_));
  list_ = std::move(redo_.back());
  redo_.pop_back();
  folds_.clear();
  commit(text("redoStep"), {});
  return true;
}

// Makes `dialog` the one open dialog, which blocks the open methods until it is finished.
void CommandListEditor::track(QDialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  // Closed, it no longer stands in the way of the next one.
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    // Another dialog may have taken its place: when a command is chosen, its form is tracked
    // although the insert dialog may not have finished. The comparison keeps the older dialog from
    // clearing the newer one.
    if (dialog_ == dialog) dialog_ = nullptr;
  });
}

// Choosing a code without a form inserts it at once with its default parameters. Otherwise the
// form opens on those defaults, and the command is inserted only when the form is applied, so
// cancelling leaves the list as it was.
void CommandListEditor::openInsertDialog() {
  if (readOnly_ || dialog_) return;
  auto* dialog = new InsertCommandDialog(context_.engine, this);
  track(dialog);
  connect(dialog, &InsertCommandDialog::chosen, this, [this](int64_t code) {
    const Json defaults = rpg::defaultParameters(code, context_.engine);
    if (!hasCommandForm(code, context_.engine)) {
      insertCommand(code, defaults);
      return;
    }
    auto* form = new CommandEditDialog(code, defaults, context_, services_, /*isNew=*/true, this);
    track(form);
    connect(form, &CommandEditDialog::applied, this,
            [this, code](const Json& parameters, const rpg::NewCommandOptions& options) {
              insertCommand(code, parameters, options);
            });
    form->open();
  });
  dialog->open();
}

// Opens the form of the current command and writes the result back through `replaceCommand` or
// `replaceBlock`. Empty and closing rows have nothing to edit and are ignored.
void CommandListEditor::openEditDialog() {
  if (readOnly_ || dialog_) return;
  size_t index = currentCommand();
  // A shop's further good opens its shop.
  if (index < list_.size() && list_[index].code == 605) index = rpg::commandExtent(list_, index).first;
  if (index >= list_.size() || list_[index].code == 0 || rpg::isClosingCode(list_[index].code)) return;
  // A shop's further goods are rows of their own, edited with it.
  const bool shop = list_[index].code == 302;
  std::vector<Json> continuation;
  if (shop)
    for (size_t i = index + 1;
         i < list_.size() && list_[i].code == 605 && list_[i].indent == list_[index].indent; ++i)
      continuation.push_back(list_[i].parameters);
  auto* form = new CommandEditDialog(list_[index].code, list_[index].parameters, context_, services_, false,
                                     this, std::move(continuation));
  track(form);
  // A Conditional Branch's Else comes and goes from its form.
  const bool branch =
      list_[index].code == 111 && rpg::reshapeElse(list_, index, list_[index].parameters, false);
  const bool hadElse = branch && rpg::hasElseBranch(list_, index);
  if (branch) form->form()->offerElse(hadElse);
  connect(form, &CommandEditDialog::applied, this,
          [this, index, shop, branch, hadElse, code = list_[index].code](
              const Json& parameters, const rpg::NewCommandOptions& options) {
            // The form stays open while the list may change, so the row must still exist and hold
            // the same code before anything is written.
            if (index >= list_.size() || list_[index].code != code) return;
            // The reshaped block already carries the new parameters, so both changes form one undo
            // step. Removing an Else that holds commands leads to the question in `replaceBlock`.
            if (branch && options.elseBranch != hadElse) {
              if (auto block = rpg::reshapeElse(list_, index, parameters, options.elseBranch))
                replaceBlock(index, std::move(*block), "elseTitle");
              return;
            }
            if (shop)
              replaceCommand(index, parameters, options.continuation);
            else
              replaceCommand(index, parameters);
          });
  form->open();
}

// Handles the keys before the list view sees them. Returning true consumes the key, which keeps
// the view's own reaction to copy, Space or Enter from running as well; other keys go on to the
// view.
bool CommandListEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) return copySelection(), true;
    if (key->matches(QKeySequence::Cut)) return cutSelection(), true;
    if (key->matches(QKeySequence::Paste)) return paste(), true;
    if (key->matches(QKeySequence::Undo)) return undo(), true;
    if (key->matches(QKeySequence::Redo)) return redo(), true;
    if (key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace) return deleteSelected(), true;
    if (key->key() == Qt::Key_D && (key->modifiers() & Qt::ControlModifier)) return duplicateSelected(), true;
    if (key->key() == Qt::Key_Space) {
      toggleFold(currentCommand());
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // The same choice as a double click: an empty row opens the insert dialog, another row its
      // form.
      if (!readOnly_) (list_[currentCommand()].code == 0 ? openInsertDialog() : openEditDialog());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tavrel::ui
