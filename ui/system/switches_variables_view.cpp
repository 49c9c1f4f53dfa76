/*
 * Shows the project's switches and variables in two tabs, where slots can be filtered, renamed,
 * added or cut. The system document in the project model holds the names, and `rebuild` derives
 * rows, counts and labels from it each time. Edits go through `applyFileEdit` to the model, whose
 * change signal then rebuilds both tabs, so an edit that succeeds never touches the table itself.
 * While a table is being filled, `filling_` keeps its change signals from being taken for renames.
 * Slot ids are stored on the cells, because filtering breaks any fixed link between row and id.
 */
#include "ui/system/switches_variables_view.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/search/search_usages.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/system/section_file.h"

namespace tavrel::ui {

namespace {

// The tabs are added in this order, and `currentKind` reads tab 1 as Variables, so Switches must
// stay first.
constexpr SwitchesVariablesView::Kind kKinds[] = {SwitchesVariablesView::Kind::Switches,
                                                  SwitchesVariablesView::Kind::Variables};

const char* listKey(SwitchesVariablesView::Kind kind) {
  return kind == SwitchesVariablesView::Kind::Switches ? "switches" : "variables";
}

// 12 becomes "0012"; an id of five digits is left as it is.
QString padded(int64_t id) {
  return QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0'));
}

// The table holds two halves side by side, each an id, a name and a usages
// column (hidden until global search can count); the first half runs down the
// left, the rest down the right.
constexpr int kColumnsPerHalf = 3;
// The right half starts at column 3, so its name is in column 4 and its usages in column 5. In
// both halves a name column leaves 1 when divided by 3, which the delegate and `onItemChanged`
// rely on.
int idColumn(int half) {
  return half * kColumnsPerHalf;
}
int nameColumn(int half) {
  return half * kColumnsPerHalf + 1;
}
int usagesColumn(int half) {
  return half * kColumnsPerHalf + 2;
}

// A name of spaces alone counts as unnamed in the filter and in the counts.
bool blank(const QString& name) {
  return name.trimmed().isEmpty();
}

// Indexed by the number of a Mode, which is also the id of its button in the group, so the three
// orders must agree.
const char* const kModeKeys[] = {"slotFilter.all", "slotFilter.named", "slotFilter.unused"};

// Draws "(unnamed)" in the muted colour where a slot has no name; editing still starts empty.
class NameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() % kColumnsPerHalf == 1 && option->text.isEmpty() &&
        index.data(Qt::UserRole).isValid()) {
      option->text = ui::tr("slotFilter.unnamed");
      option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
      option->font.setItalic(true);
    }
  }
};

}  // namespace

// Builds both tabs first, since `retranslate` and `rebuild` use every widget in them. The tables
// then show empty rows until the system file is open.
SwitchesVariablesView::SwitchesVariablesView(ProjectModel* model, Kind initial, QWidget* parent)
    : SectionView(parent), model_(model) {
  setObjectName(QStringLiteral("switchesVariablesView"));
  auto* v = new QVBoxLayout(this);
  tabWidget_ = new QTabWidget(this);
  v->addWidget(tabWidget_, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("switchesVariablesStatus"));
  v->addWidget(status_);
  for (Kind kind : kKinds) {
    Tab& t = tabs_[index(kind)];
    t.page = new QWidget(tabWidget_);
    auto* pv = new QVBoxLayout(t.page);
    auto* top = new QHBoxLayout();
    t.filter = new QLineEdit(t.page);
    t.filter->setClearButtonEnabled(true);
    t.count = new QLabel(t.page);
    t.maximum = new QPushButton(t.page);
    top->addWidget(t.filter, 1);
    t.addSlots = new QPushButton(t.page);
    top->addWidget(t.count);
    top->addWidget(t.addSlots);
    top->addWidget(t.maximum);
    pv->addLayout(top);
    auto* modeRow = new QHBoxLayout();
    t.modeGroup = new QButtonGroup(t.page);
    for (int m = 0; m < 3; ++m) {
      t.modes[m] = new QPushButton(t.page);
      t.modes[m]->setCheckable(true);
      t.modes[m]->setObjectName(QStringLiteral("slotMode%1").arg(m));
      t.modeGroup->addButton(t.modes[m], m);
      modeRow->addWidget(t.modes[m]);
    }
    t.modes[0]->setChecked(true);
    // `idClicked` comes only from the user's clicks, so `setMode` can check the button without
    // being called again.
    connect(t.modeGroup, &QButtonGroup::idClicked, this, [this, kind](int m) { setMode(kind, Mode(m)); });
    modeRow->addStretch(1);
    t.summary = new QLabel(t.page);
    t.summary->setProperty("role", "muted");
    modeRow->addWidget(t.summary);
    pv->addLayout(modeRow);
    t.empty = new QLabel(t.page);
    t.empty->setAlignment(Qt::AlignCenter);
    t.empty->setProperty("role", "muted");
    t.clearFilter = new QPushButton(t.page);
    t.clearFilter->setProperty("role", "ghost");
    // Clearing the field emits `textChanged`, which rebuilds the table.
    connect(t.clearFilter, &QPushButton::clicked, t.filter, &QLineEdit::clear);
    pv->addWidget(t.empty);
    pv->addWidget(t.clearFilter, 0, Qt::AlignHCenter);
    t.table = new QTableWidget(0, 2 * kColumnsPerHalf, t.page);
    // The table does not take ownership of a delegate; making the table its parent gets it
    // deleted.
    t.table->setItemDelegate(new NameDelegate(t.table));
    t.table->verticalHeader()->hide();
    for (int half = 0; half < 2; ++half) {
      t.table->horizontalHeader()->setSectionResizeMode(nameColumn(half), QHeaderView::Stretch);
      t.table->horizontalHeader()->setSectionResizeMode(usagesColumn(half), QHeaderView::ResizeToContents);
    }
    t.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    t.table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    pv->addWidget(t.table, 1);
    // The title stays empty until `rebuild` sets it, because it includes the number of rows.
    tabWidget_->addTab(t.page, QString());
    connect(t.filter, &QLineEdit::textChanged, this, [this, kind] { rebuild(kind); });
    connect(t.table, &QTableWidget::itemChanged, this,
            [this, kind](QTableWidgetItem* item) { onItemChanged(kind, item); });
    connect(t.addSlots, &QPushButton::clicked, this, [this, kind] {
      // Entry 0 of the list is no slot, so 51 entries mean 50 slots. Taking at least 1 before
      // subtracting keeps an empty list from wrapping around in the unsigned type.
      const auto current = static_cast<int64_t>(std::max<size_t>(1, names(kind).size()) - 1);
      // Twenty past what the tab shows: at least the twenty rows of a short list.
      setMaximum(kind, std::max(current, kMinimumRows) + 20);
    });
    connect(t.maximum, &QPushButton::clicked, this, [this, kind] {
      bool ok = false;
      // Starts from the number of rows shown, so a short list offers kMinimumRows rather than its
      // real length.
      const int current = static_cast<int>(
          std::max<int64_t>(static_cast<int64_t>(std::max<size_t>(1, names(kind).size()) - 1), kMinimumRows));
      const int count = QInputDialog::getInt(this, ui::tr("switchesVariables.maximumTitle"),
                                             ui::tr("switchesVariables.maximumPrompt"), std::max(1, current),
                                             1, 9999, 1, &ok);
      if (ok) setMaximum(kind, count);
    });
  }
  confirmCut_ = [this](int64_t named) {
    return QMessageBox::question(this, ui::tr("switchesVariables.maximumTitle"),
                                 ui::tr("switchesVariables.cutConfirm",
                                        {{"count", static_cast<qlonglong>(named)}})) == QMessageBox::Yes;
  };
  setCurrentKind(initial);
  retranslate();
  // Renames, new maximums, undo and redo all reach the tables through this signal; none of them
  // rebuilds on success.
  connect(model_, &ProjectModel::documentsChanged, this, [this](const QStringList& files) {
    if (!ready_ || !files.contains(QString::fromLatin1(model::kSystemFile))) return;
    for (Kind kind : kKinds) rebuild(kind);
  });
  connect(model_, &ProjectModel::modifiedChanged, this, [this] { Q_EMIT dirtyChanged(isDirty()); });
  QPointer<SwitchesVariablesView> self(this);
  model_->open(model::kSystemFile, [self](Result<const yaml::YamlDocument*> doc) {
    if (!self) return;
    if (!doc) {
      self->status_->setText(
          ui::tr("switchesVariables.unreadable", {{"error", QString::fromStdString(doc.error())}}));
    } else {
      // Set before rebuilding, because from now on `setUsages` and the change signal may rebuild
      // as well.
      self->ready_ = true;
      for (Kind kind : kKinds) self->rebuild(kind);
    }
    // Emitted after a failed read too, so whoever waits for it is not left hanging.
    Q_EMIT self->loaded();
  });
}

// Any section id other than "Variables" opens on the switches. Without a project no usages are
// attached, and their columns stay hidden.
QWidget* SwitchesVariablesView::create(const SectionViewContext& context, QWidget* parent) {
  const Kind kind = context.sectionId == QLatin1String("Variables") ? Kind::Variables : Kind::Switches;
  auto* view = new SwitchesVariablesView(context.model, kind, parent);
  if (context.project) attachSearchUsages(view, context.project);
  return view;
}

// The buttons are made in `rebuild`, so a change needs a new fill. Before the file is open the
// functions are only kept, and the first fill after opening uses them.
void SwitchesVariablesView::setUsages(Usages usages) {
  usages_ = std::move(usages);
  for (Kind kind : kKinds)
    if (ready_) rebuild(kind);
}

// Changes only the labels on buttons already in the table, so the rows, the selection and an open
// editor stay as they are.
void SwitchesVariablesView::refreshUsages() {
  if (!usages_.open) return;
  for (Kind kind : kKinds) {
    QTableWidget* table = tabs_[index(kind)].table;
    for (int row = 0; row < table->rowCount(); ++row)
      for (int half = 0; half < 2; ++half) {
        auto* button = qobject_cast<QPushButton*>(table->cellWidget(row, usagesColumn(half)));
        if (!button) continue;
        // Without a count the button keeps its plain label, so "not known yet" does not look like
        // zero.
        const auto count =
            usages_.count ? usages_.count(kind, button->property("slotId").toLongLong()) : std::nullopt;
        button->setText(count
                            ? ui::tr("globalSearch.usagesCount", {{"count", static_cast<qlonglong>(*count)}})
                            : ui::tr("globalSearch.usagesButton"));
      }
  }
}

// Finds a button by the slot id stored on it. Gives null when the filter hides the slot or usages
// are not available.
QPushButton* SwitchesVariablesView::usagesButton(Kind kind, int64_t id) const {
  QTableWidget* table = tabs_[index(kind)].table;
  for (int row = 0; row < table->rowCount(); ++row)
    for (int half = 0; half < 2; ++half)
      if (auto* button = qobject_cast<QPushButton*>(table->cellWidget(row, usagesColumn(half)));
          button && button->property("slotId").toLongLong() == id)
        return button;
  return nullptr;
}

void SwitchesVariablesView::retranslate() {
  for (Kind kind : kKinds) {
    Tab& t = tabs_[index(kind)];
    t.filter->setPlaceholderText(
        ui::tr(kind == Kind::Switches ? "slotFilter.filterSwitches" : "slotFilter.filterVariables"));
    t.maximum->setText(ui::tr("switchesVariables.changeMaximum"));
    t.addSlots->setText(ui::tr("switchesVariables.addSlots"));
    t.clearFilter->setText(ui::tr("slotFilter.clearFilter"));
    QStringList headers;
    for (int half = 0; half < 2; ++half) {
      headers << ui::tr("switchesVariables.id") << ui::tr("switchesVariables.name");
      headers << ui::tr("globalSearch.usagesButton");
    }
    t.table->setHorizontalHeaderLabels(headers);
    // The tab title, mode labels and summary mix text with counts, so they are translated by
    // filling the tab again.
    rebuild(kind);
  }
}

// Counts every row of the tab, not just those the filter lets through.
QString SwitchesVariablesView::tabText(Kind kind) const {
  const Tab& t = tabs_[index(kind)];
  return ui::tr(kind == Kind::Switches ? "switchesVariables.switches" : "switchesVariables.variables") +
         QStringLiteral(" (%1)").arg(t.rows);
}

QString SwitchesVariablesView::modeText(Kind kind, Mode mode) const {
  const Tab& t = tabs_[index(kind)];
  // With 20 rows and 3 names, Unused reads 17. `rebuild` must therefore set `rows` and `named`
  // before it asks for this text.
  const int64_t n = mode == Mode::All ? t.rows : mode == Mode::Named ? t.named : t.rows - t.named;
  return ui::tr(kModeKeys[int(mode)]) + QStringLiteral(" (%1)").arg(n);
}

QString SwitchesVariablesView::summaryText(Kind kind) const {
  const Tab& t = tabs_[index(kind)];
  return ui::tr("slotFilter.summary", {{"shown", static_cast<qlonglong>(t.shown.size())},
                                       {"total", static_cast<qlonglong>(t.rows)},
                                       {"named", static_cast<qlonglong>(t.named)},
                                       {"empty", static_cast<qlonglong>(t.rows - t.named)}});
}

QString SwitchesVariablesView::emptyText(Kind kind) const {
  const Tab& t = tabs_[index(kind)];
  if (!t.shown.empty()) return {};
  return ui::tr(kind == Kind::Switches ? "slotFilter.noSwitches" : "slotFilter.noVariables");
}

void SwitchesVariablesView::setMode(Kind kind, Mode mode) {
  Tab& t = tabs_[index(kind)];
  t.mode = mode;
  // Keeps the buttons right when the mode is set from code and not by a click.
  t.modes[int(mode)]->setChecked(true);
  rebuild(kind);
}

SwitchesVariablesView::Kind SwitchesVariablesView::currentKind() const {
  return tabWidget_->currentIndex() == 1 ? Kind::Variables : Kind::Switches;
}

void SwitchesVariablesView::setCurrentKind(Kind kind) {
  tabWidget_->setCurrentIndex(index(kind));
}

// The position in the result is the slot id, entry 0 included. The result is empty when the
// document is not open or holds no such list.
std::vector<QString> SwitchesVariablesView::names(Kind kind) const {
  std::vector<QString> out;
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  const yaml::YamlNode* root = doc ? doc->root() : nullptr;
  const yaml::YamlNode* list = root && root->isMapping() ? root->get(listKey(kind)) : nullptr;
  if (!list || !list->isSequence()) return out;
  for (size_t i = 0; i < list->size(); ++i) {
    const yaml::YamlNode* n = list->item(i);
    // An entry that is null or not plain text still gives an empty name; skipping it would shift
    // the ids of all that follow.
    out.push_back(n->isScalar() && !n->isNull() ? QString::fromStdString(n->text()) : QString());
  }
  return out;
}

// Works in two steps: first it counts the names and collects the ids that pass mode and filter,
// then it lays those ids out over the two halves. The labels come last because they read the
// counts.
void SwitchesVariablesView::rebuild(Kind kind) {
  Tab& t = tabs_[index(kind)];
  const std::vector<QString> all = names(kind);
  QString query = t.filter->text().trimmed().toLower();
  // "#0012" as the rows show ids.
  if (query.startsWith(QLatin1Char('#'))) query = query.mid(1);
  const int64_t count = all.empty() ? 0 : static_cast<int64_t>(all.size() - 1);
  // A short list is padded with rows the document does not hold yet; `nameOf` gives those an empty
  // name.
  t.rows = std::max(count, kMinimumRows);
  t.named = 0;
  t.shown.clear();
  auto nameOf = [&](int64_t id) {
    return id < static_cast<int64_t>(all.size()) ? all[size_t(id)] : QString();
  };
  for (int64_t id = 1; id <= t.rows; ++id) {
    const QString name = nameOf(id);
    const bool isNamed = !blank(name);
    // Counted before the filter skips anything, so the totals do not change while typing.
    t.named += isNamed;
    if ((t.mode == Mode::Named && !isNamed) || (t.mode == Mode::Unused && isNamed)) continue;
    // Ids match typed plain (12) or padded (0012); names in any case.
    if (!query.isEmpty() && !name.toLower().contains(query) && QString::number(id) != query &&
        !padded(id).contains(query))
      continue;
    t.shown.push_back(id);
  }
  // Filling the cells can emit `itemChanged`, which would otherwise be handled as a rename by the
  // user.
  filling_ = true;
  // Rounded up so that the left half takes the odd slot: five ids make three rows, three on the
  // left and two on the right.
  const int half = static_cast<int>((t.shown.size() + 1) / 2);
  t.table->clearContents();
  t.table->setRowCount(half);
  for (size_t i = 0; i < t.shown.size(); ++i) {
    const int64_t id = t.shown[i];
    // With five ids, the one at index 4 lands in row 4 % 3 = 1 on side 4 / 3 = 1, the right half.
    const int row = static_cast<int>(i) % std::max(half, 1), side = static_cast<int>(i) / std::max(half, 1);
    auto* idItem = new QTableWidgetItem(QStringLiteral("#") + padded(id));
    // Without the editable flag an id cannot be typed over.
    idItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    idItem->setData(Qt::UserRole, static_cast<qlonglong>(id));
    t.table->setItem(row, idColumn(side), idItem);
    auto* nameItem = new QTableWidgetItem(nameOf(id));
    // `onItemChanged` and `shownName` read the slot id from here.
    nameItem->setData(Qt::UserRole, static_cast<qlonglong>(id));
    t.table->setItem(row, nameColumn(side), nameItem);
    if (usages_.open) {
      auto* button = new QPushButton(t.table);
      button->setProperty("slotId", static_cast<qlonglong>(id));
      button->setToolTip(ui::tr("globalSearch.usagesButton"));
      connect(button, &QPushButton::clicked, this, [this, kind, id] { usages_.open(kind, id); });
      t.table->setCellWidget(row, usagesColumn(side), button);
    }
  }
  // The usages columns show once global search can answer them.
  for (int half = 0; half < 2; ++half) t.table->setColumnHidden(usagesColumn(half), !usages_.open);
  if (usages_.open) refreshUsages();
  t.count->setText(ui::tr("switchesVariables.count", {{"count", static_cast<qlonglong>(count)}}));
  for (int m = 0; m < 3; ++m) t.modes[m]->setText(modeText(kind, Mode(m)));
  t.summary->setText(summaryText(kind));
  t.empty->setText(emptyText(kind));
  t.empty->setVisible(t.shown.empty());
  // Offered only when text was typed, since clearing the field cannot help when the mode alone
  // hides everything.
  t.clearFilter->setVisible(t.shown.empty() && !query.isEmpty());
  t.table->setVisible(!t.shown.empty());
  tabWidget_->setTabText(index(kind), tabText(kind));
  filling_ = false;
}

void SwitchesVariablesView::onItemChanged(Kind kind, QTableWidgetItem* item) {
  // Skips changes made by `rebuild` and those outside the name columns.
  if (filling_ || item->column() % kColumnsPerHalf != 1) return;
  const int64_t id = item->data(Qt::UserRole).toLongLong();
  // A refused rename shows the name the document still holds.
  if (!rename(kind, id, item->text())) rebuild(kind);
}

// Builds the edit against the current document and applies it as one step. Returns false, with the
// reason on the status line, when building or applying fails; without an open document it returns
// false and says nothing.
bool SwitchesVariablesView::applyFileEdit(const model::FileEdit& edit) {
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  if (!doc) return false;
  auto built = edit.build(*doc);
  if (!built) {
    status_->setText(ui::tr("switchesVariables.failed",
                            {{"error", QString::fromStdString(edit.failure + " " + built.error())}}));
    return false;
  }
  if (!*built) return true;  // nothing changes: no step
  if (auto status = model_->apply(std::move(**built)); !status) {
    status_->setText(ui::tr("switchesVariables.failed",
                            {{"error", QString::fromStdString(edit.failure + " " + status.error())}}));
    return false;
  }
  status_->clear();
  return true;
}

// Makes a step in the history and leaves the table alone; the model's change signal brings the new
// name back.
bool SwitchesVariablesView::rename(Kind kind, int64_t id, const QString& name) {
  const std::string text = name.toStdString();
  return applyFileEdit(kind == Kind::Switches ? model::switchRename(id, text)
                                              : model::variableRename(id, text));
}

bool SwitchesVariablesView::setMaximum(Kind kind, int64_t count) {
  if (count < 1) {
    status_->setText(
        ui::tr("switchesVariables.failed", {{"error", ui::tr("switchesVariables.countTooSmall")}}));
    return false;
  }
  const std::vector<QString> all = names(kind);
  int64_t named = 0;
  // Looks at the slots that would go: with 31 entries and a new count of 20, ids 21 to 30. When
  // the list grows the loop does not run, so nothing is asked.
  for (size_t id = static_cast<size_t>(count) + 1; id < all.size(); ++id) named += !all[id].isEmpty();
  // Declining leaves the document and the status line as they were.
  if (named > 0 && !confirmCut_(named)) return false;
  return applyFileEdit(kind == Kind::Switches ? model::switchCount(count) : model::variableCount(count));
}

std::vector<int64_t> SwitchesVariablesView::shownIds(Kind kind) const {
  return tabs_[index(kind)].shown;
}

// Reads the table and not the document, so a slot hidden by the filter gives an empty text, the
// same as an unnamed one.
QString SwitchesVariablesView::shownName(Kind kind, int64_t id) const {
  const QTableWidget* t = tabs_[index(kind)].table;
  for (int r = 0; r < t->rowCount(); ++r)
    for (int half = 0; half < 2; ++half)
      if (const QTableWidgetItem* item = t->item(r, nameColumn(half));
          item && item->data(Qt::UserRole).toLongLong() == id)
        return item->text();
  return {};
}

// Goes through the field, so the table is rebuilt just as when the user types.
void SwitchesVariablesView::setFilter(Kind kind, const QString& text) {
  tabs_[index(kind)].filter->setText(text);
}

bool SwitchesVariablesView::isDirty() const {
  return model_->modified(model::kSystemFile);
}

void SwitchesVariablesView::save(std::function<void(bool ok)> done) {
  // `this` is passed as the owner because `saveError_` is a member: once the view is gone, the
  // late answer must not write to it.
  saveSectionFile(model_, model::kSystemFile, this, status_, &saveError_, "switchesVariables",
                  std::move(done));
}

bool SwitchesVariablesView::undo() {
  return undoSectionStep(model_, status_);
}

bool SwitchesVariablesView::redo() {
  return redoSectionStep(model_, status_);
}

}  // namespace tavrel::ui
