#pragma once
// What the project doctor reads of a project: the plain values of its YAML
// files (map tile tables left out), the names of the files in the folders its
// data names pictures and sounds in, and the script files. Gathered in two
// rounds — the YAML first, then the folders its names point into — by the
// command line at once and by the window through its project model.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "rpg/schema.h"

namespace tavrel::model::checks {

using Json = nlohmann::ordered_json;

struct MapDigest;

struct ProjectSnapshot {
  rpg::Engine engine = rpg::Engine::VxAce;
  // The file names listed in YAML/ (no folder part).
  std::vector<std::string> yamlFiles;
  // Plain values by project path ("YAML/System.yaml").
  std::map<std::string, Json> data;
  // Files that could not be read or parsed, with why.
  std::map<std::string, std::string> unreadable;
  // Regular files in each listed folder, by folder ("Graphics/Characters");
  // a folder that is missing or was refused lists nothing.
  std::map<std::string, std::vector<std::string>> folders;
  // The same for the configured RTP folder, when there is one.
  std::optional<std::map<std::string, std::vector<std::string>>> rtpFolders;
  // The .rb files in Scripts/ (names only) and their texts (for the switches
  // and variables the scripts use).
  std::vector<std::string> scriptFiles;
  std::map<std::string, std::string> scriptTexts;
  // Maps checked on their own as they were read (what they name, their
  // command lists), by path; their plain values then keep only what the
  // checks across files read (size, tileset, each event's id and place).
  std::map<std::string, std::shared_ptr<const MapDigest>> digests;

  const Json* file(std::string_view path) const;
};

// The YAML files among a listing of YAML/ that the checks read, as project paths.
std::vector<std::string> filesToRead(const std::vector<std::string>& yamlListing);

// The plain value of a YAML file's text, without a map's tile table (the
// checks never read it and it is most of a map's size).
Result<Json> plainForChecks(std::string_view text);

// The folders to list for the names the data holds: every asset folder of
// the engine, and the sub-folders names lead into ("Sub/Hero").
std::vector<std::string> foldersToList(const ProjectSnapshot& snapshot);

// Whether the project path is a map file ("YAML/Map001.yaml").
bool isMapFile(const std::string& path);

// A YAML file read for the checks: its plain value (a map's stripped, with its
// digest beside it), or why it could not be read.
struct ParsedFile {
  std::string path;
  Result<Json> plain = fail("not read");
  std::shared_ptr<const MapDigest> digest;
};
// Reads (through `read`) and parses each file on up to `threads` threads.
std::vector<ParsedFile> parseFiles(rpg::Engine engine, const std::vector<std::string>& paths,
                                   const std::function<Result<std::string>(const std::string&)>& read,
                                   unsigned threads);

// Synchronous access to a project's files for `loadSnapshot`: every path is
// relative to the project root. Each may be called from several threads.
struct SnapshotSource {
  std::function<Result<std::vector<std::string>>()> listYaml;
  std::function<Result<std::string>(const std::string& path)> read;
  // Regular files in the folder; a missing folder gives an empty list.
  std::function<Result<std::vector<std::string>>(const std::string& folder)> list;
  // The configured RTP's folders, when there is one (may be empty).
  std::function<Result<std::vector<std::string>>(const std::string& folder)> listRtp;
};

// Reads and parses the files on up to `threads` threads.
Result<ProjectSnapshot> loadSnapshot(rpg::Engine engine, const SnapshotSource& source, unsigned threads);

}  // namespace tavrel::model::checks
