/*
 * Lists, reads, writes, deletes and shows files of one project folder, keeping nothing between
 * calls. A relative path from the caller is first judged as plain text by checkRelativePath,
 * before the disk is touched. After that there are two routes: listings ask ProjectBounds whether
 * a folder or link stays inside and then walk it with listFiles, while reads, writes and deletes
 * get a BeneathRoot from openRoot and hand it the relative path. On that second route the joined
 * full path serves error messages, not file access. Failures travel back as text in a Result or
 * Status.
 */
#include "core/file_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <system_error>

#include "base/beneath.h"
#include "base/fileio.h"
#include "base/text_util.h"
#include "base/utf8.h"
#include "core/project_bounds.h"
#include "rpg/project_layout.h"

namespace tavrel::core {
namespace fs = std::filesystem;

namespace {

// Scripts at least this long are never "empty": not worth reading.
constexpr off_t kEmptyScriptLimit = 300;

// Tried from left to right, so the order is a priority: when "hero.bmp" is missing but both
// "hero.jpg" and "hero.ogg" exist, the picture answers. Each extension is listed in lower and
// upper case because file names may be case-sensitive; a mixed spelling such as "Png" is not
// tried.
constexpr std::array<std::string_view, 24> kMediaExtensions = {
    "png", "PNG", "jpg", "JPG", "jpeg", "JPEG", "webp", "WEBP", "ogg",  "OGG",  "mp3", "MP3",
    "wav", "WAV", "mid", "MID", "midi", "MIDI", "m4a",  "M4A",  "flac", "FLAC", "aac", "AAC"};

// The names (valid UTF-8 only) of the entries of `dir` that are regular files
// once links are followed and that `keep` accepts, sorted byte-wise. FIFOs,
// sockets and devices are no files to show or read; links that lead out of the
// project are not followed, so they are left out too. Entries whose kind
// cannot be read are skipped; a folder that cannot be listed fails with the
// operating system's text.
Result<std::vector<std::string>> listFiles(const fs::path& dir, const ProjectBounds& bounds,
                                           const std::function<bool(std::string_view)>& keep) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return fail(fileio::errorText(errno));
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // must be cleared before each call.
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) {
        // Saved first because closedir may overwrite errno.
        int err = errno;
        ::closedir(d);
        return fail(fileio::errorText(err));
      }
      break;
    }
    // A view into readdir's own buffer, which the next readdir or closedir may invalidate; an
    // accepted name is therefore copied into `names`.
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (!utf8::valid(name) || !keep(name)) continue;
    struct stat st {};
    // Looks at the entry itself first, so that a link is recognised and its target checked against
    // the bounds before anything follows it. The second fstatat then follows the link, and a
    // dangling one fails there and is skipped.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      if (!bounds.contains(dir / e->d_name)) continue;
      if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The backslash counts too, although POSIX treats it as an ordinary name character: "a\..\b" is
// split into three parts and refused for its "..".
bool isComponentSeparator(char c) {
  return c == '/' || c == '\\';
}

// `relative` must have passed checkRelativePath: the path operator `/` drops the left side when
// the right side is absolute, so joining "/x" would give "/x" and lose the root.
fs::path joinRelative(const fs::path& root, std::string_view relative) {
  return root / fs::path(std::string(relative));
}

// `path` with its file name's extension replaced by `ext`, or ".ext" appended
// when the name has none (a leading dot does not start an extension).
fs::path withExtension(const fs::path& path, std::string_view ext) {
  // "hero.bmp" is cut to "hero." and becomes "hero.png"; "hero" gains a dot first; ".hidden" has
  // its only dot at 0 and becomes ".hidden.png".
  std::string name = path.filename().string();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    name += '.';
  } else {
    name.resize(dot + 1);
  }
  name += ext;
  return path.parent_path() / name;
}

// One wording for every refusal; functions that return a Result take the text out with `.error()`.
Status refuseOutside(std::string_view value) {
  return fail("Path is outside the project: " + std::string(value));
}

// The bounds of the project at `root`; only a link loop around the root itself
// keeps them from being known.
Result<ProjectBounds> boundsOf(const fs::path& root) {
  auto bounds = ProjectBounds::of(root);
  if (!bounds) return fail("Invalid project path: " + root.string() + ": " + bounds.error());
  return bounds;
}

}  // namespace

Status checkRelativePath(std::string_view value) {
  auto refuse = [&] { return refuseOutside(value); };
  // A NUL would end the string early once it reached a system call, so the path checked and the
  // path used could differ.
  if (value.find('\0') != std::string_view::npos) return refuse();
  if (!value.empty() && isComponentSeparator(value.front())) return refuse();
  if (value.size() >= 2 && value[1] == ':' &&
      ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z')))
    return refuse();
  if (fs::path(std::string(value)).is_absolute()) return refuse();
  size_t start = 0;
  // `<=` lets the part after the last separator be tested, even when it is empty. Parts are
  // compared whole: "Music/.." is refused at its second part, while "a..b" passes.
  while (start <= value.size()) {
    size_t end = start;
    while (end < value.size() && !isComponentSeparator(value[end])) ++end;
    if (value.substr(start, end - start) == "..") return refuse();
    start = end + 1;
  }
  return {};
}

Result<std::vector<std::string>> listYamlFiles(const fs::path& root) {
  auto bounds = boundsOf(root);
  if (!bounds) return fail(bounds.error());
  fs::path dir = root / "YAML";
  // Asked before existence, so a folder that leads outside gets the refusal and not a hint about
  // whether it is there.
  if (!bounds->contains(dir)) return fail(refuseOutside("YAML").error());
  if (!fileio::exists(dir)) return fail("YAML directory not found at " + dir.string());
  return listFiles(dir, *bounds, [](std::string_view name) {
    std::string_view ext = rpg::fileExtension(name);
    return ext == "yml" || ext == "yaml";
  });
}

bool scriptIsEmpty(const fs::path& file) {
  struct stat st {};
  // Every doubt in this function answers false: a script that cannot be examined, read or decoded
  // is reported as having content.
  if (::stat(file.c_str(), &st) != 0) return false;
  if (st.st_size == 0) return true;
  if (st.st_size >= kEmptyScriptLimit) return false;
  auto bytes = fileio::readFile(file);
  if (!bytes || !utf8::valid(*bytes)) return false;
  std::string_view text = *bytes;
  size_t start = 0;
  // Runs line by line and also covers a last line without a newline. "# note\r\n\n" gives a
  // comment and two blank lines, hence true; the first line with other text ends the scan.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim(line);
    if (!line.empty() && line.front() != '#') return false;
    start = end + 1;
  }
  return true;
}

Result<std::vector<ScriptFileInfo>> listScriptFiles(const fs::path& root) {
  auto bounds = boundsOf(root);
  if (!bounds) return fail(bounds.error());
  fs::path dir = root / "Scripts";
  if (!bounds->contains(dir)) return fail(refuseOutside("Scripts").error());
  if (!fileio::exists(dir)) return fail("Scripts directory not found at " + dir.string());
  auto names =
      listFiles(dir, *bounds, [](std::string_view name) { return rpg::fileExtension(name) == "rb"; });
  if (!names) return fail(names.error());
  std::vector<ScriptFileInfo> infos;
  infos.reserve(names->size());
  for (auto& name : *names) {
    // Worked out before the next line moves `name` away.
    bool empty = scriptIsEmpty(dir / name);
    infos.push_back({std::move(name), empty});
  }
  return infos;
}

Result<std::vector<std::string>> listProjectFiles(const fs::path& root, std::string_view subDir) {
  // An empty `subDir` passes this check and lists the root itself.
  if (auto ok = checkRelativePath(subDir); !ok) return fail(ok.error());
  auto bounds = boundsOf(root);
  if (!bounds) return fail(bounds.error());
  fs::path dir = joinRelative(root, subDir);
  if (!bounds->contains(dir)) return fail(refuseOutside(subDir).error());
  if (!fileio::exists(dir)) return std::vector<std::string>{};
  return listFiles(dir, *bounds, [](std::string_view name) { return name.front() != '.'; });
}

namespace {

// What a refused or failed step of the project's files means to the user.
// `missing` is the text for a path that is not there.
std::string describe(const fileio::BeneathError& e, std::string_view relativePath, const fs::path& path,
                     std::string_view prefix) {
  // Outside and TooLarge carry their own complete sentence, so `prefix` is left off. Both readers
  // deal with missing files through isMissing before they come here.
  switch (e.failure) {
    case fileio::BeneathFailure::Outside:
      return refuseOutside(relativePath).error();
    case fileio::BeneathFailure::TooLarge:
      return "File too large: " + path.string() + " (" + std::to_string(e.size) + " bytes, at most " +
             std::to_string(kMaxProjectFileBytes) + ")";
    case fileio::BeneathFailure::NotRegular:
      return std::string(prefix) + std::string(fileio::kNotRegularFile);
    default:
      return std::string(prefix) + fileio::errorText(e.errnum);
  }
}

// ENOTDIR counts as missing: in "a.txt/b", where "a.txt" is a file, nothing can exist at that
// path.
bool isMissing(const fileio::BeneathError& e) {
  return e.failure == fileio::BeneathFailure::Missing ||
         (e.failure == fileio::BeneathFailure::System && e.errnum == ENOTDIR);
}

// Opens the resolved root taken from the bounds, while the error text shows the root as the caller
// gave it.
Result<fileio::BeneathRoot> openRoot(const fs::path& root) {
  auto bounds = boundsOf(root);
  if (!bounds) return fail(bounds.error());
  auto opened = fileio::BeneathRoot::open(bounds->realRoot());
  if (!opened) return fail("Invalid project path: " + root.string() + ": " + opened.error());
  return opened;
}

}  // namespace

Result<std::string> readProjectFile(const fs::path& root, std::string_view relativePath) {
  if (auto ok = checkRelativePath(relativePath); !ok) return fail(ok.error());
  auto tree = openRoot(root);
  if (!tree) return fail(tree.error());
  const fs::path path = joinRelative(root, relativePath);
  std::string bytes;
  fileio::BeneathError error;
  if (!tree->read(relativePath, kMaxProjectFileBytes, bytes, error)) {
    if (isMissing(error)) return fail("File does not exist: " + path.string());
    return fail(describe(error, relativePath, path, "Failed to read " + path.string() + ": "));
  }
  // Checked here because the text is handed on as a JSON string, which must be UTF-8; other files
  // go through readFileBase64.
  if (!utf8::valid(bytes))
    return fail("Failed to read " + path.string() + ": the file is not valid UTF-8 text");
  return bytes;
}

Result<std::string> readFileBase64(const fs::path& root, std::string_view relativePath) {
  if (auto ok = checkRelativePath(relativePath); !ok) return fail(ok.error());
  auto tree = openRoot(root);
  if (!tree) return fail(tree.error());
  const fs::path asked = joinRelative(root, relativePath);
  std::string bytes;
  fileio::BeneathError error;
  bool read = tree->read(relativePath, kMaxProjectFileBytes, bytes, error);
  fs::path path = asked;
  // A missing file is looked for under the usual picture and sound extensions;
  // the first candidate that is there answers, read or refused.
  if (!read && isMissing(error) && asked.has_filename()) {
    const fs::path relative(std::string{relativePath});
    for (std::string_view ext : kMediaExtensions) {
      const fs::path candidate = withExtension(relative, ext);
      read = tree->read(candidate.string(), kMaxProjectFileBytes, bytes, error);
      // A candidate that exists but is refused or unreadable also stops the search. `path` then
      // names that candidate for the message; if all are missing, the message names the file first
      // asked for.
      if (read || !isMissing(error)) {
        path = root / candidate;
        break;
      }
    }
  }
  if (!read) {
    if (isMissing(error)) return fail("File does not exist: " + asked.string());
    return fail(describe(error, relativePath, path, ""));
  }
  return base64Encode(bytes);
}

Status writeProjectFile(const fs::path& root, std::string_view relativePath, std::string_view content) {
  if (auto ok = checkRelativePath(relativePath); !ok) return ok;
  auto tree = openRoot(root);
  if (!tree) return fail(tree.error());
  const fs::path path = joinRelative(root, relativePath);
  // Folders are created where the links lead and a final link is written
  // through, so a linked file stays linked; all of it inside the project.
  fileio::BeneathError error;
  if (!tree->write(relativePath, content, error)) {
    if (error.failure == fileio::BeneathFailure::Outside) return refuseOutside(relativePath);
    if (!error.atFile) return fail(fileio::errorText(error.errnum));
    return fail("Failed to write " + path.string() + ": " + fileio::errorText(error.errnum));
  }
  return {};
}

Status deleteProjectFile(const fs::path& root, std::string_view relativePath) {
  if (auto ok = checkRelativePath(relativePath); !ok) return ok;
  fs::path path = joinRelative(root, relativePath);
  // A path such as "Graphics/" has no file name and can only mean a folder, so it is refused
  // before the project is opened.
  if (relativePath.empty() || !path.has_filename())
    return fail("Failed to delete " + path.string() + ": not a file");
  auto tree = openRoot(root);
  if (!tree) return fail(tree.error());
  // The folders are followed beneath the project, the entry itself is not: a
  // link is deleted as a link, whatever it leads to.
  fileio::BeneathError error;
  if (!tree->remove(relativePath, error)) {
    if (error.failure == fileio::BeneathFailure::Outside) return refuseOutside(relativePath);
    // Linux answers an attempt to unlink a folder with EISDIR, so that case shares the wording for
    // other non-regular entries.
    if (error.failure == fileio::BeneathFailure::NotRegular ||
        (error.failure == fileio::BeneathFailure::System && error.errnum == EISDIR))
      return fail("Failed to delete " + path.string() + ": not a regular file");
    return fail("Failed to delete " + path.string() + ": " + fileio::errorText(error.errnum));
  }
  return {};
}

Status openProjectFolder(const fs::path& root, DesktopOpener* opener) {
  if (!fileio::exists(root)) return fail("Directory does not exist: " + root.string());
  fs::path target = root;
  // If the path cannot be made canonical, the root is used as given.
  if (auto canonical = rpg::canonicalProjectPath(root)) target = *canonical;
  if (!opener) return fail("Failed to open directory: no desktop opener is available");

  std::error_code ec;
  Status shown = fail("");
  // Each further way of showing the folder is tried only after the previous one failed, ending
  // with revealInParent; the user sees the text of the last failure alone. The `ec` overload keeps
  // is_directory from throwing, and an error there counts as not a folder.
  if (fs::is_directory(target, ec)) {
    shown = opener->openFolder(target);
    if (!shown) shown = opener->openWithDefaultApp(target);
  } else {
    shown = opener->openWithDefaultApp(target);
  }
  if (!shown) shown = opener->revealInParent(target);
  if (!shown) return fail("Failed to open directory: " + shown.error());
  return {};
}

std::string base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.resize((bytes.size() + 2) / 3 * 4);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size(), i = 0, o = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    // No mask is needed, since `v` holds 24 bits and the shift leaves six.
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  // One or two bytes are left, padded with zero bits. The single byte 77 gives the indexes 19 and
  // 16, so "TQ==".
  if (size_t rest = n - i; rest > 0) {
    uint32_t v = uint32_t(in[i]) << 16;
    if (rest == 2) v |= uint32_t(in[i + 1]) << 8;
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

}  // namespace tavrel::core
