// Finding a playtest runner, reporting it, and starting it detached.

#include "core/playtest.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/command_surface.h"
#include "core/platform/process.h"
#include "core_test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel::core;
using tavrel::testing::makeExecutable;
using tavrel::testing::readBytes;
using tavrel::testing::ScopedCwd;
using tavrel::testing::ScopedEnv;
using tavrel::testing::TempDir;
using tavrel::testing::writeBytes;
using Json = nlohmann::ordered_json;

// The fixture can redirect HOME and PATH but not these absolute paths. A test whose expected
// answer would be changed by a real install asks this first.
bool systemRunnerInstalled() {
  for (const char* p : {"/Applications/mkxp-z.app", "/Applications/Z-universal.app", "/usr/local/bin/mkxp-z",
                        "/usr/bin/mkxp-z"})
    if (fs::exists(p)) return true;
  return false;
}

// Waits (bounded) until a file written by a child is complete: its last line is END.
std::string waitForRecord(const fs::path& p) {
  // A steady clock keeps the limit at 20 seconds even if the system time is changed meanwhile.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = readBytes(p);
    // The length test comes first because size() is unsigned: with 3 bytes, size() - 4 would wrap
    // and compare would throw. A half-written record lacks the final END line and is read again on
    // the next round.
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // No real record equals this text, so a timeout shows up as a readable mismatch where the caller
  // compares the result.
  return "(no record written)";
}

// A small program that writes its working folder and $SRCDIR to `record`.
void writeRecorder(const fs::path& program, const fs::path& record) {
  // The group shares one redirection and END is printed last, so seeing END proves the lines
  // before it were written. pwd -P prints the folder with symbolic links resolved, and
  // ${SRCDIR-unset} prints "unset" only if the variable does not exist. The record path sits
  // between single quotes, so it must not contain one.
  writeBytes(program, "#!/bin/sh\n{ pwd -P; echo \"SRCDIR=${SRCDIR-unset}\"; echo END; } > '" +
                          record.string() + "'\n");
  makeExecutable(program);
}

// Our children that have exited but were not reaped.
int zombieChildren() {
  // Counts direct children of this process in state Z by reading /proc, so it needs a Linux-style
  // proc file system.
  int zombies = 0;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat = readBytes(entry.path() / "stat");
    // The process name may itself contain spaces or ')', so the last ')' is the one that ends it.
    size_t close = stat.rfind(')');
    // Entries of /proc that are not processes give no ')'. A start equal to the size is still
    // allowed, since substr then returns an empty string; a larger one would throw.
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    // After "(name) ": state, then the parent's pid.
    char state = stat[close + 2];
    // For "42 (sh) Z 17 ..." the ')' is at 6, the state at 8 and the parent's pid starts at 10. It
    // runs to the space at 12, which gives "17".
    size_t ppidStart = close + 4;
    std::string ppid = stat.substr(ppidStart, stat.find(' ', ppidStart) - ppidStart);
    if (state == 'Z' && ppid == self) ++zombies;
  }
  return zombies;
}

// A project four folders deep in a temporary tree, with an environment that
// points nowhere: MKXPZ_PATH unset, HOME and PATH at empty folders.
class Playtest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in declaration order, and the project path
  // and the environment values below are built from it.
  TempDir dir{"playtest"};
  // The depth matters to the ancestor test: l4 is the parent, l3 the grandparent, l2 the
  // great-grandparent, and l1 lies one level beyond the search.
  fs::path project = dir / "l1/l2/l3/l4/project";
  ScopedEnv mkxpz{"MKXPZ_PATH", std::nullopt};
  ScopedEnv home{"HOME", (dir / "home").string()};
  // Two entries, so that tests can check that bin1 is searched before bin2.
  ScopedEnv path{"PATH", (dir / "bin1").string() + ":" + (dir / "bin2").string()};
  CommandSurface surface = makeCommandSurface();

  void SetUp() override {
    fs::create_directories(project);
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "bin1");
    fs::create_directories(dir / "bin2");
  }
  // Writes a file without making it executable, which is enough for the search; only starting it
  // needs the permission. Callers rely on missing parent folders being created, as for
  // tools/custom-player.
  void touch(const fs::path& p) { writeBytes(p, "x"); }
  std::optional<fs::path> runner() { return findPlaytestRunner(project); }
  Json args(const fs::path& p) { return Json{{"projectPath", p.string()}}; }
};

// Having no runner is a normal answer for the status command but an error for the run command.
TEST_F(Playtest, FindsNothingInAnEmptyWorld) {
  if (systemRunnerInstalled()) GTEST_SKIP() << "an mkxp-z is installed on this machine";
  EXPECT_FALSE(runner());
  auto status = surface.call("check_playtest_status", args(project));
  ASSERT_TRUE(status);
  // Comparing the dumped text also fixes the key order and requires explicit nulls instead of
  // left-out keys.
  EXPECT_EQ(status->dump(), "{\"available\":false,\"runner_name\":null,\"runner_type\":null}");
  auto run = surface.call("run_playtest", args(project));
  ASSERT_FALSE(run);
  EXPECT_EQ(
      run.error(),
      "Could not find a compatible playtest engine. On macOS and Linux, mkxp-z is required to playtest.");
}

TEST_F(Playtest, MkxpJsonRunnerPathComesFirstWhenItExists) {
  touch(dir / "tools/custom-player");
  // A valid lower-ranked candidate, so the assertions below show precedence and not merely that
  // something was found.
  touch(project / "Game.exe");
  writeBytes(project / "mkxp.json", Json{{"runnerPath", (dir / "tools/custom-player").string()}}.dump());
  EXPECT_EQ(runner(), dir / "tools/custom-player");

  // Relative to our working folder, not to the project; kept as written.
  ScopedCwd cwd(dir.path());
  writeBytes(project / "mkxp.json", "{\"runnerPath\": \"tools/custom-player\"}");
  EXPECT_EQ(runner(), fs::path("tools/custom-player"));
}

TEST_F(Playtest, ABrokenMkxpJsonIsPassedOver) {
  touch(project / "mkxp-z.exe");
  for (const char* config :
       {"{\"runnerPath\": \"/nonexistent/mkxp-z\"}", "[\"runnerPath\"]", "{\"runnerPath\": 42}",
        "{\"runnerPath\": null}", "not json", "{\"runnerPath\": \"\"}"}) {
    writeBytes(project / "mkxp.json", config);
    EXPECT_EQ(runner(), project / "mkxp-z.exe") << config;
  }
}

TEST_F(Playtest, EnvironmentThenProjectFolder) {
  touch(dir / "elsewhere/mkxp-z");
  touch(project / "Game.exe");
  {
    // Overrides the fixture's unset variable until the end of this block, so the two blocks do not
    // affect each other.
    ScopedEnv set("MKXPZ_PATH", (dir / "elsewhere/mkxp-z").string());
    EXPECT_EQ(runner(), dir / "elsewhere/mkxp-z");
  }
  {
    // A variable that names a missing file is ignored, and the search moves on to the project
    // folder.
    ScopedEnv set("MKXPZ_PATH", (dir / "elsewhere/missing").string());
    EXPECT_EQ(runner(), project / "Game.exe");
  }
  // mkxp-z.exe beats Game.exe; a folder of that name counts here.
  fs::create_directory(project / "mkxp-z.exe");
  EXPECT_EQ(runner(), project / "mkxp-z.exe");
}

TEST_F(Playtest, SearchesThreeAncestorsNearestFirst) {
  touch(dir / "l1/mkxp-z/mkxp-z.exe");  // four levels up: never found
  touch(dir / "l1/Game.exe");
  // An installed runner would be a legitimate answer here, so in that case an empty value is
  // checked instead. The later assertions need no such guard, because ancestor folders are
  // searched before the system places.
  EXPECT_FALSE(systemRunnerInstalled() ? std::optional<fs::path>() : runner());

  // Candidates are added from weakest to strongest within one folder, so each new file has to
  // displace the previous answer: Game.exe, mkxp-z.exe, mkxp-z/Game.exe, mkxp-z/mkxp-z.exe.
  touch(dir / "l1/l2/Game.exe");  // great-grandparent
  EXPECT_EQ(runner(), dir / "l1/l2/Game.exe");
  touch(dir / "l1/l2/mkxp-z.exe");
  EXPECT_EQ(runner(), dir / "l1/l2/mkxp-z.exe");
  touch(dir / "l1/l2/mkxp-z/Game.exe");
  EXPECT_EQ(runner(), dir / "l1/l2/mkxp-z/Game.exe");
  touch(dir / "l1/l2/mkxp-z/mkxp-z.exe");
  EXPECT_EQ(runner(), dir / "l1/l2/mkxp-z/mkxp-z.exe");
  // Distance outranks the name: the weakest candidate in the parent beats the strongest one two
  // levels higher.
  touch(dir / "l1/l2/l3/l4/Game.exe");  // the parent is nearer
  EXPECT_EQ(runner(), dir / "l1/l2/l3/l4/Game.exe");
}

TEST_F(Playtest, HomeApplicationsThenPath) {
  if (systemRunnerInstalled()) GTEST_SKIP() << "an mkxp-z is installed on this machine";
  fs::create_directories(dir / "bin1/mkxp-z.exe");  // a folder: not a runner in PATH
  touch(dir / "bin2/mkxp-z.exe");
  EXPECT_EQ(runner(), dir / "bin2/mkxp-z.exe");
  // Within one PATH folder the plain name beats the .exe name.
  touch(dir / "bin2/mkxp-z");
  EXPECT_EQ(runner(), dir / "bin2/mkxp-z");
  // bin1 now holds a usable entry and comes earlier in PATH. The answer is the link's own path,
  // not the path of its target.
  fs::create_symlink(dir / "bin2/mkxp-z", dir / "bin1/mkxp-z");
  EXPECT_EQ(runner(), dir / "bin1/mkxp-z");

  // Application bundles are folders, so here, unlike in PATH, a folder counts as a runner. Both
  // bundles rank above everything in PATH.
  fs::create_directories(dir / "home/Applications/Z-universal.app");
  EXPECT_EQ(runner(), dir / "home/Applications/Z-universal.app");
  fs::create_directories(dir / "home/Applications/mkxp-z.app");
  EXPECT_EQ(runner(), dir / "home/Applications/mkxp-z.app");
  ScopedEnv emptyHome("HOME", "");
  EXPECT_EQ(runner(), dir / "bin1/mkxp-z");
}

TEST_F(Playtest, StatusNamesTheRunner) {
  touch(project / "Game.exe");
  auto status = surface.call("check_playtest_status", args(project));
  ASSERT_TRUE(status) << status.error();
  // Found by the runner search, so it is reported as an mkxp-z runner.
  EXPECT_EQ(status->dump(), "{\"available\":true,\"runner_name\":\"Game.exe\",\"runner_type\":\"mkxp-z\"}");

  // The status command treats a missing project as having no runner, whereas run_playtest reports
  // an error for it.
  auto missing = surface.call("check_playtest_status", args(dir / "nowhere"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->dump(), "{\"available\":false,\"runner_name\":null,\"runner_type\":null}");
}

// Trailing slashes and "." parts are skipped, so "tools/./player/." gives "player", while the root
// or a path ending in ".." has no name to give. A byte that is not valid UTF-8 becomes the
// replacement character (EF BF BD), which keeps the result usable as JSON text.
TEST(LastPathComponent, NamesTheLastComponentOnly) {
  const std::vector<std::pair<fs::path, std::string>> cases = {{"/usr/bin/mkxp-z", "mkxp-z"},
                                                               {"/Applications/mkxp-z.app/", "mkxp-z.app"},
                                                               {"tools/./player/.", "player"},
                                                               {"/", ""},
                                                               {"a/..", ""},
                                                               {".", ""},
                                                               {"./", ""},
                                                               {"", ""},
                                                               {"dir/\xff.exe", "\xEF\xBF\xBD.exe"}};
  for (const auto& [path, name] : cases) EXPECT_EQ(lastPathComponent(path), name) << path;
}

TEST_F(Playtest, RunStartsGameExeInTheCanonicalFolderWithSrcdir) {
  const fs::path record = dir / "record.txt";
  writeRecorder(project / "Game.exe", record);
  fs::create_directory_symlink(project, dir / "linked");
  // The child must get a fresh SRCDIR; inheriting this one would show in the record.
  ScopedEnv oldSrcdir("SRCDIR", "/stale/value");

  auto run = surface.call("run_playtest", args(dir / "linked"));
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(*run, "Started playtest using Game.exe");
  // The command returns before the child has finished, hence the wait. pwd -P resolves the link by
  // itself, so it is the SRCDIR line that shows the resolved path being passed on. The comparison
  // needs the temporary folder's own path to be free of links.
  EXPECT_EQ(waitForRecord(record), project.string() + "\nSRCDIR=" + project.string() + "\nEND\n");
}

TEST_F(Playtest, ARelativeRunnerPathStillStartsFromAnotherFolder) {
  const fs::path record = dir / "record.txt";
  writeRecorder(dir / "tools/player", record);
  writeBytes(project / "mkxp.json", "{\"runnerPath\": \"tools/player\"}");
  // The runner path resolves from here, but the child starts in the project folder, where
  // tools/player does not exist. The path therefore has to be resolved before the folder changes.
  ScopedCwd cwd(dir.path());
  auto run = surface.call("run_playtest", args(project));
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(*run, "Started playtest using player");
  EXPECT_EQ(waitForRecord(record), project.string() + "\nSRCDIR=" + project.string() + "\nEND\n");
}

TEST_F(Playtest, ARunnerThatCannotStartIsReported) {
  touch(project / "mkxp-z.exe");  // not executable
  auto run = surface.call("run_playtest", args(project));
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(),
            "Failed to spawn mkxp-z at " + (project / "mkxp-z.exe").string() + ": Permission denied");

  fs::remove(project / "mkxp-z.exe");
  // The script exists and is executable, but the system reports its missing interpreter as "No
  // such file or directory", so the message names a file that is there.
  writeBytes(project / "mkxp-z.exe", "#!/nonexistent/interpreter\n");
  makeExecutable(project / "mkxp-z.exe");
  run = surface.call("run_playtest", args(project));
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(),
            "Failed to spawn mkxp-z at " + (project / "mkxp-z.exe").string() + ": No such file or directory");
}

// No runner exists here either, yet the path error is the one reported: the project folder is
// checked before the search.
TEST_F(Playtest, AMissingProjectIsAnInvalidPath) {
  auto run = surface.call("run_playtest", args(dir / "nowhere"));
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(),
            "Invalid project path: " + (dir / "nowhere").string() + ": No such file or directory");
}

TEST_F(Playtest, MkxpConfigExistsEvenWhenInvalid) {
  auto check = [&](const fs::path& p) {
    auto r = surface.call("check_mkxp_config_exists", args(p));
    EXPECT_TRUE(r && r->is_boolean());
    // The result is tested again because EXPECT_TRUE does not stop the lambda, and a failed result
    // must not be dereferenced.
    return r && r->get<bool>();
  };
  EXPECT_FALSE(check(project));
  writeBytes(project / "mkxp.json", "");
  EXPECT_TRUE(check(project));
  EXPECT_FALSE(check(dir / "nowhere"));
}

// A configuration whose link leads out of the project is treated as absent by both the search and
// the existence check.
TEST_F(Playtest, AnMkxpJsonLinkedFromOutsideIsNotTheProjects) {
  touch(dir / "tools/foreign-player");
  touch(project / "mkxp-z.exe");
  writeBytes(dir / "foreign.json", Json{{"runnerPath", (dir / "tools/foreign-player").string()}}.dump());
  fs::create_symlink(dir / "foreign.json", project / "mkxp.json");
  EXPECT_EQ(runner(), project / "mkxp-z.exe");
  auto exists = surface.call("check_mkxp_config_exists", args(project));
  ASSERT_TRUE(exists);
  EXPECT_EQ(*exists, false);

  // Linked from inside the project, it is the project's own.
  fs::remove(project / "mkxp.json");
  // The runner it names still lies outside the project: only the location of the configuration
  // file is restricted, not that of the runner.
  writeBytes(project / "config/mkxp.json",
             Json{{"runnerPath", (dir / "tools/foreign-player").string()}}.dump());
  fs::create_symlink(project / "config/mkxp.json", project / "mkxp.json");
  EXPECT_EQ(runner(), dir / "tools/foreign-player");
  exists = surface.call("check_mkxp_config_exists", args(project));
  ASSERT_TRUE(exists);
  EXPECT_EQ(*exists, true);
}

TEST(SpawnDetached, StartedChildrenAreReapedAndErrorsReported) {
  TempDir dir{"spawn"};
  // The count covers the whole process, including children started by earlier tests, so it must be
  // zero before this test adds its own.
  ASSERT_EQ(zombieChildren(), 0);
  for (int i = 0; i < 3; ++i) {
    const fs::path record = dir / ("record" + std::to_string(i));
    writeRecorder(dir / "child.sh", record);
    platform::SpawnRequest request;
    request.program = dir / "child.sh";
    request.workingDir = dir.path();
    ASSERT_TRUE(platform::spawnDetached(request));
    // The record shows that the child ran, not that it has ended or been reaped.
    waitForRecord(record);
  }
  // An exited child stays a zombie until it is reaped, so the count may be above zero for a
  // moment; only one that lasts is a failure.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (zombieChildren() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(zombieChildren(), 0);

  // The failure to start the program has to reach the caller as an error, not vanish in the child.
  platform::SpawnRequest missing;
  missing.program = dir / "no-such-program";
  auto failed = platform::spawnDetached(missing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No such file or directory");

  // The program exists this time, so the error comes from the folder. Its text is the same as for
  // a missing program and does not tell the two apart.
  platform::SpawnRequest badFolder;
  badFolder.program = dir / "child.sh";
  badFolder.workingDir = dir / "no-such-folder";
  auto noFolder = platform::spawnDetached(badFolder);
  ASSERT_FALSE(noFolder);
  EXPECT_EQ(noFolder.error(), "No such file or directory");
}

}  // namespace
