#pragma once
// The Switches & Variables section: a tab for each list, its names by id
// with a filter, renamed in place, and Change Maximum for the count. Every
// change is a step of the project's one history; Save writes System.yaml.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "model/system_names.h"
#include "ui/shell/section_view.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace tavrel::ui {

class SwitchesVariablesView : public SectionView {
  Q_OBJECT
 public:
  enum class Kind { Switches, Variables };
  // Which rows a tab shows: every slot, the named ones, or the unused ones.
  enum class Mode { All, Named, Unused };
  // The tab shows at least this many rows, even for a shorter list.
  static constexpr int64_t kMinimumRows = 20;
  SwitchesVariablesView(ProjectModel* model, Kind initial, QWidget* parent = nullptr);
  static QWidget* create(const SectionViewContext& context, QWidget* parent);

  void save(std::function<void(bool ok)> done) override;
  bool isDirty() const override;
  bool holdsOwnEdits() const override { return false; }
  QString saveError() const override { return saveError_; }
  bool undo() override;
  bool redo() override;
  void retranslate() override;

  Kind currentKind() const;
  void setCurrentKind(Kind kind);
  // The ids the tab shows (after its filter), and the name shown for one.
  std::vector<int64_t> shownIds(Kind kind) const;
  QString shownName(Kind kind, int64_t id) const;
  void setFilter(Kind kind, const QString& text);
  void setMode(Kind kind, Mode mode);
  Mode mode(Kind kind) const { return tabs_[index(kind)].mode; }
  // "Showing 3 of 20 (5 named, 15 unused)", the mode buttons with their
  // counts, and the text shown when nothing matches (empty when rows show).
  QString summaryText(Kind kind) const;
  QString modeText(Kind kind, Mode mode) const;
  QString emptyText(Kind kind) const;
  QString tabText(Kind kind) const;
  // Renames slot `id` as one step; the same name adds none. False when refused.
  bool rename(Kind kind, int64_t id, const QString& name);
  // Makes the list `count` slots long as one step; a cut of named slots asks first.
  bool setMaximum(Kind kind, int64_t count);
  void setCutConfirmation(std::function<bool(int64_t named)> confirm) { confirmCut_ = std::move(confirm); }
  QTableWidget* table(Kind kind) const { return tabs_[index(kind)].table; }
  QPushButton* addSlotsButton(Kind kind) const { return tabs_[index(kind)].addSlots; }
  QLabel* statusLabel() const { return status_; }

  // Where each slot is used: with `open` set, every row gets a button with
  // the slot's usage count (none while unknown) that opens its usages.
  struct Usages {
    std::function<std::optional<size_t>(Kind kind, int64_t id)> count;
    std::function<void(Kind kind, int64_t id)> open;
  };
  void setUsages(Usages usages);
  // The counts changed: the buttons say so.
  void refreshUsages();
  // The usages button of the row showing `id` (null when none).
  QPushButton* usagesButton(Kind kind, int64_t id) const;

 Q_SIGNALS:
  void loaded();

 private:
  struct Tab {
    QWidget* page = nullptr;
    QLineEdit* filter = nullptr;
    QTableWidget* table = nullptr;
    QPushButton* maximum = nullptr;
    QPushButton* addSlots = nullptr;
    QLabel* count = nullptr;
    QPushButton* modes[3] = {};
    QButtonGroup* modeGroup = nullptr;
    QLabel* summary = nullptr;
    QLabel* empty = nullptr;
    QPushButton* clearFilter = nullptr;
    Mode mode = Mode::All;
    std::vector<int64_t> shown;
    int64_t rows = 0, named = 0;
  };
  static int index(Kind kind) { return kind == Kind::Switches ? 0 : 1; }
  // The names of the list (slot 0 first), as the document holds them.
  std::vector<QString> names(Kind kind) const;
  void rebuild(Kind kind);
  void onItemChanged(Kind kind, QTableWidgetItem* item);
  bool applyFileEdit(const model::FileEdit& edit);

  ProjectModel* model_;
  QTabWidget* tabWidget_ = nullptr;
  Tab tabs_[2];
  QLabel* status_ = nullptr;
  std::function<bool(int64_t named)> confirmCut_;
  Usages usages_;
  bool filling_ = false;
  bool ready_ = false;
  QString saveError_;
};

}  // namespace tavrel::ui
