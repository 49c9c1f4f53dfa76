/*
 * Holds fixed knowledge of the three engines: which class sits in an event command parameter, an
 * object's member or a data file, and the fields and default values of events and their parts.
 * Constant rows carry a mask of the engines they hold for. On first use, tables() splits the
 * parameter and member rows by engine and sorts them, and the lookups binary search the result, so
 * the sort order and the search order must agree. File names are matched by a plain scan, and the
 * default shapes are compile-time constants chosen by defaultShape. A lookup that finds nothing
 * answers with an empty view, a null pointer or an empty span instead of failing.
 */
#include "rpg/schema.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

namespace tavrel::rpg {

namespace {

// Engines a row holds for.
enum : uint8_t { kXp = 1, kVx = 2, kVxAce = 4, kRgss2 = kVx | kVxAce, kAll = kXp | kVx | kVxAce };

// Turns an engine into its mask bit by shifting 1 by the enumerator's value. The masks above
// therefore need Xp, Vx and VxAce to be 0, 1 and 2: VxAce gives 1 << 2 = 4, which is kVxAce.
// tables() indexes its array by the same values.
uint8_t bit(Engine engine) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(engine));
}

// A public row plus the mask of engines it holds for. The mask is dropped once rowsOf has sorted
// the rows by engine, so callers get the bare row.
struct ParameterEntry {
  uint8_t engines;
  ParameterRow row;
};

// XP's audio is one class, RPG::AudioFile; VX and VX Ace split it by kind.
constexpr std::string_view kAudio = "RPG::AudioFile";
constexpr std::string_view kBgm = "RPG::BGM";
constexpr std::string_view kBgs = "RPG::BGS";
constexpr std::string_view kMe = "RPG::ME";
constexpr std::string_view kSe = "RPG::SE";
constexpr std::string_view kTable = "Table";

// Each row reads: engines, then command code, zero-based parameter index and the class expected
// there. The mask matters because one code can mean different commands, as 205 does. Rows may
// stand in any order, since tables() sorts them, but a code and index pair must occur once per
// engine, or the search would find just one of the two. A parameter without a row has no class as
// far as the lookups know.
constexpr ParameterEntry kParameters[] = {
    // Change Battle BGM, Change Battle End ME
    {kXp, {132, 0, kAudio}},
    {kRgss2, {132, 0, kBgm}},
    {kXp, {133, 0, kAudio}},
    {kRgss2, {133, 0, kMe}},
    // Change Window Color
    {kVxAce, {138, 0, kToneClass}},
    // Change Vehicle BGM: the vehicle, then the music
    {kRgss2, {139, 1, kBgm}},
    // XP: Change Fog Color Tone; VX, VX Ace: Set Move Route
    {kXp, {205, 0, kToneClass}},
    {kRgss2, {205, 1, kMoveRouteClass}},
    {kXp, {209, 1, kMoveRouteClass}},
    // Tint Screen, Flash Screen, Tint Picture
    {kAll, {223, 0, kToneClass}},
    {kAll, {224, 0, kColorClass}},
    {kAll, {234, 1, kToneClass}},
    // Play BGM, BGS, ME, SE
    {kXp, {241, 0, kAudio}},
    {kRgss2, {241, 0, kBgm}},
    {kXp, {245, 0, kAudio}},
    {kRgss2, {245, 0, kBgs}},
    {kXp, {249, 0, kAudio}},
    {kRgss2, {249, 0, kMe}},
    {kXp, {250, 0, kAudio}},
    {kRgss2, {250, 0, kSe}},
    // The steps of a move route, one command each, shown below it
    {kRgss2, {505, 0, kMoveCommandClass}},
    {kXp, {509, 0, kMoveCommandClass}},
};

struct MemberEntry {
  uint8_t engines;
  MemberRow row;
};

// Each row reads: engines, then owner class, member key, class of the value, and whether the
// member holds a collection of that class rather than one object. Lookups compare the owner's
// exact name and follow no inheritance, so a member shared through a base class needs a row per
// concrete class, as features and damage have. An owner and key pair must occur once per engine;
// where engines differ, as for bgm, the masks must not overlap.
constexpr MemberEntry kMembers[] = {
    // Maps and their events
    {kAll, {kMapClass, "data", kTable, false}},
    {kXp, {kMapClass, "bgm", kAudio, false}},
    {kXp, {kMapClass, "bgs", kAudio, false}},
    {kRgss2, {kMapClass, "bgm", kBgm, false}},
    {kRgss2, {kMapClass, "bgs", kBgs, false}},
    {kAll, {kMapClass, "events", kEventClass, true}},
    {kVxAce, {kMapClass, "encounter_list", "RPG::Map::Encounter", true}},
    {kAll, {kEventClass, "pages", kPageClass, true}},
    {kAll, {kPageClass, "condition", kConditionClass, false}},
    {kAll, {kPageClass, "graphic", kGraphicClass, false}},
    {kAll, {kPageClass, "move_route", kMoveRouteClass, false}},
    {kAll, {kPageClass, "list", kEventCommandClass, true}},
    {kAll, {kMoveRouteClass, "list", kMoveCommandClass, true}},
    {kAll, {kCommonEventClass, "list", kEventCommandClass, true}},
    // Troops
    {kAll, {"RPG::Troop", "members", "RPG::Troop::Member", true}},
    {kAll, {"RPG::Troop", "pages", "RPG::Troop::Page", true}},
    {kAll, {"RPG::Troop::Page", "condition", "RPG::Troop::Page::Condition", false}},
    {kAll, {"RPG::Troop::Page", "list", kEventCommandClass, true}},
    // Animations
    {kAll, {"RPG::Animation", "frames", "RPG::Animation::Frame", true}},
    {kAll, {"RPG::Animation", "timings", "RPG::Animation::Timing", true}},
    {kAll, {"RPG::Animation::Frame", "cell_data", kTable, false}},
    {kAll, {"RPG::Animation::Timing", "flash_color", kColorClass, false}},
    {kXp, {"RPG::Animation::Timing", "se", kAudio, false}},
    {kRgss2, {"RPG::Animation::Timing", "se", kSe, false}},
    // Actors, classes, enemies, items, skills, states, equipment
    {kXp | kVx, {"RPG::Actor", "parameters", kTable, false}},
    {kXp | kVx, {"RPG::Class", "element_ranks", kTable, false}},
    {kXp | kVx, {"RPG::Class", "state_ranks", kTable, false}},
    {kVxAce, {"RPG::Class", "params", kTable, false}},
    {kAll, {"RPG::Class", "learnings", "RPG::Class::Learning", true}},
    {kXp | kVx, {"RPG::Enemy", "element_ranks", kTable, false}},
    {kXp | kVx, {"RPG::Enemy", "state_ranks", kTable, false}},
    {kVx, {"RPG::Enemy", "drop_item1", "RPG::Enemy::DropItem", false}},
    {kVx, {"RPG::Enemy", "drop_item2", "RPG::Enemy::DropItem", false}},
    {kVxAce, {"RPG::Enemy", "drop_items", "RPG::Enemy::DropItem", true}},
    {kAll, {"RPG::Enemy", "actions", "RPG::Enemy::Action", true}},
    {kXp, {"RPG::Item", "menu_se", kAudio, false}},
    {kXp, {"RPG::Skill", "menu_se", kAudio, false}},
    {kVxAce, {"RPG::Item", "damage", "RPG::UsableItem::Damage", false}},
    {kVxAce, {"RPG::Skill", "damage", "RPG::UsableItem::Damage", false}},
    {kVxAce, {"RPG::Item", "effects", "RPG::UsableItem::Effect", true}},
    {kVxAce, {"RPG::Skill", "effects", "RPG::UsableItem::Effect", true}},
    {kVxAce, {"RPG::Actor", "features", "RPG::BaseItem::Feature", true}},
    {kVxAce, {"RPG::Class", "features", "RPG::BaseItem::Feature", true}},
    {kVxAce, {"RPG::Weapon", "features", "RPG::BaseItem::Feature", true}},
    {kVxAce, {"RPG::Armor", "features", "RPG::BaseItem::Feature", true}},
    {kVxAce, {"RPG::Enemy", "features", "RPG::BaseItem::Feature", true}},
    {kVxAce, {"RPG::State", "features", "RPG::BaseItem::Feature", true}},
    // Areas (VX) and tilesets
    {kVx, {"RPG::Area", "rect", "Rect", false}},
    {kXp, {"RPG::Tileset", "passages", kTable, false}},
    {kXp, {"RPG::Tileset", "priorities", kTable, false}},
    {kXp, {"RPG::Tileset", "terrain_tags", kTable, false}},
    {kVxAce, {"RPG::Tileset", "flags", kTable, false}},
    // System
    {kXp, {"RPG::System", "words", "RPG::System::Words", false}},
    {kRgss2, {"RPG::System", "terms", "RPG::System::Terms", false}},
    {kAll, {"RPG::System", "test_battlers", "RPG::System::TestBattler", true}},
    {kRgss2, {"RPG::System", "sounds", kSe, true}},
    {kRgss2, {"RPG::System", "boat", "RPG::System::Vehicle", false}},
    {kRgss2, {"RPG::System", "ship", "RPG::System::Vehicle", false}},
    {kRgss2, {"RPG::System", "airship", "RPG::System::Vehicle", false}},
    {kRgss2, {"RPG::System::Vehicle", "bgm", kBgm, false}},
    {kVx, {"RPG::System", "passages", kTable, false}},
    {kVxAce, {"RPG::System", "window_tone", kToneClass, false}},
    {kXp, {"RPG::System", "title_bgm", kAudio, false}},
    {kXp, {"RPG::System", "battle_bgm", kAudio, false}},
    {kXp, {"RPG::System", "battle_end_me", kAudio, false}},
    {kXp, {"RPG::System", "gameover_me", kAudio, false}},
    {kRgss2, {"RPG::System", "title_bgm", kBgm, false}},
    {kRgss2, {"RPG::System", "battle_bgm", kBgm, false}},
    {kRgss2, {"RPG::System", "battle_end_me", kMe, false}},
    {kRgss2, {"RPG::System", "gameover_me", kMe, false}},
    {kXp, {"RPG::System", "cursor_se", kAudio, false}},
    {kXp, {"RPG::System", "decision_se", kAudio, false}},
    {kXp, {"RPG::System", "cancel_se", kAudio, false}},
    {kXp, {"RPG::System", "buzzer_se", kAudio, false}},
    {kXp, {"RPG::System", "equip_se", kAudio, false}},
    {kXp, {"RPG::System", "shop_se", kAudio, false}},
    {kXp, {"RPG::System", "save_se", kAudio, false}},
    {kXp, {"RPG::System", "load_se", kAudio, false}},
    {kXp, {"RPG::System", "battle_start_se", kAudio, false}},
    {kXp, {"RPG::System", "escape_se", kAudio, false}},
    {kXp, {"RPG::System", "actor_collapse_se", kAudio, false}},
    {kXp, {"RPG::System", "enemy_collapse_se", kAudio, false}},
};

// Ties a data file's base name, without extension, to the class of the entries in its root
// collection. These rows stay unsorted and are scanned by fileElementClass.
struct FileEntry {
  uint8_t engines;
  std::string_view baseName;
  std::string_view className;
};

// Files whose root is a list (or, for MapInfos, a mapping) of one class.
constexpr FileEntry kFileElements[] = {
    {kAll, "Actors", "RPG::Actor"},    {kAll, "Animations", "RPG::Animation"},
    {kVx, "Areas", "RPG::Area"},       {kAll, "Armors", "RPG::Armor"},
    {kAll, "Classes", "RPG::Class"},   {kAll, "CommonEvents", kCommonEventClass},
    {kAll, "Enemies", "RPG::Enemy"},   {kAll, "Items", "RPG::Item"},
    {kAll, "MapInfos", kMapInfoClass}, {kAll, "Skills", "RPG::Skill"},
    {kAll, "States", "RPG::State"},    {kXp | kVxAce, "Tilesets", "RPG::Tileset"},
    {kAll, "Troops", "RPG::Troop"},    {kAll, "Weapons", "RPG::Weapon"},
};

// Rows of one engine, built once.
template <typename Row, typename Entry, size_t N>
std::vector<Row> rowsOf(const Entry (&entries)[N], Engine engine) {
  std::vector<Row> out;
  // A row is kept when its mask shares a bit with the engine. For kRgss2, which is 2 | 4 = 6, Vx
  // gives 6 & 2 = 2 and the row is kept, while Xp gives 6 & 1 = 0 and it is skipped.
  for (const Entry& e : entries)
    if (e.engines & bit(engine)) out.push_back(e.row);
  return out;
}

// The rows of one engine in the order the searches rely on. Sorting members by owner first also
// keeps the rows of one owner side by side, which lets memberRowsOf hand them out as a single
// span.
struct EngineTables {
  std::vector<ParameterRow> parameters;  // by code, then index
  std::vector<MemberRow> members;        // by owner, then key
};

// Gives the tables of one engine, indexed by the enumerator's value. The static is built on the
// first call, which the language makes safe across threads, and is const afterwards. Pointers and
// spans into its vectors therefore stay valid until the program exits, and the public lookups hand
// them out without copying.
const EngineTables& tables(Engine engine) {
  static const std::array<EngineTables, 3> all = [] {
    std::array<EngineTables, 3> t;
    for (Engine e : {Engine::Xp, Engine::Vx, Engine::VxAce}) {
      EngineTables& one = t[static_cast<size_t>(e)];
      one.parameters = rowsOf<ParameterRow>(kParameters, e);
      // Code decides and index breaks ties; commandParameterClass searches with the same
      // comparison. Changing one without the other breaks the binary search.
      std::sort(one.parameters.begin(), one.parameters.end(), [](const auto& a, const auto& b) {
        return a.code != b.code ? a.code < b.code : a.index < b.index;
      });
      one.members = rowsOf<MemberRow>(kMembers, e);
      // The same order as in findMember, and memberRowsOf needs the owner to be the leading key.
      std::sort(one.members.begin(), one.members.end(), [](const auto& a, const auto& b) {
        return a.owner != b.owner ? a.owner < b.owner : a.key < b.key;
      });
    }
    return t;
  }();
  return all[static_cast<size_t>(engine)];
}

// Binary search for the row of one owner and key, shared by memberClass and elementClass. Null
// when the engine has no such member, as for Xp with "RPG::System" and "terms". The pointer leads
// into the static tables and must not be freed.
const MemberRow* findMember(Engine engine, std::string_view owner, std::string_view key) {
  const auto& rows = tables(engine).members;
  auto it = std::lower_bound(rows.begin(), rows.end(), std::pair{owner, key}, [](const MemberRow& r, auto k) {
    return r.owner != k.first ? r.owner < k.first : r.key < k.second;
  });
  // lower_bound stops at the first row not below the wanted pair, which on a miss is the next
  // larger row or the end, so both parts have to be compared before the row counts as found.
  if (it == rows.end() || it->owner != owner || it->key != key) return nullptr;
  return &*it;
}

// --- Default shapes ---------------------------------------------------------------

using K = ShapeField::Kind;

// A boolean default travels in the integer slot as 1 or 0; the kind tells a reader how to take it.
constexpr ShapeField boolean(std::string_view key, bool value) {
  return {key, K::Bool, value ? 1 : 0};
}
constexpr ShapeField integer(std::string_view key, int64_t value) {
  return {key, K::Int, value};
}
constexpr ShapeField text(std::string_view key, std::string_view value) {
  return {key, K::String, 0, value};
}
// The nested shape is kept by address, so it must outlive the field. The shapes passed here are
// namespace-scope constants, defined before the shapes that use them.
constexpr ShapeField object(std::string_view key, const Shape& shape) {
  return {key, K::Object, 0, {}, &shape};
}
// Takes a pointer, unlike object, because null is a legal answer: it marks a list whose elements
// have no fixed shape, such as command parameters. The element shape describes what an entry looks
// like and does not say that the list starts with one.
constexpr ShapeField list(std::string_view key, const Shape* element) {
  return {key, K::List, 0, {}, element};
}

// The converter writes an event command's code, indent and parameters as c, i, p.
constexpr ShapeField kEventCommandFields[] = {integer("c", 0), integer("i", 0), list("p", nullptr)};
constexpr Shape kEventCommand{kEventCommandClass, kEventCommandFields};
// Move commands keep the long key names; the short c, i and p belong to event commands alone.
constexpr ShapeField kMoveCommandFields[] = {integer("code", 0), list("parameters", nullptr)};
constexpr Shape kMoveCommand{kMoveCommandClass, kMoveCommandFields};

// An XP route has no wait field, which is the one difference from the route of VX and VX Ace
// below.
constexpr ShapeField kXpRouteFields[] = {boolean("repeat", true), boolean("skippable", false),
                                         list("list", &kMoveCommand)};
constexpr ShapeField kRouteFields[] = {boolean("repeat", true), boolean("skippable", false),
                                       boolean("wait", false), list("list", &kMoveCommand)};
constexpr Shape kXpRoute{kMoveRouteClass, kXpRouteFields};
constexpr Shape kRoute{kMoveRouteClass, kRouteFields};

// XP keeps hue, opacity and blend type with the graphic. The later engines drop those three and
// add character_index instead.
constexpr ShapeField kXpGraphicFields[] = {
    integer("tile_id", 0), text("character_name", ""), integer("character_hue", 0), integer("direction", 2),
    integer("pattern", 0), integer("opacity", 255),    integer("blend_type", 0)};
constexpr ShapeField kGraphicFields[] = {integer("tile_id", 0), text("character_name", ""),
                                         integer("character_index", 0), integer("direction", 2),
                                         integer("pattern", 0)};
constexpr Shape kXpGraphic{kGraphicClass, kXpGraphicFields};
constexpr Shape kGraphic{kGraphicClass, kGraphicFields};

// The ids default to 1 while the matching _valid flags are false, so a new condition names entries
// but requires none of them.
constexpr ShapeField kXpConditionFields[] = {
    boolean("switch1_valid", false),     boolean("switch2_valid", false), boolean("variable_valid", false),
    boolean("self_switch_valid", false), integer("switch1_id", 1),        integer("switch2_id", 1),
    integer("variable_id", 1),           integer("variable_value", 0),    text("self_switch_ch", "A")};
// Adds the item and actor tests, each a flag and an id, to the fields XP has.
constexpr ShapeField kConditionFields[] = {boolean("switch1_valid", false),
                                           boolean("switch2_valid", false),
                                           boolean("variable_valid", false),
                                           boolean("self_switch_valid", false),
                                           boolean("item_valid", false),
                                           boolean("actor_valid", false),
                                           integer("switch1_id", 1),
                                           integer("switch2_id", 1),
                                           integer("variable_id", 1),
                                           integer("variable_value", 0),
                                           text("self_switch_ch", "A"),
                                           integer("item_id", 1),
                                           integer("actor_id", 1)};
constexpr Shape kXpCondition{kConditionClass, kXpConditionFields};
constexpr Shape kCondition{kConditionClass, kConditionFields};

// XP draws a page above the heroes with always_on_top; VX and VX Ace with priority_type.
constexpr ShapeField kXpPageFields[] = {
    object("condition", kXpCondition), object("graphic", kXpGraphic),   integer("move_type", 0),
    integer("move_speed", 3),          integer("move_frequency", 3),    object("move_route", kXpRoute),
    boolean("walk_anime", true),       boolean("step_anime", false),    boolean("direction_fix", false),
    boolean("through", false),         boolean("always_on_top", false), integer("trigger", 0),
    list("list", &kEventCommand)};
constexpr ShapeField kPageFields[] = {
    object("condition", kCondition), object("graphic", kGraphic),  integer("move_type", 0),
    integer("move_speed", 3),        integer("move_frequency", 3), object("move_route", kRoute),
    boolean("walk_anime", true),     boolean("step_anime", false), boolean("direction_fix", false),
    boolean("through", false),       integer("priority_type", 0),  integer("trigger", 0),
    list("list", &kEventCommand)};
constexpr Shape kXpPage{kPageClass, kXpPageFields};
constexpr Shape kPage{kPageClass, kPageFields};

// Events differ between the engines only through the page shape their list points to, yet each
// needs its own field array because that pointer is part of the field.
constexpr ShapeField kXpEventFields[] = {integer("id", 0), text("name", ""), integer("x", 0), integer("y", 0),
                                         list("pages", &kXpPage)};
constexpr ShapeField kEventFields[] = {integer("id", 0), text("name", ""), integer("x", 0), integer("y", 0),
                                       list("pages", &kPage)};
constexpr Shape kXpEvent{kEventClass, kXpEventFields};
constexpr Shape kEvent{kEventClass, kEventFields};

}  // namespace

// Accepts the exact lower-case names that engineName writes. Other text gives none, including the
// "unknown" that detectEngineType returns for a missing root.
std::optional<Engine> engineFromName(std::string_view name) {
  if (name == "xp") return Engine::Xp;
  if (name == "vx") return Engine::Vx;
  if (name == "vxace") return Engine::VxAce;
  return std::nullopt;
}

// One leading dot is optional, so ".rvdata2" and "rvdata2" both give VxAce. The comparison is on
// the whole text and case-sensitive: "rvdata" is Vx, and is not taken as a prefix of "rvdata2".
std::optional<Engine> engineFromDataExtension(std::string_view extension) {
  if (extension.starts_with('.')) extension.remove_prefix(1);
  if (extension == "rxdata") return Engine::Xp;
  if (extension == "rvdata") return Engine::Vx;
  if (extension == "rvdata2") return Engine::VxAce;
  return std::nullopt;
}

std::string_view engineName(Engine engine) {
  switch (engine) {
    case Engine::Xp:
      return "xp";
    case Engine::Vx:
      return "vx";
    case Engine::VxAce:
      return "vxace";
  }
  // Reached only by a value outside the three enumerators, such as one cast from an integer.
  return "vxace";
}

std::string objectTag(std::string_view className) {
  std::string tag(kObjectTagPrefix);
  tag += className;
  return tag;
}

// Takes the class name back out of a tag built by objectTag. The result is empty when the prefix
// does not match and also when nothing follows it. It is a view into the tag's own characters, so
// the caller must keep that text alive.
std::string_view classOfTag(std::string_view tag) {
  std::string_view prefix = kObjectTagPrefix;
  // A tag may arrive without its leading exclamation mark; the prefix then loses its first
  // character too, so that both spellings compare alike. This counts on kObjectTagPrefix not being
  // empty.
  if (!tag.starts_with('!')) prefix.remove_prefix(1);
  if (!tag.starts_with(prefix)) return {};
  return tag.substr(prefix.size());
}

// The code of the command that carries a whole route. It must agree with the kMoveRouteClass rows
// in kParameters, where the route is parameter 1 in each engine. In XP, 205 is the fog tone
// command, so the two codes cannot be swapped.
int64_t setMoveRouteCode(Engine engine) {
  return engine == Engine::Xp ? 209 : 205;
}

// The code of the commands that repeat a route's steps below it, one step each; it matches the
// kMoveCommandClass rows in kParameters.
int64_t moveRouteStepCode(Engine engine) {
  return engine == Engine::Xp ? 509 : 505;
}

// Finds the class of one parameter, or an empty view when the table names none. The index counts
// from 0.
std::string_view commandParameterClass(Engine engine, int64_t code, size_t index) {
  const auto& rows = tables(engine).parameters;
  auto it =
      std::lower_bound(rows.begin(), rows.end(), std::pair{code, index}, [](const ParameterRow& r, auto k) {
        return r.code != k.first ? r.code < k.first : r.index < k.second;
      });
  // A miss lands on a neighbouring row. Asking Xp for code 205, index 1 passes the row 205/0 and
  // stops at 209/1; the code differs, so the answer is empty rather than the move route class.
  if (it == rows.end() || it->code != code || it->index != index) return {};
  return it->className;
}

// Covers the commands inside a move route, whose codes are numbered apart from event command codes
// and so must not be looked up in kParameters.
std::string_view moveCommandParameterClass(Engine engine, int64_t code, size_t index) {
  if (code == 44 && index == 0) return engine == Engine::Xp ? kAudio : kSe;  // Play SE
  return {};
}

// The rows of one owner, sorted by key; an empty span when the engine knows no members for it. The
// owner must match in full: "RPG::Troop" does not bring in the rows of "RPG::Troop::Page".
std::span<const MemberRow> memberRowsOf(Engine engine, std::string_view owner) {
  const auto& rows = tables(engine).members;
  // equal_range calls the comparison both ways round, row against owner and owner against row. The
  // type of the first argument tells which call it is, so one generic lambda serves both.
  auto [first, last] = std::equal_range(rows.begin(), rows.end(), owner, [](const auto& a, const auto& b) {
    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, MemberRow>) {
      return a.owner < b;
    } else {
      return a < b.owner;
    }
  });
  // The iterator is turned into a pointer by its distance from the start, which avoids
  // dereferencing an end iterator when no row matches.
  return {rows.data() + (first - rows.begin()), static_cast<size_t>(last - first)};
}

// Answers only for members that hold a single object. A collection gives an empty view here, so
// "events" of a map has no member class, while elementClass gives kEventClass for it.
std::string_view memberClass(Engine engine, std::string_view owner, std::string_view key) {
  const MemberRow* row = findMember(engine, owner, key);
  return row && !row->list ? row->className : std::string_view{};
}

// The counterpart of memberClass for collections: the class of each entry, and an empty view for a
// single object or an unknown member.
std::string_view elementClass(Engine engine, std::string_view owner, std::string_view key) {
  const MemberRow* row = findMember(engine, owner, key);
  return row && row->list ? row->className : std::string_view{};
}

// The list flag in a member row covers sequences and mappings alike. A map's events are the one
// member held as a mapping, with the events as its values, so code walking a collection has to ask
// here before treating it as a sequence.
bool elementsAreKeyed(std::string_view owner, std::string_view key) {
  return owner == kMapClass && key == "events";
}

bool isMapFileName(std::string_view name) {
  // The minimum of four characters demands at least one digit. Without it "Map" would pass, since
  // all_of is true for an empty range.
  if (name.size() < 4 || name.substr(0, 3) != "Map") return false;
  // Any number of digits will do, so "Map1" and "Map001" pass. "MapInfos" fails at its first
  // letter after the prefix, which keeps it for fileElementClass, and a name with its extension
  // still attached fails too.
  return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// For files whose root is one object. Files holding a collection give an empty view here and are
// answered by fileElementClass; the engine makes no difference to the result.
std::string_view fileRootClass(Engine /*engine*/, std::string_view baseName) {
  if (isMapFileName(baseName)) return kMapClass;
  if (baseName == "System") return "RPG::System";
  return {};
}

// The mask is checked along with the name, so "Tilesets" gives an empty view for Vx and "Areas"
// gives a class for Vx alone.
std::string_view fileElementClass(Engine engine, std::string_view baseName) {
  for (const FileEntry& e : kFileElements)
    if ((e.engines & bit(engine)) && e.baseName == baseName) return e.className;
  return {};
}

// A view of the shared table, sorted by code and then index, with nothing copied.
std::span<const ParameterRow> commandParameterRows(Engine engine) {
  return tables(engine).parameters;
}

// A view of the shared table, sorted by owner and then key.
std::span<const MemberRow> memberRows(Engine engine) {
  return tables(engine).members;
}

// Scans the fields in order and returns a pointer into the shape itself, or null when the key is
// not part of it. The page shape of XP, for example, gives null for "priority_type", and that of
// the later engines gives null for "always_on_top".
const ShapeField* Shape::field(std::string_view key) const {
  for (const ShapeField& f : fields)
    if (f.key == key) return &f;
  return nullptr;
}

// Picks the XP or the later variant of a kind. Commands look the same in the three engines, so
// those two kinds ignore the engine. The reference is to a constant that lives as long as the
// program, so callers may keep it.
const Shape& defaultShape(Engine engine, ShapeKind kind) {
  const bool xp = engine == Engine::Xp;
  switch (kind) {
    case ShapeKind::Event:
      return xp ? kXpEvent : kEvent;
    case ShapeKind::Page:
      return xp ? kXpPage : kPage;
    case ShapeKind::Condition:
      return xp ? kXpCondition : kCondition;
    case ShapeKind::Graphic:
      return xp ? kXpGraphic : kGraphic;
    case ShapeKind::MoveRoute:
      return xp ? kXpRoute : kRoute;
    case ShapeKind::MoveCommand:
      return kMoveCommand;
    case ShapeKind::EventCommand:
      return kEventCommand;
  }
  // Reached only by a kind outside the enumerators handled above; it keeps the function returning
  // a valid reference.
  return kEventCommand;
}

}  // namespace tavrel::rpg
