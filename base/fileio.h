#pragma once
// Whole-file reads and crash-safe whole-file writes.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace tavrel::fileio {

// The operating system's own text for an error number or error code.
std::string errorText(int errnum);
std::string errorText(const std::error_code& ec);

// Reads the whole file as bytes. The error is the operating system's text alone.
Result<std::string> readFile(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path` and renames it over `path`,
// so a crash or a full disk never leaves a half-written file: either the old
// content or the new one is there. An existing file keeps its permissions.
// The error is the operating system's text alone.
Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// True when the path exists (links followed), whatever its kind; never throws.
bool exists(const std::filesystem::path& path);

}  // namespace tavrel::fileio
