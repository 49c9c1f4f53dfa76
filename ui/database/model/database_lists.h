#pragma once
// The structured values of database entries that the forms edit as tables:
// class learnings, enemy actions and drop items, VX Ace's actor equipment,
// the rank tables (element_ranks, state_ranks) and id sets of XP and VX,
// per engine. Every helper returns a changed copy of the value; the edit that
// writes it back gives each object its class (the one it replaces, its
// siblings', else the engine's).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/database/model/database_fields.h"

namespace tavrel::ui::database {

// Choice lists of the structured cards (their own, beside the form's).
enum class ListChoice : uint8_t {
  None,
  ActionKind,       // XP, VX: basic or skill
  BasicAction,      // XP, VX: attack, defend, escape, do nothing
  ActionCondition,  // VX, VX Ace: always, turn, HP, MP, state, party level, switch
  DropKind,         // none, item, weapon, armor
  AutoRemoval,      // VX Ace states: none, action end, turn end
  EquipType,        // VX Ace armors: shield, head, body, accessory
  Restriction,      // states, per engine
  Rank,             // A … F
  PageSpan,         // troop pages: battle, turn, moment
};
std::vector<Choice> listChoices(ListChoice list, rpg::Engine engine);

// One column of a structured table: the key it edits in each element.
struct ListColumn {
  std::string_view key;
  std::string_view label;               // catalogue key
  FieldKind kind = FieldKind::Integer;  // Integer, Choice or Text
  int64_t min = 0;
  int64_t max = 0;
  int64_t defaultValue = 0;
  ListChoice choices = ListChoice::None;
};

enum class StructuredList : uint8_t { Learnings, EnemyActions, DropItems };
// The list's key in the entry ("learnings", "actions", "drop_items"); empty
// when the engine keeps no such list (VX and XP drops are plain keys).
std::string_view structuredKey(StructuredList list, rpg::Engine engine);
std::vector<ListColumn> listColumns(StructuredList list, rpg::Engine engine);
// The element the engine's editor adds (its class comes from the list).
Json newListElement(StructuredList list, rpg::Engine engine);

// Copies of a list with one change; a value that is no list reads as empty,
// an index past the end changes nothing.
Json withElementAdded(const Json& list, Json element);
Json withElementRemoved(const Json& list, size_t index);
Json withElementField(const Json& list, size_t index, std::string_view key, Json value);
// A list of numbers with `index` set, padded with zeros to `size`.
Json withNumberAt(const Json& list, size_t size, size_t index, int64_t value);

// VX drop items (drop_item1, drop_item2): one object with an id per kind.
// The id the drop shows for its kind (0 for none); the drop with kind, id
// and denominator set (the id under the key of that kind).
int64_t vxDropId(const Json& drop);
Json withVxDrop(const Json& drop, int64_t kind, int64_t id, int64_t denominator);

// VX Ace actors' initial equipment: weapon, shield, head, body, accessory.
inline constexpr size_t kEquipSlots = 5;

// Rank tables: one cell per element or state id, 1 (A) to 6 (F); cell 0 is
// no id. Cells of the table's plain value (x, y, z, data rows of four hex
// digits each); none when it is no one-row table of that form or its x
// does not match its cells.
std::optional<std::vector<int64_t>> tableCells(const Json& table);
// The table with cell `index` set, grown (new cells rank C) when it is
// shorter; the table's other keys keep their place. A table whose cells
// cannot be read comes back unchanged.
Json withTableCell(const Json& table, size_t index, int64_t value);
inline constexpr int64_t kDefaultRank = 3;
// "A" … "F" for 1 … 6; "?" for anything else.
std::string rankLetter(int64_t rank);

// Id sets (XP armors' guard_element_set, VX's element_set, ...): sorted ids.
bool setHas(const Json& set, int64_t id);
Json withSetId(const Json& set, int64_t id, bool on);

// Keys the structured cards and the form's own fields of these cards edit
// (so "Other Properties" never offers them).
bool isStructuredKey(std::string_view section, std::string_view key);

// Which rank tables and id sets a section's entries have in an engine, in
// the order of the cards: key, catalogue key of its title, and whether it
// names states (else elements).
struct RankCard {
  std::string_view key;
  std::string_view title;
  bool states;
  bool isSet;  // an id set, else a rank table
};
std::vector<RankCard> rankCards(std::string_view section, rpg::Engine engine);

}  // namespace tavrel::ui::database
