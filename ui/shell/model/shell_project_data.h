#pragma once
// The project data the shell derives from listings and YAML text: sidebar
// counts, map files, the fallback engine detection. No file access here: the
// shell reads through the core and hands the text in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "ui/shell/model/shell_sections.h"
#include "yaml/document.h"

namespace tavrel::ui::shell {

using Json = nlohmann::ordered_json;

// Entries of a list file (a top-level sequence), null placeholders not counted.
// Fails for text that is not YAML or whose top level is not a sequence.
Result<int> listEntryCount(std::string_view text);
Result<int> listEntryCount(const yaml::YamlDocument& document);

struct SwitchVariableCounts {
  int switches = 0;
  int variables = 0;
};
// Non-empty names in `switches` and `variables` of System.yaml.
Result<SwitchVariableCounts> countSwitchesAndVariables(std::string_view systemYaml);
Result<SwitchVariableCounts> countSwitchesAndVariables(const yaml::YamlDocument& system);

// YAML file names beginning with "Map", except "MapInfos.yaml", in listing order.
std::vector<std::string> mapFilesFrom(const std::vector<std::string>& yamlFiles);

// Scripts whose `is_empty` is false in a `list_script_files` result.
int nonEmptyScripts(const Json& scriptList);

// Engine type from the YAML listing and, when it lists System.yaml, that file's
// text (nullopt when it could not be read). Always one of xp, vx, vxace.
std::string detectEngineFromYaml(const std::vector<std::string>& yamlFiles,
                                 const std::optional<std::string>& systemYaml);

// The new counts replace the old ones, except that an existing Scripts count
// survives when the new ones have none.
SectionCounts mergeCounts(const SectionCounts& old, SectionCounts fresh);

}  // namespace tavrel::ui::shell
