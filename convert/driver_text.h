#pragma once
// Small text and path helpers shared by the scripts archive and the project driver.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::convert::driver {

// The text without the white space (Unicode White_Space property) at both ends.
// Invalid UTF-8 is never white space and stops the trimming.
std::string_view trimUnicodeSpace(std::string_view text);

// True when `name` can only name an entry directly inside one folder: not empty,
// no `/`, `\` or NUL, not `.` or `..`, and no drive prefix such as `C:`.
bool isPlainFileName(std::string_view name);

// The refusal of a path whose real location leaves the project.
std::string outsideProject(const std::filesystem::path& path);

// Where `path` really is (every link resolved, see fileio::realLocation), when
// that lies inside `realRoot` (the project root's canonical path). Otherwise
// "Path is outside the project: {path}", or the reason the links could not be
// followed.
Result<std::filesystem::path> confine(const std::filesystem::path& realRoot,
                                      const std::filesystem::path& path);
// confine(realRoot, folder / name) for many entries of one folder, given the
// folder's own confined location `realFolder`: only an entry that is a link
// is walked again.
Result<std::filesystem::path> confineEntry(const std::filesystem::path& realRoot,
                                           const std::filesystem::path& realFolder,
                                           const std::filesystem::path& folder, const std::string& name);

}  // namespace tavrel::convert::driver
