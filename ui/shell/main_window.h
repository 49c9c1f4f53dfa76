#pragma once
// The main window: header bar, external-change banner, sidebar and the main
// view area, with the toast and the progress overlay above them. It shows the
// project context and routes the window-wide shortcuts.

#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "model/search_query.h"
#include "ui/shell/model/shell_toast_model.h"
#include "ui/shell/project_context.h"

class QLabel;
class QStackedWidget;

namespace tavrel::ui {

class CoreClient;
class GlobalSearchDialog;
class ShellBanner;
class ShellHeaderBar;
class ShellOverlay;
class ShellSidebar;
class ShellToast;

namespace desktop {
class QtDesktopOpener;
}

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kInitialWidth = 1280;
  static constexpr int kInitialHeight = 840;
  static constexpr int kMinimumWidth = 900;
  static constexpr int kMinimumHeight = 600;

  struct Options {
    // Platform services of the flows; empty members get Qt's own.
    ProjectContext::Services services;
    ProjectContext::Timings timings;
    shell::Clock toastClock = shell::steadyClock();
    // The folder chooser; empty: the native one.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> chooseFolder;
  };

  explicit MainWindow(CoreClient* core, QWidget* parent = nullptr);
  MainWindow(CoreClient* core, Options options, QWidget* parent = nullptr);
  ~MainWindow() override;

  ProjectContext* project() const { return project_; }
  CoreClient* core() const { return core_; }

  // Asks the folder chooser and opens the chosen project.
  void browseForProject();
  // Opens the project at `path` as the user asked for it (Browse, Welcome, a
  // recent entry): a folder that is not a project, or is gone, is refused and
  // the open project stays; unsaved edits are offered for saving first.
  void requestOpenProject(const QString& path);
  // Edits not yet written: the project's (the active view's flag, modified
  // documents) or the view's own.
  bool hasUnsavedEdits() const;
  // What the main area shows: "welcome", "loading" or "section".
  QString currentPage() const;
  QWidget* currentView() const { return view_; }

  ShellHeaderBar* headerBar() const { return header_; }
  ShellSidebar* sidebar() const { return sidebar_; }
  ShellBanner* banner() const { return banner_; }
  ShellToast* toast() const { return toast_; }
  ShellOverlay* overlay() const { return overlay_; }

 Q_SIGNALS:
  // The first frame of the window was painted (start-up timing).
  void firstPaint();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void retranslate();
  void refreshChrome();
  void showPage();
  void rebuildView();
  // The global search: made on its first request, then shown and hidden.
  GlobalSearchDialog* searchDialog();
  // A chosen result: its map event page, common event, troop or database entry.
  void openSearchResult(const model::SearchResult& result);
  // After a section's view is built: the place a search result asked for.
  void goToSearchTarget();
  void layoutFloating();
  void toggleTheme();
  void refreshTitle();
  // Before leaving the open project (closing, opening another): with unsaved
  // edits asks Save / Discard / Cancel and runs `leave` unless cancelled or the
  // save failed.
  // Where the user is going when the open project is left: the question names it.
  enum class Leaving { Close, OtherProject, Home };
  void confirmLeaving(Leaving where, std::function<void()> leave);
  void ask(const Question& question, std::function<void(Answer)> answer);

  CoreClient* core_;
  Options options_;
  std::unique_ptr<desktop::QtDesktopOpener> opener_;
  ProjectContext* project_;
  QWidget* root_;
  ShellHeaderBar* header_;
  ShellBanner* banner_;
  QWidget* body_;
  ShellSidebar* sidebar_;
  QStackedWidget* stack_;
  QWidget* welcome_;
  QWidget* loading_;
  QLabel* loadingText_;
  QLabel* loadingPath_;
  QWidget* sectionHost_;
  QPointer<QWidget> view_;
  ShellToast* toast_;
  ShellOverlay* overlay_;
  bool firstPaintSeen_ = false;
  // The user chose to close (saved or discarded): the next close goes through.
  bool closeApproved_ = false;
  // A question about leaving is open: a second request waits for its answer.
  bool leaving_ = false;
  bool viewStale_ = true;
  QPointer<GlobalSearchDialog> search_;
  // A database entry (troop page, name) a search result opens once its list is there.
  std::optional<std::pair<QString, int64_t>> databaseTarget_;
};

}  // namespace tavrel::ui
