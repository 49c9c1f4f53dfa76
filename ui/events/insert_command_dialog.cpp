/*
 * Shows a searchable list of an engine's event commands and reports the one picked. The
 * constructor stores the addable codes once in codes_; refresh then rebuilds the command list from
 * them whenever the category or the filter text changes. Rows carry their code in Qt::UserRole,
 * which choose and shownCodes read back, so the visible text is never parsed. Double click, the
 * insert button and Enter all end in choose, which closes the dialog and emits chosen.
 */
#include "ui/events/insert_command_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "rpg/command_catalogue.h"
#include "ui/events/event_texts.h"
#include "ui/shell/i18n.h"

namespace tavrel::ui {

namespace {

// The order here is the order of the category rows. A category left out gets no row, and its
// commands then show under "All" alone.
constexpr rpg::CommandCategory kCategories[] = {
    rpg::CommandCategory::Messages, rpg::CommandCategory::Progression, rpg::CommandCategory::Flow,
    rpg::CommandCategory::Movement, rpg::CommandCategory::ScreenAudio, rpg::CommandCategory::System};

QString nameOf(int64_t code, rpg::Engine engine) {
  return QString::fromStdString(rpg::commandName(rpg::commandInfo(code, engine), commandTextLookup()));
}

}  // namespace

InsertCommandDialog::InsertCommandDialog(rpg::Engine engine, QWidget* parent)
    : ShellDialog(parent), engine_(engine), codes_(rpg::addableCommands(engine)) {
  setObjectName(QStringLiteral("insertCommandDialog"));
  resize(640, 480);
  auto* v = new QVBoxLayout(this);
  auto* title = new QLabel(ui::tr("insertCommand.title"), this);
  title->setObjectName(QStringLiteral("dialogTitle"));
  v->addWidget(title);
  filter_ = new QLineEdit(this);
  filter_->setObjectName(QStringLiteral("insertFilter"));
  filter_->setPlaceholderText(ui::tr("insertCommand.filter"));
  filter_->installEventFilter(this);
  v->addWidget(filter_);
  auto* h = new QHBoxLayout;
  categories_ = new QListWidget(this);
  categories_->setObjectName(QStringLiteral("insertCategories"));
  categories_->setMaximumWidth(200);
  commands_ = new QListWidget(this);
  commands_->setObjectName(QStringLiteral("insertCommands"));
  // Both the filter and the command list are watched, so Enter inserts from either one, while the
  // arrow handling in eventFilter applies to the filter.
  commands_->installEventFilter(this);
  h->addWidget(categories_);
  h->addWidget(commands_, 1);
  v->addLayout(h, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(ui::tr("common.cancel"), this);
  auto* insert = new QPushButton(ui::tr("insertCommand.insert"), this);
  insert->setObjectName(QStringLiteral("insertChosen"));
  buttons->addWidget(cancel);
  buttons->addWidget(insert);
  v->addLayout(buttons);

  // "All" first, then each category with its count of this engine's commands.
  categories_->addItem(
      ui::tr("insertCommand.all", {{QStringLiteral("count"), static_cast<qulonglong>(codes_.size())}}));
  // -1 marks the "All" row; refresh treats any value from 0 up as a category to match.
  categories_->item(0)->setData(Qt::UserRole, -1);
  for (rpg::CommandCategory category : kCategories) {
    size_t count = 0;
    // The comparison adds 1 for a match and 0 otherwise. An empty category still gets its row,
    // with (0).
    for (int64_t code : codes_) count += rpg::commandInfo(code, engine_).category == category;
    const QString label = ui::tr(rpg::categoryLabelKey(category).c_str());
    auto* item = new QListWidgetItem(QStringLiteral("%1 (%2)").arg(label).arg(count), categories_);
    item->setData(Qt::UserRole, static_cast<int>(category));
  }
  // The row is set before the signals are connected, so this does not trigger refresh; the
  // explicit call below does the first fill.
  categories_->setCurrentRow(0);
  connect(categories_, &QListWidget::currentRowChanged, this, &InsertCommandDialog::refresh);
  connect(filter_, &QLineEdit::textChanged, this, &InsertCommandDialog::refresh);
  connect(commands_, &QListWidget::itemActivated, this, &InsertCommandDialog::choose);
  connect(insert, &QPushButton::clicked, this, &InsertCommandDialog::choose);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  refresh();
  filter_->setFocus();
}

// Rebuilds the list from codes_ in their order. A command has to pass the category test and then
// the text test.
void InsertCommandDialog::refresh() {
  const QListWidgetItem* category = categories_->currentItem();
  const int wanted = category ? category->data(Qt::UserRole).toInt() : -1;
  QString filter = filter_->text().trimmed();
  // "#201" (or a bare number) finds a command by its code.
  const bool byCode = filter.startsWith(QLatin1Char('#'));
  // A lone "#" leaves an empty filter, which shows every command of the category.
  if (byCode) filter = filter.mid(1);
  commands_->clear();
  for (int64_t code : codes_) {
    const rpg::CommandInfo info = rpg::commandInfo(code, engine_);
    if (wanted >= 0 && static_cast<int>(info.category) != wanted) continue;
    const QString name = nameOf(code, engine_);
    const QString number = QString::number(code);
    // With the mark, the code is matched by its start: "#20" finds 20 and 201. Without it, "201"
    // finds code 201 exactly, or names that contain "201".
    const bool shown =
        filter.isEmpty() ||
        (byCode ? number.startsWith(filter) : name.contains(filter, Qt::CaseInsensitive) || number == filter);
    if (!shown) continue;
    auto* item = new QListWidgetItem(QStringLiteral("%1  #%2").arg(name, number), commands_);
    item->setData(Qt::UserRole, static_cast<qlonglong>(code));
    item->setData(Qt::DecorationRole, QColor::fromRgb(info.colour));
  }
  // Selecting the first match lets Enter insert it straight after typing.
  if (commands_->count() > 0) commands_->setCurrentRow(0);
}

std::vector<int64_t> InsertCommandDialog::shownCodes() const {
  std::vector<int64_t> out;
  for (int i = 0; i < commands_->count(); ++i)
    out.push_back(commands_->item(i)->data(Qt::UserRole).toLongLong());
  return out;
}

void InsertCommandDialog::choose() {
  const QListWidgetItem* item = commands_->currentItem();
  // With no match there is no current row, so Enter leaves the dialog open and emits nothing.
  if (!item) return;
  const int64_t code = item->data(Qt::UserRole).toLongLong();
  accept();
  Q_EMIT chosen(code);
}

bool InsertCommandDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      choose();
      // Returning true stops the key here, so the dialog does not also act on Enter itself.
      return true;
    }
    if (watched == filter_ && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
        commands_->count() > 0) {
      const int step = key->key() == Qt::Key_Down ? 1 : -1;
      // Moves the selection while focus stays in the filter. At the first or last row the clamp
      // holds it in place; the count check above keeps the upper bound from falling to -1.
      commands_->setCurrentRow(std::clamp(commands_->currentRow() + step, 0, commands_->count() - 1));
      return true;
    }
  }
  return ShellDialog::eventFilter(watched, event);
}

}  // namespace tavrel::ui
