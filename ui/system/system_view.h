#pragma once
// The System section: the engine's own System fields (titles, graphics,
// music and sounds, the start position, the engine's options) in one form.
// Every change is a step of the project's one history; Save writes System.yaml.

#include <QString>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "rpg/schema.h"
#include "ui/shell/section_view.h"

class QLabel;
class QFormLayout;

namespace tavrel::ui {

class SystemView : public SectionView {
  Q_OBJECT
 public:
  SystemView(ProjectModel* model, rpg::Engine engine, QWidget* parent = nullptr);
  static QWidget* create(const SectionViewContext& context, QWidget* parent);

  void save(std::function<void(bool ok)> done) override;
  bool isDirty() const override;
  bool holdsOwnEdits() const override { return false; }
  QString saveError() const override { return saveError_; }
  bool undo() override;
  bool redo() override;
  void retranslate() override;

  // Sets one field as one step (what the field's widget does); false when refused.
  bool setField(const std::string& key, const nlohmann::ordered_json& value);
  // The widget of a field (null for a key the engine does not have).
  QWidget* fieldWidget(const std::string& key) const;
  QLabel* statusLabel() const { return status_; }

 Q_SIGNALS:
  void loaded();

 private:
  void build();
  void refresh();

  ProjectModel* model_;
  rpg::Engine engine_;
  QFormLayout* form_ = nullptr;
  std::map<std::string, QWidget*> widgets_;
  std::map<std::string, QLabel*> labels_;
  QLabel* status_ = nullptr;
  bool filling_ = false;
  bool ready_ = false;
  QString saveError_;
};

}  // namespace tavrel::ui
