/*
 * Builds the edits that resize the common event list and that add, copy or empty one entry. The
 * functions only read the document and return changes for the caller to apply. Those changes are
 * meant to run in order, so each index already allows for the changes before it in the same edit.
 * Resizing works by position in the list, while copying and emptying look an entry up by its id
 * field.
 */
#include "model/common_events.h"

#include "rpg/class_tags.h"

namespace tavrel::model {

using yaml::YamlDocument;
using yaml::YamlNode;

namespace {

// Slot 0 of the engine's arrays is nil; an empty file has not even that.
size_t firstEntry(const YamlNode& root) {
  // The result is the index of the first real entry: 1 after a leading null, 0 when the list is
  // empty or starts with an entry.
  return root.size() > 0 && root.item(0)->isNull() ? 1 : 0;
}

// Only the name and the commands count; an entry with just another trigger or switch is still
// unused.
bool used(const YamlNode& entry) {
  if (!entry.isMapping()) return false;
  const YamlNode* name = entry.get("name");
  if (name && name->isScalar() && !name->isNull() && !name->text().empty()) return true;
  // The closing empty command alone is an unused list.
  const YamlNode* list = entry.get("list");
  return list && list->isSequence() && list->size() > 1;
}

// The list gets one default command rather than none, which is the closing command that used() and
// the clear edit take for an empty list.
std::unique_ptr<YamlNode> newCommonEvent(int64_t id, rpg::Engine engine) {
  auto entry = YamlNode::makeMapping("!ruby/object:" + std::string(rpg::kCommonEventClass));
  entry->set("id", YamlNode::makeInt(id));
  entry->set("name", YamlNode::makeString(""));
  entry->set("trigger", YamlNode::makeInt(0));
  entry->set("switch_id", YamlNode::makeInt(1));
  auto list = YamlNode::makeSequence();
  list->append(rpg::defaultNode(rpg::defaultShape(engine, rpg::ShapeKind::EventCommand)));
  entry->set("list", std::move(list));
  return entry;
}

// The position of the entry whose id is `id`.
std::optional<size_t> positionOf(const YamlNode& root, int64_t id) {
  // The first match wins. A null slot is passed over, and an id that does not read as an integer
  // matches nothing.
  for (size_t i = 0; i < root.size(); ++i) {
    const YamlNode* e = root.item(i);
    const YamlNode* v = e->isMapping() ? e->get("id") : nullptr;
    if (v && v->isScalar() && v->asInt() == id) return i;
  }
  return std::nullopt;
}

Result<const YamlNode*> listRoot(const YamlDocument& document) {
  const YamlNode* root = document.root();
  if (!root || !root->isSequence()) return fail("CommonEvents.yaml does not hold a list");
  return root;
}

}  // namespace

int64_t commonEventCount(const YamlDocument& document) {
  const YamlNode* root = document.root();
  if (!root || !root->isSequence()) return 0;
  return static_cast<int64_t>(root->size() - firstEntry(*root));
}

int64_t usedCommonEventsBeyond(const YamlDocument& document, int64_t count) {
  const YamlNode* root = document.root();
  if (!root || !root->isSequence() || count < 0) return 0;
  int64_t n = 0;
  // With a leading null and a count of 2 the loop starts at index 3, the third event. A negative
  // count is refused above because the cast would turn it into a huge index.
  for (size_t i = firstEntry(*root) + static_cast<size_t>(count); i < root->size(); ++i)
    n += used(*root->item(i));
  return n;
}

Result<std::optional<Edit>> commonEventCountEdit(const YamlDocument& document, const std::string& file,
                                                 int64_t count, rpg::Engine engine) {
  if (count < 1 || count > kMaxCommonEvents)
    return fail("the number of common events must be between 1 and " + std::to_string(kMaxCommonEvents));
  const YamlNode* root = document.root();
  if (!root || !root->isSequence()) return fail("CommonEvents.yaml does not hold a list");
  const int64_t current = commonEventCount(document);
  if (current == count) return std::optional<Edit>();
  Edit edit;
  size_t size = root->size();
  // An empty file first gets its null slot, so that event 1 lands at index 1. The size is tracked
  // by hand from here on, as the document does not change while the edit is built.
  if (size == 0) {
    edit.changes.push_back(Change::insert(file, {}, 0, YamlNode::makeNull()));
    size = 1;
  }
  // A null slot plus 3 events gives 4 - 3 = 1; a list without the null gives 0; an empty file
  // gives 1 through the slot just added.
  const size_t first = size - static_cast<size_t>(current);
  // Ids follow the position, as the engines number them.
  for (int64_t id = current + 1; id <= count; ++id)
    edit.changes.push_back(Change::insert(file, {}, size++, newCommonEvent(id, engine)));
  // Items go from the last one down, so no removal shifts an index still to come. With size 6,
  // first 1 and count 3, indexes 5 and 4 are removed. After growth the size equals first + count
  // and nothing is removed.
  for (size_t i = size; i > first + static_cast<size_t>(count); --i)
    edit.changes.push_back(Change::remove(file, {}, i - 1));
  return std::optional<Edit>(std::move(edit));
}

Result<Edit> commonEventAddEdit(const YamlDocument& document, const std::string& file, rpg::Engine engine) {
  auto edit = commonEventCountEdit(document, file, commonEventCount(document) + 1, engine);
  if (!edit) return fail(edit.error());
  // The inner optional is set here, because it is empty only when the count stays the same and
  // this one asks for one more.
  return std::move(**edit);
}

Result<Edit> commonEventDuplicateEdit(const YamlDocument& document, const std::string& file, int64_t id) {
  auto root = listRoot(document);
  if (!root) return fail(root.error());
  const auto at = positionOf(**root, id);
  if (!at) return fail("no common event " + std::to_string(id));
  // The new id comes from the number of entries, not from the highest id in the list.
  const int64_t next = commonEventCount(document) + 1;
  if (next > kMaxCommonEvents)
    return fail("the number of common events must be between 1 and " + std::to_string(kMaxCommonEvents));
  // The copy is a clone, so the id can be changed without touching the source entry.
  auto copy = (*root)->item(*at)->clone();
  copy->set("id", YamlNode::makeInt(next));
  Edit edit;
  size_t size = (*root)->size();
  if (size == 0) edit.changes.push_back(Change::insert(file, {}, size++, YamlNode::makeNull()));
  edit.changes.push_back(Change::insert(file, {}, size, std::move(copy)));
  return edit;
}

Result<std::optional<Edit>> commonEventClearEdit(const YamlDocument& document, const std::string& file,
                                                 int64_t id, rpg::Engine engine) {
  auto root = listRoot(document);
  if (!root) return fail(root.error());
  const auto at = positionOf(**root, id);
  if (!at) return fail("no common event " + std::to_string(id));
  const YamlNode* entry = (*root)->item(*at);
  // A fresh entry serves as the pattern for the four fields below; its id and tag are not used.
  auto fresh = newCommonEvent(id, engine);
  // Whatever else a hand-written entry holds stays; the tag stays the entry's.
  Edit edit;
  // Missing keys go behind the existing ones. An entry with 3 keys that lacks two of the four gets
  // them at indexes 3 and 4.
  size_t appended = entry->size();
  for (const char* key : {"name", "trigger", "switch_id", "list"}) {
    const YamlNode* old = entry->get(key);
    const YamlNode* blank = fresh->get(key);
    // The type is compared as well as the text, so a quoted "1" is still replaced by the number 1.
    if (old && old->isScalar() && blank->isScalar() && old->text() == blank->text() &&
        old->scalarType() == blank->scalarType())
      continue;
    // A list whose only command has c 0 is left as it is, so an entry that is already empty yields
    // no change.
    if (old && old->isSequence() && old->size() == 1) {
      const YamlNode* code = old->item(0)->isMapping() ? old->item(0)->get("c") : nullptr;
      if (code && code->isScalar() && code->asInt() == 0) continue;
    }
    if (old)
      edit.changes.push_back(
          Change::replace(file, {PathStep::at(*at), PathStep::byKey(key)}, blank->clone()));
    else
      edit.changes.push_back(Change::insertEntry(file, {PathStep::at(*at)}, appended++,
                                                 YamlNode::makeString(key), blank->clone()));
  }
  if (edit.changes.empty()) return std::optional<Edit>();
  return std::optional<Edit>(std::move(edit));
}

}  // namespace tavrel::model
