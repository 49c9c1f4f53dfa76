#pragma once
// What the System, Terms, Switches & Variables and Common Events views share:
// each keeps all its edits in one project file, saves that file, and turns
// the project's history, telling the user on its status line how it went.

#include <QString>
#include <functional>
#include <string>

class QLabel;
class QObject;

namespace tavrel::ui {

class ProjectModel;

// Saves `file` when it holds unsaved edits. The status line reads
// "<texts>.saved" or "<texts>.saveFailed"; `error` (owned by `owner`) keeps the
// failure for the shell, and nothing is touched once `owner` is gone.
void saveSectionFile(ProjectModel* model, const std::string& file, QObject* owner, QLabel* status,
                     QString* error, const std::string& texts, std::function<void(bool ok)> done);

// One step of the project's history back or forward; false when there is none.
// A step that fails says why on the status line.
bool undoSectionStep(ProjectModel* model, QLabel* status);
bool redoSectionStep(ProjectModel* model, QLabel* status);

}  // namespace tavrel::ui
