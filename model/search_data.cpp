/*
 * Turns project YAML files into the records a search runs over. readDocument picks a reader
 * function by file name, and that function walks the parsed tree through a Reader, which follows
 * aliases and limits how far they may expand. Event commands become flat lists, from which
 * assetRefsOf collects the asset names they mention. build reads and parses files on several
 * threads, then merges the results on the calling thread with put or noteFailure. Later put and
 * drop calls replace or remove the data of a single file, and both rebuild the sorted map list
 * when a map is involved.
 */
#include "model/search_data.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::model {

namespace {

using yaml::YamlNode;

constexpr std::string_view kYamlFolder = "YAML/";

// The database lists whose names (and descriptions) the Text tab searches.
constexpr std::string_view kDatabaseLists[] = {"Actors", "Classes", "Skills", "Items",    "Weapons",
                                               "Armors", "Enemies", "States", "Tilesets", "Animations"};

// Strips the folder and the extension, each only when present: "YAML/Map012.yaml" gives "Map012".
// The result is a view into the argument, so the string passed in must outlive it.
std::string_view baseName(std::string_view file) {
  if (file.rfind(kYamlFolder, 0) == 0) file.remove_prefix(kYamlFolder.size());
  if (file.size() > 5 && file.substr(file.size() - 5) == ".yaml") file.remove_suffix(5);
  return file;
}

bool isDatabaseList(std::string_view base) {
  return std::find(std::begin(kDatabaseLists), std::end(kDatabaseLists), base) != std::end(kDatabaseLists);
}

// Null-tolerant access to one document, which must outlive the Reader. Lookups accept a null node
// and return null or a default, so calls can be chained without checks in between. The const
// methods fill mutable caches and spend a shared budget, so one Reader must not be used from two
// threads at once.
class Reader {
 public:
  // Shared references (aliases) read as copies of what they name: a file
  // whose copies would outgrow a few times its own text is refused rather
  // than expanded.
  explicit Reader(const yaml::YamlDocument& doc)
      : doc_(doc), budget_(std::max<size_t>(4 * doc.source().size(), 1 << 16)) {}

  // Once set, this stays set: later plain() calls return null at once and reading carries on with
  // gaps. Whoever uses the Reader has to check it at the end and throw the result away.
  bool exhausted() const { return exhausted_; }

  // Follows an alias to the node it names (the last one anchored so before
  // it); anything else is itself.
  const YamlNode* deref(const YamlNode* node) const {
    // An alias may name another alias, so the chain is followed for at most eight hops. A chain
    // still unresolved after that, or one naming an unknown anchor, gives null.
    for (int hops = 0; node && node->isAlias() && hops < 8; ++hops) node = anchoredBefore(node);
    return node && node->isAlias() ? nullptr : node;
  }

  const YamlNode* get(const YamlNode* node, std::string_view key) const {
    node = deref(node);
    if (!node || !node->isMapping()) return nullptr;
    return deref(node->get(key));
  }
  // A missing key, a non-scalar value and a scalar that asInt cannot read all give the fallback,
  // so callers cannot tell these cases apart.
  int64_t integer(const YamlNode* node, std::string_view key, int64_t fallback = 0) const {
    const YamlNode* v = get(node, key);
    if (!v || !v->isScalar()) return fallback;
    if (auto i = v->asInt()) return *i;
    return fallback;
  }
  bool flag(const YamlNode* node, std::string_view key) const {
    const YamlNode* v = get(node, key);
    if (!v || !v->isScalar()) return false;
    auto b = v->asBool();
    return b && *b;
  }
  std::string text(const YamlNode* node, std::string_view key) const {
    const YamlNode* v = get(node, key);
    // An explicit null reads as an empty string, just like a missing key.
    if (!v || !v->isScalar() || v->isNull()) return {};
    return v->text();
  }
  // An audio record's `name`, or the value itself when a file wrote a bare name.
  std::string audioName(const YamlNode* node, std::string_view key) const {
    const YamlNode* v = get(node, key);
    if (v && v->isScalar() && !v->isNull()) return v->text();
    return text(v, "name");
  }
  // Measures before it copies: spend() walks everything the copy would hold, and nothing is built
  // if the budget runs out. That walk also sets aliased_, which decides below which of the two
  // conversions is used.
  SearchJson plain(const YamlNode* node) const {
    node = deref(node);
    if (!node || exhausted_) return SearchJson();
    // Cleared for each call, because spend() only ever sets it and an alias met in an earlier call
    // would otherwise count for this one.
    aliased_ = false;
    if (!spend(node, 0)) {
      exhausted_ = true;
      return SearchJson();
    }
    // Without aliases the plain view needs no anchor lookups; with them the
    // copy is made here, through the table of anchors.
    return aliased_ ? copyOf(node, 0) : yaml::toPlain(*node, &doc_);
  }

  // Copies a node with its aliases expanded. Depth grows with each level of nesting, and anything
  // deeper than 64 levels becomes null. It relies on plain() having run spend() over the same node
  // first, which bounds the total size.
  SearchJson copyOf(const YamlNode* node, int depth) const {
    node = deref(node);
    if (!node || depth > 64) return SearchJson();
    if (node->isSequence()) {
      SearchJson out = SearchJson::array();
      for (size_t i = 0; i < node->size(); ++i) out.push_back(copyOf(node->item(i), depth + 1));
      return out;
    }
    if (node->isMapping()) {
      SearchJson out = SearchJson::object();
      for (size_t i = 0; i < node->size(); ++i) {
        const YamlNode* key = deref(node->key(i));
        // A key that is not a scalar is stored under the empty string. When keys repeat, the last
        // value wins.
        out[key && key->isScalar() ? key->text() : std::string()] = copyOf(node->value(i), depth + 1);
      }
      return out;
    }
    switch (node->scalarType()) {
      case yaml::YamlScalarType::Null:
        return SearchJson();
      case yaml::YamlScalarType::Bool:
        return node->asBool().value_or(false);
      case yaml::YamlScalarType::Int:
        // An integer that asInt cannot give falls back to a double, and to 0.0 if that fails too.
        if (auto i = node->asInt()) return *i;
        return node->asDouble().value_or(0.0);
      case yaml::YamlScalarType::Float:
        return node->asDouble().value_or(0.0);
      default:
        return node->text();
    }
  }

  // The anchors of the document in document order, read once on the first
  // alias: looking each alias up in the whole tree would make a file of many
  // aliases cost their count times its size.
  const YamlNode* anchoredBefore(const YamlNode* alias) const {
    if (!indexed_) {
      indexed_ = true;
      size_t order = 0;
      index(doc_.root(), order);
    }
    // An anchor name may be defined again later in a document, so the alias takes the nearest
    // definition before it. With the name anchored at positions 3 and 10, an alias at 7 gets
    // lower_bound at 10 and steps back to 3; an alias at 2 finds nothing before it and gives null.
    auto it = anchors_.find(alias->text());
    auto at = order_.find(alias);
    if (it == anchors_.end() || at == order_.end()) return nullptr;
    const auto& list = it->second;
    auto before =
        std::lower_bound(list.begin(), list.end(), at->second,
                         [](const std::pair<size_t, const YamlNode*>& e, size_t o) { return e.first < o; });
    return before == list.begin() ? nullptr : std::prev(before)->second;
  }

  // Numbers the nodes in document order, parent before children and key before value. Positions
  // are therefore appended in ascending order to each anchor's list, which the binary search in
  // anchoredBefore depends on.
  void index(const YamlNode* node, size_t& order) const {
    if (!node) return;
    const size_t mine = order++;
    if (node->isAlias()) order_[node] = mine;
    if (!node->anchor().empty()) anchors_[node->anchor()].emplace_back(mine, node);
    if (node->isScalar() || node->isAlias()) return;
    for (size_t i = 0; i < node->size(); ++i) {
      if (node->isMapping()) index(node->key(i), order);
      index(node->isMapping() ? node->value(i) : node->item(i), order);
    }
  }

  // Takes the nodes a copy of `node` holds (aliases followed) from the
  // budget; false once it runs out.
  bool spend(const YamlNode* node, int depth) const {
    if (!node) return true;
    if (node->isAlias()) {
      // Depth counts alias hops here, not nesting. An alias inside the very node it names would
      // lead round forever; after 64 hops this returns false and the file is refused.
      if (depth > 64) return false;
      aliased_ = true;
      return spend(anchoredBefore(node), depth + 1);
    }
    // Each node costs one unit every time it is reached, so a list shared by ten aliases is paid
    // for ten times. Aliases themselves cost nothing.
    if (budget_ == 0) return false;
    --budget_;
    if (node->isScalar()) return true;
    for (size_t i = 0; i < node->size(); ++i) {
      if (node->isMapping() && !spend(node->key(i), depth)) return false;
      if (!spend(node->isMapping() ? node->value(i) : node->item(i), depth)) return false;
    }
    return true;
  }

  // Reads a command list into one SearchCommand per row. Rows may use short keys (c, i, p) or long
  // ones (code, indent, parameters), and each key is looked up on its own.
  std::vector<SearchCommand> commands(const YamlNode* list) const {
    std::vector<SearchCommand> out;
    list = deref(list);
    if (!list || !list->isSequence()) return out;
    out.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
      const YamlNode* row = deref(list->item(i));
      SearchCommand command;
      if (row && row->isMapping()) {
        const bool shortCode = row->find("c") >= 0;
        // Set only when the row has `code` and no `c`; a row with neither key leaves it false.
        command.longKeys = !shortCode && row->find("code") >= 0;
        command.code = integer(row, shortCode ? "c" : "code");
        command.indent = integer(row, row->find("i") >= 0 ? "i" : "indent");
        const YamlNode* p = get(row, row->find("p") >= 0 ? "p" : "parameters");
        if (p && p->isSequence()) command.parameters = plain(p);
      }
      // A row that is not a mapping still adds a default command. This keeps positions in the
      // result equal to positions in the file, which the line numbers in asset references rely on.
      out.push_back(std::move(command));
    }
    return out;
  }

  // Reads one event page. Missing parts need no special handling: without a condition the flags
  // are false and the ids 0, and without a graphic the direction is 2 and the pattern 1.
  SearchPage page(const YamlNode* node) const {
    SearchPage page;
    const YamlNode* c = get(node, "condition");
    page.condition.switch1Valid = flag(c, "switch1_valid");
    page.condition.switch2Valid = flag(c, "switch2_valid");
    page.condition.variableValid = flag(c, "variable_valid");
    page.condition.switch1Id = integer(c, "switch1_id");
    page.condition.switch2Id = integer(c, "switch2_id");
    page.condition.variableId = integer(c, "variable_id");
    const YamlNode* g = get(node, "graphic");
    page.graphic.characterName = text(g, "character_name");
    page.graphic.tileId = integer(g, "tile_id");
    page.graphic.direction = integer(g, "direction", 2);
    page.graphic.pattern = integer(g, "pattern", 1);
    page.graphic.characterIndex = integer(g, "character_index");
    const YamlNode* route = get(get(node, "move_route"), "list");
    if (route && route->isSequence()) {
      for (size_t i = 0; i < route->size(); ++i) {
        const YamlNode* step = deref(route->item(i));
        // Only steps with code 41 are kept, paired with their index in the whole route rather than
        // a count of the kept ones.
        if (integer(step, "code") != 41) continue;
        const YamlNode* params = get(step, "parameters");
        const YamlNode* name =
            params && params->isSequence() && params->size() > 0 ? deref(params->item(0)) : nullptr;
        if (name && name->isScalar() && !name->isNull()) page.routeGraphics.emplace_back(i, name->text());
      }
    }
    page.list = commands(get(node, "list"));
    // Has to follow the line above, since the references are worked out from the finished command
    // list.
    page.assets = assetRefsOf(page.list);
    return page;
  }

  const yaml::YamlDocument& doc_;
  // Nodes that may still be copied, shared by all plain() calls on this document. It starts at
  // four times the source size but at least 65,536: a 10,000-byte file gets 65,536 and a
  // 100,000-byte file 400,000.
  mutable size_t budget_;
  mutable bool exhausted_ = false;
  mutable bool aliased_ = false;
  mutable bool indexed_ = false;
  // For each anchor name, the positions and nodes that carry it, in ascending order of position.
  mutable std::unordered_map<std::string, std::vector<std::pair<size_t, const YamlNode*>>> anchors_;
  // The position of each alias node; other nodes are not entered.
  mutable std::unordered_map<const YamlNode*, size_t> order_;
};

void readMap(const Reader& r, const YamlNode* root, SearchFile& out) {
  SearchMap& map = out.map;
  map.file = out.file;
  const std::string_view base = baseName(out.file);
  map.mapId = 0;
  // Builds the number from the digits in the name, so "Map012" gives 12. Digits are taken only
  // while the value is below 100,000,000, which caps it at nine digits and rules out overflow.
  for (char c : base)
    if (c >= '0' && c <= '9' && map.mapId < 100000000) map.mapId = map.mapId * 10 + (c - '0');
  map.bgm = r.audioName(root, "bgm");
  map.bgs = r.audioName(root, "bgs");
  map.parallaxName = r.text(root, "parallax_name");
  const YamlNode* events = r.get(root, "events");
  if (!events || !events->isMapping()) return;
  for (size_t i = 0; i < events->size(); ++i) {
    const YamlNode* event = r.deref(events->value(i));
    if (!event || !event->isMapping()) continue;
    const YamlNode* id = r.get(event, "id");
    // An event without a readable integer id is left out, not given a made-up one.
    if (!id || !id->isScalar() || !id->asInt()) continue;
    SearchEvent e;
    e.id = *id->asInt();
    // The mapping key is kept beside the id because the two are read separately and may differ.
    e.key = events->key(i)->text();
    e.name = r.text(event, "name");
    e.x = r.integer(event, "x");
    e.y = r.integer(event, "y");
    const YamlNode* pages = r.get(event, "pages");
    if (pages && pages->isSequence())
      for (size_t p = 0; p < pages->size(); ++p) e.pages.push_back(r.page(pages->item(p)));
    map.events.push_back(std::move(e));
  }
  // Events with the same id keep their order in the file.
  std::stable_sort(map.events.begin(), map.events.end(),
                   [](const SearchEvent& a, const SearchEvent& b) { return a.id < b.id; });
}

void readMapInfos(const Reader& r, const YamlNode* root, SearchFile& out) {
  if (!root || !root->isMapping()) return;
  for (size_t i = 0; i < root->size(); ++i) {
    int64_t id = 0;
    // Entries whose key is not an integer are skipped. If two keys give the same id, the later
    // name replaces the earlier.
    if (!yaml::isIntegerKey(root->key(i)->text(), &id)) continue;
    out.mapNames[id] = r.text(root->value(i), "name");
  }
}

void readCommonEvents(const Reader& r, const YamlNode* root, SearchFile& out) {
  if (!root || !root->isSequence()) return;
  for (size_t i = 0; i < root->size(); ++i) {
    const YamlNode* entry = r.deref(root->item(i));
    if (!entry || !entry->isMapping()) continue;
    SearchCommonEvent e;
    // The position is the index in the file's list and still counts skipped entries, so it can be
    // used to find the entry again. It also serves as the id when the entry has none.
    e.position = i;
    e.id = r.integer(entry, "id", static_cast<int64_t>(i));
    e.name = r.text(entry, "name");
    e.trigger = r.integer(entry, "trigger");
    e.switchId = r.integer(entry, "switch_id");
    e.list = r.commands(r.get(entry, "list"));
    e.assets = assetRefsOf(e.list);
    out.commonEvents.push_back(std::move(e));
  }
}

// Follows the same rules as common events: entries that are not mappings are skipped, the position
// stays the index in the file, and it stands in for a missing id.
void readTroops(const Reader& r, const YamlNode* root, SearchFile& out) {
  if (!root || !root->isSequence()) return;
  for (size_t i = 0; i < root->size(); ++i) {
    const YamlNode* entry = r.deref(root->item(i));
    if (!entry || !entry->isMapping()) continue;
    SearchTroop t;
    t.position = i;
    t.id = r.integer(entry, "id", static_cast<int64_t>(i));
    t.name = r.text(entry, "name");
    const YamlNode* pages = r.get(entry, "pages");
    if (pages && pages->isSequence()) {
      for (size_t p = 0; p < pages->size(); ++p) {
        SearchTroopPage page;
        // The page may itself be an alias; get() resolves it, so it is passed on as it is.
        const YamlNode* c = r.get(pages->item(p), "condition");
        page.switchValid = r.flag(c, "switch_valid");
        page.switchId = r.integer(c, "switch_id");
        page.list = r.commands(r.get(pages->item(p), "list"));
        page.assets = assetRefsOf(page.list);
        t.pages.push_back(std::move(page));
      }
    }
    out.troops.push_back(std::move(t));
  }
}

void readNames(const Reader& r, const YamlNode* list, std::vector<std::string>& out) {
  if (!list || !list->isSequence()) return;
  out.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i) {
    const YamlNode* n = r.deref(list->item(i));
    // Nulls and non-scalars become empty strings instead of being dropped, so that an index in the
    // result still matches the index in the file.
    out.push_back(n && n->isScalar() && !n->isNull() ? n->text() : std::string());
  }
}

// Adds one record for each non-empty text field of each entry, so an entry with a name and a
// description but no nickname gives two records sharing one id.
void readDatabase(const Reader& r, const YamlNode* root, SearchFile& out) {
  if (!root || !root->isSequence()) return;
  for (size_t i = 0; i < root->size(); ++i) {
    const YamlNode* entry = r.deref(root->item(i));
    if (!entry || !entry->isMapping()) continue;
    const int64_t id = r.integer(entry, "id", static_cast<int64_t>(i));
    for (std::string_view field : {"name", "nickname", "description"}) {
      std::string text = r.text(entry, field);
      if (!text.empty()) out.databaseTexts.push_back({out.file, id, std::string(field), std::move(text)});
    }
  }
}

}  // namespace

// Collects the asset names in a command list. Each reference holds the command's index, the
// parameter it came from, the step within a move route (-1 outside one), the command code and the
// name. Codes not handled in the switch contribute nothing.
std::vector<SearchAssetRef> assetRefsOf(const std::vector<SearchCommand>& list) {
  std::vector<SearchAssetRef> out;
  for (size_t line = 0; line < list.size(); ++line) {
    const SearchCommand& c = list[line];
    const SearchJson& p = c.parameters;
    if (!p.is_array()) continue;
    auto add = [&](size_t parameter, int step, const SearchJson& value) {
      // Values that are empty or not strings are ignored here, so the cases below need not check
      // them.
      if (value.is_string() && !value.get_ref<const std::string&>().empty())
        out.push_back({static_cast<uint32_t>(line), static_cast<int16_t>(parameter), step, c.code,
                       value.get<std::string>()});
    };
    // A parameter's name: the text itself, or an audio record's `name`.
    auto named = [&](size_t i) {
      // Commands may have fewer parameters than expected, so an index past the end is simply
      // skipped.
      if (i >= p.size()) return;
      const SearchJson& v = p[i];
      if (v.is_object()) {
        if (auto n = v.find("name"); n != v.end()) add(i, -1, *n);
      } else {
        add(i, -1, v);
      }
    };
    switch (c.code) {
      case 101:
        // XP's 101 is a text line; VX and VX Ace's holds the face first.
        if (p.size() >= 2) named(0);
        break;
      case 231:
        named(1);
        break;
      case 241:
      case 245:
      case 249:
      case 250:
      case 132:
      case 133:
        named(0);
        break;
      case 322:
        if (p.size() > 1) add(1, -1, p[1]);
        if (p.size() > 3) add(3, -1, p[3]);
        break;
      case 205:
      case 209: {
        // These commands hold a move route as an object in parameter 1. The name is the first
        // parameter of a route step with code 41. If only the second step in the list qualifies,
        // its reference has parameter 1 and step 1.
        if (p.size() < 2 || !p[1].is_object()) break;
        auto steps = p[1].find("list");
        if (steps == p[1].end() || !steps->is_array()) break;
        for (size_t k = 0; k < steps->size(); ++k) {
          const SearchJson& step = (*steps)[k];
          if (!step.is_object()) continue;
          auto code = step.find("code");
          auto params = step.find("parameters");
          if (code == step.end() || *code != 41 || params == step.end() || !params->is_array() ||
              params->empty())
            continue;
          add(1, static_cast<int>(k), (*params)[0]);
        }
        break;
      }
    }
  }
  return out;
}

// Decides by path alone whether a file is read: it must sit directly in the YAML folder, end in
// ".yaml" and have a known base name. "YAML/old/Map001.yaml" is rejected for the slash left in its
// base name. readDocument relies on this check, treating any name it does not match itself as a
// database list.
bool SearchData::searches(std::string_view file) {
  if (file.rfind(kYamlFolder, 0) != 0 || file.size() < 6 || file.substr(file.size() - 5) != ".yaml")
    return false;
  const std::string_view base = baseName(file);
  if (base.find('/') != std::string_view::npos) return false;
  return rpg::isMapFileName(base) || base == "MapInfos" || base == "CommonEvents" || base == "Troops" ||
         base == "System" || isDatabaseList(base);
}

// Takes bare file names, adds the folder and drops those that are not searched. The other files
// come first in the order given, followed by the maps by number.
std::vector<std::string> SearchData::filesToRead(const std::vector<std::string>& names) {
  std::vector<std::string> maps, others;
  for (const std::string& name : names) {
    const std::string file = std::string(kYamlFolder) + name;
    if (!searches(file)) continue;
    (rpg::isMapFileName(baseName(file)) ? maps : others).push_back(file);
  }
  auto idOf = [](const std::string& f) {
    const std::string_view b = baseName(f);
    int64_t id = 0;
    // Skips the first three characters and reads the rest as digits, so it may only be given names
    // that passed isMapFileName. The cap is the same as in readMap.
    for (char c : b.substr(3))
      if (id < 100000000) id = id * 10 + (c - '0');
    return id;
  };
  std::stable_sort(maps.begin(), maps.end(), [&](const std::string& a, const std::string& b) {
    const int64_t ia = idOf(a), ib = idOf(b);
    // Names that give the same number are ordered by path, which keeps the order independent of
    // how the input was listed.
    return ia != ib ? ia < ib : a < b;
  });
  others.insert(others.end(), maps.begin(), maps.end());
  return others;
}

Result<SearchFile> SearchData::readFile(const std::string& file, std::string text) {
  if (!searches(file)) return fail("Not a file the search reads: " + file);
  // Checked before parsing, so an oversized file costs no parsing time or memory for a tree.
  if (text.size() > kMaxSearchedFileBytes)
    return fail("the file holds " + std::to_string(text.size()) + " bytes, at most " +
                std::to_string(kMaxSearchedFileBytes));
  auto doc = yaml::YamlDocument::parse(std::move(text));
  if (!doc) return fail(doc.error());
  return readDocument(file, *doc);
}

// Also serves callers that already hold a parsed document. The result keeps no reference to the
// document.
Result<SearchFile> SearchData::readDocument(const std::string& file, const yaml::YamlDocument& doc) {
  if (!searches(file)) return fail("Not a file the search reads: " + file);
  SearchFile out;
  out.file = file;
  const Reader r(doc);
  const YamlNode* root = r.deref(doc.root());
  const std::string_view base = baseName(file);
  if (rpg::isMapFileName(base)) {
    out.kind = SearchFile::Kind::Map;
    readMap(r, root, out);
  } else if (base == "MapInfos") {
    out.kind = SearchFile::Kind::MapInfos;
    readMapInfos(r, root, out);
  } else if (base == "CommonEvents") {
    out.kind = SearchFile::Kind::CommonEvents;
    readCommonEvents(r, root, out);
  } else if (base == "Troops") {
    out.kind = SearchFile::Kind::Troops;
    readTroops(r, root, out);
  } else if (base == "System") {
    out.kind = SearchFile::Kind::System;
    readNames(r, r.get(root, "switches"), out.switches);
    readNames(r, r.get(root, "variables"), out.variables);
  } else {
    out.kind = SearchFile::Kind::Database;
    readDatabase(r, root, out);
  }
  // Checked last, because running out of budget does not stop the readers. The partly filled
  // result is dropped rather than returned with gaps.
  if (r.exhausted()) return fail("its shared references expand beyond a sane size");
  return out;
}

// Reads every file and gathers the results. A file that fails is recorded with its error and does
// not stop the others. With more than one thread, `read` is called from several at once and has to
// allow that.
SearchData SearchData::build(rpg::Engine engine, const std::vector<std::string>& files, const ReadText& read,
                             unsigned threads, const SearchProgress& progress) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // Never more threads than files: a request for 8 with 3 files uses 3. With no files it is still
  // 1, and the loop ends at once.
  threads = std::min<unsigned>(threads, std::max<size_t>(1, files.size()));
  std::vector<Result<SearchFile>> parsed;
  parsed.reserve(files.size());
  // All slots exist before the threads start, so the vector never reallocates and each worker
  // writes only to its own element, without a lock.
  for (size_t i = 0; i < files.size(); ++i) parsed.emplace_back(fail("not read"));
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex progressMutex;
  auto work = [&] {
    // Each fetch_add hands out an index once, so no file is read twice. A worker stops when its
    // index is past the end.
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
      auto text = read(files[i]);
      parsed[i] = text ? readFile(files[i], std::move(*text)) : Result<SearchFile>(fail(text.error()));
      const size_t n = done.fetch_add(1) + 1;
      if (progress) {
        // Progress is reported from whichever thread finished a file; the lock keeps these calls
        // from overlapping.
        std::lock_guard lock(progressMutex);
        progress(n, files.size());
      }
    }
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread does a share of the work itself, just below.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();

  SearchData data(engine);
  // Runs after every worker has been joined, and in the order of `files`, so the result does not
  // depend on which thread finished first.
  for (size_t i = 0; i < files.size(); ++i) {
    if (parsed[i])
      data.put(std::move(*parsed[i]));
    else
      data.noteFailure(files[i], parsed[i].error());
  }
  return data;
}

// Replaces whatever was held for this file and clears its earlier failure. Kinds with a single
// file replace their whole list, while maps and database texts are replaced by path.
void SearchData::put(SearchFile file) {
  failures_.erase(file.file);
  switch (file.kind) {
    case SearchFile::Kind::Map:
      maps_[file.file] = std::move(file.map);
      // The sorted list holds pointers into maps_, so it is rebuilt whenever a map is added or
      // replaced.
      sortMaps();
      break;
    case SearchFile::Kind::MapInfos:
      mapNames_ = std::move(file.mapNames);
      break;
    case SearchFile::Kind::CommonEvents:
      commonEvents_ = std::move(file.commonEvents);
      break;
    case SearchFile::Kind::Troops:
      troops_ = std::move(file.troops);
      break;
    case SearchFile::Kind::System:
      switches_ = std::move(file.switches);
      variables_ = std::move(file.variables);
      break;
    case SearchFile::Kind::Database:
      databaseTexts_[file.file] = std::move(file.databaseTexts);
      break;
  }
}

// Chooses what to clear from the file name, since there are no contents to give a kind. Its
// branches must match those in readDocument.
void SearchData::drop(const std::string& file) {
  const std::string_view base = baseName(file);
  if (rpg::isMapFileName(base)) {
    // Erasing a map leaves a dangling pointer in the sorted list until it is rebuilt. If nothing
    // was erased, the list is still right.
    if (maps_.erase(file)) sortMaps();
  } else if (base == "MapInfos") {
    mapNames_.clear();
  } else if (base == "CommonEvents") {
    commonEvents_.clear();
  } else if (base == "Troops") {
    troops_.clear();
  } else if (base == "System") {
    switches_.clear();
    variables_.clear();
  } else {
    databaseTexts_.erase(file);
  }
}

const SearchMap* SearchData::map(const std::string& file) const {
  auto it = maps_.find(file);
  return it == maps_.end() ? nullptr : &it->second;
}

// The pointers refer to texts held by this object and stop being valid once the file they came
// from is put again or dropped.
std::vector<const SearchDatabaseText*> SearchData::databaseTexts() const {
  std::vector<const SearchDatabaseText*> out;
  for (const auto& [file, texts] : databaseTexts_)
    for (const SearchDatabaseText& t : texts) out.push_back(&t);
  return out;
}

// Falls back to the base name of the file when MapInfos has no name for the map or an empty one.
std::string SearchData::mapName(const SearchMap& map) const {
  auto it = mapNames_.find(map.mapId);
  if (it != mapNames_.end() && !it->second.empty()) return it->second;
  return std::string(baseName(map.file));
}

// Records only the error; data already held for the file is left as it is.
void SearchData::noteFailure(const std::string& file, std::string error) {
  failures_[file] = std::move(error);
}

// Orders maps by number, then by path where numbers are equal. It must run after every change to
// which maps are held.
void SearchData::sortMaps() {
  sortedMaps_.clear();
  sortedMaps_.reserve(maps_.size());
  for (const auto& [file, map] : maps_) sortedMaps_.push_back(&map);
  std::stable_sort(sortedMaps_.begin(), sortedMaps_.end(), [](const SearchMap* a, const SearchMap* b) {
    return a->mapId != b->mapId ? a->mapId < b->mapId : a->file < b->file;
  });
}

// Captures the store by reference, so the store must outlive the returned function. When this is
// passed to build, store.read may run on several threads at once.
SearchData::ReadText readThrough(FileStore& store) {
  return [&store](const std::string& file) { return store.read(file); };
}

}  // namespace tavrel::model
