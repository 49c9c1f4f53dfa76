/*
 * Answers which keys a database class has under a given engine, from constant tables compiled into
 * the program. Each class has an array of key names, and kTable ties an engine and a full class
 * name to one of those arrays. classKeys scans kTable for the matching row and hands out a view of
 * its array; classHasKey searches that view. A pair without a row gives an empty view, so lookups
 * report absence and not an error. Nothing is allocated or changed at run time, so the returned
 * views stay valid for the whole run.
 */
#include "rpg/class_keys.h"

#include <algorithm>
#include <array>

namespace tavrel::rpg {

namespace {

using K = std::string_view;

// One row of the lookup table. The span does not own its keys, so it has to point at an array with
// static lifetime, as the constants below are.
struct ClassKeys {
  Engine engine;
  std::string_view className;
  std::span<const K> keys;
};

// RGSS (XP).
constexpr K kXpActor[] = {"id",          "name",          "class_id",       "initial_level", "final_level",
                          "exp_basis",   "exp_inflation", "character_name", "character_hue", "battler_name",
                          "battler_hue", "parameters",    "weapon_id",      "armor1_id",     "armor2_id",
                          "armor3_id",   "armor4_id",     "weapon_fix",     "armor1_fix",    "armor2_fix",
                          "armor3_fix",  "armor4_fix"};
// VX keeps these eight keys in the same order and adds skill_name_valid and skill_name after them.
constexpr K kXpClass[] = {"id",        "name",          "position",    "weapon_set",
                          "armor_set", "element_ranks", "state_ranks", "learnings"};
// XP names icons by text (icon_name), where the later engines use icon_index, and it has two
// animation ids instead of one. The cost is sp_cost here and mp_cost in VX and VX Ace, so a key
// taken from another engine's skill may not exist.
constexpr K kXpSkill[] = {"id",
                          "name",
                          "icon_name",
                          "description",
                          "scope",
                          "occasion",
                          "animation1_id",
                          "animation2_id",
                          "menu_se",
                          "common_event_id",
                          "sp_cost",
                          "power",
                          "atk_f",
                          "eva_f",
                          "str_f",
                          "dex_f",
                          "agi_f",
                          "int_f",
                          "hit",
                          "pdef_f",
                          "mdef_f",
                          "variance",
                          "element_set",
                          "plus_state_set",
                          "minus_state_set"};
// Shares targeting, animation, hit, variance and state set keys with the XP skill, but has price
// and recovery keys in place of sp_cost, power and the attack factors.
constexpr K kXpItem[] = {"id",
                         "name",
                         "icon_name",
                         "description",
                         "scope",
                         "occasion",
                         "animation1_id",
                         "animation2_id",
                         "menu_se",
                         "common_event_id",
                         "price",
                         "consumable",
                         "parameter_type",
                         "parameter_points",
                         "recover_hp_rate",
                         "recover_hp",
                         "recover_sp_rate",
                         "recover_sp",
                         "hit",
                         "pdef_f",
                         "mdef_f",
                         "variance",
                         "element_set",
                         "plus_state_set",
                         "minus_state_set"};
// Attribute bonuses carry a _plus suffix (str_plus), while atk, pdef and mdef are plain. The state
// changes are split into plus_state_set and minus_state_set; VX weapons have a single state_set.
constexpr K kXpWeapon[] = {
    "id",       "name",     "icon_name",   "description",    "animation1_id",  "animation2_id",
    "price",    "atk",      "pdef",        "mdef",           "str_plus",       "dex_plus",
    "agi_plus", "int_plus", "element_set", "plus_state_set", "minus_state_set"};
// Armor uses guard_element_set and guard_state_set where the XP weapon has element_set and its two
// state sets, so code handling both classes cannot use one key name for them.
constexpr K kXpArmor[] = {"id",
                          "name",
                          "icon_name",
                          "description",
                          "kind",
                          "auto_state_id",
                          "price",
                          "pdef",
                          "mdef",
                          "eva",
                          "str_plus",
                          "dex_plus",
                          "agi_plus",
                          "int_plus",
                          "guard_element_set",
                          "guard_state_set"};
// Each enemy attribute is a key of its own, unlike the actor's single parameters key. The reward
// is one item_id, weapon_id and armor_id with one treasure_prob, not a list of drops.
constexpr K kXpEnemy[] = {
    "id",           "name", "battler_name",  "battler_hue",   "maxhp",         "maxsp",
    "str",          "dex",  "agi",           "int",           "atk",           "pdef",
    "mdef",         "eva",  "animation1_id", "animation2_id", "element_ranks", "state_ranks",
    "actions",      "exp",  "gold",          "item_id",       "weapon_id",     "armor_id",
    "treasure_prob"};
// Three rows of kTable, one per engine, point at this array. A key added here appears in XP, VX
// and VX Ace at once; a difference between engines needs a separate array.
constexpr K kTroop[] = {"id", "name", "members", "pages"};
// Has a rate key for each of ten attributes, from maxhp_rate to mdef_rate, where VX has four. Some
// names differ for related settings too: XP has rating and shock_release_prob, VX has priority and
// release_by_damage.
constexpr K kXpState[] = {"id",
                          "name",
                          "animation_id",
                          "restriction",
                          "nonresistance",
                          "zero_hp",
                          "cant_get_exp",
                          "cant_evade",
                          "slip_damage",
                          "rating",
                          "hit_rate",
                          "maxhp_rate",
                          "maxsp_rate",
                          "str_rate",
                          "dex_rate",
                          "agi_rate",
                          "int_rate",
                          "atk_rate",
                          "pdef_rate",
                          "mdef_rate",
                          "eva",
                          "battle_only",
                          "hold_turn",
                          "auto_release_prob",
                          "shock_release_prob",
                          "guard_element_set",
                          "plus_state_set",
                          "minus_state_set"};
// One graphic, so animation_name and animation_hue have no number; VX and VX Ace use numbered
// pairs instead.
constexpr K kXpAnimation[] = {"id",       "name",      "animation_name", "animation_hue",
                              "position", "frame_max", "frames",         "timings"};
// Only id and name are also keys of the VX Ace tileset. Even the graphics key differs by one
// letter, tileset_name here and tileset_names there, and the comparison is exact.
constexpr K kXpTileset[] = {
    "id",           "name",        "tileset_name", "autotile_names",  "panorama_name",
    "panorama_hue", "fog_name",    "fog_hue",      "fog_opacity",     "fog_blend_type",
    "fog_zoom",     "fog_sx",      "fog_sy",       "battleback_name", "passages",
    "priorities",   "terrain_tags"};

// RGSS2 (VX).
constexpr K kVxActor[] = {"id",
                          "name",
                          "class_id",
                          "initial_level",
                          "exp_basis",
                          "exp_inflation",
                          "character_name",
                          "character_index",
                          "face_name",
                          "face_index",
                          "parameters",
                          "weapon_id",
                          "armor1_id",
                          "armor2_id",
                          "armor3_id",
                          "armor4_id",
                          "two_swords_style",
                          "fix_equipment",
                          "auto_battle",
                          "super_guard",
                          "pharmacology",
                          "critical_bonus"};
// The first eight keys match the XP class; a change to those in one engine does not carry over to
// the other, as the arrays are separate.
constexpr K kVxClass[] = {
    "id",          "name",      "position",         "weapon_set", "armor_set", "element_ranks",
    "state_ranks", "learnings", "skill_name_valid", "skill_name"};
// The first 21 keys, id to minus_state_set, are the same as the VX item's. The four after them,
// mp_cost, hit, message1 and message2, belong to the skill alone.
constexpr K kVxSkill[] = {
    "id",          "name",           "icon_index",      "description",     "note",          "scope",
    "occasion",    "speed",          "animation_id",    "common_event_id", "base_damage",   "variance",
    "atk_f",       "spi_f",          "physical_attack", "damage_to_mp",    "absorb_damage", "ignore_defense",
    "element_set", "plus_state_set", "minus_state_set", "mp_cost",         "hit",           "message1",
    "message2"};
// After the 21 keys shared with the skill come eight of its own, from price to parameter_points,
// which makes 29. There is no hit key here, although the XP item has one.
constexpr K kVxItem[] = {"id",
                         "name",
                         "icon_index",
                         "description",
                         "note",
                         "scope",
                         "occasion",
                         "speed",
                         "animation_id",
                         "common_event_id",
                         "base_damage",
                         "variance",
                         "atk_f",
                         "spi_f",
                         "physical_attack",
                         "damage_to_mp",
                         "absorb_damage",
                         "ignore_defense",
                         "element_set",
                         "plus_state_set",
                         "minus_state_set",
                         "price",
                         "consumable",
                         "hp_recovery_rate",
                         "hp_recovery",
                         "mp_recovery_rate",
                         "mp_recovery",
                         "parameter_type",
                         "parameter_points"};
// Bonuses drop the XP suffix: the key is agi, not agi_plus.
constexpr K kVxWeapon[] = {"id",          "name",         "icon_index",  "description",
                           "note",        "animation_id", "price",       "hit",
                           "atk",         "def",          "spi",         "agi",
                           "two_handed",  "fast_attack",  "dual_attack", "critical_bonus",
                           "element_set", "state_set"};
// Uses the same element_set and state_set names as the VX weapon, unlike XP, where armor has
// guard_ names. It has eva where the weapon has hit.
constexpr K kVxArmor[] = {"id",
                          "name",
                          "icon_index",
                          "description",
                          "note",
                          "kind",
                          "price",
                          "eva",
                          "atk",
                          "def",
                          "spi",
                          "agi",
                          "prevent_critical",
                          "half_mp_cost",
                          "double_exp_gain",
                          "auto_hp_recover",
                          "element_set",
                          "state_set"};
// Drops sit in two fixed keys, drop_item1 and drop_item2; VX Ace replaces them with drop_items.
constexpr K kVxEnemy[] = {"id",         "name",     "battler_name", "battler_hue",   "maxhp",
                          "maxmp",      "atk",      "def",          "spi",           "agi",
                          "hit",        "eva",      "exp",          "gold",          "drop_item1",
                          "drop_item2", "levitate", "has_critical", "element_ranks", "state_ranks",
                          "actions",    "note"};
// Four message keys, against two for a VX skill. Its duration keys, hold_turn and
// auto_release_prob, are shared with XP but not with VX Ace.
constexpr K kVxState[] = {"id",
                          "name",
                          "icon_index",
                          "restriction",
                          "priority",
                          "atk_rate",
                          "def_rate",
                          "spi_rate",
                          "agi_rate",
                          "nonresistance",
                          "offset_by_opposite",
                          "slip_damage",
                          "reduce_hit_ratio",
                          "battle_only",
                          "release_by_damage",
                          "hold_turn",
                          "auto_release_prob",
                          "message1",
                          "message2",
                          "message3",
                          "message4",
                          "element_set",
                          "state_set",
                          "note"};
// Serves the VX Ace animation row as well, so an edit here changes both engines.
constexpr K kVxAnimation[] = {
    "id",       "name",      "animation1_name", "animation1_hue", "animation2_name", "animation2_hue",
    "position", "frame_max", "frames",          "timings"};

// RGSS3 (VX Ace). What it keeps in features, effects, damage and params has no
// plain key here.
constexpr K kAceActor[] = {
    "id",        "name",       "icon_index",    "description", "features",       "note",
    "nickname",  "class_id",   "initial_level", "max_level",   "character_name", "character_index",
    "face_name", "face_index", "equips"};
// The experience curve moves to the class as exp_params; in XP and VX it is the actor that has
// exp_basis and exp_inflation. The weapon_set, armor_set and rank keys of the older engines are
// absent, so asking for them gives false.
constexpr K kAceClass[] = {"id",   "name",       "icon_index", "description", "features",
                           "note", "exp_params", "params",     "learnings"};
// The first 16 keys, id to effects, match the VX Ace item in name and order; seven of its own
// follow, which makes 23. Keys such as element_set and base_damage from VX are not here.
constexpr K kAceSkill[] = {"id",
                           "name",
                           "icon_index",
                           "description",
                           "features",
                           "note",
                           "scope",
                           "occasion",
                           "speed",
                           "success_rate",
                           "repeats",
                           "tp_gain",
                           "hit_type",
                           "animation_id",
                           "damage",
                           "effects",
                           "stype_id",
                           "mp_cost",
                           "tp_cost",
                           "message1",
                           "message2",
                           "required_wtype_id1",
                           "required_wtype_id2"};
// The 16 keys shared with the skill plus itype_id, price and consumable make 19. The VX recovery
// keys, such as hp_recovery, are not plain keys in this engine.
constexpr K kAceItem[] = {"id",      "name",     "icon_index", "description",  "features",
                          "note",    "scope",    "occasion",   "speed",        "success_rate",
                          "repeats", "tp_gain",  "hit_type",   "animation_id", "damage",
                          "effects", "itype_id", "price",      "consumable"};
// The first nine keys, up to params, are also the armor's; wtype_id and animation_id are the
// weapon's own.
constexpr K kAceWeapon[] = {"id",    "name",     "icon_index", "description", "features",    "note",
                            "price", "etype_id", "params",     "wtype_id",    "animation_id"};
// Differs from the weapon in ending with atype_id and having no animation_id. VX's kind is gone,
// and etype_id appears instead.
constexpr K kAceArmor[] = {"id",   "name",  "icon_index", "description", "features",
                           "note", "price", "etype_id",   "params",      "atype_id"};
// The attributes are under one params key, so a check for maxhp holds for XP and VX enemies and
// fails here.
constexpr K kAceEnemy[] = {"id",   "name",         "icon_index",  "description", "features",
                           "note", "battler_name", "battler_hue", "params",      "exp",
                           "gold", "drop_items",   "actions"};
// Duration is given by min_turns and max_turns in place of hold_turn, and each way of removal has
// its own keys. The rate keys of XP and VX are absent.
constexpr K kAceState[] = {"id",
                           "name",
                           "icon_index",
                           "description",
                           "features",
                           "note",
                           "restriction",
                           "priority",
                           "remove_at_battle_end",
                           "remove_by_restriction",
                           "auto_removal_timing",
                           "min_turns",
                           "max_turns",
                           "remove_by_damage",
                           "chance_by_damage",
                           "remove_by_walking",
                           "steps_to_remove",
                           "message1",
                           "message2",
                           "message3",
                           "message4"};
// Has its own array because its layout differs from XP's: passages, priorities and terrain_tags
// are missing, and flags and mode are present.
constexpr K kAceTileset[] = {"id", "mode", "name", "tileset_names", "flags", "note"};

// An array without a row here can't be reached, so a new class needs both. Each engine and class
// pair must occur once, since the first match wins and a second row would be ignored. The spans
// take their length from the arrays, so adding a key needs no change here. VX has ten rows and the
// other two eleven, because VX has no RPG::Tileset.
constexpr ClassKeys kTable[] = {
    {Engine::Xp, "RPG::Actor", kXpActor},
    {Engine::Xp, "RPG::Class", kXpClass},
    {Engine::Xp, "RPG::Skill", kXpSkill},
    {Engine::Xp, "RPG::Item", kXpItem},
    {Engine::Xp, "RPG::Weapon", kXpWeapon},
    {Engine::Xp, "RPG::Armor", kXpArmor},
    {Engine::Xp, "RPG::Enemy", kXpEnemy},
    {Engine::Xp, "RPG::Troop", kTroop},
    {Engine::Xp, "RPG::State", kXpState},
    {Engine::Xp, "RPG::Animation", kXpAnimation},
    {Engine::Xp, "RPG::Tileset", kXpTileset},
    {Engine::Vx, "RPG::Actor", kVxActor},
    {Engine::Vx, "RPG::Class", kVxClass},
    {Engine::Vx, "RPG::Skill", kVxSkill},
    {Engine::Vx, "RPG::Item", kVxItem},
    {Engine::Vx, "RPG::Weapon", kVxWeapon},
    {Engine::Vx, "RPG::Armor", kVxArmor},
    {Engine::Vx, "RPG::Enemy", kVxEnemy},
    {Engine::Vx, "RPG::Troop", kTroop},
    {Engine::Vx, "RPG::State", kVxState},
    {Engine::Vx, "RPG::Animation", kVxAnimation},
    {Engine::VxAce, "RPG::Actor", kAceActor},
    {Engine::VxAce, "RPG::Class", kAceClass},
    {Engine::VxAce, "RPG::Skill", kAceSkill},
    {Engine::VxAce, "RPG::Item", kAceItem},
    {Engine::VxAce, "RPG::Weapon", kAceWeapon},
    {Engine::VxAce, "RPG::Armor", kAceArmor},
    {Engine::VxAce, "RPG::Enemy", kAceEnemy},
    {Engine::VxAce, "RPG::Troop", kTroop},
    {Engine::VxAce, "RPG::State", kAceState},
    {Engine::VxAce, "RPG::Animation", kVxAnimation},
    {Engine::VxAce, "RPG::Tileset", kAceTileset},
};

}  // namespace

// The name must match in full and in case, with its "RPG::" prefix: "Actor" finds nothing. There
// is no fallback to another engine, so RPG::Tileset under VX gives an empty span. The caller gets
// a view into the static arrays and has nothing to free.
std::span<const std::string_view> classKeys(Engine engine, std::string_view className) {
  for (const ClassKeys& row : kTable)
    if (row.engine == engine && row.className == className) return row.keys;
  return {};
}

// For a pair without a row the search runs over an empty range and gives false, so false may mean
// an unknown class as well as an unknown key; a caller that must tell them apart checks classKeys
// for emptiness. For RPG::Skill, "mp_cost" is true under VX and false under XP, which has sp_cost.
bool classHasKey(Engine engine, std::string_view className, std::string_view key) {
  auto keys = classKeys(engine, className);
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace tavrel::rpg
