// Whole-project pack and unpack: which files are converted, under which names,
// every message, what is (and is not) written when a run stops, and round trips
// of the fixture projects of the three engines.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/fileio.h"
#include "convert/converter.h"
#include "convert/marshal/document.h"
#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "tests/support/temp_files.h"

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
  // A folder that does not exist gives an empty map, so a test can take a snapshot before and
  // after a run that should not create it. Empty folders leave no trace in the map either, so
  // tests that care about the folder itself check fs::exists as well.
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = slurp(e.path());
  return out;
}

// Names of the files that differ between two snapshots (missing on either side included).
std::vector<std::string> differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  // Files of `a` that changed or are gone in `b` come first, then the files only `b` has. A
  // changed file is listed once, by the first loop, because the second looks only at names `a`
  // lacks.
  std::vector<std::string> out;
  for (const auto& [k, v] : a)
    if (auto it = b.find(k); it == b.end() || it->second != v) out.push_back(k);
  for (const auto& [k, v] : b)
    if (!a.count(k)) out.push_back(k);
  return out;
}

// The names directly inside a folder, subfolders and links included. They are sorted because a
// directory iterator gives no fixed order, and a missing folder reads as an empty one.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The order in which the file system lists a folder's entries (what the driver follows).
std::vector<std::string> listingOrder(const fs::path& dir) {
  // Deliberately unsorted: tests use an index into this list to put the broken file at the start,
  // in the middle or at the end of what the run meets.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// Files anywhere below `root` that carry the name of our temporary files.
std::vector<std::string> temporaries(const fs::path& root) {
  // The check uses the program's own rule for temporary names, so it follows that rule if the
  // naming changes. It looks at every entry below the root, in whatever folder a run may have left
  // it.
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (fileio::isTemporaryName(e.path().filename().string())) out.push_back(e.path().string());
  return out;
}

// Opens and closes the writing end of a FIFO whenever something holds it open
// for reading, so that code which blocks on the FIFO gets an end of file and
// the test fails instead of hanging.
class FifoUnblocker {
 public:
  // A thread that polls the FIFO from the writing side until the object goes away. The path is
  // moved into the closure, so the thread does not depend on the caller's copy.
  explicit FifoUnblocker(fs::path fifo)
      : thread_([this, fifo = std::move(fifo)] {
          while (!done_) {
            // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody reads it, so
            // the thread sleeps a millisecond and tries again. When it succeeds, a reader is
            // there, and closing the descriptor straight away gives that reader its end of file.
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
              ::close(fd);
            else
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~FifoUnblocker() {
    // The flag has to be set before the join, or the loop would never end. The join cannot be left
    // out, because destroying a thread that is still joinable terminates the process.
    done_ = true;
    thread_.join();
  }

 private:
  // Declared before the thread, and so initialised before it: the loop reads this flag as soon as
  // the thread starts.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A small Marshal data file: [n, "text n"].
// [n, "text n"]; the text with the UTF-8 marker (VX Ace's form) or bare (XP's and VX's).
std::string dataFile(int n, marshal::Encoding text = marshal::Encoding::Utf8) {
  // The counterpart of yamlFile(n): packing yamlFile(n) in a VX Ace project must give exactly
  // these bytes, and many tests below compare the two.
  MarshalDocument doc;
  uint32_t items[2] = {doc.integer(n), doc.string("text " + std::to_string(n), text)};
  doc.setRoot(doc.array(items));
  return marshal::dump(doc);
}

// A Marshal header followed by an array of length zero. The size is given because the last byte is
// a NUL, at which a plain C string would end, leaving three bytes and a cut-off file.
std::string emptyScriptsArchive() {
  return std::string("\x04\x08[\x00", 4);
}

// Writes the project file by which a run recognises VX Ace and so uses the extension rvdata2. It
// returns the root so that a test can name and set up its project in one line.
fs::path vxAceProject(const fs::path& root) {
  spit(root / "Game.rvproj2", "RPGVXAce 1.02");
  return root;
}

// A YAML file that packs to [n, "text n"].
std::string yamlFile(int n) {
  // For n = 1 this is a list of the integer 1 and the string "text 1". There is no class tag, so
  // it suits files whose contents the engine expects to be a list.
  return "- " + std::to_string(n) + "\n- text " + std::to_string(n) + "\n";
}

// ---------------------------------------------------------------------------
// Unpack

TEST(UnpackProject, WithoutDataFailsAndCreatesNothing) {
  TempDir dir;
  auto r = unpackProject(dir.path());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Data directory not found at " + (dir.path() / "Data").string());
  EXPECT_FALSE(fs::exists(dir.path() / "YAML"));
}

// Six entries, of which two count: Map001 and Scripts. An extension in capitals, a name that is
// nothing but the extension, another extension and a folder with a fitting name are all passed
// over without an error.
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
  // An archive with no scripts still gets its manifest, an empty list.
  EXPECT_EQ(slurp(root / "YAML" / "Scripts.yaml"), "[]\n");
}

// A link to a file is converted under the name of the link, so "real" comes out as Linked.yaml. A
// link to a folder and a link to nothing are passed over. All targets lie inside the root, because
// links that leave it are refused, as LinkLeavingTheProject checks.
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

// The project file decides on the extension: with Game.rxproj only rxdata files are taken, and
// Map001.rvdata2 is not counted. The strings carry no encoding marker, as XP writes them.
TEST(UnpackProject, XpProjectIgnoresOtherEnginesFiles) {
  TempDir dir;
  const fs::path root = dir.path();
  spit(root / "Game.rxproj", "RPGXP 1.02");
  spit(root / "Data" / "Actors.rxdata", dataFile(1, marshal::Encoding::None));
  spit(root / "Data" / "Map001.rvdata2", dataFile(2));
  auto r = unpackProject(root);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Successfully unpacked 1 data files to YAML & Scripts");
  EXPECT_EQ(namesIn(root / "YAML"), (std::vector<std::string>{"Actors.yaml"}));

  // What was unpacked packs back to the engine's own bytes.
  fs::remove(root / "Data" / "Actors.rxdata");
  // The data file was removed first, so the bytes compared below can only come from the YAML. Data
  // still holds an rvdata2 file at this point, and the pack must write rxdata all the same.
  auto p = packProject(root, "Actors");
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(*p, "Packed Actors.rxdata");
  EXPECT_EQ(slurp(root / "Data" / "Actors.rxdata"), dataFile(1, marshal::Encoding::None));
}

// Files converted before or after the bad one, by any number of workers: a
// failed unpack leaves YAML/ and Scripts/ exactly as they were.
TEST(UnpackProject, AFailedFileReplacesNothing) {
  // Data holds 25 files, the 24 items and the archive, so each of these positions exists. Together
  // with four workers they make the run fail at different moments, with few or many files already
  // converted.
  for (size_t badAt : {0u, 5u, 11u, 23u}) {
    for (bool yamlExisted : {true, false}) {
      TempDir dir;
      const fs::path root = vxAceProject(dir.path());
      for (int i = 0; i < 24; ++i) {
        const std::string base = "Item" + std::to_string(100 + i);
        spit(root / "Data" / (base + ".rvdata2"), dataFile(i));
        // The existing YAML has a comment line that no unpack would write, so any file that was
        // replaced shows up in the comparison, even if its values are the same.
        if (yamlExisted) spit(root / "YAML" / (base + ".yaml"), "# edited by hand\n" + yamlFile(i));
      }
      spit(root / "Data" / "Scripts.rvdata2", emptyScriptsArchive());
      if (yamlExisted) spit(root / "Scripts" / "0001_Mine.rb", "kept");
      const std::vector<std::string> order = listingOrder(root / "Data");
      const fs::path bad = root / "Data" / order[badAt];
      // The second header byte is 9 where Marshal 4.8 has 8, so the file is refused at its header,
      // before any value is read.
      spit(bad, "\x04\x09 not marshal");
      const auto yamlBefore = snapshot(root / "YAML");
      const auto scriptsBefore = snapshot(root / "Scripts");

      auto r = unpackProject(root, {}, 4);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "Failed to parse " + bad.string() + ": InvalidHeader");
      EXPECT_EQ(differing(snapshot(root / "YAML"), yamlBefore), std::vector<std::string>{})
          << "bad at " << badAt;
      EXPECT_EQ(differing(snapshot(root / "Scripts"), scriptsBefore), std::vector<std::string>{});
      // The folders must be there after the run exactly if they were there before. The snapshots
      // cannot show this, since an empty folder and a missing one look the same in them.
      EXPECT_EQ(fs::exists(root / "YAML"), yamlExisted);
      EXPECT_EQ(fs::exists(root / "Scripts"), yamlExisted);
      EXPECT_EQ(temporaries(root), std::vector<std::string>{});
    }
  }
}

TEST(UnpackProject, ScriptsArchiveFailureUsesItsOwnText) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  // Three bytes are the header and the mark of an array without its length, so the reader runs out
  // of input. The message names the archive as Scripts.rvdata whatever its real extension, and
  // only its beginning is compared.
  spit(root / "Data" / "Scripts.rvdata2", dataFile(1).substr(0, 3));
  auto r = unpackProject(root);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Failed to parse Scripts.rvdata: UnexpectedEof", 0), 0u) << r.error();
}

// Progress counts 1..n, one file at a time, each file once; the files are
// taken largest first so that no worker finishes the run alone on a big one.
TEST(UnpackProject, ReportsProgressLargestFirst) {
  // Items 0 to 9 hold a text one byte shorter than items 10 to 29, so the run has two sizes to put
  // in order: the twenty longer files must be reported before the ten shorter ones.
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  for (int i = 0; i < 30; ++i)
    spit(root / "Data" / ("Item" + std::to_string(100 + i) + ".rvdata2"), dataFile(i));
  spit(root / "Data" / "Scripts.rvdata2", emptyScriptsArchive());
  const std::vector<std::string> order = listingOrder(root / "Data");

  std::vector<std::tuple<size_t, size_t, std::string>> calls;
  std::atomic<int> inside{0};
  bool overlapped = false;
  // The callback changes plain variables without a lock and so depends on the calls coming one at
  // a time. The counter `inside` checks just that: a second call that enters before the first has
  // left finds it above zero.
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
  std::vector<std::string> names;
  // Starts at the largest value so that the first file passes. Equal sizes are allowed in any
  // order, hence the "less or equal" below.
  uintmax_t previous = UINTMAX_MAX;
  for (size_t i = 0; i < calls.size(); ++i) {
    const auto& [index, total, name] = calls[i];
    EXPECT_EQ(index, i + 1);
    EXPECT_EQ(total, order.size());
    names.push_back(name);
    // The archive is left out of the size comparison; its place among the files is not fixed by
    // this test.
    if (name == "Scripts.rvdata2") continue;
    const uintmax_t size = fs::file_size(root / "Data" / name);
    EXPECT_LE(size, previous) << name << " taken after a smaller file";
    previous = size;
  }
  // The order was checked above, so both lists are sorted here to compare them as sets: every file
  // is reported, none twice and none that is not in Data.
  std::vector<std::string> listed = order;
  std::sort(names.begin(), names.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(names, listed);
  EXPECT_FALSE(overlapped);
}

// ---------------------------------------------------------------------------
// Pack: modes and the `database` argument

TEST(PackProject, OneFileWritesOnlyThatFile) {
  // Actors.yaml could be packed too and must not be. The empty mapping comes out as a Marshal hash
  // of length zero, four bytes in all, and the size is given because the last one is a NUL.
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

// Without a manifest and without a Scripts folder, the two YAML files are all there is to pack.
// The archive in Data must therefore survive every case, the whole pack included, and it is not
// counted.
TEST_P(PackDatabaseArgument, ChoosesTheMode) {
  const DatabaseCase& c = GetParam();
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "YAML" / "Actors.yaml", yamlFile(1));
  // The blank at the start of the name is intended: the case "NotTrimmed" finds this file only if
  // the argument is used exactly as given.
  spit(root / "YAML" / " Map001.yaml", yamlFile(2));
  spit(root / "Data" / "Scripts.rvdata2", "the game's scripts");

  auto r = packProject(root, c.database);
  std::string expected = c.expected;
  // Only one placeholder is replaced, and 6 is the length of "{root}". The comparison that follows
  // takes the success text or the error text, whichever the run gave, so one field serves both
  // outcomes.
  if (auto at = expected.find("{root}"); at != std::string::npos) expected.replace(at, 6, root.string());
  EXPECT_EQ(r.ok() ? *r : r.error(), expected);
  EXPECT_EQ(slurp(root / "Data" / "Scripts.rvdata2"), "the game's scripts");
}

// An argument that is missing, empty or made of blanks alone means the whole project, and a
// full-width blank counts as one. So does "all", but only in lower case: "All" is looked up as a
// file name.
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

// The name is judged before anything else happens: no Data folder appears, although the project
// has a YAML file that could be packed, and nothing is written next to the project.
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

// Names with a separator of either kind, the two dot names, a drive prefix, an absolute path and a
// name with a NUL inside. The last one needs its length of 7, or the string would end after "Act".
INSTANTIATE_TEST_SUITE_P(Driver, PackRefusedDatabaseName,
                         ::testing::Values("../outside", "sub/Actors", "sub\\Actors", "..", ".", "C:Actors",
                                           "/etc/passwd", std::string("Act\0ors", 7)));

// The caller's hook runs once per successful run, when the run's files are
// already in place (so that what it records is what the run left), and a file
// it puts in the project's folder is kept; a failed run does not call it.
TEST(ConvertProject, ThePlacedHookSeesTheRunsFilesInPlace) {
  // The kinds of run have different signatures, so each case wraps its own in a function that
  // takes the root and the hook. `expected` is what the hook must find in `output` at the moment
  // it is called.
  struct Case {
    const char* what;
    std::function<Result<std::string>(const fs::path&, const Placed&)> run;
    const char* output;  // relative to the project, as the hook finds it
    std::string expected;
    bool succeeds;
  };
  // Data starts with item 1 and the YAML is changed to item 2 before each pack. A hook called too
  // early would still see item 1 after a whole pack or a pack of Actors. A pack of the scripts
  // alone leaves Actors at item 1, and Items has no YAML file, so that run fails.
  const std::vector<Case> cases = {
      {"unpack", [](const fs::path& r, const Placed& p) { return unpackProject(r, {}, 0, {}, p); },
       "YAML/Actors.yaml", yamlFile(1), true},
      {"whole pack",
       [](const fs::path& r, const Placed& p) { return packProject(r, std::nullopt, {}, 0, p); },
       "Data/Actors.rvdata2", dataFile(2), true},
      {"one file", [](const fs::path& r, const Placed& p) { return packProject(r, "Actors", {}, 0, p); },
       "Data/Actors.rvdata2", dataFile(2), true},
      {"scripts only", [](const fs::path& r, const Placed& p) { return packProject(r, "Scripts", {}, 0, p); },
       "Data/Actors.rvdata2", dataFile(1), true},
      {"one file with no YAML",
       [](const fs::path& r, const Placed& p) { return packProject(r, "Items", {}, 0, p); },
       "Data/Actors.rvdata2", dataFile(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path root = vxAceProject(dir.path());
    spit(root / "Data" / "Actors.rvdata2", dataFile(1));
    spit(root / "Data" / "Scripts.rvdata2", emptyScriptsArchive());
    // The packs need YAML and Scripts, which this unpack creates. It runs without a hook, so it
    // does not add to the calls counted below.
    if (std::string(c.what) != "unpack") {
      ASSERT_TRUE(unpackProject(root).ok());
      spit(root / "YAML" / "Actors.yaml", yamlFile(2));
    }
    int calls = 0;
    std::string seen;
    // The hook reads the output itself instead of leaving that to the test, because only the state
    // during the call shows whether the files were already in place. The stamp it writes must
    // still be there after the run.
    auto r = c.run(root, [&] {
      ++calls;
      seen = slurp(root / c.output);
      spit(root / "stamp", "placed");
    });
    ASSERT_EQ(r.ok(), c.succeeds) << (r.ok() ? *r : r.error());
    // The count catches both a hook that is called for a failed run and one that is called once
    // per file.
    EXPECT_EQ(calls, c.succeeds ? 1 : 0);
    if (!c.succeeds) continue;
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(slurp(root / "stamp"), "placed");
  }
}

// There is no manifest here, so the pack goes by the Scripts folder, and the script takes its name
// from the file without number and extension: 0001_Main.rb becomes "Main". Actors.yaml is not
// packed.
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
  // Each script is an array of its own, with the name at index 1 and the compressed text at index
  // 2.
  EXPECT_EQ(doc->bytes(doc->children(scripts[0])[1]), "Main");
}

// A wrong folder must not get a Data folder and a success.
TEST(PackProject, WholeWithoutScriptsOrYamlRefuses) {
  // Both rounds end in the same refusal: a Data folder alone gives nothing to pack from. It must
  // not be created when it is missing, nor changed when it is there.
  for (bool withData : {true, false}) {
    TempDir dir;
    const fs::path root = vxAceProject(dir.path());
    if (withData) spit(root / "Data" / "Scripts.rvdata2", "the game's scripts");
    auto r = packProject(root, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Nothing to pack: neither YAML nor Scripts exists in " + root.string());
    EXPECT_EQ(fs::exists(root / "Data"), withData);
    if (withData) {
      EXPECT_EQ(slurp(root / "Data" / "Scripts.rvdata2"), "the game's scripts");
    }
  }
}

// Only Actors.yaml counts. Scripts.yaml is the manifest and never becomes a data file of its own,
// and without a Scripts folder the whole pack does not ask for the a.rb it lists. The extension
// must be .yaml in lower case after a name, and the entry must be a file.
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
  // Two YAML files and the archive built from the Scripts folder make three. With nothing to tell
  // the engine by, the extension is rvdata.
  auto r = packProject(root, "all");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Successfully packed 3 files to Data/ (*.rvdata)");
  EXPECT_EQ(namesIn(root / "Data"),
            (std::vector<std::string>{"Actors.rvdata", "Items.rvdata", "Scripts.rvdata"}));
}

// One broken YAML file among many, wherever it is listed and however many
// workers run: every data file stays byte for byte as it was, and no
// temporary file is left anywhere.
TEST(PackProject, AFailedFileReplacesNothing) {
  // The two contents fail at different stages. The unclosed list is valid text and fails in the
  // parser, while the lone byte 0xE9 is not UTF-8 and fails when the file is read. The start of
  // the message shows which stage it was.
  struct Case {
    const char* label;
    std::string badContent;
    std::string errorStart;
  };
  for (const Case& c :
       {Case{"parse", "- [unclosed\n", "Failed to parse "}, Case{"utf8", "- caf\xe9\n", "Failed to read "}}) {
    for (size_t badAt : {0u, 9u, 19u}) {
      for (bool dataExisted : {true, false}) {
        TempDir dir;
        const fs::path root = vxAceProject(dir.path());
        for (int i = 0; i < 20; ++i) {
          const std::string base = "Item" + std::to_string(100 + i);
          spit(root / "YAML" / (base + ".yaml"), yamlFile(i));
          // The old data holds the numbers from 1000 up, while the YAML holds 0 to 19, so every
          // file that was replaced by mistake differs from the snapshot.
          if (dataExisted) spit(root / "Data" / (base + ".rvdata2"), dataFile(1000 + i));
        }
        spit(root / "Scripts" / "0001_A.rb", "a");
        if (dataExisted) spit(root / "Data" / "Scripts.rvdata2", "the game's scripts");
        // Taken once all YAML files exist, so that the index points at a position in the listing
        // the run will follow. The broken content then goes into a file that is already listed.
        const std::vector<std::string> order = listingOrder(root / "YAML");
        const fs::path bad = root / "YAML" / order[badAt];
        spit(bad, c.badContent);
        const auto dataBefore = snapshot(root / "Data");

        auto r = packProject(root, std::nullopt, {}, 4);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().rfind(c.errorStart + bad.string() + ": ", 0), 0u) << r.error();
        EXPECT_EQ(differing(snapshot(root / "Data"), dataBefore), std::vector<std::string>{})
            << c.label << ", failure at " << badAt;
        EXPECT_EQ(fs::exists(root / "Data"), dataExisted) << "a Data folder made by a failed run must go";
        EXPECT_EQ(temporaries(root), std::vector<std::string>{});
      }
    }
  }
}

// A target that cannot be replaced (a folder in its place) is found while
// the files are prepared, before anything is replaced.
TEST(PackProject, AnUnwritableTargetReplacesNothing) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  for (int i = 0; i < 12; ++i) {
    spit(root / "YAML" / ("Item" + std::to_string(100 + i) + ".yaml"), yamlFile(i));
    spit(root / "Data" / ("Item" + std::to_string(100 + i) + ".rvdata2"), "old " + std::to_string(i));
  }
  const std::vector<std::string> order = listingOrder(root / "YAML");
  // Takes the name of a YAML file from the middle of the listing and puts a folder where its data
  // file would go. The folder has content, so it cannot be taken away by a plain remove either.
  const std::string blocked = fs::path(order[6]).stem().string() + ".rvdata2";
  fs::remove(root / "Data" / blocked);
  fs::create_directories(root / "Data" / blocked / "inside");
  const auto dataBefore = snapshot(root / "Data");

  auto r = packProject(root, std::nullopt, {}, 4);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to write " + (root / "Data" / blocked).string() + ": Is a directory");
  // Checked on its own because the snapshot records only regular files and would not notice the
  // loss of an empty folder.
  EXPECT_TRUE(fs::is_directory(root / "Data" / blocked / "inside"));
  EXPECT_EQ(differing(snapshot(root / "Data"), dataBefore), std::vector<std::string>{});
  EXPECT_EQ(temporaries(root), std::vector<std::string>{});
}

// A file that would come out with the bytes it already holds is left alone
// (its time stamp included); a changed one is replaced.
TEST(Driver, UnchangedFilesAreLeftAlone) {
  // Same.yaml packs to the bytes already in Data, and Changed.yaml does not. Both count as packed
  // in the message, since the count is of files converted and not of files written.
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "YAML" / "Same.yaml", yamlFile(1));
  spit(root / "YAML" / "Changed.yaml", yamlFile(2));
  spit(root / "Data" / "Same.rvdata2", dataFile(1));
  spit(root / "Data" / "Changed.rvdata2", dataFile(7));
  // A day back, so that a rewrite shows as a new time however coarse the clock of the file system
  // is.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const char* name : {"Same.rvdata2", "Changed.rvdata2"}) fs::last_write_time(root / "Data" / name, old);

  auto r = packProject(root, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Successfully packed 2 files to Data/ (*.rvdata2)");
  EXPECT_EQ(fs::last_write_time(root / "Data" / "Same.rvdata2"), old);
  EXPECT_NE(fs::last_write_time(root / "Data" / "Changed.rvdata2"), old);
  EXPECT_EQ(slurp(root / "Data" / "Changed.rvdata2"), dataFile(2));
}

// Files past the size a worker keeps its storage for are read and let go
// another way: they come back byte for byte, whatever the worker count, and
// one that is not UTF-8 fails with the usual text and replaces nothing.
TEST(PackProject, LargeFilesComeBackByteForByte) {
  // A map whose tiles unpack to a few megabytes of rows; a database of
  // thousands of entries; a small file between them.
  std::string table;
  // Appends a number as four bytes, lowest first, the form in which the table's header is stored.
  // The cast to unsigned keeps the shift well defined for negative values.
  auto putI32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) table += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xff);
  };
  // 500 x 300 x 3 gives 450000 cells of two bytes each behind a header of five numbers. As text a
  // cell takes five characters, a blank and four digits, which comes to about 2.25 million bytes,
  // enough for the 2 MiB asked for below.
  const int32_t width = 500, height = 300, layers = 3;
  for (int32_t v : {3, width, height, layers, width * height * layers}) putI32(v);
  for (int32_t i = 0; i < width * height * layers; ++i) {
    table += static_cast<char>((i * 7) & 0xff);
    table += static_cast<char>((i / 251) & 0x3f);
  }
  MarshalDocument map;
  const std::pair<std::string_view, uint32_t> mapIvars[] = {{"@width", map.integer(width)},
                                                            {"@height", map.integer(height)},
                                                            {"@data", map.userDefined("Table", table)}};
  map.setRoot(map.object("RPG::Map", mapIvars));
  MarshalDocument items;
  // The first entry is nil, as in the engine's lists, where the index is the id. The names differ
  // in length, from 40 to 89 filler letters, so the entries do not all have the same size.
  std::vector<uint32_t> entries{items.nil()};
  for (int i = 1; i <= 6000; ++i) {
    const std::pair<std::string_view, uint32_t> ivars[] = {
        {"@id", items.integer(i)},
        {"@name", items.string("Item " + std::to_string(i) + " " + std::string(40 + i % 50, 'x'))},
        {"@price", items.integer(i * 3)}};
    entries.push_back(items.object("RPG::Item", ivars));
  }
  items.setRoot(items.array(entries));
  const std::map<std::string, std::string> data = {{"Map001.rvdata2", marshal::dump(map)},
                                                   {"Items.rvdata2", marshal::dump(items)},
                                                   {"Small.rvdata2", dataFile(5)},
                                                   {"Scripts.rvdata2", emptyScriptsArchive()}};

  // With fewer workers than files, a worker has to take a large file and a small one in turn, so
  // anything left over from one file would show in the bytes of the next.
  for (unsigned workers : {1u, 2u, 3u}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    TempDir dir;
    const fs::path root = vxAceProject(dir.path());
    for (const auto& [name, bytes] : data) spit(root / "Data" / name, bytes);
    auto unpacked = unpackProject(root, {}, workers);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    // The map is read into pages of its own, the database into the worker's reused text.
    ASSERT_GT(fs::file_size(root / "YAML" / "Map001.yaml"), 2u << 20);
    // These two size checks keep the test honest: if the text form became more compact, the files
    // could slip below the sizes the test is about, and everything would still pass.
    ASSERT_GT(fs::file_size(root / "YAML" / "Items.yaml"), 512u << 10);
    // Overwrites the data files, so that the comparison below can succeed only with bytes the pack
    // has just written. It compares the whole folder and so finds an extra file as well.
    for (const auto& [name, bytes] : data) spit(root / "Data" / name, "stale");
    auto packed = packProject(root, std::nullopt, {}, workers);
    ASSERT_TRUE(packed.ok()) << packed.error();
    EXPECT_EQ(snapshot(root / "Data"), data);
    // One file alone goes the same way.
    spit(root / "Data" / "Map001.rvdata2", "stale");
    // The data file was made stale again first, and the single pack must produce the same bytes as
    // the whole one.
    auto one = packProject(root, std::string("Map001"), {}, workers);
    ASSERT_TRUE(one.ok()) << one.error();
    EXPECT_EQ(slurp(root / "Data" / "Map001.rvdata2"), data.at("Map001.rvdata2"));

    // Bytes that are not UTF-8 deep inside either large file.
    for (const char* file : {"Items.yaml", "Map001.yaml"}) {
      const std::string good = slurp(root / "YAML" / file);
      std::string broken = good;
      // The byte 0xFF never occurs in UTF-8. Placed ten bytes before the end, it is found only if
      // the text is checked all the way through and not just at its beginning.
      broken[broken.size() - 10] = '\xff';
      spit(root / "YAML" / file, broken);
      for (const auto& [name, bytes] : data) spit(root / "Data" / name, "stale");
      auto refused = packProject(root, std::nullopt, {}, workers);
      ASSERT_FALSE(refused.ok()) << file;
      EXPECT_EQ(refused.error(),
                "Failed to read " + (root / "YAML" / file).string() + ": stream did not contain valid UTF-8");
      for (const auto& [name, bytes] : data) EXPECT_EQ(slurp(root / "Data" / name), "stale") << name;
      // Put back so that the next round fails because of its own file and the message names that
      // one.
      spit(root / "YAML" / file, good);
    }
  }
}

// Temporary files of a run that was killed are removed by the next run, of
// either kind; files that merely look alike are the user's and stay.
TEST(Driver, LeftoverTemporariesOfAKilledRunAreRemoved) {
  // In the unpack round Data holds no script archive, and still the Scripts folder must be
  // cleaned. All three folders are swept by both kinds of run, whether or not the run writes to
  // them.
  for (bool pack : {true, false}) {
    TempDir dir;
    const fs::path root = vxAceProject(dir.path());
    spit(root / "Data" / "Actors.rvdata2", dataFile(1));
    spit(root / "YAML" / "Actors.yaml", yamlFile(1));
    spit(root / "Scripts" / "0001_A.rb", "a");
    for (const char* folder : {"Data", "YAML", "Scripts"}) {
      spit(root / folder / ".Actors.rvdata2.tavrel-tmp-abc123", "left over");
      spit(root / folder / ".x.tavrel-tmp-Zz09Zz", "left over");
      // These two each miss one part of the pattern: the first has "tmp-" without the program's
      // name before it, the second has no dot at the start.
      spit(root / folder / ".Actors.rvdata2.tmp-abc123", "the user's");
      spit(root / folder / "notes.tavrel-tmp-abc123", "the user's");
    }
    auto r = pack ? packProject(root, std::nullopt) : unpackProject(root);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(temporaries(root), (std::vector<std::string>{})) << (pack ? "pack" : "unpack");
    for (const char* folder : {"Data", "YAML", "Scripts"}) {
      EXPECT_EQ(slurp(root / folder / ".Actors.rvdata2.tmp-abc123"), "the user's");
      EXPECT_EQ(slurp(root / folder / "notes.tavrel-tmp-abc123"), "the user's");
      EXPECT_FALSE(fs::exists(root / folder / ".x.tavrel-tmp-Zz09Zz"));
    }
  }
}

// The archive is one step of two and comes first, under the name "Scripts" without an extension.
// The manifest belongs to that step and is not reported again among the YAML files. With a single
// YAML file left, the order is the same for any number of workers.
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
  EXPECT_EQ(calls,
            (std::vector<std::tuple<size_t, size_t, std::string>>{{1, 2, "Scripts"}, {2, 2, "Actors.yaml"}}));
}

// ---------------------------------------------------------------------------
// Links and special files

struct OutsideCase {
  const char* label;
  bool pack;  // else unpack
  std::optional<std::string> database;
  // Runs after the common files are in place, so it may replace them with links.
  std::function<void(const fs::path& root, const fs::path& outside)> setUp;
  std::string refused;  // the path named in the refusal, relative to the root
};

class LinkLeavingTheProject : public ::testing::TestWithParam<OutsideCase> {};

// Nothing outside the project is read or written through a link, whatever
// the link stands for; the run is refused and names the link.
TEST_P(LinkLeavingTheProject, IsRefused) {
  // The project is a subfolder of the temporary folder and `outside` lies next to it. The search
  // for temporary files at the end can therefore cover both sides.
  const OutsideCase& c = GetParam();
  TempDir dir;
  const fs::path root = vxAceProject(dir.path() / "game");
  const fs::path outside = dir.path() / "outside";
  spit(outside / "secret.yaml", yamlFile(9));
  spit(outside / "secret.rvdata2", dataFile(9));
  spit(outside / "secret.rb", "# not the game's");
  spit(root / "Data" / "Items.rvdata2", dataFile(1));
  spit(root / "YAML" / "Items.yaml", yamlFile(1));
  // The links are made before the snapshots, so what a case sets up does not count as a change. A
  // file created through the dangling link would show up as a new name in `outside`.
  c.setUp(root, outside);
  const auto outsideBefore = snapshot(outside);
  const auto dataBefore = snapshot(root / "Data");
  const auto yamlBefore = snapshot(root / "YAML");

  auto r = c.pack ? packProject(root, c.database) : unpackProject(root);
  ASSERT_FALSE(r.ok()) << *r;
  // The message gives the path inside the project and not the place the link leads to.
  EXPECT_EQ(r.error(), "Path is outside the project: " + (root / c.refused).string());
  EXPECT_EQ(differing(snapshot(outside), outsideBefore), std::vector<std::string>{});
  EXPECT_EQ(differing(snapshot(root / "Data"), dataBefore), std::vector<std::string>{});
  EXPECT_EQ(differing(snapshot(root / "YAML"), yamlBefore), std::vector<std::string>{});
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// Returns a set-up function that puts a link at `inside`. The strings are captured by value
// because the function is called long after this one has returned. An empty target makes the link
// point at the outside folder itself.
auto linkTo(std::string inside, std::string target) {
  return [inside, target](const fs::path& root, const fs::path& outside) {
    fs::create_directories((root / inside).parent_path());
    // A link cannot be created over an existing entry, so whatever the test put there goes first,
    // be it a file or the whole Data folder.
    fs::remove_all(root / inside);
    fs::create_symlink(outside / target, root / inside);
  };
}

// The cases cover both directions, and in each of them reading as well as writing: single files,
// whole folders, the manifest and the scripts. The last field is where the link sits, which for a
// linked folder is the folder and not a file in it.
INSTANTIATE_TEST_SUITE_P(
    Driver, LinkLeavingTheProject,
    ::testing::Values(OutsideCase{"PackReadsLinkedYaml", true, std::nullopt,
                                  linkTo("YAML/Link.yaml", "secret.yaml"), "YAML/Link.yaml"},
                      OutsideCase{"PackOneLinkedYaml", true, "Link", linkTo("YAML/Link.yaml", "secret.yaml"),
                                  "YAML/Link.yaml"},
                      OutsideCase{"PackWritesThroughDataLink", true, std::nullopt,
                                  linkTo("Data/Items.rvdata2", "secret.rvdata2"), "Data/Items.rvdata2"},
                      OutsideCase{"PackIntoLinkedData", true, std::nullopt, linkTo("Data", ""), "Data"},
                      OutsideCase{"PackFromLinkedYamlFolder", true, std::nullopt, linkTo("YAML", ""), "YAML"},
                      OutsideCase{"PackEmbedsLinkedScript", true, std::nullopt,
                                  [](const fs::path& root, const fs::path& outside) {
                                    // The manifest lists the script by its file name, so the pack
                                    // has to open the link to embed the text.
                                    spit(root / "YAML" / "Scripts.yaml",
                                         "- id: 1\n  name: A\n  filename: 0001_A.rb\n");
                                    linkTo("Scripts/0001_A.rb", "secret.rb")(root, outside);
                                  },
                                  "Scripts/0001_A.rb"},
                      OutsideCase{"PackReadsLinkedManifest", true, "Scripts",
                                  [](const fs::path& root, const fs::path& outside) {
                                    // The linked manifest is valid and its script exists in the
                                    // project, so the pack would succeed if it followed the link.
                                    // The refusal can only be due to the link.
                                    spit(outside / "manifest.yaml",
                                         "- id: 1\n  name: A\n  filename: 0001_A.rb\n");
                                    spit(root / "Scripts" / "0001_A.rb", "a");
                                    linkTo("YAML/Scripts.yaml", "manifest.yaml")(root, outside);
                                  },
                                  "YAML/Scripts.yaml"},
                      OutsideCase{"UnpackIntoLinkedYamlFolder", false, std::nullopt,
                                  [](const fs::path& root, const fs::path& outside) {
                                    // The common set-up has already made a real YAML folder, which
                                    // must go before a link can take its name.
                                    fs::remove_all(root / "YAML");
                                    fs::create_directory_symlink(outside, root / "YAML");
                                  },
                                  "YAML"},
                      OutsideCase{"UnpackThroughYamlLink", false, std::nullopt,
                                  linkTo("YAML/Items.yaml", "secret.yaml"), "YAML/Items.yaml"},
                      OutsideCase{"UnpackThroughDanglingYamlLink", false, std::nullopt,
                                  linkTo("YAML/Items.yaml", "new.yaml"), "YAML/Items.yaml"},
                      OutsideCase{"UnpackReadsLinkedData", false, std::nullopt,
                                  linkTo("Data/Link.rvdata2", "secret.rvdata2"), "Data/Link.rvdata2"},
                      OutsideCase{"UnpackScriptsIntoLinkedFolder", false, std::nullopt,
                                  [](const fs::path& root, const fs::path& outside) {
                                    // The archive is needed so that the unpack has a reason to use
                                    // the Scripts folder.
                                    spit(root / "Data" / "Scripts.rvdata2", emptyScriptsArchive());
                                    fs::create_directory_symlink(outside, root / "Scripts");
                                  },
                                  "Scripts"},
                      OutsideCase{"UnpackWritesThroughScriptLink", false, std::nullopt,
                                  [](const fs::path& root, const fs::path& outside) {
                                    spit(root / "YAML" / "Scripts.yaml",
                                         "- id: 1\n  name: A\n  filename: 0001_A.rb\n");
                                    spit(root / "Scripts" / "0001_A.rb", "# the game's");
                                    // Packs the script first, so that Data has an archive holding
                                    // it. Only then is the file replaced by a link, through which
                                    // the unpack would otherwise write.
                                    ASSERT_TRUE(packProject(root, "Scripts").ok());
                                    linkTo("Scripts/0001_A.rb", "secret.rb")(root, outside);
                                  },
                                  "Scripts/0001_A.rb"}),
    [](const auto& info) { return std::string(info.param.label); });

// Links that stay inside the project keep working, and a written link stays
// a link: the file it points to gets the new content.
TEST(Driver, LinksInsideTheProjectKeepWorking) {
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  // The links have relative targets, which are resolved from the folder the link is in: "Text"
  // from the root and "../Shared/Items.rvdata2" from Data. Both end up inside the project.
  spit(root / "Text" / "Items.yaml", yamlFile(2));
  fs::create_directory_symlink("Text", root / "YAML");
  spit(root / "Shared" / "Items.rvdata2", "old");
  fs::create_directories(root / "Data");
  fs::create_symlink("../Shared/Items.rvdata2", root / "Data" / "Items.rvdata2");

  auto packed = packProject(root, std::nullopt);
  ASSERT_TRUE(packed.ok()) << packed.error();
  // Renaming a finished file onto the link would put a regular file in its place. The link must
  // survive and the new bytes must be in Shared.
  EXPECT_TRUE(fs::is_symlink(root / "Data" / "Items.rvdata2"));
  EXPECT_EQ(slurp(root / "Shared" / "Items.rvdata2"), dataFile(2));

  // Other content than before, so that the unpack has something to change and the text below
  // cannot be left over from the first half.
  spit(root / "Shared" / "Items.rvdata2", dataFile(3));
  auto unpacked = unpackProject(root);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error();
  EXPECT_TRUE(fs::is_symlink(root / "YAML"));
  EXPECT_EQ(slurp(root / "Text" / "Items.yaml"), yamlFile(3));
}

// A FIFO never hangs a run: listings pass over it, and naming it directly
// is refused at once.
TEST(Driver, FifosArePassedOverOrRefused) {
  struct Case {
    const char* label;
    const char* fifo;
    bool pack;
    std::optional<std::string> database;
    std::string expected;  // {fifo} stands for the FIFO's path
  };
  // Each project has one item and one script besides the FIFO. The whole pack counts Items and the
  // archive, two files, and the unpack counts the one data file. A FIFO taken for a file would
  // raise these numbers or fail the run.
  const Case cases[] = {
      {"whole pack lists YAML", "YAML/Pipe.yaml", true, std::nullopt,
       "Successfully packed 2 files to Data/ (*.rvdata2)"},
      {"one-file pack", "YAML/Pipe.yaml", true, "Pipe", "Failed to read {fifo}: Not a regular file"},
      {"scripts folder without manifest", "Scripts/0002_Pipe.rb", true, "Scripts", "Packed Scripts.rvdata2"},
      {"unpack lists Data", "Data/Pipe.rvdata2", false, std::nullopt,
       "Successfully unpacked 1 data files to YAML & Scripts"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path root = vxAceProject(dir.path());
    spit(root / "YAML" / "Items.yaml", yamlFile(1));
    spit(root / "Data" / "Items.rvdata2", dataFile(1));
    spit(root / "Scripts" / "0001_A.rb", "a");
    const fs::path fifo = root / c.fifo;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Declared after the temporary folder and so destroyed before it: the thread has ended by the
    // time the folder is removed.
    FifoUnblocker unblocker(fifo);
    auto r = c.pack ? packProject(root, c.database) : unpackProject(root);
    std::string expected = c.expected;
    if (auto at = expected.find("{fifo}"); at != std::string::npos) expected.replace(at, 6, fifo.string());
    EXPECT_EQ(r.ok() ? *r : r.error(), expected) << c.label;
  }
}

// A manifest entry whose file is gone would pack as an empty script: the pack
// is refused, every missing file is named, and no data file is written.
TEST(PackProject, MissingScriptFilesRefuseThePack) {
  // Of the three scripts listed only the second has a file. The message must name both others, in
  // the order of the manifest, instead of stopping at the first.
  TempDir dir;
  const fs::path root = vxAceProject(dir.path());
  spit(root / "YAML" / "Scripts.yaml",
       "- {id: 1, name: A, filename: 0001_A.rb}\n- {id: 2, name: B, filename: 0002_B.rb}\n"
       "- {id: 3, name: C, filename: 0003_C.rb}\n");
  spit(root / "Scripts" / "0002_B.rb", "b");
  spit(root / "YAML" / "Items.yaml", yamlFile(1));
  spit(root / "Data" / "Scripts.rvdata2", "the game's scripts");
  const auto dataBefore = snapshot(root / "Data");
  // The whole pack and the pack of the scripts alone must refuse in the same words. Items.yaml
  // could be packed in the first, but it must not be written when the scripts fail.
  for (std::optional<std::string> database :
       {std::optional<std::string>(), std::optional<std::string>("Scripts")}) {
    auto r = packProject(root, database);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Cannot pack scripts: 2 files listed in Scripts.yaml are missing from " +
                             (root / "Scripts").string() + ": 0001_A.rb, 0003_C.rb");
    EXPECT_EQ(differing(snapshot(root / "Data"), dataBefore), std::vector<std::string>{});
  }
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
  // The fixture projects are part of the test set: a missing one fails, never skips.
  ASSERT_TRUE(fs::exists(fixture)) << "fixture missing: " << fixture;
  TempDir dir;
  const fs::path root = dir.path() / "game";
  fs::copy(fixture, root, fs::copy_options::recursive);
  // The copy takes over the permissions of the fixture, which may be read-only, and the runs must
  // write into it. The root comes first, so that the loop can enter it.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  size_t dataFiles = 0;
  // Every regular file in Data must be converted, as the messages are compared with this count. A
  // fixture with some other file in Data would fail the test.
  for (const auto& e : fs::directory_iterator(root / "Data")) dataFiles += e.is_regular_file();
  // Both folders are removed first, so that each unpack shows only what comes from Data and
  // nothing is carried over from the round before.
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
  // Only the start is compared, because the rest of the message is the extension, which differs
  // between the engines.
  EXPECT_EQ(packed->rfind("Successfully packed " + std::to_string(dataFiles) + " files to Data/ (*.", 0), 0u)
      << *packed;
  const auto data1 = snapshot(root / "Data");

  unpackAfresh();
  const auto yaml2 = snapshot(root / "YAML");
  EXPECT_EQ(differing(snapshot(root / "Scripts"), scripts1), std::vector<std::string>{})
      << "scripts changed by a pack and unpack";
  for (const auto& name : differing(yaml2, yaml1)) {
    // The length check asks for something after "Map" and before ".yaml", which together make 8
    // characters. Map001.yaml and MapInfos.yaml pass, as does CommonEvents.yaml by name. A change
    // in any other file is a failure.
    const bool repaired = (name.rfind("Map", 0) == 0 && name.size() > 8) || name == "CommonEvents.yaml";
    EXPECT_TRUE(repaired) << name << " changed by a pack and unpack";
  }

  // One worker or many, first pack or second: the same bytes.
  auto again = packProject(root, std::nullopt, {}, 1);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(differing(snapshot(root / "Data"), data1), std::vector<std::string>{})
      << "a second pack wrote different bytes";

  unpackAfresh();
  // Compared with the second unpack and not the first: from there on nothing may change, maps
  // included.
  EXPECT_EQ(differing(snapshot(root / "YAML"), yaml2), std::vector<std::string>{})
      << "YAML changed by a second pack and unpack";
  EXPECT_EQ(differing(snapshot(root / "Scripts"), scripts1), std::vector<std::string>{});
}

TEST_P(FixtureRoundTrip, EditingOneScriptChangesOnlyThatScript) {
  const fs::path fixture = fs::path(TAVREL_FIXTURES_DIR) / GetParam();
  // The fixture projects are part of the test set: a missing one fails, never skips.
  ASSERT_TRUE(fs::exists(fixture)) << "fixture missing: " << fixture;
  TempDir dir;
  const fs::path root = dir.path() / "game";
  fs::copy(fixture, root, fs::copy_options::recursive);
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);

  ASSERT_TRUE(unpackProject(root).ok());
  auto scripts = snapshot(root / "Scripts");
  // With at least three scripts the one in the middle has a neighbour on each side, so damage in
  // either direction would be seen.
  ASSERT_GE(scripts.size(), 3u);
  auto edited = std::next(scripts.begin(), static_cast<long>(scripts.size() / 2));
  // The added line has characters outside ASCII, so the test also shows that the text survives
  // packing and unpacking as UTF-8.
  const std::string text = edited->second + "\n# edited in Tavrel Studio \u2014 \u00e9\n";
  spit(root / "Scripts" / edited->first, text);
  const auto yamlBefore = snapshot(root / "YAML");

  auto packed = packProject(root, "Scripts");
  ASSERT_TRUE(packed.ok()) << packed.error();

  // Every script but the edited one keeps the compressed bytes the engine's
  // editor wrote; the edited one is compressed anew.
  std::string archiveName;
  // The archive is found by its stem because its extension depends on the engine. The name is then
  // used for both the fixture and the copy.
  for (const auto& e : fs::directory_iterator(fixture / "Data"))
    if (e.path().stem() == "Scripts") archiveName = e.path().filename().string();
  const auto original = marshal::load(slurp(fixture / "Data" / archiveName));
  const auto repacked = marshal::load(slurp(root / "Data" / archiveName));
  ASSERT_TRUE(original.ok() && repacked.ok());
  const auto before = original->children(original->root());
  const auto now = repacked->children(repacked->root());
  ASSERT_EQ(before.size(), now.size());
  // Script files start with their position counted from 1, so the number before the underscore,
  // less one, is the index in the archive: 0003_X.rb is element 2.
  const size_t editedAt = std::stoul(edited->first.substr(0, edited->first.find('_'))) - 1;
  for (size_t i = 0; i < now.size(); ++i) {
    const auto compressed = [i](const marshal::MarshalDocument& doc, std::span<const uint32_t> elements) {
      return doc.bytes(doc.children(elements[i])[2]);
    };
    // The two sides must be equal for every script except the edited one, and there they must
    // differ. An edit that did not reach the archive fails as well.
    EXPECT_EQ(compressed(*original, before) == compressed(*repacked, now), i != editedAt)
        << "script " << i + 1;
  }
  // Without this, the edited file would simply still be there, and the comparison below would not
  // prove that its text came out of the archive.
  fs::remove_all(root / "Scripts");
  ASSERT_TRUE(unpackProject(root).ok());

  auto after = snapshot(root / "Scripts");
  ASSERT_EQ(after.size(), scripts.size());
  for (const auto& [name, bytes] : after) {
    ASSERT_TRUE(scripts.count(name)) << name;
    // The file names do not depend on the text, so the same set is expected, with the new text in
    // one file and the old bytes in all others.
    EXPECT_EQ(bytes, name == edited->first ? text : scripts[name]) << name;
  }
  // The manifest is part of this folder, so this also shows that editing a script leaves its entry
  // as it was.
  EXPECT_EQ(differing(snapshot(root / "YAML"), yamlBefore), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Driver, FixtureRoundTrip,
                         ::testing::Values("xp-pancake", "vx-examplius", "vxace-srpg"), [](const auto& info) {
                           std::string n = info.param;
                           // GoogleTest allows only letters, digits and underscores in the names
                           // of parameterised tests, so the hyphens have to go.
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace

namespace {

// A VX Ace map of `width` x `height` cells whose tile table says `x` x `y` x
// `z` and holds `rows` rows of `x` cells.
std::string mapYaml(int width, int height, int x, int y, int z, int rows) {
  // The stated sizes and the number of rows are independent, so a test can make them disagree. The
  // table really holds `rows` times `x` cells: 5 rows with x = 4 are 20, where 4 x 2 x 3 asks for
  // 24.
  std::string text =
      "--- !ruby/object:RPG::Map\ndisplay_name: ''\ntileset_id: 1\nwidth: " + std::to_string(width) +
      "\nheight: " + std::to_string(height) +
      "\nscroll_type: 0\ndata: !ruby/object:Table\n  x: " + std::to_string(x) +
      "\n  y: " + std::to_string(y) + "\n  z: " + std::to_string(z) + "\n  data:\n";
  for (int r = 0; r < rows; ++r) {
    text += "  -";
    for (int c = 0; c < x; ++c) text += " 0000";
    text += "\n";
  }
  return text + "events: {}\n";
}

TEST(PackProject, RefusesWhatTheEngineCannotLoadAndReplacesNothing) {
  struct Case {
    const char* file;
    std::string content;
    const char* problem;
  };
  // The first two tables have a row too few and a row too many. The third is complete in itself, 6
  // rows of 4 being the 24 cells it states, so the check of the map's width against the table is
  // the one that fails. The others have the wrong kind of value at the top or a map id that is not
  // an integer.
  const std::vector<Case> cases = {
      {"Map001", mapYaml(4, 2, 4, 2, 3, 5),
       "its tile table is unreadable: a Table of 4 x 2 x 3 cells holds 20"},
      {"Map001", mapYaml(4, 2, 4, 2, 3, 7),
       "its tile table is unreadable: a Table of 4 x 2 x 3 cells holds 28"},
      {"Map001", mapYaml(5, 2, 4, 2, 3, 6), "the map is 5 x 2 cells but its tile table is 4 x 2"},
      {"Map001", mapYaml(0, 2, 0, 2, 3, 6), ""},  // a zero width with rows of no cells agrees
      {"Map001", "--- 5\n", "the engine reads an RPG::Map object from this file, and it holds an integer"},
      {"Tilesets", "--- {}\n", "the engine reads a list from this file, and it holds a mapping"},
      {"Actors", "--- !ruby/object:RPG::Actor\nname: x\n",
       "the engine reads a list from this file, and it holds an object of class RPG::Actor"},
      {"System", "--- []\n", "the engine reads an RPG::System object from this file, and it holds a list"},
      {"MapInfos", "---\nabc: !ruby/object:RPG::MapInfo\n  name: x\n",
       "a key of the map tree is text, not a map id"},
      {"MapInfos", "---\n1.5: !ruby/object:RPG::MapInfo\n  name: x\n",
       "a key of the map tree is a float, not a map id"},
      {"MapInfos", "---\n~: !ruby/object:RPG::MapInfo\n  name: x\n",
       "a key of the map tree is nothing (nil), not a map id"},
      {"MapInfos", "--- []\n", "the engine reads a mapping of map ids from this file, and it holds a list"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path root = vxAceProject(dir.path());
    // A valid file next to the bad one. The bytes in Data differ from what it packs to, so a run
    // that replaced it before finding the bad file would show in the snapshot.
    spit(root / "YAML" / "Items.yaml", "- \n");
    spit(root / "Data" / "Items.rvdata2", dataFile(1));
    spit(root / "YAML" / (std::string(c.file) + ".yaml"), c.content);
    const auto dataBefore = snapshot(root / "Data");
    // The bad file is packed once among others and once by name. Both runs are over before
    // anything is checked, so the comparison of Data covers the two together.
    auto whole = packProject(root, std::nullopt, {}, 2);
    auto one = packProject(root, std::string(c.file), {}, 2);
    const std::string path = (root / "YAML" / (std::string(c.file) + ".yaml")).string();
    // An empty problem marks a case that must pack, and only the whole pack is checked for it. The
    // rest of the loop is about refusals and would not fit.
    if (std::string(c.problem).empty()) {
      EXPECT_TRUE(whole.ok()) << c.file << ": " << whole.error();
      continue;
    }
    for (const auto* r : {&whole, &one}) {
      ASSERT_FALSE(r->ok()) << c.file << " " << c.content;
      EXPECT_EQ(r->error(), "Failed to pack " + path + ": " + c.problem);
    }
    EXPECT_EQ(differing(snapshot(root / "Data"), dataBefore), std::vector<std::string>{}) << c.problem;
    EXPECT_EQ(temporaries(root), std::vector<std::string>{});
  }
}

}  // namespace
