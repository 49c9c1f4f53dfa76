#include "base/fileio.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::fileio {

std::string errorText(int errnum) { return std::strerror(errnum); }

std::string errorText(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return errorText(ec.value());
  return ec.message();
}

Result<std::string> readFile(const std::filesystem::path& path) {
  // Non-blocking, so opening a FIFO without a writer returns at once; the mode
  // is checked before a single byte is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errorText(errno));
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
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(errorText(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path dir = path.parent_path();
  std::string tmpl = (dir.empty() ? std::filesystem::path(".") : dir).string() + "/." +
                     path.filename().string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return fail(errorText(errno));

  // Keep the permissions of the file we replace; a new file gets the usual
  // 0666 less the umask (mkstemp would leave it 0600).
  mode_t mode;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  auto abandon = [&](int e) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return fail(errorText(e));
  };
  if (::fchmod(fd, mode) != 0) return abandon(errno);

  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return fail(errorText(e));
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return fail(errorText(e));
  }
  return {};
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

bool staysWithin(const fs::path& realRoot, const fs::path& path) {
  auto real = realLocation(path);
  if (!real) return false;
  auto r = realRoot.begin();
  auto p = real->begin();
  for (; r != realRoot.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == real->end() || *p != *r) return false;
  }
  return true;
}

}  // namespace tavrel::fileio
