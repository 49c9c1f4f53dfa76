#pragma once
// The open project's documents for the window: the Qt face of the project
// model. Files are read through the core and parsed off the UI thread; edits,
// undo and redo go through the one history; writes go through the core in
// order; views hear which files changed and re-read exactly those.

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "model/project_documents.h"
#include "model/system_names.h"
#include "ui/shell/core_client.h"

namespace tavrel::ui {

class ProjectModel : public QObject {
  Q_OBJECT
 public:
  using Opened = std::function<void(Result<const yaml::YamlDocument*> document)>;
  using Written = std::function<void(std::optional<QString> error)>;
  using TextRead = std::function<void(Result<std::string> text)>;
  using FilesListed = std::function<void(Result<std::vector<std::string>> files)>;

  explicit ProjectModel(CoreClient* core, QObject* parent = nullptr);
  ~ProjectModel() override;

  // The project whose files are held. Another project (or the same one read
  // anew after an unpack) drops every document and the history; answers still
  // on their way for the old one are dropped too.
  void setProject(const QString& path);
  const QString& projectPath() const { return projectPath_; }

  // Hands `file` ("YAML/Items.yaml") to `done` on the UI thread, reading and
  // parsing it first when it is not open yet.
  void open(const std::string& file, Opened done);
  const yaml::YamlDocument* find(const std::string& file) const { return docs_->find(file); }
  // The files held open (deleted ones not among them).
  std::vector<std::string> openFiles() const { return docs_->openFiles(); }

  Status apply(model::Edit edit) { return docs_->apply(std::move(edit)); }
  bool canUndo() const { return docs_->canUndo(); }
  bool canRedo() const { return docs_->canRedo(); }
  Status undo() { return docs_->undo(); }
  Status redo() { return docs_->redo(); }
  uint64_t undoTag() const { return docs_->undoTag(); }
  size_t historyHeldNodes() const { return docs_->heldNodes(); }
  uint64_t redoTag() const { return docs_->redoTag(); }
  std::vector<std::pair<std::string, model::NodePath>> undoPaths() const { return docs_->undoPaths(); }
  std::vector<std::pair<std::string, model::NodePath>> redoPaths() const { return docs_->redoPaths(); }

  bool modified(const std::string& file) const { return docs_->modified(file); }
  // Held as not part of the project (deleted, or its creation undone).
  bool deleted(const std::string& file) const { return docs_->deleted(file); }
  bool anyModified() const { return !docs_->modifiedFiles().empty(); }
  // The files whose documents hold edits not yet written.
  std::vector<std::string> modifiedFiles() const { return docs_->modifiedFiles(); }
  // Writes the document (or held text) as it stands (a deleted file: deletes
  // it); `done` gets the core's error text, if any.
  void save(const std::string& file, Written done);
  // Changes view state (folds, scroll positions) and writes it at once: no
  // step of the history, and the file on disk gets only this change over what
  // was saved, never the unsaved edits the document holds.
  void writeViewState(model::Edit edit, Written done);
  // Replaces the held document or text by `text` (the file changed on disk).
  Status reload(const std::string& file, std::string text) { return docs_->reload(file, std::move(text)); }
  // Reads `file` from disk again, dropping its unsaved edits and their steps.
  void revert(const std::string& file, Written done);
  // Drops every unsaved edit; the views read the files again. Gives how many files.
  int discardAll();
  // The digest of what was last read or saved (0 when not open), and of a text.
  uint64_t savedDigest(const std::string& file) const { return docs_->savedDigest(file); }
  static uint64_t digest(std::string_view text) { return model::ProjectDocuments::digest(text); }

  // Plain text files (scripts) held in the model: `openText` gives the held
  // text (with its unsaved edits) or reads the file and holds it; `setText`
  // keeps an edit, written by the next save.
  void openText(const std::string& file, TextRead done);
  const std::string* heldText(const std::string& file) const { return docs_->text(file); }
  Status setText(const std::string& file, std::string text) { return docs_->setText(file, std::move(text)); }

  // An edit that is written at once (a rename of a switch, a variable or a
  // common event, a count): the file is opened, the edit is built on its
  // document as it stands, applied as one step and the file written. Edits of
  // one file run one after another, each on the document the one before left,
  // so two quick renames both land. When the write fails the step is taken
  // back (when it is still the last one) and `done` gets the full log line.
  void editAndWrite(model::FileEdit edit, Written done);
  // The same edit kept in the model as one step, unsaved until Save writes
  // it with every other edit (a rename from a picker): `done` hears whether
  // the edit could be made on the document.
  void editInModel(model::FileEdit edit, Written done);

  // Files kept as plain text (the scripts' .rb files): read and written whole
  // through the core, in order with every other write, so a second write of a
  // file lands after the first and everyone hears of each one. An answer for a
  // project that is no longer open reads as an error.
  void readText(const std::string& file, TextRead done);
  void writeText(const std::string& file, std::string text, Written done);

  // Pictures and sounds: the names in a project folder, a file's bytes as
  // base64 text, and a whole binary file written in order with every other
  // write (and announced through filesWritten like them).
  void listFiles(const std::string& folder, FilesListed done);
  void readBase64(const std::string& file, TextRead done);
  void writeBinary(const std::string& file, std::string bytes, Written done);

 Q_SIGNALS:
  // Contents changed: an edit, an undo or a redo, or the file was read anew.
  void documentsChanged(const QStringList& files);
  // A file's modified flag may have changed (edits, undo, redo, saves).
  void modifiedChanged();
  // Files written to disk through the model (saved documents and texts).
  void filesWritten(const QStringList& files);
  // Another project was opened, or the same one read anew: whatever was
  // derived from its files is stale.
  void projectChanged(const QString& path);

 private:
  // A core command that answers one text for a file of the project.
  void readString(const QString& command, const std::string& file, TextRead done);
  void onNotice(const model::Notice& notice);
  void makeDocuments();
  struct QueuedEdit {
    model::FileEdit edit;
    Written done;
    bool write = true;
  };
  void queueEdit(model::FileEdit edit, Written done, bool write);
  void runNextEdit(const std::string& file);
  void finishEdit(const std::string& file, std::optional<QString> error);

  CoreClient* core_;
  std::unique_ptr<model::ProjectDocuments> docs_;
  QString projectPath_;
  quint64 epoch_ = 0;
  // Per file, the edits written at once still waiting; while one runs the
  // others wait behind it.
  struct EditQueue {
    std::deque<QueuedEdit> items;
    bool running = false;
  };
  std::map<std::string, EditQueue> editQueues_;
  uint64_t nextEditTag_ = 0;
};

}  // namespace tavrel::ui
