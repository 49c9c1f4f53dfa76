#include "ui/system/terms_view.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "model/system_names.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"
#include "ui/system/section_file.h"

namespace tavrel::ui {

TermsView::TermsView(ProjectModel* model, rpg::Engine engine, QWidget* parent)
    : SectionView(parent), model_(model), engine_(engine) {
  setObjectName(QStringLiteral("termsView"));
  auto* v = new QVBoxLayout(this);
  filter_ = new QLineEdit(this);
  filter_->setObjectName(QStringLiteral("termsFilter"));
  filter_->setClearButtonEnabled(true);
  v->addWidget(filter_);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget(scroll);
  form_ = new QFormLayout(body);
  scroll->setWidget(body);
  v->addWidget(scroll, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("termsStatus"));
  v->addWidget(status_);
  for (model::TermField& f : model::termFields(engine_)) {
    Row row{std::move(f), new QLabel(body), new QLineEdit(body)};
    row.edit->setObjectName(QString::fromStdString(row.field.labelKey()));
    form_->addRow(row.label, row.edit);
    rows_.push_back(row);
  }
  for (size_t i = 0; i < rows_.size(); ++i)
    connect(rows_[i].edit, &QLineEdit::textEdited, this,
            [this, i](const QString& text) { setTerm(rows_[i], text); });
  connect(filter_, &QLineEdit::textChanged, this, &TermsView::applyFilter);
  retranslate();
  connect(model_, &ProjectModel::documentsChanged, this, [this](const QStringList& files) {
    if (ready_ && files.contains(QString::fromLatin1(model::kSystemFile))) refresh();
  });
  connect(model_, &ProjectModel::modifiedChanged, this, [this] { Q_EMIT dirtyChanged(isDirty()); });
  QPointer<TermsView> self(this);
  model_->open(model::kSystemFile, [self](Result<const yaml::YamlDocument*> doc) {
    if (!self) return;
    if (!doc) {
      self->status_->setText(ui::tr("terms.unreadable", {{"error", QString::fromStdString(doc.error())}}));
    } else {
      self->ready_ = true;
      self->refresh();
    }
    Q_EMIT self->loaded();
  });
}

QWidget* TermsView::create(const SectionViewContext& context, QWidget* parent) {
  const auto engine = rpg::engineFromName(context.project->engineType().toStdString());
  return new TermsView(context.model, engine.value_or(rpg::Engine::VxAce), parent);
}

void TermsView::retranslate() {
  filter_->setPlaceholderText(ui::tr("terms.filter"));
  for (Row& row : rows_) row.label->setText(ui::tr(row.field.labelKey().c_str()));
  applyFilter();
}

void TermsView::refresh() {
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  if (!doc) return;
  for (Row& row : rows_) {
    const QString text = QString::fromStdString(model::termValue(*doc, row.field, engine_));
    if (row.edit->text() != text) row.edit->setText(text);
  }
  applyFilter();
}

void TermsView::applyFilter() {
  // The filter looks at the labels and at the words themselves.
  const QString needle = filter_->text().trimmed();
  for (Row& row : rows_) {
    const bool shown = needle.isEmpty() || row.label->text().contains(needle, Qt::CaseInsensitive) ||
                       row.edit->text().contains(needle, Qt::CaseInsensitive);
    form_->setRowVisible(row.edit, shown);
  }
}

void TermsView::setTerm(const Row& row, const QString& text) {
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  if (!doc) return;
  auto edit = model::termEdit(*doc, model::kSystemFile, row.field, text.toStdString(), engine_);
  if (!edit) {
    status_->setText(ui::tr("terms.editFailed", {{"error", QString::fromStdString(edit.error())}}));
    refresh();
    return;
  }
  if (!*edit) return;
  (*edit)->label = ui::tr("terms.editLabel").toStdString();
  if (auto status = model_->apply(std::move(**edit)); !status) {
    status_->setText(ui::tr("terms.editFailed", {{"error", QString::fromStdString(status.error())}}));
    refresh();
  }
}

void TermsView::setFilter(const QString& text) {
  filter_->setText(text);
}

QStringList TermsView::shownLabels() const {
  QStringList out;
  const QString needle = filter_->text().trimmed();
  for (const Row& row : rows_) {
    if (needle.isEmpty() || row.label->text().contains(needle, Qt::CaseInsensitive) ||
        row.edit->text().contains(needle, Qt::CaseInsensitive))
      out << row.label->text();
  }
  return out;
}

QLineEdit* TermsView::field(const std::string& labelKey) const {
  for (const Row& row : rows_)
    if (row.field.labelKey() == labelKey) return row.edit;
  return nullptr;
}

bool TermsView::isDirty() const {
  return model_->modified(model::kSystemFile);
}

void TermsView::save(std::function<void(bool ok)> done) {
  saveSectionFile(model_, model::kSystemFile, this, status_, &saveError_, "terms", std::move(done));
}

bool TermsView::undo() {
  return undoSectionStep(model_, status_);
}

bool TermsView::redo() {
  return redoSectionStep(model_, status_);
}

}  // namespace tavrel::ui
