#include "base/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <utility>

namespace tavrel::fileio {

std::string errorText(int errnum) {
  return std::strerror(errnum);
}

std::string errorText(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return errorText(ec.value());
  return ec.message();
}

namespace {

// Non-blocking, so opening a FIFO without a writer returns at once; the mode
// is checked before a single byte is read.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// Reads the file open at `fd` whole into `out` (any buffer with size, resize,
// data and clear) and closes it.
template <class Buffer>
Status readOpenInto(int fd, Buffer& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return fail(errorText(e));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(errorText(EISDIR));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(std::string(kNotRegularFile));
  }
  // O_NONBLOCK stays set: it changes nothing for a regular file, and clearing
  // it would cost two calls per file.
  // Straight into the text: one byte more than the size, so that a file that
  // grew meanwhile is noticed and read to its end.
  const size_t size = static_cast<size_t>(std::max<off_t>(st.st_size, 0));
  size_t have = 0;
  out.resize(size + 1);
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    const size_t asked = out.size() - have;
    ssize_t n = ::read(fd, out.data() + have, asked);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      out.clear();
      return fail(errorText(e));
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
    // A read that stopped short at exactly the size the file had is at its
    // end: no call more to be told so. Anything else reads on.
    if (static_cast<size_t>(n) < asked && have == size) break;
  }
  ::close(fd);
  out.resize(have);
  return {};
}

// One name in a folder, not a path.
bool isEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

template <class Buffer>
Status readInto(const std::filesystem::path& path, Buffer& out) {
  out.clear();
  const int fd = ::open(path.c_str(), kReadFlags);
  if (fd < 0) return fail(errorText(errno));
  return readOpenInto(fd, out);
}

}  // namespace

Result<OpenFolder> OpenFolder::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errorText(errno));
  return OpenFolder(fd);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenFolder::openEntry(const std::string& name) const {
  if (!isEntryName(name)) {
    errno = EINVAL;
    return -1;
  }
  // Not following a link here is what makes one call do the work of a look at
  // the entry and an open: a link fails with ELOOP and is the caller's to resolve.
  return ::openat(fd_, name.c_str(), kReadFlags | O_NOFOLLOW);
}

std::optional<Status> OpenFolder::readEntryInto(const std::string& name, std::string& out) const {
  out.clear();
  const int fd = openEntry(name);
  if (fd < 0) {
    if (errno == ELOOP) return std::nullopt;
    return fail(errorText(errno));
  }
  return readOpenInto(fd, out);
}

Status readFileInto(const std::filesystem::path& path, std::string& out) {
  return readInto(path, out);
}

Status readFileInto(const std::filesystem::path& path, PageBuffer& out) {
  return readInto(path, out);
}

Result<std::string> readFile(const std::filesystem::path& path) {
  std::string out;
  if (auto s = readFileInto(path, out); !s) return fail(s.error());
  return out;
}

namespace {

constexpr std::string_view kTemporaryMarker = ".tavrel-tmp-";
constexpr size_t kRandomLength = 6;
// Linux allows 255 bytes per name; the dot and the marker with its suffix take 19.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxTemporaryStem = kMaxNameBytes - 1 - kTemporaryMarker.size() - kRandomLength;

bool isAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ".NAME.tavrel-tmp-XXXXXX"; a long NAME is cut (at a character boundary) so the
// whole name stays within the limit.
std::string temporaryName(std::string_view name) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random([] {
    unsigned entropy[2] = {static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
                           0};
    try {
      std::random_device device;
      entropy[0] ^= device();
      entropy[1] = device();
    } catch (...) {
      // No entropy source: the clock, the process and the thread still differ.
    }
    std::seed_seq seed{entropy[0], entropy[1], static_cast<unsigned>(::getpid()),
                       static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id()))};
    return std::mt19937_64(seed);
  }());
  if (name.size() > kMaxTemporaryStem) {
    size_t cut = kMaxTemporaryStem;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  std::string out;
  out.reserve(1 + name.size() + kTemporaryMarker.size() + kRandomLength);
  out += '.';
  out += name;
  out += kTemporaryMarker;
  for (size_t i = 0; i < kRandomLength; ++i) out += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return out;
}

}  // namespace

std::string temporaryNameFor(std::string_view name) {
  return temporaryName(name);
}

bool isTemporaryName(std::string_view name) {
  const size_t tail = kTemporaryMarker.size() + kRandomLength;
  if (name.size() < 2 + tail || name[0] != '.') return false;
  if (name.substr(name.size() - tail, kTemporaryMarker.size()) != kTemporaryMarker) return false;
  for (char c : name.substr(name.size() - kRandomLength))
    if (!isAlnum(c)) return false;
  return true;
}

namespace {

// A large file flushed later with the rest of its run starts on its way to
// the disk now, while the run converts the next files: the run's one flush
// then waits for less. Only a hint: the flush still decides. Small files are
// left to the flush, which sends them in one go (one by one, they cost more
// processor time than their writing saves).
constexpr uint64_t kWriteBackFrom = 256 * 1024;

void startWriteBack(int fd, uint64_t size) {
#ifdef __linux__
  if (size >= kWriteBackFrom) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)size;
#endif
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path target, std::filesystem::path temporary)
    : target_(std::move(target)), temporary_(std::move(temporary)) {}

StagedFile StagedFile::unchanged(const std::filesystem::path& target) {
  return StagedFile(target, {});
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      flushPending_(other.flushPending_),
      device_(other.device_) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, {});
    flushPending_ = other.flushPending_;
    device_ = other.device_;
  }
  return *this;
}

StagedFile::~StagedFile() {
  discard();
}

void StagedFile::discard() {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

Result<StagedFile> StagedFile::create(const std::filesystem::path& target, std::string_view bytes,
                                      Flush flush) {
  auto opened = openTemporary(target);
  if (!opened) return fail(opened.error());
  auto& [staged, fd] = *opened;
  auto abandon = [fd = fd](int e) {
    ::close(fd);
    return fail(errorText(e));
  };
  if (auto s = writeAll(fd, bytes); !s) return abandon(errno);
  if (flush == Flush::Now && ::fsync(fd) != 0) return abandon(errno);
  if (flush == Flush::Later) startWriteBack(fd, bytes.size());
  if (::close(fd) != 0) return fail(errorText(errno));
  staged.flushPending_ = flush == Flush::Later;
  return std::move(staged);
}

Status StagedFile::writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errorText(errno));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return {};
}

Result<std::pair<StagedFile, int>> StagedFile::openTemporary(const std::filesystem::path& target,
                                                             const struct stat* known, bool knownMissing) {
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return fail(errorText(EISDIR));
  // Refused here, while nothing is written: a rename would fail on it later,
  // after other files of the same run had been replaced.
  struct stat existing {};
  bool replacing = false;
  if (known) {
    existing = *known;
    replacing = true;
  } else if (!knownMissing) {
    replacing = ::stat(target.c_str(), &existing) == 0;
  }
  if (replacing && S_ISDIR(existing.st_mode)) return fail(errorText(EISDIR));

  // O_EXCL under a random name: never another file's, never through a link.
  // The kernel applies the umask to 0666, as for any new file.
  const std::filesystem::path dir = target.parent_path();
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 64; ++attempt) {
    temporary = dir / temporaryName(name);
    fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return fail(errorText(errno));
  StagedFile staged(target, temporary);  // removes the file on every failure below
  auto abandon = [fd](int e) {
    ::close(fd);
    return fail(errorText(e));
  };

  struct stat created {};
  if (::fstat(fd, &created) != 0) return abandon(errno);
  staged.device_ = created.st_dev;
  if (replacing) {
    const mode_t keep = existing.st_mode & 07777;
    if ((created.st_mode & 07777) != keep && ::fchmod(fd, keep) != 0) return abandon(errno);
  }
  return std::pair<StagedFile, int>(std::move(staged), fd);
}

// --- StagedWriter -------------------------------------------------------------

Result<StagedWriter> StagedWriter::open(const std::filesystem::path& target, Flush flush) {
  StagedWriter w;
  w.target_ = target;
  w.flush_ = flush;
  w.existing_ = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  w.targetMissing_ = w.existing_ < 0 && errno == ENOENT;
  if (w.existing_ >= 0) {
    struct stat& st = w.existingStat_;
    if (::fstat(w.existing_, &st) != 0 || !S_ISREG(st.st_mode)) {
      // Not a file to compare with: the content is written (a folder is refused then).
      ::close(w.existing_);
      w.existing_ = -1;
    }
    // A regular file reads the same with O_NONBLOCK set.
  }
  if (w.existing_ < 0) {
    if (auto s = w.startWriting(); !s) return fail(s.error());
  }
  return w;
}

StagedWriter::StagedWriter(StagedWriter&& other) noexcept
    : target_(std::move(other.target_)),
      existing_(std::exchange(other.existing_, -1)),
      existingStat_(other.existingStat_),
      targetMissing_(other.targetMissing_),
      matched_(other.matched_),
      fd_(std::exchange(other.fd_, -1)),
      written_(other.written_),
      flush_(other.flush_),
      staged_(std::move(other.staged_)) {}

StagedWriter::~StagedWriter() {
  if (existing_ >= 0) ::close(existing_);
  if (fd_ >= 0) ::close(fd_);
  // staged_ removes the temporary file it owns.
}

Status StagedWriter::write(std::string_view piece) {
  if (fd_ >= 0) {
    written_ += piece.size();
    return StagedFile::writeAll(fd_, piece);
  }
  // Still the same as the target? Compare this piece with its next bytes, a
  // stack buffer at a time: memory that stays warm from one file to the next.
  char buf[1 << 16];
  size_t same = 0;
  while (same < piece.size()) {
    const size_t want = std::min(sizeof buf, piece.size() - same);
    size_t have = 0;
    while (have < want) {
      ssize_t n = ::read(existing_, buf + have, want - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    if (have != want || std::memcmp(buf, piece.data() + same, want) != 0) break;
    same += want;
  }
  if (same == piece.size()) {
    matched_ += same;
    return {};
  }
  // The first `same` bytes of the piece matched too, but the copy starts from
  // what matched before this piece, then writes the piece whole.
  if (auto s = startWriting(); !s) return s;
  written_ += piece.size();
  return StagedFile::writeAll(fd_, piece);
}

Status StagedWriter::startWriting() {
  // The target as it was opened for comparing: a regular file looked at
  // already, or none at all. Anything else (a folder, say) is looked at again.
  auto opened = existing_ >= 0 ? StagedFile::openTemporary(target_, &existingStat_)
                               : StagedFile::openTemporary(target_, nullptr, targetMissing_);
  if (!opened) return fail(opened.error());
  staged_.emplace(std::move(opened->first));
  fd_ = opened->second;
  // The part that matched is the target's own first bytes.
  char buf[1 << 16];
  uint64_t copied = 0;
  while (copied < matched_) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, matched_ - copied));
    ssize_t n = ::pread(existing_, buf, want, static_cast<off_t>(copied));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(errorText(n < 0 ? errno : EIO));
    if (auto s = StagedFile::writeAll(fd_, std::string_view(buf, static_cast<size_t>(n))); !s) return s;
    copied += static_cast<uint64_t>(n);
    written_ += static_cast<uint64_t>(n);
  }
  if (existing_ >= 0) ::close(existing_);
  existing_ = -1;
  return {};
}

Result<StagedFile> StagedWriter::finish() {
  if (fd_ < 0) {
    // Every piece matched: the same content when the target has nothing more.
    char extra = 0;
    ssize_t n;
    do {
      n = ::read(existing_, &extra, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
      ::close(existing_);
      existing_ = -1;
      return StagedFile::unchanged(target_);
    }
    if (auto s = startWriting(); !s) return fail(s.error());
  }
  const int fd = std::exchange(fd_, -1);
  if (flush_ == Flush::Now && ::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(errorText(e));
  }
  if (flush_ == Flush::Later) startWriteBack(fd, written_);
  if (::close(fd) != 0) return fail(errorText(errno));
  StagedFile done = std::move(*staged_);
  staged_.reset();
  done.flushPending_ = flush_ == Flush::Later;
  return done;
}

Status StagedFile::commit() {
  if (temporary_.empty()) return {};  // unchanged, or already in place
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    int e = errno;
    discard();
    return fail(errorText(e));
  }
  temporary_.clear();
  return {};
}

Status FlushBeforeCommit::ensure(StagedFile& staged) {
  if (!staged.flushPending()) return {};
  if (std::find(flushed_.begin(), flushed_.end(), staged.device_) != flushed_.end()) {
    staged.flushPending_ = false;
    return {};
  }
  const int fd = ::open(staged.temporary().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errorText(errno));
  // Every file system reports the write errors of its files since the last
  // flush to syncfs, as fsync does for one file.
  const int result = ::syncfs(fd);
  const int e = errno;
  ::close(fd);
  if (result != 0) return fail(errorText(e));
  flushed_.push_back(staged.device_);
  staged.flushPending_ = false;
  return {};
}

namespace {

// holdsExactly for the file open at `fd`, which it closes.
bool openHoldsExactly(int fd, std::string_view bytes) {
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == bytes.size();
  char buf[1 << 16];
  size_t at = 0;
  // The size is known to match: once every byte has compared equal there is
  // no need to ask for the end.
  while (same && at < bytes.size()) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == bytes.size();
      break;
    }
    same = at + static_cast<size_t>(n) <= bytes.size() &&
           bytes.compare(at, static_cast<size_t>(n), buf, static_cast<size_t>(n)) == 0;
    at += static_cast<size_t>(n);
  }
  ::close(fd);
  return same;
}

}  // namespace

bool holdsExactly(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), kReadFlags);
  return fd >= 0 && openHoldsExactly(fd, bytes);
}

std::optional<bool> OpenFolder::entryHoldsExactly(const std::string& name, std::string_view bytes) const {
  const int fd = openEntry(name);
  if (fd < 0 && errno == ELOOP) return std::nullopt;
  return fd >= 0 && openHoldsExactly(fd, bytes);
}

Status syncFolder(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  int result = ::fsync(fd);
  int e = errno;
  ::close(fd);
  if (result != 0 && e == EIO) return fail(errorText(e));
  return {};
}

std::vector<Status> syncFolders(const std::vector<std::filesystem::path>& dirs) {
  std::vector<Status> results(dirs.size());
  // A flush mostly waits for the disk: each folder after the first is flushed
  // on a thread of its own, so that the waits overlap. A thread that cannot
  // be started leaves its folder to this one.
  std::vector<std::thread> threads;
  std::vector<size_t> here;
  for (size_t i = 1; i < dirs.size(); ++i) {
    try {
      threads.emplace_back([&, i] { results[i] = syncFolder(dirs[i]); });
    } catch (const std::system_error&) {
      here.push_back(i);
    }
  }
  if (!dirs.empty()) results[0] = syncFolder(dirs[0]);
  for (size_t i : here) results[i] = syncFolder(dirs[i]);
  for (auto& t : threads) t.join();
  return results;
}

Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  auto staged = StagedFile::create(path, bytes);
  if (!staged) return fail(staged.error());
  if (auto s = staged->commit(); !s) return s;
  return syncFolder(path.parent_path());
}

void removeLeftoverTemporaries(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (!isTemporaryName(path.filename().string())) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
}

bool exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

namespace fs = std::filesystem;

// Linux gives up after 40 links; so do we.
constexpr int kMaxLinks = 40;

Result<fs::path> resolve(const fs::path& path, int& linksLeft) {
  fs::path current = path.root_path();
  auto it = path.begin();
  if (path.has_root_path()) ++it;
  for (; it != path.end(); ++it) {
    const fs::path& part = *it;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      current = current.parent_path();
      continue;
    }
    fs::path candidate = current / part;
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) {
      // Nothing here yet: the rest cannot hold links, only names to be created.
      for (; it != path.end(); ++it) current /= *it;
      return current.lexically_normal();
    }
    if (!S_ISLNK(st.st_mode)) {
      current = std::move(candidate);
      continue;
    }
    if (--linksLeft < 0) return fail(errorText(ELOOP));
    std::error_code ec;
    fs::path target = fs::read_symlink(candidate, ec);
    if (ec) return fail(errorText(ec));
    auto resolved = resolve(target.is_absolute() ? target : current / target, linksLeft);
    if (!resolved) return resolved;
    current = std::move(*resolved);
  }
  return current;
}

}  // namespace

Result<fs::path> realLocation(const fs::path& path) {
  if (!path.is_absolute()) return fail(errorText(EINVAL));
  int linksLeft = kMaxLinks;
  return resolve(path, linksLeft);
}

bool isUnder(const fs::path& realRoot, const fs::path& realPath) {
  auto r = realRoot.begin();
  auto p = realPath.begin();
  for (; r != realRoot.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == realPath.end() || *p != *r) return false;
  }
  return true;
}

bool staysWithin(const fs::path& realRoot, const fs::path& path) {
  auto real = realLocation(path);
  return real && isUnder(realRoot, *real);
}

}  // namespace tavrel::fileio
