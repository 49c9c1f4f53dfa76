// The sync record and the external-change check.

#include "core/sync_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/command_surface.h"
#include "core_test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel::core;
using tavrel::testing::nowSeconds;
using tavrel::testing::readBytes;
using tavrel::testing::setModificationTime;
using tavrel::testing::TempDir;
using tavrel::testing::writeBytes;
using Json = nlohmann::ordered_json;

// Exercises the record of when a project was last packed and unpacked, and the check that decides
// whether a data file changed since. The plain tests cover parsing, formatting and stamping; the
// fixture tests lay out a small project with fixed file times, alter one file or the record, and
// look at the verdict. State passes between steps only on disk, as stamps, content digests and
// modification times, so the order of writes matters. Dismissing and the last checks go through
// the command surface, which covers the error texts and the JSON answer too.
struct ParseCase {
  const char* text;
  std::optional<SyncMetadata> expected;
};

// An expected nullopt means the whole text is refused, which differs from an empty SyncMetadata:
// "{}" is a valid record with no stamps, while "null" is no record at all.
TEST(SyncMetadataParse, AcceptsTolerantFormsAndRejectsDoubtfulOnes) {
  const SyncMetadata both{10, 20};
  // The array form is [packed, unpacked] and needs exactly two entries. Unknown keys are tolerated
  // with whatever they hold, yet a repeated key spoils the record even when it is unknown. Numbers
  // must be written as unsigned integers, so 1e3 fails although its value is whole, and
  // 18446744073709551615 passes while one more does not fit 64 bits.
  const std::vector<ParseCase> cases = {
      {"{\n  \"last_packed_at\": 10,\n  \"last_unpacked_at\": 20\n}", both},
      {"{\"last_unpacked_at\":20,\"last_packed_at\":10}", both},
      {"  {\"last_packed_at\": 10, \"last_unpacked_at\": 20, \"extra\": [1, {\"x\": -1}]}\n\t ", both},
      {"{\"last_packed_at\": 10}", SyncMetadata{10, std::nullopt}},
      {"{\"last_unpacked_at\": null}", SyncMetadata{}},
      {"{}", SyncMetadata{}},
      {"[10, 20]", both},
      {"[null, 20]", SyncMetadata{std::nullopt, 20}},
      {"{\"last_packed_at\": 18446744073709551615}", SyncMetadata{UINT64_MAX, std::nullopt}},
      {"{\"last_packed_at\": 10, \"last_packed_at\": 11}", std::nullopt},
      {"{\"extra\": 1, \"extra\": 2}", std::nullopt},
      {"{\"last_packed_at\": -1}", std::nullopt},
      {"{\"last_packed_at\": 1.5}", std::nullopt},
      {"{\"last_packed_at\": 1e3}", std::nullopt},
      {"{\"last_packed_at\": \"10\"}", std::nullopt},
      {"{\"last_packed_at\": 18446744073709551616}", std::nullopt},
      {"[10]", std::nullopt},
      {"[10, 20, 30]", std::nullopt},
      {"{\"last_packed_at\": 10} x", std::nullopt},
      {"{\"last_packed_at\": 10}{}", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
      {"42", std::nullopt},
      {"{\"last_packed_at\": 10, \"note\": \"\xff\"}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseSyncMetadata(c.text), c.expected) << c.text;
}

TEST(SyncMetadataFormat, WritesFourLinesWithoutTrailingBreak) {
  EXPECT_EQ(formatSyncMetadata(SyncMetadata{1734200000, std::nullopt}),
            "{\n  \"last_packed_at\": 1734200000,\n  \"last_unpacked_at\": null\n}");
  EXPECT_EQ(formatSyncMetadata(SyncMetadata{}),
            "{\n  \"last_packed_at\": null,\n  \"last_unpacked_at\": null\n}");
  // Zero is a real stamp and must not come back as null; the pair covers both ends of the range.
  const SyncMetadata both{0, UINT64_MAX};
  EXPECT_EQ(parseSyncMetadata(formatSyncMetadata(both)), both);
}

TEST(WriteSyncMetadata, StampsOneFieldAndKeepsTheOther) {
  TempDir dir;
  const fs::path file = dir / ".tavrel-sync.json";
  // The clock is read on both sides of the write, so the stamp is bounded without assuming that
  // the second does not change in between.
  const uint64_t before = nowSeconds();
  ASSERT_TRUE(writeSyncMetadata(dir.path(), "pack"));
  const uint64_t after = nowSeconds();
  auto packed = readSyncMetadata(dir.path());
  ASSERT_TRUE(packed);
  ASSERT_TRUE(packed->lastPackedAt);
  EXPECT_GE(*packed->lastPackedAt, before);
  EXPECT_LE(*packed->lastPackedAt, after);
  EXPECT_FALSE(packed->lastUnpackedAt);
  EXPECT_EQ(readBytes(file), "{\n  \"last_packed_at\": " + std::to_string(*packed->lastPackedAt) +
                                 ",\n  \"last_unpacked_at\": null\n}");

  // Seeds the record in its array form: the 5 must survive an unpack stamp, while the 7 is
  // replaced by the current time.
  writeBytes(file, "[5, 7]");
  ASSERT_TRUE(writeSyncMetadata(dir.path(), "unpack"));
  auto unpacked = readSyncMetadata(dir.path());
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->lastPackedAt, 5u);
  EXPECT_GE(*unpacked->lastUnpackedAt, before);

  // An unreadable record starts over from nothing.
  writeBytes(file, "{\"last_packed_at\": 5, \"last_packed_at\": 6}");
  ASSERT_TRUE(writeSyncMetadata(dir.path(), "unpack"));
  auto fresh = readSyncMetadata(dir.path());
  ASSERT_TRUE(fresh);
  // Neither 5 nor 6 is salvaged from the repeated key, so only the new stamp remains.
  EXPECT_FALSE(fresh->lastPackedAt);
  EXPECT_TRUE(fresh->lastUnpackedAt);
}

TEST(WriteSyncMetadata, AFailedStampIsReported) {
  TempDir dir;
  CommandSurface surface = makeCommandSurface();
  auto dismiss = [&](const fs::path& root) {
    return surface.call("dismiss_project_sync", Json{{"projectPath", root.string()}});
  };

  auto missing = writeSyncMetadata(dir / "missing", "unpack");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Directory does not exist: " + (dir / "missing").string());
  auto dismissedMissing = dismiss(dir / "missing");
  ASSERT_FALSE(dismissedMissing);
  EXPECT_EQ(dismissedMissing.error(), "Directory does not exist: " + (dir / "missing").string());
  // Neither the direct call nor the command may create the project folder as a side effect of a
  // failed stamp.
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // A record that cannot be replaced (here a folder holds its name, which
  // stops even the superuser) is a failure, not a quiet success.
  fs::create_directories(dir / "project/.tavrel-sync.json");
  auto blocked = dismiss(dir / "project");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(),
            "Failed to write " + (dir / "project/.tavrel-sync.json").string() + ": Is a directory");

  writeBytes(dir / "file", "not a folder");
  // The path exists here, so the refusal comes from the write and carries the system's reason,
  // unlike the message for a missing directory.
  auto notFolder = dismiss(dir / "file");
  ASSERT_FALSE(notFolder);
  EXPECT_EQ(notFolder.error(),
            "Failed to write " + (dir / "file/.tavrel-sync.json").string() + ": Not a directory");

  fs::create_directories(dir / "good");
  auto good = dismiss(dir / "good");
  ASSERT_TRUE(good) << good.error();
  // The command answers JSON null on success, so the proof that it stamped is the record read back
  // on the next line.
  EXPECT_TRUE(good->is_null());
  EXPECT_TRUE(readSyncMetadata(dir / "good"));
}

TEST(WriteSyncMetadata, ARecordLinkedOutOfTheProjectIsNeitherReadNorWritten) {
  TempDir dir;
  fs::create_directories(dir / "project");
  // Both stamps lie decades ahead of the clock, so a value taken over through the link would show
  // up below as an unpack stamp or as a pack stamp that is not under 4000000000.
  const std::string foreign = formatSyncMetadata({uint64_t(4000000000), uint64_t(4000000000)});
  writeBytes(dir / "elsewhere.json", foreign);
  fs::create_symlink(dir / "elsewhere.json", dir / "project/.tavrel-sync.json");

  EXPECT_EQ(readSyncMetadata(dir / "project"), std::nullopt);
  // The write succeeds by putting a regular file in place of the link; writing through it would
  // change elsewhere.json.
  ASSERT_TRUE(writeSyncMetadata(dir / "project", "pack"));
  EXPECT_EQ(readBytes(dir / "elsewhere.json"), foreign);
  EXPECT_FALSE(fs::is_symlink(dir / "project/.tavrel-sync.json"));
  auto meta = readSyncMetadata(dir / "project");
  ASSERT_TRUE(meta);
  EXPECT_FALSE(meta->lastUnpackedAt);
  ASSERT_TRUE(meta->lastPackedAt);
  EXPECT_LT(*meta->lastPackedAt, 4000000000u);
}

// A project whose YAML was produced at `unpackedAt`, with its sync record.
class SyncCheck : public ::testing::Test {
 protected:
  TempDir dir;
  const int64_t base = 1700000000;
  fs::path root() const { return dir.path(); }

  // Starts every test from a quiet state: data 100 seconds older than the YAML, and an unpack
  // stamp equal to the YAML time. The record is written by hand, so no digests exist until a test
  // stamps or dismisses; until then a later file time alone counts as a change, even with the same
  // bytes.
  void SetUp() override {
    writeBytes(dir / "Game.rvproj2", "");
    addYaml("Actors.yaml", base);
    addYaml("Map003.yaml", base);
    addData("Actors.rvdata2", base - 100);
    addData("Map003.rvdata2", base - 100);
    writeBytes(dir / ".tavrel-sync.json", formatSyncMetadata({std::nullopt, uint64_t(base)}));
  }
  void addYaml(const std::string& name, int64_t time) {
    writeBytes(dir / "YAML" / name, "x");
    // The time is set after the write because writing a file moves its modification time to the
    // present.
    setModificationTime(dir / "YAML" / name, time);
  }
  // The default bytes match those from SetUp, so calling this again for the same name changes only
  // the time unless other bytes are passed.
  void addData(const std::string& name, int64_t time, const std::string& bytes = "x") {
    writeBytes(dir / "Data" / name, bytes);
    setModificationTime(dir / "Data" / name, time);
  }
};

TEST_F(SyncCheck, ReportsDataChangedAfterTheUnpack) {
  addData("Map003.rvdata2", base + 10);
  ProjectSyncStatus s = checkProjectSync(root());
  EXPECT_TRUE(s.hasYaml);
  EXPECT_TRUE(s.hasData);
  EXPECT_TRUE(s.rvdataNewer);
  EXPECT_EQ(s.newestDataFile, "Map003.rvdata2");
  EXPECT_EQ(s.newestDataTime, uint64_t(base + 10));
  EXPECT_EQ(s.newestYamlTime, uint64_t(base));
  EXPECT_EQ(s.engineType, "vxace");
}

// The margin is strict: with the baseline at base, a file at base + 2 is still in step and one at
// base + 3 is newer.
TEST_F(SyncCheck, AppliesTheTwoSecondMargin) {
  addData("Map003.rvdata2", base + 2);
  EXPECT_FALSE(checkProjectSync(root()).rvdataNewer);
  addData("Map003.rvdata2", base + 3);
  EXPECT_TRUE(checkProjectSync(root()).rvdataNewer);
}

TEST_F(SyncCheck, ADismissSilencesTheChangeUntilDataChangesAgain) {
  // A minute ago is long after the unpack stamp, so the change is reported, but it is before the
  // stamp the dismissal is about to write.
  addData("Map003.rvdata2", nowSeconds() - 60);
  ASSERT_TRUE(checkProjectSync(root()).rvdataNewer);
  CommandSurface surface = makeCommandSurface();
  ASSERT_TRUE(surface.call("dismiss_project_sync", Json{{"projectPath", root().string()}}));
  EXPECT_FALSE(checkProjectSync(root()).rvdataNewer);
  // New bytes are needed along with the later time, since the dismissal recorded a digest and a
  // matching file would stay quiet.
  addData("Map003.rvdata2", nowSeconds() + 60, "changed by the engine");
  EXPECT_TRUE(checkProjectSync(root()).rvdataNewer);
}

TEST_F(SyncCheck, AFileDatedInTheFutureWithTheSameBytesIsNoChange) {
  CommandSurface surface = makeCommandSurface();
  // The dismissal records the digests of the two data files from SetUp, both holding "x", which
  // the cases below are measured against.
  ASSERT_TRUE(surface.call("dismiss_project_sync", Json{{"projectPath", root().string()}}));
  struct Case {
    const char* what;
    const char* file;
    const char* bytes;
    bool newer;
  };
  // Each case dates its file an hour ahead, well past the margin, so time alone would report all
  // four. Content decides: Map003 with "y" differs from its digest, and Map004 has no digest to
  // match although its byte is the same as the others.
  const Case cases[] = {
      {"touched into the future, same bytes", "Map003.rvdata2", "x", false},
      {"same bytes an hour ahead", "Actors.rvdata2", "x", false},
      {"new bytes", "Map003.rvdata2", "y", true},
      {"a file that had no record", "Map004.rvdata2", "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    addData(c.file, nowSeconds() + 3600, c.bytes);
    ProjectSyncStatus s = checkProjectSync(root());
    EXPECT_EQ(s.rvdataNewer, c.newer);
    if (c.newer) {
      EXPECT_EQ(s.newestDataFile, c.file);
    }
    // Back as recorded for the next case.
    addData(c.file, nowSeconds() + 3600, "x");
    // Restoring "x" does not give this file a digest, so left in place it would go on counting as
    // a change in the checks that follow.
    if (std::string(c.file) == "Map004.rvdata2") fs::remove(dir / "Data" / c.file);
  }
  // The record follows every stamp: after another dismiss the new bytes are the known ones.
  addData("Map003.rvdata2", nowSeconds() + 3600, "y");
  ASSERT_TRUE(checkProjectSync(root()).rvdataNewer);
  ASSERT_TRUE(surface.call("dismiss_project_sync", Json{{"projectPath", root().string()}}));
  // Map003 is still dated an hour ahead, so the silence comes from the renewed digest and not from
  // the stamp.
  EXPECT_FALSE(checkProjectSync(root()).rvdataNewer);
}

// The record vouches for files inside the project only: a data file linked
// out of it gets no digest, one linked to a file inside does.
TEST_F(SyncCheck, TheRecordHoldsDigestsOfFilesInsideTheProjectOnly) {
  // A second temporary folder puts the link's target outside the project root.
  TempDir away;
  writeBytes(away / "Foreign.rvdata2", "x");
  fs::create_symlink(away / "Foreign.rvdata2", dir / "Data" / "Map004.rvdata2");
  writeBytes(dir / "Kept.bin", "x");
  fs::create_symlink(dir / "Kept.bin", dir / "Data" / "Map005.rvdata2");
  ASSERT_TRUE(writeSyncMetadata(root(), "unpack"));
  // Digests live in a file of their own beside the stamps, keyed by the data file's name and, for
  // a link, by the name of the link.
  const Json record = Json::parse(readBytes(dir / ".tavrel-sync-digests.json"));
  std::vector<std::string> names;
  for (auto it = record.begin(); it != record.end(); ++it) names.push_back(it.key());
  // Sorted so that the order in which the folder was scanned does not matter.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Actors.rvdata2", "Map003.rvdata2", "Map005.rvdata2"}));
  // All hold the same byte, read the same way.
  EXPECT_EQ(record["Map005.rvdata2"], record["Actors.rvdata2"]);
  // Touched into the future with the same bytes: only the file without a record is a change.
  setModificationTime(away / "Foreign.rvdata2", nowSeconds() + 3600);
  ProjectSyncStatus s = checkProjectSync(root());
  EXPECT_TRUE(s.rvdataNewer);
  EXPECT_EQ(s.newestDataFile, "Map004.rvdata2");
  // Removes the link, not its target, so that the one file without a digest no longer decides the
  // result.
  fs::remove(dir / "Data" / "Map004.rvdata2");
  // The time is set on the target and seen through the Map005 link; its digest still matches, so
  // nothing is reported.
  setModificationTime(dir / "Kept.bin", nowSeconds() + 3600);
  EXPECT_FALSE(checkProjectSync(root()).rvdataNewer);
}

TEST_F(SyncCheck, BaselineIsTheLaterStampOrTheNewestYaml) {
  // With the file at base + 50 and a margin of two seconds, a baseline of base + 48 silences it
  // and base + 47 does not. The two mirrored array cases show that the later stamp counts,
  // whichever field holds it.
  addData("Map003.rvdata2", base + 50);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"{\"last_packed_at\": " + std::to_string(base + 48) + "}", false},
      {"{\"last_packed_at\": " + std::to_string(base + 47) + "}", true},
      {"[" + std::to_string(base + 48) + ", " + std::to_string(base) + "]", false},
      {"[" + std::to_string(base) + ", " + std::to_string(base + 48) + "]", false},
      {"[" + std::to_string(base + 10) + ", " + std::to_string(base + 20) + "]", true},
      {"not json: treated as absent, so the newest YAML file decides", true},
      {"{}", true},
  };
  for (const auto& [record, newer] : cases) {
    writeBytes(dir / ".tavrel-sync.json", record);
    EXPECT_EQ(checkProjectSync(root()).rvdataNewer, newer) << record;
  }
  fs::remove(dir / ".tavrel-sync.json");
  EXPECT_TRUE(checkProjectSync(root()).rvdataNewer);
  // With no record left, the newest YAML time is the baseline; moving it from base to base + 48
  // brings the gap down to the allowed two seconds.
  addYaml("Map003.yaml", base + 48);
  EXPECT_FALSE(checkProjectSync(root()).rvdataNewer);
}

TEST_F(SyncCheck, ScansExtensionsIgnoringCaseAndSkipsFolders) {
  fs::remove_all(dir / "Data");
  fs::remove_all(dir / "YAML");
  addData("SYSTEM.RXDATA", base + 30);
  // This file and the folder below are dated later than the real data file, so counting either
  // would push the newest time past base + 30.
  addData("notes.txt", base + 90);
  fs::create_directories(dir / "Data" / "Folder.rvdata2");
  setModificationTime(dir / "Data" / "Folder.rvdata2", base + 95);
  addYaml("MAP.YML", base);
  ProjectSyncStatus s = checkProjectSync(root());
  EXPECT_TRUE(s.hasData);
  EXPECT_TRUE(s.hasYaml);
  EXPECT_EQ(s.newestDataFile, "SYSTEM.RXDATA");
  EXPECT_EQ(s.newestDataTime, uint64_t(base + 30));
  EXPECT_TRUE(s.rvdataNewer);
}

TEST_F(SyncCheck, ADataFileNameNotValidUtf8IsNull) {
  fs::remove_all(dir / "Data");
  // The bytes 0xff and 0xfe never occur in UTF-8, so the name cannot go into a JSON string; the
  // file still counts and its time is still reported.
  addData("\xff\xfe.rvdata2", base + 40);
  ProjectSyncStatus s = checkProjectSync(root());
  EXPECT_TRUE(s.hasData);
  EXPECT_EQ(s.newestDataTime, uint64_t(base + 40));
  EXPECT_FALSE(s.newestDataFile);
}

TEST_F(SyncCheck, DataWithoutYamlIsNotANewerReport) {
  fs::remove_all(dir / "YAML");
  // The data is 500 seconds past the unpack stamp, which is still there, yet without YAML there is
  // nothing for it to be newer than.
  addData("Map003.rvdata2", base + 500);
  ProjectSyncStatus s = checkProjectSync(root());
  EXPECT_TRUE(s.hasData);
  EXPECT_FALSE(s.hasYaml);
  EXPECT_FALSE(s.rvdataNewer);
  EXPECT_FALSE(s.newestYamlTime);
}

TEST_F(SyncCheck, TimesBefore1970AreIgnored) {
  fs::remove_all(dir / "Data");
  // A negative time turned into an unsigned one would become enormous and make the file look
  // newest; instead it proves that data exists but supplies neither time nor name.
  addData("Old.rvdata2", -100);
  ProjectSyncStatus s = checkProjectSync(root());
  EXPECT_TRUE(s.hasData);
  EXPECT_FALSE(s.newestDataTime);
  EXPECT_FALSE(s.newestDataFile);
  EXPECT_FALSE(s.rvdataNewer);
}

// Unlike dismissing, checking a missing folder is no error. The ordered JSON type keeps insertion
// order, so comparing the dumped text pins the order of the keys as well as their values.
TEST(SyncCheckCommand, AMissingProjectAnswersTheEmptyRecordInKeyOrder) {
  TempDir dir;
  CommandSurface surface = makeCommandSurface();
  auto answer = surface.call("check_project_sync", Json{{"projectPath", (dir / "gone").string()}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(),
            "{\"has_yaml\":false,\"has_data\":false,\"rvdata_newer\":false,\"newest_data_file\":null,"
            "\"newest_data_time\":null,\"newest_yaml_time\":null,\"engine_type\":\"unknown\"}");
}

TEST(SyncCheckCommand, ReadsTheFixtureProjects) {
  const fs::path fixtures = TAVREL_FIXTURES_DIR;
  CommandSurface surface = makeCommandSurface();
  // The fixtures keep whatever file times they have on disk, so the verdict on newer data is left
  // out and only presence, engine and a reported name are asserted.
  for (const auto& [name, engine] :
       {std::pair{"xp-pancake", "xp"}, {"vx-examplius", "vx"}, {"vxace-srpg", "vxace"}}) {
    auto answer = surface.call("check_project_sync", Json{{"projectPath", (fixtures / name).string()}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["has_data"], true) << name;
    EXPECT_EQ((*answer)["engine_type"], engine) << name;
    EXPECT_TRUE((*answer)["newest_data_file"].is_string()) << name;
  }
}

}  // namespace
