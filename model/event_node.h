#pragma once
// A map event rebuilt from plain values with the class tags the packer expects.

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "yaml/document.h"

namespace tavrel::model {

// The engine type: "xp", "vx" or "vxace". XP numbers its move-route commands
// 209 (set move route) and 509 (route step); the others 205 and 505.
std::unique_ptr<yaml::YamlNode> toEventNode(const yaml::YamlDocument& document,
                                            const nlohmann::ordered_json& event, std::string_view engineType);

// A move route (a page's own, or a Set Move Route command's) rebuilt from
// plain values in place of `replaced` (null when new): it keeps the classes
// of the route it replaces and takes the engine's where it has none (a Play
// SE sound is RPG::AudioFile on XP, RPG::SE on VX and VX Ace).
std::unique_ptr<yaml::YamlNode> toMoveRouteNode(const nlohmann::ordered_json& route,
                                                const yaml::YamlNode* replaced, std::string_view engineType);

}  // namespace tavrel::model
