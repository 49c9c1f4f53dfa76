/*
 * Lends one map to a snapshot of its own, so that the collectors written for whole projects can
 * run on it, then takes it back and keeps only a few fields. Uses and findings have to be gathered
 * before the stripping, which drops the event pages.
 */
#include "model/checks/map_digest.h"

#include "model/checks/check_families.h"

namespace tavrel::model::checks {

MapDigest digestMap(rpg::Engine engine, const std::string& path, Json& map) {
  MapDigest digest;
  {
    ProjectSnapshot one;
    one.engine = engine;
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is kept.
    one.yamlFiles = {path.substr(path.rfind('/') + 1)};
    one.data.emplace(path, std::move(map));
    digest.uses = collectUses(one);
    FindingSink sink(digest.findings);
    forEachCommandList(
        one, [&](const Location& at, const Json& list) { checkCommandList(engine, at, list, sink); });
    map = std::move(one.data.begin()->second);
  }
  Json stripped = Json::object();
  if (!map.is_object()) {
    map = std::move(stripped);
    return digest;
  }
  for (const char* key : {"width", "height", "tileset_id"})
    if (auto it = map.find(key); it != map.end()) stripped[key] = std::move(*it);
  if (auto events = map.find("events"); events != map.end() && events->is_object()) {
    Json kept = Json::object();
    for (auto it = events->begin(); it != events->end(); ++it) {
      if (!it->is_object()) {
        // The key stays with a null value, so the malformed event is still visible in the stripped
        // map.
        kept[it.key()] = nullptr;
        continue;
      }
      Json event = Json::object();
      for (const char* key : {"id", "x", "y"})
        if (auto field = it->find(key); field != it->end()) event[key] = std::move(*field);
      kept[it.key()] = std::move(event);
    }
    stripped["events"] = std::move(kept);
  }
  map = std::move(stripped);
  return digest;
}

}  // namespace tavrel::model::checks
