#pragma once
// The command surface: the fixed table of named commands through which every
// front end (the window, the `tavrel` tool) reaches the core. A call names a
// command and passes one JSON object of named arguments; it answers one JSON
// value or one error text. Commands keep no state between calls.
//
// Adding a command from another file
// ----------------------------------
// Commands are registered with CommandSurface::add(). The core's own commands
// come from registerCoreCommands(); the conversion command `run_converter` is
// registered by registerConverterCommand(), defined in the conversion
// command's own file (core/converter_command.cpp). makeCommandSurface() calls
// both, in that order, and is what front ends use. A new group of commands
// gets its own `void registerXxxCommands(CommandSurface&)` declared here and
// called from makeCommandSurface().
//
// A handler sees its arguments already decoded: each required argument is a
// string, each optional one a string or none. Example:
//
//   void registerConverterCommand(CommandSurface& surface) {
//     surface.add("run_converter",
//                 {{"action"}, {"projectPath"}, {"database", ArgSpec::Optional}},
//                 [](const CommandArgs& args, const CallContext& ctx) -> CommandResult {
//                   const std::string& action = args.get("action");
//                   std::optional<std::string> database = args.optional("database");
//                   ...  // report progress through ctx.progress when it is set
//                   return nlohmann::ordered_json("message text");  // or fail("error text")
//                 });
//   }

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "core/platform/desktop_opener.h"

namespace tavrel::core {

inline constexpr std::string_view kProductName = "Tavrel Studio";
inline constexpr std::string_view kProductVersion = TAVREL_VERSION;

// Appended to the message of a successful pack or unpack whose sync stamp could
// not be written, followed by that failure's text.
inline constexpr std::string_view kStampNotSaved = ". Warning: the sync record was not saved: ";

// What the caller lends to a command for the length of one call.
struct CallContext {
  // Progress of a long command: `index` counts from 1 up to `total`; `name` is
  // the item (file) being worked on. A command may call it from its worker
  // threads, but one call at a time; the callee must not block for long.
  std::function<void(size_t index, size_t total, std::string_view name)> progress;
  // Desktop services for `open_project_folder`; none means it cannot show anything.
  DesktopOpener* opener = nullptr;
};

// One named argument of a command. Required arguments must be JSON strings;
// an optional one may also be null or left out (both mean "none").
struct ArgSpec {
  enum Kind { Required, Optional };
  std::string key;
  Kind kind = Required;
};

// A command's decoded arguments.
class CommandArgs {
 public:
  // A required argument (decoding has already made sure it is there).
  const std::string& get(std::string_view key) const;
  // An optional argument; none when it was null or left out.
  std::optional<std::string> optional(std::string_view key) const;

 private:
  friend class CommandSurface;
  std::map<std::string, std::optional<std::string>, std::less<>> values_;
};

using CommandResult = Result<nlohmann::ordered_json>;
using CommandHandler = std::function<CommandResult(const CommandArgs&, const CallContext&)>;

class CommandSurface {
 public:
  // Registers (or replaces) a command. Arguments are decoded in the order given.
  void add(std::string name, std::vector<ArgSpec> args, CommandHandler handler);
  bool has(std::string_view name) const;
  std::vector<std::string> names() const;

  // Decodes `args` and runs the command. Argument errors come before any
  // command code runs: "invalid args `{key}` for command `{command}`: {reason}".
  // Never throws: an exception inside a command becomes its error text,
  // "Command {command} failed: {what}".
  CommandResult call(std::string_view name, const nlohmann::ordered_json& args,
                     const CallContext& ctx = {}) const;

 private:
  CommandResult dispatch(std::string_view name, const nlohmann::ordered_json& args,
                         const CallContext& ctx) const;

  struct Command {
    std::vector<ArgSpec> args;
    CommandHandler handler;
  };
  std::map<std::string, Command, std::less<>> commands_;
};

// The thirteen commands of the core: file service, sync check, playtest.
void registerCoreCommands(CommandSurface& surface);
// `run_converter`: pack and unpack, defined beside the conversion code.
void registerConverterCommand(CommandSurface& surface);

// The full surface every front end uses: core commands, then the converter.
CommandSurface makeCommandSurface();

}  // namespace tavrel::core
