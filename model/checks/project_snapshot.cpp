#include "model/checks/project_snapshot.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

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

Json toJson(const yaml::YamlValue& value, int depth) {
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
      return value.asString();
    // Bytes that are no text: kept as they are, so a name that is no UTF-8
    // is still a name (it never matches a listed file, whose names are text).
    case T::Binary:
      return value.asBinary();
    case T::Tagged:
      return toJson(value.inner(), depth);
    case T::Sequence: {
      Json out = Json::array();
      for (const yaml::YamlValue& item : value.asSequence()) out.push_back(toJson(item, depth + 1));
      return out;
    }
    case T::Mapping: {
      Json out = Json::object();
      for (const auto& [key, item] : value.asMapping().entries()) {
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
        out[name] = toJson(item, depth + 1);
      }
      return out;
    }
  }
  return nullptr;
}

}  // namespace

Result<Json> plainForChecks(std::string_view text) {
  auto value = yaml::parseYaml(text);
  if (!value) return fail(value.error());
  return toJson(*value, 0);
}

std::vector<std::string> foldersToList(const ProjectSnapshot& snapshot) {
  std::set<std::string> folders;
  for (AssetType type : assetTypes(snapshot.engine)) folders.insert(std::string(assetFolder(type)));
  for (const AssetUse& use : collectUses(snapshot).assets)
    if (auto where = assetLocation(use.type, use.name)) folders.insert(where->folder);
  return {folders.begin(), folders.end()};
}

Result<ProjectSnapshot> loadSnapshot(rpg::Engine engine, const SnapshotSource& source, unsigned threads) {
  ProjectSnapshot snapshot;
  snapshot.engine = engine;
  auto listing = source.listYaml();
  if (!listing) return fail(listing.error());
  snapshot.yamlFiles = std::move(*listing);
  const std::vector<std::string> files = filesToRead(snapshot.yamlFiles);

  struct Read {
    Result<Json> value = fail("");
  };
  std::vector<Read> read(files.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < files.size(); i = next++) {
      auto text = source.read(files[i]);
      read[i].value = text ? plainForChecks(*text) : Result<Json>(fail(text.error()));
    }
  };
  const unsigned count = std::clamp<unsigned>(threads, 1, 16);
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < count && t < files.size(); ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (size_t i = 0; i < files.size(); ++i) {
    if (read[i].value)
      snapshot.data.emplace(files[i], std::move(*read[i].value));
    else
      snapshot.unreadable.emplace(files[i], read[i].value.error());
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
