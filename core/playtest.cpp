/*
 * Finds a program that can run the project, reports it, and starts it as a detached process. Both
 * the status check and the launch first make the project path canonical and then call
 * findPlaytestRunner, so they search in the same order. The search takes the first match, going
 * from the project's own configuration outwards to the environment, nearby folders, installed
 * locations and PATH. Nothing is cached, so a launch repeats the search and may find something
 * other than an earlier status check did.
 */
#include "core/playtest.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fileio.h"
#include "base/utf8.h"
#include "core/platform/process.h"
#include "core/project_bounds.h"
#include "rpg/project_layout.h"

namespace tavrel::core {
namespace fs = std::filesystem;

namespace {

// How many folders above the project are searched for a runner.
constexpr int kAncestorLevels = 3;

// No outcome here is an error: a missing, unreadable or malformed configuration, or a runner that
// does not exist, gives nullopt and the search moves on to the next place.
std::optional<fs::path> runnerFromConfig(const fs::path& root) {
  // A configuration linked in from outside the project is not the project's.
  const fs::path config = root / "mkxp.json";
  if (!staysInProject(root, config)) return std::nullopt;
  auto bytes = fileio::readFile(config);
  if (!bytes || !utf8::valid(*bytes)) return std::nullopt;
  auto settings = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a parse failure yields a discarded value, which is not an object, so this
  // one test covers broken JSON as well as a top-level array or number.
  if (!settings.is_object()) return std::nullopt;
  auto it = settings.find("runnerPath");
  if (it == settings.end() || !it->is_string()) return std::nullopt;
  // As written: absolute, or relative to our working folder.
  fs::path runner(it->get<std::string>());
  if (!fileio::exists(runner)) return std::nullopt;
  return runner;
}

bool isRegularFile(const fs::path& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts as one.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* envValue(const char* name) {
  const char* v = std::getenv(name);
  return v;
}

}  // namespace

// Differs from path.filename(), which is empty after a trailing slash: "/opt/mkxp-z/" gives
// "mkxp-z" and "a/b/." gives "b", while "/", "." and "a/.." give an empty string. The result is
// made valid UTF-8 because it ends up in messages and records shown to the user.
std::string lastPathComponent(const fs::path& path) {
  // Components as the path names them: empty parts and "." inside the path do
  // not count (only a leading "." does); a path that ends in the root, in a
  // leading "." or in ".." has no last name.
  std::string_view text = path.native();
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && (part != "." || start == 0)) parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty() || parts.back() == "." || parts.back() == "..") return {};
  return utf8::lossy(parts.back());
}

// The order of the blocks is the precedence. A runner named in the configuration beats MKXPZ_PATH,
// which beats one lying in the project folder; a setting that names a missing file is passed over.
std::optional<fs::path> findPlaytestRunner(const fs::path& root) {
  if (auto runner = runnerFromConfig(root)) return runner;

  if (const char* env = envValue("MKXPZ_PATH")) {
    fs::path runner(env);
    if (fileio::exists(runner)) return runner;
  }

  for (const char* name : {"mkxp-z.exe", "Game.exe"}) {
    if (fs::path p = root / name; fileio::exists(p)) return p;
  }

  fs::path ancestor = root;
  for (int level = 0; level < kAncestorLevels; ++level) {
    fs::path parent = ancestor.parent_path();
    // The top folder is its own parent, and a relative path runs out to an empty one; either ends
    // the climb early. For /home/u/a/b/game the three levels are /home/u/a/b, /home/u/a and
    // /home/u.
    if (parent == ancestor || parent.empty()) break;
    ancestor = parent;
    for (fs::path p : {ancestor / "mkxp-z" / "mkxp-z.exe", ancestor / "mkxp-z" / "Game.exe",
                       ancestor / "mkxp-z.exe", ancestor / "Game.exe"}) {
      if (fileio::exists(p)) return p;
    }
  }

  std::vector<fs::path> installed = {"/Applications/mkxp-z.app", "/Applications/Z-universal.app",
                                     "/usr/local/bin/mkxp-z", "/usr/bin/mkxp-z"};
  // An empty HOME is skipped, as it would turn these into paths relative to the working folder.
  if (const char* home = envValue("HOME"); home && *home) {
    installed.push_back(fs::path(home) / "Applications" / "mkxp-z.app");
    installed.push_back(fs::path(home) / "Applications" / "Z-universal.app");
  }
  for (const auto& p : installed) {
    if (fileio::exists(p)) return p;
  }

  if (const char* path = envValue("PATH")) {
    std::string_view dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string_view::npos) end = dirs.size();
      fs::path dir(std::string(dirs.substr(start, end - start)));
      for (const char* name : {"mkxp-z", "mkxp-z.exe"}) {
        // A folder that happens to be called mkxp-z must not match here, so mere existence is not
        // enough.
        if (fs::path p = dir / name; isRegularFile(p)) return p;
      }
      start = end + 1;
    }
  }
  return std::nullopt;
}

PlaytestStatus checkPlaytestStatus(const fs::path& root) {
  PlaytestStatus status;
  auto canonical = rpg::canonicalProjectPath(root);
  // A path that cannot be made canonical gives the default record, not an error, because this
  // function has no way to fail.
  if (!canonical) return status;
  if (auto runner = findPlaytestRunner(*canonical)) {
    status.available = true;
    status.runnerName = lastPathComponent(*runner);
    status.runnerType = "mkxp-z";
  } else if (fileio::exists(*canonical / "Game.exe")) {
    status.available = true;
    status.runnerName = "Game.exe";
    status.runnerType = "game_exe";
  }
  return status;
}

Result<std::string> runPlaytest(const fs::path& root) {
  auto canonical = rpg::canonicalProjectPath(root);
  if (!canonical) return fail("Invalid project path: " + root.string() + ": " + canonical.error());

  if (auto runner = findPlaytestRunner(*canonical)) {
    platform::SpawnRequest request;
    // A relative runner path from the configuration stays valid although the child starts in the
    // project folder: spawnDetached makes it absolute against our own working folder first.
    request.program = *runner;
    request.workingDir = *canonical;
    // The project folder is handed over twice, as working folder and in SRCDIR, which replaces any
    // value inherited from our environment.
    request.extraEnv = {{"SRCDIR", canonical->string()}};
    if (auto started = platform::spawnDetached(request); !started)
      return fail("Failed to spawn mkxp-z at " + runner->string() + ": " + started.error());
    // Says only that the program could be started; it is not watched afterwards, so a game that
    // quits at once still gives this message.
    return "Started playtest using " + lastPathComponent(*runner);
  }

  fs::path game = *canonical / "Game.exe";
  if (!fileio::exists(game))
    return fail(
        "Could not find a compatible playtest engine. On macOS and Linux, mkxp-z is required to playtest.");
  platform::SpawnRequest request;
  request.program = game;
  request.workingDir = *canonical;
  if (auto started = platform::spawnDetached(request); !started)
    return fail("Failed to spawn Game.exe at " + game.string() + ": " + started.error());
  return std::string("Started playtest using Game.exe");
}

bool checkMkxpConfigExists(const fs::path& root) {
  auto canonical = rpg::canonicalProjectPath(root);
  if (!canonical) return false;
  const fs::path config = *canonical / "mkxp.json";
  // Applies the same bounds rule as runnerFromConfig but does not read the file, so true does not
  // mean that its JSON is valid or names a runner.
  return fileio::exists(config) && staysInProject(*canonical, config);
}

}  // namespace tavrel::core
