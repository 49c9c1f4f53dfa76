#pragma once
// The event command catalogue: the name, category and badge colour of every
// command code, per engine, the block-closing codes, and the parameters a new
// command starts with.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rpg/event_command.h"
#include "rpg/schema.h"
#include "rpg/text_lookup.h"

namespace tavrel::yaml {
class YamlNode;
}

namespace tavrel::rpg {

enum class CommandCategory : uint8_t { Messages, Progression, Flow, Movement, ScreenAudio, System };

struct CommandInfo {
  int64_t code = 0;
  // The English name, used when the catalogue has no text for the key.
  std::string_view englishName;
  // "commands.code_<code>", or "commands.xp_code_<code>" for an XP entry;
  // empty for a code the catalogue does not know.
  std::string nameKey;
  CommandCategory category = CommandCategory::System;
  // A colour name ("sky", "amber", …, "slate") and its RGB value.
  std::string_view colourName;
  uint32_t colour = 0;
  bool known = false;
};

// The XP entry when the engine is XP and one exists, else the general entry,
// else the generic one ("Command #<code>", category system, slate).
CommandInfo commandInfo(int64_t code, Engine engine);
// The translated name: the key's text, else the English name; the generic
// entry reads "commands.unknown" with the code.
std::string commandName(const CommandInfo& info, const TextLookup& text);

// "messages", "progression", "flow", "movement", "screen_audio", "system".
std::string_view categoryId(CommandCategory category);
// The catalogue key of a category's label: "commands.category_<id>".
std::string categoryLabelKey(CommandCategory category);

// Every code the catalogue names for the engine, sorted.
std::vector<int64_t> catalogueCodes(Engine engine);
// What the insert dialog offers: the catalogue's codes minus the rows that
// only continue or close another command, and minus the codes the engine's
// own editor does not add.
std::vector<int64_t> addableCommands(Engine engine);

// Codes that close a block (End Choice, End Branch, Repeat Above, the end of
// a battle branch); folded blocks do not count them.
bool isClosingCode(int64_t code);

// The parameters of a new command, as plain values.
Json defaultParameters(int64_t code, Engine engine);
// The same parameters as YAML nodes tagged with the engine's classes: audio
// is RPG::AudioFile on XP and RPG::BGM / BGS / ME / SE on VX and VX Ace, a
// tone is a Tone, a route an RPG::MoveRoute of RPG::MoveCommand rows.
std::unique_ptr<yaml::YamlNode> defaultParametersNode(int64_t code, Engine engine);

}  // namespace tavrel::rpg
