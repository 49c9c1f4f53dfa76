/*
 * Reads and writes move routes, supplies starting parameters for new move commands, and words each
 * command for display. In memory a route carries no end commands: moveRouteFromPlain drops them
 * and moveRouteToPlain adds one at the end. The summaries read parameters through intAt and
 * textAt, so a missing or mistyped parameter yields a fallback and not an error.
 */
#include "rpg/move_route.h"

#include <algorithm>

namespace tavrel::rpg {

using nlohmann::ordered_json;

namespace {

int64_t intAt(const ordered_json& params, size_t i, int64_t fallback) {
  if (!params.is_array() || i >= params.size()) return fallback;
  const ordered_json& v = params[i];
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX));
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // d == d is false for NaN, and the bounds keep the cast within int64_t, since converting a
    // double outside that range is undefined. The fraction is dropped: 2.9 gives 2.
    if (d == d && d > -9.2e18 && d < 9.2e18) return static_cast<int64_t>(d);
  }
  return fallback;
}

std::string textAt(const ordered_json& params, size_t i) {
  if (!params.is_array() || i >= params.size() || !params[i].is_string()) return {};
  return params[i].get<std::string>();
}

bool boolOr(const ordered_json& route, const char* key, bool fallback) {
  if (!route.is_object()) return fallback;
  auto it = route.find(key);
  return it != route.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The first `limit` characters (code points, never a part of one) of UTF-8 text.
std::string firstCharacters(const std::string& s, size_t limit, bool& cut) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only lead bytes are counted and the cut
    // falls just before one.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    // Reached only when a further character starts after the limit, so text of exactly `limit`
    // characters is returned whole with `cut` false.
    if (chars == limit) {
      cut = true;
      return s.substr(0, i);
    }
    ++chars;
  }
  cut = false;
  return s;
}

}  // namespace

MoveRoute moveRouteFromPlain(const ordered_json& route) {
  MoveRoute out;
  // These run before the object check because boolOr accepts any value; a route that is no object
  // still gets these three defaults and an empty list.
  out.repeat = boolOr(route, "repeat", true);
  out.skippable = boolOr(route, "skippable", false);
  out.wait = boolOr(route, "wait", false);
  if (!route.is_object()) return out;
  auto list = route.find("list");
  if (list == route.end() || !list->is_array()) return out;
  for (const ordered_json& entry : *list) {
    if (!entry.is_object()) continue;
    auto code = entry.find("code");
    if (code == entry.end() || !code->is_number()) continue;
    MoveCommand c;
    // intAt reads from a list, so the code is wrapped in one. A code stored as 45.0 reads as 45,
    // and one out of range falls back to kMoveEnd and is skipped below.
    c.code = intAt(ordered_json::array({*code}), 0, kMoveEnd);
    // End commands are dropped wherever they stand, not just in last place, so commands after a
    // stray one are kept.
    if (c.code == kMoveEnd) continue;
    auto params = entry.find("parameters");
    if (params != entry.end() && params->is_array()) c.parameters = *params;
    out.list.push_back(std::move(c));
  }
  return out;
}

ordered_json moveRouteToPlain(const MoveRoute& route, bool withWait) {
  ordered_json out = ordered_json::object();
  out["repeat"] = route.repeat;
  out["skippable"] = route.skippable;
  // Without the key, reading the route back gives wait = false.
  if (withWait) out["wait"] = route.wait;
  ordered_json list = ordered_json::array();
  for (const MoveCommand& c : route.list)
    list.push_back(
        {{"code", c.code}, {"parameters", c.parameters.is_array() ? c.parameters : ordered_json::array()}});
  list.push_back({{"code", kMoveEnd}, {"parameters", ordered_json::array()}});
  out["list"] = std::move(list);
  return out;
}

ordered_json defaultMoveParameters(int64_t code, Engine engine) {
  // A braced return builds a JSON array, so {1} is the list [1] and not the number 1. Most of
  // these values match the fallbacks moveCommandSummary uses for absent parameters.
  switch (code) {
    case kMoveJump:
      return {0, 0};
    case kMoveWait:
      return {60};
    case kMoveSwitchOn:
    case kMoveSwitchOff:
      return {1};
    case kMoveChangeSpeed:
      return {4};
    case kMoveChangeFrequency:
      return {3};
    case kMoveChangeGraphic:
      // XP: name, hue, direction, pattern; VX and VX Ace: name, index.
      if (engine == Engine::Xp) return {"", 0, 2, 0};
      return {"", 0};
    case kMoveChangeOpacity:
      return {255};
    case kMoveChangeBlendMode:
      return {0};
    case kMovePlaySe:
      // The sound is an object inside a one-element list, the shape in which moveCommandSummary
      // looks for its name.
      return ordered_json::array({{{"name", ""}, {"volume", 80}, {"pitch", 100}}});
    case kMoveScript:
      return {""};
    default:
      return ordered_json::array();
  }
}

std::string moveWaitSeconds(int64_t frames, Engine engine, int decimals) {
  // The same count lasts longer in XP: 15 frames are 0.75 seconds at 20 per second, but 0.25 at
  // 60.
  const int64_t perSecond = engine == Engine::Xp ? 20 : 60;
  const int64_t scale = decimals >= 2 ? 100 : 10;
  const bool negative = frames < 0;
  // Frames beyond any engine's reach are clamped so the product cannot overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(frames) : static_cast<uint64_t>(frames);
  // With the cap at 2^40, multiplying by scale * 2, at most 200, stays well inside int64_t. The
  // magnitude was negated as unsigned, so even the lowest int64_t has one.
  const int64_t f = static_cast<int64_t>(std::min<uint64_t>(magnitude, uint64_t{1} << 40));
  // Doubling both sides adds the half without fractions: 45 frames at 60 per second with one
  // decimal give (45 * 10 * 2 + 60) / 120 = 8, shown as 0.8.
  const int64_t units = (f * scale * 2 + perSecond) / (perSecond * 2);  // half up
  std::string frac = std::to_string(units % scale);
  // Restores leading zeros: 63 frames with two decimals give 105 units, whose remainder 5 must
  // read as "05" to make 1.05.
  frac.insert(0, (decimals >= 2 ? 2 : 1) - frac.size(), '0');
  // The sign is left out when the value rounds to zero, so -1 frame at 60 per second reads "0.0"
  // and not "-0.0".
  return (negative && units ? "-" : "") + std::to_string(units / scale) + "." + frac;
}

std::string moveCommandSummary(const MoveCommand& command, const CommandContext& context,
                               const MoveTextLookup& text) {
  const ordered_json& p = command.parameters;
  // A key without a text is shown as the key itself, so a missing translation stays visible and
  // the summary is not blank.
  auto say = [&](std::string_view key, std::vector<std::pair<std::string, std::string>> vars = {}) {
    return text(key, vars).value_or(std::string(key));
  };
  auto n = [](int64_t v) { return std::to_string(v); };
  switch (command.code) {
    case kMoveEnd:
      return say("moveRoute.cmd_0");
    case kMoveJump: {
      // Positive offsets get a plus sign to read as relative moves: 3 becomes "+3", while -2 and 0
      // stay as they are.
      auto offset = [&](int64_t v) { return (v > 0 ? "+" : "") + n(v); };
      return say("moveRoute.summary.jump", {{"x", offset(intAt(p, 0, 0))}, {"y", offset(intAt(p, 1, 0))}});
    }
    case kMoveWait: {
      const int64_t frames = intAt(p, 0, 60);
      return say("moveRoute.summary.wait",
                 {{"frames", n(frames)}, {"sec", moveWaitSeconds(frames, context.engine, 1)}});
    }
    case kMoveSwitchOn:
    case kMoveSwitchOff: {
      const int64_t id = intAt(p, 0, 1);
      const std::string_view name = slotName(context.switches, id);
      // The space belongs to the name, so an unnamed switch leaves no gap after its id.
      return say(command.code == kMoveSwitchOn ? "moveRoute.summary.switchOn" : "moveRoute.summary.switchOff",
                 {{"id", n(id)}, {"name", name.empty() ? std::string() : " " + std::string(name)}});
    }
    case kMoveChangeSpeed:
      return say("moveRoute.summary.speed", {{"speed", n(intAt(p, 0, 4))}});
    case kMoveChangeFrequency:
      return say("moveRoute.summary.frequency", {{"freq", n(intAt(p, 0, 3))}});
    case kMoveChangeGraphic: {
      const std::string name = textAt(p, 0);
      return say("moveRoute.summary.graphic",
                 {{"name", name.empty() ? say("moveRoute.summary.graphicNone") : name},
                  {"index", n(intAt(p, 1, 0))}});
    }
    case kMoveChangeOpacity:
      return say("moveRoute.summary.opacity", {{"opacity", n(intAt(p, 0, 255))}});
    case kMoveChangeBlendMode: {
      const int64_t blend = intAt(p, 0, 0);
      // Only 0 to 2 have a word of their own; other values appear as the bare number.
      std::string word = blend >= 0 && blend <= 2 ? say("moveRoute.summary.blend" + n(blend)) : n(blend);
      return say("moveRoute.summary.blend", {{"blend", word}});
    }
    case kMovePlaySe: {
      std::string name;
      if (p.is_array() && !p.empty() && p[0].is_object()) {
        auto it = p[0].find("name");
        if (it != p[0].end() && it->is_string()) name = it->get<std::string>();
      }
      return say("moveRoute.summary.se", {{"name", name.empty() ? say("moveRoute.summary.seNone") : name}});
    }
    case kMoveScript: {
      bool cut = false;
      // The limit counts characters, not bytes, and the dots come on top, so the result has at
      // most 28 characters.
      std::string script = firstCharacters(textAt(p, 0), 25, cut);
      if (cut) script += "...";
      return say("moveRoute.summary.script", {{"script", script}});
    }
    default:
      // Calls text directly because say would return the key for a missing entry, and the fallback
      // to the unknown-code text would never be reached.
      if (auto name = text("moveRoute.cmd_" + n(command.code), {})) return *name;
      return say("moveRoute.summary.unknown", {{"code", n(command.code)}});
  }
}

MoveCommandSummary routeStepSummary(const CommandContext& context, MoveTextLookup text) {
  // The context is held by reference and must outlive the returned function; the text lookup is
  // moved into it.
  return [&context, text = std::move(text)](const nlohmann::ordered_json& step) {
    MoveCommand command;
    // Stricter than moveRouteFromPlain: a code written as 45.0 is ignored here, and the command
    // keeps its initial code.
    if (auto code = step.find("code"); code != step.end() && code->is_number_integer())
      command.code = code->get<int64_t>();
    if (auto parameters = step.find("parameters"); parameters != step.end() && parameters->is_array())
      command.parameters = *parameters;
    return moveCommandSummary(command, context, text);
  };
}

}  // namespace tavrel::rpg
