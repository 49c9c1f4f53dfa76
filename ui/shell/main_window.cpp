/*
 * Builds the main window and steers it by the signals of its ProjectContext. showPage() chooses
 * between the welcome, loading and section pages, and rebuildView() makes the section's view
 * through a registered factory. Opening another project, going home and closing the window all
 * pass through confirmLeaving(), which asks about unsaved edits and continues in a callback. A
 * chosen search result is stored as a target first and used by goToSearchTarget() once the
 * matching view exists. Sidebar, toast and overlay stand outside the layouts and are placed by
 * layoutFloating().
 */
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/database/database_view.h"
#include "ui/events/command_list_slot.h"
#include "ui/events/data_picker_dialog.h"
#include "ui/events/event_editor.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_tree.h"
#include "ui/problems/problems_monitor.h"
#include "ui/problems/problems_view.h"
#include "ui/search/global_search_dialog.h"
#include "ui/search/search_usages.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/menu_click_through.h"
#include "ui/shell/model/script_list.h"
#include "ui/shell/preferences.h"
#include "ui/shell/project_overview_view.h"
#include "ui/shell/script_editor_view.h"
#include "ui/shell/section_view.h"
#include "ui/shell/settings_view.h"
#include "ui/shell/shell_banner.h"
#include "ui/shell/shell_desktop_services.h"
#include "ui/shell/shell_dialog_stack.h"
#include "ui/shell/shell_header_bar.h"
#include "ui/shell/shell_overlay.h"
#include "ui/shell/shell_sidebar.h"
#include "ui/shell/shell_spinner.h"
#include "ui/shell/shell_toast.h"
#include "ui/shell/theme.h"
#include "ui/shell/welcome_view.h"
#include "ui/shell/wheel_guard.h"
#include "ui/system/common_events_view.h"
#include "ui/system/switches_variables_view.h"
#include "ui/system/system_view.h"
#include "ui/system/terms_view.h"

namespace tavrel::ui {

namespace {

// The shell's own pieces of style; colours come from the palette, so both themes
// and every accent apply.
const char* kShellStyle = R"(
#engineBadge { background: palette(highlight); color: palette(highlighted-text); border-radius: 6px;
               padding: 3px 8px; font-weight: 700; }
QToolButton#projectButton { padding: 4px 10px; border-radius: 7px; }
#shellOverlayCard { background: palette(base); border-radius: 14px; }
QLabel#sectionTitle { font-size: 20px; font-weight: 700; }
)";

// Climbs from the widget through its parents, so a child inside a text editor counts too; null
// gives false. The Scintilla check goes by class name, which also matches derived editors.
bool isMultiLineTextField(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) return true;
    if (w->inherits("QsciScintilla")) return true;
  }
  return false;
}

// The script editor comes with the shell's own Scripts section.
void registerBuiltInViews() {
  // The factories are registered once per process, however many windows are made. Each name is
  // checked first, so a factory registered earlier under that name is kept.
  static bool done = false;
  if (done) return;
  done = true;
  if (!sectionViewFactory(QStringLiteral("Scripts"))) {
    registerSectionView(
        QStringLiteral("Scripts"), [](const SectionViewContext& c, QWidget* parent) -> QWidget* {
          auto* view = new ScriptEditorView(c.model, parent);
          std::vector<ScriptEntry> entries;
          for (const auto& s : c.project->scriptList()) {
            if (!s.is_object()) continue;
            ScriptEntry e;
            e.filename = s.value("filename", std::string());
            e.isEmpty = s.value("is_empty", false);
            entries.push_back(std::move(e));
          }
          view->setProject(c.project->projectPath(), std::move(entries));
          QPointer<ProjectContext> project(c.project);
          QObject::connect(view, &ScriptEditorView::saveAllRequested, c.project, &ProjectContext::save);
          QObject::connect(view, &ScriptEditorView::revertRequested, c.project,
                           [project](const QString& file) {
                             // The model knows the file by its project path, the message by its
                             // short name: "Main.rb" becomes "Scripts/Main.rb" for the first
                             // argument.
                             if (project) project->revertFile("Scripts/" + file.toStdString(), file);
                           });
          // A search request (the header's search button, or one made before this
          // section opened) is served by the search in every script.
          ProjectContext* searchHost = c.project;
          // Takes over an open search request: the query is copied before the request is closed,
          // then the view's own search starts with it. With no open request it does nothing, so it
          // can run on every state change and once at start.
          auto serve = [view, searchHost] {
            if (!searchHost->isSearchOpen()) return;
            const QString query = searchHost->searchFilter();
            searchHost->closeSearch();
            view->openAllScriptsSearch(query);
          };
          QObject::connect(searchHost, &ProjectContext::searchStateChanged, view, serve);
          QTimer::singleShot(0, view, serve);  // once the view is in place
          return view;
        });
  }
  if (!sectionViewFactory(QStringLiteral("Maps")))
    registerSectionView(QStringLiteral("Maps"), [](const SectionViewContext& c, QWidget* parent) -> QWidget* {
      QWidget* widget = MapsView::create(c, parent);
      // The event editor edits each page's list in the command list editor.
      if (auto* view = dynamic_cast<MapsView*>(widget))
        view->setEventEditorOpener(mapsEventEditor(
            editingCommandList(PickerServices{c.model, {}}),
            [project = QPointer<ProjectContext>(c.project)](int64_t mapId, const Json& event, int page) {
              if (!project) return;
              // The page index counts from 0. A page out of range, one that is not an object or
              // one without a list gives an empty array, so the search still opens.
              const Json* pages = event.contains("pages") ? &event["pages"] : nullptr;
              const Json list = pages && pages->is_array() && page >= 0 && size_t(page) < pages->size() &&
                                        (*pages)[size_t(page)].is_object() &&
                                        (*pages)[size_t(page)].contains("list")
                                    ? (*pages)[size_t(page)]["list"]
                                    : Json::array();
              const int64_t id =
                  event.contains("id") && event["id"].is_number_integer() ? event["id"].get<int64_t>() : 0;
              QString name = event.contains("name") && event["name"].is_string()
                                 ? QString::fromStdString(event["name"].get<std::string>())
                                 : QString();
              // An event without a name is called by its padded id: 7 becomes "EV007". The page
              // number added next is shown from 1, so index 0 reads as page 1.
              if (name.isEmpty()) name = QStringLiteral("EV%1").arg(id, 3, 10, QLatin1Char('0'));
              name += QStringLiteral(" · ") + ui::tr("globalSearch.page", {{"page", page + 1}});
              // The file path must not be empty here, because findMatchingCommands() takes an
              // empty one to mean a common event. The last argument is the common event id, which
              // is not used for a map page.
              findMatchingCommands(project, list, name, maps::mapFileName(mapId).insert(0, "YAML/"), id, page,
                                   0);
            }));
      return widget;
    });
  if (!sectionViewFactory(QStringLiteral("Database")))
    registerSectionView(QStringLiteral("Database"), &DatabaseView::create);
  if (!sectionViewFactory(QStringLiteral("CommonEvents")))
    registerSectionView(QStringLiteral("CommonEvents"), &CommonEventsView::create);
  if (!sectionViewFactory(QStringLiteral("SwitchesVariables")))
    registerSectionView(QStringLiteral("SwitchesVariables"), &SwitchesVariablesView::create);
  if (!sectionViewFactory(QStringLiteral("System")))
    registerSectionView(QStringLiteral("System"), &SystemView::create);
  if (!sectionViewFactory(QStringLiteral("Problems")))
    registerSectionView(QStringLiteral("Problems"), &ProblemsView::create);
  if (!sectionViewFactory(QStringLiteral("Terms")))
    registerSectionView(QStringLiteral("Terms"), &TermsView::create);
  if (!sectionViewFactory(QStringLiteral("Settings"))) {
    registerSectionView(
        QStringLiteral("Settings"), [](const SectionViewContext& c, QWidget* parent) -> QWidget* {
          ProjectContext* project = c.project;
          // The view writes mkxp.json itself: the save's message names what it wrote.
          SettingsView::CommandCaller write =
              [base = SettingsView::callerFor(c.core), guard = QPointer<ProjectContext>(project)](
                  const QString& command, Json args, QObject* receiver, CoreClient::ResultHandler onResult,
                  CoreClient::ErrorHandler onError) {
                // Just this command's result handler is wrapped; other commands pass through
                // unchanged. The project hears of the written file before the view's own handler
                // runs, and a write that ends in the error handler is not noted.
                if (command == QLatin1String("write_project_file")) {
                  const QString file = QString::fromStdString(args.value("relativePath", std::string()));
                  onResult = [guard, file, onResult = std::move(onResult)](Json& result) {
                    if (guard) guard->noteFileWritten(file);
                    if (onResult) onResult(result);
                  };
                }
                base(command, std::move(args), receiver, std::move(onResult), std::move(onError));
              };
          auto* view = new SettingsView(std::move(write), parent);
          // Reads the project's status anew on each call, so the same closure serves both the
          // first setting and later status changes.
          auto runnerAvailable = [project] {
            const auto& pt = project->playtestStatus();
            return pt.available && pt.runnerType == QLatin1String("mkxp-z");
          };
          view->setProject(project->projectPath(), project->engineType());
          view->setRunnerAvailable(runnerAvailable());
          QObject::connect(view, &SettingsView::playtestStatusRecheckRequested, project,
                           &ProjectContext::recheckPlaytestStatus);
          QObject::connect(project, &ProjectContext::playtestStatusChanged, view,
                           [view, runnerAvailable] { view->setRunnerAvailable(runnerAvailable()); });
          return view;
        });
  }
}

}  // namespace

MainWindow::MainWindow(CoreClient* core, QWidget* parent) : MainWindow(core, Options{}, parent) {}

MainWindow::MainWindow(CoreClient* core, Options options, QWidget* parent)
    : QMainWindow(parent), core_(core), options_(std::move(options)) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    installWheelGuard(*app);
    installMenuClickThrough(*app);
  }
  registerBuiltInViews();
  setWindowTitle(ui::tr("header.appTitle"));
  resize(kInitialWidth, kInitialHeight);
  setMinimumSize(kMinimumWidth, kMinimumHeight);

  // The window owns the opener and the core just borrows it; the destructor takes it back before
  // it is destroyed.
  opener_ = std::make_unique<desktop::QtDesktopOpener>();
  core_->setDesktopOpener(opener_.get());

  // Works on a copy. options_.services must keep its original `ask`, since ask() looks there
  // first: storing the lambda below in options_ would make ask() call itself without end.
  auto services = options_.services;
  if (!services.confirm)
    services.confirm = [this](const QString& text, std::function<void(bool)> answer) {
      desktop::confirm(this, text, std::move(answer));
    };
  services.ask = [this](const Question& q, std::function<void(Answer)> answer) { ask(q, std::move(answer)); };
  if (!services.openPath) services.openPath = [](const QString& p) { return desktop::openPath(p); };
  if (!services.revealPath) services.revealPath = [](const QString& p) { return desktop::revealPath(p); };
  project_ = new ProjectContext(core_, services, this);
  // The project doctor keeps its findings for the whole window: the sidebar
  // counts them whichever section is open.
  new ProblemsMonitor(project_, project_->projectModel());
  project_->setTimings(options_.timings);
  // A browser or file manager that does not answer is told to the user, not only to the log.
  desktop::setFailureReporter([this](const QString& message) { project_->showError(message); });

  root_ = new QWidget(this);
  root_->setObjectName("shellRoot");
  root_->setStyleSheet(kShellStyle);
  setCentralWidget(root_);
  auto* v = new QVBoxLayout(root_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  header_ = new ShellHeaderBar(project_, root_);
  banner_ = new ShellBanner(root_);
  banner_->hide();
  body_ = new QWidget(root_);
  v->addWidget(header_);
  v->addWidget(banner_);
  v->addWidget(body_, 1);

  auto* h = new QHBoxLayout(body_);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  // Reserves the collapsed sidebar's width in the layout. The sidebar itself is not part of the
  // layout, so widening it covers the view and does not push it.
  h->addSpacing(ShellSidebar::kCollapsedWidth);
  stack_ = new QStackedWidget(body_);
  h->addWidget(stack_, 1);
  // The sidebar floats over the view area when it widens, so the view never reflows.
  sidebar_ = new ShellSidebar(body_);
  sidebar_->raise();

  auto* welcome = new WelcomeView(stack_);
  welcome->setFolderChooser([this](QWidget* parent, const QString& title) {
    return options_.chooseFolder ? options_.chooseFolder(parent, title, QString())
                                 : desktop::chooseFolder(parent, title, QString());
  });
  connect(welcome, &WelcomeView::openProjectRequested, this, &MainWindow::requestOpenProject);
  connect(project_, &ProjectContext::recentProjectsChanged, welcome, &WelcomeView::refresh);
  welcome_ = welcome;
  loading_ = new QWidget(stack_);
  {
    auto* lv = new QVBoxLayout(loading_);
    lv->setAlignment(Qt::AlignCenter);
    lv->setSpacing(10);
    lv->addWidget(new ShellSpinner(34, loading_), 0, Qt::AlignHCenter);
    loadingText_ = new QLabel(loading_);
    loadingText_->setAlignment(Qt::AlignCenter);
    QFont f = loadingText_->font();
    f.setBold(true);
    loadingText_->setFont(f);
    loadingPath_ = new QLabel(loading_);
    loadingPath_->setObjectName("shellMuted");
    loadingPath_->setProperty("role", "muted");
    loadingPath_->setAlignment(Qt::AlignCenter);
    loadingPath_->setTextFormat(Qt::PlainText);
    lv->addWidget(loadingText_);
    lv->addWidget(loadingPath_);
  }
  sectionHost_ = new QWidget(stack_);
  auto* hostLayout = new QVBoxLayout(sectionHost_);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(welcome_);
  stack_->addWidget(loading_);
  stack_->addWidget(sectionHost_);

  toast_ = new ShellToast(options_.toastClock, root_);
  overlay_ = new ShellOverlay(root_);

  // ---- wiring ----
  connect(header_, &ShellHeaderBar::browseRequested, this, &MainWindow::browseForProject);
  // Back to the Welcome view closes the project: unsaved edits are asked about first.
  connect(header_, &ShellHeaderBar::welcomeRequested, this, [this] {
    // Ignored while the project is working or while a question about unsaved edits is still open.
    if (project_->isProcessing() || leaving_) return;
    QPointer<MainWindow> self(this);
    confirmLeaving(Leaving::Home, [self] {
      if (self) self->project_->openProject(QString());
    });
  });
  connect(header_, &ShellHeaderBar::themeToggleRequested, this, &MainWindow::toggleTheme);
  connect(sidebar_, &ShellSidebar::sectionRequested, project_, &ProjectContext::selectSection);
  connect(sidebar_, &ShellSidebar::expandedChanged, this, [this] { layoutFloating(); });
  connect(banner_, &ShellBanner::unpackRequested, project_, &ProjectContext::unpackChanges);
  connect(banner_, &ShellBanner::dismissRequested, project_, &ProjectContext::dismissExternalChange);
  connect(project_, &ProjectContext::stateChanged, this, &MainWindow::refreshChrome);
  connect(project_, &ProjectContext::countsChanged, this, &MainWindow::refreshChrome);
  connect(project_->projectModel(), &ProjectModel::modifiedChanged, this, &MainWindow::refreshTitle);
  // A new project or section makes the current view stale, and showPage() then rebuilds it. The
  // loading signal further down sets no such mark; it just changes the page.
  connect(project_, &ProjectContext::projectChanged, this, [this] {
    viewStale_ = true;
    showPage();
  });
  connect(project_, &ProjectContext::loadingChanged, this, [this] { showPage(); });
  // A search request opens the global search; in the Scripts section the
  // script editor's own search across every script takes it.
  connect(project_, &ProjectContext::searchStateChanged, this, [this] {
    if (project_->currentSection() == QLatin1String("Scripts")) return;
    if (project_->isSearchOpen() && project_->hasProject())
      searchDialog()->openWith(project_->searchFilter());
    else if (search_ && search_->isVisible())
      search_->hide();
  });
  connect(project_, &ProjectContext::sectionChanged, this, [this] {
    viewStale_ = true;
    showPage();
  });
  // The new text may change the toast's size, so it is placed again after each message.
  connect(project_, &ProjectContext::toastRequested, this, [this](const shell::ToastMessage& m) {
    toast_->showMessage(m);
    layoutFloating();
  });
  connect(toast_, &ShellToast::visibilityChanged, this, [this] { layoutFloating(); });
  connect(project_, &ProjectContext::overlayChanged, this, [this] {
    if (const auto& o = project_->overlay())
      overlay_->showOverlay(o->title, o->description);
    else
      overlay_->hideOverlay();
    layoutFloating();
  });
  connect(core_, &CoreClient::progress, overlay_, &ShellOverlay::setProgress);
  connect(&Localisation::instance(), &Localisation::languageChanged, this, &MainWindow::retranslate);
  connect(&Theme::instance(), &Theme::changed, this, [this] {
    header_->refresh();
    toast_->retranslate();
    sidebar_->update();
  });

  // The filter sees the root widget's resizes, which move the floating parts, and its first paint.
  root_->installEventFilter(this);
  // The signals connected above report changes only, so the starting state is applied by hand.
  refreshChrome();
  showPage();
}

MainWindow::~MainWindow() {
  // The core may still hold the opener in a running call: stop lending it.
  core_->setDesktopOpener(nullptr);
  // The reporter captured this window and must not be called after it is gone.
  desktop::setFailureReporter(nullptr);
}

// Starts the chooser in the open project's folder. A cancelled chooser returns an empty path, and
// nothing happens.
void MainWindow::browseForProject() {
  if (project_->isProcessing() || project_->isLoading()) return;
  const QString title = ui::tr("header.selectProjectDirectory");
  const QString start = project_->projectPath();
  const QString chosen = options_.chooseFolder ? options_.chooseFolder(this, title, start)
                                               : desktop::chooseFolder(this, title, start);
  if (!chosen.isEmpty()) requestOpenProject(chosen);
}

// Works in three steps: inspect the folder, ask about unsaved edits, then open. Each step goes on
// in a callback that may come late, so each checks through the QPointer that the window still
// exists. A path of blanks only is ignored.
void MainWindow::requestOpenProject(const QString& path) {
  if (path.trimmed().isEmpty() || project_->isProcessing() || leaving_) return;
  // Looked at before anything of the open project is touched: a refusal leaves it as it was.
  QPointer<MainWindow> self(this);
  project_->inspectFolder(path, [self, path](FolderKind kind) {
    if (!self) return;
    if (kind != FolderKind::Project) return self->project_->refuseFolder(path, kind);
    self->confirmLeaving(Leaving::OtherProject, [self, path] {
      if (self) self->project_->openProject(path);
    });
  });
}

// Edits live in two places: those the project knows of, and those the open view keeps to itself.
// The second is asked only while a project is open and the view is a SectionView.
bool MainWindow::hasUnsavedEdits() const {
  if (project_->hasUnsavedEdits()) return true;
  auto* sv = qobject_cast<SectionView*>(view_.data());
  return project_->hasProject() && sv && sv->holdsOwnEdits();
}

// Runs `leave` at once when nothing is unsaved; otherwise after Discard, or after a Save that
// succeeded. On Cancel, or when a question is already open, `leave` is dropped.
void MainWindow::confirmLeaving(Leaving where, std::function<void()> leave) {
  if (!hasUnsavedEdits()) return leave();
  if (leaving_) return;
  // What is at stake: the modified files, and the open section when its view
  // holds edits of its own.
  auto* sv = qobject_cast<SectionView*>(view_.data());
  // Commits first, so that values still being typed are counted in the model's list of modified
  // files read next.
  if (sv) sv->commitEdits();
  QStringList unsaved;
  for (const std::string& file : project_->projectModel()->modifiedFiles())
    unsaved << QString::fromStdString(file).section(QLatin1Char('/'), -1);
  const bool viewOwn = project_->isDirty() || (sv && sv->holdsOwnEdits());
  if (viewOwn) {
    // A view with edits of its own is listed first, by its section title. Two modified files and
    // such a view give a count of 3, unless the title is already in the list.
    const QString what = sectionTitle(project_->currentSection());
    if (!unsaved.contains(what)) unsaved.prepend(what);
  }
  unsaved.removeDuplicates();
  const int count = static_cast<int>(unsaved.size());
  const QString name = WelcomeView::folderName(project_->projectPath());
  Question q;
  q.title = ui::tr("unsaved.title");
  const char* question = where == Leaving::Close  ? "unsaved.closeQuestion"
                         : where == Leaving::Home ? "unsaved.homeQuestion"
                                                  : "unsaved.switchQuestion";
  q.text = ui::tr(question, {{"project", name}});
  q.details = ui::tr("unsaved.details", {{"items", unsaved.join(QStringLiteral(", "))}}) +
              QStringLiteral("\n") + ui::tr("unsaved.discardCount", {{"count", count}});
  q.choices = {{Answer::Save, ui::tr("unsaved.save")},
               {Answer::Discard, ui::tr("unsaved.discardFiles", {{"count", count}})},
               {Answer::Cancel, ui::tr("common.cancel")}};
  q.defaultAnswer = Answer::Save;
  // Set before asking, because an injected `ask` may answer at once; the answer clears it before
  // anything else is done, so that a later request can ask again.
  leaving_ = true;
  QPointer<MainWindow> self(this);
  ask(q, [self, leave](Answer answer) {
    if (!self) return;
    self->leaving_ = false;
    if (answer == Answer::Discard) {
      // Every unsaved file goes, not only the open one's.
      self->project_->projectModel()->discardAll();
      // The dirty flag stands for edits held outside the model, which discardAll() on the model
      // does not cover.
      self->project_->setDirty(false);
      return leave();
    }
    if (answer != Answer::Save) return;
    // A failed save was reported by the project; staying keeps the edits.
    self->project_->saveAll([self, leave](bool ok) {
      if (self && ok) leave();
    });
  });
}

// An `ask` given in the options replaces the dialog. Otherwise answers travel through the dialog
// as plain integers and are cast back to Answer in the handler.
void MainWindow::ask(const Question& question, std::function<void(Answer)> answer) {
  if (options_.services.ask) return options_.services.ask(question, std::move(answer));
  std::vector<QuestionDialog::Choice> choices;
  for (const auto& [a, label] : question.choices) choices.push_back({static_cast<int>(a), label});
  auto* dialog =
      new QuestionDialog(question.title, question.text, question.details, std::move(choices),
                         static_cast<int>(question.defaultAnswer), static_cast<int>(Answer::Cancel), this);
  // open() returns at once, so the dialog frees itself when it closes and the answer arrives
  // through the signal.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QuestionDialog::answered, this,
          [answer = std::move(answer)](int id) { answer(static_cast<Answer>(id)); });
  dialog->open();
}

// Closing takes two passes when there are unsaved edits: this event is refused and the question
// asked, then an approved leave closes the window again.
void MainWindow::closeEvent(QCloseEvent* e) {
  if (closeApproved_ || !hasUnsavedEdits()) return QMainWindow::closeEvent(e);
  e->ignore();
  QPointer<MainWindow> self(this);
  confirmLeaving(Leaving::Close, [self] {
    if (!self) return;
    // Remembered because after Discard the open view may still report edits of its own, and the
    // second pass would ask again.
    self->closeApproved_ = true;
    // Queued: an answer given at once arrives inside this very close, which Qt
    // would not start again.
    QMetaObject::invokeMethod(
        self.data(),
        [self] {
          if (self) self->close();
        },
        Qt::QueuedConnection);
  });
}

void MainWindow::refreshTitle() {
  const QString app = ui::tr("header.appTitle");
  if (!project_->hasProject()) {
    setWindowTitle(app);
    setWindowModified(false);
    return;
  }
  // "[*]" is where Qt puts the unsaved mark; a literal one in a folder name is doubled.
  QString name = WelcomeView::folderName(project_->projectPath());
  // For a folder named "a[*]b" the project part becomes "a[*][*]b[*]": the pair shows as a literal
  // mark, and the last one is the real place holder.
  name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(ui::tr("app.windowTitle", {{"project", name + QStringLiteral("[*]")}, {"app", app}}));
  setWindowModified(hasUnsavedEdits());
}

QString MainWindow::currentPage() const {
  if (stack_->currentWidget() == welcome_) return QStringLiteral("welcome");
  if (stack_->currentWidget() == loading_) return QStringLiteral("loading");
  return QStringLiteral("section");
}

// Reads the whole state from the project instead of taking a change as argument, so any signal may
// call it, in any order and repeatedly.
void MainWindow::refreshChrome() {
  header_->refresh();
  const bool hasProject = project_->hasProject();
  sidebar_->setVisible(hasProject);
  // Visible but disabled during loading, so no section can be picked from it before the data is
  // there.
  sidebar_->setEnabled(hasProject && !project_->isLoading());
  sidebar_->setSections(project_->engineType(), project_->counts());
  sidebar_->setCurrent(project_->currentSection());
  if (const auto& notice = project_->externalChange(); notice && hasProject) {
    banner_->setFile(*notice);
    banner_->show();
  } else {
    banner_->hide();
  }
  banner_->setBusy(project_->isProcessing(), project_->isSyncingFrom());
  loadingText_->setText(ui::tr("app.loadingProject"));
  loadingPath_->setText(project_->projectPath());
  refreshTitle();
  layoutFloating();
}

void MainWindow::showPage() {
  if (!project_->hasProject()) {
    // view_ is a guarded pointer and becomes null with the deletion, which makes the next section
    // page build a new view.
    delete view_;
    stack_->setCurrentWidget(welcome_);
  } else if (project_->isLoading()) {
    stack_->setCurrentWidget(loading_);
  } else {
    // A view that is neither stale nor gone is kept, so returning from the loading page alone does
    // not throw it away.
    if (viewStale_ || !view_) rebuildView();
    stack_->setCurrentWidget(sectionHost_);
  }
  refreshChrome();
}

// The order matters: commit the old view's edits, detach its handlers from the project, delete it,
// then build the new view and connect it.
void MainWindow::rebuildView() {
  viewStale_ = false;
  // The old view's pending edits join the model before it goes.
  if (auto* old = qobject_cast<SectionView*>(view_.data())) old->commitEdits();
  // Cleared before the deletion, so the project does not keep handlers that belong to the old
  // view. They stay empty when the new view is not a SectionView.
  project_->setSaveHandler(nullptr);
  project_->setCommitHandler(nullptr);
  // Focus inside the old view would otherwise fall to the next widget of the
  // chain (a header button, which then shows its focus ring); it goes to the
  // new view instead.
  QWidget* focused = QApplication::focusWidget();
  // Having no focus at all counts as being inside the view, so the new view gets it then as well.
  // Has to be worked out before the deletion, while the old view can still be asked.
  const bool focusInView = !focused || (view_ && (view_ == focused || view_->isAncestorOf(focused)));
  delete view_;
  const QString id = project_->currentSection();
  QWidget* view = nullptr;
  if (auto factory = sectionViewFactory(id))
    view = factory(SectionViewContext{core_, project_, project_->projectModel(), id}, sectionHost_);
  if (!view) view = new SectionPlaceholderView(id, sectionHost_);
  view_ = view;
  sectionHost_->layout()->addWidget(view);
  if (focusInView && isActiveWindow()) view->setFocus(Qt::OtherFocusReason);
  if (auto* sv = qobject_cast<SectionView*>(view)) {
    // The project's dirty flag is for what the view holds outside the model;
    // everything else the model itself counts.
    connect(sv, &SectionView::dirtyChanged, project_, [this, sv](bool) {
      // The signal's own value is ignored and the view asked directly. A signal from a view that
      // has since been replaced leaves the flag alone.
      if (view_ == sv) project_->setDirty(sv->holdsOwnEdits());
      refreshTitle();
    });
    QPointer<SectionView> committing(sv);
    project_->setCommitHandler([committing] {
      if (committing) committing->commitEdits();
    });
    QPointer<SectionView> guard(sv);
    // Passes nullopt to `done` for success and a text for failure. A view that is already gone
    // counts as success, because it has nothing left to save.
    project_->setSaveHandler([guard](std::function<void(std::optional<QString>)> done) {
      if (!guard) return done(std::nullopt);
      guard->save([guard, done](bool ok) {
        if (ok) return done(std::nullopt);
        QString error;
        if (guard) {
          error = guard->saveError();
          // The script editor's last error stands in when the general error text is empty.
          if (auto* scripts = qobject_cast<ScriptEditorView*>(guard.data()); scripts && error.isEmpty())
            error = scripts->lastError();
        }
        done(error);
      });
    });
  }
  // A child added to a parent that is already visible stays hidden until it is shown.
  view->show();
  // A target chosen before this view existed is picked up now.
  goToSearchTarget();
}

// Made on first use and then kept, so the result signal is connected only once.
GlobalSearchDialog* MainWindow::searchDialog() {
  if (!search_) {
    search_ = new GlobalSearchDialog(project_, this);
    connect(search_, &GlobalSearchDialog::resultChosen, this, &MainWindow::openSearchResult);
  }
  return search_;
}

// Stores where to go and leaves the jump to goToSearchTarget(). If the wanted section is already
// open no view is rebuilt, so the jump is made from here; otherwise rebuildView() makes it after
// the section has changed.
void MainWindow::openSearchResult(const model::SearchResult& r) {
  using model::SearchTarget;
  switch (r.target) {
    case SearchTarget::Map: {
      MapTarget target;
      target.mapFile = QString::fromStdString(r.mapFile).section('/', -1);
      target.eventId = static_cast<int>(r.eventId);
      // A result without a page may carry a negative index, which becomes the first page. An event
      // id of 0 means the map itself, so no event editor is opened.
      target.pageIndex = static_cast<int>(std::max<int64_t>(0, r.pageIndex));
      target.openEditor = r.eventId != 0;
      // Read before the result is handed over, since that may change the current section.
      const bool here = project_->currentSection() == QLatin1String("Maps");
      project_->chooseMapResult(target);
      if (here) {
        if (auto* maps = qobject_cast<MapsView*>(view_.data()); maps && !target.openEditor)
          maps->selectMap(target.mapFile);
        goToSearchTarget();
      }
      break;
    }
    case SearchTarget::CommonEvent: {
      const bool here = project_->currentSection() == QLatin1String("CommonEvents");
      project_->chooseCommonEventResult(static_cast<int>(r.commonEventId));
      if (here) goToSearchTarget();
      break;
    }
    case SearchTarget::Troop:
    case SearchTarget::Database: {
      // The section is the file name without its five-character ending: "YAML/Actors.yaml" gives
      // "Actors". Troop results go to "Troops" and use the troop id.
      const QString section = r.target == SearchTarget::Troop
                                  ? QStringLiteral("Troops")
                                  : QString::fromStdString(r.databaseFile).section('/', -1).chopped(5);
      // Stored before the section is selected, because building the new view already looks for it.
      databaseTarget_ = {section, r.target == SearchTarget::Troop ? r.troopId : r.databaseId};
      project_->closeSearch();
      if (project_->currentSection() == section)
        goToSearchTarget();
      else
        project_->selectSection(section);
      break;
    }
  }
}

// Uses up the target waiting for the current section and does nothing when there is none or the
// view is of another type. Targets are cleared as they are used, so a later rebuild does not jump
// again.
void MainWindow::goToSearchTarget() {
  const QString section = project_->currentSection();
  if (section == QLatin1String("Maps")) {
    auto* maps = qobject_cast<MapsView*>(view_.data());
    const auto& target = project_->mapTarget();
    if (!maps || !target || !target->openEditor || target->eventId == 0) return;
    // Copied first: `target` refers to the project's own value, which the next line clears.
    const MapTarget go = *target;
    project_->setMapTarget(std::nullopt);
    bool digits = false;
    // Cuts the digits out of the file name: in "Map012.yaml" the dot is at 6, so mid(3, 3) gives
    // "012" and the id 12. A name without a number there is ignored.
    const int64_t mapId = go.mapFile.mid(3, go.mapFile.indexOf('.') - 3).toLongLong(&digits);
    if (digits) maps->goToEvent(mapId, go.eventId, go.pageIndex);
  } else if (section == QLatin1String("CommonEvents")) {
    auto* events = qobject_cast<CommonEventsView*>(view_.data());
    const auto id = project_->commonEventTarget();
    if (!events || !id) return;
    project_->setCommonEventTarget(std::nullopt);
    QPointer<CommonEventsView> guard(events);
    const int64_t wanted = *id;
    // Selects now, for a view that already has its data, and once more after the next load, for
    // one that is still reading it.
    events->selectEvent(wanted);
    connect(
        events, &CommonEventsView::loaded, events,
        [guard, wanted] {
          if (guard) guard->selectEvent(wanted);
        },
        Qt::SingleShotConnection);
  } else if (databaseTarget_ && databaseTarget_->first == section) {
    auto* database = qobject_cast<DatabaseView*>(view_.data());
    if (!database) return;
    const int64_t wanted = databaseTarget_->second;
    if (database->loaded()) {
      databaseTarget_.reset();
      database->selectId(wanted);
    } else {
      // The data is not there yet, so the target stays set and the jump waits for the view to
      // report that it has loaded.
      QPointer<DatabaseView> guard(database);
      connect(database, &DatabaseView::loadedChanged, database, [this, guard, wanted] {
        if (!guard || !guard->loaded()) return;
        databaseTarget_.reset();
        guard->selectId(wanted);
      });
    }
  }
}

// The raise() calls decide the stacking, so their order matters. Has to run after each change of
// the window's size, the sidebar's width, or the toast's or overlay's visibility.
void MainWindow::layoutFloating() {
  if (!root_) return;
  // Sidebar: over the body's left edge, wider while expanded.
  const int w = sidebar_->isExpanded() ? ShellSidebar::kExpandedWidth : ShellSidebar::kCollapsedWidth;
  sidebar_->setGeometry(0, 0, w, body_->height());
  sidebar_->raise();
  if (toast_->isVisible()) {
    toast_->adjustSize();
    const QSize s = toast_->sizeHint().expandedTo(QSize(toast_->width(), 0));
    // Keeps 20 pixels from the right and bottom edges: in a 1200 by 800 window a 300 by 60 toast
    // is placed at 880, 720.
    toast_->setGeometry(root_->width() - s.width() - 20, root_->height() - s.height() - 20, s.width(),
                        s.height());
    toast_->raise();
  }
  overlay_->setGeometry(root_->rect());
  if (overlay_->isVisible()) overlay_->raise();
  // The toast stays readable above the overlay.
  if (toast_->isVisible()) toast_->raise();
}

// Texts are set when widgets are built, so each part that stays alive has to be told of a new
// language. The open view is included when it is a SectionView.
void MainWindow::retranslate() {
  refreshTitle();
  header_->refresh();
  banner_->retranslate();
  toast_->retranslate();
  overlay_->retranslate();
  sidebar_->update();
  static_cast<WelcomeView*>(welcome_)->retranslate();
  loadingText_->setText(ui::tr("app.loadingProject"));
  if (auto* sv = qobject_cast<SectionView*>(view_.data())) sv->retranslate();
  layoutFloating();
}

void MainWindow::toggleTheme() {
  Theme::instance().toggle();
  header_->refresh();
}

bool MainWindow::event(QEvent* e) {
  // Tells the project that the user is back in the window, before Qt handles the event.
  if (e->type() == QEvent::WindowActivate) project_->windowFocused();
  return QMainWindow::event(e);
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
  // Only keys that nothing inside the window consumed arrive here.
  const bool mod = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (e->key() == Qt::Key_Escape && !mod) {
    // With no dialog to close, Escape falls through to the base class.
    if (DialogStack::instance().closeTop()) return e->accept();
  } else if (mod && e->key() == Qt::Key_S) {
    project_->save();
    return e->accept();
  } else if (mod && e->key() == Qt::Key_F) {
    project_->toggleSearch();
    return e->accept();
  } else if (mod && (e->key() == Qt::Key_Z || e->key() == Qt::Key_Y)) {
    // Y means redo and so does Shift+Z; plain Z means undo.
    const bool redo = e->key() == Qt::Key_Y || shift;
    auto* sv = qobject_cast<SectionView*>(view_.data());
    const std::string section = project_->currentSection().toStdString();
    // Limited to the database sections and Maps, and left alone while a multi-line text field has
    // the focus, so that undo there does not change project data.
    if ((shell::isDatabaseSection(section) || section == "Maps") &&
        !isMultiLineTextField(QApplication::focusWidget())) {
      // A view with a history of its own goes first; else the project's history.
      if (sv && (redo ? sv->redo() : sv->undo())) return e->accept();
      if (redo ? project_->redo() : project_->undo()) return e->accept();
    }
  }
  QMainWindow::keyPressEvent(e);
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  layoutFloating();
}

// Watches without consuming: each event still goes on to the root widget.
bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == root_ && e->type() == QEvent::Resize) layoutFloating();
  if (watched == root_ && e->type() == QEvent::Paint && !firstPaintSeen_) {
    // Set at once so the signal goes out a single time; it is queued so that it is sent after this
    // paint event has been handled.
    firstPaintSeen_ = true;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT firstPaint(); }, Qt::QueuedConnection);
  }
  return QMainWindow::eventFilter(watched, e);
}

}  // namespace tavrel::ui
