/*
 * Keeps a table of named commands and runs calls against it. A call goes through call(), which
 * turns exceptions into error text, to dispatch(), which finds the command, decodes its declared
 * arguments in order and only then runs the handler. The handler reads the decoded strings through
 * CommandArgs and answers with a JSON value or an error.
 */
#include "core/command_surface.h"

#include <exception>
#include <new>
#include <stdexcept>

namespace tavrel::core {
namespace {

using Json = nlohmann::ordered_json;

// How a JSON value that is not a string is described in an argument error.
std::string describe(const Json& value) {
  // Scalars are shown with their value, while arrays and objects are named by kind only, which
  // keeps the error text short.
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::string:
      return "string";
    default:
      return "unsupported value";
  }
}

std::string argError(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

}  // namespace

// Throws for an undeclared key and for an optional argument that holds none; under call() that
// becomes the command's error text. The reference lives only as long as the CommandArgs, which
// dispatch() keeps for one call, so a handler must copy what it wants to keep.
const std::string& CommandArgs::get(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->second)
    throw std::logic_error("argument not declared as required: " + std::string(key));
  return *it->second;
}

std::optional<std::string> CommandArgs::optional(std::string_view key) const {
  auto it = values_.find(key);
  // An undeclared key also reads as none here, where get() would throw.
  return it == values_.end() ? std::nullopt : it->second;
}

void CommandSurface::add(std::string name, std::vector<ArgSpec> args, CommandHandler handler) {
  commands_.insert_or_assign(std::move(name), Command{std::move(args), std::move(handler)});
}

bool CommandSurface::has(std::string_view name) const {
  return commands_.find(name) != commands_.end();
}

std::vector<std::string> CommandSurface::names() const {
  std::vector<std::string> out;
  // The map is ordered, so names come out sorted rather than in order of registration.
  for (const auto& [name, command] : commands_) out.push_back(name);
  return out;
}

CommandResult CommandSurface::dispatch(std::string_view name, const Json& args,
                                       const CallContext& ctx) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) return fail("Unknown command: " + std::string(name));
  if (!args.is_object())
    return fail("invalid args for command `" + std::string(name) +
                "`: expected a JSON object of named arguments, got " + describe(args));

  CommandArgs decoded;
  // Walks the declared arguments, not the given ones: extra keys in `args` are ignored, and the
  // first bad declared argument decides the error.
  for (const ArgSpec& wanted : it->second.args) {
    auto found = args.find(wanted.key);
    const bool optional = wanted.kind == ArgSpec::Optional;
    // Null counts as absent only for an optional argument. A required one that is null goes on to
    // the type check and is reported as "invalid type: null, expected a string".
    if (found == args.end() || (optional && found->is_null())) {
      if (!optional)
        return fail(argError(wanted.key, name,
                             "command " + std::string(name) + " missing required key " + wanted.key));
      decoded.values_.emplace(wanted.key, std::nullopt);
      continue;
    }
    if (!found->is_string())
      return fail(argError(wanted.key, name, "invalid type: " + describe(*found) + ", expected a string"));
    decoded.values_.emplace(wanted.key, found->get<std::string>());
  }
  return it->second.handler(decoded, ctx);
}

CommandResult CommandSurface::call(std::string_view name, const Json& args, const CallContext& ctx) const {
  // No command may end the process: whatever decoding or a handler throws
  // (memory exhausted by a hostile file, a file-system or JSON error nobody
  // expected) becomes the command's error text.
  try {
    return dispatch(name, args, ctx);
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler must come before the general one to
    // keep its own text.
    return fail("Command " + std::string(name) + " failed: out of memory");
  } catch (const std::exception& e) {
    return fail("Command " + std::string(name) + " failed: " + e.what());
  } catch (...) {
    return fail("Command " + std::string(name) + " failed: unexpected error");
  }
}

CommandSurface makeCommandSurface() {
  CommandSurface surface;
  // add() replaces an existing name, so if both groups used one name, the later registration would
  // win.
  registerCoreCommands(surface);
  registerConverterCommand(surface);
  return surface;
}

}  // namespace tavrel::core
