// The project's documents and their history: one document per file, edits that
// apply whole or not at all, undo that gives back the exact text (comments
// included), modified flags that follow the history, and change notices.

#include "model/project_documents.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "yaml/plain.h"

namespace {

using namespace tavrel;
using namespace tavrel::model;
using yaml::YamlNode;

// A disk kept in memory. It records what was read and removed and can be told to fail, so a test
// can tell what reached the disk from what is only held in the documents.
class MemoryStore : public FileStore {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> reads;
  bool failWrites = false;

  Result<std::string> read(const std::string& path) override {
    // Recorded before the lookup, so attempts to read a missing file count too.
    reads.push_back(path);
    auto it = files.find(path);
    if (it == files.end()) return fail("File does not exist: " + path);
    return it->second;
  }
  Status write(const std::string& path, std::string_view content) override {
    // Fails before `files` is touched, so the old contents survive a failed write.
    if (failWrites) return fail("Failed to write " + path + ": No space left on device");
    files[path] = std::string(content);
    return {};
  }
  Status remove(const std::string& path) override {
    if (failWrites) return fail("Failed to delete " + path + ": Permission denied");
    // Only removals that succeed are recorded, because the failing path has returned by now.
    removed.push_back(path);
    files.erase(path);
    return {};
  }
  std::vector<std::string> removed;
};

// The comments are part of what is tested, since undo is compared with this text byte for byte.
// Slot 0 is empty, so Door open is slot 1 and Met the king slot 2.
constexpr const char* kSystem =
    "!ruby/object:RPG::System\n"
    "# switch names, one per slot\n"
    "switches:\n"
    "- ''\n"
    "- Door open  # the castle door\n"
    "- Met the king\n"
    "game_title: Quest\n";

// Each item has a comment line before it, which has to go and come back with the item. Entry 0 is
// null, so an item's index equals its id.
constexpr const char* kItems =
    "- null\n"
    "# healing\n"
    "- !ruby/object:RPG::Item\n"
    "  id: 1\n"
    "  name: Potion\n"
    "# magic, keep last\n"
    "- !ruby/object:RPG::Item\n"
    "  id: 2\n"
    "  name: Ether\n";

// `store` is declared before `docs` because `docs` keeps a pointer to it: members are built in
// this order and destroyed in reverse, so the store outlives its user.
struct Fixture {
  MemoryStore store;
  ProjectDocuments docs{&store, {}};
  std::vector<Notice> notices;

  Fixture() {
    store.files["YAML/System.yaml"] = kSystem;
    store.files["YAML/Items.yaml"] = kItems;
    docs.subscribe([this](const Notice& n) { notices.push_back(n); });
  }
  // Only for files that are open: `find` gives null for the others, and the result is used
  // unchecked.
  std::string text(const std::string& file) { return docs.find(file)->serialize(); }
  // Opening sends no notice, which lets a test expect exactly one after a single edit. A failed
  // assertion here ends only this helper, not the test that called it.
  void openAll() {
    ASSERT_TRUE(docs.open("YAML/System.yaml").ok());
    ASSERT_TRUE(docs.open("YAML/Items.yaml").ok());
  }
};

// Replaces one entry of the switch list. Without a merge key each call is an undo step of its own.
Edit renameSwitch(size_t slot, std::string name, std::string mergeKey = {}) {
  Edit e;
  e.label = "Rename switch";
  e.mergeKey = std::move(mergeKey);
  e.changes.push_back(Change::replace("YAML/System.yaml", {PathStep::byKey("switches"), PathStep::at(slot)},
                                      YamlNode::makeString(std::move(name))));
  return e;
}

TEST(ProjectDocuments, EachFileIsOpenOnce) {
  Fixture f;
  auto first = f.docs.open("YAML/System.yaml");
  auto second = f.docs.open("YAML/System.yaml");
  ASSERT_TRUE(first.ok() && second.ok());
  // Both calls give the same pointer, and the single read shows that the second did not go to the
  // store.
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(f.store.reads.size(), 1u);
  // A document parsed elsewhere does not replace the open one, which may hold edits.
  ASSERT_TRUE(f.docs.apply(renameSwitch(1, "Gate open")).ok());
  auto reparsed = ProjectDocuments::parse(kSystem);
  ASSERT_TRUE(reparsed.ok());
  // `adopt` returns the document that is in use afterwards. That is the one already open, so the
  // freshly parsed copy is dropped and the edit survives.
  const auto& kept = f.docs.adopt("YAML/System.yaml", std::move(*reparsed));
  EXPECT_EQ(&kept, *first);
  EXPECT_NE(f.text("YAML/System.yaml").find("Gate open"), std::string::npos);

  auto missing = f.docs.open("YAML/Nope.yaml");
  ASSERT_FALSE(missing.ok());
  // A read error is passed on word for word, while a parse error, tested next, gets the file's
  // name put in front.
  EXPECT_EQ(missing.error(), "File does not exist: YAML/Nope.yaml");
  f.store.files["YAML/Bad.yaml"] = "a: [unclosed\n";
  auto bad = f.docs.open("YAML/Bad.yaml");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("Failed to parse YAML/Bad.yaml: ", 0), 0u) << bad.error();
}

TEST(ProjectDocuments, UndoGivesBackTheExactTextAndTheModifiedFlagFollows) {
  Fixture f;
  f.openAll();
  ASSERT_TRUE(f.docs.apply(renameSwitch(1, "Gate open")).ok());
  EXPECT_TRUE(f.docs.modified("YAML/System.yaml"));
  EXPECT_FALSE(f.docs.modified("YAML/Items.yaml"));
  // Kept for comparison with the text after redo, which has to be the same in every byte.
  const std::string edited = f.text("YAML/System.yaml");
  // The new name takes the old one's place and the comment behind it stays on the line.
  EXPECT_NE(edited.find("- Gate open  # the castle door\n"), std::string::npos);

  ASSERT_TRUE(f.docs.undo().ok());
  EXPECT_EQ(f.text("YAML/System.yaml"), kSystem);  // the comment after the old name too
  EXPECT_FALSE(f.docs.modified("YAML/System.yaml"));
  EXPECT_TRUE(f.docs.canRedo());

  ASSERT_TRUE(f.docs.redo().ok());
  EXPECT_EQ(f.text("YAML/System.yaml"), edited);
  EXPECT_TRUE(f.docs.modified("YAML/System.yaml"));
  EXPECT_FALSE(f.docs.canRedo());
}

TEST(ProjectDocuments, RemovalsAndInsertionsUndoWithTheirComments) {
  struct Case {
    const char* name;
    // Builds the change when the loop asks for it, so each case starts with nodes of its own.
    std::function<Change()> change;
    const char* expectAfter;  // a piece of the edited text
  };
  // An empty path means the root, and the number is the index within it. Removing item 1 also
  // takes "# healing", so "- null" is followed directly by "# magic, keep last". The entry
  // inserted at 1 in System.yaml lands between `switches` and `game_title`.
  const Case cases[] = {
      {"remove the first item and the comment before it",
       [] { return Change::remove("YAML/Items.yaml", {}, 1); }, "- null\n# magic, keep last\n"},
      {"remove the last item", [] { return Change::remove("YAML/Items.yaml", {}, 2); }, "  name: Potion\n"},
      {"insert an item between",
       [] {
         auto item = YamlNode::makeMapping("!ruby/object:RPG::Item");
         item->set("id", YamlNode::makeInt(3));
         return Change::insert("YAML/Items.yaml", {}, 2, std::move(item));
       },
       "id: 3"},
      {"remove a mapping entry", [] { return Change::remove("YAML/System.yaml", {}, 0); },
       "game_title: Quest"},
      {"insert a mapping entry",
       [] {
         return Change::insertEntry("YAML/System.yaml", {}, 1, YamlNode::makeString("edition"),
                                    YamlNode::makeInt(2));
       },
       "edition: 2"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.openAll();
    Edit e;
    e.label = c.name;
    e.changes.push_back(c.change());
    // The name has to be copied out now, because the edit is moved away by `apply`.
    const std::string file = e.changes[0].file;
    const std::string before = f.text(file);
    ASSERT_TRUE(f.docs.apply(std::move(e)).ok()) << c.name;
    const std::string after = f.text(file);
    // Some expected pieces, such as "  name: Potion\n", are in the text from the start. This line
    // is what shows that the edit did something.
    EXPECT_NE(after, before) << c.name;
    EXPECT_NE(after.find(c.expectAfter), std::string::npos) << c.name << "\n" << after;
    ASSERT_TRUE(f.docs.undo().ok());
    EXPECT_EQ(f.text(file), before) << c.name;
    EXPECT_FALSE(f.docs.modified(file)) << c.name;
    ASSERT_TRUE(f.docs.redo().ok());
    EXPECT_EQ(f.text(file), after) << c.name;
    // What the edit wrote reads back as YAML.
    EXPECT_TRUE(ProjectDocuments::parse(after).ok()) << c.name;
  }
}

TEST(ProjectDocuments, AnEditSpanningFilesIsOneStep) {
  Fixture f;
  f.openAll();
  Edit e = renameSwitch(2, "Met the queen");
  e.label = "Rename";
  e.changes.push_back(Change::replace("YAML/Items.yaml", {PathStep::at(1), PathStep::byKey("name")},
                                      YamlNode::makeString("Hi-Potion")));
  ASSERT_TRUE(f.docs.apply(std::move(e)).ok());
  // One notice covers the whole edit. It names its files in sorted order, although the change to
  // System.yaml came first.
  ASSERT_EQ(f.notices.size(), 1u);
  EXPECT_EQ(f.notices[0].kind, Notice::Kind::Changed);
  EXPECT_EQ(f.notices[0].files, (std::vector<std::string>{"YAML/Items.yaml", "YAML/System.yaml"}));
  EXPECT_EQ(f.docs.modifiedFiles().size(), 2u);
  EXPECT_EQ(f.docs.undoLabel(), "Rename");

  // A single undo takes back the changes in both files.
  ASSERT_TRUE(f.docs.undo().ok());
  EXPECT_EQ(f.text("YAML/System.yaml"), kSystem);
  EXPECT_EQ(f.text("YAML/Items.yaml"), kItems);
  EXPECT_TRUE(f.docs.modifiedFiles().empty());
  EXPECT_FALSE(f.docs.canUndo());
}

TEST(ProjectDocuments, AFailingChangeLeavesEveryDocumentAsItWas) {
  Fixture f;
  f.openAll();
  // The first two changes can be made and the third cannot: with one item removed, Items.yaml has
  // entries 0 and 1 and no 9. Both earlier changes have to be taken back, across two files.
  Edit e = renameSwitch(1, "Gate open");
  e.changes.push_back(Change::remove("YAML/Items.yaml", {}, 1));
  e.changes.push_back(Change::replace("YAML/Items.yaml", {PathStep::at(9), PathStep::byKey("name")},
                                      YamlNode::makeString("x")));
  auto s = f.docs.apply(std::move(e));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "Cannot replace 9/name in YAML/Items.yaml: no such node");
  EXPECT_EQ(f.text("YAML/System.yaml"), kSystem);
  EXPECT_EQ(f.text("YAML/Items.yaml"), kItems);
  EXPECT_TRUE(f.docs.modifiedFiles().empty());
  EXPECT_FALSE(f.docs.canUndo());
  // Nobody is told about an edit that did not take place.
  EXPECT_TRUE(f.notices.empty());

  // Refusals that need no path: a file not open, a key already there.
  Edit closed;
  // An empty path appears as "(root)" in the error.
  closed.changes.push_back(Change::remove("YAML/Actors.yaml", {}, 0));
  EXPECT_EQ(f.docs.apply(std::move(closed)).error(),
            "Cannot remove from (root) in YAML/Actors.yaml: the file is not open");
  Edit twice;
  twice.changes.push_back(Change::insertEntry("YAML/System.yaml", {}, 0, YamlNode::makeString("game_title"),
                                              YamlNode::makeString("B")));
  EXPECT_EQ(f.docs.apply(std::move(twice)).error(),
            "Cannot insert into (root) in YAML/System.yaml: the key game_title is there already");
}

TEST(ProjectDocuments, ABurstOfEditsToOneNodeUndoesAsOne) {
  Fixture f;
  f.openAll();
  // Each edit replaces the whole name, and all four share a merge key, so together they form one
  // step.
  for (const char* typed : {"G", "Ga", "Gat", "Gate"})
    ASSERT_TRUE(f.docs.apply(renameSwitch(1, typed, "switch-1")).ok());
  // Another node, or no merge key, starts a new step.
  ASSERT_TRUE(f.docs.apply(renameSwitch(2, "K", "switch-2")).ok());
  // Takes back only "K", whose different key kept it out of the burst.
  ASSERT_TRUE(f.docs.undo().ok());
  EXPECT_NE(f.text("YAML/System.yaml").find("- Gate  # the castle door\n"), std::string::npos);
  ASSERT_TRUE(f.docs.undo().ok());
  EXPECT_EQ(f.text("YAML/System.yaml"), kSystem);
  EXPECT_FALSE(f.docs.canUndo());
  // Redo goes straight to "Gate", not to the first letter typed.
  ASSERT_TRUE(f.docs.redo().ok());
  EXPECT_NE(f.text("YAML/System.yaml").find("- Gate  # the castle door\n"), std::string::npos);
}

TEST(ProjectDocuments, ABoundedGroupForgetsItsOldestStepsAndWhatRestsOnThem) {
  Fixture f;
  f.openAll();
  auto renameItem = [](std::string name, uint64_t tag) {
    Edit e;
    e.tag = tag;
    e.group = "items";
    // At most three steps of this group are kept. A fourth pushes out the oldest.
    e.groupLimit = 3;
    e.changes.push_back(Change::replace("YAML/Items.yaml", {PathStep::at(1), PathStep::byKey("name")},
                                        YamlNode::makeString(std::move(name))));
    return e;
  };
  // Items: an ungrouped step first, then five grouped ones; System between.
  Edit plain = renameItem("P0", 0);
  // Without a group the step does not count towards the limit, yet it can still be dropped along
  // with grouped steps that rest on it.
  plain.group.clear();
  ASSERT_TRUE(f.docs.apply(std::move(plain)).ok());
  ASSERT_TRUE(f.docs.apply(renameSwitch(1, "Gate open")).ok());
  // P4 pushes out P1 and P5 pushes out P2. P0 changed the same file before them, so undoing it
  // without them would restore a state that no longer fits, and it goes too. P3, P4, P5 and the
  // switch rename make the four steps left.
  for (uint64_t i = 1; i <= 5; ++i) ASSERT_TRUE(f.docs.apply(renameItem("P" + std::to_string(i), i)).ok());
  // Three grouped steps stay; the older item steps went with them; System's stays.
  EXPECT_EQ(f.docs.undoCount(), 4u);
  for (uint64_t tag : {5u, 4u, 3u}) {
    EXPECT_EQ(f.docs.undoTag(), tag);
    ASSERT_TRUE(f.docs.undo().ok());
    EXPECT_EQ(f.docs.redoTag(), tag);
  }
  // Undoing P3 brings back the name it replaced, which P2 had set although its own step is gone.
  EXPECT_NE(f.text("YAML/Items.yaml").find("name: P2"), std::string::npos);
  // The switch rename never set a tag, so 0 is what an untagged step reports.
  EXPECT_EQ(f.docs.undoTag(), 0u);
  ASSERT_TRUE(f.docs.undo().ok());  // the switch rename
  EXPECT_EQ(f.text("YAML/System.yaml"), kSystem);
  EXPECT_FALSE(f.docs.canUndo());
  EXPECT_TRUE(f.docs.modified("YAML/Items.yaml"));  // its oldest steps can no longer be undone
}

TEST(ProjectDocuments, SavingFollowsTheHistoryAndAFailedWriteStaysModified) {
  Fixture f;
  f.openAll();
  ASSERT_TRUE(f.docs.apply(renameSwitch(1, "Gate open")).ok());
  f.store.failWrites = true;
  // The failure reaches the caller with the store's own words, and the file has to stay modified
  // so that the save can be tried again.
  auto failed = f.docs.saveAll();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to write YAML/System.yaml: No space left on device");
  EXPECT_TRUE(f.docs.modified("YAML/System.yaml"));
  EXPECT_EQ(f.store.files["YAML/System.yaml"], kSystem);

  f.store.failWrites = false;
  ASSERT_TRUE(f.docs.saveAll().ok());
  EXPECT_FALSE(f.docs.modified("YAML/System.yaml"));
  EXPECT_EQ(f.store.files["YAML/System.yaml"], f.text("YAML/System.yaml"));
  EXPECT_EQ(f.notices.back().kind, Notice::Kind::Saved);
  // Undo goes behind the saved state, and redo back to it.
  ASSERT_TRUE(f.docs.undo().ok());
  EXPECT_TRUE(f.docs.modified("YAML/System.yaml"));
  // The flag compares with the state last saved, not with the one first opened: undo leaves that
  // state and redo returns to it.
  ASSERT_TRUE(f.docs.redo().ok());
  EXPECT_FALSE(f.docs.modified("YAML/System.yaml"));
  // Unmodified files are not written again.
  f.store.files.erase("YAML/Items.yaml");
  ASSERT_TRUE(f.docs.saveAll().ok());
  EXPECT_EQ(f.store.files.count("YAML/Items.yaml"), 0u);
}

TEST(ProjectDocuments, AnEditMadeWhileAWriteIsUnderWayKeepsTheFileModified) {
  Fixture f;
  f.openAll();
  ASSERT_TRUE(f.docs.apply(renameSwitch(1, "Gate open")).ok());
  // Saving is split in two: this takes the text to write, and `markSaved` reports later that the
  // write succeeded. Edits may come in between.
  auto pending = f.docs.prepareSave("YAML/System.yaml");
  ASSERT_TRUE(pending.ok());
  ASSERT_TRUE(f.docs.apply(renameSwitch(2, "Met the queen")).ok());
  // Only the prepared text counts as saved. Taking the current text for saved instead would lose
  // track of the second rename.
  f.docs.markSaved(*pending);  // the write of the first text succeeded
  EXPECT_TRUE(f.docs.modified("YAML/System.yaml"));
  ASSERT_TRUE(f.docs.undo().ok());  // back to what was written
  EXPECT_FALSE(f.docs.modified("YAML/System.yaml"));
  EXPECT_EQ(f.text("YAML/System.yaml"), pending->text);
}

TEST(ProjectDocuments, ReloadAndCloseForgetOnlyTheirFilesSteps) {
  Fixture f;
  f.openAll();
  // The removal from Items.yaml is the older step and the switch rename the newer, so the reload
  // has to drop a step from underneath one that stays.
  Edit items;
  items.label = "items";
  items.changes.push_back(Change::remove("YAML/Items.yaml", {}, 2));
  ASSERT_TRUE(f.docs.apply(std::move(items)).ok());
  ASSERT_TRUE(f.docs.apply(renameSwitch(1, "Gate open")).ok());

  // Refused while there are unsaved changes; after the undo below the same call succeeds.
  EXPECT_FALSE(f.docs.close("YAML/System.yaml").ok());  // unsaved changes
  ASSERT_TRUE(f.docs.reload("YAML/Items.yaml", "- null\n").ok());
  EXPECT_EQ(f.notices.back().kind, Notice::Kind::Reloaded);
  EXPECT_EQ(f.text("YAML/Items.yaml"), "- null\n");
  // The switch rename is still undoable; the removal from the old Items is gone.
  EXPECT_EQ(f.docs.undoLabel(), "Rename switch");
  ASSERT_TRUE(f.docs.undo().ok());
  EXPECT_FALSE(f.docs.canUndo());
  EXPECT_EQ(f.text("YAML/System.yaml"), kSystem);
  ASSERT_TRUE(f.docs.close("YAML/System.yaml").ok());
  EXPECT_EQ(f.docs.find("YAML/System.yaml"), nullptr);
  // The undone rename was waiting for redo. Closing its file drops it, as there is no document
  // left to apply it to.
  EXPECT_FALSE(f.docs.canRedo());
}

}  // namespace

namespace {

// A new map file and the item list that names it, as one step.
Edit createWithEntry(const std::string& file, const std::string& text) {
  // The text must be valid YAML, because the parse result is used unchecked.
  // `exchangeRoot(nullptr)` takes the tree out of the parsed document and hands it to the change.
  Edit e;
  e.label = "New file";
  auto doc = ProjectDocuments::parse(text);
  e.changes.push_back(Change::createFile(file, doc->exchangeRoot(nullptr)));
  // Index 3 is just past the last entry of Items.yaml, so this appends.
  e.changes.push_back(
      Change::insert("YAML/Items.yaml", {}, 3, yaml::fromPlain(nlohmann::ordered_json{{"id", 3}})));
  return e;
}

TEST(ProjectDocumentsFiles, ACreatedFileIsWrittenByTheSaveAndItsUndoLeavesNothing) {
  Fixture f;
  f.openAll();
  const std::string text = "--- !ruby/object:RPG::Map\nevents: {}\nwidth: 20\n";
  ASSERT_TRUE(f.docs.apply(createWithEntry("YAML/Map003.yaml", text)).ok());
  ASSERT_NE(f.docs.find("YAML/Map003.yaml"), nullptr);
  // The document was built from a tree and not from the text, so values are compared here and the
  // root's tag separately, rather than the two texts.
  EXPECT_EQ(yaml::toPlain(*f.docs.find("YAML/Map003.yaml")), yaml::toPlain(*yaml::YamlDocument::parse(text)));
  EXPECT_EQ(f.docs.find("YAML/Map003.yaml")->root()->tag(), "!ruby/object:RPG::Map");
  EXPECT_TRUE(f.docs.modified("YAML/Map003.yaml"));
  EXPECT_EQ(f.store.files.count("YAML/Map003.yaml"), 0u);  // nothing is written before the save
  // Created twice in a row is refused, and the refused edit leaves nothing behind.
  const size_t items = f.docs.find("YAML/Items.yaml")->root()->size();
  auto again = f.docs.apply(createWithEntry("YAML/Map003.yaml", text));
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error().find("create YAML/Map003.yaml"), std::string::npos) << again.error();
  EXPECT_EQ(f.docs.find("YAML/Items.yaml")->root()->size(), items);

  // Undo: no such file, nothing to save; redo: back, with its text.
  ASSERT_TRUE(f.docs.undo().ok());
  // The file never reached the disk, so after the undo it counts as deleted but not as modified: a
  // save has nothing to write or remove.
  EXPECT_EQ(f.docs.find("YAML/Map003.yaml"), nullptr);
  EXPECT_TRUE(f.docs.deleted("YAML/Map003.yaml"));
  EXPECT_FALSE(f.docs.modified("YAML/Map003.yaml"));
  EXPECT_EQ(f.text("YAML/Items.yaml"), kItems);
  ASSERT_FALSE(f.docs.open("YAML/Map003.yaml").ok());
  ASSERT_TRUE(f.docs.redo().ok());
  ASSERT_TRUE(f.docs.saveAll().ok());
  EXPECT_EQ(f.store.files["YAML/Map003.yaml"], f.text("YAML/Map003.yaml"));
  EXPECT_FALSE(f.docs.modified("YAML/Map003.yaml"));
}

TEST(ProjectDocumentsFiles, ADeletedFileGoesFromTheDiskAtTheSaveAndUndoBringsItBackExactly) {
  Fixture f;
  f.openAll();
  Edit del;
  del.label = "Delete";
  // Deleting the file and changing the list are one edit, so one undo brings back both.
  del.changes.push_back(Change::deleteFile("YAML/System.yaml"));
  del.changes.push_back(Change::remove("YAML/Items.yaml", {}, 1));
  ASSERT_TRUE(f.docs.apply(std::move(del)).ok());
  EXPECT_EQ(f.docs.find("YAML/System.yaml"), nullptr);
  EXPECT_TRUE(f.docs.deleted("YAML/System.yaml"));
  EXPECT_EQ(f.store.files.count("YAML/System.yaml"), 1u);  // still on disk until the save
  // A deleted file takes no edits.
  EXPECT_FALSE(f.docs.apply(renameSwitch(1, "Gate open")).ok());
  // A pending deletion is listed among the modified files, as the save still has work to do for
  // it.
  auto modified = f.docs.modifiedFiles();
  EXPECT_NE(std::find(modified.begin(), modified.end(), "YAML/System.yaml"), modified.end());

  // Undo before the save: every byte back, nothing modified.
  ASSERT_TRUE(f.docs.undo().ok());
  EXPECT_EQ(f.text("YAML/System.yaml"), kSystem);
  EXPECT_EQ(f.text("YAML/Items.yaml"), kItems);
  EXPECT_TRUE(f.docs.modifiedFiles().empty());

  // Redo and save: deleted from the disk; a failed deletion stays to do.
  ASSERT_TRUE(f.docs.redo().ok());
  // `failWrites` makes removals fail as well, so the deletion stays pending and `saveAll` carries
  // it out below.
  f.store.failWrites = true;
  ASSERT_FALSE(f.docs.save("YAML/System.yaml").ok());
  EXPECT_TRUE(f.docs.deleted("YAML/System.yaml"));
  f.store.failWrites = false;
  ASSERT_TRUE(f.docs.saveAll().ok());
  // One entry only: the failed attempt was not recorded, and Items.yaml was written rather than
  // removed.
  EXPECT_EQ(f.store.removed, std::vector<std::string>{"YAML/System.yaml"});
  EXPECT_EQ(f.store.files.count("YAML/System.yaml"), 0u);
  EXPECT_TRUE(f.docs.deleted("YAML/System.yaml"));
  EXPECT_FALSE(f.docs.modified("YAML/System.yaml"));
  // Undone after the save, it is back in the project and the next save writes it.
  ASSERT_TRUE(f.docs.undo().ok());
  ASSERT_TRUE(f.docs.saveAll().ok());
  EXPECT_EQ(f.store.files["YAML/System.yaml"], kSystem);

  // Deleted, then created again with other contents, in two steps: two undos
  // give back the first contents.
  Edit gone;
  gone.changes.push_back(Change::deleteFile("YAML/System.yaml"));
  ASSERT_TRUE(f.docs.apply(std::move(gone)).ok());
  Edit fresh;
  // This form takes a tree, here a single plain value, which is written as the word and a line
  // break.
  fresh.changes.push_back(Change::createFile("YAML/System.yaml", YamlNode::makeString("new")));
  ASSERT_TRUE(f.docs.apply(std::move(fresh)).ok());
  EXPECT_EQ(f.text("YAML/System.yaml"), "new\n");
  ASSERT_TRUE(f.docs.undo().ok());
  // The first undo removes the new contents, this one the deletion, which still holds the old
  // document with its comments.
  ASSERT_TRUE(f.docs.undo().ok());
  EXPECT_EQ(f.text("YAML/System.yaml"), kSystem);

  // A file created from a text keeps it byte for byte, comments included; a
  // text that is no YAML is refused.
  Edit copy;
  // Given a text instead of a tree, the change keeps comments that a tree built by hand would not
  // have.
  copy.changes.push_back(Change::createFile("YAML/Copy.yaml", std::string(kSystem)));
  ASSERT_TRUE(f.docs.apply(std::move(copy)).ok());
  EXPECT_EQ(f.text("YAML/Copy.yaml"), kSystem);
  Edit broken;
  broken.changes.push_back(Change::createFile("YAML/Broken.yaml", std::string("a: [unclosed\n")));
  EXPECT_FALSE(f.docs.apply(std::move(broken)).ok());
  EXPECT_EQ(f.docs.find("YAML/Broken.yaml"), nullptr);
}

// `name` is changed as an ordinary edit and `expanded` as view state, so the tests can tell in one
// file which of the two reached the disk.
constexpr const char* kInfos =
    "1: !ruby/object:RPG::MapInfo\n"
    "  name: Town\n"
    "  parent_id: 0\n"
    "  expanded: false\n"
    "2: !ruby/object:RPG::MapInfo\n"
    "  name: Cave\n"
    "  parent_id: 1\n"
    "  expanded: false\n";

// The id is given as text even though the keys in the file are numbers.
Edit infoField(const std::string& id, const std::string& key, std::unique_ptr<YamlNode> value) {
  Edit e;
  e.label = "Map info " + key;
  e.changes.push_back(
      Change::replace("YAML/MapInfos.yaml", {PathStep::byKey(id), PathStep::byKey(key)}, std::move(value)));
  return e;
}

// Names MapInfos.yaml as a file with view state before opening it. Without this, folds are refused
// as soon as the file has unsaved edits, as a later test shows.
struct InfosFixture : Fixture {
  InfosFixture() {
    store.files["YAML/MapInfos.yaml"] = kInfos;
    docs.setViewStateFiles([](std::string_view file) { return file == "YAML/MapInfos.yaml"; });
    // An ASSERT would not compile here, since it returns and a constructor cannot return a value.
    EXPECT_TRUE(docs.open("YAML/MapInfos.yaml").ok());
  }
  // Writes a fold as the window does: at once, outside the history.
  void fold(const std::string& id, bool expanded) {
    // `applyViewState` changes the live document and also returns the text to write, made of the
    // saved text and the fold. This helper writes it unconditionally, so it must not be used for a
    // map that only unsaved edits hold, where `file` comes back empty.
    auto pending = docs.applyViewState(infoField(id, "expanded", YamlNode::makeBool(expanded)));
    ASSERT_TRUE(pending.ok()) << pending.error();
    store.files[pending->file] = pending->text;
    docs.markSaved(*pending);
  }
};

}  // namespace

TEST(ProjectDocumentsViewState, AFoldIsWrittenAloneAndKeepsTheUnsavedRename) {
  InfosFixture f;
  const std::string file = "YAML/MapInfos.yaml";
  ASSERT_TRUE(f.docs.apply(infoField("2", "name", YamlNode::makeString("Deep Cave"))).ok());
  const size_t steps = f.docs.undoCount();
  f.fold("1", true);

  // On disk: the fold over the saved text, never the rename.
  const std::string& disk = f.store.files[file];
  EXPECT_NE(disk.find("  name: Cave\n"), std::string::npos) << disk;
  EXPECT_EQ(disk.find("Deep Cave"), std::string::npos) << disk;
  EXPECT_NE(disk.find("  name: Town\n  parent_id: 0\n  expanded: true\n"), std::string::npos) << disk;
  // In the model: both, still unsaved, and the fold is no step.
  EXPECT_TRUE(f.docs.modified(file));
  EXPECT_EQ(f.docs.undoCount(), steps);
  const std::string live = f.text(file);
  EXPECT_NE(live.find("Deep Cave"), std::string::npos);
  EXPECT_NE(live.find("  name: Town\n  parent_id: 0\n  expanded: true\n"), std::string::npos) << live;

  // Undoing the rename leaves the fold; the document is back at what is on disk.
  ASSERT_TRUE(f.docs.undo().ok());
  // The fold went into both the live document and the saved text, so with the rename undone the
  // two are equal again and the file is unmodified.
  EXPECT_EQ(f.text(file), disk);
  EXPECT_FALSE(f.docs.modified(file));

  // Redo, then Save: everything reaches the disk; a later fold writes the live text.
  ASSERT_TRUE(f.docs.redo().ok());
  ASSERT_TRUE(f.docs.save(file).ok());
  // With nothing unsaved, the saved text and the live text are the same, and the fold leaves them
  // so.
  f.fold("2", true);
  EXPECT_NE(f.store.files[file].find("Deep Cave"), std::string::npos);
  EXPECT_EQ(f.store.files[file], f.text(file));
  EXPECT_FALSE(f.docs.modified(file));
}

TEST(ProjectDocumentsViewState, AFoldOfAMapOnlyTheUnsavedEditsHoldWaitsForTheSave) {
  InfosFixture f;
  const std::string file = "YAML/MapInfos.yaml";
  auto parsed = ProjectDocuments::parse("name: Tower\nparent_id: 0\nexpanded: false\n");
  ASSERT_TRUE(parsed.ok());
  Edit add;
  // Map 3 exists only in the unsaved document, so the saved text has no entry in which its fold
  // could be set.
  add.changes.push_back(
      Change::insertEntry(file, {}, 2, YamlNode::makeInt(3), (*parsed).exchangeRoot(nullptr)));
  ASSERT_TRUE(f.docs.apply(std::move(add)).ok());
  auto pending = f.docs.applyViewState(infoField("3", "expanded", YamlNode::makeBool(true)));
  ASSERT_TRUE(pending.ok()) << pending.error();
  // Success with an empty file name means that there is nothing to write yet. The fold is kept in
  // the document and goes out with the next save.
  EXPECT_TRUE(pending->file.empty()) << "nothing to write now";
  EXPECT_EQ(f.store.files[file], kInfos);
  EXPECT_TRUE(f.docs.modified(file));
  ASSERT_TRUE(f.docs.save(file).ok());
  EXPECT_NE(f.store.files[file].find("3:\n  name: Tower\n  parent_id: 0\n  expanded: true\n"),
            std::string::npos)
      << f.store.files[file];
}

// System.yaml is not named as a view state file here. While it holds an edit there is no saved
// text to put the fold on, and writing the live text would put the rename on disk too.
TEST(ProjectDocumentsViewState, AFoldOnAFileThatKeepsNoSavedTextIsRefusedWhileItHoldsEdits) {
  Fixture f;
  f.openAll();
  ASSERT_TRUE(f.docs.apply(renameSwitch(1, "Gate open")).ok());
  Edit fold;
  fold.changes.push_back(
      Change::replace("YAML/System.yaml", {PathStep::byKey("game_title")}, YamlNode::makeString("Other")));
  const std::string before = f.text("YAML/System.yaml");
  EXPECT_FALSE(f.docs.applyViewState(std::move(fold)).ok());
  EXPECT_EQ(f.text("YAML/System.yaml"), before);
  // A change to a path that is not there changes nothing either.
  InfosFixture g;
  auto bad = g.docs.applyViewState(infoField("9", "expanded", YamlNode::makeBool(true)));
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(g.text("YAML/MapInfos.yaml"), kInfos);
}

TEST(ProjectDocumentsText, ScriptsAreHeldModifiedSavedAndDiscarded) {
  Fixture f;
  const std::string file = "Scripts/0001_Main.rb";
  std::vector<Notice::Kind> kinds;
  f.docs.subscribe([&](const Notice& n) { kinds.push_back(n.kind); });
  // `adoptText` returns the text now held, which is the given one only when nothing was held
  // before.
  EXPECT_EQ(f.docs.adoptText(file, "p 1\n"), "p 1\n");
  EXPECT_FALSE(f.docs.modified(file));
  ASSERT_TRUE(f.docs.setText(file, "p 2\n").ok());
  ASSERT_TRUE(f.docs.setText(file, "p 22\n").ok());
  EXPECT_TRUE(f.docs.modified(file));
  // The second change finds the file modified already, so subscribers hear nothing more.
  EXPECT_EQ(kinds.size(), 1u);  // one notice when it became modified, none per keystroke
  // Adopting again (the view rebuilt) keeps the held edit.
  EXPECT_EQ(f.docs.adoptText(file, "p 1\n"), "p 22\n");
  EXPECT_EQ(f.docs.modifiedFiles(), std::vector<std::string>{file});
  EXPECT_FALSE(f.docs.close(file).ok());

  // Typing back to the saved text is unmodified again.
  ASSERT_TRUE(f.docs.setText(file, "p 1\n").ok());
  // The flag comes from comparing with the saved text, not from whether anything was typed.
  EXPECT_FALSE(f.docs.modified(file));
  ASSERT_TRUE(f.docs.setText(file, "p 3\n").ok());
  ASSERT_TRUE(f.docs.saveAll().ok());
  EXPECT_EQ(f.store.files[file], "p 3\n");
  EXPECT_FALSE(f.docs.modified(file));
  // The digest is of the text as saved, so it moves on with each successful save.
  EXPECT_EQ(f.docs.savedDigest(file), ProjectDocuments::digest("p 3\n"));

  ASSERT_TRUE(f.docs.setText(file, "p 4\n").ok());
  // Drops the held text without writing it. The store keeps "p 3\n", and the file takes no text
  // until it is adopted again.
  f.docs.discard(file);
  EXPECT_EQ(f.docs.text(file), nullptr);
  EXPECT_TRUE(f.docs.modifiedFiles().empty());
  EXPECT_FALSE(f.docs.setText(file, "x").ok());
}

TEST(ProjectDocuments, DiscardDropsEditsAndTheirStepsAndReloadRevertsOneFile) {
  Fixture f;
  f.openAll();
  ASSERT_TRUE(f.docs.apply(renameSwitch(1, "Gate open")).ok());
  Edit item;
  item.changes.push_back(Change::replace("YAML/Items.yaml", {PathStep::at(1), PathStep::byKey("name")},
                                         YamlNode::makeString("Hi")));
  ASSERT_TRUE(f.docs.apply(std::move(item)).ok());
  // The rename is not saved, so the digest is still that of the text first read.
  EXPECT_EQ(f.docs.savedDigest("YAML/System.yaml"), ProjectDocuments::digest(kSystem));

  // Reverting Items drops its step and every older one (they may rest on it);
  // System keeps its edit in the document.
  ASSERT_TRUE(f.docs.reload("YAML/Items.yaml", f.store.files["YAML/Items.yaml"]).ok());
  EXPECT_EQ(f.text("YAML/Items.yaml"), kItems);
  EXPECT_EQ(f.docs.modifiedFiles(), std::vector<std::string>{"YAML/System.yaml"});

  // Goes further than the reload: the document itself is dropped, and opening it again reads the
  // unchanged text from the store.
  f.docs.discard("YAML/System.yaml");
  EXPECT_EQ(f.docs.find("YAML/System.yaml"), nullptr);
  EXPECT_TRUE(f.docs.modifiedFiles().empty());
  EXPECT_FALSE(f.docs.canUndo());
  auto again = f.docs.open("YAML/System.yaml");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)->serialize(), kSystem);
}
