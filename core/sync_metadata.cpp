#include "core/sync_metadata.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <map>
#include <set>
#include <span>
#include <vector>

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
void scanFiles(const fs::path& dir, std::span<const std::string_view> extensions, Visit visit) {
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

// FNV-1a of the bytes, as hex: enough to tell whether a file still holds what it held.
std::string digestOf(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static const char* kHex = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<size_t>(i)] = kHex[h & 15];
  return out;
}

constexpr std::array<std::string_view, 3> kDataExtensions = {"rvdata2", "rvdata", "rxdata"};
constexpr std::array<std::string_view, 2> kYamlExtensions = {"yml", "yaml"};

// The digest of Data/`name`, none when it cannot be read or leads out of the project.
std::optional<std::string> dataDigest(const fs::path& root, std::string_view name) {
  const fs::path path = root / "Data" / std::string(name);
  if (!staysInProject(root, path)) return std::nullopt;
  auto bytes = fileio::readFile(path);
  if (!bytes) return std::nullopt;
  return digestOf(*bytes);
}

// The recorded digests; empty when the record is missing or unreadable.
std::map<std::string, std::string> readDataDigests(const fs::path& root) {
  std::map<std::string, std::string> out;
  const fs::path path = root / kDataDigestsFileName;
  if (!staysInProject(root, path)) return out;
  auto bytes = fileio::readFile(path);
  if (!bytes || !utf8::valid(*bytes)) return out;
  Json doc = Json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return out;
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.value().is_string()) out[it.key()] = it.value().get<std::string>();
  return out;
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

namespace {

Status stamp(const fs::path& root, std::string_view action, bool flushFolder) {
  // The file would otherwise be created in a folder that a missing root names
  // only by accident (and a blank root is the working folder).
  if (root.empty() || !fileio::exists(root)) return fail("Directory does not exist: " + root.string());
  const uint64_t now = nowSeconds();
  SyncMetadata meta = readSyncMetadata(root).value_or(SyncMetadata{});
  if (action == "unpack") meta.lastUnpackedAt = now;
  if (action == "pack") meta.lastPackedAt = now;
  // Without digests the check falls back on times alone: a failure here loses
  // nothing. Written first, so that the stamp's flush of the folder covers both.
  (void)recordDataDigests(root);
  // The rename replaces a link of that name rather than writing through it.
  const fs::path path = root / kSyncMetadataFileName;
  auto staged = fileio::StagedFile::create(path, formatSyncMetadata(meta));
  if (!staged) return fail("Failed to write " + path.string() + ": " + staged.error());
  if (auto s = staged->commit(); !s) return fail("Failed to write " + path.string() + ": " + s.error());
  if (!flushFolder) return {};
  if (auto s = fileio::syncFolder(root); !s)
    return fail("Failed to write " + path.string() + ": " + s.error());
  return {};
}

}  // namespace

Status writeSyncMetadata(const fs::path& root, std::string_view action) {
  return stamp(root, action, true);
}

Status stampSyncMetadata(const fs::path& root, std::string_view action) {
  return stamp(root, action, false);
}

Status recordDataDigests(const fs::path& root) {
  Json doc = Json::object();
  // The project's bounds are found once: a plain entry of a Data folder inside
  // the project is inside too, so only links are followed to see where they
  // lead. Each plain file is read through the open folder, by one name.
  const fs::path dataDir = root / "Data";
  auto bounds = ProjectBounds::of(root);
  std::optional<fileio::OpenFolder> folder;
  if (bounds)
    if (auto realData = bounds->realInside(dataDir))
      if (auto opened = fileio::OpenFolder::open(*realData)) folder.emplace(std::move(*opened));
  std::string bytes;  // kept from file to file
  scanFiles(dataDir, kDataExtensions, [&](std::string_view name, std::optional<uint64_t>) {
    if (!bounds || !utf8::valid(name)) return;
    const std::string entry(name);
    std::optional<Status> read;
    if (folder) read = folder->readEntryInto(entry, bytes);
    if (!read) {
      const fs::path path = dataDir / entry;
      if (!bounds->contains(path)) return;
      read = fileio::readFileInto(path, bytes);
    }
    if (*read) doc[entry] = digestOf(bytes);
  });
  // Not flushed by itself: the stamp written after it flushes the folder, and
  // a record a crash left stale or cut short only means the check goes by the
  // files' times, as without one.
  const fs::path path = root / kDataDigestsFileName;
  auto staged = fileio::StagedFile::create(path, doc.dump(2), fileio::Flush::Later);
  if (!staged) return fail("Failed to write " + path.string() + ": " + staged.error());
  if (auto s = staged->commit(); !s) return fail("Failed to write " + path.string() + ": " + s.error());
  return {};
}

Status dismissProjectSync(const fs::path& root) {
  return writeSyncMetadata(root, "unpack");
}

ProjectSyncStatus checkProjectSync(const fs::path& root) {
  ProjectSyncStatus status;
  if (!fileio::exists(root)) return status;

  scanFiles(root / "YAML", kYamlExtensions, [&](std::string_view, std::optional<uint64_t> time) {
    status.hasYaml = true;
    if (time && (!status.newestYamlTime || *time > *status.newestYamlTime)) status.newestYamlTime = time;
  });
  struct DataFile {
    std::string name;
    uint64_t time;
  };
  std::vector<DataFile> dated;
  scanFiles(root / "Data", kDataExtensions, [&](std::string_view name, std::optional<uint64_t> time) {
    status.hasData = true;
    if (time) dated.push_back({std::string(name), *time});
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
  if (!status.hasYaml || !status.hasData || !baseline) {
    status.engineType = rpg::detectEngineType(root);
    return status;
  }

  // Newer by its time is a change only when the bytes differ from the ones
  // recorded (a file without a record is taken as changed).
  const auto digests = readDataDigests(root);
  std::optional<DataFile> newestChanged;
  for (const DataFile& f : dated) {
    if (f.time <= *baseline || f.time - *baseline <= kSyncMarginSeconds) continue;
    if (auto recorded = digests.find(f.name); recorded != digests.end() && utf8::valid(f.name)) {
      if (auto now = dataDigest(root, f.name); now && *now == recorded->second) continue;
    }
    if (!newestChanged || f.time > newestChanged->time) newestChanged = f;
  }
  if (newestChanged) {
    status.rvdataNewer = true;
    status.newestDataTime = newestChanged->time;
    status.newestDataFile =
        utf8::valid(newestChanged->name) ? std::optional<std::string>(newestChanged->name) : std::nullopt;
  }
  status.engineType = rpg::detectEngineType(root);
  return status;
}

}  // namespace tavrel::core
