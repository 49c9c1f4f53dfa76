#include "model/merge/yaml_merge.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "model/document_layout.h"
#include "yaml/document.h"

namespace tavrel::model::merge {

using yaml::YamlDocument;
using yaml::YamlNode;

namespace {

constexpr std::string_view kTableTag = "!ruby/object:Table";
constexpr std::string_view kMapTag = "!ruby/object:RPG::Map";

bool same(const YamlNode* a, const YamlNode* b) {
  if (!a || !b) return a == b;
  return a->equals(*b);
}

bool holdsAlias(const YamlNode& node) {
  if (node.isAlias() || !node.anchor().empty()) return true;
  for (size_t i = 0; i < node.size(); ++i) {
    if (node.isMapping() && holdsAlias(*node.key(i))) return true;
    if (node.isMapping() ? holdsAlias(*node.value(i)) : holdsAlias(*node.item(i))) return true;
  }
  return false;
}

std::optional<int64_t> intScalar(const YamlNode* node) {
  if (!node || !node->isScalar()) return std::nullopt;
  return node->asInt();
}

// A value in one line, cut at kMaxValueText.
void describeInto(const YamlNode& node, std::string& out) {
  if (out.size() > kMaxValueText) return;
  if (!node.tag().empty() && !node.isScalar()) {
    std::string_view tag = node.tag();
    if (tag.rfind("!ruby/object:", 0) == 0) tag.remove_prefix(13);
    out.append(tag).push_back(' ');
  }
  if (node.isAlias()) {
    out += "*" + node.text();
  } else if (node.isScalar()) {
    if (node.scalarType() == yaml::YamlScalarType::String) {
      out.push_back('"');
      for (char c : node.text()) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (c == '\n')
          out += "\\n";
        else
          out.push_back(c);
      }
      out.push_back('"');
    } else {
      out += node.text().empty() ? "null" : node.text();
    }
  } else if (node.isSequence()) {
    out.push_back('[');
    for (size_t i = 0; i < node.size() && out.size() <= kMaxValueText; ++i) {
      if (i) out += ", ";
      describeInto(*node.item(i), out);
    }
    out.push_back(']');
  } else {
    out.push_back('{');
    for (size_t i = 0; i < node.size() && out.size() <= kMaxValueText; ++i) {
      if (i) out += ", ";
      describeInto(*node.key(i), out);
      out += ": ";
      describeInto(*node.value(i), out);
    }
    out.push_back('}');
  }
}

std::string describe(const YamlNode* node) {
  if (!node) return "(none)";
  std::string out;
  describeInto(*node, out);
  if (out.size() > kMaxValueText) {
    out.resize(kMaxValueText);
    // Never cut a character in two.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "…";
  }
  return out;
}

// The sizes of a Table mapping, when it has them.
struct TableSize {
  int64_t x = 0, y = 0, z = 0;
  friend bool operator==(const TableSize&, const TableSize&) = default;
};
std::optional<TableSize> tableSize(const YamlNode* node) {
  if (!node || !node->isMapping() || node->tag() != kTableTag) return std::nullopt;
  auto x = intScalar(node->get("x")), y = intScalar(node->get("y")), z = intScalar(node->get("z"));
  const YamlNode* rows = node->get("data");
  if (!x || !y || !z || *x < 0 || *y < 0 || *z < 0 || !rows || !rows->isSequence()) return std::nullopt;
  if (static_cast<uint64_t>(*y) * static_cast<uint64_t>(*z) != rows->size()) return std::nullopt;
  return TableSize{*x, *y, *z};
}

std::vector<std::string_view> splitCells(std::string_view row) {
  std::vector<std::string_view> cells;
  size_t i = 0;
  while (i < row.size()) {
    while (i < row.size() && row[i] == ' ') ++i;
    size_t start = i;
    while (i < row.size() && row[i] != ' ') ++i;
    if (i > start) cells.push_back(row.substr(start, i - start));
  }
  return cells;
}

// The ids of an id-keyed list (each item null or a mapping with an integer
// `id`, the ids unique): id -> index; none when the list is not one.
std::optional<std::map<int64_t, size_t>> idIndex(const YamlNode* list) {
  if (!list || !list->isSequence()) return std::nullopt;
  std::map<int64_t, size_t> ids;
  for (size_t i = 0; i < list->size(); ++i) {
    const YamlNode* item = list->item(i);
    if (item->isNull()) continue;
    if (!item->isMapping()) return std::nullopt;
    auto id = intScalar(item->get("id"));
    if (!id || !ids.emplace(*id, i).second) return std::nullopt;
  }
  return ids;
}

class Merger {
 public:
  explicit Merger(MergeOutcome& outcome) : outcome_(outcome) {}

  // Merges theirs' changes since base into ours' document.
  void mergeRoot(YamlDocument& ours, const YamlNode* base, const YamlNode* theirs) {
    const YamlNode* o = ours.root();
    if (same(theirs, base) || same(o, theirs)) return;
    if (same(o, base)) {
      if (!mayGo(o, theirs, "")) return;
      if (auto copy = copyOf(theirs, "")) ours.setRoot(std::move(copy));
      return;
    }
    if (bothCollections(o, base, theirs)) {
      mergeInside(*ours.root(), base, theirs, "");
      return;
    }
    conflict("", o, theirs, base);
  }

 private:
  static bool bothCollections(const YamlNode* o, const YamlNode* b, const YamlNode* t) {
    if (!o || !b || !t || o->isAlias() || b->isAlias() || t->isAlias()) return false;
    if (o->kind() != b->kind() || t->kind() != b->kind() || o->isScalar()) return false;
    return o->tag() == b->tag() && t->tag() == b->tag();
  }

  void conflict(std::string path, const YamlNode* o, const YamlNode* t, const YamlNode* b) {
    outcome_.conflicts.push_back(
        {path.empty() ? "(the whole file)" : std::move(path), describe(o), describe(t), describe(b)});
  }

  // A copy of theirs' value to put into ours; none (and a conflict) when it
  // holds a shared reference, which would not resolve in another file.
  std::unique_ptr<YamlNode> copyOf(const YamlNode* theirs, const std::string& path) {
    if (holdsAlias(*theirs)) {
      outcome_.conflicts.push_back({path.empty() ? "(the whole file)" : path, "(kept)", describe(theirs),
                                    "(their value holds a shared reference and was not copied)"});
      return nullptr;
    }
    return theirs->clone();
  }

  // Whether ours' value may be replaced or removed: not when it holds an
  // anchor or an alias, which other parts of ours may share.
  bool mayGo(const YamlNode* ours, const YamlNode* theirs, const std::string& path) {
    if (!ours || !holdsAlias(*ours)) return true;
    outcome_.conflicts.push_back({path.empty() ? "(the whole file)" : path, describe(ours), describe(theirs),
                                  "(our value holds a shared reference and was kept)"});
    return false;
  }

  static std::string keyPath(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "/" + std::string(key);
  }

  // One value of ours against base and theirs; `replace` puts a new value in
  // its place. `key` names it for the rules that hang on the key.
  template <class Replace>
  void mergeValue(YamlNode* o, const YamlNode* b, const YamlNode* t, const std::string& path,
                  std::string_view key, Replace&& replace) {
    if (same(t, b) || same(o, t)) return;
    if (same(o, b)) {
      if (!mayGo(o, t, path)) return;
      if (auto copy = copyOf(t, path)) replace(std::move(copy));
      return;
    }
    // A command list or a move route only means something whole.
    if (key == "list" || !bothCollections(o, b, t)) {
      conflict(path, o, t, b);
      return;
    }
    mergeInside(*o, b, t, path);
  }

  void mergeInside(YamlNode& o, const YamlNode* b, const YamlNode* t, const std::string& path) {
    if (o.isMapping()) {
      if (o.tag() == kTableTag) {
        auto size = tableSize(&o);
        if (!size || tableSize(b) != size || tableSize(t) != size) {
          conflict(path, &o, t, b);
          return;
        }
        mergeTable(o, *b, *t, *size, path);
        return;
      }
      mergeMapping(o, *b, *t, path);
      return;
    }
    auto oi = idIndex(&o), bi = idIndex(b), ti = idIndex(t);
    if (oi && bi && ti && !(oi->empty() && bi->empty() && ti->empty()))
      mergeById(o, *b, *t, *oi, *bi, *ti, path);
    else
      mergeByIndex(o, *b, *t, path);
  }

  // A mapping's values by key text (a map holds thousands of events; looking
  // each up by walking the mapping would take the square of that).
  static std::unordered_map<std::string_view, size_t> keyIndex(const YamlNode& mapping) {
    std::unordered_map<std::string_view, size_t> index;
    index.reserve(mapping.size());
    for (size_t i = 0; i < mapping.size(); ++i)
      if (mapping.key(i)->isScalar()) index.emplace(mapping.key(i)->text(), i);
    return index;
  }
  static const YamlNode* valueAt(const YamlNode& mapping,
                                 const std::unordered_map<std::string_view, size_t>& index,
                                 std::string_view key) {
    auto found = index.find(key);
    return found == index.end() ? nullptr : mapping.value(found->second);
  }

  void mergeMapping(YamlNode& o, const YamlNode& b, const YamlNode& t, const std::string& path) {
    for (size_t i = 0; i < o.size(); ++i)
      if (!o.key(i)->isScalar()) {
        conflict(path, &o, &t, &b);
        return;
      }
    const auto baseKeys = keyIndex(b), theirKeys = keyIndex(t);
    std::unordered_map<std::string, size_t> ourKeys;
    std::vector<std::string> removals;
    const size_t oursCount = o.size();
    for (size_t i = 0; i < oursCount; ++i) {
      const std::string key = o.key(i)->text();
      ourKeys.emplace(key, i);
      const YamlNode* bv = valueAt(b, baseKeys, key);
      const YamlNode* tv = valueAt(t, theirKeys, key);
      YamlNode* ov = o.value(i);
      const std::string at = keyPath(path, key);
      if (!tv) {
        if (!bv) continue;  // ours added it
        if (same(ov, bv)) {
          if (mayGo(ov, nullptr, at)) removals.push_back(key);  // theirs removed it
        } else {
          conflict(at, ov, nullptr, bv);  // theirs removed what ours changed
        }
        continue;
      }
      if (!bv && !same(ov, tv)) {
        // Both added it, differently.
        conflict(at, ov, tv, nullptr);
        continue;
      }
      mergeValue(ov, bv, tv, at, key, [&](std::unique_ptr<YamlNode> v) { o.setValue(i, std::move(v)); });
    }
    for (size_t i = 0; i < t.size(); ++i) {
      const YamlNode* tk = t.key(i);
      if (!tk->isScalar() || ourKeys.count(tk->text())) continue;
      const YamlNode* bv = valueAt(b, baseKeys, tk->text());
      const YamlNode* tv = t.value(i);
      const std::string at = keyPath(path, tk->text());
      if (!bv) {
        if (auto copy = copyOf(tv, at)) o.appendEntry(tk->clone(), std::move(copy));
      } else if (!same(bv, tv)) {
        conflict(at, nullptr, tv, bv);  // ours removed what theirs changed
      }
    }
    for (const std::string& key : removals) o.remove(key);
  }

  void mergeById(YamlNode& o, const YamlNode& b, const YamlNode& t, const std::map<int64_t, size_t>& oursIds,
                 const std::map<int64_t, size_t>& baseIds, const std::map<int64_t, size_t>& theirIds,
                 const std::string& path) {
    auto at = [&](int64_t id) { return path + "[id=" + std::to_string(id) + "]"; };
    auto item = [](const YamlNode& list, const std::map<int64_t, size_t>& ids,
                   int64_t id) -> const YamlNode* {
      auto it = ids.find(id);
      return it == ids.end() ? nullptr : list.item(it->second);
    };
    std::vector<size_t> removals;
    for (const auto& [id, index] : oursIds) {
      YamlNode* ov = o.item(index);
      const YamlNode* bv = item(b, baseIds, id);
      const YamlNode* tv = item(t, theirIds, id);
      if (!tv) {
        if (!bv) continue;
        if (same(ov, bv)) {
          if (mayGo(ov, nullptr, at(id))) removals.push_back(index);
        } else
          conflict(at(id), ov, nullptr, bv);
        continue;
      }
      if (!bv && !same(ov, tv)) {
        conflict(at(id), ov, tv, nullptr);
        continue;
      }
      const size_t slot = index;
      mergeValue(ov, bv, tv, at(id), "", [&](std::unique_ptr<YamlNode> v) { o.setItem(slot, std::move(v)); });
    }
    std::sort(removals.rbegin(), removals.rend());
    for (size_t index : removals) o.removeAt(index);

    // Lists whose ids are their positions (the database sections) stay in id
    // order; others (the scripts) take theirs' new entries after the entry
    // that comes before them there.
    bool positional = true;
    for (const auto& [id, index] : baseIds)
      positional = positional && id >= 0 && static_cast<size_t>(id) == index;
    for (const auto& [id, index] : theirIds) {
      if (oursIds.count(id)) continue;
      const YamlNode* bv = item(b, baseIds, id);
      const YamlNode* tv = t.item(index);
      if (bv) {
        if (!same(bv, tv)) conflict(at(id), nullptr, tv, bv);
        continue;
      }
      auto copy = copyOf(tv, at(id));
      if (!copy) continue;
      o.insert(insertionPoint(o, t, index, id, positional), std::move(copy));
    }
    if (!positional) followTheirOrder(o, b, t, path);
  }

  // The ids of a list in order; none when an item has no id.
  static std::optional<std::vector<int64_t>> idOrder(const YamlNode& list) {
    std::vector<int64_t> ids;
    for (size_t i = 0; i < list.size(); ++i) {
      auto id = intScalar(list.item(i)->isMapping() ? list.item(i)->get("id") : nullptr);
      if (!id) return std::nullopt;
      ids.push_back(*id);
    }
    return ids;
  }

  // `ids` kept to those in `among`.
  static std::vector<int64_t> within(const std::vector<int64_t>& ids, const std::vector<int64_t>& among) {
    std::vector<int64_t> kept;
    for (int64_t id : ids)
      if (std::find(among.begin(), among.end(), id) != among.end()) kept.push_back(id);
    return kept;
  }

  // A list whose order is its meaning (the scripts): a move theirs made and
  // ours did not is taken; moves on both sides that disagree conflict.
  void followTheirOrder(YamlNode& o, const YamlNode& b, const YamlNode& t, const std::string& path) {
    auto merged = idOrder(o), base = idOrder(b), theirs = idOrder(t);
    if (!merged || !base || !theirs) return;
    const std::vector<int64_t> common = within(within(*base, *theirs), *merged);
    const std::vector<int64_t> baseOrder = within(*base, common), theirOrder = within(*theirs, common),
                               ourOrder = within(*merged, common);
    if (theirOrder == baseOrder || theirOrder == ourOrder) return;
    if (ourOrder != baseOrder) {
      outcome_.conflicts.push_back({path + "(order)", "(our order)", "(their order)", "(the base order)"});
      return;
    }
    // Theirs' order, with what only ours holds after the item before it in ours.
    std::vector<int64_t> order = within(*theirs, *merged);
    for (size_t i = 0; i < merged->size(); ++i) {
      const int64_t id = (*merged)[i];
      if (std::find(order.begin(), order.end(), id) != order.end()) continue;
      auto after = i == 0 ? order.end() : std::find(order.begin(), order.end(), (*merged)[i - 1]);
      order.insert(after == order.end() ? order.begin() : after + 1, id);
    }
    std::unordered_map<int64_t, YamlNode::Detached> items;
    while (!o.empty()) {
      const int64_t id = (*merged)[o.size() - 1];
      items.emplace(id, o.takeEntry(o.size() - 1));
    }
    for (size_t i = 0; i < order.size(); ++i) o.putEntry(i, std::move(items.at(order[i])));
  }

  // Where theirs' new item (at `index` of theirs, id `id`) goes in ours.
  static size_t insertionPoint(const YamlNode& o, const YamlNode& t, size_t index, int64_t id,
                               bool positional) {
    auto idAt = [&](size_t i) { return intScalar(o.item(i)->isMapping() ? o.item(i)->get("id") : nullptr); };
    if (positional) {
      size_t at = o.size();
      while (at > 0) {
        auto prev = idAt(at - 1);
        if (!prev || *prev < id) break;
        --at;
      }
      return at;
    }
    for (size_t back = index; back-- > 0;) {
      auto prevId = intScalar(t.item(back)->isMapping() ? t.item(back)->get("id") : nullptr);
      if (!prevId) continue;
      for (size_t i = 0; i < o.size(); ++i)
        if (idAt(i) == prevId) return i + 1;
    }
    return 0;
  }

  void mergeByIndex(YamlNode& o, const YamlNode& b, const YamlNode& t, const std::string& path) {
    const size_t nb = b.size(), no = o.size(), nt = t.size();
    auto at = [&](size_t i) { return path + "[" + std::to_string(i) + "]"; };
    const bool oursResized = no != nb, theirsResized = nt != nb;
    // Both grew the list (two Change Maximums): the slots both added must
    // agree, and the longer side's tail is taken. Any other two resizes
    // conflict whole.
    const bool bothGrew = no > nb && nt > nb;
    if (oursResized && theirsResized && no != nt && !bothGrew) {
      conflict(path, &o, &t, &b);
      return;
    }
    const size_t common = std::min({nb, no, nt});
    for (size_t i = 0; i < common; ++i)
      mergeValue(o.item(i), b.item(i), t.item(i), at(i), "",
                 [&](std::unique_ptr<YamlNode> v) { o.setItem(i, std::move(v)); });
    if (!oursResized && theirsResized) {
      if (nt > nb) {
        for (size_t i = nb; i < nt; ++i)
          if (auto copy = copyOf(t.item(i), at(i))) o.append(std::move(copy));
      } else {
        // Theirs cut the list: only what ours left as it was goes.
        for (size_t i = nt; i < nb; ++i) {
          if (!same(o.item(i), b.item(i))) {
            conflict(at(i), o.item(i), nullptr, b.item(i));
            return;
          }
          if (!mayGo(o.item(i), nullptr, at(i))) return;
        }
        while (o.size() > nt) o.removeAt(o.size() - 1);
      }
    } else if (oursResized && !theirsResized) {
      for (size_t i = no; i < nb; ++i)
        if (!same(t.item(i), b.item(i))) conflict(at(i), nullptr, t.item(i), b.item(i));
    } else if (oursResized && theirsResized) {
      for (size_t i = nb; i < std::min(no, nt); ++i)
        if (!same(o.item(i), t.item(i))) conflict(at(i), o.item(i), t.item(i), nullptr);
      for (size_t i = no; i < nt; ++i)
        if (auto copy = copyOf(t.item(i), at(i))) o.append(std::move(copy));
    }
  }

  void mergeTable(YamlNode& o, const YamlNode& b, const YamlNode& t, TableSize size,
                  const std::string& path) {
    YamlNode* rows = o.get("data");
    const YamlNode* baseRows = b.get("data");
    const YamlNode* theirRows = t.get("data");
    const std::string tablePath = path.empty() ? std::string("data") : path;
    // The sizes are equal on all sides; any other key of the table is unknown.
    for (size_t i = 0; i < o.size(); ++i) {
      const std::string& key = o.key(i)->text();
      if (key != "data" && !same(t.get(key), b.get(key)) && !same(o.value(i), t.get(key)))
        conflict(keyPath(path, key), o.value(i), t.get(key), b.get(key));
    }
    for (size_t r = 0; r < rows->size(); ++r) {
      const YamlNode* orow = rows->item(r);
      const YamlNode* brow = baseRows->item(r);
      const YamlNode* trow = theirRows->item(r);
      if (same(trow, brow) || same(orow, trow)) continue;
      if (same(orow, brow)) {
        rows->setItem(r, trow->clone());
        continue;
      }
      const int64_t layer = size.y ? static_cast<int64_t>(r) / size.y : 0;
      const int64_t y = size.y ? static_cast<int64_t>(r) % size.y : 0;
      if (!orow->isScalar() || !brow->isScalar() || !trow->isScalar()) {
        conflict(tablePath + "(row " + std::to_string(r) + ")", orow, trow, brow);
        continue;
      }
      auto oc = splitCells(orow->text()), bc = splitCells(brow->text()), tc = splitCells(trow->text());
      if (oc.size() != static_cast<size_t>(size.x) || bc.size() != oc.size() || tc.size() != oc.size()) {
        conflict(tablePath + "(row " + std::to_string(r) + ")", orow, trow, brow);
        continue;
      }
      std::string merged;
      for (size_t x = 0; x < oc.size(); ++x) {
        std::string_view cell = oc[x];
        if (tc[x] != bc[x] && oc[x] != tc[x]) {
          if (oc[x] == bc[x]) {
            cell = tc[x];
          } else {
            outcome_.conflicts.push_back({tablePath + "(x=" + std::to_string(x) + ", y=" + std::to_string(y) +
                                              ", z=" + std::to_string(layer) + ")",
                                          std::string(oc[x]), std::string(tc[x]), std::string(bc[x])});
          }
        }
        if (x) merged.push_back(' ');
        merged.append(cell);
      }
      if (merged != orow->text()) rows->setItem(r, YamlNode::makeString(std::move(merged)));
    }
  }

  MergeOutcome& outcome_;
};

// --- Events both sides added under one id --------------------------------

// The command codes whose first parameter names an event of the map, per
// engine family, and the Set Event Location code (whose exchange target is
// an event id too).
struct EventReferenceCodes {
  std::vector<int64_t> firstParameter;
  int64_t setEventLocation;
};
EventReferenceCodes referenceCodes(bool xp) {
  // XP: 202 Set Event Location, 207 Show Animation, 209 Set Move Route.
  // VX / VX Ace: 203 Set Event Location, 205 Set Move Route, 212 Show
  // Animation, 213 Show Balloon Icon.
  if (xp) return {{202, 207, 209}, 202};
  return {{203, 205, 212, 213}, 203};
}

YamlNode* commandField(YamlNode* command, std::string_view shortKey, std::string_view longKey) {
  YamlNode* field = command->get(shortKey);
  return field ? field : command->get(longKey);
}

void retargetEventReferences(YamlNode& event, int64_t from, int64_t to, const EventReferenceCodes& codes) {
  YamlNode* pages = event.get("pages");
  if (!pages || !pages->isSequence()) return;
  const std::string fromText = std::to_string(from);
  const std::string ghostMark = "@wide_ghost: master=" + fromText + ",";
  for (size_t p = 0; p < pages->size(); ++p) {
    YamlNode* page = pages->item(p);
    YamlNode* list = page->isMapping() ? page->get("list") : nullptr;
    if (!list || !list->isSequence()) continue;
    for (size_t c = 0; c < list->size(); ++c) {
      YamlNode* command = list->item(c);
      if (!command->isMapping()) continue;
      auto code = intScalar(commandField(command, "c", "code"));
      YamlNode* params = commandField(command, "p", "parameters");
      if (!code || !params || !params->isSequence() || params->empty()) continue;
      auto retarget = [&](size_t index) {
        if (index < params->size() && intScalar(params->item(index)) == from)
          params->setItem(index, YamlNode::makeInt(to));
      };
      if (std::find(codes.firstParameter.begin(), codes.firstParameter.end(), *code) !=
          codes.firstParameter.end())
        retarget(0);
      // Set Event Location by exchange with another event (designation 2).
      if (*code == codes.setEventLocation && params->size() > 2 && intScalar(params->item(1)) == 2)
        retarget(2);
      // A wide event's ghost names its master in a comment.
      if (*code == 108 && params->item(0)->isScalar() && params->item(0)->text().rfind(ghostMark, 0) == 0) {
        std::string text = params->item(0)->text();
        text.replace(0, ghostMark.size(), "@wide_ghost: master=" + std::to_string(to) + ",");
        params->setItem(0, YamlNode::makeString(std::move(text)));
      }
    }
  }
}

// Gives theirs' events that collide with ours' new events free ids; theirs'
// own changed events that point at them follow.
void renumberCollidingEvents(const YamlNode* base, const YamlNode* ours, YamlNode* theirs,
                             MergeOutcome& outcome) {
  auto eventsOf = [](const YamlNode* root) -> const YamlNode* {
    if (!root || !root->isMapping() || root->tag() != kMapTag) return nullptr;
    const YamlNode* events = root->get("events");
    return events && events->isMapping() ? events : nullptr;
  };
  const YamlNode* be = eventsOf(base);
  const YamlNode* oe = eventsOf(ours);
  YamlNode* te = theirs && eventsOf(theirs) ? theirs->get("events") : nullptr;
  if (!oe || !te) return;
  int64_t highest = 0;
  auto note = [&](const YamlNode* events) {
    if (!events) return;
    for (size_t i = 0; i < events->size(); ++i)
      if (auto id = intScalar(events->key(i))) highest = std::max(highest, *id);
  };
  note(be);
  note(oe);
  note(te);
  auto byId = [](const YamlNode* events) {
    std::unordered_map<int64_t, const YamlNode*> ids;
    for (size_t i = 0; events && i < events->size(); ++i)
      if (auto id = intScalar(events->key(i))) ids.emplace(*id, events->value(i));
    return ids;
  };
  const auto baseEvents = byId(be), ourEvents = byId(oe);
  auto find = [](const std::unordered_map<int64_t, const YamlNode*>& ids, int64_t id) -> const YamlNode* {
    auto found = ids.find(id);
    return found == ids.end() ? nullptr : found->second;
  };
  std::vector<int64_t> colliding;
  std::set<size_t> changedByTheirs;
  for (size_t i = 0; i < te->size(); ++i) {
    auto id = intScalar(te->key(i));
    if (!id) continue;
    const YamlNode* inBase = find(baseEvents, *id);
    if (!same(te->value(i), inBase)) changedByTheirs.insert(i);
    const YamlNode* inOurs = find(ourEvents, *id);
    if (!inBase && inOurs && !same(inOurs, te->value(i))) colliding.push_back(*id);
  }
  if (colliding.empty()) return;
  const bool xp = !theirs->get("parallax_name");
  const EventReferenceCodes codes = referenceCodes(xp);
  for (int64_t from : colliding) {
    if (highest >= 9999) break;  // the engines' editors number events below this
    const int64_t to = ++highest;
    const int index = te->findId(from);
    if (index < 0) continue;
    YamlNode* event = te->value(static_cast<size_t>(index));
    std::string name;
    if (const YamlNode* n = event->isMapping() ? event->get("name") : nullptr; n && n->isScalar())
      name = n->text();
    if (event->isMapping() && event->get("id")) event->set("id", YamlNode::makeInt(to));
    for (size_t i : changedByTheirs) {
      YamlNode* changed = te->value(i);
      if (changed->isMapping()) retargetEventReferences(*changed, from, to, codes);
    }
    auto detached = te->takeEntry(static_cast<size_t>(index));
    te->insertEntry(static_cast<size_t>(index), YamlNode::makeInt(to), std::move(detached.value));
    outcome.renumbered.push_back({from, to, std::move(name)});
  }
}

// `mayBeEmpty`: git gives an empty base when both sides added the file.
Result<YamlDocument> parseSide(std::string text, std::string_view side, bool mayBeEmpty = false) {
  auto document = YamlDocument::parse(std::move(text));
  if (!document) return fail("Cannot read " + std::string(side) + ": " + document.error());
  if (!document->root() && !mayBeEmpty)
    return fail("Cannot read " + std::string(side) + ": it holds no YAML document");
  return std::move(*document);
}

}  // namespace

Result<MergeOutcome> mergeYaml(std::string base, std::string ours, std::string theirs,
                               std::string_view fileName) {
  MergeOutcome outcome;
  // Sides that agree need no reading: the bytes stay as they are.
  if (theirs == base || ours == theirs) {
    outcome.text = std::move(ours);
    return outcome;
  }
  if (ours == base) {
    outcome.text = std::move(theirs);
    return outcome;
  }
  auto b = parseSide(std::move(base), "the base version", /*mayBeEmpty=*/true);
  if (!b) return fail(b.error());
  auto o = parseSide(std::move(ours), "our version");
  if (!o) return fail(o.error());
  auto t = parseSide(std::move(theirs), "their version");
  if (!t) return fail(t.error());
  // Without a base (a file both sides added) there is nothing to tell a new
  // event by: the whole file is one value.
  if (b->root()) renumberCollidingEvents(b->root(), o->root(), t->root(), outcome);
  Merger(outcome).mergeRoot(*o, b->root(), t->root());
  outcome.text = serializeDocument(*o, fileName);
  return outcome;
}

std::string conflictReport(std::string_view path, const MergeOutcome& outcome) {
  std::string out = "# Conflicts merging " + std::string(path) + ": our value was kept for each of these.\n";
  for (const auto& r : outcome.renumbered)
    out += "# Their event " + std::to_string(r.from) + " \"" + r.name + "\" is now event " +
           std::to_string(r.to) + ".\n";
  for (const MergeConflict& c : outcome.conflicts) {
    out += "\n" + c.path + "\n";
    out += "  ours:   " + c.ours + "\n";
    out += "  theirs: " + c.theirs + "\n";
    out += "  base:   " + c.base + "\n";
  }
  return out;
}

}  // namespace tavrel::model::merge
