#pragma once
// An event command as the front end reads it: indent, code and parameters.
// The converter writes them under the short keys i, c and p; files written by
// other tools may use indent, code and parameters. A short key wins over its
// long one, as pack reads them.

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrel::rpg {

using Json = nlohmann::ordered_json;

struct EventCommand {
  int64_t indent = 0;
  int64_t code = 0;
  Json parameters = Json::array();

  bool operator==(const EventCommand&) const = default;
};

// Reads one command from its plain view. A missing or non-integer indent or
// code reads as 0, missing or non-list parameters as []; a value that is not
// a mapping reads as the end command.
EventCommand eventCommandFromJson(const Json& value);
// The short-key form the converter writes: {"i": …, "c": …, "p": […]}.
Json eventCommandToJson(const EventCommand& command);

// The command that closes every list: indent 0, code 0, no parameters.
EventCommand endCommand();

// The commands of a list's plain view (a list of commands; anything else
// reads as no commands), as read, without the end-command rule.
std::vector<EventCommand> readCommandList(const Json& list);
// A list as an editor shows it: ending with the end command. An empty list
// becomes just the end command; a list whose last command is not code 0 gets
// one appended.
void ensureEndCommand(std::vector<EventCommand>& commands);
std::vector<EventCommand> editableCommandList(const Json& list);

}  // namespace tavrel::rpg
