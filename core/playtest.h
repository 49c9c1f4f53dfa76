#pragma once
// Finding a player for the project's game and starting it.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "core/records.h"

namespace tavrel::core {

// The mkxp-z runner for a canonical project root, searched in the project's
// mkxp.json, MKXPZ_PATH, the project and its three nearest ancestors, the usual
// install locations and PATH. A Game.exe beside the project counts too.
std::optional<std::filesystem::path> findPlaytestRunner(const std::filesystem::path& root);

// The last component of a path as UTF-8 (unreadable bytes replaced), or empty
// when the path ends in a root, "." or "..".
std::string lastPathComponent(const std::filesystem::path& path);

// The commands, each on a resolved project root (they canonicalise it).
PlaytestStatus checkPlaytestStatus(const std::filesystem::path& root);
Result<std::string> runPlaytest(const std::filesystem::path& root);
bool checkMkxpConfigExists(const std::filesystem::path& root);

}  // namespace tavrel::core
