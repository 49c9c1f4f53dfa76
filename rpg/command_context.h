#pragma once
// The reference data that command summaries, command forms and data pickers
// read: the names of the project's switches, variables and database entries.
// Built from the project's YAML when a project opens and again when one of
// those files changes; a file that cannot be read leaves its part empty.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "rpg/schema.h"

namespace tavrel::rpg {

// One named entry of a database list (its position in the list is its id).
struct NamedEntry {
  int64_t id = 0;
  std::string name;
};

struct CommandContext {
  Engine engine = Engine::VxAce;
  // Indexed by id; index 0 is unused and every list may be shorter than the
  // ids the commands name.
  std::vector<std::string> switches;
  std::vector<std::string> variables;
  // Sorted by id.
  std::vector<NamedEntry> commonEvents;
  std::vector<NamedEntry> items;
  std::vector<NamedEntry> weapons;
  std::vector<NamedEntry> armors;
  std::vector<NamedEntry> skills;
  std::vector<NamedEntry> states;
  std::vector<NamedEntry> actors;
  std::vector<NamedEntry> classes;
  std::vector<NamedEntry> enemies;
  std::vector<NamedEntry> troops;
  std::vector<NamedEntry> animations;
  // The map list: every map of MapInfos, named or not.
  std::vector<NamedEntry> maps;
};

// Reads a project file's text by its path from the project folder
// ("YAML/System.yaml").
using ReadProjectText = std::function<Result<std::string>(std::string_view relativePath)>;

// The context from the project's YAML: switch and variable names from
// System.yaml, the named entries of the database lists (common events by
// their position above 0), and the maps of MapInfos.yaml. A file that cannot
// be read or parsed leaves its part empty.
CommandContext loadCommandContext(Engine engine, const ReadProjectText& read);

// The name of entry `id`, or empty when the list does not hold it. The lists
// are sorted by id, so this is a binary search.
std::string_view entryName(const std::vector<NamedEntry>& entries, int64_t id);
// The name of switch or variable `id`, or empty.
std::string_view slotName(const std::vector<std::string>& slots, int64_t id);

}  // namespace tavrel::rpg
