#pragma once
// `tavrel search`: the window's global search over the same search data,
// one result a line or one JSON object a result.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/result.h"
#include "model/search_query.h"
#include "rpg/schema.h"

namespace tavrel::cli {

struct SearchOptions {
  enum class Kind { None, Switch, Variable, Command, Events, Asset, Text };
  Kind kind = Kind::None;
  int64_t id = 0;  // switch, variable or command code
  std::vector<model::ParameterFilter> filters;
  model::EventsQuery events;
  std::string assetType;  // empty: every type
  std::string query;      // asset name or text
  bool exact = false;
  model::TextQuery text;
  int mapId = 0;  // 0: the whole project
  bool json = false;
  std::string project;
};

// Reads PROJECT and the options after the verb; an error is a usage error.
Result<SearchOptions> parseSearchOptions(const std::vector<std::string>& args);

// Runs the search and prints what it found; answers the number of results.
Result<size_t> printSearch(const std::filesystem::path& root, rpg::Engine engine,
                           const SearchOptions& options, std::ostream& out);

}  // namespace tavrel::cli
