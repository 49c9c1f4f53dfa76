#pragma once
// The record of what the last pack or unpack left on both sides of each data
// file: a digest of the data file's bytes and of the text it was made from or
// made into (its YAML file, or the scripts' manifest and sources). Where both
// still hold, pack leaves the data file as it is, so an untouched file keeps
// the bytes the engine wrote. The record only ever spares work: a missing or
// damaged one means every file is written again.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::convert {

inline constexpr std::string_view kDigestRecordFileName = ".tavrel-sync-digests";

// 128 bits of a fast hash: two independent 64-bit lanes over the same bytes.
// It guards against accidents, not against someone crafting a collision (who
// could as well edit the data file).
struct Digest {
  uint64_t a = 0;
  uint64_t b = 0;
  bool operator==(const Digest&) const = default;
};

// A digest of bytes handed in pieces; any split gives the same digest. Four
// lanes take a word each of every 32 bytes, so that the processor works on
// all four at once (hashing is then a small part of a conversion's time).
class DigestStream {
 public:
  void add(std::string_view bytes);
  Digest finish() const;

 private:
  void block(const unsigned char* p);
  uint64_t lane_[4] = {0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull,
                       0xa54ff53a5f1d36f1ull};
  uint64_t length_ = 0;
  unsigned char pending_[32] = {};
  size_t pendingCount_ = 0;
};

Digest digestOf(std::string_view bytes);

struct DigestEntry {
  Digest data;    // the data file's bytes
  Digest source;  // the YAML text (or the scripts' sources) on the other side
  bool operator==(const DigestEntry&) const = default;
};

// Data file name (`Map001.rvdata2`) -> its entry.
using DigestRecord = std::map<std::string, DigestEntry>;

// One line per file: its name, a tab, the data digest, a tab, the source
// digest (each 32 hexadecimal digits). Names are plain file names.
std::string formatDigestRecord(const DigestRecord& record);
// None for any text not in that form (names repeated or not plain included).
std::optional<DigestRecord> parseDigestRecord(std::string_view text);

// root/.tavrel-sync-digests; empty when missing, not a regular file, too
// large or damaged.
DigestRecord readDigestRecord(const std::filesystem::path& root);
// Rewrites it atomically; an empty record removes the file.
Status writeDigestRecord(const std::filesystem::path& root, const DigestRecord& record);

}  // namespace tavrel::convert
