#pragma once
// Queries over the search data: where a switch, a variable, an event command,
// an event (by name, graphic or command list), an asset name or a text is
// used. Each answers result records in the order of the data (maps by id,
// events by id, pages, lines; then common events; then troops; then the
// database), described in the user's words through `SearchTexts`.
//
// Queries only read the data and touch no file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/search_data.h"
#include "rpg/command_context.h"
#include "rpg/command_summary.h"
#include "rpg/text_lookup.h"

namespace tavrel::model {

// Where a result lives.
enum class SearchTarget { Map, CommonEvent, Troop, Database };
// What matched.
enum class SearchMatch {
  PageCondition,
  CommonEventCondition,
  Command,
  EventName,
  Graphic,
  CommandList,
  Asset,
  Text
};

// "map", "commonEvent", "troop", "database"; "page_condition", "command", ...
std::string_view targetName(SearchTarget target);
std::string_view matchName(SearchMatch match);

// Where an asset name sits, so that a replacement finds it again.
struct AssetPlace {
  std::string assetType;    // "character_graphic", "bgm", "map_parallax", ...
  int parameterIndex = -1;  // the command parameter holding it
  int moveRouteIndex = -1;  // the step of a move route (page route or command 205)
  std::string mapProperty;  // "bgm", "bgs", "parallax_name" for map properties
  std::string currentName;  // the value as found
};

struct SearchResult {
  std::string id;  // unique among the results of one query
  SearchTarget target = SearchTarget::Map;
  SearchMatch match = SearchMatch::Command;
  std::string mapFile;
  int64_t mapId = 0;
  std::string mapName;
  int64_t eventId = 0;
  std::string eventName;
  int64_t x = 0, y = 0;
  int64_t pageIndex = -1;  // from 0
  int64_t commonEventId = 0;
  std::string commonEventName;
  int64_t troopId = 0;
  std::string troopName;
  std::string databaseFile;  // database texts: the list's file, the entry in `commonEventId`'s place below
  int64_t databaseId = 0;
  std::string databaseField;
  int64_t lineIndex = -1;  // position in the command list
  int64_t commandCode = 0;
  // The whole command as found: a replacement changes the line only when it
  // still holds exactly this.
  std::optional<SearchCommand> command;
  std::string description;
  std::string graphicName;
  std::string assetName;
  std::string assetType;
  AssetPlace asset;
};

// Search in the whole project (empty) or in one map file only (no common
// events, troops or database then).
struct SearchScope {
  std::string mapFile;
  bool whole() const { return mapFile.empty(); }
};

// What descriptions are made of: catalogue texts (keys of the `globalSearch`
// section and the command summaries) and the project's names.
struct SearchTexts {
  rpg::TextLookup text;
  rpg::SummaryTexts summary;
  const rpg::CommandContext* context = nullptr;
};

// The usage rules: whether `command` uses switch `id` (121 over a range, 111
// on a switch) or variable `id` (the engine's own parameter layouts).
bool commandUsesSwitch(const SearchCommand& command, int64_t id);
bool commandUsesVariable(rpg::Engine engine, const SearchCommand& command, int64_t id);

// How many usages findSwitch / findVariable would give each id of the whole
// project, for ids 0..slots-1, in one pass over the data.
std::vector<size_t> switchUsageCounts(const SearchData& data, size_t slots);
std::vector<size_t> variableUsageCounts(const SearchData& data, size_t slots);

std::vector<SearchResult> findSwitch(const SearchData& data, const SearchScope& scope, int64_t id,
                                     const SearchTexts& texts);
std::vector<SearchResult> findVariable(const SearchData& data, const SearchScope& scope, int64_t id,
                                       const SearchTexts& texts);

// A parameter filter row: the parameter at `index` must match `value`.
struct ParameterFilter {
  int index = 0;
  std::string value;
};
// The matching rules of one filter value against one parameter (absent: null).
bool parameterMatches(const SearchJson* parameter, std::string_view value);
bool commandMatches(const SearchCommand& command, int64_t code, const std::vector<ParameterFilter>& filters);
std::vector<SearchResult> findCommand(const SearchData& data, const SearchScope& scope, int64_t code,
                                      const std::vector<ParameterFilter>& filters, const SearchTexts& texts);

// The Events tab.
struct GraphicFilter {
  std::string query;
  std::optional<int64_t> direction, pattern, characterIndex;
  bool any() const { return !query.empty() || direction || pattern || characterIndex; }
};
// The list the user searches with, and where it came from (excluded from
// the results).
struct CommandListQuery {
  std::vector<SearchCommand> list;
  bool exact = false;
  std::string sourceMapFile;  // a page of a map event ...
  int64_t sourceEventId = 0;
  int64_t sourcePageIndex = -1;
  int64_t sourceCommonEventId = 0;  // ... or a common event
};
struct EventsQuery {
  std::string name;
  GraphicFilter graphic;
  std::optional<CommandListQuery> commandList;
};
// Trailing end commands (code 0) dropped.
std::vector<SearchCommand> trimmedCommandList(const std::vector<SearchCommand>& list);
// Same length, codes and indents (and parameters when exact), neither empty
// after trimming.
bool commandListsMatch(const std::vector<SearchCommand>& a, const std::vector<SearchCommand>& b, bool exact);
bool pagePassesGraphic(const SearchGraphic& graphic, const GraphicFilter& filter);
std::vector<SearchResult> findEvents(const SearchData& data, const SearchScope& scope,
                                     const EventsQuery& query, const SearchTexts& texts);
// Every distinct character name of the event pages in scope, sorted.
std::vector<std::string> characterGraphicNames(const SearchData& data, const SearchScope& scope);

// The Assets tab: every place an asset name is referenced, matching `query`
// (ignoring case; whole value with `exact`, else containment). A blank
// query finds nothing.
std::vector<SearchResult> findAsset(const SearchData& data, const SearchScope& scope, std::string_view query,
                                    bool exact, const SearchTexts& texts);
// Every distinct (trimmed, non-empty) asset name in scope, sorted ignoring case.
std::vector<std::string> knownAssets(const SearchData& data, const SearchScope& scope);

// The Text tab: messages, choices, scrolling text, comments, script calls,
// actor names, event names and the database's names and descriptions.
struct TextQuery {
  std::string text;
  bool matchCase = false;
  bool wholeWord = false;
};
bool textMatches(std::string_view haystack, const TextQuery& query);
std::vector<SearchResult> findText(const SearchData& data, const SearchScope& scope, const TextQuery& query,
                                   const SearchTexts& texts);

// Counts for the results header: results, and distinct maps and common events.
struct SearchCounts {
  size_t results = 0, maps = 0, commonEvents = 0, troops = 0, database = 0;
};
SearchCounts countResults(const std::vector<SearchResult>& results);

// The names command summaries read (switches, variables, common events, the
// database's entries, the maps), taken from the search data itself.
rpg::CommandContext commandContextOf(const SearchData& data);

// The result record as one JSON object (camelCase keys; fields that do not
// apply to the result's place are null).
SearchJson resultToJson(const SearchResult& result);

// Case folding for searches: ASCII letters only (the engines' names are
// matched as their editors match them).
std::string foldCase(std::string_view text);
bool containsFolded(std::string_view haystack, std::string_view needle);

}  // namespace tavrel::model
