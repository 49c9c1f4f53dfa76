/*
 * Edits a project's common events: a filterable list on the left, the chosen event's name,
 * trigger, switch and commands on the right. The document held by the model is the single source,
 * so user changes become edits handed to the model, and its change notice leads to rebuildList()
 * and then showDetail(), which refill the widgets. The selection is kept as an event id in
 * selected_ rather than as a row, so it survives refills and filtering; 0 means nothing is
 * selected. The system file is opened before the common events, and until the latter succeeds
 * ready_ keeps change notices and language switches from filling the list.
 */
#include "ui/system/common_events_view.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "model/common_events.h"
#include "model/document_layout.h"
#include "model/list_document.h"
#include "model/system_names.h"
#include "ui/events/command_list_editor.h"
#include "ui/events/document_command_list.h"
#include "ui/events/picker_field.h"
#include "ui/search/search_usages.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"
#include "ui/system/section_file.h"
#include "yaml/plain.h"

namespace tavrel::ui {

namespace {

// Indexed by the trigger number stored in the file, 0 to 2. The combo box and the list rows both
// look texts up by that number, so the order must not change.
const char* const kTriggerKeys[] = {"commonEvents.triggerNone", "commonEvents.triggerAutorun",
                                    "commonEvents.triggerParallel"};

// Four digits is a minimum width: 7 gives "0007", while 12345 stays as it is.
QString padded(int64_t id) {
  return QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0'));
}

// A null entry, a missing key, a non-scalar value and text that is no integer all read as 0, so
// callers need no checks of their own, but cannot tell these cases from a stored 0.
int64_t intOf(const yaml::YamlNode* entry, const char* key) {
  const yaml::YamlNode* v = entry ? entry->get(key) : nullptr;
  return v && v->isScalar() ? v->asInt().value_or(0) : 0;
}

// As with intOf(), whatever cannot be read gives the default, here an empty string; showDetail()
// relies on this when no entry is selected.
std::string stringOf(const yaml::YamlNode* entry, const char* key) {
  const yaml::YamlNode* v = entry ? entry->get(key) : nullptr;
  return v && v->isScalar() ? v->text() : std::string();
}

}  // namespace

CommonEventsView::CommonEventsView(ProjectModel* model, rpg::Engine engine, QWidget* parent)
    : SectionView(parent), model_(model), engine_(engine) {
  setObjectName(QStringLiteral("commonEventsView"));
  // Only the engine is known at this point; refreshContext() replaces the whole context once the
  // system file has been opened.
  context_.engine = engine;
  auto* split = new QSplitter(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(split);

  auto* left = new QWidget(split);
  auto* lv = new QVBoxLayout(left);
  header_ = new QLabel(left);
  filter_ = new QLineEdit(left);
  filter_->setObjectName(QStringLiteral("commonEventsFilter"));
  filter_->setClearButtonEnabled(true);
  list_ = new QListWidget(left);
  list_->setObjectName(QStringLiteral("commonEventsList"));
  lv->addWidget(header_);
  lv->addWidget(filter_);
  lv->addWidget(list_, 1);
  auto* entryRow = new QHBoxLayout();
  add_ = new QPushButton(left);
  add_->setObjectName(QStringLiteral("commonEventsAdd"));
  duplicate_ = new QPushButton(left);
  duplicate_->setObjectName(QStringLiteral("commonEventsDuplicate"));
  clear_ = new QPushButton(left);
  clear_->setObjectName(QStringLiteral("commonEventsClear"));
  entryRow->addWidget(add_);
  entryRow->addWidget(duplicate_);
  entryRow->addWidget(clear_);
  lv->addLayout(entryRow);
  maximum_ = new QPushButton(left);
  maximum_->setObjectName(QStringLiteral("commonEventsMaximum"));
  lv->addWidget(maximum_);

  auto* right = new QWidget(split);
  auto* rv = new QVBoxLayout(right);
  auto* form = new QFormLayout();
  name_ = new QLineEdit(right);
  name_->setObjectName(QStringLiteral("commonEventName"));
  trigger_ = new QComboBox(right);
  trigger_->setObjectName(QStringLiteral("commonEventTrigger"));
  // The texts stay empty until retranslate() runs further down. An item's index equals the trigger
  // number, which is why the activated handler can store the index directly.
  for (int i = 0; i < 3; ++i) trigger_->addItem(QString(), i);
  PickerServices services{model_, {}};
  switch_ = new PickerField(events::PickerKind::Switch, 1, context_, services, right);
  switch_->setObjectName(QStringLiteral("commonEventSwitch"));
  nameLabel_ = new QLabel(right);
  triggerLabel_ = new QLabel(right);
  switchLabel_ = new QLabel(right);
  form->addRow(nameLabel_, name_);
  form->addRow(triggerLabel_, trigger_);
  form->addRow(switchLabel_, switch_);
  rv->addLayout(form);
  editor_ = new CommandListEditor(context_, services, right);
  rv->addWidget(editor_, 1);
  findMatching_ = new QPushButton(right);
  findMatching_->setObjectName(QStringLiteral("findMatchingCommands"));
  findMatching_->hide();
  // The commands are read from the document at the moment of the click. An entry without a list is
  // passed on as an empty array. Finding an index already proves that the root is a sequence, so
  // item() can be used directly.
  connect(findMatching_, &QPushButton::clicked, this, [this] {
    const auto at = indexOf(selected_);
    const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile);
    if (!findMatchingHandler_ || !at || !doc) return;
    const yaml::YamlNode* list = doc->root()->item(*at)->get("list");
    findMatchingHandler_(selected_, name_->text(),
                         list ? yaml::toPlain(*list, doc) : nlohmann::ordered_json::array());
  });
  rv->addWidget(findMatching_, 0, Qt::AlignLeft);
  status_ = new QLabel(right);
  status_->setObjectName(QStringLiteral("commonEventsStatus"));
  rv->addWidget(status_);
  split->setStretchFactor(1, 1);
  retranslate();

  // setMaximum() calls this when lowering the count would drop events that are in use. Any answer
  // other than Yes, including closing the box, leaves the document alone.
  confirmCut_ = [this](int64_t used) {
    return QMessageBox::question(this, ui::tr("commonEvents.maximumTitle"),
                                 ui::tr("commonEvents.cutConfirm",
                                        {{"count", static_cast<qlonglong>(used)}})) == QMessageBox::Yes;
  };
  connect(maximum_, &QPushButton::clicked, this, [this] {
    const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile);
    if (!doc) return;
    bool ok = false;
    // The starting value is raised to at least 1, the lowest the dialog accepts, so a document
    // with no events opens at 1 instead of 0.
    const int count =
        QInputDialog::getInt(this, ui::tr("commonEvents.maximumTitle"), ui::tr("commonEvents.maximumPrompt"),
                             static_cast<int>(std::max<int64_t>(1, model::commonEventCount(*doc))), 1,
                             static_cast<int>(model::kMaxCommonEvents), 1, &ok);
    if (ok) setMaximum(count);
  });
  connect(add_, &QPushButton::clicked, this, [this] { addEvent(); });
  connect(duplicate_, &QPushButton::clicked, this, [this] { duplicateEvent(); });
  connect(clear_, &QPushButton::clicked, this, [this] { clearEvent(); });
  connect(filter_, &QLineEdit::textChanged, this, [this] { rebuildList(); });
  // Clearing and refilling the list also moves the current row. Without the filling_ check those
  // moves would overwrite selected_ halfway through a rebuild.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_ || row < 0) return;
    selected_ = list_->item(row)->data(Qt::UserRole).toLongLong();
    showDetail();
  });
  // textEdited fires for typing only, not for the setText() in showDetail(), so showing an event
  // does not write its name back as an edit. The activated signal of the combo box is used for the
  // same reason.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    editFields({{"name", text.toStdString()}}, "name");
  });
  connect(trigger_, &QComboBox::activated, this, [this](int index) { editFields({{"trigger", index}}, {}); });
  connect(switch_, &PickerField::changed, this, [this](int64_t id) { editFields({{"switch_id", id}}, {}); });
  connect(model_, &ProjectModel::documentsChanged, this, &CommonEventsView::onDocumentsChanged);
  connect(model_, &ProjectModel::modifiedChanged, this, [this] { Q_EMIT dirtyChanged(isDirty()); });

  // Opening may finish after the view has been destroyed, so both callbacks hold a guarded pointer
  // and check it before touching a member.
  QPointer<CommonEventsView> self(this);
  // The result for the system file is ignored on purpose of order only: its names should be there
  // before the first list is built, but the common events are opened even when it cannot be read.
  model_->open(model::kSystemFile, [self](Result<const yaml::YamlDocument*>) {
    if (!self) return;
    self->refreshContext();
    self->model_->open(model::kCommonEventsFile, [self](Result<const yaml::YamlDocument*> doc) {
      if (!self) return;
      if (!doc) {
        self->status_->setText(
            ui::tr("commonEvents.unreadable", {{"error", QString::fromStdString(doc.error())}}));
      } else {
        // Set only on success. After a failed open it stays false, and later change notices or
        // language switches leave the list alone.
        self->ready_ = true;
        self->refreshContext();
        self->rebuildList();
      }
      // Emitted after a failure too, so it means that opening has ended, not that there are events
      // to show.
      Q_EMIT self->loaded();
    });
  });
}

CommonEventsView::~CommonEventsView() = default;

// Builds the view for the project's engine, falling back to VX Ace for an unknown name, and takes
// over any pending request to jump to an event.
QWidget* CommonEventsView::create(const SectionViewContext& context, QWidget* parent) {
  const auto engine = rpg::engineFromName(context.project->engineType().toStdString());
  auto* view = new CommonEventsView(context.model, engine.value_or(rpg::Engine::VxAce), parent);
  // Another view asked for one of the common events (and a row of its list):
  // shown once the list is.
  std::optional<int64_t> id;
  // Counts rows from 1, with 0 meaning that no row was asked for. Row 3 therefore selects the
  // command at index 2.
  int64_t line = 0;
  // A request is cleared as soon as it is taken; otherwise the next view created would jump to the
  // same event again.
  if (const auto target = context.project->commonEventTarget()) {
    context.project->setCommonEventTarget(std::nullopt);
    id = *target;
  }
  // Looked at second, so an entry target wins over a plain common event target when both are set.
  // Its id and line are copied before the target is cleared, since the reference may point into
  // the project's own value.
  if (const auto& target = context.project->entryTarget();
      target && target->section == QLatin1String("CommonEvents")) {
    id = target->id;
    line = target->line;
    context.project->setEntryTarget(std::nullopt);
  }
  if (id) {
    auto show = [view, id = *id, line] {
      view->selectEvent(id);
      if (line > 0) view->commandList()->selectCommands({static_cast<size_t>(line - 1)});
    };
    // The files may be open in the model already, and the list filled at once.
    if (view->ready_) {
      // Runs from the event loop, after the caller has received the view. With the view as
      // context, the call is dropped if the view is destroyed first.
      QTimer::singleShot(0, view, show);
    } else {
      // The slot must disconnect itself after one run, but its handle exists only once connect()
      // has returned. The shared holder lets the lambda read a handle that is filled in
      // afterwards.
      auto once = std::make_shared<QMetaObject::Connection>();
      *once = connect(view, &CommonEventsView::loaded, view, [once, show] {
        QObject::disconnect(*once);
        show();
      });
    }
  }
  // The handler is stored in the view and may be called after the project is gone; the guarded
  // pointer then turns the click into nothing.
  QPointer<ProjectContext> project(context.project);
  view->setFindMatching([project](int64_t id, const QString& name, const nlohmann::ordered_json& list) {
    if (project) findMatchingCommands(project, list, name, {}, 0, -1, id);
  });
  return view;
}

// An empty function hides the button, so it is visible only while there is something to call.
void CommonEventsView::setFindMatching(FindMatching find) {
  findMatchingHandler_ = std::move(find);
  findMatching_->setVisible(static_cast<bool>(findMatchingHandler_));
}

void CommonEventsView::retranslate() {
  header_->setText(ui::tr("commonEvents.title"));
  maximum_->setText(ui::tr("commonEvents.changeMaximum"));
  add_->setText(ui::tr("commonEventEntries.add"));
  duplicate_->setText(ui::tr("commonEventEntries.duplicate"));
  clear_->setText(ui::tr("commonEventEntries.clear"));
  add_->setToolTip(ui::tr("commonEventEntries.addTip"));
  duplicate_->setToolTip(ui::tr("commonEventEntries.duplicateTip"));
  clear_->setToolTip(ui::tr("commonEventEntries.clearTip"));
  findMatching_->setText(ui::tr("globalSearch.findMatching"));
  filter_->setPlaceholderText(ui::tr("commonEvents.filter"));
  nameLabel_->setText(ui::tr("commonEvents.name"));
  triggerLabel_->setText(ui::tr("commonEvents.trigger"));
  switchLabel_->setText(ui::tr("commonEvents.switch"));
  for (int i = 0; i < 3; ++i) trigger_->setItemText(i, ui::tr(kTriggerKeys[i]));
  // The rows contain translated trigger names and command counts, so they must be built again.
  // This also puts the count back into the header, which was set to the plain title above.
  if (ready_) rebuildList();
}

void CommonEventsView::refreshContext() {
  // The names the pickers and the command summaries show, from the documents as edited.
  context_ = rpg::loadCommandContext(engine_, [this](std::string_view path) -> Result<std::string> {
    const yaml::YamlDocument* doc = model_->find(std::string(path));
    if (!doc) return fail("not open");
    return model::serializeDocument(*doc);
  });
  switch_->setContext(context_);
}

// Positions and ids are separate things: entries that are not mappings take up a position but have
// no id. The scan compares the stored ids and returns the first match if two are equal.
std::optional<size_t> CommonEventsView::indexOf(int64_t id) const {
  const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile);
  const yaml::YamlNode* root = doc ? doc->root() : nullptr;
  if (!root || !root->isSequence()) return std::nullopt;
  for (size_t i = 0; i < root->size(); ++i) {
    const yaml::YamlNode* e = root->item(i);
    if (e->isMapping() && intOf(e, "id") == id) return i;
  }
  return std::nullopt;
}

void CommonEventsView::rebuildList() {
  const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile);
  const yaml::YamlNode* root = doc ? doc->root() : nullptr;
  // Held until the row has been set again, because clear() and setCurrentRow() both signal row
  // changes. The detail side is therefore refreshed by the explicit call at the end.
  filling_ = true;
  list_->clear();
  // Trimmed, so a filter of blanks shows everything. The text is sought anywhere in the padded id:
  // "12" keeps 12, 112 and 120.
  const QString needle = filter_->text().trimmed();
  int current = -1;
  int count = 0;
  for (size_t i = 0; root && root->isSequence() && i < root->size(); ++i) {
    const yaml::YamlNode* e = root->item(i);
    if (!e->isMapping()) continue;
    // Counted before the filter is applied, so the header gives the total number of events and not
    // the number of rows shown.
    ++count;
    const int64_t id = intOf(e, "id");
    const QString name = QString::fromStdString(stringOf(e, "name"));
    // The filter matches names and ids, also typed without the padding.
    if (!needle.isEmpty() && !name.contains(needle, Qt::CaseInsensitive) && !padded(id).contains(needle) &&
        QString::number(id) != needle)
      continue;
    const int64_t trigger = intOf(e, "trigger");
    const yaml::YamlNode* list = e->get("list");
    // The closing empty command is not one the user wrote.
    const size_t commands = list && list->isSequence() && list->size() > 0 ? list->size() - 1 : 0;
    QString text = QStringLiteral("%1: %2").arg(padded(id), name);
    // Events with trigger 0 get no tag. The range check also keeps an odd value in the file from
    // indexing past the end of kTriggerKeys.
    if (trigger >= 1 && trigger <= 2) text += QStringLiteral("  [%1]").arg(ui::tr(kTriggerKeys[trigger]));
    text +=
        QStringLiteral("  ") + ui::tr("commonEvents.commands", {{"count", static_cast<qlonglong>(commands)}});
    auto* item = new QListWidgetItem(text, list_);
    item->setData(Qt::UserRole, static_cast<qlonglong>(id));
    if (id == selected_) current = list_->count() - 1;
  }
  header_->setText(ui::tr("commonEvents.titleCount", {{"count", count}}));
  // Falls back to the first row only if nothing was selected or the selected event no longer
  // exists. An event that is merely filtered out stays selected: with event 5 open and a filter
  // that hides it, no row is highlighted and the right side still shows event 5.
  if (current < 0 && list_->count() > 0 && (selected_ == 0 || !indexOf(selected_))) {
    current = 0;
    selected_ = list_->item(0)->data(Qt::UserRole).toLongLong();
  }
  list_->setCurrentRow(current);
  filling_ = false;
  showDetail();
}

void CommonEventsView::showDetail() {
  const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile);
  const auto index = indexOf(selected_);
  const yaml::YamlNode* entry = doc && index ? doc->root()->item(*index) : nullptr;
  const bool on = entry != nullptr;
  name_->setEnabled(on);
  trigger_->setEnabled(on);
  duplicate_->setEnabled(on);
  clear_->setEnabled(on);
  editor_->setEnabled(on);
  const QString name = QString::fromStdString(stringOf(entry, "name"));
  // Setting the text moves the cursor to the end, so a refill caused by typing in the middle of
  // the name must leave an equal text untouched.
  if (name_->text() != name) name_->setText(name);
  const int64_t trigger = intOf(entry, "trigger");
  // A trigger outside 0 to 2 is displayed as the first choice. The file keeps its value, because
  // changing the index from code does not fire activated.
  trigger_->setCurrentIndex(trigger >= 0 && trigger <= 2 ? static_cast<int>(trigger) : 0);
  switch_->setValue(intOf(entry, "switch_id"));
  // The switch is a condition only for autorun and parallel events.
  switch_->setEnabled(on && trigger != 0);
  if (!on) {
    // The host goes before the editor is emptied, so the empty list is set while no document list
    // is attached to the editor.
    host_.reset();
    hostIndex_.reset();
    editor_->setCommands({});
    return;
  }
  // The same entry keeps its host: the editor keeps its selection and scroll.
  if (host_ && hostIndex_ == index) return;
  // The path addresses the entry by position, so hostIndex_ has to be compared on each refresh: if
  // the selected event moves to another position, the host must be built anew.
  model::NodePath path{model::PathStep::at(*index), model::PathStep::byKey("list")};
  // Destroys the old host before the new one is built on the same editor. Assignment alone would
  // construct the new host first and tear the old one down afterwards.
  host_.reset();
  host_ = std::make_unique<DocumentCommandList>(editor_, model_, model::kCommonEventsFile, std::move(path),
                                                "RPG::CommonEvent");
  hostIndex_ = index;
}

// Writes the given fields of the selected event as one edit. Values must be strings or integers,
// as the comparison below reads everything that is not a string as int64_t.
void CommonEventsView::editFields(const nlohmann::ordered_json& fields, const std::string& mergeKey) {
  const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile);
  if (!doc || selected_ == 0) return;
  auto edit = model::fieldsEditById(*doc, model::kCommonEventsFile, selected_, fields);
  if (!edit) return;
  // Nothing changes: no step of the history.
  const auto index = indexOf(selected_);
  bool same = true;
  for (auto it = fields.begin(); it != fields.end() && same; ++it) {
    // A missing key, a non-scalar value or text that is not a number counts as different, so the
    // edit goes ahead.
    const yaml::YamlNode* v = doc->root()->item(*index)->get(it.key());
    same = v && v->isScalar() &&
           (it.value().is_string() ? v->text() == it.value().get<std::string>()
                                   : v->asInt() == it.value().get<int64_t>());
  }
  if (same) return;
  edit->label = ui::tr("commonEvents.editLabel").toStdString();
  // Only whether mergeKey is empty matters. Empty removes the key the edit was built with, which
  // keeps trigger and switch changes as separate steps; a non-empty one leaves the edit's own key,
  // so keystrokes in the name can merge.
  if (mergeKey.empty()) edit->mergeKey.clear();
  if (auto status = model_->apply(std::move(*edit)); !status)
    status_->setText(ui::tr("commonEvents.editFailed", {{"error", QString::fromStdString(status.error())}}));
}

// A change to the system file alters only names, so the context is reloaded without refilling the
// list. Changes to the common events need both, and other files are ignored.
void CommonEventsView::onDocumentsChanged(const QStringList& files) {
  const bool system = files.contains(QString::fromLatin1(model::kSystemFile));
  const bool events = files.contains(QString::fromLatin1(model::kCommonEventsFile));
  if (!system && !events) return;
  refreshContext();
  if (ready_ && events) rebuildList();
}

// Returns true if the document has the wanted size afterwards, including when it had it already. A
// missing document, an invalid count, a refused confirmation or a failed apply gives false.
bool CommonEventsView::setMaximum(int64_t count) {
  const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile);
  if (!doc) return false;
  auto edit = model::commonEventCountEdit(*doc, model::kCommonEventsFile, count, engine_);
  if (!edit) {
    status_->setText(ui::tr("commonEvents.editFailed", {{"error", QString::fromStdString(edit.error())}}));
    return false;
  }
  // The result has two layers: the outer one carries an error, the inner one is empty when no edit
  // is needed. Both must be checked before the double dereference below.
  if (!*edit) return true;  // the same count: nothing to write
  // Asked after the edit has been built, so the user is not questioned about a count that would be
  // rejected anyway. Nothing is asked when no used event would be lost.
  if (const int64_t used = model::usedCommonEventsBeyond(*doc, count); used > 0 && !confirmCut_(used))
    return false;
  (*edit)->label = ui::tr("commonEvents.changeMaximum").toStdString();
  if (auto status = model_->apply(std::move(**edit)); !status) {
    status_->setText(ui::tr("commonEvents.editFailed", {{"error", QString::fromStdString(status.error())}}));
    return false;
  }
  return true;
}

// Common last step of add, duplicate and clear: an error from building the edit and one from
// applying it both end up in the status label, and the label key names the step.
bool CommonEventsView::applyEntryEdit(Result<model::Edit> edit, const char* labelKey) {
  if (!edit) {
    status_->setText(ui::tr("commonEvents.editFailed", {{"error", QString::fromStdString(edit.error())}}));
    return false;
  }
  edit->label = ui::tr(labelKey).toStdString();
  if (auto status = model_->apply(std::move(*edit)); !status) {
    status_->setText(ui::tr("commonEvents.editFailed", {{"error", QString::fromStdString(status.error())}}));
    return false;
  }
  return true;
}

bool CommonEventsView::addEvent() {
  const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile);
  if (!doc) return false;
  // Must be read before the edit is applied, because the count grows with it: with 10 events the
  // new one is expected as id 11.
  const int64_t id = model::commonEventCount(*doc) + 1;
  if (!applyEntryEdit(model::commonEventAddEdit(*doc, model::kCommonEventsFile, engine_),
                      "commonEventEntries.add"))
    return false;
  // An active filter could hide the new row, so it is cleared before the event is selected.
  filter_->clear();
  selectEvent(id);
  return true;
}

bool CommonEventsView::duplicateEvent() {
  const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile);
  if (!doc || selected_ == 0) return false;
  // The copy is expected at the end, not beside its source, hence the same id calculation as in
  // addEvent().
  const int64_t id = model::commonEventCount(*doc) + 1;
  if (!applyEntryEdit(model::commonEventDuplicateEdit(*doc, model::kCommonEventsFile, selected_),
                      "commonEventEntries.duplicate"))
    return false;
  filter_->clear();
  selectEvent(id);
  return true;
}

bool CommonEventsView::clearEvent() {
  const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile);
  if (!doc || selected_ == 0) return false;
  auto edit = model::commonEventClearEdit(*doc, model::kCommonEventsFile, selected_, engine_);
  // The failure is wrapped again in the type applyEntryEdit() takes, so that it is shown in the
  // same way as the others.
  if (!edit) return applyEntryEdit(fail(edit.error()), "commonEventEntries.clear");
  if (!*edit) return true;  // empty already
  return applyEntryEdit(std::move(**edit), "commonEventEntries.clear");
}

bool CommonEventsView::isDirty() const {
  return model_->modified(model::kCommonEventsFile);
}

void CommonEventsView::save(std::function<void(bool ok)> done) {
  saveSectionFile(model_, model::kCommonEventsFile, this, status_, &saveError_, "commonEvents",
                  std::move(done));
}

bool CommonEventsView::undo() {
  return undoSectionStep(model_, status_);
}

bool CommonEventsView::redo() {
  return redoSectionStep(model_, status_);
}

// Gives the rows in display order with the filter applied, so hidden events are absent.
std::vector<int64_t> CommonEventsView::shownIds() const {
  std::vector<int64_t> ids;
  for (int i = 0; i < list_->count(); ++i) ids.push_back(list_->item(i)->data(Qt::UserRole).toLongLong());
  return ids;
}

// The rebuild comes from textChanged, so setting the text that is already there does nothing.
void CommonEventsView::setFilter(const QString& text) {
  filter_->setText(text);
}

// The id may be hidden by the filter and still becomes the selection. An unknown id falls back to
// the first row, while an id set when the list is still empty is kept and takes effect on the next
// rebuild.
void CommonEventsView::selectEvent(int64_t id) {
  selected_ = id;
  rebuildList();
}

}  // namespace tavrel::ui
