// The database view's Qt-free rules: which fields each engine's forms show,
// number parsing, the filter, Other Properties, troop members, animation
// timings, tileset sheets, and edits as steps of the project's one history.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/document_layout.h"
#include "model/project_documents.h"
#include "rpg/class_keys.h"
#include "ui/database/model/database_edits.h"
#include "ui/database/model/database_fields.h"
#include "yaml/plain.h"

namespace {

using namespace tavrel;
using namespace tavrel::ui::database;
using rpg::Engine;

// Linear search that returns a pointer into the caller's vector, or nullptr when the form has no
// such key. The pointer lives only as long as that vector: callers keep the list in a local, or
// use the result within the same expression that built the temporary list.
const FormField* fieldFor(const std::vector<FormField>& fields, std::string_view key) {
  for (const FormField& f : fields)
    if (f.key == key) return &f;
  return nullptr;
}

TEST(DatabaseFields, EachEngineShowsOnlyTheKeysItsClassHas) {
  struct Case {
    const char* section;
    Engine engine;
    const char* key;
    bool shown;
  };
  // Each row pairs a key with whether the form offers it, so a shared section name is checked from
  // both sides: recover_hp_rate must be present for XP and absent for VX, and hp_recovery_rate the
  // other way round.
  const Case cases[] = {
      // XP keeps recovery under its own names; VX under others; VX Ace in effects.
      {"Items", Engine::Xp, "recover_hp_rate", true},
      {"Items", Engine::Xp, "hp_recovery_rate", false},
      {"Items", Engine::Vx, "hp_recovery_rate", true},
      {"Items", Engine::Vx, "recover_hp_rate", false},
      {"Items", Engine::VxAce, "hp_recovery_rate", false},
      {"Items", Engine::VxAce, "recover_hp", false},
      {"Items", Engine::Xp, "recover_sp", true},
      {"Items", Engine::Vx, "mp_recovery", true},
      // A VX Ace weapon keeps its attack in params.
      {"Weapons", Engine::VxAce, "atk", false},
      {"Weapons", Engine::Vx, "atk", true},
      {"Weapons", Engine::Xp, "atk", true},
      {"Weapons", Engine::Xp, "hit", false},
      {"Weapons", Engine::VxAce, "price", true},
      {"Weapons", Engine::Xp, "str_plus", true},
      {"Actors", Engine::Xp, "final_level", true},
      {"Actors", Engine::Xp, "max_level", false},
      {"Actors", Engine::VxAce, "max_level", true},
      {"Actors", Engine::Vx, "max_level", false},
      {"Actors", Engine::Vx, "exp_basis", true},
      {"Actors", Engine::VxAce, "exp_basis", false},
      {"Actors", Engine::Xp, "weapon_fix", true},
      {"Actors", Engine::Vx, "weapon_fix", false},
      {"Actors", Engine::VxAce, "weapon_id", false},
      {"Skills", Engine::Xp, "sp_cost", true},
      {"Skills", Engine::Vx, "mp_cost", true},
      {"Skills", Engine::VxAce, "base_damage", false},
      {"Skills", Engine::Xp, "power", true},
      {"Skills", Engine::Xp, "str_f", true},
      {"States", Engine::Vx, "priority", true},
      {"States", Engine::VxAce, "priority", true},
      {"States", Engine::Xp, "priority", false},
      {"States", Engine::VxAce, "atk_rate", false},
      {"Enemies", Engine::Xp, "maxsp", true},
      {"Enemies", Engine::Vx, "maxmp", true},
      {"Enemies", Engine::VxAce, "maxhp", false},
      {"Enemies", Engine::VxAce, "exp", true},
      {"Classes", Engine::Xp, "skill_name", false},
      {"Classes", Engine::Vx, "skill_name", true},
      {"Tilesets", Engine::Xp, "fog_zoom", true},
      {"Tilesets", Engine::VxAce, "mode", true},
      {"Tilesets", Engine::Xp, "mode", false},
      {"Animations", Engine::Xp, "animation_name", true},
      {"Animations", Engine::Vx, "animation1_name", true},
      {"Animations", Engine::VxAce, "animation_name", false},
  };
  for (const Case& c : cases) {
    const auto fields = formFields(c.section, c.engine);
    // Presence is all that counts here, so the pointer is compared with nullptr and never
    // followed.
    EXPECT_EQ(fieldFor(fields, c.key) != nullptr, c.shown)
        << c.section << " " << rpg::engineName(c.engine) << " " << c.key;
  }
  // No form of any engine writes a key that engine's class lacks.
  for (const char* section : {"Actors", "Classes", "Skills", "Items", "Weapons", "Armors", "Enemies",
                              "States", "Animations", "Tilesets"})
    for (Engine engine : {Engine::Xp, Engine::Vx, Engine::VxAce})
      for (const FormField& f : formFields(section, engine))
        EXPECT_TRUE(rpg::classHasKey(engine, sectionClass(section, engine), f.key))
            << section << " " << f.key;
}

TEST(DatabaseFields, DefaultsAndLabelsFollowTheEngine) {
  // With no keys stored in the entry, integerValue has nothing to read, so each number expected
  // below is the field's own default.
  const Json none = Json::object();
  struct Case {
    const char* section;
    Engine engine;
    const char* key;
    int64_t shown;
  };
  const Case cases[] = {
      {"Weapons", Engine::VxAce, "price", 0},     {"Weapons", Engine::Vx, "hit", 95},
      {"States", Engine::Vx, "priority", 50},     {"Skills", Engine::Vx, "variance", 20},
      {"Skills", Engine::Xp, "hit", 100},         {"Enemies", Engine::Vx, "eva", 5},
      {"Actors", Engine::VxAce, "max_level", 99}, {"Actors", Engine::Xp, "exp_basis", 30},
      {"Animations", Engine::Vx, "position", 1},  {"Tilesets", Engine::Xp, "fog_zoom", 100},
  };
  for (const Case& c : cases) {
    // The list has to be a named local because f points into it for the rest of the loop body.
    const auto fields = formFields(c.section, c.engine);
    const FormField* f = fieldFor(fields, c.key);
    // A fatal assertion, since the next line dereferences f; a missing field would otherwise crash
    // the run instead of failing it.
    ASSERT_NE(f, nullptr) << c.section << " " << c.key;
    EXPECT_EQ(integerValue(*f, none), c.shown) << c.section << " " << c.key;
  }
  // The same key, a different label per engine.
  EXPECT_EQ(fieldFor(formFields("Items", Engine::Xp), "recover_sp_rate")->label, "database.f.spRecoveryRate");
  EXPECT_EQ(fieldFor(formFields("Items", Engine::Vx), "mp_recovery_rate")->label,
            "database.f.mpRecoveryRate");
  // A heading goes with the group it opens: XP's equipment locks have none in VX.
  const auto vx = formFields("Actors", Engine::Vx);
  EXPECT_EQ(fieldFor(vx, "weapon_id")->heading, "database.h.initialEquipment");
  EXPECT_EQ(fieldFor(formFields("Actors", Engine::Xp), "weapon_fix")->heading, "database.h.equipmentLocks");
  // VX has no weapon_fix field, so the heading XP attaches there must vanish with it and not slide
  // onto the next field that is shown.
  for (const FormField& f : vx) EXPECT_NE(f.heading, "database.h.equipmentLocks") << f.key;
}

TEST(DatabaseFields, ScopeSevenMeansAnotherTargetPerEngine) {
  // Gives the label for a scope value, or an empty string when the engine's list doesn't offer it.
  // The last two checks use that empty result to show that 11 is absent in XP and 4 in VX.
  auto labelOf = [](Engine engine, int64_t value) {
    for (const Choice& c : choices(ChoiceList::Scope, engine))
      if (c.value == value) return std::string(c.label);
    return std::string();
  };
  EXPECT_EQ(labelOf(Engine::Vx, 7), "database.scope.oneAlly");
  EXPECT_EQ(labelOf(Engine::VxAce, 7), "database.scope.oneAlly");
  EXPECT_EQ(labelOf(Engine::Xp, 7), "database.scope.user");
  EXPECT_EQ(labelOf(Engine::Xp, 11), "");
  EXPECT_EQ(labelOf(Engine::Vx, 4), "");
}

TEST(DatabaseFields, IntegerTextParsesInBaseTenOrFallsBack) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  };
  // Outer spaces and one leading sign are accepted, but the rest must be digits to the end:
  // "12abc" gives nothing, not 12, and "- 4" fails on the inner space. Both int64 limits parse;
  // one past the maximum, 9223372036854775808, gives nothing and is neither clamped nor wrapped.
  const Case cases[] = {
      {"42", 42},
      {"  -7 ", -7},
      {"+3", 3},
      {"0", 0},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
      {"- 4", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(integerOr("", 50), 50);
  // Overflow takes the same path as empty text: the caller gets its fallback of 50, not the
  // largest integer.
  EXPECT_EQ(integerOr("99999999999999999999999", 50), 50);
}

TEST(DatabaseFields, FilterMatchesNameOrDecimalId) {
  std::vector<Json> entries;
  for (auto [id, name] : std::vector<std::pair<int, const char*>>{{12, "Sword"},
                                                                  {112, "Axe"},
                                                                  {120, "Bow"},
                                                                  {3, "Elixir 12"},
                                                                  {21, "Spear"},
                                                                  {1, "POTION"},
                                                                  {212, ""}})
    entries.push_back(Json{{"id", id}, {"name", name}});
  std::vector<int64_t> ids;
  // filterEntries returns positions in the vector, not ids, so each one is mapped back through the
  // entry before comparing.
  for (size_t i : filterEntries(entries, "12")) ids.push_back(entries[i]["id"].get<int64_t>());
  // Results keep the order of the entries, which is why 3 comes after 120. Entry 3 matches through
  // its name "Elixir 12" and the nameless 212 through its id; 21 is out because its digits don't
  // contain "12" in that order.
  EXPECT_EQ(ids, (std::vector<int64_t>{12, 112, 120, 3, 212}));
  // Letter case is ignored: "poT" finds "POTION" and nothing else.
  ASSERT_EQ(filterEntries(entries, "poT").size(), 1u);
  EXPECT_EQ(filterEntries(entries, "").size(), entries.size());
  EXPECT_TRUE(filterEntries(entries, "zzz").empty());
  EXPECT_EQ(paddedId(7), "#007");
  // Three digits is a minimum width, not a limit, so a longer id is printed whole.
  EXPECT_EQ(paddedId(1234), "#1234");
}

TEST(DatabaseFields, OtherPropertiesAreUnknownScalarsInEntryOrder) {
  // The fixture mixes what must be dropped with what must stay. price and note are scalars but
  // already known keys; tags and extra are structured; flags is null. That leaves luck_bonus,
  // is_boss and motto.
  const Json entry = Json::parse(R"({"id": 1, "name": "Hero", "luck_bonus": 4, "price": 10, "is_boss": true,
      "tags": [1, 2], "extra": {"a": 1}, "motto": "Onward", "note": "n", "flags": null})");
  const auto props = otherProperties("Items", entry);
  ASSERT_EQ(props.size(), 3u);
  // Alphabetical order would put is_boss first, so this also depends on Json keeping keys in the
  // order they were parsed.
  EXPECT_EQ(props[0].key, "luck_bonus");
  EXPECT_EQ(props[0].label, "luck bonus");
  // No form describes these keys, so the kind follows the stored value: a number gives Integer, a
  // boolean Check and a string Text.
  EXPECT_EQ(props[0].kind, FieldKind::Integer);
  EXPECT_EQ(props[1].key, "is_boss");
  EXPECT_EQ(props[1].kind, FieldKind::Check);
  EXPECT_EQ(props[2].key, "motto");
  EXPECT_EQ(props[2].kind, FieldKind::Text);
  // Tileset passability is structured data no form offers.
  EXPECT_TRUE(isKnownKey("Tilesets", "passages"));
  EXPECT_FALSE(isKnownKey("Items", "passages"));
}

TEST(DatabaseFields, HeaderGraphicPerSectionAndEngine) {
  EXPECT_EQ(headerGraphic("Items", Engine::Xp, Json{{"icon_name", "001-Potion"}}).kind,
            HeaderGraphic::Kind::IconName);
  EXPECT_EQ(headerGraphic("Items", Engine::Vx, Json{{"icon_index", 3}}).kind, HeaderGraphic::Kind::IconIndex);
  EXPECT_EQ(headerGraphic("Actors", Engine::Xp, Json::object()).kind, HeaderGraphic::Kind::Character);
  // An index of 0 is a real value here and must not be taken for a missing icon.
  EXPECT_EQ(headerGraphic("Actors", Engine::VxAce, Json{{"icon_index", 0}}).kind,
            HeaderGraphic::Kind::IconIndex);
  auto enemy = headerGraphic("Enemies", Engine::Vx, Json::object());
  EXPECT_EQ(enemy.kind, HeaderGraphic::Kind::Battler);
  EXPECT_EQ(enemy.hueKey, "battler_hue");
  // nameKey is the entry key to read the graphic's name from, not the name itself, so it is filled
  // in even for an empty entry.
  EXPECT_EQ(headerGraphic("Animations", Engine::Xp, Json::object()).nameKey, "animation_name");
  EXPECT_EQ(headerGraphic("Animations", Engine::VxAce, Json::object()).nameKey, "animation1_name");
  EXPECT_EQ(headerGraphic("Troops", Engine::Vx, Json::object()).kind, HeaderGraphic::Kind::Symbol);
}

TEST(DatabaseFields, TroopMembersArePlacedByTheFormulaAndEditedAsOneList) {
  Json members = Json::array();
  // withMemberAdded hands back the new list, so the result has to be assigned; each new member's
  // place depends on how many came before it.
  for (int i = 0; i < 5; ++i) members = withMemberAdded(members);
  std::vector<int64_t> xs, ys;
  for (const Json& m : members) xs.push_back(m["x"]), ys.push_back(m["y"]);
  // x steps by 60 through four columns and then starts again, so the fifth member is back at 200.
  // The y values fit 150 plus (30 times the index, modulo 100): index 4 gives 120 modulo 100 = 20,
  // hence 170.
  EXPECT_EQ(xs, (std::vector<int64_t>{200, 260, 320, 380, 200}));
  EXPECT_EQ(ys, (std::vector<int64_t>{150, 180, 210, 240, 170}));
  EXPECT_EQ(members[0], Json::parse(R"({"enemy_id":1,"x":200,"y":150,"hidden":false,"immortal":false})"));
  EXPECT_EQ(newTroopMember(10)["y"], 150);  // y repeats every ten members
  members = withMemberField(members, 1, "enemy_id", 7);
  EXPECT_EQ(members[1]["enemy_id"], 7);
  members = withMemberRemoved(members, 0);
  ASSERT_EQ(members.size(), 4u);
  // Removing index 0 shifts the rest down, so the member edited at index 1 is now first and still
  // has its enemy.
  EXPECT_EQ(members[0]["enemy_id"], 7);
  // An index past the end leaves the list as it was.
  EXPECT_EQ(withMemberRemoved(members, 9).size(), 4u);
  // A null value counts as an empty list, so an entry without members can still gain its first
  // one.
  EXPECT_EQ(withMemberAdded(Json()).size(), 1u);
  const Json page = Json::parse(R"({"list": [{"c": 101}, {"code": 355}, {"c": 0}, {"x": 1}, 5]})");
  // The code may sit under either "c" or "code". Only 101 and 355 count: a zero code, an object
  // with neither key and a bare number are all skipped.
  EXPECT_EQ(pageCommandCount(page), 2u);
}

TEST(DatabaseFields, AnimationFramesAndTimings) {
  Json entry = Json::object();
  entry["frames"] = Json::array();
  for (int i = 0; i < 12; ++i) entry["frames"].push_back(Json::object());
  const auto fields = formFields("Animations", Engine::Vx);
  const FormField* total = fieldFor(fields, "frame_max");
  ASSERT_NE(total, nullptr);
  // frame_max isn't stored in this entry, so the value shown comes from the length of the frames
  // list, 12.
  EXPECT_EQ(integerValue(*total, entry), 12);
  EXPECT_EQ(fieldDefault(*total, entry), 12);
  EXPECT_EQ(animationFrameCount(entry), 12);
  // With neither frame_max nor frames, the form field shows 1 while animationFrameCount reports 0.
  // The two differ on purpose in this test, so one can't stand in for the other.
  EXPECT_EQ(integerValue(*total, Json::object()), 1);
  EXPECT_EQ(animationFrameCount(Json{{"frame_max", 4}}), 4);
  EXPECT_EQ(animationFrameCount(Json::object()), 0);
  entry["timings"] =
      Json::parse(R"([{"frame": 3, "se": {"name": "Slash"}}, {"se": {"name": ""}, "flash_scope": 1},
      {"flash_scope": 2, "flash_duration": 9}, {"flash_scope": 0}])");
  const auto lines = timingLines(entry);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].frame, 3);
  EXPECT_EQ(lines[0].kind, TimingLine::Kind::Se);
  EXPECT_EQ(lines[0].seName, "Slash");
  // The second timing has no frame key and shows 2, its place in the list counted from one.
  EXPECT_EQ(lines[1].frame, 2);
  // A sound effect with an empty name doesn't make a sound line, so flash_scope decides: 1 gives a
  // flash here, while the last timing's 0 leaves it plain.
  EXPECT_EQ(lines[1].kind, TimingLine::Kind::Flash);
  // This timing stores no duration, so 5 is the default; the next one stores 9 and keeps it.
  EXPECT_EQ(lines[1].flashDuration, 5);
  EXPECT_EQ(lines[2].flashDuration, 9);
  EXPECT_EQ(lines[3].kind, TimingLine::Kind::Plain);
}

TEST(DatabaseFields, TilesetSheetsAndSlots) {
  const auto names = sheetChoices(
      {"Graphics/Tilesets/Outside_B.png", "Dungeon_A2.png"},
      {"TileA1.png", "TileE.png", "Window.png", "tileb3.PNG", "TileF.png", "TileA12.png", "TileA.txt"},
      Json::array({"", "Missing_A2", "Outside_B"}));
  // Folders and extensions are stripped, duplicates and empty names dropped, and a name in use
  // stays on offer even without a file (Missing_A2). From the second list, Window, TileF and
  // TileA12 are filtered out, while tileb3 passes despite its case. Sorting is by character code,
  // so lowercase tileb3 comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"Dungeon_A2", "Missing_A2", "Outside_B", "TileA", "TileA1",
                                             "TileE", "tileb3"}));
  // No names yet: a nine-slot list with only B set.
  const Json set = withSlot(Json(), kVxAceSheetSlots, 5, "  Outside_B ");
  ASSERT_EQ(set.size(), 9u);
  // Index 5 is zero-based, and the spaces around the name given are trimmed before it is stored.
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(set[i], i == 5 ? "Outside_B" : "") << i;
  // XP: slot 3 of a two-element list pads to seven.
  const Json autotiles = withSlot(Json::array({"Water", "Grass"}), kXpAutotileSlots, 2, "Sand");
  EXPECT_EQ(autotiles, Json::array({"Water", "Grass", "Sand", "", "", "", ""}));
  EXPECT_EQ(tilesetMode(Json::object()), 1);
  EXPECT_EQ(tilesetMode(Json{{"mode", "x"}}), 1);
  // A stored 0 must come back as 0; only a missing or non-numeric mode falls back to 1.
  EXPECT_EQ(tilesetMode(Json{{"mode", 0}}), 0);
}

// --- Edits through the project's history --------------------------------------

class MemoryStore : public model::FileStore {
 public:
  // Public so that a test can plant a file's text before opening it and later look at exactly what
  // a save wrote.
  std::map<std::string, std::string> files;
  Result<std::string> read(const std::string& path) override {
    auto it = files.find(path);
    // Looks up with find, not operator[], so reading a missing path reports failure and doesn't
    // create an empty file as a side effect.
    if (it == files.end()) return fail("no " + path);
    return it->second;
  }
  Status write(const std::string& path, std::string_view content) override {
    files[path] = std::string(content);
    return {};
  }
};

constexpr const char* kFile = "YAML/Items.yaml";
// The leading null fills position 0, so each id equals its list index. The trailing YAML comment
// on Ether is not part of the name, and it must survive a save.
constexpr const char* kItems =
    "- null\n"
    "- !ruby/object:RPG::Item\n"
    "  id: 1\n"
    "  name: Potion\n"
    "  price: 50\n"
    "- !ruby/object:RPG::Item\n"
    "  id: 2\n"
    "  name: Ether   # restores MP\n"
    "  price: 120\n";

class DatabaseHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text has to be in the store before open, which fails for a path the store doesn't hold.
    store.files[kFile] = kItems;
    ASSERT_TRUE(docs.open(kFile).ok());
  }
  // One form change at `ms`; false when it recorded nothing.
  bool change(int64_t id, const Json& fields, int64_t ms) {
    // Building an edit and applying it are separate steps: edit only works out the change, if
    // there is one, and apply carries it out and enters it in the history.
    auto edit = edits.edit(*docs.find(kFile), id, fields, ms);
    if (!edit) return false;
    EXPECT_TRUE(docs.apply(std::move(*edit)).ok());
    return true;
  }
  // Reads a fresh plain copy of the document on each call, so a result taken earlier doesn't
  // follow later edits or undos. The null slot is skipped, and an unknown id gives a null Json.
  Json entry(int64_t id) {
    for (const Json& e : yaml::toPlain(*docs.find(kFile)))
      if (e.is_object() && e["id"] == id) return e;
    return {};
  }
  // Declared before docs, which holds a pointer to it: members are built in this order and
  // destroyed in reverse, so the store outlives its user.
  MemoryStore store;
  model::ProjectDocuments docs{&store, model::emitOptionsForFile};
  // Remembers the last change between calls, so successive edits can merge only when they go
  // through the same object.
  DatabaseEdits edits{kFile, "Items", Engine::Vx};
};

TEST_F(DatabaseHistory, ATypedNameIsOneStepThatRestoresTheOldName) {
  int64_t ms = 1000;
  // The changes come 500 ms apart and span 2000 ms in total, more than the 800 ms window. They
  // still form one step because the gap is measured from the previous change, not from the first.
  for (const char* typed : {"H", "Hi", "Hi-", "Hi-P", "Hi-Potion"})
    ASSERT_TRUE(change(1, {{"name", typed}}, ms += 500));
  EXPECT_EQ(entry(1)["name"], "Hi-Potion");
  EXPECT_EQ(docs.undoCount(), 1u);
  ASSERT_TRUE(docs.undo().ok());
  // The merged step keeps the value from before the burst, so undo skips the half-typed names.
  EXPECT_EQ(entry(1)["name"], "Potion");
  EXPECT_FALSE(docs.canUndo());
}

TEST_F(DatabaseHistory, BurstsMergeOnlyForOneEntryAndKeySetWithinTheWindow) {
  struct Case {
    const char* what;
    int64_t id2;
    const char* key2;
    int64_t gapMs;
    size_t steps;
  };
  // The window excludes its end: 799 ms still merges, 800 ms starts a new step. The last two rows
  // are well inside it, so only the differing entry or key can keep them apart.
  const Case cases[] = {
      {"same field, quick", 1, "name", 799, 1},
      {"same field, slow", 1, "name", 800, 2},
      {"other entry", 2, "name", 10, 2},
      {"other key", 1, "price", 10, 2},
  };
  for (const Case& c : cases) {
    // Each row gets its own edits, store and documents, so neither an open burst nor an undo count
    // carries over from the row before.
    DatabaseEdits fresh{kFile, "Items", Engine::Vx};
    MemoryStore s;
    s.files[kFile] = kItems;
    model::ProjectDocuments d{&s, model::emitOptionsForFile};
    ASSERT_TRUE(d.open(kFile).ok());
    auto a = fresh.edit(*d.find(kFile), 1, {{"name", "A"}}, 5000);
    ASSERT_TRUE(a && d.apply(std::move(*a)).ok());
    Json second = Json::object();
    // The value has to suit the key and differ from the stored one; an equal value would give no
    // edit and fail the assertion below.
    second[c.key2] = std::string(c.key2) == "price" ? Json(77) : Json("AB");
    auto b = fresh.edit(*d.find(kFile), c.id2, second, 5000 + c.gapMs);
    ASSERT_TRUE(b && d.apply(std::move(*b)).ok());
    EXPECT_EQ(d.undoCount(), c.steps) << c.what;
  }
}

TEST_F(DatabaseHistory, TwoKeysAreTwoStepsAndANewChangeClearsRedo) {
  ASSERT_TRUE(change(1, {{"price", 75}}, 1000));
  // Only 100 ms after the price change, but a different key, so it becomes a step of its own and
  // undo takes back the name alone.
  ASSERT_TRUE(change(1, {{"name", "Big Potion"}}, 1100));
  EXPECT_EQ(docs.undoCount(), 2u);
  ASSERT_TRUE(docs.undo().ok());
  EXPECT_EQ(entry(1)["name"], "Potion");
  EXPECT_EQ(entry(1)["price"], 75);
  EXPECT_TRUE(docs.canRedo());
  // Closes the current burst, so the next change can't merge into a step recorded before the undo.
  edits.endBurst();
  ASSERT_TRUE(change(1, {{"price", 80}}, 1200));
  EXPECT_FALSE(docs.canRedo());
  // One step was left after the undo and the new price adds the second; the undone name change is
  // gone for good.
  EXPECT_EQ(docs.undoCount(), 2u);
}

TEST_F(DatabaseHistory, AnEqualValueRecordsNothing) {
  EXPECT_FALSE(change(1, {{"price", 50}}, 1000));
  // Equality is judged over all the keys passed in: nothing is recorded while every one matches,
  // but one differing value, as in the last check, is enough.
  EXPECT_FALSE(change(2, {{"name", "Ether"}, {"price", 120}}, 1000));
  EXPECT_FALSE(docs.canUndo());
  EXPECT_FALSE(docs.modified(kFile));
  EXPECT_FALSE(change(99, {{"price", 1}}, 1000));  // no such entry
  EXPECT_TRUE(change(2, {{"name", "Ether"}, {"price", 121}}, 1000));
}

TEST_F(DatabaseHistory, UndoOfANewKeyRemovesItAgain) {
  ASSERT_TRUE(change(1, {{"consumable", false}}, 1000));
  EXPECT_EQ(entry(1)["consumable"], false);
  ASSERT_TRUE(docs.undo().ok());
  // The key must be absent, not merely null, since undoing an addition has to restore the entry's
  // original shape.
  EXPECT_FALSE(entry(1).contains("consumable"));
  // Edits and undos work on the open document; the store's text changes only through a save.
  EXPECT_EQ(store.files[kFile], kItems);
  ASSERT_TRUE(docs.save(kFile).ok() || !docs.modified(kFile));
  EXPECT_EQ(docs.find(kFile)->serialize().find("consumable"), std::string::npos);
}

TEST_F(DatabaseHistory, OnlyTheLastSixtyChangesCanBeUndone) {
  // Entries 1 and 2 alternate, a full second apart, so no two changes merge and 61 separate steps
  // are made, one more than the history holds.
  for (int i = 0; i < 61; ++i) ASSERT_TRUE(change(1 + i % 2, {{"price", 1000 + i}}, 1000 + i * 1000));
  size_t undone = 0;
  while (docs.canUndo()) {
    ASSERT_TRUE(docs.undo().ok());
    ++undone;
  }
  EXPECT_EQ(undone, DatabaseEdits::kHistoryLimit);
  // The first change stays: it is no longer in the history.
  EXPECT_EQ(entry(1)["price"], 1000);
  EXPECT_EQ(entry(2)["price"], 120);
}

TEST_F(DatabaseHistory, ASavedSectionChangesOnlyTheEditedEntrysLines) {
  ASSERT_TRUE(change(2, {{"price", 99}}, 1000));
  ASSERT_TRUE(docs.save(kFile).ok());
  const std::string saved = store.files[kFile];
  std::string expected = kItems;
  // The 10 is the length of "price: 120", text found only in entry 2. Comparing the whole file
  // then proves that tags, the null slot, spacing and the comment on Ether come through unchanged.
  expected.replace(expected.find("price: 120"), 10, "price: 99");
  EXPECT_EQ(saved, expected);
}

TEST_F(DatabaseHistory, NewTroopMembersTakeTheEngineClass) {
  const char* troopsFile = "YAML/Troops.yaml";
  store.files[troopsFile] =
      "- null\n"
      "- !ruby/object:RPG::Troop\n"
      "  id: 1\n"
      "  name: Slimes\n"
      "  members: []\n"
      "  pages: []\n";
  ASSERT_TRUE(docs.open(troopsFile).ok());
  // An edits object is tied to one file and section, so the fixture's, made for Items, can't serve
  // here.
  DatabaseEdits troops{troopsFile, "Troops", Engine::Vx};
  // The member added is plain JSON with no class of its own, so the edit has to supply the Ruby
  // tag checked below.
  auto edit = troops.edit(*docs.find(troopsFile), 1, {{"members", withMemberAdded(Json::array())}}, 1000);
  ASSERT_TRUE(edit);
  ASSERT_TRUE(docs.apply(std::move(*edit)).ok());
  const std::string text = docs.find(troopsFile)->serialize();
  EXPECT_NE(text.find("!ruby/object:RPG::Troop::Member"), std::string::npos) << text;

  // A member written back keeps the class it had, whatever it is; one added
  // beside it takes its siblings' class.
  store.files["YAML/T2.yaml"] =
      "- !ruby/object:RPG::Troop\n"
      "  id: 3\n"
      "  members:\n"
      "  - !ruby/object:Custom::Member\n"
      "    enemy_id: 2\n"
      "    x: 10\n";
  ASSERT_TRUE(docs.open("YAML/T2.yaml").ok());
  DatabaseEdits t2{"YAML/T2.yaml", "Troops", Engine::VxAce};
  // The existing member comes back as plain JSON without its class, as a form would return it, and
  // with x moved from 10 to 11.
  Json members = Json::array({Json{{"enemy_id", 2}, {"x", 11}}});
  members = withMemberAdded(members);
  // This file has no leading null, so id 3 sits at index 0: the entry must be found by its id, not
  // its position.
  auto e2 = t2.edit(*docs.find("YAML/T2.yaml"), 3, {{"members", members}}, 1000);
  ASSERT_TRUE(e2);
  ASSERT_TRUE(docs.apply(std::move(*e2)).ok());
  const std::string t2text = docs.find("YAML/T2.yaml")->serialize();
  size_t first = t2text.find("!ruby/object:Custom::Member");
  ASSERT_NE(first, std::string::npos) << t2text;
  // Searching again from just past the first match proves a second tag exists: one for the member
  // kept, one for the member added.
  EXPECT_NE(t2text.find("!ruby/object:Custom::Member", first + 1), std::string::npos) << t2text;
  EXPECT_NE(t2text.find("x: 11"), std::string::npos);
}

}  // namespace
