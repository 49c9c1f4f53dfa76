/*
 * Lets the user pick one numbered entry of a project's data, such as a switch, an item or a map,
 * and rename entries of the kinds that allow it. rebuildEntries gathers the entries, refreshList
 * shows those that pass the filter or the chosen range, and confirm reports the pick. The picked
 * id is kept in selected_, apart from the list's current row, so it survives a filter that hides
 * it. While a name is being edited, selecting and confirming do nothing. A new name is shown at
 * once and taken back by renameFinished if the project refuses it.
 */
#include "ui/events/data_picker_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "model/list_document.h"
#include "model/system_names.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_list_navigation.h"

namespace tavrel::ui {

using events::PickerEntry;
using events::PickerKind;

namespace {

// Each row carries its entry's id, because a filter or a range makes row numbers and ids differ.
constexpr int kIdRole = Qt::UserRole + 1;
// How long a row keeps its saved mark after a rename, in milliseconds.
constexpr int kSavedMarkMs = 1500;

QString kindText(PickerKind kind, const char* form) {
  // The form is the last part of the key, "singular" or "plural". The kind's key is a string_view,
  // so its length is passed along with its data.
  const QString key = QStringLiteral("dataPicker.kinds.%1.%2")
                          .arg(QString::fromUtf8(events::pickerKindKey(kind).data(),
                                                 static_cast<int>(events::pickerKindKey(kind).size())),
                               QString::fromLatin1(form));
  return ui::tr(key.toUtf8().constData());
}

QString kindIcon(PickerKind kind) {
  switch (kind) {
    case PickerKind::Switch:
      return QStringLiteral("toggle_on");
    case PickerKind::Variable:
      return QStringLiteral("tune");
    case PickerKind::CommonEvent:
      return QStringLiteral("event");
    case PickerKind::Item:
      return QStringLiteral("healing");
    case PickerKind::Actor:
      return QStringLiteral("person");
    case PickerKind::Map:
      return QStringLiteral("map");
    case PickerKind::Weapon:
      return QStringLiteral("gavel");
    case PickerKind::Armor:
      return QStringLiteral("shield");
    case PickerKind::Skill:
      return QStringLiteral("auto_fix_high");
    case PickerKind::State:
      return QStringLiteral("science");
    case PickerKind::Enemy:
      return QStringLiteral("pest_control");
    case PickerKind::Troop:
      return QStringLiteral("groups");
    case PickerKind::Animation:
      return QStringLiteral("movie");
    case PickerKind::Class:
      return QStringLiteral("school");
  }
  // Reached only by a value outside the cases above. The switch has no default, so a compiler can
  // warn when a new kind has no icon.
  return QStringLiteral("list");
}

QString padded(int64_t id) {
  return QString::fromStdString(events::paddedId(id));
}

// Whatever is neither a switch nor a variable is taken for a common event, so a kind must pass
// isRenamable before it gets here; startRename checks that.
model::FileEdit nameChange(PickerKind kind, int64_t id, const std::string& name) {
  if (kind == PickerKind::Switch) return model::switchRename(id, name);
  if (kind == PickerKind::Variable) return model::variableRename(id, name);
  return model::commonEventRename(id, name);
}

}  // namespace

QString pickerSingular(PickerKind kind) {
  return kindText(kind, "singular");
}
QString pickerPlural(PickerKind kind) {
  return kindText(kind, "plural");
}

// Builds the widgets, connects them and fills the list last. A selectedId of 0 or less, meaning
// nothing usable was set, starts the picker on id 1.
DataPickerDialog::DataPickerDialog(PickerKind kind, int64_t selectedId, rpg::CommandContext context,
                                   PickerServices services, const QString& title, QWidget* parent)
    : ShellDialog(parent),
      kind_(kind),
      selected_(selectedId > 0 ? selectedId : 1),
      context_(std::move(context)),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("dataPickerDialog"));
  resize(520, 600);
  setMinimumSize(420, 420);
  const QColor accent(QString::fromLatin1(events::pickerAccent(kind_).data()));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(18, 16, 18, 14);
  v->setSpacing(8);

  // Header: the kind's icon, the title and the count.
  auto* header = new QHBoxLayout;
  auto* glyph = new QLabel(this);
  glyph->setPixmap(iconPixmap(kindIcon(kind_), 22, accent, devicePixelRatioF()));
  const QString heading =
      title.isEmpty() ? ui::tr("dataPicker.title", {{"name", pickerSingular(kind_)}}) : title;
  setWindowTitle(heading);
  title_ = new QLabel(heading, this);
  title_->setProperty("role", "cardTitle");
  total_ = new QLabel(this);
  total_->setProperty("role", "muted");
  header->addWidget(glyph);
  header->addWidget(title_, 1);
  header->addWidget(total_);
  v->addLayout(header);

  filter_ = new QLineEdit(this);
  filter_->setObjectName(QStringLiteral("dataPickerFilter"));
  filter_->setPlaceholderText(
      ui::tr("dataPicker.filterPlaceholder", {{"plural", pickerPlural(kind_).toLower()}}));
  filter_->setClearButtonEnabled(true);
  v->addWidget(filter_);

  rangeBar_ = new QWidget(this);
  auto* rangeRow = new QHBoxLayout(rangeBar_);
  rangeRow->setContentsMargins(0, 0, 0, 0);
  rangeRow->setSpacing(4);
  rangeGroup_ = new QButtonGroup(this);
  rangeGroup_->setExclusive(true);
  v->addWidget(rangeBar_);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("dataPickerList"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Rows may differ in height, because the one being renamed grows to fit its edit field.
  list_->setUniformItemSizes(false);
  // Mouse presses in an item view go to its viewport, so the filter that watches them is installed
  // there and not on the list.
  list_->viewport()->installEventFilter(this);
  v->addWidget(list_, 1);
  navigation_ = new ListKeyboardNavigation(list_, this);
  navigation_->setFilterBox(filter_);
  navigation_->setEnterAction([this](int) {
    if (!isRenaming()) confirm();
  });

  noMatch_ = new QWidget(this);
  auto* noMatchRow = new QVBoxLayout(noMatch_);
  noMatchText_ = new QLabel(noMatch_);
  // The text repeats what the user typed; as plain text, a query such as <b> is shown literally
  // and not read as markup.
  noMatchText_->setTextFormat(Qt::PlainText);
  noMatchText_->setAlignment(Qt::AlignCenter);
  noMatchText_->setWordWrap(true);
  auto* clearFilter = new QPushButton(ui::tr("dataPicker.clearFilter"), noMatch_);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the filter box
  // could then press one of them.
  clearFilter->setAutoDefault(false);
  connect(clearFilter, &QPushButton::clicked, this, [this] { filter_->clear(); });
  noMatchRow->addWidget(noMatchText_);
  noMatchRow->addWidget(clearFilter, 0, Qt::AlignCenter);
  v->addWidget(noMatch_, 1);

  addSlots_ = new QPushButton(ui::tr("dataPicker.addSlots", {{"count", events::kExtraSlotStep}}), this);
  addSlots_->setAutoDefault(false);
  addSlots_->setIcon(icon(QStringLiteral("add")));
  connect(addSlots_, &QPushButton::clicked, this, [this] { addSlots(); });
  v->addWidget(addSlots_, 0, Qt::AlignLeft);

  auto* footer = new QHBoxLayout;
  selectedText_ = new QLabel(this);
  selectedText_->setTextFormat(Qt::PlainText);
  cancel_ = new QPushButton(ui::tr("dataPicker.cancel"), this);
  cancel_->setAutoDefault(false);
  selectButton_ = new QPushButton(this);
  selectButton_->setProperty("role", "primary");
  selectButton_->setAutoDefault(false);
  footer->addWidget(selectedText_, 1);
  footer->addWidget(cancel_);
  footer->addWidget(selectButton_);
  v->addLayout(footer);

  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(selectButton_, &QPushButton::clicked, this, [this] { confirm(); });
  // The range bar goes first: it may reset range_, which refreshList then reads.
  connect(filter_, &QLineEdit::textChanged, this, [this] {
    refreshRangeBar();
    refreshList();
  });
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // Clearing the list reports a null current item; ignoring it keeps selected_ while the rows
    // are rebuilt.
    if (!item || isRenaming()) return;
    selected_ = item->data(kIdRole).toLongLong();
    refreshFooter();
  });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (isRenaming() || !item) return;
    const int64_t id = item->data(kIdRole).toLongLong();
    // A click on the name of the row already selected renames it; any other
    // click selects (so a double-click still confirms).
    if (pressOnSelected_ && events::isRenamable(kind_) && id == selected_) startRename(id);
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (isRenaming() || !item) return;
    selected_ = item->data(kIdRole).toLongLong();
    confirm();
  });
  savedTimer_.setSingleShot(true);
  connect(&savedTimer_, &QTimer::timeout, this, [this] {
    // savedId_ is cleared before rowText runs, since rowText adds the mark for as long as the id
    // matches.
    const std::optional<int64_t> was = savedId_;
    savedId_.reset();
    if (was)
      if (QListWidgetItem* item = itemFor(*was)) item->setText(rowText({*was, nameOf(*was).toStdString()}));
  });

  // Runs after all widgets exist, because the answer leads to rebuildEntries, which touches most
  // of them. Until the names arrive, the list is built from the context as it is.
  if (kind_ == PickerKind::CommonEvent && context_.commonEvents.empty()) loadCommonEventNames();
  rebuildEntries();
  // With filter_ as its context object, the call is dropped if the dialog is destroyed before the
  // 50 ms are over.
  QTimer::singleShot(50, filter_, [this] { filter_->setFocus(); });
}

DataPickerDialog::~DataPickerDialog() = default;

// Hands done the common events' ids and names, sorted by id. done is called only on success: with
// no model, a file that fails to open or content that is not a list, it is never called, so
// callers must not wait for it.
void readCommonEventNames(ProjectModel* model, std::function<void(std::vector<rpg::NamedEntry>)> done) {
  if (!model) return;
  model->open(model::kCommonEventsFile, [done](Result<const yaml::YamlDocument*> doc) {
    // A missing or unreadable file leaves the common events unnamed.
    if (!doc) return;
    auto entries = model::listEntries(**doc);
    if (!entries) return;
    std::vector<rpg::NamedEntry> names;
    for (const auto& e : *entries) {
      auto id = e.find("id");
      auto name = e.find("name");
      // An entry without an integer id is skipped, while one without a text name is kept with an
      // empty name.
      if (id == e.end() || !id->is_number_integer()) continue;
      names.push_back(
          {id->get<int64_t>(), name != e.end() && name->is_string() ? name->get<std::string>() : ""});
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    done(std::move(names));
  });
}

void DataPickerDialog::loadCommonEventNames() {
  // The file may be read after the dialog has closed; the QPointer is null by then and the names
  // are dropped.
  QPointer<DataPickerDialog> self(this);
  readCommonEventNames(services_.model, [self](std::vector<rpg::NamedEntry> names) {
    if (!self) return;
    self->context_.commonEvents = std::move(names);
    self->rebuildEntries();
  });
}

// Needed whenever the context, the extra slots or the names behind the entries change as a whole.
// A rename does not alter context_, so renamed_ is passed in each time to keep new names across a
// rebuild.
void DataPickerDialog::rebuildEntries() {
  entries_ = events::pickerEntries(kind_, context_, extraSlots_, selected_, renamed_);
  total_->setText(ui::tr("dataPicker.total", {{"count", static_cast<qlonglong>(entries_.size())}}));
  refreshRangeBar();
  refreshList();
}

int DataPickerDialog::rangeCount() const {
  return static_cast<int>(events::pickerRanges(entries_.size()).size());
}

void DataPickerDialog::refreshRangeBar() {
  const auto ranges = events::pickerRanges(entries_.size());
  // A range index that no longer exists falls back to -1, which stands for all entries.
  if (range_ >= static_cast<int>(ranges.size())) range_ = -1;
  const bool show = filter_->text().trimmed().isEmpty() && ranges.size() > 1;
  rangeBar_->setVisible(show);
  addSlots_->setVisible(events::takesExtraSlots(kind_) && filter_->text().trimmed().isEmpty());
  // Rebuilt only when the number of ranges changed.
  if (static_cast<int>(rangeGroup_->buttons().size()) != static_cast<int>(ranges.size()) + 1) {
    auto* row = static_cast<QHBoxLayout*>(rangeBar_->layout());
    // Deleting a button also takes it out of rangeGroup_, so the count tested above is right next
    // time. The trailing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = row->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    row->addWidget(new QLabel(ui::tr("dataPicker.range"), rangeBar_));
    auto addButton = [&](const QString& text, int index) {
      auto* b = new QPushButton(text, rangeBar_);
      b->setCheckable(true);
      b->setAutoDefault(false);
      b->setProperty("role", "ghost");
      // Ids are shifted by one because QButtonGroup takes -1 as a request to assign an id itself:
      // the "all" button, index -1, gets id 0 and the first range gets 1.
      rangeGroup_->addButton(b, index + 1);
      connect(b, &QPushButton::clicked, this, [this, index] { chooseRange(index); });
      row->addWidget(b);
    };
    addButton(ui::tr("dataPicker.rangeAll"), -1);
    for (size_t i = 0; i < ranges.size(); ++i)
      addButton(QStringLiteral("%1 - %2").arg(ranges[i].first).arg(ranges[i].last), static_cast<int>(i));
    row->addStretch(1);
  }
  // setChecked does not emit clicked, so this does not lead back into chooseRange.
  if (QAbstractButton* b = rangeGroup_->button(range_ + 1)) b->setChecked(true);
}

// Any index outside the existing ranges selects all entries. The button is checked here too, so
// that a call from code shows in the bar as a click does.
void DataPickerDialog::chooseRange(int index) {
  range_ = index >= 0 && index < rangeCount() ? index : -1;
  if (QAbstractButton* b = rangeGroup_->button(range_ + 1)) b->setChecked(true);
  refreshList();
}

// Only this dialog's count of slots grows; nothing is written to the project until one of them is
// renamed.
void DataPickerDialog::addSlots() {
  if (!events::takesExtraSlots(kind_)) return;
  extraSlots_ += events::kExtraSlotStep;
  rebuildEntries();
}

// Empty both for an entry without a name and for an id that is not among the entries.
QString DataPickerDialog::nameOf(int64_t id) const {
  for (const PickerEntry& e : entries_)
    if (e.id == id) return QString::fromStdString(e.name);
  return {};
}

QString DataPickerDialog::rowText(const PickerEntry& e) const {
  QString name = QString::fromStdString(e.name);
  if (name.isEmpty())
    name = events::isRenamable(kind_) ? ui::tr("dataPicker.unnamedRenamable") : ui::tr("dataPicker.unnamed");
  QString text = padded(e.id) + QStringLiteral("   ") + name;
  // savedId_ is optional and, when empty, equals no id, so the mark appears on one entry at most.
  if (savedId_ == e.id) text += QStringLiteral("   \u2713 ") + ui::tr("dataPicker.saved");
  return text;
}

// Null when the filter or the range leaves the entry out, so callers must check before using the
// row.
QListWidgetItem* DataPickerDialog::itemFor(int64_t id) const {
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->data(kIdRole).toLongLong() == id) return list_->item(i);
  return nullptr;
}

std::vector<int64_t> DataPickerDialog::shownIds() const {
  std::vector<int64_t> out;
  for (int i = 0; i < list_->count(); ++i) out.push_back(list_->item(i)->data(kIdRole).toLongLong());
  return out;
}

void DataPickerDialog::refreshList() {
  // Clearing the list destroys the edit row with its item, so the rename has to end first or
  // renameRow_ and renameEdit_ would point at deleted widgets.
  if (isRenaming()) cancelRename();
  const QString query = filter_->text().trimmed();
  std::vector<size_t> shown;
  if (!query.isEmpty()) {
    shown = events::filterEntries(entries_, query.toStdString());
  } else {
    const auto ranges = events::pickerRanges(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      // The bounds are ids, not positions, and both are included: a range from 21 to 40 keeps 21
      // and 40. This branch runs only without a query, so a filter searches every range.
      if (range_ >= 0 && (entries_[i].id < ranges[static_cast<size_t>(range_)].first ||
                          entries_[i].id > ranges[static_cast<size_t>(range_)].last))
        continue;
      shown.push_back(i);
    }
  }
  list_->setUpdatesEnabled(false);
  list_->clear();
  QListWidgetItem* current = nullptr;
  for (size_t i : shown) {
    auto* item = new QListWidgetItem(rowText(entries_[i]), list_);
    item->setData(kIdRole, static_cast<qlonglong>(entries_[i].id));
    if (events::isRenamable(kind_)) item->setToolTip(ui::tr("dataPicker.renameTooltip"));
    if (entries_[i].id == selected_) current = item;
  }
  // If the selected entry is not shown, no row is made current, but selected_ stays and can still
  // be confirmed.
  if (current) {
    list_->setCurrentItem(current);
    list_->scrollToItem(current);
  }
  list_->setUpdatesEnabled(true);
  // Without a query an empty result means there is nothing to list, so the empty list stays
  // visible in place of the message.
  const bool none = shown.empty() && !query.isEmpty();
  noMatch_->setVisible(none);
  list_->setVisible(!none);
  noMatchText_->setText(
      ui::tr("dataPicker.noMatch", {{"plural", pickerPlural(kind_).toLower()}, {"query", query}}));
  refreshFooter();
}

void DataPickerDialog::refreshFooter() {
  // The name comes from the entries and not from the rows, so the footer is right even when the
  // selected row is filtered out.
  QString name = nameOf(selected_);
  if (name.isEmpty()) name = ui::tr("dataPicker.unnamed");
  selectedText_->setText(ui::tr("dataPicker.selected") + QStringLiteral(" ") + padded(selected_) +
                         QStringLiteral(": ") + name);
  selectButton_->setText(ui::tr("dataPicker.select", {{"id", static_cast<qlonglong>(selected_)}}));
}

void DataPickerDialog::select(int64_t id) {
  if (isRenaming()) return;
  selected_ = id;
  if (QListWidgetItem* item = itemFor(id)) list_->setCurrentItem(item);
  refreshFooter();
}

void DataPickerDialog::confirm() {
  if (isRenaming()) return;
  // Sent before the dialog is accepted, so listeners have the id before accept() reports the
  // dialog as finished.
  Q_EMIT chosen(selected_);
  accept();
}

// Puts an edit field over the entry's row. Does nothing for kinds that cannot be renamed, during
// another rename, or when the entry has no row at the moment.
void DataPickerDialog::startRename(int64_t id) {
  if (!events::isRenamable(kind_) || isRenaming()) return;
  QListWidgetItem* item = itemFor(id);
  if (!item) return;
  renamingId_ = id;
  renameRow_ = new QWidget(list_);
  auto* row = new QHBoxLayout(renameRow_);
  row->setContentsMargins(4, 2, 4, 2);
  auto* idLabel = new QLabel(padded(id), renameRow_);
  renameEdit_ = new QLineEdit(nameOf(id), renameRow_);
  renameEdit_->setObjectName(QStringLiteral("dataPickerRename"));
  renameEdit_->setPlaceholderText(ui::tr("dataPicker.renamePlaceholder"));
  renameEdit_->installEventFilter(this);
  auto* save = new QPushButton(ui::tr("dataPicker.saveName"), renameRow_);
  auto* cancel = new QPushButton(ui::tr("dataPicker.cancelRename"), renameRow_);
  save->setAutoDefault(false);
  cancel->setAutoDefault(false);
  row->addWidget(idLabel);
  row->addWidget(renameEdit_, 1);
  row->addWidget(save);
  row->addWidget(cancel);
  connect(save, &QPushButton::clicked, this, [this] { commitRename(); });
  connect(cancel, &QPushButton::clicked, this, [this] { cancelRename(); });
  // Return emits editingFinished as well; by then the rename is over and the second signal finds
  // nothing to save.
  connect(renameEdit_, &QLineEdit::returnPressed, this, [this] { commitRename(); });
  connect(renameEdit_, &QLineEdit::editingFinished, this, [this, cancel] {
    // Leaving the field saves, unless it is left for its Cancel button
    // (Escape has closed it already).
    if (isRenaming() && renameEdit_ && !renameEdit_->hasFocus() && QApplication::focusWidget() != cancel)
      commitRename();
  });
  // The row covers the item's own text and grows to the field's height.
  renameRow_->setAutoFillBackground(true);
  item->setSizeHint(QSize(list_->visualItemRect(item).width(), renameRow_->sizeHint().height() + 4));
  list_->setItemWidget(item, renameRow_);
  list_->scrollToItem(item);
  renameEdit_->setFocus();
  renameEdit_->selectAll();
}

// Takes the edit row away without saving. Committing goes through here too, once it has read the
// field.
void DataPickerDialog::cancelRename() {
  if (!renamingId_) return;
  const int64_t id = *renamingId_;
  // Cleared before the focus moves: a field that loses focus emits editingFinished, and
  // commitRename does nothing once this is empty.
  renamingId_.reset();
  if (QListWidgetItem* item = itemFor(id)) {
    list_->removeItemWidget(item);
    // An invalid size gives the row back its normal height.
    item->setSizeHint(QSize());
  }
  // Removing the item widget hands its deletion to Qt, so these pointers must not be kept.
  renameRow_ = nullptr;
  renameEdit_ = nullptr;
  list_->setFocus();
}

void DataPickerDialog::commitRename() {
  if (!renamingId_ || !renameEdit_) return;
  const int64_t id = *renamingId_;
  const QString name = renameEdit_->text().trimmed();
  const QString before = nameOf(id);
  // The text has been read above, because this drops the field. An unchanged name ends here
  // without an edit; an empty one is accepted and clears the name.
  cancelRename();
  if (name == before) return;
  // A name given earlier in this dialog is what a failure must restore; no value means this is the
  // entry's first rename here.
  std::optional<std::string> previous;
  if (auto it = renamed_.find(id); it != renamed_.end()) previous = it->second;
  renamed_[id] = name.toStdString();
  for (PickerEntry& e : entries_)
    if (e.id == id) e.name = name.toStdString();
  if (QListWidgetItem* item = itemFor(id)) item->setText(rowText({id, name.toStdString()}));
  refreshFooter();
  if (!services_.model) {
    // Without a model the rename takes the same path as a failed edit, so the shown name is rolled
    // back and the error reported.
    renameFinished(id, previous, name, QStringLiteral("no project is open"));
    return;
  }
  // The model may answer after the dialog has closed. The edit itself still stands then; only the
  // report is dropped.
  QPointer<DataPickerDialog> self(this);
  // Kept in the project model as one step, written by the next Save.
  services_.model->editInModel(nameChange(kind_, id, name.toStdString()),
                               [self, id, previous, name](std::optional<QString> error) {
                                 if (self) self->renameFinished(id, previous, name, std::move(error));
                               });
}

// No error means the project took the name. Otherwise the old one returns: if 7 went from A to B
// and then C fails, B comes back; had B been the failure, the entry would show A again.
void DataPickerDialog::renameFinished(int64_t id, std::optional<std::string> previous, const QString& name,
                                      std::optional<QString> error) {
  if (!error) {
    savedId_ = id;
    if (QListWidgetItem* item = itemFor(id)) item->setText(rowText({id, name.toStdString()}));
    savedTimer_.start(kSavedMarkMs);
    Q_EMIT renamed(id, name);
    return;
  }
  // The file lacks the new name: so does the picker.
  if (previous)
    renamed_[id] = *previous;
  else
    renamed_.erase(id);
  // Built anew to find the name that the failed one covered. Only this entry's name is copied
  // over, so the rows and the selection stay as they are.
  const auto fresh = events::pickerEntries(kind_, context_, extraSlots_, selected_, renamed_);
  for (PickerEntry& e : entries_)
    for (const PickerEntry& f : fresh)
      if (e.id == id && f.id == id) e.name = f.name;
  if (QListWidgetItem* item = itemFor(id)) item->setText(rowText({id, nameOf(id).toStdString()}));
  refreshFooter();
  const QString text = ui::tr("dataPicker.renameFailed", {{"error", *error}});
  qWarning().noquote() << text;
  if (services_.showError) services_.showError(text);
}

bool DataPickerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == renameEdit_ && renameEdit_) {
    // Accepting the ShortcutOverride makes Qt send Escape on as a key press and not as a shortcut.
    // The press then ends the rename, and returning true keeps it from going further.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) {
        // Escape closes the rename, never the picker behind it.
        if (event->type() == QEvent::KeyPress) cancelRename();
        event->accept();
        return true;
      }
    }
  }
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QListWidgetItem* item = list_->itemAt(mouse->position().toPoint());
    // The width of a sample id with its gap; a press to the left of it is on the number and does
    // not count as one on the name.
    const int idWidth = list_->fontMetrics().horizontalAdvance(QStringLiteral("#00000   "));
    // The filter sees the press before the list does, so currentItem() is still the row that was
    // selected before it.
    pressOnSelected_ = item && item == list_->currentItem() && mouse->position().x() > idWidth;
  }
  return ShellDialog::eventFilter(watched, event);
}

}  // namespace tavrel::ui
