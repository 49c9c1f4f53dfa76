#pragma once
// The database sections (Actors ... Tilesets): a filterable list of the
// section file's entries and a form for the selected one. Every field edit is
// a step of the project's one history (the header's undo and the list's undo
// turn the same steps) and stays in the project model until Save.

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "rpg/command_context.h"
#include "rpg/schema.h"
#include "ui/database/model/database_edits.h"
#include "ui/database/model/database_fields.h"
#include "ui/database/model/entry_actions.h"
#include "ui/shell/section_view.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavrel::ui {

class ListKeyboardNavigation;
class StructuredCards;

class DatabaseView : public SectionView {
  Q_OBJECT
 public:
  DatabaseView(ProjectModel* model, QString section, rpg::Engine engine, QWidget* parent = nullptr);
  static QWidget* create(const SectionViewContext& context, QWidget* parent);

  void save(std::function<void(bool ok)> done) override;
  bool isDirty() const override;
  bool holdsOwnEdits() const override { return false; }
  QString saveError() const override { return saveError_; }
  bool undo() override;
  bool redo() override;
  void retranslate() override;

  // For tests and the list's neighbours.
  QLineEdit* filterBox() const { return filter_; }
  QListWidget* list() const { return list_; }
  QToolButton* undoButton() const { return undo_; }
  QToolButton* redoButton() const { return redo_; }
  QWidget* form() const { return formHost_; }
  std::optional<int64_t> selectedId() const { return selected_; }
  void selectId(int64_t id);
  const std::vector<database::Json>& entries() const { return entries_; }
  bool loaded() const { return loaded_; }
  // Sends a change of the selected entry, as a form field does. Typing
  // continues a burst (one step per field); a click, a choice or a picker
  // is a step of its own.
  void applyChange(const database::Json& fields, bool typing = false);
  // The clock the typing bursts are measured by (tests set their own).
  void setClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  // The list's entry actions, each one step of the history: a new entry, a
  // copy of the selected one, the selected one cleared, the maximum changed
  // (a cut of named entries asks first; false when refused or not possible).
  bool addEntry();
  bool duplicateEntry();
  bool clearEntry();
  bool setMaximum(int64_t maximum);
  void setCutConfirmation(std::function<bool(size_t named)> confirm) { confirmCut_ = std::move(confirm); }

 Q_SIGNALS:
  void loadedChanged();

 protected:
  // One-line fields hand Ctrl/Cmd+Z, Shift+Z and Y to the project's history
  // instead of undoing letters of their own.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class StructuredCards;  // VX Ace's structured cards build into this form
  void load();
  void takeEntries();
  void rebuildList();
  void refreshRow(int row);
  QIcon iconCell(int index);
  QIcon rowIcon(const database::Json& entry);
  void rebuildForm();
  void refreshButtons();
  const database::Json* selectedEntry() const;
  QString rowText(const database::Json& entry) const;

  QWidget* buildHeader(const database::Json& entry);
  QWidget* buildCard(const QString& title, const QString& subtitle = {});
  void addField(QVBoxLayout* card, const database::FormField& field, const database::Json& entry);
  void addOtherProperties(QVBoxLayout* form, const database::Json& entry);
  void addTroopCards(QVBoxLayout* form, const database::Json& entry);
  void addEntryButtons(QVBoxLayout* pane);
  bool applyEntryEdit(std::optional<model::Edit> edit, std::optional<int64_t> select);
  void refreshNames();
  QString xpFirstMapBattleback();
  void showBattlebacks();
  void addAnimationTimings(QVBoxLayout* form, const database::Json& entry);
  void addTilesetSheets(QVBoxLayout* form, const database::Json& entry);

  ProjectModel* model_;
  QString section_;
  rpg::Engine engine_;
  std::string file_;
  database::DatabaseEdits edits_;
  database::EntryActions entryActions_;
  std::function<bool(size_t named)> confirmCut_;
  rpg::CommandContext context_;
  std::vector<std::string> elements_;
  std::shared_ptr<std::vector<rpg::NamedEntry>> armorTypes_;
  std::vector<QImage> battlebacks_;
  std::vector<QString> battlebackNames_;
  int troopPage_ = 0;
  int pendingNames_ = 0;
  bool namesStale_ = false;
  bool pageWriting_ = false;
  std::vector<database::Json> entries_;
  std::vector<size_t> shown_;
  std::optional<int64_t> selected_;
  bool loaded_ = false;
  bool applying_ = false;
  QString saveError_;
  QImage iconSet_;
  QHash<int, QIcon> iconCells_;
  QHash<QString, QIcon> namedIcons_;  // XP icons and actor sprites
  bool iconsPending_ = false;
  std::vector<std::string> tilesetFiles_, systemFiles_;
  QElapsedTimer elapsed_;
  std::function<int64_t()> clock_;

  QLineEdit* filter_ = nullptr;
  QToolButton* undo_ = nullptr;
  QToolButton* redo_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPointer<QWidget> formHost_;
  ListKeyboardNavigation* navigation_ = nullptr;
  StructuredCards* structured_ = nullptr;
};

}  // namespace tavrel::ui
