// The `tavrel` command-line tool, run as a separate program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "rpg/schema.h"
#include "rpg/tile_model.h"
#include "yaml/document.h"
#include "yaml/plain.h"

// Runs the built command-line program as a child process and judges it from outside, by its exit
// code, its two output streams and the files it leaves. One helper starts the program and collects
// the outcome, and small file helpers build projects in temporary folders. Larger tests copy a
// fixture project, have the tool unpack it first because the verbs they try next read its YAML,
// and then compare the printed lines with what the test works out from the same YAML. The tile
// tests decode shape numbers with their own tables, so a mistake in the program is not repeated
// here. The drawing tests are compiled in just when map rendering is built.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Owns a fresh folder from construction to destruction. Pass it by reference, as the helpers here
// do: a copy would hold the same path and remove the folder at the end of its own life, under the
// feet of the first owner.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place with a unique ending, so it needs a
    // writable string that ends in exactly those characters.
    std::string tmpl = (fs::temp_directory_path() / "tavrel-cli-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    // The temporary folder may itself lie behind a link. Resolving it once here lets the tests
    // compare this path literally with what a child reports, such as the output of `pwd -P`.
    path_ = fs::canonical(tmpl);
  }
  ~TempDir() {
    // With an error code the removal reports failure quietly instead of throwing, which from a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // `rel` has to be relative: joining an absolute path with std::filesystem drops the left side,
  // and the file would land outside the temporary folder.
  fs::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// Returns the raw bytes, with no newline translation. A file that cannot be opened gives an empty
// string and no error, which waitForRecord uses while the file does not exist yet; elsewhere an
// unexpected empty string may mean a missing file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Missing parent folders are made first, so a test can write `proj/YAML/x.yaml` straight away.
// Existing content is replaced. The stream is a temporary object that closes at the end of its
// statement, so the bytes are in the file before a child process is started.
void spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The code is the exit status from 0 to 255, 128 plus the signal number for a child that was
// killed, or -1 when the program could not be started at all.
struct Outcome {
  std::string out, err;
  int code = -1;
};

// Runs build/bin/tavrel with `args`, in `cwd` when given, with `env` added to
// ours; its standard output and error go to files that are read back.
Outcome tavrel(const std::vector<std::string>& args, const fs::path& cwd = {},
               const std::vector<std::string>& env = {}) {
  // The captured streams get a folder of their own, so tests that list or count the files of their
  // project do not meet them. It is removed on return, after both files have been read back.
  TempDir io;
  const fs::path out = io / "out", err = io / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input comes from /dev/null, so a program that tries to read gets end of file at once instead
  // of waiting on the terminal of whoever runs the tests.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The folder changes in the child alone; the test process stays where it is. The program is
  // executed after this step, so its path must be absolute to be found from the new folder.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  const std::string program = std::string(TAVREL_BIN_DIR) + "/tavrel";
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  // These pointers lead into the strings of argStore. The store must be complete before the first
  // pointer is taken, because adding to it later could move the strings and leave the pointers
  // dangling. The environment below follows the same order.
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore(env);
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);  // ours after: the first wins
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  Outcome run;
  pid_t pid = 0;
  // Unlike posix_spawnp, this does no search along PATH, so tests may hand the child any PATH they
  // like and still start the program just built.
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly. The outcome then keeps the code -1, which
  // matches no exit code the tests expect, and its error text names the program.
  if (rc != 0) {
    run.err = "could not start " + program;
    return run;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // An exit with status 2 is reported as 2, while a child killed by signal 11 is reported as 139,
  // the way shells show it. A crash therefore cannot pass for an ordinary failure with exit 1 or
  // 2.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

// Polls every 20 ms for up to 20 seconds, because the recorder runs in a process the tool does not
// wait for. The closing END line shows that the record is complete; testing just for the file
// could return half of it. On timeout the returned text fails the caller's comparison and appears
// in its message.
std::string waitForRecord(const fs::path& p) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = slurp(p);
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "(no record written)";
}

// Writes a shell script that a test puts where the tool looks for a game or a desktop opener. The
// permissions are replaced by 0700, as a file made by spit is not executable. The body should end
// its record with an END line, or waitForRecord runs into its timeout.
void writeRecorder(const fs::path& program, const std::string& body) {
  spit(program, "#!/bin/sh\n" + body);
  fs::permissions(program, fs::perms::owner_all);
}

// Success means exit 0, a single line of compact JSON on standard output and nothing on standard
// error. A command without a result still prints `null`, and the arguments may be left out for a
// command that needs none.
TEST(TavrelCall, PrintsCompactJsonOnSuccess) {
  Outcome r = tavrel({"call", "get_default_project_path"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "null\n");
  EXPECT_EQ(r.err, "");

  TempDir dir;
  // The map is written before the actors file, yet the expected list starts with Actors.yaml, so
  // the command has to sort the names.
  spit(dir / "YAML/Map001.yaml", "x");
  spit(dir / "YAML/Actors.yaml", "x");
  // The script holds nothing but a comment, and the listing is expected to report it as empty
  // although the file has bytes.
  spit(dir / "Scripts/Main.rb", "# c\n");
  Json args{{"projectPath", dir.path().string()}};
  r = tavrel({"call", "list_yaml_files", args.dump()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "[\"Actors.yaml\",\"Map001.yaml\"]\n");
  r = tavrel({"call", "list_script_files", args.dump()});
  EXPECT_EQ(r.out, "[{\"filename\":\"Main.rb\",\"is_empty\":true}]\n");
}

// The folder YAML/New does not exist beforehand, so writing has to create it. The accented letter
// takes two bytes in UTF-8 and must reach the disk unchanged. Reading prints the content as a JSON
// string, with quotes and escapes, which is why the output is parsed before it is compared.
TEST(TavrelCall, WritesAndReadsThroughTheFileService) {
  TempDir dir;
  const std::string text = "name: \"Ex\u00e9mpli\"\n";
  Outcome w = tavrel(
      {"call", "write_project_file",
       Json{{"projectPath", dir.path().string()}, {"relativePath", "YAML/New/Thing.yaml"}, {"content", text}}
           .dump()});
  EXPECT_EQ(w.code, 0) << w.err;
  EXPECT_EQ(w.out, "null\n");
  EXPECT_EQ(slurp(dir / "YAML/New/Thing.yaml"), text);
  Outcome r =
      tavrel({"call", "read_project_file",
              Json{{"projectPath", dir.path().string()}, {"relativePath", "YAML/New/Thing.yaml"}}.dump()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(Json::parse(r.out), text);
}

TEST(TavrelCall, CommandErrorsGoToStderrWithExitOne) {
  // The folder /p need not exist: the expected message is about the missing key, and it names the
  // argument as the caller spells it, in camel case.
  Outcome r = tavrel({"call", "read_project_file", "{\"projectPath\":\"/p\"}"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "invalid args `relativePath` for command `read_project_file`: command read_project_file missing "
            "required "
            "key relativePath\n");

  r = tavrel({"call", "no_such_command"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Unknown command: no_such_command\n");

  TempDir dir;
  r = tavrel({"call", "read_project_file",
              Json{{"projectPath", dir.path().string()}, {"relativePath", "x.txt"}}.dump()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "File does not exist: " + (dir / "x.txt").string() + "\n");
}

// Exit 2 is kept for a command line that cannot be understood, and it comes with the usage text;
// exit 1 is for a command that was understood but failed. Scripts can tell the two apart by the
// code alone.
TEST(Tavrel, BadUsageExitsTwo) {
  // The JSON argument must be an object, so a cut-off text, an array and a string are each
  // refused. A project name made of blanks counts as empty. `--database` belongs to pack, needs a
  // value there, and is refused for unpack.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"call"},
      {"call", "get_default_project_path", "{\"a\":"},
      {"call", "get_default_project_path", "[1]"},
      {"call", "get_default_project_path", "\"text\""},
      {"call", "get_default_project_path", "{}", "extra"},
      {"frobnicate"},
      {"status"},
      {"status", "a", "b"},
      {"pack", "proj", "--database"},
      {"pack", "proj", "--frob"},
      {"unpack", "proj", "--database", "Actors"},
      {"unpack"},
      {"unpack", ""},
      {"pack", "  ", "--database", "Actors"},
      {"status", ""},
      {"playtest", " "},
      {"open", "\t"},
  };
  for (const auto& args : cases) {
    Outcome r = tavrel(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.code, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << shown;
  }
}

// The version is compared whole with the value compiled into the test. Of the help text just two
// usage lines are looked for, so the wording around them may change freely.
TEST(Tavrel, HelpAndVersion) {
  Outcome v = tavrel({"--version"});
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out, std::string(TAVREL_VERSION) + "\n");
  Outcome h = tavrel({"--help"});
  EXPECT_EQ(h.code, 0);
  EXPECT_NE(h.out.find("tavrel call COMMAND [ARGS_JSON]"), std::string::npos);
  EXPECT_NE(h.out.find("tavrel pack PROJECT [--database NAME]"), std::string::npos);
}

TEST(TavrelStatus, PrintsTheSyncRecordIndented) {
  TempDir dir;
  spit(dir / "proj/Game.rxproj", "");
  spit(dir / "proj/Data/Map001.rxdata", "x");
  // A relative PROJECT is taken from the working folder.
  Outcome r = tavrel({"status", "proj"}, dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
  Json parsed = Json::parse(r.out);
  // Printing the parsed record again with an indent of two must give back the same text. This
  // works because the Json alias keeps keys in the order they were read; a type that sorts its
  // keys could print another order than the program did.
  EXPECT_EQ(r.out, parsed.dump(2) + "\n");
  EXPECT_EQ(parsed["engine_type"], "xp");
  EXPECT_EQ(parsed["has_data"], true);
  EXPECT_EQ(parsed["newest_data_file"], "Map001.rxdata");
  // The order of the keys is part of the output, so the first one is pinned.
  EXPECT_EQ(parsed.begin().key(), "has_yaml");
}

TEST(TavrelPlaytest, StartsTheGameAndReturnsAtOnce) {
  TempDir dir;
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "a/b/c/proj");
  const fs::path record = dir / "record.txt";
  // The game records where it runs, then keeps running.
  writeRecorder(dir / "a/b/c/proj/Game.exe",
                "{ pwd -P; echo \"SRCDIR=$SRCDIR\"; echo \"$$\"; echo END; } > '" + record.string() +
                    "'\nexec /bin/sleep 60\n");
  // The engine path leads nowhere, and HOME and PATH both name an empty folder, so no player
  // installed on the machine can be picked up and Game.exe is what gets started. With such a PATH
  // the script has to call sleep by its full path.
  Outcome r = tavrel(
      {"playtest", (dir / "a/b/c/proj").string()}, {},
      {"MKXPZ_PATH=/nonexistent", "HOME=" + (dir / "home").string(), "PATH=" + (dir / "home").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Started playtest using Game.exe\n");
  const std::string proj = (dir / "a/b/c/proj").string();
  std::string text = waitForRecord(record);
  // The record reads: working folder, SRCDIR line, process number, END. Searching for a newline
  // from proj.size() + 1 skips the first line and finds the end of the second, so the number
  // starts right after it. The check must be fatal, because that number is handed to kill. The
  // script uses exec, so sleep keeps the same number.
  ASSERT_EQ(text.rfind(proj + "\nSRCDIR=" + proj + "\n", 0), 0u) << text;
  // The tool has returned while the game still runs: it did not wait for it.
  pid_t game = std::stoi(text.substr(text.find('\n', proj.size() + 1) + 1));
  // Signal 0 delivers nothing and just tells whether the process exists.
  EXPECT_EQ(::kill(game, 0), 0) << "the game is no longer running";
  ::kill(game, SIGTERM);

  Outcome missing = tavrel({"playtest", (dir / "nowhere").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err,
            "Invalid project path: " + (dir / "nowhere").string() + ": No such file or directory\n");
}

// A link given as the project is resolved before the opener is called: the recorded argument is
// the real folder, not the link. The recorder uses shell built-ins alone, so it runs with a PATH
// that holds nothing but its own folder.
TEST(TavrelOpen, HandsTheFolderToTheDesktopOpener) {
  TempDir dir;
  fs::create_directories(dir / "proj");
  fs::create_directory_symlink(dir / "proj", dir / "link");
  const fs::path record = dir / "opened.txt";
  writeRecorder(dir / "bin/xdg-open", "{ echo \"$1\"; echo END; } > '" + record.string() + "'\n");
  Outcome r = tavrel({"open", (dir / "link").string()}, {}, {"PATH=" + (dir / "bin").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(waitForRecord(record), (dir / "proj").string() + "\nEND\n");

  // The folder `empty` was not created, so a search along this PATH finds no opener. The message
  // is compared by its beginning, and the reason after it is left open.
  Outcome noOpener = tavrel({"open", (dir / "proj").string()}, {}, {"PATH=" + (dir / "empty").string()});
  EXPECT_EQ(noOpener.code, 1);
  EXPECT_EQ(noOpener.err.rfind("Failed to open directory: ", 0), 0u) << noOpener.err;

  Outcome missing = tavrel({"open", (dir / "nowhere").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "Directory does not exist: " + (dir / "nowhere").string() + "\n");
}

// Both directions must refuse a missing project with the same message, and neither may create the
// folder it was asked to work on.
TEST(TavrelConvert, RoutesToTheConverter) {
  TempDir dir;
  Outcome r = tavrel({"unpack", (dir / "nowhere").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Invalid project path: " + (dir / "nowhere").string() + ": No such file or directory\n");
  Outcome p = tavrel({"pack", (dir / "nowhere").string(), "--database", "Actors"});
  EXPECT_EQ(p.code, 1);
  EXPECT_EQ(p.err, r.err);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

}  // namespace

namespace {

// A VX Ace game with one data file and an empty scripts archive.
void smallGame(const fs::path& root) {
  spit(root / "Game.rvproj2", "RPGVXAce 1.02");
  spit(root / "Data/Actors.rvdata2", std::string("\x04\x08[\x06i\x06", 6));
  // The length has to be given here. The last byte is zero, and a string built from the bare
  // literal would stop before it and write three bytes instead of four.
  spit(root / "Data/Scripts.rvdata2", std::string("\x04\x08[\x00", 4));
}

TEST(TavrelVerbs, ProjectIsFoundInTheWorkingFolderOnly) {
  TempDir dir;
  smallGame(dir / "Game");
  fs::create_directories(dir / "sub");

  // Run one folder too deep: there is no Game here, and the one above is not ours to touch.
  Outcome wrong = tavrel({"unpack", "Game"}, dir / "sub");
  // From `sub` the name Game means sub/Game, which does not exist. The message shows the path that
  // was tried, and the two checks after it make sure the real project one level up was not
  // converted or marked.
  EXPECT_EQ(wrong.code, 1);
  EXPECT_EQ(wrong.err,
            "Invalid project path: " + (dir / "sub/Game").string() + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir / "Game/YAML"));
  EXPECT_FALSE(fs::exists(dir / "Game/.tavrel-sync.json"));

  // Asking for the status of a folder that is not there is no error: it exits 0 and reports an
  // unknown engine without data, unlike unpack and playtest, which exit 1.
  Outcome status = tavrel({"status", "Game"}, dir / "sub");
  EXPECT_EQ(status.code, 0) << status.err;
  EXPECT_EQ(Json::parse(status.out)["engine_type"], "unknown");
  EXPECT_EQ(Json::parse(status.out)["has_data"], false);

  Outcome playtest = tavrel({"playtest", "Game"}, dir / "sub");
  EXPECT_EQ(playtest.code, 1);
  EXPECT_EQ(playtest.err,
            "Invalid project path: " + (dir / "sub/Game").string() + ": No such file or directory\n");

  // `call` passes its arguments on unchanged: the editor's search finds the
  // Game beside the working folder.
  Outcome call = tavrel({"call", "check_project_sync", "{\"projectPath\":\"Game\"}"}, dir / "sub");
  EXPECT_EQ(call.code, 0) << call.err;
  EXPECT_EQ(Json::parse(call.out)["engine_type"], "vxace");

  // Run in the right folder, the same relative PROJECT is converted.
  Outcome right = tavrel({"unpack", "Game"}, dir.path());
  EXPECT_EQ(right.code, 0) << right.err;
  // The two are Actors and the scripts archive; an empty archive still counts as an unpacked file.
  EXPECT_EQ(right.out, "Successfully unpacked 2 data files to YAML & Scripts\n");
  EXPECT_TRUE(fs::exists(dir / "Game/YAML/Actors.yaml"));
}

}  // namespace

namespace {

// A copy of a fixture project, unpacked to YAML by the tool itself.
fs::path unpackedCopy(const TempDir& dir, const std::string& fixture) {
  // Tests change the files they get, so each works on a copy inside its own temporary folder and
  // the shared fixture stays as it is. The check below cannot be fatal, since gtest allows fatal
  // assertions in functions returning void alone. After a failed unpack the caller therefore goes
  // on, and its later failures follow from this one.
  const fs::path copy = dir / fixture;
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / fixture, copy, fs::copy_options::recursive);
  Outcome unpacked = tavrel({"unpack", copy.string()});
  EXPECT_EQ(unpacked.code, 0) << unpacked.err;
  return copy;
}

// The map files of an unpacked project, by their three-digit ids.
std::vector<std::string> mapIds(const fs::path& project) {
  std::vector<std::string> ids;
  for (const auto& entry : fs::directory_iterator(project / "YAML")) {
    const std::string name = entry.path().filename().string();
    // `Map001.yaml` has 11 characters, and its first character after position 3 that is no digit
    // sits at position 6, the dot. `MapInfos.yaml` fails on its length of 13, and so would an id
    // of four digits.
    if (name.size() == 11 && name.rfind("Map", 0) == 0 && name.find_first_not_of("0123456789", 3) == 6)
      ids.push_back(name.substr(3, 3));
  }
  // The order in which a folder lists its entries is unspecified; sorting makes the runs and their
  // printed output repeatable.
  std::sort(ids.begin(), ids.end());
  return ids;
}

#ifdef TAVREL_HAS_MAP_RENDER

// Width and height from a PNG's header; (0, 0) when it is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& bytes) {
  // A PNG starts with an 8-byte signature, followed by the length and type of the header chunk at
  // 4 bytes each. Width therefore sits at byte 16 and height at byte 20, and 24 bytes are the
  // least needed to read both.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be = [&](size_t at) {
    // The numbers are big-endian: 00 00 02 80 gives 640. Going through uint8_t first matters where
    // char is signed, because a byte like 0x80 would otherwise be widened with ones and spoil the
    // higher bytes.
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  return {be(16), be(20)};
}

// The map's size in cells, read from the top-level `width:` and `height:` lines.
std::pair<uint32_t, uint32_t> mapCells(const fs::path& yaml) {
  // Matching at column 0 leaves out indented keys of the same name deeper in the file. The numbers
  // start after 7 and 8 characters, the lengths of the two prefixes. A missing line leaves 0,
  // which callers can tell from a real size.
  std::istringstream in(slurp(yaml));
  std::string line;
  uint32_t width = 0, height = 0;
  while (std::getline(in, line)) {
    if (line.rfind("width: ", 0) == 0) width = uint32_t(std::stoul(line.substr(7)));
    if (line.rfind("height: ", 0) == 0) height = uint32_t(std::stoul(line.substr(8)));
  }
  return {width, height};
}

TEST(TavrelRender, DrawsEveryFixtureMapAtItsSize) {
  for (const std::string fixture : {"xp-pancake", "vx-examplius", "vxace-srpg"}) {
    TempDir dir;
    const fs::path project = unpackedCopy(dir, fixture);
    int maps = 0;
    for (const auto& entry : fs::directory_iterator(project / "YAML")) {
      const std::string name = entry.path().filename().string();
      if (name.size() != 11 || name.rfind("Map", 0) != 0 || name.find_first_not_of("0123456789", 3) != 6)
        continue;
      const std::string id = name.substr(3, 3);
      const fs::path out = dir / ("map" + id + ".png");
      Outcome r = tavrel({"render", project.string(), id, out.string(), "--zoom", "0.25"});
      ASSERT_EQ(r.code, 0) << fixture << " " << name << ": " << r.err;
      const auto [w, h] = mapCells(entry.path());
      ASSERT_GT(w, 0u) << name;
      // A cell is 32 pixels wide at full size, so a zoom of 0.25 leaves 8. A map of 20 by 15 cells
      // must come out as 160 by 120.
      EXPECT_EQ(pngSize(slurp(out)), std::make_pair(w * 8, h * 8)) << fixture << " " << name;
      ++maps;
    }
    // Without this count a fixture whose folder held no map files would pass with nothing drawn.
    EXPECT_GT(maps, 0) << fixture;
  }
}

TEST(TavrelRender, DrawsVxAceShadows) {
  TempDir dir;
  const fs::path project = unpackedCopy(dir, "vxace-srpg");
  // Map 4 of the fixture has shaded quarters; without them it draws otherwise.
  const fs::path file = project / "YAML/Map004.yaml";
  const std::string text = slurp(file);
  // Events are left out of both pictures, so the shadow bits are the one thing that differs
  // between the two runs.
  Outcome shaded = tavrel({"render", project.string(), "4", (dir / "a.png").string(), "--no-events"});
  ASSERT_EQ(shaded.code, 0) << shaded.err;
  // The fourth layer's rows are the last height rows of the table.
  std::istringstream lines(text);
  std::string line, out;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  // Keeps the last matching line, should there be several. An index of 0 means none was found, as
  // the line cannot be the first one of a map file.
  size_t dataAt = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == "  data:") dataAt = i;
  ASSERT_GT(dataAt, 0u);
  // The table lists its rows layer by layer, so the fourth layer begins after 3 * 13 = 39 rows.
  // The height 13 is that of this fixture map; if the map is resized, this number has to follow,
  // or other rows would be edited.
  const size_t height = 13, first = dataAt + 1 + 3 * height;
  size_t cleared = 0;
  for (size_t i = first; i < first + height; ++i) {
    ASSERT_EQ(all[i].rfind("  - ", 0), 0u) << all[i];
    // A row is the four characters `  - ` and then cells of four hex digits with one space between
    // them, so cells start at columns 4, 9, 14 and so on.
    for (size_t at = 4; at + 4 <= all[i].size(); at += 5) {
      const int v = std::stoi(all[i].substr(at, 4), nullptr, 16);
      if (!(v & 0xF)) continue;
      char cell[5];
      // Clears the low four bits and keeps the rest: 12a3 becomes 12a0. The padding to four digits
      // keeps the cell as wide as before, so the columns of the cells after it stay where the loop
      // expects them.
      std::snprintf(cell, sizeof cell, "%04x", v & ~0xF);
      all[i].replace(at, 4, cell);
      ++cleared;
    }
  }
  // If no cell had been shaded, the two pictures would be equal for a reason that has nothing to
  // do with drawing.
  ASSERT_GT(cleared, 0u);
  for (const std::string& l : all) out += l + "\n";
  spit(file, out);
  Outcome bare = tavrel({"render", project.string(), "4", (dir / "b.png").string(), "--no-events"});
  ASSERT_EQ(bare.code, 0) << bare.err;
  const std::string a = slurp(dir / "a.png"), b = slurp(dir / "b.png");
  EXPECT_EQ(pngSize(a), pngSize(b));
  EXPECT_NE(a, b);
}

TEST(TavrelRender, SameInputSameBytesAndNothingElseWritten) {
  TempDir dir;
  const fs::path project = unpackedCopy(dir, "vxace-srpg");
  // The pictures go into a folder of their own, so that counting its entries at the end shows a
  // temporary or extra file the renderer might have left beside them.
  const fs::path outDir = dir / "out";
  fs::create_directories(outDir);
  Outcome first = tavrel({"render", project.string(), "1", (outDir / "a.png").string()});
  ASSERT_EQ(first.code, 0) << first.err;
  Outcome second = tavrel({"render", project.string(), "1", (outDir / "b.png").string()});
  ASSERT_EQ(second.code, 0) << second.err;
  const std::string a = slurp(outDir / "a.png");
  // Byte equality is stricter than looking the same: a timestamp or an unstable order in the
  // encoded file would break it.
  EXPECT_EQ(a, slurp(outDir / "b.png"));
  const auto [w, h] = mapCells(project / "YAML/Map001.yaml");
  // Without a zoom option a cell is drawn at its full 32 pixels.
  EXPECT_EQ(pngSize(a), std::make_pair(w * 32, h * 32));
  // No picture with events left out differs from one with them only by chance:
  // the fixture's first map has events.
  Outcome bare = tavrel({"render", project.string(), "1", (outDir / "c.png").string(), "--no-events"});
  ASSERT_EQ(bare.code, 0) << bare.err;
  EXPECT_NE(slurp(outDir / "c.png"), a);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(outDir)) ++files;
  EXPECT_EQ(files, 3);
}

// Only drawing needs Qt: every other verb starts without loading it (a git hook
// or a CI step pays the start-up on every call). The loader's own trace shows
// what is loaded; that it names the C library shows the trace is there at all.
TEST(TavrelStartUp, VerbsThatDrawNothingLoadNoQt) {
  TempDir dir;
  const fs::path project = unpackedCopy(dir, "vxace-srpg");
  const std::vector<std::vector<std::string>> runs = {
      {"--version"},
      {"--help"},
      {"status", project.string()},
      {"pack", project.string()},
      {"unpack", project.string()},
      {"call", "check_project_sync", "{\"projectPath\":\"" + project.string() + "\"}"},
      {"no-such-verb"},
  };
  for (const auto& args : runs) {
    // LD_DEBUG=libs makes the glibc loader write its library search to standard error, where the
    // helper captures it. Exit codes are not checked here because the list includes an unknown
    // verb on purpose; what counts is which libraries were loaded on the way.
    Outcome r = tavrel(args, {}, {"LD_DEBUG=libs"});
    EXPECT_NE(r.err.find("libc.so"), std::string::npos) << args[0] << ": no loader trace";
    EXPECT_EQ(r.err.find("libQt"), std::string::npos) << args[0] << " loads Qt";
  }
#ifdef TAVREL_HAS_MAP_RENDER
  // Drawing still loads it, in its own program.
  Outcome drawn = tavrel({"render", project.string(), "1", (dir / "m.png").string()}, {}, {"LD_DEBUG=libs"});
  EXPECT_EQ(drawn.code, 0);
  EXPECT_NE(drawn.err.find("libQt6Gui"), std::string::npos);
#endif
}

TEST(TavrelRender, RefusesBadArgumentsAndMissingMaps) {
  TempDir dir;
  const fs::path project = unpackedCopy(dir, "vxace-srpg");
  const std::string out = (dir / "x.png").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"render", project.string(), "abc", out}, 2, "MAP_ID must be a map number from 1 to 9999: abc"},
      {{"render", project.string(), "0", out}, 2, "MAP_ID must be a map number from 1 to 9999: 0"},
      {{"render", project.string(), "1", out, "--zoom", "0.6"},
       2,
       "--zoom must be one of 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2: 0.6"},
      {{"render", project.string(), "1", out, "--zoom"}, 2, "--zoom needs a value"},
      {{"render", project.string(), "1"}, 2, "render needs PROJECT, MAP_ID and OUT.png"},
      {{"render", project.string(), "999", out}, 1, "Cannot read YAML/Map999.yaml"},
      {{"render", project.string(), "1", (dir / "no/such/folder/x.png").string()}, 1, "Cannot write "},
  };
  // The number in front of each message separates arguments that are wrong in themselves (2) from
  // well-formed ones whose map or output folder is missing (1). Map 999 is a valid number without
  // a file, and `no/such/folder` must not be created for the picture.
  for (const Case& c : cases) {
    Outcome r = tavrel(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[2] << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Most of the cases name this one path, so its absence after the loop shows that a refused
  // render leaves no file there, not even an empty one.
  EXPECT_FALSE(fs::exists(out));
}

TEST(TavrelRender, RefusedTileTableIsAnErrorNotAPicture) {
  TempDir dir;
  const fs::path project = unpackedCopy(dir, "vxace-srpg");
  // A table claiming more cells than any engine allows.
  spit(project / "YAML/Map002.yaml",
       "id: 2\nwidth: 2\nheight: 2\ndata:\n  x: 100000\n  y: 100000\n  z: 3\n  data: []\nevents: {}\n");
  const fs::path out = dir / "two.png";
  // The map itself claims just 2 by 2 cells, so the refusal has to come from the table's own
  // sizes. The error names the file, and no picture may be left.
  Outcome r = tavrel({"render", project.string(), "2", out.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("YAML/Map002.yaml: The map's tile table cannot be read"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
}

#else

TEST(TavrelRender, SaysItIsNotAvailableWithoutTheWindowLibrary) {
  TempDir dir;
  // The folder is empty and holds no project. The expected message speaks of the build alone, and
  // the exit code is 1 because the command line itself is correct.
  Outcome r = tavrel({"render", dir.path().string(), "1", (dir / "x.png").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "tavrel: render is not available in this build (it needs the window library)\n");
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

#endif

// The family of an autotile ID, as the residue is told.
std::string family(int id) {
  // IDs from 2048 on are autotiles, 48 shapes to a kind. ID 2300 is kind (2300 - 2048) / 48 = 5,
  // odd and at least 5, so it is a waterfall. In A4, rows of eight kinds alternate between top and
  // side: 6272 gives 384 / 48 / 8 = 1, a side.
  if (id < 2048) return "other";
  if (id < 2816) {
    const int kind = (id - 2048) / 48;
    return kind >= 5 && kind % 2 == 1 ? "A1 waterfall" : "A1";
  }
  if (id < 4352) return "A2";
  if (id < 5888) return "A3";
  return (id - 5888) / 48 / 8 % 2 == 0 ? "A4 top" : "A4 side";
}

// A map's tile table: cells[layer][y][x], with its sizes.
struct Table {
  int w = 0, h = 0, layers = 0;
  std::vector<std::vector<std::vector<int>>> cells;
  // Takes x before y although the cells are stored row first. The bounds are not checked, so ask
  // inside() before looking at a neighbour.
  int at(int l, int x, int y) const { return cells[l][y][x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Reads the table with the YAML library but without the reshape code under test. A file that does
// not parse becomes a null value, and asking it for `data` throws, which gtest reports as a
// failure of the calling test.
Table readTable(const fs::path& yaml) {
  auto document = tavrel::yaml::YamlDocument::parse(slurp(yaml));
  const Json map = document ? tavrel::yaml::toPlain(*document) : Json();
  const Json& data = map.at("data");
  // At most three layers are taken. A fourth layer, where a map has one, holds shadow bits and not
  // tile IDs, and reading it as tiles would spoil the statistics.
  Table t{data.at("x").get<int>(), data.at("y").get<int>(), std::min(3, data.at("z").get<int>()), {}};
  const Json& rows = data.at("data");
  for (int l = 0; l < t.layers; ++l) {
    t.cells.emplace_back();
    for (int y = 0; y < t.h; ++y) {
      // Rows follow each other layer by layer: with a height of 13, row 5 of layer 2 is entry 2 *
      // 13 + 5 = 31. Its cells are hexadecimal numbers separated by spaces.
      std::istringstream row(rows.at(size_t(l * t.h + y)).get<std::string>());
      std::vector<int> cells(size_t(t.w), 0);
      for (int& c : cells) row >> std::hex >> c;
      t.cells.back().push_back(cells);
    }
  }
  return t;
}

// What a stored shape says of each side: 0-3 left, right, up, down, 4-7 the
// corners up-left, up-right, down-left, down-right; -1 where the shape does
// not tell (a blob's corner between two open sides, a waterfall's up and down).
using SidesSaid = std::array<int, 8>;
// The steps to the eight neighbours, in the same order as the entries of SidesSaid; changing one
// order without the other would mix up the sides. y grows downwards, so up is -1.
constexpr int kDx[8] = {-1, 1, 0, 0, -1, 1, -1, 1}, kDy[8] = {0, 0, -1, 1, -1, -1, 1, 1};

// Covers the whole A3 range, roofs included, and the side rows of A4. These shapes are told by
// four side bits and know no corners, so they must not go through the blob numbering.
bool isWallShaped(int id) {
  if (id >= 4352 && id < 5888) return true;
  return id >= 5888 && (id - 5888) / 48 / 8 % 2 == 1;
}

// Turns a stored shape back into what it claims about each neighbour: 1 for joined, 0 for apart,
// -1 for not told. Call it for autotile IDs, 2048 and above.
SidesSaid sidesSaid(int id) {
  SidesSaid said;
  said.fill(-1);
  // Measuring from 2048 serves all the families, because their ranges start at multiples of 48
  // from there: 768 for A2, 2304 for A3 and 3840 for A4.
  const int pattern = (id - 2048) % 48;
  if (family(id) == "A1 waterfall") return said;
  if (isWallShaped(id)) {
    // A set bit means an open side: 1 left, 2 up, 4 right, 8 down. Pattern 5 is open to the left
    // and right and joined above and below. The bit order differs from the order of the entries,
    // hence the crossed indices.
    said[0] = !(pattern & 1), said[2] = !(pattern & 2), said[1] = !(pattern & 4), said[3] = !(pattern & 8);
    return said;
  }
  // The editors' numbering of the 47 blob shapes, side sets to shape.
  for (int bits = 0; bits < 256; ++bits) {
    // Works backwards by trying all 256 neighbourhoods until one gives the wanted shape. Shape 34,
    // for example, is first met at bits 138: right, down and the corner between them joined.
    const bool l = bits & 1, r = bits & 2, u = bits & 4, d = bits & 8;
    const bool ul = bits & 16, ur = bits & 32, dl = bits & 64, dr = bits & 128;
    int p;
    if (l && r && u && d)
      p = !ul + 2 * !ur + 4 * !dr + 8 * !dl;
    else if (r && u && d)
      p = 16 + !ur + 2 * !dr;
    else if (l && r && d)
      p = 20 + !dr + 2 * !dl;
    else if (l && u && d)
      p = 24 + !dl + 2 * !ul;
    else if (l && r && u)
      p = 28 + !ul + 2 * !ur;
    else if (u && d)
      p = 32;
    else if (l && r)
      p = 33;
    else if (r && d)
      p = dr ? 34 : 35;
    else if (l && d)
      p = dl ? 36 : 37;
    else if (l && u)
      p = ul ? 38 : 39;
    else if (r && u)
      p = ur ? 40 : 41;
    else
      p = d ? 42 : r ? 43 : u ? 44 : l ? 45 : 46;
    // Several neighbourhoods can share a shape, as a corner between sides that are not both joined
    // has no effect on it. The first match is enough, because exactly those corners are answered
    // with -1 below.
    if (p != pattern) continue;
    said = {l,
            r,
            u,
            d,
            u && l ? int(ul) : -1,
            u && r ? int(ur) : -1,
            d && l ? int(dl) : -1,
            d && r ? int(dr) : -1};
    return said;
  }
  // Reached for pattern 47, which none of the neighbourhoods produces; such a shape tells nothing
  // about its sides.
  return said;
}

// A finer family than the residue's: the halves of A2, roofs and walls of A3,
// the sea kinds of A1 on their own.
std::string kindClass(int id) {
  // Plain tiles keep their own ID, because how a neighbour is treated may depend on the very tile.
  // A2 has eight kinds to a row, split four and four: ID 3008 is kind 4 of its row and thus in the
  // right half. A3 alternates rows of roofs and walls.
  if (id < 2048) return "tile " + std::to_string(id);
  if (id < 2816 && (id - 2048) / 48 < 4) return "A1 kind " + std::to_string((id - 2048) / 48);
  if (id >= 2816 && id < 4352) return (id - 2816) / 48 % 8 < 4 ? "A2 left" : "A2 right";
  if (id >= 4352 && id < 5888) return (id - 4352) / 48 / 8 % 2 == 0 ? "A3 roof" : "A3 wall";
  return family(id);
}

// One side of a cell as a situation: the cell's class, the side, and what
// lies there (on the cell's layer, and on the ground layer below it).
std::string situation(const Table& t, int layer, int x, int y, int side) {
  // The result is a key for counting, such as `A2 left, right: same kind`. Cells with equal keys
  // face the same surroundings as far as this text describes them, so if the editor joined one and
  // not the other, it wrote that situation both ways.
  const int id = t.at(layer, x, y), nx = x + kDx[side], ny = y + kDy[side];
  static const char* kSides[8] = {"left", "right", "up", "down", "corner", "corner", "corner", "corner"};
  std::string s = kindClass(id) + ", " + kSides[side] + ": ";
  if (!t.inside(nx, ny)) return s + "outside the map";
  // Two IDs are of the same kind when they fall into the same block of 48, whatever their shapes.
  // Testing n against 2048 first keeps plain tiles out of that comparison.
  auto what = [&](int n) {
    return n >= 2048 && (n - 2048) / 48 == (id - 2048) / 48 ? std::string("same kind") : kindClass(n);
  };
  s += what(t.at(layer, nx, ny));
  if (layer > 0) s += " over " + what(t.at(0, nx, ny));
  // A wall joins the wall beside it or not by what lies above the two.
  if (isWallShaped(id) && side < 2 && y > 0)
    s += "; above: " + what(t.at(layer, x, y - 1)) + " and " + what(t.at(layer, nx, ny - 1));
  return s;
}

// The engines' editors wrote these maps: reshaping them as painting does
// must give back the shapes they hold, except where the editors themselves
// wrote a side both ways in the same situation (shapes they left stale when a
// plain tile was painted beside an autotile, or the map was resized). What
// differs is printed by family, and how much of it is of that kind.
TEST(TavrelReshape, RecomputedShapesAgreeWithTheEnginesEditors) {
  // The two limits are lower bounds measured against the fixtures. A change to the reshape rules
  // that falls below them has moved away from what the editors wrote.
  struct Fixture {
    const char* name;
    double agreement;   // the least share of autotile cells kept as stored
    double consistent;  // the same, not counting cells the editor wrote both ways
  };
  for (const Fixture f : {Fixture{"vx-examplius", 0.905, 0.985}, Fixture{"vxace-srpg", 0.970, 0.995}}) {
    TempDir dir;
    const fs::path project = unpackedCopy(dir, f.name);
    const std::string before = slurp(project / "YAML/Map001.yaml");
    size_t autotiles = 0, changed = 0;
    std::map<std::string, size_t> residue;
    std::map<std::string, Table> tables;
    std::vector<std::pair<std::string, Json>> cellsChanged;
    for (const std::string& id : mapIds(project)) {
      // A dry run prints a JSON line for each cell that would change and closes with a line of
      // totals. The files stay as they are, so the tables read next still hold the stored shapes.
      Outcome r = tavrel({"reshape", project.string(), id, "--dry-run", "--json"});
      ASSERT_EQ(r.code, 0) << f.name << " " << id << ": " << r.err;
      tables[id] = readTable(project / ("YAML/Map" + id + ".yaml"));
      std::istringstream lines(r.out);
      std::string line;
      Json last;
      size_t cells = 0;
      while (std::getline(lines, line)) {
        last = Json::parse(line);
        // The key `new` marks a line about a cell. After the loop `last` holds the totals, whose
        // count must equal the number of cell lines seen.
        if (last.contains("new")) {
          ++cells;
          ++residue[family(last["old"].get<int>())];
          EXPECT_EQ(family(last["old"].get<int>()), family(last["new"].get<int>()));
          // The reported position and old ID are checked against the test's own reading of the
          // file, so swapped coordinates or a wrong layer would show here.
          EXPECT_EQ(tables[id].at(last["layer"], last["x"], last["y"]), last["old"].get<int>());
          cellsChanged.emplace_back(id, last);
        }
      }
      ASSERT_TRUE(last.contains("changed")) << r.out;
      EXPECT_EQ(last["changed"].get<size_t>(), cells);
      changed += cells;
      autotiles += last["autotiles"].get<size_t>();
    }
    EXPECT_EQ(slurp(project / "YAML/Map001.yaml"), before) << "a dry run writes nothing";
    // The shares below mean little for a handful of cells, and with none at all they would divide
    // by zero.
    ASSERT_GT(autotiles, 1000u) << f.name;

    // What the editor wrote of every side of every autotile, by situation.
    std::map<std::string, std::array<size_t, 2>> written;
    for (const auto& [id, t] : tables)
      for (int l = 0; l < t.layers; ++l)
        for (int y = 0; y < t.h; ++y)
          for (int x = 0; x < t.w; ++x) {
            // Plain tiles have no shape that could say anything about their sides.
            if (t.at(l, x, y) < 2048) continue;
            const SidesSaid said = sidesSaid(t.at(l, x, y));
            for (int side = 0; side < 8; ++side)
              if (said[side] >= 0) ++written[situation(t, l, x, y, side)][size_t(said[side])];
          }
    // A changed cell is the editor's own doing when each side on which the
    // recomputed shape differs was written both ways in its situation.
    size_t bothWays = 0;
    std::map<std::string, size_t> bySituation;
    for (const auto& [id, cell] : cellsChanged) {
      const Table& t = tables[id];
      const int l = cell["layer"], x = cell["x"], y = cell["y"];
      const SidesSaid was = sidesSaid(cell["old"]), now = sidesSaid(cell["new"]);
      // Starts with the sides both shapes tell and tell differently. If there are none, the sides
      // the old shape told and the new one leaves open are taken instead.
      std::vector<int> differing;
      for (int side = 0; side < 8; ++side)
        if (was[side] >= 0 && now[side] >= 0 && was[side] != now[side]) differing.push_back(side);
      if (differing.empty())
        for (int side = 0; side < 8; ++side)
          if (was[side] >= 0 && now[side] < 0) differing.push_back(side);
      // The list must not be empty, because all_of is true for an empty range and a change without
      // a reason would be excused. One side the editor wrote a single way is enough to count the
      // cell as a real disagreement.
      const bool editors =
          !differing.empty() && std::all_of(differing.begin(), differing.end(), [&](int side) {
            const auto& n = written[situation(t, l, x, y, side)];
            return n[0] > 0 && n[1] > 0;
          });
      if (!editors) continue;
      ++bothWays;
      ++bySituation[situation(t, l, x, y, differing.front())];
    }
    const double agreement = 1.0 - double(changed) / double(autotiles);
    // Excused cells leave both the changed ones and the total. With 1000 autotiles, 50 changed and
    // 40 of those excused, the agreement is 0.95 and the consistent share 1 - 10 / 960, about
    // 0.99.
    const double consistent = 1.0 - double(changed - bothWays) / double(autotiles - bothWays);
    std::string table;
    for (const auto& [name, count] : residue) table += "  " + name + ": " + std::to_string(count) + "\n";
    std::printf("%s: %zu of %zu autotile cells keep their stored shape (%.2f %%); residue by family:\n%s",
                f.name, autotiles - changed, autotiles, agreement * 100, table.c_str());
    std::printf(
        "  %zu of the %zu changed cells differ only on sides the editor wrote both ways in the same "
        "situation; without them %.2f %% agree. The most of them:\n",
        bothWays, changed, consistent * 100);
    std::vector<std::pair<size_t, std::string>> most;
    for (const auto& [what, count] : bySituation) most.emplace_back(count, what);
    // Sorting through reverse iterators puts the largest count first. The count is the first
    // member of the pair, so it decides before the text does.
    std::sort(most.rbegin(), most.rend());
    for (size_t i = 0; i < std::min<size_t>(5, most.size()); ++i) {
      const auto& n = written[most[i].second];
      std::printf("    %zu cells at %s (written joined %zu times, apart %zu times)\n", most[i].first,
                  most[i].second.c_str(), n[1], n[0]);
    }
    EXPECT_GE(agreement, f.agreement) << f.name;
    EXPECT_GE(consistent, f.consistent) << f.name;
  }
}

// Where the engines' editors put each tile when the layer follows the pick:
// every tile of every map they wrote sits on the layer the rule names.
TEST(AutomaticLayer, EveryTileTheEditorsWroteSitsOnTheLayerTheRuleNames) {
  struct Fixture {
    const char* name;
    tavrel::rpg::Engine engine;
  };
  for (const Fixture f : {Fixture{"vx-examplius", tavrel::rpg::Engine::Vx},
                          Fixture{"vxace-srpg", tavrel::rpg::Engine::VxAce}}) {
    TempDir dir;
    const fs::path project = unpackedCopy(dir, f.name);
    std::map<int, size_t> perLayer;
    std::map<std::string, size_t> wrong;
    for (const std::string& id : mapIds(project)) {
      const Table t = readTable(project / ("YAML/Map" + id + ".yaml"));
      for (int l = 0; l < std::min(t.layers, 3); ++l)
        for (int y = 0; y < t.h; ++y)
          for (int x = 0; x < t.w; ++x) {
            const int tile = t.at(l, x, y);
            // A cell of 0 is empty and says nothing about the layer rule; counting it would also
            // fill the layers without any tile on them.
            if (tile == 0) continue;
            ++perLayer[l];
            // Mistakes are gathered by kind and layer, so one wrong rule gives one failure with a
            // count instead of a failure for each of its cells.
            if (tavrel::rpg::automaticLayer(f.engine, tile) != l)
              ++wrong[kindClass(tile) + " on layer " + std::to_string(l)];
          }
    }
    // Requires more than 50 tiles on each layer; a layer that was hardly used would make the rule
    // look right without having tried it.
    for (int l = 0; l < 3; ++l) EXPECT_GT(perLayer[l], 50u) << f.name << " layer " << l;
    for (const auto& [what, count] : wrong) ADD_FAILURE() << f.name << ": " << count << " cells of " << what;
  }
}

TEST(TavrelReshape, WritesOnlyTheChangedRowsAndThenHasNothingLeft) {
  TempDir dir;
  const fs::path project = unpackedCopy(dir, "vxace-srpg");
  const fs::path file = project / "YAML/Map001.yaml";
  // A hand edit leaves a stale shape: the first cell of layer 0 as a lone tile.
  std::string text = slurp(file);
  // Finds the start of the table's first row; adding the length of the searched text gives the
  // position of the first hex digit of the cell at 0, 0 on layer 0.
  const size_t rows = text.find("\n  data:\n  - ");
  ASSERT_NE(rows, std::string::npos);
  const size_t first = rows + std::string("\n  data:\n  - ").size();
  const std::string stored = text.substr(first, 4);
  const int id = std::stoi(stored, nullptr, 16);
  ASSERT_TRUE(id >= 2816 && id < 4352) << stored;  // A2 ground, in this fixture
  char lone[5];
  // Dividing and multiplying by 48 drops the shape and keeps the kind; 46 is the shape with no
  // side joined. ID 2900 gives 1 * 48 + 2816 + 46 = 2910.
  std::snprintf(lone, sizeof lone, "%04x", (id - 2816) / 48 * 48 + 2816 + 46);
  ASSERT_NE(stored, lone);
  text.replace(first, 4, lone);
  spit(file, text);

  Outcome dry = tavrel({"reshape", project.string(), "1", "--dry-run"});
  ASSERT_EQ(dry.code, 0) << dry.err;
  // The text form prints IDs in decimal while the file holds hexadecimal, so the planted value is
  // converted. The old ID comes before the new one, which must be the shape the editor had stored.
  EXPECT_NE(
      dry.out.find("0 0 0 " + std::to_string(std::stoi(lone, nullptr, 16)) + " " + std::to_string(id) + "\n"),
      std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find(" autotile cells would change\n"), std::string::npos) << dry.out;
  EXPECT_EQ(slurp(file), text);

  // Only layer 1: the stale cell on layer 0 is not this layer's business.
  Outcome other = tavrel({"reshape", project.string(), "1", "--layer", "1", "--dry-run", "--json"});
  ASSERT_EQ(other.code, 0) << other.err;
  EXPECT_EQ(other.out.find("\"x\":0,\"y\":0,\"layer\":0"), std::string::npos) << other.out;

  Outcome real = tavrel({"reshape", project.string(), "1"});
  ASSERT_EQ(real.code, 0) << real.err;
  const std::string after = slurp(file);
  // Every line but the reshaped rows is as it was.
  std::istringstream a(text), b(after);
  std::string la, lb;
  size_t differing = 0, lines = 0;
  // Compares line by line and stops at the shorter text, so the newline counts are compared
  // afterwards to catch lines that were added or lost.
  while (std::getline(a, la) && std::getline(b, lb)) {
    ++lines;
    if (la != lb) {
      ++differing;
      EXPECT_EQ(la.rfind("  - ", 0), 0u) << "changed outside the table: " << lb;
    }
  }
  EXPECT_GT(differing, 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(after.begin(), after.end(), '\n'));
  EXPECT_EQ(after.substr(first, 4), stored);
  Outcome again = tavrel({"reshape", project.string(), "1", "--dry-run", "--json"});
  ASSERT_EQ(again.code, 0) << again.err;
  // The output starting with the totals means no cell line came before them: a second run finds
  // nothing to do, so reshaping its own result is stable.
  EXPECT_EQ(again.out.rfind("{\"changed\":0,", 0), 0u) << again.out;
  // And the project still packs.
  Outcome packed = tavrel({"pack", project.string()});
  EXPECT_EQ(packed.code, 0) << packed.err;
}

TEST(TavrelReshape, RefusesBadArguments) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const std::string project = dir.path().string();
  const Case cases[] = {
      {{"reshape", project}, 2, "reshape needs PROJECT and MAP_ID"},
      {{"reshape", project, "x1"}, 2, "MAP_ID must be a map number from 1 to 9999: x1"},
      {{"reshape", project, "1", "--layer", "3"}, 2, "--layer must be 0, 1 or 2: 3"},
      {{"reshape", project, "1", "--layer"}, 2, "--layer needs a value"},
      {{"reshape", project, "1", "--fast"}, 2, "unexpected argument: --fast"},
      {{"reshape", project, "1"}, 1, "Cannot read YAML/Map001.yaml"},
  };
  // The last case is well formed but has no map file to read, so it exits 1; the others are
  // mistakes in the arguments and exit 2.
  for (const Case& c : cases) {
    Outcome r = tavrel(c.args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A map without its tile table is refused and left as it was.
  const fs::path vx = dir / "p";
  spit(vx / "Game.rvproj2", "");
  spit(vx / "Data/Map001.rvdata2", "x");
  spit(vx / "YAML/Map001.yaml", "!ruby/object:RPG::Map\nwidth: 1\n");
  // The project has its data file and a YAML map with a width but no table. The error must name
  // the missing table, and the file must not be rewritten in a half-understood form.
  Outcome r = tavrel({"reshape", vx.string(), "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("YAML/Map001.yaml: The map's tile table is missing"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(vx / "YAML/Map001.yaml"), "!ruby/object:RPG::Map\nwidth: 1\n");
}

}  // namespace

namespace {

// The command lists of a project's YAML, read by the test itself: how many
// rows `tavrel events` must print for each source (an end row added to a
// list that lacks one).
std::map<std::string, size_t> expectedRows(const fs::path& project) {
  // Counts rows per source straight from the YAML. A source gets an entry here when it has at
  // least one list, just as the test gets one when it sees a row, so the two maps can be compared
  // whole.
  std::map<std::string, size_t> rows;
  auto plain = [](const fs::path& file) {
    auto document = tavrel::yaml::YamlDocument::parse(slurp(file));
    return document ? tavrel::yaml::toPlain(*document) : Json();
  };
  auto count = [](const Json& list) -> size_t {
    // An empty or missing list still prints its end row, hence 1. Two commands without an end give
    // 3, and the same two followed by an end command also give 3.
    if (!list.is_array() || list.empty()) return 1;
    const Json& last = list.back();
    // A command's code is stored under `c` or, in the long spelling, under `code`. With neither
    // key the value is -1, which does not count as an end.
    const bool ends = last.is_object() && last.value("c", last.value("code", -1)) == 0;
    return list.size() + (ends ? 0 : 1);
  };
  for (const auto& entry : fs::directory_iterator(project / "YAML")) {
    const std::string name = entry.path().filename().string();
    // MapInfos.yaml shares the prefix of the map files but holds the map tree and no events.
    if (name.rfind("Map", 0) == 0 && name != "MapInfos.yaml") {
      const Json map = plain(entry.path());
      for (const auto& [id, event] : map["events"].items())
        for (const Json& page : event["pages"]) rows["map"] += count(page["list"]);
    }
  }
  const Json common = plain(project / "YAML/CommonEvents.yaml");
  // Entry 0 of these arrays is an empty place, so that an index equals its ID. Gaps further on are
  // skipped by the object test.
  for (size_t i = 1; i < common.size(); ++i)
    if (common[i].is_object()) rows["common"] += count(common[i]["list"]);
  const Json troops = plain(project / "YAML/Troops.yaml");
  for (size_t i = 1; i < troops.size(); ++i)
    if (troops[i].is_object())
      for (const Json& page : troops[i]["pages"]) rows["troop"] += count(page["list"]);
  return rows;
}

TEST(TavrelEvents, ListsEveryCommandOfEveryFixtureInWords) {
  TempDir dir;
  for (const char* fixture : {"xp-pancake", "vx-examplius", "vxace-srpg"}) {
    SCOPED_TRACE(fixture);
    const fs::path project = unpackedCopy(dir, fixture);
    Outcome r = tavrel({"events", project.string(), "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::map<std::string, size_t> rows;
    std::istringstream lines(r.out);
    std::string line;
    size_t summarised = 0;
    while (std::getline(lines, line)) {
      // With exceptions turned off, a line that is no JSON comes back as a discarded value, and
      // the assertion can show the line itself instead of ending in a parse error.
      const Json row = Json::parse(line, nullptr, /*allow_exceptions=*/false);
      ASSERT_TRUE(row.is_object()) << line;
      const std::string source = row.at("source");
      ++rows[source];
      // The keys that say where a command sits depend on its source: map rows carry map, event and
      // page, troop rows carry troop and page, and common events have no page at all.
      EXPECT_EQ(row.contains("map"), source == "map") << line;
      EXPECT_EQ(row.contains("event"), source == "map") << line;
      EXPECT_EQ(row.contains("page"), source != "common") << line;
      EXPECT_EQ(row.contains("commonEvent"), source == "common") << line;
      EXPECT_EQ(row.contains("troop"), source == "troop") << line;
      if (row.contains("page")) {
        EXPECT_GE(row["page"].get<int>(), 1);
      }
      const int code = row.at("code");
      const std::string name = row.at("name"), summary = row.at("summary");
      EXPECT_FALSE(name.empty());
      // A catalogued command is said in words: never empty, never its JSON.
      if (code != 0 && name.rfind("Command #", 0) != 0) {
        EXPECT_FALSE(summary.empty()) << line;
        // The fallback is the parameter list: a JSON array.
        EXPECT_FALSE(Json::parse(summary, nullptr, false).is_array()) << line;
        // A route step says its move, not only its number.
        EXPECT_EQ(summary.rfind("Move command ", 0), std::string::npos) << line;
        ++summarised;
      }
      // The fixtures use no command the catalogue lacks, so this prefix in a name points at a
      // missing entry, with the whole line as the message.
      EXPECT_EQ(name.rfind("Command #", 0), std::string::npos) << "uncatalogued: " << line;
    }
    EXPECT_EQ(rows, expectedRows(project));
    if (std::string(fixture) != "xp-pancake") {
      EXPECT_GT(summarised, 100u);
    }
    // The text form has one line per command besides the headings.
    Outcome text = tavrel({"events", project.string()});
    // In the text form a command line starts with a space and a heading does not, and blank lines
    // separate the lists. Counting the indented lines must therefore give the number of JSON rows.
    ASSERT_EQ(text.code, 0) << text.err;
    size_t total = 0;
    for (const auto& [source, n] : rows) total += n;
    size_t commandLines = 0;
    std::istringstream textLines(text.out);
    while (std::getline(textLines, line))
      if (!line.empty() && line[0] == ' ') ++commandLines;
    EXPECT_EQ(commandLines, total);
    // A project listed whole may lack its troops or common events.
    if (std::string(fixture) == "vxace-srpg") {
      fs::remove(project / "YAML/Troops.yaml");
      Outcome withoutTroops = tavrel({"events", project.string(), "--json"});
      EXPECT_EQ(withoutTroops.code, 0) << withoutTroops.err;
      EXPECT_EQ(withoutTroops.out.find("\"source\":\"troop\""), std::string::npos);
      // Asked for explicitly, the missing troops file is an error, while the whole listing just
      // above passes over it.
      EXPECT_EQ(tavrel({"events", project.string(), "--troops"}).code, 1);
    }
  }
}

TEST(TavrelEvents, PrintsAListNumberedAndIndented) {
  TempDir dir;
  const fs::path project = unpackedCopy(dir, "vxace-srpg");
  // One list with the awkward cases together: nested indents, an end in the middle written with
  // the long keys, a script of two lines, an unknown code and no end at the close. The second
  // event has an empty list and an empty name.
  spit(project / "YAML/CommonEvents.yaml",
       "- \n"
       "- !ruby/object:RPG::CommonEvent\n  id: 1\n  name: \"Greet\\ning\"\n  list:\n"
       "  - {i: 0, c: 111, p: [0, 999, 0]}\n"
       "  - {i: 1, c: 101, p: ['', 0, 0, 2]}\n"
       "  - {i: 2, c: 401, p: [Hello]}\n"
       "  - {indent: 1, code: 0, parameters: []}\n"
       "  - {i: 0, c: 412, p: []}\n"
       "  - {i: 0, c: 355, p: [\"a = 1\\nb = 2\"]}\n"
       "  - {i: 0, c: 999, p: [1, a]}\n"
       "- !ruby/object:RPG::CommonEvent\n  id: 2\n  name: ''\n  list: []\n");
  Outcome r = tavrel({"events", project.string(), "--common"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Line numbers count commands and skip the end rows, so the branch end after the inner `End /
  // Empty` is 4. Line breaks within a name or a script are shown as a backslash and n, which keeps
  // one command to one line.
  EXPECT_EQ(r.out,
            // A line break in a name stays on the heading's line.
            "Common Event 1 \"Greet\\ning\"\n"
            "    1  Conditional Branch: Switch [Switch #999] == ON\n"
            "    2    Show Text: Face: No Face, Pos: Bottom, Bg: Normal\n"
            "    3      Text Line: \"Hello\"\n"
            "         End / Empty\n"
            "    4  End Branch: End of the branch\n"
            "    5  Script Call: a = 1\\nb = 2\n"
            "    6  Command #999: [1,\"a\"]\n"
            "       End / Empty\n"
            "\n"
            "Common Event 2\n"
            "       End / Empty\n");
  Outcome json = tavrel({"events", project.string(), "--common", "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  std::istringstream lines(json.out);
  std::string first, line;
  std::getline(lines, first);
  EXPECT_EQ(
      first,
      R"({"source":"common","commonEvent":1,"index":0,"indent":0,"code":111,"name":"Conditional Branch",)"
      R"("summary":"Switch [Switch #999] == ON"})");
  std::vector<Json> rows{Json::parse(first)};
  while (std::getline(lines, line)) rows.push_back(Json::parse(line));
  // Seven stored rows, the end added to the first list and the end of the empty second list make
  // nine.
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[3]["index"], 3);
  EXPECT_EQ(rows[3]["indent"], 1);
  EXPECT_EQ(rows[3]["code"], 0);
  // The JSON form keeps the real line break in the summary, where the text form shows it escaped.
  EXPECT_EQ(rows[5]["summary"], "a = 1\nb = 2");
  EXPECT_EQ(rows[7]["index"], 7);
  EXPECT_EQ(rows[7]["code"], 0);
  EXPECT_EQ(rows[8]["commonEvent"], 2);
  EXPECT_EQ(rows[8]["index"], 0);
}

TEST(TavrelEvents, RouteStepsSayTheirMoveCommandsInWords) {
  TempDir dir;
  for (const auto& [fixture, setRoute, step] :
       {std::tuple{"vxace-srpg", 205, 505}, std::tuple{"xp-pancake", 209, 509}}) {
    SCOPED_TRACE(fixture);
    const fs::path project = unpackedCopy(dir, fixture);
    // The route is given twice, as the data reads: whole in the parameter of the command that sets
    // it, and again step by step in the rows after it. The codes of those two commands differ
    // between the engines, so they come from the loop.
    const std::string route =
        "{list: [{code: 1, parameters: []}, {code: 14, parameters: [2, -1]}, "
        "{code: 15, parameters: [30]}, {code: 0, parameters: []}]}";
    // One row of the list: `code` with `parameters` at indent 0.
    auto row = [](int code, const std::string& parameters) {
      return "  - {i: 0, c: " + std::to_string(code) + ", p: " + parameters + "}\n";
    };
    spit(project / "YAML/CommonEvents.yaml",
         "- \n- !ruby/object:RPG::CommonEvent\n  id: 1\n  name: Walk\n  list:\n" +
             row(setRoute, "[-1, " + route + "]") + row(step, "[{code: 1, parameters: []}]") +
             row(step, "[{code: 14, parameters: [2, -1]}]") + row(step, "[{code: 15, parameters: [30]}]") +
             row(0, "[]"));
    Outcome r = tavrel({"events", project.string(), "--common", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> summaries;
    for (std::string line; std::getline(lines, line);) summaries.push_back(Json::parse(line).at("summary"));
    // The command that sets the route, its three steps and the end.
    ASSERT_EQ(summaries.size(), 5u);
    EXPECT_EQ(summaries[1], "Move Down");
    EXPECT_EQ(summaries[2], "Jump (X: +2, Y: -1)");
    // Just the beginning is compared; what follows the frame count is left open.
    EXPECT_EQ(summaries[3].rfind("Wait: 30f", 0), 0u) << summaries[3];
  }
}

TEST(TavrelEvents, ScopesToOneMapTheCommonEventsOrTheTroops) {
  TempDir dir;
  const fs::path project = unpackedCopy(dir, "vx-examplius");
  const std::map<std::string, size_t> all = expectedRows(project);
  struct Case {
    std::vector<std::string> args;
    std::string source;
  };
  const Case cases[] = {{{"--map", "1"}, "map"}, {{"--common"}, "common"}, {{"--troops"}, "troop"}};
  for (const Case& c : cases) {
    std::vector<std::string> args{"events", project.string(), "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = tavrel(args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line)) {
      const Json row = Json::parse(line);
      EXPECT_EQ(row["source"], c.source) << line;
      if (c.source == "map") {
        EXPECT_EQ(row["map"], 1) << line;
      }
      ++n;
    }
    EXPECT_GT(n, 0u) << c.source;
    // The expected counts cover the maps of the whole project together, while this run asked for a
    // single map, so totals are compared for the other two sources alone.
    if (c.source != "map") {
      EXPECT_EQ(n, all.at(c.source)) << c.source;
    }
  }
  Outcome heading = tavrel({"events", project.string(), "--map", "1"});
  EXPECT_EQ(heading.out.rfind("Map 1 \"World\", Event 1 \"Rogue Shack\", Page 1\n", 0), 0u) << heading.out;
}

TEST(TavrelEvents, RefusesBadUsageAndProjectsItCannotRead) {
  TempDir dir;
  const fs::path project = unpackedCopy(dir, "vxace-srpg");
  const std::vector<std::vector<std::string>> usage = {
      {"events"},
      {"events", ""},
      {"events", project.string(), "--map"},
      {"events", project.string(), "--map", "abc"},
      {"events", project.string(), "--map", "0"},
      {"events", project.string(), "--map", "12345"},
      {"events", project.string(), "--map", "1", "--common"},
      {"events", project.string(), "--common", "--troops"},
      {"events", project.string(), "--verbose"},
      {"events", project.string(), "other"},
  };
  // The scopes exclude each other, so --map with --common is a usage error, as are a map number of
  // 0, one of five digits and a second project.
  for (const auto& args : usage) {
    Outcome r = tavrel(args);
    EXPECT_EQ(r.code, 2) << args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage:"), std::string::npos);
  }
  Outcome missing = tavrel({"events", (dir / "nowhere").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err.rfind("Cannot open the project ", 0), 0u) << missing.err;
  // A project never unpacked has no YAML to list.
  fs::create_directories(dir / "plain");
  Outcome notUnpacked = tavrel({"events", (dir / "plain").string()});
  EXPECT_EQ(notUnpacked.code, 1);
  EXPECT_EQ(notUnpacked.out, "");
  EXPECT_EQ(notUnpacked.err.rfind("Cannot list the YAML folder: ", 0), 0u) << notUnpacked.err;
  // The number is well formed but the map is not there, which is exit 1. The message shows the
  // number padded to three digits, as in the file names.
  Outcome noMap = tavrel({"events", project.string(), "--map", "77"});
  EXPECT_EQ(noMap.code, 1);
  EXPECT_EQ(noMap.out, "");
  EXPECT_EQ(noMap.err.rfind("Cannot read YAML/Map077.yaml: ", 0), 0u) << noMap.err;
  // A broken file stops the listing before anything is printed.
  spit(project / "YAML/Troops.yaml", "- [unclosed\n");
  // Maps and common events are still readable at this point, yet standard output has to stay
  // empty, so nothing may be printed before the troops file has been read.
  Outcome broken = tavrel({"events", project.string()});
  EXPECT_EQ(broken.code, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_EQ(broken.err.rfind("Cannot read YAML/Troops.yaml: ", 0), 0u) << broken.err;
  // A link out of the project is not followed.
  fs::path outside = dir / "outside.yaml";
  spit(outside, "- \n- name: Outside\n  list: [{i: 0, c: 355, p: [secret]}]\n");
  fs::remove(project / "YAML/CommonEvents.yaml");
  fs::create_symlink(outside, project / "YAML/CommonEvents.yaml");
  Outcome linked = tavrel({"events", project.string(), "--common"});
  EXPECT_EQ(linked.code, 1);
  // The word is the script text of the linked file, so finding it in the output would mean the
  // link had been read.
  EXPECT_EQ(linked.out.find("secret"), std::string::npos);
}

// A small VX Ace project on disk for `tavrel check`: one map, one event whose
// page shows Hero and turns switch `switchId` on.
fs::path checkProject(const TempDir& dir, int switchId) {
  // The folder depends on `dir` alone, so a second call with the same `dir` rewrites the same
  // project with another switch. System.yaml names one switch, number 1: passing 1 gives a project
  // without findings, while 5 is out of range and leaves switch 1 unused.
  const fs::path p = dir / "Doctor";
  spit(p / "Game.rvproj2", "");
  spit(p / "YAML/System.yaml",
       "switches: [null, Door]\nvariables: [null]\nstart_map_id: 1\nstart_x: 0\nstart_y: 0\n");
  spit(p / "YAML/MapInfos.yaml", "1: {name: Town, parent_id: 0, order: 1}\n");
  spit(p / "YAML/Map001.yaml",
       "tileset_id: 1\nwidth: 4\nheight: 4\nevents:\n  1:\n    id: 1\n    x: 1\n    y: 1\n    pages:\n"
       "    - graphic: {tile_id: 0, character_name: Hero}\n      list:\n      - {i: 0, c: 121, p: [" +
           std::to_string(switchId) + ", " + std::to_string(switchId) +
           ", 0]}\n      - {i: 0, c: 0, p: []}\n");
  spit(p / "YAML/Tilesets.yaml", "- null\n- {id: 1, tileset_names: []}\n");
  spit(p / "Graphics/Characters/Hero.png", "");
  return p;
}

TEST(TavrelCheck, PrintsAFindingALineAndTheCountsAndFailsOnAnError) {
  TempDir dir;
  const fs::path project = checkProject(dir, 5);
  Outcome broken = tavrel({"check", project.string()});
  EXPECT_EQ(broken.code, 1) << broken.err;
  // Switch 5 causes both lines: it is an error where it is used, and because of it nothing uses
  // the switch called Door.
  EXPECT_EQ(
      broken.out,
      "error    Map 1, Event 1, Page 1, Line 1  Switch 5 is outside the 1 of System.yaml [refs.switch]\n"
      "warning  System, switches  Switch 1 \"Door\" is named but never used [warnings.unused-switch]\n"
      "Errors: 1  Warnings: 1\n");
  Outcome json = tavrel({"check", project.string(), "--json"});
  EXPECT_EQ(json.code, 1);
  std::istringstream lines(json.out);
  std::string first, second, last;
  std::getline(lines, first);
  std::getline(lines, second);
  // Two findings and then the counts, so the third line is the summary.
  std::getline(lines, last);
  const Json finding = Json::parse(first);
  EXPECT_EQ(finding["check"], "refs.switch");
  EXPECT_EQ(finding["severity"], "error");
  EXPECT_EQ(finding["at"], Json::parse(R"({"file":"YAML/Map001.yaml","map":1,"event":1,"page":1,"line":1})"));
  EXPECT_EQ(Json::parse(last), Json::parse(R"({"errors":1,"warnings":1})"));
  // Warnings alone pass, as the mended project does.
  Outcome onlyWarnings = tavrel({"check", project.string(), "--only", "warnings"});
  EXPECT_EQ(onlyWarnings.code, 0);
  EXPECT_EQ(onlyWarnings.out.find("refs.switch"), std::string::npos);
  // Rewrites the project in place with switch 1, which clears both findings at once, since Door is
  // now in range and used.
  Outcome mended = tavrel({"check", checkProject(dir, 1).string()});
  EXPECT_EQ(mended.code, 0) << mended.out;
  EXPECT_EQ(mended.out, "Errors: 0  Warnings: 0\n");
}

TEST(TavrelCheck, RefusesBadUsage) {
  TempDir dir;
  const fs::path project = checkProject(dir, 1);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"check"},
                                             {"check", ""},
                                             {"check", project.string(), "--only"},
                                             {"check", project.string(), "--only", "refs.nothing"},
                                             {"check", project.string(), "--only", "refs,"},
                                             {"check", project.string(), "--rtp"},
                                             {"check", project.string(), "--loud"},
                                             {"check", project.string(), project.string()}}) {
    Outcome r = tavrel(args);
    // The message shows the number of arguments, which helps to find the failing case. `refs,` is
    // refused for the empty name after its comma.
    EXPECT_EQ(r.code, 2) << args.size() << ": " << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The option is used correctly but its folder does not exist, so this is exit 1 and not a usage
  // error.
  Outcome noRtp = tavrel({"check", project.string(), "--rtp", (dir / "nowhere").string()});
  EXPECT_EQ(noRtp.code, 1);
  EXPECT_NE(noRtp.err.find("The RTP folder is not there"), std::string::npos) << noRtp.err;
}

TEST(TavrelCheck, FollowsNoLinkOutOfTheProjectAndReadsNoFifo) {
  TempDir dir;
  const fs::path project = checkProject(dir, 1);
  // The sheet exists, but only beyond a link that leaves the project.
  spit(dir / "elsewhere/Hero.png", "");
  // The real folder has to go before a link can take its name.
  fs::remove_all(project / "Graphics/Characters");
  fs::create_directory_symlink(dir / "elsewhere", project / "Graphics/Characters");
  // A FIFO among the YAML files is no data file: it is passed by, never
  // opened (opening it would wait for a writer).
  ASSERT_EQ(::mkfifo((project / "YAML/Troops.yaml").c_str(), 0644), 0);
  Outcome r = tavrel({"check", project.string(), "--json"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::map<std::string, int> byCheck;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const Json row = Json::parse(line);
    if (row.contains("check")) byCheck[row["check"]]++;
  }
  // One missing file and nothing else: the sheet beyond the link counts as absent, and the FIFO
  // leads to no finding. It is a warning, as the exit code 0 above shows.
  EXPECT_EQ(byCheck, (std::map<std::string, int>{{"files.missing", 1}})) << r.out;
  // The RTP, outside the project by nature, is the user's own folder.
  spit(dir / "RTP/Graphics/Characters/Hero.png", "");
  fs::remove(project / "YAML/Troops.yaml");
  // The sheet is now found in the RTP folder, so the warning goes although the link out of the
  // project is still there.
  Outcome withRtp = tavrel({"check", project.string(), "--rtp", (dir / "RTP").string()});
  EXPECT_EQ(withRtp.code, 0) << withRtp.out;
  EXPECT_EQ(withRtp.out, "Errors: 0  Warnings: 0\n");
}

// What a manual look finds in the fixtures: no errors; the VX and VX Ace
// projects come without their RTP, so their RTP names are warnings, and the
// VX project names switches and variables it never uses.
TEST(TavrelCheck, FindsInTheFixturesWhatAManualLookFinds) {
  // The counts are exact, so a new check, a changed one or an edited fixture has to be matched
  // here. An empty entry means that no findings are expected, warnings included.
  const std::map<std::string, std::map<std::string, int>> expected = {
      {"vx-examplius",
       {{"files.missing", 722}, {"warnings.unused-switch", 2}, {"warnings.unused-variable", 6}}},
      {"vxace-srpg", {{"files.missing", 626}}},
      {"xp-pancake", {}},
  };
  for (const auto& [fixture, counts] : expected) {
    TempDir dir;
    const fs::path project = unpackedCopy(dir, fixture);
    Outcome r = tavrel({"check", project.string(), "--json"});
    EXPECT_EQ(r.code, 0) << fixture << ": " << r.err;
    std::map<std::string, int> byCheck;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      const Json row = Json::parse(line);
      // The closing line with the totals has no `check` key and is left out of the count.
      if (row.contains("check")) byCheck[row["check"]]++;
    }
    EXPECT_EQ(byCheck, counts) << fixture;
  }
}

}  // namespace

namespace {

// Where a row of `tavrel events --json` or a result of `tavrel search --json` sits.
std::string placeOf(const Json& row) {
  // Brings the rows of two commands to one spelling so they can be compared as text. The listing
  // counts pages from 1 and the search from 0, so the search side adds 1: mapId 3, eventId 2,
  // pageIndex 0, lineIndex 4 and the listing's map 3, event 2, page 1, index 4 both become `map 3
  // 2 1 4`.
  if (row.contains("source")) {
    const std::string source = row.at("source");
    if (source == "map")
      return "map " + row["map"].dump() + " " + row["event"].dump() + " " + row["page"].dump() + " " +
             row["index"].dump();
    if (source == "common") return "common " + row["commonEvent"].dump() + " " + row["index"].dump();
    return "troop " + row["troop"].dump() + " " + row["page"].dump() + " " + row["index"].dump();
  }
  const std::string target = row.at("targetType");
  const std::string line = row["lineIndex"].dump();
  if (target == "map")
    return "map " + row["mapId"].dump() + " " + row["eventId"].dump() + " " +
           std::to_string(row["pageIndex"].get<int>() + 1) + " " + line;
  if (target == "commonEvent") return "common " + row["commonEventId"].dump() + " " + line;
  return "troop " + row["troopId"].dump() + " " + std::to_string(row["pageIndex"].get<int>() + 1) + " " +
         line;
}

TEST(TavrelSearch, FindsEveryCommandTheListingShows) {
  TempDir dir;
  for (const char* fixture : {"xp-pancake", "vx-examplius", "vxace-srpg"}) {
    SCOPED_TRACE(fixture);
    const fs::path project = unpackedCopy(dir, fixture);
    Outcome listing = tavrel({"events", project.string(), "--json"});
    ASSERT_EQ(listing.code, 0) << listing.err;
    // A multiset keeps repeats, so a place the search reports twice would not match a listing that
    // shows it once.
    std::map<int, std::multiset<std::string>> byCode;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
      const Json row = Json::parse(line);
      // The listing ends every list with an end command of its own.
      if (row["code"] != 0) byCode[row["code"].get<int>()].insert(placeOf(row));
    }
    // xp-pancake's lists hold nothing but their end commands.
    if (std::string(fixture) != "xp-pancake") {
      ASSERT_FALSE(byCode.empty());
    }
    // The most used codes, and one the project never uses.
    std::vector<std::pair<size_t, int>> used;
    for (const auto& [code, places] : byCode) used.emplace_back(places.size(), code);
    std::sort(used.rbegin(), used.rend());
    // Each code costs two runs of the program, so just the four most used are tried. The smaller
    // of the two numbers keeps resize from adding empty pairs when a project uses fewer.
    used.resize(std::min<size_t>(used.size(), 4));
    for (const auto& [count, code] : used) {
      Outcome found = tavrel({"search", project.string(), "--command", std::to_string(code), "--json"});
      ASSERT_EQ(found.code, 0) << code << ": " << found.err;
      std::multiset<std::string> places;
      std::istringstream results(found.out);
      for (std::string line; std::getline(results, line);) {
        const Json result = Json::parse(line);
        EXPECT_EQ(result["matchType"], "command");
        EXPECT_EQ(result["commandCode"], code);
        places.insert(placeOf(result));
      }
      EXPECT_EQ(places, byCode[code]) << "code " << code;
      // One line a result in the text form.
      Outcome text = tavrel({"search", project.string(), "--command", std::to_string(code)});
      EXPECT_EQ(static_cast<size_t>(std::count(text.out.begin(), text.out.end(), '\n')), count);
    }
    Outcome none = tavrel({"search", project.string(), "--command", "999"});
    // Finding nothing is told by exit 1 with empty output, so a script can test for a match
    // without reading the text.
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, "");
  }
}

TEST(TavrelSearch, ScopesQueriesAndRefusesBadUsage) {
  TempDir dir;
  const fs::path project = unpackedCopy(dir, "vx-examplius");
  const std::string p = project.string();
  // A hand-made map: switch 5 over the range 3..7 and as page 1's condition.
  spit(project / "YAML/Map077.yaml",
       "events:\n  1:\n    id: 1\n    name: Gate\n    x: 2\n    y: 3\n    pages:\n"
       "    - condition: {switch1_valid: true, switch1_id: 5}\n"
       "      graphic: {character_name: npc10, tile_id: 0, direction: 2, pattern: 1, character_index: 0}\n"
       "      list:\n      - {i: 0, c: 121, p: [3, 7, 0]}\n      - {i: 0, c: 401, p: [The gate opens.]}\n"
       "      - {i: 0, c: 0, p: []}\n");
  Outcome sw = tavrel({"search", p, "--switch", "5", "--map", "77"});
  ASSERT_EQ(sw.code, 0) << sw.err;
  const std::string condition = "Map 77 \"Map077\", Event 1 \"Gate\", Page 1: Page 1 Condition (Switch ON)\n";
  const std::string command = "Map 77 \"Map077\", Event 1 \"Gate\", Page 1, Line 1: ";
  // The page's condition has to come before the commands of that page. The switch lies inside the
  // range 3 to 7 without being named itself, so the search must look at the range and not just at
  // its ends.
  EXPECT_EQ(sw.out.substr(0, condition.size() + command.size()), condition + command) << sw.out;
  EXPECT_NE(sw.out.find(" = ON\n", condition.size()), std::string::npos) << sw.out;
  // The capitals match both `Gate` in the name and `gate` in the message, so letter case is
  // ignored even when whole words are asked for.
  Outcome text = tavrel({"search", p, "--text", "GATE", "--whole-word", "--map", "77", "--json"});
  ASSERT_EQ(text.code, 0) << text.err;
  std::istringstream textLines(text.out);
  std::vector<Json> texts;
  for (std::string line; std::getline(textLines, line);) texts.push_back(Json::parse(line));
  ASSERT_EQ(texts.size(), 2u);  // the event's name and the message
  EXPECT_EQ(texts[0]["matchType"], "text");
  // Lines count from 0 in the JSON form: the message is the second command of the list.
  EXPECT_EQ(texts[1]["lineIndex"], 1);
  EXPECT_EQ(texts[1]["description"], "The gate opens.");
  Outcome asset = tavrel({"search", p, "--asset", "character_graphic:NPC1", "--exact", "--map", "77"});
  EXPECT_EQ(asset.code, 1) << asset.out;  // npc10 is no exact match
  // Without --exact a part of the name is enough, again ignoring case, so NPC1 finds npc10.
  asset = tavrel({"search", p, "--asset", "character_graphic:NPC1", "--map", "77", "--json"});
  ASSERT_EQ(asset.code, 0) << asset.err;
  const Json found = Json::parse(asset.out);
  EXPECT_EQ(found["assetTarget"]["currentName"], "npc10");
  EXPECT_EQ(found["assetType"], "character_graphic");

  // Bad usage: exit 2 with the reason.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"search"},
                                             {"search", p},
                                             {"search", p, "--switch", "0"},
                                             {"search", p, "--switch", "1", "--variable", "2"},
                                             {"search", p, "--command", "121", "--param", "x"},
                                             {"search", p, "--param", "0=1"},
                                             {"search", p, "--asset", "npc1"},
                                             {"search", p, "--asset", "sprite:npc1"},
                                             {"search", p, "--asset", "picture: "},
                                             {"search", p, "--text", "a", "--map", "abc"},
                                             {"search", p, "--switch", "1", "--bogus"}}) {
    // These cases include a filter without the command it belongs to, an asset without a type or
    // with an unknown one, and two searches at once. The message has to start with the program's
    // name, and nothing may reach standard output.
    Outcome bad = tavrel(args);
    EXPECT_EQ(bad.code, 2) << args.back();
    EXPECT_EQ(bad.err.rfind("tavrel: ", 0), 0u) << bad.err;
    EXPECT_EQ(bad.out, "");
  }
  // Must run before the link to Map078.yaml is made below, while the project really has no such
  // map.
  Outcome noMap = tavrel({"search", p, "--switch", "1", "--map", "78"});
  EXPECT_EQ(noMap.code, 1);
  EXPECT_EQ(noMap.err, "The project has no map 78 (YAML/Map078.yaml)\n");

  // A map linked from outside the project is not read.
  spit(dir / "outside.yaml",
       "events:\n  1: {id: 1, name: Secret, pages: [{list: [{i: 0, c: 355, p: [x]}]}]}\n");
  fs::create_symlink(dir / "outside.yaml", project / "YAML/Map078.yaml");
  // Searches the whole project for a name that occurs in the linked file. No match and empty
  // output show that the file was passed over.
  Outcome linked = tavrel({"search", p, "--event-name", "Secret"});
  EXPECT_EQ(linked.code, 1);
  EXPECT_EQ(linked.out, "");
}

}  // namespace
