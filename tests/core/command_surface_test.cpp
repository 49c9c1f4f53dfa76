// The command surface: decoding of arguments, the command table, result records.

#include "core/command_surface.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <system_error>

#include <string>
#include <vector>

#include "core_test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel::core;
using tavrel::testing::readBytes;
using tavrel::testing::TempDir;
using tavrel::testing::writeBytes;
using Json = nlohmann::ordered_json;

// Vector equality checks content, count and order together, so a newly registered core command
// fails here until its name is put in its alphabetical place. run_converter is not in this list:
// registerCoreCommands leaves it out, and the tests that need it build their surface with
// makeCommandSurface.
TEST(CommandSurface, HoldsTheCoreCommands) {
  CommandSurface surface;
  registerCoreCommands(surface);
  std::vector<std::string> expected = {"check_mkxp_config_exists",
                                       "check_playtest_status",
                                       "check_project_sync",
                                       "delete_project_file",
                                       "dismiss_project_sync",
                                       "get_default_project_path",
                                       "list_project_files",
                                       "list_script_files",
                                       "list_yaml_files",
                                       "open_project_folder",
                                       "read_file_base64",
                                       "read_project_file",
                                       "run_playtest",
                                       "write_project_file"};
  EXPECT_EQ(surface.names(), expected);
}

// `error` is the whole expected text, compared for equality, so the wording of these messages is
// part of the contract.
struct DecodeCase {
  const char* command;
  Json args;
  const char* error;
};

// The table separates two failures: an absent key gives "missing required key", while a key that
// is present with the wrong JSON type, null included, gives "invalid type". With several keys
// absent the first one is reported, so an empty object for read_project_file names projectPath,
// not relativePath. Keys are case sensitive: passing `subdir` still leaves `subDir` missing.
TEST(CommandSurface, RejectsBadArgumentsBeforeRunning) {
  const std::vector<DecodeCase> cases = {
      {"read_project_file", Json{{"projectPath", "/p"}},
       "invalid args `relativePath` for command `read_project_file`: command read_project_file missing "
       "required key "
       "relativePath"},
      {"read_project_file", Json::object(),
       "invalid args `projectPath` for command `read_project_file`: command read_project_file missing "
       "required key "
       "projectPath"},
      {"list_yaml_files", Json{{"projectPath", 5}},
       "invalid args `projectPath` for command `list_yaml_files`: invalid type: integer `5`, expected a "
       "string"},
      {"list_yaml_files", Json{{"projectPath", nullptr}},
       "invalid args `projectPath` for command `list_yaml_files`: invalid type: null, expected a string"},
      {"list_yaml_files", Json{{"projectPath", true}},
       "invalid args `projectPath` for command `list_yaml_files`: invalid type: boolean `true`, expected a "
       "string"},
      {"list_yaml_files", Json{{"projectPath", 1.5}},
       "invalid args `projectPath` for command `list_yaml_files`: invalid type: floating point `1.5`, "
       "expected a string"},
      {"list_yaml_files", Json{{"projectPath", Json::array()}},
       "invalid args `projectPath` for command `list_yaml_files`: invalid type: sequence, expected a string"},
      {"list_yaml_files", Json{{"projectPath", Json::object()}},
       "invalid args `projectPath` for command `list_yaml_files`: invalid type: map, expected a string"},
      {"write_project_file", Json{{"projectPath", "/p"}, {"relativePath", "a.txt"}},
       "invalid args `content` for command `write_project_file`: command write_project_file missing required "
       "key content"},
      {"list_project_files", Json{{"projectPath", "/p"}, {"subdir", ""}},
       "invalid args `subDir` for command `list_project_files`: command list_project_files missing required "
       "key subDir"},
      {"no_such_command", Json::object(), "Unknown command: no_such_command"},
  };
  CommandSurface surface = makeCommandSurface();
  for (const auto& c : cases) {
    auto result = surface.call(c.command, c.args);
    // The dump in the message identifies the row, since several rows share one command. ASSERT
    // leaves the test at once, so error() is not read from a call that succeeded.
    ASSERT_FALSE(result) << c.command << " " << c.args.dump();
    EXPECT_EQ(result.error(), c.error);
  }
}

// get_default_project_path succeeds with an empty object, so a refusal here can only come from the
// shape of the arguments, not from a missing key.
TEST(CommandSurface, NonObjectArgumentsAreRefused) {
  CommandSurface surface = makeCommandSurface();
  for (const Json& args : {Json(nullptr), Json::array({"/p"}), Json("/p"), Json(3)}) {
    auto result = surface.call("get_default_project_path", args);
    ASSERT_FALSE(result) << args.dump();
    // rfind with position 0 can match only at the very start, which makes it a prefix test: 0
    // means the text begins this way. Whatever follows the prefix is left open.
    EXPECT_EQ(result.error().rfind(
                  "invalid args for command `get_default_project_path`: expected a JSON object", 0),
              0u)
        << result.error();
  }
}

TEST(CommandSurface, DecodesOptionalArgumentsAndRunsNothingOnError) {
  CommandSurface surface;
  std::vector<std::string> seen;
  // `name` is declared without a flag and is therefore required. The handler logs each run in
  // `seen`, so the log shows which calls got past decoding.
  surface.add("probe", {{"name"}, {"database", ArgSpec::Optional}},
              [&](const CommandArgs& a, const CallContext&) {
                seen.push_back(a.get("name") + "|" + a.optional("database").value_or("<none>"));
                return CommandResult(Json(nullptr));
              });
  ASSERT_TRUE(surface.call("probe", Json{{"name", "a"}}));
  // For an optional argument an explicit null counts as absent, unlike the required projectPath
  // above, where null is a type error.
  ASSERT_TRUE(surface.call("probe", Json{{"name", "b"}, {"database", nullptr}}));
  // The undeclared key `extra` is ignored rather than refused.
  ASSERT_TRUE(surface.call("probe", Json{{"name", "c"}, {"database", "Actors"}, {"extra", 1}}));
  // Optional covers absence only; a value that is present must still be a string.
  auto wrong = surface.call("probe", Json{{"name", "d"}, {"database", 7}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(),
            "invalid args `database` for command `probe`: invalid type: integer `7`, expected a string");
  EXPECT_FALSE(surface.call("probe", Json{{"database", "x"}}));
  // Five calls were made and three entries exist: the calls with the wrong type and with no `name`
  // were refused before the handler ran.
  EXPECT_EQ(seen, (std::vector<std::string>{"a|<none>", "b|<none>", "c|Actors"}));
}

TEST(CommandSurface, PassesTheCallContextThrough) {
  CommandSurface surface;
  surface.add("count", {}, [](const CommandArgs&, const CallContext& ctx) {
    // The count starts at 1 so that the last report reads 3/3. `progress` is tested first because
    // a context may carry no callback, and calling an empty std::function throws.
    for (size_t i = 1; i <= 3; ++i)
      if (ctx.progress) ctx.progress(i, 3, "file" + std::to_string(i));
    return CommandResult(Json("done"));
  });
  std::vector<std::string> reports;
  CallContext ctx;
  ctx.progress = [&](size_t i, size_t n, std::string_view name) {
    // The name is copied into a string because the view points at a temporary that is gone once
    // the progress call returns.
    reports.push_back(std::to_string(i) + "/" + std::to_string(n) + " " + std::string(name));
  };
  auto r = surface.call("count", Json::object(), ctx);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "done");
  EXPECT_EQ(reports, (std::vector<std::string>{"1/3 file1", "2/3 file2", "3/3 file3"}));
}

TEST(CommandSurface, AnExceptionBecomesTheCommandsErrorText) {
  struct Case {
    const char* label;
    std::function<void()> raise;
    // Null marks rows whose detail text comes from the standard library or the JSON parser and may
    // differ between platforms; for these the test checks only the prefix and that something
    // follows it.
    const char* error;
  };
  const std::vector<Case> cases = {
      {"memory", [] { throw std::bad_alloc(); }, "Command boom failed: out of memory"},
      {"file system",
       [] {
         // The default-built CommandArgs in the row for an undeclared argument declares nothing,
         // so get() throws. The int in the last row does not derive from std::exception, so there
         // is no what() to quote and a fixed text is expected.
         throw fs::filesystem_error("cannot stat", fs::path("/p/x"),
                                    std::make_error_code(std::errc::io_error));
       },
       nullptr},
      {"JSON", [] { [[maybe_unused]] Json parsed = Json::parse("{"); }, nullptr},
      {"undeclared argument", [] { CommandArgs().get("projectPath"); },
       "Command boom failed: argument not declared as required: projectPath"},
      {"not an exception class", [] { throw 42; }, "Command boom failed: unexpected error"},
  };
  for (const auto& c : cases) {
    CommandSurface surface;
    // The return type is spelled out because the only return statement yields a Json, which would
    // otherwise be deduced as the lambda's type.
    surface.add("boom", {}, [&](const CommandArgs&, const CallContext&) -> CommandResult {
      c.raise();
      return Json("not reached");
    });
    auto result = surface.call("boom", Json::object());
    ASSERT_FALSE(result) << c.label;
    // This branch has to come first: comparing a std::string with a null char pointer is
    // undefined.
    if (c.error) {
      EXPECT_EQ(result.error(), c.error) << c.label;
    } else {
      EXPECT_EQ(result.error().rfind("Command boom failed: ", 0), 0u) << c.label << ": " << result.error();
      // The prefix alone is 21 characters, so a longer text proves that some detail was added.
      EXPECT_GT(result.error().size(), std::string("Command boom failed: ").size()) << c.label;
    }
  }
}

// Every command that takes a projectPath, with the arguments it needs besides.
std::vector<std::pair<std::string, Json>> projectCommands() {
  // projectPath is left for the caller to add. The other arguments must be valid, or decoding
  // would fail first: without `content`, write_project_file would report that key instead of the
  // bad path.
  return {{"list_yaml_files", Json::object()},
          {"list_script_files", Json::object()},
          {"list_project_files", Json{{"subDir", ""}}},
          {"read_project_file", Json{{"relativePath", "Game.ini"}}},
          {"read_file_base64", Json{{"relativePath", "Game.ini"}}},
          {"write_project_file", Json{{"relativePath", "Written.txt"}, {"content", "x"}}},
          {"open_project_folder", Json::object()},
          {"run_converter", Json{{"action", "unpack"}}},
          {"check_project_sync", Json::object()},
          {"dismiss_project_sync", Json::object()},
          {"check_playtest_status", Json::object()},
          {"run_playtest", Json::object()},
          {"check_mkxp_config_exists", Json::object()}};
}

TEST(CoreCommands, ABlankOrNulProjectPathNeverReachesTheWorkingFolder) {
  // The working folder, and the folder a NUL would cut the path down to, are
  // both a real project that any command acting on them would change.
  TempDir dir;
  writeBytes(dir / "Game.ini", "x");
  writeBytes(dir / "Game.exe", "x");
  writeBytes(dir / "mkxp.json", "{}");
  writeBytes(dir / "Game.rvproj2", "x");
  // The length is given because the last byte is NUL; built from the bare literal, the string
  // would stop after three bytes.
  writeBytes(dir / "Data/Actors.rvdata2", std::string("\x04\x08[\x00", 4));
  writeBytes(dir / "YAML/Actors.yaml", "--- []\n");
  fs::create_directories(dir / "Scripts");
  // Declared after `dir`, so it is destroyed first, while the folder still exists.
  tavrel::testing::ScopedCwd cwd(dir.path());
  CommandSurface surface = makeCommandSurface();
  int opened = 0;
  // All three ways of opening something are counted, so a command that reached the desktop by any
  // of them shows up in the final check.
  class CountingOpener : public DesktopOpener {
   public:
    explicit CountingOpener(int& n) : n_(n) {}
    tavrel::Status openFolder(const fs::path&) override {
      ++n_;
      return {};
    }
    tavrel::Status openWithDefaultApp(const fs::path&) override {
      ++n_;
      return {};
    }
    tavrel::Status revealInParent(const fs::path&) override {
      ++n_;
      return {};
    }

   private:
    int& n_;
  } opener(opened);
  CallContext ctx;
  ctx.opener = &opener;

  // The third path is the real folder followed by seven bytes starting with NUL. The explicit 7
  // keeps them; code that treated the path as a C string would see just the real folder.
  const std::vector<std::pair<std::string, std::string>> paths = {
      {"", "Invalid project path: the path is blank"},
      {"  \t", "Invalid project path: the path is blank"},
      {dir.path().string() + std::string("\0/Other", 7), "Invalid project path: the path holds a NUL byte"}};
  // The working folder does hold YAML, Data and Game.rvproj2, so these false, null and "unknown"
  // values show that it was not inspected.
  const Json nothing =
      Json{{"has_yaml", false},           {"has_data", false},           {"rvdata_newer", false},
           {"newest_data_file", nullptr}, {"newest_data_time", nullptr}, {"newest_yaml_time", nullptr},
           {"engine_type", "unknown"}};
  for (const auto& [path, error] : paths) {
    // Three paths times thirteen commands give 39 calls. The pair is taken by value from a fresh
    // list, so setting projectPath changes only this copy.
    for (auto [command, args] : projectCommands()) {
      args["projectPath"] = path;
      auto result = surface.call(command, args, ctx);
      // Dumping the path as JSON escapes the NUL, which keeps the label readable.
      const std::string label = command + " with " + Json(path).dump();
      // The three check commands answer a bad path with a successful "nothing there" result; the
      // remaining ten must fail with the path error.
      if (command == "check_project_sync") {
        ASSERT_TRUE(result) << label;
        EXPECT_EQ(*result, nothing) << label;
      } else if (command == "check_playtest_status") {
        ASSERT_TRUE(result) << label;
        EXPECT_EQ(result->dump(), "{\"available\":false,\"runner_name\":null,\"runner_type\":null}") << label;
      } else if (command == "check_mkxp_config_exists") {
        ASSERT_TRUE(result) << label;
        EXPECT_EQ(*result, false) << label;
      } else {
        ASSERT_FALSE(result) << label;
        EXPECT_EQ(result.error(), error) << label;
      }
    }
  }
  // An error result does not prove that nothing happened, so the opener count and the disk are
  // examined after all the calls.
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(fs::exists(dir / "Written.txt"));
  EXPECT_FALSE(fs::exists(dir / ".tavrel-sync.json"));
  EXPECT_TRUE(fs::is_empty(dir / "Scripts"));
  EXPECT_EQ(readBytes(dir / "YAML/Actors.yaml"), "--- []\n");
}

TEST(CoreCommands, DefaultProjectPathIsAlwaysNull) {
  CommandSurface surface = makeCommandSurface();
  // The second input shows that a projectPath passed by the caller does not influence the answer.
  for (const Json& args : {Json::object(), Json{{"projectPath", "/somewhere"}}}) {
    auto r = surface.call("get_default_project_path", args);
    ASSERT_TRUE(r);
    // The call succeeds and its value is JSON null, which is different from a failed result.
    EXPECT_TRUE(r->is_null());
  }
}

TEST(CoreCommands, FileServiceRoundTripWithRecordsInKeyOrder) {
  TempDir dir;
  CommandSurface surface = makeCommandSurface();
  const std::string root = dir.path().string();
  // The test creates neither Scripts nor YAML itself, so the write has to make the parent folder.
  auto w =
      surface.call("write_project_file",
                   Json{{"projectPath", root}, {"relativePath", "Scripts/Main.rb"}, {"content", "# only\n"}});
  ASSERT_TRUE(w) << w.error();
  EXPECT_TRUE(w->is_null());
  ASSERT_TRUE(
      surface.call("write_project_file",
                   Json{{"projectPath", root}, {"relativePath", "Scripts/Game.rb"}, {"content", "p 1\n"}}));
  ASSERT_TRUE(surface.call(
      "write_project_file",
      Json{{"projectPath", root}, {"relativePath", "YAML/Actors.yaml"}, {"content", "--- []\n"}}));

  auto scripts = surface.call("list_script_files", Json{{"projectPath", root}});
  ASSERT_TRUE(scripts) << scripts.error();
  // Main.rb was written first but is listed second, so the listing is sorted by name. It counts as
  // empty although it has seven bytes, because it holds only a comment. Comparing the dump also
  // fixes the order of the keys.
  EXPECT_EQ(scripts->dump(),
            "[{\"filename\":\"Game.rb\",\"is_empty\":false},{\"filename\":\"Main.rb\",\"is_empty\":true}]");
  auto yaml = surface.call("list_yaml_files", Json{{"projectPath", root}});
  ASSERT_TRUE(yaml);
  EXPECT_EQ(yaml->dump(), "[\"Actors.yaml\"]");
  auto files = surface.call("list_project_files", Json{{"projectPath", root}, {"subDir", "Scripts"}});
  ASSERT_TRUE(files);
  // Names are relative to subDir, without the "Scripts/" prefix.
  EXPECT_EQ(files->dump(), "[\"Game.rb\",\"Main.rb\"]");
  auto text =
      surface.call("read_project_file", Json{{"projectPath", root}, {"relativePath", "Scripts/Game.rb"}});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "p 1\n");
  auto b64 =
      surface.call("read_file_base64", Json{{"projectPath", root}, {"relativePath", "Scripts/Game.rb"}});
  ASSERT_TRUE(b64);
  // The four bytes of "p 1\n" encode as "cCAx" for the first three and "Cg==" for the newline, so
  // the line end is kept.
  EXPECT_EQ(*b64, "cCAxCg==");
  auto refused =
      surface.call("read_project_file", Json{{"projectPath", root}, {"relativePath", "../etc/passwd"}});
  ASSERT_FALSE(refused);
  // The message repeats the relative path as the caller gave it, not a resolved one.
  EXPECT_EQ(refused.error(), "Path is outside the project: ../etc/passwd");
}

// Only openFolder records and succeeds. The other two return an error and record nothing, so a
// command that used them instead would leave `opened` empty.
class RecordingOpener : public DesktopOpener {
 public:
  std::vector<fs::path> opened;
  tavrel::Status openFolder(const fs::path& p) override {
    opened.push_back(p);
    return {};
  }
  tavrel::Status openWithDefaultApp(const fs::path&) override { return tavrel::fail("unexpected"); }
  tavrel::Status revealInParent(const fs::path&) override { return tavrel::fail("unexpected"); }
};

TEST(CoreCommands, OpenProjectFolderUsesTheContextsOpener) {
  TempDir dir;
  CommandSurface surface = makeCommandSurface();
  RecordingOpener opener;
  CallContext ctx;
  ctx.opener = &opener;
  auto r = surface.call("open_project_folder", Json{{"projectPath", dir.path().string()}}, ctx);
  ASSERT_TRUE(r) << r.error();
  // One entry equal to the project folder means it was opened exactly once, with the path
  // unchanged.
  EXPECT_EQ(opener.opened, (std::vector<fs::path>{dir.path()}));
  // The same valid folder without a context has no opener to use, and the command must report that
  // as an error.
  auto none = surface.call("open_project_folder", Json{{"projectPath", dir.path().string()}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().rfind("Failed to open directory: ", 0), 0u);
}

}  // namespace
