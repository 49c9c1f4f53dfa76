#pragma once
// The Terms section: the engine's words of the game (XP's words, VX's named
// terms, VX Ace's basic, params, equipment types and commands), with a filter
// across them. Every change is a step of the project's one history.

#include <QString>
#include <vector>

#include "model/system_terms.h"
#include "ui/shell/section_view.h"

class QFormLayout;
class QLabel;
class QLineEdit;

namespace tavrel::ui {

class TermsView : public SectionView {
  Q_OBJECT
 public:
  TermsView(ProjectModel* model, rpg::Engine engine, QWidget* parent = nullptr);
  static QWidget* create(const SectionViewContext& context, QWidget* parent);

  void save(std::function<void(bool ok)> done) override;
  bool isDirty() const override;
  bool holdsOwnEdits() const override { return false; }
  QString saveError() const override { return saveError_; }
  bool undo() override;
  bool redo() override;
  void retranslate() override;

  void setFilter(const QString& text);
  // The labels of the fields the filter leaves shown.
  QStringList shownLabels() const;
  // The edit box of the field labelled `labelKey` (see TermField::labelKey).
  QLineEdit* field(const std::string& labelKey) const;
  QLabel* statusLabel() const { return status_; }

 Q_SIGNALS:
  void loaded();

 private:
  struct Row {
    model::TermField field;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
  };
  void refresh();
  void applyFilter();
  void setTerm(const Row& row, const QString& text);

  ProjectModel* model_;
  rpg::Engine engine_;
  QLineEdit* filter_ = nullptr;
  QFormLayout* form_ = nullptr;
  std::vector<Row> rows_;
  QLabel* status_ = nullptr;
  bool ready_ = false;
  QString saveError_;
};

}  // namespace tavrel::ui
