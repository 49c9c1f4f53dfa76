#pragma once
// Fields of MapInfos.yaml, the map tree's file.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "yaml/document.h"

namespace tavrel::model {

// Sets `key` to `value` on the MapInfos.yaml entry of `mapId`. Without such an
// entry one is made from the map's plain info (`plainInfos` keyed by the id as
// text; missing fields get defaults: expanded true, name "MapNNN", order the id,
// parent 0, scroll 0), tagged as a map info and placed under the integer id. A
// document without a root gets an empty mapping first. Refused, changing
// nothing, when the document's top level is not a mapping.
Status upsertMapInfoField(yaml::YamlDocument& mapInfos, const nlohmann::ordered_json& plainInfos,
                          int64_t mapId, std::string_view key, const nlohmann::ordered_json& value);

}  // namespace tavrel::model
