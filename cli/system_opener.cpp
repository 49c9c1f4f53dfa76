/*
 * Hands a path to the desktop's opener program as a detached process. The three public calls
 * differ only in the arguments they build; startOpener() picks the program and puts its name in
 * front of a start error.
 */
#include "cli/system_opener.h"

#include <string>
#include <vector>

#include "core/platform/process.h"

namespace tavrel::cli {
namespace {

Status startOpener(std::vector<std::string> args) {
  core::platform::SpawnRequest request;
#ifdef __APPLE__
  request.program = "open";
#else
  request.program = "xdg-open";
#endif
  // The program is given as a bare name, so it has to be searched for.
  request.searchPath = true;
  request.args = std::move(args);
  auto started = core::platform::spawnDetached(request);
  if (!started) return fail(request.program.string() + ": " + started.error());
  return {};
}

}  // namespace

Status SystemOpener::openFolder(const std::filesystem::path& folder) {
  return startOpener({folder.string()});
}

Status SystemOpener::openWithDefaultApp(const std::filesystem::path& path) {
  return startOpener({path.string()});
}

Status SystemOpener::revealInParent(const std::filesystem::path& path) {
#ifdef __APPLE__
  return startOpener({"-R", path.string()});
#else
  // xdg-open cannot select an item; showing the folder that holds it is the
  // nearest it comes.
  std::filesystem::path parent = path.parent_path();
  // A bare name such as "a.txt" has an empty parent, which names no folder, so "." is passed
  // instead.
  return startOpener({(parent.empty() ? std::filesystem::path(".") : parent).string()});
#endif
}

}  // namespace tavrel::cli
