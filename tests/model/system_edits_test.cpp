// Edits of System.yaml's fields and terms and of the number of common events
// on small hand-written files: what the engine does not read is refused,
// values keep their tags, and undo gives the file back as it was.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "model/common_events.h"
#include "model/document_layout.h"
#include "model/project_documents.h"
#include "model/system_settings.h"
#include "model/system_terms.h"

namespace {
using namespace tavrel;
using namespace tavrel::model;
using nlohmann::ordered_json;

// Keeps the project in a map from path to text, so the tests touch no disk. Paths are compared as
// plain strings, a path that was never stored is a failed read and not an empty file, and a write
// replaces the whole text.
class Files : public FileStore {
 public:
  std::map<std::string, std::string> files;
  Result<std::string> read(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) return fail("Failed to read " + path);
    return it->second;
  }
  Status write(const std::string& path, std::string_view content) override {
    files[path] = std::string(content);
    return {};
  }
};

// The gaps here are what the tests lean on: battle_end_me is present but null, opt_followers is
// absent, and params holds three entries, so an index of 7 lies past its end.
const char* kAceSystem =
    "--- !ruby/object:RPG::System\n"
    "game_title: Old\n"
    "title_bgm: !ruby/object:RPG::BGM\n"
    "  name: Theme1\n"
    "  volume: 100\n"
    "  pitch: 100\n"
    "battle_end_me: \n"
    "terms: !ruby/object:RPG::System::Terms\n"
    "  basic: [Level, Lv, HP, HP, MP, MP, TP, TP]\n"
    "  params: [a, b, c]\n"
    "start_x: 3\n";

// The member order matters. docs holds a pointer to files and doc points into docs, so files must
// be declared first to be destroyed last.
struct Opened {
  Files files;
  std::unique_ptr<ProjectDocuments> docs;
  const yaml::YamlDocument* doc = nullptr;
};

// Returned through unique_ptr because docs keeps the address of o->files, and moving an Opened by
// value would leave that address stale. A failed open is recorded with EXPECT, as ASSERT cannot be
// used in a function that returns a value, and leaves doc null.
std::unique_ptr<Opened> open(const std::string& file, const std::string& text) {
  auto o = std::make_unique<Opened>();
  o->files.files[file] = text;
  o->docs = std::make_unique<ProjectDocuments>(&o->files, emitOptionsForFile);
  auto d = o->docs->open(file);
  EXPECT_TRUE(d.ok()) << (d ? "" : d.error());
  o->doc = d ? *d : nullptr;
  return o;
}

TEST(SystemFieldEdits, RefusedForKeysTheEngineDoesNotReadOrWrongKinds) {
  auto o = open("YAML/System.yaml", kAceSystem);
  // Each row names the engine itself, since the same file text is judged by the rules of whichever
  // engine the caller passes. The last two rows use a key that VX Ace does read, but with a number
  // as the name and with a part that audio does not have.
  struct Case {
    rpg::Engine engine;
    const char* key;
    ordered_json value;
  } cases[] = {
      {rpg::Engine::VxAce, "windowskin_name", "Window"},  // XP's
      {rpg::Engine::VxAce, "cursor_se", ordered_json{{"name", "x"}}},
      {rpg::Engine::Vx, "opt_followers", true},  // VX Ace's
      {rpg::Engine::Vx, "window_tone", "x"},
      {rpg::Engine::Xp, "game_title", "Title"},  // XP keeps its title in Game.ini
      {rpg::Engine::VxAce, "start_x", "three"},
      {rpg::Engine::VxAce, "title_bgm", ordered_json{{"name", 5}}},
      {rpg::Engine::VxAce, "title_bgm", ordered_json{{"tempo", 5}}},
  };
  // systemFieldEdit only builds an edit from the const document. Nothing is applied here, so every
  // row sees the same unchanged file.
  for (const Case& c : cases)
    EXPECT_FALSE(systemFieldEdit(*o->doc, "YAML/System.yaml", c.key, c.value, c.engine).ok()) << c.key;
}

TEST(SystemFieldEdits, AudioKeepsItsTagANullOneTakesTheEnginesAndUndoRestoresTheText) {
  auto o = open("YAML/System.yaml", kAceSystem);
  // The reference is the serialized document and not kAceSystem, so the comparison at the end is
  // about content and not about how the literal was laid out.
  const std::string before = serializeDocument(*o->doc, "System.yaml");
  // Theme1 is already the name, so the call succeeds with an empty optional. That is how "nothing
  // to change" is told apart from a refusal, which is a failed Result.
  auto same = systemFieldEdit(*o->doc, "YAML/System.yaml", "title_bgm", ordered_json{{"name", "Theme1"}},
                              rpg::Engine::VxAce);
  ASSERT_TRUE(same.ok());
  EXPECT_FALSE(same->has_value());
  for (auto [key, value] :
       {std::pair<const char*, ordered_json>{"title_bgm", {{"name", "Theme2"}, {"pitch", 90}}},
        {"battle_end_me", {{"name", "Victory1"}}},
        {"game_title", "New"},
        {"opt_followers", false}}) {
    // Built inside the loop, after the previous edit was applied, so each edit starts from the
    // current document. opt_followers is absent from the file, and setting it to false still
    // counts as a change.
    auto edit = systemFieldEdit(*o->doc, "YAML/System.yaml", key, value, rpg::Engine::VxAce);
    ASSERT_TRUE(edit.ok() && edit->has_value()) << key;
    ASSERT_TRUE(o->docs->apply(std::move(**edit)).ok()) << key;
  }
  const yaml::YamlNode* root = o->doc->root();
  EXPECT_EQ(root->get("title_bgm")->tag(), "!ruby/object:RPG::BGM");
  EXPECT_EQ(root->get("title_bgm")->get("pitch")->asInt(), 90);
  // The new value gave only name and pitch, so the volume of 100 must come from the old record:
  // parts that are left out are kept.
  EXPECT_EQ(root->get("title_bgm")->get("volume")->asInt(), 100);
  // The null entry had no tag to keep, so this class comes from the engine passed in.
  EXPECT_EQ(root->get("battle_end_me")->tag(), "!ruby/object:RPG::ME");
  EXPECT_EQ(root->get("game_title")->text(), "New");
  EXPECT_EQ(root->get("opt_followers")->asBool(), false);
  while (o->docs->canUndo()) ASSERT_TRUE(o->docs->undo().ok());
  EXPECT_EQ(serializeDocument(*o->doc, "System.yaml"), before);
}

TEST(TermEdits, ListsKeepTheirShapeAndShortOnesAreRefused) {
  auto o = open("YAML/System.yaml", kAceSystem);
  // The index counts from 0 in the list as the file has it: 1 turns [a, b, c] into [a, Magic, c].
  auto edit = termEdit(*o->doc, "YAML/System.yaml", {"params", {}, 1}, "Magic", rpg::Engine::VxAce);
  ASSERT_TRUE(edit.ok() && edit->has_value());
  ASSERT_TRUE(o->docs->apply(std::move(**edit)).ok());
  const yaml::YamlNode* terms = o->doc->root()->get("terms");
  EXPECT_EQ(terms->tag(), "!ruby/object:RPG::System::Terms");
  EXPECT_EQ(terms->get("params")->size(), 3u);
  EXPECT_EQ(terms->get("params")->item(1)->text(), "Magic");
  // Past the list's end, another engine's term, and no terms record at all.
  EXPECT_FALSE(termEdit(*o->doc, "YAML/System.yaml", {"params", {}, 7}, "Luck", rpg::Engine::VxAce).ok());
  EXPECT_FALSE(termEdit(*o->doc, "YAML/System.yaml", {"words", "gold", -1}, "G", rpg::Engine::VxAce).ok());
  auto bare = open("YAML/System.yaml", "--- !ruby/object:RPG::System\nstart_x: 1\n");
  EXPECT_FALSE(termEdit(*bare->doc, "YAML/System.yaml", {"terms", "level", -1}, "Lv", rpg::Engine::Vx).ok());
}

TEST(CommonEventCount, GrowsAnEmptyFileCutsFromTheEndAndRefusesOutOfRange) {
  auto o = open("YAML/CommonEvents.yaml", "--- []\n");
  EXPECT_EQ(commonEventCount(*o->doc), 0);
  // A count of 3 makes four items, because index 0 is a null placeholder and events start at 1.
  // The empty list had no placeholder, so the edit must add it too, or ids and indexes would part.
  auto grow = commonEventCountEdit(*o->doc, "YAML/CommonEvents.yaml", 3, rpg::Engine::Xp);
  ASSERT_TRUE(grow.ok() && grow->has_value());
  ASSERT_TRUE(o->docs->apply(std::move(**grow)).ok());
  const yaml::YamlNode* root = o->doc->root();
  ASSERT_EQ(root->size(), 4u);
  EXPECT_TRUE(root->item(0)->isNull());
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(root->item(i)->tag(), "!ruby/object:RPG::CommonEvent");
    EXPECT_EQ(root->item(i)->get("id")->asInt(), static_cast<int64_t>(i));
  }
  // Entries 2 and 3 lie beyond 1 but were just made, so neither counts as used.
  EXPECT_EQ(usedCommonEventsBeyond(*o->doc, 1), 0);
  for (int64_t bad : {int64_t{0}, int64_t{-4}, kMaxCommonEvents + 1})
    EXPECT_FALSE(commonEventCountEdit(*o->doc, "YAML/CommonEvents.yaml", bad, rpg::Engine::Xp).ok()) << bad;
  auto same = commonEventCountEdit(*o->doc, "YAML/CommonEvents.yaml", 3, rpg::Engine::Xp);
  ASSERT_TRUE(same.ok());
  EXPECT_FALSE(same->has_value());
  // Going from 3 to 1 drops entries 3 and 2 and leaves the placeholder and event 1, hence two
  // items.
  auto cut = commonEventCountEdit(*o->doc, "YAML/CommonEvents.yaml", 1, rpg::Engine::Xp);
  ASSERT_TRUE(cut.ok() && cut->has_value());
  ASSERT_TRUE(o->docs->apply(std::move(**cut)).ok());
  ASSERT_EQ(o->doc->root()->size(), 2u);
  EXPECT_EQ(o->doc->root()->item(1)->get("id")->asInt(), 1);
  // The temporary Opened lives until the end of the full expression, so its doc is valid during
  // the call. The root is a mapping, which cannot be resized as a list.
  EXPECT_FALSE(commonEventCountEdit(*open("YAML/CommonEvents.yaml", "--- {}\n")->doc,
                                    "YAML/CommonEvents.yaml", 2, rpg::Engine::Xp)
                   .ok());
}

TEST(CommonEventCount, CountsNamedAndFilledEntriesACutWouldDrop) {
  // An entry is in use if it has a name or a command other than the closing code 0. Event 1 has a
  // name, 2 has neither, 3 has code 101 and 4 has a name with no commands. So beyond 0 there are
  // three (1, 3, 4), beyond 1 two (3, 4) and beyond 3 one (4).
  auto o = open("YAML/CommonEvents.yaml",
                "- \n"
                "- !ruby/object:RPG::CommonEvent\n  id: 1\n  name: A\n  list: [{code: 0}]\n"
                "- !ruby/object:RPG::CommonEvent\n  id: 2\n  name: ''\n  list: [{code: 0}]\n"
                "- !ruby/object:RPG::CommonEvent\n  id: 3\n  name: ''\n  list: [{code: 101}, {code: 0}]\n"
                "- !ruby/object:RPG::CommonEvent\n  id: 4\n  name: D\n  list: []\n");
  EXPECT_EQ(commonEventCount(*o->doc), 4);
  EXPECT_EQ(usedCommonEventsBeyond(*o->doc, 0), 3);
  EXPECT_EQ(usedCommonEventsBeyond(*o->doc, 1), 2);
  EXPECT_EQ(usedCommonEventsBeyond(*o->doc, 3), 1);
  EXPECT_EQ(usedCommonEventsBeyond(*o->doc, 4), 0);
}

}  // namespace
