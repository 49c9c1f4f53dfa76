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

}  // namespace tavrel::model
