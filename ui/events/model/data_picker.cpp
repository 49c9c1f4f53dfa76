/*
 * Turns a project's named data into rows for a picker and narrows them by text. pickerEntries
 * makes the rows: maps come from the ids that exist, while the other kinds are numbered from 1
 * without gaps, so unnamed slots can be picked too. pickerRanges splits a row count into pages,
 * and filterEntries returns positions in the entry vector rather than copies, so its result is
 * valid for that same vector. The remaining functions are fixed tables by kind.
 */
#include "ui/events/model/data_picker.h"

#include <algorithm>
#include <cstdio>

#include "base/text_util.h"

namespace tavrel::ui::events {

namespace {

// ASCII letters lower-cased; other bytes (UTF-8 sequences) as they are.
std::string lower(std::string_view s) {
  // Works byte by byte without a locale, so the length stays the same and "É" and "é" remain
  // different in a search.
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The returned pointer refers into the context and is valid as long as it is. Switches and
// variables give null because their names are plain slot lists, read through rpg::slotName.
const std::vector<rpg::NamedEntry>* namedList(PickerKind kind, const rpg::CommandContext& c) {
  switch (kind) {
    case PickerKind::CommonEvent:
      return &c.commonEvents;
    case PickerKind::Item:
      return &c.items;
    case PickerKind::Actor:
      return &c.actors;
    case PickerKind::Map:
      return &c.maps;
    case PickerKind::Weapon:
      return &c.weapons;
    case PickerKind::Armor:
      return &c.armors;
    case PickerKind::Skill:
      return &c.skills;
    case PickerKind::State:
      return &c.states;
    case PickerKind::Enemy:
      return &c.enemies;
    case PickerKind::Troop:
      return &c.troops;
    case PickerKind::Animation:
      return &c.animations;
    case PickerKind::Class:
      return &c.classes;
    case PickerKind::Switch:
    case PickerKind::Variable:
      return nullptr;
  }
  return nullptr;
}

// Far above any engine's own limit; a hand-written file naming id 2^40 must
// not make the picker list a trillion rows.
constexpr int64_t kMaxListed = 100000;

}  // namespace

// The switch has no default label, which lets compilers warn when a new kind is not handled; the
// return after it covers values outside the enum.
std::string_view pickerKindKey(PickerKind kind) {
  switch (kind) {
    case PickerKind::Switch:
      return "switch";
    case PickerKind::Variable:
      return "variable";
    case PickerKind::CommonEvent:
      return "commonEvent";
    case PickerKind::Item:
      return "item";
    case PickerKind::Actor:
      return "actor";
    case PickerKind::Map:
      return "map";
    case PickerKind::Weapon:
      return "weapon";
    case PickerKind::Armor:
      return "armor";
    case PickerKind::Skill:
      return "skill";
    case PickerKind::State:
      return "state";
    case PickerKind::Enemy:
      return "enemy";
    case PickerKind::Troop:
      return "troop";
    case PickerKind::Animation:
      return "animation";
    case PickerKind::Class:
      return "class";
  }
  return "switch";
}

bool isRenamable(PickerKind kind) {
  return kind == PickerKind::Switch || kind == PickerKind::Variable || kind == PickerKind::CommonEvent;
}

bool takesExtraSlots(PickerKind kind) {
  return kind == PickerKind::Switch || kind == PickerKind::Variable;
}

std::string_view pickerAccent(PickerKind kind) {
  switch (kind) {
    case PickerKind::Switch:
      return "#f59e0b";  // amber
    case PickerKind::Variable:
      return "#0ea5e9";  // sky
    case PickerKind::CommonEvent:
      return "#a855f7";  // purple
    case PickerKind::Item:
    case PickerKind::Map:
      return "#10b981";  // emerald
    case PickerKind::Actor:
      return "#6366f1";  // indigo
    case PickerKind::Weapon:
    case PickerKind::Armor:
      return "#64748b";  // slate
    case PickerKind::Skill:
    case PickerKind::Animation:
      return "#ec4899";  // pink
    case PickerKind::State:
      return "#14b8a6";  // teal
    case PickerKind::Enemy:
    case PickerKind::Troop:
      return "#ef4444";  // red
    case PickerKind::Class:
      return "#8b5cf6";  // violet
  }
  return "#f59e0b";
}

std::vector<PickerEntry> pickerEntries(PickerKind kind, const rpg::CommandContext& context,
                                       int64_t extraSlots, int64_t currentId,
                                       const std::map<int64_t, std::string>& renamed) {
  std::vector<PickerEntry> out;
  // Clamped before it is added to the count, so a huge request cannot overflow the sum and a
  // negative one cannot shrink the list.
  extraSlots = std::clamp<int64_t>(extraSlots, 0, kMaxListed);
  // An entry in renamed wins even when its name is empty, so a cleared name shows as cleared.
  auto nameOf = [&](int64_t id, std::string_view known) {
    auto it = renamed.find(id);
    return it != renamed.end() ? it->second : std::string(known);
  };
  if (kind == PickerKind::Map) {
    // The std::map sorts by id and folds duplicate ids into one row, the later name winning.
    std::map<int64_t, std::string> maps;
    for (const rpg::NamedEntry& e : context.maps) maps[e.id] = nameOf(e.id, e.name);
    // An id of 0 or less stands for no choice yet and becomes map 1, so the result has at least
    // one row.
    const int64_t current = currentId > 0 ? currentId : 1;
    if (!maps.count(current)) maps[current] = nameOf(current, "");
    for (auto& [id, name] : maps) out.push_back({id, std::move(name)});
    return out;
  }
  int64_t count = 0;
  if (kind == PickerKind::Switch || kind == PickerKind::Variable) {
    const auto& slots = kind == PickerKind::Switch ? context.switches : context.variables;
    // Index 0 of the slot names is not a slot: 31 names make 30 slots. The empty check keeps the
    // unsigned size from wrapping below zero.
    count = static_cast<int64_t>(slots.empty() ? 0 : slots.size() - 1);
  } else if (const auto* list = namedList(kind, context); list && !list->empty()) {
    // Takes the last entry's id as the largest, which holds when the list is sorted by id.
    count = std::max<int64_t>(0, list->back().id);
  }
  // The minimum applies before the extra slots: 5 switches with 10 extra give max(5, 20) + 10 = 30
  // rows. The cap comes last, so it bounds the reserve below as well.
  count = std::min(std::max(count, kMinimumSlots) + extraSlots, kMaxListed);
  out.reserve(static_cast<size_t>(count));
  for (int64_t id = 1; id <= count; ++id) {
    std::string_view known;
    if (kind == PickerKind::Switch)
      known = rpg::slotName(context.switches, id);
    else if (kind == PickerKind::Variable)
      known = rpg::slotName(context.variables, id);
    else if (const auto* list = namedList(kind, context))
      known = rpg::entryName(*list, id);
    out.push_back({id, nameOf(id, known)});
  }
  return out;
}

std::string paddedId(int64_t id) {
  char buf[32];
  // Four digits is a minimum width: 7 gives "#0007" and 12345 gives "#12345".
  std::snprintf(buf, sizeof buf, "#%04lld", static_cast<long long>(id));
  return buf;
}

std::vector<PickerRange> pickerRanges(size_t count) {
  std::vector<PickerRange> out;
  // For 45 entries this gives 1 - 20, 21 - 40 and 41 - 45; for 0 it gives no range.
  for (int64_t first = 1; first <= static_cast<int64_t>(count); first += 20)
    out.push_back({first, std::min<int64_t>(first + 19, static_cast<int64_t>(count))});
  return out;
}

std::vector<size_t> filterEntries(const std::vector<PickerEntry>& entries, std::string_view query) {
  std::string q = lower(text::trim(query));
  if (!q.empty() && q[0] == '#') q.erase(0, 1);
  std::vector<size_t> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PickerEntry& e = entries[i];
    // The padded id is searched from position 1, past its '#'. So "007" finds id 7, which the
    // plain "7" would not match, and "12" also finds 112 and 120.
    if (q.empty() || lower(e.name).find(q) != std::string::npos ||
        std::to_string(e.id).find(q) != std::string::npos || paddedId(e.id).find(q, 1) != std::string::npos)
      out.push_back(i);
  }
  return out;
}

}  // namespace tavrel::ui::events
