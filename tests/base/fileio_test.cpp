#include "base/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_files.h"

// Every umask() call of this program passes through here, so a test can see
// whether the writer touched the process-wide mask (a race with every thread
// that creates files).
namespace {
std::atomic<int> umaskCalls{0};
}
extern "C" mode_t umask(mode_t mask) {
  umaskCalls.fetch_add(1);
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

namespace fs = std::filesystem;
using tavrel::test_support::slurp;
using tavrel::test_support::spit;
using tavrel::test_support::TempDir;

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(FileIo, ReadsOnlyRegularFiles) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe.yaml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without a writer a blocking open would never return.
  auto fromFifo = tavrel::fileio::readFile(fifo);
  ASSERT_FALSE(fromFifo);
  EXPECT_EQ(fromFifo.error(), tavrel::fileio::kNotRegularFile);

  // A device behind a link would be read until memory runs out.
  fs::create_symlink("/dev/zero", dir.path() / "zero.rvdata2");
  auto fromDevice = tavrel::fileio::readFile(dir.path() / "zero.rvdata2");
  ASSERT_FALSE(fromDevice);
  EXPECT_EQ(fromDevice.error(), tavrel::fileio::kNotRegularFile);

  spit(dir.path() / "real.txt", "abc");
  fs::create_symlink("real.txt", dir.path() / "link.txt");
  auto viaLink = tavrel::fileio::readFile(dir.path() / "link.txt");
  ASSERT_TRUE(viaLink);
  EXPECT_EQ(*viaLink, "abc");
  EXPECT_TRUE(tavrel::fileio::isRegularFile(dir.path() / "link.txt"));
  EXPECT_FALSE(tavrel::fileio::isRegularFile(fifo));
  EXPECT_FALSE(tavrel::fileio::isRegularFile(dir.path()));

  // Whole files of every size around the first read's room, reused buffer or not.
  std::string into = "left over";
  for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{65537}}) {
    const std::string bytes(size, 'q');
    spit(dir.path() / "sized.txt", bytes);
    auto read = tavrel::fileio::readFile(dir.path() / "sized.txt");
    ASSERT_TRUE(read) << size;
    EXPECT_EQ(*read, bytes) << size;
    ASSERT_TRUE(tavrel::fileio::readFileInto(dir.path() / "sized.txt", into)) << size;
    EXPECT_EQ(into, bytes) << size;
  }
  // A regular file whose size says nothing of its content is read to its end.
  auto status = tavrel::fileio::readFile("/proc/self/status");
  ASSERT_TRUE(status) << status.error();
  EXPECT_NE(status->find("VmRSS:"), std::string::npos);
}

// An open folder reads and compares its plain entries as readFileInto and
// holdsExactly do, and leaves every link (wherever it leads) to the caller
// without reading it.
TEST(FileIo, OpenFolderReadsEntriesButNoLink) {
  TempDir dir;
  spit(dir.path() / "real.rb", "puts 1");
  spit(dir.path() / "empty.rb", "");
  fs::create_symlink("real.rb", dir.path() / "inside.rb");
  fs::create_symlink("/dev/zero", dir.path() / "zero.rb");
  fs::create_symlink("missing.rb", dir.path() / "dangling.rb");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.rb").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder.rb");

  auto folder = tavrel::fileio::OpenFolder::open(dir.path());
  ASSERT_TRUE(folder) << folder.error();
  std::string into = "left over";
  struct Case {
    const char* name;
    bool link;
    std::optional<std::string> content;  // nullopt: the read fails
  };
  const Case cases[] = {
      {"real.rb", false, "puts 1"}, {"empty.rb", false, ""},
      {"inside.rb", true, {}},      {"zero.rb", true, {}},
      {"dangling.rb", true, {}},    {"pipe.rb", false, {}},
      {"folder.rb", false, {}},     {"missing.rb", false, {}},
      {"../real.rb", false, {}},    {"", false, {}},
  };
  for (const Case& c : cases) {
    const auto read = folder->readEntryInto(c.name, into);
    const auto same = folder->entryHoldsExactly(c.name, c.content.value_or(""));
    const auto other = folder->entryHoldsExactly(c.name, c.content.value_or("") + "x");
    ASSERT_EQ(!read, c.link) << c.name;
    ASSERT_EQ(!same, c.link) << c.name;
    ASSERT_EQ(!other, c.link) << c.name;
    if (c.link) continue;
    ASSERT_EQ(read->ok(), c.content.has_value()) << c.name;
    EXPECT_EQ(into, c.content.value_or("")) << c.name;
    // Only a file read whole holds anything.
    EXPECT_EQ(*same, c.content.has_value()) << c.name;
    EXPECT_FALSE(*other) << c.name;
  }
  EXPECT_EQ(folder->readEntryInto("pipe.rb", into)->error(), tavrel::fileio::kNotRegularFile);
  EXPECT_EQ(folder->readEntryInto("missing.rb", into)->error(), tavrel::fileio::errorText(ENOENT));

  EXPECT_FALSE(tavrel::fileio::OpenFolder::open(dir.path() / "real.rb"));
  EXPECT_FALSE(tavrel::fileio::OpenFolder::open(dir.path() / "nowhere"));
}

// Whether a target already holds some bytes decides whether it is written
// at all, so every near miss must count as different. Sizes around the 64 KiB
// the comparison reads at a time.
TEST(FileIo, HoldsExactlyOnlyTheSameBytes) {
  TempDir dir;
  std::string big(65536 * 2 + 7, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  std::string lastByteDiffers = big;
  lastByteDiffers.back() ^= 1;
  struct Case {
    const char* what;
    std::string onDisk;
    std::string bytes;
    bool same;
  };
  const std::vector<Case> cases = {
      {"both empty", "", "", true},
      {"empty file, some bytes", "", "a", false},
      {"some bytes, empty text", "a", "", false},
      {"same small", "abc", "abc", true},
      {"file longer", "abcd", "abc", false},
      {"file shorter", "ab", "abc", false},
      {"same large", big, big, true},
      {"large, last byte differs", big, lastByteDiffers, false},
      {"large, file one chunk longer", big + std::string(65536, 'x'), big, false},
      {"large, file a prefix", big.substr(0, 65536), big, false},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.path() / "f.bin";
    spit(file, c.onDisk);
    EXPECT_EQ(tavrel::fileio::holdsExactly(file, c.bytes), c.same) << c.what;
  }
  EXPECT_FALSE(tavrel::fileio::holdsExactly(dir.path() / "missing", ""));
  EXPECT_FALSE(tavrel::fileio::holdsExactly(dir.path(), ""));  // a folder holds no bytes
}

// Files staged for a later flush say so until the run's one flush, then
// commit as any other; a file flushed by itself, or unchanged, has nothing
// pending. The flag must survive the moves a staged file goes through.
TEST(FileIo, StagedFilesFlushedOnceBeforeCommit) {
  using tavrel::fileio::Flush;
  TempDir dir;
  spit(dir.path() / "b.txt", "old b");
  spit(dir.path() / "c.txt", "same");
  auto a = tavrel::fileio::StagedFile::create(dir.path() / "a.txt", "new a", Flush::Later);
  ASSERT_TRUE(a) << a.error();
  auto writer = tavrel::fileio::StagedWriter::open(dir.path() / "b.txt", Flush::Later);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->write("new b"));
  auto b = writer->finish();
  ASSERT_TRUE(b) << b.error();
  auto sameWriter = tavrel::fileio::StagedWriter::open(dir.path() / "c.txt", Flush::Later);
  ASSERT_TRUE(sameWriter);
  ASSERT_TRUE(sameWriter->write("same"));
  auto c = sameWriter->finish();
  ASSERT_TRUE(c);
  auto d = tavrel::fileio::StagedFile::create(dir.path() / "d.txt", "now d", Flush::Now);
  ASSERT_TRUE(d);

  std::vector<tavrel::fileio::StagedFile> files;
  files.push_back(std::move(*a));
  files.push_back(std::move(*b));
  files.push_back(std::move(*c));
  files.push_back(std::move(*d));
  EXPECT_TRUE(files[0].flushPending());
  EXPECT_TRUE(files[1].flushPending());
  EXPECT_FALSE(files[2].flushPending());  // unchanged: nothing written
  EXPECT_FALSE(files[3].flushPending());  // flushed when written
  // Nothing is in place before the commits.
  EXPECT_EQ(slurp(dir.path() / "b.txt"), "old b");
  EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));

  tavrel::fileio::FlushBeforeCommit flush;
  for (auto& f : files) {
    auto s = flush.ensure(f);
    ASSERT_TRUE(s) << s.error();
    EXPECT_FALSE(f.flushPending());
    ASSERT_TRUE(f.commit());
  }
  EXPECT_EQ(slurp(dir.path() / "a.txt"), "new a");
  EXPECT_EQ(slurp(dir.path() / "b.txt"), "new b");
  EXPECT_EQ(slurp(dir.path() / "c.txt"), "same");
  EXPECT_EQ(slurp(dir.path() / "d.txt"), "now d");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

TEST(FileIo, StaysWithinFollowsEveryLink) {
  TempDir outside;
  TempDir base;
  const fs::path root = fs::canonical(base.path()) / "Game";
  fs::create_directories(root / "YAML");
  fs::create_directories(root / "Inner");
  spit(outside.path() / "secret", "x");
  fs::create_symlink(outside.path() / "secret", root / "YAML" / "Link.yaml");
  fs::create_symlink(outside.path(), root / "Out");
  fs::create_symlink(outside.path() / "not-there-yet", root / "YAML" / "Dangling.yaml");
  fs::create_symlink("../Inner", root / "YAML" / "Sibling");
  fs::create_symlink("Loop", root / "Loop");
  // A sibling folder whose name begins with the root's name is not inside it.
  fs::create_directories(base.path() / "GameOther");
  fs::create_symlink(fs::canonical(base.path()) / "GameOther", root / "Prefix");

  struct Case {
    const char* name;
    fs::path path;
    bool inside;
  };
  const Case cases[] = {
      {"the root itself", root, true},
      {"a plain file", root / "YAML" / "Actors.yaml", true},
      {"a file not yet made, in a folder not yet made", root / "New" / "Deep" / "x.yaml", true},
      {"a link that stays inside", root / "YAML" / "Sibling" / "a.yaml", true},
      {"a link to an outside file", root / "YAML" / "Link.yaml", false},
      {"a file below a link to an outside folder", root / "Out" / "secret", false},
      {"a dangling link to an outside name", root / "YAML" / "Dangling.yaml", false},
      {"dot-dot after a link is taken from the link's target", root / "YAML" / "Sibling" / ".." / "x", true},
      {"dot-dot out of the root", root / ".." / "elsewhere", false},
      {"a link loop", root / "Loop" / "x", false},
      {"a sibling with the root's name as prefix", root / "Prefix" / "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tavrel::fileio::staysWithin(root, c.path), c.inside) << c.name;
}

// The kernel applies the umask to a new file; an existing file keeps its mode;
// nothing is left beside the target; the process-wide mask is never changed.
TEST(FileIo, AtomicWriteKeepsModesAndNeverTouchesTheUmask) {
  TempDir dir;
  const mode_t saved = static_cast<mode_t>(::syscall(SYS_umask, 027));
  umaskCalls = 0;

  const fs::path fresh = dir.path() / "fresh.yaml";
  ASSERT_TRUE(tavrel::fileio::writeFileAtomic(fresh, "new"));
  EXPECT_EQ(modeOf(fresh), 0640u);

  const fs::path privateFile = dir.path() / "private.rvdata2";
  spit(privateFile, "old content, longer than the new");
  ASSERT_EQ(::chmod(privateFile.c_str(), 0600), 0);
  ASSERT_TRUE(tavrel::fileio::writeFileAtomic(privateFile, "short"));
  EXPECT_EQ(modeOf(privateFile), 0600u);
  EXPECT_EQ(slurp(privateFile), "short");

  const fs::path shared = dir.path() / "shared.rb";
  spit(shared, "x");
  ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);
  ASSERT_TRUE(tavrel::fileio::writeFileAtomic(shared, "y"));
  EXPECT_EQ(modeOf(shared), 0664u);

  EXPECT_EQ(umaskCalls.load(), 0) << "the writer changed the process-wide umask";
  ::syscall(SYS_umask, saved);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fresh.yaml", "private.rvdata2", "shared.rb"}));
}

TEST(FileIo, AtomicWriteRefusesAFolderAndLeavesIt) {
  TempDir dir;
  fs::create_directories(dir.path() / "Actors.rvdata2" / "inside");
  auto s = tavrel::fileio::writeFileAtomic(dir.path() / "Actors.rvdata2", "x");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), tavrel::fileio::errorText(EISDIR));
  EXPECT_TRUE(fs::is_directory(dir.path() / "Actors.rvdata2" / "inside"));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Actors.rvdata2"});
}

TEST(FileIo, StagedFileReplacesOnlyOnCommit) {
  TempDir dir;
  const fs::path target = dir.path() / "Map001.yaml";
  spit(target, "old");
  {
    auto staged = tavrel::fileio::StagedFile::create(target, "dropped");
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged->temporary().parent_path(), dir.path());
    EXPECT_TRUE(tavrel::fileio::isTemporaryName(staged->temporary().filename().string()))
        << staged->temporary();
    EXPECT_EQ(slurp(staged->temporary()), "dropped");
    EXPECT_EQ(slurp(target), "old");
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Map001.yaml"}) << "a dropped file must go";
  EXPECT_EQ(slurp(target), "old");

  auto staged = tavrel::fileio::StagedFile::create(target, "new");
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->commit());
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Map001.yaml"});

  // A name of the longest length a folder allows still gets a temporary name
  // that fits (its own name is cut at a character boundary).
  std::string name = "0001_";
  while (name.size() + 3 + 3 <= 255) name += "\u6f22";  // three bytes each
  name += ".rb";
  ASSERT_LE(name.size(), 255u);
  ASSERT_GT(name.size(), 250u);
  auto long_ = tavrel::fileio::StagedFile::create(dir.path() / name, "long");
  ASSERT_TRUE(long_) << long_.error();
  const std::string temporary = long_->temporary().filename().string();
  EXPECT_LE(temporary.size(), 255u);
  EXPECT_TRUE(tavrel::fileio::isTemporaryName(temporary));
  ASSERT_TRUE(long_->commit());
  EXPECT_EQ(slurp(dir.path() / name), "long");
}

// Content handed over in pieces: nothing is written while it matches the
// file; from the first difference the whole new content is staged, the part
// that matched included. A file replaced keeps its mode, whether the
// difference shows in a piece or only at the end.
TEST(FileIo, StagedWriterWritesOnlyWhatDiffers) {
  const struct {
    const char* name;
    std::optional<std::string> before;  // none: no file yet
    std::vector<std::string> pieces;
    bool unchanged;
    mode_t mode = 0;  // of the file before, when set
  } cases[] = {
      {"same, in pieces", "abcdef", {"ab", "cd", "ef"}, true},
      {"differs in a later piece", "abcdef", {"ab", "cX", "ef"}, false},
      {"differs in a piece, private file", "abcdef", {"ab", "cX", "ef"}, false, 0600},
      {"file is longer", "abcdefgh", {"abc", "def"}, false},
      {"file is longer, shared file", "abcdefgh", {"abc", "def"}, false, 0664},
      {"file is shorter", "abc", {"abc", "def"}, false},
      {"empty file, empty content", "", {}, true},
      {"no file yet", std::nullopt, {"new", ""}, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path target = dir.path() / "Map001.yaml";
    if (c.before) spit(target, *c.before);
    if (c.mode) {
      ASSERT_EQ(::chmod(target.c_str(), c.mode), 0) << c.name;
    }
    std::string content;
    for (const auto& p : c.pieces) content += p;
    auto writer = tavrel::fileio::StagedWriter::open(target);
    ASSERT_TRUE(writer) << c.name << ": " << writer.error();
    for (const auto& p : c.pieces) ASSERT_TRUE(writer->write(p)) << c.name;
    auto staged = writer->finish();
    ASSERT_TRUE(staged) << c.name << ": " << staged.error();
    EXPECT_EQ(staged->temporary().empty(), c.unchanged) << c.name;
    if (c.before) {
      EXPECT_EQ(slurp(target), *c.before) << c.name << ": replaced before the commit";
    }
    ASSERT_TRUE(staged->commit()) << c.name;
    EXPECT_EQ(slurp(target), content) << c.name;
    if (c.mode) {
      EXPECT_EQ(modeOf(target), c.mode) << c.name;
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Map001.yaml"}) << c.name;
  }

  // Dropped half way, it leaves the file and nothing else.
  TempDir dir;
  const fs::path target = dir.path() / "Map001.yaml";
  spit(target, "abcdef");
  {
    auto writer = tavrel::fileio::StagedWriter::open(target);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("abX"));
  }
  EXPECT_EQ(slurp(target), "abcdef");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Map001.yaml"});

  // A folder in the way is refused, and stays.
  fs::create_directory(dir.path() / "Folder.yaml");
  auto folder = tavrel::fileio::StagedWriter::open(dir.path() / "Folder.yaml");
  EXPECT_FALSE(folder);
  EXPECT_TRUE(fs::is_directory(dir.path() / "Folder.yaml"));
}

TEST(FileIo, LeftoverTemporariesAreRemovedAndNothingElse) {
  TempDir dir;
  const std::vector<std::string> ours = {".Actors.rvdata2.tavrel-tmp-abc123",
                                         ".Map001.yaml.tavrel-tmp-ZZ9zz9", ".0001_Main.rb.tavrel-tmp-000000"};
  const std::vector<std::string> theirs = {"Actors.rvdata2",
                                           ".Actors.rvdata2.tmp-abc123",
                                           "Actors.tavrel-tmp-abc123",
                                           ".Actors.tavrel-tmp-abc12",
                                           ".Actors.tavrel-tmp-abc1234",
                                           ".Actors.tavrel-tmp-abc12_",
                                           ".tavrel-tmp-abc123",
                                           "notes.txt"};
  for (const auto& n : ours) spit(dir.path() / n, "left by a killed run");
  for (const auto& n : theirs) spit(dir.path() / n, "the user's");
  fs::create_directories(dir.path() / ".Folder.tavrel-tmp-abc123");  // not a file of ours
  for (const auto& n : ours) EXPECT_TRUE(tavrel::fileio::isTemporaryName(n)) << n;
  for (const auto& n : theirs) EXPECT_FALSE(tavrel::fileio::isTemporaryName(n)) << n;

  tavrel::fileio::removeLeftoverTemporaries(dir.path());
  std::vector<std::string> expected = theirs;
  expected.push_back(".Folder.tavrel-tmp-abc123");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dir.path()), expected);
  tavrel::fileio::removeLeftoverTemporaries(dir.path() / "missing");  // no folder: nothing to do
}

}  // namespace
