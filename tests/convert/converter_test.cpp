// Whole-project pack and unpack: which files are converted, under which names,
// every message, what is (and is not) written when a run stops, and round trips
// of the fixture projects of the three engines.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/temp_files.h"
#include "convert/converter.h"
#include "convert/marshal/document.h"
#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"

namespace {
using tavrel::test_support::slurp;
using tavrel::test_support::spit;
using tavrel::test_support::TempDir;
namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::convert;
using marshal::MarshalDocument;

// Every file below `dir`, by path relative to it, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = slurp(e.path());
  return out;
}

// Names of the files that differ between two snapshots (missing on either side included).
std::vector<std::string> differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::vector<std::string> out;
  for (const auto& [k, v] : a)
    if (auto it = b.find(k); it == b.end() || it->second != v) out.push_back(k);
  for (const auto& [k, v] : b)
    if (!a.count(k)) out.push_back(k);
  return out;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The order in which the file system lists a folder's entries (what the driver follows).
std::vector<std::string> listingOrder(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// A small Marshal data file: [n, "text n"].
std::string dataFile(int n) {
  MarshalDocument doc;
  uint32_t items[2] = {doc.integer(n), doc.string("text " + std::to_string(n))};
  doc.setRoot(doc.array(items));
  return marshal::dump(doc);
}

std::string emptyScriptsArchive() { return std::string("\x04\x08[\x00", 4); }

fs::path vxAceProject(const fs::path& root) {
  spit(root / "Game.rvproj2", "RPGVXAce 1.02");
  return root;
}

// A YAML file that packs to [n, "text n"].
std::string yamlFile(int n) { return "- " + std::to_string(n) + "\n- text " + std::to_string(n) + "\n"; }

// ---------------------------------------------------------------------------
// Unpack

TEST(UnpackProject, WithoutDataFailsAndCreatesNothing) {
  TempDir dir;
  auto r = unpackProject(dir.path());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Data directory not found at " + (dir.path() / "Data").string());
  EXPECT_FALSE(fs::exists(dir.path() / "YAML"));
}

TEST(UnpackProject, TakesRegularFilesWithTheExactExtension) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "Data" / "Map001.rvdata2", dataFile(1));
  spit(root / "Data" / "Scripts.rvdata2", emptyScriptsArchive());
  spit(root / "Data" / "Thing.RVDATA2", dataFile(2));
  spit(root / "Data" / ".rvdata2", dataFile(3));
  spit(root / "Data" / "notes.txt", "x");
  fs::create_directories(root / "Data" / "Old.rvdata2");

  auto r = unpackProject(root);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Successfully unpacked 2 data files to YAML & Scripts");
  EXPECT_EQ(namesIn(root / "YAML"), (std::vector<std::string>{"Map001.yaml", "Scripts.yaml"}));
  EXPECT_EQ(slurp(root / "YAML" / "Scripts.yaml"), "[]\n");
}

TEST(UnpackProject, FollowsLinksToFilesOnly) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "Data" / "Actors.rvdata2", dataFile(1));
  fs::create_directories(root / "Elsewhere");
  spit(root / "Elsewhere" / "real", dataFile(7));
  fs::create_symlink(root / "Elsewhere" / "real", root / "Data" / "Linked.rvdata2");
  fs::create_directory_symlink(root / "Elsewhere", root / "Data" / "Folder.rvdata2");
  fs::create_symlink(root / "nowhere", root / "Data" / "Dangling.rvdata2");

  auto r = unpackProject(root);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Successfully unpacked 2 data files to YAML & Scripts");
  EXPECT_EQ(namesIn(root / "YAML"), (std::vector<std::string>{"Actors.yaml", "Linked.yaml"}));
}

TEST(UnpackProject, XpProjectIgnoresOtherEnginesFiles) {
  TempDir dir;
  const fs::path root = dir.path();
  spit(root / "Game.rxproj", "RPGXP 1.02");
  spit(root / "Data" / "Actors.rxdata", dataFile(1));
  spit(root / "Data" / "Map001.rvdata2", dataFile(2));
  auto r = unpackProject(root);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Successfully unpacked 1 data files to YAML & Scripts");
  EXPECT_EQ(namesIn(root / "YAML"), (std::vector<std::string>{"Actors.yaml"}));

  // What was unpacked packs back to the same Marshal value.
  fs::remove(root / "Data" / "Actors.rxdata");
  auto p = packProject(root, "Actors");
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(*p, "Packed Actors.rxdata");
  EXPECT_EQ(slurp(root / "Data" / "Actors.rxdata"), dataFile(1));
}

TEST(UnpackProject, StopsAtABadFileAfterWritingTheOnesListedBefore) {
  for (size_t badAt : {0u, 5u, 11u, 23u}) {
    TempDir dir;
    const fs::path root = vxAceProject(dir.path());
    for (int i = 0; i < 24; ++i) spit(root / "Data" / ("Item" + std::to_string(100 + i) + ".rvdata2"), dataFile(i));
    const std::vector<std::string> order = listingOrder(root / "Data");
    const fs::path bad = root / "Data" / order[badAt];
    spit(bad, "\x04\x09 not marshal");

    auto r = unpackProject(root, {}, 4);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to parse " + bad.string() + ": InvalidHeader");
    for (size_t i = 0; i < order.size(); ++i) {
      const fs::path yaml = root / "YAML" / (fs::path(order[i]).stem().string() + ".yaml");
      EXPECT_EQ(fs::exists(yaml), i < badAt) << order[i] << " at " << i << ", failure at " << badAt;
    }
  }
}

TEST(UnpackProject, ScriptsArchiveFailureUsesItsOwnText) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "Data" / "Scripts.rvdata2", dataFile(1).substr(0, 3));
  auto r = unpackProject(root);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Failed to parse Scripts.rvdata: UnexpectedEof", 0), 0u) << r.error();
}

TEST(UnpackProject, ReportsProgressInListingOrder) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  for (int i = 0; i < 30; ++i) spit(root / "Data" / ("Item" + std::to_string(100 + i) + ".rvdata2"), dataFile(i));
  spit(root / "Data" / "Scripts.rvdata2", emptyScriptsArchive());
  const std::vector<std::string> order = listingOrder(root / "Data");

  std::vector<std::tuple<size_t, size_t, std::string>> calls;
  std::atomic<int> inside{0};
  bool overlapped = false;
  auto r = unpackProject(
      root,
      [&](size_t index, size_t total, std::string_view name) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        calls.emplace_back(index, total, std::string(name));
        inside.fetch_sub(1);
      },
      4);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(calls.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(calls[i], std::make_tuple(i + 1, order.size(), order[i]));
  EXPECT_FALSE(overlapped);
}

// ---------------------------------------------------------------------------
// Pack: modes and the `database` argument

TEST(PackProject, OneFileWritesOnlyThatFile) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "YAML" / "MapInfos.yaml", "{}\n");
  spit(root / "YAML" / "Actors.yaml", yamlFile(1));
  auto r = packProject(root, "MapInfos");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Packed MapInfos.rvdata2");
  EXPECT_EQ(namesIn(root / "Data"), (std::vector<std::string>{"MapInfos.rvdata2"}));
  EXPECT_EQ(slurp(root / "Data" / "MapInfos.rvdata2"), std::string("\x04\x08{\x00", 4));
}

struct DatabaseCase {
  const char* label;
  std::optional<std::string> database;
  std::string expected;  // {root} stands for the project root
};

class PackDatabaseArgument : public ::testing::TestWithParam<DatabaseCase> {};

TEST_P(PackDatabaseArgument, ChoosesTheMode) {
  const DatabaseCase& c = GetParam();
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "YAML" / "Actors.yaml", yamlFile(1));
  spit(root / "YAML" / " Map001.yaml", yamlFile(2));
  spit(root / "Data" / "Scripts.rvdata2", "the game's scripts");

  auto r = packProject(root, c.database);
  std::string expected = c.expected;
  if (auto at = expected.find("{root}"); at != std::string::npos) expected.replace(at, 6, root.string());
  EXPECT_EQ(r.ok() ? *r : r.error(), expected);
  EXPECT_EQ(slurp(root / "Data" / "Scripts.rvdata2"), "the game's scripts");
}

INSTANTIATE_TEST_SUITE_P(
    Driver, PackDatabaseArgument,
    ::testing::Values(
        DatabaseCase{"Absent", std::nullopt, "Successfully packed 2 files to Data/ (*.rvdata2)"},
        DatabaseCase{"Empty", "", "Successfully packed 2 files to Data/ (*.rvdata2)"},
        DatabaseCase{"TwoBlanks", "  ", "Successfully packed 2 files to Data/ (*.rvdata2)"},
        DatabaseCase{"UnicodeBlank", "\u3000\t", "Successfully packed 2 files to Data/ (*.rvdata2)"},
        DatabaseCase{"All", "all", "Successfully packed 2 files to Data/ (*.rvdata2)"},
        DatabaseCase{"AllIsCaseSensitive", "All", "File not found: {root}/YAML/All.yaml"},
        DatabaseCase{"NotTrimmed", " Map001", "Packed  Map001.rvdata2"},
        DatabaseCase{"Missing", "Map007", "File not found: {root}/YAML/Map007.yaml"},
        DatabaseCase{"ScriptsOnlyNeedsScripts", "Scripts",
                     "No scripts to pack: neither YAML/Scripts.yaml nor the Scripts folder exists"}),
    [](const auto& info) { return std::string(info.param.label); });

class PackRefusedDatabaseName : public ::testing::TestWithParam<std::string> {};

TEST_P(PackRefusedDatabaseName, BeforeTouchingAnything) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path() / "game");
  spit(dir.path() / "outside.yaml", yamlFile(1));
  spit(root / "YAML" / "Actors.yaml", yamlFile(1));
  auto r = packProject(root, GetParam());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid database name: " + GetParam());
  EXPECT_FALSE(fs::exists(root / "Data"));
  EXPECT_FALSE(fs::exists(dir.path() / "outside.rvdata2"));
}

INSTANTIATE_TEST_SUITE_P(Driver, PackRefusedDatabaseName,
                         ::testing::Values("../outside", "sub/Actors", "sub\\Actors", "..", ".", "C:Actors",
                                           "/etc/passwd", std::string("Act\0ors", 7)));

TEST(PackProject, ScriptsOnlyWritesTheArchive) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "Scripts" / "0001_Main.rb", "rgss_main { SceneManager.run }\n");
  spit(root / "YAML" / "Actors.yaml", yamlFile(1));
  auto r = packProject(root, "Scripts");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Packed Scripts.rvdata2");
  EXPECT_EQ(namesIn(root / "Data"), (std::vector<std::string>{"Scripts.rvdata2"}));
  auto doc = marshal::load(slurp(root / "Data" / "Scripts.rvdata2"));
  ASSERT_TRUE(doc.ok());
  auto scripts = doc->children(doc->root());
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(doc->bytes(doc->children(scripts[0])[1]), "Main");
}

TEST(PackProject, WholeWithoutScriptsOrYamlLeavesTheArchive) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "Data" / "Scripts.rvdata2", "the game's scripts");
  auto r = packProject(root, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Successfully packed 0 files to Data/ (*.rvdata2)");
  EXPECT_EQ(slurp(root / "Data" / "Scripts.rvdata2"), "the game's scripts");
}

TEST(PackProject, WholePassesOverTheManifestAndOtherExtensions) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "YAML" / "Actors.yaml", yamlFile(1));
  spit(root / "YAML" / "Scripts.yaml", "- id: 1\n  name: A\n  filename: a.rb\n");
  spit(root / "YAML" / "notes.yml", yamlFile(2));
  spit(root / "YAML" / "Upper.YAML", yamlFile(3));
  spit(root / "YAML" / ".yaml", yamlFile(4));
  fs::create_directories(root / "YAML" / "Folder.yaml");
  auto r = packProject(root, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Successfully packed 1 files to Data/ (*.rvdata2)");
  EXPECT_EQ(namesIn(root / "Data"), (std::vector<std::string>{"Actors.rvdata2"}));
  EXPECT_EQ(slurp(root / "Data" / "Actors.rvdata2"), dataFile(1));
}

TEST(PackProject, WholeCountsTheArchiveAndCreatesData) {
  TempDir dir;
  const fs::path root = dir.path();  // no engine marker and no Data: the default extension
  spit(root / "Scripts" / "0001_A.rb", "a");
  spit(root / "YAML" / "Actors.yaml", yamlFile(1));
  spit(root / "YAML" / "Items.yaml", yamlFile(2));
  auto r = packProject(root, "all");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Successfully packed 3 files to Data/ (*.rvdata)");
  EXPECT_EQ(namesIn(root / "Data"),
            (std::vector<std::string>{"Actors.rvdata", "Items.rvdata", "Scripts.rvdata"}));
}

// Files listed after the failing one must not be written, although workers
// may well have converted them already.
TEST(PackProject, StopsAtABadFileAfterWritingTheOnesListedBefore) {
  struct Case {
    const char* label;
    std::string badContent;
    std::string errorStart;
  };
  for (const Case& c : {Case{"parse", "- [unclosed\n", "Failed to parse "},
                        Case{"utf8", "- caf\xe9\n", "Failed to read "}}) {
    for (size_t badAt : {0u, 9u, 24u}) {
      TempDir dir;
      const fs::path root = vxAceProject(dir.path());
      for (int i = 0; i < 25; ++i) spit(root / "YAML" / ("Item" + std::to_string(100 + i) + ".yaml"), yamlFile(i));
      const std::vector<std::string> order = listingOrder(root / "YAML");
      const fs::path bad = root / "YAML" / order[badAt];
      spit(bad, c.badContent);

      auto r = packProject(root, std::nullopt, {}, 4);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().rfind(c.errorStart + bad.string() + ": ", 0), 0u) << r.error();
      for (size_t i = 0; i < order.size(); ++i) {
        const fs::path data = root / "Data" / (fs::path(order[i]).stem().string() + ".rvdata2");
        EXPECT_EQ(fs::exists(data), i < badAt) << c.label << ": " << order[i] << " at " << i << ", failure at " << badAt;
      }
    }
  }
}

TEST(PackProject, WriteFailureStopsTheRunAndKeepsTheOldFile) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  for (int i = 0; i < 12; ++i) spit(root / "YAML" / ("Item" + std::to_string(100 + i) + ".yaml"), yamlFile(i));
  const std::vector<std::string> order = listingOrder(root / "YAML");
  const std::string blocked = fs::path(order[6]).stem().string() + ".rvdata2";
  fs::create_directories(root / "Data" / blocked / "inside");

  auto r = packProject(root, std::nullopt, {}, 4);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Failed to write " + (root / "Data" / blocked).string() + ": ", 0), 0u) << r.error();
  EXPECT_TRUE(fs::is_directory(root / "Data" / blocked / "inside"));
  for (size_t i = 0; i < order.size(); ++i) {
    const fs::path data = root / "Data" / (fs::path(order[i]).stem().string() + ".rvdata2");
    if (i != 6) {
      EXPECT_EQ(fs::exists(data), i < 6) << order[i];
    }
  }
  // No temporary file is left behind.
  for (const auto& name : namesIn(root / "Data")) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(PackProject, ProgressCountsTheArchiveFirst) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "Scripts" / "0001_A.rb", "a");
  spit(root / "YAML" / "Actors.yaml", yamlFile(1));
  spit(root / "YAML" / "Scripts.yaml", "- id: 1\n  name: A\n  filename: 0001_A.rb\n");
  std::vector<std::tuple<size_t, size_t, std::string>> calls;
  auto r = packProject(root, std::nullopt, [&](size_t i, size_t n, std::string_view name) {
    calls.emplace_back(i, n, std::string(name));
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(calls, (std::vector<std::tuple<size_t, size_t, std::string>>{{1, 2, "Scripts"}, {2, 2, "Actors.yaml"}}));
}

// ---------------------------------------------------------------------------
// Fixture projects of the three engines

class FixtureRoundTrip : public ::testing::TestWithParam<const char*> {};

// Pack repairs map, map-info and common-event files (event order, missing
// graphic keys), so the first unpack of an engine-written map may differ from
// later ones; everything else, and every run after the first pack, must be a
// fixed point: same YAML, same scripts, same data bytes.
TEST_P(FixtureRoundTrip, UnpackPackUnpackIsStable) {
  const fs::path fixture = fs::path(TAVREL_FIXTURES_DIR) / GetParam();
  if (!fs::exists(fixture)) GTEST_SKIP() << "fixture missing: " << fixture;
  TempDir dir;
  const fs::path root = dir.path() / "game";
  fs::copy(fixture, root, fs::copy_options::recursive);
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  size_t dataFiles = 0;
  for (const auto& e : fs::directory_iterator(root / "Data")) dataFiles += e.is_regular_file();
  auto unpackAfresh = [&] {
    fs::remove_all(root / "YAML");
    fs::remove_all(root / "Scripts");
    auto r = unpackProject(root);
    EXPECT_TRUE(r.ok()) << r.error();
    if (r.ok()) {
      EXPECT_EQ(*r, "Successfully unpacked " + std::to_string(dataFiles) + " data files to YAML & Scripts");
    }
  };

  unpackAfresh();
  const auto yaml1 = snapshot(root / "YAML");
  const auto scripts1 = snapshot(root / "Scripts");
  ASSERT_EQ(yaml1.size(), dataFiles);  // the manifest stands for the archive
  ASSERT_FALSE(scripts1.empty());

  auto packed = packProject(root, std::nullopt);
  ASSERT_TRUE(packed.ok()) << packed.error();
  EXPECT_EQ(packed->rfind("Successfully packed " + std::to_string(dataFiles) + " files to Data/ (*.", 0), 0u) << *packed;
  const auto data1 = snapshot(root / "Data");

  unpackAfresh();
  const auto yaml2 = snapshot(root / "YAML");
  EXPECT_EQ(differing(snapshot(root / "Scripts"), scripts1), std::vector<std::string>{})
      << "scripts changed by a pack and unpack";
  for (const auto& name : differing(yaml2, yaml1)) {
    const bool repaired = (name.rfind("Map", 0) == 0 && name.size() > 8) || name == "CommonEvents.yaml";
    EXPECT_TRUE(repaired) << name << " changed by a pack and unpack";
  }

  // One worker or many, first pack or second: the same bytes.
  auto again = packProject(root, std::nullopt, {}, 1);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(differing(snapshot(root / "Data"), data1), std::vector<std::string>{})
      << "a second pack wrote different bytes";

  unpackAfresh();
  EXPECT_EQ(differing(snapshot(root / "YAML"), yaml2), std::vector<std::string>{})
      << "YAML changed by a second pack and unpack";
  EXPECT_EQ(differing(snapshot(root / "Scripts"), scripts1), std::vector<std::string>{});
}

TEST_P(FixtureRoundTrip, EditingOneScriptChangesOnlyThatScript) {
  const fs::path fixture = fs::path(TAVREL_FIXTURES_DIR) / GetParam();
  if (!fs::exists(fixture)) GTEST_SKIP() << "fixture missing: " << fixture;
  TempDir dir;
  const fs::path root = dir.path() / "game";
  fs::copy(fixture, root, fs::copy_options::recursive);
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);

  ASSERT_TRUE(unpackProject(root).ok());
  auto scripts = snapshot(root / "Scripts");
  ASSERT_GE(scripts.size(), 3u);
  auto edited = std::next(scripts.begin(), static_cast<long>(scripts.size() / 2));
  const std::string text = edited->second + "\n# edited in Tavrel Studio \u2014 \u00e9\n";
  spit(root / "Scripts" / edited->first, text);
  const auto yamlBefore = snapshot(root / "YAML");

  auto packed = packProject(root, "Scripts");
  ASSERT_TRUE(packed.ok()) << packed.error();
  fs::remove_all(root / "Scripts");
  ASSERT_TRUE(unpackProject(root).ok());

  auto after = snapshot(root / "Scripts");
  ASSERT_EQ(after.size(), scripts.size());
  for (const auto& [name, bytes] : after) {
    ASSERT_TRUE(scripts.count(name)) << name;
    EXPECT_EQ(bytes, name == edited->first ? text : scripts[name]) << name;
  }
  EXPECT_EQ(differing(snapshot(root / "YAML"), yamlBefore), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Driver, FixtureRoundTrip, ::testing::Values("xp-pancake", "vx-examplius", "vxace-srpg"),
                         [](const auto& info) {
                           std::string n = info.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
