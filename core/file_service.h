#pragma once
// The project file service: the only way the window reads and writes a
// project's files. Every path argument is relative to the project root and
// must stay inside it (checkRelativePath).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/platform/desktop_opener.h"
#include "core/records.h"

namespace tavrel::core {

// Refuses, before any file is touched, a value that is absolute, begins with a
// root or drive prefix ("/", "\", "C:"), holds a ".." component (split at "/"
// and "\") or a NUL byte. The empty value names the root itself.
Status checkRelativePath(std::string_view value);

// The file names (no folder part) in root/YAML with extension "yml" or "yaml",
// sorted byte-wise.
Result<std::vector<std::string>> listYamlFiles(const std::filesystem::path& root);
// One entry per file in root/Scripts with extension "rb", sorted by name.
Result<std::vector<ScriptFileInfo>> listScriptFiles(const std::filesystem::path& root);
// The files in root/subDir whose names do not begin with a dot; a missing
// folder gives an empty list.
Result<std::vector<std::string>> listProjectFiles(const std::filesystem::path& root, std::string_view subDir);

// The most a file command reads: far above any real project's file (the
// largest pictures and sounds are a few megabytes), and low enough that a
// huge or sparse file is refused before a byte of it is read.
inline constexpr uint64_t kMaxProjectFileBytes = 128ull << 20;

// The file's text, exactly as stored; it must be valid UTF-8. Every part of
// the path is opened beneath the project folder held open, so a link swapped
// in meanwhile cannot lead the read outside.
Result<std::string> readProjectFile(const std::filesystem::path& root, std::string_view relativePath);
// The file's bytes in standard padded base64. A missing file is looked for
// again under the usual picture and sound extensions.
Result<std::string> readFileBase64(const std::filesystem::path& root, std::string_view relativePath);
// Writes `content` whole, creating missing folders. The old content is replaced
// atomically: a failed write leaves it as it was.
Status writeProjectFile(const std::filesystem::path& root, std::string_view relativePath,
                        std::string_view content);
// Deletes a regular file, or a link itself (never what it points to); a file
// that is not there is no error. Folders and other kinds are refused.
Status deleteProjectFile(const std::filesystem::path& root, std::string_view relativePath);
// Shows the project folder in the desktop's file manager through `opener`.
Status openProjectFolder(const std::filesystem::path& root, DesktopOpener* opener);

// Whether a script file holds nothing but blank and "#" comment lines.
bool scriptIsEmpty(const std::filesystem::path& file);

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64Encode(std::string_view bytes);

}  // namespace tavrel::core
