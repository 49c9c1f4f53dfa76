/*
 * Holds back a close request while fields have changed, and asks Save, Discard or Cancel first.
 */
#include "ui/shell/editing_dialog.h"

#include "ui/shell/i18n.h"

namespace tavrel::ui {

namespace {
enum Choice { Save = 1, Discard, Cancel };
}

void EditingDialog::reject() {
  // While the question is open, a second Escape does not stack another one.
  if (busy() || question_) return;
  if (!fieldsChanged()) return ShellDialog::reject();
  std::vector<QuestionDialog::Choice> choices{{Save, ui::tr("unsaved.save")},
                                              {Discard, ui::tr("unsaved.discard")},
                                              {Cancel, ui::tr("common.cancel")}};
  question_ = new QuestionDialog(ui::tr("editingDialog.title"),
                                 ui::tr("editingDialog.question", {{"dialog", windowTitle()}}),
                                 ui::tr("editingDialog.details"), std::move(choices), Save, Cancel, this);
  question_->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<EditingDialog> self(this);
  connect(question_, &QuestionDialog::answered, this, [self](int answer) {
    if (!self) return;
    // Save leaves the closing to saveFields(); Cancel does nothing, so the dialog stays open.
    if (answer == Save) self->saveFields();
    if (answer == Discard) self->closeWithoutAsking();
  });
  question_->open();
}

void EditingDialog::closeWithoutAsking() {
  // Calls the base class directly, since this class's reject() would ask again.
  ShellDialog::reject();
}

}  // namespace tavrel::ui
