#pragma once
// Where a project lives and which engine made it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::rpg {

// The project root named by a command's `projectPath` argument. Never fails.
std::filesystem::path resolveProjectPath(std::string_view text);

// A command's `projectPath` checked, then resolved. A blank text would name the
// working folder and a NUL byte would cut the path short at the system, so
// both are refused ("Invalid project path: the path is blank" / "... holds a
// NUL byte").
Result<std::filesystem::path> resolveProjectArgument(std::string_view text);

// The canonical absolute form of a resolved root (links resolved). Fails with
// the operating system's text when the folder cannot be reached; the empty
// path (a blank projectPath) names no folder and fails too.
Result<std::filesystem::path> canonicalProjectPath(const std::filesystem::path& root);

// "xp", "vx", "vxace" or "unknown" (a root that does not exist, the empty path included).
std::string detectEngineType(const std::filesystem::path& root);

// What the Data folder and the project file beside it say about the data
// extension; none when they say nothing (no Data, an empty one, no engine file).
std::optional<std::string> dataExtensionEvidence(const std::filesystem::path& dataDir);

// "rxdata", "rvdata" or "rvdata2" (no dot) for a project's Data folder: its
// evidence, else the extension of the engine detected for the project (so an
// XP project without Data still packs to rxdata), else "rvdata".
std::string detectDataExtension(const std::filesystem::path& dataDir);

// Text after the last dot of a file name, where a dot that is the name's first
// character does not count; empty when there is none.
std::string_view fileExtension(std::string_view name);

}  // namespace tavrel::rpg
