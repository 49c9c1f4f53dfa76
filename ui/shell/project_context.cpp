/*
 * Holds the state of the one open project and turns the window's commands into requests to the
 * core and to the document model. Opening runs as a chain: check the folder, settle the engine,
 * unpack if only binary data exists, then load counts and lists. The work is asynchronous, so
 * callbacks carry the epoch they began under and test it with alive() before touching members;
 * openProject and closeProject raise it. The flags processing_, saving_, syncingTo_, syncingFrom_
 * and switching_ keep operations from overlapping. Edits live in the model or, marked by dirty_,
 * in the active view, and saving writes the view first.
 */
#include "ui/shell/project_context.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <set>

#include "model/list_document.h"
#include "model/system_names.h"
#include "ui/shell/i18n.h"
#include "ui/shell/preferences.h"

namespace tavrel::ui {

using shell::ToastType;

namespace {

// A value of another type, null included, reads as an empty string, so callers need only one test
// for a missing answer.
QString str(const Json& v) {
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Anything but an array gives an empty list, and elements that are not strings are skipped, so one
// odd entry does not spoil a listing.
std::vector<std::string> stringList(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& s : v)
    if (s.is_string()) out.push_back(s.get<std::string>());
  return out;
}

// The project files the engines' editors write beside Data.
bool isEngineProjectFile(const std::string& name) {
  // The whole name has to match, in any letter case: "game.RXPROJ" counts, "Game.rxproj.bak" does
  // not.
  const QString n = QString::fromStdString(name);
  for (const char* known : {"Game.rvproj2", "Game.rvproj", "Game.rxproj"})
    if (n.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

// Rewrites a parse failure in the user's language. For "Failed to parse /g/Data/Map001.rvdata2:
// UnexpectedEof { offset: 120 }" the captures are the path, "UnexpectedEof" and "120", so the text
// names Map001.rvdata2 and 120 bytes. The offset is optional; without it the byte count shows as
// "?".
QString describeConversionError(const QString& error) {
  // "Failed to parse {path}: {reason}": the file by its name, the reason in words.
  static const QRegularExpression parse(
      QStringLiteral("^Failed to parse (.+): ([A-Za-z]+)(?: \\{ offset: (\\d+) \\})?$"));
  const QRegularExpressionMatch m = parse.match(error);
  // Any other wording passes through unchanged, so callers can hand over every converter error
  // without sorting them first.
  if (!m.hasMatch()) return error;
  const QString file = m.captured(1).section(QLatin1Char('/'), -1);
  const QString reason = m.captured(2);
  QString problem;
  if (reason == QLatin1String("UnexpectedEof"))
    problem = ui::tr("conversionError.endsEarly",
                     {{"bytes", m.captured(3).isEmpty() ? QStringLiteral("?") : m.captured(3)}});
  else if (reason == QLatin1String("LengthOverflow"))
    problem = ui::tr("conversionError.endsBeforeItsData");
  else if (reason == QLatin1String("InvalidHeader"))
    problem = ui::tr("conversionError.notMarshal");
  else
    problem = ui::tr("conversionError.broken", {{"reason", reason}});
  return ui::tr("conversionError.file", {{"file", file}, {"problem", problem}});
}

// Tries three known success messages in turn and returns the text as it came when none fits.
// "Successfully packed 12 files to Data/ (*.rvdata2)" becomes the packedFiles text with count 12
// and ext "rvdata2".
QString describeConversionResult(const QString& message) {
  static const QRegularExpression packed(
      QStringLiteral("^Successfully packed (\\d+) files to Data/ \\(\\*\\.(\\w+)\\)$"));
  // Only a name without spaces matches here; "Packed" followed by several words falls through to
  // the unchanged text.
  static const QRegularExpression packedOne(QStringLiteral("^Packed (\\S+)$"));
  static const QRegularExpression unpacked(
      QStringLiteral("^Successfully unpacked (\\d+) data files to YAML & Scripts$"));
  if (const auto m = packed.match(message); m.hasMatch())
    return ui::tr("conversionResult.packedFiles", {{"count", m.captured(1).toInt()}, {"ext", m.captured(2)}});
  if (const auto m = packedOne.match(message); m.hasMatch())
    return ui::tr("conversionResult.packedFile", {{"name", m.captured(1)}});
  if (const auto m = unpacked.match(message); m.hasMatch())
    return ui::tr("conversionResult.unpackedFiles", {{"count", m.captured(1).toInt()}});
  return message;
}

namespace {

// A missing key, a value that is not a boolean and a status that is not an object all read as
// false. A true result therefore also proves that obj is an object.
bool boolField(const Json& obj, const char* key) {
  if (!obj.is_object()) return false;
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The model is created as a child of this object, so Qt deletes it together with the context.
ProjectContext::ProjectContext(CoreClient* core, Services services, QObject* parent)
    : QObject(parent), core_(core), services_(std::move(services)), model_(new ProjectModel(core, this)) {
  connect(model_, &ProjectModel::documentsChanged, this, &ProjectContext::recountNames);
  // The model may write files at other times too; names are gathered only between
  // beginCollectingWrites and the end of a save, so the success message lists that save's files.
  connect(model_, &ProjectModel::filesWritten, this, [this](const QStringList& files) {
    if (collectingWrites_) written_ << files;
  });
  // Every edit held in the model counts as unsaved: the header and the title follow it.
  connect(model_, &ProjectModel::modifiedChanged, this, [this] { Q_EMIT stateChanged(); });
}

ProjectContext::~ProjectContext() = default;

void ProjectContext::call(const QString& command, Json args, std::function<void(const Json&)> onResult,
                          std::function<void(const QString&)> onError) {
  core_->call(command, std::move(args), this, std::move(onResult), std::move(onError));
}

// Runs next from the event loop, never inside the caller. The timer is tied to this object, so
// next is dropped if the context is destroyed first.
void ProjectContext::afterPause(int ms, std::function<void()> next) {
  if (ms <= 0) {
    // Still asynchronous, so the busy state is painted before the work starts.
    QTimer::singleShot(0, this, std::move(next));
    return;
  }
  QTimer::singleShot(ms, this, std::move(next));
}

// Keeps a busy state visible for at least minimumMs. With a minimum of 600 and 450 ms already gone
// it waits 150 ms more; after 700 ms it calls next at once, inside the caller, unlike afterPause.
void ProjectContext::afterMinimum(const QElapsedTimer& started, int minimumMs, std::function<void()> next) {
  const qint64 left = minimumMs - started.elapsed();
  if (left <= 0) {
    next();
    return;
  }
  QTimer::singleShot(static_cast<int>(left), this, std::move(next));
}

// Groups several flag changes under one stateChanged, so listeners never see processing_ set
// without the flag that goes with it.
void ProjectContext::setFlags(std::function<void()> change) {
  change();
  Q_EMIT stateChanged();
}

void ProjectContext::toast(ToastType type, const QString& text, std::optional<int64_t> duration) {
  Q_EMIT toastRequested(shell::ToastMessage{text.toStdString(), type, duration});
}

void ProjectContext::showError(const QString& text) {
  toast(ToastType::Error, text);
}

void ProjectContext::reportSaveError(const QString& error) {
  // An empty text: the view has already shown its own message.
  if (!error.isEmpty()) toast(ToastType::Error, ui::tr("app.saveFailed", {{"error", error}}));
}

void ProjectContext::showOverlay(const QString& title, const QString& description) {
  overlay_ = OverlayState{title, description};
  Q_EMIT overlayChanged();
}

// Without an overlay there is nothing to announce, so repeated calls emit no signal.
void ProjectContext::hideOverlay() {
  if (!overlay_) return;
  overlay_.reset();
  Q_EMIT overlayChanged();
}

// ---------------------------------------------------------------- start-up

void ProjectContext::start() {
  call(
      "get_default_project_path", Json::object(),
      [this](const Json& result) {
        const QString path = str(result);
        // The answer comes later, and by then the user may have opened a project; the default path
        // must not replace it.
        if (!path.trimmed().isEmpty() && projectPath_.isEmpty()) openProject(path);
      },
      [](const QString& error) { qWarning().noquote() << "get_default_project_path failed:" << error; });
}

// ---------------------------------------------------------------- opening

void ProjectContext::openProject(const QString& path) {
  // Raised before anything is reset, so answers still on their way for the previous project fail
  // their alive() test instead of writing into the new one.
  const quint64 epoch = ++epoch_;
  // For a path that is not empty resetProject emits no signals of its own. They follow below, once
  // loading_ is set, so listeners that react to projectChanged already find the project loading.
  resetProject(path);
  if (path.isEmpty()) return;
  loading_ = true;
  Q_EMIT projectChanged(path);
  Q_EMIT countsChanged();
  Q_EMIT overlayChanged();
  Q_EMIT loadingChanged(true);
  Q_EMIT stateChanged();
  openStepCheckSync(epoch);
}

// Raising the epoch cuts off the open project's pending answers; the reset to an empty path then
// emits the signals itself.
void ProjectContext::closeProject() {
  ++epoch_;
  resetProject(QString());
}

// Called only after the epoch was raised. It leaves section_ and the search state alone, so the
// same section stays selected across projects.
void ProjectContext::resetProject(const QString& path) {
  // A new project: forget everything derived from the old one. The script list
  // and the map files go too, so no view ever shows the old project's.
  engine_ = QStringLiteral("unknown");
  counts_.clear();
  model_->setProject(path);
  dirty_ = false;
  // Both the shown and the dismissed change belong to the old Data folder; keeping either would
  // make the next project's first sync ask about overwriting.
  externalChange_.reset();
  dismissedChange_.reset();
  saveHandler_ = nullptr;
  commitHandler_ = nullptr;
  mapTarget_.reset();
  commonEventTarget_.reset();
  entryTarget_.reset();
  iconSet_.clear();
  scriptList_ = Json::array();
  mapFiles_.clear();
  playtest_ = PlaytestStatus{};
  // Operations of the old project can no longer finish here.
  processing_ = saving_ = syncingTo_ = syncingFrom_ = false;
  collectingWrites_ = false;
  overlay_.reset();
  projectPath_ = path;

  // Closing has no later step that would report the new state, so the signals go out here; opening
  // sends its own.
  if (path.isEmpty()) {
    loading_ = false;
    Q_EMIT projectChanged(path);
    Q_EMIT countsChanged();
    Q_EMIT overlayChanged();
    Q_EMIT loadingChanged(false);
    Q_EMIT playtestStatusChanged();
    Q_EMIT stateChanged();
  }
}

// Tells what kind of folder the path is without opening it or changing any state here, using the
// same rules as opening.
void ProjectContext::inspectFolder(const QString& path, std::function<void(FolderKind)> done) {
  call(
      "check_project_sync", Json{{"projectPath", path.toStdString()}},
      [this, path, done](const Json& status) { classifyFolder(path, status, done); },
      // The core could not look: the folder is taken as a project, as opening does.
      [done](const QString&) { done(FolderKind::Project); });
}

// Cheapest evidence first: YAML or Data makes it a project at once, an unknown engine means the
// path is missing, and only then are the files listed. A folder holding just Game.rvproj2 is a
// project; one holding pictures is not.
void ProjectContext::classifyFolder(const QString& path, const Json& status,
                                    std::function<void(FolderKind)> done) {
  if (boolField(status, "has_yaml") || boolField(status, "has_data")) return done(FolderKind::Project);
  // The engine is "unknown" only for a path that names nothing.
  const QString engine = status.is_object() ? str(status.value("engine_type", Json())) : QString();
  if (engine.isEmpty() || engine == QLatin1String("unknown")) return done(FolderKind::Missing);
  call(
      "list_project_files", Json{{"projectPath", path.toStdString()}, {"subDir", ""}},
      [done](const Json& files) {
        // Leaves at the first match, so done is called once with Project or, after the loop, once
        // with NotAProject.
        for (const auto& name : stringList(files))
          if (isEngineProjectFile(name)) return done(FolderKind::Project);
        done(FolderKind::NotAProject);
      },
      // Not a folder we can read (a file, a device): nothing to open.
      [done](const QString&) { done(FolderKind::NotAProject); });
}

// Explains why a folder was not opened. A folder that is a project needs no explanation, so that
// kind returns without a message.
void ProjectContext::refuseFolder(const QString& path, FolderKind kind) {
  if (kind == FolderKind::Project) return;
  if (kind == FolderKind::NotAProject) {
    toast(ToastType::Error, ui::tr("project.notAProject", {{"path", path}}));
    return;
  }
  // Removal is offered only for a path that stands in the recent list exactly as written and only
  // when there is a way to ask; otherwise a toast has to do.
  if (!preferences::recentProjects().contains(path) || !services_.ask) {
    toast(ToastType::Error, ui::tr("project.missing", {{"path", path}}));
    return;
  }
  Question q;
  q.title = ui::tr("project.missingTitle");
  q.text = ui::tr("project.missing", {{"path", path}});
  q.details = ui::tr("project.removeFromRecentQuestion");
  q.choices = {{Answer::Remove, ui::tr("project.removeFromRecent")},
               {Answer::Cancel, ui::tr("common.cancel")}};
  q.defaultAnswer = Answer::Remove;
  // The answer can come after this object is gone. The stored list can be changed without it; only
  // the signal needs it, hence the guarded pointer.
  QPointer<ProjectContext> self(this);
  services_.ask(q, [self, path](Answer a) {
    if (a != Answer::Remove) return;
    preferences::removeRecentProject(path);
    if (self) Q_EMIT self->recentProjectsChanged();
  });
}

// First step of opening. The lambdas run in reverse order of their definition: the core's answer
// goes to checked, which classifies the folder, then to withStatus, which settles the engine, then
// to proceed, which goes on to unpacking.
void ProjectContext::openStepCheckSync(quint64 epoch) {
  auto withStatus = [this, epoch](Json status) {
    if (!alive(epoch)) return;
    const QString engine = status.is_object() ? str(status.value("engine_type", Json())) : QString();
    auto proceed = [this, epoch, status] {
      if (!alive(epoch)) return;
      Q_EMIT stateChanged();
      openStepUnpack(epoch, status);
    };
    // An engine that is not known yet takes the longer route; proceed runs only after engine_ is
    // set on either branch, so the stateChanged it emits already shows the engine.
    if (engine.isEmpty() || engine == QLatin1String("unknown")) {
      fallbackDetection(epoch, proceed);
    } else {
      engine_ = engine;
      proceed();
    }
  };
  // Kept as a copy because closeProject empties projectPath_ before refuseFolder needs the path
  // for its message.
  const QString path = projectPath_;
  // Only a project enters the recent list; anything else is refused before a
  // view or a sync could write into it.
  auto checked = [this, epoch, path, withStatus](Json status) {
    if (!alive(epoch)) return;
    // Classifying may itself send a request, so the epoch is tested again when the kind arrives.
    classifyFolder(path, status, [this, epoch, path, withStatus, status](FolderKind kind) {
      if (!alive(epoch)) return;
      if (kind != FolderKind::Project) {
        // Closed before the message is shown, so the refused folder is no longer the current
        // project when the user reads it.
        closeProject();
        return refuseFolder(path, kind);
      }
      // A first unpack that fails leaves nothing to come back to: the project
      // enters the recent list once it is unpacked.
      if (!(boolField(status, "has_data") && !boolField(status, "has_yaml")))
        preferences::addRecentProject(path);
      withStatus(status);
    });
  };
  call(
      "check_project_sync", Json{{"projectPath", projectPath_.toStdString()}},
      [checked](const Json& result) { checked(result); },
      [checked](const QString& error) {
        qWarning().noquote() << "check_project_sync failed:" << error;
        checked(
            Json{{"has_yaml", true}, {"has_data", false}, {"rvdata_newer", false}, {"engine_type", "vxace"}});
      });
}

// Narrows the engine down in three requests: the sync check again, the YAML listing, then the text
// of System.yaml. A request that fails along the way settles on "vx", so a live project always
// reaches next with engine_ set.
void ProjectContext::fallbackDetection(quint64 epoch, std::function<void()> next) {
  const std::string root = projectPath_.toStdString();
  auto settle = [this, epoch, next](const QString& engine) {
    if (!alive(epoch)) return;
    engine_ = engine;
    next();
  };
  call(
      "check_project_sync", Json{{"projectPath", root}},
      [this, epoch, root, settle](const Json& again) {
        if (!alive(epoch)) return;
        const QString engine = again.is_object() ? str(again.value("engine_type", Json())) : QString();
        if (!engine.isEmpty() && engine != QLatin1String("unknown")) return settle(engine);
        call(
            "list_yaml_files", Json{{"projectPath", root}},
            [this, epoch, root, settle](const Json& listing) {
              if (!alive(epoch)) return;
              auto files = stringList(listing);
              // Without System.yaml in the listing there is no text to read, and the decision
              // rests on the file names alone.
              if (std::find(files.begin(), files.end(), "System.yaml") == files.end())
                return settle(QString::fromStdString(shell::detectEngineFromYaml(files, std::nullopt)));
              call(
                  "read_project_file", Json{{"projectPath", root}, {"relativePath", "YAML/System.yaml"}},
                  [files, settle](const Json& text) {
                    settle(QString::fromStdString(shell::detectEngineFromYaml(
                        files, text.is_string() ? std::optional(text.get<std::string>()) : std::nullopt)));
                  },
                  [settle](const QString&) { settle(QStringLiteral("vx")); });
            },
            [settle](const QString&) { settle(QStringLiteral("vx")); });
      },
      [settle](const QString&) { settle(QStringLiteral("vx")); });
}

// Chooses between a first unpack, which continues the opening by itself when it ends, and going
// straight to loading.
void ProjectContext::openStepUnpack(quint64 epoch, const Json& status) {
  const bool hasYaml = boolField(status, "has_yaml");
  const bool hasData = boolField(status, "has_data");
  if (hasData && !hasYaml) {
    // First use: unpack the binary data into YAML and scripts.
    setFlags([this] { processing_ = true; });
    const QString text = ui::tr("sync.firstUnpackDescription");
    showOverlay(ui::tr("sync.firstUnpackTitle"), text);
    toast(ToastType::Info, text, 0);
    // Shared, because the timer has to outlive this call and also serves the retries that
    // runFirstUnpack starts.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    runFirstUnpack(epoch, started, {});
    return;
  }
  if (boolField(status, "rvdata_newer")) {
    const Json& file = status.value("newest_data_file", Json());
    // The optional and its text say different things: no value means no outside change, while a
    // value with empty text means a change whose file is not named. Test for the value, not for
    // the text.
    externalChange_ = file.is_string() ? str(file) : QString();
    Q_EMIT stateChanged();
  }
  openStepPlaytestAndLoad(epoch);
}

// Takes the file name out of a converter error: "Failed to read /g/Data/Items.rvdata2: denied"
// gives "Items.rvdata2". The path ends at the first colon followed by a space; other wording gives
// an empty name, which callers take as no file to leave out.
QString failingDataFile(const QString& error) {
  static const QRegularExpression named(QStringLiteral("^Failed to (?:parse|read) (.+?): "));
  const QRegularExpressionMatch m = named.match(error);
  return m.hasMatch() ? m.captured(1).section(QLatin1Char('/'), -1) : QString();
}

// Runs the converter without the files in leaveOut. Each file the user agrees to skip starts
// another run with the list one longer, until a run succeeds or the opening is given up. The timer
// started before the first run, so retries do not add a new minimum wait.
void ProjectContext::runFirstUnpack(quint64 epoch, std::shared_ptr<QElapsedTimer> started,
                                    QStringList leaveOut) {
  auto finish = [this, epoch, started, leaveOut](std::optional<QString> error) {
    afterMinimum(*started, timings_.firstUnpackMinimum, [this, epoch, started, error, leaveOut] {
      if (!alive(epoch)) return;
      if (error) {
        toast(ToastType::Error, ui::tr("app.unpackFailed", {{"error", describeConversionError(*error)}}));
        // A file that cannot be read: the user may open the rest without it.
        const QString file = failingDataFile(*error);
        // A file that is named again although it was left out cannot be helped by another round;
        // stopping here keeps the same question from coming back without end.
        if (file.isEmpty() || leaveOut.contains(file) || !services_.ask) return abandonFailedOpen(epoch);
        QStringList without = leaveOut;
        without << file;
        Question q;
        q.title = ui::tr("partialOpen.title");
        q.text = ui::tr("partialOpen.question", {{"file", file}});
        q.details = describeConversionError(*error) + QLatin1Char('\n') +
                    ui::tr("partialOpen.details", {{"files", without.join(QStringLiteral(", "))}});
        q.choices = {{Answer::OpenReadable, ui::tr("partialOpen.open")},
                     {Answer::Cancel, ui::tr("common.cancel")}};
        q.defaultAnswer = Answer::Cancel;
        // While the question is open, processing_ and the overlay stay on, so no sync, save or
        // playtest starts on a half-opened project. A retry goes on under the same state.
        services_.ask(q, [this, epoch, started, without](Answer a) {
          if (!alive(epoch)) return;
          if (a != Answer::OpenReadable) return abandonFailedOpen(epoch);
          runFirstUnpack(epoch, started, without);
        });
        return;
      }
      // Only now does YAML exist to come back to, which is what openStepCheckSync waited for
      // before listing the project.
      preferences::addRecentProject(projectPath_);
      Q_EMIT recentProjectsChanged();
      // An opening that left files out is reported in the error style with their names, so it does
      // not pass for a complete one.
      if (leaveOut.isEmpty())
        toast(ToastType::Success, ui::tr("app.unpackedSuccess"));
      else
        toast(ToastType::Error,
              ui::tr("partialOpen.opened", {{"files", leaveOut.join(QStringLiteral(", "))}}));
      hideOverlay();
      setFlags([this] { processing_ = false; });
      openStepPlaytestAndLoad(epoch);
    });
  };
  Json args{{"action", "unpack"}, {"projectPath", projectPath_.toStdString()}, {"database", nullptr}};
  // The names travel as one string with a line break between them, such as "Items.rvdata2" and
  // "Map003.rvdata2" on two lines. The key is added only when there is something to leave out.
  if (!leaveOut.isEmpty()) args["leaveOut"] = leaveOut.join(QLatin1Char('\n')).toStdString();
  call(
      "run_converter", std::move(args), [finish](const Json&) { finish(std::nullopt); },
      [finish](const QString& error) { finish(error); });
}

void ProjectContext::abandonFailedOpen(quint64 epoch) {
  if (!alive(epoch)) return;
  // The converter replaced nothing and removed the folders it made, so the
  // project is still one without YAML: opening it again unpacks again. Showing
  // it now would show nothing that is true, so the Welcome view comes back.
  closeProject();
}

// The playtest check runs beside the load and is not waited for; its answer reports itself through
// its own signals.
void ProjectContext::openStepPlaytestAndLoad(quint64 epoch) {
  if (!alive(epoch)) return;
  recheckPlaytestStatus();
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  loadProjectData(epoch, [this, epoch, started] {
    if (!alive(epoch)) return;
    finishLoading(epoch, *started);
  });
}

// The timer can be passed by reference because afterMinimum reads it before returning and the
// delayed lambda does not capture it.
void ProjectContext::finishLoading(quint64 epoch, const QElapsedTimer& started) {
  afterMinimum(started, timings_.loadMinimum, [this, epoch] {
    if (!alive(epoch)) return;
    loading_ = false;
    Q_EMIT loadingChanged(false);
    Q_EMIT stateChanged();
  });
}

// Uses the current epoch, so it can be called again at any time for the open project. A failed
// check puts the status back to its default rather than keeping an old answer.
void ProjectContext::recheckPlaytestStatus() {
  if (projectPath_.isEmpty()) return;
  const quint64 epoch = epoch_;
  call(
      "check_playtest_status", Json{{"projectPath", projectPath_.toStdString()}},
      [this, epoch](const Json& r) {
        if (!alive(epoch)) return;
        // Filled from scratch, so a field missing from the answer ends up empty instead of keeping
        // its former value.
        PlaytestStatus s;
        s.available = boolField(r, "available");
        if (r.is_object()) {
          s.runnerName = str(r.value("runner_name", Json()));
          s.runnerType = str(r.value("runner_type", Json()));
        }
        playtest_ = s;
        Q_EMIT playtestStatusChanged();
        Q_EMIT stateChanged();
      },
      [this, epoch](const QString& error) {
        if (!alive(epoch)) return;
        qWarning().noquote() << "check_playtest_status failed:" << error;
        playtest_ = PlaytestStatus{};
        Q_EMIT playtestStatusChanged();
        Q_EMIT stateChanged();
      });
}

// ---------------------------------------------------------------- project data

void ProjectContext::reloadProjectData() {
  // Runs under the current epoch and leaves loading_ untouched, so the lists and counts are
  // renewed without the project appearing to open again.
  if (projectPath_.isEmpty()) return;
  loadProjectData(epoch_, [] {});
}

// Starts independent requests and lets a counter find the last answer, whatever order they arrive
// in. Only then are the counts merged and announced and done called, so the sidebar changes once
// and not per file.
void ProjectContext::loadProjectData(quint64 epoch, std::function<void()> done) {
  const std::string root = projectPath_.toStdString();
  // Counts gathered by this load; they replace the old ones at the end.
  struct Load {
    shell::SectionCounts counts;
    // Answers still due. It must be raised before a request is sent and lowered once by its
    // answer, or finish would run too early or not at all.
    int pending = 0;
    std::function<void()> finish;
  };
  auto load = std::make_shared<Load>();
  load->finish = [this, epoch, load, done] {
    if (!alive(epoch)) return;
    counts_ = shell::mergeCounts(counts_, load->counts);
    Q_EMIT countsChanged();
    Q_EMIT stateChanged();
    done();
  };
  // Both the success and the failure path of a request have to end here; a failure only means its
  // count is absent, not that the load stops.
  auto step = [load] {
    if (--load->pending == 0) load->finish();
  };

  // Icon set, script list and listing are asked for in this order; the counts
  // of the listed files follow the listing.
  load->pending = 3;
  call(
      "read_file_base64", Json{{"projectPath", root}, {"relativePath", "Graphics/System/IconSet.png"}},
      [this, epoch, step](const Json& r) {
        // An answer for a project that was closed still counts as arrived but must not overwrite
        // the members of the new one.
        if (alive(epoch)) iconSet_ = str(r);
        step();
      },
      [this, epoch, step](const QString&) {
        if (alive(epoch)) iconSet_.clear();
        step();
      });
  call(
      "list_script_files", Json{{"projectPath", root}},
      [this, epoch, load, step](const Json& r) {
        if (alive(epoch)) {
          scriptList_ = r.is_array() ? r : Json::array();
          load->counts["Scripts"] = shell::nonEmptyScripts(scriptList_);
        }
        step();
      },
      [this, epoch, step](const QString& error) {
        qWarning().noquote() << "list_script_files failed:" << error;
        if (alive(epoch)) scriptList_ = Json::array();
        step();
      });
  call(
      "list_yaml_files", Json{{"projectPath", root}},
      [this, epoch, root, load, step](const Json& r) {
        // For a project no longer open the step is still taken, but no further reads are started.
        if (!alive(epoch)) return step();
        const auto files = stringList(r);
        const auto maps = shell::mapFilesFrom(files);
        mapFiles_.clear();
        for (const auto& m : maps) mapFiles_.push_back(QString::fromStdString(m));
        load->counts["Maps"] = static_cast<int>(maps.size());
        // Captures by reference, which is fine only because it is used before this callback
        // returns; the read callbacks below copy what they need.
        auto listed = [&](const std::string& name) {
          return std::find(files.begin(), files.end(), name) != files.end();
        };

        // Adds one more answer to wait for and reads one list file. If the icon and script answers
        // are in and only CommonEvents and System are listed, pending goes from 1 to 3, drops to 2
        // at the end of this callback, and reaches 0 after both reads.
        auto countList = [this, root, load, step](const std::string& section) {
          ++load->pending;
          call(
              "read_project_file", Json{{"projectPath", root}, {"relativePath", "YAML/" + section + ".yaml"}},
              [load, section, step](const Json& text) {
                if (text.is_string()) {
                  // A file that cannot be counted is logged and its entry left out, which is
                  // different from a count of zero.
                  auto n = shell::listEntryCount(text.get<std::string>());
                  if (n)
                    load->counts[section] = *n;
                  else
                    qWarning().noquote() << "cannot count" << QString::fromStdString(section) << ":"
                                         << QString::fromStdString(n.error());
                }
                step();
              },
              [step](const QString&) { step(); });
        };
        for (auto id : shell::databaseSections()) {
          const std::string section(id);
          if (listed(section + ".yaml")) countList(section);
        }
        if (listed("CommonEvents.yaml")) countList("CommonEvents");
        // One file supplies three counts: 12 switches and 5 variables are stored as 12, 5 and a
        // joint 17 under SwitchesVariables.
        if (listed("System.yaml")) {
          ++load->pending;
          call(
              "read_project_file", Json{{"projectPath", root}, {"relativePath", "YAML/System.yaml"}},
              [load, step](const Json& text) {
                if (text.is_string()) {
                  auto sv = shell::countSwitchesAndVariables(text.get<std::string>());
                  if (sv) {
                    load->counts["Switches"] = sv->switches;
                    load->counts["Variables"] = sv->variables;
                    load->counts["SwitchesVariables"] = sv->switches + sv->variables;
                  }
                }
                step();
              },
              [step](const QString&) { step(); });
        }
        // The listing's own step comes last, after pending was raised for the reads it started;
        // taken earlier, it could bring the counter to zero while those reads are still out.
        step();
      },
      [this, epoch, step](const QString& error) {
        qWarning().noquote() << "list_yaml_files failed:" << error;
        if (alive(epoch)) mapFiles_.clear();
        step();
      });
}

// Recounts from the documents held in the model, so unsaved names are included. A document that is
// not held, or cannot be counted, leaves its former numbers in place.
void ProjectContext::recountNames(const QStringList& files) {
  // A rename from a picker (or its undo) changes how many switches, variables
  // and common events have names: the sidebar follows the model's documents.
  bool changed = false;
  if (files.contains(QLatin1String(model::kSystemFile)))
    if (const yaml::YamlDocument* doc = model_->find(model::kSystemFile))
      if (auto sv = shell::countSwitchesAndVariables(*doc)) {
        counts_["Switches"] = sv->switches;
        counts_["Variables"] = sv->variables;
        counts_["SwitchesVariables"] = sv->switches + sv->variables;
        changed = true;
      }
  if (files.contains(QLatin1String(model::kCommonEventsFile)))
    if (const yaml::YamlDocument* doc = model_->find(model::kCommonEventsFile))
      if (auto n = shell::listEntryCount(*doc)) {
        counts_["CommonEvents"] = *n;
        changed = true;
      }
  // Edits to other files arrive here as well; without a recount no signal is sent.
  if (!changed) return;
  Q_EMIT countsChanged();
  Q_EMIT stateChanged();
}

// ---------------------------------------------------------------- dirty, save

void ProjectContext::setDirty(bool dirty) {
  // Views may report the same state repeatedly; only a real change is announced.
  if (dirty_ == dirty) return;
  dirty_ = dirty;
  Q_EMIT stateChanged();
}

// The result says whether there was a step to undo, not whether it worked: a step that fails is
// logged and still gives true.
bool ProjectContext::undo() {
  if (!model_->canUndo()) return false;
  if (auto s = model_->undo(); !s)
    qWarning().noquote() << "undo failed:" << QString::fromStdString(s.error());
  return true;
}

// Follows the same rule as undo: false only when nothing was there to redo.
bool ProjectContext::redo() {
  if (!model_->canRedo()) return false;
  if (auto s = model_->redo(); !s)
    qWarning().noquote() << "redo failed:" << QString::fromStdString(s.error());
  return true;
}

// Asks the active view to write what it holds itself. With no handler set there is nothing of that
// kind, and done runs at once without an error. An error with empty text is still an error: the
// view has shown its own message.
void ProjectContext::saveActiveView(quint64 epoch, std::function<void(std::optional<QString>)> done) {
  if (saveHandler_) {
    saveHandler_([this, epoch, done](std::optional<QString> error) {
      if (alive(epoch)) done(std::move(error));
    });
    return;
  }
  done(std::nullopt);
}

// Clearing first keeps names from an earlier save out of the next success message.
void ProjectContext::beginCollectingWrites() {
  written_.clear();
  collectingWrites_ = true;
}

// Lets files written without the model appear in the success message too; outside a save the name
// is ignored.
void ProjectContext::noteFileWritten(const QString& relativePath) {
  if (collectingWrites_) written_ << relativePath;
}

// Writes of "YAML/Items.yaml" twice and "Scripts/012_Main.rb" once give "Items.yaml, 012_Main.rb",
// in the order they were written.
QString ProjectContext::savedFilesText() const {
  // The names the user knows the files by ("012_Main.rb", "mkxp.json"), once each.
  QStringList names;
  for (const QString& file : written_) {
    const QString name = file.section(QLatin1Char('/'), -1);
    if (!name.isEmpty() && !names.contains(name)) names << name;
  }
  // When no write was noted the message falls back on the section, so section "Items" gives
  // "Items.yaml".
  if (names.isEmpty()) return section_ + QStringLiteral(".yaml");
  return names.join(QStringLiteral(", "));
}

// Two separate sources: dirty_ stands for edits a view keeps to itself, the model for edits in its
// documents. Either one is enough, but only with a project open.
bool ProjectContext::hasUnsavedEdits() const {
  return hasProject() && (dirty_ || model_->anyModified());
}

// The save command: shows the busy state for a short pause, then hands over to saveAll, which
// reports the outcome.
void ProjectContext::save() {
  if (projectPath_.isEmpty() || !hasUnsavedEdits() || processing_ || saving_ || switching_) return;
  const quint64 epoch = epoch_;
  setFlags([this] { processing_ = saving_ = true; });
  afterPause(timings_.busyPause, [this, epoch] {
    if (!alive(epoch)) return;
    // The flags have to come down before saveAll, which turns away a call made while they are set.
    setFlags([this] { processing_ = saving_ = false; });
    saveAll([](bool) {});
  });
}

// Saves the view's edits and the modified documents, shows the outcome as a toast and passes it to
// done. With nothing unsaved done gets true without a message; while another operation runs it
// gets false.
void ProjectContext::saveAll(std::function<void(bool ok)> done) {
  if (!hasUnsavedEdits()) return done(true);
  if (processing_ || saving_ || switching_) {
    // Another operation holds the files: saving now could interleave with it.
    toast(ToastType::Error, ui::tr("unsaved.busy"));
    return done(false);
  }
  const quint64 epoch = epoch_;
  setFlags([this] { processing_ = saving_ = true; });
  beginCollectingWrites();
  writeAll(epoch, [this, epoch, done](std::optional<QString> error) {
    if (!alive(epoch)) return done(false);
    collectingWrites_ = false;
    if (error) {
      // An empty text means the view showed its own message; the window still
      // has to say that nothing was saved.
      toast(ToastType::Error,
            ui::tr("app.saveFailed", {{"error", error->isEmpty() ? ui::tr("unsaved.notWritten") : *error}}));
    } else {
      toast(ToastType::Success, ui::tr("app.savedChanges", {{"file", savedFilesText()}}));
    }
    setFlags([this] { processing_ = saving_ = false; });
    // Called after the flags are cleared, because done may start the next operation. A playtest
    // launched from it sets processing_ again, and clearing the flags later would undo that.
    done(!error);
  });
}

void ProjectContext::writeAll(quint64 epoch, std::function<void(std::optional<QString> error)> done) {
  // What the view holds outside the model first (its save also puts pending
  // strokes into the model), then every document still modified, one after
  // another; each file once, so a write that leaves a file modified cannot
  // loop. The step holds itself only through the write under way, so nothing
  // outlives the chain.
  auto saveDocuments = std::make_shared<std::function<void()>>();
  // Files already attempted in this run. If A fails and stays modified, its second insert reports
  // it as known and the loop moves on to B.
  auto tried = std::make_shared<std::set<std::string>>();
  auto firstError = std::make_shared<std::optional<QString>>();
  *saveDocuments = [this, epoch, done, tried, firstError,
                    weak = std::weak_ptr<std::function<void()>>(saveDocuments)] {
    // Empty text marks a failure without words of its own; an absent error would tell the caller
    // that everything was saved.
    if (!alive(epoch)) return done(QString());
    std::string next;
    for (const std::string& file : model_->modifiedFiles())
      if (tried->insert(file).second) {
        next = file;
        break;
      }
    if (next.empty()) {
      // One failure, the view's included, keeps dirty_ as it is, so the project goes on counting
      // as unsaved.
      if (!*firstError) dirty_ = false;
      Q_EMIT stateChanged();
      return done(*firstError);
    }
    // A file that fails is reported; the others are still written.
    model_->save(next, [firstError, step = weak.lock(), done](std::optional<QString> error) {
      // Only the first error is reported, as later ones would replace the message the user most
      // likely needs.
      if (error && !*firstError) *firstError = error;
      if (!step) return done(*firstError);
      (*step)();
    });
  };
  if (!saveHandler_) return (*saveDocuments)();
  saveActiveView(epoch, [done, saveDocuments, firstError](std::optional<QString> error) {
    // The view's error is stored, not acted on: the documents are still written, and done receives
    // the error at the end.
    if (error) *firstError = error;
    (*saveDocuments)();
  });
}

// ---------------------------------------------------------------- sections

void ProjectContext::selectSection(const QString& id) {
  // Choosing the current section again does nothing, and while a view is still saving a second
  // switch is ignored.
  if (id == section_ || switching_) return;
  // Edits stay in the model, unsaved, across the switch: nothing is written.
  // The view puts what it holds into the model first.
  if (commitHandler_) commitHandler_();
  if (!dirty_) {
    applySection(id);
    return;
  }
  // A view whose edits cannot live in the model (the runner settings) saves
  // them before it goes, as it always did.
  const quint64 epoch = epoch_;
  const QString leaving = section_;
  // Until the view has answered, this turns away further switches as well as save and saveAll, so
  // the view is not asked to save twice at once.
  switching_ = true;
  saveActiveView(epoch, [this, epoch, id, leaving](std::optional<QString> error) {
    switching_ = false;
    if (!alive(epoch)) return;
    if (error) {
      // Switching anyway would throw the edits away: stay, keep them, and say why.
      qWarning().noquote() << "automatic save of" << leaving << "failed:" << *error;
      reportSaveError(*error);
      return;
    }
    toast(ToastType::Success, ui::tr("app.autoSaved", {{"file", leaving}}));
    applySection(id);
  });
}

// The handlers and dirty_ belong to the view being left. They are cleared before sectionChanged,
// so a view that sets its own handlers in answer to the signal keeps them.
void ProjectContext::applySection(const QString& id) {
  saveHandler_ = nullptr;
  commitHandler_ = nullptr;
  dirty_ = false;
  section_ = id;
  Q_EMIT sectionChanged(id);
  Q_EMIT stateChanged();
}

// Only stores the target and emits nothing; an empty value clears it.
void ProjectContext::setMapTarget(std::optional<MapTarget> target) {
  mapTarget_ = std::move(target);
}
void ProjectContext::setCommonEventTarget(std::optional<int> id) {
  commonEventTarget_ = id;
}

// ---------------------------------------------------------------- syncs

void ProjectContext::syncToRpgMaker() {
  // Packing writes to Data, so it does not start beside another operation.
  if (projectPath_.isEmpty() || processing_ || syncingTo_) return;
  // The engine's editor changed the data since our last sync (shown, or seen
  // and dismissed): packing now writes over that work, so the user decides.
  const std::optional<QString> changed = externalChange_ ? externalChange_ : dismissedChange_;
  if (!changed) return runSyncToRpgMaker();
  // Without a way to ask, the sync is refused rather than overwriting the outside change unasked.
  if (!services_.ask) {
    qWarning().noquote() << "sync refused: no way to ask before overwriting" << *changed;
    return;
  }
  Question q;
  q.title = ui::tr("sync.overwriteTitle");
  // A change whose file is not named is described in general words, since its text is empty.
  q.text = ui::tr("sync.overwriteQuestion",
                  {{"file", changed->isEmpty() ? ui::tr("sync.binaryDataFiles") : *changed}});
  q.details = ui::tr("sync.overwriteDetails", {{"path", projectPath_ + QStringLiteral("/Data")}});
  q.choices = {{Answer::Overwrite, ui::tr("sync.overwriteButton")},
               {Answer::Cancel, ui::tr("common.cancel")}};
  q.defaultAnswer = Answer::Cancel;
  const quint64 epoch = epoch_;
  services_.ask(q, [this, epoch](Answer a) {
    if (!alive(epoch)) return;
    if (a == Answer::Overwrite) {
      // Time passed while the question was open, so the flags are tested again before the pack
      // begins.
      if (!processing_ && !syncingTo_) runSyncToRpgMaker();
      return;
    }
    // Kept: the banner comes back so Unpack Changes can take the change in.
    if (!externalChange_ && dismissedChange_) {
      externalChange_ = dismissedChange_;
      Q_EMIT stateChanged();
    }
  });
}

// Packs YAML into Data in fixed order: busy state, short pause, save of unsaved edits, converter,
// minimum display time, finish. The save comes first because the converter works on the project's
// files and not on the model.
void ProjectContext::runSyncToRpgMaker() {
  const quint64 epoch = epoch_;
  setFlags([this] { processing_ = syncingTo_ = true; });
  showOverlay(ui::tr("app.syncingToTitle"), ui::tr("app.syncingToDescription"));
  toast(ToastType::Info, ui::tr("app.exporting"), 0);
  // The common end of each outcome, whether the save failed, the pack failed or it worked, so the
  // overlay and flags are taken back in one place.
  auto finish = [this, epoch](std::optional<QString> error, QString message) {
    if (!alive(epoch)) return;
    if (error) {
      toast(ToastType::Error, ui::tr("app.exportFailed", {{"error", *error}}));
    } else {
      // The outside change is settled once the pack succeeded, so the next sync does not ask
      // again. After a failure both values stay and the question returns.
      externalChange_.reset();
      dismissedChange_.reset();
      // The core says "Successfully packed …" in English; the toast says it
      // was a success already, and says what was packed in the user's language.
      QString result = describeConversionResult(message);
      // Applies to messages describeConversionResult did not recognise. The prefix is 13
      // characters long with its space, so "Successfully packed 3 maps" becomes "Packed 3 maps";
      // the size test makes sure a first letter is left to raise.
      if (result.startsWith(QLatin1String("Successfully ")) && result.size() > 13) {
        result.remove(0, 13);
        result[0] = result[0].toUpper();
      }
      toast(ToastType::Success, ui::tr("app.exportSuccess", {{"res", result}}));
    }
    hideOverlay();
    setFlags([this] { processing_ = syncingTo_ = false; });
  };
  afterPause(timings_.busyPause, [this, epoch, finish] {
    if (!alive(epoch)) return;
    auto pack = [this, epoch, finish] {
      auto started = std::make_shared<QElapsedTimer>();
      started->start();
      auto done = [this, started, finish](std::optional<QString> error, QString message) {
        afterMinimum(*started, timings_.syncMinimum, [finish, error, message] { finish(error, message); });
      };
      call(
          "run_converter",
          Json{{"action", "pack"}, {"projectPath", projectPath_.toStdString()}, {"database", nullptr}},
          [done](const Json& r) { done(std::nullopt, str(r)); }, [done](const QString& e) { done(e, {}); });
    };
    if (!hasUnsavedEdits()) return pack();
    beginCollectingWrites();
    writeAll(epoch, [this, pack, finish](std::optional<QString> error) {
      collectingWrites_ = false;
      // A failed save ends the sync before the converter runs, so Data is not rebuilt from files
      // that lack some of the edits.
      if (error) return finish(error, {});
      pack();
    });
  });
}

// The opposite direction: unpacks Data into YAML, then brings the open documents up to date with
// it. Unsaved edits are not written first; they stay in the model and are compared file by file
// afterwards.
void ProjectContext::unpackChanges() {
  if (projectPath_.isEmpty() || processing_ || syncingFrom_) return;
  const quint64 epoch = epoch_;
  // A stroke under way joins the model, which keeps every unsaved edit through the unpack.
  if (commitHandler_) commitHandler_();
  setFlags([this] { processing_ = syncingFrom_ = true; });
  showOverlay(ui::tr("app.syncingFromTitle"), ui::tr("app.syncingFromDescription"));
  toast(ToastType::Info, ui::tr("app.unpacking"), 0);
  afterPause(timings_.busyPause, [this, epoch] {
    if (!alive(epoch)) return;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto done = [this, epoch, started](std::optional<QString> error, QString message) {
      afterMinimum(*started, timings_.syncMinimum, [this, epoch, error, message] {
        if (!alive(epoch)) return;
        auto end = [this] {
          hideOverlay();
          setFlags([this] { processing_ = syncingFrom_ = false; });
        };
        if (error) {
          toast(ToastType::Error, ui::tr("app.unpackFailed", {{"error", describeConversionError(*error)}}));
          return end();
        }
        externalChange_.reset();
        dismissedChange_.reset();
        toast(ToastType::Success,
              ui::tr("app.unpackChangesSuccess", {{"res", describeConversionResult(message)}}));
        // The busy state ends before the files are compared, so questions about conflicts do not
        // appear under the overlay.
        end();
        // Only the files the unpack changed are read again; where such a file
        // also holds edits here, the user picks.
        takeInChangedFiles(epoch, [this, epoch] {
          if (!alive(epoch)) return;
          loadProjectData(epoch, [this] {
            // As in applySection, the handler goes before the signal. The section id is unchanged;
            // the signal is repeated because the data beneath it is new.
            saveHandler_ = nullptr;
            Q_EMIT sectionChanged(section_);
            Q_EMIT stateChanged();
          });
        });
      });
    };
    call(
        "run_converter",
        Json{{"action", "unpack"}, {"projectPath", projectPath_.toStdString()}, {"database", nullptr}},
        [done](const Json& r) { done(std::nullopt, str(r)); }, [done](const QString& e) { done(e, {}); });
  });
}

// Goes through the open files one at a time, the next starting only after the current one is read
// and any question answered, so there is never more than one question on screen. As in writeAll,
// the step refers to itself weakly and is kept alive by the pending callback.
void ProjectContext::takeInChangedFiles(quint64 epoch, std::function<void()> done) {
  auto files = std::make_shared<std::vector<std::string>>(model_->openFiles());
  auto next = std::make_shared<std::function<void(size_t)>>();
  *next = [this, epoch, files, done, weak = std::weak_ptr<std::function<void(size_t)>>(next)](size_t i) {
    if (!alive(epoch)) return;
    if (i >= files->size()) return done();
    const std::string file = (*files)[i];
    auto step = weak.lock();
    if (!step) return done();
    model_->readText(file, [this, epoch, file, i, step](Result<std::string> text) {
      if (!alive(epoch)) return;
      // Gone or unreadable now: what is held stays; a later save writes it.
      if (!text || ProjectModel::digest(*text) == model_->savedDigest(file)) return (*step)(i + 1);
      // No edits to lose here, so the text on disk replaces the document without asking.
      if (!model_->modified(file)) {
        if (Status s = model_->reload(file, std::move(*text)); !s)
          qWarning().noquote() << "could not read" << QString::fromStdString(file)
                               << "again:" << QString::fromStdString(s.error());
        return (*step)(i + 1);
      }
      if (!services_.ask) return (*step)(i + 1);  // nobody to ask: nothing is lost
      Question q;
      const QString name = QString::fromStdString(file).section(QLatin1Char('/'), -1);
      q.title = ui::tr("unpackConflict.title");
      q.text = ui::tr("unpackConflict.question", {{"file", name}});
      q.details = ui::tr("unpackConflict.details");
      q.choices = {{Answer::KeepMine, ui::tr("unpackConflict.keepMine")},
                   {Answer::TakeTheirs, ui::tr("unpackConflict.takeTheirs")}};
      q.defaultAnswer = Answer::KeepMine;
      // Held by pointer so the answer can move the text out; a string captured by value would be
      // constant inside that lambda.
      auto theirs = std::make_shared<std::string>(std::move(*text));
      services_.ask(q, [this, epoch, file, i, step, theirs](Answer a) {
        if (!alive(epoch)) return;
        // Closing the question keeps the edits: nothing is lost without a choice.
        if (a == Answer::TakeTheirs) {
          if (Status s = model_->reload(file, std::move(*theirs)); !s)
            toast(ToastType::Error, QString::fromStdString(s.error()));
        }
        (*step)(i + 1);
      });
    });
  };
  (*next)(0);
}

// Throws away the unsaved edits of one file after asking. The file argument is the model's key,
// label the name shown to the user. Without edits in that file or a way to ask, nothing happens.
void ProjectContext::revertFile(const std::string& file, const QString& label) {
  if (projectPath_.isEmpty() || !model_->modified(file) || !services_.ask) return;
  Question q;
  q.title = ui::tr("revertFile.title");
  q.text = ui::tr("revertFile.question", {{"file", label}});
  q.details = ui::tr("revertFile.details");
  q.choices = {{Answer::Revert, ui::tr("revertFile.revert")}, {Answer::Cancel, ui::tr("common.cancel")}};
  q.defaultAnswer = Answer::Cancel;
  const quint64 epoch = epoch_;
  services_.ask(q, [this, epoch, file, label](Answer a) {
    if (!alive(epoch) || a != Answer::Revert) return;
    model_->revert(file, [this, epoch, label](std::optional<QString> error) {
      if (!alive(epoch)) return;
      if (error)
        toast(ToastType::Error, ui::tr("revertFile.failed", {{"file", label}, {"error", *error}}));
      else
        toast(ToastType::Success, ui::tr("revertFile.done", {{"file", label}}));
    });
  });
}

void ProjectContext::dismissExternalChange() {
  if (!externalChange_) return;
  // Dismissed is not unpacked: the engine's change is still only in Data.
  dismissedChange_ = externalChange_;
  // The change leaves the display but stays in dismissedChange_, so the next syncToRpgMaker still
  // asks before overwriting it.
  externalChange_.reset();
  Q_EMIT stateChanged();
  if (projectPath_.isEmpty()) return;
  // The state here has already changed, so a failed request is only logged and the change stays
  // dismissed in this run.
  call(
      "dismiss_project_sync", Json{{"projectPath", projectPath_.toStdString()}}, [](const Json&) {},
      [](const QString& error) { qWarning().noquote() << "dismiss_project_sync failed:" << error; });
}

// Looks for outside changes whenever the user comes back to the window. While the project is
// loading it stays out, since opening makes the same check itself.
void ProjectContext::windowFocused() {
  if (projectPath_.isEmpty() || loading_) return;
  const quint64 epoch = epoch_;
  call(
      "check_project_sync", Json{{"projectPath", projectPath_.toStdString()}},
      [this, epoch](const Json& status) {
        // An answer without newer data leaves the state alone; it does not take back a change
        // already shown. A failed check is passed over in silence, as the next focus asks again.
        if (!alive(epoch) || !boolField(status, "rvdata_newer")) return;
        const Json& file = status.value("newest_data_file", Json());
        externalChange_ = file.is_string() ? str(file) : QString();
        Q_EMIT stateChanged();
      },
      [](const QString&) {});
}

// ---------------------------------------------------------------- playtest, folder

void ProjectContext::playtest() {
  // A running operation blocks the launch, so the game does not start on files that are being
  // written.
  if (projectPath_.isEmpty() || processing_) return;
  const quint64 epoch = epoch_;
  // Shared by the direct and the saving route. It sets processing_ itself and clears it on either
  // answer, so it must be started with the flags already down.
  auto launch = [this, epoch] {
    if (!alive(epoch)) return;
    setFlags([this] { processing_ = true; });
    toast(ToastType::Info, ui::tr("app.launchingPlaytest"));
    call(
        "run_playtest", Json{{"projectPath", projectPath_.toStdString()}},
        [this, epoch](const Json& r) {
          if (!alive(epoch)) return;
          toast(ToastType::Success, str(r));
          setFlags([this] { processing_ = false; });
        },
        [this, epoch](const QString& error) {
          if (!alive(epoch)) return;
          toast(ToastType::Error, ui::tr("app.playtestError", {{"error", error}}));
          setFlags([this] { processing_ = false; });
        });
  };
  if (!hasUnsavedEdits()) return launch();
  // Unsaved edits are saved first: every modified file.
  setFlags([this] { processing_ = saving_ = true; });
  afterPause(timings_.busyPause, [this, epoch, launch] {
    if (!alive(epoch)) return;
    // Cleared for the same reason as in save: saveAll would otherwise refuse as busy.
    setFlags([this] { processing_ = saving_ = false; });
    // As Save does: report the outcome, then launch with what is on disk.
    saveAll([launch](bool) { launch(); });
  });
}

// Tries three ways in turn: the core, then the openPath service, then revealPath. Either service
// may be unset and is tested before use. The user sees an error, the core's own, only when all of
// them fail.
void ProjectContext::openProjectFolder() {
  if (projectPath_.isEmpty()) return;
  const QString path = projectPath_;
  call(
      "open_project_folder", Json{{"projectPath", path.toStdString()}}, [](const Json&) {},
      [this, path](const QString& error) {
        qWarning().noquote() << "open_project_folder failed:" << error;
        if (services_.openPath && services_.openPath(path)) return;
        if (services_.revealPath && services_.revealPath(path)) return;
        qWarning().noquote() << "could not show the project folder" << path;
        toast(ToastType::Error, ui::tr("app.openFolderFailed", {{"error", error}}));
      });
}

}  // namespace tavrel::ui

namespace tavrel::ui {

// ---------------------------------------------------------------- global search

void ProjectContext::openSearch(const QString& filter) {
  // Can be called while the search is already open; the new filter then replaces the old one.
  if (projectPath_.isEmpty()) return;
  searchOpen_ = true;
  searchFilter_ = filter;
  Q_EMIT searchStateChanged();
}

void ProjectContext::toggleSearch() {
  if (searchOpen_) return closeSearch();
  openSearch(QString());
}

void ProjectContext::closeSearch() {
  // Closing twice sends one signal, as the second call finds nothing left to change.
  if (!searchOpen_ && searchFilter_.isEmpty()) return;
  searchOpen_ = false;
  searchFilter_.clear();
  Q_EMIT searchStateChanged();
}

// The target is stored before the section changes, so a view that reacts to sectionChanged finds
// it in place.
void ProjectContext::chooseMapResult(const MapTarget& target) {
  closeSearch();
  mapTarget_ = target;
  selectSection(QStringLiteral("Maps"));
}

// Unlike the two result choosers for maps and common events, this leaves the search as it is.
void ProjectContext::chooseEntry(const QString& section, int64_t id, const std::string& field, int64_t line) {
  entryTarget_ = EntryTarget{section, id, field, line};
  // The section's view takes the target as it loads.
  selectSection(section);
}

// Lets a view correct its own number in the sidebar. A count of 0 or less removes the entry; the
// signal is sent only when something changed, so setting 5 over 5, or 0 where no entry exists, is
// silent.
void ProjectContext::setSectionCount(const QString& id, int count) {
  const std::string key = id.toStdString();
  auto it = counts_.find(key);
  // Nothing to count is no count at all, as for the project data.
  if (count <= 0) {
    if (it == counts_.end()) return;
    counts_.erase(it);
  } else {
    if (it != counts_.end() && it->second == count) return;
    counts_[key] = count;
  }
  Q_EMIT countsChanged();
}

// Works like chooseMapResult: the search closes first, and the id is in place before the section
// changes.
void ProjectContext::chooseCommonEventResult(int id) {
  closeSearch();
  commonEventTarget_ = id;
  selectSection(QStringLiteral("CommonEvents"));
}

}  // namespace tavrel::ui
