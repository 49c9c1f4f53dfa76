/*
 * Builds edits to the switch, variable and common event names, and runs them when asked. The
 * builder functions only pack their arguments into a FileEdit; its lambda looks at a document when
 * it is called, so the edit fits the content of that moment. Switches and variables share their
 * code and differ by list key. applyAndSave fixes the order of a run: leave at once when `none` is
 * set, then open, build, apply and save, stopping at the first step that fails.
 */
#include "model/system_names.h"

#include <utility>

namespace tavrel::model {

using yaml::YamlDocument;
using yaml::YamlNode;

namespace {

constexpr int64_t kMaxSlots = 100000;  // far above what the engines' own editors allow

using Built = Result<std::optional<Edit>>;

// An entry without an id, or with one that does not read as an integer, matches no id: an empty
// optional is unequal to any number.
bool idEquals(const YamlNode& entry, int64_t id) {
  const YamlNode* v = entry.get("id");
  return v && v->asInt() == id;
}

// Replaces System.yaml's names list `key` (switches or variables) with `change`
// applied to a copy of it; a missing or malformed list starts empty.
Built systemListEdit(const YamlDocument& doc, const char* key,
                     const std::function<void(YamlNode& list)>& change) {
  const YamlNode* root = doc.root();
  if (!root || !root->isMapping()) return fail("System.yaml does not hold a mapping");
  const YamlNode* list = root->get(key);
  const bool isList = list && list->isSequence();
  // The document's own list stays untouched. Working on a clone also carries over the entries that
  // `change` leaves alone.
  auto fresh = isList ? list->clone() : YamlNode::makeSequence();
  change(*fresh);
  if (isList && fresh->equals(*list)) return std::optional<Edit>();  // nothing to write
  Edit edit;
  // A key that holds something other than a list is replaced where it stands; only an absent key
  // is appended, so the key never appears twice.
  if (list) {
    edit.changes.push_back(Change::replace(kSystemFile, {PathStep::byKey(key)}, std::move(fresh)));
  } else {
    edit.changes.push_back(
        Change::insertEntry(kSystemFile, {}, root->size(), YamlNode::makeString(key), std::move(fresh)));
  }
  return std::optional<Edit>(std::move(edit));
}

// `key` is captured as a bare pointer and must outlive the FileEdit; the callers here pass
// literals. `what` is used up at once in the failure text.
FileEdit renameIn(const char* key, const char* what, int64_t id, std::string name) {
  return FileEdit{kSystemFile, std::string("Failed to rename ") + what + " in System.yaml:",
                  [key, id, name = std::move(name)](const YamlDocument& doc) -> Built {
                    if (id < 1) return std::optional<Edit>();
                    // Checked before the resize, so a huge id ends in an error and not in a list
                    // of that length.
                    if (id > kMaxSlots) return fail("id " + std::to_string(id) + " is out of range");
                    return systemListEdit(doc, key, [&](YamlNode& list) {
                      // An id is the index in the list. For id 5 and a list of 3, the list grows
                      // to 6 entries before index 5 is set.
                      if (list.size() <= static_cast<size_t>(id))
                        list.resize(static_cast<size_t>(id) + 1, *YamlNode::makeString(""));
                      list.setItem(static_cast<size_t>(id), YamlNode::makeString(name));
                    });
                  },
                  id < 1};
}

FileEdit countIn(const char* key, int64_t count) {
  return FileEdit{kSystemFile, std::string("Failed to update ") + key + " count in System.yaml:",
                  [key, count](const YamlDocument& doc) -> Built {
                    if (count < 1) return std::optional<Edit>();
                    if (count > kMaxSlots) return fail("count " + std::to_string(count) + " is out of range");
                    return systemListEdit(doc, key, [&](YamlNode& list) {
                      // Cuts as well as pads: with count 3, a list of 6 keeps indexes 0 to 3 and
                      // loses the names at 4 and 5.
                      list.resize(static_cast<size_t>(count) + 1, *YamlNode::makeString(""));
                    });
                  },
                  count < 1};
}

}  // namespace

FileEdit switchRename(int64_t id, std::string name) {
  return renameIn("switches", "switch", id, std::move(name));
}

FileEdit variableRename(int64_t id, std::string name) {
  return renameIn("variables", "variable", id, std::move(name));
}

FileEdit switchCount(int64_t count) {
  return countIn("switches", count);
}

FileEdit variableCount(int64_t count) {
  return countIn("variables", count);
}

FileEdit commonEventRename(int64_t id, std::string name) {
  return {
      kCommonEventsFile, "Failed to rename common event in CommonEvents.yaml:",
      [id, name = std::move(name)](const YamlDocument& doc) -> Built {
        if (id < 1) return std::optional<Edit>();
        const YamlNode* root = doc.root();
        if (!root || !root->isSequence()) return fail("CommonEvents.yaml does not hold a list");
        // By id first, else the entry at that position when it has no id of
        // its own (an entry that names another id is that other event).
        std::optional<size_t> at;
        // The search stops at the first match, so of two entries with the same id the earlier one
        // is renamed.
        for (size_t i = 0; i < root->size() && !at; ++i)
          if (root->item(i)->isMapping() && idEquals(*root->item(i), id)) at = i;
        if (!at && static_cast<uint64_t>(id) < root->size()) {
          const YamlNode* byPosition = root->item(static_cast<size_t>(id));
          const YamlNode* ownId = byPosition->isMapping() ? byPosition->get("id") : nullptr;
          if (byPosition->isMapping() && (!ownId || ownId->isNull())) at = static_cast<size_t>(id);
        }
        if (!at) return fail("common event " + std::to_string(id) + " not found");
        const YamlNode* entry = root->item(*at);
        const YamlNode* old = entry->get("name");
        auto fresh = YamlNode::makeString(name);
        if (old && old->equals(*fresh)) return std::optional<Edit>();
        Edit edit;
        if (old) {
          edit.changes.push_back(Change::replace(
              kCommonEventsFile, {PathStep::at(*at), PathStep::byKey("name")}, std::move(fresh)));
        } else {
          edit.changes.push_back(Change::insertEntry(kCommonEventsFile, {PathStep::at(*at)}, entry->size(),
                                                     YamlNode::makeString("name"), std::move(fresh)));
        }
        return std::optional<Edit>(std::move(edit));
      },
      id < 1};
}

Status applyAndSave(ProjectDocuments& docs, const FileEdit& edit) {
  if (edit.none) return {};
  // Each step returns its bare reason from here; the failure prefix is added once, after the
  // lambda has run.
  auto run = [&]() -> Status {
    auto doc = docs.open(edit.file);
    if (!doc) return fail(doc.error());
    auto built = edit.build(**doc);
    if (!built) return fail(built.error());
    // An empty optional inside a good result is a success with nothing to write: no step is
    // applied and the file is not saved.
    if (!*built) return {};
    if (auto s = docs.apply(std::move(**built)); !s) return s;
    return docs.modified(edit.file) ? docs.save(edit.file) : Status{};
  };
  Status s = run();
  if (s) return s;
  return fail(edit.failure + " " + s.error());
}

}  // namespace tavrel::model
