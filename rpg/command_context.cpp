/*
 * Turns a project's YAML files into tables of names by id and looks names up in them. A file's
 * text comes through the caller's read callback, is parsed, and is copied into plain vectors, so
 * nothing in the result points back into a parsed document. A failure on the way yields an empty
 * table instead of an error. Lookup by binary search depends on the loaders leaving entries in
 * ascending id order.
 */
#include "rpg/command_context.h"

#include <algorithm>
#include <optional>

#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::rpg {

// Ids may have gaps, so the entry the search lands on is compared with the wanted id. The view
// points into the entry's own string and lasts no longer than that entry stays unchanged.
std::string_view entryName(const std::vector<NamedEntry>& entries, int64_t id) {
  auto it = std::lower_bound(entries.begin(), entries.end(), id,
                             [](const NamedEntry& e, int64_t wanted) { return e.id < wanted; });
  if (it == entries.end() || it->id != id) return {};
  return it->name;
}

std::string_view slotName(const std::vector<std::string>& slots, int64_t id) {
  // The sign test comes first: a negative id cast to unsigned would turn into a huge number.
  if (id <= 0 || static_cast<uint64_t>(id) >= slots.size()) return {};
  return slots[static_cast<size_t>(id)];
}

}  // namespace tavrel::rpg

namespace tavrel::rpg {

namespace {

// A missing callback, a failed read, a failed parse and a document without a root all end as
// nullopt, so callers use root() without a null check.
std::optional<yaml::YamlDocument> readDocument(const ReadProjectText& read, std::string_view name) {
  if (!read) return std::nullopt;
  std::string path = "YAML/";
  path += name;
  auto text = read(path);
  if (!text) return std::nullopt;
  auto document = yaml::YamlDocument::parse(std::move(*text));
  if (!document || !document->root()) return std::nullopt;
  return std::move(*document);
}

// A scalar's text, or empty for anything else (a null, a list, an alias).
std::string scalarText(const yaml::YamlNode* node) {
  if (!node || !node->isScalar() || node->isNull()) return {};
  return node->text();
}

std::vector<std::string> slotNames(const yaml::YamlNode* list) {
  std::vector<std::string> names;
  if (!list || !list->isSequence()) return names;
  names.reserve(list->size());
  // Unnamed slots are pushed as empty strings, which keeps the index equal to the id.
  for (size_t i = 0; i < list->size(); ++i) names.push_back(scalarText(list->item(i)));
  return names;
}

// The named entries of a database list, by their position in it.
std::vector<NamedEntry> namedEntries(const std::optional<yaml::YamlDocument>& document) {
  std::vector<NamedEntry> entries;
  if (!document) return entries;
  const yaml::YamlNode* list = document->root();
  if (!list->isSequence()) return entries;
  // Position 0 holds no entry. Skipped nameless entries still use up their position: names at 1
  // and 3 give ids 1 and 3.
  for (size_t i = 1; i < list->size(); ++i) {
    const yaml::YamlNode* entry = list->item(i);
    std::string name = entry && entry->isMapping() ? scalarText(entry->get("name")) : std::string();
    if (!name.empty()) entries.push_back({static_cast<int64_t>(i), std::move(name)});
  }
  return entries;
}

// Here the id is the mapping's key, not a position. Keys that are not positive integers are passed
// over.
std::vector<NamedEntry> mapEntries(const std::optional<yaml::YamlDocument>& document) {
  std::vector<NamedEntry> maps;
  if (!document) return maps;
  const yaml::YamlNode* infos = document->root();
  if (!infos->isMapping()) return maps;
  for (size_t i = 0; i < infos->size(); ++i) {
    int64_t id = 0;
    if (!infos->key(i)->isScalar() || !yaml::isIntegerKey(infos->key(i)->text(), &id) || id <= 0) continue;
    const yaml::YamlNode* info = infos->value(i);
    maps.push_back({id, info && info->isMapping() ? scalarText(info->get("name")) : std::string()});
  }
  // Keys may come in any order, while entryName needs ascending ids and unique compares
  // neighbours.
  std::sort(maps.begin(), maps.end(), [](const NamedEntry& a, const NamedEntry& b) { return a.id < b.id; });
  // A hand-written file may name one id twice; the first one read stays.
  maps.erase(std::unique(maps.begin(), maps.end(),
                         [](const NamedEntry& a, const NamedEntry& b) { return a.id == b.id; }),
             maps.end());
  return maps;
}

}  // namespace

CommandContext loadCommandContext(Engine engine, const ReadProjectText& read) {
  CommandContext context;
  context.engine = engine;
  if (auto system = readDocument(read, "System.yaml"); system && system->root()->isMapping()) {
    context.switches = slotNames(system->root()->get("switches"));
    context.variables = slotNames(system->root()->get("variables"));
  }
  context.commonEvents = namedEntries(readDocument(read, "CommonEvents.yaml"));
  context.items = namedEntries(readDocument(read, "Items.yaml"));
  context.weapons = namedEntries(readDocument(read, "Weapons.yaml"));
  context.armors = namedEntries(readDocument(read, "Armors.yaml"));
  context.skills = namedEntries(readDocument(read, "Skills.yaml"));
  context.states = namedEntries(readDocument(read, "States.yaml"));
  context.actors = namedEntries(readDocument(read, "Actors.yaml"));
  context.classes = namedEntries(readDocument(read, "Classes.yaml"));
  context.enemies = namedEntries(readDocument(read, "Enemies.yaml"));
  context.troops = namedEntries(readDocument(read, "Troops.yaml"));
  context.animations = namedEntries(readDocument(read, "Animations.yaml"));
  context.maps = mapEntries(readDocument(read, "MapInfos.yaml"));
  return context;
}

}  // namespace tavrel::rpg
