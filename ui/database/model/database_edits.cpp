#include "ui/database/model/database_edits.h"

#include <vector>

#include "model/list_document.h"
#include "rpg/class_tags.h"
#include "ui/database/model/database_fields.h"
#include "yaml/plain.h"

namespace tavrel::ui::database {

namespace {

const yaml::YamlNode* entryById(const yaml::YamlDocument& document, int64_t id) {
  const yaml::YamlNode* root = document.root();
  if (!root || !root->isSequence()) return nullptr;
  for (size_t i = 0; i < root->size(); ++i) {
    const yaml::YamlNode* entry = root->item(i);
    if (!entry->isMapping()) continue;
    const yaml::YamlNode* v = entry->get("id");
    if (v && v->isScalar() && v->asInt() == id) return entry;
  }
  return nullptr;
}

}  // namespace

void DatabaseEdits::tagValue(yaml::YamlNode& fresh, const yaml::YamlNode* replaced, std::string_view owner,
                             const std::string& key) const {
  if (!fresh.isSequence()) {
    rpg::applyClassTags(fresh, replaced, {}, rpg::Position{owner, key}, engine_);
    return;
  }
  // A list's elements: each matched with the old element at its place, new
  // ones with the old elements as siblings, else the engine's element class.
  std::vector<const yaml::YamlNode*> siblings;
  const bool oldList = replaced && replaced->isSequence();
  if (oldList)
    for (size_t i = 0; i < replaced->size(); ++i) siblings.push_back(replaced->item(i));
  for (size_t i = 0; i < fresh.size(); ++i) {
    const yaml::YamlNode* old = oldList && i < replaced->size() ? replaced->item(i) : nullptr;
    rpg::applyClassTags(*fresh.item(i), old, siblings, rpg::Position{owner, key, true}, engine_);
  }
}

DatabaseEdits::DatabaseEdits(std::string file, std::string section, rpg::Engine engine)
    : file_(std::move(file)), section_(std::move(section)), engine_(engine) {}

std::optional<model::Edit> DatabaseEdits::edit(const yaml::YamlDocument& document, int64_t id,
                                               const nlohmann::ordered_json& fields, int64_t nowMs) {
  const yaml::YamlNode* entry = entryById(document, id);
  if (!entry || !fields.is_object()) return std::nullopt;
  bool changes = false;
  std::set<std::string> keys;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (it.key() == "id") continue;
    keys.insert(it.key());
    const yaml::YamlNode* old = entry->get(it.key());
    if (!old || yaml::toPlain(*old, &document).dump() != it.value().dump()) changes = true;
  }
  if (!changes) return std::nullopt;
  auto edit = model::fieldsEditById(document, file_, id, fields);
  if (!edit) return std::nullopt;
  // Objects written from plain values take the class of what they replace,
  // else of their siblings, else the engine's class for their place.
  const std::string_view owner = sectionClass(section_, engine_);
  for (model::Change& change : edit->changes) {
    if (!change.node) continue;
    const std::string key = change.kind == model::Change::Kind::Replace ? change.path.back().key
                            : change.key                                ? change.key->text()
                                                                        : "";
    const yaml::YamlNode* replaced = change.kind == model::Change::Kind::Replace ? entry->get(key) : nullptr;
    tagValue(*change.node, replaced, owner, key);
  }
  const bool sameBurst = burst_ && burst_->id == id && burst_->keys == keys &&
                         nowMs - burst_->lastMs < kBurstMs && nowMs >= burst_->lastMs;
  if (!sameBurst) burst_ = Burst{id, keys, nowMs, ++serial_};
  burst_->lastMs = nowMs;
  edit->mergeKey = file_ + "#" + std::to_string(id) + "@" + std::to_string(burst_->serial);
  for (const std::string& k : keys) edit->mergeKey += "." + k;
  edit->label = "Edit " + section_;
  edit->group = "database";
  edit->groupLimit = kHistoryLimit;
  return edit;
}

}  // namespace tavrel::ui::database
