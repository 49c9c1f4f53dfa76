#pragma once
// The documents of one open project and their edit history. Every view reads
// and edits YAML files through here, so a file is open once however many views
// show it, every change is one undoable step, and whoever keeps derived data
// (map images, search data, counts) is told which files changed.
//
// Not thread-safe: it lives on one thread (the window's). Parsing, the slow
// part of opening a file, can run elsewhere: parse() touches no state, and
// adopt() hands the result over.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/edit.h"
#include "model/file_store.h"
#include "yaml/document.h"

namespace tavrel::model {

struct Notice {
  enum class Kind {
    Changed,   // contents changed: an edit, an undo or a redo
    Reloaded,  // read again from disk; earlier steps on it are gone from the history
    Saved,     // written; contents unchanged
    Closed,
  };
  Kind kind;
  std::vector<std::string> files;
};

class ProjectDocuments {
 public:
  using Listener = std::function<void(const Notice&)>;
  using EmitOptionsFor = std::function<yaml::YamlEmitOptions(std::string_view file)>;

  // `emitOptions` picks the line widths each file is written with. Without a
  // store, open() and save() fail: the caller reads and writes on its own and
  // hands over documents (adopt) and written texts (prepareSave, markSaved).
  ProjectDocuments(FileStore* store, EmitOptionsFor emitOptions);
  ~ProjectDocuments();
  ProjectDocuments(const ProjectDocuments&) = delete;
  ProjectDocuments& operator=(const ProjectDocuments&) = delete;

  // Reads nothing and keeps nothing: safe on any thread.
  static Result<yaml::YamlDocument> parse(std::string text, size_t maxValues = SIZE_MAX);

  // The open document of `file`, reading and parsing it first when needed.
  Result<const yaml::YamlDocument*> open(const std::string& file);
  // Hands over a document parsed elsewhere. When the file is open already the
  // open one stays (it may hold edits) and `document` is dropped.
  const yaml::YamlDocument& adopt(const std::string& file, yaml::YamlDocument document);
  const yaml::YamlDocument* find(const std::string& file) const;
  std::vector<std::string> openFiles() const;
  // Replaces the document with `text` (the file changed on disk); the history
  // forgets every step that touched it.
  Status reload(const std::string& file, std::string text);
  // Closes an unmodified document; the history forgets its steps. Refused for
  // a modified one.
  Status close(const std::string& file);
  // Drops the document with whatever edits it holds (the user threw them
  // away); the history forgets its steps. The next open reads the disk again.
  void discard(const std::string& file);

  // Files kept as plain text (the scripts): held whole, modified while the text
  // differs from the one last read or saved. They have no steps in the history
  // (their editor keeps its own); save, prepareSave and markSaved serve them too.
  // `adoptText` keeps the held text when the file is open already.
  const std::string& adoptText(const std::string& file, std::string text);
  const std::string* text(const std::string& file) const;
  Status setText(const std::string& file, std::string text);

  // A digest of the file's contents as last read or saved, to tell whether the
  // disk still holds them (0 when the file is not open).
  uint64_t savedDigest(const std::string& file) const;
  static uint64_t digest(std::string_view text);

  // Files whose view state (folds, scroll positions) is written at once: for
  // them the text as last saved is kept while they hold edits, so that such a
  // write carries neither the unsaved edits nor drops them.
  void setViewStateFiles(std::function<bool(std::string_view file)> keeps) {
    keepsViewState_ = std::move(keeps);
  }
  // Applies `edit` (changes to one file) outside the history: no step, the
  // modified flag stays as it was. Gives the text to write, which is the
  // saved text with the change (the document's own text when it holds no
  // edits); pass it to markSaved once written. When the change touches what
  // only the unsaved edits hold, it stays in the document for the next save
  // and the answer names no file: nothing to write now.
  struct PendingSave;
  Result<PendingSave> applyViewState(Edit edit);

  // Applies every change of `edit` in order, or none: on a failure the changes
  // made so far are undone and the error names the change that failed.
  Status apply(Edit edit);
  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  const std::string& undoLabel() const;
  const std::string& redoLabel() const;
  // The tag of the step undo or redo would turn (0 when none or untagged).
  uint64_t undoTag() const;
  uint64_t redoTag() const;
  size_t undoCount() const { return undo_.size(); }
  // How many YAML nodes the steps to undo and redo hold between them (the
  // nodes they would put back): what the history costs, whatever its count.
  size_t heldNodes() const;
  // What the step undo or redo would turn touches: (file, path) per change;
  // an insertion or removal names its container.
  std::vector<std::pair<std::string, NodePath>> undoPaths() const;
  std::vector<std::pair<std::string, NodePath>> redoPaths() const;
  Status undo();
  Status redo();

  // Whether the model holds `file` as not part of the project: an edit
  // deleted it, or its creation was undone. While it is also modified, the
  // disk still has it and the save deletes it.
  bool deleted(const std::string& file) const;

  // Modified: the contents differ from what was last read or saved, by the
  // history (undoing back to the saved state clears it).
  bool modified(const std::string& file) const;
  std::vector<std::string> modifiedFiles() const;

  // Writes the document whole. A failed write leaves it modified and says why.
  Status save(const std::string& file);
  // Saves every modified document; the first failure is returned, the others
  // are still tried.
  Status saveAll();

  // A save in two halves, for a caller that writes elsewhere: the text as it
  // stands now, and, once written, the revision it holds is the saved one
  // (edits made meanwhile keep the document modified).
  struct PendingSave {
    std::string file;
    std::string text;
    uint64_t revision = 0;
    bool remove = false;  // a deleted file: the save deletes it instead of writing `text`
    // Only view state was written over the saved text: the edits held stay unsaved.
    bool viewStateOnly = false;
  };
  Result<PendingSave> prepareSave(const std::string& file) const;
  void markSaved(const PendingSave& save);

  int subscribe(Listener listener);
  void unsubscribe(int id);

 private:
  struct Open;
  struct Step;
  struct Entry;
  struct Text;

  Open* openDoc(const std::string& file);
  // The open document of a file that is part of the project (not deleted).
  Open* liveDoc(const std::string& file);
  Status applyFileChange(Change& change, Step& step);
  Status applyChange(Change& change, Step& step);
  static Status applyTo(yaml::YamlDocument& doc, Change& change, Step& step);
  // Turns one applied change back (forward false) or makes it again.
  void flip(Step& step, bool forward);
  static void flipIn(yaml::YamlDocument& doc, Step& step, bool forward);
  Status replay(bool forward);
  static void take(yaml::YamlDocument& doc, Step& step);
  static void put(yaml::YamlDocument& doc, Step& step);
  void forget(const std::string& file);
  void trimGroup(const std::string& group, size_t limit);
  void notify(Notice::Kind kind, std::vector<std::string> files);
  // Keeps the saved text of a view-state file before its first edit, drops it
  // once the document is back at its saved revision.
  void keepBase(const std::string& file, Open& o);
  void dropBaseIfSaved(Open& o);
  uint64_t nextRevision() { return ++revisionCounter_; }

  FileStore* store_;
  EmitOptionsFor emitOptions_;
  std::map<std::string, std::unique_ptr<Open>> open_;
  std::map<std::string, Text> texts_;
  std::function<bool(std::string_view)> keepsViewState_;
  std::vector<std::unique_ptr<Entry>> undo_;
  std::vector<std::unique_ptr<Entry>> redo_;
  uint64_t revisionCounter_ = 0;
  std::map<int, Listener> listeners_;
  int nextListener_ = 0;
};

}  // namespace tavrel::model
