#pragma once
// The edit that writes a command list back into its document: the list node
// rebuilt from the commands, with the classes of the list it replaces and the
// engine's classes for what is new (a new audio value is RPG::AudioFile on
// XP, RPG::BGM / RPG::SE … on VX and VX Ace).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/edit.h"
#include "model/node_path.h"
#include "rpg/event_command.h"
#include "rpg/schema.h"

namespace tavrel::model {

// The list node for `commands` in place of `replaced` (null: new), owned by
// an object of `ownerClass` (a page, a common event, a troop page). It keeps
// the key style of the list it replaces (i/c/p or indent/code/parameters).
std::unique_ptr<yaml::YamlNode> commandListNode(std::span<const rpg::EventCommand> commands,
                                                const yaml::YamlNode* replaced, std::string_view ownerClass,
                                                rpg::Engine engine);

// The edit that replaces the list at `path` of `file`; none when `path`
// names no sequence of the document.
std::optional<Edit> commandListEdit(const yaml::YamlDocument& document, const std::string& file,
                                    const NodePath& path, std::string_view ownerClass,
                                    std::span<const rpg::EventCommand> commands, rpg::Engine engine,
                                    std::string label);

}  // namespace tavrel::model
