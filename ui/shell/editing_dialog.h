#pragma once
// An editing dialog: one whose fields hold edits until its save. Closing it
// with changed fields (Escape, the window's close button, its Cancel button)
// asks Save / Discard / Cancel in the window's own question dialog, so no
// typing is lost to a stray Escape. A dialog says what it has and does:
// fieldsChanged() and saveFields().

#include <QPointer>

#include "ui/shell/shell_dialog_stack.h"

namespace tavrel::ui {

class EditingDialog : public ShellDialog {
  Q_OBJECT
 public:
  using ShellDialog::ShellDialog;

  // Escape, ✕ and Cancel land here: asks first when the fields changed.
  void reject() override;
  // Closes without asking (after a save, or when the user chose Discard).
  void closeWithoutAsking();
  // The question while it is open (tests answer it).
  QuestionDialog* pendingQuestion() const { return question_; }

 protected:
  // The fields differ from what the dialog opened with.
  virtual bool fieldsChanged() const = 0;
  // Runs the dialog's save; it closes the dialog when it succeeds.
  virtual void saveFields() = 0;
  // While a save is under way nothing closes the dialog.
  virtual bool busy() const { return false; }

 private:
  QPointer<QuestionDialog> question_;
};

}  // namespace tavrel::ui
