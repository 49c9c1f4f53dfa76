// Edits of the records and lists inside System.yaml (window tone, type lists,
// sound slots, vehicles, party, battle test members) and of common events as
// whole entries, on small hand-written files: each engine gets only what it
// reads, forms and classes stay as found, new records take the engine's class.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "model/common_events.h"
#include "model/document_layout.h"
#include "model/project_documents.h"
#include "model/system_names.h"
#include "model/system_records.h"
#include "model/system_settings.h"

namespace {
using namespace tavrel;
using namespace tavrel::model;
using nlohmann::ordered_json;
using rpg::Engine;

// Serves both as the key in the in-memory store and as the path given to the edit functions. The
// two must agree, or the edit would name a document that was not opened.
constexpr const char* kFile = "YAML/System.yaml";

class Files : public FileStore {
 public:
  std::map<std::string, std::string> files;
  Result<std::string> read(const std::string& path) override {
    auto it = files.find(path);
    // An unknown path is an error, so a mistyped name in a test shows up at open and not as an
    // empty document.
    if (it == files.end()) return fail("Failed to read " + path);
    return it->second;
  }
  Status write(const std::string& path, std::string_view content) override {
    files[path] = std::string(content);
    return {};
  }
};

// Declared in order of dependence: docs reads through a pointer to files, and doc belongs to docs.
// Members are destroyed in reverse order, so the pointers stay valid to the end.
struct Opened {
  Files files;
  std::unique_ptr<ProjectDocuments> docs;
  const yaml::YamlDocument* doc = nullptr;
  const yaml::YamlNode* root() const { return doc->root(); }
  // Applies an edit that must exist.
  void apply(Result<std::optional<Edit>> edit) {
    // ASSERT leaves only this helper, not the test that called it. After a failed edit the failure
    // is recorded and the test runs on with the document as it was.
    ASSERT_TRUE(edit.ok()) << edit.error();
    // An empty optional means the file already holds the value. Tests that expect this check the
    // Result themselves and do not come through here.
    ASSERT_TRUE(edit->has_value());
    ASSERT_TRUE(docs->apply(std::move(**edit)).ok());
  }
  // Overload for the edit functions whose result has no "nothing to change" case. The argument's
  // type picks the overload, so tests call both kinds alike.
  void apply(Result<Edit> edit) {
    ASSERT_TRUE(edit.ok()) << edit.error();
    ASSERT_TRUE(docs->apply(std::move(*edit)).ok());
  }
};

// Text comes first and the path has a default because nearly all tests here open System.yaml; the
// common event test passes its own path. The Opened stays on the heap since docs keeps the address
// of its files member.
std::unique_ptr<Opened> open(const std::string& text, const std::string& file = kFile) {
  auto o = std::make_unique<Opened>();
  o->files.files[file] = text;
  o->docs = std::make_unique<ProjectDocuments>(&o->files, emitOptionsForFile);
  auto d = o->docs->open(file);
  EXPECT_TRUE(d.ok()) << (d ? "" : d.error());
  o->doc = d ? *d : nullptr;
  return o;
}

TEST(WindowTone, KeepsTheFormTheFileHasAndMakesTheEnginesToneWhenMissing) {
  // A list stays a list (short ones padded to four), a mapping keeps its tag
  // and floats, a missing tone becomes the engine's Tone.
  auto list = open("--- !ruby/object:RPG::System\nwindow_tone: [10, 20]\n");
  // Channels are numbered 0 red, 1 green, 2 blue and 3 gray. Setting channel 3 of [10, 20] to 40
  // needs a fourth item, so the unset blue is filled with 0 and the list becomes [10, 20, 0, 40].
  list->apply(windowToneEdit(*list->doc, kFile, 3, 40, Engine::VxAce));
  const yaml::YamlNode* tone = list->root()->get("window_tone");
  ASSERT_TRUE(tone->isSequence());
  ASSERT_EQ(tone->size(), 4u);
  EXPECT_EQ(tone->item(0)->asInt(), 10);
  EXPECT_EQ(tone->item(2)->asInt(), 0);
  EXPECT_EQ(tone->item(3)->asInt(), 40);
  EXPECT_EQ(windowTone(*list->doc).gray, 40);

  auto mapping = open(
      "--- !ruby/object:RPG::System\nwindow_tone: !ruby/object:Tone\n  red: -34.0\n  green: 0.0\n  blue: "
      "68.0\n  gray: 0.0\n");
  // The value arrives as the integer 12 but must be stored as the float 12.0, since the other
  // channels of the record are floats. The check on the scalar type below would catch an integer
  // that merely compares equal.
  mapping->apply(windowToneEdit(*mapping->doc, kFile, 1, 12, Engine::VxAce));
  tone = mapping->root()->get("window_tone");
  EXPECT_EQ(tone->tag(), "!ruby/object:Tone");
  EXPECT_EQ(tone->get("green")->scalarType(), yaml::YamlScalarType::Float);
  EXPECT_EQ(tone->get("green")->asDouble(), 12.0);
  EXPECT_EQ(tone->get("red")->asDouble(), -34.0);
  // The integer -34 equals the stored float -34.0, so no edit is made. Comparing by text or by
  // type would report a change where there is none.
  auto same = windowToneEdit(*mapping->doc, kFile, 0, -34, Engine::VxAce);
  ASSERT_TRUE(same.ok());
  EXPECT_FALSE(same->has_value());

  auto missing = open("--- !ruby/object:RPG::System\nstart_x: 1\n");
  // With no tone in the file the whole record is built: blue takes the 5 and the other channels
  // start at 0.0.
  missing->apply(windowToneEdit(*missing->doc, kFile, 2, 5, Engine::VxAce));
  tone = missing->root()->get("window_tone");
  EXPECT_EQ(tone->tag(), "!ruby/object:Tone");
  EXPECT_EQ(tone->get("blue")->asDouble(), 5.0);
  EXPECT_EQ(tone->get("gray")->asDouble(), 0.0);

  // Only VX Ace has a window tone; channels keep their ranges.
  for (auto [engine, channel, value] : {std::tuple{Engine::Vx, 0, 1}, std::tuple{Engine::Xp, 0, 1},
                                        std::tuple{Engine::VxAce, 3, -1}, std::tuple{Engine::VxAce, 0, 256},
                                        std::tuple{Engine::VxAce, 0, -256}, std::tuple{Engine::VxAce, 4, 0}})
    EXPECT_FALSE(windowToneEdit(*missing->doc, kFile, channel, value, engine).ok())
        << channel << " " << value;
}

TEST(WindowTone, SwatchShiftsTheWindowBlueAndGreysIt) {
  // The untinted window colour is 30, 38, 56. A tone first adds its channels, so -100 and 300 give
  // -70 and 338, clamped to 0 and 255. Gray then pulls each channel toward the luminance, 0.299 *
  // 30 + 0.587 * 38 + 0.114 * 56 = 37.66. At 128 of 255 that is about half way: 30 becomes 33.8,
  // 38 becomes 37.8 and 56 becomes 46.8, rounded to 34, 38 and 47.
  struct Case {
    WindowTone tone;
    Rgb rgb;
  } cases[] = {
      {{0, 0, 0, 0}, {30, 38, 56}},
      {{-100, 300, 0, 0}, {0, 255, 56}},  // clamped
      {{0, 0, 0, 255}, {38, 38, 38}},     // fully grey: the luminance 37.66
      {{0, 0, 0, 128}, {34, 38, 47}},
  };
  for (const Case& c : cases) EXPECT_EQ(toneSwatch(c.tone), c.rgb) << c.tone.red << " " << c.tone.gray;
}

TEST(TypeLists, CountsPadAndCutRenamesKeepThePlaceholder) {
  auto o = open(
      "--- !ruby/object:RPG::System\nelements: ['', a, b, c, d, e, f, g, h, i, j]\nskill_types: ['', "
      "Magic]\n");
  // The list has eleven items, but the empty one at index 0 is a placeholder and not a type, so
  // ten names come back. Names are therefore one index lower than in the file: item 10, "j", is
  // names[9].
  EXPECT_EQ(typeNames(*o->doc, "elements").size(), 10u);
  // Growing from 10 to 12 adds two blank names at the end and moves none of the old ones.
  o->apply(typeCountEdit(*o->doc, kFile, "elements", 12, Engine::VxAce));
  auto names = typeNames(*o->doc, "elements");
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names[9], "j");
  EXPECT_EQ(names[10], "");
  EXPECT_EQ(names[11], "");
  // Types 4 to 10, d to j, are named, which makes seven. The blanks added as 11 and 12 do not
  // count, as a cut would lose nothing there.
  EXPECT_EQ(namedTypesBeyond(*o->doc, "elements", 3), 7);
  o->apply(typeCountEdit(*o->doc, kFile, "elements", 3, Engine::VxAce));
  const yaml::YamlNode* list = o->root()->get("elements");
  // Three types plus the placeholder. The cut is taken from the end, so the last one left is "c",
  // at its old index.
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ(list->item(0)->text(), "");
  EXPECT_EQ(list->item(3)->text(), "c");
  auto same = typeCountEdit(*o->doc, kFile, "elements", 3, Engine::VxAce);
  ASSERT_TRUE(same.ok());
  EXPECT_FALSE(same->has_value());
  // Here the index is the one in the file, not the one in typeNames: 1 is the first real type,
  // "Magic", and 0 would be the placeholder.
  o->apply(typeNameEdit(*o->doc, kFile, "skill_types", 1, "Special", Engine::VxAce));
  EXPECT_EQ(o->root()->get("skill_types")->item(1)->text(), "Special");
  // Past the end, the placeholder, another engine's list, out of range counts.
  EXPECT_FALSE(typeNameEdit(*o->doc, kFile, "skill_types", 2, "x", Engine::VxAce).ok());
  EXPECT_FALSE(typeNameEdit(*o->doc, kFile, "skill_types", 0, "x", Engine::VxAce).ok());
  EXPECT_FALSE(typeCountEdit(*o->doc, kFile, "skill_types", 2, Engine::Vx).ok());
  EXPECT_FALSE(typeCountEdit(*o->doc, kFile, "elements", 0, Engine::Vx).ok());
  EXPECT_FALSE(typeCountEdit(*o->doc, kFile, "elements", kMaxTypes + 1, Engine::Vx).ok());

  // XP's editor may leave the list empty: it gains the placeholder first.
  auto xp = open("--- !ruby/object:RPG::System\nelements: []\n");
  // Two types were asked for and three items result, because the empty list had no item 0. Without
  // it the first type would sit at index 0 and every id would be off by one.
  xp->apply(typeCountEdit(*xp->doc, kFile, "elements", 2, Engine::Xp));
  EXPECT_EQ(xp->root()->get("elements")->size(), 3u);
}

TEST(SoundSlots, EachEnginesSlotsKeepTheirClass) {
  // These counts are also the upper bounds for the slot numbers below: a slot is valid from 0 up
  // to the count less one.
  EXPECT_EQ(soundSlotLabels(Engine::Xp).size(), 12u);
  EXPECT_EQ(soundSlotLabels(Engine::Vx).size(), 20u);
  EXPECT_EQ(soundSlotLabels(Engine::VxAce).size(), 24u);
  // A short list is padded with empty sounds of the engine's class.
  auto o = open(
      "--- !ruby/object:RPG::System\nsounds:\n- !ruby/object:RPG::SE\n  name: Cursor\n  volume: 80\n  pitch: "
      "100\n");
  // Only the name is given, so the volume of 80 stays as the file had it.
  o->apply(soundEdit(*o->doc, kFile, 0, ordered_json{{"name", "Cursor2"}}, Engine::Vx));
  // The list has one sound and slot 3 is set, so slots 1 and 2 have to be made as well. They get
  // an empty name and the class RPG::SE, so the list never holds a null between two sounds.
  o->apply(soundEdit(*o->doc, kFile, 3, ordered_json{{"name", "Buzzer1"}, {"volume", 70}}, Engine::Vx));
  const yaml::YamlNode* sounds = o->root()->get("sounds");
  ASSERT_EQ(sounds->size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sounds->item(i)->tag(), "!ruby/object:RPG::SE") << i;
  EXPECT_EQ(sounds->item(0)->get("name")->text(), "Cursor2");
  EXPECT_EQ(sounds->item(0)->get("volume")->asInt(), 80);
  EXPECT_EQ(sounds->item(2)->get("name")->text(), "");
  EXPECT_EQ(sounds->item(3)->get("volume")->asInt(), 70);
  // VX has 20 slots, 0 to 19, so 20 is the first one out of range. The next line shows the same
  // number accepted for VX Ace, which has 24; it only builds the edit, and the document stays as
  // it is.
  EXPECT_FALSE(soundEdit(*o->doc, kFile, 20, ordered_json{{"name", "x"}}, Engine::Vx).ok());
  EXPECT_TRUE(soundEdit(*o->doc, kFile, 20, ordered_json{{"name", "x"}}, Engine::VxAce).ok());

  // XP's slots are keys of their own: slot 5 is the shop sound.
  auto xp = open(
      "--- !ruby/object:RPG::System\nshop_se: !ruby/object:RPG::AudioFile\n  name: ''\n  volume: 100\n  "
      "pitch: 100\n");
  xp->apply(soundEdit(*xp->doc, kFile, 5, ordered_json{{"name", "Shop"}}, Engine::Xp));
  EXPECT_EQ(xp->root()->get("shop_se")->get("name")->text(), "Shop");
  EXPECT_EQ(xp->root()->get("shop_se")->tag(), "!ruby/object:RPG::AudioFile");
  // Writing an XP slot must not create the list that the other engines use, as XP keeps each sound
  // under its own key.
  EXPECT_EQ(xp->root()->get("sounds"), nullptr);
  // Compares addresses: soundNode returns the node inside the document and not a copy of it.
  EXPECT_EQ(soundNode(*xp->doc, 5, Engine::Xp), xp->root()->get("shop_se"));
  // Slot 0 has no key in this file, so cursor_se is created. It takes RPG::AudioFile, the class XP
  // uses where VX and VX Ace have RPG::SE.
  xp->apply(soundEdit(*xp->doc, kFile, 0, ordered_json{{"name", "Cursor"}}, Engine::Xp));
  EXPECT_EQ(xp->root()->get("cursor_se")->tag(), "!ruby/object:RPG::AudioFile");
  EXPECT_FALSE(soundEdit(*xp->doc, kFile, 12, ordered_json{{"name", "x"}}, Engine::Xp).ok());
}

TEST(BareAudioNames, StayBareWhenAnotherFileIsChosen) {
  // Three places hold a plain string where a record is usual: a field of the root, a field of a
  // vehicle and the items of the sound list. Each goes through a different edit function, and all
  // three must leave the string a string.
  auto o = open(
      "--- !ruby/object:RPG::System\ntitle_bgm: Theme1\nboat: !ruby/object:RPG::System::Vehicle\n  bgm: "
      "Ship\n"
      "sounds:\n- Cursor\n- Decision\n");
  // A volume comes along with the name, yet the field stays a plain string with only the new name.
  // A sound slot behaves differently, as the later edit of slot 1 shows.
  o->apply(systemFieldEdit(*o->doc, kFile, "title_bgm", ordered_json{{"name", "Theme2"}, {"volume", 90}},
                           Engine::VxAce));
  o->apply(vehicleEdit(*o->doc, kFile, "boat", "bgm", ordered_json{{"name", "Boat"}}, Engine::VxAce));
  o->apply(soundEdit(*o->doc, kFile, 0, ordered_json{{"name", "Cursor2"}}, Engine::VxAce));
  EXPECT_EQ(o->root()->get("title_bgm")->text(), "Theme2");
  EXPECT_TRUE(o->root()->get("title_bgm")->isScalar());
  EXPECT_EQ(o->root()->get("boat")->get("bgm")->text(), "Boat");
  EXPECT_EQ(o->root()->get("sounds")->item(0)->text(), "Cursor2");
  // A sound slot given a volume becomes the engine's record.
  o->apply(soundEdit(*o->doc, kFile, 1, ordered_json{{"name", "Decision2"}, {"volume", 60}}, Engine::VxAce));
  // Looked up again after the edit, since the plain string that stood in this slot was replaced by
  // a record.
  const yaml::YamlNode* slot = o->root()->get("sounds")->item(1);
  EXPECT_EQ(slot->tag(), "!ruby/object:RPG::SE");
  EXPECT_EQ(slot->get("volume")->asInt(), 60);
  // The comparison has to read the bare string as a name: {"name": "Theme2"} against the scalar
  // Theme2 is no change.
  auto same = systemFieldEdit(*o->doc, kFile, "title_bgm", ordered_json{{"name", "Theme2"}}, Engine::VxAce);
  ASSERT_TRUE(same.ok());
  EXPECT_FALSE(same->has_value());
}

TEST(Vehicles, AMissingOneIsMadeWholeAndAnExistingOneKeepsItsClasses) {
  auto o = open(
      "--- !ruby/object:RPG::System\nboat: !ruby/object:RPG::System::Vehicle\n  character_name: Vehicle\n  "
      "character_index: 0\n  bgm: !ruby/object:RPG::BGM\n    name: Ship\n    volume: 100\n    pitch: 100\n  "
      "start_map_id: 0\n  start_x: 0\n  start_y: 0\n");
  // Changes one number of a record that is already there; the check on the tag below shows that
  // the record was not rebuilt under another class.
  o->apply(vehicleEdit(*o->doc, kFile, "boat", "start_x", 7, Engine::VxAce));
  // Goes one level deeper: the bgm inside the vehicle keeps its own class while its name changes.
  o->apply(vehicleEdit(*o->doc, kFile, "boat", "bgm", ordered_json{{"name", "Boat"}}, Engine::VxAce));
  const yaml::YamlNode* boat = o->root()->get("boat");
  EXPECT_EQ(boat->tag(), "!ruby/object:RPG::System::Vehicle");
  EXPECT_EQ(boat->get("start_x")->asInt(), 7);
  EXPECT_EQ(boat->get("bgm")->tag(), "!ruby/object:RPG::BGM");
  EXPECT_EQ(boat->get("bgm")->get("name")->text(), "Boat");
  // The file has no airship, so one edit makes the whole record with the given name and defaults
  // for the rest. A record with only character_name would lack keys that the engine expects to
  // find.
  o->apply(vehicleEdit(*o->doc, kFile, "airship", "character_name", std::string("Ship"), Engine::Vx));
  const yaml::YamlNode* airship = o->root()->get("airship");
  EXPECT_EQ(airship->tag(), "!ruby/object:RPG::System::Vehicle");
  EXPECT_EQ(airship->get("character_name")->text(), "Ship");
  EXPECT_EQ(airship->get("bgm")->tag(), "!ruby/object:RPG::BGM");
  // The numeric fields that were not given start at 0 and are present, not left out: a null
  // pointer from get would crash the test here.
  for (const char* key : {"character_index", "start_map_id", "start_x", "start_y"})
    EXPECT_EQ(airship->get(key)->asInt(), 0) << key;
  // Five refusals with one cause each: XP has no vehicles, "car" is not a vehicle, "speed" is not
  // a field, a coordinate cannot be negative, and text is not taken for a number even when it
  // reads as one.
  EXPECT_FALSE(vehicleEdit(*o->doc, kFile, "boat", "start_x", 1, Engine::Xp).ok());
  EXPECT_FALSE(vehicleEdit(*o->doc, kFile, "car", "start_x", 1, Engine::Vx).ok());
  EXPECT_FALSE(vehicleEdit(*o->doc, kFile, "boat", "speed", 1, Engine::Vx).ok());
  EXPECT_FALSE(vehicleEdit(*o->doc, kFile, "boat", "start_x", -1, Engine::Vx).ok());
  EXPECT_FALSE(vehicleEdit(*o->doc, kFile, "boat", "start_x", std::string("1"), Engine::Vx).ok());
}

TEST(TestBattlers, NewMembersTakeTheEnginesShapeAndEditsKeepTheirRanges) {
  auto xp = open("--- !ruby/object:RPG::System\ntest_battlers: []\n");
  xp->apply(testBattlerAddEdit(*xp->doc, kFile, Engine::Xp));
  // Read only until the next edit; later checks go through testBattlerValue, which looks the
  // member up again by index.
  const yaml::YamlNode* b = xp->root()->get("test_battlers")->item(0);
  EXPECT_EQ(b->tag(), "!ruby/object:RPG::System::TestBattler");
  for (const char* key : {"weapon_id", "armor1_id", "armor4_id"}) EXPECT_EQ(b->get(key)->asInt(), 0) << key;
  // XP keeps each piece of equipment under its own key, so a list here would mean that another
  // engine's shape was used.
  EXPECT_EQ(b->get("equips"), nullptr);
  // The argument after the key is a slot within it. It matters for equips, which is a list; for
  // single keys such as armor3_id it is 0.
  xp->apply(testBattlerEdit(*xp->doc, kFile, 0, "armor3_id", 0, 14, Engine::Xp));
  EXPECT_EQ(testBattlerValue(*xp->doc, 0, "armor3_id", 0), 14);
  EXPECT_FALSE(testBattlerEdit(*xp->doc, kFile, 0, "equips", 0, 1, Engine::Xp).ok());
  // One member is already there, so three more reach the limit and the next add must fail.
  for (int i = 1; i < 4; ++i) xp->apply(testBattlerAddEdit(*xp->doc, kFile, Engine::Xp));
  EXPECT_FALSE(testBattlerAddEdit(*xp->doc, kFile, Engine::Xp).ok());  // four at most
  // Removing index 0 moves the others down. The first member was the one given armor3_id 14, so
  // reading 0 at index 0 afterwards shows that the right one went and not the last.
  xp->apply(testBattlerRemoveEdit(*xp->doc, kFile, 0));
  EXPECT_EQ(testBattlerCount(*xp->doc), 3u);
  EXPECT_EQ(testBattlerValue(*xp->doc, 0, "armor3_id", 0), 0);

  // VX Ace keeps equipment in one list; a short one is made whole.
  auto ace = open("--- !ruby/object:RPG::System\nstart_x: 1\n");
  // This file has no test_battlers key at all, so the add must create the list as well as its
  // first member.
  ace->apply(testBattlerAddEdit(*ace->doc, kFile, Engine::VxAce));
  EXPECT_EQ(ace->root()->get("test_battlers")->item(0)->get("equips")->size(), 5u);
  ace->apply(testBattlerEdit(*ace->doc, kFile, 0, "equips", 3, 46, Engine::VxAce));
  EXPECT_EQ(testBattlerValue(*ace->doc, 0, "equips", 3), 46);
  auto shortEquips = open(
      "--- !ruby/object:RPG::System\ntest_battlers:\n- !ruby/object:RPG::System::TestBattler\n  actor_id: "
      "2\n  level: 3\n  equips: [7]\n");
  // Slot 2 lies past the end of [7]. The list is brought to the engine's five slots, with 7 kept
  // in slot 0 and 9 put in slot 2.
  shortEquips->apply(testBattlerEdit(*shortEquips->doc, kFile, 0, "equips", 2, 9, Engine::VxAce));
  const yaml::YamlNode* equips = shortEquips->root()->get("test_battlers")->item(0)->get("equips");
  ASSERT_EQ(equips->size(), 5u);
  EXPECT_EQ(equips->item(0)->asInt(), 7);
  EXPECT_EQ(equips->item(2)->asInt(), 9);
  // Each row breaks one rule: a level must be 1 to 99, so 0 and 100 stand just outside; actor ids
  // start at 1; equips has slots 0 to 4; item ids cannot be negative; and weapon_id is XP's key,
  // not VX Ace's.
  struct Bad {
    const char* key;
    size_t slot;
    int64_t value;
  } bad[] = {{"level", 0, 0},  {"level", 0, 100}, {"actor_id", 0, 0},
             {"equips", 5, 1}, {"equips", 0, -1}, {"weapon_id", 0, 1}};
  for (const Bad& c : bad)
    EXPECT_FALSE(testBattlerEdit(*shortEquips->doc, kFile, 0, c.key, c.slot, c.value, Engine::VxAce).ok())
        << c.key << " " << c.value;
  // The file has one member, at index 0, so index 1 is refused. An edit does not add members on
  // its own.
  EXPECT_FALSE(testBattlerEdit(*shortEquips->doc, kFile, 1, "level", 0, 5, Engine::VxAce).ok());
}

TEST(PartyMembers, WritesTheWholeListAndNothingWhenItStays) {
  auto o = open("--- !ruby/object:RPG::System\nparty_members: [1, 2]\n");
  // The list is compared as a whole, with its order, so the same two ids produce no edit.
  auto same = partyMembersEdit(*o->doc, kFile, {1, 2});
  ASSERT_TRUE(same.ok());
  EXPECT_FALSE(same->has_value());
  o->apply(partyMembersEdit(*o->doc, kFile, {3}));
  EXPECT_EQ(partyMembers(*o->doc), std::vector<int64_t>{3});
  // An empty party is allowed and is written as an empty list. An id of 0 is not, since actors are
  // numbered from 1.
  o->apply(partyMembersEdit(*o->doc, kFile, {}));
  EXPECT_TRUE(partyMembers(*o->doc).empty());
  EXPECT_FALSE(partyMembersEdit(*o->doc, kFile, {0}).ok());
}

// Event 1 differs from a blank entry in its name, trigger, switch and commands, so a clear has
// something to reset in each. Event 2 is already blank, with switch 1 as its default, which is why
// clearing it makes no edit.
constexpr const char* kEvents =
    "- \n"
    "- !ruby/object:RPG::CommonEvent\n  id: 1\n  name: Heal\n  trigger: 2\n  switch_id: 4\n  list:\n"
    "  - !ruby/object:RPG::EventCommand\n    c: 314\n    i: 0\n    p: [0]\n"
    "  - !ruby/object:RPG::EventCommand\n    c: 0\n    i: 0\n    p: []\n"
    "- !ruby/object:RPG::CommonEvent\n  id: 2\n  name: ''\n  trigger: 0\n  switch_id: 1\n  list:\n"
    "  - !ruby/object:RPG::EventCommand\n    c: 0\n    i: 0\n    p: []\n";

TEST(CommonEventEntries, AddDuplicateAndClearAreOneStepEachAndKeepIds) {
  auto o = open(kEvents, kCommonEventsFile);
  const std::string before = serializeDocument(*o->doc, "CommonEvents.yaml");
  // Ids 1 and 2 are taken, so the copy goes to the end as entry 3. Its id must be rewritten to 3,
  // because an entry's id has to equal its index; everything else comes from event 1.
  o->apply(commonEventDuplicateEdit(*o->doc, kCommonEventsFile, 1));
  const yaml::YamlNode* copy = o->root()->item(3);
  EXPECT_EQ(copy->tag(), "!ruby/object:RPG::CommonEvent");
  EXPECT_EQ(copy->get("id")->asInt(), 3);
  EXPECT_EQ(copy->get("name")->text(), "Heal");
  // The classes of nested records must survive the copy too, not only the tag of the event itself.
  EXPECT_EQ(copy->get("list")->item(0)->tag(), "!ruby/object:RPG::EventCommand");
  EXPECT_EQ(copy->get("list")->item(0)->get("c")->asInt(), 314);
  o->apply(commonEventAddEdit(*o->doc, kCommonEventsFile, Engine::Vx));
  EXPECT_EQ(o->root()->item(4)->get("id")->asInt(), 4);
  EXPECT_EQ(o->root()->item(4)->tag(), "!ruby/object:RPG::CommonEvent");
  // A clear resets the entry in place and keeps its id, so the ids after it do not shift. The
  // switch goes back to 1, not to 0, and one closing command remains in the list.
  o->apply(commonEventClearEdit(*o->doc, kCommonEventsFile, 1, Engine::Vx));
  const yaml::YamlNode* cleared = o->root()->item(1);
  EXPECT_EQ(cleared->get("id")->asInt(), 1);
  EXPECT_EQ(cleared->get("name")->text(), "");
  EXPECT_EQ(cleared->get("trigger")->asInt(), 0);
  EXPECT_EQ(cleared->get("switch_id")->asInt(), 1);
  ASSERT_EQ(cleared->get("list")->size(), 1u);
  EXPECT_EQ(cleared->get("list")->item(0)->get("c")->asInt(), 0);
  EXPECT_EQ(cleared->get("list")->item(0)->tag(), "!ruby/object:RPG::EventCommand");
  // The copy is a copy: clearing the original left it whole.
  EXPECT_EQ(o->root()->item(3)->get("name")->text(), "Heal");
  // An empty entry clears to nothing; unknown ids are refused.
  auto nothing = commonEventClearEdit(*o->doc, kCommonEventsFile, 2, Engine::Vx);
  ASSERT_TRUE(nothing.ok());
  EXPECT_FALSE(nothing->has_value());
  // The file has entries up to 4 by now, so 9 refers to nothing. The refused calls and the empty
  // clear above apply no edit, which is why exactly three steps can be undone.
  EXPECT_FALSE(commonEventClearEdit(*o->doc, kCommonEventsFile, 9, Engine::Vx).ok());
  EXPECT_FALSE(commonEventDuplicateEdit(*o->doc, kCommonEventsFile, 9).ok());
  // Three steps back give the file as it was.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(o->docs->undo().ok());
  // The duplicate, the add and the clear were one step each. If one of them had been recorded as
  // several steps, there would still be something to undo here.
  EXPECT_FALSE(o->docs->canUndo());
  EXPECT_EQ(serializeDocument(*o->doc, "CommonEvents.yaml"), before);
}

}  // namespace
