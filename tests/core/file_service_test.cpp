// The project file service: the relative path rule, listings, transfers.

#include "core/file_service.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <thread>

#include <string>
#include <vector>

#include "core_test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel::core;
using tavrel::testing::readBytes;
using tavrel::testing::TempDir;
using tavrel::testing::writeBytes;
using Names = std::vector<std::string>;

// Exercises the file service on real temporary folders, from the textual path check up to links
// swapped while calls are running. Paths are first judged as text, and those that pass may still
// be refused once links on disk are followed. Failures are compared by their message, and tests of
// refused writes also look at the outside folder to prove that nothing changed there. The
// `Confinement` fixture supplies a project full of links leading out and links staying in, while
// `FakeOpener` stands in for the desktop. Expected messages include system error texts, so those
// tests depend on the platform's wording.
TEST(RelativePathRule, RefusesWhatLeavesTheProject) {
  // "a/.." would end at the project root, yet it is refused: a ".." step is not resolved, its
  // presence is enough. Backslashes count as separators and drive prefixes as absolute, whatever
  // the platform running the test.
  for (std::string_view bad : {"/etc/passwd", "..", "../outside.txt", "Graphics/../../x", "a/..", "..\\x",
                               "a\\..\\..\\b", "\\server\\share", "C:\\Windows", "c:x", "/"}) {
    auto status = checkRelativePath(bad);
    ASSERT_FALSE(status) << bad;
    EXPECT_EQ(status.error(), "Path is outside the project: " + std::string(bad));
  }
  // The explicit length carries the view past the embedded NUL. Built from a plain C string, the
  // view would end at "Data/x" and be accepted.
  EXPECT_FALSE(checkRelativePath(std::string_view("Data/x\0/../../y", 16)));
}

// Only a component that is exactly ".." is refused, so dots inside or at the start of a longer
// name are fine. The empty path stands for the project root itself.
TEST(RelativePathRule, AcceptsNamesInsideIt) {
  for (std::string_view good :
       {"", "YAML/Map001.yaml", "a..b", "...", "Graphics/..hidden", "./Data", "x/./y", "Audio/BGM/"})
    EXPECT_TRUE(checkRelativePath(good)) << good;
}

TEST(RelativePathRule, NothingIsTouchedForARefusedPath) {
  TempDir dir;
  fs::create_directory(dir / "project");
  writeBytes(dir / "outside.txt", "secret");
  // The root is a subfolder of the temporary folder, so "../outside.txt" names a file that really
  // exists. A refusal therefore cannot be mistaken for a missing file.
  const fs::path root = dir / "project";

  auto read = readProjectFile(root, "../outside.txt");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Path is outside the project: ../outside.txt");
  EXPECT_FALSE(readFileBase64(root, "../outside.txt"));
  // An absolute path is refused too, even though it leads to an existing, readable file.
  EXPECT_FALSE(readProjectFile(root, (dir / "outside.txt").string()));

  auto written = writeProjectFile(root, "../sub/outside.txt", "overwritten");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Path is outside the project: ../sub/outside.txt");
  EXPECT_FALSE(writeProjectFile(root, (dir / "outside.txt").string(), "overwritten"));
  EXPECT_EQ(readBytes(dir / "outside.txt"), "secret");
  // A write normally creates missing parent folders. The path has to be judged before that step,
  // or "sub" would appear outside the project although the write itself was refused.
  EXPECT_FALSE(fs::exists(dir / "sub"));

  EXPECT_FALSE(listProjectFiles(root, ".."));
}

// Deletion treats links in two ways: a link as the last component is removed itself, while a link
// in the middle of the path is followed and must stay inside the project.
TEST(DeleteProjectFile, DeletesFilesAndLinksInsideAndNothingElse) {
  TempDir dir;
  const fs::path root = dir / "project";
  fs::create_directories(root / "YAML" / "Folder");
  writeBytes(dir / "outside.txt", "secret");
  writeBytes(root / "YAML" / "Map002.yaml", "map");
  fs::create_symlink(dir / "outside.txt", root / "YAML" / "Link.yaml");
  fs::create_symlink(dir.path(), root / "Out");
  ASSERT_EQ(mkfifo((root / "YAML" / "Pipe.yaml").c_str(), 0600), 0);
  struct Case {
    const char* path;
    const char* error;  // "" for success
  };
  // The order of the rows matters: the second Map002 row relies on the first having deleted the
  // file, and shows that deleting twice succeeds.
  for (const Case& c : std::vector<Case>{
           {"YAML/Map002.yaml", ""},
           {"YAML/Map002.yaml", ""},  // gone already: nothing to do
           {"YAML/Missing/Map003.yaml", ""},
           {"YAML/Link.yaml", ""},  // the link goes, what it leads to stays
           {"../outside.txt", "Path is outside the project: ../outside.txt"},
           {"Out/outside.txt", "Path is outside the project: Out/outside.txt"},
           {"YAML/Folder", "not a regular file"},
           {"YAML/Pipe.yaml", "not a regular file"},
           {"", "not a file"},
       }) {
    SCOPED_TRACE(c.path);
    tavrel::Status s = deleteProjectFile(root, c.path);
    if (*c.error == 0) {
      EXPECT_TRUE(s) << s.error();
      // `symlink_status` looks at the name itself. A plain `exists` would follow a link and report
      // a dangling one as gone while it was still there.
      EXPECT_FALSE(fs::exists(fs::symlink_status(root / c.path)));
    } else {
      ASSERT_FALSE(s);
      EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
    }
  }
  EXPECT_EQ(readBytes(dir / "outside.txt"), "secret");
  EXPECT_TRUE(fs::is_directory(root / "YAML" / "Folder"));
  EXPECT_TRUE(fs::exists(fs::symlink_status(root / "YAML" / "Pipe.yaml")));
}

// Kept are regular files, or links to them, whose extension is exactly ".yaml" or ".yml". ".yaml"
// alone is a name without an extension, "Map001.YAML" differs in case, and the name with byte 0xFF
// is not UTF-8.
TEST(ListYamlFiles, KeepsExactExtensionsSortedByteWise) {
  TempDir dir;
  for (const char* name :
       {"a.yaml", "Z.yaml", "notes.yml", "Map001.YAML", ".yaml", "readme.txt", "b.yaml.bak", "\xff.yaml"})
    writeBytes(dir / "YAML" / name, "x");
  fs::create_directory(dir / "YAML" / "Folder.yaml");
  fs::create_directory_symlink(dir / "YAML" / "Folder.yaml", dir / "YAML" / "LinkedFolder.yaml");
  fs::create_symlink(dir / "YAML" / "a.yaml", dir / "YAML" / "Linked.yaml");
  fs::create_symlink(dir / "YAML" / "missing", dir / "YAML" / "Dangling.yaml");

  auto names = listYamlFiles(dir.path());
  ASSERT_TRUE(names) << names.error();
  // Byte order puts capitals before small letters: "Z.yaml" (0x5A) comes ahead of "a.yaml" (0x61),
  // where a dictionary order would do the reverse.
  EXPECT_EQ(*names, (Names{"Linked.yaml", "Z.yaml", "a.yaml", "notes.yml"}));
}

TEST(ListYamlFiles, ReportsAMissingFolderOrAListingFailure) {
  TempDir dir;
  auto missing = listYamlFiles(dir.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "YAML directory not found at " + (dir / "YAML").string());

  // With a file in the folder's place the name exists, so the "not found" message no longer
  // applies and the bare system text comes through.
  writeBytes(dir / "YAML", "a file, not a folder");
  auto notFolder = listYamlFiles(dir.path());
  ASSERT_FALSE(notFolder);
  EXPECT_EQ(notFolder.error(), "Not a directory");
}

TEST(ListScriptFiles, ListsRbFilesWithTheirEmptiness) {
  TempDir dir;
  const fs::path scripts = dir / "Scripts";
  // Blank lines, an indented comment and a line holding only a tab: none of them is code, so the
  // script counts as empty.
  std::string comments = "# Main\n\n   # indented comment\n\t\n";
  writeBytes(scripts / "B.rb", "class Foo; end\n");
  writeBytes(scripts / "A.rb", comments);
  writeBytes(scripts / "upper.RB", "");
  writeBytes(scripts / "notes.txt", "");
  fs::create_directory(scripts / "Dir.rb");

  auto infos = listScriptFiles(dir.path());
  ASSERT_TRUE(infos) << infos.error();
  // Two entries remain: "upper.RB" fails on case, "notes.txt" on its extension, and "Dir.rb"
  // because it is a folder.
  ASSERT_EQ(infos->size(), 2u);
  EXPECT_EQ((*infos)[0].filename, "A.rb");
  EXPECT_TRUE((*infos)[0].isEmpty);
  EXPECT_EQ((*infos)[1].filename, "B.rb");
  EXPECT_FALSE((*infos)[1].isEmpty);

  auto missing = listScriptFiles(dir / "elsewhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Scripts directory not found at " + (dir / "elsewhere" / "Scripts").string());
}

// One row of the emptiness table; `label` is printed when the row fails.
struct EmptyCase {
  const char* label;
  std::string content;
  bool empty;
};

// A comment-only script of exactly `size` bytes.
std::string commentsOfSize(size_t size) {
  // One round adds 11 bytes, but the loop asks for 12 so that at least one byte is left for the
  // closing newline. `size` must be 1 or more, because the subtraction below would wrap around at
  // 0.
  std::string text;
  while (text.size() + 12 <= size) text += "# comment\n\n";
  // For 299, 27 rounds give 297 bytes and the tail "#\n" fills the last two. For 300, the tail is
  // "##\n".
  text += std::string(size - text.size() - 1, '#') + "\n";
  return text;
}

// A script is empty when it is under 300 bytes and holds only blank lines and lines starting with
// "#" after optional spaces. At 300 bytes it counts as having content, even if it is nothing but
// comments.
TEST(ScriptIsEmpty, DecidesByCommentsBlanksAndSize) {
  const std::vector<EmptyCase> cases = {
      {"zero bytes", "", true},
      {"299 bytes of comments", commentsOfSize(299), true},
      {"300 bytes of comments", commentsOfSize(300), false},
      {"block comment markers are code", "=begin\n=end\n", false},
      {"CRLF comment lines", "# a\r\n\r\n  # b\r\n", true},
      {"a blank line of Unicode spaces", "#\n\u3000\u00a0\n", true},
      {"one statement", "# x\nputs 1\n", false},
      {"statement after spaces", "   p 1", false},
      {"invalid UTF-8", "# \xff\n", false},
      {"a lone carriage return is not a line break", "# a\rp 1\n", true},
  };
  // The boundary rows mean something only if the helper hits its size exactly, so that is checked
  // first.
  ASSERT_EQ(commentsOfSize(299).size(), 299u);
  ASSERT_EQ(commentsOfSize(300).size(), 300u);
  TempDir dir;
  for (const auto& c : cases) {
    // The same file is rewritten for each row, which works because `writeBytes` truncates before
    // writing.
    writeBytes(dir / "s.rb", c.content);
    EXPECT_EQ(scriptIsEmpty(dir / "s.rb"), c.empty) << c.label;
  }
  // The function returns a plain bool with no way to report an error, so a file that cannot be
  // read is given as not empty.
  EXPECT_FALSE(scriptIsEmpty(dir / "missing.rb"));
}

// Unlike the YAML and script listings, this one does not filter by extension. It drops dot files
// and subfolders, which keeps the sync record out of the listing of the root.
TEST(ListProjectFiles, ListsFilesNotBeginningWithADot) {
  TempDir dir;
  writeBytes(dir / "Graphics/Characters/Actor1.png", "x");
  writeBytes(dir / "Graphics/Characters/.DS_Store", "x");
  writeBytes(dir / "Graphics/Characters/actor2.PNG", "x");
  fs::create_directory(dir / "Graphics/Characters/sub");
  writeBytes(dir / ".tavrel-sync.json", "{}");
  writeBytes(dir / "Game.ini", "x");
  writeBytes(dir / "mkxp.json", "{}");

  auto chars = listProjectFiles(dir.path(), "Graphics/Characters");
  ASSERT_TRUE(chars) << chars.error();
  EXPECT_EQ(*chars, (Names{"Actor1.png", "actor2.PNG"}));

  auto top = listProjectFiles(dir.path(), "");
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(*top, (Names{"Game.ini", "mkxp.json"}));

  // A missing folder gives an empty list here, whereas `listYamlFiles` and `listScriptFiles`
  // report an error for theirs.
  auto missing = listProjectFiles(dir.path(), "Audio/BGM");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());
}

TEST(ListProjectFiles, AFolderThatCannotBeListedGivesTheSystemText) {
  TempDir dir;
  writeBytes(dir / "Graphics", "a file where a folder should be");
  auto listed = listProjectFiles(dir.path(), "Graphics");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "Not a directory");
}

TEST(ReadProjectFile, ReturnsTheTextExactlyAsStored) {
  TempDir dir;
  // The byte order mark, the CRLF and the two-byte letter would each reveal a conversion on the
  // way. The literal is split because the "a" that follows is a hex digit and would be read as
  // part of the \xBF escape.
  const std::string text =
      "\xEF\xBB\xBF"
      "a: 1\r\nb: \xC3\xA9\n";
  writeBytes(dir / "YAML/System.yaml", text);
  auto read = readProjectFile(dir.path(), "YAML/System.yaml");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, text);
}

TEST(ReadProjectFile, ReportsMissingUnreadableAndNonUtf8Files) {
  TempDir dir;
  auto missing = readProjectFile(dir.path(), "YAML/None.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "File does not exist: " + (dir / "YAML/None.yaml").string());

  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the text is
  // invalid.
  writeBytes(dir / "bad.txt", "ok \xC3\x28 bad");
  auto bad = readProjectFile(dir.path(), "bad.txt");
  ASSERT_FALSE(bad);
  // `rfind` with position 0 tests for a prefix. The reason after it is not fixed, and the next
  // check only makes sure that there is one.
  EXPECT_EQ(bad.error().rfind("Failed to read " + (dir / "bad.txt").string() + ": ", 0), 0u) << bad.error();
  EXPECT_GT(bad.error().size(), ("Failed to read " + (dir / "bad.txt").string() + ": ").size());

  fs::create_directory(dir / "folder");
  auto folder = readProjectFile(dir.path(), "folder");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to read " + (dir / "folder").string() + ": Is a directory");
}

// Besides the three padding lengths, the last two rows pin the standard alphabet: FF FE 00 splits
// into the values 63, 63, 56, 0, giving "//4A", and FB EF BE into four times 62, giving "++++".
// The URL variant would use "_" and "-" there.
TEST(Base64, EncodesWithStandardPadding) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"", ""},
                                                                  {"f", "Zg=="},
                                                                  {"fo", "Zm8="},
                                                                  {"foo", "Zm9v"},
                                                                  {"abc", "YWJj"},
                                                                  {"foobar", "Zm9vYmFy"},
                                                                  {std::string("\xff\xfe\x00", 3), "//4A"},
                                                                  {"\xfb\xef\xbe", "++++"}};
  for (const auto& [raw, encoded] : cases) EXPECT_EQ(base64Encode(raw), encoded) << encoded;
}

TEST(ReadFileBase64, ReadsBytesAndFallsBackOverMediaExtensions) {
  TempDir dir;
  writeBytes(dir / "Graphics/Characters/Actor1.png", "abc");
  writeBytes(dir / "Audio/BGM/Theme.ogg", "ogg!");
  // A decoy: asking for "Theme.mid" must replace the extension and find "Theme.ogg", not append a
  // second one and find this file.
  writeBytes(dir / "Audio/BGM/Theme.mid.ogg", "wrong: appended");
  writeBytes(dir / "Audio/SE/Bell.WAV", "wav");
  writeBytes(dir / "Audio/SE/Bell.mp3", "mp3");
  writeBytes(dir / "Graphics/.hidden.png", "hid");

  struct Case {
    const char* asked;
    const char* expected;
  };
  // The expected strings are the encoded contents, which tell which file was picked: "bXAz" is
  // "mp3", so "Bell" leads to Bell.mp3 and not to Bell.WAV. In ".hidden" the leading dot does not
  // start an extension, so ".png" is added after the whole name.
  for (const Case& c : {Case{"Graphics/Characters/Actor1.png", "YWJj"},
                        Case{"Graphics/Characters/Actor1", "YWJj"}, Case{"Audio/BGM/Theme.mid", "b2dnIQ=="},
                        Case{"Audio/SE/Bell", "bXAz"}, Case{"Graphics/.hidden", "aGlk"}}) {
    auto got = readFileBase64(dir.path(), c.asked);
    ASSERT_TRUE(got) << c.asked << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.asked;
  }

  auto missing = readFileBase64(dir.path(), "Graphics/Faces/None.png");
  ASSERT_FALSE(missing);
  // When no candidate fits, the message names the path that was asked for, not one of the
  // extensions tried.
  EXPECT_EQ(missing.error(), "File does not exist: " + (dir / "Graphics/Faces/None.png").string());

  fs::create_directory(dir / "Graphics/Dir.png");
  auto folder = readFileBase64(dir.path(), "Graphics/Dir.png");
  ASSERT_FALSE(folder);
  // This reader passes the system text on bare, while `readProjectFile` puts "Failed to read" and
  // the path in front of it.
  EXPECT_EQ(folder.error(), "Is a directory");
}

// Neither YAML nor New exists beforehand, so the write has to create both. Reading back raw bytes
// as well as through the service keeps two matching conversions from hiding each other.
TEST(WriteProjectFile, CreatesFoldersAndWritesBytesUnchanged) {
  TempDir dir;
  const std::string content = "a: 1\r\nb: \xC3\xA9\n";
  ASSERT_TRUE(writeProjectFile(dir.path(), "YAML/New/Thing.yaml", content));
  EXPECT_EQ(readBytes(dir / "YAML/New/Thing.yaml"), content);
  auto back = readProjectFile(dir.path(), "YAML/New/Thing.yaml");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, content);
}

TEST(WriteProjectFile, ReplacesWholeContentKeepingPermissionsAndLinks) {
  TempDir dir;
  // The old content is longer than the new on purpose: overwriting without truncation would leave
  // its tail behind.
  writeBytes(dir / "Scripts/tool.sh", "a much longer old content than the new one");
  fs::permissions(dir / "Scripts/tool.sh", fs::perms::owner_all | fs::perms::group_read,
                  fs::perm_options::replace);
  ASSERT_TRUE(writeProjectFile(dir.path(), "Scripts/tool.sh", "new"));
  EXPECT_EQ(readBytes(dir / "Scripts/tool.sh"), "new");
  // A replacement file starts out with default permissions, so the old mode has to be carried
  // over, here owner rwx and group r.
  EXPECT_EQ(fs::status(dir / "Scripts/tool.sh").permissions(), fs::perms::owner_all | fs::perms::group_read);

  writeBytes(dir / "shared/Common.rb", "old");
  fs::create_symlink(dir / "shared/Common.rb", dir / "Scripts/Common.rb");
  ASSERT_TRUE(writeProjectFile(dir.path(), "Scripts/Common.rb", "new common"));
  // The write must land in the link's target. Renaming a new file over the link would turn it into
  // a regular file and leave the shared one with its old text.
  EXPECT_TRUE(fs::is_symlink(dir / "Scripts/Common.rb"));
  EXPECT_EQ(readBytes(dir / "shared/Common.rb"), "new common");

  // No temporary file is left behind.
  Names leftovers;
  for (const auto& e : fs::directory_iterator(dir / "Scripts"))
    leftovers.push_back(e.path().filename().string());
  std::sort(leftovers.begin(), leftovers.end());
  EXPECT_EQ(leftovers, (Names{"Common.rb", "tool.sh"}));
}

TEST(WriteProjectFile, AFailedWriteKeepsTheOldContent) {
  TempDir dir;
  writeBytes(dir / "YAML/Actors.yaml", "old actors");
  // A file size limit makes the write fail halfway, for any user.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Going over the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write call fails with an error that the service can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
  // special rights. The limit holds for the whole process, hence the restore before the checks.
  small.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto written = writeProjectFile(dir.path(), "YAML/Actors.yaml", "new content, longer than the limit");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Failed to write " + (dir / "YAML/Actors.yaml").string() + ": File too large");
  EXPECT_EQ(readBytes(dir / "YAML/Actors.yaml"), "old actors");
  // Exactly one entry is left in the folder, so a half-written temporary file has been removed as
  // well.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "YAML"), fs::directory_iterator()), 1);
}

TEST(WriteProjectFile, AFolderThatCannotBeCreatedGivesTheSystemText) {
  TempDir dir;
  writeBytes(dir / "YAML", "a file where a folder should be");
  auto written = writeProjectFile(dir.path(), "YAML/New/Thing.yaml", "x");
  ASSERT_FALSE(written);
  // Creating YAML/New fails because YAML is a file. That error comes through without the "Failed
  // to write" prefix used when the write itself fails.
  EXPECT_EQ(written.error(), "Not a directory");
  EXPECT_EQ(readBytes(dir / "YAML"), "a file where a folder should be");
}

// Records what was asked of the desktop; each service fails when told to.
class FakeOpener : public DesktopOpener {
 public:
  // Each flag makes one service refuse, so a test can choose how far down the chain of attempts
  // the call has to go.
  bool folderFails = false, defaultFails = false, revealFails = false;
  std::vector<std::string> calls;
  tavrel::Status openFolder(const fs::path& p) override {
    return answer("folder " + p.string(), folderFails);
  }
  tavrel::Status openWithDefaultApp(const fs::path& p) override {
    return answer("default " + p.string(), defaultFails);
  }
  tavrel::Status revealInParent(const fs::path& p) override {
    return answer("reveal " + p.string(), revealFails);
  }

 private:
  // The call is recorded before the result is decided, so refused attempts show up in `calls` too,
  // in the order they were made.
  tavrel::Status answer(std::string call, bool fails) {
    calls.push_back(call);
    if (fails) return tavrel::fail("refused: " + call);
    return {};
  }
};

TEST(OpenProjectFolder, OpensTheCanonicalFolderAndFallsBack) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const std::string real = (dir / "real").string();

  FakeOpener plain;
  ASSERT_TRUE(openProjectFolder(dir / "link", &plain));
  // The opener is handed the resolved folder, not the link that was passed in, and nothing more is
  // tried after the first success.
  EXPECT_EQ(plain.calls, (Names{"folder " + real}));

  FakeOpener fallback;
  // With the first two services refusing, the order of the attempts becomes visible: open as a
  // folder, open with the default application, reveal in the parent.
  fallback.folderFails = fallback.defaultFails = true;
  ASSERT_TRUE(openProjectFolder(dir / "link", &fallback));
  EXPECT_EQ(fallback.calls, (Names{"folder " + real, "default " + real, "reveal " + real}));

  FakeOpener broken;
  broken.folderFails = broken.defaultFails = broken.revealFails = true;
  auto failed = openProjectFolder(dir / "link", &broken);
  ASSERT_FALSE(failed);
  // When everything fails, the message carries the reason of the last attempt, the reveal, and not
  // that of the first.
  EXPECT_EQ(failed.error(), "Failed to open directory: refused: reveal " + real);
}

TEST(OpenProjectFolder, AFileIsOpenedWithItsApplication) {
  TempDir dir;
  writeBytes(dir / "Game.ini", "x");
  FakeOpener opener;
  ASSERT_TRUE(openProjectFolder(dir / "Game.ini", &opener));
  // For a file, the folder service is skipped altogether and the default application is asked
  // first.
  EXPECT_EQ(opener.calls, (Names{"default " + (dir / "Game.ini").string()}));
}

TEST(OpenProjectFolder, ReportsAMissingFolderOrNoOpener) {
  TempDir dir;
  FakeOpener opener;
  auto missing = openProjectFolder(dir / "missing", &opener);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Directory does not exist: " + (dir / "missing").string());
  // Existence is checked before the desktop is involved, so the opener has not been called at all.
  EXPECT_TRUE(opener.calls.empty());

  // A null opener is an accepted argument that leads to an ordinary error, which must not
  // dereference the pointer.
  auto none = openProjectFolder(dir.path(), nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().rfind("Failed to open directory: ", 0), 0u);
}

}  // namespace

// A project beside a folder outside it, with links of every kind leading out
// and links that stay inside.
class Confinement : public ::testing::Test {
 protected:
  // `root` and `outside` are built from `dir` in their initializers, so `dir` has to stay declared
  // ahead of them.
  TempDir dir;
  const fs::path root = dir / "project";
  const fs::path outside = dir / "outside";

  // Builds the tree before each test. Files are written first, which creates their folders,
  // because the links below need those folders to exist.
  void SetUp() override {
    writeBytes(outside / "secret.txt", "secret");
    writeBytes(outside / "picture.png", "outside picture");
    writeBytes(root / "shared/Common.yaml", "common: 1\n");
    writeBytes(root / "YAML/Actors.yaml", "actors\n");
    writeBytes(root / "Graphics/Pictures/Title.png", "title");
    fs::create_directories(root / "Scripts");
    // Leading out: a file, a folder, a dangling name, a media fallback
    // candidate, and a relative link that climbs out.
    fs::create_symlink(outside / "secret.txt", root / "YAML/Link.yaml");
    fs::create_directory_symlink(outside, root / "Linked");
    fs::create_symlink(outside / "new.txt", root / "Dangling.txt");
    fs::create_symlink(outside / "picture.png", root / "Graphics/Pictures/Actor1.png");
    // A relative link is read from the folder that holds it: from YAML/, the first ".." reaches
    // the project and the second leaves it.
    fs::create_symlink("../../outside/secret.txt", root / "YAML/Climb.yaml");
    fs::create_symlink(outside / "secret.txt", root / "Scripts/Secret.rb");
    // Staying inside: absolute and relative file links, a folder link.
    fs::create_symlink(root / "shared/Common.yaml", root / "YAML/Inner.yaml");
    fs::create_symlink("../shared/Common.yaml", root / "YAML/Relative.yaml");
    fs::create_directory_symlink(root / "Graphics", root / "Alias");
  }
};

// None of these paths contains "..", so the textual rule lets them pass. The refusal has to come
// from following the links.
TEST_F(Confinement, ReadsAndWritesThroughLinksLeadingOutAreRefused) {
  struct Case {
    const char* op;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"read", "YAML/Link.yaml"},   {"read", "Linked/secret.txt"},   {"read", "YAML/Climb.yaml"},
      {"base64", "YAML/Link.yaml"}, {"base64", "Linked/secret.txt"}, {"base64", "Graphics/Pictures/Actor1"},
      {"write", "YAML/Link.yaml"},  {"write", "Linked/secret.txt"},  {"write", "Linked/new/Thing.yaml"},
      {"write", "Dangling.txt"},    {"write", "YAML/Climb.yaml"},    {"list", "Linked"},
  };
  for (const auto& c : cases) {
    // The operations return different types, so each result is reduced to a `Status` that starts
    // out as success and turns into a failure only if the call failed.
    tavrel::Status outcome;
    const std::string op = c.op;
    if (op == "read") {
      auto r = readProjectFile(root, c.path);
      if (!r) outcome = tavrel::fail(r.error());
    } else if (op == "base64") {
      auto r = readFileBase64(root, c.path);
      if (!r) outcome = tavrel::fail(r.error());
    } else if (op == "write") {
      outcome = writeProjectFile(root, c.path, "overwritten");
    } else {
      auto r = listProjectFiles(root, c.path);
      if (!r) outcome = tavrel::fail(r.error());
    }
    ASSERT_FALSE(outcome) << c.op << " " << c.path;
    // The message repeats the path as it was given. Where the link leads is not disclosed.
    EXPECT_EQ(outcome.error(), std::string("Path is outside the project: ") + c.path) << c.op;
  }
  EXPECT_EQ(readBytes(outside / "secret.txt"), "secret");
  // Writing through the dangling link would have created this file, and the write below "Linked"
  // would have made the folder "new".
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_FALSE(fs::exists(outside / "new"));
  Names outsideNames;
  for (const auto& e : fs::directory_iterator(outside)) outsideNames.push_back(e.path().filename().string());
  std::sort(outsideNames.begin(), outsideNames.end());
  // Comparing the full list of names also catches a temporary file left outside by a refused
  // write.
  EXPECT_EQ(outsideNames, (Names{"picture.png", "secret.txt"}));
}

TEST_F(Confinement, ListingsLeaveOutLinksLeadingOut) {
  auto yaml = listYamlFiles(root);
  ASSERT_TRUE(yaml) << yaml.error();
  EXPECT_EQ(*yaml, (Names{"Actors.yaml", "Inner.yaml", "Relative.yaml"}));
  auto files = listProjectFiles(root, "YAML");
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(*files, *yaml);
  auto pictures = listProjectFiles(root, "Graphics/Pictures");
  ASSERT_TRUE(pictures);
  EXPECT_EQ(*pictures, (Names{"Title.png"}));
  auto scripts = listScriptFiles(root);
  ASSERT_TRUE(scripts) << scripts.error();
  // The only script is a link leading out, so the result is an empty list and not a failure: the
  // folder itself is inside the project.
  EXPECT_TRUE(scripts->empty());
}

TEST_F(Confinement, ListingFoldersLinkedOutAreRefused) {
  fs::remove(root / "YAML/Link.yaml");
  // The real folders are moved or removed so that links of the same names can take their place.
  // Here the listed folder itself leads out, where the previous test had only entries that did.
  fs::rename(root / "YAML", root / "YAML.real");
  fs::remove_all(root / "Scripts");
  // Files with matching extensions wait outside, so a listing that followed the link would return
  // names instead of coming back empty by chance.
  writeBytes(outside / "Stolen.yaml", "x");
  writeBytes(outside / "Stolen.rb", "x");
  fs::create_directory_symlink(outside, root / "YAML");
  fs::create_directory_symlink(outside, root / "Scripts");

  auto yaml = listYamlFiles(root);
  ASSERT_FALSE(yaml);
  EXPECT_EQ(yaml.error(), "Path is outside the project: YAML");
  auto scripts = listScriptFiles(root);
  ASSERT_FALSE(scripts);
  EXPECT_EQ(scripts.error(), "Path is outside the project: Scripts");
}

TEST_F(Confinement, LinksThatStayInsideKeepWorking) {
  for (const char* path : {"YAML/Inner.yaml", "YAML/Relative.yaml"}) {
    auto read = readProjectFile(root, path);
    ASSERT_TRUE(read) << path << ": " << read.error();
    EXPECT_EQ(*read, "common: 1\n");
  }
  // Combines two steps: "Alias" is followed to Graphics, and the missing extension is then found
  // there as Title.png.
  auto picture = readFileBase64(root, "Alias/Pictures/Title");
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(*picture, base64Encode("title"));
  auto aliased = listProjectFiles(root, "Alias/Pictures");
  ASSERT_TRUE(aliased) << aliased.error();
  EXPECT_EQ(*aliased, (Names{"Title.png"}));

  // The write goes to the target of the relative link, which remains a link afterwards. Below, new
  // folders are likewise created behind a folder link that stays inside.
  ASSERT_TRUE(writeProjectFile(root, "YAML/Relative.yaml", "common: 2\n"));
  EXPECT_TRUE(fs::is_symlink(root / "YAML/Relative.yaml"));
  EXPECT_EQ(readBytes(root / "shared/Common.yaml"), "common: 2\n");
  ASSERT_TRUE(writeProjectFile(root, "Alias/New/Made.png", "made"));
  EXPECT_EQ(readBytes(root / "Graphics/New/Made.png"), "made");

  // The project itself opened through a link: its real root is what counts.
  fs::create_directory_symlink(root, dir / "via-link");
  // Inner.yaml holds an absolute link into the real folder. Measured against the "via-link" path
  // it would seem to lead out, so the root must be resolved before comparing.
  auto viaLink = readProjectFile(dir / "via-link", "YAML/Inner.yaml");
  ASSERT_TRUE(viaLink) << viaLink.error();
  ASSERT_TRUE(writeProjectFile(dir / "via-link", "YAML/Written.yaml", "w"));
  EXPECT_EQ(readBytes(root / "YAML/Written.yaml"), "w");
  auto refused = readProjectFile(dir / "via-link", "YAML/Link.yaml");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Path is outside the project: YAML/Link.yaml");
}

// Binds a Unix socket at `path` and keeps it open for the object's life.
class UnixSocket {
 public:
  // The constructor does not throw; callers check `bound()`. `sun_path` is a small fixed array,
  // and `snprintf` cuts a longer path short while keeping the terminating NUL, so pass a short,
  // relative path.
  explicit UnixSocket(const fs::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~UnixSocket() {
    // Closing the descriptor leaves the socket's name on disk; the test's `TempDir` removes it
    // along with the folder.
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST(SpecialFiles, OnlyRegularFilesAreListedOrRead) {
  TempDir dir;
  writeBytes(dir / "YAML/Actors.yaml", "x");
  writeBytes(dir / "Scripts/Main.rb", "p 1\n");
  // The special files carry the extensions that the listings accept, so only their type can keep
  // them out.
  ASSERT_EQ(::mkfifo((dir / "YAML/Pipe.yaml").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "Scripts/Pipe.rb").c_str(), 0644), 0);
  fs::create_symlink(dir / "YAML/Pipe.yaml", dir / "YAML/PipeLink.yaml");
  // Socket paths are short: bind it from inside the folder.
  tavrel::testing::ScopedCwd cwd(dir / "YAML");
  // Declared after `cwd` and `dir`, so it is destroyed first: the socket closes, the working
  // folder is restored, and only then is the temporary folder removed.
  UnixSocket socket("Socket.yaml");
  ASSERT_TRUE(socket.bound());

  auto yaml = listYamlFiles(dir.path());
  ASSERT_TRUE(yaml) << yaml.error();
  EXPECT_EQ(*yaml, (Names{"Actors.yaml"}));
  auto files = listProjectFiles(dir.path(), "YAML");
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(*files, (Names{"Actors.yaml"}));
  auto scripts = listScriptFiles(dir.path());
  ASSERT_TRUE(scripts) << scripts.error();
  ASSERT_EQ(scripts->size(), 1u);
  EXPECT_EQ((*scripts)[0].filename, "Main.rb");

  // Reading one fails at once instead of waiting for a writer that never comes.
  for (const char* path : {"YAML/Pipe.yaml", "YAML/PipeLink.yaml"}) {
    auto text = readProjectFile(dir.path(), path);
    ASSERT_FALSE(text) << path;
    EXPECT_EQ(text.error(), "Failed to read " + (dir / path).string() + ": Not a regular file");
    auto bytes = readFileBase64(dir.path(), path);
    ASSERT_FALSE(bytes) << path;
    // Same refusal as for the text reader, but without the prefix and path. The link to the pipe
    // is treated like the pipe itself, in both readers.
    EXPECT_EQ(bytes.error(), "Not a regular file");
  }
  // A socket cannot even be opened; the system says so.
  auto socketText = readProjectFile(dir.path(), "YAML/Socket.yaml");
  ASSERT_FALSE(socketText);
  EXPECT_EQ(socketText.error(),
            "Failed to read " + (dir / "YAML/Socket.yaml").string() + ": No such device or address");
}

namespace {

TEST(FileSize, FilesAboveTheLimitAreRefusedWithoutBeingRead) {
  TempDir dir;
  // Sparse: two gigabytes on paper, nothing on disk, and nothing read.
  for (const char* name : {"YAML/Huge.yaml", "Graphics/Pictures/Huge.png"}) {
    writeBytes(dir / name, "");
    // The braces give the shift the width of `off_t`; as a plain int, 2 << 30 would overflow. The
    // result, 2147483648, is the size expected in the messages below.
    ASSERT_EQ(::truncate((dir / name).c_str(), off_t{2} << 30), 0);
  }
  const std::string limit = std::to_string(kMaxProjectFileBytes);
  auto text = readProjectFile(dir.path(), "YAML/Huge.yaml");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "File too large: " + (dir / "YAML/Huge.yaml").string() +
                              " (2147483648 bytes, at most " + limit + ")");
  // The media fallback finds the picture, and refuses it the same way.
  auto picture = readFileBase64(dir.path(), "Graphics/Pictures/Huge");
  ASSERT_FALSE(picture);
  EXPECT_EQ(picture.error(), "File too large: " + (dir / "Graphics/Pictures/Huge.png").string() +
                                 " (2147483648 bytes, at most " + limit + ")");

  // At the limit exactly, the file is read.
  writeBytes(dir / "YAML/Edge.yaml", "");
  // The limit is inclusive: a file of exactly this many bytes must still be read, which guards
  // against an off-by-one in the comparison.
  ASSERT_EQ(::truncate((dir / "YAML/Edge.yaml").c_str(), static_cast<off_t>(kMaxProjectFileBytes)), 0);
  auto edge = readFileBase64(dir.path(), "YAML/Edge.yaml");
  ASSERT_TRUE(edge) << edge.error();
  // Base64 turns each started group of 3 bytes into 4 characters, so the division rounds up. For 4
  // bytes, (4 + 2) / 3 * 4 gives 8.
  EXPECT_EQ(edge->size(), (kMaxProjectFileBytes + 2) / 3 * 4);
}

// A folder of the project swapped, again and again, with a link to a folder
// outside it, while reads and writes go through it. Each read gives the
// inside file or a refusal, never the outside one; no write lands outside.
TEST(RacingLinks, ALinkSwappedInWhileCommandsRunNeverLeadsOut) {
  TempDir dir;
  const fs::path root = dir / "project";
  const fs::path outside = dir / "outside";
  writeBytes(outside / "Data.yaml", "secret");
  writeBytes(outside / "Victim.yaml", "kept");
  writeBytes(root / "Real/Data.yaml", "inside");
  writeBytes(root / "Real/Victim.yaml", "inside");
  fs::create_directory_symlink(outside, root / "Link");

  // Atomic because the main thread sets it while the swapper reads it.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // Swap/ is the real folder or the link, by turns, through renames.
    while (!stop) {
      fs::path link = root / "Link", real = root / "Real", swap = root / "Swap";
      // Renames may fail while the main thread works in the same folder. The `error_code` form
      // ignores that, whereas an exception leaving the thread would end the whole program.
      std::error_code ec;
      fs::rename(real, swap, ec);
      fs::rename(swap, real, ec);
      fs::rename(link, swap, ec);
      fs::rename(swap, link, ec);
    }
  });
  for (int i = 0; i < 300; ++i) {
    // A refusal or a missing file is a fine outcome, since "Swap" does not exist between two
    // renames. Only a read that succeeds is checked, and it must give the inside content.
    if (auto read = readProjectFile(root, "Swap/Data.yaml")) {
      EXPECT_EQ(*read, "inside");
    }
    if (auto bytes = readFileBase64(root, "Swap/Data.yaml")) {
      EXPECT_EQ(*bytes, base64Encode("inside"));
    }
    (void)writeProjectFile(root, "Swap/Written.yaml", "written");
    (void)deleteProjectFile(root, "Swap/Victim.yaml");
  }
  // The swapper is joined before the outside folder is inspected. The loop above uses EXPECT and
  // not ASSERT, because returning early would destroy a thread that is still joinable and end the
  // program.
  stop = true;
  swapper.join();
  EXPECT_EQ(readBytes(outside / "Data.yaml"), "secret");
  EXPECT_FALSE(fs::exists(outside / "Written.yaml"));
  EXPECT_EQ(readBytes(outside / "Victim.yaml"), "kept");
  Names outsideNames;
  for (const auto& e : fs::directory_iterator(outside)) outsideNames.push_back(e.path().filename().string());
  std::sort(outsideNames.begin(), outsideNames.end());
  // "Written.yaml" or a temporary file would show up as an extra name, and a deleted "Victim.yaml"
  // as a missing one.
  EXPECT_EQ(outsideNames, (Names{"Data.yaml", "Victim.yaml"}));
}

TEST(LinkResolution, LinksAreFollowedStepByStepInsideTheProject) {
  TempDir dir;
  const fs::path root = dir / "project";
  writeBytes(dir / "outside/secret.txt", "secret");
  writeBytes(root / "a/b/file.txt", "deep");
  // A chain: a relative link to a folder link, then ".." inside it.
  fs::create_directory_symlink("a/b", root / "ab");
  // "ab" leads to a/b, so ".." after it means a/, and the chain ends at a/b/file.txt. Cancelling
  // "ab/.." as text would give b/file.txt in the root, which does not exist.
  fs::create_symlink("ab/../b/file.txt", root / "chain.txt");
  // ".." that climbs above the root through a link inside.
  fs::create_symlink("a/../../outside/secret.txt", root / "climb.txt");
  // A loop.
  fs::create_symlink("loop2", root / "loop1");
  // The two links point at each other, so following them has to stop at some bound instead of
  // running on.
  fs::create_symlink("loop1", root / "loop2");

  auto chain = readProjectFile(root, "chain.txt");
  ASSERT_TRUE(chain) << chain.error();
  EXPECT_EQ(*chain, "deep");
  auto climb = readProjectFile(root, "climb.txt");
  ASSERT_FALSE(climb);
  // "a/.." returns to the root and the next ".." goes above it. The step out is refused even
  // though the link text begins inside the project.
  EXPECT_EQ(climb.error(), "Path is outside the project: climb.txt");
  auto loop = readProjectFile(root, "loop1");
  ASSERT_FALSE(loop);
  // A loop is reported as a failed read with the system's text, not as a path outside the project,
  // because it never leads anywhere.
  EXPECT_EQ(loop.error(),
            "Failed to read " + (root / "loop1").string() + ": Too many levels of symbolic links");
  // The missing folder "new" has to be created behind the link, in a/b, and not beside it in the
  // root.
  ASSERT_TRUE(writeProjectFile(root, "ab/new/made.txt", "made"));
  EXPECT_EQ(readBytes(root / "a/b/new/made.txt"), "made");
}

}  // namespace
