/*
 * Carries a command list both ways between an editor widget and a node of a project document. An
 * edit in the widget goes through write, which builds a model edit and applies it; a change in the
 * document, an undo or a redo comes back through reload. The document is the authority: when the
 * model refuses an edit, the widget is filled from it again.
 */
#include "ui/events/document_command_list.h"

#include "model/command_list_edit.h"
#include "ui/shell/project_model.h"
#include "yaml/plain.h"

namespace tavrel::ui {

DocumentCommandList::DocumentCommandList(CommandListEditor* editor, ProjectModel* model, std::string file,
                                         model::NodePath path, std::string ownerClass, QObject* parent)
    : QObject(parent),
      editor_(editor),
      model_(model),
      file_(std::move(file)),
      path_(std::move(path)),
      ownerClass_(std::move(ownerClass)) {
  connect(editor_, &CommandListEditor::edited, this, &DocumentCommandList::write);
  connect(model_, &ProjectModel::documentsChanged, this, [this](const QStringList& files) {
    // apply() runs with writing_ set, so a change signal raised by this object's own write does
    // not refill the editor in the middle of an edit.
    if (!writing_ && files.contains(QString::fromStdString(file_))) reload();
  });
  editor_->setHistoryHandlers(
      [this] {
        if (!model_->canUndo()) return false;
        const bool ok = model_->undo().ok();
        reload();
        return ok;
      },
      [this] {
        if (!model_->canRedo()) return false;
        const bool ok = model_->redo().ok();
        reload();
        return ok;
      });
  reload();
}

void DocumentCommandList::reload() {
  const yaml::YamlDocument* document = model_->find(file_);
  if (!document) return;
  const yaml::YamlNode* list = model::resolve(const_cast<yaml::YamlDocument&>(*document), path_);
  std::vector<rpg::EventCommand> commands = list && list->isSequence()
                                                ? rpg::readCommandList(yaml::toPlain(*list, document))
                                                : std::vector<rpg::EventCommand>{};
  // Runs before the comparison, so a list that lacks just its end command does not reset an editor
  // already showing the completed one.
  rpg::ensureEndCommand(commands);
  if (commands != editor_->commands()) editor_->setCommands(std::move(commands));
}

void DocumentCommandList::write(const QString& label) {
  const yaml::YamlDocument* document = model_->find(file_);
  if (!document) return;
  auto edit = model::commandListEdit(*document, file_, path_, ownerClass_, editor_->commands(),
                                     editor_->engine(), label.toStdString());
  if (!edit) return;
  writing_ = true;
  const Status applied = model_->apply(std::move(*edit));
  writing_ = false;
  error_ = applied ? QString() : QString::fromStdString(applied.error());
  if (!applied) reload();
}

}  // namespace tavrel::ui
