/*
 * Answers queries over the records of a SearchData and turns the hits into results, JSON and
 * counts. The find functions walk the maps in scope and go on to common events, troops or database
 * texts only when the scope is the whole project. Matching is done by small predicates such as
 * commandUsesVariable and parameterMatches, while a Collector makes each result, fills in its
 * place and numbers the lot at the end. The two usage counters read the same records without
 * making results and follow the same rules as the predicates, so a change to one side needs the
 * same change on the other.
 */
#include "model/search_query.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace tavrel::model {

namespace {

using Json = SearchJson;

// Cuts spaces, tabs and line breaks at both ends. Text made of nothing else becomes empty, which
// the queries below take as no query or no filter given.
std::string trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

// Only A to Z are folded; other bytes, those of accented UTF-8 letters included, must be
// identical. The length test comes first so that `b[i]` stays in range.
bool equalsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Gives a parameter as a whole number. A float such as 3.0 counts as 3, while 2.5, a string, a
// boolean or an index past the end gives nothing, so callers need no range check of their own.
std::optional<int64_t> intAt(const Json& params, size_t i) {
  if (!params.is_array() || i >= params.size()) return std::nullopt;
  const Json& v = params[i];
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The 9e18 limit keeps the value inside int64_t, whose largest value is about 9.22e18;
    // converting a double beyond that range is undefined.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e18) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

// A missing or non-integer parameter equals no value, so conditions can be chained over short
// parameter lists without testing their size.
bool is(const Json& params, size_t i, int64_t value) {
  auto v = intAt(params, i);
  return v && *v == value;
}

// For commands that hold several ids of one kind side by side, such as the map, x and y of a
// transfer by variables.
bool anyIs(const Json& params, std::initializer_list<size_t> at, int64_t value) {
  for (size_t i : at)
    if (is(params, i, value)) return true;
  return false;
}

// The JSON library counts unsigned values as integers too. They are told apart here because one
// above the int64_t maximum would otherwise print as a negative number.
std::string numberText(const Json& v) {
  if (v.is_number_integer())
    return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
  return v.dump();
}

// The whole text must be a number: "12" and "1.5" are read, "12a" and "+5" are not, as from_chars
// takes no leading plus sign. It also ignores the locale, so the decimal mark is a point.
std::optional<double> readNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return d;
}

// Brings integers and floats to one type for comparing by value. Integers beyond 2^53 are rounded
// to the nearest double on the way.
double numberValue(const Json& v) {
  if (v.is_number_unsigned()) return static_cast<double>(v.get<uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<int64_t>());
  return v.get<double>();
}

// Any value inside a record, to any depth, that holds the value.
bool deepContains(const Json& v, std::string_view value) {
  // Strings match on a part, but numbers and booleans must match as a whole: the value "1" finds
  // the string "A1" and the number 1, not the number 12.
  if (v.is_string()) return containsFolded(v.get<std::string>(), value);
  if (v.is_number()) return numberText(v) == value;
  if (v.is_boolean()) return equalsFolded(v.get<bool>() ? "true" : "false", value);
  if (v.is_array() || v.is_object()) {
    // Iterating a JSON object yields its values, so key names are not searched.
    for (const Json& item : v)
      if (deepContains(item, value)) return true;
  }
  return false;
}

// Pads with zeros on the left and does not cut: 7 at width 3 gives "007", 1234 stays "1234".
std::string padded(int64_t id, int width) {
  std::string s = std::to_string(id);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

// Builds results with their places filled in.
class Collector {
 public:
  Collector(const SearchData& data, const SearchTexts& texts) : data_(data), texts_(texts) {}

  // Looks the key up under the "globalSearch." prefix. Without a text function the bare key is
  // returned, so a caller with no translations still gets a readable word such as "directionDown".
  std::string t(std::string_view key, const rpg::TextVariables& vars = {}) const {
    if (!texts_.text) return std::string(key);
    return texts_.text(std::string("globalSearch.") + std::string(key), vars);
  }

  // Describes a command line in words. Without a context there are no names to put in, so the
  // parameters are listed in compact form; a command whose summary is empty gets the "no
  // parameters" text if a text function is there.
  std::string describe(const SearchCommand& c) const {
    rpg::EventCommand command{c.indent, c.code, c.parameters};
    if (!texts_.context) return rpg::compactParameters(c.parameters);
    std::string s = rpg::commandSummary(command, *texts_.context, texts_.summary);
    if (s.empty() && texts_.text) s = texts_.text("commandList.noParameters", {});
    return s;
  }

  // `event` is null for a hit on the map itself, which leaves the event fields at their defaults,
  // and `page` is then -1. The other callers pass a page index counted from zero.
  SearchResult& onMap(const SearchMap& map, const SearchEvent* event, int64_t page, SearchMatch match) {
    SearchResult& r = push(SearchTarget::Map, match);
    r.mapFile = map.file;
    r.mapId = map.mapId;
    // Named once per map: a query may find thousands of lines in one.
    if (namedMap_ != &map) {
      // One remembered map is enough because the walks finish a map before going to the next.
      // Coming back to an earlier one only costs another lookup.
      namedMap_ = &map;
      mapName_ = data_.mapName(map);
    }
    r.mapName = mapName_;
    if (event) {
      r.eventId = event->id;
      r.eventName = event->name;
      r.x = event->x;
      r.y = event->y;
    }
    r.pageIndex = page;
    return r;
  }
  SearchResult& onCommonEvent(const SearchCommonEvent& e, SearchMatch match) {
    SearchResult& r = push(SearchTarget::CommonEvent, match);
    r.commonEventId = e.id;
    r.commonEventName = e.name;
    return r;
  }
  SearchResult& onTroop(const SearchTroop& troop, int64_t page, SearchMatch match) {
    SearchResult& r = push(SearchTarget::Troop, match);
    r.troopId = troop.id;
    r.troopName = troop.name;
    r.pageIndex = page;
    return r;
  }
  SearchResult& onDatabase(const SearchDatabaseText& text) {
    SearchResult& r = push(SearchTarget::Database, SearchMatch::Text);
    r.databaseFile = text.file;
    r.databaseId = text.id;
    r.databaseField = text.field;
    return r;
  }
  // Marks the result as standing on a command line. resultToJson writes the line and the command
  // code only when `lineIndex` is not negative, so a hit on a line has to pass through here.
  void line(SearchResult& r, size_t index, const SearchCommand& c) {
    r.lineIndex = static_cast<int64_t>(index);
    r.commandCode = c.code;
    r.command = c;
  }

  // Ends the collecting: gives ids and moves the results out, so it is called once, last. Ids join
  // the kind of match and the position in the list, as in "command:0" or "text:4", and are unique
  // within one query only.
  std::vector<SearchResult> take() {
    for (size_t i = 0; i < out_.size(); ++i) {
      SearchResult& r = out_[i];
      // The id is made this late because findText changes `match` after the result was created; an
      // id made in `push` would carry the earlier kind.
      r.id = std::string(matchName(r.match)) + ":" + std::to_string(i);
    }
    return std::move(out_);
  }

 private:
  // The reference points into `out_` and holds only until the next push, which may move the
  // vector's storage. Callers fill in one result completely before they make another.
  SearchResult& push(SearchTarget target, SearchMatch match) {
    SearchResult& r = out_.emplace_back();
    r.target = target;
    r.match = match;
    return r;
  }

  const SearchData& data_;
  const SearchTexts& texts_;
  std::vector<SearchResult> out_;
  const SearchMap* namedMap_ = nullptr;
  std::string mapName_;
};

// The maps a scope covers.
std::vector<const SearchMap*> mapsIn(const SearchData& data, const SearchScope& scope) {
  // The maps come sorted by id, and that order carries over to the results.
  if (scope.whole()) return data.maps();
  // A file that is not among the loaded maps covers nothing; it does not fall back to the whole
  // project.
  if (const SearchMap* m = data.map(scope.mapFile)) return {m};
  return {};
}

// Walks every command list in scope, handing each line to `visit` with a
// function that makes its result.
template <typename Visit>
void eachCommand(const SearchData& data, const SearchScope& scope, Collector& out, Visit visit) {
  for (const SearchMap* map : mapsIn(data, scope))
    for (const SearchEvent& event : map->events)
      for (size_t p = 0; p < event.pages.size(); ++p)
        for (size_t l = 0; l < event.pages[p].list.size(); ++l) {
          const SearchCommand& c = event.pages[p].list[l];
          // The result is made only if `visit` calls this function, so lines that don't match cost
          // nothing. Each call adds one more result. It refers to the loop's current map, event
          // and command and must not be kept beyond the visit.
          visit(c, [&, p, l]() -> SearchResult& {
            SearchResult& r = out.onMap(*map, &event, static_cast<int64_t>(p), SearchMatch::Command);
            out.line(r, l, c);
            return r;
          });
        }
  // A scope of one map ends here: common events and troops belong to no map.
  if (!scope.whole()) return;
  for (const SearchCommonEvent& e : data.commonEvents())
    for (size_t l = 0; l < e.list.size(); ++l) {
      const SearchCommand& c = e.list[l];
      visit(c, [&, l]() -> SearchResult& {
        SearchResult& r = out.onCommonEvent(e, SearchMatch::Command);
        out.line(r, l, c);
        return r;
      });
    }
  for (const SearchTroop& troop : data.troops())
    for (size_t p = 0; p < troop.pages.size(); ++p)
      for (size_t l = 0; l < troop.pages[p].list.size(); ++l) {
        const SearchCommand& c = troop.pages[p].list[l];
        visit(c, [&, p, l]() -> SearchResult& {
          SearchResult& r = out.onTroop(troop, static_cast<int64_t>(p), SearchMatch::Command);
          out.line(r, l, c);
          return r;
        });
      }
}

// A number other than the four straight directions is shown as it is, so odd data still gets a
// description.
std::string directionWord(const Collector& out, int64_t d) {
  switch (d) {
    case 2:
      return out.t("directionDown");
    case 4:
      return out.t("directionLeft");
    case 6:
      return out.t("directionRight");
    case 8:
      return out.t("directionUp");
  }
  return std::to_string(d);
}

std::string patternWord(const Collector& out, int64_t p) {
  switch (p) {
    case 0:
      return out.t("patternLeft");
    case 1:
      return out.t("patternCenter");
    case 2:
      return out.t("patternRight");
  }
  return std::to_string(p);
}

// The asset type of a name a line holds, for the engine; empty when the
// engine reads no asset there (XP's 101 is a text line, its routes go
// through 209).
std::string_view assetTypeOf(rpg::Engine engine, const SearchAssetRef& a) {
  // The same code can mean different commands in different engines, so the engine decides whether
  // the name counts as an asset and of which type.
  const bool xp = engine == rpg::Engine::Xp;
  switch (a.code) {
    case 101:
      return xp ? "" : "face_graphic";
    case 231:
      return "picture";
    case 241:
    case 132:
      return "bgm";
    case 245:
      return "bgs";
    case 249:
    case 133:
      return "me";
    case 250:
      return "se";
    // Change Actor Graphic holds two names. Parameter 1 is the walking character in all engines;
    // the other name is a battler in XP and a face in the later engines.
    case 322:
      return a.parameter == 1 ? "actor_character_graphic"
             : xp             ? "actor_battler_graphic"
                              : "actor_face_graphic";
    case 205:
      return xp ? "" : "move_route_graphic";
    case 209:
      return xp ? "move_route_graphic" : "";
  }
  return "";
}

// Types not named here end up in the audio text with the type in capitals, "bgm" becoming "BGM". A
// new type that is not audio therefore needs its own line above that fallback.
std::string assetDescription(const Collector& out, std::string_view type, const std::string& name) {
  const rpg::TextVariables vars{{"name", name}};
  if (type == "map_bgm") return out.t("assetMapBgm", vars);
  if (type == "map_bgs") return out.t("assetMapBgs", vars);
  if (type == "map_parallax") return out.t("assetParallax", vars);
  if (type == "character_graphic") return out.t("assetCharacter", vars);
  if (type == "move_route_graphic") return out.t("assetMoveRoute", vars);
  if (type == "face_graphic") return out.t("assetFace", vars);
  if (type == "picture") return out.t("assetPicture", vars);
  if (type == "actor_character_graphic") return out.t("assetActorCharacter", vars);
  if (type == "actor_face_graphic") return out.t("assetActorFace", vars);
  if (type == "actor_battler_graphic") return out.t("assetActorBattler", vars);
  std::string upper(type);
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out.t("assetAudio", {{"type", upper}, {"name", name}});
}

// Every asset name in scope, with where it sits: `visit(type, name, make)`.
template <typename Visit>
void eachAsset(const SearchData& data, const SearchScope& scope, Collector& out, Visit visit) {
  // First come the names that stand outside command lines: the map's own properties, the page
  // graphics and the pages' own move routes. Empty names are handed over as well, so a visitor has
  // to skip them itself.
  for (const SearchMap* map : mapsIn(data, scope)) {
    const std::pair<std::string_view, const std::string*> props[] = {
        {"bgm", &map->bgm}, {"bgs", &map->bgs}, {"parallax_name", &map->parallaxName}};
    for (const auto& [prop, value] : props) {
      const std::string_view type = prop == "bgm" ? "map_bgm" : prop == "bgs" ? "map_bgs" : "map_parallax";
      // `prop` and `value` are structured bindings, which a C++17 lambda cannot capture by plain
      // name; hence the copies made in the capture list.
      visit(type, *value, [&, prop = prop, value = value, type]() -> SearchResult& {
        SearchResult& r = out.onMap(*map, nullptr, -1, SearchMatch::Asset);
        r.eventName = r.mapName;
        r.asset.mapProperty = prop;
        r.asset.assetType = type;
        r.asset.currentName = *value;
        return r;
      });
    }
    for (const SearchEvent& event : map->events)
      for (size_t p = 0; p < event.pages.size(); ++p) {
        const SearchPage& page = event.pages[p];
        visit("character_graphic", page.graphic.characterName, [&, p]() -> SearchResult& {
          SearchResult& r = out.onMap(*map, &event, static_cast<int64_t>(p), SearchMatch::Asset);
          r.asset.assetType = "character_graphic";
          r.asset.currentName = page.graphic.characterName;
          return r;
        });
        // These steps belong to the page's own movement and not to a command, so the result gets a
        // route index but no line and no parameter index.
        for (const auto& [step, name] : page.routeGraphics)
          visit("move_route_graphic", name, [&, p, step = step, name = name]() -> SearchResult& {
            SearchResult& r = out.onMap(*map, &event, static_cast<int64_t>(p), SearchMatch::Asset);
            r.asset.assetType = "move_route_graphic";
            r.asset.moveRouteIndex = static_cast<int>(step);
            r.asset.currentName = name;
            return r;
          });
      }
  }
  // The lines' names, read when the files were: no walk through parameters.
  const rpg::Engine engine = data.engine();
  // Hands over the names found in one command list. `makeAt` creates the result at the right
  // place, map page, common event or troop page, and the line and asset details are added here for
  // all three.
  auto refs = [&](const std::vector<SearchCommand>& list, const std::vector<SearchAssetRef>& assets,
                  auto makeAt) {
    for (const SearchAssetRef& a : assets) {
      const std::string_view type = assetTypeOf(engine, a);
      // Skips names the engine does not read as an asset at that command, and references whose
      // line lies outside the list, since `list[a.line]` is read below.
      if (type.empty() || a.line >= list.size()) continue;
      visit(type, a.name, [&, type]() -> SearchResult& {
        SearchResult& r = makeAt();
        out.line(r, a.line, list[a.line]);
        r.asset.assetType = type;
        r.asset.parameterIndex = a.parameter;
        r.asset.moveRouteIndex = a.step;
        r.asset.currentName = a.name;
        return r;
      });
    }
  };
  // The maps are walked a second time, so the results list the properties and page graphics of all
  // maps before the first asset on a command line.
  for (const SearchMap* map : mapsIn(data, scope))
    for (const SearchEvent& event : map->events)
      for (size_t p = 0; p < event.pages.size(); ++p)
        refs(event.pages[p].list, event.pages[p].assets, [&, p]() -> SearchResult& {
          return out.onMap(*map, &event, static_cast<int64_t>(p), SearchMatch::Asset);
        });
  if (!scope.whole()) return;
  for (const SearchCommonEvent& e : data.commonEvents())
    refs(e.list, e.assets, [&]() -> SearchResult& { return out.onCommonEvent(e, SearchMatch::Asset); });
  for (const SearchTroop& troop : data.troops())
    for (size_t p = 0; p < troop.pages.size(); ++p)
      refs(troop.pages[p].list, troop.pages[p].assets, [&, p]() -> SearchResult& {
        return out.onTroop(troop, static_cast<int64_t>(p), SearchMatch::Asset);
      });
}

// The texts of one command the Text tab reads, handed to `visit(text)`
// without copies until it answers true (found: stop).
template <typename Visit>
void commandTexts(rpg::Engine engine, const SearchCommand& c, Visit visit) {
  const Json& p = c.parameters;
  if (!p.is_array()) return;
  // True only when the parameter is a string and `visit` accepted it. The string is passed by
  // reference because this runs for each line in scope.
  auto at = [&](size_t i) {
    return i < p.size() && p[i].is_string() && visit(p[i].get_ref<const std::string&>());
  };
  switch (c.code) {
    case 101:
      // In XP code 101 carries the first line of a message. In the other engines it normally sets
      // up the message window with several parameters, so its parameter 0 is read as text only
      // when it is the sole one.
      if (engine == rpg::Engine::Xp || p.size() == 1) at(0);
      break;
    case 401:
    case 405:
    case 108:
    case 408:
    case 355:
    case 655:
      at(0);
      break;
    case 102:
      // Show Choices keeps its choices as an array inside parameter 0. The walk stops at the first
      // accepted choice, so a line with two fitting choices gives one hit.
      if (!p.empty() && p[0].is_array())
        for (const Json& choice : p[0])
          if (choice.is_string() && visit(choice.get_ref<const std::string&>())) return;
      break;
    case 402:
    case 320:
    case 324:
      at(1);
      break;
    case 111:
      // A conditional branch of kind 12 tests a script, whose source is in parameter 1. Other
      // kinds hold ids and numbers there, which are not text to search.
      if (is(p, 0, 12)) at(1);
      break;
  }
}

// Bytes from 0x80 up count as part of a word, so letters outside ASCII in UTF-8 do not act as word
// boundaries. The parameter is unsigned because plain char may be negative, which would make that
// test fail.
bool isWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

}  // namespace

// These words are written as `targetType` in the JSON, so readers of that output depend on them.
std::string_view targetName(SearchTarget target) {
  switch (target) {
    case SearchTarget::Map:
      return "map";
    case SearchTarget::CommonEvent:
      return "commonEvent";
    case SearchTarget::Troop:
      return "troop";
    case SearchTarget::Database:
      return "database";
  }
  return "map";
}

// The words appear both as `matchType` in the JSON and as the first part of each result id, so
// renaming one changes both.
std::string_view matchName(SearchMatch match) {
  switch (match) {
    case SearchMatch::PageCondition:
      return "page_condition";
    case SearchMatch::CommonEventCondition:
      return "common_event_condition";
    case SearchMatch::Command:
      return "command";
    case SearchMatch::EventName:
      return "event_name";
    case SearchMatch::Graphic:
      return "graphic";
    case SearchMatch::CommandList:
      return "command_list";
    case SearchMatch::Asset:
      return "asset";
    case SearchMatch::Text:
      return "text";
  }
  return "command";
}

// Folds ASCII letters only and keeps the length, leaving the bytes of multi-byte characters
// untouched.
std::string foldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An empty search text is contained in everything. Callers for whom that would mean listing the
// whole project, such as findAsset, turn an empty query away first.
bool containsFolded(std::string_view haystack, std::string_view n) {
  if (n.empty()) return true;
  if (n.size() > haystack.size()) return false;
  // Folded on the fly: every name of the project passes through here per query.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const char first = fold(n[0]);
  for (size_t i = 0; i + n.size() <= haystack.size(); ++i) {
    // Comparing the first byte alone rejects most positions cheaply; the inner loop then starts at
    // the second byte.
    if (fold(haystack[i]) != first) continue;
    size_t k = 1;
    while (k < n.size() && fold(haystack[i + k]) == fold(n[k])) ++k;
    if (k == n.size()) return true;
  }
  return false;
}

// Code 121 sets a range of switches, parameters 0 to 1 with both ends included, so [5, 8, 0] uses
// switches 5, 6, 7 and 8. Code 111 is a conditional branch and names a switch only when its kind,
// parameter 0, is 0.
bool commandUsesSwitch(const SearchCommand& c, int64_t id) {
  if (c.longKeys) return false;
  if (c.code == 121) {
    auto a = intAt(c.parameters, 0), b = intAt(c.parameters, 1);
    return a && b && *a <= id && id <= *b;
  }
  if (c.code == 111) return is(c.parameters, 0, 0) && is(c.parameters, 1, id);
  return false;
}

// Many commands have a flag parameter that says whether the numbers after it are constants or
// variable ids. An id therefore counts only when its flag is 1: a transfer [0, 4, 10, 12] goes to
// map 4 and uses no variable, while [1, 4, 10, 12] reads variables 4, 10 and 12.
bool commandUsesVariable(rpg::Engine engine, const SearchCommand& c, int64_t v) {
  const Json& p = c.parameters;
  const bool xp = engine == rpg::Engine::Xp;
  switch (c.code) {
    case 122: {
      auto a = intAt(p, 0), b = intAt(p, 1);
      // Either the variable is in the range being set, or it is the operand, which parameter 4
      // names when the operand kind in parameter 3 is 1.
      return (a && b && *a <= v && v <= *b) || (is(p, 3, 1) && is(p, 4, v));
    }
    case 111:
      // Kind 1 of the branch compares the variable in parameter 1 with a constant or, when
      // parameter 2 is 1, with the variable in parameter 3.
      return is(p, 0, 1) && (is(p, 1, v) || (is(p, 2, 1) && is(p, 3, v)));
    case 103:
      return is(p, 0, v);
    case 201:
      return is(p, 0, 1) && anyIs(p, {1, 2, 3}, v);
    case 202:
      // XP: Set Event Location (event, by variables, x, y); VX and VX Ace:
      // Set Vehicle Location (vehicle, by variables, map, x, y).
      return xp ? is(p, 1, 1) && anyIs(p, {2, 3}, v) : is(p, 1, 1) && anyIs(p, {2, 3, 4}, v);
    case 203:
      // XP's 203 is Scroll Map, which names no variable.
      return !xp && is(p, 1, 1) && anyIs(p, {2, 3}, v);
    case 125:
      return is(p, 1, 1) && is(p, 2, v);
    case 126:
    case 127:
    case 128:
      return is(p, 2, 1) && is(p, 3, v);
    case 231:
    case 232:
      return is(p, 3, 1) && anyIs(p, {4, 5}, v);
    case 311:
    case 312:
      // VX Ace names the actor fixed or by a variable first; XP and VX start
      // with the actor's id.
      if (engine == rpg::Engine::VxAce) return (is(p, 0, 1) && is(p, 1, v)) || (is(p, 3, 1) && is(p, 4, v));
      return is(p, 2, 1) && is(p, 3, v);
  }
  return false;
}

namespace {

// Adds one usage to every id in [from, to] (clamped to the slots) through a
// difference array, so a range over thousands of switches costs two steps.
void addRange(std::vector<int64_t>& diff, int64_t from, int64_t to) {
  // The array has one entry more than there are slots, so the step down after the last slot has a
  // place. With 10 slots, the range 3 to 5 adds 1 at index 3 and takes 1 off at index 6; the range
  // 8 to 20 is cut to 8 to 9 and steps down at index 10.
  const int64_t size = static_cast<int64_t>(diff.size()) - 1;
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, size - 1);
  // Covers reversed ranges and those wholly outside the slots. With 10 slots the single id 12
  // becomes 12 to 9 and is dropped, not moved to the last slot.
  if (from > to) return;
  ++diff[static_cast<size_t>(from)];
  --diff[static_cast<size_t>(to + 1)];
}

// A parameter that could not be read as a number adds nothing.
void addOne(std::vector<int64_t>& diff, std::optional<int64_t> id) {
  if (id) addRange(diff, *id, *id);
}

// Turns the steps into counts with a running total: +1 at 3 and -1 at 6 give 1 for slots 3, 4 and
// 5. The last entry only takes steps down and is not read. `diff` must hold at least one entry,
// which the callers' `slots + 1` ensures.
std::vector<size_t> summed(const std::vector<int64_t>& diff) {
  std::vector<size_t> out(diff.size() - 1);
  int64_t running = 0;
  for (size_t i = 0; i + 1 < diff.size(); ++i)
    out[i] = static_cast<size_t>(std::max<int64_t>(running += diff[i], 0));
  return out;
}

// Unlike eachCommand it covers the whole project and hands over complete lists without their
// places, which is all that counting needs.
template <typename Visit>
void eachList(const SearchData& data, Visit visit) {
  for (const SearchMap* map : data.maps())
    for (const SearchEvent& event : map->events)
      for (const SearchPage& page : event.pages) visit(page.list);
  for (const SearchCommonEvent& e : data.commonEvents()) visit(e.list);
  for (const SearchTroop& t : data.troops())
    for (const SearchTroopPage& page : t.pages) visit(page.list);
}

}  // namespace

// Counts the uses of each switch, indexed by id from 0 to `slots` - 1, in one pass over the
// project. For an id in that range the count equals the number of results findSwitch gives over
// the whole project, so both must apply the same rules.
std::vector<size_t> switchUsageCounts(const SearchData& data, size_t slots) {
  std::vector<int64_t> diff(slots + 1, 0);
  for (const SearchMap* map : data.maps())
    for (const SearchEvent& event : map->events)
      for (const SearchPage& page : event.pages) {
        // The two conditions are counted apart, so a page that names the same switch in both adds
        // 2, just as findSwitch reports it twice.
        if (page.condition.switch1Valid) addOne(diff, page.condition.switch1Id);
        if (page.condition.switch2Valid) addOne(diff, page.condition.switch2Id);
      }
  for (const SearchCommonEvent& e : data.commonEvents()) addOne(diff, e.switchId);
  for (const SearchTroop& t : data.troops())
    for (const SearchTroopPage& page : t.pages)
      if (page.switchValid) addOne(diff, page.switchId);
  eachList(data, [&](const std::vector<SearchCommand>& list) {
    for (const SearchCommand& c : list) {
      // commandUsesSwitch passes over these lines too; counting them here would show uses that the
      // search does not list.
      if (c.longKeys) continue;
      if (c.code == 121) {
        auto a = intAt(c.parameters, 0), b = intAt(c.parameters, 1);
        if (a && b) addRange(diff, *a, *b);
      } else if (c.code == 111 && is(c.parameters, 0, 0)) {
        addOne(diff, intAt(c.parameters, 1));
      }
    }
  });
  return summed(diff);
}

// Counts each variable's uses as findVariable would list them, with a line counting once per
// variable. Set Variable is worked out here because its range may be long; for other commands the
// ids standing on the line are tried with commandUsesVariable.
std::vector<size_t> variableUsageCounts(const SearchData& data, size_t slots) {
  std::vector<int64_t> diff(slots + 1, 0);
  for (const SearchMap* map : data.maps())
    for (const SearchEvent& event : map->events)
      for (const SearchPage& page : event.pages)
        if (page.condition.variableValid) addOne(diff, page.condition.variableId);
  const rpg::Engine engine = data.engine();
  eachList(data, [&](const std::vector<SearchCommand>& list) {
    for (const SearchCommand& c : list) {
      if (c.code == 122) {
        auto a = intAt(c.parameters, 0), b = intAt(c.parameters, 1);
        if (a && b) addRange(diff, *a, *b);
        // An operand inside the range is still one usage of that line.
        auto operand = intAt(c.parameters, 4);
        // For a range 3 to 6, operand 5 was already counted with the range and is skipped, while
        // operand 9 adds one use of its own.
        if (is(c.parameters, 3, 1) && operand && !(a && b && *a <= *operand && *operand <= *b))
          addOne(diff, operand);
        continue;
      }
      // Every id the line names once, whatever place names it.
      std::set<int64_t> ids;
      if (c.parameters.is_array())
        for (size_t i = 0; i < std::min<size_t>(c.parameters.size(), 6); ++i)
          if (auto v = intAt(c.parameters, i)) ids.insert(*v);
      // The set also holds flags, constants and other plain numbers; commandUsesVariable sorts
      // them out. Since it is a set, a transfer [1, 4, 4, 4] counts variable 4 once.
      for (int64_t id : ids)
        if (commandUsesVariable(engine, c, id)) addOne(diff, id);
    }
  });
  return summed(diff);
}

std::vector<SearchResult> findSwitch(const SearchData& data, const SearchScope& scope, int64_t id,
                                     const SearchTexts& texts) {
  Collector out(data, texts);
  for (const SearchMap* map : mapsIn(data, scope))
    for (const SearchEvent& event : map->events)
      for (size_t p = 0; p < event.pages.size(); ++p) {
        const SearchPage& page = event.pages[p];
        const auto& c = page.condition;
        // 0, 1 or 2: a page whose two conditions name the same switch gets one result for each.
        const int times = (c.switch1Valid && c.switch1Id == id) + (c.switch2Valid && c.switch2Id == id);
        for (int k = 0; k < times; ++k) {
          SearchResult& r = out.onMap(*map, &event, static_cast<int64_t>(p), SearchMatch::PageCondition);
          // Pages are stored from 0 but shown from 1.
          r.description = out.t("pageConditionSwitch", {{"page", std::to_string(p + 1)}});
        }
        for (size_t l = 0; l < page.list.size(); ++l)
          if (commandUsesSwitch(page.list[l], id)) {
            SearchResult& r = out.onMap(*map, &event, static_cast<int64_t>(p), SearchMatch::Command);
            out.line(r, l, page.list[l]);
            r.description = out.describe(page.list[l]);
          }
      }
  if (scope.whole()) {
    for (const SearchCommonEvent& e : data.commonEvents()) {
      // The trigger kind is not looked at: a common event that names the switch is reported even
      // if its trigger does not make use of it. switchUsageCounts does the same.
      if (e.switchId == id) {
        SearchResult& r = out.onCommonEvent(e, SearchMatch::CommonEventCondition);
        r.description = out.t("triggerConditionSwitch");
      }
      for (size_t l = 0; l < e.list.size(); ++l)
        if (commandUsesSwitch(e.list[l], id)) {
          SearchResult& r = out.onCommonEvent(e, SearchMatch::Command);
          out.line(r, l, e.list[l]);
          r.description = out.describe(e.list[l]);
        }
    }
    for (const SearchTroop& troop : data.troops())
      for (size_t p = 0; p < troop.pages.size(); ++p) {
        const SearchTroopPage& page = troop.pages[p];
        if (page.switchValid && page.switchId == id) {
          SearchResult& r = out.onTroop(troop, static_cast<int64_t>(p), SearchMatch::PageCondition);
          r.description = out.t("pageConditionSwitch", {{"page", std::to_string(p + 1)}});
        }
        for (size_t l = 0; l < page.list.size(); ++l)
          if (commandUsesSwitch(page.list[l], id)) {
            SearchResult& r = out.onTroop(troop, static_cast<int64_t>(p), SearchMatch::Command);
            out.line(r, l, page.list[l]);
            r.description = out.describe(page.list[l]);
          }
      }
  }
  return out.take();
}

// The engine is needed because the place of a variable id in a command differs between them. Among
// the records only map pages have a variable condition, so for common events and troops only the
// command lines are examined.
std::vector<SearchResult> findVariable(const SearchData& data, const SearchScope& scope, int64_t id,
                                       const SearchTexts& texts) {
  Collector out(data, texts);
  const rpg::Engine engine = data.engine();
  for (const SearchMap* map : mapsIn(data, scope))
    for (const SearchEvent& event : map->events)
      for (size_t p = 0; p < event.pages.size(); ++p) {
        const SearchPage& page = event.pages[p];
        if (page.condition.variableValid && page.condition.variableId == id) {
          SearchResult& r = out.onMap(*map, &event, static_cast<int64_t>(p), SearchMatch::PageCondition);
          r.description = out.t("pageConditionVariable", {{"page", std::to_string(p + 1)}});
        }
        for (size_t l = 0; l < page.list.size(); ++l)
          if (commandUsesVariable(engine, page.list[l], id)) {
            SearchResult& r = out.onMap(*map, &event, static_cast<int64_t>(p), SearchMatch::Command);
            out.line(r, l, page.list[l]);
            r.description = out.describe(page.list[l]);
          }
      }
  if (scope.whole()) {
    for (const SearchCommonEvent& e : data.commonEvents())
      for (size_t l = 0; l < e.list.size(); ++l)
        if (commandUsesVariable(engine, e.list[l], id)) {
          SearchResult& r = out.onCommonEvent(e, SearchMatch::Command);
          out.line(r, l, e.list[l]);
          r.description = out.describe(e.list[l]);
        }
    for (const SearchTroop& troop : data.troops())
      for (size_t p = 0; p < troop.pages.size(); ++p)
        for (size_t l = 0; l < troop.pages[p].list.size(); ++l)
          if (commandUsesVariable(engine, troop.pages[p].list[l], id)) {
            SearchResult& r = out.onTroop(troop, static_cast<int64_t>(p), SearchMatch::Command);
            out.line(r, l, troop.pages[p].list[l]);
            r.description = out.describe(troop.pages[p].list[l]);
          }
  }
  return out.take();
}

// Compares one parameter with what the user typed, by the parameter's own type. A blank value sets
// no condition and fits anything, and a missing parameter (null pointer) is treated like a stored
// null, which "null", "nil" or "undefined" finds.
bool parameterMatches(const SearchJson* parameter, std::string_view rawValue) {
  const std::string value = trim(rawValue);
  if (value.empty()) return true;
  if (!parameter || parameter->is_null())
    return equalsFolded(value, "null") || equalsFolded(value, "nil") || equalsFolded(value, "undefined");
  const Json& p = *parameter;
  if (p.is_boolean()) {
    const bool b = p.get<bool>();
    // "1" and "0" stand for true and false here; other spellings must be the word itself, in upper
    // or lower case.
    if (value == "true" || value == "1") return b;
    if (value == "false" || value == "0") return !b;
    return equalsFolded(value, b ? "true" : "false");
  }
  if (p.is_number()) {
    // Numbers compare by value and as a whole: "5.0" finds 5, but "1" does not find 12.
    if (auto n = readNumber(value)) return numberValue(p) == *n;
    return numberText(p) == value;
  }
  if (p.is_string()) return containsFolded(p.get<std::string>(), value);
  if (p.is_array()) {
    // One fitting element is enough, and each is judged by its own type, nested arrays included.
    // An empty array fits only a blank value.
    for (const Json& item : p)
      if (parameterMatches(&item, value)) return true;
    return false;
  }
  // Inside an object numbers are compared as text, so "5.0" does not find a 5 there although it
  // would in an array.
  if (p.is_object()) return deepContains(p, value);
  return false;
}

// All filters must hold; with none, the code alone decides. A negative index or one past the
// parameters is passed on as a missing parameter, so it fits only a blank value or one of the
// words for null.
bool commandMatches(const SearchCommand& command, int64_t code, const std::vector<ParameterFilter>& filters) {
  if (command.code != code) return false;
  for (const ParameterFilter& f : filters) {
    const Json* param = command.parameters.is_array() && f.index >= 0 &&
                                static_cast<size_t>(f.index) < command.parameters.size()
                            ? &command.parameters[static_cast<size_t>(f.index)]
                            : nullptr;
    if (!parameterMatches(param, f.value)) return false;
  }
  return true;
}

std::vector<SearchResult> findCommand(const SearchData& data, const SearchScope& scope, int64_t code,
                                      const std::vector<ParameterFilter>& filters, const SearchTexts& texts) {
  Collector out(data, texts);
  eachCommand(data, scope, out, [&](const SearchCommand& c, auto make) {
    if (!commandMatches(c, code, filters)) return;
    make().description = out.describe(c);
  });
  return out.take();
}

// Drops the empty commands, code 0, from the end only. Those inside the list close nested blocks
// and are part of its structure.
std::vector<SearchCommand> trimmedCommandList(const std::vector<SearchCommand>& list) {
  size_t n = list.size();
  while (n > 0 && list[n - 1].code == 0) --n;
  return {list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Compares code and indent line by line, with the closing empty commands ignored on both sides;
// `exact` asks for equal parameters as well.
bool commandListsMatch(const std::vector<SearchCommand>& a, const std::vector<SearchCommand>& b, bool exact) {
  size_t na = a.size(), nb = b.size();
  while (na > 0 && a[na - 1].code == 0) --na;
  while (nb > 0 && b[nb - 1].code == 0) --nb;
  // A list with no real commands matches nothing, as otherwise an empty query would find every
  // empty page in the project.
  if (na == 0 || na != nb) return false;
  for (size_t i = 0; i < na; ++i) {
    if (a[i].code != b[i].code || a[i].indent != b[i].indent) return false;
    // Comparing the written form is strict: 1 and 1.0 differ, and so do objects whose keys stand
    // in another order, as SearchJson keeps the order of keys.
    if (exact && a[i].parameters.dump() != b[i].parameters.dump()) return false;
  }
  return true;
}

// The text and each field that is set must all fit; fields left unset are not compared.
bool pagePassesGraphic(const SearchGraphic& g, const GraphicFilter& f) {
  const std::string q = trim(f.query);
  if (!q.empty()) {
    const bool byName = containsFolded(g.characterName, q);
    // Tile graphics have no name, so they are searched as "tile" and the number. "tile 38" finds
    // tile 38, "tile 3" finds it too, and "tile" finds all of them.
    const bool byTile = g.tileId != 0 && containsFolded("tile " + std::to_string(g.tileId), q);
    if (!byName && !byTile) return false;
  } else if (g.characterName.empty() && g.tileId == 0) {
    // Without a text the page must still show some graphic. Pages with none carry default
    // directions and patterns, which would otherwise fit a filter for those values.
    return false;
  }
  if (f.direction && g.direction != *f.direction) return false;
  if (f.pattern && g.pattern != *f.pattern) return false;
  if (f.characterIndex && g.characterIndex != *f.characterIndex) return false;
  return true;
}

// Three kinds of query share this function. With a command list, the list decides and name and
// graphic only narrow it down; with a graphic there is a result per fitting page; with a name
// alone, one per event.
std::vector<SearchResult> findEvents(const SearchData& data, const SearchScope& scope,
                                     const EventsQuery& query, const SearchTexts& texts) {
  Collector out(data, texts);
  const std::string name = trim(query.name);
  const bool byName = !name.empty();
  const bool byGraphic = query.graphic.any();
  auto nameMatches = [&](const SearchEvent& e) {
    // The text may be part of the name or the complete id: "12" finds event 12, but event 112 only
    // if its name contains "12".
    return containsFolded(e.name, name) || std::to_string(e.id) == name;
  };
  auto graphicText = [&](size_t page, const SearchGraphic& g) {
    const rpg::TextVariables vars{{"page", std::to_string(page + 1)},
                                  {"name", g.characterName},
                                  {"tile", std::to_string(g.tileId)},
                                  {"index", std::to_string(g.characterIndex)},
                                  {"direction", directionWord(out, g.direction)},
                                  {"pattern", patternWord(out, g.pattern)}};
    // A page can have both a name and a tile id; the tile wording is used only when there is no
    // name.
    return out.t(g.characterName.empty() && g.tileId != 0 ? "tileGraphicResult" : "graphicResult", vars);
  };
  if (query.commandList) {
    const CommandListQuery& q = *query.commandList;
    // The number shown in the description leaves out the closing empty commands, in line with what
    // commandListsMatch compares.
    const size_t count = trimmedCommandList(q.list).size();
    const rpg::TextVariables countVar{{"count", std::to_string(count)}};
    for (const SearchMap* map : mapsIn(data, scope))
      for (const SearchEvent& event : map->events) {
        if (byName && !nameMatches(event)) continue;
        for (size_t p = 0; p < event.pages.size(); ++p) {
          // Leaves out the page the list was taken from, which would always match itself. All
          // three values must agree, so the other pages of the same event are still compared.
          if (map->file == q.sourceMapFile && event.id == q.sourceEventId &&
              static_cast<int64_t>(p) == q.sourcePageIndex)
            continue;
          if (byGraphic && !pagePassesGraphic(event.pages[p].graphic, query.graphic)) continue;
          if (!commandListsMatch(event.pages[p].list, q.list, q.exact)) continue;
          SearchResult& r = out.onMap(*map, &event, static_cast<int64_t>(p), SearchMatch::CommandList);
          rpg::TextVariables vars = countVar;
          vars["page"] = std::to_string(p + 1);
          r.description = out.t(q.exact ? "pageExactMatch" : "pageStructureMatch", vars);
        }
      }
    // The name and graphic filters apply to events on maps. A common event has no graphic and
    // could not meet them, so it is left out as soon as one is set.
    if (scope.whole() && !byName && !byGraphic)
      for (const SearchCommonEvent& e : data.commonEvents()) {
        // An empty map file means the list came from a common event, which is then skipped like
        // the source page above. Id 0 stands for no source.
        if (q.sourceMapFile.empty() && q.sourceCommonEventId == e.id && q.sourceCommonEventId != 0) continue;
        if (!commandListsMatch(e.list, q.list, q.exact)) continue;
        SearchResult& r = out.onCommonEvent(e, SearchMatch::CommandList);
        rpg::TextVariables vars = countVar;
        vars["id"] = std::to_string(e.id);
        r.description = out.t(q.exact ? "commonEventExactMatch" : "commonEventStructureMatch", vars);
      }
    return out.take();
  }
  // With no criterion at all the answer is empty, not the whole project.
  if (!byName && !byGraphic) return {};
  for (const SearchMap* map : mapsIn(data, scope))
    for (const SearchEvent& event : map->events) {
      if (byName && !nameMatches(event)) continue;
      if (!byGraphic) {
        // The name belongs to the event and not to a page, so the result points at the first page.
        SearchResult& r = out.onMap(*map, &event, 0, SearchMatch::EventName);
        // An event without a name is shown by its id, event 7 as "EV007".
        r.description = out.t("eventNameResult",
                              {{"name", event.name.empty() ? "EV" + padded(event.id, 3) : event.name}});
        continue;
      }
      // When a name is given too, both must fit, and the results are of the graphic kind.
      for (size_t p = 0; p < event.pages.size(); ++p) {
        const SearchGraphic& g = event.pages[p].graphic;
        if (!pagePassesGraphic(g, query.graphic)) continue;
        SearchResult& r = out.onMap(*map, &event, static_cast<int64_t>(p), SearchMatch::Graphic);
        r.graphicName = g.characterName.empty() ? "tile " + std::to_string(g.tileId) : g.characterName;
        r.description = graphicText(p, g);
      }
    }
  return out.take();
}

// The distinct character names in use, in byte order, which puts capitals before small letters.
// Pages that show a tile or nothing have no name and add none.
std::vector<std::string> characterGraphicNames(const SearchData& data, const SearchScope& scope) {
  std::set<std::string> names;
  for (const SearchMap* map : mapsIn(data, scope))
    for (const SearchEvent& event : map->events)
      for (const SearchPage& page : event.pages) {
        std::string n = trim(page.graphic.characterName);
        if (!n.empty()) names.insert(std::move(n));
      }
  return {names.begin(), names.end()};
}

std::vector<SearchResult> findAsset(const SearchData& data, const SearchScope& scope,
                                    std::string_view rawQuery, bool exact, const SearchTexts& texts) {
  Collector out(data, texts);
  const std::string query = trim(rawQuery);
  // Must be turned away here: containsFolded finds an empty text in every name.
  if (query.empty()) return {};
  eachAsset(data, scope, out, [&](std::string_view type, const std::string& name, auto make) {
    if (name.empty()) return;
    // `exact` means the complete name but still ignores case; otherwise a part of the name is
    // enough.
    if (exact ? !equalsFolded(name, query) : !containsFolded(name, query)) return;
    SearchResult& r = make();
    r.assetName = name;
    r.assetType = type;
    r.description = assetDescription(out, type, name);
  });
  return out.take();
}

std::vector<std::string> knownAssets(const SearchData& data, const SearchScope& scope) {
  Collector out(data, {});
  std::set<std::string> names;
  eachAsset(data, scope, out, [&](std::string_view, const std::string& name, auto) {
    std::string n = trim(name);
    if (!n.empty()) names.insert(std::move(n));
  });
  std::vector<std::string> sorted(names.begin(), names.end());
  // The set has already ordered the names by bytes. The stable sort keeps that order for names
  // that differ only in case, so "Door" comes before "door" each time.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::string& a, const std::string& b) { return foldCase(a) < foldCase(b); });
  return sorted;
}

bool textMatches(std::string_view h, const TextQuery& query) {
  const std::string_view n = query.text;
  // An empty text matches nothing, the opposite of containsFolded. The test also allows the calls
  // of `front()` and `back()` below, which need at least one character.
  if (n.empty() || n.size() > h.size()) return false;
  // Compared in place: the Text tab runs this over every line of the project.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto matchesAt = [&](size_t at) {
    for (size_t k = 0; k < n.size(); ++k)
      if (query.matchCase ? h[at + k] != n[k] : fold(h[at + k]) != fold(n[k])) return false;
    return true;
  };
  for (size_t at = 0; at + n.size() <= h.size(); ++at) {
    if (!matchesAt(at)) continue;
    if (!query.wholeWord) return true;
    // A boundary is required only where the searched text itself begins or ends with a word
    // character, so "!" is found in "go!now" even as a whole word. Text edges count as boundaries.
    const bool startOk = at == 0 || !isWordByte(static_cast<unsigned char>(h[at - 1])) ||
                         !isWordByte(static_cast<unsigned char>(n.front()));
    const size_t end = at + n.size();
    const bool endOk = end == h.size() || !isWordByte(static_cast<unsigned char>(h[end])) ||
                       !isWordByte(static_cast<unsigned char>(n.back()));
    // A failed hit does not end the search. For "cat" in "concat cat" the hit at 3 follows an "n"
    // and is passed over, and the one at 7 is accepted.
    if (startOk && endOk) return true;
  }
  return false;
}

// The text is used as typed, spaces included. Results come in three groups: event names, then
// command lines, then database texts, the last only when the whole project is searched.
std::vector<SearchResult> findText(const SearchData& data, const SearchScope& scope, const TextQuery& query,
                                   const SearchTexts& texts) {
  Collector out(data, texts);
  if (query.text.empty()) return {};
  for (const SearchMap* map : mapsIn(data, scope))
    for (const SearchEvent& event : map->events)
      if (textMatches(event.name, query)) {
        SearchResult& r = out.onMap(*map, &event, 0, SearchMatch::Text);
        r.description = out.t("eventNameResult", {{"name", event.name}});
      }
  eachCommand(data, scope, out, [&](const SearchCommand& c, auto make) {
    commandTexts(data.engine(), c, [&](const std::string& text) {
      if (!textMatches(text, query)) return false;
      SearchResult& r = make();
      // The shared walk makes results of the command kind, so the kind is corrected here, before
      // `take` builds the id from it.
      r.match = SearchMatch::Text;
      r.description = text;
      // Answering true stops commandTexts, so a line gives one result at most and shows the first
      // text that fits.
      return true;
    });
  });
  if (scope.whole())
    for (const SearchDatabaseText* t : data.databaseTexts()) {
      if (!textMatches(t->text, query)) continue;
      SearchResult& r = out.onDatabase(*t);
      r.description = t->text;
    }
  return out.take();
}

// Collects the names by id that commandSummary needs to describe a line in words, such as an
// item's name in place of its number.
rpg::CommandContext commandContextOf(const SearchData& data) {
  rpg::CommandContext c;
  c.engine = data.engine();
  c.switches = data.switches();
  c.variables = data.variables();
  for (const SearchCommonEvent& e : data.commonEvents()) c.commonEvents.push_back({e.id, e.name});
  for (const SearchTroop& t : data.troops()) c.troops.push_back({t.id, t.name});
  for (const auto& [id, name] : data.mapNames()) c.maps.push_back({id, name});
  // The pointers lead into the local `c` and are used only in the loop below. A database file not
  // listed here adds no names.
  const std::pair<const char*, std::vector<rpg::NamedEntry>*> lists[] = {
      {"YAML/Items.yaml", &c.items},          {"YAML/Weapons.yaml", &c.weapons},
      {"YAML/Armors.yaml", &c.armors},        {"YAML/Skills.yaml", &c.skills},
      {"YAML/States.yaml", &c.states},        {"YAML/Actors.yaml", &c.actors},
      {"YAML/Classes.yaml", &c.classes},      {"YAML/Enemies.yaml", &c.enemies},
      {"YAML/Animations.yaml", &c.animations}};
  for (const SearchDatabaseText* t : data.databaseTexts()) {
    // The same records also hold other fields, such as descriptions; only names belong in these
    // lists.
    if (t->field != "name") continue;
    for (const auto& [file, list] : lists)
      if (t->file == file) list->push_back({t->id, t->text});
  }
  auto byId = [](std::vector<rpg::NamedEntry>& v) {
    // Entries that share an id keep the order in which they were added.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  };
  for (auto* v : {&c.commonEvents, &c.troops, &c.maps, &c.items, &c.weapons, &c.armors, &c.skills, &c.states,
                  &c.actors, &c.classes, &c.enemies, &c.animations})
    byId(*v);
  return c;
}

// Writes every key for every result, with null where a field does not apply, so a reader can rely
// on a fixed set of keys. SearchJson keeps them in the order they are set here.
SearchJson resultToJson(const SearchResult& r) {
  Json j = Json::object();
  auto orNull = [](int64_t v, bool set) { return set ? Json(v) : Json(); };
  const bool onMap = r.target == SearchTarget::Map;
  const bool onCommon = r.target == SearchTarget::CommonEvent;
  const bool onTroop = r.target == SearchTarget::Troop;
  // A hit on a map property has no event and leaves its id at 0, so the event fields, the position
  // included, are written as null.
  const bool onEvent = onMap && r.eventId != 0;
  j["id"] = r.id;
  j["targetType"] = targetName(r.target);
  j["mapFile"] = onMap ? Json(r.mapFile) : Json();
  j["mapId"] = orNull(r.mapId, onMap);
  j["mapName"] = onMap ? Json(r.mapName) : Json();
  j["eventId"] = orNull(r.eventId, onEvent);
  j["eventName"] = onEvent ? Json(r.eventName) : Json();
  j["x"] = orNull(r.x, onEvent);
  j["y"] = orNull(r.y, onEvent);
  j["pageIndex"] = orNull(r.pageIndex, r.pageIndex >= 0);
  j["commonEventId"] = orNull(r.commonEventId, onCommon);
  j["commonEventName"] = onCommon ? Json(r.commonEventName) : Json();
  j["troopId"] = orNull(r.troopId, onTroop);
  j["troopName"] = onTroop ? Json(r.troopName) : Json();
  j["databaseFile"] = r.target == SearchTarget::Database ? Json(r.databaseFile) : Json();
  j["databaseId"] = orNull(r.databaseId, r.target == SearchTarget::Database);
  j["databaseField"] = r.target == SearchTarget::Database ? Json(r.databaseField) : Json();
  j["matchType"] = matchName(r.match);
  j["lineIndex"] = orNull(r.lineIndex, r.lineIndex >= 0);
  // Depends on the line index and not on the code, because 0 is a real command code and cannot
  // stand for none.
  j["commandCode"] = orNull(r.commandCode, r.lineIndex >= 0);
  j["description"] = r.description;
  j["graphicName"] = r.match == SearchMatch::Graphic ? Json(r.graphicName) : Json();
  const bool asset = r.match == SearchMatch::Asset;
  j["assetName"] = asset ? Json(r.assetName) : Json();
  j["assetType"] = asset ? Json(r.assetType) : Json();
  if (asset) {
    Json t = Json::object();
    t["assetType"] = r.asset.assetType;
    // -1 marks a name that is not in a command parameter, or not in a move route on the next line,
    // and becomes null.
    t["parameterIndex"] = orNull(r.asset.parameterIndex, r.asset.parameterIndex >= 0);
    t["moveRouteIndex"] = orNull(r.asset.moveRouteIndex, r.asset.moveRouteIndex >= 0);
    t["mapProperty"] = r.asset.mapProperty.empty() ? Json() : Json(r.asset.mapProperty);
    t["currentName"] = r.asset.currentName;
    j["assetTarget"] = std::move(t);
  } else {
    j["assetTarget"] = Json();
  }
  return j;
}

// Counts the results and the different places they are in: three hits in one map and one in
// another give 4 results and 2 maps.
SearchCounts countResults(const std::vector<SearchResult>& results) {
  SearchCounts c;
  std::set<std::string> maps;
  std::set<int64_t> common, troops;
  std::set<std::string> database;
  for (const SearchResult& r : results) {
    ++c.results;
    switch (r.target) {
      case SearchTarget::Map:
        maps.insert(r.mapFile);
        break;
      case SearchTarget::CommonEvent:
        common.insert(r.commonEventId);
        break;
      case SearchTarget::Troop:
        troops.insert(r.troopId);
        break;
      case SearchTarget::Database:
        // Database hits are grouped by file, so two items found in the same file count as one
        // place.
        database.insert(r.databaseFile);
        break;
    }
  }
  c.maps = maps.size();
  c.commonEvents = common.size();
  c.troops = troops.size();
  c.database = database.size();
  return c;
}

}  // namespace tavrel::model
