/*
 * Builds an editor panel of four cards holding one form row per game term, and keeps it in step
 * with the system file held by the project model. Typing in a box goes through setTerm() to
 * applyEdit(), which hands the edit to the model. The boxes are refilled the other way round: the
 * model's documentsChanged signal leads to refresh(), which matches the equipment rows to the
 * document, copies the values in and filters again. Rows refer to cards by index, so the cards
 * must exist before addRow() runs. Until the file has opened, ready_ holds back refreshes coming
 * from that signal.
 */
#include "ui/system/terms_view.h"

#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/system_names.h"
#include "model/system_settings.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"
#include "ui/system/section_file.h"

namespace tavrel::ui {

namespace {

// The position in either array is the card number that Row::card, cards_ and the literal indexes 0
// and 2 in this code rely on, so reordering entries means changing those too. Each string serves
// both as the card's object name and as its title's translation key.
const char* const kXpCards[] = {"termsCards.currencies", "termsCards.attributes", "termsCards.equipmentSlots",
                                "termsCards.menuCommands"};
const char* const kCards[] = {"termsCards.basic", "termsCards.params", "termsCards.etypes",
                              "termsCards.commands"};

}  // namespace

TermsView::TermsView(ProjectModel* model, rpg::Engine engine, QWidget* parent)
    : SectionView(parent), model_(model), engine_(engine) {
  setObjectName(QStringLiteral("termsView"));
  auto* v = new QVBoxLayout(this);
  auto* head = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  heading_ = new QLabel(this);
  heading_->setProperty("role", "heading");
  subtitle_ = new QLabel(this);
  subtitle_->setProperty("role", "subtitle");
  titles->addWidget(heading_);
  titles->addWidget(subtitle_);
  head->addLayout(titles, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("termsStatus"));
  head->addWidget(status_);
  filter_ = new QLineEdit(this);
  filter_->setObjectName(QStringLiteral("termsFilter"));
  filter_->setClearButtonEnabled(true);
  filter_->setMinimumWidth(240);
  head->addWidget(filter_, 0, Qt::AlignVCenter);
  v->addLayout(head);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* grid = new QGridLayout(body);
  grid->setSpacing(16);
  grid->setAlignment(Qt::AlignTop);
  for (int c = 0; c < 4; ++c) {
    Card card;
    card.frame = new QFrame(body);
    card.frame->setProperty("role", "card");
    card.frame->setObjectName(QString::fromLatin1(engine_ == rpg::Engine::Xp ? kXpCards[c] : kCards[c]));
    auto* cv = new QVBoxLayout(card.frame);
    cv->setContentsMargins(16, 14, 16, 16);
    card.title = new QLabel(card.frame);
    card.title->setProperty("role", "cardTitle");
    cv->addWidget(card.title);
    card.form = new QFormLayout();
    cv->addLayout(card.form);
    // Two columns of cards.
    grid->addWidget(card.frame, c / 2, c % 2, Qt::AlignTop);
    cards_.push_back(card);
  }
  noMatch_ = new QLabel(body);
  noMatch_->setObjectName(QStringLiteral("termsNoMatch"));
  noMatch_->setProperty("role", "muted");
  noMatch_->setAlignment(Qt::AlignCenter);
  noMatch_->hide();
  // The cards fill grid rows 0 and 1 (card 3 gives 3 / 2 = 1 and 3 % 2 = 1), so row 2 is free for
  // this label, which spans both columns.
  grid->addWidget(noMatch_, 2, 0, 1, 2);
  scroll->setWidget(body);
  v->addWidget(scroll, 1);

  // On the other engines currency_ and addType_ stay null, and the other methods test these
  // pointers before using them.
  if (engine_ == rpg::Engine::VxAce) {
    // The currency unit sits with the basic words; VX keeps it among its terms, XP among its words.
    currency_ = new QLineEdit(cards_[0].frame);
    currency_->setObjectName(QStringLiteral("termsCurrency"));
    currencyLabel_ = new QLabel(cards_[0].frame);
    // textEdited fires for typing but not for setText(), so refresh() can fill the box without
    // producing a new edit.
    connect(currency_, &QLineEdit::textEdited, this, [this](const QString& text) {
      const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
      if (!doc) return;
      auto edit =
          model::systemFieldEdit(*doc, model::kSystemFile, "currency_unit", text.toStdString(), engine_);
      // There are three outcomes: an error, a success holding no edit (nothing is applied), and a
      // success holding an edit. The error also goes through applyEdit(), which reports it and
      // restores the box.
      if (!edit) {
        applyEdit(fail(edit.error()));
      } else if (*edit) {
        applyEdit(std::move(**edit));
      }
    });
    addType_ = new QPushButton(cards_[2].frame);
    addType_->setObjectName(QStringLiteral("termsAddEquipmentType"));
    connect(addType_, &QPushButton::clicked, this, [this] { addEquipmentType(); });
    // The button goes into the card's outer vertical layout, not its form, so equipment rows added
    // later still appear above it. The cast relies on each card frame having been given a
    // QVBoxLayout above.
    static_cast<QVBoxLayout*>(cards_[2].frame->layout())->addWidget(addType_, 0, Qt::AlignLeft);
  }
  // No document is open yet, so these are the fields known from the engine alone; syncRows()
  // corrects the number of equipment rows later.
  for (model::TermField& f : model::termFields(engine_)) addRow(std::move(f));
  if (currency_) cards_[0].form->addRow(currencyLabel_, currency_);
  connect(filter_, &QLineEdit::textChanged, this, &TermsView::applyFilter);
  retranslate();
  // applyEdit() does not refresh after a success, so this signal is what brings an accepted
  // change, such as an added equipment type, into the rows.
  connect(model_, &ProjectModel::documentsChanged, this, [this](const QStringList& files) {
    if (ready_ && files.contains(QString::fromLatin1(model::kSystemFile))) refresh();
  });
  connect(model_, &ProjectModel::modifiedChanged, this, [this] { Q_EMIT dirtyChanged(isDirty()); });
  // The view may be destroyed before the file has opened; the QPointer then turns null and the
  // callback returns without touching it.
  QPointer<TermsView> self(this);
  model_->open(model::kSystemFile, [self](Result<const yaml::YamlDocument*> doc) {
    if (!self) return;
    if (!doc) {
      self->status_->setText(ui::tr("terms.unreadable", {{"error", QString::fromStdString(doc.error())}}));
    } else {
      self->ready_ = true;
      self->refresh();
    }
    // Emitted after a failed open as well, so a listener cannot take it as proof that the terms
    // were read.
    Q_EMIT self->loaded();
  });
}

QWidget* TermsView::create(const SectionViewContext& context, QWidget* parent) {
  // An engine name that is not recognised falls back to VX Ace.
  const auto engine = rpg::engineFromName(context.project->engineType().toStdString());
  return new TermsView(context.model, engine.value_or(rpg::Engine::VxAce), parent);
}

void TermsView::addRow(model::TermField field) {
  Row row;
  // The card is worked out before the field is moved into the row below.
  row.card = model::termCard(engine_, field);
  QWidget* parent = cards_[row.card].frame;
  row.field = std::move(field);
  row.label = new QLabel(parent);
  row.edit = new QLineEdit(parent);
  row.edit->setObjectName(QString::fromStdString(row.field.labelKey()));
  // The handler keeps its own copy of the field, because Row objects change address when rows_
  // grows or is erased from.
  const model::TermField copy = row.field;
  connect(row.edit, &QLineEdit::textEdited, this, [this, copy](const QString& text) { setTerm(copy, text); });
  QWidget* fieldWidget = row.edit;
  // Only types past the fixed ones can be removed. Their box and button share a holder widget, so
  // the form still sees a single field and can take out or hide the row as a whole.
  if (row.field.group == "etypes" && row.field.index >= model::kFixedEquipmentTypes) {
    auto* holder = new QWidget(parent);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    row.edit->setParent(holder);
    h->addWidget(row.edit, 1);
    row.remove = new QToolButton(holder);
    row.remove->setText(QStringLiteral("✕"));
    row.remove->setToolTip(ui::tr("termsCards.removeSlot"));
    const int index = row.field.index;
    connect(row.remove, &QToolButton::clicked, this, [this, index] { removeEquipmentType(index); });
    h->addWidget(row.remove);
    fieldWidget = holder;
  }
  // The rows of a card keep the engine's order; equipment types follow each other.
  cards_[row.card].form->addRow(row.label, fieldWidget);
  row.label->setText(rowLabel(row));
  rows_.push_back(row);
}

QString TermsView::rowLabel(const Row& row) const {
  if (row.field.group == "etypes") {
    const QString prefix = QStringLiteral("#%1 ").arg(row.field.index);
    if (row.field.index >= model::kFixedEquipmentTypes)
      return prefix + ui::tr("termsCards.slot", {{"index", row.field.index}});
    return prefix + ui::tr(row.field.labelKey().c_str());
  }
  return ui::tr(row.field.labelKey().c_str());
}

// Also called by the constructor, so it needs all the widgets in place. It ends by filtering again
// because the filter matches against label texts, which have just changed.
void TermsView::retranslate() {
  const bool xp = engine_ == rpg::Engine::Xp;
  heading_->setText(ui::tr(xp ? "termsCards.headingXp" : "termsCards.heading"));
  subtitle_->setText(ui::tr(xp ? "termsCards.subtitleXp" : "termsCards.subtitle"));
  filter_->setPlaceholderText(ui::tr("terms.filter"));
  for (int c = 0; c < 4; ++c) cards_[c].title->setText(ui::tr(xp ? kXpCards[c] : kCards[c]));
  for (Row& row : rows_) {
    row.label->setText(rowLabel(row));
    row.edit->setPlaceholderText(row.label->text());
    if (row.remove) row.remove->setToolTip(ui::tr("termsCards.removeSlot"));
  }
  if (currency_) {
    currencyLabel_->setText(ui::tr("systemCards.currency"));
    currency_->setPlaceholderText(ui::tr("systemCards.currencyPlaceholder"));
  }
  if (addType_) addType_->setText(ui::tr("termsCards.addEtype"));
  noMatch_->setText(ui::tr("termsCards.noMatch"));
  applyFilter();
}

void TermsView::syncRows() {
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  if (!doc || engine_ != rpg::Engine::VxAce) return;
  // Equipment types past the fixed five come and go with the list.
  const auto fields = model::termFields(engine_, *doc);
  const size_t types = std::count_if(fields.begin(), fields.end(),
                                     [](const model::TermField& f) { return f.group == "etypes"; });
  // This count is also used as the index of the next row to add: with 5 rows shown, the new one
  // gets index 5. That requires the equipment rows to be numbered from 0 without gaps.
  size_t shown =
      std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.field.group == "etypes"; });
  // Surplus rows are dropped from the end whichever type was removed. With rows 0 to 7 and seven
  // types left, row 7 goes and refresh() rewrites the others, so the index held by each remaining
  // remove button stays right.
  while (shown > types) {
    auto it =
        std::find_if(rows_.rbegin(), rows_.rend(), [](const Row& r) { return r.field.group == "etypes"; });
    // Taken out and deleted later: the row's own remove button may be the one being clicked.
    const QFormLayout::TakeRowResult taken = cards_[2].form->takeRow(it->label);
    // takeRow() hands both layout items to the caller, so they are deleted here, separately from
    // their widgets.
    for (QLayoutItem* item : {taken.labelItem, taken.fieldItem}) {
      if (!item) continue;
      if (QWidget* w = item->widget()) {
        // Until the deferred deletion runs, the widget is still a child of the card and would stay
        // on screen.
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    // A reverse iterator's base() is one past its element, so stepping once more gives the forward
    // iterator to the same row; for the last row that is end() - 1.
    rows_.erase(std::next(it).base());
    --shown;
  }
  while (shown < types) addRow({"etypes", {}, static_cast<int>(shown++)});
}

void TermsView::refresh() {
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  if (!doc) return;
  syncRows();
  for (Row& row : rows_) {
    const QString text = QString::fromStdString(model::termValue(*doc, row.field, engine_));
    // setText() moves the cursor to the end, so an unchanged box is left alone; otherwise someone
    // typing mid-word would lose their place.
    if (row.edit->text() != text) row.edit->setText(text);
  }
  if (currency_) {
    const yaml::YamlNode* n =
        doc->root() && doc->root()->isMapping() ? doc->root()->get("currency_unit") : nullptr;
    // A currency that is missing, null or not a scalar is shown as an empty box.
    const QString text = n && n->isScalar() && !n->isNull() ? QString::fromStdString(n->text()) : QString();
    if (currency_->text() != text) currency_->setText(text);
  }
  applyFilter();
}

bool TermsView::rowMatches(const Row& row, const QString& needle) const {
  return needle.isEmpty() || row.label->text().contains(needle, Qt::CaseInsensitive) ||
         row.edit->text().contains(needle, Qt::CaseInsensitive);
}

void TermsView::applyFilter() {
  // The filter looks at the labels and at the words themselves; a card
  // without a match goes, and the equipment card also answers to its title.
  const QString needle = filter_->text().trimmed();
  std::vector<bool> shown(cards_.size(), false);
  for (Row& row : rows_) {
    const bool match = rowMatches(row, needle);
    cards_[row.card].form->setRowVisible(row.label, match);
    if (match) shown[row.card] = true;
  }
  // The currency box has no Row, so it is matched separately and can keep card 0 visible by
  // itself.
  if (currency_) {
    const bool match = needle.isEmpty() || currencyLabel_->text().contains(needle, Qt::CaseInsensitive) ||
                       currency_->text().contains(needle, Qt::CaseInsensitive);
    cards_[0].form->setRowVisible(currency_, match);
    if (match) shown[0] = true;
  }
  // An equipment title match overrides the row results above and shows the whole card. An empty
  // needle matches too, since every string contains the empty one.
  if (engine_ == rpg::Engine::VxAce && cards_[2].title->text().contains(needle, Qt::CaseInsensitive)) {
    shown[2] = true;
    for (Row& row : rows_)
      if (row.card == 2) cards_[2].form->setRowVisible(row.label, true);
  }
  bool any = false;
  for (size_t c = 0; c < cards_.size(); ++c) {
    cards_[c].frame->setVisible(shown[c]);
    any = any || shown[c];
  }
  noMatch_->setVisible(!any);
}

// All edits, and failures to build one, pass through here. On failure refresh() puts the
// document's values back over what was typed; true means the model accepted the edit.
bool TermsView::applyEdit(Result<model::Edit> edit) {
  if (!edit) {
    status_->setText(ui::tr("terms.editFailed", {{"error", QString::fromStdString(edit.error())}}));
    refresh();
    return false;
  }
  if (edit->label.empty()) edit->label = ui::tr("terms.editLabel").toStdString();
  if (auto status = model_->apply(std::move(*edit)); !status) {
    status_->setText(ui::tr("terms.editFailed", {{"error", QString::fromStdString(status.error())}}));
    refresh();
    return false;
  }
  return true;
}

void TermsView::setTerm(const model::TermField& field, const QString& text) {
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  if (!doc) return;
  auto edit = model::termEdit(*doc, model::kSystemFile, field, text.toStdString(), engine_);
  if (!edit) {
    applyEdit(fail(edit.error()));
    return;
  }
  if (*edit) applyEdit(std::move(**edit));
}

// No row is added here; it appears once the model reports the changed document.
bool TermsView::addEquipmentType() {
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  if (!doc) return false;
  return applyEdit(model::equipmentTypeAddEdit(*doc, model::kSystemFile, engine_));
}

bool TermsView::removeEquipmentType(int index) {
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  if (!doc) return false;
  return applyEdit(model::equipmentTypeRemoveEdit(*doc, model::kSystemFile, index, engine_));
}

// Null stands both for a fixed type and for an index without a row.
QToolButton* TermsView::removeButton(int index) const {
  for (const Row& row : rows_)
    if (row.field.group == "etypes" && row.field.index == index) return row.remove;
  return nullptr;
}

std::vector<bool> TermsView::shownCards() const {
  std::vector<bool> out;
  // isHidden() reads the card's own flag, while isVisible() would be false for every card as long
  // as the view itself is not on screen.
  for (const Card& c : cards_) out.push_back(!c.frame->isHidden());
  return out;
}

void TermsView::setFilter(const QString& text) {
  // Changing the text emits textChanged, which runs applyFilter().
  filter_->setText(text);
}

QStringList TermsView::shownLabels() const {
  QStringList out;
  for (const Row& row : rows_)
    if (!cards_[row.card].frame->isHidden() && cards_[row.card].form->isRowVisible(row.label))
      out << row.label->text();
  return out;
}

QLineEdit* TermsView::field(const std::string& labelKey) const {
  for (const Row& row : rows_)
    if (row.field.labelKey() == labelKey) return row.edit;
  return nullptr;
}

bool TermsView::isDirty() const {
  // The answer covers the whole system file, so it is not limited to changes made in this view.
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
