#pragma once
// The open project's search data for the window: built once per project off
// the UI thread (files read through the project model, parsed on a small
// pool), then kept current from the model's notices. An edit, an undo, a
// redo, a save, a rename from a picker or a replacement re-reads exactly the
// files it touched: from the model's document when it is open (with its
// edits), else from disk.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "model/search_data.h"
#include "rpg/schema.h"

namespace tavrel::ui {

class ProjectContext;
class ProjectModel;

class SearchIndex : public QObject {
  Q_OBJECT
 public:
  // Follows the context's project: another project (or the same one read
  // anew after an unpack) drops the data.
  explicit SearchIndex(ProjectContext* project, QObject* parent = nullptr);
  ~SearchIndex() override;

  // The index of the window's project (one per project context, made on first use).
  static SearchIndex* of(ProjectContext* project);

  // Starts building when there is no data yet (and no build under way).
  void ensureLoaded();
  // Builds anew, whatever is held.
  void reload();

  bool isReady() const { return ready_; }
  bool isLoading() const { return loading_; }
  const model::SearchData& data() const { return data_; }
  rpg::Engine engine() const { return engine_; }
  // How many threads parse the files (0: one per core).
  void setThreads(unsigned threads) { threads_ = threads; }

 Q_SIGNALS:
  void loadingStarted();
  void progress(int done, int total);
  // The data is built (or rebuilt).
  void loaded();
  // Files whose records were replaced after a change.
  void updated(const QStringList& files);

 private:
  void onFilesChanged(const QStringList& files);
  void refresh(const std::string& file);
  void startBuild();
  void drop();

  ProjectContext* project_;
  ProjectModel* model_;
  rpg::Engine engine_ = rpg::Engine::VxAce;
  model::SearchData data_;
  bool ready_ = false;
  bool loading_ = false;
  unsigned threads_ = 0;
  quint64 generation_ = 0;
  // Files that changed while a build ran: read again once it lands.
  std::set<std::string> changedDuringBuild_;
  std::thread worker_;
};

}  // namespace tavrel::ui
