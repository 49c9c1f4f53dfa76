#pragma once
// A command list editor bound to a list in a project document (a page's, a
// common event's): each edit becomes one step of the project's history, and
// Undo / Redo in the editor walk that history.

#include <QObject>
#include <string>

#include "model/node_path.h"
#include "ui/events/command_list_editor.h"

namespace tavrel::ui {

class ProjectModel;

class DocumentCommandList : public QObject {
  Q_OBJECT
 public:
  // `file` must be open in `model`; `ownerClass` is the class of the object
  // holding the list (RPG::Event::Page, RPG::CommonEvent, …).
  DocumentCommandList(CommandListEditor* editor, ProjectModel* model, std::string file, model::NodePath path,
                      std::string ownerClass, QObject* parent = nullptr);

  // Reads the list from the document again.
  void reload();
  const QString& lastError() const { return error_; }

 private:
  void write(const QString& label);

  CommandListEditor* editor_;
  ProjectModel* model_;
  std::string file_;
  model::NodePath path_;
  std::string ownerClass_;
  QString error_;
  bool writing_ = false;
};

}  // namespace tavrel::ui
