#pragma once
// VX Ace's coded lists, without Qt: an entry's features (RPG::BaseItem::Feature:
// code, data_id, value) and a usable item's effects (RPG::UsableItem::Effect:
// code, data_id, value1, value2). Each code's group, what its data id names
// and how its values read, each element in words with the project's names,
// and the clipboard text a copied list travels in (read back as hostile input).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "rpg/command_context.h"
#include "rpg/text_lookup.h"
#include "yaml/document.h"

namespace tavrel::ui::database {

using Json = nlohmann::ordered_json;

enum class CodeListKind : uint8_t { Features, Effects };

// What a code's data id picks.
enum class DataKind : uint8_t {
  None,
  Element,
  Param,
  ExParam,
  SpParam,
  State,
  StateOrAttack,  // 0 is the normal attack's states
  SkillType,
  Skill,
  WeaponType,
  ArmorType,
  EquipType,
  SlotType,
  SpecialFlag,
  Collapse,
  PartyAbility,
  SpecialEffect,
  CommonEvent,
};

// How a stored value reads.
enum class ValueKind : uint8_t {
  None,
  Rate,     // × 150 %  (stored 1.5)
  Percent,  // + 10 %   (stored 0.1)
  Number,   // 5        (stored as is)
  Turns,    // 5 turns
};

struct CodeInfo {
  int64_t code;
  std::string_view group;  // catalogue key of the group
  std::string_view label;  // catalogue key of the code's name
  DataKind data;
  ValueKind value1;
  ValueKind value2;  // effects only
  double default1;
  double default2;
  int64_t defaultData;
};

// The codes of a list in the engine's order (grouped as the engine groups them).
const std::vector<CodeInfo>& codeInfos(CodeListKind kind);
const CodeInfo* codeInfo(CodeListKind kind, int64_t code);
// The groups in order (catalogue keys).
std::vector<std::string_view> codeGroups(CodeListKind kind);

// The names a coded list shows: the project's terms and database entries.
struct DatabaseNames {
  rpg::CommandContext entries;  // skills, states, common events, ...
  std::vector<std::string> elements, skillTypes, weaponTypes, armorTypes;  // by id, 0 unused
  std::vector<std::string> params, equipTypes;                             // by id from 0
};
// The project's open documents by path ("YAML/System.yaml"); none when not open.
using FindDocument = std::function<const yaml::YamlDocument*(std::string_view file)>;
// From System.yaml's terms and the skill, state and common event lists; a
// document that is not there leaves its names empty.
DatabaseNames loadDatabaseNames(const FindDocument& find);
// The documents the names come from.
std::vector<std::string> namesFiles();

struct DataChoice {
  int64_t id;
  std::string name;
};
// The ids a data kind offers, each with its name in words.
std::vector<DataChoice> dataChoices(DataKind kind, const DatabaseNames& names, const rpg::TextLookup& tr);
// The name of one id ("Fire"; "#12" when the project names none).
std::string dataName(DataKind kind, int64_t id, const DatabaseNames& names, const rpg::TextLookup& tr);

// One element of a coded list, read leniently (a hand-written file may hold anything).
struct CodeItem {
  int64_t code = 0;
  int64_t dataId = 0;
  double value1 = 0;
  double value2 = 0;
};
CodeItem readItem(CodeListKind kind, const Json& element);
// The element in words: "Element Rate: Fire × 150 %", "Add Skill Type: Magic".
std::string describe(CodeListKind kind, const CodeItem& item, const DatabaseNames& names,
                     const rpg::TextLookup& tr);
// What a value shows in its field: the percentage of a rate, the number otherwise.
double shownValue(ValueKind kind, double stored);
double storedValue(ValueKind kind, double shown);

// The rows of a list as shown: grouped in the engine's group order, the
// elements of a group in list order; `index` is the place in the list.
struct ListRow {
  std::string_view group;
  size_t index;
};
std::vector<ListRow> groupedRows(CodeListKind kind, const Json& list);

// A new element as the engine's editor writes it: its keys in the engine's
// order, values as floats.
Json newItem(CodeListKind kind, const CodeItem& item);
// The list with element `index` set to `item`; values the item holds already
// keep their stored form (an integer 0 stays 0), keys it does not know stay.
Json withItem(CodeListKind kind, const Json& list, size_t index, const CodeItem& item);
Json withItemAdded(CodeListKind kind, const Json& list, const CodeItem& item);
Json withItemsRemoved(const Json& list, const std::vector<size_t>& indices);
// `items` (plain elements) inserted at `at` (clamped to the list's end).
Json withItemsInserted(const Json& list, size_t at, const Json& items);

// Clipboard: the text of copied elements, and the elements read back from a
// text, checked as hostile input: the list's own kind, at most kMaxClipboardItems
// elements, each with a known code, an integer data id and finite values in
// range. Anything else is refused with the reason.
inline constexpr size_t kMaxClipboardItems = 500;
inline constexpr size_t kMaxClipboardBytes = 256 * 1024;
std::string clipboardText(CodeListKind kind, const Json& list, const std::vector<size_t>& indices);
Result<Json> parseClipboard(CodeListKind kind, std::string_view text);

}  // namespace tavrel::ui::database
