// Project root resolution, engine detection and data extension detection.

#include "rpg/project_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/core/core_test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel::rpg;
using tavrel::testing::ScopedCwd;
using tavrel::testing::TempDir;
using tavrel::testing::writeBytes;

// Relative paths of files to create (with their content) under a project root.
using Files = std::vector<std::pair<std::string, std::string>>;

// Creates the files of one case. The folders in the relative paths come into being through
// writeBytes, and an empty list leaves the root an empty folder.
void build(const fs::path& root, const Files& files) {
  for (const auto& [rel, content] : files) writeBytes(root / rel, content);
}

// One project and the engine name expected for it. The label is printed on failure, since the
// generated test names hold just a number.
struct EngineCase {
  const char* label;
  Files files;
  const char* expected;
};

// The parameterised cases run as the suite Cases/EngineDetection, so the plain tests below may use
// the name EngineDetection without clashing with this fixture class.
class EngineDetection : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EngineDetection, FollowsTheFirstEvidence) {
  TempDir dir;
  build(dir.path(), GetParam().files);
  EXPECT_EQ(tavrel::rpg::detectEngineType(dir.path()), GetParam().expected) << GetParam().label;
}

// Starts with "terms:", which would mean VX Ace if the text were searched. The bytes FF and FE
// never occur in UTF-8, so the file as a whole has to be passed over.
const std::string kInvalidUtf8 = "terms:\n\xff\xfe";

// Cases that mix evidence fix the order. VX Ace files are tried before XP's and XP's before VX's,
// whether project file or system data: Game.rvproj with System.rxdata gives xp. An rvdata map
// alone settles nothing, so the YAML keys are still asked, and there magic_number: wins over
// terms:. Tilesets.yaml counts when System.yaml gives no answer, and vx is what remains. Tests are
// named by index because labels with spaces are not valid names, so a case added in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineDetection,
    ::testing::Values(
        EngineCase{"no evidence at all", {}, "vx"},
        EngineCase{
            "project file beats data file", {{"Game.rvproj2", ""}, {"Data/System.rxdata", ""}}, "vxace"},
        EngineCase{"VX Ace system data beats XP project file",
                   {{"Game.rxproj", ""}, {"Data/System.rvdata2", ""}},
                   "vxace"},
        EngineCase{
            "XP system data beats VX project file", {{"Game.rvproj", ""}, {"Data/System.rxdata", ""}}, "xp"},
        EngineCase{"VX project file", {{"Game.rvproj", ""}}, "vx"},
        EngineCase{"VX system data", {{"Data/System.rvdata", ""}}, "vx"},
        EngineCase{"XP scripts archive only, via the data extension", {{"Data/Scripts.rxdata", ""}}, "xp"},
        EngineCase{"VX Ace map file found by the scan", {{"Data/Map001.rvdata2", ""}}, "vxace"},
        EngineCase{"capital extension does not count", {{"Data/Map001.RVDATA2", ""}}, "vx"},
        EngineCase{"terms: means VX Ace", {{"YAML/System.yaml", "terms:\n  basic: []\n"}}, "vxace"},
        EngineCase{"magic_number: means XP even with terms:",
                   {{"YAML/System.yaml", "terms:\nmagic_number: 1\n"}},
                   "xp"},
        EngineCase{"words: means XP", {{"YAML/System.yaml", "words:\n  gold: G\n"}}, "xp"},
        EngineCase{"the search is case-sensitive", {{"YAML/System.yaml", "Terms:\n"}}, "vx"},
        EngineCase{"no key, Tilesets.yaml present",
                   {{"YAML/System.yaml", "x: 1\n"}, {"YAML/Tilesets.yaml", ""}},
                   "vxace"},
        EngineCase{"no System.yaml, Tilesets.yaml present", {{"YAML/Tilesets.yaml", ""}}, "vxace"},
        EngineCase{"System.yaml not UTF-8 is not read", {{"YAML/System.yaml", kInvalidUtf8}}, "vx"},
        EngineCase{"System.yaml not UTF-8, Tilesets.yaml present",
                   {{"YAML/System.yaml", kInvalidUtf8}, {"YAML/Tilesets.yaml", ""}},
                   "vxace"},
        EngineCase{"rvdata files go on to the YAML evidence",
                   {{"Data/Map001.rvdata", ""}, {"YAML/System.yaml", "terms:\n"}},
                   "vxace"},
        EngineCase{"a project file stops before the YAML evidence",
                   {{"Game.rvproj", ""}, {"YAML/System.yaml", "words:\n"}},
                   "vx"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A root that is missing or empty text is told apart from an existing folder without evidence,
// which gives "vx".
TEST(EngineDetection, MissingOrEmptyRootIsUnknown) {
  TempDir dir;
  EXPECT_EQ(tavrel::rpg::detectEngineType(dir / "missing"), "unknown");
  EXPECT_EQ(tavrel::rpg::detectEngineType(fs::path()), "unknown");
}

// Whole projects, one for each engine, where many pieces of evidence occur together instead of one
// or two.
TEST(EngineDetection, ReadsTheFixtureProjects) {
  const fs::path fixtures = TAVREL_FIXTURES_DIR;
  EXPECT_EQ(tavrel::rpg::detectEngineType(fixtures / "xp-pancake"), "xp");
  EXPECT_EQ(tavrel::rpg::detectEngineType(fixtures / "vx-examplius"), "vx");
  EXPECT_EQ(tavrel::rpg::detectEngineType(fixtures / "vxace-srpg"), "vxace");
}

// One project and the data extension expected for it, written without its dot.
struct ExtensionCase {
  const char* label;
  Files files;
  const char* expected;
};

class DataExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(DataExtension, FollowsTheFirstEvidence) {
  TempDir dir;
  build(dir.path(), GetParam().files);
  // The Data folder is passed whether or not the case created it. Project files are looked for
  // beside it, in its parent.
  EXPECT_EQ(tavrel::rpg::detectDataExtension(dir / "Data"), GetParam().expected) << GetParam().label;
}

// A project file beside Data outranks the files inside: Game.rxproj with Map001.rvdata2 gives
// rxdata. Unlike in engine detection, an rvdata file does settle the matter here, so words: in the
// YAML cannot turn it into rxdata. Names are compared as they stand, so RVDATA2 does not match,
// and a folder called Backup.rvdata2 counts like a file. When Data shows nothing, the engine found
// from the YAML picks the extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataExtension,
    ::testing::Values(
        ExtensionCase{"nothing: rvdata", {}, "rvdata"},
        ExtensionCase{
            "project file beside Data", {{"Game.rvproj2", ""}, {"Data/System.rxdata", ""}}, "rvdata2"},
        ExtensionCase{"XP project file", {{"Game.rxproj", ""}, {"Data/Map001.rvdata2", ""}}, "rxdata"},
        ExtensionCase{"VX Ace scripts before XP system",
                      {{"Data/System.rxdata", ""}, {"Data/Scripts.rvdata2", ""}},
                      "rvdata2"},
        ExtensionCase{"XP scripts before VX system",
                      {{"Data/System.rvdata", ""}, {"Data/Scripts.rxdata", ""}},
                      "rxdata"},
        ExtensionCase{"scan finds a map", {{"Data/Map001.rxdata", ""}}, "rxdata"},
        ExtensionCase{"scan counts folders too", {{"Data/Backup.rvdata2/x", ""}}, "rvdata2"},
        ExtensionCase{"a leading dot is no extension", {{"Data/.rxdata", ""}}, "rvdata"},
        ExtensionCase{"capitals do not match", {{"Data/Map001.RVDATA2", ""}}, "rvdata"},
        ExtensionCase{
            "a name not valid UTF-8 with a valid extension", {{"Data/\xff\xfe.rxdata", ""}}, "rxdata"},
        // No evidence in Data: the engine the YAML shows decides.
        ExtensionCase{"no Data, XP YAML", {{"YAML/System.yaml", "magic_number: 1\n"}}, "rxdata"},
        ExtensionCase{"no Data, VX Ace YAML", {{"YAML/System.yaml", "terms:\n"}}, "rvdata2"},
        ExtensionCase{"no Data, only Tilesets.yaml", {{"YAML/Tilesets.yaml", ""}}, "rvdata2"},
        ExtensionCase{"no data files in Data, XP YAML",
                      {{"Data/readme.txt", ""}, {"YAML/System.yaml", "words:\n"}},
                      "rxdata"},
        ExtensionCase{"rvdata evidence stands over XP YAML",
                      {{"Data/Map001.rvdata", ""}, {"YAML/System.yaml", "words:\n"}},
                      "rvdata"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Data exists but is empty. The words: key gives xp, and xp gives rxdata.
TEST(DataExtension, AnEmptyDataFolderFallsBackOnTheEngine) {
  TempDir dir;
  fs::create_directory(dir / "Data");
  writeBytes(dir / "YAML/System.yaml", "words:\n");
  EXPECT_EQ(tavrel::rpg::detectDataExtension(dir / "Data"), "rxdata");
  // Tells the two sources apart: the folder itself offers no evidence, so the rxdata above came
  // from the fallback.
  EXPECT_EQ(tavrel::rpg::dataExtensionEvidence(dir / "Data"), std::nullopt);
  EXPECT_EQ(tavrel::rpg::detectEngineType(dir.path()), "xp");
}

TEST(ProjectArgument, RefusesBlankAndNulPaths) {
  TempDir dir;
  // U+3000 is the ideographic space and counts as blank. The strings with a NUL are built with an
  // explicit length, 11 bytes for the NUL and "/elsewhere", because a plain literal would end at
  // the NUL. The text before it names a folder that exists, so a path cut off there would be
  // accepted by mistake.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "Invalid project path: the path is blank"},
      {"   ", "Invalid project path: the path is blank"},
      {"\t\n", "Invalid project path: the path is blank"},
      {"\u3000", "Invalid project path: the path is blank"},
      {dir.path().string() + std::string("\0/elsewhere", 11),
       "Invalid project path: the path holds a NUL byte"},
      {std::string("\0", 1), "Invalid project path: the path holds a NUL byte"},
  };
  for (const auto& [text, error] : refused) {
    auto root = tavrel::rpg::resolveProjectArgument(text);
    ASSERT_FALSE(root) << text;
    EXPECT_EQ(root.error(), error);
  }
  // A usable path passes through unchanged.
  auto fine = tavrel::rpg::resolveProjectArgument(dir.path().string());
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_EQ(*fine, dir.path());
}

TEST(DataExtension, BareDataFolderLooksBesideTheWorkingFolder) {
  TempDir dir;
  writeBytes(dir / "Game.rxproj", "");
  fs::create_directory(dir / "Data");
  // Declared after the temporary folder, so it is destroyed first, while that folder still exists.
  // Keep this order in the tests below as well.
  ScopedCwd cwd(dir.path());
  // The text "Data" has no parent part, so the project file has to be sought in the working folder
  // itself.
  EXPECT_EQ(tavrel::rpg::detectDataExtension("Data"), "rxdata");
}

// A dot counts only when it is not the first character. In "..yaml" the last dot is at index 1, so
// the extension is yaml; in ".yaml" it is at index 0, so there is none. A dot at the end gives
// empty text.
TEST(FileExtension, TextAfterTheLastDotNotLeading) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"Map001.yaml", "yaml"}, {".yaml", ""}, {"a.b.c", "c"}, {"noext", ""},
      {"..yaml", "yaml"},      {"a.", ""},    {"", ""}};
  for (const auto& [name, ext] : cases) EXPECT_EQ(tavrel::rpg::fileExtension(name), ext) << name;
}

// Blank text gives an empty path here, where resolveProjectArgument reports an error. The no-break
// space and the ideographic space count as blank too.
TEST(ResolveProjectPath, BlankTextIsTheEmptyPath) {
  for (std::string_view text : {"", "   ", "\t\n ", "\u3000 \u00a0"})
    EXPECT_EQ(tavrel::rpg::resolveProjectPath(text), fs::path()) << text;
}

// Needs no working folder guard, as an absolute path does not depend on it.
TEST(ResolveProjectPath, ExistingAbsolutePathIsKept) {
  TempDir dir;
  EXPECT_EQ(tavrel::rpg::resolveProjectPath(dir.path().string()), dir.path());
  // A missing absolute path cannot be found anywhere else: it comes back as given.
  EXPECT_EQ(tavrel::rpg::resolveProjectPath((dir / "missing").string()), dir / "missing");
}

// The text is not trimmed. With a space in front of the slash it is no longer absolute, so it is
// searched for like a relative name. The working folder is a new, empty one, so nothing is found
// and the text comes back as given, space included.
TEST(ResolveProjectPath, LeadingBlankMakesTheTextRelative) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  const std::string text = " " + dir.path().string();
  EXPECT_EQ(tavrel::rpg::resolveProjectPath(text), fs::path(text));
}

// "Here" lies in the working folder and "Beside" in its parent; both come back as absolute paths.
// A name found nowhere comes back relative, as it was given, so the caller must still check that
// it exists.
TEST(ResolveProjectPath, SearchesWorkingFolderThenItsParent) {
  TempDir dir;
  fs::create_directories(dir / "inner" / "Here");
  fs::create_directories(dir / "Beside");
  ScopedCwd cwd(dir / "inner");
  EXPECT_EQ(tavrel::rpg::resolveProjectPath("Here"), dir / "inner" / "Here");
  EXPECT_EQ(tavrel::rpg::resolveProjectPath("Beside"), dir / "Beside");
  EXPECT_EQ(tavrel::rpg::resolveProjectPath("Nowhere-5f1c"), fs::path("Nowhere-5f1c"));
}

TEST(ResolveProjectPath, SearchesTheProgramsAncestors) {
  // A folder beside the test program's folder (build/), found neither in the
  // working folder nor in its parent.
  TempDir work;
  // Two levels deep, so that the parent of the working folder is also an empty folder of this test
  // and cannot supply the name.
  fs::create_directories(work / "a" / "b");
  ScopedCwd cwd(work / "a" / "b");
  // On Linux this link leads to the running program, whatever the working folder is.
  const fs::path programDir = fs::canonical("/proc/self/exe").parent_path();
  // The process id keeps test programs running at the same time from sharing a folder.
  const std::string name = "tavrel-resolve-probe-" + std::to_string(::getpid());
  const fs::path probe = programDir.parent_path() / name;
  fs::create_directory(probe);
  fs::path found = tavrel::rpg::resolveProjectPath(name);
  // Removed by hand, because this folder lies in the build tree and no TempDir cleans it up. The
  // result is already stored, so the check can follow.
  fs::remove(probe);
  EXPECT_EQ(found, probe);
}

TEST(CanonicalProjectPath, ResolvesLinksAndFailsForMissingFolders) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  auto canonical = tavrel::rpg::canonicalProjectPath(dir / "link");
  ASSERT_TRUE(canonical) << canonical.error();
  // The whole path is resolved, so this also needs the temporary folder's own path to be free of
  // links.
  EXPECT_EQ(*canonical, dir / "real");

  auto missing = tavrel::rpg::canonicalProjectPath(dir / "missing");
  ASSERT_FALSE(missing);
  // The bare system message, without the path; a caller that wants the path in it has to add it.
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_FALSE(tavrel::rpg::canonicalProjectPath(fs::path()));
}

}  // namespace
