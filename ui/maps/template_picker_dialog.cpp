/*
 * Shows the stored event templates in a searchable list and lets the user place or delete one.
 * Every change of the search text rebuilds the list through refresh, which also sets the
 * selection, the empty message and the place button. Rows carry the template's id, and that id is
 * what placing and deleting work from. The outcome goes to the callbacks given to the constructor.
 */
#include "ui/maps/template_picker_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"

namespace tavrel::ui {

TemplatePickerDialog::TemplatePickerDialog(const maps::TemplateStore& store, QPoint cell,
                                           std::function<void(const std::string&)> place, QWidget* parent,
                                           Remove remove)
    : ShellDialog(parent), store_(store), place_(std::move(place)), remove_(std::move(remove)) {
  setWindowTitle(ui::tr("mapEvents.templatesTitle"));
  setModal(true);
  resize(460, 520);
  auto* v = new QVBoxLayout(this);
  auto* head = new QHBoxLayout();
  auto* title = new QLabel(ui::tr("mapEvents.templatesTitle"), this);
  title->setProperty("role", "heading");
  head->addWidget(title);
  head->addStretch(1);
  head->addWidget(new QLabel(ui::tr("mapEvents.templateCell", {{"x", cell.x()}, {"y", cell.y()}}), this));
  v->addLayout(head);
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(ui::tr("mapEvents.searchTemplates"));
  // The filter is on both the search box and the list, so Return places the selected template from
  // either one.
  search_->installEventFilter(this);
  v->addWidget(search_);
  list_ = new QListWidget(this);
  list_->installEventFilter(this);
  v->addWidget(list_, 1);
  empty_ = new QLabel(this);
  empty_->setWordWrap(true);
  empty_->setProperty("role", "muted");
  v->addWidget(empty_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(ui::tr("eventDialog.cancel"), this);
  placeButton_ = new QPushButton(ui::tr("mapEvents.placeTemplate"), this);
  placeButton_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(placeButton_);
  v->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(placeButton_, &QPushButton::clicked, this, &TemplatePickerDialog::placeSelected);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { placeSelected(); });
  connect(search_, &QLineEdit::textChanged, this, &TemplatePickerDialog::refresh);
  // refresh touches list_, empty_ and placeButton_, so it can run only once all three exist.
  refresh();
  search_->setFocus();
}

// The selection is remembered by id, not by row, because filtering moves rows. With C selected in
// A, B, C, a search that leaves B and C selects row 1; if C is filtered out too, row 0 is
// selected.
void TemplatePickerDialog::refresh() {
  const QString kept = list_->currentItem() ? list_->currentItem()->data(Qt::UserRole).toString() : QString();
  list_->clear();
  for (const maps::EventTemplate* t : maps::matchingTemplates(store_, search_->text().toStdString())) {
    const int pages = t->pages.is_array() ? static_cast<int>(t->pages.size()) : 0;
    const QString text =
        QString::fromStdString(t->name) + QStringLiteral("\n") +
        ui::tr("eventDialog.instanceLine",
               {{"mapId", QString::number(t->mapId)}, {"eventId", QString::number(t->eventId)}}) +
        QStringLiteral(" · ") +
        ui::tr(pages == 1 ? "mapEvents.templatePage" : "mapEvents.templatePages", {{"count", pages}});
    auto* item = new QListWidgetItem(text, list_);
    item->setData(Qt::UserRole, QString::fromStdString(t->id));
    // Without a remove callback the rows get no delete button.
    if (!remove_) continue;
    // The delete button sits at the row's right end, over the item's text.
    auto* row = new QWidget(list_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 4, 0);
    h->addStretch(1);
    auto* del = new QToolButton(row);
    del->setObjectName(QStringLiteral("templateDelete"));
    del->setAutoRaise(true);
    del->setIcon(icon(QStringLiteral("delete")));
    del->setToolTip(ui::tr("mapEvents.deleteTemplate"));
    del->setProperty("templateId", QString::fromStdString(t->id));
    h->addWidget(del);
    // The click handler keeps its own copy of the id, so it does not depend on `t` after the loop.
    const std::string id = t->id;
    connect(del, &QToolButton::clicked, this, [this, id] { removeTemplate(id); });
    list_->setItemWidget(item, row);
  }
  int current = 0;
  for (int r = 0; r < list_->count(); ++r)
    if (list_->item(r)->data(Qt::UserRole).toString() == kept) current = r;
  if (list_->count() > 0) list_->setCurrentRow(current);
  // An empty store and a search without matches get different messages; the label shows only when
  // the list has no rows.
  empty_->setText(store_.templates.empty() ? ui::tr("mapEvents.noTemplates")
                                           : ui::tr("mapEvents.noTemplateMatch"));
  empty_->setVisible(list_->count() == 0);
  placeButton_->setEnabled(list_->count() > 0);
}

// Finds buttons by object name, then by the id property that refresh put on them. Returns null
// when the template is filtered out or deleting is not offered.
QToolButton* TemplatePickerDialog::deleteButtonOf(const std::string& templateId) const {
  for (auto* button : list_->findChildren<QToolButton*>(QStringLiteral("templateDelete")))
    if (button->property("templateId").toString().toStdString() == templateId) return button;
  return nullptr;
}

// Does nothing while an earlier removal is still unanswered, or when the id is no longer in the
// store.
void TemplatePickerDialog::removeTemplate(const std::string& templateId) {
  auto it = store_.templates.find(templateId);
  if (!remove_ || removing_ || it == store_.templates.end()) return;
  // Set before the call, because remove_ may answer at once; setting it afterwards would leave
  // removals blocked.
  removing_ = true;
  QPointer<TemplatePickerDialog> guard(this);
  // The answer may also come after the dialog is gone, hence the guarded pointer. Its bool is
  // ignored: the list is rebuilt from the store whether or not the template was deleted.
  remove_(it->second, this, [guard](bool) {
    if (!guard) return;
    guard->removing_ = false;
    guard->refresh();
  });
}

// The id is copied out first, then the dialog is accepted, and only then does place_ run. With no
// current row nothing happens and the dialog stays open.
void TemplatePickerDialog::placeSelected() {
  QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  const std::string id = item->data(Qt::UserRole).toString().toStdString();
  accept();
  if (place_) place_(id);
}

bool TemplatePickerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      placeSelected();
      // Consuming the key keeps the default button from answering the same Return and placing
      // twice.
      return true;
    }
    // Down moves from the search box into the list, but only when there is a row to land on; in
    // the list itself the key keeps its usual meaning.
    if (watched == search_ && key->key() == Qt::Key_Down && list_->count() > 0) {
      list_->setFocus();
      return true;
    }
  }
  return ShellDialog::eventFilter(watched, event);
}

}  // namespace tavrel::ui
