// VX Ace's structured values without Qt: features and effects in words with
// the project's names, grouped as the engine groups them; list edits that keep
// what they do not touch; the clipboard read as hostile input; the damage
// formula's check and tokens; parameter tables and curves; the EXP formula.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/document_layout.h"
#include "model/project_documents.h"
#include "rpg/class_keys.h"
#include "tests/rpg/catalogue_texts.h"
#include "ui/database/model/battle_values.h"
#include "ui/database/model/code_lists.h"
#include "ui/database/model/database_edits.h"
#include "ui/database/model/database_fields.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace {

using namespace tavrel;
using namespace tavrel::ui::database;

// Element and type lists are read by position, so their blank entry 0 makes data id 2 mean "Fire".
// States, skills and common events are looked up by id. Ids left out here matter too: state 99 has
// no entry and must read "#99".
DatabaseNames sampleNames() {
  DatabaseNames n;
  n.elements = {"", "Physical", "Fire"};
  n.skillTypes = {"", "Special", "Magic"};
  n.weaponTypes = {"", "Axe", "Sword"};
  n.armorTypes = {"", "Light"};
  n.params = {"HP", "MP", "ATK", "DEF", "MAT", "MDF", "AGI", "LUK"};
  n.entries.states = {{1, "Death"}, {4, "Poison"}};
  n.entries.skills = {{10, "Fireball"}};
  n.entries.commonEvents = {{2, "Heal"}};
  return n;
}

// Runs describe() on hand-built items and compares the whole sentence, so sign, spacing and
// percent form are all part of the contract. The lookup notes catalogue keys it can't find in
// `missing`, which must be empty at the end; the streamed begin() is evaluated only when that
// check fails.
TEST(CodeLists, FeaturesAndEffectsReadInWordsWithTheProjectsNames) {
  rpg::test::CatalogueTexts texts("en");
  const auto tr = texts.lookup();
  const DatabaseNames names = sampleNames();
  struct Case {
    CodeListKind kind;
    CodeItem item;
    const char* words;
  };
  using K = CodeListKind;
  // The code decides how a value is worded: 1.5 for code 11 is a factor and reads "× 150 %", -0.1
  // for code 22 is an addition whose sign stands apart as "- 10 %", and -5 for code 33 is printed
  // as it is. A recovery with a zero rate drops the percent part, leaving "+ 30". For code 21 of
  // the effects, data id 0 is the normal attack and not a state.
  const Case cases[] = {
      {K::Features, {11, 2, 1.5, 0}, "Element Rate: Fire × 150 %"},
      {K::Features, {22, 0, -0.1, 0}, "Ex-Parameter: Hit Rate - 10 %"},
      {K::Features, {22, 2, 0.05, 0}, "Ex-Parameter: Critical Rate + 5 %"},
      {K::Features, {21, 6, 0.95, 0}, "Parameter: AGI × 95 %"},
      {K::Features, {41, 2, 0, 0}, "Add Skill Type: Magic"},
      {K::Features, {43, 10, 0, 0}, "Add Skill: Fireball"},
      {K::Features, {14, 99, 0, 0}, "State Resist: #99"},
      {K::Features, {53, 1, 0, 0}, "Lock Equip: Shield"},
      {K::Features, {55, 1, 0, 0}, "Slot Type: Dual Wield"},
      {K::Features, {33, 0, -5, 0}, "Attack Speed: -5"},
      {K::Features, {64, 4, 0, 0}, "Party Ability: Gold Double"},
      {K::Features, {99, 0, 0, 0}, "Unknown code 99"},
      {K::Effects, {11, 0, 0.5, 100}, "Recover HP: 50 % + 100"},
      {K::Effects, {12, 0, 0, 30}, "Recover MP: + 30"},
      {K::Effects, {21, 0, 1.0, 0}, "Add State: Normal Attack + 100 %"},
      {K::Effects, {22, 4, 0.5, 0}, "Remove State: Poison + 50 %"},
      {K::Effects, {31, 2, 5, 0}, "Add Buff: ATK 5 turns"},
      {K::Effects, {41, 0, 0, 0}, "Special Effect: Escape"},
      {K::Effects, {44, 2, 0, 0}, "Common Event: Heal"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.kind, c.item, names, tr), c.words) << c.words;
  EXPECT_TRUE(texts.missing.empty()) << *texts.missing.begin();
  // Every code's name is in both catalogues.
  rpg::test::CatalogueTexts italian("it");
  // Walks the full code table of both kinds, so a new code without an Italian text fails here even
  // if no case above uses it.
  for (K kind : {K::Features, K::Effects})
    for (const CodeInfo& info : codeInfos(kind)) {
      // The returned sentence is dropped on purpose. The call is made for its lookups, which leave
      // untranslated keys in italian.missing.
      describe(kind, {info.code, info.defaultData, info.default1, info.default2}, names, italian.lookup());
      for (const DataChoice& c : dataChoices(info.data, names, italian.lookup()))
        EXPECT_FALSE(c.name.empty());
    }
  EXPECT_TRUE(italian.missing.empty()) << *italian.missing.begin();
}

TEST(CodeLists, RowsAreGroupedInTheEnginesOrder) {
  // The elements are out of group order, and the string at index 4 is not an object. It must still
  // get a row, in the last group, so that the user can see and remove it.
  const Json list = Json::parse(R"([
    {"code": 43, "data_id": 1, "value": 0}, {"code": 11, "data_id": 2, "value": 1.5},
    {"code": 64, "data_id": 0, "value": 0}, {"code": 13, "data_id": 1, "value": 0.5},
    "junk", {"code": 21, "data_id": 0, "value": 1.2}])");
  std::vector<std::pair<std::string, size_t>> got;
  for (const ListRow& r : groupedRows(CodeListKind::Features, list)) got.emplace_back(r.group, r.index);
  // The second value is the position in the stored list, not the row on screen. Code 21 is shown
  // third but keeps index 5, which is what the edit functions need to reach the right element.
  const std::vector<std::pair<std::string, size_t>> want = {
      {"databaseFeatures.group.rate", 1},  {"databaseFeatures.group.rate", 3},
      {"databaseFeatures.group.param", 5}, {"databaseFeatures.group.skill", 0},
      {"databaseFeatures.group.other", 2}, {"databaseFeatures.group.other", 4}};
  EXPECT_EQ(got, want);
}

// Most comparisons are on dumped text, because that also shows key order and the difference
// between 0 and 0.0, which decide whether an untouched element is written back unchanged.
TEST(CodeLists, EditsKeepWhatTheyDoNotChange) {
  // The unknown key "extra" and the integer 0 are the details a careless rebuild of the element
  // from a CodeItem would lose, since the item has no place for the one and would turn the other
  // into a float.
  const Json list = Json::parse(R"([{"code": 31, "data_id": 1, "value": 0, "extra": "kept"},
                                   {"code": 22, "data_id": 0, "value": 0.95}])");
  // The same values: the same list, an integer 0 staying an integer.
  EXPECT_EQ(withItem(CodeListKind::Features, list, 0, readItem(CodeListKind::Features, list[0])).dump(),
            list.dump());
  // Only data_id differs from the stored element, so value must stay 0.95 and the neighbouring
  // element must stay equal to the original.
  const Json changed = withItem(CodeListKind::Features, list, 1, {22, 2, 0.95, 0});
  EXPECT_EQ(changed[1].dump(), R"({"code":22,"data_id":2,"value":0.95})");
  EXPECT_EQ(changed[0], list[0]);
  // New elements take the engine's keys in its order, values as floats.
  const Json added = withItemAdded(CodeListKind::Effects, Json(), {21, 4, 1, 0});
  // A null list counts as an empty one. Effects carry value1 and value2 where features carry a
  // single value, and the 1 given above is written as 1.0.
  EXPECT_EQ(added.dump(), R"([{"code":21,"data_id":4,"value1":1.0,"value2":0.0}])");
  EXPECT_EQ(withItemsRemoved(list, {0}).dump(), Json::array({list[1]}).dump());
  // Index 99 lies past the end of the two elements, and the insertion still succeeds: 2 + 1 = 3.
  EXPECT_EQ(withItemsInserted(list, 99, added).size(), 3u);
  EXPECT_EQ(withItemsInserted(list, 0, added)[0], added[0]);
}

TEST(CodeLists, TheClipboardIsReadAsHostileInput) {
  const Json list =
      Json::parse(R"([{"code": 11, "data_id": 2, "value": 1.5}, {"code": 41, "data_id": 1, "value": 0}])");
  // Index 7 does not exist and is skipped, while 1 and 0 are copied in the order they were given.
  const std::string copied = clipboardText(CodeListKind::Features, list, {1, 0, 7});
  auto back = parseClipboard(CodeListKind::Features, copied);
  ASSERT_TRUE(back.ok()) << back.error();
  // The elements are built anew when read, so the integer 0 of the source list comes back as 0.0.
  // That differs from an edit in place, which keeps the integer.
  EXPECT_EQ(back->dump(), R"([{"code":41,"data_id":1,"value":0.0},{"code":11,"data_id":2,"value":1.5}])");
  std::string many = R"({"kind":"tavrel.features","items":[)";
  // The loop runs up to and including the limit, giving one item more than is accepted.
  for (size_t i = 0; i <= kMaxClipboardItems; ++i)
    many += std::string(i ? "," : "") + R"({"code":11,"data_id":1})";
  many += "]}";
  // Refusal is total: one bad element rejects the text, and nothing is clamped or repaired. The
  // cases cover text that is not JSON, a wrong top level, a list of the other kind, a code out of
  // range, ids that are negative, fractional, absent or too large for 64 bits, and values that are
  // not numbers or are far too big.
  const std::string refused[] = {
      "",
      "Element Rate: Fire",
      "[1,2,3]",
      clipboardText(CodeListKind::Effects, Json::parse(R"([{"code": 11, "data_id": 0}])"), {0}),
      R"({"kind":"tavrel.features","items":[{"code":12345,"data_id":1,"value":1}]})",
      R"({"kind":"tavrel.features","items":[{"code":11,"data_id":-1,"value":1}]})",
      R"({"kind":"tavrel.features","items":[{"code":11,"data_id":1.5,"value":1}]})",
      R"({"kind":"tavrel.features","items":[{"code":11,"data_id":1,"value":"x"}]})",
      R"({"kind":"tavrel.features","items":[{"code":11,"data_id":1,"value":1e300}]})",
      R"({"kind":"tavrel.features","items":[{"code":11,"value":1}]})",
      R"({"kind":"tavrel.features","items":[{"code":11,"data_id":99999999999999999999}]})",
      many,
      std::string(kMaxClipboardBytes + 1, ' '),
  };
  for (const std::string& text : refused)
    EXPECT_FALSE(parseClipboard(CodeListKind::Features, text).ok()) << text.substr(0, 80);
}

TEST(CodeLists, NamesComeFromTheProjectsDocuments) {
  // Each list is shorter than the engine's, to bring out the fallbacks. Elements and skill types
  // start with a blank entry, whereas params and etypes count from 0, so "Vigour" is parameter 0
  // and "Blade" is equip type 0.
  auto system = yaml::YamlDocument::parse(
      "elements:\n- ''\n- Fire\nskill_types:\n- ''\n- Magic\nweapon_types: []\n"
      "terms: !ruby/object:RPG::System::Terms\n  params:\n  - Vigour\n  etypes:\n  - Blade\n");
  auto skills =
      yaml::YamlDocument::parse("- null\n- !ruby/object:RPG::Skill\n  id: 1\n  name: Bolt\n- null\n");
  ASSERT_TRUE(system.ok() && skills.ok());
  // The callback lends pointers into the two documents parsed above. Null stands for a file that
  // isn't available, and the loader must carry on with what it has.
  const DatabaseNames n = loadDatabaseNames([&](std::string_view f) -> const yaml::YamlDocument* {
    if (f == "YAML/System.yaml") return &*system;
    if (f == "YAML/Skills.yaml") return &*skills;
    return nullptr;
  });
  rpg::test::CatalogueTexts texts("en");
  EXPECT_EQ(dataName(DataKind::Element, 1, n, texts.lookup()), "Fire");
  EXPECT_EQ(dataName(DataKind::Param, 0, n, texts.lookup()), "Vigour");
  // The engine's names where the project has none.
  EXPECT_EQ(dataName(DataKind::Param, 1, n, texts.lookup()), "Max MP");
  EXPECT_EQ(dataName(DataKind::EquipType, 0, n, texts.lookup()), "Blade");
  EXPECT_EQ(dataName(DataKind::Skill, 1, n, texts.lookup()), "Bolt");
  // No states document was supplied, so the name falls back to the bare id.
  EXPECT_EQ(dataName(DataKind::State, 3, n, texts.lookup()), "#3");
  // The blank entry 0 is not offered as a choice, which leaves only "Fire".
  EXPECT_EQ(dataChoices(DataKind::Element, n, texts.lookup()).size(), 1u);
  // With no state names loaded the list still starts with the normal attack, as that choice
  // doesn't come from the project.
  EXPECT_EQ(dataChoices(DataKind::StateOrAttack, n, texts.lookup()).front().name, "Normal Attack");
}

TEST(BattleValues, FormulaBracketsAndQuotesAreChecked) {
  using K = FormulaProblem::Kind;
  struct Case {
    const char* formula;
    std::optional<K> kind;
    size_t offset;
  };
  // The offset is where the editor can point. For an unclosed bracket or quote it is the opening
  // character; for an unopened or mismatched one it is the closing character, so "a.atk) * 4"
  // gives 5. Brackets inside quotes don't count, and an escaped quote doesn't end its string.
  const Case cases[] = {
      {"a.atk * 4 - b.def * 2", std::nullopt, 0},
      {"[a.mat * 2, 100].max - b.mdf", std::nullopt, 0},
      {"a.name == 'Ral(ph' ? 100 : 0", std::nullopt, 0},
      {"\"it\\\"s\" ; 1", std::nullopt, 0},
      {"(a.atk * 4", K::Unclosed, 0},
      {"a.atk) * 4", K::Unopened, 5},
      {"[a.atk * 4)", K::Mismatched, 10},
      {"v[1] + 'oops", K::UnclosedQuote, 7},
  };
  for (const Case& c : cases) {
    const auto p = formulaProblem(c.formula);
    // An ASSERT and not an EXPECT: past this line both optionals are filled or both are empty, so
    // *c.kind below can be read whenever p is set.
    ASSERT_EQ(p.has_value(), c.kind.has_value()) << c.formula;
    if (p) {
      EXPECT_EQ(p->kind, *c.kind) << c.formula;
      EXPECT_EQ(p->offset, c.offset) << c.formula;
    }
  }
  using T = FormulaToken::Kind;
  std::vector<std::pair<T, std::string>> got;
  const std::string f = "a.atk * 4.5 if v[2] > 'ü'";
  // Offsets and lengths count bytes, as substr does. The token 'ü' is therefore four bytes long in
  // UTF-8, and a length in characters would cut off its closing quote.
  for (const auto& t : formulaTokens(f)) got.emplace_back(t.kind, f.substr(t.offset, t.length));
  // Blanks produce no token. The dot is an operator in "a.atk" but part of the number in "4.5".
  const std::vector<std::pair<T, std::string>> want = {
      {T::Battler, "a"},  {T::Operator, "."}, {T::Identifier, "atk"}, {T::Operator, "*"},
      {T::Number, "4.5"}, {T::Keyword, "if"}, {T::Battler, "v"},      {T::Bracket, "["},
      {T::Number, "2"},   {T::Bracket, "]"},  {T::Operator, ">"},     {T::String, "'ü'"}};
  EXPECT_EQ(got, want);
}

TEST(BattleValues, DamageAndParamsKeepTheirOtherValues) {
  const Json damage =
      Json::parse(R"({"type":1,"element_id":-1,"formula":"0","variance":20,"critical":false})");
  // Only the formula may change; the integers, the flag and the key order stay as they were.
  const Json d = withDamageField(damage, "formula", "a.atk");
  EXPECT_EQ(d.dump(), R"({"type":1,"element_id":-1,"formula":"a.atk","variance":20,"critical":false})");
  // Setting one field on a null value fills in the others with defaults, here the formula "0", so
  // that a complete damage object results.
  EXPECT_EQ(withDamageField(Json(), "variance", 5)["formula"], "0");
  EXPECT_EQ(withParam(Json::parse("[1,2,3,4,5,6,7,8]"), 2, 99).dump(), "[1,2,99,4,5,6,7,8]");
  // A short list is padded with zeros up to eight parameters, so index 7 can be set when only
  // index 0 existed.
  EXPECT_EQ(withParam(Json::parse("[1]"), 7, 9).dump(), "[1,0,0,0,0,0,0,9]");
  // Reading is lenient: a text counts as 0, and 3.0 is taken as the integer 3.
  const auto p = paramsOf(Json::parse(R"([1, "x", 3.0])"));
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 3);
}

// Builds a class table of 8 parameters by 100 levels, one text row per level with a four-digit hex
// word for each parameter. The first word is level * 10, so level 50 holds 01f4, which is 500. The
// last is ffff, a negative number once read as signed 16 bits.
Json classTable() {
  Json rows = Json::array();
  for (int level = 0; level < 100; ++level) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04x 0010 0000 0000 0000 0000 0000 ffff", level * 10);
    rows.push_back(buf);
  }
  return Json{{"x", 8}, {"y", 100}, {"z", 1}, {"data", rows}};
}

TEST(BattleValues, ParameterTablesEditOnlyTheirCells) {
  const Json table = classTable();
  const ParamTable t = readParamTable(table);
  EXPECT_EQ(t.at(0, 50), 500);
  // Cells are signed 16-bit values, so ffff reads as -1.
  EXPECT_EQ(t.at(7, 3), -1);
  EXPECT_EQ(t.at(8, 3), 0);    // beyond the parameters
  EXPECT_EQ(t.at(0, 100), 0);  // beyond the levels
  // Each triple is parameter, level, value. In hex 1234 is 04d2, and -2 wraps to fffe.
  const Json edited = withParamCells(table, {{0, 5, 1234}, {7, 5, -2}});
  for (size_t level = 0; level < 100; ++level)
    if (level != 5) {
      // Rows of other levels must keep their exact text, which keeps the change to the file down
      // to the edited level.
      EXPECT_EQ(edited["data"][level], table["data"][level]) << level;
    }
  EXPECT_EQ(edited["data"][5], "04d2 0010 0000 0000 0000 0000 0000 fffe");
  // A short or hand-laid table becomes 8 x 100, cells kept in their place.
  const Json small = Json{{"x", 2}, {"y", 2}, {"data", Json::array({"0001 0002 0003", "0004"})}};
  // Line breaks in the data carry no meaning. The four words are read as one run and split by x =
  // 2, so level 0 gets 1 and 2 and level 1 gets 3 and 4, although the text has three words on its
  // first line.
  const Json grown = withParamCells(small, {{6, 99, 7}});
  EXPECT_EQ(grown["x"], 8);
  EXPECT_EQ(grown["y"], 100);
  EXPECT_EQ(grown["z"], 1);
  ASSERT_EQ(grown["data"].size(), 100u);
  EXPECT_EQ(grown["data"][0], "0001 0002 0000 0000 0000 0000 0000 0000");
  EXPECT_EQ(grown["data"][1], "0003 0004 0000 0000 0000 0000 0000 0000");
  EXPECT_EQ(grown["data"][99], "0000 0000 0000 0000 0000 0000 0007 0000");
  // Hostile sizes are bounded, not allocated.
  EXPECT_EQ(readParamTable(Json{{"x", 1LL << 40}, {"y", 1LL << 40}}).cells.size(), 1024u * 1024u);
  // Sizes without cells: a table of zeros, grown to the class's size.
  const Json empty = withParamCells(Json{{"x", 3}, {"y", 4}, {"z", 1}}, {{1, 2, 5}});
  EXPECT_EQ(readParamTable(empty).at(1, 2), 5);
  // The declared 3 x 4 has grown to 8 * 100 = 800 cells.
  EXPECT_EQ(readParamTable(empty).cells.size(), 800u);
}

// Index 0 of a curve is level 1 and index 98 is level 99, so index 49 is level 50, the exact
// middle. The ends must be hit exactly whatever the growth, since they are the values the user
// typed.
TEST(BattleValues, GeneratedCurvesRunFromLevelOneToNinetyNine) {
  for (int growth : {-10, 0, 10}) {
    const auto c = generateCurve(500, 5000, growth);
    ASSERT_EQ(c.size(), 99u);
    EXPECT_EQ(c.front(), 500);
    EXPECT_EQ(c.back(), 5000);
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end())) << growth;
    // Early growth lies above the straight line, late growth below.
    const auto line = generateCurve(500, 5000, 0);
    // With growth 0 the curve is the straight line itself, so neither comparison applies.
    if (growth < 0) {
      EXPECT_GT(c[49], line[49]);
    } else if (growth > 0) {
      EXPECT_LT(c[49], line[49]);
    }
  }
  // Halfway along the line: 500 + 4500 * 49 / 98 = 2750.
  EXPECT_EQ(generateCurve(500, 5000, 0)[49], 500 + 4500 * 49 / 98);
  // The end may be lower than the start, and both ends must still be met.
  const auto falling = generateCurve(90, 10, 0);
  EXPECT_EQ(falling.front(), 90);
  EXPECT_EQ(falling.back(), 10);
}

// The four parameters are basis, extra, acceleration A and acceleration B. Extra is added once for
// each level gained, which is why the case with B = 0 below leaves 20 * 9 = 180 at level 10.
TEST(BattleValues, TheExpCurveIsTheEnginesFormula) {
  const std::array<int64_t, 4> p{30, 20, 30, 30};
  EXPECT_EQ(expForLevel(p, 1), 0);
  // basis * 1 * 2 * 3 / (6 + 4/50/30) + 20 = 49.987 -> 50
  EXPECT_EQ(expForLevel(p, 2), 50);
  int64_t previous = 0;
  // The total must rise strictly, because two levels with the same EXP could not be told apart.
  for (int64_t level = 2; level <= 99; ++level) {
    EXPECT_GT(expForLevel(p, level), previous) << level;
    previous = expForLevel(p, level);
  }
  // A zero acceleration B: the curve's first part vanishes, as in the engine.
  EXPECT_EQ(expForLevel({30, 20, 30, 0}, 10), 180);
  // The missing parameters are filled in from the defaults 30, 20, 30, 30 before index 2 is
  // replaced.
  EXPECT_EQ(withExpParam(Json::parse("[30]"), 2, 45).dump(), "[30,20,45,30]");
  // A value that isn't a list reads as the defaults.
  EXPECT_EQ(expParamsOf(Json("x"))[0], 30);
}

}  // namespace

namespace {

// Every plain key a skill or item of each engine has is a field of its form;
// what is left is the header's, a list or an object the structured cards edit.
TEST(SkillAndItemForms, EveryPlainKeyOfEachEngineIsAField) {
  // A key added to the engine's classes has to become a form field or be listed here; otherwise
  // the test fails and names the engine, section and key.
  const std::set<std::string_view> notPlain = {
      "id",          "name",           "icon_index",         "icon_name",
      "description", "note",           "features",           "effects",
      "damage",      "stype_id",       "required_wtype_id1", "required_wtype_id2",
      "element_set", "plus_state_set", "minus_state_set",    "menu_se"};
  for (rpg::Engine engine : {rpg::Engine::Xp, rpg::Engine::Vx, rpg::Engine::VxAce})
    for (const char* section : {"Skills", "Items"}) {
      std::set<std::string_view> fields;
      for (const FormField& f : formFields(section, engine)) fields.insert(f.key);
      // sectionClass picks the class for the engine at hand, so each engine is held to its own
      // keys.
      for (std::string_view key : rpg::classKeys(engine, sectionClass(section, engine)))
        if (!notPlain.count(key)) {
          EXPECT_TRUE(fields.count(key)) << rpg::engineName(engine) << " " << section << " " << key;
          // ... and never shown twice, under Other Properties as well.
          EXPECT_TRUE(isKnownKey(section, key)) << rpg::engineName(engine) << " " << section << " " << key;
        }
    }
}

}  // namespace

namespace {

// Keeps files in memory, so the documents can be opened and saved without a disk. The map is
// public to let a test put in its YAML before opening it.
class Store : public model::FileStore {
 public:
  std::map<std::string, std::string> files;
  Result<std::string> read(const std::string& path) override {
    auto it = files.find(path);
    // An absent path is an error and not an empty file, so a wrong path shows up when the document
    // is opened.
    if (it == files.end()) return fail("no " + path);
    return it->second;
  }
  Status write(const std::string& path, std::string_view content) override {
    files[path] = std::string(content);
    return {};
  }
};

// A hand-written entry without its structured values: what the cards write
// takes the engine's classes; an element written back keeps the class it had.
TEST(StructuredEdits, NewValuesTakeTheEnginesClassesAndOldOnesKeepTheirs) {
  struct Case {
    const char* section;
    const char* className;
    const char* key;
    Json value;
    std::vector<const char*> tags;
  };
  // The values carry no class names of their own. The tag has to be worked out from the section
  // and key: an object gets it after its key, a list gets it on each element.
  const Case cases[] = {
      {"Skills",
       "RPG::Skill",
       "damage",
       withDamageField(Json(), "formula", "a.atk"),
       {"damage: !ruby/object:RPG::UsableItem::Damage"}},
      {"Skills",
       "RPG::Skill",
       "effects",
       withItemAdded(CodeListKind::Effects, Json(), {21, 1, 1, 0}),
       {"- !ruby/object:RPG::UsableItem::Effect"}},
      {"Weapons",
       "RPG::Weapon",
       "features",
       withItemAdded(CodeListKind::Features, Json(), {11, 1, 1.5, 0}),
       {"- !ruby/object:RPG::BaseItem::Feature"}},
      {"Classes",
       "RPG::Class",
       "params",
       withParamCells(Json(), {{0, 1, 450}}),
       {"params: !ruby/object:Table"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Store store;
    const std::string file = std::string("YAML/") + c.section + ".yaml";
    // The entry sits at index 1 because index 0 of these files is null, and it lacks the key under
    // test, so the edit has to create it.
    store.files[file] = std::string("- null\n- !ruby/object:") + c.className + "\n  id: 1\n  name: A\n";
    model::ProjectDocuments docs(&store, model::emitOptionsForFile);
    ASSERT_TRUE(docs.open(file).ok());
    DatabaseEdits edits(file, c.section, rpg::Engine::VxAce);
    // edit() compares the wanted value with the document and yields an edit only if they differ.
    // It doesn't change the document itself; that happens in apply(). Hence the same call after
    // apply() must yield nothing, which also shows that the written value reads back as equal.
    auto edit = edits.edit(*docs.find(file), 1, Json{{c.key, c.value}}, 1000);
    ASSERT_TRUE(edit);
    ASSERT_TRUE(docs.apply(std::move(*edit)).ok());
    const std::string text = docs.find(file)->serialize();
    for (const char* tag : c.tags) EXPECT_NE(text.find(tag), std::string::npos) << text;
    // The same value again records nothing.
    EXPECT_FALSE(edits.edit(*docs.find(file), 1, Json{{c.key, c.value}}, 5000));
  }
  // Written back, an element keeps its own class.
  Store store;
  // Custom::Trait is not the class the editor would choose for a feature, so finding it afterwards
  // proves that the old tag was kept and not worked out again.
  store.files["YAML/Armors.yaml"] =
      "- null\n- !ruby/object:RPG::Armor\n  id: 1\n  features:\n  - !ruby/object:Custom::Trait\n"
      "    code: 11\n    data_id: 1\n    value: 0\n";
  model::ProjectDocuments docs(&store, model::emitOptionsForFile);
  ASSERT_TRUE(docs.open("YAML/Armors.yaml").ok());
  DatabaseEdits edits("YAML/Armors.yaml", "Armors", rpg::Engine::VxAce);
  // The list is taken from the document in plain form, as the cards receive it, and the element is
  // then changed through withItem.
  const Json old = yaml::toPlain(*docs.find("YAML/Armors.yaml"))[1]["features"];
  auto edit = edits.edit(*docs.find("YAML/Armors.yaml"), 1,
                         Json{{"features", withItem(CodeListKind::Features, old, 0, {11, 1, 2.0, 0})}}, 1000);
  ASSERT_TRUE(edit);
  ASSERT_TRUE(docs.apply(std::move(*edit)).ok());
  const std::string text = docs.find("YAML/Armors.yaml")->serialize();
  // Tag and fields are searched as one string, so the new value 2.0 must stand in the very element
  // that kept its class, with its keys in their old order.
  EXPECT_NE(text.find("- !ruby/object:Custom::Trait\n    code: 11\n    data_id: 1\n    value: 2.0"),
            std::string::npos)
      << text;
}

}  // namespace
