#include "base/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "base/fileio.h"

namespace tavrel::fileio {
namespace fs = std::filesystem;

namespace {

// As the kernel bounds a path's links.
constexpr int kMaxLinks = 40;
// A link swapped in between looking at an entry and opening it sends the
// resolution round again; a tree changing under us that often is refused.
constexpr int kMaxRetries = 8;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

void splitInto(std::string_view text, std::deque<std::string>& parts, bool atFront) {
  std::vector<std::string> found;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") found.emplace_back(part);
    start = end + 1;
  }
  if (atFront) {
    parts.insert(parts.begin(), found.begin(), found.end());
  } else {
    parts.insert(parts.end(), found.begin(), found.end());
  }
}

std::optional<std::string> readLinkAt(int dir, const std::string& name) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    if (target.size() >= 65536) return std::nullopt;
    target.resize(target.size() * 2);
  }
}

// The folder that holds a path's last entry, and that entry's name.
struct Place {
  Fd dir;
  std::string name;
};

BeneathError systemError(int e) {
  if (e == ENOENT) return {BeneathFailure::Missing, e, 0};
  return {BeneathFailure::System, e, 0};
}

class Walk {
 public:
  Walk(int rootFd, const fs::path& realRoot) : rootFd_(rootFd), realRoot_(realRoot) {}

  // Resolves `relative` to the folder of its last entry. With `followLast` a
  // final link is followed too (a write goes through it to its target); with
  // `createFolders` missing folders are made on the way.
  bool locate(std::string_view relative, bool followLast, bool createFolders, Place& place,
              BeneathError& error) {
    std::deque<std::string> todo;
    splitInto(relative, todo, false);
    if (todo.empty()) {
      error = systemError(EISDIR);
      return false;
    }
    std::vector<Fd> stack;
    int links = 0;
    auto top = [&] { return stack.empty() ? rootFd_ : stack.back().get(); };
    auto follow = [&](const std::string& target) {
      if (++links > kMaxLinks) {
        error = systemError(ELOOP);
        return false;
      }
      if (target.empty()) {
        error = systemError(ENOENT);
        return false;
      }
      if (target.front() != '/') {
        splitInto(target, todo, true);
        return true;
      }
      // An absolute link: it stays beneath when it names the root, or a place
      // whose real location is inside it; the rest is walked from the root.
      fs::path absolute(target);
      fs::path rest;
      if (auto inside = relativeToRoot(absolute)) {
        rest = *inside;
      } else if (auto real = realLocation(absolute); real && isUnder(realRoot_, *real)) {
        rest = real->lexically_relative(realRoot_);
      } else {
        error = {BeneathFailure::Outside, 0, 0};
        return false;
      }
      stack.clear();
      splitInto(rest.string(), todo, true);
      return true;
    };
    int createdRounds = 0;
    while (!todo.empty()) {
      std::string name = std::move(todo.front());
      todo.pop_front();
      if (name == "..") {
        if (stack.empty()) {
          error = {BeneathFailure::Outside, 0, 0};
          return false;
        }
        stack.pop_back();
        continue;
      }
      if (todo.empty()) {
        if (followLast) {
          if (auto target = readLinkAt(top(), name)) {
            if (!follow(*target)) return false;
            continue;
          }
        }
        place.dir = Fd(::fcntl(top(), F_DUPFD_CLOEXEC, 0));
        if (place.dir.get() < 0) {
          error = systemError(errno);
          return false;
        }
        place.name = std::move(name);
        return true;
      }
      Fd next(::openat(top(), name.c_str(), kDirFlags));
      if (next.get() >= 0) {
        stack.push_back(std::move(next));
        continue;
      }
      int e = errno;
      if (e == ELOOP || e == ENOTDIR) {
        // O_NOFOLLOW refuses a link: read it and follow it ourselves.
        if (auto target = readLinkAt(top(), name)) {
          if (!follow(*target)) return false;
          continue;
        }
        error = systemError(ENOTDIR);
        return false;
      }
      if (e == ENOENT && createFolders && createdRounds++ < 4096) {
        if (::mkdirat(top(), name.c_str(), 0777) != 0 && errno != EEXIST) {
          error = systemError(errno);
          return false;
        }
        todo.push_front(std::move(name));
        continue;
      }
      error = systemError(e);
      return false;
    }
    error = systemError(EISDIR);
    return false;
  }

 private:
  // `absolute` as a path below the root, when it is written as one (no "..").
  std::optional<fs::path> relativeToRoot(const fs::path& absolute) const {
    auto a = absolute.begin();
    for (auto r = realRoot_.begin(); r != realRoot_.end(); ++r, ++a) {
      if (r->empty()) continue;
      if (a == absolute.end() || *a != *r) return std::nullopt;
    }
    fs::path rest;
    for (; a != absolute.end(); ++a) {
      if (*a == "..") return std::nullopt;
      rest /= *a;
    }
    return rest;
  }

  int rootFd_;
  const fs::path& realRoot_;
};

bool writeAllTo(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Result<BeneathRoot> BeneathRoot::open(const fs::path& realRoot) {
  int fd = ::open(realRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errorText(errno));
  return BeneathRoot(fd, realRoot);
}

BeneathRoot::BeneathRoot(BeneathRoot&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), realRoot_(std::move(other.realRoot_)) {}

BeneathRoot& BeneathRoot::operator=(BeneathRoot&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    realRoot_ = std::move(other.realRoot_);
  }
  return *this;
}

BeneathRoot::~BeneathRoot() {
  if (fd_ >= 0) ::close(fd_);
}

bool BeneathRoot::read(std::string_view relative, uint64_t limit, std::string& out,
                       BeneathError& error) const {
  out.clear();
  for (int round = 0; round < kMaxRetries; ++round) {
    Place place;
    if (!Walk(fd_, realRoot_).locate(relative, true, false, place, error)) return false;
    // Non-blocking, so a FIFO without a writer answers at once; no link: one
    // swapped in since the look above sends us round again.
    Fd file(::openat(place.dir.get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
      if (errno == ELOOP) continue;
      error = systemError(errno);
      return false;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
      error = systemError(errno);
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      error = systemError(EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      error = {BeneathFailure::NotRegular, 0, 0};
      return false;
    }
    const uint64_t size = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
    if (size > limit) {
      error = {BeneathFailure::TooLarge, 0, size};
      return false;
    }
    // One byte more than the size, so a file that grew meanwhile is noticed;
    // it is still read only up to the limit.
    out.resize(static_cast<size_t>(size) + 1);
    size_t have = 0;
    for (;;) {
      if (have == out.size()) {
        if (out.size() > limit) {
          out.clear();
          error = {BeneathFailure::TooLarge, 0, have};
          return false;
        }
        out.resize(std::min<uint64_t>(static_cast<uint64_t>(out.size()) * 2, limit + 1));
      }
      ssize_t n = ::read(file.get(), out.data() + have, out.size() - have);
      if (n < 0) {
        if (errno == EINTR) continue;
        int e = errno;
        out.clear();
        error = systemError(e);
        return false;
      }
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    if (have > limit) {
      out.clear();
      error = {BeneathFailure::TooLarge, 0, have};
      return false;
    }
    out.resize(have);
    return true;
  }
  error = systemError(ELOOP);
  return false;
}

bool BeneathRoot::write(std::string_view relative, std::string_view bytes, BeneathError& error) const {
  Place place;
  if (!Walk(fd_, realRoot_).locate(relative, true, true, place, error)) return false;
  const int dir = place.dir.get();
  struct Mark {
    BeneathError& e;
    ~Mark() { e.atFile = e.failure != BeneathFailure::None; }
  } mark{error};
  struct stat existing {};
  const bool replacing = ::fstatat(dir, place.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (replacing && S_ISDIR(existing.st_mode)) {
    error = systemError(EISDIR);
    return false;
  }
  // O_EXCL under a random name: never another file's, never through a link.
  std::string temporary;
  Fd file;
  for (int attempt = 0; attempt < 64; ++attempt) {
    temporary = temporaryNameFor(place.name);
    file = Fd(::openat(dir, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
    if (file.get() >= 0 || errno != EEXIST) break;
  }
  if (file.get() < 0) {
    error = systemError(errno);
    return false;
  }
  auto abandon = [&](int e) {
    file.reset();
    ::unlinkat(dir, temporary.c_str(), 0);
    error = systemError(e);
    return false;
  };
  if (replacing && S_ISREG(existing.st_mode)) {
    struct stat created {};
    if (::fstat(file.get(), &created) != 0) return abandon(errno);
    const mode_t keep = existing.st_mode & 07777;
    if ((created.st_mode & 07777) != keep && ::fchmod(file.get(), keep) != 0) return abandon(errno);
  }
  if (!writeAllTo(file.get(), bytes)) return abandon(errno);
  if (::fsync(file.get()) != 0) return abandon(errno);
  if (::close(file.release()) != 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    error = systemError(errno);
    return false;
  }
  // rename never follows a link at the target name: one swapped in since the
  // look above is replaced, inside the folder we hold.
  if (::renameat(dir, temporary.c_str(), dir, place.name.c_str()) != 0) {
    int e = errno;
    ::unlinkat(dir, temporary.c_str(), 0);
    error = systemError(e);
    return false;
  }
  if (::fsync(dir) != 0 && errno == EIO) {
    error = systemError(EIO);
    return false;
  }
  return true;
}

bool BeneathRoot::remove(std::string_view relative, BeneathError& error) const {
  Place place;
  if (!Walk(fd_, realRoot_).locate(relative, false, false, place, error)) {
    // A folder on the way that is not there holds nothing to remove.
    if (error.failure == BeneathFailure::Missing) {
      error = {};
      return true;
    }
    return false;
  }
  struct stat st {};
  if (::fstatat(place.dir.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    error = systemError(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    error = {BeneathFailure::NotRegular, 0, 0};
    return false;
  }
  // unlinkat never follows the name: a link swapped in meanwhile goes itself,
  // inside the folder we hold; a folder swapped in is refused by the call.
  if (::unlinkat(place.dir.get(), place.name.c_str(), 0) != 0 && errno != ENOENT) {
    error = systemError(errno);
    return false;
  }
  if (::fsync(place.dir.get()) != 0 && errno == EIO) {
    error = systemError(EIO);
    return false;
  }
  return true;
}

}  // namespace tavrel::fileio
