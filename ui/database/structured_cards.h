#pragma once
// The database form's cards for VX Ace's structured values: the eight
// parameters of weapons, armors and enemies; a class's parameter curves and
// EXP curve; features; a skill's or item's damage, effects and requirements.
// Each edit goes through the view's change of the selected entry, so it is one
// step of the project's one history and keeps the engine's classes.

#include <QObject>
#include <QString>

#include "rpg/schema.h"
#include "ui/database/model/code_lists.h"

class QVBoxLayout;

namespace tavrel::ui {

class DatabaseView;
class ProjectModel;

class StructuredCards : public QObject {
  Q_OBJECT
 public:
  StructuredCards(DatabaseView* view, ProjectModel* model, QString section, rpg::Engine engine);

  // Appends the section's structured cards for `entry` to the form.
  void addCards(QVBoxLayout* form, const database::Json& entry);
  const database::DatabaseNames& names();

 private:
  void loadNames();
  void change(const std::string& key, database::Json value, bool typing = false);
  const database::Json* current() const;

  void addParams(QVBoxLayout* form, const database::Json& entry);
  void addClassCurves(QVBoxLayout* form, const database::Json& entry);
  void addExpCurve(QVBoxLayout* form, const database::Json& entry);
  void addDamage(QVBoxLayout* form, const database::Json& entry);
  void addRequirements(QVBoxLayout* form, const database::Json& entry);
  void addCodeList(QVBoxLayout* form, const database::Json& entry, database::CodeListKind kind);

  DatabaseView* view_;
  ProjectModel* model_;
  QString section_;
  rpg::Engine engine_;
  database::DatabaseNames names_;
  bool namesStale_ = true;
  int pendingOpens_ = 0;
  // The class curve shown, kept while the form is rebuilt.
  int curveParam_ = 0;
  int curveLevel_ = 1;
};

}  // namespace tavrel::ui
