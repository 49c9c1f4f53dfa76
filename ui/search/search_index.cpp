/*
 * Keeps the searchable data of a project's YAML files in memory and up to date. A build lists the
 * files, gathers their texts on the UI thread, parses them off it and posts the result back, where
 * it replaces the old data. Each build or drop raises a generation number, and a build step or
 * file read that carries an older one gives up without storing anything. Once the data is ready,
 * changes re-read single files; those that arrive during a build wait until it ends.
 */
#include "ui/search/search_index.h"

#include <QDebug>
#include <QMetaObject>
#include <map>
#include <mutex>
#include <thread>

#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

namespace {

std::string baseFileName(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

SearchIndex::SearchIndex(ProjectContext* project, QObject* parent)
    : QObject(parent), project_(project), model_(project->projectModel()) {
  connect(project_, &ProjectContext::projectChanged, this, [this] { drop(); });
  connect(model_, &ProjectModel::projectChanged, this, [this] {
    // Taken before drop() clears both flags: only an index already in use is built again, while an
    // unused one stays empty until asked for.
    const bool wasReady = ready_ || loading_;
    drop();
    if (wasReady) ensureLoaded();
  });
  connect(model_, &ProjectModel::documentsChanged, this, &SearchIndex::onFilesChanged);
  connect(model_, &ProjectModel::filesWritten, this, &SearchIndex::onFilesChanged);
}

// A std::thread destroyed while joinable ends the program, so this waits for a running parse; Qt
// then discards the calls still queued for the index.
SearchIndex::~SearchIndex() {
  if (worker_.joinable()) worker_.join();
}

// The index is a direct child of the project, so later callers find the same one and it is
// destroyed with the project.
SearchIndex* SearchIndex::of(ProjectContext* project) {
  if (auto* found = project->findChild<SearchIndex*>(QString(), Qt::FindDirectChildrenOnly)) return found;
  return new SearchIndex(project, project);
}

void SearchIndex::drop() {
  ++generation_;
  data_ = model::SearchData();
  ready_ = false;
  loading_ = false;
  changedDuringBuild_.clear();
}

void SearchIndex::ensureLoaded() {
  if (ready_ || loading_ || !project_->hasProject()) return;
  startBuild();
}

// Builds again even when ready or loading. The old data_ stays in place until the new build
// replaces it.
void SearchIndex::reload() {
  ++generation_;
  ready_ = false;
  loading_ = false;
  startBuild();
}

void SearchIndex::startBuild() {
  const quint64 generation = ++generation_;
  loading_ = true;
  changedDuringBuild_.clear();
  engine_ = rpg::engineFromName(project_->engineType().toStdString()).value_or(rpg::Engine::VxAce);
  Q_EMIT loadingStarted();
  QPointer<SearchIndex> guard(this);
  model_->listFiles("YAML", [guard, generation](Result<std::vector<std::string>> names) {
    if (!guard || guard->generation_ != generation) return;
    std::vector<std::string> plain;
    if (names)
      for (const std::string& n : *names) plain.push_back(baseFileName(n));
    else
      qWarning().noquote() << "Search: cannot list the YAML folder:" << QString::fromStdString(names.error());
    const std::vector<std::string> files = model::SearchData::filesToRead(plain);
    // Texts gathered on the UI thread (the model's own documents where open,
    // else the disk through the core); parsing runs on a pool afterwards.
    auto texts = std::make_shared<std::map<std::string, Result<std::string>>>();
    // Starts at the full count, so an open document that is done at once cannot end the gathering
    // early: with three files, one of them open, that one takes it to 2 and the two disk reads
    // take it to 0.
    auto remaining = std::make_shared<size_t>(files.size());
    auto finish = [guard, generation, files, texts] {
      if (!guard || guard->generation_ != generation) return;
      const rpg::Engine engine = guard->engine_;
      const unsigned threads = guard->threads_;
      auto built = std::make_shared<model::SearchData>();
      SearchIndex* self = guard.data();
      // Assigning over a joinable std::thread would end the program, so an outdated build is
      // waited for here, on the UI thread.
      if (self->worker_.joinable()) self->worker_.join();
      // Joined before the index goes, so `self` outlives the thread.
      self->worker_ = std::thread([self, generation, files, texts, engine, threads, built] {
        *built = model::SearchData::build(
            engine, files,
            [&texts](const std::string& file) -> Result<std::string> {
              auto it = texts->find(file);
              if (it == texts->end()) return fail("not read");
              return it->second;
            },
            threads,
            [self](size_t done, size_t total) {
              QMetaObject::invokeMethod(
                  self,
                  [self, done, total] {
                    Q_EMIT self->progress(static_cast<int>(done), static_cast<int>(total));
                  },
                  Qt::QueuedConnection);
            });
        texts->clear();
        QMetaObject::invokeMethod(
            self,
            [self, generation, built] {
              SearchIndex* guard = self;
              if (guard->generation_ != generation) return;
              guard->data_ = std::move(*built);
              for (const auto& [file, error] : guard->data_.failures())
                qWarning().noquote() << "Search: skipped" << QString::fromStdString(file) << ":"
                                     << QString::fromStdString(error);
              guard->ready_ = true;
              guard->loading_ = false;
              // The build may hold older text of these files, so they are read again. Open
              // documents are done before loaded(); disk reads come in later and announce
              // themselves through updated().
              const auto changed = std::move(guard->changedDuringBuild_);
              guard->changedDuringBuild_.clear();
              for (const std::string& f : changed) guard->refresh(f);
              Q_EMIT guard->loaded();
            },
            Qt::QueuedConnection);
      });
    };
    if (files.empty()) return finish();
    for (const std::string& file : files) {
      if (const yaml::YamlDocument* doc = guard->model_->find(file)) {
        // Serialised here: the document stays on this thread.
        texts->insert_or_assign(file, Result<std::string>(doc->serialize()));
        if (--*remaining == 0) finish();
        continue;
      }
      guard->model_->readText(file, [texts, remaining, file, finish](Result<std::string> text) {
        texts->insert_or_assign(file, std::move(text));
        if (--*remaining == 0) finish();
      });
    }
  });
}

void SearchIndex::onFilesChanged(const QStringList& files) {
  // With no data and no build under way there is nothing to mend; a later build reads the files
  // afresh.
  if (!ready_ && !loading_) return;
  QStringList touched;
  for (const QString& f : files) {
    const std::string file = f.toStdString();
    if (!model::SearchData::searches(file)) continue;
    if (loading_) {
      changedDuringBuild_.insert(file);
      continue;
    }
    refresh(file);
    touched << f;
  }
  if (!touched.isEmpty()) Q_EMIT updated(touched);
}

void SearchIndex::refresh(const std::string& file) {
  if (model_->deleted(file)) {
    data_.drop(file);
    return;
  }
  if (const yaml::YamlDocument* doc = model_->find(file)) {
    auto read = model::SearchData::readDocument(file, *doc);
    if (read)
      data_.put(std::move(*read));
    else
      data_.noteFailure(file, read.error());
    return;
  }
  // Read without raising it, so refreshes of several files can run side by side and only a drop or
  // a new build voids them.
  const quint64 generation = generation_;
  QPointer<SearchIndex> guard(this);
  model_->readText(file, [guard, generation, file](Result<std::string> text) {
    if (!guard || guard->generation_ != generation) return;
    auto read = text ? model::SearchData::readFile(file, std::move(*text))
                     : Result<model::SearchFile>(fail(text.error()));
    if (read) {
      guard->data_.put(std::move(*read));
    } else {
      // The earlier contents go, so a file that can no longer be read does not stay searchable
      // with outdated text.
      guard->data_.drop(file);
      guard->data_.noteFailure(file, read.error());
    }
    Q_EMIT guard->updated({QString::fromStdString(file)});
  });
}

}  // namespace tavrel::ui
