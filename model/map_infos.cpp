/*
 * Sets one field of a map's entry in the MapInfos document, creating the entry if needed. An
 * existing mapping entry is edited in place and the function returns at once, leaving its other
 * fields alone. Otherwise a complete entry is assembled as plain JSON from the old info, converted
 * to a YAML node, tagged and stored under the id.
 */
#include "model/map_infos.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "yaml/plain.h"

namespace tavrel::model {

using nlohmann::ordered_json;
using yaml::YamlDocument;
using yaml::YamlNode;

namespace {

// A whole number from a plain value, or `fallback` when it is not a number.
int64_t wholeNumber(const ordered_json& v, int64_t fallback) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX));
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The self-comparison rejects NaN, and the bounds keep the cast within int64 range. Fractions
    // are cut toward zero, so 2.9 gives 2.
    if (d == d && d > -9.2e18 && d < 9.2e18) return static_cast<int64_t>(d);
  }
  return fallback;
}

}  // namespace

Status upsertMapInfoField(YamlDocument& mapInfos, const ordered_json& plainInfos, int64_t mapId,
                          std::string_view key, const ordered_json& value) {
  if (!mapInfos.root()) mapInfos.setRoot(YamlNode::makeMapping());
  YamlNode* root = mapInfos.root();
  if (!root->isMapping()) return fail("MapInfos.yaml does not hold a mapping of map ids");
  if (YamlNode* entry = root->getId(mapId); entry && entry->isMapping()) {
    entry->set(key, yaml::fromPlain(value));
    return {};
  }
  ordered_json old = ordered_json::object();
  if (plainInfos.is_object()) {
    auto it = plainInfos.find(std::to_string(mapId));
    if (it != plainInfos.end() && it->is_object()) old = *it;
  }
  auto field = [&](const char* name) -> const ordered_json& {
    // Static, so the reference returned for a missing field stays valid. Being null, it fails the
    // type tests below and the default applies.
    static const ordered_json none;
    auto it = old.find(name);
    return it == old.end() ? none : *it;
  };
  char defaultName[32];
  std::snprintf(defaultName, sizeof defaultName, "Map%03lld", static_cast<long long>(mapId));
  ordered_json info = ordered_json::object();
  // Only an explicit false collapses the entry; a missing or non-boolean value counts as true.
  info["expanded"] = !(field("expanded").is_boolean() && !field("expanded").get<bool>());
  info["name"] = field("name").is_string() ? field("name") : ordered_json(defaultName);
  info["order"] = wholeNumber(field("order"), mapId);
  info["parent_id"] = wholeNumber(field("parent_id"), 0);
  info["scroll_x"] = wholeNumber(field("scroll_x"), 0);
  info["scroll_y"] = wholeNumber(field("scroll_y"), 0);
  // Set last so that the caller's value replaces the old or default one.
  info[std::string(key)] = value;
  auto entry = yaml::fromPlain(info);
  entry->setTag("!ruby/object:RPG::MapInfo");
  root->setId(mapId, std::move(entry));
  return {};
}

}  // namespace tavrel::model
