#pragma once
// The project's pictures and sounds for every view that shows or plays one:
// reads go through the project model, decoding runs on the thread pool, and
// what was read or decoded is kept in one least-recently-used cache of about
// 256 MB. A file found missing is remembered too, so a missing sprite is not
// asked for again on every repaint. A write through the model drops exactly
// the entries of the files written; another project (or a reload) drops all.
//
//   auto* assets = ProjectAssets::of(projectModel);
//   assets->characterSheet("Actor1", this, [this](const QImage& sheet) { ... });

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ui/assets/model/lru_cache.h"

namespace tavrel::ui {

class ProjectModel;

class ProjectAssets : public QObject {
  Q_OBJECT
 public:
  // Empty when the file is missing or unreadable.
  using BytesDone = std::function<void(const QByteArray& bytes)>;
  // A null image when the file is missing or cannot be decoded.
  using ImageDone = std::function<void(const QImage& image)>;

  static constexpr size_t kDefaultBudget = size_t(256) << 20;

  // The model's one set of caches, made on first use and owned by the model.
  static ProjectAssets* of(ProjectModel* model);
  explicit ProjectAssets(ProjectModel* model, size_t budget = kDefaultBudget);
  ~ProjectAssets() override;

  ProjectModel* model() const { return model_; }

  // Each `done` runs on the UI thread, at once when the answer is cached, and
  // never once `receiver` is gone.
  void readBase64(const QString& path, QObject* receiver, std::function<void(const QByteArray& base64)> done);
  void readBytes(const QString& path, QObject* receiver, BytesDone done);
  // `mediaType` is a hint: the bytes decide the decoder.
  void loadImage(const QString& path, const QString& mediaType, QObject* receiver, ImageDone done);
  // A tileset sheet by name, with a fallback name tried in System before Tilesets.
  void tilesetSheet(const QString& name, const QString& fallback, QObject* receiver, ImageDone done);
  // Loads `paths` in order (as PNG) and answers the first image that decodes,
  // or a null image when none does.
  void firstImage(std::vector<std::string> paths, QObject* receiver, ImageDone done);
  void characterSheet(const QString& name, QObject* receiver, ImageDone done);
  void parallax(const QString& name, QObject* receiver, ImageDone done);

  // The decoded image under a load's key when cached (for painting without a
  // round trip); null otherwise.
  QImage cachedImage(const QString& path) const;
  QImage cachedCharacterSheet(const QString& name) const;

  // Empties every cache and discards loads still running.
  void clearAll();

  size_t cachedBytes() const { return cache_.totalCost(); }
  size_t budget() const { return cache_.budget(); }

  // Every picture decoded for the project counts against the one budget,
  // whichever view holds it; those no view holds any more are dropped first.
  // A picture with no room beside those still held is answered as a null
  // image, and while that answer's callbacks run this says so (and why), so
  // the view can name it rather than call it missing.
  bool answerRefused() const { return !refusal_.isEmpty(); }
  QString refusal() const { return refusal_; }
  size_t cachedEntries() const { return cache_.size(); }

 Q_SIGNALS:
  // Something already shown may be stale: these files were written.
  void filesChanged(const QStringList& paths);
  void cleared();

 private:
  struct Candidate {
    std::string path;
    QString mediaType;   // empty: JPEG or PNG by the parallax rule
    std::string ending;  // what the parallax lookup remembers
  };
  struct Waiter {
    QPointer<QObject> receiver;
    bool hadReceiver;
    ImageDone done;
  };
  struct Job;
  using CacheItem = std::variant<QByteArray, QImage>;

  // Loads the first candidate that yields data; `remember` hears the winner.
  void requestImage(const std::string& key, std::vector<Candidate> candidates, QObject* receiver,
                    ImageDone done, std::function<void(const Candidate&, const QString&)> remember = {});
  void tryImage(std::shared_ptr<const std::vector<std::string>> paths, size_t index, QObject* receiver,
                ImageDone done);
  void runJob(const std::string& key);
  void tryCandidate(const std::string& key, size_t index);
  void decodeFound(const std::string& key, size_t index, const QByteArray& base64);
  void finishJob(const std::string& key, const QImage& image, const std::string& winner);
  void fetchBase64(const std::string& path, std::function<void(const QByteArray& base64)> done);
  void onFilesWritten(const QStringList& files);
  std::string keyFor(const char* kind, const std::string& rest) const;
  bool jobIsStale(const Job& job) const;

  ProjectModel* model_;
  mutable assets::LruCache<CacheItem> cache_;
  QString refusal_;  // set only while a refused answer is delivered
  // Paths read and found missing, and image keys whose files were all missing
  // or would not decode (keys mapped to the paths they tried).
  std::set<std::string> missingPaths_;
  std::unordered_map<std::string, std::vector<std::string>> failedImages_;
  // Which path each cached image came from, to drop it when that file is written.
  std::unordered_map<std::string, std::vector<std::string>> imageSources_;
  // Remembered winners: tileset sheet path per (name, fallback); parallax
  // ending and media type per name.
  std::unordered_map<std::string, std::string> tilesetWinners_;
  std::unordered_map<std::string, std::pair<std::string, QString>> parallaxEndings_;
  std::map<std::string, std::unique_ptr<Job>> jobs_;
  quint64 epoch_ = 0;
  quint64 writes_ = 0;
  std::unordered_map<std::string, quint64> lastWrite_;
};

}  // namespace tavrel::ui
