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

// `workers`: threads that convert files (0 = one per core). Results are written
// in listing order whatever the count, so it only changes the speed.

// Success: "Successfully unpacked {n} data files to YAML & Scripts".
// `leaveOut`: data file names ("Items.rvdata2") that are not converted, for a
// project opened without the files that could not be read; later packs leave
// those data files as they are, since they have no YAML.
Result<std::string> unpackProject(const std::filesystem::path& projectRoot, const Progress& progress = {},
                                  unsigned workers = 0, const std::vector<std::string>& leaveOut = {});

// database: none / blank / "all" = whole project, "Scripts" = scripts only,
// anything else = that one file. Success: "Successfully packed {n} files to
// Data/ (*.{ext})", "Packed {name}.{ext}" or "Packed Scripts.{ext}".
Result<std::string> packProject(const std::filesystem::path& projectRoot,
                                const std::optional<std::string>& database, const Progress& progress = {},
                                unsigned workers = 0);

}  // namespace tavrel::convert
