/*
 * Turns map file names and the plain infos mapping into a repaired tree, and that tree into
 * sidebar rows, picker lists and the field changes a drag needs. buildMapTree comes first:
 * flattenMapTree, planMapMove, orderChanges and newMapInfosDocument work on its nodes and count on
 * unique ids and links without cycles. descendantsOf and canReparent instead follow the raw parent
 * links of the infos, so they see none of the tree's repairs. Nothing here edits the infos: a move
 * comes back as a list of changes for the caller to apply. No state is shared between calls.
 */
#include "ui/maps/model/map_tree.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "yaml/plain.h"

namespace tavrel::ui::maps {

using nlohmann::ordered_json;

namespace {

// Put on each entry of a new infos document, so that Ruby's YAML loader builds an RPG::MapInfo
// from it rather than a plain hash.
constexpr std::string_view kMapInfoTag = "!ruby/object:RPG::MapInfo";

// substr clamps the length, so an `s` shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test has to come first: without it the subtraction would wrap for a short `s` and
  // substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Folds A to Z only and leaves the bytes of multi-byte UTF-8 characters alone, so accented letters
// still compare with case.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result is a view into the argument's characters, so the text behind `s` must outlive it.
std::string_view trim(std::string_view s) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A positive id from an infos key ("12"), within the range file names allow.
std::optional<int64_t> idFromKey(std::string_view key) {
  int64_t id = 0;
  if (!yaml::isIntegerKey(key, &id) || id <= 0 || id > kMaxMapId) return std::nullopt;
  return id;
}

// Gives nothing for an absent field and for one of another type alike, so callers choose their
// default with value_or. The library may hold integers as unsigned; a value above INT64_MAX is
// turned down because the cast would make it negative.
std::optional<int64_t> integerField(const ordered_json& info, const char* name) {
  if (!info.is_object()) return std::nullopt;
  auto it = info.find(name);
  if (it == info.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  return it->get<int64_t>();
}

std::string stem(std::string_view file) {
  return std::string(endsWith(file, ".yaml") ? file.substr(0, file.size() - 5) : file);
}

// Ids break ties between equal orders. Since ids are unique in a tree, siblings sort the same way
// on every run even though std::sort is not stable.
bool nodeBefore(const MapTreeNode& a, const MapTreeNode& b) {
  return a.order != b.order ? a.order < b.order : a.id < b.id;
}

}  // namespace

std::optional<int64_t> mapIdFromFileName(std::string_view file) {
  if (!startsWith(file, "Map") || !endsWith(file, ".yaml")) return std::nullopt;
  // Cannot underflow: "Map" and ".yaml" share no overlap, so a name that passed both tests holds
  // at least 8 characters. "Map.yaml" leaves an empty run.
  const std::string_view digits = file.substr(3, file.size() - 3 - 5);
  if (digits.empty()) return std::nullopt;
  int64_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // `id` is at most kMaxMapId before each step, so multiplying by ten stays far inside 64 bits;
    // the limit must be tested inside the loop for that to hold.
    id = id * 10 + (c - '0');
    if (id > kMaxMapId) return std::nullopt;  // leading zeros never get here; long runs stop at once
  }
  if (id == 0) return std::nullopt;
  return id;
}

std::string mapFileName(int64_t id) {
  return defaultMapName(id) + ".yaml";
}

std::string defaultMapName(int64_t id) {
  // Room for the longest case: "Map", a sign, 19 digits and the terminator take 24 bytes.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Map%03lld", static_cast<long long>(id));
  return buffer;
}

// Wider than mapIdFromFileName: "Map001 copy.yaml" passes here although it yields no id.
bool isMapFileName(std::string_view file) {
  return startsWith(file, "Map") && file != "MapInfos.yaml";
}

std::string shownName(const std::string& name) {
  if (name.size() <= kMaxShownNameBytes) return name;
  // name[cut] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx) the cut
  // moves back to the character's lead byte, so no character is split. With a three-byte character
  // at bytes 1022 to 1024, the cut goes from 1024 to 1022 and the whole character goes.
  size_t cut = kMaxShownNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + "\u2026";
}

std::vector<MapTreeNode> buildMapTree(const std::vector<std::string>& files, const ordered_json& infos,
                                      std::vector<std::string>* refused) {
  // 1. Ids, in creation order: the map files first, then the infos.
  std::vector<int64_t> order;
  // Id to index in `nodes`. Indices are kept rather than pointers because the vector reallocates
  // while it grows; it must not be reordered afterwards, as the later steps look up parents
  // through this table.
  std::unordered_map<int64_t, size_t> slot;
  std::vector<MapTreeNode> nodes;
  // Adds a node for a new id. For a known id the call changes at most the file name, and an empty
  // `file`, as the infos pass gives, changes nothing.
  auto add = [&](int64_t id, std::string file) {
    if (auto it = slot.find(id); it != slot.end()) {
      // A second file for the same id: the canonical name wins.
      MapTreeNode& known = nodes[it->second];
      if (!file.empty() && known.file != mapFileName(id) && file == mapFileName(id))
        known.file = std::move(file);
      return;
    }
    slot.emplace(id, nodes.size());
    MapTreeNode node;
    node.id = id;
    node.file = std::move(file);
    nodes.push_back(std::move(node));
  };
  std::unordered_set<int64_t> withFile;
  for (const std::string& file : files)
    if (auto id = mapIdFromFileName(file)) {
      add(*id, file);
      withFile.insert(*id);
    }
  // An ordered_json finds keys by walking its entries: index them once.
  std::unordered_map<int64_t, const ordered_json*> infoOf;
  if (infos.is_object()) {
    if (infos.size() > kMaxTreeEntries && refused)
      refused->push_back("MapInfos.yaml holds " + std::to_string(infos.size()) +
                         " entries: the tree reads the first " + std::to_string(kMaxTreeEntries));
    // Counts every entry walked, also those whose key is no map id, so the limit bounds the work
    // and not just the number of nodes.
    size_t read = 0;
    for (auto it = infos.begin(); it != infos.end() && read < kMaxTreeEntries; ++it, ++read)
      if (auto id = idFromKey(it.key())) {
        add(*id, {});
        // Points into `infos`, which is const and outlives the table. If two keys read as the same
        // id, the first one counts.
        infoOf.emplace(*id, &*it);
      }
  }

  // 2. Fields.
  for (MapTreeNode& node : nodes) {
    if (node.file.empty()) node.file = mapFileName(node.id);
    const ordered_json* info = nullptr;
    if (auto it = infoOf.find(node.id); it != infoOf.end()) info = it->second;
    // A null value stands in for a map without an entry, so the reads below fall through to their
    // defaults without a separate branch.
    static const ordered_json none;
    const ordered_json& i = info ? *info : none;
    // contains must precede each lookup: operator[] on a const json value requires the key to
    // exist.
    if (i.is_object() && i.contains("name") && i["name"].is_string() &&
        !i["name"].get<std::string>().empty()) {
      const std::string& name = i["name"].get_ref<const std::string&>();
      node.name = shownName(name);
      if (node.name.size() != name.size() && refused)
        refused->push_back(node.file + ": its name holds " + std::to_string(name.size()) +
                           " bytes; the tree shows the first " +
                           std::to_string(node.name.size() - std::string_view("\u2026").size()));
    } else
      node.name = stem(node.file);
    node.parentId = integerField(i, "parent_id").value_or(0);
    // Maps without a stored order sort by their id among their siblings.
    node.order = integerField(i, "order").value_or(node.id);
    // Only a stored boolean false folds a node; an absent or mistyped field leaves it open.
    node.expanded = !(i.is_object() && i.contains("expanded") && i["expanded"].is_boolean() &&
                      !i["expanded"].get<bool>());
  }

  // 3. Parents that lead nowhere or round in a circle: repaired in creation
  // order, so a node repaired earlier ends the walk of later ones.
  for (MapTreeNode& node : nodes) {
    if (node.parentId == 0) continue;
    // Also catches negative parent ids, since `slot` holds positive ids only.
    if (node.parentId == node.id || !slot.count(node.parentId)) {
      node.parentId = 0;
      continue;
    }
    // Holds the node itself and each ancestor met, so meeting an id twice means a circle. With 1
    // under 2 and 2 under 1, node 1 is handled first, meets itself again and becomes a root; node
    // 2 then finds 1 at the root and stays below it.
    std::unordered_set<int64_t> visited{node.id};
    for (int64_t at = node.parentId; at != 0;) {
      if (!visited.insert(at).second) {
        node.parentId = 0;
        break;
      }
      // The set counts the node too, so 255 ancestors pass and the 256th makes the node a root.
      // Its own descendants stay attached to it.
      if (visited.size() > static_cast<size_t>(kMaxTreeDepth)) {
        if (refused)
          refused->push_back(node.file + ": it lies more than " + std::to_string(kMaxTreeDepth) +
                             " levels deep in the map tree and is shown as a root");
        node.parentId = 0;
        break;
      }
      auto it = slot.find(at);
      if (it == slot.end()) break;  // a later node pointing nowhere: a root once repaired
      at = nodes[it->second].parentId;
    }
  }

  // 4. and 5. Children attached deepest first, so each node is complete (and
  // sorted) when it moves into its parent; no recursion, however deep the tree.
  std::vector<int> depth(nodes.size(), -1);
  // Climbs from each node to the root or to an ancestor of known depth, then numbers the chain on
  // the way back down. For 5 under 3 under 1 the chain is 5, 3, 1 and the depths are 2, 1, 0; a
  // later child 8 of 3 climbs one step and gets 2. The size test bounds the climb.
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::vector<size_t> chain;
    size_t at = i;
    while (depth[at] < 0 && chain.size() <= nodes.size()) {
      chain.push_back(at);
      if (nodes[at].parentId == 0) break;
      at = slot.at(nodes[at].parentId);  // after the repair every parent exists
    }
    int d = depth[at] >= 0 ? depth[at] : -1;
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) depth[*c] = ++d;
  }
  std::vector<size_t> byDepth(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) byDepth[i] = i;
  std::stable_sort(byDepth.begin(), byDepth.end(), [&](size_t a, size_t b) { return depth[a] > depth[b]; });
  std::vector<MapTreeNode> roots;
  for (size_t i : byDepth) {
    // Every child lies one level deeper and has therefore been moved in already, which is why the
    // children can be sorted now. The parent is shallower and still in place in `nodes`.
    MapTreeNode& node = nodes[i];
    std::sort(node.children.begin(), node.children.end(), nodeBefore);
    auto parent = node.parentId == 0 ? slot.end() : slot.find(node.parentId);
    if (parent == slot.end() || depth[parent->second] >= depth[i]) {
      node.parentId = 0;
      roots.push_back(std::move(node));
    } else {
      nodes[parent->second].children.push_back(std::move(node));
    }
  }
  std::sort(roots.begin(), roots.end(), nodeBefore);
  return roots;
}

std::vector<MapTreeRow> flattenMapTree(const std::vector<MapTreeNode>& roots, std::string_view filter) {
  const std::string needle = lowerAscii(trim(filter));
  // The id is compared as unpadded digits, so "12" also finds 112 and 120, while "012" can match
  // through a file name such as "Map012.yaml".
  auto matches = [&](const MapTreeNode& n) {
    return lowerAscii(n.name).find(needle) != std::string::npos ||
           lowerAscii(n.file).find(needle) != std::string::npos ||
           std::to_string(n.id).find(needle) != std::string::npos;
  };

  // With a filter: which subtrees hold a match, found in post-order without recursion.
  std::unordered_set<const MapTreeNode*> shown;
  if (!needle.empty()) {
    std::vector<std::pair<const MapTreeNode*, bool>> stack;
    for (const MapTreeNode& r : roots) stack.push_back({&r, false});
    while (!stack.empty()) {
      // The pair is copied, not referenced, so it survives the pop_back and the pushes below.
      auto [node, childrenDone] = stack.back();
      stack.pop_back();
      if (!childrenDone) {
        // Goes back under its own children, so it is popped again only once all of them have been
        // decided and `shown` can answer for them.
        stack.push_back({node, true});
        for (const MapTreeNode& c : node->children) stack.push_back({&c, false});
        continue;
      }
      bool show = matches(*node);
      for (const MapTreeNode& c : node->children) show = show || shown.count(&c);
      if (show) shown.insert(node);
    }
  }

  std::vector<MapTreeRow> rows;
  std::vector<std::pair<const MapTreeNode*, int>> stack;
  // Pushed in reverse so that the first root is popped first; children are pushed the same way,
  // which gives rows in depth-first order, parent before children.
  for (auto r = roots.rbegin(); r != roots.rend(); ++r) stack.push_back({&*r, 0});
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    // A hidden node takes its whole subtree with it, which loses nothing: a match anywhere below
    // would have put this node in `shown`.
    if (!needle.empty() && !shown.count(node)) continue;
    MapTreeRow row;
    row.id = node->id;
    row.file = node->file;
    row.name = node->name;
    row.parentId = node->parentId;
    row.order = node->order;
    row.expanded = needle.empty() ? node->expanded : true;
    row.depth = depth;
    // Counts all children of the node, including those a filter hides.
    row.hasChildren = !node->children.empty();
    row.childrenCount = static_cast<int>(node->children.size());
    rows.push_back(std::move(row));
    if (!rows.back().expanded) continue;
    for (auto c = node->children.rbegin(); c != node->children.rend(); ++c) stack.push_back({&*c, depth + 1});
  }
  return rows;
}

std::set<int64_t> descendantsOf(int64_t mapId, const ordered_json& infos) {
  std::set<int64_t> out;
  if (!infos.is_object()) return out;
  // Parent id to child ids, built once so that the walk need not scan the infos for each map.
  // Entries without an integer parent_id are left out.
  std::map<int64_t, std::vector<int64_t>> children;
  for (auto it = infos.begin(); it != infos.end(); ++it) {
    auto id = idFromKey(it.key());
    if (!id) continue;
    if (auto parent = integerField(*it, "parent_id")) children[*parent].push_back(*id);
  }
  std::deque<int64_t> queue{mapId};
  while (!queue.empty()) {
    const int64_t at = queue.front();
    queue.pop_front();
    auto it = children.find(at);
    if (it == children.end()) continue;
    for (int64_t child : it->second) {
      // insert fails for an id already reached, so each map is queued at most once and a cycle in
      // the raw links cannot loop.
      if (child == mapId || child <= 0 || !out.insert(child).second) continue;
      queue.push_back(child);
    }
  }
  return out;
}

// Judges by the raw parent links alone: a `newParent` that the infos do not list passes here,
// whereas planMapMove refuses a parent that its tree lacks.
bool canReparent(int64_t mapId, int64_t newParent, const ordered_json& infos) {
  if (mapId <= 0 || newParent < 0) return false;
  if (newParent == 0) return true;
  return newParent != mapId && !descendantsOf(mapId, infos).count(newParent);
}

namespace {

// A template so that one body serves const and mutable trees; the pointer type follows the vector
// passed in. The pointer is valid only until the list holding the node changes.
template <class Nodes>
auto findNode(Nodes& nodes, int64_t id) -> decltype(nodes.data()) {
  for (auto& n : nodes) {
    if (n.id == id) return &n;
    if (auto* below = findNode(n.children, id)) return below;
  }
  return nullptr;
}

// Takes the node `id` out of the tree; the list it was in and its place there.
std::optional<MapTreeNode> detach(std::vector<MapTreeNode>& nodes, int64_t id, int64_t& nextSibling) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].id == id) {
      MapTreeNode out = std::move(nodes[i]);
      nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
      // After the erase, index i holds the sibling that followed; 0 says the node was the last
      // one.
      nextSibling = i < nodes.size() ? nodes[i].id : 0;
      return out;
    }
    if (auto found = detach(nodes[i].children, id, nextSibling)) return found;
  }
  return std::nullopt;
}

void numberDepthFirst(const std::vector<MapTreeNode>& nodes, int64_t& next, std::map<int64_t, int64_t>& out) {
  for (const MapTreeNode& n : nodes) {
    out[n.id] = next++;
    numberDepthFirst(n.children, next, out);
  }
}

}  // namespace

namespace {

// Null stands for a missing entry, a missing field and a stored null alike. Comparing it with a
// wanted value therefore reports a difference, and the field gets written.
ordered_json storedField(const ordered_json& infos, int64_t map, const char* key) {
  if (!infos.is_object()) return nullptr;
  auto it = infos.find(std::to_string(map));
  if (it == infos.end() || !it->is_object()) return nullptr;
  auto field = it->find(key);
  return field == it->end() ? ordered_json() : *field;
}

}  // namespace

// Appends each id before those of its children, the order in which the tree reads from top to
// bottom.
void depthFirstIds(const std::vector<MapTreeNode>& nodes, std::vector<int64_t>& out) {
  for (const MapTreeNode& n : nodes) {
    out.push_back(n.id);
    depthFirstIds(n.children, out);
  }
}

std::vector<MapInfoChange> orderChanges(const std::vector<MapTreeNode>& roots, const ordered_json& infos) {
  std::vector<int64_t> ids;
  depthFirstIds(roots, ids);
  const size_t n = ids.size();
  // Keep as many stored orders as can stay: those that rise along the tree
  // with room for the maps between them (order - position never falls, and
  // is never below 0). That is the longest non-decreasing run of
  // order - position; every other map is numbered into the gaps.
  std::vector<int64_t> stored(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const ordered_json v = storedField(infos, ids[i], "order");
    // The i maps before this one need distinct orders from 1 up, so the third map (i = 2) can keep
    // 3 or more but not 2. -1 marks an order that cannot stay.
    if (v.is_number_integer() && v.get<int64_t>() >= static_cast<int64_t>(i) + 1)
      stored[i] = v.get<int64_t>();
  }
  std::vector<size_t> tails;               // index of the smallest tail of each run length
  std::vector<ptrdiff_t> previous(n, -1);  // the kept map before each one
  // Kept orders whose slack does not fall leave at least one free number for each map between
  // them.
  auto slack = [&](size_t i) { return stored[i] - static_cast<int64_t>(i); };
  for (size_t i = 0; i < n; ++i) {
    if (stored[i] < 0) continue;
    // upper_bound lets equal slack extend a run, as consecutive orders have. Orders 1, 9, 3, 6
    // have slack 1, 8, 1, 3: the third map replaces the second as tail of the runs of length two,
    // the fourth extends that run, and 1, 3 and 6 are kept.
    auto at = std::upper_bound(tails.begin(), tails.end(), slack(i),
                               [&](int64_t value, size_t t) { return value < slack(t); });
    if (at != tails.begin()) previous[i] = static_cast<ptrdiff_t>(*(at - 1));
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  std::vector<bool> kept(n, false);
  // Follows the links back from the end of the longest run. With no usable order nothing is kept,
  // and the maps are numbered 1 to n.
  for (ptrdiff_t i = tails.empty() ? -1 : static_cast<ptrdiff_t>(tails.back()); i >= 0;
       i = previous[static_cast<size_t>(i)])
    kept[static_cast<size_t>(i)] = true;
  std::vector<MapInfoChange> out;
  int64_t last = 0;
  for (size_t i = 0; i < n; ++i) {
    // last + 1 stays below the next kept order because of the slack rule. In the example 1, 9, 3,
    // 6 the second map gets 2, the only change.
    const int64_t order = kept[i] ? stored[i] : last + 1;
    last = order;
    if (storedField(infos, ids[i], "order") != ordered_json(order)) out.push_back({ids[i], "order", order});
  }
  return out;
}

std::vector<MapInfoChange> planMapMove(const std::vector<MapTreeNode>& roots, const ordered_json& infos,
                                       int64_t id, int64_t newParent, int64_t beforeId) {
  // Works on a copy: `roots` must stay as it was for the comparison at the end.
  std::vector<MapTreeNode> tree = roots;
  if (id <= 0 || newParent == id) return {};
  int64_t nextSibling = 0;
  // Detached before the new parent is looked up. The moved map's subtree leaves with it, so a
  // descendant given as the parent is not found and the move is refused.
  auto moved = detach(tree, id, nextSibling);
  if (!moved) return {};
  // A place beside itself is where it was.
  if (beforeId == id) beforeId = nextSibling;
  std::vector<MapTreeNode>* siblings = &tree;
  if (newParent != 0) {
    MapTreeNode* parent = findNode(tree, newParent);
    if (!parent) return {};  // unknown, or below the moved map
    siblings = &parent->children;
  }
  // No node has id 0, so a `beforeId` of 0 finds nothing and the insert goes to the end. Any other
  // id not among these siblings refuses the move.
  auto at = std::find_if(siblings->begin(), siblings->end(),
                         [&](const MapTreeNode& n) { return n.id == beforeId; });
  if (beforeId != 0 && at == siblings->end()) return {};
  moved->parentId = newParent;
  siblings->insert(at, std::move(*moved));

  std::vector<MapInfoChange> out;
  if (storedField(infos, id, "parent_id") != ordered_json(newParent))
    out.push_back({id, "parent_id", newParent});
  if (newParent != 0 && storedField(infos, newParent, "expanded") != ordered_json(true))
    out.push_back({newParent, "expanded", true});
  for (MapInfoChange& c : orderChanges(tree, infos)) out.push_back(std::move(c));
  // Nothing but numbering that was off before: not a move.
  const bool placeChanged = [&] {
    std::map<int64_t, int64_t> before, after;
    int64_t n = 1, m = 1;
    numberDepthFirst(roots, n, before);
    numberDepthFirst(tree, m, after);
    const MapTreeNode* old = findNode(roots, id);
    return before != after || !old || old->parentId != newParent;
  }();
  if (!placeChanged) return {};
  return out;
}

std::vector<MapListEntry> buildMapList(const ordered_json& infos, const std::vector<std::string>& files) {
  // Sorted by id, and emplace leaves a present id alone: a name from the infos wins over a file
  // name, and of two files with the same id the first listed names the map.
  std::map<int64_t, std::string> byId;
  if (infos.is_object())
    for (auto it = infos.begin(); it != infos.end(); ++it) {
      auto id = idFromKey(it.key());
      // A null entry is passed over, so such a map is listed only if it has a file.
      if (!id || it->is_null()) continue;
      std::string name;
      if (it->is_object() && it->contains("name") && (*it)["name"].is_string())
        name = (*it)["name"].get<std::string>();
      byId.emplace(*id, name.empty() ? defaultMapName(*id) : name);
    }
  for (const std::string& file : files)
    if (auto id = mapIdFromFileName(file)) byId.emplace(*id, stem(file));
  std::vector<MapListEntry> out;
  out.reserve(byId.size());
  for (auto& [id, name] : byId) out.push_back({id, std::move(name)});
  return out;
}

std::vector<MapListEntry> buildMapList(const std::vector<std::string>& files) {
  return buildMapList(ordered_json(), files);
}

yaml::YamlDocument newMapInfosDocument(const std::vector<MapTreeNode>& roots) {
  // Keyed by id, so the document lists maps in ascending id whatever order the stack visits them
  // in.
  std::map<int64_t, ordered_json> entries;
  std::vector<const MapTreeNode*> stack;
  for (const MapTreeNode& r : roots) stack.push_back(&r);
  while (!stack.empty()) {
    const MapTreeNode* node = stack.back();
    stack.pop_back();
    // ordered_json keeps insertion order, so the fields stand in the order they are set here.
    ordered_json info = ordered_json::object();
    info["expanded"] = node->expanded;
    info["name"] = node->name;
    info["order"] = node->order;
    info["parent_id"] = node->parentId;
    info["scroll_x"] = 0;
    info["scroll_y"] = 0;
    entries.emplace(node->id, std::move(info));
    for (const MapTreeNode& c : node->children) stack.push_back(&c);
  }
  auto root = yaml::YamlNode::makeMapping();
  for (auto& [id, info] : entries) {
    auto value = yaml::fromPlain(info);
    value->setTag(std::string(kMapInfoTag));
    root->appendEntry(yaml::YamlNode::makeInt(id), std::move(value));
  }
  yaml::YamlDocument document;
  document.setRoot(std::move(root));
  return document;
}

ordered_json plainMapInfos(const yaml::YamlDocument& document) {
  bool tooLarge = false;
  ordered_json plain = yaml::toPlain(document, &tooLarge);
  // If toPlain reports the document as too large, its result is dropped for null, which
  // buildMapTree and buildMapList treat as having no infos.
  return tooLarge ? ordered_json() : plain;
}

}  // namespace tavrel::ui::maps
