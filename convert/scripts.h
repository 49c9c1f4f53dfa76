#pragma once
// The scripts archive (Data/Scripts.*) to the Scripts folder and its manifest, and back.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace tavrel::convert {

// Writes Scripts/*.rb and YAML/Scripts.yaml under the project root.
Status unpackScripts(std::string_view archiveBytes, const std::filesystem::path& projectRoot);

// Builds the archive bytes from YAML/Scripts.yaml (or the Scripts folder alone).
Result<std::string> packScripts(const std::filesystem::path& projectRoot);

// unpackScripts in two steps, so that the decompression can run away from the
// thread that writes: planScriptsUnpack does all the work in memory and
// writeScriptsUnpack writes it, failing exactly where unpackScripts would.
struct ScriptsUnpackPlan {
  std::vector<std::pair<std::string, std::string>> files;  // (file name in Scripts, source bytes)
  std::optional<std::string> failure;  // met after `files`: reported once they are written
  Result<std::string> manifest = std::string();  // the YAML text, or the emitter's failure
};
Result<ScriptsUnpackPlan> planScriptsUnpack(std::string_view archiveBytes);
Status writeScriptsUnpack(const ScriptsUnpackPlan& plan, const std::filesystem::path& projectRoot);

}  // namespace tavrel::convert
