// Teams on git: `tavrel git-setup` in a real repository, `git merge` through
// the driver it set up, and a map's change as text and as a picture.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ruby_marshal.h"
#include "tests/support/temp_files.h"

#ifdef TAVREL_HAS_MAP_RENDER
#include <QImage>
#endif

// Runs the built program and real git as child processes in a throwaway copy of a fixture project,
// then checks exit codes, output and the files left behind. Every command goes through run, which
// filters the environ declared here and returns a Ran. GitRepository fixes the working directory
// and home for those calls. The tests that merge branches first run git-setup and commit a base,
// so both branches start with the merge attributes in place, and then hand their edits to
// mergeBranches. Others call the merge, diff-map or render commands directly on files they wrote.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using tavrel::test_support::slurp;
using tavrel::test_support::spit;
using tavrel::test_support::TempDir;

// A code of -1 means the program was never started, as exit statuses and the signal codes set by
// run are not negative.
struct Ran {
  int code = -1;
  std::string out, err;
};

// Runs `args` (args[0] found on PATH) in `cwd`, with git's identity and a
// home of its own so that no user's settings take part.
Ran run(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home) {
  // Output goes to files rather than pipes, so the parent can wait first and read afterwards
  // without a full pipe stalling the child.
  TempDir io;
  const fs::path out = io.path() / "out", err = io.path() / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so the output files are opened before the child
  // changes directory.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> envStore = {"HOME=" + home.string(),   "GIT_CONFIG_NOSYSTEM=1",
                                       "GIT_AUTHOR_NAME=Test",    "GIT_AUTHOR_EMAIL=test@example.com",
                                       "GIT_COMMITTER_NAME=Test", "GIT_COMMITTER_EMAIL=test@example.com"};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // rfind with position 0 is a starts-with test. Inherited HOME and GIT_ entries are dropped so
    // they cannot duplicate the values above, and so a GIT_DIR from the caller cannot point git at
    // another repository.
    if (entry.rfind("HOME=", 0) != 0 && entry.rfind("GIT_", 0) != 0) envStore.push_back(entry);
  }
  // These arrays hold pointers into the strings of envStore and argStore, so both stores must be
  // complete before the pointers are taken; a later push_back could move the strings. Each array
  // ends with a null pointer, as the spawn call requires.
  std::vector<char*> envp, argv;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore(args);
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  Ran result;
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, with 0 for success, so errno is not consulted.
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    result.err = "could not start " + args[0];
    return result;
  }
  int status = 0;
  // A signal can interrupt waitpid before the child ends, so the call is repeated until it yields
  // a status.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // Follows the shell's convention: exit 2 gives 2, while death by signal 9 gives 128 + 9 = 137.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

const std::string kTavrel = std::string(TAVREL_BIN_DIR) + "/tavrel";

// `text` with the first `from` replaced by `to` (which the test expects there).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. A
  // missing `from` fails the test, yet the text still comes back unchanged.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Only the first match in the file changes, so a second edit with the same `from` would reach the
// next occurrence.
void edit(const fs::path& file, const std::string& from, const std::string& to) {
  spit(file, replaced(slurp(file), from, to));
}

// One whole row of 17 cells, line break included. Replacing it touches the first such row in the
// map, which diff-map reports as starting at cell 0 0 0.
constexpr const char* kBlankRow =
    "  - 0800 0800 0800 0800 0800 0800 0800 0800 0800 0800 0800 0800 0800 0800 0800 0800 0800\n";

// A git repository holding an unpacked copy of the VX fixture, its driver set
// up by `tavrel git-setup` run from `program` (a copy of tavrel, when given).
class GitRepository : public ::testing::Test {
 protected:
  // Leaves the repository without a commit or a merge driver. A test that merges branches must run
  // git-setup and then commitAll itself, so that .gitattributes is part of the common ancestor.
  void SetUp() override {
    home_ = dir_.path() / "home";
    repo_ = dir_.path() / "repo";
    fs::create_directories(home_);
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / "vx-examplius", repo_, fs::copy_options::recursive);
    ASSERT_EQ(git({kTavrel, "unpack", "."}).code, 0);
    ASSERT_EQ(git({"git", "init", "-q", "-b", "main"}).code, 0);
  }

  // Despite its name this starts whatever program args[0] names, tavrel included, inside the
  // repository.
  Ran git(const std::vector<std::string>& args) { return run(args, repo_, home_); }

  void commitAll(const std::string& message) {
    // A failed ASSERT leaves only this helper, not the calling test. Committing with nothing
    // changed also fails, so each side passed to mergeBranches has to edit something.
    ASSERT_EQ(git({"git", "add", "-A"}).code, 0);
    Ran r = git({"git", "commit", "-q", "-m", message});
    ASSERT_EQ(r.code, 0) << r.err;
  }

  // Two branches from main, each with its own edits, committed; then main
  // merges `theirs` into `ours`' checkout.
  Ran mergeBranches(const std::function<void()>& ours, const std::function<void()>& theirs) {
    // Needs an existing commit on main to branch from. Going back to main restores the base files,
    // so `ours` edits the same starting text that `theirs` did.
    EXPECT_EQ(git({"git", "checkout", "-q", "-b", "theirs"}).code, 0);
    theirs();
    commitAll("theirs");
    EXPECT_EQ(git({"git", "checkout", "-q", "main"}).code, 0);
    ours();
    commitAll("ours");
    return git({"git", "merge", "--no-edit", "theirs"});
  }

  TempDir dir_;
  fs::path home_, repo_;
};

TEST_F(GitRepository, SetUpWritesTheAttributesAndTheDriverOnceAndSaysSo) {
  spit(repo_ / ".gitattributes", "*.png binary");  // the user's own line, no final line break
  Ran first = git({kTavrel, "git-setup"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(slurp(repo_ / ".gitattributes"), "*.png binary\nYAML/*.yaml merge=tavrel\n");
  EXPECT_NE(first.out.find("YAML/*.yaml merge=tavrel"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("merge.tavrel.driver"), std::string::npos) << first.out;
  Ran driver = git({"git", "config", "merge.tavrel.driver"});
  // Git runs the driver through a shell, hence the quotes around the path. The last line break
  // comes from git config's output.
  EXPECT_EQ(driver.out, "'" + kTavrel + "' merge %O %A %B %P\n");
  Ran again = git({kTavrel, "git-setup", repo_.string()});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(slurp(repo_ / ".gitattributes"), "*.png binary\nYAML/*.yaml merge=tavrel\n");
  EXPECT_NE(again.out.find("already holds"), std::string::npos) << again.out;
  // --get-all prints one line per stored value, so a second run that added another driver entry
  // would show up here.
  EXPECT_EQ(git({"git", "config", "--get-all", "merge.tavrel.driver"}).out, driver.out);

  // Outside a repository nothing is written.
  TempDir other;
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / "vx-examplius", other.path() / "p", fs::copy_options::recursive);
  Ran outside = run({kTavrel, "git-setup", "p"}, other.path(), home_);
  EXPECT_EQ(outside.code, 1);
  EXPECT_FALSE(fs::exists(other.path() / "p/.gitattributes"));
}

// The driver's command survives a program path a shell would split or end.
TEST_F(GitRepository, BranchesThatEditDifferentPartsMergeIntoAProjectThatPacks) {
  const fs::path odd = dir_.path() / "it's a folder";
  fs::create_directories(odd);
  fs::copy_file(kTavrel, odd / "tavrel");
  ASSERT_EQ(git({(odd / "tavrel").string(), "git-setup"}).code, 0);
  commitAll("base");
  const fs::path map = repo_ / "YAML/Map001.yaml", actors = repo_ / "YAML/Actors.yaml";
  Ran merged = mergeBranches(
      [&] {
        edit(map, "name: EV005", "name: Ours");
        edit(map, kBlankRow, replaced(kBlankRow, "0800", "0801"));
        edit(actors, "name: Ralph", "name: Ourself");
      },
      [&] {
        edit(map, "name: Mage Tower", "name: Theirs");
        // Ours turns the row into 0801 0800 ... and theirs into 0800 0802 ..., so both change the
        // same line of text. A line-based merge would conflict here; the clean result needs a
        // merge by cell.
        edit(map, kBlankRow, replaced(kBlankRow, "0800 0800", "0800 0802"));
        edit(actors, "name: Ulrika", "name: Themself");
      });
  ASSERT_EQ(merged.code, 0) << merged.out << merged.err;
  // Empty output also rules out an untracked conflict report left beside the merged files.
  EXPECT_EQ(git({"git", "status", "--porcelain"}).out, "");
  Ran packed = git({kTavrel, "pack", "."});
  ASSERT_EQ(packed.code, 0) << packed.err;
  // Both scripts address the loaded object as `map`, even when it holds the actors. Events 5 and
  // 11 are the ones named EV005 and Mage Tower before the edits.
  const std::string mapCheck =
      "puts map.instance_variable_get(:@events)[5].instance_variable_get(:@name), "
      "map.instance_variable_get(:@events)[11].instance_variable_get(:@name)\n";
  EXPECT_EQ(tavrel::test_support::runRubyOnDataFile(dir_.path(), mapCheck, repo_ / "Data/Map001.rvdata"),
            "Ours\nTheirs\n");
  const std::string actorCheck =
      "puts map[1].instance_variable_get(:@name), map[2].instance_variable_get(:@name)\n";
  EXPECT_EQ(tavrel::test_support::runRubyOnDataFile(dir_.path(), actorCheck, repo_ / "Data/Actors.rvdata"),
            "Ourself\nThemself\n");
  // Both cells of the one row.
  EXPECT_NE(slurp(map).find("  - 0801 0802 0800"), std::string::npos);
}

TEST_F(GitRepository, AConflictLeavesOursUnmergedWithAReport) {
  ASSERT_EQ(git({kTavrel, "git-setup"}).code, 0);
  commitAll("base");
  const fs::path map = repo_ / "YAML/Map001.yaml";
  Ran merged = mergeBranches(
      [&] {
        edit(map, "name: EV005", "name: Ours");
        // Changed on our side only, so it must survive the merge and stay out of the report, which
        // lists just events/5/name.
        edit(map, "name: Mage Tower", "name: Tower");
      },
      [&] { edit(map, "name: EV005", "name: Theirs"); });
  EXPECT_NE(merged.code, 0);
  // ls-files -u lists only unmerged entries, so output here shows that the driver's failure
  // reached git's index.
  EXPECT_NE(git({"git", "ls-files", "-u", "YAML/Map001.yaml"}).out, "");
  const std::string text = slurp(map);
  EXPECT_NE(text.find("name: Ours"), std::string::npos);
  EXPECT_NE(text.find("name: Tower"), std::string::npos);
  EXPECT_EQ(text.find("<<<<<<<"), std::string::npos);
  EXPECT_EQ(slurp(repo_ / "YAML/Map001.yaml.conflicts"),
            "# Conflicts merging YAML/Map001.yaml: our value was kept for each of these.\n"
            "\nevents/5/name\n  ours:   \"Ours\"\n  theirs: \"Theirs\"\n  base:   \"EV005\"\n");
}

TEST_F(GitRepository, FilesItDoesNotKnowGoThroughGitsTextMerge) {
  ASSERT_EQ(git({kTavrel, "git-setup"}).code, 0);
  spit(repo_ / "notes.txt", "one\ntwo\nthree\n");
  commitAll("base");
  const fs::path base = dir_.path() / "base.txt", ours = dir_.path() / "ours.txt",
                 theirs = dir_.path() / "t.txt";
  spit(base, "one\ntwo\nthree\n");
  spit(ours, "ONE\ntwo\nthree\n");
  spit(theirs, "one\ntwo\nTHREE\n");
  // Calls the merge command as git would, with base, ours, theirs and the path in the repository.
  // The result is written over the ours file.
  Ran clean = git({kTavrel, "merge", base.string(), ours.string(), theirs.string(), "notes.txt"});
  EXPECT_EQ(clean.code, 0) << clean.err;
  EXPECT_EQ(slurp(ours), "ONE\ntwo\nTHREE\n");
  // Ours still holds the previous result, so its first line is ONE against 1 here, with base one:
  // both sides changed the same line.
  spit(theirs, "1\ntwo\nthree\n");
  Ran conflicting = git({kTavrel, "merge", base.string(), ours.string(), theirs.string(), "notes.txt"});
  EXPECT_EQ(conflicting.code, 1);
  EXPECT_NE(slurp(ours).find("<<<<<<< ours"), std::string::npos);
  // A YAML version that does not parse is merged as text too.
  spit(base, "a: 1\nb: 2\nc: 3\nd: 4\n");
  spit(ours, "a: 9\nb: 2\nc: 3\nd: 4\n");
  spit(theirs, "a: 1\nb: 2\nc: 3\nd: [\n");
  Ran broken = git({kTavrel, "merge", base.string(), ours.string(), theirs.string(), "YAML/System.yaml"});
  EXPECT_EQ(broken.code, 0) << broken.err;
  EXPECT_EQ(slurp(ours), "a: 9\nb: 2\nc: 3\nd: [\n");
  EXPECT_NE(broken.err.find("merging as text"), std::string::npos) << broken.err;
}

// A version that is no regular file (a FIFO would block the read for ever)
// is refused before anything is written.
TEST_F(GitRepository, AnInputThatIsNoRegularFileIsRefusedAndOursStays) {
  const fs::path base = dir_.path() / "base.yaml", ours = dir_.path() / "ours.yaml",
                 fifo = dir_.path() / "fifo";
  spit(base, "a: 1\n");
  spit(ours, "a: 2\n");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Ran r = git({kTavrel, "merge", base.string(), ours.string(), fifo.string(), "YAML/System.yaml"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Not a regular file"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(ours), "a: 2\n");
  EXPECT_FALSE(fs::exists(repo_ / "YAML/System.yaml.conflicts"));
  // Theirs and the path are left out; the wrong argument count gives 2, apart from the 1 of a
  // refused input.
  EXPECT_EQ(git({kTavrel, "merge", base.string(), ours.string()}).code, 2);
}

TEST_F(GitRepository, DiffMapPrintsCellsAndEvents) {
  const fs::path map = repo_ / "YAML/Map001.yaml", old = dir_.path() / "old.yaml";
  fs::copy_file(map, old);
  edit(map, kBlankRow, replaced(kBlankRow, "0800", "0a01"));
  // The quotes in the name check that diff-map escapes them in its output.
  edit(map, "name: EV005", "name: Renamed \"5\"");
  Ran r = git({kTavrel, "diff-map", old.string(), map.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "cell 0 0 0 0800 0a01\n"
            "event 5 \"Renamed \\\"5\\\"\" at 2,6: changed\n"
            "1 cells, 0 events added, 0 removed, 1 changed\n");
  Ran missing = git({kTavrel, "diff-map", old.string(), (dir_.path() / "none.yaml").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("none.yaml"), std::string::npos);
}

#ifdef TAVREL_HAS_MAP_RENDER
TEST_F(GitRepository, RenderDiffMarksChangedCellsAndEventsWithALegend) {
  const fs::path map = repo_ / "YAML/Map001.yaml", old = dir_.path() / "old.yaml";
  // The old version has another tile in the first cell and another name for event 11 (at 7,6).
  spit(old, replaced(replaced(slurp(map), kBlankRow, replaced(kBlankRow, "0800", "0a01")), "name: Mage Tower",
                     "name: Old Tower"));
  const fs::path plain = dir_.path() / "plain.png", marked = dir_.path() / "marked.png";
  ASSERT_EQ(git({kTavrel, "render", ".", "1", plain.string(), "--no-events"}).code, 0);
  Ran r = git({kTavrel, "render", ".", "1", marked.string(), "--no-events", "--diff", old.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  QImage a, b;
  ASSERT_TRUE(a.load(QString::fromStdString(plain.string())));
  ASSERT_TRUE(b.load(QString::fromStdString(marked.string())));
  // 17 x 13 cells, and the legend's four lines below.
  EXPECT_EQ(a.size(), QSize(17 * 32, 13 * 32));
  ASSERT_EQ(b.width(), a.width());
  ASSERT_GT(b.height(), a.height());
  // The changed cell is tinted; a cell without change is drawn as before.
  EXPECT_NE(b.pixel(16, 16), a.pixel(16, 16));
  // x = 16 * 32 + 16 = 528 is the middle of the last cell in the top row, far from the changed
  // cell at the left.
  EXPECT_EQ(b.pixel(16 * 32 + 16, 16), a.pixel(16 * 32 + 16, 16));
  // The changed event is outlined in magenta.
  EXPECT_EQ(b.pixelColor(7 * 32 + 2, 6 * 32 + 16), QColor(240, 18, 190));
  // The legend's swatches are in the marks' colours.
  bool amber = false, green = false;
  // Scans one pixel column from just below the map, y = 13 * 32 = 416, to the bottom, so the check
  // does not depend on the exact height of each legend line.
  for (int y = a.height(); y < b.height(); ++y) {
    const QColor c = b.pixelColor(9, y);
    amber = amber || c == QColor(255, 196, 0);
    green = green || c == QColor(46, 204, 64);
  }
  EXPECT_TRUE(amber && green);
}
#endif

}  // namespace
