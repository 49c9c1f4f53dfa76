#include "rpg/command_context.h"

#include <algorithm>

namespace tavrel::rpg {

std::string_view entryName(const std::vector<NamedEntry>& entries, int64_t id) {
  auto it = std::lower_bound(entries.begin(), entries.end(), id,
                             [](const NamedEntry& e, int64_t wanted) { return e.id < wanted; });
  if (it == entries.end() || it->id != id) return {};
  return it->name;
}

std::string_view slotName(const std::vector<std::string>& slots, int64_t id) {
  if (id <= 0 || static_cast<uint64_t>(id) >= slots.size()) return {};
  return slots[static_cast<size_t>(id)];
}

}  // namespace tavrel::rpg
