#include "model/common_events.h"

#include "rpg/class_tags.h"

namespace tavrel::model {

using yaml::YamlDocument;
using yaml::YamlNode;

namespace {

// Slot 0 of the engine's arrays is nil; an empty file has not even that.
size_t firstEntry(const YamlNode& root) {
  return root.size() > 0 && root.item(0)->isNull() ? 1 : 0;
}

bool used(const YamlNode& entry) {
  if (!entry.isMapping()) return false;
  const YamlNode* name = entry.get("name");
  if (name && name->isScalar() && !name->isNull() && !name->text().empty()) return true;
  // The closing empty command alone is an unused list.
  const YamlNode* list = entry.get("list");
  return list && list->isSequence() && list->size() > 1;
}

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
  if (size == 0) {
    edit.changes.push_back(Change::insert(file, {}, 0, YamlNode::makeNull()));
    size = 1;
  }
  const size_t first = size - static_cast<size_t>(current);
  // Ids follow the position, as the engines number them.
  for (int64_t id = current + 1; id <= count; ++id)
    edit.changes.push_back(Change::insert(file, {}, size++, newCommonEvent(id, engine)));
  for (size_t i = size; i > first + static_cast<size_t>(count); --i)
    edit.changes.push_back(Change::remove(file, {}, i - 1));
  return std::optional<Edit>(std::move(edit));
}

}  // namespace tavrel::model
