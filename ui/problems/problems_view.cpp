/*
 * Shows the monitor's findings as a tree grouped by check, and turns a chosen row back into a
 * request to the project context. takeFindings() puts the findings into words, rebuild() passes
 * them through shown() and fills the tree, and openFinding() leads to the place. The three share
 * one index, the finding's position in the monitor's list, which the text vectors follow and the
 * rows carry. So when findings or language change, takeFindings() has to run before rebuild(); a
 * change of filter or running state needs only rebuild().
 */
#include "ui/problems/problems_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "model/checks/project_checks.h"
#include "ui/problems/problems_monitor.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/model/shell_sections.h"
#include "ui/shell/project_context.h"

namespace tavrel::ui {

namespace checks = model::checks;

namespace {

// Holds, on column 0, the finding's position in the monitor's list. Group headings and "more" rows
// leave it unset, which is how a click on them is told apart.
constexpr int kIndexRole = Qt::UserRole + 1;
// Rows a group shows at most: thousands of rows tell no more than the first
// ones, and the filter narrows them down.
constexpr int kRowsPerGroup = 500;
// Each keystroke restarts this wait, so the tree is rebuilt once typing pauses and not for every
// letter.
constexpr int kFilterSettleMs = 150;

// The catalogue as the doctor's Qt-free texts read it.
rpg::TextLookup catalogueTexts() {
  // Captures nothing, so the returned function may outlive this call. The key is copied into a
  // string below because a string_view need not end in a null.
  return [](std::string_view key, const rpg::TextVariables& variables) {
    QVariantMap values;
    for (const auto& [name, value] : variables)
      values.insert(QString::fromStdString(name),
                    QString::fromUtf8(value.data(), static_cast<int>(value.size())));
    return ui::tr(std::string(key).c_str(), values).toStdString();
  };
}

// "YAML/Items.yaml" → "Items".
std::string baseName(const std::string& file) {
  // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  std::string name = file.substr(file.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// A context may have no monitor; the view then gets null and stays empty, which is why its methods
// test monitor_.
QWidget* ProblemsView::create(const SectionViewContext& context, QWidget* parent) {
  return new ProblemsView(ProblemsMonitor::of(context.project), context.project, parent);
}

// Builds the widgets without their texts, connects them, and leaves the texts and the first fill
// to retranslate() at the end.
ProblemsView::ProblemsView(ProblemsMonitor* monitor, ProjectContext* project, QWidget* parent)
    : SectionView(parent), monitor_(monitor), project_(project) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);

  auto* header = new QHBoxLayout;
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("sectionTitle"));
  counts_ = new QLabel(this);
  refresh_ = new QPushButton(this);
  refresh_->setIcon(icon(QStringLiteral("refresh")));
  header->addWidget(title_);
  header->addSpacing(12);
  header->addWidget(counts_);
  header->addStretch(1);
  header->addWidget(refresh_);
  layout->addLayout(header);

  auto* filters = new QHBoxLayout;
  severity_ = new QComboBox(this);
  // Empty entries hold the places until retranslate() names them. Their order is fixed: shown()
  // reads 1 as errors only and 2 as warnings only.
  severity_->addItems({QString(), QString(), QString()});
  filter_ = new QLineEdit(this);
  filter_->setClearButtonEnabled(true);
  filters->addWidget(severity_);
  filters->addWidget(filter_, 1);
  layout->addLayout(filters);

  status_ = new QLabel(this);
  status_->setWordWrap(true);
  layout->addWidget(status_);

  tree_ = new QTreeWidget(this);
  tree_->setColumnCount(3);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setUniformRowHeights(true);
  tree_->setAlternatingRowColors(true);
  tree_->header()->setStretchLastSection(true);
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tree_->header()->setSectionResizeMode(1, QHeaderView::Interactive);
  tree_->setColumnWidth(1, 320);
  layout->addWidget(tree_, 1);

  filterSettle_ = new QTimer(this);
  filterSettle_->setSingleShot(true);
  filterSettle_->setInterval(kFilterSettleMs);
  connect(filterSettle_, &QTimer::timeout, this, [this] { rebuild(); });
  // Connected after addItems(), whose move of the index from -1 to 0 would otherwise call
  // rebuild() while tree_ was still null.
  connect(severity_, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
  connect(filter_, &QLineEdit::textChanged, this, [this] { filterSettle_->start(); });
  connect(refresh_, &QPushButton::clicked, this, [this] {
    if (monitor_) monitor_->refresh(true);
  });
  auto open = [this](QTreeWidgetItem* item) {
    if (!item) return;
    // The index is taken out now and the item is not kept, since a rebuild before the timer fires
    // would delete the item.
    const QVariant index = item->data(0, kIndexRole);
    // Opening the place replaces this view: it runs once the click is done with it.
    if (index.isValid()) QTimer::singleShot(0, this, [this, i = index.toULongLong()] { openFinding(i); });
  };
  connect(tree_, &QTreeWidget::itemActivated, this, [open](QTreeWidgetItem* item, int) { open(item); });
  if (monitor_) {
    // The texts go first: rebuild() compares only the sizes, so a new list of the same length
    // would otherwise show old texts.
    connect(monitor_, &ProblemsMonitor::findingsChanged, this, [this] {
      takeFindings();
      rebuild();
    });
    connect(monitor_, &ProblemsMonitor::runningChanged, this, [this] { rebuild(); });
    // Starts the first run only if none has finished or is under way. It follows the connections
    // so that the signals of this run reach the view.
    if (!monitor_->hasResult() && !monitor_->running()) monitor_->refresh();
  }
  retranslate();
}

void ProblemsView::retranslate() {
  title_->setText(ui::tr("problems.view.title"));
  refresh_->setText(ui::tr("problems.view.refresh"));
  severity_->setItemText(0, ui::tr("problems.view.allSeverities"));
  severity_->setItemText(1, ui::tr("problems.view.errorsOnly"));
  severity_->setItemText(2, ui::tr("problems.view.warningsOnly"));
  filter_->setPlaceholderText(ui::tr("problems.view.filterPlaceholder"));
  tree_->setHeaderLabels({QString(), QString(), QString()});
  tree_->setToolTip(ui::tr("problems.view.openHint"));
  // The stored texts are still in the former language, and rebuild() alone would keep them because
  // their number has not changed.
  takeFindings();
  rebuild();
}

void ProblemsView::takeFindings() {
  locations_.clear();
  messages_.clear();
  if (!monitor_) return;
  const rpg::TextLookup text = catalogueTexts();
  for (const checks::Finding& f : monitor_->findings()) {
    locations_.push_back(QString::fromStdString(checks::locationText(f.location, text)));
    messages_.push_back(QString::fromStdString(checks::messageText(f, text)));
  }
}

// Both filters must let the finding through. The index must be valid for the text vectors too,
// which rebuild() sees to before calling this.
bool ProblemsView::shown(size_t index) const {
  const checks::Finding& finding = monitor_->findings()[index];
  const int severity = severity_->currentIndex();
  if (severity == 1 && finding.severity != checks::Severity::Error) return false;
  if (severity == 2 && finding.severity != checks::Severity::Warning) return false;
  // A filter of nothing but spaces counts as empty.
  const QString text = filter_->text().trimmed();
  if (text.isEmpty()) return true;
  return locations_[index].contains(text, Qt::CaseInsensitive) ||
         messages_[index].contains(text, Qt::CaseInsensitive) ||
         QString::fromStdString(finding.check).contains(text, Qt::CaseInsensitive);
}

void ProblemsView::rebuild() {
  // This rebuild reads the current filter text, so a pending one would only repeat it.
  filterSettle_->stop();
  tree_->clear();
  if (!monitor_) return;
  const auto& findings = monitor_->findings();
  // Guards the indexing below when a rebuild comes before the texts have caught up with a list of
  // another length.
  if (locations_.size() != findings.size()) takeFindings();
  // Counted over the whole list, so the filters do not change the numbers in the header.
  const checks::FindingCounts counts = checks::countFindings(findings);
  counts_->setText(monitor_->hasResult()
                       ? ui::tr("problems.view.counts", {{"errors", qulonglong(counts.errors)},
                                                         {"warnings", qulonglong(counts.warnings)}})
                       : QString());
  refresh_->setEnabled(!monitor_->running());
  // Groups in the order of the checks' list.
  std::map<std::string_view, size_t> order;
  // The size is read before the insertion, so the first kind gets 0, the next 1. The rank later
  // serves as an index into checkKinds(), which relies on the ids being distinct.
  for (const checks::CheckKind& kind : checks::checkKinds()) order.emplace(kind.id, order.size());
  std::map<size_t, QTreeWidgetItem*> groups;
  std::map<size_t, int> groupCounts;
  const QIcon errorIcon = icon(QStringLiteral("error"), QColor(0xef, 0x44, 0x44));
  const QIcon warningIcon = icon(QStringLiteral("warning"), QColor(0xf5, 0x9e, 0x0b));
  size_t visible = 0;
  for (size_t i = 0; i < findings.size(); ++i) {
    const checks::Finding& f = findings[i];
    if (!shown(i)) continue;
    ++visible;
    auto at = order.find(f.check);
    // Findings of a check not in the list share one last group, whose name stays empty.
    const size_t rank = at == order.end() ? order.size() : at->second;
    // A reference into the map, null at first use: a group comes into being with its first visible
    // finding, so checks with nothing to show get no heading.
    QTreeWidgetItem*& group = groups[rank];
    if (!group) group = new QTreeWidgetItem;
    // Counts rows that are not made as well, for the heading and the "more" row. The 500th finding
    // sees 499 and gets a row, the 501st sees 500 and is skipped.
    if (groupCounts[rank]++ >= kRowsPerGroup) continue;
    const QString& location = locations_[i];
    const QString& message = messages_[i];
    auto* row = new QTreeWidgetItem(group);
    const bool error = f.severity == checks::Severity::Error;
    row->setIcon(0, error ? errorIcon : warningIcon);
    row->setText(0, error ? ui::tr("problems.view.error") : ui::tr("problems.view.warning"));
    row->setText(1, location);
    row->setText(2, message);
    row->setToolTip(2, message);
    row->setData(0, kIndexRole, qulonglong(i));
  }
  for (auto& [rank, group] : groups) {
    const checks::CheckKind* kind =
        rank < checks::checkKinds().size() ? &checks::checkKinds()[rank] : nullptr;
    const QString name = kind ? ui::tr(std::string(kind->nameKey).c_str()) : QString();
    group->setText(0, ui::tr("problems.view.group", {{"name", name}, {"count", groupCounts[rank]}}));
    // With 620 findings there are 500 rows, and this one names the other 120.
    if (groupCounts[rank] > kRowsPerGroup) {
      auto* more = new QTreeWidgetItem(group);
      more->setText(1, ui::tr("problems.view.more", {{"count", groupCounts[rank] - kRowsPerGroup}}));
      more->setFirstColumnSpanned(false);
    }
    group->setFirstColumnSpanned(false);
    QFont bold = group->font(0);
    bold.setBold(true);
    group->setFont(0, bold);
    tree_->addTopLevelItem(group);
    // Spanning is kept by the view, so it takes effect only after addTopLevelItem() has put the
    // item in the tree.
    group->setFirstColumnSpanned(true);
  }
  // Up to three groups open at once; with four or more only the headings show.
  if (groups.size() <= 3) tree_->expandAll();
  // The order matters: a failure is tested before the empty list, so that a run which could not
  // look is not reported as finding nothing.
  if (monitor_->running() && !monitor_->hasResult())
    status_->setText(ui::tr("problems.view.checking"));
  else if (monitor_->error())
    status_->setText(ui::tr("problems.view.failed", {{"error", *monitor_->error()}}));
  else if (findings.empty())
    status_->setText(ui::tr("problems.view.none"));
  else if (visible == 0)
    status_->setText(ui::tr("problems.view.noMatch"));
  else
    status_->setText(monitor_->running() ? ui::tr("problems.view.checking") : QString());
  status_->setVisible(!status_->text().isEmpty());
}

void ProblemsView::openFinding(size_t index) {
  if (!monitor_ || !project_ || index >= monitor_->findings().size()) return;
  // A copy, so that the place stays valid if the monitor's list changes while the project context
  // moves on.
  const checks::Location at = monitor_->findings()[index].location;
  using Kind = checks::Location::Kind;
  const std::string file = at.file;
  switch (at.kind) {
    case Kind::Map:
    case Kind::MapEvent: {
      MapTarget target;
      target.mapFile = QString::fromStdString(file.substr(file.rfind('/') + 1));
      target.eventId = static_cast<int>(at.event);
      // Pages count from 1 in a finding and from 0 in the target: page 3 becomes 2, and 0, no
      // page, becomes the first. Without an event the map is chosen but no editor opened.
      target.pageIndex = at.page > 0 ? static_cast<int>(at.page - 1) : 0;
      target.openEditor = at.event > 0;
      project_->chooseMapResult(target);
      return;
    }
    case Kind::CommonEvent:
      project_->chooseEntry(QStringLiteral("CommonEvents"), at.commonEvent, at.key, at.line);
      return;
    case Kind::TroopPage:
      project_->chooseEntry(QStringLiteral("Troops"), at.troop);
      return;
    case Kind::DatabaseEntry:
      if (shell::isDatabaseSection(baseName(file)))
        project_->chooseEntry(QString::fromStdString(baseName(file)), at.entry);
      return;
    case Kind::System:
      // The names of switches and variables have a section of their own.
      if (at.key == "switches")
        project_->selectSection(QStringLiteral("Switches"));
      else if (at.key == "variables")
        project_->selectSection(QStringLiteral("Variables"));
      else
        project_->chooseEntry(QStringLiteral("System"), 0, at.key);
      return;
    // A finding about a file names no entry, so only the section is chosen. A file that fits none
    // of these leaves the view where it is.
    case Kind::File:
      if (file.rfind("Scripts/", 0) == 0 || file == "YAML/Scripts.yaml")
        project_->selectSection(QStringLiteral("Scripts"));
      else if (file == "YAML/MapInfos.yaml")
        project_->selectSection(QStringLiteral("Maps"));
      else if (file == "YAML/CommonEvents.yaml")
        project_->selectSection(QStringLiteral("CommonEvents"));
      else if (file == "YAML/System.yaml")
        project_->selectSection(QStringLiteral("System"));
      else if (shell::isDatabaseSection(baseName(file)))
        project_->selectSection(QString::fromStdString(baseName(file)));
      return;
    case Kind::Project:
      return;
  }
}

}  // namespace tavrel::ui
