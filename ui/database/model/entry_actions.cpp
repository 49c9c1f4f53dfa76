/*
 * Builds complete default records for XP, VX and VX Ace, and turns requests to add, duplicate,
 * clear or resize database entries into edits. Each request first checks that the document's root
 * is a list and that the engine has the section, then works out the ids or the slot concerned. New
 * content is made as plain Json and entryNode turns it into a YAML node with class tags. The
 * document is only read: the result is a model::Edit holding the changes, or no value when the
 * request is refused or would change nothing.
 */
#include "ui/database/model/entry_actions.h"

#include <cstdio>
#include <functional>

#include "model/list_document.h"
#include "rpg/class_tags.h"
#include "ui/database/model/database_lists.h"
#include "ui/database/model/troop_pages.h"
#include "yaml/plain.h"

namespace tavrel::ui::database {

namespace {

using rpg::Engine;
using SV = std::string_view;

// A Table's plain value: `y` rows of `x` cells, cell(x, y) each.
Json table(int64_t x, int64_t y, const std::function<int64_t(int64_t, int64_t)>& cell) {
  // Each row becomes one string of cells joined by single spaces, the form tableCells reads back
  // for a one-row table. x runs fastest: a 3 by 2 table asks for cell(0, 0), cell(1, 0), cell(2,
  // 0) and then cell(0, 1).
  Json rows = Json::array();
  for (int64_t j = 0; j < y; ++j) {
    std::string row;
    for (int64_t i = 0; i < x; ++i) {
      // A space, four digits and the terminating zero take six of the eight bytes; the cast to
      // uint16_t keeps large and negative values at four digits.
      char buf[8];
      std::snprintf(buf, sizeof buf, i ? " %04x" : "%04x",
                    static_cast<unsigned>(static_cast<uint16_t>(cell(i, j))));
      row += buf;
    }
    rows.push_back(row);
  }
  return Json{{"x", x}, {"y", y}, {"z", 1}, {"data", rows}};
}

// A rank table as the engine's editor fills it: rank C for every id.
Json rankTable(const Json& sizedLike, const char* key) {
  // The width is borrowed from the same table of another entry, because the number of elements or
  // states is not known here. An x of 18 gives one zero and 17 cells of rank C; with no such
  // table, or an x below 1, a single zero cell remains.
  int64_t x = 1;
  if (sizedLike.is_object())
    if (auto it = sizedLike.find(key); it != sizedLike.end() && it->is_object())
      x = std::max<int64_t>(1, intAt(*it, "x", 1));
  return table(x, 1, [](int64_t i, int64_t) { return i == 0 ? 0 : kDefaultRank; });
}

Json audio() {
  return Json{{"name", ""}, {"volume", 80}, {"pitch", 100}};
}

// A value survives the trip through int64_t unchanged only when it is whole, so 1 is stored as 1
// and 0.95 as 0.95. The cast needs a value that int64_t can hold; the calls below pass 0 to 1.
Json feature(int64_t code, int64_t dataId, double value) {
  Json f{{"code", code}, {"data_id", dataId}};
  // The engine stores whole numbers as integers, rates as floats.
  if (value == static_cast<double>(static_cast<int64_t>(value)))
    f["value"] = static_cast<int64_t>(value);
  else
    f["value"] = value;
  return f;
}

// cell_max 0 goes with a cell_data table of no cells, so code that gives the frame cells has to
// change both.
Json animationFrame() {
  return Json{{"cell_max", 0}, {"cell_data", Json{{"x", 0}, {"y", 0}, {"z", 1}, {"data", Json::array()}}}};
}

// Replaces a key that is already there, so when several calls fill one record the last one wins.
// The elements of an initializer list are read-only, hence the copy into r.
void set(Json& r, std::initializer_list<std::pair<const char*, Json>> fields) {
  for (const auto& [k, v] : fields) r[k] = v;
}

// Makes the fields of a new XP entry except id and name, which defaultRecord supplies. like is
// read only for the widths of the rank tables in Classes and Enemies. A section without a branch
// gives an empty object.
Json xpRecord(SV section, const Json& like) {
  Json r = Json::object();
  if (section == "Actors") {
    set(r, {{"class_id", 1},
            {"initial_level", 1},
            {"final_level", 99},
            {"exp_basis", 30},
            {"exp_inflation", 30},
            {"character_name", ""},
            {"character_hue", 0},
            {"battler_name", ""},
            {"battler_hue", 0},
            {"parameters", table(6, 100,
                                 [](int64_t p, int64_t l) {
                                   // Levels start at 1, so row 0 belongs to no level and holds
                                   // zeros. int64_t{0} makes this return agree in type with the
                                   // next one, as a lambda without a stated return type requires.
                                   if (l == 0) return int64_t{0};
                                   // Columns 0 and 1 run from 550 at level 1 to 5450 at level 99
                                   // and the other four from 55 to 545, all within a signed 16-bit
                                   // cell.
                                   return p < 2 ? 500 + l * 50 : 50 + l * 5;
                                 })},
            {"weapon_id", 0},
            {"armor1_id", 0},
            {"armor2_id", 0},
            {"armor3_id", 0},
            {"armor4_id", 0},
            {"weapon_fix", false},
            {"armor1_fix", false},
            {"armor2_fix", false},
            {"armor3_fix", false},
            {"armor4_fix", false}});
  } else if (section == "Classes") {
    set(r, {{"position", 0},
            {"weapon_set", Json::array()},
            {"armor_set", Json::array()},
            {"element_ranks", rankTable(like, "element_ranks")},
            {"state_ranks", rankTable(like, "state_ranks")},
            {"learnings", Json::array()}});
  } else if (section == "Skills" || section == "Items") {
    // Skills and items share the fields before and after the split below; the flag also makes
    // occasion start at 1 for a skill and at 0 for an item.
    const bool skill = section == "Skills";
    set(r, {{"icon_name", ""},
            {"description", ""},
            {"scope", 0},
            {"occasion", skill ? 1 : 0},
            {"animation1_id", 0},
            {"animation2_id", 0},
            {"menu_se", audio()},
            {"common_event_id", 0}});
    // Both branches write hit, pdef_f, mdef_f and variance but not with the same values: mdef_f is
    // 100 and variance 15 for a skill, while both are 0 for an item.
    if (skill)
      set(r, {{"sp_cost", 0},
              {"power", 0},
              {"atk_f", 0},
              {"eva_f", 0},
              {"str_f", 0},
              {"dex_f", 0},
              {"agi_f", 0},
              {"int_f", 100},
              {"hit", 100},
              {"pdef_f", 0},
              {"mdef_f", 100},
              {"variance", 15}});
    else
      set(r, {{"price", 0},
              {"consumable", true},
              {"parameter_type", 0},
              {"parameter_points", 0},
              {"recover_hp_rate", 0},
              {"recover_hp", 0},
              {"recover_sp_rate", 0},
              {"recover_sp", 0},
              {"hit", 100},
              {"pdef_f", 0},
              {"mdef_f", 0},
              {"variance", 0}});
    set(r, {{"element_set", Json::array()},
            {"plus_state_set", Json::array()},
            {"minus_state_set", Json::array()}});
  } else if (section == "Weapons") {
    set(r, {{"icon_name", ""},
            {"description", ""},
            {"animation1_id", 0},
            {"animation2_id", 0},
            {"price", 0},
            {"atk", 0},
            {"pdef", 0},
            {"mdef", 0},
            {"str_plus", 0},
            {"dex_plus", 0},
            {"agi_plus", 0},
            {"int_plus", 0},
            {"element_set", Json::array()},
            {"plus_state_set", Json::array()},
            {"minus_state_set", Json::array()}});
  } else if (section == "Armors") {
    set(r, {{"icon_name", ""},
            {"description", ""},
            {"kind", 0},
            {"auto_state_id", 0},
            {"price", 0},
            {"pdef", 0},
            {"mdef", 0},
            {"eva", 0},
            {"str_plus", 0},
            {"dex_plus", 0},
            {"agi_plus", 0},
            {"int_plus", 0},
            {"guard_element_set", Json::array()},
            {"guard_state_set", Json::array()}});
  } else if (section == "Enemies") {
    set(r, {{"battler_name", ""},
            {"battler_hue", 0},
            {"maxhp", 500},
            {"maxsp", 500},
            {"str", 50},
            {"dex", 50},
            {"agi", 50},
            {"int", 50},
            {"atk", 100},
            {"pdef", 100},
            {"mdef", 100},
            {"eva", 0},
            {"animation1_id", 0},
            {"animation2_id", 0},
            {"element_ranks", rankTable(like, "element_ranks")},
            {"state_ranks", rankTable(like, "state_ranks")},
            {"actions", Json::array({newListElement(StructuredList::EnemyActions, Engine::Xp)})},
            {"exp", 0},
            {"gold", 0},
            {"item_id", 0},
            {"weapon_id", 0},
            {"armor_id", 0},
            {"treasure_prob", 100}});
  } else if (section == "States") {
    set(r, {{"animation_id", 0},
            {"restriction", 0},
            {"nonresistance", false},
            {"zero_hp", false},
            {"cant_get_exp", false},
            {"cant_evade", false},
            {"slip_damage", false},
            {"rating", 5},
            {"hit_rate", 100},
            {"maxhp_rate", 100},
            {"maxsp_rate", 100},
            {"str_rate", 100},
            {"dex_rate", 100},
            {"agi_rate", 100},
            {"int_rate", 100},
            {"atk_rate", 100},
            {"pdef_rate", 100},
            {"mdef_rate", 100},
            {"eva", 0},
            {"battle_only", true},
            {"hold_turn", 0},
            {"auto_release_prob", 0},
            {"shock_release_prob", 0},
            {"guard_element_set", Json::array()},
            {"plus_state_set", Json::array()},
            {"minus_state_set", Json::array()}});
  } else if (section == "Animations") {
    set(r, {{"animation_name", ""},
            {"animation_hue", 0},
            {"position", 1},
            {"frame_max", 1},
            {"frames", Json::array({animationFrame()})},
            {"timings", Json::array()}});
  } else if (section == "Tilesets") {
    set(r, {{"tileset_name", ""},
            {"autotile_names", Json::array({"", "", "", "", "", "", ""})},
            {"panorama_name", ""},
            {"panorama_hue", 0},
            {"fog_name", ""},
            {"fog_hue", 0},
            {"fog_opacity", 64},
            {"fog_blend_type", 0},
            {"fog_zoom", 200},
            {"fog_sx", 0},
            {"fog_sy", 0},
            {"battleback_name", ""},
            {"passages", table(384, 1, [](int64_t, int64_t) { return 0; })},
            {"priorities", table(384, 1, [](int64_t i, int64_t) { return i == 0 ? 5 : 0; })},
            {"terrain_tags", table(384, 1, [](int64_t, int64_t) { return 0; })}});
  } else if (section == "Troops") {
    set(r, {{"members", Json::array()}, {"pages", Json::array({newTroopPage(Engine::Xp)})}});
  }
  return r;
}

// VX: RGSS2's classes.
Json vxRecord(SV section, const Json& like) {
  // As in xpRecord, like serves the rank tables only. Tilesets has no branch here, so that section
  // would give an empty object.
  Json r = Json::object();
  // Both lambdas hold r by reference and write straight into it, each adding a group of fields
  // that several sections have in common.
  auto baseItem = [&r] { set(r, {{"icon_index", 0}, {"description", ""}, {"note", ""}}); };
  // scope is a parameter because it is the one field of this group that starts out differently: 1
  // for skills, 7 for items.
  auto usable = [&r](int64_t scope) {
    set(r, {{"scope", scope},
            {"occasion", 0},
            {"speed", 0},
            {"animation_id", 0},
            {"common_event_id", 0},
            {"base_damage", 0},
            {"variance", 20},
            {"atk_f", 0},
            {"spi_f", 0},
            {"physical_attack", false},
            {"damage_to_mp", false},
            {"absorb_damage", false},
            {"ignore_defense", false},
            {"element_set", Json::array()},
            {"plus_state_set", Json::array()},
            {"minus_state_set", Json::array()}});
  };
  if (section == "Actors") {
    set(r, {{"class_id", 1},
            {"initial_level", 1},
            {"exp_basis", 25},
            {"exp_inflation", 35},
            {"character_name", ""},
            {"character_index", 0},
            {"face_name", ""},
            {"face_index", 0},
            {"parameters", table(6, 100,
                                 [](int64_t p, int64_t l) {
                                   if (l == 0) return int64_t{0};
                                   // Multiplying before dividing keeps the slope in integer
                                   // arithmetic: from column 2 on, level 1 gives 15 + 5 / 4 = 16
                                   // and level 99 gives 15 + 495 / 4 = 138. With 5 / 4 worked out
                                   // first the factor would shrink to 1.
                                   return p == 0 ? 400 + l * 50 : p == 1 ? 80 + l * 10 : 15 + l * 5 / 4;
                                 })},
            {"weapon_id", 0},
            {"armor1_id", 0},
            {"armor2_id", 0},
            {"armor3_id", 0},
            {"armor4_id", 0},
            {"two_swords_style", false},
            {"fix_equipment", false},
            {"auto_battle", false},
            {"super_guard", false},
            {"pharmacology", false},
            {"critical_bonus", false}});
  } else if (section == "Classes") {
    set(r, {{"position", 0},
            {"weapon_set", Json::array()},
            {"armor_set", Json::array()},
            {"element_ranks", rankTable(like, "element_ranks")},
            {"state_ranks", rankTable(like, "state_ranks")},
            {"learnings", Json::array()},
            {"skill_name_valid", false},
            {"skill_name", ""}});
  } else if (section == "Skills") {
    baseItem();
    usable(1);
    set(r, {{"mp_cost", 0}, {"hit", 100}, {"message1", ""}, {"message2", ""}});
  } else if (section == "Items") {
    baseItem();
    usable(7);
    set(r, {{"price", 0},
            {"consumable", true},
            {"hp_recovery_rate", 0},
            {"hp_recovery", 0},
            {"mp_recovery_rate", 0},
            {"mp_recovery", 0},
            {"parameter_type", 0},
            {"parameter_points", 0}});
  } else if (section == "Weapons" || section == "Armors") {
    // Weapons and armors share the fields written here and the two sets at the end; each adds its
    // own fields in between.
    baseItem();
    if (section == "Weapons")
      set(r, {{"animation_id", 0},
              {"price", 0},
              {"hit", 95},
              {"atk", 0},
              {"def", 0},
              {"spi", 0},
              {"agi", 0},
              {"two_handed", false},
              {"fast_attack", false},
              {"dual_attack", false},
              {"critical_bonus", false}});
    else
      set(r, {{"kind", 0},
              {"price", 0},
              {"eva", 0},
              {"atk", 0},
              {"def", 0},
              {"spi", 0},
              {"agi", 0},
              {"prevent_critical", false},
              {"half_mp_cost", false},
              {"double_exp_gain", false},
              {"auto_hp_recover", false}});
    set(r, {{"element_set", Json::array()}, {"state_set", Json::array()}});
  } else if (section == "Enemies") {
    // Json copies by value, so drop_item1 and drop_item2 each get their own object and a change to
    // one does not reach the other.
    const Json drop = newListElement(StructuredList::DropItems, Engine::Vx);
    set(r, {{"battler_name", ""},
            {"battler_hue", 0},
            {"maxhp", 10},
            {"maxmp", 10},
            {"atk", 10},
            {"def", 10},
            {"spi", 10},
            {"agi", 10},
            {"hit", 95},
            {"eva", 5},
            {"exp", 0},
            {"gold", 0},
            {"drop_item1", drop},
            {"drop_item2", drop},
            {"levitate", false},
            {"has_critical", false},
            {"element_ranks", rankTable(like, "element_ranks")},
            {"state_ranks", rankTable(like, "state_ranks")},
            {"actions", Json::array({newListElement(StructuredList::EnemyActions, Engine::Vx)})},
            {"note", ""}});
  } else if (section == "States") {
    set(r, {{"icon_index", 0},
            {"restriction", 0},
            {"priority", 5},
            {"atk_rate", 100},
            {"def_rate", 100},
            {"spi_rate", 100},
            {"agi_rate", 100},
            {"nonresistance", false},
            {"offset_by_opposite", false},
            {"slip_damage", false},
            {"reduce_hit_ratio", false},
            {"battle_only", true},
            {"release_by_damage", false},
            {"hold_turn", 0},
            {"auto_release_prob", 0},
            {"message1", ""},
            {"message2", ""},
            {"message3", ""},
            {"message4", ""},
            {"element_set", Json::array()},
            {"state_set", Json::array()},
            {"note", ""}});
  } else if (section == "Animations") {
    set(r, {{"animation1_name", ""},
            {"animation1_hue", 0},
            {"animation2_name", ""},
            {"animation2_hue", 0},
            {"position", 1},
            {"frame_max", 1},
            {"frames", Json::array({animationFrame()})},
            {"timings", Json::array()}});
  } else if (section == "Troops") {
    set(r, {{"members", Json::array()}, {"pages", Json::array({newTroopPage(Engine::Vx)})}});
  }
  return r;
}

// VX Ace: RGSS3's classes, with the features their constructors add.
Json aceRecord(SV section) {
  // Unlike the other two builders this one needs no sizing entry, because no table made here has a
  // width that follows the number of elements or states.
  Json r = Json::object();
  // The caller passes the features its section starts with, or an empty array; they are taken by
  // value and moved into the record.
  auto baseItem = [&r](Json features) {
    set(r, {{"icon_index", 0}, {"description", ""}, {"features", std::move(features)}, {"note", ""}});
  };
  // As in vxRecord, scope is the only value that skills and items pass differently. formula is
  // text, so its default is the string "0" and not a number.
  auto usable = [&r](int64_t scope) {
    set(r, {{"scope", scope},
            {"occasion", 0},
            {"speed", 0},
            {"success_rate", 100},
            {"repeats", 1},
            {"tp_gain", 0},
            {"hit_type", 0},
            {"animation_id", 0},
            {"damage",
             Json{{"type", 0}, {"element_id", 0}, {"formula", "0"}, {"variance", 20}, {"critical", false}}},
            {"effects", Json::array()}});
  };
  // Makes a Json array of the numbers in the order given. Weapons, armors and enemies pass eight,
  // the same count as the columns of a class's params table.
  auto params = [](std::initializer_list<int64_t> v) {
    Json a = Json::array();
    for (int64_t n : v) a.push_back(n);
    return a;
  };
  if (section == "Actors") {
    baseItem(Json::array());
    set(r, {{"nickname", ""},
            {"class_id", 1},
            {"initial_level", 1},
            {"max_level", 99},
            {"character_name", ""},
            {"character_index", 0},
            {"face_name", ""},
            {"face_index", 0},
            {"equips", params({0, 0, 0, 0, 0})}});
  } else if (section == "Classes") {
    // Three of these share code 22 and differ in data_id, so the code alone does not name a
    // feature. Through feature() the values 1 and 0 are stored as integers and 0.95, 0.05 and 0.04
    // as floats.
    baseItem(Json::array({feature(23, 0, 1), feature(22, 0, 0.95), feature(22, 1, 0.05), feature(22, 2, 0.04),
                          feature(41, 1, 0), feature(51, 1, 0), feature(52, 1, 0)}));
    set(r, {{"exp_params", params({30, 20, 30, 30})},
            {"params", table(8, 100,
                             [](int64_t p, int64_t l) -> int64_t {
                               // The returns mix plain int and int64_t, so the lambda has to state
                               // its return type. Row 0 is zero because levels start at 1.
                               if (l == 0) return 0;
                               if (p == 0) return 400 + l * 50;
                               if (p == 1) return 80 + l * 10;
                               // Columns 2 to 5 go from 16 at level 1 to 138 at level 99, with the
                               // same multiplication before division as in vxRecord.
                               if (p <= 5) return 15 + l * 5 / 4;
                               // Only columns 6 and 7 get here: 30 + 5 / 2 = 32 at level 1 and 30
                               // + 495 / 2 = 277 at level 99.
                               return 30 + l * 5 / 2;
                             })},
            {"learnings", Json::array()}});
  } else if (section == "Skills") {
    baseItem(Json::array());
    usable(1);
    set(r, {{"stype_id", 1},
            {"mp_cost", 0},
            {"tp_cost", 0},
            {"message1", ""},
            {"message2", ""},
            {"required_wtype_id1", 0},
            {"required_wtype_id2", 0}});
  } else if (section == "Items") {
    baseItem(Json::array());
    usable(7);
    set(r, {{"itype_id", 1}, {"price", 0}, {"consumable", true}});
  } else if (section == "Weapons") {
    baseItem(Json::array({feature(31, 1, 0), feature(22, 0, 0)}));
    set(r, {{"price", 0},
            {"etype_id", 0},
            {"params", params({0, 0, 0, 0, 0, 0, 0, 0})},
            {"wtype_id", 0},
            {"animation_id", 0}});
  } else if (section == "Armors") {
    baseItem(Json::array({feature(22, 1, 0)}));
    set(r, {{"price", 0}, {"etype_id", 1}, {"params", params({0, 0, 0, 0, 0, 0, 0, 0})}, {"atype_id", 0}});
  } else if (section == "Enemies") {
    // An enemy has no class_id, so the code 22 values 0.95 and 0.05 that the default class also
    // has are put on the enemy itself.
    baseItem(Json::array({feature(22, 0, 0.95), feature(22, 1, 0.05), feature(31, 1, 0)}));
    // Goes into drop_items three times as separate copies of kind 0, so a new enemy has three drop
    // rows that can be edited one by one.
    const Json drop = newListElement(StructuredList::DropItems, Engine::VxAce);
    set(r, {{"battler_name", ""},
            {"battler_hue", 0},
            {"params", params({100, 0, 10, 10, 10, 10, 10, 10})},
            {"exp", 0},
            {"gold", 0},
            {"drop_items", Json::array({drop, drop, drop})},
            {"actions", Json::array({newListElement(StructuredList::EnemyActions, Engine::VxAce)})}});
  } else if (section == "States") {
    baseItem(Json::array());
    set(r, {{"restriction", 0},
            {"priority", 50},
            {"remove_at_battle_end", false},
            {"remove_by_restriction", false},
            {"auto_removal_timing", 0},
            {"min_turns", 1},
            {"max_turns", 1},
            {"remove_by_damage", false},
            {"chance_by_damage", 100},
            {"remove_by_walking", false},
            {"steps_to_remove", 100},
            {"message1", ""},
            {"message2", ""},
            {"message3", ""},
            {"message4", ""}});
  } else if (section == "Animations") {
    // Shares the VX fields, so a change to the Animations branch of vxRecord reaches both engines.
    // The empty second argument is enough because that branch does not read like.
    r = vxRecord(section, {});
  } else if (section == "Troops") {
    set(r, {{"members", Json::array()}, {"pages", Json::array({newTroopPage(Engine::VxAce)})}});
  } else if (section == "Tilesets") {
    set(r, {{"mode", 1},
            {"tileset_names", Json::array({"", "", "", "", "", "", "", "", ""})},
            {"flags", table(8192, 1,
                            [](int64_t i, int64_t) -> int64_t {
                              if (i == 0) return 0x10;
                              // Upper bounds are left out: cells 2048 to 2815 and 4352 to 8191 get
                              // 0x0f, while the gap from 2816 to 4351 falls through to 0. Cell 0
                              // lies in neither range and was dealt with above.
                              if ((i >= 2048 && i < 2816) || (i >= 4352 && i < 8192)) return 0x0f;
                              return 0;
                            })},
            {"note", ""}});
  }
  return r;
}

// The index in the root list of the entry with `id`, else none.
std::optional<size_t> slotOf(const yaml::YamlNode& root, int64_t id) {
  // Searches by the id field because an entry's position need not equal its id. Items that are no
  // mappings, such as an empty slot, are passed over, and of two entries with the same id the
  // first is found.
  for (size_t i = 0; i < root.size(); ++i) {
    const yaml::YamlNode* e = root.item(i);
    if (!e->isMapping()) continue;
    const yaml::YamlNode* v = e->get("id");
    // asInt may give no value, and an empty optional never equals id, so an id that is no integer
    // is simply not a match.
    if (v && v->isScalar() && v->asInt() == id) return i;
  }
  return std::nullopt;
}

int64_t nextId(const yaml::YamlNode& root) {
  // Starting from the last index keeps the new id from falling below the list's length, even when
  // entries lack ids. Four items, an empty one and ids 1 to 3, give 4; with an id 10 among them
  // the result is 11.
  int64_t top = static_cast<int64_t>(root.size()) - 1;
  for (size_t i = 0; i < root.size(); ++i) {
    const yaml::YamlNode* e = root.item(i);
    if (!e->isMapping()) continue;
    if (const yaml::YamlNode* v = e->get("id"); v && v->isScalar())
      top = std::max(top, v->asInt().value_or(0));
  }
  // A hand-written id near the top of the range: no next id (the caller's
  // limit refuses it) rather than an overflow.
  return top >= INT64_MAX - 1 ? INT64_MAX : std::max<int64_t>(top, 0) + 1;
}

// Some entry of the list, for the sizes of its tables.
Json sizingEntry(const yaml::YamlDocument& document) {
  // Takes the first item that is a mapping, which steps over an empty slot 0. A missing root or a
  // list without mappings gives null Json, and rankTable then makes tables of one cell.
  const yaml::YamlNode* root = document.root();
  for (size_t i = 0; root && i < root->size(); ++i)
    if (root->item(i)->isMapping()) return yaml::toPlain(*root->item(i), &document);
  return {};
}

}  // namespace

// Chooses the builder by engine and merges its fields into a record that has id and name; the
// builders write neither key, so the loop cannot overwrite them. sizedLike matters to XP and VX
// only. An unknown section yields a record of just these two keys, so the methods below test
// sectionClass first.
Json defaultRecord(std::string_view section, Engine engine, int64_t id, const Json& sizedLike) {
  Json body = engine == Engine::Xp   ? xpRecord(section, sizedLike)
              : engine == Engine::Vx ? vxRecord(section, sizedLike)
                                     : aceRecord(section);
  Json r = Json{{"id", id}, {"name", ""}};
  for (auto it = body.begin(); it != body.end(); ++it) r[it.key()] = it.value();
  return r;
}

// The highest id that add, duplicate and changeMaximum will create; a request that needs a higher
// one gives no edit.
int64_t maximumLimit(Engine engine) {
  return engine == Engine::VxAce ? 9999 : 999;
}

// The last index and not the number of items: a root of four items has maximum 3. Testing for an
// empty list before subtracting makes it 0 and not -1.
int64_t entryMaximum(const yaml::YamlDocument& document) {
  const yaml::YamlNode* root = document.root();
  if (!root || !root->isSequence() || root->size() == 0) return 0;
  return static_cast<int64_t>(root->size()) - 1;
}

// Counts the entries with an id above the maximum whose name is not empty, that is, the filled-in
// ones a smaller maximum would reach. With maximum 5 and entries 5 "A", 6 unnamed and 7 "B" the
// answer is 1.
size_t namedEntriesBeyond(const std::vector<Json>& entries, int64_t maximum) {
  size_t n = 0;
  for (const Json& e : entries) {
    // An entry without an id reads as 0, so it is not counted for a maximum of 0 or more.
    if (intAt(e, "id", 0) <= maximum) continue;
    auto name = e.find("name");
    if (name != e.end() && name->is_string() && !name->get_ref<const std::string&>().empty()) ++n;
  }
  return n;
}

EntryActions::EntryActions(std::string file, std::string section, Engine engine)
    : file_(std::move(file)), section_(std::move(section)), engine_(engine) {}

model::Edit EntryActions::step(std::string label) const {
  // Carries the grouping that the four actions have in common; changes stays empty for the caller
  // to fill.
  model::Edit edit;
  edit.label = std::move(label);
  edit.group = "database";
  edit.groupLimit = 60;
  return edit;
}

namespace {

// The node for a plain entry, its objects given their classes: those of
// `like` (the entry it replaces or copies) where it has them, else the
// engine's for an entry of the section.
std::unique_ptr<yaml::YamlNode> entryNode(const Json& plain, const yaml::YamlNode* like, SV className,
                                          Engine engine) {
  // Conversion comes first because applyClassTags works on the finished tree. New entries pass a
  // null like, so there are no existing classes to take over and the section's class and engine
  // decide.
  auto node = yaml::fromPlain(plain);
  rpg::applyClassTags(*node, like, {}, className, engine);
  return node;
}

}  // namespace

std::optional<model::Edit> EntryActions::add(const yaml::YamlDocument& document) const {
  const yaml::YamlNode* root = document.root();
  const SV cls = sectionClass(section_, engine_);
  // The same refusals open all four methods: no root, a root that is no list, or a section the
  // engine does not have. The null test must stay first because the next one uses root.
  if (!root || !root->isSequence() || cls.empty()) return std::nullopt;
  const int64_t id = nextId(*root);
  // nextId gives INT64_MAX when it has no id left, which is above either limit, so this test
  // covers that case too.
  if (id > maximumLimit(engine_)) return std::nullopt;
  model::Edit edit = step("Add " + section_);
  // Inserting at root->size() appends, so no existing entry moves. sizingEntry lends the new
  // record the rank table widths of an entry already in the list.
  edit.changes.push_back(model::Change::insert(
      file_, {}, root->size(),
      entryNode(defaultRecord(section_, engine_, id, sizingEntry(document)), nullptr, cls, engine_)));
  return edit;
}

std::optional<model::Edit> EntryActions::duplicate(const yaml::YamlDocument& document, int64_t id) const {
  const yaml::YamlNode* root = document.root();
  const SV cls = sectionClass(section_, engine_);
  if (!root || !root->isSequence() || cls.empty()) return std::nullopt;
  const auto slot = slotOf(*root, id);
  if (!slot) return std::nullopt;
  const int64_t fresh = nextId(*root);
  if (fresh > maximumLimit(engine_)) return std::nullopt;
  // Points into the document and is used again by entryNode below, so the document must not change
  // before the edit is built.
  const yaml::YamlNode* original = root->item(*slot);
  Json copy = yaml::toPlain(*original, &document);
  // Everything else is copied as it is, the name included; a fresh id keeps slotOf from finding
  // the original when the copy is meant.
  copy["id"] = fresh;
  model::Edit edit = step("Duplicate " + section_);
  edit.changes.push_back(
      model::Change::insert(file_, {}, root->size(), entryNode(copy, original, cls, engine_)));
  return edit;
}

// Resets the entry to its defaults instead of taking it out of the list, although the label says
// Delete. The slot and the id stay, so the entries after it keep their positions.
std::optional<model::Edit> EntryActions::clear(const yaml::YamlDocument& document, int64_t id) const {
  const yaml::YamlNode* root = document.root();
  const SV cls = sectionClass(section_, engine_);
  if (!root || !root->isSequence() || cls.empty()) return std::nullopt;
  const auto slot = slotOf(*root, id);
  if (!slot) return std::nullopt;
  const yaml::YamlNode* old = root->item(*slot);
  // The old entry is its own sizing source, so its rank tables keep their width where it has them.
  const Json empty = defaultRecord(section_, engine_, id, yaml::toPlain(*old, &document));
  // Compared as plain values, after the defaults are built with the same id and widths; an equal
  // entry gives no edit instead of one that changes nothing.
  if (yaml::toPlain(*old, &document) == empty) return std::nullopt;  // cleared already
  model::Edit edit = step("Delete " + section_);
  // The path takes the slot and not the id, since the two may differ.
  edit.changes.push_back(
      model::Change::replace(file_, {model::PathStep::at(*slot)}, entryNode(empty, old, cls, engine_)));
  return edit;
}

std::optional<model::Edit> EntryActions::changeMaximum(const yaml::YamlDocument& document,
                                                       int64_t maximum) const {
  const yaml::YamlNode* root = document.root();
  const SV cls = sectionClass(section_, engine_);
  if (!root || !root->isSequence() || root->size() == 0 || cls.empty()) return std::nullopt;
  // Both ends of the range are allowed: 1 to 999, or 1 to 9999 in VX Ace. Refusing 0 means that
  // shrinking always leaves index 1 in place.
  if (maximum < 1 || maximum > maximumLimit(engine_)) return std::nullopt;
  // The same figure entryMaximum gives; the size test above has already ruled out -1.
  const auto now = static_cast<int64_t>(root->size()) - 1;
  if (maximum == now) return std::nullopt;
  model::Edit edit = step("Change Maximum of " + section_);
  // Going from 5 to 3 removes index 5 and then 4. Removing 4 first would move the item at 5 down
  // to 4, and the second removal would point past the end.
  if (maximum < now) {
    // From the end, so that every index names the item it meant.
    for (int64_t i = now; i > maximum; --i)
      edit.changes.push_back(model::Change::remove(file_, {}, static_cast<size_t>(i)));
  } else {
    // Read once before the loop, so all the new entries get rank tables of the same width.
    const Json like = sizingEntry(document);
    // Here the id is also the index: going from 3 to 5 inserts id 4 at index 4 and id 5 at index
    // 5. The order must be ascending, because each insert lands at the end of the list that the
    // one before has lengthened.
    for (int64_t id = now + 1; id <= maximum; ++id)
      edit.changes.push_back(model::Change::insert(
          file_, {}, static_cast<size_t>(id),
          entryNode(defaultRecord(section_, engine_, id, like), nullptr, cls, engine_)));
  }
  return edit;
}

}  // namespace tavrel::ui::database
