/*
 * Saves one project file, or steps the project's history, for a view that reports the outcome on a
 * status label; each function first asks the model whether there is anything to do.
 */
#include "ui/system/section_file.h"

#include <QLabel>
#include <QPointer>

#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

void saveSectionFile(ProjectModel* model, const std::string& file, QObject* owner, QLabel* status,
                     QString* error, const std::string& texts, std::function<void(bool ok)> done) {
  if (!model->modified(file)) {
    if (done) done(true);
    return;
  }
  // Owner and label are watched separately, since either may be gone when the save answers. `done`
  // is called even then.
  QPointer<QObject> alive(owner);
  QPointer<QLabel> line(status);
  model->save(file, [alive, line, error, texts, done](std::optional<QString> failure) {
    if (alive) {
      *error = failure ? ui::tr((texts + ".saveFailed").c_str(), {{"error", *failure}}) : QString();
      if (line) line->setText(failure ? *error : ui::tr((texts + ".saved").c_str()));
    }
    if (done) done(!failure);
  });
}

// A step that fails still returns true; false means only that there was no step.
bool undoSectionStep(ProjectModel* model, QLabel* status) {
  if (!model->canUndo()) return false;
  if (auto s = model->undo(); !s) status->setText(QString::fromStdString(s.error()));
  return true;
}

bool redoSectionStep(ProjectModel* model, QLabel* status) {
  if (!model->canRedo()) return false;
  if (auto s = model->redo(); !s) status->setText(QString::fromStdString(s.error()));
  return true;
}

}  // namespace tavrel::ui
