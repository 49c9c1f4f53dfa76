#pragma once
// The per-project record of the last pack and unpack (`.tavrel-sync.json`) and
// the check that tells whether the binary data changed behind our back.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/records.h"

namespace tavrel::core {

inline constexpr std::string_view kSyncMetadataFileName = ".tavrel-sync.json";
// What each data file held at the last pack, unpack or dismiss: file name →
// digest of its bytes. A file that is newer by its time but holds the same
// bytes (touched, or dated in the future) has not changed.
inline constexpr std::string_view kDataDigestsFileName = ".tavrel-sync-digests.json";

struct SyncMetadata {
  std::optional<uint64_t> lastPackedAt;    // seconds since the Unix epoch
  std::optional<uint64_t> lastUnpackedAt;  // last unpack or dismiss
  bool operator==(const SyncMetadata&) const = default;
};

// Reads a metadata text: an object in any layout (missing keys are null, other
// keys ignored) or an array of exactly two values. Duplicate keys, values that
// are not null or non-negative integers, or trailing text make it unreadable.
std::optional<SyncMetadata> parseSyncMetadata(std::string_view text);
// The written form: four lines, both keys, no line break after the last.
std::string formatSyncMetadata(const SyncMetadata& metadata);

// root/.tavrel-sync.json, or none when it is missing, unreadable, or a link
// that leads out of the project.
std::optional<SyncMetadata> readSyncMetadata(const std::filesystem::path& root);
// Stamps the current time into the field of `action` ("pack" or "unpack") and
// rewrites the file atomically. The conversion command calls it after every
// successful pack or unpack. Fails with "Directory does not exist: {root}" or
// "Failed to write {path}: {reason}": a stamp that was not written would make
// the external-change check compare against the wrong time.
Status writeSyncMetadata(const std::filesystem::path& root, std::string_view action);
// The same, for a caller that flushes the project's folder itself: the stamp's
// own bytes go to disk before it is put in place, but not the folder's entry.
Status stampSyncMetadata(const std::filesystem::path& root, std::string_view action);
// Records the digest of every data file (part of writeSyncMetadata).
Status recordDataDigests(const std::filesystem::path& root);
// `dismiss_project_sync`: recorded as if an unpack had just happened.
Status dismissProjectSync(const std::filesystem::path& root);

// The answer of `check_project_sync` for a resolved project root. Never fails.
ProjectSyncStatus checkProjectSync(const std::filesystem::path& root);

// Binary data newer than the baseline by more than this many seconds counts as
// changed outside (file times and our stamps need not agree to the second).
inline constexpr uint64_t kSyncMarginSeconds = 2;

}  // namespace tavrel::core
