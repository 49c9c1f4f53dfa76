#include "ui/shell/project_model.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <memory>

#include "model/document_layout.h"
#include "ui/maps/model/map_limits.h"
#include "ui/maps/model/map_tree.h"

namespace tavrel::ui {

ProjectModel::ProjectModel(CoreClient* core, QObject* parent) : QObject(parent), core_(core) {
  makeDocuments();
}

void ProjectModel::makeDocuments() {
  // Each file is written with the layout its kind keeps (maps are never folded).
  docs_ = std::make_unique<model::ProjectDocuments>(nullptr, model::emitOptionsForFile);
  // The map tree's folds and scroll positions are written as they change.
  docs_->setViewStateFiles([](std::string_view file) { return file == "YAML/MapInfos.yaml"; });
  docs_->subscribe([this](const model::Notice& notice) { onNotice(notice); });
}

ProjectModel::~ProjectModel() = default;

void ProjectModel::setProject(const QString& path) {
  ++epoch_;
  projectPath_ = path;
  const bool hadModified = anyModified();
  QStringList dropped;
  for (const std::string& file : docs_->openFiles()) dropped << QString::fromStdString(file);
  makeDocuments();
  // Edits still queued for the old project's files are dropped, unwritten.
  auto queues = std::move(editQueues_);
  editQueues_.clear();
  for (auto& [file, queue] : queues)
    for (QueuedEdit& q : queue.items)
      if (q.done)
        q.done(QStringLiteral("The project closed before %1 was written").arg(QString::fromStdString(file)));
  // The old project's maps may have held a few hundred megabytes of nodes.
  yaml::releaseFreeNodeMemory();
  if (!dropped.isEmpty()) Q_EMIT documentsChanged(dropped);
  if (hadModified) Q_EMIT modifiedChanged();
  Q_EMIT projectChanged(path);
}

void ProjectModel::open(const std::string& file, Opened done) {
  if (const yaml::YamlDocument* doc = docs_->find(file)) {
    done(doc);
    return;
  }
  const quint64 epoch = epoch_;
  readText(file, [this, epoch, file, done](Result<std::string> text) {
    if (epoch != epoch_) return;  // answers for a project no longer open are dropped
    if (!text) return done(fail(text.error()));
    // A map's document takes several times its text: past the bound it is not
    // parsed, and within it the parse stops at a bound on its values.
    const bool isMap =
        file.rfind("YAML/", 0) == 0 && maps::mapIdFromFileName(std::string_view(file).substr(5));
    if (isMap && text->size() > maps::kMaxMapFileBytes)
      return done(fail("Cannot open " + file + ": the map file holds " + std::to_string(text->size()) +
                       " bytes, at most " + std::to_string(maps::kMaxMapFileBytes)));
    const size_t maxValues = isMap ? maps::kMaxMapValues : SIZE_MAX;
    // Parsing a large map takes a while: off the UI thread, back here to adopt.
    QPointer<ProjectModel> self(this);
    auto source = std::make_shared<std::string>(std::move(*text));
    QThreadPool::globalInstance()->start([self, epoch, file, done, source, maxValues] {
      auto parsed = std::make_shared<Result<yaml::YamlDocument>>(
          model::ProjectDocuments::parse(std::move(*source), maxValues));
      QMetaObject::invokeMethod(
          self.data(),
          [self, epoch, file, done, parsed] {
            if (!self || epoch != self->epoch_) return;
            if (!*parsed) return done(fail("Failed to parse " + file + ": " + parsed->error()));
            done(&self->docs_->adopt(file, std::move(**parsed)));
          },
          Qt::QueuedConnection);
    });
  });
}

void ProjectModel::save(const std::string& file, Written done) {
  auto pending = docs_->prepareSave(file);
  if (!pending) return done(QString::fromStdString(pending.error()));
  // The core serves calls one at a time in order, so a second write of the
  // same file lands after the first.
  const quint64 epoch = epoch_;
  auto saved = std::make_shared<model::ProjectDocuments::PendingSave>(std::move(*pending));
  // A file an edit deleted is deleted now; any other is written whole.
  Json args{{"projectPath", projectPath_.toStdString()}, {"relativePath", file}};
  if (!saved->remove) args["content"] = saved->text;
  core_->call(
      saved->remove ? QStringLiteral("delete_project_file") : QStringLiteral("write_project_file"),
      std::move(args), this,
      [this, epoch, saved, done](const Json&) {
        if (epoch != epoch_) return;
        docs_->markSaved(*saved);
        Q_EMIT filesWritten({QString::fromStdString(saved->file)});
        done(std::nullopt);
      },
      [this, epoch, done](const QString& error) {
        if (epoch == epoch_) done(error);
      });
}

void ProjectModel::editAndWrite(model::FileEdit edit, Written done) {
  queueEdit(std::move(edit), std::move(done), true);
}

void ProjectModel::editInModel(model::FileEdit edit, Written done) {
  queueEdit(std::move(edit), std::move(done), false);
}

void ProjectModel::queueEdit(model::FileEdit edit, Written done, bool write) {
  if (edit.none) return done(std::nullopt);
  const std::string file = edit.file;
  EditQueue& queue = editQueues_[file];
  queue.items.push_back({std::move(edit), std::move(done), write});
  if (!queue.running) runNextEdit(file);
}

void ProjectModel::runNextEdit(const std::string& file) {
  const quint64 epoch = epoch_;
  editQueues_[file].running = true;
  open(file, [this, epoch, file](Result<const yaml::YamlDocument*> doc) {
    if (epoch != epoch_) return;
    auto it = editQueues_.find(file);
    if (it == editQueues_.end() || it->second.items.empty()) return;
    const model::FileEdit& edit = it->second.items.front().edit;
    auto fail = [&](const std::string& reason) {
      finishEdit(file, QString::fromStdString(edit.failure + " " + reason));
    };
    if (!doc) return fail(doc.error());
    auto built = edit.build(**doc);
    if (!built) return fail(built.error());
    if (!*built) return finishEdit(file, std::nullopt);
    const uint64_t tag = (uint64_t{1} << 63) | ++nextEditTag_;
    (*built)->tag = tag;
    if (Status s = docs_->apply(std::move(**built)); !s) return fail(s.error());
    if (!it->second.items.front().write) return finishEdit(file, std::nullopt);
    save(file, [this, epoch, file, tag](std::optional<QString> error) {
      if (epoch != epoch_) return;
      if (error) {
        // The file lacks the change: the document must not keep it either,
        // or a later save would write what the user was told failed.
        if (docs_->undoTag() == tag) (void)docs_->undo();
        auto it = editQueues_.find(file);
        const std::string failure = it != editQueues_.end() && !it->second.items.empty()
                                        ? it->second.items.front().edit.failure
                                        : std::string();
        return finishEdit(file, QString::fromStdString(failure + " ") + *error);
      }
      finishEdit(file, std::nullopt);
    });
  });
}

void ProjectModel::finishEdit(const std::string& file, std::optional<QString> error) {
  auto it = editQueues_.find(file);
  if (it == editQueues_.end() || it->second.items.empty()) return;
  Written done = std::move(it->second.items.front().done);
  it->second.items.pop_front();
  it->second.running = false;
  // The caller hears first, so answers come in the order the edits were
  // asked for; an edit it asks for meanwhile joins the queue.
  const quint64 epoch = epoch_;
  if (done) done(std::move(error));
  if (epoch != epoch_) return;
  it = editQueues_.find(file);
  if (it == editQueues_.end() || it->second.running) return;
  if (it->second.items.empty())
    editQueues_.erase(it);
  else
    runNextEdit(file);
}

void ProjectModel::writeViewState(model::Edit edit, Written done) {
  auto pending = docs_->applyViewState(std::move(edit));
  if (!pending) return done(QString::fromStdString(pending.error()));
  if (pending->file.empty()) return done(std::nullopt);  // kept for the next save
  const quint64 epoch = epoch_;
  auto saved = std::make_shared<model::ProjectDocuments::PendingSave>(std::move(*pending));
  core_->call(
      QStringLiteral("write_project_file"),
      Json{{"projectPath", projectPath_.toStdString()},
           {"relativePath", saved->file},
           {"content", saved->text}},
      this,
      [this, epoch, saved, done](const Json&) {
        if (epoch != epoch_) return;
        docs_->markSaved(*saved);
        Q_EMIT filesWritten({QString::fromStdString(saved->file)});
        done(std::nullopt);
      },
      [this, epoch, done](const QString& error) {
        if (epoch == epoch_) done(error);
      });
}

void ProjectModel::revert(const std::string& file, Written done) {
  const quint64 epoch = epoch_;
  readText(file, [this, epoch, file, done](Result<std::string> text) {
    if (epoch != epoch_) return;
    if (!text) return done(QString::fromStdString(text.error()));
    if (!docs_->find(file) && !docs_->text(file)) return done(std::nullopt);
    if (Status s = docs_->reload(file, std::move(*text)); !s) return done(QString::fromStdString(s.error()));
    done(std::nullopt);
  });
}

int ProjectModel::discardAll() {
  const auto files = docs_->modifiedFiles();
  for (const std::string& file : files) docs_->discard(file);
  return static_cast<int>(files.size());
}

void ProjectModel::openText(const std::string& file, TextRead done) {
  if (const std::string* held = docs_->text(file)) return done(*held);
  const quint64 epoch = epoch_;
  readText(file, [this, epoch, file, done](Result<std::string> text) {
    if (epoch != epoch_ || !text) return done(std::move(text));
    done(docs_->adoptText(file, std::move(*text)));
  });
}

void ProjectModel::readText(const std::string& file, TextRead done) {
  readString(QStringLiteral("read_project_file"), file, std::move(done));
}

void ProjectModel::readString(const QString& command, const std::string& file, TextRead done) {
  const quint64 epoch = epoch_;
  core_->call(
      command, Json{{"projectPath", projectPath_.toStdString()}, {"relativePath", file}}, this,
      [this, epoch, file, done](Json& text) {
        if (epoch != epoch_) return done(fail("The project closed while " + file + " was read"));
        if (!text.is_string()) return done(fail("Failed to read " + file + ": not text"));
        // Moved out: a large map's text is megabytes.
        done(std::move(text.get_ref<std::string&>()));
      },
      [this, epoch, file, done](const QString& error) {
        if (epoch != epoch_) return done(fail("The project closed while " + file + " was read"));
        done(fail(error.toStdString()));
      });
}

void ProjectModel::writeText(const std::string& file, std::string text, Written done) {
  // The write goes to the project it was asked for, and its answer is passed
  // on even when another project opened meanwhile: the caller must learn
  // whether its text reached the disk.
  core_->call(
      QStringLiteral("write_project_file"),
      Json{{"projectPath", projectPath_.toStdString()}, {"relativePath", file}, {"content", std::move(text)}},
      this,
      [this, file, done](const Json&) {
        Q_EMIT filesWritten({QString::fromStdString(file)});
        done(std::nullopt);
      },
      [done](const QString& error) { done(error); });
}

void ProjectModel::listFiles(const std::string& folder, FilesListed done) {
  const quint64 epoch = epoch_;
  core_->call(
      QStringLiteral("list_project_files"),
      Json{{"projectPath", projectPath_.toStdString()}, {"subDir", folder}}, this,
      [this, epoch, folder, done](const Json& names) {
        if (epoch != epoch_) return done(fail("The project closed while " + folder + " was listed"));
        if (!names.is_array()) return done(fail("Failed to list " + folder + ": not a list"));
        std::vector<std::string> out;
        for (const Json& n : names)
          if (n.is_string()) out.push_back(n.get<std::string>());
        done(std::move(out));
      },
      [this, epoch, folder, done](const QString& error) {
        if (epoch != epoch_) return done(fail("The project closed while " + folder + " was listed"));
        done(fail(error.toStdString()));
      });
}

void ProjectModel::readBase64(const std::string& file, TextRead done) {
  readString(QStringLiteral("read_file_base64"), file, std::move(done));
}

void ProjectModel::writeBinary(const std::string& file, std::string bytes, Written done) {
  // The core takes the content as it is: bytes that are not UTF-8 pass through
  // untouched inside the process.
  writeText(file, std::move(bytes), std::move(done));
}

void ProjectModel::onNotice(const model::Notice& notice) {
  QStringList files;
  for (const std::string& f : notice.files) files << QString::fromStdString(f);
  // A file closed with its edits (discarded) changed for whoever showed them.
  if (notice.kind != model::Notice::Kind::Saved) Q_EMIT documentsChanged(files);
  Q_EMIT modifiedChanged();
}

}  // namespace tavrel::ui
