/*
 * Merges project YAML for git, registers that merge with a repository and prints what changed in a
 * map. The driver tries a merge by structure first and falls back to git's line merge for other
 * paths and for text the structural merge refuses. Results replace the ours file, and conflicts go
 * to a report beside PATH. Child programs start without a shell, while the driver command stored
 * in the config is quoted, since git does pass that one through a shell.
 */
#include "cli/git_merge.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "base/fileio.h"
#include "core/file_service.h"
#include "model/merge/map_diff.h"
#include "model/merge/yaml_merge.h"
#include "yaml/document.h"
#include "yaml/plain.h"

// POSIX leaves this declaration to the program. runProgram passes it on so that git sees the
// caller's environment, PATH and HOME included.
extern char** environ;

namespace tavrel::cli {

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// A file named on the command line, read whole: regular files only, within
// the size any project file may have.
Result<std::string> readInput(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // When the size cannot be taken, the read below goes ahead and supplies the error message.
  if (!ec && size > core::kMaxProjectFileBytes)
    return fail("Cannot read " + path + ": File too large: " + std::to_string(size) + " bytes");
  auto text = fileio::readFile(path);
  if (!text) return fail("Cannot read " + path + ": " + text.error());
  return std::move(*text);
}

// A project YAML file the structural merge knows: a .yaml file in a YAML folder.
bool isProjectYaml(const std::string& path) {
  const fs::path p(path);
  // Only the direct parent folder counts, and case matters: YAML/Map001.yaml passes,
  // YAML/old/Map001.yaml and yaml/Map001.yaml do not.
  return p.extension() == ".yaml" && p.parent_path().filename() == "YAML";
}

// git's own line merge, in place in `ours`.
int mergeAsText(const std::string& base, const std::string& ours, const std::string& theirs,
                const std::string& path) {
  std::string error;
  const int status =
      runProgram({"git", "merge-file", "-L", "ours", "-L", "base", "-L", "theirs", "--", ours, base, theirs},
                 nullptr, error);
  if (status == 0) return kExitOk;
  // git merge-file exits with the number of conflicts, capped at 127, and with a higher status on
  // an error. A status of -1 comes from runProgram itself, with the reason in `error`.
  if (status > 0 && status < 128) {
    std::cerr << path << ": merged as text with conflicts marked in the file\n";
    return kExitFailed;
  }
  std::cerr << path << ": cannot merge as text: "
            << (error.empty() ? "git merge-file failed (" + std::to_string(status) + ")" : error) << '\n';
  return kExitFailed;
}

Result<nlohmann::ordered_json> readPlainMap(const std::string& path) {
  auto text = readInput(path);
  if (!text) return fail(text.error());
  auto document = yaml::YamlDocument::parse(std::move(*text));
  if (!document) return fail("Cannot read " + path + ": " + document.error());
  bool tooLarge = false;
  auto plain = yaml::toPlain(*document, &tooLarge);
  // Tested before the plain value is used, because a small file can grow enormously through nested
  // aliases.
  if (tooLarge) return fail("Cannot read " + path + ": its aliases expand beyond a sane size");
  return plain;
}

}  // namespace

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

int runProgram(const std::vector<std::string>& args, std::string* out, std::string& error) {
  std::vector<char*> argv;
  // The pointers borrow from `args`, which outlives the spawn.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps the child from inheriting the pipe's own descriptors. The copy that
  // adddup2 makes on descriptor 1 does not carry the flag, so it stays open.
  if (out && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = "cannot start " + args[0] + ": " + std::strerror(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With an empty standard input the child cannot sit waiting for the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  pid_t pid = -1;
  const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading, or the read below would never see the
  // end of the output.
  if (out) ::close(pipeFds[1]);
  // posix_spawnp returns the error number, so strerror gets `started` here and not errno.
  if (started != 0) {
    if (out) ::close(pipeFds[0]);
    error = "cannot start " + args[0] + ": " + std::strerror(started);
    return -1;
  }
  if (out) {
    char buffer[4096];
    ssize_t n;
    // Drained before waitpid: a child that fills the pipe would otherwise block while this process
    // waits for its exit. A read broken off by a signal is tried again.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) out->append(buffer, size_t(n));
    ::close(pipeFds[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      error = args[0] + ": " + std::strerror(errno);
      return -1;
    }
  if (!WIFEXITED(status)) {
    error = args[0] + " was stopped by a signal";
    return -1;
  }
  return WEXITSTATUS(status);
}

int runMergeDriver(const std::string& base, const std::string& ours, const std::string& theirs,
                   const std::string& path) {
  // PATH decides, because git hands over the three versions under temporary names that say nothing
  // of the file's place.
  if (!isProjectYaml(path)) return mergeAsText(base, ours, theirs, path);
  auto baseText = readInput(base);
  auto ourText = readInput(ours);
  auto theirText = readInput(theirs);
  for (const auto* read : {&baseText, &ourText, &theirText})
    if (!*read) {
      std::cerr << read->error() << '\n';
      return kExitFailed;
    }
  // Copied before the text is moved into the merge, to tell afterwards whether anything changed.
  const std::string before = *ourText;
  auto merged =
      model::merge::mergeYaml(std::move(*baseText), std::move(*ourText), std::move(*theirText), path);
  if (!merged) {
    // A version that is no YAML document is merged as text, as git would.
    std::cerr << path << ": " << merged.error() << "; merging as text\n";
    return mergeAsText(base, ours, theirs, path);
  }
  for (const auto& r : merged->renumbered)
    std::cerr << path << ": both sides added an event " << r.from << "; theirs (\"" << r.name
              << "\") is now event " << r.to << '\n';
  // Comes before the conflict test, so the parts that did merge reach the file even when others
  // conflict.
  if (merged->text != before)
    if (auto written = fileio::writeFileAtomic(ours, merged->text); !written) {
      std::cerr << "Cannot write " << ours << ": " << written.error() << '\n';
      return kExitFailed;
    }
  if (merged->conflicts.empty()) return kExitOk;
  const std::string reportPath = path + ".conflicts";
  if (auto written = fileio::writeFileAtomic(reportPath, model::merge::conflictReport(path, *merged));
      !written) {
    std::cerr << "Cannot write " << reportPath << ": " << written.error() << '\n';
  } else {
    std::cerr << path << ": " << merged->conflicts.size()
              << (merged->conflicts.size() == 1 ? " value conflicts" : " values conflict")
              << "; ours was kept, see " << reportPath << '\n';
  }
  // A nonzero status makes git leave the path unmerged, whether or not the report could be
  // written.
  return kExitFailed;
}

int runGitSetup(const fs::path& projectRoot, const fs::path& program) {
  std::string error, top;
  // The status is what counts; catching the answer in `top` keeps it off this command's output.
  const int found =
      runProgram({"git", "-C", projectRoot.string(), "rev-parse", "--show-toplevel"}, &top, error);
  if (found != 0) {
    std::cerr << (error.empty() ? "Not in a git repository: " + projectRoot.string() : error) << '\n';
    return kExitFailed;
  }

  const fs::path attributes = projectRoot / ".gitattributes";
  std::string text;
  if (fileio::exists(attributes)) {
    auto read = fileio::readFile(attributes);
    if (!read) {
      std::cerr << "Cannot read " << attributes.string() << ": " << read.error() << '\n';
      return kExitFailed;
    }
    text = std::move(*read);
  }
  bool present = false;
  // Compares whole lines without their "\n" or "\r\n", so a commented-out copy does not count as
  // present. A last line without a newline ends at the text's size, and the next start lies beyond
  // it.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    present = present || line == kGitAttributesLine;
    start = end + 1;
  }
  if (present) {
    std::cout << attributes.string() << " already holds: " << kGitAttributesLine << '\n';
  } else {
    // Without this, the new line would be glued to an unfinished last one.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    text += std::string(kGitAttributesLine) + "\n";
    if (auto written = fileio::writeFileAtomic(attributes, text); !written) {
      std::cerr << "Cannot write " << attributes.string() << ": " << written.error() << '\n';
      return kExitFailed;
    }
    std::cout << "Added to " << attributes.string() << ": " << kGitAttributesLine << '\n';
  }

  // git runs the driver through the shell and quotes %O %A %B %P itself.
  const std::string driver = shellQuoted(program.string()) + " merge %O %A %B %P";
  const std::pair<std::string, std::string> settings[] = {
      {"merge.tavrel.name", "Tavrel Studio: merge project YAML by structure"},
      {"merge.tavrel.driver", driver},
  };
  for (const auto& [key, value] : settings) {
    // git config replaces a single existing value, so a second run updates the program's path. If
    // this step fails, the attributes line stays, and the next run finds it and goes straight to
    // the config.
    if (runProgram({"git", "-C", projectRoot.string(), "config", key, value}, nullptr, error) != 0) {
      std::cerr << "Cannot set " << key << " in the repository's config"
                << (error.empty() ? std::string() : ": " + error) << '\n';
      return kExitFailed;
    }
    std::cout << "Set in the repository's config: " << key << " = " << value << '\n';
  }
  return kExitOk;
}

int runDiffMap(const std::string& oldPath, const std::string& newPath) {
  auto before = readPlainMap(oldPath);
  if (!before) {
    std::cerr << before.error() << '\n';
    return kExitFailed;
  }
  auto after = readPlainMap(newPath);
  if (!after) {
    std::cerr << after.error() << '\n';
    return kExitFailed;
  }
  auto diff = model::merge::diffMaps(*before, *after);
  if (!diff) {
    std::cerr << diff.error() << '\n';
    return kExitFailed;
  }
  std::cout << model::merge::mapDiffText(*diff);
  return kExitOk;
}

}  // namespace tavrel::cli
