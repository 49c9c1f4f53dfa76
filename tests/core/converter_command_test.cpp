// `run_converter`: routing of the action, the project path, and the sync record
// that is stamped after a successful run only.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_surface.h"
#include "core/sync_metadata.h"
#include "tests/support/temp_files.h"

namespace {
using tavrel::test_support::slurp;
using tavrel::test_support::spit;
using tavrel::test_support::TempDir;
namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::core;
using json = nlohmann::ordered_json;

// Drives `run_converter` through a command surface built by `makeCommandSurface` and judges it by
// its result text and by what is left on disk. A test that converts files first builds a small
// project in its own `TempDir`, then sends JSON arguments through the fixture's `run`. Unpack
// turns Data/ into YAML/ and Scripts/, and pack goes the other way, so a pack needs YAML put there
// by an earlier unpack or by the test itself. The sync record in the project root is read back to
// see which stamps changed. Whole seconds since the epoch from this helper bracket those stamps.
uint64_t now() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// A VX Ace project with one data file and an empty scripts archive.
fs::path smallProject(const fs::path& root) {
  // This project counts as two data files in the success messages. The explicit lengths matter for
  // the byte strings: the scripts archive ends in a NUL, and a plain C string would stop before
  // it, giving three bytes instead of four.
  spit(root / "Game.rvproj2", "RPGVXAce 1.02");
  spit(root / "Data" / "Actors.rvdata2", std::string("\x04\x08[\x06i\x06", 6));  // [1]
  spit(root / "Data" / "Scripts.rvdata2", std::string("\x04\x08[\x00", 4));
  return root;
}

// Holds one command surface per test and sends calls by command name, so argument checking is
// covered along with the conversion itself.
class RunConverter : public ::testing::Test {
 protected:
  CommandSurface surface = makeCommandSurface();
  // The default context is empty, so a test that wants progress reports has to pass its own with
  // `progress` set.
  CommandResult run(json args, const CallContext& ctx = {}) {
    return surface.call("run_converter", args, ctx);
  }
  const fs::path metadataPath(const fs::path& root) { return root / std::string(kSyncMetadataFileName); }
};

// The action is matched as it stands, with no trimming or case folding: "Pack" and "pack " are
// both unknown. The error repeats the text as sent, trailing space included, and an empty action
// gives the bare prefix.
TEST_F(RunConverter, UnknownActionIsExactAndWritesNothing) {
  TempDir dir;
  const fs::path root = smallProject(dir.path());
  for (const char* action : {"Pack", "UNPACK", "pack ", "", "sync"}) {
    auto r = run({{"action", action}, {"projectPath", root.string()}});
    ASSERT_FALSE(r.ok()) << action;
    EXPECT_EQ(r.error(), std::string("Unknown action: ") + action);
  }
  // YAML, Scripts and the record are what a run would leave behind, so their absence shows that
  // the action is refused before any work starts.
  EXPECT_FALSE(fs::exists(root / "YAML"));
  EXPECT_FALSE(fs::exists(root / "Scripts"));
  EXPECT_FALSE(fs::exists(metadataPath(root)));
}

TEST_F(RunConverter, MissingFolderIsAnInvalidProjectPath) {
  TempDir dir;
  const fs::path missing = dir.path() / "no-such-game";
  auto r = run({{"action", "unpack"}, {"projectPath", missing.string()}});
  ASSERT_FALSE(r.ok());
  // The message joins the path as given with the system's reason. The two checks after it make
  // sure that the missing folder was not created along the way.
  EXPECT_EQ(r.error(), "Invalid project path: " + missing.string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(RunConverter, UnpackThenPackStampsEachField) {
  TempDir dir;
  const fs::path root = smallProject(dir.path());
  // Taken before the run, so the stamp must lie between this value and a later `now()`. Both ends
  // are inclusive because a run often starts and ends within the same second.
  const uint64_t before = now();

  auto unpacked = run({{"action", "unpack"}, {"projectPath", root.string()}});
  ASSERT_TRUE(unpacked.ok()) << unpacked.error();
  EXPECT_EQ(*unpacked, json("Successfully unpacked 2 data files to YAML & Scripts"));
  auto meta = readSyncMetadata(root);
  ASSERT_TRUE(meta.has_value());
  // An unpack fills in its own field only; the pack time stays absent rather than becoming zero.
  EXPECT_FALSE(meta->lastPackedAt.has_value());
  ASSERT_TRUE(meta->lastUnpackedAt.has_value());
  EXPECT_GE(*meta->lastUnpackedAt, before);
  EXPECT_LE(*meta->lastUnpackedAt, now());

  auto packed = run({{"action", "pack"}, {"projectPath", root.string()}, {"database", nullptr}});
  ASSERT_TRUE(packed.ok()) << packed.error();
  EXPECT_EQ(*packed, json("Successfully packed 2 files to Data/ (*.rvdata2)"));
  auto after = readSyncMetadata(root);
  ASSERT_TRUE(after.has_value());
  // The pack rewrites the record but must carry the earlier unpack time over. Building a fresh
  // record from the pack alone would lose it.
  EXPECT_EQ(after->lastUnpackedAt, meta->lastUnpackedAt);
  ASSERT_TRUE(after->lastPackedAt.has_value());
  EXPECT_GE(*after->lastPackedAt, before);
}

TEST_F(RunConverter, FailedRunLeavesTheRecordAsItWas) {
  TempDir dir;
  const fs::path root = smallProject(dir.path());
  // The old times 100 and 200 could not come from a new stamp, and the final comparison is on the
  // raw text, so even a rewrite with the same values in another layout would show.
  const std::string record = "{\n  \"last_packed_at\": 100,\n  \"last_unpacked_at\": 200\n}";
  spit(metadataPath(root), record);

  // Nothing has been unpacked, so YAML/Map007.yaml is not there. The name in `database` is looked
  // up under YAML/ with ".yaml" added.
  auto pack = run({{"action", "pack"}, {"projectPath", root.string()}, {"database", "Map007"}});
  ASSERT_FALSE(pack.ok());
  EXPECT_EQ(pack.error(), "File not found: " + (root / "YAML" / "Map007.yaml").string());

  // The unpack fails on contents this time, not on a missing path. Only the file name is looked
  // for, which leaves the wording of the parse error free to change.
  spit(root / "Data" / "Broken.rvdata2", "not marshal");
  auto unpack = run({{"action", "unpack"}, {"projectPath", root.string()}});
  ASSERT_FALSE(unpack.ok());
  EXPECT_NE(unpack.error().find("Broken.rvdata2"), std::string::npos) << unpack.error();

  EXPECT_EQ(slurp(metadataPath(root)), record);
}

TEST_F(RunConverter, DatabaseLeftOutOrNullMeansTheWholeProject) {
  TempDir dir;
  const fs::path root = smallProject(dir.path());
  // Only Actors has YAML here, so a whole-project pack reports 1 file although Data/ holds two.
  // The count follows what is there to pack.
  spit(root / "YAML" / "Actors.yaml", "- 1\n");
  auto leftOut = run({{"action", "pack"}, {"projectPath", root.string()}});
  auto null = run({{"action", "pack"}, {"projectPath", root.string()}, {"database", nullptr}});
  auto one = run({{"action", "pack"}, {"projectPath", root.string()}, {"database", "Actors"}});
  // The three results are checked together before they are dereferenced below.
  ASSERT_TRUE(leftOut.ok() && null.ok() && one.ok());
  EXPECT_EQ(*leftOut, json("Successfully packed 1 files to Data/ (*.rvdata2)"));
  EXPECT_EQ(*null, *leftOut);
  // Packing a single database has its own message, which names the data file written instead of
  // giving a count.
  EXPECT_EQ(*one, json("Packed Actors.rvdata2"));
}

TEST_F(RunConverter, WorksOnTheCanonicalPathAndReportsProgress) {
  TempDir dir;
  const fs::path root = smallProject(dir.path() / "real");
  // The project is reached below through a link and a "Data/.." detour, yet the output is looked
  // for under the real folder.
  fs::create_directory_symlink(root, dir.path() / "link");
  std::vector<std::string> names;
  CallContext ctx;
  // The view is copied into a string because it need not outlive the callback. Names are sorted
  // before the comparison, so the test does not depend on the order of the reports.
  ctx.progress = [&](size_t, size_t total, std::string_view name) {
    EXPECT_EQ(total, 2u);
    names.emplace_back(name);
  };
  auto r = run({{"action", "unpack"}, {"projectPath", (dir.path() / "link" / "Data" / "..").string()}}, ctx);
  ASSERT_TRUE(r.ok()) << r.error();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Actors.rvdata2", "Scripts.rvdata2"}));
  EXPECT_TRUE(fs::exists(root / "YAML" / "Actors.yaml"));
  EXPECT_TRUE(readSyncMetadata(root).has_value());
  EXPECT_FALSE(fs::is_symlink(root / std::string(kSyncMetadataFileName)));
}

TEST_F(RunConverter, AStampThatCannotBeWrittenIsNotedAfterTheSuccess) {
  TempDir dir;
  const fs::path root = smallProject(dir.path());
  // A folder in the record's place: no one, the superuser included, can replace it.
  fs::create_directory(metadataPath(root));
  auto r = run({{"action", "unpack"}, {"projectPath", root.string()}});
  // A stamp that fails does not turn the run into an error: the result stays ok and the warning is
  // appended to the usual success text.
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(
      *r,
      json("Successfully unpacked 2 data files to YAML & Scripts. Warning: the sync record was not saved: "
           "Failed to write " +
           metadataPath(root).string() + ": Is a directory"));
  // The data was converted all the same.
  EXPECT_TRUE(fs::exists(root / "YAML" / "Actors.yaml"));
}

// Leaving the key out fails in argument checking, with a different message from an empty action,
// which reaches the command and is reported as unknown.
TEST_F(RunConverter, MissingActionIsAnArgumentError) {
  auto r = run({{"projectPath", "/tmp"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(
      r.error(),
      "invalid args `action` for command `run_converter`: command run_converter missing required key action");
}

}  // namespace

namespace {

// Follows one damaged file through three runs: a full unpack that fails, an unpack that leaves the
// file out, and a pack that must not touch it.
TEST_F(RunConverter, AnUnpackLeavingOutUnreadableFilesOpensTheRestAndPacksLeaveThemAlone) {
  TempDir dir;
  const fs::path root = smallProject(dir.path());
  const std::string cut("\x04\x08[\x07i", 5);  // a list of two that ends after one element's tag
  spit(root / "Data" / "Items.rvdata2", cut);
  spit(root / "Data" / "Weapons.rvdata2", std::string("\x04\x08[\x00", 4));

  auto whole = run({{"action", "unpack"}, {"projectPath", root.string()}});
  ASSERT_FALSE(whole.ok());
  EXPECT_NE(whole.error().find("Items.rvdata2"), std::string::npos) << whole.error();
  // Actors is readable, yet it has no YAML either: one bad file keeps the output of the good ones
  // from appearing.
  EXPECT_FALSE(fs::exists(root / "YAML" / "Actors.yaml")) << "all or nothing";

  // Names one per line; an empty line or a name that is not there changes nothing.
  auto rest = run({{"action", "unpack"},
                   {"projectPath", root.string()},
                   {"leaveOut", "Items.rvdata2\n\nNotThere.rvdata2"}});
  ASSERT_TRUE(rest.ok()) << rest.error();
  // Three files are Actors, Scripts and Weapons. Items is left out, and the unknown name in the
  // list neither fails the run nor alters the count.
  EXPECT_EQ(*rest, json("Successfully unpacked 3 data files to YAML & Scripts"));
  EXPECT_TRUE(fs::exists(root / "YAML" / "Actors.yaml"));
  EXPECT_TRUE(fs::exists(root / "YAML" / "Weapons.yaml"));
  EXPECT_FALSE(fs::exists(root / "YAML" / "Items.yaml"));

  // Items has no YAML at this point, so the pack has nothing to build it from. The damaged bytes
  // must survive unchanged, since they are the only copy.
  auto packed = run({{"action", "pack"}, {"projectPath", root.string()}});
  ASSERT_TRUE(packed.ok()) << packed.error();
  EXPECT_EQ(slurp(root / "Data" / "Items.rvdata2"), cut) << "a file left out is never written over";
}

}  // namespace
