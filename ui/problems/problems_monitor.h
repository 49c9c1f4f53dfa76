#pragma once
// The project doctor in the window: keeps the findings of the open project,
// read through the project model (its documents as edited, the rest through
// the core), and runs the checks again when the model says files changed,
// reading again only those. The reading and the checks run off the UI thread.
// One per window, a child of the project context; the Problems section shows
// its findings and the sidebar its count.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/checks/finding.h"
#include "model/checks/map_digest.h"
#include "model/checks/project_snapshot.h"

namespace tavrel::ui {

class ProjectContext;
class ProjectModel;

class ProblemsMonitor : public QObject {
  Q_OBJECT
 public:
  ProblemsMonitor(ProjectContext* project, ProjectModel* model);

  // The monitor of a project context, if the window made one.
  static ProblemsMonitor* of(const ProjectContext* project);

  const std::vector<model::checks::Finding>& findings() const { return findings_; }
  bool running() const { return running_; }
  bool hasResult() const { return hasResult_; }
  // Why the last run could not look at the project, if it could not.
  const std::optional<QString>& error() const { return error_; }

  // Runs the checks again: on what changed since the last run, or with
  // `everything` on every file (pictures and sounds added outside included).
  void refresh(bool everything = false);

 Q_SIGNALS:
  void findingsChanged();
  void runningChanged(bool running);

 private:
  struct Cached {
    model::checks::Json plain;
    std::shared_ptr<const model::checks::MapDigest> digest;
    std::optional<std::string> error;
  };
  void reset();
  void markStale(const QStringList& files);
  void schedule();
  void fetchYaml(quint64 run, std::vector<std::string> names);
  void fetchScripts(quint64 run);
  void fetched(quint64 run);
  void listFolders(quint64 run, std::shared_ptr<model::checks::ProjectSnapshot> snapshot);
  void finish(quint64 run, std::vector<model::checks::Finding> findings, std::optional<QString> error);

  ProjectContext* project_;
  ProjectModel* model_;
  QTimer debounce_;
  quint64 run_ = 0;
  bool running_ = false;
  bool again_ = false;
  bool hasResult_ = false;
  std::set<std::string> stale_;
  bool allStale_ = true;
  // The files the running run reads again.
  std::set<std::string> runStale_;
  bool runAll_ = false;
  std::map<std::string, Cached> cache_;
  std::vector<std::string> yamlListing_;
  std::map<std::string, std::string> scriptTexts_;
  std::vector<std::string> scriptFiles_;
  // What a run still waits for, and the texts it read.
  int pending_ = 0;
  std::vector<std::pair<std::string, std::string>> texts_;
  std::vector<std::pair<std::string, std::string>> failures_;
  std::vector<model::checks::Finding> findings_;
  std::optional<QString> error_;
};

}  // namespace tavrel::ui
