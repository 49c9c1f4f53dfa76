#pragma once
// Starting a program that runs on its own: the caller never waits for it, never
// watches its exit, and keeps nothing of it. No shell is involved at any point.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace tavrel::core::platform {

struct SpawnRequest {
  // The program to start. A path containing a separator is used as given (a
  // relative one is taken against our own working folder, not the child's);
  // a bare name is looked up in PATH only when `searchPath` is set.
  std::filesystem::path program;
  std::vector<std::string> args;  // arguments after the program name
  // The child's working folder; empty keeps ours.
  std::filesystem::path workingDir;
  // Variables added to (or replacing those of) our own environment.
  std::vector<std::pair<std::string, std::string>> extraEnv;
  bool searchPath = false;
};

// Starts the program and returns once it is known whether it could be started
// (the exec succeeded or failed). Standard streams are inherited, the child gets
// its own session and default signal handling. The child is reaped in the
// background, so it never lingers as a zombie while we live, and it outlives us.
// The error is the operating system's text alone.
Status spawnDetached(const SpawnRequest& request);

}  // namespace tavrel::core::platform
