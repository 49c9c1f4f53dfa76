/*
 * Reads a database list into plain values and changes fields of an entry found by its id. Parsing
 * keeps the YAML document next to the plain entries, which are a separate copy and do not follow
 * later changes to the document. Field changes come in two forms with the same matching rules: one
 * returns an edit for the history, the other writes to the document at once.
 */
#include "model/list_document.h"

#include "yaml/plain.h"

namespace tavrel::model {

using nlohmann::ordered_json;
using yaml::YamlDocument;
using yaml::YamlNode;

namespace {

bool idEquals(const YamlNode& entry, int64_t id) {
  const YamlNode* v = entry.get("id");
  return v && v->asInt() == id;
}

}  // namespace

Result<std::vector<ordered_json>> listEntries(const YamlDocument& document) {
  std::vector<ordered_json> entries;
  const YamlNode* root = document.root();
  if (root && root->isSequence()) {
    // One conversion for the whole list, so its aliases share one budget.
    bool tooLarge = false;
    ordered_json all = yaml::toPlain(*root, &document, &tooLarge);
    if (tooLarge) return fail("aliases expand to too much data");
    // The converted list has one value for each item, so both share the index; each mapping's
    // value is moved out once.
    for (size_t i = 0; i < root->size(); ++i)
      if (root->item(i)->isMapping()) entries.push_back(std::move(all[i]));
  }
  return entries;
}

Result<ListDocument> parseListDocument(std::string text) {
  auto doc = YamlDocument::parse(std::move(text));
  if (!doc) return fail(doc.error());
  // The document is moved into the result first, and the entries are then read from it there.
  ListDocument out{std::move(*doc), {}};
  auto entries = listEntries(out.document);
  if (!entries) return fail(entries.error());
  out.entries = std::move(*entries);
  return out;
}

std::optional<Edit> fieldsEditById(const YamlDocument& document, const std::string& file, int64_t id,
                                   const ordered_json& fields) {
  const YamlNode* root = document.root();
  if (!root || !root->isSequence() || !fields.is_object()) return std::nullopt;
  for (size_t i = 0; i < root->size(); ++i) {
    const YamlNode* entry = root->item(i);
    if (!entry->isMapping() || !idEquals(*entry, id)) continue;
    Edit edit;
    // The entry does not grow while the edit is built, so new keys are counted here. In an entry
    // with 4 keys, two new ones go to indexes 4 and 5.
    size_t appended = 0;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      // The id is what finds the entry, so it is never overwritten.
      if (it.key() == "id") continue;
      if (entry->find(it.key()) >= 0) {
        edit.changes.push_back(
            Change::replace(file, {PathStep::at(i), PathStep::byKey(it.key())}, yaml::fromPlain(it.value())));
      } else {
        edit.changes.push_back(Change::insertEntry(file, {PathStep::at(i)}, entry->size() + appended++,
                                                   YamlNode::makeString(it.key()),
                                                   yaml::fromPlain(it.value())));
      }
      // Only an edit of a single field gets a key, made of file, id and field name, such as
      // "YAML/Items.yaml#3.name". Edits of several fields stay separate steps.
      if (edit.mergeKey.empty() && fields.size() == 1)
        edit.mergeKey = file + "#" + std::to_string(id) + "." + it.key();
    }
    return edit;
  }
  return std::nullopt;
}

// This changes the document directly and makes no edit, so nothing is returned that could be
// undone.
bool setFieldsById(YamlDocument& document, int64_t id, const ordered_json& fields) {
  YamlNode* root = document.root();
  if (!root || !root->isSequence() || !fields.is_object()) return false;
  for (size_t i = 0; i < root->size(); ++i) {
    YamlNode* entry = root->item(i);
    if (!entry->isMapping() || !idEquals(*entry, id)) continue;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (it.key() == "id") continue;
      entry->set(it.key(), yaml::fromPlain(it.value()));
    }
    // Only the first entry with the id is changed; a later one with the same id keeps its values.
    return true;
  }
  return false;
}

}  // namespace tavrel::model
