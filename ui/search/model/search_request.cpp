/*
 * Turns a request to open the global search into JSON text and back. The builders at the end each
 * fill a request for one case and pass it to the encoder, which leaves out most fields that hold
 * their default; the decoder reads an absent key as that same default. A marker key tells a
 * request from any other text.
 */
#include "ui/search/model/search_request.h"

namespace tavrel::ui::search {

namespace {

using Json = nlohmann::ordered_json;

// A missing key or a value of another type, even 3.0, gives the fallback, so odd input does not
// throw here.
int64_t integer(const Json& j, const char* key, int64_t fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}

std::string text(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string encodeRequest(const SearchRequest& r) {
  Json j = Json::object();
  j["globalSearch"] = 1;
  if (!r.scopeMapFile.empty()) j["scopeMapFile"] = r.scopeMapFile;
  if (!r.tab.empty()) j["tab"] = r.tab;
  if (r.id != 0) j["id"] = r.id;
  if (r.commandList) {
    j["commandList"] = *r.commandList;
    j["listName"] = r.listName;
    if (!r.sourceMapFile.empty()) j["sourceMapFile"] = r.sourceMapFile;
    if (r.sourceEventId != 0) j["sourceEventId"] = r.sourceEventId;
    // Pages count from 0, so page 0 has to be written and only a negative index means none; for
    // the ids, 0 means none.
    if (r.sourcePageIndex >= 0) j["sourcePageIndex"] = r.sourcePageIndex;
    if (r.sourceCommonEventId != 0) j["sourceCommonEventId"] = r.sourceCommonEventId;
  }
  // Invalid UTF-8 in a name is replaced, where the default handler would throw.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<SearchRequest> decodeRequest(const std::string& textIn) {
  if (textIn.empty() || textIn.front() != '{') return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, which is not an object, so the
  // next check turns it down.
  const Json j = Json::parse(textIn, nullptr, false);
  if (!j.is_object() || !j.contains("globalSearch")) return std::nullopt;
  SearchRequest r;
  r.scopeMapFile = text(j, "scopeMapFile");
  r.tab = text(j, "tab");
  r.id = integer(j, "id", 0);
  // The name and source fields are read only beside an array; without one they keep their
  // defaults, whatever the text holds.
  if (auto it = j.find("commandList"); it != j.end() && it->is_array()) {
    r.commandList = *it;
    r.listName = text(j, "listName");
    r.sourceMapFile = text(j, "sourceMapFile");
    r.sourceEventId = integer(j, "sourceEventId", 0);
    r.sourcePageIndex = integer(j, "sourcePageIndex", -1);
    r.sourceCommonEventId = integer(j, "sourceCommonEventId", 0);
  }
  return r;
}

std::string switchUsagesRequest(int64_t id) {
  SearchRequest r;
  r.tab = "switches";
  r.id = id;
  return encodeRequest(r);
}

std::string variableUsagesRequest(int64_t id) {
  SearchRequest r;
  r.tab = "variables";
  r.id = id;
  return encodeRequest(r);
}

std::string mapScopeRequest(const std::string& mapFile) {
  SearchRequest r;
  r.scopeMapFile = mapFile;
  return encodeRequest(r);
}

std::string pageListRequest(const Json& list, const std::string& name, const std::string& mapFile,
                            int64_t eventId, int64_t pageIndex) {
  SearchRequest r;
  r.tab = "events";
  r.commandList = list;
  r.listName = name;
  r.sourceMapFile = mapFile;
  r.sourceEventId = eventId;
  r.sourcePageIndex = pageIndex;
  return encodeRequest(r);
}

std::string commonEventListRequest(const Json& list, const std::string& name, int64_t commonEventId) {
  SearchRequest r;
  r.tab = "events";
  r.commandList = list;
  r.listName = name;
  r.sourceCommonEventId = commonEventId;
  return encodeRequest(r);
}

}  // namespace tavrel::ui::search
