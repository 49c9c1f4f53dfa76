#pragma once
// Whole-file reads and crash-safe whole-file writes.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/page_buffer.h"
#include "base/result.h"

namespace tavrel::fileio {

// The operating system's own text for an error number or error code.
std::string errorText(int errnum);
std::string errorText(const std::error_code& ec);

// Text of the refusal to read something that is not a regular file.
inline constexpr std::string_view kNotRegularFile = "Not a regular file";

// Reads the whole file as bytes. Only regular files are read (links followed):
// a FIFO would block forever and a device may never end, so both are refused
// with kNotRegularFile; a folder gives the system's "Is a directory". The error
// is the operating system's text alone.
Result<std::string> readFile(const std::filesystem::path& path);
// readFile into `out`, reusing its storage; on failure `out` is empty.
Status readFileInto(const std::filesystem::path& path, std::string& out);
// The same into pages of their own (see PageBuffer), for a large file.
Status readFileInto(const std::filesystem::path& path, PageBuffer& out);

// A folder held open, so that the files in it are read by name without
// walking the whole path again for each (many small files, e.g. scripts).
class OpenFolder {
 public:
  // Opens the folder at `path` (links followed).
  static Result<OpenFolder> open(const std::filesystem::path& path);
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  // readFileInto for the entry `name` of the folder (one name, no '/'), which
  // is read only when it is not a symbolic link: for a link it answers
  // nullopt, reads nothing, and leaves the link to the caller.
  std::optional<Status> readEntryInto(const std::string& name, std::string& out) const;
  // holdsExactly for the entry `name`, nullopt (and nothing read) for a link.
  std::optional<bool> entryHoldsExactly(const std::string& name, std::string_view bytes) const;

 private:
  explicit OpenFolder(int fd) : fd_(fd) {}
  // The entry opened for reading, not through a link; -1 with errno set
  // (ELOOP for a link, EINVAL for a name that is not one entry).
  int openEntry(const std::string& name) const;
  int fd_ = -1;
};

// True when `path` (links followed) is a regular file; never throws.
bool isRegularFile(const std::filesystem::path& path);

// Where `path` really is: every symbolic link along its existing part is
// resolved (also a dangling one, by its text), and the part that does not exist
// yet is appended as written. `path` must be absolute. Fails on a link loop or
// an unreadable link.
Result<std::filesystem::path> realLocation(const std::filesystem::path& path);

// True when the real location of `path` is `realRoot` itself or lies below it.
// `realRoot` must already be a real location (canonical).
bool staysWithin(const std::filesystem::path& realRoot, const std::filesystem::path& path);
// The same for a path already resolved: whether `realPath` lies in `realRoot`,
// compared part by part, with no look at the disk.
bool isUnder(const std::filesystem::path& realRoot, const std::filesystem::path& realPath);

// When a staged file's content goes to disk. Now: flushed by itself before it
// can be committed. Later: the caller flushes a whole run's staged files at
// once (FlushBeforeCommit) before the first of them is committed, one flush
// of the file system instead of one per file.
enum class Flush { Now, Later };

// A temporary file written beside its target and flushed to disk, not yet in
// place. commit() renames it over the target; until then the target is
// untouched, and a StagedFile dropped without commit removes its temporary
// file. Lets a run prepare many files and replace them only when all are ready.
class StagedFile {
 public:
  friend class FlushBeforeCommit;
  // Writes `bytes` to a new file in `target`'s folder under a name of our own
  // (see isTemporaryName), created with mode 0666 less the umask, or with the
  // mode of the file it will replace. A folder standing at `target` is refused
  // before anything is written. The error is the operating system's text alone.
  static Result<StagedFile> create(const std::filesystem::path& target, std::string_view bytes,
                                   Flush flush = Flush::Now);

  // Nothing to write: `target` already holds the bytes. commit() does nothing,
  // so an unchanged file keeps its time stamp and costs no flush.
  static StagedFile unchanged(const std::filesystem::path& target);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // Renames the temporary file over the target. The folder is not flushed:
  // callers that commit many files flush each folder once (syncFolder).
  Status commit();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }
  // Written with Flush::Later and not flushed yet by FlushBeforeCommit.
  bool flushPending() const { return !temporary_.empty() && flushPending_; }

 private:
  friend class StagedWriter;
  StagedFile(std::filesystem::path target, std::filesystem::path temporary);
  // The temporary file beside `target`, open for writing, with the mode of the
  // file it will replace.
  // `known`: the target's stat when the caller already has it (nullptr: it
  // is looked at here; a target that does not exist has none).
  static Result<std::pair<StagedFile, int>> openTemporary(const std::filesystem::path& target,
                                                          const struct stat* known = nullptr,
                                                          bool knownMissing = false);
  static Status writeAll(int fd, std::string_view bytes);
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty once committed or discarded, or when unchanged
  bool flushPending_ = false;
  dev_t device_ = 0;  // of the temporary file, for FlushBeforeCommit
};

// A file's new content handed over piece by piece, never held whole: while
// the pieces are what `target` already holds, nothing is written; from the
// first difference on, a StagedFile is written (its first part copied from the
// target). finish() gives StagedFile::unchanged when the content is the same.
// Dropped before finish(), it leaves nothing behind.
class StagedWriter {
 public:
  static Result<StagedWriter> open(const std::filesystem::path& target, Flush flush = Flush::Now);
  StagedWriter(StagedWriter&& other) noexcept;
  StagedWriter& operator=(StagedWriter&&) = delete;
  StagedWriter(const StagedWriter&) = delete;
  StagedWriter& operator=(const StagedWriter&) = delete;
  ~StagedWriter();

  Status write(std::string_view piece);
  Result<StagedFile> finish();

 private:
  StagedWriter() = default;
  Status startWriting();

  std::filesystem::path target_;
  int existing_ = -1;            // the target, read while the pieces match it
  struct stat existingStat_ {};  // the target's, when existing_ was opened
  bool targetMissing_ = false;   // no file at the target when opened
  uint64_t matched_ = 0;         // bytes that matched so far
  int fd_ = -1;                  // the temporary file, once content differs
  uint64_t written_ = 0;         // bytes in the temporary file
  Flush flush_ = Flush::Now;
  std::optional<StagedFile> staged_;
};

// Flushes the staged files of a run written with Flush::Later: before the
// first commit, every file system holding one of them is flushed once
// (syncfs), which covers every staged file on it, since all were written by
// then. Use it from the committing thread only.
class FlushBeforeCommit {
 public:
  // Call before committing `staged`; a no-op for an unchanged file and for a
  // file system already flushed.
  Status ensure(StagedFile& staged);

 private:
  std::vector<dev_t> flushed_;
};

// Writes `bytes` to a temporary file beside `path` and renames it over `path`,
// so a crash or a full disk never leaves a half-written file: either the old
// content or the new one is there. The content is flushed before the rename and
// the folder after it. An existing file keeps its permissions. The error is the
// operating system's text alone.
Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// True when `path` is a regular file (links followed) whose content is exactly
// `bytes`; never throws.
bool holdsExactly(const std::filesystem::path& path, std::string_view bytes);

// Flushes a folder's entries (renames, removals) to disk. Only an I/O error is
// reported: some file systems do not flush folders at all.
Status syncFolder(const std::filesystem::path& dir);
// syncFolder for each of `dirs`, all at once: the file system writes the
// entries of every folder in one go instead of one folder after another.
// Returns each folder's result, in the order given, once every flush has
// returned (a flush that failed is not tried again: the error is told once).
std::vector<Status> syncFolders(const std::vector<std::filesystem::path>& dirs);

// True for the names our temporary files get: ".NAME.tavrel-tmp-XXXXXX", six
// letters or digits at the end.
bool isTemporaryName(std::string_view name);
// A fresh name of that form for a temporary file beside `name`.
std::string temporaryNameFor(std::string_view name);

// Removes the temporary files a killed run left in `dir` (regular files with a
// temporary name; nothing else is touched). A missing folder is not an error.
void removeLeftoverTemporaries(const std::filesystem::path& dir);

// True when the path exists (links followed), whatever its kind; never throws.
bool exists(const std::filesystem::path& path);

}  // namespace tavrel::fileio
