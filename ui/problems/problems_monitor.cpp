/*
 * Keeps a project's list of problems current by re-running its checks in the background once edits
 * and file writes settle. A run passes from refresh through fetchYaml, fetchScripts, fetched and
 * listFolders to finish, each stage starting when the answers of the one before are in. Parsing
 * and checking happen on pool threads, while the members are touched on the UI thread. Parsed
 * files and script texts outlive a run, so the next one rereads what is stale or not yet held. The
 * run number ties the stages together: an answer carrying an older number is dropped.
 */
#include "ui/problems/problems_monitor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

#include "model/checks/project_checks.h"
#include "model/checks/project_uses.h"
#include "model/document_layout.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

namespace checks = model::checks;

namespace {

// Each further change restarts this wait, so a burst of edits leads to one run, 700 ms after the
// last of them.
constexpr int kSettleMs = 700;

// Runs `work` on a pool thread and `then` with its answer on the UI thread,
// unless `owner` is gone by then.
template <class Work, class Then>
void offThread(QObject* owner, Work work, Then then) {
  // The guard is tested on the UI thread just before `then` runs. `work` gets no such test, so it
  // must own or share all it reads and never touch the owner.
  QPointer<QObject> guard(owner);
  QThreadPool::globalInstance()->start([guard, work = std::move(work), then = std::move(then)]() mutable {
    auto answer = work();
    // The application object outlives every window: the answer is handed
    // over there, and dropped when the monitor went meanwhile.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, then = std::move(then), answer = std::move(answer)]() mutable {
          if (guard) then(std::move(answer));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace

ProblemsMonitor::ProblemsMonitor(ProjectContext* project, ProjectModel* model)
    : QObject(project), project_(project), model_(model) {
  setObjectName(QStringLiteral("problemsMonitor"));
  debounce_.setSingleShot(true);
  debounce_.setInterval(kSettleMs);
  connect(&debounce_, &QTimer::timeout, this, [this] { refresh(); });
  connect(project_, &ProjectContext::projectChanged, this, [this] { reset(); });
  connect(project_, &ProjectContext::loadingChanged, this, [this](bool loading) {
    if (!loading && project_->hasProject()) schedule();
  });
  connect(model_, &ProjectModel::documentsChanged, this,
          [this](const QStringList& files) { markStale(files); });
  connect(model_, &ProjectModel::filesWritten, this, [this](const QStringList& files) { markStale(files); });
}

// Relies on the constructor, which makes the monitor a direct child of the project and gives it
// this object name. Null for a null project or one without a monitor.
ProblemsMonitor* ProblemsMonitor::of(const ProjectContext* project) {
  return project ? project->findChild<ProblemsMonitor*>(QStringLiteral("problemsMonitor"),
                                                        Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void ProblemsMonitor::reset() {
  // A new number makes the answers still on their way to the old run return without effect, so
  // they cannot fill the state cleared below.
  ++run_;
  running_ = false;
  again_ = false;
  hasResult_ = false;
  allStale_ = true;
  stale_.clear();
  cache_.clear();
  scriptTexts_.clear();
  scriptFiles_.clear();
  findings_.clear();
  error_.reset();
  project_->setSectionCount(QStringLiteral("Problems"), 0);
  Q_EMIT findingsChanged();
  Q_EMIT runningChanged(false);
}

// Names that arrive during a run gather in stale_, apart from the runStale_ that run works from,
// and so wait for the next one.
void ProblemsMonitor::markStale(const QStringList& files) {
  for (const QString& f : files) stale_.insert(f.toStdString());
  schedule();
}

void ProblemsMonitor::schedule() {
  if (project_->hasProject()) debounce_.start();
}

void ProblemsMonitor::refresh(bool everything) {
  if (!project_->hasProject()) return;
  if (everything) allStale_ = true;
  // Requests made during a run fold into a single further run, which finish starts. A full refresh
  // asked for meanwhile is not lost, as allStale_ is already set.
  if (running_) {
    again_ = true;
    return;
  }
  running_ = true;
  Q_EMIT runningChanged(true);
  const quint64 run = ++run_;
  // What changes from here on waits for the next run.
  runStale_ = std::move(stale_);
  stale_.clear();
  runAll_ = allStale_;
  allStale_ = false;
  texts_.clear();
  failures_.clear();
  model_->listFiles("YAML", [this, run](Result<std::vector<std::string>> names) {
    if (run != run_) return;
    if (!names) return finish(run, {}, QString::fromStdString(names.error()));
    fetchYaml(run, std::move(*names));
  });
}

void ProblemsMonitor::fetchYaml(quint64 run, std::vector<std::string> names) {
  // The model may hold files not yet on disk (a map made since the last save)
  // and files deleted there but not yet from the disk.
  std::set<std::string> listed(names.begin(), names.end());
  // Takes files directly in the folder and strips the five characters of the prefix: "YAML/A.yaml"
  // is listed as "A.yaml", while "YAML/old/A.yaml" has a second slash and is passed over.
  for (const std::string& file : model_->openFiles())
    if (file.rfind("YAML/", 0) == 0 && file.find('/', 5) == std::string::npos) listed.insert(file.substr(5));
  std::erase_if(listed, [this](const std::string& name) { return model_->deleted("YAML/" + name); });
  names.assign(listed.begin(), listed.end());
  yamlListing_ = names;
  const std::vector<std::string> wanted = checks::filesToRead(names);
  const std::set<std::string> wantedSet(wanted.begin(), wanted.end());
  // The snapshot is later built from the whole cache, so a file no longer wanted must leave it
  // here or it would still be checked.
  std::erase_if(cache_, [&](const auto& entry) { return !wantedSet.count(entry.first); });
  std::vector<std::string> toRead;
  for (const std::string& file : wanted)
    if (runAll_ || runStale_.count(file) || !cache_.count(file)) toRead.push_back(file);
  pending_ = 1;  // released once every read is asked for
  for (const std::string& file : toRead) {
    // The model's documents hold what the user sees, edits included.
    if (const yaml::YamlDocument* doc = model_->find(file)) {
      texts_.emplace_back(file, model::serializeDocument(*doc));
      continue;
    }
    ++pending_;
    model_->readText(file, [this, run, file](Result<std::string> text) {
      if (run != run_) return;
      // One unreadable file does not stop the run: its error is kept and ends up in the snapshot
      // as unreadable.
      if (text)
        texts_.emplace_back(file, std::move(*text));
      else
        failures_.emplace_back(file, text.error());
      if (--pending_ == 0) fetchScripts(run);
    });
  }
  if (--pending_ == 0) fetchScripts(run);
}

void ProblemsMonitor::fetchScripts(quint64 run) {
  model_->listFiles("Scripts", [this, run](Result<std::vector<std::string>> names) {
    if (run != run_) return;
    scriptFiles_.clear();
    std::set<std::string> present;
    // If the listing fails, no script counts as present, so the held texts are dropped and the run
    // goes on without scripts.
    if (names)
      for (std::string& name : *names)
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".rb") == 0) {
          present.insert(name);
          scriptFiles_.push_back(std::move(name));
        }
    std::erase_if(scriptTexts_, [&](const auto& entry) { return !present.count(entry.first); });
    // Starting at one keeps reads that answer at once from ending the stage early. With two such
    // reads the count goes 1, 2, 1, 2, 1, and the release after the loop brings it to 0.
    pending_ = 1;
    for (const std::string& name : scriptFiles_) {
      const std::string path = "Scripts/" + name;
      // Stale names carry the folder, as in "Scripts/a.rb", but the held texts are keyed by the
      // bare "a.rb".
      if (!runAll_ && !runStale_.count(path) && scriptTexts_.count(name)) continue;
      if (const std::string* held = model_->heldText(path)) {
        scriptTexts_[name] = *held;
        continue;
      }
      ++pending_;
      model_->readText(path, [this, run, name](Result<std::string> text) {
        if (run != run_) return;
        if (text) scriptTexts_[name] = std::move(*text);
        if (--pending_ == 0) fetched(run);
      });
    }
    if (--pending_ == 0) fetched(run);
  });
}

void ProblemsMonitor::fetched(quint64 run) {
  const auto engine = rpg::engineFromName(project_->engineType().toStdString()).value_or(rpg::Engine::VxAce);
  auto texts = std::make_shared<std::map<std::string, std::string>>();
  for (auto& [file, text] : texts_) (*texts)[file] = std::move(text);
  texts_.clear();
  offThread(
      this,
      [engine, texts] {
        std::vector<std::string> paths;
        for (const auto& [file, text] : *texts) paths.push_back(file);
        // Each text is handed over once, and freed as soon as it is parsed.
        auto take = [texts](const std::string& path) -> Result<std::string> {
          // Moving the text out leaves its key in place, so the map keeps its shape while other
          // paths are being taken.
          return std::move(texts->at(path));
        };
        // One less than the ideal thread count, but at least one: 8 gives 7, and 1 still gives 1.
        return checks::parseFiles(engine, paths, take, std::max(1, QThread::idealThreadCount() - 1));
      },
      [this, run, engine](std::vector<checks::ParsedFile> parsed) {
        if (run != run_) return;
        for (checks::ParsedFile& file : parsed) {
          Cached cached;
          if (file.plain)
            cached.plain = std::move(*file.plain);
          else
            cached.error = file.plain.error();
          cached.digest = std::move(file.digest);
          cache_[file.path] = std::move(cached);
        }
        // Replaces what an earlier run parsed, so old content does not stand in for a file that
        // can't be read now.
        for (const auto& [file, why] : failures_) cache_[file] = Cached{{}, nullptr, why};
        failures_.clear();
        auto snapshot = std::make_shared<checks::ProjectSnapshot>();
        snapshot->engine = engine;
        snapshot->yamlFiles = yamlListing_;
        for (const auto& [file, cached] : cache_) {
          if (cached.error) {
            snapshot->unreadable[file] = *cached.error;
            continue;
          }
          snapshot->data[file] = cached.plain;
          if (cached.digest) snapshot->digests[file] = cached.digest;
        }
        snapshot->scriptFiles = scriptFiles_;
        snapshot->scriptTexts = scriptTexts_;
        listFolders(run, std::move(snapshot));
      });
}

void ProblemsMonitor::listFolders(quint64 run, std::shared_ptr<checks::ProjectSnapshot> snapshot) {
  const std::vector<std::string> folders = checks::foldersToList(*snapshot);
  pending_ = 1;
  // Runs when the last folder has answered. By then the snapshot is complete and no callback
  // writes to it again, so the pool thread can read it without a lock.
  auto done = [this, run, snapshot] {
    offThread(
        this, [snapshot] { return checks::runChecks(*snapshot); },
        [this, run](std::vector<checks::Finding> findings) {
          finish(run, std::move(findings), std::nullopt);
        });
  };
  for (const std::string& folder : folders) {
    ++pending_;
    model_->listFiles(folder, [this, run, snapshot, folder, done](Result<std::vector<std::string>> names) {
      if (run != run_) return;
      // A folder that is missing or refused holds nothing the engine could load.
      snapshot->folders[folder] = names ? std::move(*names) : std::vector<std::string>{};
      if (--pending_ == 0) done();
    });
  }
  if (--pending_ == 0) done();
}

void ProblemsMonitor::finish(quint64 run, std::vector<checks::Finding> findings,
                             std::optional<QString> error) {
  if (run != run_) return;
  // Must be cleared before the refresh at the end, which would otherwise just set again_ and
  // return.
  running_ = false;
  hasResult_ = true;
  error_ = std::move(error);
  if (error_) {
    qWarning().noquote() << "project check failed:" << *error_;
    // The failed run had already taken over the stale names, so the next one reads everything
    // rather than miss those changes.
    allStale_ = true;
  }
  findings_ = std::move(findings);
  project_->setSectionCount(QStringLiteral("Problems"), static_cast<int>(findings_.size()));
  Q_EMIT findingsChanged();
  Q_EMIT runningChanged(false);
  // The waiting run starts at once, without the settling delay, and picks up the names gathered
  // meanwhile.
  if (again_) {
    again_ = false;
    refresh();
  }
}

}  // namespace tavrel::ui
