/*
 * Converts event commands between JSON and EventCommand, and builds lists that end with code 0.
 * Readers replace unusable fields with defaults instead of failing, so a malformed item still
 * takes its place in the list. Writing uses the short keys, so a command read from long ones comes
 * back in the short form.
 */
#include "rpg/event_command.h"

#include <limits>

namespace tavrel::rpg {

namespace {

// The short key's value when present, else the long one's; null when neither.
const Json* shortOrLong(const Json& object, const char* shortKey, const char* longKey) {
  // Presence decides, not the value: {"c": null, "code": 101} finds the null under c and reads as
  // code 0.
  auto it = object.find(shortKey);
  if (it != object.end()) return &*it;
  it = object.find(longKey);
  return it != object.end() ? &*it : nullptr;
}

int64_t integerOr0(const Json* value) {
  if (!value) return 0;
  if (value->is_number_integer()) {
    // An unsigned number above the int64_t maximum would turn negative in the conversion below, so
    // it reads as 0.
    if (value->is_number_unsigned() &&
        value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return 0;
    return value->get<int64_t>();
  }
  return 0;
}

}  // namespace

EventCommand eventCommandFromJson(const Json& value) {
  EventCommand command;
  if (!value.is_object()) return command;
  command.indent = integerOr0(shortOrLong(value, "i", "indent"));
  command.code = integerOr0(shortOrLong(value, "c", "code"));
  const Json* parameters = shortOrLong(value, "p", "parameters");
  if (parameters && parameters->is_array()) command.parameters = *parameters;
  return command;
}

Json eventCommandToJson(const EventCommand& command) {
  Json out = Json::object();
  out["i"] = command.indent;
  out["c"] = command.code;
  out["p"] = command.parameters.is_array() ? command.parameters : Json::array();
  return out;
}

EventCommand endCommand() {
  return EventCommand{};
}

std::vector<EventCommand> readCommandList(const Json& list) {
  std::vector<EventCommand> commands;
  if (!list.is_array()) return commands;
  // One extra place for the end command that ensureEndCommand may append.
  commands.reserve(list.size() + 1);
  for (const Json& item : list) commands.push_back(eventCommandFromJson(item));
  return commands;
}

void ensureEndCommand(std::vector<EventCommand>& commands) {
  // Only the code is checked, so a last command with code 0 and a nonzero indent already counts as
  // the end.
  if (commands.empty() || commands.back().code != 0) commands.push_back(endCommand());
}

std::vector<EventCommand> editableCommandList(const Json& list) {
  std::vector<EventCommand> commands = readCommandList(list);
  ensureEndCommand(commands);
  return commands;
}

}  // namespace tavrel::rpg
