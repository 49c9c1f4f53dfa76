#pragma once
// The names and counts of switches and variables (System.yaml) and the names
// of common events (CommonEvents.yaml), changed from wherever they are shown.
//
// Each change is a FileEdit: the file it touches, the text its failures begin
// with, and the edit it makes on the file's current document. Whoever runs it
// builds the edit on the project model's document (never on a copy of the
// file of its own), applies it as one step of the history and writes the file,
// so every subscriber hears of it and two quick changes never lose one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "model/edit.h"
#include "model/project_documents.h"
#include "yaml/document.h"

namespace tavrel::model {

inline constexpr const char* kSystemFile = "YAML/System.yaml";
inline constexpr const char* kCommonEventsFile = "YAML/CommonEvents.yaml";

struct FileEdit {
  std::string file;
  // The start of the log line of a failure, e.g. "Failed to rename switch in
  // System.yaml:"; the reason follows after a space.
  std::string failure;
  // The edit on the file's current document; none when nothing changes (the
  // same name again, an id or count below 1); an error refuses the change.
  std::function<Result<std::optional<Edit>>(const yaml::YamlDocument&)> build;
  // Known to change nothing before the file is read (an id or count below 1):
  // the file is not even opened.
  bool none = false;
};

// Renames slot `id`; a list shorter than the id is padded with empty names.
FileEdit switchRename(int64_t id, std::string name);
FileEdit variableRename(int64_t id, std::string name);
// Makes the list slot 0 plus `count` names long (padding with empty names or cutting).
FileEdit switchCount(int64_t count);
FileEdit variableCount(int64_t count);
// Renames the common event whose `id` is `id` (or the entry at that position
// when it carries no id); one the file lacks is refused as not found.
FileEdit commonEventRename(int64_t id, std::string name);

// Runs `edit` on documents that have a store of their own: opens the file,
// applies the edit as one step and saves the file. The error is the full log
// line ("Failed to rename switch in System.yaml: <reason>").
Status applyAndSave(ProjectDocuments& docs, const FileEdit& edit);

inline Status renameSwitch(ProjectDocuments& docs, int64_t id, const std::string& name) {
  return applyAndSave(docs, switchRename(id, name));
}
inline Status renameVariable(ProjectDocuments& docs, int64_t id, const std::string& name) {
  return applyAndSave(docs, variableRename(id, name));
}
inline Status setSwitchCount(ProjectDocuments& docs, int64_t count) {
  return applyAndSave(docs, switchCount(count));
}
inline Status setVariableCount(ProjectDocuments& docs, int64_t count) {
  return applyAndSave(docs, variableCount(count));
}
inline Status renameCommonEvent(ProjectDocuments& docs, int64_t id, const std::string& name) {
  return applyAndSave(docs, commonEventRename(id, name));
}

}  // namespace tavrel::model
