/*
 * Turns one event command into a line of words. commandSummary() builds a short-lived Summary
 * whose run() switches on the command code, reads the parameters through typed readers and fills
 * texts fetched by key, with names taken from the context's lists. The engine decides which
 * parameter holds what, and some codes stand for different commands in different engines. Readers
 * given a value of the wrong kind set one shared flag and return a fallback, so the cases carry on
 * without checks of their own and run() tests the flag at the end. When run() gives nothing, the
 * parameters are shown as shortened JSON instead.
 */
#include "rpg/command_summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rpg/command_catalogue.h"

namespace tavrel::rpg {

namespace {

// What at() refers to when a parameter is missing. It has to outlive each call because at()
// returns a reference, and it makes a missing parameter and a stored null look the same to the
// readers.
const Json kNull;

// "12" for 12 and 12.0, the shortest form otherwise.
std::string numberText(const Json& value) {
  // Printed straight from the JSON, so unsigned values beyond the int64_t range keep all their
  // digits.
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The 1e15 limit lies below 2^53, where doubles still hold every whole number exactly, and
    // well inside int64_t, so the cast is defined. 12.0 gives "12", while 12.5 goes on to dump()
    // and gives "12.5".
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
      return std::to_string(static_cast<int64_t>(d));
    return value.dump();
  }
  // Anything but a number comes out as JSON, a string with its quotes. The replace handler
  // substitutes invalid UTF-8; the default one would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Builds one command's summary. Every read of a parameter of the wrong kind
// marks the summary as unreadable, and the caller falls back to the JSON.
class Summary {
 public:
  // Keeps references to all three arguments, so they must outlive the object.
  Summary(const EventCommand& command, const CommandContext& context, const SummaryTexts& texts)
      : c_(command), ctx_(context), texts_(texts), engine_(context.engine) {}

  std::optional<std::string> run();

 private:
  bool xp() const { return engine_ == Engine::Xp; }
  bool ace() const { return engine_ == Engine::VxAce; }

  // Never fails: parameters that are no array and an index past the end both give kNull. That lets
  // the cases read optional trailing parameters without checking the size first.
  const Json& at(size_t i) const {
    const Json& p = c_.parameters;
    return p.is_array() && i < p.size() ? p[i] : kNull;
  }
  // Tells a missing parameter from a stored null, which at() cannot do: a null that is present
  // counts here.
  bool has(size_t i) const { return c_.parameters.is_array() && i < c_.parameters.size(); }

  // An integer parameter; `fallback` when missing (or null).
  int64_t integer(size_t i, int64_t fallback = 0) {
    // Missing and null give the fallback without marking anything. A boolean is no number to the
    // JSON library, so it ends at the bottom and marks the summary; flag() is the reader that
    // takes both.
    const Json& v = at(i);
    if (v.is_null()) return fallback;
    if (v.is_number_integer()) {
      // An unsigned value above INT64_MAX would turn negative when read as int64_t, so it counts
      // as unreadable.
      if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        bad_ = true;
        return fallback;
      }
      return v.get<int64_t>();
    }
    if (v.is_number_float()) {
      const double d = v.get<double>();
      // The fraction is cut toward zero: 2.7 gives 2 and -2.7 gives -2. The bound sits just under
      // 2^63, about 9.22e18, because casting a larger double to int64_t is undefined.
      if (std::isfinite(d) && std::fabs(d) < 9e18) return static_cast<int64_t>(d);
    }
    bad_ = true;
    return fallback;
  }
  // The same, with 0 read as missing.
  int64_t positive(size_t i, int64_t fallback) {
    // Only 0 is replaced; negative values pass through as they are. It must not be used for
    // variable ids or amounts where 0 has a meaning of its own.
    const int64_t v = integer(i, fallback);
    return v == 0 ? fallback : v;
  }
  bool flag(size_t i, bool fallback = false) {
    const Json& v = at(i);
    if (v.is_null()) return fallback;
    if (v.is_boolean()) return v.get<bool>();
    // Numbers go through integer(), so a value outside its range still marks the summary, and a
    // fraction such as 0.5 is cut to 0 and reads as false.
    if (v.is_number()) return integer(i) != 0;
    bad_ = true;
    return fallback;
  }
  std::string text(size_t i, std::string fallback = {}) {
    const Json& v = at(i);
    if (v.is_null()) return fallback;
    // Only a real string is taken; a number here is not converted but marks the summary as
    // unreadable.
    if (v.is_string()) return v.get<std::string>();
    bad_ = true;
    return fallback;
  }
  // A mapping parameter (an audio file, a tone, a route); null when missing.
  const Json* object(size_t i) {
    // The pointer refers into the command's own parameters and lives only as long as they do. Null
    // comes back both for a missing value and for one of the wrong kind, but only the second sets
    // bad_.
    const Json& v = at(i);
    if (v.is_null()) return nullptr;
    if (v.is_object()) return &v;
    bad_ = true;
    return nullptr;
  }

  // Every key gets the common prefix here, so callers pass only the last part. Without a lookup
  // function the full key itself is returned and the variables are ignored, which still leaves a
  // recognisable line.
  std::string t(std::string_view key, const TextVariables& vars = {}) const {
    std::string fullKey = "commandSummary.";
    fullKey += key;
    return texts_.text ? texts_.text(fullKey, vars) : fullKey;
  }
  static std::string num(int64_t v) { return std::to_string(v); }
  // One up and one down without overflowing at the ends of the range.
  static int64_t up(int64_t v) { return v == INT64_MAX ? v : v + 1; }
  static int64_t down(int64_t v) { return v == INT64_MIN ? v : v - 1; }

  std::string bracket(std::string_view name) const { return "[" + std::string(name) + "]"; }
  // An empty name is taken as "no name known" and gives the fallback text with the id in it, so a
  // command pointing at an unnamed or absent entry still tells which one it means.
  std::string named(std::string_view name, std::string_view fallbackKey, int64_t id) const {
    return name.empty() ? t(fallbackKey, {{"id", num(id)}}) : std::string(name);
  }
  // The name lookups from here on differ only in the list and the fallback key. Switches and
  // variables go through slotName(), the rest through entryName(). None adds brackets; callers do
  // that where they want them.
  std::string switchName(int64_t id) const {
    return named(slotName(ctx_.switches, id), "switchFallback", id);
  }
  std::string variableName(int64_t id) const {
    return named(slotName(ctx_.variables, id), "variableFallback", id);
  }
  std::string itemName(int64_t id) const { return named(entryName(ctx_.items, id), "itemFallback", id); }
  std::string weaponName(int64_t id) const {
    return named(entryName(ctx_.weapons, id), "weaponFallback", id);
  }
  std::string armorName(int64_t id) const { return named(entryName(ctx_.armors, id), "armorFallback", id); }
  std::string actorName(int64_t id) const { return named(entryName(ctx_.actors, id), "actorFallback", id); }
  std::string skillName(int64_t id) const { return named(entryName(ctx_.skills, id), "skillFallback", id); }
  std::string stateName(int64_t id) const { return named(entryName(ctx_.states, id), "stateFallback", id); }
  std::string className(int64_t id) const { return named(entryName(ctx_.classes, id), "classFallback", id); }
  std::string enemyName(int64_t id) const { return named(entryName(ctx_.enemies, id), "enemyFallback", id); }
  std::string troopName(int64_t id) const { return named(entryName(ctx_.troops, id), "troopFallback", id); }
  std::string animationName(int64_t id) const {
    return named(entryName(ctx_.animations, id), "animationFallback", id);
  }

  // The stored state runs against the usual sense: 0 is ON and any other value is OFF. Switch,
  // self switch, condition and transparency commands all share this.
  static std::string onOff(int64_t state) { return state == 0 ? "ON" : "OFF"; }
  // Two numbers are special, -1 for the player and 0 for the event that runs the command; any
  // other is shown as an event id.
  std::string target(int64_t id) const {
    if (id == -1) return t("player");
    if (id == 0) return t("thisEvent");
    return t("event", {{"id", num(id)}});
  }
  std::string direction(int64_t dir) const {
    static constexpr std::array<std::string_view, 5> kKeys{"dirNone", "dirDown", "dirLeft", "dirRight",
                                                           "dirUp"};
    // Directions are stored as 2, 4, 6 and 8, so halving gives the index 1 to 4: 6 / 2 = 3 is
    // dirRight. 0 and numbers outside the table read as dirNone.
    const int64_t index = dir / 2;
    return t(index >= 0 && index < 5 ? kKeys[static_cast<size_t>(index)] : kKeys[0]);
  }
  std::string pick(int64_t index, std::initializer_list<std::string_view> keys,
                   std::string_view otherwise) const {
    // The sign is tested before the cast, since a negative index cast to size_t would become a
    // huge one. A number outside the list is not an error: the `otherwise` text receives it as
    // "value".
    if (index >= 0 && static_cast<size_t>(index) < keys.size()) return t(keys.begin()[index]);
    return t(otherwise, {{"value", num(index)}});
  }

  // An operand that is a constant or, when `byVariable`, a variable's value.
  std::string operand(bool byVariable, int64_t value) const {
    // The same parameter is a variable id or a plain amount depending on the flag, so the flag has
    // to be read from its own parameter first.
    return byVariable ? bracket(variableName(value)) : num(value);
  }
  // The operation, operand type and operand of the change commands.
  std::string change(size_t op, int64_t fallbackAmount = 0) {
    // Reads three parameters in a row, starting at `op`. With 1, 0, 50 there the result is "- 50";
    // with 0, 1, 7 it is "+ " and the bracketed name of variable 7.
    const bool minus = integer(op) != 0;
    const bool byVariable = integer(op + 1) != 0;
    const int64_t amount = integer(op + 2, fallbackAmount);
    return std::string(minus ? "- " : "+ ") + operand(byVariable, amount);
  }

  std::string audio(size_t i, int64_t defaultVolume) {
    // Takes a bare file name or an object with name, volume and pitch. A missing parameter leaves
    // the name empty without marking the summary, since object() treats missing as allowed.
    const Json& v = at(i);
    std::string name;
    int64_t volume = 0, pitch = 0;
    if (v.is_string()) {
      name = v.get<std::string>();
    } else if (const Json* a = object(i)) {
      if (auto n = a->find("name"); n != a->end()) {
        // A null name counts as no name and later shows the "none" text; a name of any other kind
        // makes the whole summary unreadable.
        if (n->is_string())
          name = n->get<std::string>();
        else if (!n->is_null())
          bad_ = true;
      }
      volume = field(*a, "volume");
      pitch = field(*a, "pitch");
    }
    if (name.empty()) name = t("none");
    // field() gives 0 for a missing key, so 0 is what brings in the defaults. A bare "Door" with a
    // default volume of 80 gives "Door" (Vol: 80, Pitch: 100).
    if (volume == 0) volume = defaultVolume;
    if (pitch == 0) pitch = 100;
    return "\"" + name + "\" (Vol: " + num(volume) + ", Pitch: " + num(pitch) + ")";
  }
  int64_t field(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 0;
    if (it->is_number()) {
      const double d = it->get<double>();
      // Unlike integer(), a number that is not finite or too large gives 0 here and does not mark
      // the summary; only a value that is no number does.
      return std::isfinite(d) && std::fabs(d) < 9e18 ? static_cast<int64_t>(d) : 0;
    }
    bad_ = true;
    return 0;
  }
  // The components of a tone or colour, under their long or short keys.
  std::string component(const Json& colour, std::string_view longKey, std::string_view shortKey) {
    // The long key wins when both are present, even if its value is null, because the short key is
    // tried only when the long one is absent.
    auto it = colour.find(longKey);
    if (it == colour.end()) it = colour.find(shortKey);
    if (it == colour.end() || it->is_null()) return "0";
    if (!it->is_number()) {
      bad_ = true;
      return "0";
    }
    // Goes through numberText() rather than a cast, so a fractional component such as 12.5 keeps
    // its fraction in the text.
    return numberText(*it);
  }
  TextVariables rgb(size_t i) {
    TextVariables vars;
    const Json* colour = object(i);
    // Stands in for a missing colour, so the lookups below need no null check and each component
    // gives "0". It must stay in scope as long as `c`, which may refer to it.
    const Json empty = Json::object();
    const Json& c = colour ? *colour : empty;
    vars["r"] = component(c, "red", "r");
    vars["g"] = component(c, "green", "g");
    vars["b"] = component(c, "blue", "b");
    // Tones carry gray where colours carry alpha. Either one ends up in the single variable "a",
    // so the same texts serve both, and the short key "a" is the fallback in both cases.
    vars["a"] = c.contains("gray") ? component(c, "gray", "a") : component(c, "alpha", "a");
    return vars;
  }
  std::string tint(size_t tone, size_t frames) {
    TextVariables vars = rgb(tone);
    // A duration that is missing or 0 is shown as 60 frames.
    vars["frames"] = num(positive(frames, 60));
    return t("tint", vars);
  }
  std::string wait(size_t i) {
    const int64_t frames = integer(i, 0);
    // Both units go to the text and it may use either: 60 frames also arrive as "1.0" seconds.
    return t("wait", {{"frames", num(frames)}, {"seconds", secondsText(frames)}});
  }
  std::string minutes(int64_t seconds) const {
    // Plain numbers without padding: 90 gives 1 and 30, 65 gives 1 and 5. Any leading zero is up
    // to the text.
    return t("minutesSeconds", {{"min", num(seconds / 60)}, {"sec", num(seconds % 60)}});
  }
  std::string choices();
  // Control Variables' game data of `kind` in VX Ace's numbering (0 item,
  // 1 weapon, 2 armor, 3 actor, 4 enemy, 5 character, 6 party member, 7
  // other), its entry at parameter `first` and what is read after it.
  std::string gameData(int64_t kind, size_t first);
  std::string conditional();
  std::string transfer();
  std::string eventLocation(size_t first);
  std::string scroll(size_t first);
  std::string picture(bool move);
  std::string actorTarget(size_t& next);
  std::string enemyTarget(int64_t index) const {
    // Indexes are stored from 0 and shown from 1, so 0 becomes 1. A negative index means the whole
    // troop. up() keeps the largest value from overflowing.
    return index < 0 ? t("entireTroop") : t("enemyIndex", {{"index", num(up(index))}});
  }
  std::string battler(int64_t kind, int64_t index) const {
    // Kind 0 is the enemy side, any other the party. On both sides a negative index stands for
    // everyone.
    if (kind == 0) return enemyTarget(index);
    return index < 0 ? t("entireParty") : t("partyMember", {{"index", num(up(index))}});
  }
  std::string goods(int64_t kind, int64_t id) const {
    // Any kind but 1 and 2 is read as an item, so an unknown number still gives a name or the item
    // fallback.
    if (kind == 1) return weaponName(id);
    if (kind == 2) return armorName(id);
    return itemName(id);
  }

  const EventCommand& c_;
  const CommandContext& ctx_;
  const SummaryTexts& texts_;
  Engine engine_;
  // Set by the readers and never cleared, so one object serves for one call of run(). Once it is
  // set, the words built so far are dropped at the end whatever the remaining reads find.
  bool bad_ = false;
};

std::string Summary::choices() {
  const Json& list = at(0);
  // A missing list is a null here and so counts as unreadable too; there is no fallback for a
  // choice command without choices.
  if (!list.is_array()) {
    bad_ = true;
    return {};
  }
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    // Strings go in without quotes, other values as their JSON text: "Yes" and 3 give [Yes, 3].
    out += list[i].is_string() ? list[i].get<std::string>() : numberText(list[i]);
  }
  return out + "]";
}

std::string Summary::gameData(int64_t kind, size_t first) {
  // Both are read before the kind is looked at. Kinds that use only `entry` ignore `what`, and a
  // missing one reads as 0, but one of the wrong kind marks the summary in either case.
  const int64_t entry = integer(first), what = integer(first + 1);
  const auto of = [&](const std::string& who, std::string_view readKey) {
    return t("dataOf", {{"what", t(readKey)}, {"who", who}});
  };
  // The stored number is the position in `keys`, so the order of each list below is part of the
  // data format and must not change. A number past the end still names its owner and shows itself
  // through "dataValue".
  const auto stat = [&](const std::string& who, std::initializer_list<std::string_view> keys) {
    if (what < 0 || static_cast<size_t>(what) >= keys.size())
      return t("dataOf", {{"what", t("dataValue", {{"value", num(what)}})}, {"who", who}});
    return of(who, keys.begin()[what]);
  };
  switch (kind) {
    case 0:
      return t("dataCount", {{"name", bracket(itemName(entry))}});
    case 1:
      return t("dataCount", {{"name", bracket(weaponName(entry))}});
    case 2:
      return t("dataCount", {{"name", bracket(armorName(entry))}});
    case 3: {
      // Each engine numbers the actor values its own way: 14 for XP, 10 for VX and 12 for VX Ace.
      // XP is handled first, so a later !ace() leaves VX.
      const std::string who = bracket(actorName(entry));
      if (xp())
        return stat(who, {"statLevel", "statExp", "statHp", "statSp", "statMhp", "statMsp", "statStr",
                          "statDex", "statAgi", "statInt", "statAtk", "statPdef", "statMdef", "statEva"});
      if (!ace())
        return stat(who, {"statLevel", "statExp", "statHp", "statMp", "statMhp", "statMmp", "statAtk",
                          "statDef", "statSpi", "statAgi"});
      return stat(who, {"statLevel", "statExp", "statHp", "statMp", "statMhp", "statMmp", "statAtk",
                        "statDef", "statMat", "statMdf", "statAgi", "statLuk"});
    }
    case 4: {
      // The enemy lists are the actor lists without level and experience, so each number is two
      // lower: statAtk in VX Ace is 6 for an actor and 4 for an enemy.
      const std::string who = enemyTarget(entry);
      if (xp())
        return stat(who, {"statHp", "statSp", "statMhp", "statMsp", "statStr", "statDex", "statAgi",
                          "statInt", "statAtk", "statPdef", "statMdef", "statEva"});
      if (!ace())
        return stat(who,
                    {"statHp", "statMp", "statMhp", "statMmp", "statAtk", "statDef", "statSpi", "statAgi"});
      return stat(who, {"statHp", "statMp", "statMhp", "statMmp", "statAtk", "statDef", "statMat", "statMdf",
                        "statAgi", "statLuk"});
    }
    case 5: {
      const std::string who = target(entry);
      if (xp())
        return stat(who,
                    {"charMapX", "charMapY", "charDirection", "charScreenX", "charScreenY", "charTerrain"});
      // Without XP's sixth entry, the terrain, so a 5 is shown as a bare value here.
      return stat(who, {"charMapX", "charMapY", "charDirection", "charScreenX", "charScreenY"});
    }
    case 6:
      // Party positions are stored from 0 and shown from 1.
      return t("dataPartyMember", {{"index", num(up(entry))}});
    case 7:
      // The other data name their kind where the entry would be.
      if (ace())
        return pick(entry,
                    {"otherMapId", "otherPartySize", "otherGold", "otherSteps", "otherPlayTime", "otherTimer",
                     "otherSaveCount", "otherBattleCount"},
                    "dataValue");
      // The same list without the battle count, which only VX Ace has; a 7 from the other engines
      // therefore falls to "dataValue".
      return pick(entry,
                  {"otherMapId", "otherPartySize", "otherGold", "otherSteps", "otherPlayTime", "otherTimer",
                   "otherSaveCount"},
                  "dataValue");
    default:
      // An unknown kind is named by its number and does not make the summary unreadable.
      return t("gameData", {{"type", num(kind)}});
  }
}

std::string Summary::conditional() {
  // The first parameter says how all the others are laid out. Types without words here, or not
  // offered by the engine, leave the switch and reach the general text at the end.
  const int64_t type = integer(0);
  switch (type) {
    case 0:
      return "Switch " + bracket(switchName(integer(1))) + " == " + onOff(integer(2));
    case 1: {
      // The operator comes after the value, at index 4. Parameters 1, 5, 0, 10, 1 give variable 5,
      // ">=" and 10; with a 1 at index 2 the 10 would be a variable id. An operator outside the
      // table reads as "==".
      static constexpr std::array<std::string_view, 6> kOps{"==", ">=", "<=", ">", "<", "!="};
      const int64_t op = integer(4);
      const std::string_view opText = op >= 0 && op < 6 ? kOps[static_cast<size_t>(op)] : "==";
      const bool byVariable = integer(2) != 0;
      const int64_t value = integer(3);
      return "Variable " + bracket(variableName(integer(1))) + " " + std::string(opText) + " " +
             (byVariable ? bracket(variableName(value)) : num(value));
    }
    case 2:
      return "Self Switch [" + text(1, "A") + "] == " + onOff(integer(2));
    case 3: {
      // Parameter 1 is the time in seconds and 2 the comparison: 3, 90, 0 gives ">=" with 1 minute
      // and 30 seconds.
      const std::string op = integer(2) == 0 ? ">=" : "<=";
      return t("ifTimer", {{"op", op}, {"time", minutes(integer(1))}});
    }
    case 4: {
      const std::string actor = bracket(actorName(integer(1)));
      int64_t sub = integer(2);
      // VX Ace put "class" third; the other engines go on from name to skill.
      if (!ace() && sub >= 2) ++sub;
      // From here VX Ace's numbers hold for all engines: a 2 from XP or VX has become 3, the skill
      // test, and a 5 has become 6, the state test. Case 2, the class, is reached from VX Ace
      // alone.
      switch (sub) {
        case 0:
          return t("ifActorInParty", {{"actor", actor}});
        case 1:
          return t("ifActorName", {{"actor", actor}, {"name", text(3)}});
        case 2:
          return t("ifActorClass", {{"actor", actor}, {"class", bracket(className(integer(3)))}});
        case 3:
          return t("ifActorSkill", {{"actor", actor}, {"skill", bracket(skillName(integer(3)))}});
        case 4:
          return t("ifActorWeapon", {{"actor", actor}, {"weapon", bracket(weaponName(integer(3)))}});
        case 5:
          return t("ifActorArmor", {{"actor", actor}, {"armor", bracket(armorName(integer(3)))}});
        case 6:
          return t("ifActorState", {{"actor", actor}, {"state", bracket(stateName(integer(3)))}});
        default:
          break;
      }
      break;
    }
    case 5: {
      const std::string enemy = enemyTarget(integer(1));
      // The state id is read only for the second test, so the appeared test does not depend on
      // what parameter 3 holds.
      if (integer(2) == 0) return t("ifEnemyAppeared", {{"enemy", enemy}});
      return t("ifEnemyState", {{"enemy", enemy}, {"state", bracket(stateName(integer(3)))}});
    }
    case 6:
      return t("ifFacing", {{"character", target(integer(1))}, {"dir", direction(integer(2))}});
    case 7: {
      // The comparison follows the amount: 7, 500, 2 gives "<" and 500. A number outside the table
      // reads as ">=".
      static constexpr std::array<std::string_view, 3> kOps{">=", "<=", "<"};
      const int64_t op = integer(2);
      return t("ifGold", {{"op", std::string(op >= 0 && op < 3 ? kOps[static_cast<size_t>(op)] : ">=")},
                          {"amount", num(integer(1))}});
    }
    case 8:
      return t("ifHas", {{"name", bracket(itemName(integer(1)))}});
    case 9:
    case 10: {
      const std::string name = bracket(type == 9 ? weaponName(integer(1)) : armorName(integer(1)));
      // The engine is tested first, so in XP the third parameter is never read and cannot mark the
      // summary.
      if (!xp() && flag(2)) return t("ifHasWithEquipment", {{"name", name}});
      return t("ifHas", {{"name", name}});
    }
    case 11: {
      // Three ranges of numbers: 11 to 18 are the lettered buttons (13 - 11 = 2, "C"), 2, 4, 6 and
      // 8 the directions, and any other is shown as its number.
      const int64_t button = integer(1);
      static constexpr std::array<std::string_view, 8> kLetters{"A", "B", "C", "X", "Y", "Z", "L", "R"};
      std::string name;
      if (button >= 11 && button <= 18)
        name = kLetters[static_cast<size_t>(button - 11)];
      else if (button == 2 || button == 4 || button == 6 || button == 8)
        name = direction(button);
      else
        name = num(button);
      return t("ifButton", {{"button", name}});
    }
    case 12:
      return t("ifScript", {{"script", text(1)}});
    case 13:
      if (!xp())
        return t("ifVehicle", {{"vehicle", pick(integer(1), {"boat", "ship", "airship"}, "vehicleOther")}});
      break;
    default:
      break;
  }
  // Uses numberText() on the raw parameter instead of a typed reader, so a second parameter of any
  // kind can be shown here without marking the summary.
  return t("conditionOther", {{"type", num(type)}, {"id", numberText(at(1))}});
}

std::string Summary::transfer() {
  // The direction sits at index 4 whether the place is given directly or by variables, so it is
  // read once for both.
  const std::string dir = direction(integer(4));
  if (integer(0) == 1)
    return t("transferByVariables", {{"mapVar", num(positive(1, 1))},
                                     {"xVar", num(positive(2, 1))},
                                     {"yVar", num(positive(3, 1))},
                                     {"dir", dir}});
  // A missing map id reads as 1. Parameters 1 to 3 hold map, x and y themselves here, where the
  // branch above takes them as variable ids.
  const int64_t map = integer(1, 1);
  TextVariables vars{{"map", num(map)}, {"x", num(integer(2))}, {"y", num(integer(3))}, {"dir", dir}};
  std::string_view mapName = entryName(ctx_.maps, map);
  // There are two texts, because a map without a known name can only be given by number; the named
  // one receives the number as well.
  if (mapName.empty()) return t("transfer", vars);
  vars["mapName"] = std::string(mapName);
  return t("transferNamed", vars);
}

// Set Event Location: the event, how it is placed, x, y and the direction.
std::string Summary::eventLocation(size_t first) {
  const std::string who = target(integer(first));
  // Decides what the next two parameters mean: 2 makes the first of them another event to swap
  // with, 1 makes both variable ids, and other values make them coordinates. The direction keeps
  // its place after them in all three forms.
  const int64_t designation = integer(first + 1);
  const std::string dir = direction(integer(first + 4));
  if (designation == 2)
    return t("eventSwap", {{"target", who}, {"other", target(integer(first + 2))}, {"dir", dir}});
  if (designation == 1)
    return t("eventToVariables", {{"target", who},
                                  {"xVar", bracket(variableName(integer(first + 2)))},
                                  {"yVar", bracket(variableName(integer(first + 3)))},
                                  {"dir", dir}});
  return t("eventTo",
           {{"target", who}, {"x", num(integer(first + 2))}, {"y", num(integer(first + 3))}, {"dir", dir}});
}

std::string Summary::scroll(size_t first) {
  // Three parameters from `first`: direction, distance and speed, the distance and speed shown as
  // stored.
  return t("scroll", {{"dir", direction(integer(first))},
                      {"distance", num(integer(first + 1))},
                      {"speed", num(integer(first + 2))}});
}

std::string Summary::picture(bool move) {
  const std::string id = num(integer(0, 1));
  // Parameter 3 says whether 4 and 5 are variable ids or coordinates. Showing and moving a picture
  // share these positions, so only the name and the duration are handled apart.
  const bool byVariables = integer(3) == 1;
  TextVariables vars{{"id", id}};
  if (byVariables) {
    vars["x"] = bracket(variableName(integer(4)));
    vars["y"] = bracket(variableName(integer(5)));
  } else {
    vars["x"] = num(integer(4));
    vars["y"] = num(integer(5));
  }
  if (move) {
    // XP keeps the duration second; VX and VX Ace after the blend type.
    vars["frames"] = num(integer(xp() ? 1 : 10));
    return t("pictureMove", vars);
  }
  vars["name"] = text(1);
  if (vars["name"].empty()) vars["name"] = t("none");
  return t("pictureShow", vars);
}

// The actors 311-319 act on: VX Ace names them fixed or by a variable (two
// parameters), the others by id with 0 for the whole party.
std::string Summary::actorTarget(size_t& next) {
  if (ace()) {
    // With 1, 7 at the front the target is the actor whose id variable 7 holds; with 0, 0 it is
    // the whole party. A 0 counts as the party only in the fixed form.
    const bool byVariable = integer(0) != 0;
    const int64_t id = integer(1);
    // The index of the first parameter after the target, 2 here and 1 for the other engines.
    // Callers must finish this call before they use `next` to find their own parameters.
    next = 2;
    if (byVariable) return t("actorInVariable", {{"variable", bracket(variableName(id))}});
    return id == 0 ? t("entireParty") : bracket(actorName(id));
  }
  const int64_t id = integer(0);
  next = 1;
  return id == 0 ? t("entireParty") : bracket(actorName(id));
}

// Gives none for a code without a case and for parameters that could not be read. An empty string
// is a real result, meaning there is nothing to say.
std::optional<std::string> Summary::run() {
  std::string out;
  switch (c_.code) {
    case 0:
      // The empty row. Returning an empty string rather than none keeps the caller from showing
      // its parameters as JSON.
      return std::string();
    case 101:
      // XP keeps the text in the command itself, and so does a command holding a single string,
      // whatever the engine. Otherwise the parameters describe the message window: face, face
      // index, background and position.
      if (xp() || (c_.parameters.size() == 1 && at(0).is_string())) {
        out = "\"" + text(0) + "\"";
      } else {
        const std::string face = text(0);
        const std::string faceText = face.empty() ? t("noFace") : face + " (" + num(integer(1)) + ")";
        // Values outside the known ones fall to the last choice: the bottom position and the
        // normal background.
        const int64_t bg = integer(2), pos = integer(3);
        out = t("showText", {{"face", faceText},
                             {"pos", t(pos == 0   ? "posTop"
                                       : pos == 1 ? "posMiddle"
                                                  : "posBottom")},
                             {"bg", t(bg == 1   ? "bgDim"
                                      : bg == 2 ? "bgTransparent"
                                                : "bgNormal")}});
      }
      break;
    case 401:
    case 405:
      out = "\"" + text(0) + "\"";
      break;
    case 102:
      out = choices();
      break;
    case 402: {
      // The branch stores its choice counted from 0 and shows it from 1, so the first branch reads
      // 1.
      const int64_t index = up(integer(0));
      const Json& label = at(1);
      out = t("when", {{"index", num(index)},
                       {"text", label.is_string() ? label.get<std::string>() : numberText(label)}});
      break;
    }
    case 403:
      out = t("whenCancel");
      break;
    case 404:
      out = t("endChoice");
      break;
    case 103:
      // The variable's name goes in without brackets here, unlike in most other cases. A digit
      // count that is missing or 0 reads as 1.
      out = t("inputNumber", {{"name", variableName(integer(0))}, {"digits", num(positive(1, 1))}});
      break;
    case 104:
      // The same code is two commands: XP's text options, and the item selection of the later
      // engines, which stores into a variable.
      if (xp()) {
        const int64_t pos = integer(0);
        out = t("textOptions", {{"pos", t(pos == 0   ? "posTop"
                                          : pos == 1 ? "posMiddle"
                                                     : "posBottom")},
                                {"window", t(integer(1) == 0 ? "windowShow" : "windowHide")}});
      } else {
        out = t("selectItem", {{"name", bracket(variableName(integer(0)))}});
      }
      break;
    case 105:
      if (xp()) {
        out = t("buttonInput", {{"name", bracket(variableName(integer(0)))}});
      } else {
        // A missing speed reads as 2. The flag chooses between two whole texts rather than adding
        // a suffix.
        out = t(flag(1) ? "scrollingTextNoFast" : "scrollingText", {{"speed", num(integer(0, 2))}});
      }
      break;
    case 106:
    case 230:
      out = wait(0);
      break;
    case 108:
    case 408:
    case 355:
    case 655:
      // Comment and script rows show their text bare, without the quotes that message rows get.
      out = text(0);
      break;
    case 111:
      out = conditional();
      break;
    case 112:
      out = t("loop");
      break;
    case 113:
      out = t("breakLoop");
      break;
    case 115:
      out = t("exitEvent");
      break;
    case 116:
    case 214:
      out = t("eraseEvent");
      break;
    case 117: {
      const int64_t id = integer(0);
      std::string_view name = entryName(ctx_.commonEvents, id);
      // The id is passed in both cases, so the named text can show number and name together.
      out = name.empty() ? t("commonEvent", {{"id", num(id)}})
                         : t("commonEventNamed", {{"id", num(id)}, {"name", std::string(name)}});
      break;
    }
    case 118:
      out = t("label", {{"name", text(0)}});
      break;
    case 119:
      out = t("jumpToLabel", {{"name", text(0)}});
      break;
    case 121: {
      const int64_t first = integer(0), last = integer(1);
      out = bracket(switchName(first));
      // First and last are both stored even for one switch: 3, 3, 0 names switch 3 once with ON,
      // while 3, 5, 1 names 3 and 5 with ".." between them and OFF.
      if (first != last) out += " .. " + bracket(switchName(last));
      out += " = " + onOff(integer(2));
      break;
    }
    case 122: {
      static constexpr std::array<std::string_view, 6> kOps{"=", "+=", "-=", "*=", "/=", "%="};
      const int64_t op = integer(2);
      const int64_t type = integer(3);
      std::string value;
      switch (type) {
        case 0:
          value = num(integer(4));
          break;
        case 1:
          value = bracket(variableName(integer(4)));
          break;
        case 2:
          value = t("random", {{"min", num(integer(4))}, {"max", num(integer(5))}});
          break;
        // For XP and VX, type 3 becomes kind 0, types 4, 5 and 6 become 3, 4 and 5 (actor, enemy,
        // character), and 7 stays 7. Their data start at index 4; VX Ace holds the kind there, so
        // its data start at 5.
        default:
          // The game's data: XP and VX give each kind its operand type (3
          // item … 7 other); VX Ace gathers them under 3 and adds scripts.
          if (ace() && type == 4)
            value = t("scriptOperand", {{"script", text(4)}});
          else if (ace() && type == 3)
            value = gameData(integer(4), 5);
          else if (!ace() && type >= 3 && type <= 7)
            value = gameData(type == 3 ? 0 : type == 7 ? 7 : type - 1, 4);
          else
            value = t("gameData", {{"type", num(type)}});
          break;
      }
      const int64_t first = integer(0), last = integer(1);
      out = bracket(variableName(first));
      // A missing last id reads as 0 and would look like the end of a range, so has() must confirm
      // that it is there.
      if (last != first && has(1)) out += " .. " + bracket(variableName(last));
      out += " " + std::string(op >= 0 && op < 6 ? kOps[static_cast<size_t>(op)] : "=") + " " + value;
      break;
    }
    case 123:
      out = "[" + text(0, "A") + "] = " + onOff(integer(1));
      break;
    case 124:
      // The time is read only when the timer starts, so a stop command is not affected by what its
      // second parameter holds.
      out = integer(0) == 0 ? t("timerStart", {{"time", minutes(integer(1))}}) : t("timerStop");
      break;
    case 125: {
      const std::string op = integer(0) == 0 ? "+" : "-";
      out = t("gold", {{"op", op}, {"amount", operand(integer(1) != 0, integer(2, 0))}});
      break;
    }
    case 126:
    case 127:
    case 128: {
      const int64_t id = integer(0);
      const std::string name = c_.code == 126   ? itemName(id)
                               : c_.code == 127 ? weaponName(id)
                                                : armorName(id);
      const bool minus = integer(1) != 0;
      const bool byVariable = integer(2) != 0;
      // Only a constant takes 1 in place of 0. A variable id is kept as stored, because replacing
      // it would name another variable.
      const int64_t n = byVariable ? integer(3) : positive(3, 1);
      out = bracket(name) + (minus ? " - " : " + ") + operand(byVariable, n);
      // Only weapons and armor can be worn, and only losing them can take them off an actor, so
      // items, gains and XP commands do not read the flag.
      if (c_.code != 126 && !xp() && minus && flag(4)) out += t("includingEquipment");
      break;
    }
    case 129: {
      const std::string actor = bracket(actorName(integer(0)));
      if (integer(1) == 0)
        out = t(flag(2) ? "partyAddInitialize" : "partyAdd", {{"actor", actor}});
      else
        out = t("partyRemove", {{"actor", actor}});
      break;
    }
    case 131: {
      std::string name = text(0);
      out = t("windowskin", {{"name", name.empty() ? t("none") : name}});
      break;
    }
    case 132:
    case 133:
      out = audio(0, 100);
      break;
    case 134:
    case 135:
    case 136:
      out = t(integer(0) == 0 ? "disable" : "enable");
      break;
    case 201:
      out = transfer();
      break;
    case 202:
      // From 202 to 204 the codes stand for different commands: 202 places an event in XP and a
      // vehicle elsewhere, 203 scrolls the map in XP and places an event elsewhere, and 204
      // changes map settings in XP and scrolls elsewhere.
      if (xp()) {
        out = eventLocation(0);
      } else {
        const std::string vehicle = pick(integer(0), {"boat", "ship", "airship"}, "vehicleOther");
        if (integer(1) == 1)
          out = t("vehicleToVariables", {{"vehicle", vehicle},
                                         {"mapVar", bracket(variableName(integer(2)))},
                                         {"xVar", bracket(variableName(integer(3)))},
                                         {"yVar", bracket(variableName(integer(4)))}});
        else
          out = t("vehicleTo", {{"vehicle", vehicle},
                                {"map", num(integer(2))},
                                {"x", num(integer(3))},
                                {"y", num(integer(4))}});
      }
      break;
    case 203:
      out = xp() ? scroll(0) : eventLocation(0);
      break;
    case 204:
      if (xp()) {
        // 1 is the fog, 2 the battle background and any other value the panorama. The fog alone
        // reads more than a name and a hue, its opacity at 3 and its zoom at 5.
        const int64_t kind = integer(0);
        std::string name = text(1);
        if (name.empty()) name = t("none");
        if (kind == 1)
          out = t("fogSettings", {{"name", name},
                                  {"hue", num(integer(2))},
                                  {"opacity", num(integer(3))},
                                  {"zoom", num(integer(5))}});
        else
          out = t(kind == 2 ? "battlebackSettings" : "panoramaSettings",
                  {{"name", name}, {"hue", num(integer(2))}});
      } else {
        out = scroll(0);
      }
      break;
    case 205:
      // In XP this code tints the screen. In the other engines it sets a move route, as 209 does,
      // and so falls through to it.
      if (xp()) {
        out = tint(0, 1);
        break;
      }
      [[fallthrough]];
    case 209:
      // The route itself is not shown. It is still read below for its side effect: a route that is
      // no object marks the summary, and the raw parameters are shown instead.
      out = t("target", {{"target", target(integer(0))}});
      (void)object(1);
      break;
    case 206:
      if (xp())
        out = t("fogOpacity", {{"opacity", num(integer(0))}, {"frames", num(integer(1))}});
      else
        out = t("vehicleGetOnOff");
      break;
    case 207:
    case 212:
      out = t("animation", {{"animId", num(integer(1, 1))}, {"target", target(integer(0))}});
      break;
    case 208:
    case 211:
      out = t("transparency", {{"state", onOff(integer(0))}});
      break;
    case 210:
      out = t("waitForMove");
      break;
    case 213:
      // Balloons are stored from 1 and the list counts from 0, so down() turns 1 into index 0,
      // "balloon1". A missing id reads as 1.
      out = t("balloon", {{"balloon", pick(down(integer(1, 1)),
                                           {"balloon1", "balloon2", "balloon3", "balloon4", "balloon5",
                                            "balloon6", "balloon7", "balloon8", "balloon9", "balloon10"},
                                           "balloonOther")},
                          {"target", target(integer(0))}});
      break;
    case 221:
      out = t(xp() ? "prepareTransition" : "fadeout");
      break;
    case 222:
      if (xp()) {
        std::string name = text(0);
        out = t("transition", {{"name", name.empty() ? t("none") : name}});
      } else {
        out = t("fadein");
      }
      break;
    case 223:
      out = tint(0, 1);
      break;
    case 224: {
      TextVariables vars = rgb(0);
      // Read with integer(), so a duration of 0 stays 0 here, where tint() would show 60.
      vars["frames"] = num(integer(1));
      out = t("flash", vars);
      break;
    }
    case 225:
      out = t("shake", {{"power", num(integer(0))}, {"speed", num(integer(1))}, {"frames", num(integer(2))}});
      break;
    case 231:
      out = picture(false);
      break;
    case 232:
      out = picture(true);
      break;
    case 233:
      out = t("pictureRotate", {{"id", num(integer(0, 1))}, {"speed", num(integer(1))}});
      break;
    case 234: {
      TextVariables vars = rgb(1);
      // The colour sits between the picture's id and the duration, so rgb() starts at 1 and the
      // frames are at 2.
      vars["id"] = num(integer(0, 1));
      vars["frames"] = num(integer(2));
      out = t("pictureTint", vars);
      break;
    }
    case 235:
      out = t("pictureErase", {{"id", num(integer(0, 1))}});
      break;
    case 236: {
      // VX Ace names the weather by a symbol, the others by number.
      const Json& kind = at(0);
      int64_t index = 0;
      if (kind.is_string()) {
        std::string name = kind.get<std::string>();
        if (!name.empty() && name[0] == ':') name.erase(0, 1);
        // The names are turned into the numbers the other engines store, so both forms share one
        // list. ":rain" loses its colon and gives 1; an unknown name gives -1, which pick() sends
        // to "weatherOther".
        index = name == "rain" ? 1 : name == "storm" ? 2 : name == "snow" ? 3 : name == "none" ? 0 : -1;
      } else {
        index = integer(0);
      }
      out = t("weather",
              {{"weather",
                pick(index, {"weatherNone", "weatherRain", "weatherStorm", "weatherSnow"}, "weatherOther")},
               {"power", num(integer(1))},
               {"frames", num(integer(2))}});
      break;
    }
    case 241:
    case 249:
      out = audio(0, 100);
      break;
    case 245:
    case 250:
      // Differs from 241 and 249 only in the volume shown when the command does not give one.
      out = audio(0, 80);
      break;
    case 242:
    case 246:
      // A length that is missing or 0 is shown as 10 seconds.
      out = t("fadeoutAudio", {{"seconds", num(positive(0, 10))}});
      break;
    case 243:
      out = t("saveBgm");
      break;
    case 244:
      out = t("replayBgm");
      break;
    case 247:
      out = t("memorizeAudio");
      break;
    case 248:
      out = t("restoreAudio");
      break;
    case 251:
      out = t("stopSe");
      break;
    case 301: {
      std::string troop;
      // Index of the escape flag, with the lose flag right after it. XP stores only the troop
      // before them; the others store how the troop is chosen and then the troop, so the flags
      // start at 2.
      size_t flags = 1;
      if (xp()) {
        troop = bracket(troopName(integer(0)));
      } else {
        const int64_t designation = integer(0);
        flags = 2;
        if (designation == 0)
          troop = bracket(troopName(integer(1)));
        else if (designation == 1)
          troop = bracket(variableName(integer(1)));
        else
          troop = t("randomEncounter");
      }
      out = t("battle", {{"troop", troop}});
      // The two remarks are independent and added in this order; a missing flag reads as false and
      // adds nothing.
      if (flag(flags)) out += t("battleCanEscape");
      if (flag(flags + 1)) out += t("battleCanLose");
      break;
    }
    case 302:
    case 605: {
      // The first goods row (302) and the rows that continue it (605) share kind and id at 0 and
      // 1. The purchase flag is read from the first row alone.
      out = t("shop", {{"goods", bracket(goods(integer(0), integer(1)))}});
      if (c_.code == 302 && ace() && flag(4)) out += t("shopPurchaseOnly");
      break;
    }
    case 303:
      out = t("nameInput", {{"actor", bracket(actorName(integer(0)))}, {"count", num(integer(1))}});
      break;
    case 311:
    case 312:
    case 315: {
      size_t next = 0;
      // Has to run before the texts are built, because it sets `next`. The operation, operand type
      // and amount then sit at `next` to next + 2 and the extra flag at next + 3: index 4 in XP
      // and VX, 5 in VX Ace.
      const std::string who = actorTarget(next);
      const std::string_view stat = c_.code == 311 ? "hp" : c_.code == 315 ? "exp" : xp() ? "sp" : "mp";
      out = t("actorChange", {{"actor", who}, {"stat", t(stat)}, {"change", change(next)}});
      if (c_.code == 311 && flag(next + 3)) out += t("allowKnockout");
      if (c_.code == 315 && !xp() && flag(next + 3)) out += t("showLevelUp");
      break;
    }
    case 313: {
      size_t next = 0;
      const std::string who = actorTarget(next);
      out = t("stateChange", {{"target", who},
                              {"op", integer(next) == 0 ? "+" : "-"},
                              {"state", bracket(stateName(integer(next + 1)))}});
      break;
    }
    case 314: {
      size_t next = 0;
      out = t("recoverAll", {{"target", actorTarget(next)}});
      break;
    }
    case 316: {
      // The fixed text names the actor by number; VX Ace puts the
      // designation first.
      const size_t first = ace() ? 1 : 0;
      // change() would join sign and amount into one string, but this text takes them apart. A
      // missing amount reads as 1 here, not 0.
      const bool minus = integer(first + 1) == 1;
      const bool byVariable = integer(first + 2) != 0;
      const int64_t amount = integer(first + 3, 1);
      out = t(
          "level",
          {{"id", num(integer(first))}, {"op", minus ? "-" : "+"}, {"amount", operand(byVariable, amount)}});
      if (!xp() && flag(first + 4)) out += t("showLevelUp");
      break;
    }
    case 317: {
      size_t next = 0;
      const std::string who = actorTarget(next);
      // The number's meaning depends on the engine: 4 is agility in XP, spirit in VX and magic
      // attack in VX Ace. It stands between the target and the operation, which is why change()
      // starts at next + 1.
      const int64_t param = integer(next);
      std::string name;
      if (xp())
        name = pick(param, {"paramMaxHp", "paramMaxSp", "paramStr", "paramDex", "paramAgi", "paramInt"},
                    "paramOther");
      else if (ace())
        name = pick(param,
                    {"paramMaxHp", "paramMaxMp", "paramAtk", "paramDef", "paramMat", "paramMdf", "paramAgi",
                     "paramLuk"},
                    "paramOther");
      else
        name = pick(param, {"paramMaxHp", "paramMaxMp", "paramAtk", "paramDef", "paramSpi", "paramAgi"},
                    "paramOther");
      out = t("actorChange", {{"actor", who}, {"stat", name}, {"change", change(next + 1)}});
      break;
    }
    case 318: {
      // Skips VX Ace's leading designation, as for the level command. The actor and the skill are
      // both shown by number, not by name.
      const size_t first = ace() ? 1 : 0;
      out = t("skill", {{"id", num(integer(first))},
                        {"action", t(integer(first + 1) == 1 ? "forget" : "learn")},
                        {"skillId", num(integer(first + 2, 1))}});
      break;
    }
    case 319: {
      const int64_t slot = integer(1);
      const int64_t id = integer(2);
      // Id 0 means the slot is emptied. Slot 0 holds weapons and the other slots armor, so the
      // slot decides in which list the id is looked up.
      std::string equipment = id == 0 ? t("none") : bracket(slot == 0 ? weaponName(id) : armorName(id));
      out = t("equipment",
              {{"actor", bracket(actorName(integer(0)))},
               {"slot", pick(slot, {"slotWeapon", "slotShield", "slotHead", "slotBody", "slotAccessory"},
                             "slotOther")},
               {"equipment", equipment}});
      break;
    }
    case 320:
      out = t("actorName", {{"id", num(integer(0, 1))}, {"name", text(1)}});
      break;
    case 321:
      out = t("actorClass",
              {{"actor", bracket(actorName(integer(0)))}, {"class", bracket(className(integer(1)))}});
      break;
    case 322:
      // XP's third name is the battler; VX and VX Ace show a face.
      out = t(xp() ? "actorGraphicXp" : "actorGraphic",
              {{"id", num(integer(0))}, {"char", text(1)}, {"face", text(3)}});
      break;
    case 331:
    case 332: {
      // Enemy commands need only one parameter for the target in each engine, so the change starts
      // at 1 and the knockout flag is at 4.
      const std::string who = enemyTarget(integer(0));
      out = t("actorChange", {{"actor", who},
                              {"stat", t(c_.code == 331 ? "hp"
                                         : xp()         ? "sp"
                                                        : "mp")},
                              {"change", change(1)}});
      if (c_.code == 331 && flag(4)) out += t("allowKnockout");
      break;
    }
    case 333:
      out = t("stateChange", {{"target", enemyTarget(integer(0))},
                              {"op", integer(1) == 0 ? "+" : "-"},
                              {"state", bracket(stateName(integer(2)))}});
      break;
    case 334:
      out = t("recoverAll", {{"target", enemyTarget(integer(0))}});
      break;
    case 335:
      out = t("enemyAppear", {{"enemy", enemyTarget(integer(0))}});
      break;
    case 336:
      out = t("enemyTransform",
              {{"enemy", enemyTarget(integer(0))}, {"newEnemy", bracket(enemyName(integer(1)))}});
      break;
    case 337:
      // XP can aim at either side, so kind and index come before the animation at 2. The others
      // aim at enemies only, and the animation moves up to 1.
      if (xp())
        out = t("battleAnimation", {{"animation", bracket(animationName(integer(2)))},
                                    {"target", battler(integer(0), integer(1))}});
      else
        out = t("battleAnimation",
                {{"animation", bracket(animationName(integer(1)))}, {"target", enemyTarget(integer(0))}});
      break;
    case 338: {
      const std::string who = battler(integer(0), integer(1));
      out = t("damage", {{"target", who}, {"amount", operand(integer(2) != 0, integer(3))}});
      break;
    }
    case 339: {
      const std::string who = battler(integer(0), integer(1));
      std::string action;
      // VX Ace stores the skill directly at 2. The others store a kind there: 0 makes parameter 3
      // a basic action (1 is guard), any other value makes it a skill id.
      if (ace()) {
        action = bracket(skillName(integer(2)));
      } else if (integer(2) == 0) {
        action =
            pick(integer(3), {"actionAttack", "actionGuard", "actionEscape", "actionNothing"}, "actionOther");
      } else {
        action = bracket(skillName(integer(3)));
      }
      out = t("forceAction", {{"subject", who}, {"action", action}});
      break;
    }
    case 340:
      out = t("abortBattle");
      break;
    case 351:
      out = t("openMenu");
      break;
    case 352:
      out = t("openSave");
      break;
    case 353:
      out = t("gameOver");
      break;
    case 354:
      out = t("returnToTitle");
      break;
    case 411:
      out = t("otherwise");
      break;
    case 412:
      out = t("endBranch");
      break;
    case 413:
      out = t("repeatAbove");
      break;
    case 505:
    case 509: {
      // A step row without parameters has nothing to show and gives an empty line. A stored null
      // passes this test and ends in the same empty line through the break below.
      if (!has(0)) return std::string();
      const Json* step = object(0);
      if (!step) break;
      // The caller's own wording for a move step is used when one is supplied. Otherwise the step
      // is named by its code, with "0" when it has none.
      if (texts_.moveCommand) {
        out = texts_.moveCommand(*step);
      } else {
        auto code = step->find("code");
        out = t("routeStep", {{"code", code != step->end() ? numberText(*code) : "0"}});
      }
      break;
    }
    case 601:
      out = t("ifWin");
      break;
    case 602:
      out = t("ifEscape");
      break;
    case 603:
      out = t("ifLose");
      break;
    case 604:
      out = t("endBattleBranch");
      break;
    default:
      // A code without a case above: the caller shows the parameters instead.
      return std::nullopt;
  }
  // The one place where the readers' flag takes effect for all cases that break out of the switch.
  // Words built from fallback values are thrown away here, so they never pass for what the command
  // holds.
  if (bad_) return std::nullopt;
  return out;
}

}  // namespace

std::string compactParameters(const Json& parameters, size_t maxChars) {
  // Replacing invalid UTF-8 keeps dump() from throwing and leaves a text whose characters can be
  // counted by their lead bytes.
  const std::string text = parameters.dump(-1, ' ', false, Json::error_handler_t::replace);
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Count lead bytes only: continuation bytes are 10xxxxxx.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Cuts just before the character that would be one too many, so a multi-byte character is
      // never split. "[1]" with a limit of 3 is returned whole; with a limit of 2 it becomes "[1".
      if (chars == maxChars) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

std::string secondsText(int64_t frames) {
  // Tenths of a second, halves rounded up: floor((frames + 3) / 6).
  frames = std::clamp<int64_t>(frames, INT64_MIN / 2, INT64_MAX / 2);
  // At 60 frames a second a tenth is 6 frames, and adding 3 does the rounding: 15 frames give 18 /
  // 6 = 3, "0.3". The clamp above keeps this sum and the negations below from overflowing.
  int64_t tenths = frames + 3;
  // Integer division cuts toward zero, so negative values need their own way to the floor: -10
  // frames give -7, then -((7 + 5) / 6) = -2, "-0.2".
  tenths = tenths >= 0 ? tenths / 6 : -((-tenths + 5) / 6);
  // The sign is written apart from the digits, since -2 / 10 is 0 and would lose it.
  std::string out = tenths < 0 ? "-" : "";
  const int64_t magnitude = tenths < 0 ? -tenths : tenths;
  out += std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
  return out;
}

std::string commandSummary(const EventCommand& command, const CommandContext& context,
                           const SummaryTexts& texts) {
  Summary summary(command, context, texts);
  // An empty string counts as words and is returned as it is; only none leads to the JSON below.
  if (std::optional<std::string> words = summary.run()) return *words;
  // An empty list would show as bare brackets, so it gives an empty line, as do parameters that
  // are no array.
  if (!command.parameters.is_array() || command.parameters.empty()) return {};
  return compactParameters(command.parameters);
}

}  // namespace tavrel::rpg
