#pragma once
// The project context: which project is open, its engine, the section shown,
// the data the sidebar and the views share, the busy flags, and the flows that
// change them (open, save, section switch, the two syncs, playtest). Every
// file access goes through the CoreClient; the widgets only observe this
// object and forward user actions to it.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/shell/core_client.h"
#include "ui/shell/model/shell_project_data.h"
#include "ui/shell/model/shell_sections.h"
#include "ui/shell/model/shell_toast_model.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

struct PlaytestStatus {
  bool available = false;
  QString runnerName;  // empty when none
  QString runnerType;  // "mkxp-z", "game_exe" or empty
};

struct OverlayState {
  QString title;
  QString description;
};

// Where a search result or another view asks the Maps view to go.
struct MapTarget {
  QString mapFile;
  int eventId = 0;
  int pageIndex = 0;
  bool openEditor = true;
};

// A database entry another view asks its section to show.
struct EntryTarget {
  QString section;  // "Items", "Troops", "System", ...
  int64_t id = 0;
  std::string field;  // a field of the entry (or of the System) to show, if any
  int64_t line = 0;   // a row of the entry's command list to select (from 1), if any
};

// A question with a few answers, asked before something that could lose work.
enum class Answer { Save, Discard, Cancel, Overwrite, Remove, KeepMine, TakeTheirs, Revert, OpenReadable };

struct Question {
  QString title;
  QString text;
  // A second paragraph: what exactly is at stake (file names, a path).
  QString details;
  // The buttons, in the order shown, with their labels.
  std::vector<std::pair<Answer, QString>> choices;
  // Enter picks this one; Escape and closing the dialog give Cancel.
  Answer defaultAnswer = Answer::Cancel;
};

// A converter error in words: "Failed to parse …/Map001.rvdata2: UnexpectedEof
// { offset: 7006 }" names the file and says that it ends early.
QString describeConversionError(const QString& error);
// A converter's success in the user's language: "Successfully packed 18 files
// to Data/ (*.rxdata)" and the like; a message it does not know, unchanged.
QString describeConversionResult(const QString& message);
// The data file a converter error names ("Map001.rvdata2"), empty when none.
QString failingDataFile(const QString& error);

// What a folder offered as a project turned out to be.
enum class FolderKind { Project, NotAProject, Missing };

class ProjectContext : public QObject {
  Q_OBJECT
 public:
  // Platform services the flows need; the window supplies Qt's, tests their own.
  struct Services {
    // Yes/no question; the answer may come later.
    std::function<void(const QString& text, std::function<void(bool yes)> answer)> confirm;
    // A question with named answers; the answer may come later.
    std::function<void(const Question& question, std::function<void(Answer)> answer)> ask;
    std::function<bool(const QString& path)> openPath;    // default application
    std::function<bool(const QString& path)> revealPath;  // file manager
  };

  // The minimum durations and pauses the flows keep, in milliseconds.
  struct Timings {
    int firstUnpackMinimum = 600;
    int syncMinimum = 800;
    int loadMinimum = 400;
    int busyPause = 60;
  };

  // The active view's save: writes its files, then calls `done` with an error
  // text on failure (empty when the view showed its own message) or nothing on success.
  using SaveHandler = std::function<void(std::function<void(std::optional<QString> error)> done)>;

  ProjectContext(CoreClient* core, Services services, QObject* parent = nullptr);
  ~ProjectContext() override;

  void setTimings(Timings timings) { timings_ = timings; }

  // ---- state ----
  const QString& projectPath() const { return projectPath_; }
  bool hasProject() const { return !projectPath_.isEmpty(); }
  const QString& engineType() const { return engine_; }
  const QString& currentSection() const { return section_; }
  const shell::SectionCounts& counts() const { return counts_; }
  const QString& iconSet() const { return iconSet_; }
  const Json& scriptList() const { return scriptList_; }
  const QStringList& mapFiles() const { return mapFiles_; }
  // The open project's documents and their history, shared by every view.
  ProjectModel* projectModel() const { return model_; }
  bool isDirty() const { return dirty_; }
  bool isProcessing() const { return processing_; }
  bool isSaving() const { return saving_; }
  bool isSyncingTo() const { return syncingTo_; }
  bool isSyncingFrom() const { return syncingFrom_; }
  bool isLoading() const { return loading_; }
  const PlaytestStatus& playtestStatus() const { return playtest_; }
  // The external-change notice: none, or the newer file's name (may be empty).
  const std::optional<QString>& externalChange() const { return externalChange_; }
  // A notice the user dismissed this session: Sync still asks before writing over it.
  const std::optional<QString>& dismissedChange() const { return dismissedChange_; }
  const std::optional<OverlayState>& overlay() const { return overlay_; }
  const std::optional<MapTarget>& mapTarget() const { return mapTarget_; }
  std::optional<int> commonEventTarget() const { return commonEventTarget_; }
  const std::optional<EntryTarget>& entryTarget() const { return entryTarget_; }

  // ---- flows ----
  // Start-up: asks the core for a default project; opens it when there is one.
  void start();
  // Opens the project at once; a folder that turns out not to be a project (or
  // to be gone) is refused with an error toast and the Welcome view.
  void openProject(const QString& path);
  // Looks at a folder without opening it: a project (data, YAML or a project
  // file), a folder that is none, or nothing at that path.
  void inspectFolder(const QString& path, std::function<void(FolderKind)> done);
  // The refusal of a folder that is not a project or is gone: an error toast;
  // the open project stays as it is. A gone one that is in the recent list is
  // offered for removal from it.
  void refuseFolder(const QString& path, FolderKind kind);
  // Closes the project: the Welcome view shows.
  void closeProject();
  // Save (the header button, Ctrl/Cmd+S): every modified file.
  void save();
  // Writes every unsaved edit: the active view's, then every document of the
  // model still modified. `done(false)` after a failure, which was reported.
  void saveAll(std::function<void(bool ok)> done);
  // Edits not yet written: the active view's dirty flag or any modified document.
  bool hasUnsavedEdits() const;
  // A file a view wrote outside the model (the runner settings): named by the
  // message of the save under way.
  void noteFileWritten(const QString& relativePath);
  // An error the window met on its own (a desktop service that failed): an error toast.
  void showError(const QString& text);
  void selectSection(const QString& id);
  void syncToRpgMaker();
  void unpackChanges();
  void dismissExternalChange();
  void playtest();
  void openProjectFolder();
  // The window gained focus: look for changes made by the engine's editor.
  void windowFocused();
  // Recounts the sidebar (after an unpack, or when switches and variables changed).
  void reloadProjectData();
  void recheckPlaytestStatus();

  // ---- the active view's contract ----
  void setDirty(bool dirty);
  void setSaveHandler(SaveHandler handler) { saveHandler_ = std::move(handler); }
  // Puts what the active view holds (a stroke under way) into the model,
  // writing nothing; run before the section changes.
  void setCommitHandler(std::function<void()> handler) { commitHandler_ = std::move(handler); }
  // Reads one file from disk again, dropping its unsaved edits, after asking
  // (`label` names it for the user).
  void revertFile(const std::string& file, const QString& label);
  bool hasSaveHandler() const { return static_cast<bool>(saveHandler_); }
  // The project's history (Cmd/Ctrl+Z, Shift+Cmd/Ctrl+Z, Cmd/Ctrl+Y); false when
  // there was nothing to undo or redo.
  bool undo();
  bool redo();
  void setMapTarget(std::optional<MapTarget> target);
  // ---- global search requests (the search dialog observes these) ----
  bool isSearchOpen() const { return searchOpen_; }
  // The initial filter ("" for none): a query, or a scope such as a map or a switch id.
  const QString& searchFilter() const { return searchFilter_; }
  void openSearch(const QString& filter);
  void toggleSearch();
  void closeSearch();
  // A chosen result: closes search and switches section, with the automatic save.
  void chooseMapResult(const MapTarget& target);
  void chooseCommonEventResult(int id);
  void setCommonEventTarget(std::optional<int> id);
  // Opens a database section on one of its entries (the System on one of its
  // fields).
  void chooseEntry(const QString& section, int64_t id, const std::string& field = {}, int64_t line = 0);
  void setEntryTarget(std::optional<EntryTarget> target) { entryTarget_ = std::move(target); }
  // A sidebar count kept by someone other than the project data (the Problems
  // section's findings); a project reload keeps it.
  void setSectionCount(const QString& id, int count);

 Q_SIGNALS:
  // Any field the header, sidebar, banner or overlay show.
  void stateChanged();
  // The project path changed: views are rebuilt from scratch.
  void projectChanged(const QString& path);
  void loadingChanged(bool loading);
  // The section changed (also from Switches to Variables): the view is rebuilt.
  void sectionChanged(const QString& id);
  void countsChanged();
  void toastRequested(const shell::ToastMessage& message);
  void overlayChanged();
  void playtestStatusChanged();
  void searchStateChanged();
  // The stored recent list changed (a project that is gone was taken out).
  void recentProjectsChanged();

 private:
  bool alive(quint64 epoch) const { return epoch == epoch_; }
  void setFlags(std::function<void()> change);
  void toast(shell::ToastType type, const QString& text, std::optional<int64_t> duration = std::nullopt);
  void recountNames(const QStringList& files);
  void reportSaveError(const QString& error);
  void showOverlay(const QString& title, const QString& description);
  void hideOverlay();
  void call(const QString& command, Json args, std::function<void(const Json&)> onResult,
            std::function<void(const QString&)> onError);
  // Runs `next` once `minimumMs` have passed since `started`.
  void afterMinimum(const QElapsedTimer& started, int minimumMs, std::function<void()> next);
  void afterPause(int ms, std::function<void()> next);

  void openStepCheckSync(quint64 epoch);
  // Clears what the open project left behind; with `path` empty, no project.
  void resetProject(const QString& path);
  // What a check_project_sync answer (and, when it shows nothing, the root's
  // files) say about a folder.
  void classifyFolder(const QString& path, const Json& status, std::function<void(FolderKind)> done);
  // The first unpack failed: nothing of the project is shown any more.
  void abandonFailedOpen(quint64 epoch);
  void runSyncToRpgMaker();
  // After an unpack: each open file whose disk text is no longer what was read
  // is read again, or, holding edits, kept or taken as the user says.
  void takeInChangedFiles(quint64 epoch, std::function<void()> done);
  // The saved files for a success message: their names, or the section's list file.
  QString savedFilesText() const;
  void beginCollectingWrites();
  void fallbackDetection(quint64 epoch, std::function<void()> next);
  void openStepUnpack(quint64 epoch, const Json& status);
  // The first unpack, leaving out the data files named (the user chose to open
  // the rest when one could not be read).
  void runFirstUnpack(quint64 epoch, std::shared_ptr<QElapsedTimer> started, QStringList leaveOut);
  void openStepPlaytestAndLoad(quint64 epoch);
  void finishLoading(quint64 epoch, const QElapsedTimer& started);
  void loadProjectData(quint64 epoch, std::function<void()> done);
  // Saves what the active view holds outside the model (Save step 3), through its handler.
  void saveActiveView(quint64 epoch, std::function<void(std::optional<QString> error)> done);
  // Writes every unsaved edit: the view's own, then each modified document;
  // `done` gets the first error.
  void writeAll(quint64 epoch, std::function<void(std::optional<QString> error)> done);
  void applySection(const QString& id);

  CoreClient* core_;
  Services services_;
  Timings timings_;
  quint64 epoch_ = 0;

  QString projectPath_;
  QString engine_ = QStringLiteral("unknown");
  QString section_ = QStringLiteral("Maps");
  shell::SectionCounts counts_;
  QString iconSet_;
  Json scriptList_ = Json::array();
  QStringList mapFiles_;
  ProjectModel* model_ = nullptr;
  bool dirty_ = false;
  bool processing_ = false, saving_ = false, syncingTo_ = false, syncingFrom_ = false, loading_ = false;
  PlaytestStatus playtest_;
  std::optional<QString> externalChange_;
  std::optional<QString> dismissedChange_;
  // Files written while a save runs, for its message.
  QStringList written_;
  bool collectingWrites_ = false;
  std::optional<OverlayState> overlay_;
  std::optional<MapTarget> mapTarget_;
  std::optional<int> commonEventTarget_;
  std::optional<EntryTarget> entryTarget_;
  SaveHandler saveHandler_;
  std::function<void()> commitHandler_;
  bool switching_ = false;
  bool searchOpen_ = false;
  QString searchFilter_;
};

}  // namespace tavrel::ui
