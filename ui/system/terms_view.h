#pragma once
// The Terms section: the engine's words of the game (XP's words, VX's named
// terms, VX Ace's basic, params, equipment types and commands), with a filter
// across them. Every change is a step of the project's one history.

#include <QString>
#include <vector>

#include "base/result.h"
#include "model/edit.h"
#include "model/system_terms.h"
#include "ui/shell/section_view.h"

class QFormLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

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
  // The four cards (basic, parameters, equipment, commands) and which of them the filter shows.
  std::vector<bool> shownCards() const;
  QLabel* noMatchLabel() const { return noMatch_; }
  // VX Ace's equipment types: one more, or type `index` (5 or more) removed; each one step.
  bool addEquipmentType();
  bool removeEquipmentType(int index);
  // The remove button of equipment type `index` (null for the fixed five).
  QToolButton* removeButton(int index) const;
  // The currency box of the basic card (VX Ace; null elsewhere).
  QLineEdit* currencyField() const { return currency_; }

 Q_SIGNALS:
  void loaded();

 private:
  struct Row {
    model::TermField field;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QToolButton* remove = nullptr;
    int card = 0;
  };
  struct Card {
    QFrame* frame = nullptr;
    QLabel* title = nullptr;
    QFormLayout* form = nullptr;
  };
  void refresh();
  void applyFilter();
  void setTerm(const model::TermField& field, const QString& text);
  void addRow(model::TermField field);
  void syncRows();
  QString rowLabel(const Row& row) const;
  bool rowMatches(const Row& row, const QString& needle) const;
  bool applyEdit(Result<model::Edit> edit);

  ProjectModel* model_;
  rpg::Engine engine_;
  QLineEdit* filter_ = nullptr;
  std::vector<Card> cards_;
  std::vector<Row> rows_;
  QLabel* heading_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* noMatch_ = nullptr;
  QLineEdit* currency_ = nullptr;
  QLabel* currencyLabel_ = nullptr;
  QPushButton* addType_ = nullptr;
  QLabel* status_ = nullptr;
  bool ready_ = false;
  QString saveError_;
};

}  // namespace tavrel::ui
