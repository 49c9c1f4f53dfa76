// Warnings: switches and variables used without a name or named and never
// used, and automatic common events that can never start.

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/checks/check_families.h"

namespace tavrel::model::checks {
namespace {

// Names of the System's slots, by id (index 0 unused).
std::vector<std::string> slotNames(const Json* system, std::string_view key) {
  // A missing System, or a key that holds no array, gives an empty list, which makes checkSlots
  // return before it reports anything.
  std::vector<std::string> names;
  if (!system || !system->is_object()) return names;
  auto it = system->find(key);
  if (it == system->end() || !it->is_array()) return names;
  // An entry that is not a string becomes an empty name instead of being skipped, because the
  // index in this list is the slot's id.
  for (const Json& name : *it) names.push_back(name.is_string() ? name.get<std::string>() : std::string());
  return names;
}

// An empty text counts as blank too, since it has no character other than a space or tab.
bool blank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

void checkSlots(RefKind kind, const std::vector<std::string>& names, const UseParts& uses,
                std::vector<int64_t> ProjectUses::*scriptIds, FindingSink& sink) {
  if (names.empty()) return;
  // Slot 0 is left out, so five names mean the ids 1 to 4.
  const int64_t count = static_cast<int64_t>(names.size()) - 1;
  const bool isSwitch = kind == RefKind::Switch;
  // The first place each slot is used at.
  std::map<int64_t, const Location*> firstUse;
  // The next slot no use has reached yet, from each slot on: every slot is
  // reached once, however many ranges cover it.
  std::vector<int64_t> next(static_cast<size_t>(count) + 2);
  // The two extra entries are slot 0 and the one past the last id. The latter is never marked as
  // reached, so a search that runs off the end stops at count + 1.
  for (size_t i = 0; i < next.size(); ++i) next[i] = static_cast<int64_t>(i);
  // The first loop follows the links to the next free slot; the second points each link passed
  // straight at it, which keeps later searches short. An id above count + 1 would read outside the
  // list.
  auto unreached = [&next](int64_t id) {
    int64_t root = id;
    while (next[static_cast<size_t>(root)] != root) root = next[static_cast<size_t>(root)];
    while (next[static_cast<size_t>(id)] != root) id = std::exchange(next[static_cast<size_t>(id)], root);
    return root;
  };
  uses.each(&ProjectUses::refs, [&](const RefUse& use) {
    if (use.kind != kind) return;
    // Ranges are cut to the slots that exist; one that lies wholly outside them is dropped on the
    // next line.
    const int64_t from = std::max<int64_t>(use.id, 1), to = std::min(use.end(), count);
    if (from > to) return;
    // With 5 slots, a use of 2 to 4 reaches three slots; a later use of 3 to 5 then starts at 5
    // and adds only that one.
    for (int64_t id = unreached(from); id <= to; id = unreached(id + 1)) {
      // The map keeps the address of the use's location, so the uses must stay in place until the
      // findings are added.
      firstUse.emplace(id, &use.at);
      next[static_cast<size_t>(id)] = id + 1;
    }
  });
  // Ids found in scripts have no location here; they only keep a slot from being reported as
  // unused.
  std::vector<bool> inScripts(names.size(), false);
  uses.each(scriptIds, [&](int64_t id) {
    if (id >= 1 && id <= count) inScripts[static_cast<size_t>(id)] = true;
  });
  for (const auto& [id, at] : firstUse)
    if (blank(names[static_cast<size_t>(id)]))
      sink.add(isSwitch ? "warnings.unnamed-switch" : "warnings.unnamed-variable", *at,
               "problems.message.unnamed", {{"entityKey", entityKey(kind)}, {"id", std::to_string(id)}});
  Location system;
  system.kind = Location::Kind::System;
  system.file = "YAML/System.yaml";
  system.key = isSwitch ? "switches" : "variables";
  for (int64_t id = 1; id <= count; ++id) {
    const std::string& name = names[static_cast<size_t>(id)];
    if (blank(name) || firstUse.count(id) || inScripts[static_cast<size_t>(id)]) continue;
    sink.add(isSwitch ? "warnings.unused-switch" : "warnings.unused-variable", system,
             "problems.message.unused",
             {{"entityKey", entityKey(kind)}, {"id", std::to_string(id)}, {"name", name}});
  }
}

}  // namespace

void checkWarnings(const ProjectSnapshot& snapshot, const UseParts& uses, FindingSink& sink) {
  const Json* system = snapshot.file("YAML/System.yaml");
  checkSlots(RefKind::Switch, slotNames(system, "switches"), uses, &ProjectUses::scriptSwitches, sink);
  checkSlots(RefKind::Variable, slotNames(system, "variables"), uses, &ProjectUses::scriptVariables, sink);

  const Json* events = snapshot.file("YAML/CommonEvents.yaml");
  if (!events || !events->is_array()) return;
  // Counting starts after slot 0, and the position in the list, not the entry's own id, is what
  // the finding reports.
  for (size_t i = 1; i < events->size(); ++i) {
    const Json& event = (*events)[i];
    const int64_t trigger = intField(event, "trigger");
    // Only triggers 1 (autorun) and 2 (parallel) are looked at, and only with switch 0.
    if ((trigger != 1 && trigger != 2) || intField(event, "switch_id") != 0) continue;
    Location at;
    at.kind = Location::Kind::CommonEvent;
    at.file = "YAML/CommonEvents.yaml";
    at.commonEvent = static_cast<int64_t>(i);
    at.key = "switch_id";
    sink.add("warnings.autorun-switch", at,
             trigger == 1 ? "problems.message.autorunNoSwitch" : "problems.message.parallelNoSwitch");
  }
}

}  // namespace tavrel::model::checks
