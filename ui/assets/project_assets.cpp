/*
 * Answers requests for project files and pictures from one cache and turns a miss into one shared
 * load per key. A picture request becomes a job that reads its candidate paths in order through
 * the model, decodes the first one with data on the thread pool, and comes back by a queued call
 * to store the picture and answer the waiters. Base64 texts and pictures share the cache, told
 * apart by the prefix of their keys. Two counters, one for project changes and one for written
 * files, let a finishing job see that its input has changed and start again.
 */
#include "ui/assets/project_assets.h"

#include <QDebug>
#include <QMetaObject>
#include <QThreadPool>
#include <algorithm>
#include <utility>

#include "ui/assets/image_decoding.h"
#include "ui/assets/model/asset_lookup.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

// One running load and the callers waiting for it. The candidates stay in the job until it is
// answered, because a stale job runs through them again. Both counters are copies taken when a run
// starts.
struct ProjectAssets::Job {
  std::vector<Candidate> candidates;
  std::vector<Waiter> waiters;
  std::function<void(const Candidate&, const QString&)> remember;
  quint64 epoch = 0;
  quint64 startWrites = 0;
  // Index of the candidate that had data, or the number of candidates when none had.
  size_t winner = 0;
};

// The parent link serves as the registry: the constructor parents the new object to the model, so
// the next call finds it among the direct children.
ProjectAssets* ProjectAssets::of(ProjectModel* model) {
  if (auto* existing = model->findChild<ProjectAssets*>(QString(), Qt::FindDirectChildrenOnly))
    return existing;
  return new ProjectAssets(model);
}

ProjectAssets::ProjectAssets(ProjectModel* model, size_t budget)
    : QObject(model), model_(model), cache_(budget) {
  // A decoded picture a view still holds shares its pixels with the cache's
  // copy: dropping that copy would free nothing.
  cache_.setInUse([](const CacheItem& item) {
    const auto* image = std::get_if<QImage>(&item);
    return image && !image->isNull() && !image->isDetached();
  });
  connect(model_, &ProjectModel::filesWritten, this, &ProjectAssets::onFilesWritten);
  connect(model_, &ProjectModel::projectChanged, this, [this] { clearAll(); });
}

// Defined here because destroying the jobs map needs the complete Job type, which the header only
// declares.
ProjectAssets::~ProjectAssets() = default;

std::string ProjectAssets::keyFor(const char* kind, const std::string& rest) const {
  return std::string(kind) + ":" + model_->projectPath().toStdString() + ":" + rest;
}

// Answers at once from the cache or the set of missing paths, otherwise after a read through the
// model. A failed read and an empty file both count as missing.
void ProjectAssets::fetchBase64(const std::string& path, std::function<void(const QByteArray&)> done) {
  const std::string key = keyFor("b", path);
  if (auto* item = cache_.find(key)) return done(std::get<QByteArray>(*item));
  if (missingPaths_.count(path)) return done({});
  const quint64 epoch = epoch_;
  model_->readBase64(path, [this, epoch, path, key, done](Result<std::string> text) {
    // The project changed during the read, so neither the text nor its absence is remembered. A
    // job that gets this empty answer goes on to its next candidate, and finishJob restarts it by
    // the same epoch check.
    if (epoch != epoch_) return done({});
    if (!text || text->empty()) {
      missingPaths_.insert(path);
      return done({});
    }
    QByteArray base64 = QByteArray::fromStdString(*text);
    cache_.put(key, base64, static_cast<size_t>(base64.size()));
    done(base64);
  });
}

void ProjectAssets::readBase64(const QString& path, QObject* receiver,
                               std::function<void(const QByteArray&)> done) {
  QPointer<QObject> guard(receiver);
  // A null guard can mean that no receiver was given or that it has been destroyed. The flag keeps
  // the two apart, and just the second drops the answer.
  const bool hadReceiver = receiver != nullptr;
  fetchBase64(path.toStdString(), [guard, hadReceiver, done](const QByteArray& base64) {
    if (hadReceiver && !guard) return;
    done(base64);
  });
}

void ProjectAssets::readBytes(const QString& path, QObject* receiver, BytesDone done) {
  readBase64(path, receiver, [done](const QByteArray& base64) { done(QByteArray::fromBase64(base64)); });
}

void ProjectAssets::loadImage(const QString& path, const QString& mediaType, QObject* receiver,
                              ImageDone done) {
  const std::string p = path.toStdString();
  requestImage(keyFor("i", p), {{p, mediaType, {}}}, receiver, std::move(done));
}

void ProjectAssets::tilesetSheet(const QString& name, const QString& fallback, QObject* receiver,
                                 ImageDone done) {
  const std::string n = name.toStdString();
  const std::string m = fallback.toStdString();
  // The newline separates the two names, so "ab" with "c" and "a" with "bc" get different keys.
  const std::string key = keyFor("t", n + '\n' + m);
  std::vector<Candidate> candidates;
  // The path that won last time goes first, which saves reading the ones ranked before it. The
  // loop below leaves it out so that it is not listed twice.
  auto remembered = tilesetWinners_.find(key);
  if (remembered != tilesetWinners_.end()) candidates.push_back({remembered->second, "image/png", {}});
  for (const std::string& path : assets::tilesetSheetCandidates(n, m))
    if (remembered == tilesetWinners_.end() || path != remembered->second)
      candidates.push_back({path, "image/png", {}});
  requestImage(key, std::move(candidates), receiver, std::move(done),
               [this, key](const Candidate& winner, const QString&) { tilesetWinners_[key] = winner.path; });
}

void ProjectAssets::firstImage(std::vector<std::string> paths, QObject* receiver, ImageDone done) {
  tryImage(std::make_shared<const std::vector<std::string>>(std::move(paths)), 0, receiver, std::move(done));
}

// Each path is a load of its own under its "i" key, so cachedImage can find the result. Unlike the
// candidates of one job, the walk also goes on past a file that has data but does not decode. The
// shared list keeps the paths alive between the steps.
void ProjectAssets::tryImage(std::shared_ptr<const std::vector<std::string>> paths, size_t index,
                             QObject* receiver, ImageDone done) {
  if (index >= paths->size()) return done(QImage());
  QPointer<QObject> guard(receiver);
  loadImage(QString::fromStdString((*paths)[index]), QStringLiteral("image/png"), receiver,
            [this, paths, index, guard, done](const QImage& image) {
              if (!image.isNull() || index + 1 >= paths->size()) return done(image);
              if (guard) tryImage(paths, index + 1, guard.data(), done);
            });
}

void ProjectAssets::characterSheet(const QString& name, QObject* receiver, ImageDone done) {
  const std::string n = name.toStdString();
  // The sheet as named with ".png", then the bare name, which the core
  // resolves under the other picture endings.
  requestImage(
      keyFor("c", n),
      {{assets::characterSheetPath(n), "image/png", {}}, {"Graphics/Characters/" + n, "image/png", {}}},
      receiver, std::move(done));
}

// Looks in the cache without starting a load, so a miss stays a null image until loadImage has run
// for this path.
QImage ProjectAssets::cachedImage(const QString& path) const {
  if (auto* item = cache_.find(keyFor("i", path.toStdString())))
    if (auto* image = std::get_if<QImage>(item)) return *image;
  return {};
}

QImage ProjectAssets::cachedCharacterSheet(const QString& name) const {
  if (auto* item = cache_.find(keyFor("c", name.toStdString())))
    if (auto* image = std::get_if<QImage>(item)) return *image;
  return {};
}

void ProjectAssets::parallax(const QString& name, QObject* receiver, ImageDone done) {
  const std::string n = name.toStdString();
  // An empty or blank name means no picture and is answered without a read.
  if (n.find_first_not_of(" \t\r\n") == std::string::npos) {
    done({});
    return;
  }
  const std::string base = std::string(assets::kParallaxFolder) + "/" + n;
  std::vector<Candidate> candidates;
  // A remembered ending just moves to the front, with its media type already settled. The other
  // endings follow with an empty type, which decodeFound fills in from the data.
  auto remembered = parallaxEndings_.find(n);
  if (remembered != parallaxEndings_.end())
    candidates.push_back(
        {base + remembered->second.first, remembered->second.second, remembered->second.first});
  for (const std::string& ending : assets::parallaxEndings())
    if (remembered == parallaxEndings_.end() || ending != remembered->second.first)
      candidates.push_back({base + ending, {}, ending});
  requestImage(keyFor("p", n), std::move(candidates), receiver, std::move(done),
               [this, n](const Candidate& winner, const QString& mediaType) {
                 parallaxEndings_[n] = {winner.ending, mediaType};
               });
}

// Tries the cheap answers first: the cached picture, then the remembered failure, then joining a
// job already running for the key. A caller that joins adds only its waiter; its own candidates
// and `remember` are dropped in favour of the first caller's.
void ProjectAssets::requestImage(const std::string& key, std::vector<Candidate> candidates, QObject* receiver,
                                 ImageDone done,
                                 std::function<void(const Candidate&, const QString&)> remember) {
  if (auto* item = cache_.find(key)) {
    if (auto* image = std::get_if<QImage>(item)) return done(*image);
  }
  if (failedImages_.count(key)) return done({});
  Waiter waiter{receiver, receiver != nullptr, std::move(done)};
  if (auto running = jobs_.find(key); running != jobs_.end()) {
    running->second->waiters.push_back(std::move(waiter));
    return;
  }
  auto job = std::make_unique<Job>();
  job->candidates = std::move(candidates);
  job->waiters.push_back(std::move(waiter));
  job->remember = std::move(remember);
  // The job must be in the map before it runs, because with cached or missing files the run can
  // get as far as looking it up, or even finishing it, before runJob returns.
  jobs_[key] = std::move(job);
  runJob(key);
}

// Also the restart point of a stale job. The counters are taken before the first read, so a write
// that arrives during the run has a higher number.
void ProjectAssets::runJob(const std::string& key) {
  Job& job = *jobs_.at(key);
  job.epoch = epoch_;
  job.startWrites = writes_;
  tryCandidate(key, 0);
}

void ProjectAssets::tryCandidate(const std::string& key, size_t index) {
  auto it = jobs_.find(key);
  if (it == jobs_.end()) return;
  Job& job = *it->second;
  if (index >= job.candidates.size()) {
    job.winner = job.candidates.size();
    return finishJob(key, {}, {});
  }
  fetchBase64(job.candidates[index].path, [this, key, index](const QByteArray& base64) {
    if (base64.isEmpty()) return tryCandidate(key, index + 1);
    decodeFound(key, index, base64);
  });
}

void ProjectAssets::decodeFound(const std::string& key, size_t index, const QByteArray& base64) {
  Job& job = *jobs_.at(key);
  job.winner = index;
  const Candidate& found = job.candidates[index];
  QString hint = found.mediaType;
  // The rule sees up to the first 8 characters of the base64 text, not of the decoded data; 8
  // characters stand for 6 bytes.
  if (hint.isEmpty())
    hint = assets::parallaxIsJpeg(found.ending,
                                  std::string_view(base64.constData(), std::min<qsizetype>(8, base64.size())))
               ? QStringLiteral("image/jpeg")
               : QStringLiteral("image/png");
  // Called as soon as data is found, before it is known whether it decodes.
  if (job.remember) job.remember(found, hint);
  QPointer<ProjectAssets> self(this);
  const std::string winner = found.path;
  // The worker gets copies of all it needs. Jobs and caches are touched again in finishJob, which
  // the queued call runs on this object's thread.
  QThreadPool::globalInstance()->start([self, key, base64, hint, winner] {
    QString refusal;
    QImage image = decodeImage(QByteArray::fromBase64(base64), hint, &refusal);
    // The form the views draw with, made here once: a view converting it would
    // hold pixels of its own that the picture budget does not see.
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!refusal.isEmpty()) qWarning().noquote() << QString::fromStdString(winner) + ":" << refusal;
    QMetaObject::invokeMethod(
        self.data(),
        [self, key, image, winner] {
          if (self) self->finishJob(key, image, winner);
        },
        Qt::QueuedConnection);
  });
}

// With startWrites at 4, a candidate last written as number 5 makes the job stale, and one written
// as number 4 does not. Candidates after the winner count as well.
bool ProjectAssets::jobIsStale(const Job& job) const {
  if (job.epoch != epoch_) return true;
  for (const Candidate& c : job.candidates) {
    auto w = lastWrite_.find(c.path);
    if (w != lastWrite_.end() && w->second > job.startWrites) return true;
  }
  return false;
}

void ProjectAssets::finishJob(const std::string& key, const QImage& image, const std::string& winner) {
  auto it = jobs_.find(key);
  if (it == jobs_.end()) return;
  Job& job = *it->second;
  // A file of the lookup was written (or the project changed) while this load
  // ran: what it read may be old, so the load starts over.
  if (jobIsStale(job)) return runJob(key);
  // With the second of three candidates as winner, the first two paths are listed, so writing the
  // missing first file later drops this picture too. With no winner, all are listed.
  std::vector<std::string> tried;
  for (size_t i = 0; i < job.candidates.size() && i <= job.winner; ++i)
    tried.push_back(job.candidates[i].path);
  QString refusal;
  const auto cost = static_cast<size_t>(std::max<qsizetype>(0, image.sizeInBytes()));
  if (image.isNull()) {
    failedImages_[key] = std::move(tried);
  } else if (!cache_.fits(cost)) {
    // Not remembered as failed: once the views let go of other pictures it fits.
    refusal = QStringLiteral("does not fit in the %1 MiB of decoded pictures beside the %2 MiB still shown")
                  .arg(cache_.budget() >> 20)
                  .arg(cache_.costInUse() >> 20);
    qWarning().noquote() << "Not loaded:" << QString::fromStdString(winner) + ":" << refusal;
  } else {
    imageSources_[key] = std::move(tried);
    cache_.put(key, image, cost);
    // The decoded image is what views use; its base64 text would only double the memory.
    cache_.erase(keyFor("b", winner));
  }
  // The job leaves the map before the callbacks run, since a callback may ask for the same key
  // again and must not join a job that is already answered.
  std::vector<Waiter> waiters = std::move(job.waiters);
  jobs_.erase(it);
  const QImage answer = refusal.isEmpty() ? image : QImage();
  // A callback can set off another finishJob before it returns. The inner call puts back the text
  // it found, so the outer answer's remaining callbacks still see their own refusal.
  const QString outer = std::exchange(refusal_, refusal);
  for (Waiter& w : waiters)
    if (!w.hadReceiver || w.receiver) w.done(answer);
  refusal_ = outer;
}

void ProjectAssets::onFilesWritten(const QStringList& files) {
  for (const QString& file : files) {
    const std::string path = file.toStdString();
    // Numbered per file, so a job started before this write sees a higher number than its
    // startWrites.
    lastWrite_[path] = ++writes_;
    cache_.erase(keyFor("b", path));
    missingPaths_.erase(path);
    auto uses = [&path](const std::vector<std::string>& paths) {
      return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    // Remembered tileset paths use the same keys as the pictures, so they go as well and the next
    // request follows the normal order.
    for (auto s = imageSources_.begin(); s != imageSources_.end();) {
      if (uses(s->second)) {
        cache_.erase(s->first);
        tilesetWinners_.erase(s->first);
        s = imageSources_.erase(s);
      } else {
        ++s;
      }
    }
    for (auto f = failedImages_.begin(); f != failedImages_.end();) {
      if (uses(f->second)) {
        tilesetWinners_.erase(f->first);
        f = failedImages_.erase(f);
      } else {
        ++f;
      }
    }
  }
  // Sent after the whole list is handled, so a view that asks again from its slot no longer meets
  // the dropped entries.
  Q_EMIT filesChanged(files);
}

// The jobs stay in the map so that their waiters still get an answer. The write history can go,
// because the raised epoch already marks those jobs as stale.
void ProjectAssets::clearAll() {
  ++epoch_;
  cache_.clear();
  missingPaths_.clear();
  failedImages_.clear();
  imageSources_.clear();
  tilesetWinners_.clear();
  parallaxEndings_.clear();
  lastWrite_.clear();
  // Loads still running start over when they finish (their epoch is old).
  Q_EMIT cleared();
}

}  // namespace tavrel::ui
