#include "ui/system/switches_variables_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/search/search_usages.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/system/section_file.h"

namespace tavrel::ui {

namespace {

constexpr SwitchesVariablesView::Kind kKinds[] = {SwitchesVariablesView::Kind::Switches,
                                                  SwitchesVariablesView::Kind::Variables};

const char* listKey(SwitchesVariablesView::Kind kind) {
  return kind == SwitchesVariablesView::Kind::Switches ? "switches" : "variables";
}

QString padded(int64_t id) {
  return QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0'));
}

}  // namespace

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
    t.table = new QTableWidget(0, 2, t.page);
    t.table->verticalHeader()->hide();
    t.table->horizontalHeader()->setStretchLastSection(true);
    t.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    t.table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    pv->addWidget(t.table, 1);
    tabWidget_->addTab(t.page, QString());
    connect(t.filter, &QLineEdit::textChanged, this, [this, kind] { rebuild(kind); });
    connect(t.table, &QTableWidget::itemChanged, this,
            [this, kind](QTableWidgetItem* item) { onItemChanged(kind, item); });
    connect(t.addSlots, &QPushButton::clicked, this, [this, kind] {
      const auto current = static_cast<int64_t>(std::max<size_t>(1, names(kind).size()) - 1);
      setMaximum(kind, current + 20);
    });
    connect(t.maximum, &QPushButton::clicked, this, [this, kind] {
      bool ok = false;
      const int current = static_cast<int>(std::max<size_t>(1, names(kind).size()) - 1);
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
      self->ready_ = true;
      for (Kind kind : kKinds) self->rebuild(kind);
    }
    Q_EMIT self->loaded();
  });
}

QWidget* SwitchesVariablesView::create(const SectionViewContext& context, QWidget* parent) {
  const Kind kind = context.sectionId == QLatin1String("Variables") ? Kind::Variables : Kind::Switches;
  auto* view = new SwitchesVariablesView(context.model, kind, parent);
  if (context.project) attachSearchUsages(view, context.project);
  return view;
}

void SwitchesVariablesView::setUsages(Usages usages) {
  usages_ = std::move(usages);
  for (Kind kind : kKinds)
    if (ready_) rebuild(kind);
}

void SwitchesVariablesView::refreshUsages() {
  if (!usages_.open) return;
  for (Kind kind : kKinds) {
    QTableWidget* table = tabs_[index(kind)].table;
    for (int row = 0; row < table->rowCount(); ++row) {
      auto* button = qobject_cast<QPushButton*>(table->cellWidget(row, 2));
      if (!button) continue;
      const auto count =
          usages_.count ? usages_.count(kind, button->property("slotId").toLongLong()) : std::nullopt;
      button->setText(count ? ui::tr("globalSearch.usagesCount", {{"count", static_cast<qlonglong>(*count)}})
                            : ui::tr("globalSearch.usagesButton"));
    }
  }
}

QPushButton* SwitchesVariablesView::usagesButton(Kind kind, int64_t id) const {
  QTableWidget* table = tabs_[index(kind)].table;
  for (int row = 0; row < table->rowCount(); ++row)
    if (auto* button = qobject_cast<QPushButton*>(table->cellWidget(row, 2));
        button && button->property("slotId").toLongLong() == id)
      return button;
  return nullptr;
}

void SwitchesVariablesView::retranslate() {
  tabWidget_->setTabText(0, ui::tr("switchesVariables.switches"));
  tabWidget_->setTabText(1, ui::tr("switchesVariables.variables"));
  for (Kind kind : kKinds) {
    Tab& t = tabs_[index(kind)];
    t.filter->setPlaceholderText(ui::tr("switchesVariables.filter"));
    t.maximum->setText(ui::tr("switchesVariables.changeMaximum"));
    t.addSlots->setText(ui::tr("switchesVariables.addSlots"));
    t.table->setHorizontalHeaderLabels({ui::tr("switchesVariables.id"), ui::tr("switchesVariables.name")});
    if (ready_) rebuild(kind);
  }
}

SwitchesVariablesView::Kind SwitchesVariablesView::currentKind() const {
  return tabWidget_->currentIndex() == 1 ? Kind::Variables : Kind::Switches;
}

void SwitchesVariablesView::setCurrentKind(Kind kind) {
  tabWidget_->setCurrentIndex(index(kind));
}

std::vector<QString> SwitchesVariablesView::names(Kind kind) const {
  std::vector<QString> out;
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  const yaml::YamlNode* root = doc ? doc->root() : nullptr;
  const yaml::YamlNode* list = root && root->isMapping() ? root->get(listKey(kind)) : nullptr;
  if (!list || !list->isSequence()) return out;
  for (size_t i = 0; i < list->size(); ++i) {
    const yaml::YamlNode* n = list->item(i);
    out.push_back(n->isScalar() && !n->isNull() ? QString::fromStdString(n->text()) : QString());
  }
  return out;
}

void SwitchesVariablesView::rebuild(Kind kind) {
  Tab& t = tabs_[index(kind)];
  const std::vector<QString> all = names(kind);
  const QString needle = t.filter->text().trimmed();
  filling_ = true;
  t.table->setRowCount(0);
  t.table->setColumnCount(usages_.open ? 3 : 2);
  if (usages_.open) {
    // The names take the room; the usages buttons what they need.
    t.table->setHorizontalHeaderItem(2, new QTableWidgetItem(ui::tr("globalSearch.usagesButton")));
    t.table->horizontalHeader()->setStretchLastSection(false);
    t.table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    t.table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  }
  for (size_t id = 1; id < all.size(); ++id) {
    const QString& name = all[id];
    // Ids match with or without their padding.
    if (!needle.isEmpty() && !name.contains(needle, Qt::CaseInsensitive) &&
        !padded(int64_t(id)).contains(needle))
      continue;
    const int row = t.table->rowCount();
    t.table->insertRow(row);
    auto* idItem = new QTableWidgetItem(padded(int64_t(id)));
    idItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    idItem->setData(Qt::UserRole, static_cast<qlonglong>(id));
    t.table->setItem(row, 0, idItem);
    auto* nameItem = new QTableWidgetItem(name);
    nameItem->setData(Qt::UserRole, static_cast<qlonglong>(id));
    t.table->setItem(row, 1, nameItem);
    if (usages_.open) {
      auto* button = new QPushButton(t.table);
      button->setProperty("slotId", static_cast<qlonglong>(id));
      button->setToolTip(ui::tr("globalSearch.usagesButton"));
      connect(button, &QPushButton::clicked, this,
              [this, kind, id] { usages_.open(kind, static_cast<int64_t>(id)); });
      t.table->setCellWidget(row, 2, button);
    }
  }
  if (usages_.open) refreshUsages();
  const int count = all.empty() ? 0 : static_cast<int>(all.size() - 1);
  t.count->setText(ui::tr("switchesVariables.count", {{"count", count}}));
  filling_ = false;
}

void SwitchesVariablesView::onItemChanged(Kind kind, QTableWidgetItem* item) {
  if (filling_ || item->column() != 1) return;
  const int64_t id = item->data(Qt::UserRole).toLongLong();
  // A refused rename shows the name the document still holds.
  if (!rename(kind, id, item->text())) rebuild(kind);
}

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
  for (size_t id = static_cast<size_t>(count) + 1; id < all.size(); ++id) named += !all[id].isEmpty();
  if (named > 0 && !confirmCut_(named)) return false;
  return applyFileEdit(kind == Kind::Switches ? model::switchCount(count) : model::variableCount(count));
}

std::vector<int64_t> SwitchesVariablesView::shownIds(Kind kind) const {
  std::vector<int64_t> ids;
  const QTableWidget* t = tabs_[index(kind)].table;
  for (int r = 0; r < t->rowCount(); ++r) ids.push_back(t->item(r, 0)->data(Qt::UserRole).toLongLong());
  return ids;
}

QString SwitchesVariablesView::shownName(Kind kind, int64_t id) const {
  const QTableWidget* t = tabs_[index(kind)].table;
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 1)->data(Qt::UserRole).toLongLong() == id) return t->item(r, 1)->text();
  return {};
}

void SwitchesVariablesView::setFilter(Kind kind, const QString& text) {
  tabs_[index(kind)].filter->setText(text);
}

bool SwitchesVariablesView::isDirty() const {
  return model_->modified(model::kSystemFile);
}

void SwitchesVariablesView::save(std::function<void(bool ok)> done) {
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
