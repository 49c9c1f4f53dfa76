#pragma once
// The search data of a project: the event logic of every map, the common
// events, the troops' battle pages, the switch and variable names and the
// texts of the database, as flat records held in memory (tile data is never
// kept). Global search, replacement and the command line's `tavrel search`
// query it; any other reader of the project's logic may share it.
//
// Building: every file is read (through a FileStore or handed over as text)
// and parsed on its own, so `readFile` runs on any thread and `build` reads
// and parses the files on a small pool. Updating: whoever holds the data
// hands over each file that changed (`put`, or `drop` for one that is gone),
// and only that file's records are replaced.
//
// Not thread-safe as a whole: one thread owns a SearchData; `readFile` keeps
// no state and may run anywhere.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/file_store.h"
#include "rpg/schema.h"

namespace tavrel::yaml {
class YamlDocument;
}

namespace tavrel::model {

using SearchJson = nlohmann::ordered_json;

// One command of a list: its indent, code and parameters as plain values.
// `longKeys` tells the file wrote `indent`/`code`/`parameters` rather than the
// short keys the converter writes (switch usages read only the short keys).
struct SearchCommand {
  int64_t indent = 0;
  int64_t code = 0;
  SearchJson parameters = SearchJson::array();
  bool longKeys = false;
};

// An asset name a command line names, found when the file is read so that
// asset queries need not walk every line's parameters: the line, the
// parameter holding it, the step of a move route (-1 when none), and the
// command's code (which, with the engine, gives the asset type).
struct SearchAssetRef {
  uint32_t line = 0;
  int16_t parameter = -1;
  int32_t step = -1;
  int64_t code = 0;
  std::string name;
};

// The asset names of a list's lines, in line order.
std::vector<SearchAssetRef> assetRefsOf(const std::vector<SearchCommand>& list);

struct SearchPageCondition {
  bool switch1Valid = false, switch2Valid = false, variableValid = false;
  int64_t switch1Id = 0, switch2Id = 0, variableId = 0;
};

struct SearchGraphic {
  std::string characterName;
  int64_t tileId = 0;
  int64_t direction = 2, pattern = 1, characterIndex = 0;
};

struct SearchPage {
  SearchPageCondition condition;
  SearchGraphic graphic;
  // The character names set by Change Graphic (41) in the page's own move
  // route, by position in the route.
  std::vector<std::pair<size_t, std::string>> routeGraphics;
  std::vector<SearchCommand> list;
  std::vector<SearchAssetRef> assets;  // of `list`
};

struct SearchEvent {
  int64_t id = 0;
  std::string key;  // the key in the map's `events` mapping, as written
  std::string name;
  int64_t x = 0, y = 0;
  std::vector<SearchPage> pages;
};

struct SearchMap {
  std::string file;  // "YAML/Map003.yaml"
  int64_t mapId = 0;
  std::string bgm, bgs, parallaxName;
  std::vector<SearchEvent> events;  // by id
};

struct SearchCommonEvent {
  int64_t id = 0;
  size_t position = 0;  // index in CommonEvents.yaml
  std::string name;
  int64_t trigger = 0;
  int64_t switchId = 0;
  std::vector<SearchCommand> list;
  std::vector<SearchAssetRef> assets;  // of `list`
};

struct SearchTroopPage {
  bool switchValid = false;
  int64_t switchId = 0;
  std::vector<SearchCommand> list;
  std::vector<SearchAssetRef> assets;  // of `list`
};

struct SearchTroop {
  int64_t id = 0;
  size_t position = 0;  // index in Troops.yaml
  std::string name;
  std::vector<SearchTroopPage> pages;
};

// A name or description of a database entry ("YAML/Items.yaml", entry 3,
// field "description").
struct SearchDatabaseText {
  std::string file;
  int64_t id = 0;
  std::string field;
  std::string text;
};

// What one file contributes. Which part is filled follows the file's kind.
struct SearchFile {
  enum class Kind { Map, MapInfos, CommonEvents, Troops, System, Database };
  Kind kind = Kind::Map;
  std::string file;
  SearchMap map;
  std::map<int64_t, std::string> mapNames;
  std::vector<SearchCommonEvent> commonEvents;
  std::vector<SearchTroop> troops;
  std::vector<std::string> switches, variables;
  std::vector<SearchDatabaseText> databaseTexts;
};

// A file larger than this is not parsed (the map view refuses such maps too):
// its document would take several times its text in memory.
inline constexpr size_t kMaxSearchedFileBytes = size_t{32} << 20;

// Reports progress while building: files done, files in all.
using SearchProgress = std::function<void(size_t done, size_t total)>;

class SearchData {
 public:
  SearchData() = default;
  explicit SearchData(rpg::Engine engine) : engine_(engine) {}

  // Whether the file feeds the search data ("YAML/Map001.yaml",
  // "YAML/CommonEvents.yaml", "YAML/Items.yaml", ...).
  static bool searches(std::string_view file);
  // The files of a project the search data reads, given the names in its
  // YAML folder ("Map001.yaml", ...): paths from the project root, the maps
  // sorted by id.
  static std::vector<std::string> filesToRead(const std::vector<std::string>& yamlFolderNames);
  // Parses one file's text into its records; a text over
  // kMaxSearchedFileBytes is refused. Safe on any thread.
  static Result<SearchFile> readFile(const std::string& file, std::string text);
  // The same from a document already parsed (the project model's, with its edits).
  static Result<SearchFile> readDocument(const std::string& file, const yaml::YamlDocument& document);

  // Reads and parses `files` with up to `threads` threads (0: one per core).
  // `read` must be safe to call from several threads at once. A file that
  // cannot be read or parsed leaves its part empty; its error is kept in
  // `failures()`.
  using ReadText = std::function<Result<std::string>(const std::string& file)>;
  static SearchData build(rpg::Engine engine, const std::vector<std::string>& files, const ReadText& read,
                          unsigned threads = 0, const SearchProgress& progress = {});

  // Replaces the records of `file.file` by `file`.
  void put(SearchFile file);
  // Forgets a file that is gone (or unreadable now).
  void drop(const std::string& file);

  rpg::Engine engine() const { return engine_; }
  // Maps sorted by id (then file name).
  const std::vector<const SearchMap*>& maps() const { return sortedMaps_; }
  const SearchMap* map(const std::string& file) const;
  const std::vector<SearchCommonEvent>& commonEvents() const { return commonEvents_; }
  const std::vector<SearchTroop>& troops() const { return troops_; }
  const std::vector<std::string>& switches() const { return switches_; }
  const std::vector<std::string>& variables() const { return variables_; }
  const std::map<int64_t, std::string>& mapNames() const { return mapNames_; }
  // Every database text, by file then id.
  std::vector<const SearchDatabaseText*> databaseTexts() const;
  // The map's name from MapInfos.yaml, else the file name without ".yaml".
  std::string mapName(const SearchMap& map) const;

  // "file: error" for every file that could not be read or parsed.
  const std::map<std::string, std::string>& failures() const { return failures_; }
  void noteFailure(const std::string& file, std::string error);

 private:
  void sortMaps();

  rpg::Engine engine_ = rpg::Engine::VxAce;
  std::map<std::string, SearchMap> maps_;
  std::vector<const SearchMap*> sortedMaps_;
  std::vector<SearchCommonEvent> commonEvents_;
  std::vector<SearchTroop> troops_;
  std::vector<std::string> switches_, variables_;
  std::map<int64_t, std::string> mapNames_;
  std::map<std::string, std::vector<SearchDatabaseText>> databaseTexts_;
  std::map<std::string, std::string> failures_;
};

// A FileStore's reads as SearchData::ReadText (the store must allow reads
// from several threads).
SearchData::ReadText readThrough(FileStore& store);

}  // namespace tavrel::model
