#pragma once
// `tavrel check`: the project doctor on the command line — every finding a
// line, or one JSON object per finding, and the counts last.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/result.h"
#include "rpg/schema.h"

namespace tavrel::cli {

struct CheckRunOptions {
  std::vector<std::string> only;  // check ids or families
  std::optional<std::filesystem::path> rtp;
  bool json = false;
};

// Whether any error was found; a project whose YAML folder cannot be listed
// fails the run.
Result<bool> printCheck(const std::filesystem::path& root, rpg::Engine engine, const CheckRunOptions& options,
                        std::ostream& out);

}  // namespace tavrel::cli
