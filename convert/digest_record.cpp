/*
 * Hashes bytes into 128-bit digests and keeps a map of file names to digest pairs in a small text
 * file under the project root. Input gathers in 32-byte blocks that stir four running lanes, and
 * finishing folds the lanes and the total length into two 64-bit halves. Writing formats the whole
 * map and replaces the file; reading checks the file's kind and size, then parses strictly.
 * Formatter and parser share one fixed-width line layout, so they must change together.
 */
#include "convert/digest_record.h"

#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <system_error>

#include "base/fileio.h"

namespace tavrel::convert {
namespace fs = std::filesystem;

namespace {

// All four are odd, so multiplying by one of them modulo 2^64 loses no information. Changing any
// of them changes the digests, and records already on disk then stop matching.
constexpr uint64_t kA1 = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kA2 = 0xbf58476d1ce4e5b9ull;
constexpr uint64_t kB1 = 0x94d049bb133111ebull;
constexpr uint64_t kB2 = 0xff51afd7ed558ccdull;
// A record holds a line per data file; anything far larger is not ours.
constexpr uintmax_t kLargestRecord = uintmax_t{8} << 20;

// Shifts carry high bits down, since multiplication only spreads them upward. Each step can be
// undone, so different inputs never give the same output.
uint64_t finalMix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// memcpy lets `p` have any alignment, and the swap makes big-endian machines compute the same
// digest.
uint64_t readLe64(const unsigned char* p) {
  uint64_t w = 0;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// Always sixteen digits, leading zeros kept: 0x1f becomes fourteen zeros and "1f". The parser
// relies on that width.
void appendHex(std::string& out, uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kDigits[(v >> shift) & 0xF]);
}

// Capital letters are refused, as appendHex never writes them.
std::optional<uint64_t> readHex64(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return v;
}

std::optional<Digest> readDigest(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  auto a = readHex64(text.substr(0, 16));
  auto b = readHex64(text.substr(16));
  if (!a || !b) return std::nullopt;
  return Digest{*a, *b};
}

// Tabs and line breaks would split a record line in the wrong place; a slash would make the name a
// path.
bool plainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0' || c == '\t' || c == '\n' || c == '\r') return false;
  return true;
}

}  // namespace

// Reads exactly 32 bytes, so a shorter tail must be padded first.
void DigestStream::block(const unsigned char* p) {
  for (int i = 0; i < 4; ++i) lane_[i] = std::rotl(lane_[i] ^ (readLe64(p + 8 * i) * kA1), 31) * kA2;
}

void DigestStream::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  length_ += n;
  // Fills the kept tail before touching whole blocks. With 8 bytes kept and 30 added, 24 complete
  // a block and 6 are kept.
  if (pendingCount_ > 0) {
    const size_t take = std::min(n, sizeof pending_ - pendingCount_);
    std::memcpy(pending_ + pendingCount_, p, take);
    pendingCount_ += take;
    p += take;
    n -= take;
    if (pendingCount_ < sizeof pending_) return;
    block(pending_);
    pendingCount_ = 0;
  }
  for (; n >= 32; p += 32, n -= 32) block(p);
  std::memcpy(pending_, p, n);
  pendingCount_ = n;
}

Digest DigestStream::finish() const {
  // Works on a copy, so the stream can take more bytes afterwards.
  DigestStream last = *this;
  // The tail padded with zeros, then the length: texts differing only in
  // trailing zero bytes differ in length.
  if (last.pendingCount_ > 0) {
    unsigned char tail[32] = {};
    std::memcpy(tail, last.pending_, last.pendingCount_);
    last.block(tail);
  }
  uint64_t a = last.length_ * kB1;
  uint64_t b = ~last.length_ * kB2;
  for (int i = 0; i < 4; ++i) {
    // Each round feeds on the one before, so the order of the lanes counts.
    a = finalMix(a ^ last.lane_[i]) + std::rotl(last.lane_[i], 17);
    b = finalMix(b + last.lane_[i] * kB1) ^ std::rotl(last.lane_[i], 41);
  }
  return Digest{finalMix(a), finalMix(b ^ a)};
}

Digest digestOf(std::string_view bytes) {
  DigestStream stream;
  stream.add(bytes);
  return stream.finish();
}

std::string formatDigestRecord(const DigestRecord& record) {
  std::string out;
  for (const auto& [name, entry] : record) {
    out += name;
    out.push_back('\t');
    appendHex(out, entry.data.a);
    appendHex(out, entry.data.b);
    out.push_back('\t');
    appendHex(out, entry.source.a);
    appendHex(out, entry.source.b);
    out.push_back('\n');
  }
  return out;
}

std::optional<DigestRecord> parseDigestRecord(std::string_view text) {
  DigestRecord record;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // a cut-off last line
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // For "Map001.rvdata2" the first tab is at 14, the second must be at 47, and the line must be
    // 80 long.
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || line.size() != tab + 1 + 32 + 1 + 32 || line[tab + 33] != '\t')
      return std::nullopt;
    const std::string_view name = line.substr(0, tab);
    auto data = readDigest(line.substr(tab + 1, 32));
    auto source = readDigest(line.substr(tab + 34, 32));
    if (!plainName(name) || !data || !source) return std::nullopt;
    // emplace reports false for a repeated name, which rejects the whole text.
    if (!record.emplace(std::string(name), DigestEntry{*data, *source}).second) return std::nullopt;
  }
  return record;
}

DigestRecord readDigestRecord(const fs::path& root) {
  const fs::path path = root / kDigestRecordFileName;
  struct stat st {};
  // A link or anything but a plain file is not ours to read.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uintmax_t>(st.st_size) > kLargestRecord)
    return {};
  auto text = fileio::readFile(path);
  if (!text) return {};
  return parseDigestRecord(*text).value_or(DigestRecord{});
}

Status writeDigestRecord(const fs::path& root, const DigestRecord& record) {
  const fs::path path = root / kDigestRecordFileName;
  if (record.empty()) {
    std::error_code ec;
    // A record that is already absent is no error here.
    fs::remove(path, ec);
    if (ec) return fail("Failed to remove " + path.string() + ": " + fileio::errorText(ec));
    return {};
  }
  // Put in place by a rename, but not flushed: each entry is checked against
  // the files it names before it spares any work, so a record a crash left
  // stale, empty or cut short is harmless, and a run saves a flush.
  auto staged = fileio::StagedFile::create(path, formatDigestRecord(record), fileio::Flush::Later);
  if (!staged) return fail("Failed to write " + path.string() + ": " + staged.error());
  if (auto s = staged->commit(); !s) return fail("Failed to write " + path.string() + ": " + s.error());
  return {};
}

}  // namespace tavrel::convert
