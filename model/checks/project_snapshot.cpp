#include "model/checks/project_snapshot.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "model/checks/map_digest.h"
#include "model/checks/project_uses.h"
#include "yaml/parser.h"

namespace tavrel::model::checks {

const Json* ProjectSnapshot::file(std::string_view path) const {
  auto it = data.find(std::string(path));
  return it == data.end() ? nullptr : &it->second;
}

std::vector<std::string> filesToRead(const std::vector<std::string>& yamlListing) {
  static const std::set<std::string, std::less<>> kDataFiles = {
      "Actors.yaml",  "Animations.yaml", "Armors.yaml",   "Classes.yaml", "CommonEvents.yaml",
      "Enemies.yaml", "Items.yaml",      "MapInfos.yaml", "Scripts.yaml", "Skills.yaml",
      "States.yaml",  "System.yaml",     "Tilesets.yaml", "Troops.yaml",  "Weapons.yaml"};
  ProjectSnapshot listing;
  listing.yamlFiles = yamlListing;
  std::vector<std::string> files;
  for (const std::string& name : yamlListing)
    if (kDataFiles.count(name)) files.push_back("YAML/" + name);
  for (const auto& [id, path] : mapFilesOf(listing)) files.push_back(path);
  return files;
}

namespace {

// Takes the value apart as it goes: its strings move over, and each part is
// freed once converted.
Json toJson(yaml::YamlValue&& value, int depth) {
  using T = yaml::YamlValue::Type;
  switch (value.type()) {
    case T::Null:
      return nullptr;
    case T::Bool:
      return value.asBool();
    case T::Int:
      return value.asInt();
    case T::UInt:
      return value.asUInt();
    case T::Float:
      return value.asDouble();
    case T::String:
      return std::move(value.asString());
    // Bytes that are no text: kept as they are, so a name that is no UTF-8
    // is still a name (it never matches a listed file, whose names are text).
    case T::Binary:
      return value.asBinary();
    case T::Tagged:
      return toJson(std::move(value.inner()), depth);
    case T::Sequence: {
      Json out = Json::array();
      yaml::Sequence items = std::move(value.asSequence());
      out.get_ref<Json::array_t&>().reserve(items.size());
      for (yaml::YamlValue& item : items) out.push_back(toJson(std::move(item), depth + 1));
      return out;
    }
    case T::Mapping: {
      Json out = Json::object();
      std::vector<yaml::Mapping::Entry> entries = std::move(value.asMapping().entries());
      auto& object = out.get_ref<Json::object_t&>();
      object.reserve(entries.size());
      for (auto& [key, item] : entries) {
        std::string name;
        const yaml::YamlValue& k = key.isTagged() ? key.inner() : key;
        if (k.isString())
          name = k.asString();
        else if (k.type() == T::Int)
          name = std::to_string(k.asInt());
        else if (k.type() == T::UInt)
          name = std::to_string(k.asUInt());
        else
          continue;
        // A map's tile table: no check reads it.
        if (depth == 0 && name == "data" && item.isTagged()) continue;
        // Keys are unique already: no lookup needed to add one.
        object.emplace_back(std::move(name), toJson(std::move(item), depth + 1));
      }
      return out;
    }
  }
  return nullptr;
}

// The text without the value of a top-level "data:" key (a map's tile table,
// most of its bytes) when the file is in the block layout the converter
// writes: the key at the start of a line, its value on the lines below it
// that begin with a blank or a "-". Empty when there is no such key.
std::string withoutTileTable(std::string_view text) {
  const size_t key = text.rfind("\ndata: !ruby/object:Table\n");
  if (key == std::string_view::npos) return {};
  const size_t valueStart = text.find('\n', key + 1) + 1;
  size_t end = valueStart;
  while (end < text.size() &&
         (text[end] == ' ' || text[end] == '-' || text[end] == '#' || text[end] == '\n')) {
    const size_t next = text.find('\n', end);
    end = next == std::string_view::npos ? text.size() : next + 1;
  }
  std::string out;
  out.reserve(text.size() - (end - key));
  out.append(text.substr(0, key + 1));
  out.append(text.substr(end));
  return out;
}

}  // namespace

Result<Json> plainForChecks(std::string_view text) {
  // Parsing a map's tile table costs more than every check together; when the
  // text without it still parses, that is the map the checks need.
  if (const std::string shorter = withoutTileTable(text); !shorter.empty())
    if (auto value = yaml::parseYaml(shorter)) return toJson(std::move(*value), 0);
  auto value = yaml::parseYaml(text);
  if (!value) return fail(value.error());
  return toJson(std::move(*value), 0);
}

std::vector<std::string> foldersToList(const ProjectSnapshot& snapshot) {
  std::set<std::string> folders;
  for (AssetType type : assetTypes(snapshot.engine)) folders.insert(std::string(assetFolder(type)));
  auto add = [&folders](const std::vector<AssetUse>& assets) {
    for (const AssetUse& use : assets)
      // Only names that lead into a sub-folder add one.
      if (use.name.find_first_of("/\\") != std::string::npos)
        if (auto where = assetLocation(use.type, use.name)) folders.insert(where->folder);
  };
  add(collectUses(snapshot, false).assets);
  for (const auto& [path, digest] : snapshot.digests) add(digest->uses.assets);
  return {folders.begin(), folders.end()};
}

bool isMapFile(const std::string& path) {
  if (path.rfind("YAML/", 0) != 0) return false;
  ProjectSnapshot probe;
  probe.yamlFiles = {path.substr(5)};
  return !mapFilesOf(probe).empty();
}

std::vector<ParsedFile> parseFiles(rpg::Engine engine, const std::vector<std::string>& paths,
                                   const std::function<Result<std::string>(const std::string&)>& read,
                                   unsigned threads) {
  std::vector<ParsedFile> parsed(paths.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < paths.size(); i = next++) {
      ParsedFile& file = parsed[i];
      file.path = paths[i];
      auto text = read(paths[i]);
      file.plain = text ? plainForChecks(*text) : Result<Json>(fail(text.error()));
      if (file.plain && isMapFile(file.path))
        file.digest = std::make_shared<const MapDigest>(digestMap(engine, file.path, *file.plain));
    }
  };
  const unsigned count = std::clamp<unsigned>(threads, 1, 16);
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < count && t < paths.size(); ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return parsed;
}

Result<ProjectSnapshot> loadSnapshot(rpg::Engine engine, const SnapshotSource& source, unsigned threads) {
  ProjectSnapshot snapshot;
  snapshot.engine = engine;
  auto listing = source.listYaml();
  if (!listing) return fail(listing.error());
  snapshot.yamlFiles = std::move(*listing);
  const std::vector<std::string> files = filesToRead(snapshot.yamlFiles);

  std::vector<ParsedFile> parsed = parseFiles(
      engine, files, [&source](const std::string& path) { return source.read(path); }, threads);
  for (ParsedFile& file : parsed) {
    if (file.digest) snapshot.digests.emplace(file.path, std::move(file.digest));
    if (file.plain)
      snapshot.data.emplace(file.path, std::move(*file.plain));
    else
      snapshot.unreadable.emplace(file.path, file.plain.error());
  }

  auto scripts = source.list("Scripts");
  if (scripts) {
    for (const std::string& name : *scripts) {
      if (name.size() < 4 || name.compare(name.size() - 3, 3, ".rb") != 0) continue;
      snapshot.scriptFiles.push_back(name);
      if (auto text = source.read("Scripts/" + name)) snapshot.scriptTexts.emplace(name, std::move(*text));
    }
  }
  for (const std::string& folder : foldersToList(snapshot)) {
    auto names = source.list(folder);
    snapshot.folders[folder] = names ? std::move(*names) : std::vector<std::string>{};
    if (source.listRtp) {
      if (!snapshot.rtpFolders) snapshot.rtpFolders.emplace();
      auto rtp = source.listRtp(folder);
      (*snapshot.rtpFolders)[folder] = rtp ? std::move(*rtp) : std::vector<std::string>{};
    }
  }
  return snapshot;
}

}  // namespace tavrel::model::checks
