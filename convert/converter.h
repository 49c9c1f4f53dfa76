#pragma once
// Whole-project pack and unpack: Data/ <-> YAML/ and Scripts/.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrel::convert {

// Called before each file is converted: file `index` (1-based) of `total`, its name.
// May be called from worker threads, one call at a time, in listing order.
using Progress = std::function<void(size_t index, size_t total, std::string_view name)>;

// Called on the calling thread once a run has put its files in place, just
// before the folders it changed are flushed; the project's own folder is then
// flushed with them, so that a file the caller puts there (the sync stamp)
// goes to disk in the same wait instead of one of its own. Not called when the
// run fails before that point.
using Placed = std::function<void()>;

// `workers`: threads that convert files (0 = one per core). Results are written
// in listing order whatever the count, so it only changes the speed.

// Success: "Successfully unpacked {n} data files to YAML & Scripts".
// `leaveOut`: data file names ("Items.rvdata2") that are not converted, for a
// project opened without the files that could not be read; later packs leave
// those data files as they are, since they have no YAML.
Result<std::string> unpackProject(const std::filesystem::path& projectRoot, const Progress& progress = {},
                                  unsigned workers = 0, const std::vector<std::string>& leaveOut = {},
                                  const Placed& placed = {});

// database: none / blank / "all" = whole project, "Scripts" = scripts only,
// anything else = that one file. Success: "Successfully packed {n} files to
// Data/ (*.{ext})", "Packed {name}.{ext}" or "Packed Scripts.{ext}".
Result<std::string> packProject(const std::filesystem::path& projectRoot,
                                const std::optional<std::string>& database, const Progress& progress = {},
                                unsigned workers = 0, const Placed& placed = {});

}  // namespace tavrel::convert
