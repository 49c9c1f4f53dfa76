#include "ui/database/model/database_fields.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "rpg/class_keys.h"
#include "ui/database/model/database_lists.h"

namespace tavrel::ui::database {

namespace {

using rpg::Engine;
using SV = std::string_view;

enum class Only : uint8_t { All, Xp, NotXp };

// A row of the tables: `label`/`key` for XP, `labelElse`/`keyElse` for the
// others (empty: the same).
struct FieldRow {
  SV card, heading, label, key, labelElse, keyElse;
  FieldKind kind;
  int64_t min, max, def;
  SV unit;
  ChoiceList choices;
  SV asset;
  Only only;
  SV placeholder;
};

constexpr FieldRow num(SV card, SV label, SV key, int64_t min, int64_t max, int64_t def,
                       Only only = Only::All, SV unit = {}) {
  return {card, {},   label, key, {}, {}, FieldKind::Integer, min, max, def, unit, ChoiceList::None,
          {},   only, {}};
}
constexpr FieldRow pct(SV card, SV label, SV key, int64_t min, int64_t max, int64_t def,
                       Only only = Only::All) {
  return num(card, label, key, min, max, def, only, "%");
}
constexpr FieldRow deg(SV card, SV label, SV key, Only only = Only::All) {
  return num(card, label, key, 0, 360, 0, only, "°");
}
// A field whose key (and label) differ between XP and the others.
constexpr FieldRow split(SV card, SV label, SV key, SV labelElse, SV keyElse, int64_t min, int64_t max,
                         int64_t def, SV unit = {}) {
  return {card, {},  label, key,  labelElse,        keyElse, FieldKind::Integer,
          min,  max, def,   unit, ChoiceList::None, {},      Only::All,
          {}};
}
constexpr FieldRow choice(SV card, SV label, SV key, ChoiceList list, int64_t def = 0) {
  return {card, {}, label, key, {}, {}, FieldKind::Choice, 0, 0, def, {}, list, {}, Only::All, {}};
}
constexpr FieldRow check(SV card, SV label, SV key, Only only = Only::All) {
  return {card, {}, label, key, {}, {}, FieldKind::Check, 0, 0, 0, {}, ChoiceList::None, {}, only, {}};
}
constexpr FieldRow asset(SV card, SV label, SV key, SV type, Only only = Only::All) {
  return {card, {}, label, key, {}, {}, FieldKind::Asset, 0, 0, 0, {}, ChoiceList::None, type, only, {}};
}
constexpr FieldRow text(SV card, SV label, SV key, SV placeholder) {
  return {card, {},        label,      key, {}, {}, FieldKind::Text, 0, 0, 0, {}, ChoiceList::None,
          {},   Only::All, placeholder};
}
constexpr FieldRow under(SV heading, FieldRow s) {
  s.heading = heading;
  return s;
}

constexpr SV kGeneral = "database.card.general";
constexpr SV kGraphics = "database.card.graphics";
constexpr SV kCombat = "database.card.combat";
constexpr SV kGrowth = "database.card.growth";
constexpr SV kEquipment = "database.card.equipment";
constexpr SV kRewards = "database.card.rewards";
constexpr SV kConditions = "database.card.conditions";
constexpr SV kModifiers = "database.card.modifiers";
constexpr SV kRemoval = "databaseLists.card.removal";
constexpr SV kStateMessages = "databaseLists.card.messages";
constexpr SV kAnimationCard = "database.card.animationGraphics";
constexpr SV kTilesetImage = "tilesetEditor.card.image";
constexpr SV kPanoramaFog = "tilesetEditor.card.panoramaFog";
constexpr SV kInvocation = "databaseFeatures.card.invocation";
constexpr SV kMessages = "databaseFeatures.card.messages";

const FieldRow kActors[] = {
    num(kGeneral, "database.f.classId", "class_id", 1, 99, 1),
    pct(kGeneral, "database.f.criticalBonus", "critical_bonus", 0, 100, 0, Only::NotXp),
    num(kGeneral, "database.f.initialLevel", "initial_level", 1, 99, 1),
    split(kGeneral, "database.f.finalLevel", "final_level", "database.f.maxLevel", "max_level", 1, 99, 99),
    num(kGeneral, "database.f.expBasis", "exp_basis", 1, 999, 30),
    num(kGeneral, "database.f.expInflation", "exp_inflation", 1, 999, 30),
    under("database.h.equipmentLocks", check(kGeneral, "database.f.lockWeapon", "weapon_fix", Only::Xp)),
    check(kGeneral, "database.f.lockShield", "armor1_fix", Only::Xp),
    check(kGeneral, "database.f.lockHelmet", "armor2_fix", Only::Xp),
    check(kGeneral, "database.f.lockBody", "armor3_fix", Only::Xp),
    check(kGeneral, "database.f.lockAccessory", "armor4_fix", Only::Xp),
    check(kGeneral, "database.f.twoSwords", "two_swords_style", Only::NotXp),
    check(kGeneral, "database.f.fixEquipment", "fix_equipment", Only::NotXp),
    check(kGeneral, "database.f.autoBattle", "auto_battle", Only::NotXp),
    check(kGeneral, "database.f.superGuard", "super_guard", Only::NotXp),
    asset(kGraphics, "database.f.spriteSheet", "character_name", "character"),
    deg(kGraphics, "database.f.characterHue", "character_hue", Only::Xp),
    num(kGraphics, "database.f.spriteIndex", "character_index", 0, 7, 0, Only::NotXp),
    asset(kGraphics, "database.f.battlerGraphic", "battler_name", "battler", Only::Xp),
    deg(kGraphics, "database.f.battlerHue", "battler_hue", Only::Xp),
    asset(kGraphics, "database.f.faceSheet", "face_name", "face", Only::NotXp),
    num(kGraphics, "database.f.faceIndex", "face_index", 0, 7, 0, Only::NotXp),
    under("database.h.initialEquipment", num(kGraphics, "database.f.initialWeapon", "weapon_id", 0, 999, 0)),
    num(kGraphics, "database.f.initialShield", "armor1_id", 0, 999, 0),
    num(kGraphics, "database.f.initialHelmet", "armor2_id", 0, 999, 0),
    num(kGraphics, "database.f.initialArmor", "armor3_id", 0, 999, 0),
    num(kGraphics, "database.f.initialAccessory", "armor4_id", 0, 999, 0),
};

const FieldRow kClasses[] = {
    choice(kGeneral, "database.f.partyPosition", "position", ChoiceList::PartyPosition),
    text(kGeneral, "database.f.skillName", "skill_name", "database.placeholder.skillName"),
    check(kGeneral, "database.f.skillNameValid", "skill_name_valid"),
};

const FieldRow kSkills[] = {
    split(kGeneral, "database.f.spCost", "sp_cost", "database.f.mpCost", "mp_cost", 0, 9999, 0),
    choice(kGeneral, "database.f.scope", "scope", ChoiceList::Scope),
    choice(kGeneral, "database.f.occasion", "occasion", ChoiceList::Occasion),
    num(kGeneral, "database.f.speed", "speed", -999, 999, 0, Only::NotXp),
    num(kGeneral, "database.f.userAnimation", "animation1_id", 0, 999, 0, Only::Xp),
    num(kGeneral, "database.f.targetAnimation", "animation2_id", 0, 999, 0, Only::Xp),
    num(kGeneral, "database.f.animationId", "animation_id", 0, 999, 0, Only::NotXp),
    num(kGeneral, "database.f.commonEvent", "common_event_id", 0, 999, 0),
    split(kCombat, "database.f.power", "power", "database.f.baseDamage", "base_damage", -9999, 9999, 0),
    pct(kCombat, "database.f.variance", "variance", 0, 100, 20),
    num(kCombat, "database.f.atkF", "atk_f", 0, 1000, 0),
    num(kCombat, "database.f.strF", "str_f", 0, 1000, 0, Only::Xp),
    num(kCombat, "database.f.dexF", "dex_f", 0, 1000, 0, Only::Xp),
    num(kCombat, "database.f.intF", "int_f", 0, 1000, 0, Only::Xp),
    num(kCombat, "database.f.pdefF", "pdef_f", 0, 1000, 0, Only::Xp),
    num(kCombat, "database.f.mdefF", "mdef_f", 0, 1000, 0, Only::Xp),
    num(kCombat, "database.f.spiF", "spi_f", 0, 1000, 0, Only::NotXp),
    pct(kCombat, "database.f.hit", "hit", 0, 100, 100),
    check(kCombat, "database.f.physicalAttack", "physical_attack"),
    check(kCombat, "database.f.ignoreDefense", "ignore_defense"),
    num(kCombat, "databaseFeatures.f.evaF", "eva_f", 0, 1000, 0, Only::Xp),
    num(kCombat, "databaseFeatures.f.agiF", "agi_f", 0, 1000, 0, Only::Xp),
    check(kCombat, "databaseFeatures.f.damageToMp", "damage_to_mp", Only::NotXp),
    check(kCombat, "databaseFeatures.f.absorbDamage", "absorb_damage", Only::NotXp),
    num(kInvocation, "databaseFeatures.f.tpCost", "tp_cost", 0, 100, 0, Only::NotXp),
    pct(kInvocation, "databaseFeatures.f.successRate", "success_rate", 0, 100, 100, Only::NotXp),
    num(kInvocation, "databaseFeatures.f.repeats", "repeats", 1, 9, 1, Only::NotXp),
    num(kInvocation, "databaseFeatures.f.tpGain", "tp_gain", 0, 100, 0, Only::NotXp),
    choice(kInvocation, "databaseFeatures.f.hitType", "hit_type", ChoiceList::HitType),
    text(kMessages, "databaseFeatures.f.message1", "message1", "databaseFeatures.placeholder.message1"),
    text(kMessages, "databaseFeatures.f.message2", "message2", "databaseFeatures.placeholder.message2"),
};

const FieldRow kItems[] = {
    num(kGeneral, "database.f.price", "price", 0, 999999, 0),
    choice(kGeneral, "database.f.occasion", "occasion", ChoiceList::Occasion),
    choice(kGeneral, "database.f.scope", "scope", ChoiceList::Scope),
    num(kGeneral, "database.f.speed", "speed", -999, 999, 0, Only::NotXp),
    num(kGeneral, "database.f.userAnimation", "animation1_id", 0, 999, 0, Only::Xp),
    num(kGeneral, "database.f.targetAnimation", "animation2_id", 0, 999, 0, Only::Xp),
    num(kGeneral, "database.f.animationId", "animation_id", 0, 999, 0, Only::NotXp),
    num(kGeneral, "database.f.commonEvent", "common_event_id", 0, 999, 0),
    check(kGeneral, "database.f.consumable", "consumable"),
    split(kGrowth, "database.f.hpRecoveryRate", "recover_hp_rate", "database.f.hpRecoveryRate",
          "hp_recovery_rate", -100, 100, 0, "%"),
    split(kGrowth, "database.f.hpRecovery", "recover_hp", "database.f.hpRecovery", "hp_recovery", -99999,
          99999, 0),
    split(kGrowth, "database.f.spRecoveryRate", "recover_sp_rate", "database.f.mpRecoveryRate",
          "mp_recovery_rate", -100, 100, 0, "%"),
    split(kGrowth, "database.f.spRecovery", "recover_sp", "database.f.mpRecovery", "mp_recovery", -9999, 9999,
          0),
    choice(kGrowth, "database.f.growthParameter", "parameter_type", ChoiceList::Growth),
    num(kGrowth, "database.f.growthAmount", "parameter_points", 0, 999, 0),
    num(kGrowth, "database.f.pdefF", "pdef_f", 0, 999, 0, Only::Xp),
    num(kGrowth, "database.f.mdefF", "mdef_f", 0, 999, 0, Only::Xp),
    num(kGrowth, "database.f.baseDamage", "base_damage", -9999, 9999, 0, Only::NotXp),
    pct(kGrowth, "database.f.variance", "variance", 0, 100, 20),
    pct(kGrowth, "database.f.hit", "hit", 0, 100, 100, Only::Xp),
    num(kGrowth, "database.f.atkF", "atk_f", 0, 1000, 0, Only::NotXp),
    num(kGrowth, "database.f.spiF", "spi_f", 0, 1000, 0, Only::NotXp),
    check(kGrowth, "database.f.physicalAttack", "physical_attack", Only::NotXp),
    check(kGrowth, "databaseFeatures.f.damageToMp", "damage_to_mp", Only::NotXp),
    check(kGrowth, "databaseFeatures.f.absorbDamage", "absorb_damage", Only::NotXp),
    check(kGrowth, "database.f.ignoreDefense", "ignore_defense", Only::NotXp),
    choice(kInvocation, "databaseFeatures.f.itemType", "itype_id", ChoiceList::ItemType, 1),
    pct(kInvocation, "databaseFeatures.f.successRate", "success_rate", 0, 100, 100, Only::NotXp),
    num(kInvocation, "databaseFeatures.f.repeats", "repeats", 1, 9, 1, Only::NotXp),
    num(kInvocation, "databaseFeatures.f.tpGain", "tp_gain", 0, 100, 0, Only::NotXp),
    choice(kInvocation, "databaseFeatures.f.hitType", "hit_type", ChoiceList::HitType),
};

const FieldRow kWeapons[] = {
    num(kCombat, "database.f.atk", "atk", -999, 9999, 0),
    num(kCombat, "database.f.pdef", "pdef", -999, 9999, 0, Only::Xp),
    num(kCombat, "database.f.mdef", "mdef", -999, 9999, 0, Only::Xp),
    num(kCombat, "database.f.strPlus", "str_plus", -999, 9999, 0, Only::Xp),
    num(kCombat, "database.f.dexPlus", "dex_plus", -999, 9999, 0, Only::Xp),
    num(kCombat, "database.f.agiPlus", "agi_plus", -999, 9999, 0, Only::Xp),
    num(kCombat, "database.f.intPlus", "int_plus", -999, 9999, 0, Only::Xp),
    num(kCombat, "database.f.def", "def", -999, 9999, 0, Only::NotXp),
    num(kCombat, "database.f.spi", "spi", -999, 9999, 0, Only::NotXp),
    num(kCombat, "database.f.agi", "agi", -999, 9999, 0, Only::NotXp),
    pct(kCombat, "database.f.hit", "hit", 0, 100, 95, Only::NotXp),
    pct(kCombat, "database.f.criticalBonus", "critical_bonus", 0, 100, 0, Only::NotXp),
    num(kGeneral, "database.f.price", "price", 0, 999999, 0),
    num(kGeneral, "database.f.userAnimation", "animation1_id", 0, 999, 0, Only::Xp),
    num(kGeneral, "database.f.targetAnimation", "animation2_id", 0, 999, 0, Only::Xp),
    num(kGeneral, "database.f.animationId", "animation_id", 0, 999, 0, Only::NotXp),
    check(kGeneral, "database.f.twoHanded", "two_handed", Only::NotXp),
    check(kGeneral, "database.f.fastAttack", "fast_attack", Only::NotXp),
    check(kGeneral, "database.f.dualAttack", "dual_attack", Only::NotXp),
};

const FieldRow kArmors[] = {
    choice(kCombat, "database.f.armorType", "kind", ChoiceList::ArmorType),
    num(kCombat, "databaseLists.f.armorTypeId", "atype_id", 0, 999, 0, Only::NotXp),
    choice(kCombat, "databaseLists.f.equipType", "etype_id", ChoiceList::EquipType, 1),
    num(kCombat, "database.f.price", "price", 0, 999999, 0),
    split(kCombat, "database.f.pdef", "pdef", "database.f.def", "def", -999, 9999, 0),
    num(kCombat, "database.f.mdef", "mdef", -999, 9999, 0),
    pct(kCombat, "database.f.eva", "eva", -100, 100, 0),
    num(kCombat, "database.f.strPlus", "str_plus", -999, 9999, 0, Only::Xp),
    num(kCombat, "database.f.dexPlus", "dex_plus", -999, 9999, 0, Only::Xp),
    num(kCombat, "database.f.agiPlus", "agi_plus", -999, 9999, 0, Only::Xp),
    num(kCombat, "database.f.intPlus", "int_plus", -999, 9999, 0, Only::Xp),
    num(kCombat, "database.f.atk", "atk", -999, 9999, 0, Only::NotXp),
    num(kCombat, "database.f.spi", "spi", -999, 9999, 0, Only::NotXp),
    num(kCombat, "database.f.agi", "agi", -999, 9999, 0, Only::NotXp),
    num(kEquipment, "database.f.autoState", "auto_state_id", 0, 999, 0, Only::Xp),
    check(kEquipment, "database.f.autoHpRecover", "auto_hp_recover", Only::NotXp),
    check(kEquipment, "database.f.halfMpCost", "half_mp_cost", Only::NotXp),
    check(kEquipment, "database.f.doubleExp", "double_exp_gain", Only::NotXp),
    check(kEquipment, "database.f.preventCritical", "prevent_critical", Only::NotXp),
};

const FieldRow kEnemies[] = {
    num(kCombat, "database.f.maxHp", "maxhp", 1, 9999999, 1),
    split(kCombat, "database.f.maxSp", "maxsp", "database.f.maxMp", "maxmp", 0, 99999, 0),
    num(kCombat, "database.f.str", "str", 0, 9999, 0, Only::Xp),
    num(kCombat, "database.f.dex", "dex", 0, 9999, 0, Only::Xp),
    num(kCombat, "database.f.agi", "agi", 0, 9999, 0, Only::Xp),
    num(kCombat, "database.f.int", "int", 0, 9999, 0, Only::Xp),
    num(kCombat, "database.f.atk", "atk", 0, 9999, 0, Only::Xp),
    num(kCombat, "database.f.pdef", "pdef", 0, 9999, 0, Only::Xp),
    num(kCombat, "database.f.mdef", "mdef", 0, 9999, 0, Only::Xp),
    pct(kCombat, "database.f.eva", "eva", 0, 1000, 0, Only::Xp),
    num(kCombat, "database.f.userAnimation", "animation1_id", 0, 999, 0, Only::Xp),
    num(kCombat, "database.f.targetAnimation", "animation2_id", 0, 999, 0, Only::Xp),
    num(kCombat, "database.f.atk", "atk", 0, 9999, 0, Only::NotXp),
    num(kCombat, "database.f.def", "def", 0, 9999, 0, Only::NotXp),
    num(kCombat, "database.f.spi", "spi", 0, 9999, 0, Only::NotXp),
    num(kCombat, "database.f.agi", "agi", 0, 9999, 0, Only::NotXp),
    pct(kCombat, "database.f.hit", "hit", 0, 1000, 95, Only::NotXp),
    pct(kCombat, "database.f.eva", "eva", 0, 1000, 5, Only::NotXp),
    num(kRewards, "database.f.exp", "exp", 0, 9999999, 0),
    num(kRewards, "database.f.gold", "gold", 0, 9999999, 0),
    asset(kRewards, "database.f.battlerGraphic", "battler_name", "battler"),
    deg(kRewards, "database.f.battlerHue", "battler_hue"),
    under("database.card.rewards",
          pct(kRewards, "database.f.treasureProb", "treasure_prob", 0, 100, 0, Only::Xp)),
    num(kRewards, "database.f.dropItem", "item_id", 0, 9999, 0, Only::Xp),
    num(kRewards, "database.f.dropWeapon", "weapon_id", 0, 9999, 0, Only::Xp),
    num(kRewards, "database.f.dropArmor", "armor_id", 0, 9999, 0, Only::Xp),
    check(kRewards, "database.f.hasCritical", "has_critical", Only::NotXp),
    check(kRewards, "database.f.levitate", "levitate", Only::NotXp),
};

const FieldRow kStates[] = {
    num(kConditions, "database.f.priority", "priority", 0, 100, 50),
    choice(kConditions, "database.f.restriction", "restriction", ChoiceList::Restriction),
    num(kConditions, "database.f.holdTurn", "hold_turn", 0, 99, 0),
    pct(kConditions, "database.f.autoRelease", "auto_release_prob", 0, 100, 0),
    check(kConditions, "database.f.releaseByDamage", "release_by_damage"),
    check(kConditions, "database.f.battleOnly", "battle_only"),
    check(kConditions, "database.f.slipDamage", "slip_damage"),
    check(kConditions, "database.f.reduceHit", "reduce_hit_ratio"),
    pct(kConditions, "databaseLists.f.shockRelease", "shock_release_prob", 0, 100, 0, Only::Xp),
    num(kConditions, "database.f.animationId", "animation_id", 0, 999, 0, Only::Xp),
    check(kConditions, "databaseLists.f.nonresistance", "nonresistance"),
    check(kConditions, "databaseLists.f.zeroHp", "zero_hp", Only::Xp),
    check(kConditions, "databaseLists.f.cantGetExp", "cant_get_exp", Only::Xp),
    check(kConditions, "databaseLists.f.cantEvade", "cant_evade", Only::Xp),
    check(kConditions, "databaseLists.f.offsetByOpposite", "offset_by_opposite", Only::NotXp),
    num(kConditions, "databaseLists.f.rating", "rating", 0, 10, 5, Only::Xp),
    check(kRemoval, "databaseLists.f.removeAtBattleEnd", "remove_at_battle_end", Only::NotXp),
    check(kRemoval, "databaseLists.f.removeByRestriction", "remove_by_restriction", Only::NotXp),
    choice(kRemoval, "databaseLists.f.autoRemoval", "auto_removal_timing", ChoiceList::AutoRemoval),
    num(kRemoval, "databaseLists.f.minTurns", "min_turns", 0, 9999, 1, Only::NotXp),
    num(kRemoval, "databaseLists.f.maxTurns", "max_turns", 0, 9999, 1, Only::NotXp),
    check(kRemoval, "databaseLists.f.removeByDamage", "remove_by_damage", Only::NotXp),
    pct(kRemoval, "databaseLists.f.chanceByDamage", "chance_by_damage", 0, 100, 100, Only::NotXp),
    check(kRemoval, "databaseLists.f.removeByWalking", "remove_by_walking", Only::NotXp),
    num(kRemoval, "databaseLists.f.stepsToRemove", "steps_to_remove", 0, 9999, 100, Only::NotXp),
    text(kStateMessages, "databaseLists.f.message1", "message1", "databaseLists.placeholder.message"),
    text(kStateMessages, "databaseLists.f.message2", "message2", "databaseLists.placeholder.message"),
    text(kStateMessages, "databaseLists.f.message3", "message3", "databaseLists.placeholder.message"),
    text(kStateMessages, "databaseLists.f.message4", "message4", "databaseLists.placeholder.message"),
    pct(kModifiers, "databaseLists.f.maxHpRate", "maxhp_rate", 0, 1000, 100, Only::Xp),
    pct(kModifiers, "databaseLists.f.maxSpRate", "maxsp_rate", 0, 1000, 100, Only::Xp),
    pct(kModifiers, "databaseLists.f.strRate", "str_rate", 0, 1000, 100, Only::Xp),
    pct(kModifiers, "databaseLists.f.dexRate", "dex_rate", 0, 1000, 100, Only::Xp),
    pct(kModifiers, "databaseLists.f.intRate", "int_rate", 0, 1000, 100, Only::Xp),
    pct(kModifiers, "databaseLists.f.hitRate", "hit_rate", 0, 1000, 100, Only::Xp),
    pct(kModifiers, "databaseLists.f.pdefRate", "pdef_rate", 0, 1000, 100, Only::Xp),
    pct(kModifiers, "databaseLists.f.mdefRate", "mdef_rate", 0, 1000, 100, Only::Xp),
    num(kModifiers, "databaseLists.f.evaPlus", "eva", -100, 100, 0, Only::Xp),
    pct(kModifiers, "database.f.atkRate", "atk_rate", 0, 1000, 100),
    pct(kModifiers, "database.f.defRate", "def_rate", 0, 1000, 100),
    pct(kModifiers, "database.f.spiRate", "spi_rate", 0, 1000, 100),
    pct(kModifiers, "database.f.agiRate", "agi_rate", 0, 1000, 100),
};

const FieldRow kAnimations[] = {
    asset(kAnimationCard, "database.f.animationSheet", "animation_name", "animation", Only::Xp),
    num(kAnimationCard, "database.f.animationHue", "animation_hue", 0, 360, 0, Only::Xp),
    asset(kAnimationCard, "database.f.graphic1", "animation1_name", "animation", Only::NotXp),
    asset(kAnimationCard, "database.f.graphic2", "animation2_name", "animation", Only::NotXp),
    num(kAnimationCard, "database.f.graphic1Hue", "animation1_hue", 0, 360, 0, Only::NotXp),
    num(kAnimationCard, "database.f.graphic2Hue", "animation2_hue", 0, 360, 0, Only::NotXp),
    choice(kAnimationCard, "database.f.targetPosition", "position", ChoiceList::AnimationPosition, 1),
    num(kAnimationCard, "database.f.totalFrames", "frame_max", 1, 999, 1),
};

// The tileset's plain fields (VX Ace's sheets and XP's autotiles are lists,
// drawn by the view from the slot tables).
const FieldRow kTilesets[] = {
    choice("tilesetEditor.card.general", "tilesetEditor.mode", "mode", ChoiceList::TilesetMode, 1),
    asset(kTilesetImage, "tilesetEditor.tilesetImage", "tileset_name", "tileset", Only::Xp),
    asset(kTilesetImage, "tilesetEditor.battleback", "battleback_name", "battleback", Only::Xp),
    asset(kPanoramaFog, "tilesetEditor.panorama", "panorama_name", "panorama", Only::Xp),
    deg(kPanoramaFog, "tilesetEditor.panoramaHue", "panorama_hue", Only::Xp),
    asset(kPanoramaFog, "tilesetEditor.fog", "fog_name", "fog", Only::Xp),
    deg(kPanoramaFog, "tilesetEditor.fogHue", "fog_hue", Only::Xp),
    num(kPanoramaFog, "tilesetEditor.fogOpacity", "fog_opacity", 0, 255, 0, Only::Xp),
    choice(kPanoramaFog, "tilesetEditor.fogBlend", "fog_blend_type", ChoiceList::FogBlend),
    num(kPanoramaFog, "tilesetEditor.fogZoom", "fog_zoom", 100, 800, 100, Only::Xp, "%"),
    num(kPanoramaFog, "tilesetEditor.fogSx", "fog_sx", -256, 256, 0, Only::Xp),
    num(kPanoramaFog, "tilesetEditor.fogSy", "fog_sy", -256, 256, 0, Only::Xp),
};

struct Section {
  SV id;
  SV className;
  std::span<const FieldRow> rows;
  std::span<const SV> known;
};

constexpr SV kKnownCommon[] = {"id",
                               "name",
                               "icon_index",
                               "icon_name",
                               "description",
                               "note",
                               "element_ranks",
                               "state_ranks",
                               "element_set",
                               "state_set",
                               "plus_state_set",
                               "minus_state_set",
                               "guard_element_set",
                               "guard_state_set",
                               "actions",
                               "drop_item1",
                               "drop_item2",
                               "learnings",
                               "parameters"};
constexpr SV kKnownEnemies[] = {"maxhp",   "maxmp",        "maxsp",       "atk",          "def",
                                "pdef",    "mdef",         "spi",         "str",          "dex",
                                "int",     "agi",          "hit",         "eva",          "exp",
                                "gold",    "battler_name", "battler_hue", "has_critical", "levitate",
                                "item_id", "weapon_id",    "armor_id",    "treasure_prob"};
constexpr SV kKnownItems[] = {"price",
                              "consumable",
                              "occasion",
                              "scope",
                              "speed",
                              "animation_id",
                              "animation1_id",
                              "animation2_id",
                              "common_event_id",
                              "hp_recovery_rate",
                              "hp_recovery",
                              "recover_hp_rate",
                              "recover_hp",
                              "mp_recovery_rate",
                              "mp_recovery",
                              "recover_sp_rate",
                              "recover_sp",
                              "parameter_type",
                              "parameter_points",
                              "base_damage",
                              "variance",
                              "atk_f",
                              "spi_f",
                              "pdef_f",
                              "mdef_f",
                              "physical_attack",
                              "damage_to_mp",
                              "absorb_damage",
                              "ignore_defense",
                              "menu_se"};
constexpr SV kKnownWeapons[] = {"atk",        "def",          "pdef",          "mdef",
                                "spi",        "agi",          "str_plus",      "dex_plus",
                                "agi_plus",   "int_plus",     "hit",           "critical_bonus",
                                "price",      "animation_id", "animation1_id", "animation2_id",
                                "two_handed", "fast_attack",  "dual_attack"};
constexpr SV kKnownArmors[] = {"kind",
                               "price",
                               "def",
                               "pdef",
                               "mdef",
                               "atk",
                               "spi",
                               "agi",
                               "eva",
                               "str_plus",
                               "dex_plus",
                               "agi_plus",
                               "int_plus",
                               "auto_state_id",
                               "auto_hp_recover",
                               "half_mp_cost",
                               "double_exp_gain",
                               "prevent_critical"};
constexpr SV kKnownSkills[] = {
    "mp_cost",      "sp_cost",       "power",           "scope",           "occasion",      "speed",
    "animation_id", "animation1_id", "animation2_id",   "common_event_id", "base_damage",   "variance",
    "atk_f",        "spi_f",         "str_f",           "dex_f",           "int_f",         "pdef_f",
    "mdef_f",       "hit",           "physical_attack", "damage_to_mp",    "absorb_damage", "ignore_defense",
    "message1",     "message2",      "menu_se"};
// The skill and item keys of the fields added for every engine's own numbers
// (XP's factors, VX Ace's invocation) and of the VX Ace requirement card.
constexpr SV kKnownUsable[] = {
    "eva_f",   "agi_f",    "hit",      "tp_cost",  "success_rate",       "repeats",
    "tp_gain", "hit_type", "itype_id", "stype_id", "required_wtype_id1", "required_wtype_id2"};
constexpr SV kKnownActors[] = {
    "class_id",        "initial_level", "max_level",    "final_level", "critical_bonus",   "character_name",
    "character_index", "character_hue", "face_name",    "face_index",  "battler_name",     "battler_hue",
    "weapon_id",       "armor1_id",     "armor2_id",    "armor3_id",   "armor4_id",        "weapon_fix",
    "armor1_fix",      "armor2_fix",    "armor3_fix",   "armor4_fix",  "two_swords_style", "fix_equipment",
    "auto_battle",     "super_guard",   "pharmacology", "exp_basis",   "exp_inflation"};
constexpr SV kKnownStates[] = {
    "priority",          "rating",       "restriction", "hold_turn",        "auto_release_prob",
    "release_by_damage", "battle_only",  "slip_damage", "reduce_hit_ratio", "nonresistance",
    "zero_hp",           "cant_get_exp", "cant_evade",  "maxhp_rate",       "maxsp_rate",
    "str_rate",          "dex_rate",     "int_rate",    "atk_rate",         "def_rate",
    "pdef_rate",         "mdef_rate",    "spi_rate",    "agi_rate",         "eva_rate",
    "message1",          "message2",     "message3",    "message4"};
constexpr SV kKnownClasses[] = {"position", "skill_name", "skill_name_valid"};
constexpr SV kKnownAnimations[] = {"animation_name",  "animation_hue",  "animation1_name", "animation1_hue",
                                   "animation2_name", "animation2_hue", "position",        "frame_max",
                                   "frames",          "timings"};
constexpr SV kKnownTroops[] = {"members", "pages"};
constexpr SV kKnownTilesets[] = {
    "mode",         "tileset_names", "flags",           "tileset_name", "autotile_names", "panorama_name",
    "panorama_hue", "fog_name",      "fog_hue",         "fog_opacity",  "fog_blend_type", "fog_zoom",
    "fog_sx",       "fog_sy",        "battleback_name", "passages",     "priorities",     "terrain_tags"};

const Section kSections[] = {
    {"Actors", "RPG::Actor", kActors, kKnownActors},
    {"Classes", "RPG::Class", kClasses, kKnownClasses},
    {"Skills", "RPG::Skill", kSkills, kKnownSkills},
    {"Items", "RPG::Item", kItems, kKnownItems},
    {"Weapons", "RPG::Weapon", kWeapons, kKnownWeapons},
    {"Armors", "RPG::Armor", kArmors, kKnownArmors},
    {"Enemies", "RPG::Enemy", kEnemies, kKnownEnemies},
    {"Troops", "RPG::Troop", {}, kKnownTroops},
    {"States", "RPG::State", kStates, kKnownStates},
    {"Animations", "RPG::Animation", kAnimations, kKnownAnimations},
    {"Tilesets", "RPG::Tileset", kTilesets, kKnownTilesets},
};

const Section* findSection(SV id) {
  for (const Section& s : kSections)
    if (s.id == id) return &s;
  return nullptr;
}

constexpr Choice kScopeXp[] = {{0, "database.scope.none"},          {1, "database.scope.oneEnemy"},
                               {2, "database.scope.allEnemies"},    {3, "database.scope.oneAlly"},
                               {4, "database.scope.allAllies"},     {5, "database.scope.oneAllyDead"},
                               {6, "database.scope.allAlliesDead"}, {7, "database.scope.user"}};
constexpr Choice kScopeVx[] = {
    {0, "database.scope.none"},        {1, "database.scope.oneEnemy"},       {2, "database.scope.allEnemies"},
    {3, "database.scope.randomEnemy"}, {7, "database.scope.oneAlly"},        {8, "database.scope.allAllies"},
    {9, "database.scope.oneAllyDead"}, {10, "database.scope.allAlliesDead"}, {11, "database.scope.user"}};
constexpr Choice kOccasion[] = {{0, "database.occasion.always"},
                                {1, "database.occasion.battle"},
                                {2, "database.occasion.menu"},
                                {3, "database.occasion.never"}};
constexpr Choice kGrowthXp[] = {{0, "database.growth.none"},  {1, "database.growth.maxHp"},
                                {2, "database.growth.maxSp"}, {3, "database.growth.str"},
                                {4, "database.growth.dex"},   {5, "database.growth.agi"},
                                {6, "database.growth.int"}};
constexpr Choice kGrowthVx[] = {{0, "database.growth.none"},  {1, "database.growth.maxHp"},
                                {2, "database.growth.maxMp"}, {3, "database.growth.atk"},
                                {4, "database.growth.def"},   {5, "database.growth.spi"},
                                {6, "database.growth.agi"}};
constexpr Choice kPartyPosition[] = {
    {0, "database.position.front"}, {1, "database.position.middle"}, {2, "database.position.rear"}};
constexpr Choice kArmorType[] = {{0, "database.armorType.shield"},
                                 {1, "database.armorType.helmet"},
                                 {2, "database.armorType.body"},
                                 {3, "database.armorType.accessory"}};
constexpr Choice kAnimationPosition[] = {{0, "database.animPosition.top"},
                                         {1, "database.animPosition.center"},
                                         {2, "database.animPosition.bottom"},
                                         {3, "database.animPosition.screen"}};
constexpr Choice kFogBlend[] = {{0, "tilesetEditor.blend.normal"},
                                {1, "tilesetEditor.blend.additive"},
                                {2, "tilesetEditor.blend.subtractive"}};
constexpr Choice kTilesetMode[] = {{0, "tilesetEditor.modeField"}, {1, "tilesetEditor.modeArea"}};
constexpr Choice kHitType[] = {{0, "databaseFeatures.hitType.certain"},
                               {1, "databaseFeatures.hitType.physical"},
                               {2, "databaseFeatures.hitType.magical"}};
constexpr Choice kItemType[] = {{1, "databaseFeatures.itemType.regular"},
                                {2, "databaseFeatures.itemType.key"},
                                {3, "databaseFeatures.itemType.hiddenA"},
                                {4, "databaseFeatures.itemType.hiddenB"}};

std::string lower(SV s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<int64_t> intOf(const Json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(u);
  }
  return std::nullopt;
}

}  // namespace

std::string_view sectionClass(std::string_view section, rpg::Engine) {
  const Section* s = findSection(section);
  return s ? s->className : SV{};
}

std::vector<FormField> formFields(std::string_view section, rpg::Engine engine) {
  std::vector<FormField> out;
  const Section* s = findSection(section);
  if (!s) return out;
  const bool xp = engine == Engine::Xp;
  // A heading stands before its own field: when the engine lacks that field,
  // the group it opens (all of the same engines) is not there either.
  for (const FieldRow& row : s->rows) {
    if ((row.only == Only::Xp && !xp) || (row.only == Only::NotXp && xp)) continue;
    FormField f;
    f.card = row.card;
    f.heading = row.heading;
    f.label = !xp && !row.labelElse.empty() ? row.labelElse : row.label;
    f.key = !xp && !row.keyElse.empty() ? row.keyElse : row.key;
    if (!rpg::classHasKey(engine, s->className, f.key)) continue;
    f.kind = row.kind;
    f.min = row.min;
    f.max = row.max;
    f.defaultValue = row.def;
    f.unit = row.unit;
    f.choices = row.choices;
    f.assetType = row.asset;
    f.placeholder = row.placeholder;
    out.push_back(f);
  }
  return out;
}

std::vector<Choice> choices(ChoiceList list, rpg::Engine engine) {
  const bool xp = engine == Engine::Xp;
  auto of = [](std::span<const Choice> c) { return std::vector<Choice>(c.begin(), c.end()); };
  switch (list) {
    case ChoiceList::Scope:
      return xp ? of(kScopeXp) : of(kScopeVx);
    case ChoiceList::Occasion:
      return of(kOccasion);
    case ChoiceList::Growth:
      return xp ? of(kGrowthXp) : of(kGrowthVx);
    case ChoiceList::PartyPosition:
      return of(kPartyPosition);
    case ChoiceList::ArmorType:
      return of(kArmorType);
    case ChoiceList::Restriction:
      return listChoices(ListChoice::Restriction, engine);
    case ChoiceList::AutoRemoval:
      return listChoices(ListChoice::AutoRemoval, engine);
    case ChoiceList::EquipType:
      return listChoices(ListChoice::EquipType, engine);
    case ChoiceList::AnimationPosition:
      return of(kAnimationPosition);
    case ChoiceList::FogBlend:
      return of(kFogBlend);
    case ChoiceList::TilesetMode:
      return of(kTilesetMode);
    case ChoiceList::HitType:
      return of(kHitType);
    case ChoiceList::ItemType:
      return of(kItemType);
    case ChoiceList::None:
      break;
  }
  return {};
}

std::optional<int64_t> parseInteger(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int64_t intAt(const Json& object, std::string_view key, int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(std::string(key));
  if (it == object.end()) return fallback;
  return intOf(*it).value_or(fallback);
}

bool boolAt(const Json& object, std::string_view key, bool fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(std::string(key));
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

int64_t fieldDefault(const FormField& field, const Json& entry) {
  if (field.key == "frame_max" && entry.is_object()) {
    auto it = entry.find("frames");
    if (it != entry.end() && it->is_array() && !it->empty()) return static_cast<int64_t>(it->size());
  }
  if (field.key == "mode") return 1;
  return field.defaultValue;
}

int64_t integerValue(const FormField& field, const Json& entry) {
  if (entry.is_object()) {
    auto it = entry.find(std::string(field.key));
    if (it != entry.end())
      if (auto v = intOf(*it)) return *v;
  }
  return fieldDefault(field, entry);
}

bool isKnownKey(std::string_view section, std::string_view key) {
  if (isStructuredKey(section, key)) return true;
  if (std::find(std::begin(kKnownCommon), std::end(kKnownCommon), key) != std::end(kKnownCommon)) return true;
  const Section* s = findSection(section);
  if (s && (s->id == "Skills" || s->id == "Items") &&
      std::find(std::begin(kKnownUsable), std::end(kKnownUsable), key) != std::end(kKnownUsable))
    return true;
  return s && std::find(s->known.begin(), s->known.end(), key) != s->known.end();
}

std::vector<OtherProperty> otherProperties(std::string_view section, const Json& entry) {
  std::vector<OtherProperty> out;
  if (!entry.is_object()) return out;
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    if (isKnownKey(section, it.key())) continue;
    FieldKind kind;
    if (it->is_boolean())
      kind = FieldKind::Check;
    else if (it->is_number())
      kind = FieldKind::Integer;
    else if (it->is_string())
      kind = FieldKind::Text;
    else
      continue;
    std::string label = it.key();
    std::replace(label.begin(), label.end(), '_', ' ');
    out.push_back({it.key(), std::move(label), kind});
  }
  return out;
}

bool matchesFilter(const Json& entry, std::string_view text) {
  if (text.empty()) return true;
  const std::string needle = lower(text);
  if (entry.is_object()) {
    auto name = entry.find("name");
    if (name != entry.end() && name->is_string() &&
        lower(name->get_ref<const std::string&>()).find(needle) != std::string::npos)
      return true;
    auto id = entry.find("id");
    if (id != entry.end())
      if (auto v = intOf(*id)) return std::to_string(*v).find(needle) != std::string::npos;
  }
  return false;
}

std::vector<size_t> filterEntries(const std::vector<Json>& entries, std::string_view text) {
  std::vector<size_t> out;
  out.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    if (matchesFilter(entries[i], text)) out.push_back(i);
  return out;
}

std::string paddedId(int64_t id) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "#%03lld", static_cast<long long>(id));
  return buf;
}

HeaderGraphic headerGraphic(std::string_view section, rpg::Engine engine, const Json& entry) {
  HeaderGraphic g;
  auto has = [&](SV key) { return entry.is_object() && entry.contains(std::string(key)); };
  const bool iconNamed = section == "Items" || section == "Weapons" || section == "Armors" ||
                         section == "Skills" || section == "States";
  if (engine == Engine::Xp && iconNamed) {
    g = {HeaderGraphic::Kind::IconName, "icon_name", {}, "icon", "database.selectIcon"};
  } else if (has("icon_index")) {
    g = {HeaderGraphic::Kind::IconIndex, "icon_index", {}, {}, "database.selectIcon"};
  } else if (section == "Actors") {
    g = {HeaderGraphic::Kind::Character, "character_name", {}, "character", "database.spriteSheet"};
  } else if (section == "Enemies") {
    g = {HeaderGraphic::Kind::Battler, "battler_name", "battler_hue", "battler", "database.battlerGraphic"};
  } else if (section == "Animations") {
    if (engine == Engine::Xp)
      g = {HeaderGraphic::Kind::Animation, "animation_name", "animation_hue", "animation",
           "database.animationSheet"};
    else
      g = {HeaderGraphic::Kind::Animation, "animation1_name", "animation1_hue", "animation",
           "database.graphic1"};
  }
  return g;
}

Json newTroopMember(size_t n) {
  const auto k = static_cast<int64_t>(n);
  Json m = Json::object();
  m["enemy_id"] = 1;
  m["x"] = 200 + (k * 60) % 240;
  m["y"] = 150 + (k * 30) % 100;
  m["hidden"] = false;
  m["immortal"] = false;
  return m;
}

Json withMemberAdded(const Json& members) {
  Json out = members.is_array() ? members : Json::array();
  out.push_back(newTroopMember(out.size()));
  return out;
}

Json withMemberRemoved(const Json& members, size_t index) {
  Json out = members.is_array() ? members : Json::array();
  if (index < out.size()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(index));
  return out;
}

Json withMemberField(const Json& members, size_t index, std::string_view key, Json value) {
  Json out = members.is_array() ? members : Json::array();
  if (index < out.size() && out[index].is_object()) out[index][std::string(key)] = std::move(value);
  return out;
}

size_t pageCommandCount(const Json& page) {
  if (!page.is_object()) return 0;
  auto list = page.find("list");
  if (list == page.end() || !list->is_array()) return 0;
  size_t n = 0;
  for (const Json& command : *list) {
    if (!command.is_object()) continue;
    auto c = command.find("c");
    if (c == command.end()) c = command.find("code");
    if (c == command.end()) continue;
    auto code = intOf(*c);
    if (code && *code != 0) ++n;
  }
  return n;
}

int64_t animationFrameCount(const Json& entry) {
  if (!entry.is_object()) return 0;
  auto frames = entry.find("frames");
  if (frames != entry.end() && frames->is_array()) return static_cast<int64_t>(frames->size());
  auto max = entry.find("frame_max");
  if (max != entry.end())
    if (auto v = intOf(*max)) return *v;
  return 0;
}

std::vector<TimingLine> timingLines(const Json& entry) {
  std::vector<TimingLine> out;
  if (!entry.is_object()) return out;
  auto timings = entry.find("timings");
  if (timings == entry.end() || !timings->is_array()) return out;
  for (size_t i = 0; i < timings->size(); ++i) {
    const Json& t = (*timings)[i];
    TimingLine line;
    line.frame = static_cast<int64_t>(i + 1);
    if (!t.is_object()) {
      out.push_back(line);
      continue;
    }
    if (auto f = t.find("frame"); f != t.end())
      if (auto v = intOf(*f)) line.frame = *v;
    auto se = t.find("se");
    if (se != t.end() && se->is_object() && se->contains("name") && (*se)["name"].is_string() &&
        !(*se)["name"].get_ref<const std::string&>().empty()) {
      line.kind = TimingLine::Kind::Se;
      line.seName = (*se)["name"].get<std::string>();
    } else if (auto scope = t.find("flash_scope"); scope != t.end() && intOf(*scope).value_or(0) != 0) {
      line.kind = TimingLine::Kind::Flash;
      line.flashDuration = 5;
      if (auto d = t.find("flash_duration"); d != t.end())
        if (auto v = intOf(*d)) line.flashDuration = *v;
    }
    out.push_back(line);
  }
  return out;
}

int64_t tilesetMode(const Json& entry) {
  if (entry.is_object())
    if (auto it = entry.find("mode"); it != entry.end())
      if (auto v = intOf(*it)) return *v;
  return 1;
}

std::vector<std::string> sheetChoices(const std::vector<std::string>& tilesetFiles,
                                      const std::vector<std::string>& systemFiles, const Json& currentNames) {
  auto stem = [](const std::string& file) {
    const size_t slash = file.find_last_of('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  };
  // Graphics/System offers the VX Ace sheets named Tile, one letter A to E,
  // an optional digit and the extension.
  auto isSystemSheet = [&](const std::string& file) {
    const size_t slash = file.find_last_of('/');
    const std::string base = lower(slash == std::string::npos ? file : file.substr(slash + 1));
    if (base.size() < 6 || base.compare(0, 4, "tile") != 0) return false;
    if (base[4] < 'a' || base[4] > 'e') return false;
    size_t i = 5;
    if (i < base.size() && base[i] >= '0' && base[i] <= '9') ++i;
    return i < base.size() && base[i] == '.';
  };
  std::set<std::string> names;
  for (const std::string& f : tilesetFiles)
    if (std::string s = stem(f); !s.empty()) names.insert(s);
  for (const std::string& f : systemFiles)
    if (isSystemSheet(f)) names.insert(stem(f));
  if (currentNames.is_array())
    for (const Json& n : currentNames)
      if (n.is_string() && !n.get_ref<const std::string&>().empty()) names.insert(n.get<std::string>());
  return {names.begin(), names.end()};
}

Json withSlot(const Json& names, size_t size, size_t index, std::string_view name) {
  Json out = names.is_array() ? names : Json::array();
  while (out.size() < size) out.push_back("");
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  if (index < out.size()) out[index] = std::string(name);
  return out;
}

}  // namespace tavrel::ui::database
