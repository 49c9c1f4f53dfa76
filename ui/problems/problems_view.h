#pragma once
// The Problems section: the project doctor's findings grouped by kind of
// check, filtered by severity and text; each opens its place (the map event
// page, the common event, the database entry, the System).

#include <QPointer>
#include <QString>
#include <vector>

#include "model/checks/finding.h"
#include "ui/shell/section_view.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavrel::ui {

class ProblemsMonitor;

class ProblemsView : public SectionView {
  Q_OBJECT
 public:
  static QWidget* create(const SectionViewContext& context, QWidget* parent);
  ProblemsView(ProblemsMonitor* monitor, ProjectContext* project, QWidget* parent = nullptr);

  void save(std::function<void(bool ok)> done) override { done(true); }
  bool isDirty() const override { return false; }
  void retranslate() override;

  // For tests and the keyboard.
  QTreeWidget* tree() const { return tree_; }
  QLineEdit* filterField() const { return filter_; }
  QComboBox* severityField() const { return severity_; }
  QLabel* statusLabel() const { return status_; }
  // Opens the place of the finding at `index` of the monitor's findings.
  void openFinding(size_t index);

 private:
  // The findings' texts, worked out again when the findings or the language change.
  void takeFindings();
  void rebuild();
  bool shown(size_t index) const;

  QPointer<ProblemsMonitor> monitor_;
  ProjectContext* project_;
  QLabel* title_ = nullptr;
  QLabel* counts_ = nullptr;
  QLabel* status_ = nullptr;
  QComboBox* severity_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QTimer* filterSettle_ = nullptr;
  std::vector<QString> locations_;
  std::vector<QString> messages_;
};

}  // namespace tavrel::ui
