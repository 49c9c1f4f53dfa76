#pragma once
// Files reached beneath a folder held open. Every step of a path is opened
// relative to the folder before it, never by name from the top, and every
// symbolic link on the way is read and followed by us: a link is followed only
// while it stays beneath the root. So the check and the use are one step, and a
// link swapped in while a read or a write is under way cannot lead it outside.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::fileio {

// Why a path could not be used, beside the operating system's own errors.
enum class BeneathFailure : uint8_t {
  None,
  Outside,     // the path, or a link on it, leads out of the root
  Missing,     // a part of it does not exist
  NotRegular,  // the entry is a FIFO, a socket or a device
  TooLarge,    // the file is larger than the limit asked for
  System,      // any other error: `errnum` holds it
};

struct BeneathError {
  BeneathFailure failure = BeneathFailure::None;
  int errnum = 0;
  uint64_t size = 0;  // for TooLarge: the file's size
  // For a write: the failure came while writing the file itself, not while
  // finding or making its folder.
  bool atFile = false;
};

class BeneathRoot {
 public:
  // Holds the folder `realRoot` open. It must be a real location (canonical):
  // absolute links inside the tree are compared with it.
  static Result<BeneathRoot> open(const std::filesystem::path& realRoot);
  BeneathRoot(BeneathRoot&& other) noexcept;
  BeneathRoot& operator=(BeneathRoot&& other) noexcept;
  BeneathRoot(const BeneathRoot&) = delete;
  BeneathRoot& operator=(const BeneathRoot&) = delete;
  ~BeneathRoot();

  // The whole regular file at `relative` (parts separated by '/'), when it is at
  // most `limit` bytes long. A FIFO or device is refused without blocking.
  bool read(std::string_view relative, uint64_t limit, std::string& out, BeneathError& error) const;

  // Replaces the file at `relative` with `bytes` through a temporary file in the
  // same folder, created missing folders first. A final link that stays beneath
  // the root is written through (the link stays a link); the old file keeps its
  // permissions. A failure leaves the old content as it was.
  bool write(std::string_view relative, std::string_view bytes, BeneathError& error) const;

  // Removes the regular file or the link at `relative` (a link goes itself,
  // never what it leads to); a missing one is no failure. Anything else (a
  // folder, a FIFO, a device) is refused as NotRegular.
  bool remove(std::string_view relative, BeneathError& error) const;

  const std::filesystem::path& realRoot() const { return realRoot_; }

 private:
  BeneathRoot(int fd, std::filesystem::path realRoot) : fd_(fd), realRoot_(std::move(realRoot)) {}
  int fd_ = -1;
  std::filesystem::path realRoot_;
};

}  // namespace tavrel::fileio
