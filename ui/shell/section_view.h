#pragma once
// What the shell needs from every editing view: its save operation and its
// dirty flag. Edits of project files live in the project model, so leaving a
// view writes nothing; the shell calls save() for Save, before Sync to RPG
// Maker and before a playtest, and before leaving only for edits the view
// holds on its own (holdsOwnEdits).
//
// Views of the sections register a factory by section id; the shell builds the
// view when the section opens (and again when the project changes). A section
// without a factory shows an empty panel with its title.

#include <QString>
#include <QWidget>
#include <functional>

namespace tavrel::ui {

class CoreClient;
class ProjectContext;
class ProjectModel;

class SectionView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

  // Writes the view's edits; `done(true)` on success (also when nothing was dirty),
  // `done(false)` after a failure whose text saveError() then gives.
  virtual void save(std::function<void(bool ok)> done) = 0;
  virtual bool isDirty() const = 0;
  // Puts edits the view still holds on its own (a stroke under way) into the
  // project model; writes nothing. Called before the view goes.
  virtual void commitEdits() {}
  // Edits that cannot live in the project model (a settings file the view
  // writes itself): these are saved when the view is left.
  virtual bool holdsOwnEdits() const { return isDirty(); }
  // The language changed: re-read every visible text from the catalogue.
  virtual void retranslate() {}
  // The text of the last failed save, for the shell's error toast.
  virtual QString saveError() const { return {}; }
  // Window-wide Cmd/Ctrl+Z and Cmd/Ctrl+Shift+Z / Cmd/Ctrl+Y; false when not handled.
  virtual bool undo() { return false; }
  virtual bool redo() { return false; }

 Q_SIGNALS:
  void dirtyChanged(bool dirty);
};

// Everything a section's view gets from the shell.
struct SectionViewContext {
  CoreClient* core = nullptr;
  ProjectContext* project = nullptr;  // project path, engine type, shared data, targets
  ProjectModel* model = nullptr;      // the project's documents: every read, edit and write of YAML
  QString sectionId;                  // as requested: also "Switches" or "Variables"
};

// Builds the view of a section; a SectionView gets the save contract, any other
// widget is shown as it is.
using SectionViewFactory = std::function<QWidget*(const SectionViewContext& context, QWidget* parent)>;

// Registers the view of `sectionId` ("Maps", "Scripts", "Actors", ...). For the
// database sections the key "Database" serves all eleven unless one has its own.
void registerSectionView(const QString& sectionId, SectionViewFactory factory);
SectionViewFactory sectionViewFactory(const QString& sectionId);

}  // namespace tavrel::ui
