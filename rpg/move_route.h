#pragma once
// Move routes: the list of move commands the engine runs for a character (an
// event page's autonomous route, or the route of a Set Move Route command),
// their codes, their parameters' defaults and the one line that says what
// each does.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "rpg/command_context.h"
#include "rpg/command_summary.h"
#include "rpg/schema.h"

namespace tavrel::rpg {

// The engines' move command codes (the same on XP, VX and VX Ace).
enum MoveCode : int64_t {
  kMoveEnd = 0,
  kMoveDown = 1,
  kMoveLeft = 2,
  kMoveRight = 3,
  kMoveUp = 4,
  kMoveLowerLeft = 5,
  kMoveLowerRight = 6,
  kMoveUpperLeft = 7,
  kMoveUpperRight = 8,
  kMoveRandom = 9,
  kMoveTowardPlayer = 10,
  kMoveAwayFromPlayer = 11,
  kMoveForward = 12,
  kMoveBackward = 13,
  kMoveJump = 14,
  kMoveWait = 15,
  kTurnDown = 16,
  kTurnLeft = 17,
  kTurnRight = 18,
  kTurnUp = 19,
  kTurnRight90 = 20,
  kTurnLeft90 = 21,
  kTurn180 = 22,
  kTurnRightOrLeft90 = 23,
  kTurnRandom = 24,
  kTurnTowardPlayer = 25,
  kTurnAwayFromPlayer = 26,
  kMoveSwitchOn = 27,
  kMoveSwitchOff = 28,
  kMoveChangeSpeed = 29,
  kMoveChangeFrequency = 30,
  kWalkAnimeOn = 31,
  kWalkAnimeOff = 32,
  kStepAnimeOn = 33,
  kStepAnimeOff = 34,
  kDirectionFixOn = 35,
  kDirectionFixOff = 36,
  kThroughOn = 37,
  kThroughOff = 38,
  kTransparentOn = 39,
  kTransparentOff = 40,
  kMoveChangeGraphic = 41,
  kMoveChangeOpacity = 42,
  kMoveChangeBlendMode = 43,
  kMovePlaySe = 44,
  kMoveScript = 45,
};
inline constexpr int64_t kLastMoveCode = kMoveScript;

struct MoveCommand {
  int64_t code = kMoveEnd;
  nlohmann::ordered_json parameters = nlohmann::ordered_json::array();
};

// A route as the editor works on it: the commands without the end command.
struct MoveRoute {
  bool repeat = true;
  bool skippable = false;
  bool wait = false;
  std::vector<MoveCommand> list;
};

// A route from its plain form (any shape: missing options take their
// defaults, repeat true; end commands and entries that are no command are
// dropped; a code that is no number is dropped too).
MoveRoute moveRouteFromPlain(const nlohmann::ordered_json& route);
// The plain form the engine reads: repeat, skippable, wait (only for a
// command's route) and the list closed by the end command.
nlohmann::ordered_json moveRouteToPlain(const MoveRoute& route, bool withWait);

// The parameters a new command of `code` starts with for `engine`. Play SE's
// sound is written plain here; its class (RPG::AudioFile on XP, RPG::SE on
// VX / VX Ace) comes from the schema when the route is written back.
nlohmann::ordered_json defaultMoveParameters(int64_t code, Engine engine);

// Frames of the move route's Wait as seconds: XP counts them at 20 a second
// (its characters wait two of the engine's 40 frames per step), VX and VX
// Ace at 60. `decimals` is 1 or 2, rounded half up.
std::string moveWaitSeconds(int64_t frames, Engine engine, int decimals);

// The catalogue's text of `key` with `{{name}}` placeholders filled; none when
// the catalogue has no such key.
using MoveTextLookup = std::function<std::optional<std::string>(
    std::string_view key, const std::vector<std::pair<std::string, std::string>>& variables)>;

// One line saying what the command does, with the names the context knows.
// Parameters of any shape are read safely: a missing or mistyped one takes
// its default.
std::string moveCommandSummary(const MoveCommand& command, const CommandContext& context,
                               const MoveTextLookup& text);

// What a command list's route steps (505 / 509) read: the move command of
// the step in words. `context` must outlive the function.
MoveCommandSummary routeStepSummary(const CommandContext& context, MoveTextLookup text);

}  // namespace tavrel::rpg
