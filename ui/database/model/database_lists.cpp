/*
 * Describes the lists, rank tables and id sets inside database entries, and computes changed
 * copies of them. structuredKey says where a list sits in an entry, listColumns and listChoices
 * say what its cells may hold, and newListElement gives a fresh row; the functions that change
 * something take the old Json value and return a new one, leaving their argument alone. Rank
 * tables go through tableCells to numbers and back to hex text in withTableCell, so those two must
 * agree on the format. The functions share only constant tables, so no order of calls is needed
 * between them.
 */
#include "ui/database/model/database_lists.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "rpg/class_keys.h"

namespace tavrel::ui::database {

namespace {

using rpg::Engine;
using SV = std::string_view;

// Gives no value for strings, floats, booleans and null instead of converting them, so the id set
// functions below match and keep integers only.
std::optional<int64_t> intOf(const Json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
    return static_cast<int64_t>(v.get<uint64_t>());
  return std::nullopt;
}

std::vector<Choice> of(std::span<const Choice> c) {
  return {c.begin(), c.end()};
}

// The number in a Choice is what the cell holds, so the column ranges in listColumns have to cover
// it: 0 to 1 for kind, 0 to 3 for basic. A choice added here needs the max there raised as well.
constexpr Choice kActionKind[] = {{0, "databaseLists.kind.basic"}, {1, "databaseLists.kind.skill"}};
constexpr Choice kBasicXp[] = {{0, "databaseLists.basic.attack"},
                               {1, "databaseLists.basic.defend"},
                               {2, "databaseLists.basic.escape"},
                               {3, "databaseLists.basic.nothing"}};
constexpr Choice kCondition[] = {
    {0, "databaseLists.condition.always"}, {1, "databaseLists.condition.turn"},
    {2, "databaseLists.condition.hp"},     {3, "databaseLists.condition.mp"},
    {4, "databaseLists.condition.state"},  {5, "databaseLists.condition.partyLevel"},
    {6, "databaseLists.condition.switch"}};
// vxDropKey maps these same numbers to item_id, weapon_id and armor_id, so the two must agree on
// which number is which kind.
constexpr Choice kDropKind[] = {{0, "databaseLists.drop.none"},
                                {1, "databaseLists.drop.item"},
                                {2, "databaseLists.drop.weapon"},
                                {3, "databaseLists.drop.armor"}};
constexpr Choice kAutoRemoval[] = {{0, "databaseLists.removal.none"},
                                   {1, "databaseLists.removal.actionEnd"},
                                   {2, "databaseLists.removal.turnEnd"}};
// Starts at 1 because 0 is not an armor slot: a default VX Ace weapon has etype_id 0 and a default
// armor 1, the shield.
constexpr Choice kEquipType[] = {{1, "databaseLists.etype.shield"},
                                 {2, "databaseLists.etype.head"},
                                 {3, "databaseLists.etype.body"},
                                 {4, "databaseLists.etype.accessory"}};
// XP and VX restrict magic first; VX adds "cannot move or evade"; VX Ace
// counts only how the battler attacks.
constexpr Choice kRestrictionXp[] = {{0, "database.restriction.none"},
                                     {1, "databaseLists.restriction.noMagic"},
                                     {2, "databaseLists.restriction.attackEnemies"},
                                     {3, "databaseLists.restriction.attackAllies"},
                                     {4, "database.restriction.cannotMove"}};
constexpr Choice kRestrictionVx[] = {{0, "database.restriction.none"},
                                     {1, "databaseLists.restriction.noMagic"},
                                     {2, "databaseLists.restriction.attackEnemies"},
                                     {3, "databaseLists.restriction.attackAllies"},
                                     {4, "database.restriction.cannotMove"},
                                     {5, "databaseLists.restriction.cannotMoveOrEvade"}};
constexpr Choice kRestrictionAce[] = {{0, "database.restriction.none"},
                                      {1, "database.restriction.attackEnemy"},
                                      {2, "database.restriction.attackAnyone"},
                                      {3, "database.restriction.attackAlly"},
                                      {4, "database.restriction.cannotMove"}};
// The same 1 to 6 that rank table cells hold and rankLetter turns into letters; kDefaultRank, 3,
// is therefore C.
constexpr Choice kRank[] = {{1, "databaseLists.rank.a"}, {2, "databaseLists.rank.b"},
                            {3, "databaseLists.rank.c"}, {4, "databaseLists.rank.d"},
                            {5, "databaseLists.rank.e"}, {6, "databaseLists.rank.f"}};
constexpr Choice kSpan[] = {
    {0, "databaseLists.span.battle"}, {1, "databaseLists.span.turn"}, {2, "databaseLists.span.moment"}};

// A table's cell as unpack writes it: four hex digits of a signed 16-bit value.
std::string hexCell(int64_t v) {
  // Four digits and the terminating zero need five bytes; the cast to 16 bits keeps the text from
  // growing past four digits.
  char buf[8];
  // Going through uint16_t gives negatives their two's complement form, so -1 prints as ffff and
  // tableCells reads it back as -1. Higher bits are dropped: 65539 prints as 0003.
  std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(static_cast<uint16_t>(v)));
  return buf;
}

}  // namespace

// Only Restriction looks at the engine, because the same number differs in meaning there: 1 is no
// magic in XP and VX but attack an enemy in VX Ace. None gives an empty list.
std::vector<Choice> listChoices(ListChoice list, Engine engine) {
  switch (list) {
    case ListChoice::ActionKind:
      return of(kActionKind);
    case ListChoice::BasicAction:
      return of(kBasicXp);
    case ListChoice::ActionCondition:
      return of(kCondition);
    case ListChoice::DropKind:
      return of(kDropKind);
    case ListChoice::AutoRemoval:
      return of(kAutoRemoval);
    case ListChoice::EquipType:
      return of(kEquipType);
    case ListChoice::Restriction:
      return engine == Engine::Xp   ? of(kRestrictionXp)
             : engine == Engine::Vx ? of(kRestrictionVx)
                                    : of(kRestrictionAce);
    case ListChoice::Rank:
      return of(kRank);
    case ListChoice::PageSpan:
      return of(kSpan);
    case ListChoice::None:
      break;
  }
  return {};
}

// Test for an empty key before looking it up in an entry. Only DropItems depends on the engine;
// the other two lists have one key throughout.
std::string_view structuredKey(StructuredList list, Engine engine) {
  switch (list) {
    case StructuredList::Learnings:
      return "learnings";
    case StructuredList::EnemyActions:
      return "actions";
    case StructuredList::DropItems:
      return engine == Engine::VxAce ? "drop_items" : "";
  }
  return {};
}

// The three numbers in each row are min, max and default. The defaults repeat what newListElement
// writes, so a change to one belongs in the other too.
std::vector<ListColumn> listColumns(StructuredList list, Engine engine) {
  using K = FieldKind;
  using C = ListChoice;
  switch (list) {
    case StructuredList::Learnings: {
      std::vector<ListColumn> out{{"level", "databaseLists.col.level", K::Integer, 1, 99, 1, C::None},
                                  {"skill_id", "databaseLists.col.skill", K::Integer, 1, 9999, 1, C::None}};
      // VX Ace keeps a note with each learning.
      if (engine == Engine::VxAce)
        out.push_back({"note", "databaseLists.col.note", K::Text, 0, 0, 0, C::None});
      return out;
    }
    case StructuredList::EnemyActions: {
      std::vector<ListColumn> out;
      // VX Ace actions name a skill outright, so only XP and VX get the kind column and the basic
      // action that goes with it.
      if (engine != Engine::VxAce) {
        out.push_back({"kind", "databaseLists.col.kind", K::Choice, 0, 1, 0, C::ActionKind});
        out.push_back({"basic", "databaseLists.col.basic", K::Choice, 0, 3, 0, C::BasicAction});
      }
      out.push_back({"skill_id", "databaseLists.col.skill", K::Integer, 1, 9999, 1, C::None});
      // XP keeps each condition under a key of its own, all present at once, while VX and VX Ace
      // keep one condition_type and two parameters that are read according to it.
      if (engine == Engine::Xp) {
        out.push_back({"condition_turn_a", "databaseLists.col.turnA", K::Integer, 0, 999, 0, C::None});
        out.push_back({"condition_turn_b", "databaseLists.col.turnB", K::Integer, 0, 999, 1, C::None});
        out.push_back({"condition_hp", "databaseLists.col.hp", K::Integer, 0, 100, 100, C::None});
        out.push_back({"condition_level", "databaseLists.col.level", K::Integer, 1, 99, 1, C::None});
        out.push_back({"condition_switch_id", "databaseLists.col.switch", K::Integer, 0, 9999, 0, C::None});
      } else {
        out.push_back(
            {"condition_type", "databaseLists.col.condition", K::Choice, 0, 6, 0, C::ActionCondition});
        out.push_back({"condition_param1", "databaseLists.col.param1", K::Integer, 0, 9999, 0, C::None});
        out.push_back({"condition_param2", "databaseLists.col.param2", K::Integer, 0, 9999, 0, C::None});
      }
      out.push_back({"rating", "databaseLists.col.rating", K::Integer, 1, 10, 5, C::None});
      return out;
    }
    // Gives the VX Ace shape, one data_id whatever the kind, without looking at the engine;
    // structuredKey is what tells that XP and VX have no such list.
    case StructuredList::DropItems:
      return {{"kind", "databaseLists.col.kind", K::Choice, 0, 3, 0, C::DropKind},
              {"data_id", "databaseLists.col.id", K::Integer, 1, 9999, 1, C::None},
              {"denominator", "databaseLists.col.denominator", K::Integer, 1, 1000, 1, C::None}};
  }
  return {};
}

Json newListElement(StructuredList list, Engine engine) {
  Json e = Json::object();
  switch (list) {
    case StructuredList::Learnings:
      e["level"] = 1;
      e["skill_id"] = 1;
      if (engine == Engine::VxAce) e["note"] = "";
      return e;
    case StructuredList::EnemyActions:
      // XP returns a whole object of its own because its condition keys differ; the other two
      // engines are built up in e, with kind and basic for VX alone.
      if (engine == Engine::Xp)
        return Json{{"kind", 0},
                    {"basic", 0},
                    {"skill_id", 1},
                    {"condition_turn_a", 0},
                    {"condition_turn_b", 1},
                    {"condition_hp", 100},
                    {"condition_level", 1},
                    {"condition_switch_id", 0},
                    {"rating", 5}};
      if (engine == Engine::Vx) {
        e["kind"] = 0;
        e["basic"] = 0;
      }
      e["skill_id"] = 1;
      e["condition_type"] = 0;
      e["condition_param1"] = 0;
      e["condition_param2"] = 0;
      e["rating"] = 5;
      return e;
    case StructuredList::DropItems:
      // A VX drop holds an id for each kind at the same time and kind selects the one that counts,
      // so all three are present from the start.
      if (engine == Engine::Vx)
        return Json{{"kind", 0}, {"item_id", 1}, {"weapon_id", 1}, {"armor_id", 1}, {"denominator", 1}};
      return Json{{"kind", 0}, {"data_id", 1}, {"denominator", 1}};
  }
  return e;
}

Json withElementAdded(const Json& list, Json element) {
  Json out = list.is_array() ? list : Json::array();
  out.push_back(std::move(element));
  return out;
}

// The bounds test comes before the iterator arithmetic, since erasing at or past the end is not
// allowed. Index 3 in a list of three returns an equal copy.
Json withElementRemoved(const Json& list, size_t index) {
  Json out = list.is_array() ? list : Json::array();
  if (index < out.size()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(index));
  return out;
}

// Adds the key when the element lacks it, and leaves an element that is no object, such as a null,
// as it was.
Json withElementField(const Json& list, size_t index, std::string_view key, Json value) {
  Json out = list.is_array() ? list : Json::array();
  if (index < out.size() && out[index].is_object()) out[index][std::string(key)] = std::move(value);
  return out;
}

// Padding comes before the index test, so a short list grows even when index is out of range and
// nothing is set. [7] with size 5, index 2 and value 4 gives [7, 0, 4, 0, 0]; a list longer than
// size is not cut.
Json withNumberAt(const Json& list, size_t size, size_t index, int64_t value) {
  Json out = list.is_array() ? list : Json::array();
  while (out.size() < size) out.push_back(0);
  if (index < out.size()) out[index] = value;
  return out;
}

namespace {
// Empty for kind 0 and for unknown kinds, which both callers take to mean that there is no id to
// read or write.
SV vxDropKey(int64_t kind) {
  return kind == 1 ? "item_id" : kind == 2 ? "weapon_id" : kind == 3 ? "armor_id" : "";
}
}  // namespace

int64_t vxDropId(const Json& drop) {
  const SV key = vxDropKey(intAt(drop, "kind", 0));
  return key.empty() ? 0 : intAt(drop, key, 1);
}

// Only the id of the chosen kind is replaced: changing item 4 to weapon 7 leaves item_id at 4 in
// the object. With kind 0 the id argument is ignored.
Json withVxDrop(const Json& drop, int64_t kind, int64_t id, int64_t denominator) {
  Json out = drop.is_object() ? drop : newListElement(StructuredList::DropItems, Engine::Vx);
  out["kind"] = kind;
  if (const SV key = vxDropKey(kind); !key.empty()) out[std::string(key)] = id;
  out["denominator"] = denominator;
  return out;
}

// Joins the cells of all data strings into one run of signed numbers, and gives no value at all
// rather than part of a table. "0000 0003 ffff" becomes 0, 3, -1. An absent y or z counts as 1,
// and x is checked only when present.
std::optional<std::vector<int64_t>> tableCells(const Json& table) {
  if (!table.is_object()) return std::nullopt;
  // One row of cells, as rank tables are; a table of more dimensions is no
  // rank table and is never flattened.
  if (intAt(table, "y", 1) != 1 || intAt(table, "z", 1) != 1) return std::nullopt;
  auto data = table.find("data");
  if (data == table.end() || !data->is_array()) return std::nullopt;
  std::vector<int64_t> cells;
  for (const Json& row : *data) {
    if (!row.is_string()) return std::nullopt;
    const std::string& text = row.get_ref<const std::string&>();
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && text[i] == ' ') ++i;
      size_t j = i;
      while (j < text.size() && text[j] != ' ') ++j;
      // Only trailing spaces lead here: i has reached the end of the text, so no further cell is
      // left in this row.
      if (j == i) break;
      // More than four digits would not fit in 16 bits; fewer are accepted, so "3" reads as 3.
      if (j - i > 4) return std::nullopt;
      unsigned v = 0;
      for (size_t k = i; k < j; ++k) {
        const char c = text[k];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
      }
      // The casts bring back the sign: fffe is 65534 as unsigned and becomes -2.
      cells.push_back(static_cast<int16_t>(static_cast<uint16_t>(v)));
      i = j;
    }
  }
  // A size the cells do not match (a hand-written file) is not guessed at.
  if (table.contains("x") && intAt(table, "x", -1) != static_cast<int64_t>(cells.size())) return std::nullopt;
  return cells;
}

Json withTableCell(const Json& table, size_t index, int64_t value) {
  const auto read = tableCells(table);
  // Tells unreadable from missing: data that cannot be parsed is returned untouched, whereas an
  // object without data, or a value that is no object, starts out as a new table.
  if (!read && table.is_object() && table.contains("data")) return table;  // not ours to rewrite
  std::vector<int64_t> cells = read.value_or(std::vector<int64_t>{});
  // A rank table of the engine's editor: cell 0 stands for no id.
  if (cells.empty()) cells.push_back(0);
  while (cells.size() <= index) cells.push_back(kDefaultRank);
  // The loop above has made the list longer than index, so this write is in bounds. Cells 0, 1
  // with index 4 set to 5 become 0, 1, 3, 3, 5.
  cells[index] = value;
  Json out = table.is_object() ? table : Json::object();
  // x has to change together with data, because tableCells refuses a table whose x differs from
  // its number of cells. Several data strings in the old table come out as one.
  out["x"] = static_cast<int64_t>(cells.size());
  out["y"] = 1;
  out["z"] = 1;
  std::string row;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) row += ' ';
    row += hexCell(cells[i]);
  }
  out["data"] = Json::array({row});
  return out;
}

// The range test runs before the narrowing to char, so cell 0 and odd values give "?" and rank 3
// gives 'A' + 2, which is C.
std::string rankLetter(int64_t rank) {
  if (rank < 1 || rank > 6) return "?";
  return std::string(1, static_cast<char>('A' + rank - 1));
}

// For an element that is no integer intOf gives an empty optional, which is never equal to id.
bool setHas(const Json& set, int64_t id) {
  if (!set.is_array()) return false;
  return std::any_of(set.begin(), set.end(), [id](const Json& v) { return intOf(v) == id; });
}

// Takes the id out in either case and adds it back when on, so an id already present ends up there
// once. The whole set is rebuilt: [5, 2, 2] with 3 turned on gives [2, 3, 5], and elements that
// are no integers are dropped.
Json withSetId(const Json& set, int64_t id, bool on) {
  std::vector<int64_t> ids;
  if (set.is_array())
    for (const Json& v : set)
      if (auto n = intOf(v); n && *n != id) ids.push_back(*n);
  if (on) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  // std::unique only joins equal neighbours, so the sort has to come first.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  Json out = Json::array();
  for (int64_t n : ids) out.push_back(n);
  return out;
}

// Section and key must match as a pair: eva is claimed for States but not for Armors, which can
// have a key of the same name.
bool isStructuredKey(std::string_view section, std::string_view key) {
  struct Known {
    SV section;
    SV key;
  };
  static constexpr Known kKnown[] = {
      {"Actors", "equips"},
      {"Enemies", "drop_items"},
      {"Armors", "atype_id"},
      {"Armors", "etype_id"},
      {"States", "shock_release_prob"},
      {"States", "remove_at_battle_end"},
      {"States", "remove_by_restriction"},
      {"States", "auto_removal_timing"},
      {"States", "min_turns"},
      {"States", "max_turns"},
      {"States", "remove_by_damage"},
      {"States", "chance_by_damage"},
      {"States", "remove_by_walking"},
      {"States", "steps_to_remove"},
      {"States", "animation_id"},
      {"States", "hit_rate"},
      {"States", "eva"},
      {"States", "offset_by_opposite"},
  };
  return std::any_of(std::begin(kKnown), std::end(kKnown),
                     [&](const Known& k) { return k.section == section && k.key == key; });
}

// Filters one candidate table by the keys the section's class has in this engine, so the table's
// order is the order of the cards. The views in a RankCard point at string literals and stay valid
// in the copies.
std::vector<RankCard> rankCards(std::string_view section, Engine engine) {
  static constexpr RankCard kCandidates[] = {
      {"element_ranks", "databaseLists.elementRanks", false, false},
      {"state_ranks", "databaseLists.stateRanks", true, false},
      {"guard_element_set", "databaseLists.guardElements", false, true},
      {"guard_state_set", "databaseLists.guardStates", true, true},
      {"element_set", "databaseLists.elements", false, true},
      {"state_set", "databaseLists.states", true, true},
      {"plus_state_set", "databaseLists.plusStates", true, true},
      {"minus_state_set", "databaseLists.minusStates", true, true},
  };
  std::vector<RankCard> out;
  const SV cls = sectionClass(section, engine);
  if (cls.empty()) return out;
  for (const RankCard& c : kCandidates)
    if (rpg::classHasKey(engine, cls, c.key)) out.push_back(c);
  return out;
}

}  // namespace tavrel::ui::database
