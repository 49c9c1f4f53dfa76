#pragma once
// The texts of the project's scripts for searching them and for the script
// list's filter: read through the project model as the editor reads them,
// kept until the model writes the file again or opens another project.

#include <QObject>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrel::ui {

class ProjectModel;

class ScriptTexts : public QObject {
  Q_OBJECT
 public:
  explicit ScriptTexts(ProjectModel* model, QObject* parent = nullptr);

  // Reads each of `files` (names inside Scripts/) not held yet, then calls
  // `done` on the UI thread; at once when every one is held.
  void ensure(const std::vector<std::string>& files, std::function<void()> done);

  // The text as read, and in lower case (ASCII) for the filter; null while not
  // read, or when it could not be read.
  std::shared_ptr<const std::string> text(const std::string& file) const;
  const std::string* folded(const std::string& file) const;
  bool unreadable(const std::string& file) const { return failed_.count(file) > 0; }

 Q_SIGNALS:
  // A held text was dropped: the file was written, or another project opened.
  void dropped();

 private:
  struct Entry {
    std::shared_ptr<const std::string> text;
    std::string folded;
  };
  // A caller of ensure() and the files it still waits for.
  struct Waiter {
    std::set<std::string> files;
    std::function<void()> done;
  };
  void drop(const std::string& file);
  void answered(const std::string& file);

  ProjectModel* model_;
  std::unordered_map<std::string, Entry> entries_;
  std::set<std::string> failed_;
  std::set<std::string> reading_;  // asked for and not answered yet: asked once however often wanted
  std::vector<Waiter> waiters_;
  quint64 generation_ = 0;
};

}  // namespace tavrel::ui
