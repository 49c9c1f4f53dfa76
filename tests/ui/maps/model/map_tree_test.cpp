// The map tree: building with repaired parents, sorting, filtering, the
// reparent check, the flat map list, map file naming and a fresh MapInfos.yaml.
#include "ui/maps/model/map_tree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/document_layout.h"
#include "yaml/plain.h"

namespace tavrel::ui::maps {
namespace {

using Json = nlohmann::ordered_json;

// Makes one record in the shape buildMapTree reads. The map id is not in it, since the caller
// supplies it as the text key. Folding is off unless asked for, so a test that leaves out the last
// argument gets its children shown.
Json info(const std::string& name, int64_t parent, int64_t order, bool expanded = true) {
  return Json{{"name", name}, {"parent_id", parent}, {"order", order}, {"expanded", expanded}};
}

// "1(2(3))" style outline of the rows: id, depth by indentation.
std::string outline(const std::vector<MapTreeRow>& rows) {
  std::string out;
  // One string holds order, nesting and row count together: a row at depth 2 gets four spaces
  // before its id, so a wrong parent shows up as a wrong indent.
  for (const MapTreeRow& r : rows)
    out += std::string(static_cast<size_t>(r.depth) * 2, ' ') + std::to_string(r.id) + "\n";
  return out;
}

std::vector<std::string> files(std::initializer_list<int> ids) {
  std::vector<std::string> out;
  // The names go through mapFileName so that they have the canonical spelling, 1 giving
  // Map001.yaml.
  for (int id : ids) out.push_back(mapFileName(id));
  return out;
}

TEST(MapTreeBuild, ACycleIsBrokenAtTheFirstNodeInCreationOrder) {
  // The links run from 1 to 3, 3 to 2 and 2 to 1, so no map is a root on its own. Cutting the link
  // of 1 leaves 2 under it and 3 under 2, which keeps all three in the tree.
  Json infos = {{"1", info("A", 3, 1)}, {"2", info("B", 1, 2)}, {"3", info("C", 2, 3)}};
  const auto roots = buildMapTree(files({1, 2, 3}), infos);
  EXPECT_EQ(outline(flattenMapTree(roots, "")), "1\n  2\n    3\n");
  // A wrong size must stop the test here, as the next line reads roots[0].
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].parentId, 0);
  // The file is not touched: the infos keep their links.
  EXPECT_EQ(infos["1"]["parent_id"], 3);
}

TEST(MapTreeBuild, BrokenParentsBecomeRoots) {
  struct Case {
    const char* what;
    Json infos;
    std::string expected;
  };
  // The nested pairs become JSON objects because each starts with a string, and ordered_json keeps
  // them in the written order, so a case also decides which node is met first. In "parent not a
  // number" the text "1" is not converted: B becomes a root and, lacking an order, sorts by its id
  // 2, after A with order 1.
  const std::vector<Case> cases = {
      {"self parent", {{"1", info("A", 1, 1)}, {"2", info("B", 1, 2)}}, "1\n  2\n"},
      {"missing parent", {{"1", info("A", 0, 1)}, {"2", info("B", 99, 2)}}, "1\n2\n"},
      {"parent not a number",
       {{"1", info("A", 0, 1)}, {"2", Json{{"name", "B"}, {"parent_id", "1"}}}},
       "1\n2\n"},
      // 4 leads into the 5 <-> 6 loop: it is made a root, then 5 breaks the loop.
      {"walk into a loop",
       {{"4", info("D", 5, 1)}, {"5", info("E", 6, 2)}, {"6", info("F", 5, 3)}},
       "4\n5\n  6\n"},
      // Chain 1 -> 2 -> 3 -> 4 (deep) with the children listed before their parents.
      {"deep chain listed backwards",
       {{"4", info("D", 3, 1)}, {"3", info("C", 2, 1)}, {"2", info("B", 1, 1)}, {"1", info("A", 0, 1)}},
       "1\n  2\n    3\n      4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With no files the nodes come from the infos alone, and the empty filter leaves folding as
    // the only thing that could hide a row.
    EXPECT_EQ(outline(flattenMapTree(buildMapTree({}, c.infos), "")), c.expected);
  }
}

// A chain of parents far deeper than any project, listed either way round,
// and a file of more entries than the tree reads: every map still shows (up
// to the entry limit), no row lies deeper than the depth limit, and what was
// cut is named.
TEST(MapTreeBuild, DeepChainsAndHugeFilesAreBounded) {
  struct Case {
    const char* what;
    int maps;
    bool deepestFirst;
    size_t shown;
    size_t refusedLines;
  };
  const int chain = 3 * kMaxTreeDepth + 10;
  for (const Case& c : std::vector<Case>{
           {"a chain at the limit", kMaxTreeDepth, false, static_cast<size_t>(kMaxTreeDepth), 0},
           {"a long chain", chain, false, static_cast<size_t>(chain), 3},
           // Each map past the limit walks up to it before its ancestors are cut.
           {"a long chain, deepest first", chain, true, static_cast<size_t>(chain),
            static_cast<size_t>(chain - kMaxTreeDepth)},
           {"more entries than read", static_cast<int>(kMaxTreeEntries) + 50, false, kMaxTreeEntries, 1},
       }) {
    SCOPED_TRACE(c.what);
    Json infos = Json::object();
    for (int k = 0; k < c.maps; ++k) {
      const int id = c.deepestFirst ? c.maps - k : k + 1;
      // Each map under the one before it; past the entry limit, flat.
      const int parent = c.maps > static_cast<int>(kMaxTreeEntries) ? 0 : id - 1;
      infos[std::to_string(id)] = info("M" + std::to_string(id), parent, id);
    }
    std::vector<std::string> refused;
    const auto roots = buildMapTree({}, infos, &refused);
    const auto rows = flattenMapTree(roots, "");
    EXPECT_EQ(rows.size(), c.shown);
    int deepest = 0;
    for (const MapTreeRow& r : rows) deepest = std::max(deepest, r.depth);
    EXPECT_LT(deepest, kMaxTreeDepth);
    EXPECT_EQ(refused.size(), c.refusedLines);
    for (const std::string& line : refused) EXPECT_NE(line.find("Map"), std::string::npos) << line;
  }
}

// A name of megabytes is shown cut at a character, said, and the rest of the
// tree reads as usual; a name at the limit is shown whole.
TEST(MapTreeBuild, HugeNamesAreShownCut) {
  std::string atLimit(kMaxShownNameBytes, 'a');
  // "é" is two bytes: the cut falls inside one and moves before it.
  std::string huge = std::string(kMaxShownNameBytes - 1, 'b');
  while (huge.size() < (size_t{8} << 20)) huge += "\xC3\xA9";
  Json infos = Json::object();
  infos["1"] = info(atLimit, 0, 1);
  infos["2"] = info(huge, 0, 2);
  infos["3"] = info("Inn", 2, 3);
  std::vector<std::string> refused;
  const auto rows = flattenMapTree(buildMapTree({}, infos, &refused), "");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, atLimit);
  EXPECT_EQ(rows[1].name, std::string(kMaxShownNameBytes - 1, 'b') + "\u2026");
  EXPECT_EQ(rows[2].name, "Inn");
  EXPECT_EQ(rows[2].depth, 1);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].rfind("Map002.yaml: its name holds", 0), 0u) << refused[0];
}

TEST(MapTreeBuild, ShownNamesAreCutBeforeACharacter) {
  const size_t n = kMaxShownNameBytes;
  const std::string ellipsis = "\u2026";
  struct Case {
    std::string name, shown;
  };
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {std::string(n, 'a'), std::string(n, 'a')},
           {std::string(n + 1, 'a'), std::string(n, 'a') + ellipsis},
           // A two-byte character across the limit goes whole.
           {std::string(n - 1, 'a') + "\xC3\xA9x", std::string(n - 1, 'a') + ellipsis},
           // A four-byte one ending at the limit stays.
           {std::string(n - 4, 'a') + "\xF0\x9F\x98\x80" + "b",
            std::string(n - 4, 'a') + "\xF0\x9F\x98\x80" + ellipsis},
       }) {
    EXPECT_EQ(shownName(c.name), c.shown) << c.name.size();
  }
}

TEST(MapTreeBuild, SortsByOrderThenIdAtEveryLevel) {
  // 7 is written before 5 and 6, so insertion order cannot pass for sorting. At the root 2 leads
  // with order 1, while 1 and 3 tie on 5 and go by id. Under 2, 5 and 6 tie on 3 and 7 follows
  // with 9.
  Json infos = {{"1", info("A", 0, 5)}, {"2", info("B", 0, 1)}, {"3", info("C", 0, 5)},
                {"7", info("G", 2, 9)}, {"5", info("E", 2, 3)}, {"6", info("F", 2, 3)}};
  EXPECT_EQ(outline(flattenMapTree(buildMapTree({}, infos), "")), "2\n  5\n  6\n  7\n1\n3\n");
}

TEST(MapTreeBuild, FieldsFallBackWhenTheInfoLacksThem) {
  const std::vector<std::string> names = {"Map001.yaml", "Map002.yaml", "Map010.yaml"};
  // The keys 0, -4 and x are not positive ids and make no nodes. The files give 1, 2 and 10, and
  // the info of 3 adds the fourth root. 2 has no order of its own and falls back to its id.
  Json infos = {{"2", Json{{"name", ""}, {"expanded", nullptr}}},
                {"3", info("Only info", 0, 0, false)},
                {"0", info("Zero", 0, 0)},
                {"-4", info("Negative", 0, 0)},
                {"x", info("Text key", 0, 0)}};
  const auto roots = buildMapTree(names, infos);
  ASSERT_EQ(roots.size(), 4u);  // 3 (order 0), then 1, 2, 10 by their ids as orders
  EXPECT_EQ(roots[0].id, 3);
  EXPECT_EQ(roots[0].file, "Map003.yaml");  // known only from its info
  EXPECT_EQ(roots[0].name, "Only info");
  EXPECT_FALSE(roots[0].expanded);
  EXPECT_EQ(roots[1].name, "Map001");  // no info at all
  EXPECT_EQ(roots[1].order, 1);
  EXPECT_EQ(roots[2].name, "Map002");  // an empty name shows the file's
  EXPECT_TRUE(roots[2].expanded);      // only an explicit false folds
  EXPECT_EQ(roots[3].id, 10);
}

TEST(MapTreeBuild, FileNamesThatAreNotMapIdsMakeNoNodes) {
  // A copy beside a map must not take its place, nor a huge digit run wrap round.
  const std::vector<std::string> names = {"Map001 copy.yaml", "Map001.yaml",
                                          "MapInfos.yaml",    "Map99999999999999999999999.yaml",
                                          "Map.yaml",         "Map001.yml"};
  const auto roots = buildMapTree(names, Json());
  // One of the six names passes. The others have text after the digits, no digits, an id out of
  // range or another extension.
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].file, "Map001.yaml");
}

TEST(MapTreeBuild, TheCanonicalFileNamesADuplicatedId) {
  // Both names parse to id 1. The longer one comes first, so keeping whichever arrives first would
  // fail; the file kept is the one mapFileName(1) spells.
  const auto roots = buildMapTree({"Map0001.yaml", "Map001.yaml"}, Json());
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].file, "Map001.yaml");
}

TEST(MapTreeFlatten, FoldedNodesHideTheirChildren) {
  Json infos = {{"1", info("A", 0, 1, false)}, {"2", info("B", 1, 1)}, {"3", info("C", 0, 2)}};
  const auto rows = flattenMapTree(buildMapTree({}, infos), "");
  EXPECT_EQ(outline(rows), "1\n3\n");
  // A folded row still reports its hidden child, so a parent that is folded can be told from a
  // leaf.
  EXPECT_TRUE(rows[0].hasChildren);
  EXPECT_EQ(rows[0].childrenCount, 1);
  EXPECT_FALSE(rows[0].expanded);
  EXPECT_FALSE(rows[1].hasChildren);
}

TEST(MapTreeFlatten, AFilterShowsMatchesWithTheirAncestorsUnfolded) {
  // 1 (folded) > 5 > 112;  12 at the root; 20 > 21 matches nothing.
  Json infos = {{"1", info("Town", 0, 1, false)}, {"5", info("Inn", 1, 1, false)},
                {"112", info("Cellar", 5, 1)},    {"12", info("Forest", 0, 2)},
                {"20", info("Cave", 0, 3)},       {"21", info("Deep", 20, 1)}};
  // The same roots are flattened for each filter, so a filter that changed the tree would spoil
  // the cases after it.
  const auto roots = buildMapTree({}, infos);
  struct Case {
    const char* filter;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"12", "1\n  5\n    112\n12\n"},     // ids 12 and 112 (and Map012.yaml, Map112.yaml)
      {"  CELLAR ", "1\n  5\n    112\n"},  // trimmed, without case
      {"map020", "20\n"},                  // file name; the folded-by-filter child does not match
      {"zzz", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const auto rows = flattenMapTree(roots, c.filter);
    EXPECT_EQ(outline(rows), c.expected);
    // 1 and 5 are stored folded, yet their rows must say expanded while the filter shows what lies
    // below them.
    for (const MapTreeRow& r : rows) EXPECT_TRUE(r.expanded) << r.id;
  }
}

TEST(MapTreeReparent, RefusesSelfAndDescendants) {
  Json infos = {{"1", info("A", 0, 1)},
                {"2", info("B", 1, 1)},
                {"3", info("C", 2, 1)},
                {"4", info("D", 3, 1)},
                {"5", info("E", 0, 2)}};
  // The set leaves out map 2 itself, so refusing 2 onto 2 below cannot rest on this set alone.
  EXPECT_EQ(descendantsOf(2, infos), (std::set<int64_t>{3, 4}));
  struct Case {
    int64_t map, parent;
    bool allowed;
  };
  // Moving 4 up to 1 is allowed although 1 is already its ancestor: only a target at or below the
  // moved map would close a loop.
  for (const Case& c : std::vector<Case>{{2, 4, false},  // onto its grandchild
                                         {2, 3, false},
                                         {2, 2, false},
                                         {2, 0, true},  // to the root
                                         {2, 5, true},
                                         {4, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.map) + " onto " + std::to_string(c.parent));
    EXPECT_EQ(canReparent(c.map, c.parent, infos), c.allowed);
  }
}

TEST(MapTreeReparent, DescendantsEndAtACycle) {
  Json infos = {
      {"1", info("A", 3, 1)}, {"2", info("B", 1, 1)}, {"3", info("C", 2, 1)}, {"0", info("Z", 1, 1)}};
  // From 1 the walk finds 2, then 3, whose child is 1 again. It must stop there and not report the
  // start. Key 0 names 1 as its parent but is not a map id, so it is left out.
  EXPECT_EQ(descendantsOf(1, infos), (std::set<int64_t>{2, 3}));
}

// A move gives the map its parent and makes `order` rise as the tree reads
// depth first, changing as few maps as it can (gaps stay).
TEST(MapTreeMove, PlacesTheMapAndRenumbersTheOrderDepthFirst) {
  // 1 Town (2 Inn (3 Cellar)), 4 Field, 5 Cave; orders with a gap, as real projects have.
  const Json infos = {{"1", info("Town", 0, 1)},
                      {"2", info("Inn", 1, 2, false)},
                      {"3", info("Cellar", 2, 3)},
                      {"4", info("Field", 0, 7)},
                      {"5", info("Cave", 0, 8)}};
  const auto roots = buildMapTree(files({1, 2, 3, 4, 5}), infos);
  struct Case {
    const char* what;
    int64_t id, parent, before;
    std::string outline;  // after applying the changes
    size_t changes;       // how many fields are set
  };
  for (const Case& c : std::vector<Case>{
           {"Cave before Field", 5, 0, 4, "1\n  2\n    3\n5\n4\n", 1},
           {"Field to the end of the roots", 4, 0, 0, "1\n  2\n    3\n5\n4\n", 1},
           {"Town after Cave", 1, 0, 0, "4\n5\n1\n  2\n    3\n", 3},
           {"Cave under Inn, before Cellar", 5, 2, 3, "1\n  2\n    5\n    3\n4\n", 4},
           {"Field onto Cellar, unfolded already", 4, 3, 0, "1\n  2\n    3\n      4\n5\n", 1},
           {"Cellar to the root before Town", 3, 0, 1, "3\n1\n  2\n4\n5\n", 3},
           {"a map dropped where it is changes nothing", 5, 0, 5, "1\n  2\n    3\n4\n5\n", 0},
       }) {
    SCOPED_TRACE(c.what);
    const auto changes = planMapMove(roots, infos, c.id, c.parent, c.before);
    Json after = infos;
    for (const MapInfoChange& ch : changes) after[std::to_string(ch.id)][ch.key] = ch.value;
    if (c.changes == 0) {
      EXPECT_TRUE(changes.empty());
      continue;
    }
    // Every node unfolded, to read the whole tree.
    for (auto& [key, value] : after.items()) value["expanded"] = true;
    EXPECT_EQ(outline(flattenMapTree(buildMapTree(files({1, 2, 3, 4, 5}), after), "")), c.outline);
    // Orders read depth first rise.
    std::vector<int64_t> orders;
    for (const MapTreeRow& r : flattenMapTree(buildMapTree(files({1, 2, 3, 4, 5}), after), ""))
      orders.push_back(after[std::to_string(r.id)]["order"].get<int64_t>());
    EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end()) &&
                std::adjacent_find(orders.begin(), orders.end()) == orders.end())
        << ::testing::PrintToString(orders);
    EXPECT_EQ(changes.size(), c.changes);
  }
  // A new parent that was folded is unfolded.
  const auto underInn = planMapMove(roots, infos, 4, 2, 0);
  EXPECT_TRUE(std::any_of(underInn.begin(), underInn.end(), [](const MapInfoChange& ch) {
    return ch.id == 2 && ch.key == "expanded" && ch.value == true;
  }));
  // Refused: onto itself, below itself, beside a map that is not a sibling, an unknown map.
  EXPECT_TRUE(planMapMove(roots, infos, 2, 2, 0).empty());
  EXPECT_TRUE(planMapMove(roots, infos, 1, 3, 0).empty());
  EXPECT_TRUE(planMapMove(roots, infos, 5, 0, 3).empty());
  EXPECT_TRUE(planMapMove(roots, infos, 9, 0, 0).empty());
}

// The fewest orders change: those that already rise with room between them
// stay, the others are numbered into the gaps.
TEST(MapTreeMove, OrdersChangeOnlyWhereTheyNoLongerRise) {
  struct Case {
    const char* what;
    std::vector<int64_t> stored;  // along the tree read depth first; -1: none
    std::vector<int64_t> after;
  };
  for (const Case& c : std::vector<Case>{
           {"rising, gaps kept", {1, 5, 9}, {1, 5, 9}},
           {"one out of place", {1, 9, 5, 7}, {1, 2, 5, 7}},
           {"no room before", {1, 2, 2, 3}, {1, 2, 3, 4}},
           {"none stored", {-1, 4, -1}, {1, 4, 5}},
           {"the last moved first: fewer change above it", {8, 1, 2, 3}, {8, 9, 10, 11}},
       }) {
    SCOPED_TRACE(c.what);
    // A chain of roots, ids 1..n in that order, each with its stored order.
    Json infos = Json::object();
    std::vector<int> ids;
    for (size_t i = 0; i < c.stored.size(); ++i) {
      const int id = static_cast<int>(i) + 1;
      ids.push_back(id);
      infos[std::to_string(id)] = {{"name", "M"}, {"parent_id", 0}};
      if (c.stored[i] >= 0) infos[std::to_string(id)]["order"] = c.stored[i];
    }
    // Built without orders, so the tree keeps the ids' sequence.
    Json shape = infos;
    for (auto& [key, value] : shape.items()) value.erase("order");
    std::vector<std::string> names;
    for (int id : ids) names.push_back(mapFileName(id));
    const auto changes = orderChanges(buildMapTree(names, shape), infos);
    Json after = infos;
    for (const MapInfoChange& ch : changes) after[std::to_string(ch.id)]["order"] = ch.value;
    std::vector<int64_t> got;
    for (int id : ids) got.push_back(after[std::to_string(id)]["order"].get<int64_t>());
    EXPECT_EQ(got, c.after);
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) differing += got[i] != c.stored[i];
    EXPECT_EQ(changes.size(), differing);
  }
}

TEST(MapList, InfosFirstThenFilesSortedById) {
  Json infos = {
      {"3", info("Castle", 0, 1)}, {"1", Json{{"name", ""}}}, {"7", nullptr}, {"0", info("Zero", 0, 0)}};
  // 3 keeps the name from its info although a file exists. 1 has a blank name and 7 a null record,
  // so both show the name of the file without its extension. 2 is known only from its file, and
  // the copy adds nothing.
  EXPECT_EQ(buildMapList(infos, {"Map002.yaml", "Map003.yaml", "Map007.yaml", "Map001 copy.yaml"}),
            (std::vector<MapListEntry>{{1, "Map001"}, {2, "Map002"}, {3, "Castle"}, {7, "Map007"}}));
  EXPECT_EQ(buildMapList({"Map010.yaml", "Map002.yaml"}),
            (std::vector<MapListEntry>{{2, "Map002"}, {10, "Map010"}}));
}

TEST(MapFileNames, IdsAndNamesBothWays) {
  EXPECT_EQ(mapFileName(1), "Map001.yaml");
  // Three digits are a minimum width, not a limit.
  EXPECT_EQ(mapFileName(1000), "Map1000.yaml");
  struct Case {
    const char* file;
    std::optional<int64_t> id;
  };
  // The value sets the limit, not the number of digits: 2147483647, the largest signed 32-bit
  // number, is an id and the next one is not, while a long run of leading zeros still gives 12.
  // Zero is refused, and the prefix must match in case.
  for (const Case& c : std::vector<Case>{{"Map012.yaml", 12},
                                         {"Map1000.yaml", 1000},
                                         {"Map2147483647.yaml", 2147483647},
                                         {"Map2147483648.yaml", std::nullopt},
                                         {"Map000000000000000000000000012.yaml", 12},
                                         {"Map000.yaml", std::nullopt},
                                         {"Map001 copy.yaml", std::nullopt},
                                         {"Map-1.yaml", std::nullopt},
                                         {"MapInfos.yaml", std::nullopt},
                                         {"map001.yaml", std::nullopt}}) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(mapIdFromFileName(c.file), c.id);
  }
  EXPECT_TRUE(isMapFileName("Map001.yaml"));
  EXPECT_FALSE(isMapFileName("MapInfos.yaml"));
}

TEST(NewMapInfos, HoldsEveryMapOfTheTreeTagged) {
  Json infos = {{"2", info("Inn", 1, 4, false)}, {"1", info("Town", 0, 1)}};
  const auto roots = buildMapTree({"Map001.yaml", "Map002.yaml", "Map003.yaml"}, infos);
  yaml::YamlDocument doc = newMapInfosDocument(roots);
  const std::string text = model::serializeDocument(doc, "MapInfos.yaml");
  auto reread = yaml::YamlDocument::parse(text);
  ASSERT_TRUE(reread) << text;
  const Json plain = plainMapInfos(*reread);
  ASSERT_EQ(plain.size(), 3u) << text;
  EXPECT_EQ(plain["2"], (Json{{"expanded", false},
                              {"name", "Inn"},
                              {"order", 4},
                              {"parent_id", 1},
                              {"scroll_x", 0},
                              {"scroll_y", 0}}));
  EXPECT_EQ(plain["3"]["name"], "Map003");
  for (size_t i = 0; i < reread->root()->size(); ++i) {
    EXPECT_TRUE(reread->root()->key(i)->asInt().has_value());  // integer keys, as the engine keys them
    EXPECT_EQ(reread->root()->value(i)->tag(), "!ruby/object:RPG::MapInfo");
  }
  // And a tree read back from it is the same tree.
  EXPECT_EQ(outline(flattenMapTree(buildMapTree({}, plain), "")), "1\n  2\n3\n");
}

}  // namespace
}  // namespace tavrel::ui::maps
