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

// Text of the refusal to read something that is not a regular file.
inline constexpr std::string_view kNotRegularFile = "Not a regular file";

// Reads the whole file as bytes. Only regular files are read (links followed):
// a FIFO would block forever and a device may never end, so both are refused
// with kNotRegularFile; a folder gives the system's "Is a directory". The error
// is the operating system's text alone.
Result<std::string> readFile(const std::filesystem::path& path);

// True when `path` (links followed) is a regular file; never throws.
bool isRegularFile(const std::filesystem::path& path);

// Where `path` really is: every symbolic link along its existing part is
// resolved (also a dangling one, by its text), and the part that does not exist
// yet is appended as written. `path` must be absolute. Fails on a link loop or
// an unreadable link.
Result<std::filesystem::path> realLocation(const std::filesystem::path& path);

// True when the real location of `path` is `realRoot` itself or lies below it.
// `realRoot` must already be a real location (canonical).
bool staysWithin(const std::filesystem::path& realRoot, const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path` and renames it over `path`,
// so a crash or a full disk never leaves a half-written file: either the old
// content or the new one is there. An existing file keeps its permissions.
// The error is the operating system's text alone.
Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// True when the path exists (links followed), whatever its kind; never throws.
bool exists(const std::filesystem::path& path);

}  // namespace tavrel::fileio
