// Ids the data points at that are beyond their lists or at empty entries,
// places outside their maps and self switches other than A to D.

#include <map>
#include <string>

#include "model/checks/check_families.h"
#include "yaml/plain.h"

namespace tavrel::model::checks {

// Holds the ids, positions and self switches the data names against what the project has, and adds
// a finding for each that does not fit. checkReferences first gathers the switch and variable
// lists and the map sizes, then runs the collected uses past them, reading other lists when a use
// first needs them. Events outside their own map are looked for in the map files themselves. The
// functions with a switch turn a kind into its message key, list file and check id, so a new
// RefKind has to be added to them. A list that cannot be read counts as unknown, and ids into it
// are passed over.
std::string entityKey(RefKind kind) {
  switch (kind) {
    case RefKind::Switch:
      return "problems.entity.switch";
    case RefKind::Variable:
      return "problems.entity.variable";
    case RefKind::CommonEvent:
      return "problems.entity.commonEvent";
    case RefKind::Map:
      return "problems.entity.map";
    case RefKind::Item:
      return "problems.entity.item";
    case RefKind::Weapon:
      return "problems.entity.weapon";
    case RefKind::Armor:
      return "problems.entity.armor";
    case RefKind::Skill:
      return "problems.entity.skill";
    case RefKind::State:
      return "problems.entity.state";
    case RefKind::Actor:
      return "problems.entity.actor";
    case RefKind::Class:
      return "problems.entity.class";
    case RefKind::Enemy:
      return "problems.entity.enemy";
    case RefKind::Troop:
      return "problems.entity.troop";
    case RefKind::Animation:
      return "problems.entity.animation";
    case RefKind::Tileset:
      return "problems.entity.tileset";
  }
  return {};
}

// Gives no path for switches, variables and maps: the first two have their lists inside
// System.yaml, and maps are looked up by id in MapInfos. checkReferences takes an empty path as
// having nothing to check against.
std::string_view listFileOf(RefKind kind) {
  switch (kind) {
    case RefKind::CommonEvent:
      return "YAML/CommonEvents.yaml";
    case RefKind::Item:
      return "YAML/Items.yaml";
    case RefKind::Weapon:
      return "YAML/Weapons.yaml";
    case RefKind::Armor:
      return "YAML/Armors.yaml";
    case RefKind::Skill:
      return "YAML/Skills.yaml";
    case RefKind::State:
      return "YAML/States.yaml";
    case RefKind::Actor:
      return "YAML/Actors.yaml";
    case RefKind::Class:
      return "YAML/Classes.yaml";
    case RefKind::Enemy:
      return "YAML/Enemies.yaml";
    case RefKind::Troop:
      return "YAML/Troops.yaml";
    case RefKind::Animation:
      return "YAML/Animations.yaml";
    case RefKind::Tileset:
      return "YAML/Tilesets.yaml";
    default:
      return {};
  }
}

namespace {

// With no default case, a compiler that checks enum switches can point out a kind added to RefKind
// but not here.
std::string_view checkOf(RefKind kind) {
  switch (kind) {
    case RefKind::Switch:
      return "refs.switch";
    case RefKind::Variable:
      return "refs.variable";
    case RefKind::CommonEvent:
      return "refs.common-event";
    case RefKind::Map:
      return "refs.map";
    case RefKind::Item:
      return "refs.item";
    case RefKind::Weapon:
      return "refs.weapon";
    case RefKind::Armor:
      return "refs.armor";
    case RefKind::Skill:
      return "refs.skill";
    case RefKind::State:
      return "refs.state";
    case RefKind::Actor:
      return "refs.actor";
    case RefKind::Class:
      return "refs.class";
    case RefKind::Enemy:
      return "refs.enemy";
    case RefKind::Troop:
      return "refs.troop";
    case RefKind::Animation:
      return "refs.animation";
    case RefKind::Tileset:
      return "refs.tileset";
  }
  return {};
}

// What a list offers: its size (entries 1 to size-1) and which are empty.
struct ListShape {
  // False when the list is absent or not an array; ids of that kind are then not judged at all.
  bool known = false;
  // The highest id the list reaches, not the array's length: slot 0 is no entry, so [null, a, b]
  // gives 2.
  int64_t count = 0;
  // Not owned: it points into the snapshot's data, so a shape must not outlive that. Null turns
  // the test for empty entries off.
  const Json* list = nullptr;
  // Indexes without a bounds check, so ask only for ids from 1 to count.
  bool empty(int64_t id) const { return list && (*list)[static_cast<size_t>(id)].is_null(); }
};

// An array without elements is still a known list, with a count of 0, so every id lies outside it;
// a missing list stays unknown.
ListShape shapeOf(const Json* list) {
  ListShape shape;
  if (!list || !list->is_array()) return shape;
  shape.known = true;
  shape.count = list->empty() ? 0 : static_cast<int64_t>(list->size()) - 1;
  shape.list = list;
  return shape;
}

// YAML/Items.yaml becomes Items.yaml; a path without a slash comes back whole.
std::string fileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

void checkReferences(const ProjectSnapshot& snapshot, const UseParts& uses, FindingSink& sink) {
  std::map<RefKind, ListShape> shapes;
  const Json* system = snapshot.file("YAML/System.yaml");
  // These two lists share one file and have no path in listFileOf, so they must be in the table
  // before the uses are walked.
  if (system && system->is_object()) {
    if (auto it = system->find("switches"); it != system->end()) shapes[RefKind::Switch] = shapeOf(&*it);
    if (auto it = system->find("variables"); it != system->end()) shapes[RefKind::Variable] = shapeOf(&*it);
    // Slots are never empty: a nil name is an unnamed slot.
    shapes[RefKind::Switch].list = nullptr;
    // Indexing adds the entry even when the key was missing above; it then stays unknown and its
    // uses are skipped.
    shapes[RefKind::Variable].list = nullptr;
  }
  // The maps of MapInfos with the size of each map's file.
  struct MapShape {
    bool hasFile = false;
    int64_t width = 0, height = 0;
  };
  std::map<int64_t, MapShape> maps;
  const Json* infos = snapshot.file("YAML/MapInfos.yaml");
  const bool mapsKnown = infos && infos->is_object();
  if (mapsKnown)
    for (auto it = infos->begin(); it != infos->end(); ++it)
      if (int64_t id = 0; yaml::isIntegerKey(it.key(), &id)) maps[id];
  // Needs the ids of MapInfos in place: a file whose map is not listed there gets no entry, so
  // positions on it are not checked. A listed map without a file keeps hasFile false.
  for (const auto& [id, path] : mapFilesOf(snapshot)) {
    const Json* map = snapshot.file(path);
    if (!map || !maps.count(id)) continue;
    maps[id] = {true, intField(*map, "width"), intField(*map, "height")};
  }

  uses.each(&ProjectUses::refs, [&](const RefUse& use) {
    // Map ids may have gaps, so a map is looked up by key instead of by range. Without MapInfos no
    // id is called missing.
    if (use.kind == RefKind::Map) {
      if (mapsKnown && !maps.count(use.id))
        sink.add("refs.map", use.at, "problems.message.mapMissing", {{"id", std::to_string(use.id)}});
      return;
    }
    // A list file is fetched at the first use of its kind and the shape kept, unknown ones too, so
    // later uses do not ask the snapshot again.
    auto shape = shapes.find(use.kind);
    if (shape == shapes.end()) {
      const std::string_view file = listFileOf(use.kind);
      if (file.empty()) return;
      shape = shapes.emplace(use.kind, shapeOf(snapshot.file(file))).first;
    }
    const ListShape& list = shape->second;
    if (!list.known) return;
    const std::string file = use.kind == RefKind::Switch || use.kind == RefKind::Variable
                                 ? "System.yaml"
                                 : fileName(listFileOf(use.kind));
    // With 20 entries, a range from 15 to 30 is reported with id 21, one from 25 to 30 with 25,
    // and an id of 0 with 0. This test has to come before empty(), which indexes the list.
    if (use.id < 1 || use.end() > list.count)
      // A range names its first id past the list.
      sink.add(checkOf(use.kind), use.at, "problems.message.outside",
               {{"entityKey", entityKey(use.kind)},
                {"id", std::to_string(use.id < 1 || use.id > list.count ? use.id : list.count + 1)},
                {"count", std::to_string(list.count)},
                {"file", file}});
    else if (list.empty(use.id))
      sink.add(checkOf(use.kind), use.at, "problems.message.emptyEntry",
               {{"entityKey", entityKey(use.kind)}, {"id", std::to_string(use.id)}, {"file", file}});
  });

  uses.each(&ProjectUses::positions, [&](const PositionUse& use) {
    auto map = maps.find(use.map);
    if (map == maps.end() || !map->second.hasFile) return;
    const MapShape& m = map->second;
    // Coordinates count from 0: on a map 20 wide, x may be 0 to 19, and 20 is outside.
    if (use.x < 0 || use.y < 0 || use.x >= m.width || use.y >= m.height)
      sink.add("refs.position", use.at, "problems.message.positionOutside",
               {{"x", std::to_string(use.x)},
                {"y", std::to_string(use.y)},
                {"map", std::to_string(use.map)},
                {"width", std::to_string(m.width)},
                {"height", std::to_string(m.height)}});
  });

  // Events standing outside their own map.
  for (const auto& [id, path] : mapFilesOf(snapshot)) {
    // Goes through the files and not the maps table, so maps missing from MapInfos are covered
    // too.
    const Json* map = snapshot.file(path);
    if (!map || !map->is_object()) continue;
    const int64_t width = intField(*map, "width"), height = intField(*map, "height");
    auto events = map->find("events");
    if (events == map->end() || !events->is_object()) continue;
    for (auto it = events->begin(); it != events->end(); ++it) {
      int64_t eventId = 0;
      if (!yaml::isIntegerKey(it.key(), &eventId) || !it->is_object()) continue;
      const int64_t x = intField(*it, "x"), y = intField(*it, "y");
      // A width or height of 0 lets no position pass, so every event of such a map is reported.
      if (x >= 0 && y >= 0 && x < width && y < height) continue;
      Location at;
      at.kind = Location::Kind::MapEvent;
      at.file = path;
      at.map = id;
      at.event = eventId;
      sink.add("refs.event-position", at, "problems.message.eventOutside",
               {{"x", std::to_string(x)},
                {"y", std::to_string(y)},
                {"width", std::to_string(width)},
                {"height", std::to_string(height)}});
    }
  }

  uses.each(&ProjectUses::selfSwitches, [&](const SelfSwitchUse& use) {
    // Compared exactly, so a lower-case a is reported.
    if (use.letter != "A" && use.letter != "B" && use.letter != "C" && use.letter != "D")
      sink.add("refs.self-switch", use.at, "problems.message.selfSwitch", {{"letter", use.letter}});
  });
}

}  // namespace tavrel::model::checks
