#include "ui/maps/template_picker_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/shell/i18n.h"

namespace tavrel::ui {

TemplatePickerDialog::TemplatePickerDialog(const maps::TemplateStore& store, QPoint cell,
                                           std::function<void(const std::string&)> place, QWidget* parent)
    : ShellDialog(parent), store_(store), place_(std::move(place)) {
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
  refresh();
  search_->setFocus();
}

void TemplatePickerDialog::refresh() {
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
  }
  if (list_->count() > 0) list_->setCurrentRow(0);
  empty_->setText(store_.templates.empty() ? ui::tr("mapEvents.noTemplates")
                                           : ui::tr("mapEvents.noTemplateMatch"));
  empty_->setVisible(list_->count() == 0);
  placeButton_->setEnabled(list_->count() > 0);
}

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
      return true;
    }
    if (watched == search_ && key->key() == Qt::Key_Down && list_->count() > 0) {
      list_->setFocus();
      return true;
    }
  }
  return ShellDialog::eventFilter(watched, event);
}

}  // namespace tavrel::ui
