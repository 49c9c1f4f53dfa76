#include "core/sync_metadata.h"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

#include "base/fileio.h"
#include "base/text_util.h"
#include "base/utf8.h"
#include "core/project_bounds.h"
#include "rpg/project_layout.h"

namespace tavrel::core {
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

// A metadata value: null, or a non-negative integer that fits 64 bits. Returns
// false for anything else (negative numbers, floats, strings, containers).
bool readTime(const Json& value, std::optional<uint64_t>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (value.is_number_unsigned()) {
    out = value.get<uint64_t>();
    return true;
  }
  return false;
}

uint64_t nowSeconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

// Modification time in whole seconds, following links; none when it cannot be
// read or lies before 1970.
std::optional<uint64_t> modificationTime(int dirFd, const char* name, bool& isFile) {
  struct stat st {};
  isFile = false;
  if (::fstatat(dirFd, name, &st, 0) != 0) return std::nullopt;
  isFile = S_ISREG(st.st_mode);
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_mtim.tv_sec);
}

// Calls `visit(name, mtime)` for every regular file (links followed) of `dir`
// whose extension, ignoring case, is one of `extensions`. An unlistable folder
// counts as empty.
template <class Visit>
void scanFiles(const fs::path& dir, std::initializer_list<std::string_view> extensions, Visit visit) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    std::string_view ext = rpg::fileExtension(name);
    if (ext.empty() || !utf8::valid(ext)) continue;
    bool wanted = false;
    for (std::string_view candidate : extensions)
      wanted = wanted || text::equalsIgnoreAsciiCase(ext, candidate);
    if (!wanted) continue;
    bool isFile = false;
    std::optional<uint64_t> time = modificationTime(::dirfd(d), e->d_name, isFile);
    if (!isFile) continue;
    visit(name, time);
  }
  ::closedir(d);
}

}  // namespace

std::optional<SyncMetadata> parseSyncMetadata(std::string_view text) {
  if (!utf8::valid(text)) return std::nullopt;
  // The JSON reader keeps the last of two equal keys without a word; a record
  // that says two things about one field is not trusted.
  bool duplicate = false;
  std::set<std::string> seen;
  Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second)
      duplicate = true;
    return true;
  };
  Json doc = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (doc.is_discarded() || duplicate) return std::nullopt;

  SyncMetadata meta;
  if (doc.is_object()) {
    if (auto it = doc.find("last_packed_at"); it != doc.end() && !readTime(*it, meta.lastPackedAt))
      return std::nullopt;
    if (auto it = doc.find("last_unpacked_at"); it != doc.end() && !readTime(*it, meta.lastUnpackedAt))
      return std::nullopt;
    return meta;
  }
  if (doc.is_array() && doc.size() == 2) {
    if (!readTime(doc[0], meta.lastPackedAt) || !readTime(doc[1], meta.lastUnpackedAt)) return std::nullopt;
    return meta;
  }
  return std::nullopt;
}

std::string formatSyncMetadata(const SyncMetadata& meta) {
  auto value = [](const std::optional<uint64_t>& v) { return v ? std::to_string(*v) : std::string("null"); };
  return "{\n  \"last_packed_at\": " + value(meta.lastPackedAt) +
         ",\n  \"last_unpacked_at\": " + value(meta.lastUnpackedAt) + "\n}";
}

std::optional<SyncMetadata> readSyncMetadata(const fs::path& root) {
  const fs::path path = root / kSyncMetadataFileName;
  if (!staysInProject(root, path)) return std::nullopt;
  auto bytes = fileio::readFile(path);
  if (!bytes) return std::nullopt;
  return parseSyncMetadata(*bytes);
}

Status writeSyncMetadata(const fs::path& root, std::string_view action) {
  // The file would otherwise be created in a folder that a missing root names
  // only by accident (and a blank root is the working folder).
  if (root.empty() || !fileio::exists(root)) return fail("Directory does not exist: " + root.string());
  const uint64_t now = nowSeconds();
  SyncMetadata meta = readSyncMetadata(root).value_or(SyncMetadata{});
  if (action == "unpack") meta.lastUnpackedAt = now;
  if (action == "pack") meta.lastPackedAt = now;
  // The rename replaces a link of that name rather than writing through it.
  const fs::path path = root / kSyncMetadataFileName;
  if (auto written = fileio::writeFileAtomic(path, formatSyncMetadata(meta)); !written)
    return fail("Failed to write " + path.string() + ": " + written.error());
  return {};
}

Status dismissProjectSync(const fs::path& root) {
  return writeSyncMetadata(root, "unpack");
}

ProjectSyncStatus checkProjectSync(const fs::path& root) {
  ProjectSyncStatus status;
  if (!fileio::exists(root)) return status;

  scanFiles(root / "YAML", {"yml", "yaml"}, [&](std::string_view, std::optional<uint64_t> time) {
    status.hasYaml = true;
    if (time && (!status.newestYamlTime || *time > *status.newestYamlTime)) status.newestYamlTime = time;
  });
  scanFiles(root / "Data", {"rvdata2", "rvdata", "rxdata"},
            [&](std::string_view name, std::optional<uint64_t> time) {
              status.hasData = true;
              if (time && (!status.newestDataTime || *time > *status.newestDataTime)) {
                status.newestDataTime = time;
                status.newestDataFile = utf8::valid(name) ? std::optional<std::string>(name) : std::nullopt;
              }
            });

  std::optional<uint64_t> baseline;
  if (auto meta = readSyncMetadata(root)) {
    if (meta->lastPackedAt && meta->lastUnpackedAt)
      baseline = std::max(*meta->lastPackedAt, *meta->lastUnpackedAt);
    else
      baseline = meta->lastPackedAt ? meta->lastPackedAt : meta->lastUnpackedAt;
  }
  if (!baseline) baseline = status.newestYamlTime;

  status.rvdataNewer = status.hasYaml && status.hasData && status.newestDataTime && baseline &&
                       *status.newestDataTime > *baseline &&
                       *status.newestDataTime - *baseline > kSyncMarginSeconds;
  status.engineType = rpg::detectEngineType(root);
  return status;
}

}  // namespace tavrel::core
