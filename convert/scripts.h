#pragma once
// The scripts archive (Data/Scripts.*) to the Scripts folder and its manifest, and back.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::convert {

// Writes Scripts/*.rb and YAML/Scripts.yaml under the project root.
Status unpackScripts(std::string_view archiveBytes, const std::filesystem::path& projectRoot);

// Builds the archive bytes from YAML/Scripts.yaml (or the Scripts folder alone).
Result<std::string> packScripts(const std::filesystem::path& projectRoot);

}  // namespace tavrel::convert
