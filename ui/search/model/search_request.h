#pragma once
// What a view asks the global search to open with, as the text the shell
// carries (ProjectContext::openSearch): a map scope, a switch or variable
// selected on its tab, or a command list to match on the Events tab.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavrel::ui::search {

struct SearchRequest {
  std::string scopeMapFile;  // "YAML/Map003.yaml": search inside that map
  std::string tab;           // "switches", "variables", "commands", "events", "assets", "text"
  int64_t id = 0;            // the switch, variable or command code selected on `tab`
  // The Events tab's command list matcher: the list (plain commands), its
  // name and where it came from (left out of the results).
  std::optional<nlohmann::ordered_json> commandList;
  std::string listName;
  std::string sourceMapFile;
  int64_t sourceEventId = 0;
  int64_t sourcePageIndex = -1;
  int64_t sourceCommonEventId = 0;
};

std::string encodeRequest(const SearchRequest& request);
// A text that is no request (empty, or written by hand) opens the search as it was.
std::optional<SearchRequest> decodeRequest(const std::string& text);

std::string switchUsagesRequest(int64_t id);
std::string variableUsagesRequest(int64_t id);
std::string mapScopeRequest(const std::string& mapFile);
// A map event page's list (`mapFile` "YAML/Map003.yaml", page from 0).
std::string pageListRequest(const nlohmann::ordered_json& list, const std::string& name,
                            const std::string& mapFile, int64_t eventId, int64_t pageIndex);
std::string commonEventListRequest(const nlohmann::ordered_json& list, const std::string& name,
                                   int64_t commonEventId);

}  // namespace tavrel::ui::search
