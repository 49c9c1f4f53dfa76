/*
 * Loads a snapshot of a project, runs the checks over it and writes each finding as a line of text
 * or JSON, with the error and warning counts last. printCheck gives the loader callbacks for
 * listing and reading files, plus the core count, which also caps the slices used for formatting.
 * Findings are formatted in parallel but joined in their original order, and nothing reaches the
 * stream until all the lines are built.
 */
#include "cli/project_check.h"

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "cli/english_texts.h"
#include "core/file_service.h"
#include "model/checks/project_checks.h"

namespace tavrel::cli {

namespace {

using Json = nlohmann::ordered_json;
namespace checks = model::checks;

// The regular files of a folder of the RTP (the user's own folder, outside the
// project: links in it are followed); none when it is missing.
Result<std::vector<std::string>> listRtpFolder(const std::filesystem::path& rtp, const std::string& folder) {
  std::vector<std::string> names;
  const std::filesystem::path dir = rtp / folder;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.empty() || name.front() == '.' || !utf8::valid(name)) continue;
    struct stat st {};
    // Flag 0 makes fstatat follow links, so a link to a regular file is kept and a broken link is
    // skipped.
    if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(name);
  }
  ::closedir(d);
  // readdir gives names in no fixed order; sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// The cores this process may run on (a CI job or `taskset` may allow fewer
// than the machine has).
unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // Reached when the affinity call fails. hardware_concurrency may return 0 for an unknown count,
  // and the clamp in printCheck needs an upper bound of at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

Json locationJson(const checks::Location& at) {
  Json out = Json::object();
  if (!at.file.empty()) out["file"] = at.file;
  // Numbers of zero or below count as not set: map 3 with event 0 gives only "map":3.
  auto put = [&](const char* name, int64_t value) {
    if (value > 0) out[name] = value;
  };
  put("map", at.map);
  put("event", at.event);
  put("page", at.page);
  put("line", at.line);
  put("commonEvent", at.commonEvent);
  put("troop", at.troop);
  put("entry", at.entry);
  if (!at.key.empty()) out["key"] = at.key;
  return out;
}

}  // namespace

Result<bool> printCheck(const std::filesystem::path& root, rpg::Engine engine, const CheckRunOptions& options,
                        std::ostream& out) {
  checks::SnapshotSource source;
  source.listYaml = [&root] { return core::listYamlFiles(root); };
  source.read = [&root](const std::string& path) { return core::readProjectFile(root, path); };
  source.list = [&root](const std::string& folder) { return core::listProjectFiles(root, folder); };
  if (options.rtp)
    source.listRtp = [rtp = *options.rtp](const std::string& folder) { return listRtpFolder(rtp, folder); };
  auto snapshot = checks::loadSnapshot(engine, source, usableCores());
  if (!snapshot) return fail("Cannot list the YAML folder: " + snapshot.error());

  checks::CheckOptions checkOptions;
  checkOptions.only = options.only;
  // Findings are still read while the release thread frees the snapshot, so they must hold no
  // pointers or views into it.
  const std::vector<checks::Finding> findings = checks::runChecks(*snapshot, checkOptions);
  // What was read is let go meanwhile, rather than when the run ends.
  std::thread release(
      [read = std::make_unique<checks::ProjectSnapshot>(std::move(*snapshot))]() mutable { read.reset(); });
  const rpg::TextLookup text = englishTexts();
  auto format = [&](size_t from, size_t to, std::string& lines) {
    for (size_t i = from; i < to; ++i) {
      const checks::Finding& f = findings[i];
      const std::string message = checks::messageText(f, text);
      if (options.json) {
        Json row = Json::object();
        row["check"] = f.check;
        row["severity"] = checks::severityName(f.severity);
        row["location"] = checks::locationText(f.location, text);
        row["at"] = locationJson(f.location);
        row["message"] = message;
        // Indent -1 keeps the object on one line; the replace handler swaps invalid UTF-8 for
        // U+FFFD, where the default would throw.
        lines += row.dump(-1, ' ', false, Json::error_handler_t::replace);
      } else {
        lines += checks::severityName(f.severity);
        lines += f.severity == checks::Severity::Error ? "    " : "  ";
        lines += checks::locationText(f.location, text);
        lines += "  ";
        lines += message;
        lines += " [" + f.check + "]";
      }
      lines += '\n';
    }
  };
  // The lines in as many slices as there are cores, joined in order.
  const size_t slices = std::clamp<size_t>(findings.size() / 2000, 1, usableCores());
  // Sized before the threads start, so references to the elements stay valid; each slice writes
  // only its own string.
  std::vector<std::string> parts(slices);
  std::vector<std::thread> formatting;
  // Neighbouring slices share a bound, so no finding is skipped or repeated: 4501 findings on 8
  // cores give 4501 / 2000 = 2 slices, 0 to 2250 on the calling thread and 2250 to 4501 on a new
  // one.
  for (size_t k = 1; k < slices; ++k)
    formatting.emplace_back(format, findings.size() * k / slices, findings.size() * (k + 1) / slices,
                            std::ref(parts[k]));
  format(0, findings.size() / slices, parts[0]);
  for (std::thread& t : formatting) t.join();
  release.join();
  std::string lines;
  for (std::string& part : parts) lines += part;
  const checks::FindingCounts counts = checks::countFindings(findings);
  if (options.json)
    lines += Json{{"errors", counts.errors}, {"warnings", counts.warnings}}.dump() + '\n';
  else
    lines += text("problems.summary", {{"errors", std::to_string(counts.errors)},
                                       {"warnings", std::to_string(counts.warnings)}}) +
             '\n';
  // Text from the project may hold bytes that are no UTF-8: a terminal gets
  // them replaced, never raw.
  out << (utf8::valid(lines) ? lines : utf8::lossy(lines));
  // Flushing first brings buffered write errors into the stream state tested next.
  out.flush();
  if (!out) return fail("Cannot write the findings");
  // Warnings alone give false.
  return counts.errors > 0;
}

}  // namespace tavrel::cli
