#pragma once
// What the data picker lists: the slots of one kind of data (switches,
// variables, common events, database entries, maps) with their names, the
// ranges of 20 it pages them by, and the filter by name or id.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rpg/command_context.h"

namespace tavrel::ui::events {

enum class PickerKind {
  Switch,
  Variable,
  CommonEvent,
  Item,
  Actor,
  Map,
  Weapon,
  Armor,
  Skill,
  State,
  Enemy,
  Troop,
  Animation,
  Class,
};

// The kind's name in the catalogue ("dataPicker.kinds.<key>.singular").
std::string_view pickerKindKey(PickerKind kind);
// Switches, variables and common events are named here; the rest only shown.
bool isRenamable(PickerKind kind);
// Switches and variables can be given more slots than their lists hold.
bool takesExtraSlots(PickerKind kind);
// The kind's accent colour, as #rrggbb.
std::string_view pickerAccent(PickerKind kind);

struct PickerEntry {
  int64_t id = 0;
  std::string name;
};

// Listed below this many slots never: the engines' editors offer 20 at least.
inline constexpr int64_t kMinimumSlots = 20;
inline constexpr int kExtraSlotStep = 10;

// The entries of `kind`: switches and variables 1 to max(names - 1, 20) plus
// `extraSlots`; common events and database entries 1 to max(largest id, 20)
// (plus `extraSlots`); maps the map list, with `currentId` added (unnamed)
// when missing, sorted by id. `renamed` overrides the context's names.
std::vector<PickerEntry> pickerEntries(PickerKind kind, const rpg::CommandContext& context,
                                       int64_t extraSlots, int64_t currentId,
                                       const std::map<int64_t, std::string>& renamed);

// "#0007": the id padded to four digits.
std::string paddedId(int64_t id);

struct PickerRange {
  int64_t first = 0;
  int64_t last = 0;
};
// Ranges of 20 up to `count` (the last ends at `count`): 1 - 20, 21 - 40, ...
std::vector<PickerRange> pickerRanges(size_t count);

// The positions of the entries that match `query` (trimmed; an initial '#' is
// the id's mark): the lower-cased name contains it, or the id, or the id
// padded to four digits. An empty query keeps every entry.
std::vector<size_t> filterEntries(const std::vector<PickerEntry>& entries, std::string_view query);

}  // namespace tavrel::ui::events
