#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <string_view>
#include <system_error>
#include <thread>

#include "base/fileio.h"
#include "core/platform/process.h"

extern char** environ;

namespace tavrel::core::platform {
namespace fs = std::filesystem;

namespace {

// The environment block for the child: ours, minus the names we replace, plus
// the added variables.
std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : extra) {
      if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
          entry[name.size()] == '=') {
        replaced = true;
        break;
      }
    }
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

class SpawnAttributes {
 public:
  SpawnAttributes() {
    ok_ = posix_spawnattr_init(&attr_) == 0;
    if (!ok_) return;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    // Every signal the child could inherit as ignored goes back to default
    // (a shell or a test runner may have ignored SIGPIPE or SIGINT for us).
    posix_spawnattr_setsigdefault(&attr_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    // Its own session: closing our terminal does not hang the game up.
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const {
    return ok_;
  }
  const posix_spawnattr_t* get() const {
    return &attr_;
  }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

}  // namespace

Status spawnDetached(const SpawnRequest& request) {
  std::string program = request.program.string();
  if (program.empty()) return fail(fileio::errorText(ENOENT));
  const bool bareName = program.find('/') == std::string::npos;
  if (!bareName || !request.searchPath) {
    // The child changes folder before its exec; a relative program path must
    // still mean what it means to us.
    std::error_code ec;
    fs::path absolute = fs::absolute(request.program, ec);
    if (ec) return fail(fileio::errorText(ec));
    program = absolute.string();
  }

  FileActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) return fail(fileio::errorText(ENOMEM));
  if (!request.workingDir.empty()) {
    int rc = posix_spawn_file_actions_addchdir_np(actions.get(), request.workingDir.c_str());
    if (rc != 0) return fail(fileio::errorText(rc));
  }

  std::vector<std::string> env = childEnvironment(request.extraEnv);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> args;
  args.reserve(request.args.size() + 1);
  args.push_back(program);
  args.insert(args.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // glibc's posix_spawn waits until the exec has happened or failed, and
  // reports the exec's error number; that is the "could it start" answer.
  pid_t pid = 0;
  int rc =
      (bareName && request.searchPath)
          ? posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data())
          : posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  if (rc != 0) return fail(fileio::errorText(rc));

  // Reap it in the background so it never stays a zombie while we run; the
  // thread waits for that one child only, and dies with us if we exit first
  // (the child is then adopted by init).
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child still runs; it is reaped when we exit.
  }
  return {};
}

}  // namespace tavrel::core::platform
