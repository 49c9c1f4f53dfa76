#pragma once
// Operations of the YAML document layer shared by the views: list files, field
// edits by id, serialisation settings per file, event nodes rebuilt from plain
// values with the class tags the packer expects, and the read-modify-write
// edits of System.yaml and CommonEvents.yaml.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/edit.h"
#include "model/project_documents.h"
#include "ui/shell/model/project_files.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::ui {

using yaml::fromPlain;
using yaml::toPlain;
using yaml::YamlDocument;
using yaml::YamlEmitOptions;
using yaml::YamlNode;
using yaml::YamlScalarType;

struct ListDocument {
  YamlDocument document;
  // Plain values of the top-level sequence's mappings, in file order (the null
  // in slot 0 and any other non-mapping are skipped).
  std::vector<nlohmann::ordered_json> entries;
};

Result<ListDocument> parseListDocument(std::string text);
// The plain values of a list document's entries, as in ListDocument.
Result<std::vector<nlohmann::ordered_json>> listEntries(const YamlDocument& document);

// The edit that sets the given fields (all but `id`) on the first top-level entry
// whose `id` equals `id`, as setFieldsById does, for the project's history:
// typing into one field of one entry merges into one step. None when the top
// level is not a sequence or no entry has that id.
std::optional<model::Edit> fieldsEditById(const YamlDocument& document, const std::string& file, int64_t id,
                                          const nlohmann::ordered_json& fields);

// Sets the given fields (all but `id`) on the first top-level entry whose `id`
// equals `id`: an existing key keeps its place, a new one is appended. Returns
// false, changing nothing, when the top level is not a sequence or no entry matches.
bool setFieldsById(YamlDocument& document, int64_t id, const nlohmann::ordered_json& fields);

// Map files and MapInfos.yaml are never folded; every other file folds long
// scalars at 80 columns (at least 20 columns of content).
YamlEmitOptions emitOptionsForFile(std::string_view fileName);
std::string serializeDocument(const YamlDocument& document);  // default settings
std::string serializeDocument(const YamlDocument& document, std::string_view fileName);

// The engine type: "xp", "vx" or "vxace". XP numbers its move-route commands
// 209 (set move route) and 509 (route step); the others 205 and 505.
std::unique_ptr<YamlNode> toEventNode(const YamlDocument& document, const nlohmann::ordered_json& event,
                                      std::string_view engineType);

// Sets `key` to `value` on the MapInfos.yaml entry of `mapId`. Without such an
// entry one is made from the map's plain info (`plainInfos` keyed by the id as
// text; missing fields get defaults: expanded true, name "MapNNN", order the id,
// parent 0, scroll 0), tagged as a map info and placed under the integer id. A
// document without a root gets an empty mapping first. Refused, changing
// nothing, when the document's top level is not a mapping.
Status upsertMapInfoField(YamlDocument& mapInfos, const nlohmann::ordered_json& plainInfos, int64_t mapId,
                          std::string_view key, const nlohmann::ordered_json& value);

// Edits that write at once. Each applies to the project's shared document of
// System.yaml or CommonEvents.yaml as one step of the history (opening it when
// needed) and writes the file, so what a view holds of the same file is never
// lost. The error is the full log line, e.g. "Failed to rename switch in
// System.yaml: <reason>". Ids and counts below 1 are ignored; a change that
// changes nothing writes nothing.
Status renameSwitch(model::ProjectDocuments& docs, int64_t id, const std::string& name);
Status renameVariable(model::ProjectDocuments& docs, int64_t id, const std::string& name);
Status setSwitchCount(model::ProjectDocuments& docs, int64_t count);
Status setVariableCount(model::ProjectDocuments& docs, int64_t count);
Status renameCommonEvent(model::ProjectDocuments& docs, int64_t id, const std::string& name);

// The same for a caller without project documents: the file is read, edited
// and written on its own.
Status renameSwitch(ProjectFiles& files, int64_t id, const std::string& name);
Status renameVariable(ProjectFiles& files, int64_t id, const std::string& name);
Status setSwitchCount(ProjectFiles& files, int64_t count);
Status setVariableCount(ProjectFiles& files, int64_t count);
Status renameCommonEvent(ProjectFiles& files, int64_t id, const std::string& name);

}  // namespace tavrel::ui
