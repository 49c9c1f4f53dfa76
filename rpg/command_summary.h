#pragma once
// The one-line summary the command list shows for each event command, in
// words, for every code of the catalogue and each engine. It never fails: an
// unknown code, or parameters of a shape the engine does not write, read as
// their compact JSON cut to 60 characters.

#include <functional>
#include <string>

#include "rpg/command_context.h"
#include "rpg/event_command.h"
#include "rpg/text_lookup.h"

namespace tavrel::rpg {

// The summary of a route step's move command (505 / 509); when unset, a
// step reads "commandSummary.routeStep" with its code.
using MoveCommandSummary = std::function<std::string(const Json& moveCommand)>;

struct SummaryTexts {
  TextLookup text;
  MoveCommandSummary moveCommand;
};

// Empty for the end command and for a command without parameters that the
// catalogue does not know; the list shows those as "(No parameters)".
std::string commandSummary(const EventCommand& command, const CommandContext& context,
                           const SummaryTexts& texts);

// The parameters as compact JSON, cut to `maxChars` characters (never inside
// a UTF-8 sequence).
std::string compactParameters(const Json& parameters, size_t maxChars = 60);

// "0.3" for 15 frames: frames / 60 with one decimal, halves rounded up.
std::string secondsText(int64_t frames);

}  // namespace tavrel::rpg
