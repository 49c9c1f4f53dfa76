#pragma once
// The command line's verbs for teams on git: the merge driver (`tavrel
// merge`), its set-up (`tavrel git-setup`) and the text of a map's change
// (`tavrel diff-map`). No Qt.

#include <filesystem>
#include <string>
#include <vector>

namespace tavrel::cli {

// The line of `.gitattributes` that hands the project's YAML files to the driver.
inline constexpr const char* kGitAttributesLine = "YAML/*.yaml merge=tavrel";

// `tavrel merge BASE OURS THEIRS PATH` (git's %O %A %B %P): the merged file
// replaces OURS. 0: merged; 1: conflicts (ours kept, PATH.conflicts written)
// or a failure, said on stderr.
int runMergeDriver(const std::string& base, const std::string& ours, const std::string& theirs,
                   const std::string& path);

// `tavrel git-setup`: the attributes line in PROJECT/.gitattributes and the
// driver in the repository's config, running `program` (this one).
int runGitSetup(const std::filesystem::path& projectRoot, const std::filesystem::path& program);

// `tavrel diff-map OLD NEW`.
int runDiffMap(const std::string& oldPath, const std::string& newPath);

// `text` quoted for a POSIX shell (git runs a driver's command through one).
std::string shellQuoted(const std::string& text);

// Runs `args` (args[0] looked up on PATH), no shell involved; its standard
// output into `out` when given. The exit status, or -1 when it could not start
// or was killed (`error` says why).
int runProgram(const std::vector<std::string>& args, std::string* out, std::string& error);

}  // namespace tavrel::cli
