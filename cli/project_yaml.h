#pragma once
// Reading a project's YAML files for the command line's verbs, through the
// project file service (confined to the project folder).

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace tavrel::cli {

// A YAML file of the project in its plain view; the error names the file.
Result<nlohmann::ordered_json> readPlainYaml(const std::filesystem::path& root, const std::string& path);

}  // namespace tavrel::cli
