/*
 * Keeps a button's label in step with a number and the names in its own copy of the command
 * context. Changes to the value or the context end in refresh(), which rebuilds the text and
 * tooltip. A click opens a picker whose signals feed back: a choice sets the value and is
 * announced through changed, a rename patches the context copy.
 */
#include "ui/events/picker_field.h"

#include <algorithm>

#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

using events::PickerKind;

PickerField::PickerField(PickerKind kind, int64_t value, rpg::CommandContext context, PickerServices services,
                         QWidget* parent)
    : QPushButton(parent),
      kind_(kind),
      value_(value),
      context_(std::move(context)),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("pickerField"));
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] { openPicker(); });
  if (kind_ == PickerKind::CommonEvent && context_.commonEvents.empty()) loadCommonEventNames();
  refresh();
}

// Emits nothing, so an owner can load a value without triggering its own changed handler.
void PickerField::setValue(int64_t id) {
  value_ = id;
  refresh();
}

void PickerField::setContext(rpg::CommandContext context) {
  context_ = std::move(context);
  refresh();
}

QString PickerField::valueName() const {
  // Ids below 1 are looked up as 1, but the loop compares the real value, so 0 doesn't take entry
  // 1's name.
  const auto entries = events::pickerEntries(kind_, context_, 0, value_ > 0 ? value_ : 1, {});
  for (const auto& e : entries)
    if (e.id == value_) return QString::fromStdString(e.name);
  return {};
}

void PickerField::refresh() {
  QString name = valueName();
  if (name.isEmpty()) name = ui::tr("dataPicker.unnamed");
  const QString id = QString::fromStdString(events::paddedId(value_));
  setText(id + QStringLiteral(": ") + name);
  setToolTip(
      ui::tr("dataPicker.fieldTooltip", {{"type", pickerSingular(kind_)}, {"id", id}, {"name", name}}));
}

void PickerField::loadCommonEventNames() {
  // The callback may outlive the field; the guarded pointer is null then and the names are
  // dropped.
  QPointer<PickerField> self(this);
  readCommonEventNames(services_.model, [self](std::vector<rpg::NamedEntry> names) {
    if (!self) return;
    self->context_.commonEvents = std::move(names);
    self->refresh();
  });
}

void PickerField::openPicker() {
  if ((picker_ && picker_->isVisible()) || !isEnabled()) return;
  // One closed a moment ago may still wait for its deletion: it is done with.
  if (picker_) picker_->disconnect(this);
  // Parented to the field's window, so it opens above the dialog the field sits in.
  picker_ = new DataPickerDialog(kind_, value_ > 0 ? value_ : 1, context_, services_, title_, window());
  picker_->setAttribute(Qt::WA_DeleteOnClose);
  // The value is set first, so changed handlers already read the new value().
  connect(picker_, &DataPickerDialog::chosen, this, [this](int64_t id) {
    setValue(id);
    Q_EMIT changed(id);
  });
  connect(picker_, &DataPickerDialog::renamed, this, [this](int64_t id, const QString& name) {
    // What the file now says, until the owner hands in a fresh context.
    const std::string text = name.toStdString();
    if (kind_ == PickerKind::Switch || kind_ == PickerKind::Variable) {
      auto& names = kind_ == PickerKind::Switch ? context_.switches : context_.variables;
      // Names are indexed by id: renaming 12 in a list of 10 grows it to 13, with empty names
      // between.
      if (names.size() <= static_cast<size_t>(id)) names.resize(static_cast<size_t>(id) + 1);
      names[static_cast<size_t>(id)] = text;
    } else {
      auto& list = context_.commonEvents;
      // The search needs the list sorted by id, and inserting at its result keeps it so: 3 goes
      // between 1 and 4.
      auto it =
          std::lower_bound(list.begin(), list.end(), id, [](const auto& e, int64_t v) { return e.id < v; });
      if (it != list.end() && it->id == id)
        it->name = text;
      else
        list.insert(it, {id, text});
    }
    refresh();
  });
  picker_->open();
}

}  // namespace tavrel::ui
