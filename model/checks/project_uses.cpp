/*
 * Gathers what a project's data refers to: database ids, asset names, map positions, self
 * switches, and the switch and variable numbers found in script and message text. collectUses can
 * start from the uses held in map digests, then runs a Collector over the maps, common events,
 * troops, database lists, system data and scripts, all of it appending to one ProjectUses. The
 * small field readers turn a missing or mistyped value into a fallback, so the walk can read
 * nested data without testing its shape at each step. Maps that have a digest are passed over by
 * the walk itself, both in the Collector and in forEachCommandList, which hands the command lists
 * to a visitor instead of recording uses.
 */
#include "model/checks/project_uses.h"

#include "model/checks/map_digest.h"

#include <algorithm>
#include <cstdio>

#include "rpg/move_route.h"
#include "yaml/plain.h"

namespace tavrel::model::checks {

using rpg::Engine;

// Gives the fallback when the value is no object, lacks the key, or holds something other than an
// integer there: the text "3" and the number 3.5 both count as absent.
int64_t intField(const Json& object, std::string_view key, int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned())
    return static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX));
  return fallback;
}

// A missing key, a value of another type and an empty text look the same to the caller. That suits
// asset names, where an empty one means that no file is named.
std::string stringField(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a real boolean true counts. The number 1 or the text "true" reads as false, so a page
// condition flagged that way is treated as switched off.
bool boolField(const Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The views point at string literals, so they can be kept for as long as the program runs. The
// switch has no default, which lets a compiler warn when an asset type is added without a folder.
std::string_view assetFolder(AssetType type) {
  switch (type) {
    case AssetType::Character:
      return "Graphics/Characters";
    case AssetType::Face:
      return "Graphics/Faces";
    case AssetType::Battler:
      return "Graphics/Battlers";
    case AssetType::Animation:
      return "Graphics/Animations";
    case AssetType::Icon:
      return "Graphics/Icons";
    case AssetType::Picture:
      return "Graphics/Pictures";
    case AssetType::Tileset:
      return "Graphics/Tilesets";
    case AssetType::Autotile:
      return "Graphics/Autotiles";
    case AssetType::Parallax:
      return "Graphics/Parallaxes";
    case AssetType::Panorama:
      return "Graphics/Panoramas";
    case AssetType::Fog:
      return "Graphics/Fogs";
    case AssetType::Battleback:
      return "Graphics/Battlebacks";
    case AssetType::Battleback1:
      return "Graphics/Battlebacks1";
    case AssetType::Battleback2:
      return "Graphics/Battlebacks2";
    case AssetType::Windowskin:
      return "Graphics/Windowskins";
    case AssetType::Title:
      return "Graphics/Titles";
    case AssetType::Title1:
      return "Graphics/Titles1";
    case AssetType::Title2:
      return "Graphics/Titles2";
    case AssetType::Gameover:
      return "Graphics/Gameovers";
    case AssetType::Transition:
      return "Graphics/Transitions";
    case AssetType::SystemGraphic:
      return "Graphics/System";
    case AssetType::Bgm:
      return "Audio/BGM";
    case AssetType::Bgs:
      return "Audio/BGS";
    case AssetType::Me:
      return "Audio/ME";
    case AssetType::Se:
      return "Audio/SE";
  }
  return {};
}

// Splits a name at either kind of slash: the parts before the last extend the type's folder and
// the last becomes the base. For a Character named "Sub/Hero" the folder is
// "Graphics/Characters/Sub" and the base "Hero". A name that does not lead to a file below the
// type's folder gives nullopt, and what has been built of the place is dropped.
std::optional<AssetPlace> assetLocation(AssetType type, std::string_view name) {
  AssetPlace place{std::string(assetFolder(type)), {}};
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("/\\", start);
    // After a trailing slash `start` equals the length of the name, which substr accepts; the part
    // is then empty and the name is refused just below. "Sub/" takes this way out.
    const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
    // Tested part by part, before the part joins the folder. An empty part comes from a doubled or
    // trailing slash, ".." would climb out of the asset folder, and a colon in second place is how
    // a Windows drive such as "C:" begins.
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos ||
        (part.size() >= 2 && part[1] == ':'))
      return std::nullopt;
    if (end == std::string_view::npos) {
      place.base = std::string(part);
      return place;
    }
    place.folder += '/';
    place.folder += part;
    start = end + 1;
  }
}

bool isAudio(AssetType type) {
  return type == AssetType::Bgm || type == AssetType::Bgs || type == AssetType::Me || type == AssetType::Se;
}

// Eight types are common to the engines and the rest depend on which one it is. XP adds ten of its
// own for 18 in all; VX adds three for 11; VX Ace takes those three and five more for 16.
std::vector<AssetType> assetTypes(Engine engine) {
  using A = AssetType;
  std::vector<A> types = {A::Character, A::Battler, A::Animation, A::Picture, A::Bgm, A::Bgs, A::Me, A::Se};
  if (engine == Engine::Xp) {
    for (A a : {A::Icon, A::Tileset, A::Autotile, A::Panorama, A::Fog, A::Battleback, A::Windowskin, A::Title,
                A::Gameover, A::Transition})
      types.push_back(a);
  } else {
    for (A a : {A::Face, A::Parallax, A::SystemGraphic}) types.push_back(a);
    if (engine == Engine::VxAce)
      for (A a : {A::Tileset, A::Battleback1, A::Battleback2, A::Title1, A::Title2}) types.push_back(a);
  }
  return types;
}

// Picks the map files out of the YAML listing, ordered by id and then by path. It goes by names
// alone, so a returned path may have no parsed value and callers must test what file() gives.
// "Map001.yaml" and "Map0001.yaml" both have id 1, and both are kept.
std::vector<std::pair<int64_t, std::string>> mapFilesOf(const ProjectSnapshot& snapshot) {
  std::vector<std::pair<int64_t, std::string>> maps;
  for (const std::string& name : snapshot.yamlFiles) {
    // "MapNNN.yaml" with at least three digits; ids beyond nine digits are no
    // map the engines can name.
    if (name.size() < 11 || name.compare(0, 3, "Map") != 0 || name.compare(name.size() - 5, 5, ".yaml") != 0)
      continue;
    // The 8 taken off is "Map" (3) plus ".yaml" (5). "MapInfos.yaml" is long enough to come this
    // far, but leaves "Infos" and fails the digit test.
    const std::string digits = name.substr(3, name.size() - 8);
    if (digits.size() < 3 || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    // With three to nine digits, stoll can neither meet text it cannot read nor overflow.
    maps.emplace_back(std::stoll(digits), "YAML/" + name);
  }
  std::sort(maps.begin(), maps.end());
  return maps;
}

namespace {

// Stands in for whatever is missing. member and item return it by reference, so it has to live as
// long as the program and not be a local of theirs.
const Json kNull;

// Returns a reference into the object, not a copy, so the result is valid only while that object
// lives; do not pass a temporary. A null object gives null again, so calls can be nested along a
// path whose first step may already be missing.
const Json& member(const Json& object, std::string_view key) {
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// The bounds test must come first: indexing a const JSON array past its end is undefined and does
// not yield null.
const Json& item(const Json& list, size_t index) {
  return list.is_array() && index < list.size() ? list[index] : kNull;
}

// Reads a command parameter by position, with 0 for one that is missing or no integer. As an id, 0
// is dropped by ref; as a selector it picks the branch for 0, so a cut-short parameter list reads
// as the direct form of a command.
int64_t intAt(const Json& list, size_t index) {
  const Json& v = item(list, index);
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX));
  return 0;
}

// The text counterpart of intAt: a parameter that is missing or no text gives an empty string,
// which asset ignores and the scanners find nothing in.
std::string stringAt(const Json& list, size_t index) {
  const Json& v = item(list, index);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Scans Ruby text for $game_switches[N] and $game_variables[N] (and, in VX
// Ace's script calls, the interpreter's s[N] and v[N]).
void scanScript(std::string_view text, bool shortForms, ProjectUses& uses) {
  // The needle ends in "[", and what follows must be one to nine digits and then "]" at once.
  // "$game_switches[12]" records 12, while "[id]", "[ 12 ]" and a ten-digit number record nothing.
  // The digit limit also keeps `n` far from overflowing.
  auto scan = [&](std::string_view needle, std::vector<int64_t>& into) {
    size_t pos = 0;
    while ((pos = text.find(needle, pos)) != std::string_view::npos) {
      // The two-character needles "s[" and "v[" also turn up at the end of longer names, so the
      // character before them decides. Without this test "items[3]" would count as switch 3, and
      // "$game_variables[5]" as switch 5 as well as variable 5. The cast is needed because isalnum
      // is undefined for negative char values.
      if (needle.size() == 2 && pos > 0) {
        const char before = text[pos - 1];
        if (std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '$' ||
            before == '@' || before == '.') {
          pos += needle.size();
          continue;
        }
      }
      size_t i = pos + needle.size();
      int64_t n = 0;
      size_t digits = 0;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9) {
        n = n * 10 + (text[i] - '0');
        ++i;
        ++digits;
      }
      if (digits > 0 && i < text.size() && text[i] == ']') into.push_back(n);
      // Goes on from where the digits stopped and not after a closing bracket, so a nested index
      // is still found: in "$game_variables[$game_variables[3]]" the outer match has no digits and
      // the inner one records 3.
      pos = i;
    }
  };
  scan("$game_switches[", uses.scriptSwitches);
  scan("$game_variables[", uses.scriptVariables);
  // Names as short as s and v could be locals of any kind in ordinary Ruby, so they are looked for
  // only where the caller says the text runs inside the interpreter.
  if (shortForms) {
    scan("s[", uses.scriptSwitches);
    scan("v[", uses.scriptVariables);
  }
}

// Message texts show variables through \V[N] (\v[N] too): a use of N.
void scanMessage(std::string_view text, ProjectUses& uses) {
  // Steps from one backslash to the next, so a code nested in another is found as well:
  // "\N[\V[3]]" records variable 3. The numbers join those from scripts and, like them, carry no
  // place.
  for (size_t pos = text.find('\\'); pos != std::string_view::npos; pos = text.find('\\', pos + 1)) {
    // The length test comes first in the condition because the two characters after the backslash
    // are read straight away.
    if (pos + 2 >= text.size() || (text[pos + 1] != 'V' && text[pos + 1] != 'v') || text[pos + 2] != '[')
      continue;
    size_t i = pos + 3;
    int64_t n = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9) {
      n = n * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits > 0 && i < text.size() && text[i] == ']') uses.scriptVariables.push_back(n);
  }
}

// Walks one snapshot and appends what it finds to one ProjectUses. The walkers for maps, common
// events, troops, database, system and scripts build a Location and pass values down, through
// page, commandList and command where there are event commands, until ref, asset, range or a
// scanner records them. It keeps only references to the snapshot and the uses, so both must
// outlive it, and it holds no state between walks: their order decides only the order of the
// records.
class Collector {
 public:
  Collector(const ProjectSnapshot& snapshot, ProjectUses& uses)
      : snap_(snapshot), engine_(snapshot.engine), uses_(uses) {}

  // 0 names none; below 0 the database fields mean something of their own
  // (-1: the attacker's normal attack animation).
  void ref(RefKind kind, int64_t id, const Location& at) {
    // Negative ids are kept for switches and variables alone, so the checks still get to see them;
    // for the other kinds a negative id is dropped like 0.
    if (id == 0 || (id < 0 && kind != RefKind::Switch && kind != RefKind::Variable)) return;
    uses_.refs.push_back({kind, id, at});
  }
  void asset(AssetType type, const std::string& name, const Location& at) {
    // Dropping empty names here lets the callers pass a field along without first asking whether
    // it was set.
    if (!name.empty()) uses_.assets.push_back({type, name, at});
  }
  // Sounds are objects with a "name" field. A null in place of the object gives an empty name, and
  // so no use.
  void audio(AssetType type, const Json& file, const Location& at) {
    asset(type, stringField(file, "name"), at);
  }
  // The place is taken by value, so the caller's own stays without the key and can serve for the
  // next field.
  Location keyed(Location at, std::string key) {
    at.key = std::move(key);
    return at;
  }

  // Turns a list of event commands into uses, each placed at its line within the page or common
  // event. An entry that is no object is skipped but still counted, so the line stays the position
  // in the list plus one.
  void commandList(const Location& base, const Json& list) {
    if (!list.is_array()) return;
    for (size_t i = 0; i < list.size(); ++i) {
      Location at = base;
      at.line = static_cast<int64_t>(i) + 1;
      const Json& command = list[i];
      if (!command.is_object()) continue;
      // Commands come with short keys ("c", "p") or long ones ("code", "parameters"). The two are
      // looked up independently, so a command that mixes the styles is still read. A pointer is
      // used so that it can be turned to the second key; it points into the command or at kNull.
      const Json* params = &member(command, "p");
      if (params->is_null()) params = &member(command, "parameters");
      const int64_t code = command.contains("c") ? intField(command, "c") : intField(command, "code");
      this->command(code, *params, at);
    }
  }

  // Reads the steps of a move route, whether from a map event's page or from a command that sets
  // one. The uses take the place of the route as a whole, without a number for the step.
  void moveRoute(const Json& route, const Location& at) {
    const Json& list = member(route, "list");
    if (!list.is_array()) return;
    for (const Json& step : list) {
      const int64_t code = intField(step, "code");
      const Json& p = member(step, "parameters");
      switch (code) {
        case 27:
        case 28:
          ref(RefKind::Switch, intAt(p, 0), at);
          break;
        case 41:
          asset(AssetType::Character, stringAt(p, 0), at);
          break;
        case 44:
          audio(AssetType::Se, item(p, 0), at);
          break;
        case 45:
          // A move route's script is scanned for the long forms alone, since s[N] and v[N] are
          // forms of the interpreter's script calls.
          scanScript(stringAt(p, 0), false, uses_);
          break;
        default:
          break;
      }
    }
  }

  // Records what one command names, by its code. Parameters are read by position, and both the
  // codes and the positions differ between the engines, so many cases test the engine first. A
  // code without a case names nothing that is tracked here.
  void command(int64_t code, const Json& p, const Location& at) {
    const bool xp = engine_ == Engine::Xp, ace = engine_ == Engine::VxAce;
    switch (code) {
      case 101:
        // The first parameter is a face file outside XP but the message text itself in XP. Mixing
        // them up would report a line of dialogue as a missing picture.
        if (!xp) asset(AssetType::Face, stringAt(p, 0), at);
        if (xp) scanMessage(stringAt(p, 0), uses_);
        break;
      case 401:
      case 405:
        scanMessage(stringAt(p, 0), uses_);
        break;
      case 102:
        // The choices are a list of texts, and each may show a variable: ["Yes", "Pay \V[4]"]
        // records variable 4.
        if (item(p, 0).is_array())
          for (const Json& choice : item(p, 0))
            if (choice.is_string()) scanMessage(choice.get<std::string>(), uses_);
        break;
      case 103:
        ref(RefKind::Variable, intAt(p, 0), at);
        break;
      case 104:
        if (ace) ref(RefKind::Variable, intAt(p, 0), at);
        break;
      case 105:
        if (xp) ref(RefKind::Variable, intAt(p, 0), at);
        break;
      case 111:
        branch(p, at);
        break;
      case 117:
        ref(RefKind::CommonEvent, intAt(p, 0), at);
        break;
      case 121:
        // Both ends of the span are given even for a single switch, so switch 5 alone comes as 5
        // and 5.
        range(RefKind::Switch, intAt(p, 0), intAt(p, 1), at);
        break;
      case 122:
        controlVariables(p, at);
        break;
      case 123:
        uses_.selfSwitches.push_back({stringAt(p, 0), at});
        break;
      case 125:
        // A selector of 1 says that the next parameter is a variable id; otherwise it is a plain
        // number and must not be recorded. [0, 1, 7] is a use of variable 7, [0, 0, 7] of none.
        // Many cases below test the same pair at other positions.
        if (intAt(p, 1) == 1) ref(RefKind::Variable, intAt(p, 2), at);
        break;
      case 126:
      case 127:
      case 128:
        // The three codes share one layout and differ only in the kind of thing named, with the
        // selector and its value in parameters 2 and 3.
        ref(code == 126 ? RefKind::Item : code == 127 ? RefKind::Weapon : RefKind::Armor, intAt(p, 0), at);
        if (intAt(p, 2) == 1) ref(RefKind::Variable, intAt(p, 3), at);
        break;
      case 129:
        ref(RefKind::Actor, intAt(p, 0), at);
        break;
      case 131:
        if (xp) asset(AssetType::Windowskin, stringAt(p, 0), at);
        break;
      case 132:
        audio(AssetType::Bgm, item(p, 0), at);
        break;
      case 133:
        audio(AssetType::Me, item(p, 0), at);
        break;
      case 140:
        if (!xp) audio(AssetType::Bgm, item(p, 1), at);
        break;
      case 201:
        // With selector 0 the map, x and y stand there directly, so [0, 5, 10, 8] is both a use of
        // map 5 and the position (10, 8) on it. Otherwise the same three slots hold variable ids,
        // and the target cannot be known from the data.
        if (intAt(p, 0) == 0) {
          ref(RefKind::Map, intAt(p, 1), at);
          uses_.positions.push_back({intAt(p, 1), intAt(p, 2), intAt(p, 3), at});
        } else {
          variables(p, {1, 2, 3}, at);
        }
        break;
      case 202:
        // XP's form carries no map, so only its variable form names anything. In the others
        // parameter 2 is the map, which moves x and y one slot further along.
        if (xp) {
          if (intAt(p, 1) == 1) variables(p, {2, 3}, at);
        } else if (intAt(p, 1) == 0) {
          ref(RefKind::Map, intAt(p, 2), at);
          if (intAt(p, 2) > 0) uses_.positions.push_back({intAt(p, 2), intAt(p, 3), intAt(p, 4), at});
        } else {
          variables(p, {2, 3, 4}, at);
        }
        break;
      case 203:
        if (!xp && intAt(p, 1) == 1) variables(p, {2, 3}, at);
        break;
      case 204:
        if (xp) {
          const int64_t kind = intAt(p, 0);
          // Any kind other than 0 and 1 is taken as a battleback.
          const AssetType type = kind == 0   ? AssetType::Panorama
                                 : kind == 1 ? AssetType::Fog
                                             : AssetType::Battleback;
          asset(type, stringAt(p, 1), at);
        }
        break;
      case 205:
        // Move routes are under code 205 outside XP and under 209 in XP, and the animation command
        // likewise under 212 and 207. The engine test keeps a code from being read with the other
        // engine's layout.
        if (!xp) moveRoute(item(p, 1), at);
        break;
      case 209:
        if (xp) moveRoute(item(p, 1), at);
        break;
      case 207:
        if (xp) ref(RefKind::Animation, intAt(p, 1), at);
        break;
      case 212:
        if (!xp) ref(RefKind::Animation, intAt(p, 1), at);
        break;
      case 222:
        if (xp) asset(AssetType::Transition, stringAt(p, 0), at);
        break;
      case 231:
        asset(AssetType::Picture, stringAt(p, 1), at);
        // When parameter 3 is 1, the picture's coordinates are given by the variables in slots 4
        // and 5.
        if (intAt(p, 3) == 1) variables(p, {4, 5}, at);
        break;
      // Move Picture names no file the engines load: XP has no name, VX keeps
      // the duration there and VX Ace a name it never reads.
      case 232:
        if (intAt(p, 3) == 1) variables(p, {4, 5}, at);
        break;
      case 241:
        audio(AssetType::Bgm, item(p, 0), at);
        break;
      case 245:
        audio(AssetType::Bgs, item(p, 0), at);
        break;
      case 249:
        audio(AssetType::Me, item(p, 0), at);
        break;
      case 250:
        audio(AssetType::Se, item(p, 0), at);
        break;
      case 282:
        if (ace) ref(RefKind::Tileset, intAt(p, 0), at);
        break;
      case 283:
        if (ace) {
          asset(AssetType::Battleback1, stringAt(p, 0), at);
          asset(AssetType::Battleback2, stringAt(p, 1), at);
        }
        break;
      case 284:
        if (ace) asset(AssetType::Parallax, stringAt(p, 0), at);
        break;
      case 285:
        if (!xp) {
          ref(RefKind::Variable, intAt(p, 0), at);
          if (intAt(p, 2) == 1) variables(p, {3, 4}, at);
        }
        break;
      case 301:
        // XP has the troop id in the first slot. The others have a selector there: 0 for a troop
        // id, 1 for a variable that holds it, and for anything else no use is recorded.
        if (xp)
          ref(RefKind::Troop, intAt(p, 0), at);
        else if (intAt(p, 0) == 0)
          ref(RefKind::Troop, intAt(p, 1), at);
        else if (intAt(p, 0) == 1)
          ref(RefKind::Variable, intAt(p, 1), at);
        break;
      case 302:
      case 605: {
        const int64_t kind = intAt(p, 0);
        // Both codes use one layout, so the goods are recorded alike under either. A kind other
        // than 0 or 1 counts as armor.
        ref(kind == 0 ? RefKind::Item : kind == 1 ? RefKind::Weapon : RefKind::Armor, intAt(p, 1), at);
        break;
      }
      case 303:
        ref(RefKind::Actor, intAt(p, 0), at);
        break;
      case 311:
      case 312:
      case 313:
      case 314:
      case 315:
      case 316:
      case 317:
      case 318:
        actorCommand(code, p, at);
        break;
      case 319: {
        ref(RefKind::Actor, intAt(p, 0), at);
        // Parameter 1 tells which list the id belongs to: 0 for weapons, anything else for armors.
        ref(intAt(p, 1) == 0 ? RefKind::Weapon : RefKind::Armor, intAt(p, 2), at);
        break;
      }
      case 320:
      case 324:
      case 325:
        ref(RefKind::Actor, intAt(p, 0), at);
        break;
      case 321:
        ref(RefKind::Actor, intAt(p, 0), at);
        ref(RefKind::Class, intAt(p, 1), at);
        break;
      case 322:
        ref(RefKind::Actor, intAt(p, 0), at);
        asset(AssetType::Character, stringAt(p, 1), at);
        // The second picture of the command is a battler in XP and a face in the others, which lie
        // in different folders.
        asset(xp ? AssetType::Battler : AssetType::Face, stringAt(p, 3), at);
        break;
      case 323:
        if (!xp) asset(AssetType::Character, stringAt(p, 1), at);
        break;
      case 331:
      case 332:
        if (intAt(p, 2) == 1) ref(RefKind::Variable, intAt(p, 3), at);
        break;
      case 333:
        ref(RefKind::State, intAt(p, 2), at);
        break;
      case 336:
        ref(RefKind::Enemy, intAt(p, 1), at);
        break;
      case 337:
        // XP has the animation id one slot later than VX and VX Ace.
        ref(RefKind::Animation, intAt(p, xp ? 2 : 1), at);
        break;
      case 339:
        // VX Ace has the skill id directly in parameter 2. In the others that slot is a selector,
        // and only 1 makes parameter 3 a skill.
        if (ace)
          ref(RefKind::Skill, intAt(p, 2), at);
        else if (intAt(p, 2) == 1)
          ref(RefKind::Skill, intAt(p, 3), at);
        break;
      case 355:
      case 655:
        // Each line of a script call is a command of its own and is scanned by itself. VX Ace's
        // lines are searched for the short forms as well.
        scanScript(stringAt(p, 0), ace, uses_);
        break;
      default:
        break;
    }
  }

  // For commands that take several values from variables. A slot that is missing reads as 0, which
  // ref drops.
  void variables(const Json& p, std::initializer_list<size_t> indices, const Location& at) {
    for (size_t i : indices) ref(RefKind::Variable, intAt(p, i), at);
  }

  // Kept as one use however wide: the checks read its ends and mark what it
  // covers without going through it id by id.
  void range(RefKind kind, int64_t from, int64_t to, const Location& at) {
    // Ends given in the wrong order are swapped, so 7 to 3 is kept as 3 to 7.
    if (to < from) std::swap(from, to);
    // Id 0 names none, so a span that starts there starts at 1: 0 to 4 becomes 1 to 4. The span 0
    // to 0 becomes 1 to 0, which the next test drops as empty.
    if (from == 0) from = 1;
    if (to < from) return;
    uses_.refs.push_back({kind, from, at, to});
  }

  // Records what a conditional branch tests. The first parameter selects the kind of condition and
  // decides what the later ones mean; conditions that name nothing tracked here fall through to
  // the default.
  void branch(const Json& p, const Location& at) {
    const bool ace = engine_ == Engine::VxAce;
    switch (intAt(p, 0)) {
      case 0:
        ref(RefKind::Switch, intAt(p, 1), at);
        break;
      case 1:
        ref(RefKind::Variable, intAt(p, 1), at);
        // Parameter 2 tells whether the variable is compared with a constant (0) or with another
        // variable, whose id is then in parameter 3.
        if (intAt(p, 2) != 0) ref(RefKind::Variable, intAt(p, 3), at);
        break;
      case 2:
        uses_.selfSwitches.push_back({stringAt(p, 1), at});
        break;
      case 4: {
        ref(RefKind::Actor, intAt(p, 1), at);
        // VX Ace has a class test at 2, which moves the later tests one up. Taking 1 off lines
        // them up again: a skill test is 3 in VX Ace and 2 elsewhere, and both give 2 here. The
        // class test itself becomes 1, which none of the tests on `sub` match.
        const int64_t sub = intAt(p, 2) - (ace ? 1 : 0);
        if (ace && intAt(p, 2) == 2) ref(RefKind::Class, intAt(p, 3), at);
        if (sub == 2) ref(RefKind::Skill, intAt(p, 3), at);
        if (sub == 3) ref(RefKind::Weapon, intAt(p, 3), at);
        if (sub == 4) ref(RefKind::Armor, intAt(p, 3), at);
        if (sub == 5) ref(RefKind::State, intAt(p, 3), at);
        break;
      }
      case 5:
        // An enemy condition names something only in its state form, with parameter 2 at 1.
        if (intAt(p, 2) == 1) ref(RefKind::State, intAt(p, 3), at);
        break;
      case 8:
        ref(RefKind::Item, intAt(p, 1), at);
        break;
      case 9:
        ref(RefKind::Weapon, intAt(p, 1), at);
        break;
      case 10:
        ref(RefKind::Armor, intAt(p, 1), at);
        break;
      case 12:
        scanScript(stringAt(p, 1), ace, uses_);
        break;
      default:
        break;
    }
  }

  // Records the variables that are set, as one span, and then what the new value is taken from.
  // The operand number has to be read together with the engine, since 3 and 4 lead to different
  // things in VX Ace and in the older ones.
  void controlVariables(const Json& p, const Location& at) {
    range(RefKind::Variable, intAt(p, 0), intAt(p, 1), at);
    const int64_t operand = intAt(p, 3);
    if (operand == 1) ref(RefKind::Variable, intAt(p, 4), at);
    if (engine_ == Engine::VxAce) {
      if (operand == 3) {
        const int64_t type = intAt(p, 4);
        const RefKind kinds[] = {RefKind::Item, RefKind::Weapon, RefKind::Armor, RefKind::Actor};
        // The bounds test guards the array index; types above 3 name none of these four kinds.
        if (type >= 0 && type <= 3) ref(kinds[type], intAt(p, 5), at);
      }
      // In VX Ace operand 4 carries Ruby text, run by the interpreter, so the short forms count.
      // The older engines have an actor id in the same slot.
      if (operand == 4) scanScript(stringAt(p, 4), true, uses_);
    } else {
      if (operand == 3) ref(RefKind::Item, intAt(p, 4), at);
      if (operand == 4) ref(RefKind::Actor, intAt(p, 4), at);
    }
  }

  // Change HP … Change Skills: VX Ace names the actor directly or by a
  // variable first, which moves every later parameter one along.
  void actorCommand(int64_t code, const Json& p, const Location& at) {
    // How far the parameters are moved along. For code 311 in VX, [3, 0, 1, 9] gives actor 3 and,
    // as slot 2 is 1, variable 9. In VX Ace the same with a fixed actor is [0, 3, 0, 1, 9]: `o` is
    // 1, so slots 3 and 4 are read instead.
    size_t o = 0;
    if (engine_ == Engine::VxAce) {
      if (intAt(p, 0) == 1)
        ref(RefKind::Variable, intAt(p, 1), at);
      else
        ref(RefKind::Actor, intAt(p, 1), at);
      o = 1;
    } else {
      ref(RefKind::Actor, intAt(p, 0), at);
    }
    switch (code) {
      case 311:
      case 312:
      case 315:
      case 316:
        if (intAt(p, o + 2) == 1) ref(RefKind::Variable, intAt(p, o + 3), at);
        break;
      case 313:
        ref(RefKind::State, intAt(p, o + 2), at);
        break;
      case 317:
        // This command has one parameter more before the selector than those above, hence the
        // offsets of 3 and 4.
        if (intAt(p, o + 3) == 1) ref(RefKind::Variable, intAt(p, o + 4), at);
        break;
      case 318:
        ref(RefKind::Skill, intAt(p, o + 2), at);
        break;
      default:
        break;
    }
  }

  // Handles a page of a map event or of a troop. The two have different condition fields, and only
  // a map event's page is read for a graphic and a move route. An id in the conditions counts only
  // when its "_valid" flag is true, so one left behind by a disabled condition is not a use.
  void page(const Json& page, const Location& at, bool troop) {
    const Json& c = member(page, "condition");
    if (troop) {
      if (boolField(c, "switch_valid"))
        ref(RefKind::Switch, intField(c, "switch_id"), keyed(at, "condition"));
      if (boolField(c, "actor_valid")) ref(RefKind::Actor, intField(c, "actor_id"), keyed(at, "condition"));
    } else {
      // The map event's conditions share this one place, so a finding points at the conditions as
      // a whole and not at a single field.
      const Location cat = keyed(at, "condition");
      if (boolField(c, "switch1_valid")) ref(RefKind::Switch, intField(c, "switch1_id"), cat);
      if (boolField(c, "switch2_valid")) ref(RefKind::Switch, intField(c, "switch2_id"), cat);
      if (boolField(c, "variable_valid")) ref(RefKind::Variable, intField(c, "variable_id"), cat);
      if (boolField(c, "self_switch_valid"))
        uses_.selfSwitches.push_back({stringField(c, "self_switch_ch"), cat});
      // Item and actor conditions are read for VX Ace alone.
      if (engine_ == Engine::VxAce) {
        if (boolField(c, "item_valid")) ref(RefKind::Item, intField(c, "item_id"), cat);
        if (boolField(c, "actor_valid")) ref(RefKind::Actor, intField(c, "actor_id"), cat);
      }
      const Json& graphic = member(page, "graphic");
      asset(AssetType::Character, stringField(graphic, "character_name"), keyed(at, "graphic"));
      moveRoute(member(page, "move_route"), keyed(at, "move_route"));
    }
    // Passed without a key: commandList adds a line number to this place instead.
    commandList(at, member(page, "list"));
  }

  // Records what each map names: its music, backgrounds, encounters, and the pages of its events.
  void maps() {
    for (const auto& [id, path] : mapFilesOf(snap_)) {
      const Json* map = snap_.file(path);
      // A map with a digest has already been gone through, and its value here is cut down. Its
      // uses come in by way of collectUses, so walking it again could count them twice.
      if (!map || snap_.digests.count(path)) continue;
      Location at;
      at.kind = Location::Kind::Map;
      at.file = path;
      at.map = id;
      // The map's music is counted only when it is set to play by itself; otherwise the name may
      // still be stored but is not used.
      if (boolField(*map, "autoplay_bgm")) audio(AssetType::Bgm, member(*map, "bgm"), keyed(at, "bgm"));
      if (boolField(*map, "autoplay_bgs")) audio(AssetType::Bgs, member(*map, "bgs"), keyed(at, "bgs"));
      if (engine_ != Engine::Xp)
        asset(AssetType::Parallax, stringField(*map, "parallax_name"), keyed(at, "parallax_name"));
      if (engine_ == Engine::VxAce && boolField(*map, "specify_battleback")) {
        asset(AssetType::Battleback1, stringField(*map, "battleback1_name"), keyed(at, "battleback1_name"));
        asset(AssetType::Battleback2, stringField(*map, "battleback2_name"), keyed(at, "battleback2_name"));
      }
      // An encounter is either an object with a "troop_id" or the bare troop id. Anything else
      // becomes 0, which ref ignores.
      const Json& encounters = member(*map, "encounter_list");
      if (encounters.is_array())
        for (const Json& e : encounters)
          ref(RefKind::Troop,
              e.is_object() ? intField(e, "troop_id") : (e.is_number_integer() ? e.get<int64_t>() : 0),
              keyed(at, "encounter_list"));
      const Json& events = member(*map, "events");
      if (!events.is_object()) continue;
      for (auto it = events.begin(); it != events.end(); ++it) {
        int64_t eventId = 0;
        // Events are keyed by id, which comes as text in the JSON object. Keys that are no integer
        // are skipped; for the others this call also fills in `eventId`.
        if (!yaml::isIntegerKey(it.key(), &eventId)) continue;
        const Json& pages = member(it.value(), "pages");
        if (!pages.is_array()) continue;
        for (size_t p = 0; p < pages.size(); ++p) {
          // Starts as a copy of the map's place, so the file and the map id carry over; only the
          // kind, event and page are set anew.
          Location pageAt = at;
          pageAt.kind = Location::Kind::MapEvent;
          pageAt.event = eventId;
          pageAt.page = static_cast<int64_t>(p) + 1;
          page(pages[p], pageAt, false);
        }
      }
    }
  }

  // The position in the list is the common event's id, so the walk starts at 1. An empty entry
  // needs no test of its own, as the readers give 0 and null for it.
  void commonEvents() {
    const Json* events = snap_.file("YAML/CommonEvents.yaml");
    if (!events || !events->is_array()) return;
    for (size_t i = 1; i < events->size(); ++i) {
      const Json& event = (*events)[i];
      Location at;
      at.kind = Location::Kind::CommonEvent;
      at.file = "YAML/CommonEvents.yaml";
      at.commonEvent = static_cast<int64_t>(i);
      // With trigger 0 the event does not wait on a switch, so a switch id stored there is not a
      // use.
      if (intField(event, "trigger") != 0)
        ref(RefKind::Switch, intField(event, "switch_id"), keyed(at, "switch_id"));
      commandList(at, member(event, "list"));
    }
  }

  // Troop members are recorded as part of the database entry, while pages get a place of their own
  // kind, so a finding in a battle event can name the page.
  void troops() {
    const Json* troops = snap_.file("YAML/Troops.yaml");
    if (!troops || !troops->is_array()) return;
    for (size_t i = 1; i < troops->size(); ++i) {
      const Json& troop = (*troops)[i];
      Location at;
      at.kind = Location::Kind::DatabaseEntry;
      at.file = "YAML/Troops.yaml";
      at.entry = static_cast<int64_t>(i);
      const Json& members = member(troop, "members");
      if (members.is_array())
        for (const Json& m : members) ref(RefKind::Enemy, intField(m, "enemy_id"), keyed(at, "members"));
      const Json& pages = member(troop, "pages");
      if (!pages.is_array()) continue;
      for (size_t p = 0; p < pages.size(); ++p) {
        // Built afresh and not copied, since a page is identified by troop and page number and not
        // by a database entry.
        Location pageAt;
        pageAt.kind = Location::Kind::TroopPage;
        pageAt.file = at.file;
        pageAt.troop = at.entry;
        pageAt.page = static_cast<int64_t>(p) + 1;
        page(pages[p], pageAt, true);
      }
    }
  }

  // Each entry of a database list with its place.
  void entries(std::string_view name, const std::function<void(const Json&, const Location&)>& visit) {
    const std::string path = "YAML/" + std::string(name) + ".yaml";
    const Json* list = snap_.file(path);
    if (!list || !list->is_array()) return;
    // Slot 0 is unused and the index is the entry's id; gaps in the list are skipped without
    // moving the ids after them.
    for (size_t i = 1; i < list->size(); ++i) {
      if (!(*list)[i].is_object()) continue;
      Location at;
      at.kind = Location::Kind::DatabaseEntry;
      at.file = path;
      at.entry = static_cast<int64_t>(i);
      visit((*list)[i], at);
    }
  }

  // One key serves both to read the field and to mark the place, so the two cannot drift apart.
  void idField(RefKind kind, const Json& entry, std::string_view key, const Location& at) {
    ref(kind, intField(entry, key), keyed(at, std::string(key)));
  }
  void nameField(AssetType type, const Json& entry, std::string_view key, const Location& at) {
    asset(type, stringField(entry, key), keyed(at, std::string(key)));
  }

  // VX Ace's features and effects name states, skills and common events.
  void traits(const Json& entry, const Location& at) {
    // The same code means different things in the two lists: 44 names a skill among the features
    // but a common event among the effects. Each list is therefore tested by itself. An entry that
    // lacks one of them simply adds nothing from it.
    const Json& features = member(entry, "features");
    if (features.is_array())
      for (const Json& f : features) {
        const int64_t code = intField(f, "code"), id = intField(f, "data_id");
        if (code == 13 || code == 14 || code == 32) ref(RefKind::State, id, keyed(at, "features"));
        if (code == 35 || code == 43 || code == 44) ref(RefKind::Skill, id, keyed(at, "features"));
      }
    const Json& effects = member(entry, "effects");
    if (effects.is_array())
      for (const Json& e : effects) {
        const int64_t code = intField(e, "code"), id = intField(e, "data_id");
        if (code == 21 || code == 22) ref(RefKind::State, id, keyed(at, "effects"));
        if (code == 43) ref(RefKind::Skill, id, keyed(at, "effects"));
        if (code == 44) ref(RefKind::CommonEvent, id, keyed(at, "effects"));
      }
  }

  // Goes through the database lists and records the ids and file names in each entry. The field
  // names differ between the engines, so each visitor picks its fields by engine. The visitors
  // capture local variables by reference, which holds because entries calls them before it
  // returns.
  void database() {
    const bool xp = engine_ == Engine::Xp, ace = engine_ == Engine::VxAce;
    entries("Actors", [&](const Json& e, const Location& at) {
      idField(RefKind::Class, e, "class_id", at);
      nameField(AssetType::Character, e, "character_name", at);
      if (xp) {
        nameField(AssetType::Battler, e, "battler_name", at);
      } else {
        nameField(AssetType::Face, e, "face_name", at);
      }
      if (ace) {
        const Json& equips = member(e, "equips");
        // Slot 1 holds a weapon for a dual wielder: only the others are sure.
        if (equips.is_array())
          for (size_t slot = 0; slot < equips.size(); ++slot) {
            if (slot == 1) continue;
            ref(slot == 0 ? RefKind::Weapon : RefKind::Armor, intAt(equips, slot), keyed(at, "equips"));
          }
        traits(e, at);
      } else {
        idField(RefKind::Weapon, e, "weapon_id", at);
        // With this style set in VX, "armor1_id" holds a second weapon, so it is left out and not
        // recorded as an armor. VX Ace's slot 1 is passed over above for the same reason.
        const bool twoSwords = !xp && boolField(e, "two_swords_style");
        for (const char* key : {"armor1_id", "armor2_id", "armor3_id", "armor4_id"})
          if (!(twoSwords && std::string_view(key) == "armor1_id")) idField(RefKind::Armor, e, key, at);
      }
    });
    entries("Classes", [&](const Json& e, const Location& at) {
      const Json& learnings = member(e, "learnings");
      if (learnings.is_array())
        for (const Json& l : learnings) ref(RefKind::Skill, intField(l, "skill_id"), keyed(at, "learnings"));
      if (ace) traits(e, at);
    });
    // Skills and items share these fields, so one visitor serves both lists.
    auto usable = [&](const Json& e, const Location& at) {
      if (xp) {
        idField(RefKind::Animation, e, "animation1_id", at);
        idField(RefKind::Animation, e, "animation2_id", at);
        nameField(AssetType::Icon, e, "icon_name", at);
        audio(AssetType::Se, member(e, "menu_se"), keyed(at, "menu_se"));
      } else {
        idField(RefKind::Animation, e, "animation_id", at);
      }
      // VX Ace has no such field to read here; its common events are named by effects, which
      // traits covers.
      if (!ace) idField(RefKind::CommonEvent, e, "common_event_id", at);
      if (ace) traits(e, at);
    };
    entries("Skills", usable);
    entries("Items", usable);
    entries("Weapons", [&](const Json& e, const Location& at) {
      if (xp) {
        idField(RefKind::Animation, e, "animation1_id", at);
        idField(RefKind::Animation, e, "animation2_id", at);
        nameField(AssetType::Icon, e, "icon_name", at);
      } else {
        idField(RefKind::Animation, e, "animation_id", at);
      }
      if (ace) traits(e, at);
    });
    entries("Armors", [&](const Json& e, const Location& at) {
      if (xp) {
        nameField(AssetType::Icon, e, "icon_name", at);
        idField(RefKind::State, e, "auto_state_id", at);
      }
      if (ace) traits(e, at);
    });
    entries("Enemies", [&](const Json& e, const Location& at) {
      nameField(AssetType::Battler, e, "battler_name", at);
      if (xp) {
        idField(RefKind::Animation, e, "animation1_id", at);
        idField(RefKind::Animation, e, "animation2_id", at);
        idField(RefKind::Item, e, "item_id", at);
        idField(RefKind::Weapon, e, "weapon_id", at);
        idField(RefKind::Armor, e, "armor_id", at);
      }
      // In VX Ace every action names a skill. In the others only kind 1 does, and the skill id of
      // another kind is not a use.
      const Json& actions = member(e, "actions");
      if (actions.is_array())
        for (const Json& a : actions)
          if (ace || intField(a, "kind") == 1)
            ref(RefKind::Skill, intField(a, "skill_id"), keyed(at, "actions"));
      // Records one dropped thing. Kinds 1, 2 and 3 are item, weapon and armor, and any other kind
      // drops nothing. VX Ace has one "data_id" for all three, while VX has a field for each, so
      // only the field that fits the kind may be read.
      auto drop = [&](const Json& d, const char* key) {
        const int64_t kind = intField(d, "kind");
        if (ace) {
          if (kind >= 1 && kind <= 3)
            ref(kind == 1   ? RefKind::Item
                : kind == 2 ? RefKind::Weapon
                            : RefKind::Armor,
                intField(d, "data_id"), keyed(at, key));
        } else {
          if (kind == 1) ref(RefKind::Item, intField(d, "item_id"), keyed(at, key));
          if (kind == 2) ref(RefKind::Weapon, intField(d, "weapon_id"), keyed(at, key));
          if (kind == 3) ref(RefKind::Armor, intField(d, "armor_id"), keyed(at, key));
        }
      };
      // VX Ace has a list of drops and VX two fixed fields. XP has neither; its single item,
      // weapon and armor ids are recorded above.
      if (ace) {
        const Json& drops = member(e, "drop_items");
        if (drops.is_array())
          for (const Json& d : drops) drop(d, "drop_items");
        traits(e, at);
      } else if (!xp) {
        drop(member(e, "drop_item1"), "drop_item1");
        drop(member(e, "drop_item2"), "drop_item2");
      }
    });
    entries("States", [&](const Json& e, const Location& at) {
      if (xp) idField(RefKind::Animation, e, "animation_id", at);
      if (ace) traits(e, at);
    });
    // XP's animations draw on one sheet, those of VX and VX Ace on up to two. The sounds in the
    // timings are read alike for all three.
    entries("Animations", [&](const Json& e, const Location& at) {
      if (xp) {
        nameField(AssetType::Animation, e, "animation_name", at);
      } else {
        nameField(AssetType::Animation, e, "animation1_name", at);
        nameField(AssetType::Animation, e, "animation2_name", at);
      }
      const Json& timings = member(e, "timings");
      if (timings.is_array())
        for (const Json& t : timings) audio(AssetType::Se, member(t, "se"), keyed(at, "timings"));
    });
    // Nothing is read here for VX, whose fixed tile sheets are recorded by system instead.
    entries("Tilesets", [&](const Json& e, const Location& at) {
      if (xp) {
        nameField(AssetType::Tileset, e, "tileset_name", at);
        const Json& autotiles = member(e, "autotile_names");
        if (autotiles.is_array())
          for (size_t i = 0; i < autotiles.size(); ++i)
            asset(AssetType::Autotile, stringAt(autotiles, i), keyed(at, "autotile_names"));
        nameField(AssetType::Panorama, e, "panorama_name", at);
        nameField(AssetType::Fog, e, "fog_name", at);
        nameField(AssetType::Battleback, e, "battleback_name", at);
      } else if (ace) {
        const Json& names = member(e, "tileset_names");
        if (names.is_array())
          for (size_t i = 0; i < names.size(); ++i)
            asset(AssetType::Tileset, stringAt(names, i), keyed(at, "tileset_names"));
      }
    });
  }

  // Records what the system data names: title and battle media, system sounds, vehicles, start
  // position and first party. These have no database id, so each place is told apart by its key.
  void system() {
    const Json* system = snap_.file("YAML/System.yaml");
    if (!system || !system->is_object()) return;
    const Json& s = *system;
    Location at;
    at.kind = Location::Kind::System;
    at.file = "YAML/System.yaml";
    const bool xp = engine_ == Engine::Xp;
    // These two read a field and mark its place with one key, for text fields and for sound
    // objects.
    auto name = [&](AssetType type, const char* key) { asset(type, stringField(s, key), keyed(at, key)); };
    auto sound = [&](AssetType type, const char* key) { audio(type, member(s, key), keyed(at, key)); };
    sound(AssetType::Bgm, "title_bgm");
    sound(AssetType::Bgm, "battle_bgm");
    sound(AssetType::Me, "battle_end_me");
    sound(AssetType::Me, "gameover_me");
    if (xp) {
      name(AssetType::Windowskin, "windowskin_name");
      name(AssetType::Title, "title_name");
      name(AssetType::Gameover, "gameover_name");
      name(AssetType::Transition, "battle_transition");
      name(AssetType::Battleback, "battleback_name");
      name(AssetType::Battler, "battler_name");
      for (const char* key :
           {"cursor_se", "decision_se", "cancel_se", "buzzer_se", "equip_se", "shop_se", "save_se", "load_se",
            "battle_start_se", "escape_se", "actor_collapse_se", "enemy_collapse_se"})
        sound(AssetType::Se, key);
    } else {
      // VX and VX Ace hold the system sounds in one list, where XP has a field for each, so these
      // share the key "sounds".
      const Json& sounds = member(s, "sounds");
      if (sounds.is_array())
        for (const Json& se : sounds) audio(AssetType::Se, se, keyed(at, "sounds"));
      for (const char* vehicle : {"boat", "ship", "airship"}) {
        const Json& v = member(s, vehicle);
        const Location vat = keyed(at, vehicle);
        asset(AssetType::Character, stringField(v, "character_name"), vat);
        audio(AssetType::Bgm, member(v, "bgm"), vat);
        const int64_t map = intField(v, "start_map_id");
        // A vehicle without a start map is not placed anywhere, and its coordinates then mean
        // nothing.
        if (map > 0) {
          ref(RefKind::Map, map, vat);
          uses_.positions.push_back({map, intField(v, "start_x"), intField(v, "start_y"), vat});
        }
      }
      if (engine_ == Engine::VxAce) {
        name(AssetType::Title1, "title1_name");
        name(AssetType::Title2, "title2_name");
        name(AssetType::Battleback1, "battleback1_name");
        name(AssetType::Battleback2, "battleback2_name");
        name(AssetType::Battler, "battler_name");
      }
    }
    const int64_t start = intField(s, "start_map_id");
    // Passed on even when it is 0, since ref drops that by itself; the position below has no such
    // filter and needs its own test.
    ref(RefKind::Map, start, keyed(at, "start_map_id"));
    if (start > 0)
      uses_.positions.push_back(
          {start, intField(s, "start_x"), intField(s, "start_y"), keyed(at, "start_map_id")});
    const Json& party = member(s, "party_members");
    if (party.is_array())
      for (size_t i = 0; i < party.size(); ++i)
        ref(RefKind::Actor, intAt(party, i), keyed(at, "party_members"));
    // VX reads its tiles from fixed sheets of Graphics/System.
    if (engine_ == Engine::Vx)
      for (const char* sheet :
           {"TileA1", "TileA2", "TileA3", "TileA4", "TileA5", "TileB", "TileC", "TileD", "TileE"})
        asset(AssetType::SystemGraphic, sheet, keyed(at, "tiles"));
  }

  // Script files are searched for the long forms alone. The file name is not kept, because these
  // uses are plain numbers without a place.
  void scripts() {
    for (const auto& [file, text] : snap_.scriptTexts) scanScript(text, false, uses_);
  }

 private:
  const ProjectSnapshot& snap_;
  Engine engine_;
  ProjectUses& uses_;
};

}  // namespace

namespace {

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from) {
  // The two vectors must be different ones, as inserting a vector's own range into itself is
  // undefined.
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Builds the full set of uses, first those from the digests in path order and then those from the
// walk; duplicates are kept. Without `withDigests` the digested maps are still passed over by the
// walk, so their uses are absent from the result and the caller has to take them from the digests.
// The digest pointers must not be null.
ProjectUses collectUses(const ProjectSnapshot& snapshot, bool withDigests) {
  ProjectUses uses;
  if (withDigests)
    for (const auto& [path, digest] : snapshot.digests) {
      append(uses.refs, digest->uses.refs);
      append(uses.assets, digest->uses.assets);
      append(uses.positions, digest->uses.positions);
      append(uses.selfSwitches, digest->uses.selfSwitches);
      append(uses.scriptSwitches, digest->uses.scriptSwitches);
      append(uses.scriptVariables, digest->uses.scriptVariables);
    }
  Collector collector(snapshot, uses);
  collector.maps();
  collector.commonEvents();
  collector.troops();
  collector.database();
  collector.system();
  collector.scripts();
  return uses;
}

// Calls the visitor for the command list of each map event page, common event and troop page, in
// that order. Digested maps are left out, so their lists have to be reached through the digests.
// The list is a reference into the snapshot and is null when a page has none, so the visitor must
// test that it is an array. The place carries no line, which the visitor can add while it goes
// through the list.
void forEachCommandList(const ProjectSnapshot& snapshot,
                        const std::function<void(const Location& at, const Json& list)>& visit) {
  for (const auto& [id, path] : mapFilesOf(snapshot)) {
    const Json* map = snapshot.file(path);
    if (!map || snapshot.digests.count(path)) continue;
    const Json& events = member(*map, "events");
    if (!events.is_object()) continue;
    for (auto it = events.begin(); it != events.end(); ++it) {
      int64_t eventId = 0;
      // Must succeed before `eventId` is used, as it is this call that sets it.
      if (!yaml::isIntegerKey(it.key(), &eventId)) continue;
      const Json& pages = member(it.value(), "pages");
      if (!pages.is_array()) continue;
      for (size_t p = 0; p < pages.size(); ++p) {
        Location at;
        at.kind = Location::Kind::MapEvent;
        at.file = path;
        at.map = id;
        at.event = eventId;
        at.page = static_cast<int64_t>(p) + 1;
        visit(at, member(pages[p], "list"));
      }
    }
  }
  if (const Json* events = snapshot.file("YAML/CommonEvents.yaml"); events && events->is_array())
    for (size_t i = 1; i < events->size(); ++i) {
      Location at;
      at.kind = Location::Kind::CommonEvent;
      at.file = "YAML/CommonEvents.yaml";
      at.commonEvent = static_cast<int64_t>(i);
      // Called for gaps in the list too, with a null list, so the visitor sees every index from 1
      // on.
      visit(at, member((*events)[i], "list"));
    }
  if (const Json* troops = snapshot.file("YAML/Troops.yaml"); troops && troops->is_array())
    for (size_t i = 1; i < troops->size(); ++i) {
      // A gap in the troop list gives null here and is passed over by the next test.
      const Json& pages = member((*troops)[i], "pages");
      if (!pages.is_array()) continue;
      for (size_t p = 0; p < pages.size(); ++p) {
        Location at;
        at.kind = Location::Kind::TroopPage;
        at.file = "YAML/Troops.yaml";
        at.troop = static_cast<int64_t>(i);
        at.page = static_cast<int64_t>(p) + 1;
        visit(at, member(pages[p], "list"));
      }
    }
}

}  // namespace tavrel::model::checks
