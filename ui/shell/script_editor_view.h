#pragma once
// The Scripts section: the project's script files on the left, a Ruby code
// editor on the right. Reads and writes one script at a time through the
// project model, so every write is heard of.

#include <Qsci/qscidocument.h>
#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/shell/model/script_list.h"
#include "ui/shell/section_view.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolButton;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;

namespace tavrel::ui {

class ProjectModel;
class CodeEditor;
class Minimap;
class ScriptFindBar;
class ScriptSearchPanel;
class ScriptTexts;

class ScriptEditorView : public SectionView {
  Q_OBJECT
 public:
  explicit ScriptEditorView(ProjectModel* model, QWidget* parent = nullptr);
  ~ScriptEditorView() override;

  // The project and the script list the shell loaded. A new project resets the
  // view; a new list for the same project keeps the selection when it is still listed.
  void setProject(const QString& projectPath, std::vector<ScriptEntry> scripts);

  void save(std::function<void(bool ok)> done) override;
  bool isDirty() const override;
  // Every script's edits live in the project model.
  bool holdsOwnEdits() const override { return false; }
  bool isUnsaved(const QString& filename) const;
  // The row's context menu for `filename` (tests use it without showing it).
  QMenu* makeContextMenu(const QString& filename);
  void retranslate() override;

  // Selecting runs what a click runs: the edits of the script left stay in the model.
  void selectScript(const QString& filename);

  // For the shell's error toast: the last save error, empty when none.
  QString saveError() const override { return lastError_; }
  QString lastError() const { return lastError_; }

  // Inspection (tests and the shell).
  QString selectedFile() const { return selected_; }
  QString editorText() const;
  void setEditorText(const QString& text);  // as if typed
  QString statusMessage() const { return status_; }
  bool isLoading() const { return loading_; }
  QListWidget* list() const { return list_; }
  QLineEdit* filterBox() const { return filter_; }
  QToolButton* separatorToggle() const { return separatorToggle_; }
  QToolButton* softWrapToggle() const { return wrapToggle_; }
  QSplitter* splitter() const { return splitter_; }
  // The line shown in place of the rows when the filter finds none ("" while rows show).
  QString emptyListText() const;
  // The row badges as shown ("#3", "Separator"), in order.
  QStringList rowBadges() const;
  QPushButton* copyButton() const { return copyButton_; }
  CodeEditor* editor() const { return editor_; }
  ScriptFindBar* findBar() const { return findBar_; }
  ScriptSearchPanel* searchPanel() const { return searchPanel_; }
  QToolButton* searchAllButton() const { return searchAllButton_; }
  bool searchPanelShown() const;

  // The search in every script, in place of the list (`query` fills it when not empty).
  void openAllScriptsSearch(const QString& query = {});
  void closeAllScriptsSearch();
  // Opens `filename` (saving unsaved edits first, as a click does) and selects
  // the bytes [start, end) on its 1-based `line`, or the line when they are
  // no longer there.
  void openAt(const QString& filename, int line, qsizetype start, qsizetype end);

 Q_SIGNALS:
  // A save failed; `error` is the core's text.
  void saveFailed(const QString& error);
  // Ctrl/Cmd+S in the editor: after this script, every other modified file.
  void saveAllRequested();
  // "Revert File" on a script with unsaved edits.
  void revertRequested(const QString& filename);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuildList();
  void showText(const QString& text, bool editable);
  void load(const QString& filename);
  void saveText(const QString& text, std::function<void(bool ok)> done);
  void setStatus(const QString& text, int clearAfterMs = 0);
  void updateDirty();
  void refreshUnsavedMarks();
  void updateToolbar();
  void applyEditorTheme();
  void onRowActivated(QListWidgetItem* item);
  void installFindShortcuts();
  void goTo(int line, qsizetype start, qsizetype end);
  std::vector<std::string> scriptFiles() const;
  void readContentsForFilter();

  ProjectModel* documents_;
  QString projectPath_;
  ScriptListModel model_;
  QString selected_;
  // The file whose text the editor holds: set only after a successful read,
  // so a failed read can never lead to writing another script's text.
  QString loadedFile_;
  // The editor documents of scripts shown before, with their undo history.
  QHash<QString, QsciDocument> editorDocs_;
  bool showing_ = false;  // the text is being put in place, not typed
  QString status_;
  QString lastError_;
  bool loading_ = false;
  bool wasDirty_ = false;
  bool copied_ = false;
  bool rebuilding_ = false;
  int loadToken_ = 0;

  QLineEdit* filter_;
  QToolButton* separatorToggle_;
  QListWidget* list_;
  QLabel* emptyLabel_;
  QLabel* title_;
  QLabel* modifiedBadge_;
  QLabel* statusLabel_;
  QToolButton* wrapToggle_;
  QPushButton* copyButton_;
  QStackedWidget* editorStack_;
  QLabel* loadingLabel_;
  CodeEditor* editor_;
  Minimap* minimap_;
  QSplitter* splitter_;
  QTimer* statusTimer_;
  QTimer* copiedTimer_;
  ScriptTexts* texts_;
  ScriptFindBar* findBar_;
  ScriptSearchPanel* searchPanel_;
  QStackedWidget* leftStack_;
  QToolButton* searchAllButton_;
  // Where to go once the script being opened has been read.
  struct PendingGoto {
    QString file;
    int line = 0;
    qsizetype start = 0, end = 0;
  };
  std::optional<PendingGoto> pendingGoto_;
  // The open script's text in lower case, for the filter (it may hold unsaved edits).
  std::string openFolded_;
};

}  // namespace tavrel::ui
