#pragma once
// List documents (the database files: a top-level sequence of entries) and the
// field edits the views make on them by entry id.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/edit.h"
#include "yaml/document.h"

namespace tavrel::model {

struct ListDocument {
  yaml::YamlDocument document;
  // Plain values of the top-level sequence's mappings, in file order (the null
  // in slot 0 and any other non-mapping are skipped).
  std::vector<nlohmann::ordered_json> entries;
};

Result<ListDocument> parseListDocument(std::string text);
// The plain values of a list document's entries, as in ListDocument.
Result<std::vector<nlohmann::ordered_json>> listEntries(const yaml::YamlDocument& document);

// The edit that sets the given fields (all but `id`) on the first top-level entry
// whose `id` equals `id`, as setFieldsById does, for the project's history:
// typing into one field of one entry merges into one step. None when the top
// level is not a sequence or no entry has that id.
std::optional<Edit> fieldsEditById(const yaml::YamlDocument& document, const std::string& file, int64_t id,
                                   const nlohmann::ordered_json& fields);

// Sets the given fields (all but `id`) on the first top-level entry whose `id`
// equals `id`: an existing key keeps its place, a new one is appended. Returns
// false, changing nothing, when the top level is not a sequence or no entry matches.
bool setFieldsById(yaml::YamlDocument& document, int64_t id, const nlohmann::ordered_json& fields);

}  // namespace tavrel::model
