/*
 * Holds script texts read through the project model, each with an ASCII-folded copy, and lets
 * callers wait until the files they need have been answered. ensure() queues a waiter and asks for
 * the files not already being read. Each answer is stored as a text or a failure, and answered()
 * then calls the waiters with nothing left to wait for. A write under Scripts/ drops that file's
 * entry, and a project change clears everything. generation_ keeps answers from an earlier project
 * out.
 */
#include "ui/scripts/script_texts.h"

#include <QPointer>
#include <QStringList>

#include "ui/scripts/model/script_search.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

namespace {
const std::string kFolder = "Scripts/";
}

ScriptTexts::ScriptTexts(ProjectModel* model, QObject* parent) : QObject(parent), model_(model) {
  connect(model_, &ProjectModel::filesWritten, this, [this](const QStringList& files) {
    bool any = false;
    for (const QString& f : files) {
      const std::string path = f.toStdString();
      if (path.rfind(kFolder, 0) != 0) continue;
      const std::string name = path.substr(kFolder.size());
      // Must run before drop(), which erases what is counted here; a file that had failed counts
      // too, as it may be readable now.
      any = any || entries_.count(name) || failed_.count(name);
      drop(name);
    }
    if (any) Q_EMIT dropped();
  });
  connect(model_, &ProjectModel::projectChanged, this, [this] {
    entries_.clear();
    failed_.clear();
    reading_.clear();
    waiters_.clear();
    ++generation_;  // reads still under way belong to the old project
    Q_EMIT dropped();
  });
}

void ScriptTexts::drop(const std::string& file) {
  entries_.erase(file);
  failed_.erase(file);
}

std::shared_ptr<const std::string> ScriptTexts::text(const std::string& file) const {
  auto it = entries_.find(file);
  return it == entries_.end() ? nullptr : it->second.text;
}

const std::string* ScriptTexts::folded(const std::string& file) const {
  auto it = entries_.find(file);
  return it == entries_.end() ? nullptr : &it->second.folded;
}

void ScriptTexts::ensure(const std::vector<std::string>& files, std::function<void()> done) {
  Waiter waiter{{}, std::move(done)};
  for (const std::string& f : files)
    if (!entries_.count(f) && !failed_.count(f)) waiter.files.insert(f);
  if (waiter.files.empty()) {
    waiter.done();
    return;
  }
  std::vector<std::string> ask;
  // reading_ admits a file once, so a second ensure() for it only waits for the first request.
  for (const std::string& f : waiter.files)
    if (reading_.insert(f).second) ask.push_back(f);
  waiters_.push_back(std::move(waiter));
  const quint64 generation = generation_;
  QPointer<ScriptTexts> self(this);
  for (const std::string& file : ask) {
    // The core serves reads in order; each answer lands here on the UI thread.
    model_->readText(kFolder + file, [self, generation, file](Result<std::string> text) {
      if (!self || generation != self->generation_) return;
      if (text) {
        // The folded copy is made from the held text, because the answer has been moved from.
        auto held = std::make_shared<const std::string>(std::move(*text));
        self->entries_[file] = {held, scripts::foldAscii(*held)};
      } else {
        self->failed_.insert(file);
      }
      self->answered(file);
    });
  }
}

void ScriptTexts::answered(const std::string& file) {
  reading_.erase(file);
  std::vector<std::function<void()>> ready;
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    it->files.erase(file);
    if (it->files.empty()) {
      ready.push_back(std::move(it->done));
      it = waiters_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& done : ready) done();  // after the bookkeeping: a callback may ask again
}

}  // namespace tavrel::ui
