/*
 * Trims Unicode white space from UTF-8 text and keeps file paths inside a project root. Trimming
 * measures a sequence by its lead byte, decodes it and tests the code point, first from the front
 * and then from the back. For paths, confine resolves the real location and compares it with the
 * root, while confineEntry skips that walk for a plain name that is not a link.
 */
#include "convert/driver_text.h"

#include <sys/stat.h>

#include <cstdint>

#include "base/fileio.h"

namespace tavrel::convert::driver {
namespace {

bool isWhiteSpace(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Decodes the well-formed sequence of `len` bytes at `p`; UINT32_MAX when it is not one.
uint32_t decode(const unsigned char* p, size_t len) {
  if (len == 1) return p[0] < 0x80 ? p[0] : UINT32_MAX;
  for (size_t k = 1; k < len; ++k)
    if ((p[k] & 0xC0) != 0x80) return UINT32_MAX;
  uint32_t cp;
  if (len == 2 && (p[0] & 0xE0) == 0xC0) {
    cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    // Refuses overlong forms: C0 A0 would give 0x20, a space, but falls below 0x80.
    return cp >= 0x80 ? cp : UINT32_MAX;
  }
  if (len == 3 && (p[0] & 0xF0) == 0xE0) {
    cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return cp >= 0x800 ? cp : UINT32_MAX;
  }
  return UINT32_MAX;  // every white-space character is at most three bytes long
}

size_t leadLength(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::string_view trimUnicodeSpace(std::string_view text) {
  auto bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t begin = 0, end = text.size();
  while (begin < end) {
    size_t len = leadLength(bytes[begin]);
    // Malformed or cut-off bytes end the trim and stay in the text; decode's UINT32_MAX is never
    // white space.
    if (len == 0 || begin + len > end || !isWhiteSpace(decode(bytes + begin, len))) break;
    begin += len;
  }
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte, never past begin. For E3 80 80 it stops
    // at E3 with len 3, which decodes to U+3000.
    size_t start = end - 1;
    while (start > begin && (bytes[start] & 0xC0) == 0x80 && end - start < 4) --start;
    size_t len = end - start;
    if (leadLength(bytes[start]) != len || !isWhiteSpace(decode(bytes + start, len))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; a plain C string would end before it.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  bool drive = name.size() >= 2 && name[1] == ':' &&
               ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return !drive;
}

std::string outsideProject(const std::filesystem::path& path) {
  return "Path is outside the project: " + path.string();
}

Result<std::filesystem::path> confine(const std::filesystem::path& realRoot,
                                      const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return fail("Failed to resolve " + path.string() + ": " + fileio::errorText(ec));
  auto real = fileio::realLocation(absolute);
  if (!real) return fail("Failed to resolve " + path.string() + ": " + real.error());
  if (!fileio::isUnder(realRoot, *real)) return fail(outsideProject(path));
  return *real;
}

Result<std::filesystem::path> confineEntry(const std::filesystem::path& realRoot,
                                           const std::filesystem::path& realFolder,
                                           const std::filesystem::path& folder, const std::string& name) {
  // A name with separators, or an absolute one that would replace the folder when joined, gets the
  // full check.
  if (!isPlainFileName(name)) return confine(realRoot, folder / name);
  std::filesystem::path real = realFolder / name;
  struct stat st {};
  // Only a link needs the full walk; anything else (or nothing yet) is where it is named.
  if (::lstat(real.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return confine(realRoot, folder / name);
  // Not compared with realRoot here, so realFolder must already be resolved and inside it.
  return real;
}

}  // namespace tavrel::convert::driver
