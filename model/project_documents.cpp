/*
 * Keeps a project's YAML files as parsed documents and other files as plain text, and changes the
 * documents through edits that can span several files and be undone. Applying an edit turns each
 * change into a Step holding what reverses it; the steps form an Entry, which undo and redo move
 * between two stacks while flipping its steps in the trees. Entries also carry revision numbers
 * per file, and a document counts as modified while its revision differs from the saved one. A
 * save runs from prepareSave through the store to markSaved, which takes the revision that was
 * written. Plain texts have no undo history.
 */
#include "model/project_documents.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tavrel::model {

using yaml::YamlDocument;
using yaml::YamlNode;

// The file is modified while `revision` and `saved` differ. Opened at revision 7, edited to 8 and
// undone, it is back at 7 and so unmodified, with no text compared.
struct ProjectDocuments::Open {
  YamlDocument document;
  uint64_t revision = 0;
  uint64_t saved = 0;
  // Digest of the text last read from or written to the store. A file created here has 0 until it
  // is first saved.
  uint64_t savedDigest = 0;
  // The document as last saved, kept for a view-state file while it holds edits.
  std::unique_ptr<YamlDocument> base;
  // False for a file an edit deleted (or whose creation was undone): the
  // document stays for undo and redo, but the project has no such file.
  bool exists = true;
};

// A file held as plain text. It has no revisions: it is modified while `text` differs from
// `saved`, so typing the saved text again clears the flag.
struct ProjectDocuments::Text {
  std::string text;
  std::string saved;
  uint64_t savedDigest = 0;
};

// One applied change, with what it takes to undo and redo it: the other version
// of a replaced node, or the item an insert or a removal moved.
struct ProjectDocuments::Step {
  Change::Kind kind = Change::Kind::Replace;
  std::string file;
  NodePath path;
  // Position for an insert or a removal. In a mapping it counts entries, not the key and value
  // slots that Place uses.
  size_t index = 0;
  // For a replacement, the version that is not in the tree. For an insert it is empty while the
  // step is applied and filled while it is undone; for a removal it is the other way round.
  std::unique_ptr<YamlNode> spare;
  std::unique_ptr<YamlNode> spareKey;
  // A created file's other document: before the creation (a deleted file's
  // contents, or nothing), or the created one while it is undone.
  std::unique_ptr<YamlDocument> spareDocument;
};

struct ProjectDocuments::Entry {
  std::string label;
  // Entries with the same non-empty key may be joined into one undo step; an empty key keeps the
  // entry apart. apply() has the full condition.
  std::string mergeKey;
  uint64_t tag = 0;
  std::string group;
  // In the order they were applied. Later steps may depend on the positions earlier ones left, so
  // undoing must run from the back.
  std::vector<Step> steps;
  // Revision of each touched file before and after the edit.
  std::map<std::string, std::pair<uint64_t, uint64_t>> revisions;

  bool touches(const std::string& file) const { return revisions.count(file) != 0; }
};

Change Change::replace(std::string file, NodePath path, std::unique_ptr<YamlNode> node) {
  Change c;
  c.kind = Kind::Replace;
  c.file = std::move(file);
  c.path = std::move(path);
  c.node = std::move(node);
  return c;
}

// `container` names the sequence or mapping that receives the node, not the node's own place as in
// replace(). An index equal to the container's size appends.
Change Change::insert(std::string file, NodePath container, size_t index, std::unique_ptr<YamlNode> node) {
  Change c;
  c.kind = Kind::Insert;
  c.file = std::move(file);
  c.path = std::move(container);
  c.index = index;
  c.node = std::move(node);
  return c;
}

// The key is what sets a mapping entry apart from a sequence item: applyTo() refuses a mapping
// insert without one and a sequence insert with one.
Change Change::insertEntry(std::string file, NodePath container, size_t index, std::unique_ptr<YamlNode> key,
                           std::unique_ptr<YamlNode> value) {
  Change c = insert(std::move(file), std::move(container), index, std::move(value));
  c.key = std::move(key);
  return c;
}

Change Change::remove(std::string file, NodePath container, size_t index) {
  Change c;
  c.kind = Kind::Remove;
  c.file = std::move(file);
  c.path = std::move(container);
  c.index = index;
  return c;
}

// applyFileChange() chooses by whether `node` is set, so a null root here would be handled as the
// text form.
Change Change::createFile(std::string file, std::unique_ptr<YamlNode> root) {
  Change c;
  c.kind = Kind::CreateFile;
  c.file = std::move(file);
  c.node = std::move(root);
  return c;
}

Change Change::createFile(std::string file, std::string text) {
  Change c;
  c.kind = Kind::CreateFile;
  c.file = std::move(file);
  c.text = std::move(text);
  return c;
}

Change Change::deleteFile(std::string file) {
  Change c;
  c.kind = Kind::DeleteFile;
  c.file = std::move(file);
  return c;
}

namespace {

// undoLabel() and redoLabel() return references, so an empty stack needs a string that outlives
// the call.
const std::string kNoLabel;

// Where the node at `path` hangs: its parent and its slot among the parent's
// items (a mapping value's slot is 2 * entry + 1). Nullptr parent for the root.
struct Place {
  YamlNode* parent = nullptr;
  size_t slot = 0;
  bool found = false;
};

// Finds where a replacement has to act, without changing anything. Callers must test `found`
// first, since a null parent also occurs for a root that was found.
Place locate(YamlDocument& doc, const NodePath& path) {
  Place place;
  if (path.empty()) {
    place.found = doc.root() != nullptr;
    return place;
  }
  // Everything but the last step leads to the parent; for a path of one step this is empty and
  // resolves to the root.
  NodePath up(path.begin(), path.end() - 1);
  YamlNode* parent = resolve(doc, up);
  if (!parent) return place;
  const PathStep& last = path.back();
  if (last.kind == PathStep::Kind::Key) {
    if (!parent->isMapping()) return place;
    int entry = parent->find(last.key);
    if (entry < 0) return place;
    // Keys and values share one run of slots: entry 3 has its key in slot 6 and its value in slot
    // 7. Halving 7 gives entry 3 again, which applyTo() uses for setValue().
    place.slot = 2 * static_cast<size_t>(entry) + 1;
  } else {
    if (!parent->isSequence() || last.index >= parent->size()) return place;
    place.slot = last.index;
  }
  place.parent = parent;
  place.found = true;
  return place;
}

// Swaps the node at `path` for `node` as it is; returns the node taken out.
std::unique_ptr<YamlNode> swapAt(YamlDocument& doc, const NodePath& path, std::unique_ptr<YamlNode> node) {
  // Its own inverse: putting the returned node back at the same path restores the tree, so
  // flipIn() uses one call for both undo and redo.
  Place place = locate(doc, path);
  if (!place.found) return nullptr;
  if (!place.parent) return doc.exchangeRoot(std::move(node));
  return place.parent->exchangeItem(place.slot, std::move(node));
}

std::string describe(const Change& c) {
  if (c.kind == Change::Kind::CreateFile) return "create " + c.file;
  if (c.kind == Change::Kind::DeleteFile) return "delete " + c.file;
  const char* what = c.kind == Change::Kind::Replace  ? "replace"
                     : c.kind == Change::Kind::Insert ? "insert into"
                                                      : "remove from";
  return std::string(what) + " " + pathText(c.path) + " in " + c.file;
}

}  // namespace

// Moves the entry at the step's index out of the tree into the step, which owns it from then on.
// This is the undo of an insert and the redo of a removal.
void ProjectDocuments::take(YamlDocument& doc, Step& step) {
  // The history keeps every tree in step with it, so the container is there;
  // the check only keeps a broken invariant from crashing.
  if (YamlNode* container = resolve(doc, step.path)) {
    YamlNode::Detached taken = container->takeEntry(step.index);
    step.spare = std::move(taken.value);
    step.spareKey = std::move(taken.key);
  }
}

// The reverse of take(): the held key and value go back to the same index and the step is left
// without them until the next take().
void ProjectDocuments::put(YamlDocument& doc, Step& step) {
  if (YamlNode* container = resolve(doc, step.path))
    container->putEntry(step.index, {std::move(step.spareKey), std::move(step.spare)});
}

ProjectDocuments::ProjectDocuments(FileStore* store, EmitOptionsFor emitOptions)
    : store_(store), emitOptions_(std::move(emitOptions)) {}

ProjectDocuments::~ProjectDocuments() = default;

Result<YamlDocument> ProjectDocuments::parse(std::string text, size_t maxValues) {
  return YamlDocument::parse(std::move(text), yaml::YamlReader::Auto, maxValues);
}

// Also finds a document whose file is deleted, which undo and redo need in order to bring it back.
// Changes inside a file go through liveDoc(), which leaves those out.
ProjectDocuments::Open* ProjectDocuments::openDoc(const std::string& file) {
  auto it = open_.find(file);
  return it == open_.end() ? nullptr : it->second.get();
}

ProjectDocuments::Open* ProjectDocuments::liveDoc(const std::string& file) {
  Open* o = openDoc(file);
  return o && o->exists ? o : nullptr;
}

Result<const YamlDocument*> ProjectDocuments::open(const std::string& file) {
  // A document already held is returned with its edits and the store is not read. A deleted file
  // must fail here, because the store may still have it until the deletion is saved.
  if (Open* o = openDoc(file)) {
    if (!o->exists) return fail("File does not exist: " + file + " (deleted, not yet saved)");
    return &o->document;
  }
  if (!store_) return fail(file + " is not open");
  auto text = store_->read(file);
  if (!text) return fail(text.error());
  auto doc = parse(std::move(*text));
  if (!doc) return fail("Failed to parse " + file + ": " + doc.error());
  return &adopt(file, std::move(*doc));
}

const YamlDocument& ProjectDocuments::adopt(const std::string& file, YamlDocument document) {
  // What is held wins: the document passed in is dropped, so unsaved edits are not overwritten.
  // This holds for a deleted file's document too.
  if (Open* o = openDoc(file)) return o->document;
  auto o = std::make_unique<Open>();
  o->document = std::move(document);
  o->revision = o->saved = nextRevision();
  // Taken from the source text, not from a serialization, because the digest stands for what the
  // store holds and the emitter may lay the same values out differently.
  o->savedDigest = digest(o->document.source());
  // The reference stays good after the move below: the map takes over the pointer, while the Open
  // itself stays where it is on the heap.
  const YamlDocument& out = o->document;
  open_[file] = std::move(o);
  return out;
}

const YamlDocument* ProjectDocuments::find(const std::string& file) const {
  auto it = open_.find(file);
  return it == open_.end() || !it->second->exists ? nullptr : &it->second->document;
}

std::vector<std::string> ProjectDocuments::openFiles() const {
  std::vector<std::string> out;
  for (const auto& [file, o] : open_)
    if (o->exists) out.push_back(file);
  for (const auto& [file, t] : texts_) out.push_back(file);
  return out;
}

uint64_t ProjectDocuments::digest(std::string_view text) {
  // FNV-1a: enough to tell whether a file still holds what we last read.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    // Unsigned arithmetic wraps modulo 2^64, which this hash counts on.
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t ProjectDocuments::savedDigest(const std::string& file) const {
  if (auto it = open_.find(file); it != open_.end()) return it->second->savedDigest;
  if (auto it = texts_.find(file); it != texts_.end()) return it->second.savedDigest;
  // 0 for a file that is not held. An empty text can be told from that, since its digest is the
  // nonzero start value of the hash.
  return 0;
}

const std::string& ProjectDocuments::adoptText(const std::string& file, std::string text) {
  auto [it, fresh] = texts_.try_emplace(file);
  // A text already held is kept with its changes and the argument is ignored. The digest and the
  // saved copy are taken before the text is moved away.
  if (fresh) {
    it->second.savedDigest = digest(text);
    it->second.saved = text;
    it->second.text = std::move(text);
  }
  return it->second.text;
}

const std::string* ProjectDocuments::text(const std::string& file) const {
  auto it = texts_.find(file);
  return it == texts_.end() ? nullptr : &it->second.text;
}

Status ProjectDocuments::setText(const std::string& file, std::string text) {
  auto it = texts_.find(file);
  if (it == texts_.end()) return fail(file + " is not open");
  if (it->second.text == text) return {};
  // With "ab" saved, going to "abc" sends a notice, going on to "abcd" sends none, and returning
  // to "ab" sends one again.
  const bool was = it->second.text != it->second.saved;
  it->second.text = std::move(text);
  const bool now = it->second.text != it->second.saved;
  // Only a change of the modified flag is news: a keystroke is not.
  if (was != now) notify(Notice::Kind::Changed, {file});
  return {};
}

// Drops the file with its unsaved changes, where close() would refuse. For a document, the undo
// and redo entries that touch it go as well.
void ProjectDocuments::discard(const std::string& file) {
  if (texts_.erase(file)) {
    notify(Notice::Kind::Closed, {file});
    return;
  }
  if (!openDoc(file)) return;
  // Entries naming this file may not outlive it: replay() would fail at such an entry with "is not
  // open" and nothing below it could be reached.
  forget(file);
  open_.erase(file);
  yaml::releaseFreeNodeMemory();
  notify(Notice::Kind::Closed, {file});
}

// Makes the copy only when there is none yet, the file is at its saved revision and
// keepsViewState_ accepts it. The copy goes through text, so it shares no nodes with the live
// document; if that text does not parse, there is simply no base.
void ProjectDocuments::keepBase(const std::string& file, Open& o) {
  if (o.base || o.revision != o.saved || !keepsViewState_ || !keepsViewState_(file)) return;
  auto copy = parse(o.document.serialize(emitOptions_ ? emitOptions_(file) : yaml::YamlEmitOptions{}));
  if (copy) o.base = std::make_unique<YamlDocument>(std::move(*copy));
}

// At the saved revision the document itself stands for the saved state, so a second copy has no
// use.
void ProjectDocuments::dropBaseIfSaved(Open& o) {
  if (o.revision == o.saved) o.base.reset();
}

bool ProjectDocuments::deleted(const std::string& file) const {
  auto it = open_.find(file);
  return it != open_.end() && !it->second->exists;
}

void ProjectDocuments::forget(const std::string& file) {
  // Steps are undone in order: once one that touched the file is gone, every
  // step before it in the same stack may depend on it, so those go too.
  auto trim = [&](std::vector<std::unique_ptr<Entry>>& stack) {
    // Searches from the top for the newest entry that touches the file and cuts there. With a
    // stack of edits to x, y, x and z, forgetting x erases the first three, the one to y included,
    // and keeps z.
    for (size_t i = stack.size(); i-- > 0;) {
      if (stack[i]->touches(file)) {
        stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return;
      }
    }
  };
  trim(undo_);
  // The same cut fits redo_: there the deeper entries are the later edits, which rest on the one
  // being removed.
  trim(redo_);
}

Status ProjectDocuments::reload(const std::string& file, std::string text) {
  if (auto t = texts_.find(file); t != texts_.end()) {
    t->second.savedDigest = digest(text);
    t->second.saved = text;
    t->second.text = std::move(text);
    notify(Notice::Kind::Reloaded, {file});
    return {};
  }
  // Computed before the text is moved into the parser.
  const uint64_t sum = digest(text);
  auto doc = parse(std::move(text));
  // Parsing comes before anything is dropped, so a text that does not parse leaves the held
  // document and its history as they were.
  if (!doc) return fail("Failed to parse " + file + ": " + doc.error());
  forget(file);
  auto o = std::make_unique<Open>();
  o->document = std::move(*doc);
  o->revision = o->saved = nextRevision();
  o->savedDigest = sum;
  // Replaces the whole Open, so document pointers handed out earlier for this file are invalid
  // from here on. A file that was marked deleted exists again.
  open_[file] = std::move(o);
  yaml::releaseFreeNodeMemory();
  notify(Notice::Kind::Reloaded, {file});
  return {};
}

Status ProjectDocuments::close(const std::string& file) {
  if (auto t = texts_.find(file); t != texts_.end()) {
    if (t->second.text != t->second.saved) return fail(file + " has unsaved changes");
    texts_.erase(t);
    notify(Notice::Kind::Closed, {file});
    return {};
  }
  // Closing a file that is not held counts as success.
  if (!openDoc(file)) return {};
  if (modified(file)) return fail(file + " has unsaved changes");
  forget(file);
  open_.erase(file);
  yaml::releaseFreeNodeMemory();
  notify(Notice::Kind::Closed, {file});
  return {};
}

// Creates or deletes a file as a whole. It needs an Open for the file in either case; only its
// `exists` flag tells whether the project has the file.
Status ProjectDocuments::applyFileChange(Change& c, Step& step) {
  Open* o = openDoc(c.file);
  step.kind = c.kind;
  step.file = c.file;
  if (c.kind == Change::Kind::DeleteFile) {
    if (!o || !o->exists) return fail("the file is not open");
    // The document is left untouched, so undoing the deletion only has to set the flag again.
    o->exists = false;
    return {};
  }
  if (!o) return fail("the file is not open");  // apply() makes a place for it first
  if (o->exists) return fail("the file is there already");
  // A document of its own, from a node (written anew) or a text (kept as it
  // is); a deleted file's contents stay for the undo of its deletion.
  if (c.node) {
    step.spareDocument = std::make_unique<YamlDocument>();
    step.spareDocument->setRoot(std::move(c.node));
  } else {
    auto parsed = parse(std::move(c.text));
    if (!parsed) return fail(parsed.error());
    step.spareDocument = std::make_unique<YamlDocument>(std::move(*parsed));
  }
  // The contents trade places inside the same Open, which keeps its revision numbers. The step now
  // holds the earlier document, and flipIn() undoes the creation with the same swap.
  std::swap(o->document, *step.spareDocument);
  o->exists = true;
  return {};
}

Status ProjectDocuments::applyChange(Change& c, Step& step) {
  if (c.kind == Change::Kind::CreateFile || c.kind == Change::Kind::DeleteFile)
    return applyFileChange(c, step);
  Open* o = liveDoc(c.file);
  if (!o) return fail(c.file + " is not open");
  return applyTo(o->document, c, step);
}

// Makes one change inside a document and fills `step` with what reverses it. Each check comes
// before the tree is touched, so a failed change leaves nothing to turn back; callers rely on this
// and flip only the steps before it. The nodes are moved out of `c`, so a Change can be applied
// once.
Status ProjectDocuments::applyTo(YamlDocument& doc, Change& c, Step& step) {
  step.kind = c.kind;
  step.file = c.file;
  step.path = c.path;
  step.index = c.index;
  switch (c.kind) {
    case Change::Kind::Replace: {
      if (!c.node) return fail("nothing to put in place");
      Place place = locate(doc, c.path);
      if (!place.found) return fail("no such node");
      YamlNode* target = place.parent ? place.parent->item(place.slot) : doc.root();
      // Copied before the new node goes in, because setting it may replace the node objects. Undo
      // later puts this copy itself in the tree.
      step.spare = target->copyWithSource();
      if (!place.parent) {
        doc.setRoot(std::move(c.node));
      } else if (place.parent->isMapping()) {
        place.parent->setValue(place.slot / 2, std::move(c.node));
      } else {
        place.parent->setItem(place.slot, std::move(c.node));
      }
      return {};
    }
    case Change::Kind::Insert: {
      YamlNode* container = resolve(doc, c.path);
      if (!container || !c.node) return fail("no such container");
      // The end is a valid place: with 3 items, index 3 appends and index 4 is refused.
      if (c.index > container->size())
        return fail("position " + std::to_string(c.index) + " is past the end");
      if (container->isSequence()) {
        if (c.key) return fail("a sequence item has no key");
        container->insert(c.index, std::move(c.node));
      } else if (container->isMapping()) {
        if (!c.key || !c.key->isScalar()) return fail("a mapping entry needs a scalar key");
        // Paths name mapping entries by key text, so a second entry with the same text could not
        // be addressed on its own.
        if (container->find(c.key->text()) >= 0)
          return fail("the key " + c.key->text() + " is there already");
        container->insertEntry(c.index, std::move(c.key), std::move(c.node));
      } else {
        return fail("not a container");
      }
      return {};
    }
    case Change::Kind::Remove: {
      YamlNode* container = resolve(doc, c.path);
      if (!container || container->isScalar() || container->isAlias()) return fail("no such container");
      // Unlike an insert, a removal needs an existing item: with 3 items the last valid index is
      // 2.
      if (c.index >= container->size()) return fail("no item at position " + std::to_string(c.index));
      YamlNode::Detached taken = container->takeEntry(c.index);
      step.spare = std::move(taken.value);
      step.spareKey = std::move(taken.key);
      return {};
    }
    case Change::Kind::CreateFile:
    case Change::Kind::DeleteFile:
      break;  // taken above
  }
  return fail("unknown change");
}

// Redoes a step (`forward`) or undoes it. The file must have an Open, since there is no null check
// here: replay() tests this beforehand, and apply() flips only files it has already found or made
// a place for.
void ProjectDocuments::flip(Step& step, bool forward) {
  Open* o = openDoc(step.file);
  flipIn(o->document, step, forward);
  // A created file exists after the step, a deleted one before it.
  if (step.kind == Change::Kind::CreateFile) o->exists = forward;
  if (step.kind == Change::Kind::DeleteFile) o->exists = !forward;
}

void ProjectDocuments::flipIn(YamlDocument& doc, Step& step, bool forward) {
  switch (step.kind) {
    case Change::Kind::Replace:
      step.spare = swapAt(doc, step.path, std::move(step.spare));
      break;
    case Change::Kind::Insert:
      forward ? put(doc, step) : take(doc, step);
      break;
    case Change::Kind::Remove:
      forward ? take(doc, step) : put(doc, step);
      break;
    case Change::Kind::CreateFile:
      std::swap(doc, *step.spareDocument);
      break;
    case Change::Kind::DeleteFile:
      // Nothing moves in the tree for a deletion; flip() sets the flag.
      break;
  }
}

// Applies all changes of an edit or none. It first notes each file's revision, then applies the
// changes, and only when all have succeeded gives out new revisions, clears the redo stack and
// records the entry.
Status ProjectDocuments::apply(Edit edit) {
  if (edit.changes.empty()) return {};
  auto entry = std::make_unique<Entry>();
  entry->label = std::move(edit.label);
  entry->mergeKey = std::move(edit.mergeKey);
  entry->tag = edit.tag;
  entry->group = std::move(edit.group);
  for (const Change& c : edit.changes) {
    Open* o = openDoc(c.file);
    if (!o && c.kind == Change::Kind::CreateFile) {
      // A file new to the project: held as a document that does not exist
      // yet, unmodified, so undoing its creation leaves nothing to save.
      auto fresh = std::make_unique<Open>();
      fresh->exists = false;
      fresh->revision = fresh->saved = nextRevision();
      o = fresh.get();
      open_[c.file] = std::move(fresh);
    }
    if (!o) return fail("Cannot " + describe(c) + ": the file is not open");
    // emplace keeps the first pair, so a file named by several changes is recorded once. The
    // second number is filled in after the changes have succeeded.
    entry->revisions.emplace(c.file, std::make_pair(o->revision, uint64_t{0}));
  }
  // Has to come before the first change, while the document still holds the state that keepBase()
  // is to copy.
  for (const auto& [file, revs] : entry->revisions) keepBase(file, *openDoc(file));
  entry->steps.reserve(edit.changes.size());
  for (Change& c : edit.changes) {
    const std::string what = describe(c);
    Step step;
    if (auto s = applyChange(c, step); !s) {
      // The failed change altered nothing and is not in the list, so only the steps before it are
      // turned back, last first.
      for (auto it = entry->steps.rbegin(); it != entry->steps.rend(); ++it) flip(*it, false);
      return fail("Cannot " + what + ": " + s.error());
    }
    entry->steps.push_back(std::move(step));
  }
  std::vector<std::string> files;
  for (auto& [file, revs] : entry->revisions) {
    // One new revision per file and edit, however many of its changes touch that file.
    revs.second = nextRevision();
    openDoc(file)->revision = revs.second;
    files.push_back(file);
  }
  redo_.clear();

  // A burst of edits to one node is one step: keep the oldest version to undo to.
  Entry* top = undo_.empty() ? nullptr : undo_.back().get();
  // Joins only single replacements of the same node. If a value goes from 1 to 2 to 3 under one
  // key, the older step still holds 1 and the new entry, which holds 2, is dropped: one undo leads
  // back to 1, and redo returns to 3.
  const bool merge = top && !entry->mergeKey.empty() && top->mergeKey == entry->mergeKey &&
                     top->steps.size() == 1 && entry->steps.size() == 1 &&
                     top->steps[0].kind == Change::Kind::Replace &&
                     entry->steps[0].kind == Change::Kind::Replace &&
                     top->steps[0].file == entry->steps[0].file && top->steps[0].path == entry->steps[0].path;
  if (merge) {
    // With one step each, both entries have exactly one file. Revisions 5 to 6 joined with 6 to 7
    // become 5 to 7, so a redo restores the number of the newest version.
    top->revisions.begin()->second.second = entry->revisions.begin()->second.second;
    top->label = entry->label;
  } else {
    // Copied because the entry is moved onto the stack in the next line.
    const std::string group = entry->group;
    undo_.push_back(std::move(entry));
    if (!group.empty() && edit.groupLimit > 0) trimGroup(group, edit.groupLimit);
  }
  notify(Notice::Kind::Changed, std::move(files));
  return {};
}

const std::string& ProjectDocuments::undoLabel() const {
  return undo_.empty() ? kNoLabel : undo_.back()->label;
}
const std::string& ProjectDocuments::redoLabel() const {
  return redo_.empty() ? kNoLabel : redo_.back()->label;
}

// 0 for an empty stack, which is also the tag of an entry that was given none.
uint64_t ProjectDocuments::undoTag() const {
  return undo_.empty() ? 0 : undo_.back()->tag;
}
uint64_t ProjectDocuments::redoTag() const {
  return redo_.empty() ? 0 : redo_.back()->tag;
}

namespace {
template <class Entries>
std::vector<std::pair<std::string, NodePath>> pathsOf(const Entries& entries) {
  std::vector<std::pair<std::string, NodePath>> out;
  if (entries.empty()) return out;
  // For an insert or a removal this is the container's path, not the item's; for a created or
  // deleted file it is empty.
  for (const auto& step : entries.back()->steps) out.emplace_back(step.file, step.path);
  return out;
}
}  // namespace

std::vector<std::pair<std::string, NodePath>> ProjectDocuments::undoPaths() const {
  return pathsOf(undo_);
}
std::vector<std::pair<std::string, NodePath>> ProjectDocuments::redoPaths() const {
  return pathsOf(redo_);
}

namespace {
// Without recursion: a held node may be as deep as the file it came from.
size_t nodesUnder(const YamlNode* top) {
  size_t count = 0;
  std::vector<const YamlNode*> pending;
  if (top) pending.push_back(top);
  while (!pending.empty()) {
    const YamlNode* node = pending.back();
    pending.pop_back();
    ++count;
    // A mapping's items alternate between keys and values, so 3 entries have 6 slots. Scalars and
    // aliases count as one node with nothing below.
    const size_t slots = node->isMapping() ? 2 * node->size() : node->isSequence() ? node->size() : 0;
    for (size_t i = 0; i < slots; ++i)
      if (const YamlNode* child = node->item(i)) pending.push_back(child);
  }
  return count;
}
}  // namespace

// Measures what the two stacks keep in memory. The open documents themselves and the saved copies
// in `base` are not counted.
size_t ProjectDocuments::heldNodes() const {
  size_t count = 0;
  for (const auto* entries : {&undo_, &redo_})
    for (const auto& entry : *entries)
      for (const Step& step : entry->steps) {
        count += nodesUnder(step.spare.get()) + nodesUnder(step.spareKey.get());
        if (step.spareDocument) count += nodesUnder(step.spareDocument->root());
      }
  return count;
}

void ProjectDocuments::trimGroup(const std::string& group, size_t limit) {
  size_t count = 0;
  for (const auto& e : undo_) count += e->group == group;
  while (count > limit) {
    // Found on every pass, since the count is above a limit that cannot be negative.
    auto oldest = std::find_if(undo_.begin(), undo_.end(), [&](const auto& e) { return e->group == group; });
    // Older steps on the same files rest on it: they go with it.
    std::set<std::string> files;
    for (const auto& [file, revs] : (*oldest)->revisions) files.insert(file);
    const auto end = std::next(oldest);
    auto kept = std::stable_partition(undo_.begin(), end, [&](const auto& e) {
      for (const auto& [file, revs] : e->revisions)
        if (files.count(file)) return false;
      return true;
    });
    // Entries before `oldest` are not of this group, so each pass lowers the count by exactly one
    // and the loop ends at the limit.
    for (auto it = kept; it != end; ++it) count -= (*it)->group == group;
    undo_.erase(kept, end);
  }
}

Status ProjectDocuments::undo() {
  return replay(false);
}
Status ProjectDocuments::redo() {
  return replay(true);
}

// Takes the top entry of one stack, flips its steps and moves it to the other.
Status ProjectDocuments::replay(bool forward) {
  auto& from = forward ? redo_ : undo_;
  auto& to = forward ? undo_ : redo_;
  if (from.empty()) return fail(forward ? "Nothing to redo" : "Nothing to undo");
  Entry& entry = *from.back();
  // Checked for all files before the first step is flipped, so a failure cannot leave an edit half
  // undone.
  for (const auto& [file, revs] : entry.revisions)
    if (!openDoc(file))
      return fail(std::string(forward ? "Cannot redo: " : "Cannot undo: ") + file + " is not open");
  // Redo makes the changes again in order; undo turns them back, last first.
  if (forward) {
    for (Step& step : entry.steps) flip(step, true);
  } else {
    for (auto it = entry.steps.rbegin(); it != entry.steps.rend(); ++it) flip(*it, false);
  }
  std::vector<std::string> files;
  for (const auto& [file, revs] : entry.revisions) {
    Open* o = openDoc(file);
    keepBase(file, *o);
    // The old number comes back along with the old content. Saved at 7 and edited to 8, an undo
    // makes the file unmodified; had it been saved at 8, the same undo would make it modified.
    o->revision = forward ? revs.second : revs.first;
    dropBaseIfSaved(*o);
    files.push_back(file);
  }
  to.push_back(std::move(from.back()));
  from.pop_back();
  notify(Notice::Kind::Changed, std::move(files));
  return {};
}

bool ProjectDocuments::modified(const std::string& file) const {
  if (auto t = texts_.find(file); t != texts_.end()) return t->second.text != t->second.saved;
  auto it = open_.find(file);
  return it != open_.end() && it->second->revision != it->second->saved;
}

// Includes files whose deletion is not saved yet; for those, save() removes the file from the
// store.
std::vector<std::string> ProjectDocuments::modifiedFiles() const {
  std::vector<std::string> out;
  for (const auto& [file, o] : open_)
    if (o->revision != o->saved) out.push_back(file);
  for (const auto& [file, t] : texts_)
    if (t.text != t.saved) out.push_back(file);
  return out;
}

// Takes a snapshot and changes nothing here, so edits may go on while the text is being written.
// The revision goes along to tell markSaved() which state that was.
Result<ProjectDocuments::PendingSave> ProjectDocuments::prepareSave(const std::string& file) const {
  if (auto t = texts_.find(file); t != texts_.end()) return PendingSave{file, t->second.text, 0};
  auto it = open_.find(file);
  if (it == open_.end()) return fail(file + " is not open");
  const Open& o = *it->second;
  if (!o.exists) return PendingSave{file, std::string(), o.revision, true};
  return PendingSave{file, o.document.serialize(emitOptions_ ? emitOptions_(file) : yaml::YamlEmitOptions{}),
                     o.revision};
}

void ProjectDocuments::markSaved(const PendingSave& save) {
  if (auto t = texts_.find(save.file); t != texts_.end()) {
    // The text that was written, not the current one: what was typed since then still counts as
    // modified.
    t->second.saved = save.text;
    t->second.savedDigest = digest(save.text);
    notify(Notice::Kind::Saved, {save.file});
    return;
  }
  Open* o = openDoc(save.file);
  if (!o) return;
  // Updated for view-state saves too, because the store holds the new text in either case.
  o->savedDigest = digest(save.text);
  if (save.viewStateOnly) return;  // the edits held are still unsaved
  // The revision of the snapshot, not the present one. If 8 was written while an edit led to 9,
  // `saved` becomes 8 and the file stays modified.
  o->saved = save.revision;
  if (o->base && o->revision != o->saved) {
    // Edits made while the text was written: that text is the saved one now.
    auto copy = parse(save.text);
    if (copy) *o->base = std::move(*copy);
  }
  dropBaseIfSaved(*o);
  notify(Notice::Kind::Saved, {save.file});
}

// Changes one file without an undo entry or a new revision, and returns the text to write. When
// the file holds edits, that text comes from `base`, so the view state can be saved without them.
// Changes that create or delete a file fail in applyTo().
Result<ProjectDocuments::PendingSave> ProjectDocuments::applyViewState(Edit edit) {
  if (edit.changes.empty()) return fail("nothing to change");
  const std::string file = edit.changes.front().file;
  for (const Change& c : edit.changes)
    if (c.file != file) return fail("view state changes one file at a time");
  Open* o = openDoc(file);
  if (!o) return fail(file + " is not open");
  const bool edited = o->revision != o->saved;
  if (edited && !o->base) return fail(file + " has unsaved changes and no saved text to change");
  // The saved text gets the same changes: copies, since applying takes the nodes.
  std::vector<Change> forBase;
  if (edited) {
    for (const Change& c : edit.changes) {
      Change copy;
      copy.kind = c.kind;
      copy.file = c.file;
      copy.path = c.path;
      copy.index = c.index;
      if (c.node) copy.node = c.node->clone();
      if (c.key) copy.key = c.key->clone();
      forBase.push_back(std::move(copy));
    }
  }
  // Applied to the live document, then to the saved text; a failure turns back
  // whatever was applied.
  auto applyAll = [](YamlDocument& doc, std::vector<Change>& changes, std::vector<Step>& steps) -> Status {
    for (Change& c : changes) {
      const std::string what = describe(c);
      Step step;
      if (Status s = applyTo(doc, c, step); !s) {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) flipIn(doc, *it, false);
        steps.clear();
        return fail("Cannot " + what + ": " + s.error());
      }
      steps.push_back(std::move(step));
    }
    return {};
  };
  std::vector<Step> liveSteps, baseSteps;
  if (Status s = applyAll(o->document, edit.changes, liveSteps); !s) return fail(s.error());
  if (edited) {
    if (Status s = applyAll(*o->base, forBase, baseSteps); !s) {
      // What it changes is not in the saved text yet (a map added since):
      // kept in the document, written by the next save with the rest.
      notify(Notice::Kind::Changed, {file});
      // A result without a file name tells the caller that there is nothing to write.
      return PendingSave{};
    }
  }
  const auto options = emitOptions_ ? emitOptions_(file) : yaml::YamlEmitOptions{};
  // The last field is viewStateOnly. With no edits held this is an ordinary save of the current
  // revision; otherwise markSaved() only updates the digest.
  PendingSave out{file, (edited ? *o->base : o->document).serialize(options), o->revision, false, edited};
  notify(Notice::Kind::Changed, {file});
  return out;
}

Status ProjectDocuments::save(const std::string& file) {
  auto pending = prepareSave(file);
  if (!pending) return fail(pending.error());
  if (!store_) return fail(file + " cannot be written here");
  // markSaved() is reached only after the store has reported success, so a failed write or removal
  // leaves the file modified.
  if (auto s = pending->remove ? store_->remove(file) : store_->write(file, pending->text); !s) return s;
  markSaved(*pending);
  return {};
}

Status ProjectDocuments::saveAll() {
  Status first;
  for (const std::string& file : modifiedFiles()) {
    // One failure does not stop the others; the first error is kept and returned. The loop runs
    // over a list made beforehand, so saving does not disturb it.
    if (auto s = save(file); !s && first) first = s;
  }
  return first;
}

int ProjectDocuments::subscribe(Listener listener) {
  const int id = ++nextListener_;
  listeners_[id] = std::move(listener);
  return id;
}

void ProjectDocuments::unsubscribe(int id) {
  listeners_.erase(id);
}

void ProjectDocuments::notify(Notice::Kind kind, std::vector<std::string> files) {
  const Notice notice{kind, std::move(files)};
  // A listener may subscribe or unsubscribe while being told.
  std::vector<Listener> current;
  // Because of the copy, a listener removed during this round may still be called once, and one
  // added during it first hears the next notice.
  for (const auto& [id, l] : listeners_) current.push_back(l);
  for (const Listener& l : current) l(notice);
}

}  // namespace tavrel::model
