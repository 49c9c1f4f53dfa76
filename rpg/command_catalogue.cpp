/*
 * Answers what each event command code is called, which group and badge colour it has, whether it
 * can be inserted, and what parameters a new one starts with. Names come from two constant tables:
 * XP looks in its own first and falls back to the general one, and the other engines use the
 * general one alone. commandInfo turns a code into a CommandInfo, which commandName then
 * translates. catalogueCodes merges the tables and addableCommands filters the result. New
 * parameters are built in two steps: defaultParameters gives plain values in the engine's order,
 * and defaultParametersNode converts them to YAML and tags each by its code and position. Nothing
 * here keeps mutable state.
 */
#include "rpg/command_catalogue.h"

#include <algorithm>
#include <array>

#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::rpg {

namespace {

using C = CommandCategory;

// One row of a table. The name is a view of a string literal, which lives as long as the program,
// so CommandInfo can hold the same view without a copy.
struct Entry {
  int64_t code;
  std::string_view name;
  CommandCategory category;
};

// Sorted by code.
constexpr Entry kGeneral[] = {
    {101, "Show Text", C::Messages},
    {102, "Show Choices", C::Messages},
    {103, "Input Number", C::Messages},
    {104, "Select Item", C::Messages},
    {105, "Show Scrolling Text", C::Messages},
    {106, "Wait", C::ScreenAudio},
    {108, "Comment", C::Flow},
    {111, "Conditional Branch", C::Flow},
    {112, "Loop", C::Flow},
    {113, "Break Loop", C::Flow},
    {115, "Exit Event Processing", C::Flow},
    {116, "Erase Event", C::Movement},
    {117, "Common Event", C::Flow},
    {118, "Label", C::Flow},
    {119, "Jump to Label", C::Flow},
    {121, "Control Switches", C::Progression},
    {122, "Control Variables", C::Progression},
    {123, "Control Self Switch", C::Progression},
    {124, "Control Timer", C::Progression},
    {125, "Change Gold", C::Progression},
    {126, "Change Items", C::Progression},
    {127, "Change Weapons", C::Progression},
    {128, "Change Armors", C::Progression},
    {129, "Change Party Member", C::Progression},
    {131, "Change Windowskin", C::System},
    {132, "Change Battle BGM", C::System},
    {133, "Change Battle End ME", C::System},
    {134, "Change Save Access", C::System},
    {135, "Change Menu Access", C::System},
    {136, "Change Encounter", C::System},
    {201, "Transfer Player", C::Movement},
    {202, "Set Vehicle Location", C::Movement},
    {203, "Set Event Location", C::Movement},
    {204, "Scroll Map", C::Movement},
    {205, "Set Movement Route", C::Movement},
    {206, "Get on/off Vehicle", C::Movement},
    {207, "Show Animation", C::Movement},
    {208, "Change Transparency", C::Movement},
    {209, "Set Movement Route", C::Movement},
    {210, "Wait for Move's Completion", C::Movement},
    {211, "Change Transparency", C::Movement},
    {212, "Show Animation", C::Movement},
    {213, "Show Balloon Icon", C::Movement},
    {214, "Erase Event", C::Movement},
    {221, "Fadeout Screen", C::ScreenAudio},
    {222, "Fadein Screen", C::ScreenAudio},
    {223, "Tint Screen", C::ScreenAudio},
    {224, "Flash Screen", C::ScreenAudio},
    {225, "Shake Screen", C::ScreenAudio},
    {230, "Wait", C::ScreenAudio},
    {231, "Show Picture", C::ScreenAudio},
    {232, "Move Picture", C::ScreenAudio},
    {233, "Rotate Picture", C::ScreenAudio},
    {234, "Tint Picture", C::ScreenAudio},
    {235, "Erase Picture", C::ScreenAudio},
    {236, "Set Weather Effect", C::ScreenAudio},
    {241, "Play BGM", C::ScreenAudio},
    {242, "Fadeout BGM", C::ScreenAudio},
    {243, "Save BGM", C::ScreenAudio},
    {244, "Replay BGM", C::ScreenAudio},
    {245, "Play BGS", C::ScreenAudio},
    {246, "Fadeout BGS", C::ScreenAudio},
    {247, "Memorize BGM/BGS", C::ScreenAudio},
    {248, "Restore BGM/BGS", C::ScreenAudio},
    {249, "Play ME", C::ScreenAudio},
    {250, "Play SE", C::ScreenAudio},
    {251, "Stop SE", C::ScreenAudio},
    {301, "Battle Processing", C::System},
    {302, "Shop Processing", C::System},
    {303, "Name Input Processing", C::System},
    {311, "Change HP", C::System},
    {312, "Change MP", C::System},
    {313, "Change State", C::System},
    {314, "Recover All", C::System},
    {315, "Change EXP", C::System},
    {316, "Change Level", C::System},
    {317, "Change Parameters", C::System},
    {318, "Change Skills", C::System},
    {319, "Change Equipment", C::System},
    {320, "Change Actor Name", C::System},
    {321, "Change Actor Class", C::System},
    {322, "Change Actor Graphic", C::System},
    {331, "Change Enemy HP", C::System},
    {332, "Change Enemy MP", C::System},
    {333, "Change Enemy State", C::System},
    {334, "Enemy Recover All", C::System},
    {335, "Enemy Appear", C::System},
    {336, "Enemy Transform", C::System},
    {337, "Show Battle Animation", C::System},
    {338, "Deal Damage", C::System},
    {339, "Force Action", C::System},
    {340, "Abort Battle", C::System},
    {351, "Open Menu Screen", C::System},
    {352, "Open Save Screen", C::System},
    {353, "Game Over", C::System},
    {354, "Return to Title Screen", C::System},
    {355, "Script Call", C::System},
    {401, "Text Line", C::Messages},
    {402, "When", C::Messages},
    {403, "When Cancel", C::Messages},
    {404, "End Choice", C::Messages},
    {405, "Scrolling Text Line", C::Messages},
    {408, "Comment Line", C::Flow},
    {411, "Else", C::Flow},
    {412, "End Branch", C::Flow},
    {413, "Repeat Above", C::Flow},
    {505, "Route Step", C::Movement},
    {509, "Route Step", C::Movement},
    {601, "If Win", C::System},
    {602, "If Escape", C::System},
    {603, "If Lose", C::System},
    {604, "End Battle Branch", C::System},
    {605, "Shop Item", C::System},
    {655, "Script Line", C::System},
};

// XP names some codes differently and has a few of its own.
constexpr Entry kXp[] = {
    {104, "Change Text Options", C::Messages},
    {105, "Button Input Processing", C::Messages},
    {106, "Wait", C::ScreenAudio},
    {116, "Erase Event", C::Movement},
    {202, "Set Event Location", C::Movement},
    {203, "Scroll Map", C::Movement},
    {204, "Change Map Settings", C::Movement},
    {205, "Change Fog Tone", C::Movement},
    {206, "Change Fog Opacity", C::Movement},
    {207, "Show Animation", C::Movement},
    {208, "Change Transparency", C::Movement},
    {209, "Set Movement Route", C::Movement},
    {210, "Wait for Move's Completion", C::Movement},
    // XP fades the screen through a transition: freeze, then a transition
    // picture (none for a plain fade).
    {221, "Prepare for Transition", C::ScreenAudio},
    {222, "Execute Transition", C::ScreenAudio},
    {312, "Change SP", C::System},
    {332, "Change Enemy SP", C::System},
    {509, "Route Step", C::Movement},
};

// A binary search, so a row added out of code order can make itself or its neighbours impossible
// to find. The pointer returned leads into a constant table and stays valid; it is null when the
// table lacks the code.
const Entry* findEntry(std::span<const Entry> table, int64_t code) {
  auto it = std::lower_bound(table.begin(), table.end(), code,
                             [](const Entry& e, int64_t wanted) { return e.code < wanted; });
  // lower_bound gives the first row not below the code, which may be another one: 107 in kGeneral
  // lands on 108, so the codes are compared before the row counts as found. The end test comes
  // first because a code above the last row has no row to read.
  return it != table.end() && it->code == code ? &*it : nullptr;
}

// A badge colour as a name and as its value packed as 0xRRGGBB; both end up in CommandInfo side by
// side, so they have to be changed together.
struct Colour {
  std::string_view name;
  uint32_t rgb;
};

// The switch has no default, so a compiler can warn when a category is added without a colour.
Colour colourOf(CommandCategory category) {
  switch (category) {
    case C::Messages:
      return {"sky", 0x0ea5e9};
    case C::Progression:
      return {"amber", 0xf59e0b};
    case C::Flow:
      return {"purple", 0xa855f7};
    case C::Movement:
      return {"emerald", 0x10b981};
    case C::ScreenAudio:
      return {"rose", 0xf43f5e};
    case C::System:
      return {"indigo", 0x6366f1};
  }
  // Reached only for a value outside the enumeration. It repeats the values of kSlate, so the two
  // should change together.
  return {"slate", 0x64748b};
}
// The badge of code 0 and of unknown codes. Both carry the System category, yet they do not take
// its indigo, so a caller should use the colour in CommandInfo and not derive one from the
// category.
constexpr Colour kSlate{"slate", 0x64748b};

// The rows that only continue or close another command.
constexpr int64_t kContinuations[] = {0,   401, 402, 403, 404, 405, 408, 411, 412,
                                      413, 505, 509, 601, 602, 603, 604, 605, 655};
// These two lists matter because catalogueCodes gives XP the general codes as well. Several
// commands exist under two codes, and each engine is offered one of them: Wait is 106 on XP and
// 230 elsewhere, Erase Event is 116 on XP and 214 elsewhere.
constexpr int64_t kNotAddedOnXp[] = {211, 212, 213, 214, 230, 243, 244};
// Applies to every engine other than XP, so VX and VX Ace share it.
constexpr int64_t kNotAddedOnVx[] = {106, 116, 131, 132, 133, 134, 135, 136, 207, 208, 209, 210, 247, 248};

// Takes the array by reference so that its length is deduced, which lets lists of different sizes
// share this function. The search is linear, so the lists need no particular order.
template <size_t N>
bool contains(const int64_t (&codes)[N], int64_t code) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

}  // namespace

// Fills the result in one of three ways: code 0, a code in neither table, or a table row. Every
// path sets a category and a colour, so a caller can draw a badge even when `known` is false.
CommandInfo commandInfo(int64_t code, Engine engine) {
  CommandInfo info;
  info.code = code;
  const Entry* entry = nullptr;
  bool xp = false;
  if (engine == Engine::Xp) {
    entry = findEntry(kXp, code);
    // Remembers which table matched, since the row itself does not tell and the text key depends
    // on it.
    xp = entry != nullptr;
  }
  if (!entry) entry = findEntry(kGeneral, code);
  // Neither table has a row for 0, so this test has to come before the one for a missing entry;
  // otherwise the end row would be reported as unknown and shown as "Command #0".
  if (code == 0) {
    info.englishName = "End / Empty";
    info.nameKey = "commands.code_0";
    info.category = C::System;
    info.colourName = kSlate.name;
    info.colour = kSlate.rgb;
    info.known = true;
    return info;
  }
  // `known` stays false and the name and key stay empty; the code kept in `info` is what
  // commandName puts in the generic label.
  if (!entry) {
    info.category = C::System;
    info.colourName = kSlate.name;
    info.colour = kSlate.rgb;
    return info;
  }
  info.englishName = entry->name;
  // The prefix follows the table that matched, not the engine. On XP, 106 gives
  // "commands.xp_code_106", while 101, which has no XP row, gives "commands.code_101" as on the
  // other engines.
  info.nameKey = (xp ? "commands.xp_code_" : "commands.code_") + std::to_string(code);
  info.category = entry->category;
  const Colour colour = colourOf(entry->category);
  info.colourName = colour.name;
  info.colour = colour.rgb;
  info.known = true;
  return info;
}

// A lookup result that is empty or equal to the key counts as having no translation, and the
// English text is used instead. `text` itself may be unset, so it is tested before each call.
std::string commandName(const CommandInfo& info, const TextLookup& text) {
  if (!info.known) {
    // With no translation, a code such as 999 reads "Command #999".
    std::string generic =
        text ? text("commands.unknown", {{"code", std::to_string(info.code)}}) : std::string();
    return generic.empty() || generic == "commands.unknown" ? "Command #" + std::to_string(info.code)
                                                            : generic;
  }
  if (text) {
    std::string name = text(info.nameKey, {});
    if (!name.empty() && name != info.nameKey) return name;
  }
  return std::string(info.englishName);
}

// These ids become part of the text keys built by categoryLabelKey, so renaming one also means
// renaming its key in the translations.
std::string_view categoryId(CommandCategory category) {
  switch (category) {
    case C::Messages:
      return "messages";
    case C::Progression:
      return "progression";
    case C::Flow:
      return "flow";
    case C::Movement:
      return "movement";
    case C::ScreenAudio:
      return "screen_audio";
    case C::System:
      return "system";
  }
  // A value outside the enumeration reads as System here, although colourOf gives it slate.
  return "system";
}

std::string categoryLabelKey(CommandCategory category) {
  return "commands.category_" + std::string(categoryId(category));
}

// Starts from 0 because neither table lists it. The general codes are included for XP too, even
// those its editor does not add; addableCommands takes them out.
std::vector<int64_t> catalogueCodes(Engine engine) {
  std::vector<int64_t> codes{0};
  for (const Entry& e : kGeneral) codes.push_back(e.code);
  if (engine == Engine::Xp)
    for (const Entry& e : kXp) codes.push_back(e.code);
  // A code found in both tables, such as 104 on XP, has been pushed twice. unique drops only
  // adjacent repeats, so the sort has to come first.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

// Keeps the ascending order of catalogueCodes.
std::vector<int64_t> addableCommands(Engine engine) {
  std::vector<int64_t> codes;
  for (int64_t code : catalogueCodes(engine)) {
    // This also drops code 0, so the end row is never offered for insertion.
    if (contains(kContinuations, code)) continue;
    if (engine == Engine::Xp ? contains(kNotAddedOnXp, code) : contains(kNotAddedOnVx, code)) continue;
    codes.push_back(code);
  }
  return codes;
}

// A narrower set than kContinuations: Else (411) and When (402) continue a block without closing
// it, so foldedCount still counts them. A code added here usually belongs in kContinuations as
// well, or the insert dialog would offer it.
bool isClosingCode(int64_t code) {
  return code == 404 || code == 412 || code == 413 || code == 604;
}

namespace {

// A plain object without a class. The class depends on the command and the engine, so it is added
// later, when defaultParametersNode tags the parameter.
Json audio(std::string_view name, int volume) {
  return Json{{"name", name}, {"volume", volume}, {"pitch", 100}};
}

// An empty route still holds one row, with code 0 and no parameters, so its list is never empty.
Json newRoute(Engine engine) {
  Json route = Json::object();
  route["list"] = Json::array({Json{{"code", 0}, {"parameters", Json::array()}}});
  route["repeat"] = false;
  route["skippable"] = false;
  // XP's routes have no wait flag; the others' editors write it.
  if (engine != Engine::Xp) route["wait"] = false;
  return route;
}

// Uses the short keys; applyClass later renames them and turns the numbers into floats, with `a`
// becoming gray for a Tone.
Json newTone() {
  return Json{{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}};
}

}  // namespace

// The position of each value matters, because defaultParametersNode asks the schema for a class by
// code and index. The same code can be a different command on XP: Scroll Map is 203 there and 204
// elsewhere, so {2, 4, 4} appears under XP's 203 and the others' 204. Only the command's own
// parameters are given; rows that continue or close it are not created here.
Json defaultParameters(int64_t code, Engine engine) {
  const bool xp = engine == Engine::Xp;
  const bool ace = engine == Engine::VxAce;
  switch (code) {
    case 101:
      return xp ? Json::array({""}) : Json::array({"", 0, 0, 2});
    case 401:
      // addableCommands leaves 401 out, so this default serves a caller that creates the text row
      // itself.
      return Json::array({"Hello!"});
    case 102:
      // The choices form one nested list, which counts as a single parameter; the 1 is therefore
      // at index 1 however many choices there are.
      return Json::array({Json::array({"Yes", "No"}), 1});
    case 103:
      return Json::array({1, 2});
    case 104:
      return xp ? Json::array({2, 0}) : Json::array({1});
    case 105:
      return xp ? Json::array({1}) : Json::array({2, false});
    case 106:
      return Json::array({60});
    case 111:
      return Json::array({0, 1, 0});
    case 117:
      return Json::array({1});
    case 118:
    case 119:
      return Json::array({"label1"});
    case 121:
      return Json::array({1, 1, 0});
    case 122:
      return Json::array({1, 1, 0, 0, 0});
    case 123:
      return Json::array({"A", 0});
    case 125:
      return Json::array({0, 0, 100});
    case 126:
      return Json::array({1, 0, 0, 1});
    case 131:
      return Json::array({""});
    case 132:
    case 133:
      return Json::array({audio("", 100)});
    case 134:
    case 135:
    case 136:
      return Json::array({0});
    case 201:
      return Json::array({0, 1, 10, 10, 2, 0});
    case 202:
      return xp ? Json::array({0, 0, 0, 0, 0}) : Json::array({0, 0, 1, 0, 0});
    case 203:
      return xp ? Json::array({2, 4, 4}) : Json::array({0, 0, 0, 0, 0});
    case 204:
      return xp ? Json::array({0, "", 0}) : Json::array({2, 4, 4});
    case 205:
      // Two unrelated commands share this code: Change Fog Tone on XP, which needs a tone, and Set
      // Movement Route elsewhere, which needs a route. XP's route command is 209.
      return xp ? Json::array({newTone(), 60}) : Json::array({0, newRoute(engine)});
    case 206:
      return xp ? Json::array({255, 60}) : Json::array();
    case 207:
      return Json::array({0, 1});
    case 208:
      return Json::array({0});
    case 209:
      return Json::array({0, newRoute(engine)});
    case 223:
      return Json::array({newTone(), 60, true});
    case 230:
      return Json::array({60});
    case 231:
      return Json::array({1, "", 0, 0, 0, 0, 100, 100, 255, 0});
    case 241:
      return Json::array({audio("Theme1", 100)});
    case 242:
      return Json::array({10});
    case 250:
      return Json::array({audio("Decision1", 80)});
    // VX Ace names the actor of 311-318 through a designation first (fixed
    // or by variable): a shape without it would stop the game.
    case 314:
      return ace ? Json::array({0, 1}) : Json::array({1});
    case 316:
      // The three shapes build on one another: XP has {1, 0, 0, 1}, VX adds a final false, and VX
      // Ace also puts a 0 in front. That leading 0 moves every later index up by one, which
      // matters to code that reads these parameters by position.
      return ace  ? Json::array({0, 1, 0, 0, 1, false})
             : xp ? Json::array({1, 0, 0, 1})
                  : Json::array({1, 0, 0, 1, false});
    case 318:
      return ace ? Json::array({0, 1, 0, 1}) : Json::array({1, 0, 1});
    case 320:
      return Json::array({1, ""});
    case 355:
      return Json::array({"# Ruby script\nputs \"Executed\""});
    // The commands below read parameters the engine fails without: each
    // starts with the shape the engine's own editor writes.
    case 108:
      return Json::array({""});
    case 222:
      return xp ? Json::array({""}) : Json::array();
    case 124:
      return Json::array({0, 60});
    case 127:
    case 128:
      return xp ? Json::array({1, 0, 0, 1}) : Json::array({1, 0, 0, 1, false});
    case 129:
      return Json::array({1, 0, 0});
    case 211:
      return Json::array({0});
    case 212:
    case 213:
      return ace ? Json::array({0, 1, false}) : Json::array({0, 1});
    case 224:
      // Written with the same short keys as a tone, so only the class the schema gives this
      // position decides whether `a` is stored as alpha or gray.
      return Json::array({Json{{"r", 255}, {"g", 255}, {"b", 255}, {"a", 255}}, 8, true});
    case 225:
      return xp ? Json::array({5, 5, 30}) : Json::array({5, 5, 30, true});
    case 232:
      // XP has its 20 at index 1. The other engines hold null there and put their 60 at index 10,
      // so the null has to stay: without it every later parameter would move down one index.
      return xp ? Json::array({1, 20, 0, 0, 0, 0, 100, 100, 255, 0})
                : Json::array({1, nullptr, 0, 0, 0, 0, 100, 100, 255, 0, 60, true});
    case 233:
      return Json::array({1, 10});
    case 234:
      return xp ? Json::array({1, newTone(), 60}) : Json::array({1, newTone(), 60, true});
    case 235:
      return Json::array({1});
    // VX Ace names the weather by a symbol, which the YAML keeps as its name.
    case 236:
      return ace ? Json::array({"none", 5, 20, true}) : Json::array({0, 5, 20});
    case 245:
      return Json::array({audio("", 80)});
    case 246:
      return Json::array({10});
    case 249:
      return Json::array({audio("", 100)});
    case 301:
      return xp ? Json::array({1, false, false}) : Json::array({0, 1, false, false});
    case 302:
      return ace ? Json::array({0, 1, 0, 0, false}) : Json::array({0, 1});
    case 303:
      return Json::array({1, 8});
    case 311:
      return ace ? Json::array({0, 0, 0, 0, 1, false}) : Json::array({0, 0, 0, 1, false});
    case 312:
      return ace ? Json::array({0, 0, 0, 0, 1}) : Json::array({0, 0, 0, 1});
    case 313:
      return ace ? Json::array({0, 0, 0, 1}) : Json::array({0, 0, 1});
    case 315:
      return ace  ? Json::array({0, 0, 0, 0, 1, false})
             : xp ? Json::array({0, 0, 0, 1})
                  : Json::array({0, 0, 0, 1, false});
    case 317:
      return ace ? Json::array({0, 1, 0, 0, 0, 1}) : Json::array({1, 0, 0, 0, 1});
    case 319:
      return Json::array({1, 0, 0});
    case 321:
      return Json::array({1, 1});
    case 322:
      return Json::array({1, "", 0, "", 0});
    case 331:
      return Json::array({-1, 0, 0, 1, false});
    case 332:
      return Json::array({-1, 0, 0, 1});
    case 333:
      return Json::array({-1, 0, 1});
    case 334:
      return Json::array({-1});
    case 335:
      return Json::array({0});
    case 336:
      return Json::array({0, 1});
    case 337:
      return xp ? Json::array({0, -1, 1}) : Json::array({-1, 1});
    case 338:
      return Json::array({0, -1, 0, 1});
    case 339:
      return ace ? Json::array({0, 0, 1, -1}) : Json::array({0, 0, 0, 0, -1, 0});
    default:
      // Commands that take no parameters and unknown codes get an empty array, not null, so the
      // caller always receives a list.
      return Json::array();
  }
}

namespace {

// Tags `node` (and what it holds) with `className` and the classes the
// schema gives its members. A colour or tone takes the keys the converter
// writes for it.
void applyClass(yaml::YamlNode& node, std::string_view className, Engine engine) {
  // An empty class means the schema names none for this place. Accepting it here lets callers pass
  // every parameter or element without testing it first, and scalars and lists are left as they
  // are.
  if (className.empty() || !node.isMapping()) return;
  if (className == kToneClass || className == kColorClass) {
    const bool tone = className == kToneClass;
    // The new fields are collected in a separate mapping because the old ones are still being
    // read. `node` itself cannot be swapped out, as its parent holds it, so its contents are
    // replaced afterwards.
    auto fresh = yaml::YamlNode::makeMapping(objectTag(className));
    const std::array<std::pair<std::string_view, std::string_view>, 4> keys{
        {{"r", "red"}, {"g", "green"}, {"b", "blue"}, {"a", tone ? "gray" : "alpha"}}};
    for (const auto& [shortKey, longKey] : keys) {
      // The long key wins, so a mapping already in the converter's form keeps its values.
      const yaml::YamlNode* v = node.get(longKey);
      if (!v) v = node.get(shortKey);
      // A missing or non-numeric component becomes 0, except alpha, which becomes 255. The tone
      // {r: 0, g: 0, b: 0, a: 0} thus ends as red, green, blue and gray, each 0.0.
      const double d = v && v->asDouble() ? *v->asDouble() : (longKey == "alpha" ? 255.0 : 0.0);
      fresh->set(longKey, yaml::YamlNode::makeFloat(d));
    }
    while (node.size()) node.removeAt(0);
    // Copies are needed because `fresh` still owns its values. As `node` was emptied first, no
    // short key remains and the fields follow the order of `keys`.
    for (size_t i = 0; i < fresh->size(); ++i) node.set(fresh->key(i)->text(), fresh->value(i)->clone());
    node.setTag(objectTag(className));
    return;
  }
  node.setTag(objectTag(className));
  // The recursion changes the values but adds or removes no field of `node` itself, so the index
  // and the key reference stay valid through the loop.
  for (size_t i = 0; i < node.size(); ++i) {
    const std::string& key = node.key(i)->text();
    yaml::YamlNode* value = node.value(i);
    // A class for the member itself takes precedence; only without one is the value treated as a
    // list whose elements share a class, as the rows of a route do.
    if (std::string_view member = memberClass(engine, className, key); !member.empty()) {
      applyClass(*value, member, engine);
    } else if (std::string_view element = elementClass(engine, className, key);
               !element.empty() && value->isSequence()) {
      for (size_t j = 0; j < value->size(); ++j) applyClass(*value->item(j), element, engine);
    }
  }
  // The class of a move command's parameter depends on its code and index, not on a field name, so
  // the loop above cannot find it.
  if (className == kMoveCommandClass) {
    const yaml::YamlNode* codeNode = node.get("code");
    yaml::YamlNode* parameters = node.get("parameters");
    // A missing or unreadable code is looked up as 0.
    const int64_t code = codeNode && codeNode->asInt() ? *codeNode->asInt() : 0;
    if (parameters && parameters->isSequence())
      for (size_t j = 0; j < parameters->size(); ++j)
        applyClass(*parameters->item(j), moveCommandParameterClass(engine, code, j), engine);
  }
}

}  // namespace

// Tagging happens after the conversion because plain values have no place for a class. The index
// passed to the schema is the position in defaultParameters, so reordering values there also
// changes which class each one receives.
std::unique_ptr<yaml::YamlNode> defaultParametersNode(int64_t code, Engine engine) {
  std::unique_ptr<yaml::YamlNode> node = yaml::fromPlain(defaultParameters(code, engine));
  for (size_t i = 0; i < node->size(); ++i)
    applyClass(*node->item(i), commandParameterClass(engine, code, i), engine);
  return node;
}

}  // namespace tavrel::rpg
