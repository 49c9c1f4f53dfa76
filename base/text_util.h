#pragma once
// Small text helpers shared by the core's commands (header-only, so the layout
// library that the converter links stays one file).

#include <cstddef>
#include <string_view>

namespace tavrel::text {

namespace detail {

inline bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the white-space character starting at `pos`, or 0.
inline size_t spaceAt(std::string_view s, size_t pos) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(pos);
  if (c < 0x80) return isSpace(c) ? 1 : 0;
  if ((c & 0xE0) == 0xC0 && pos + 1 < s.size() && (b(pos + 1) & 0xC0) == 0x80) {
    char32_t cp = (char32_t(c & 0x1F) << 6) | (b(pos + 1) & 0x3F);
    return isSpace(cp) ? 2 : 0;
  }
  if ((c & 0xF0) == 0xE0 && pos + 2 < s.size() && (b(pos + 1) & 0xC0) == 0x80 &&
      (b(pos + 2) & 0xC0) == 0x80) {
    char32_t cp = (char32_t(c & 0x0F) << 12) | (char32_t(b(pos + 1) & 0x3F) << 6) | (b(pos + 2) & 0x3F);
    return isSpace(cp) ? 3 : 0;
  }
  return 0;
}

// Start of the UTF-8 character that ends just before `end`.
inline size_t charStartBefore(std::string_view s, size_t end) {
  size_t i = end - 1;
  while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace detail

// Trims Unicode white space (the White_Space property) from both ends of UTF-8 text.
inline std::string_view trim(std::string_view s) {
  using detail::charStartBefore;
  using detail::spaceAt;
  size_t begin = 0;
  while (begin < s.size()) {
    size_t n = spaceAt(s, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = s.size();
  while (end > begin) {
    size_t start = charStartBefore(s, end);
    if (start < begin) break;
    size_t n = spaceAt(s, start);
    if (n == 0 || start + n != end) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// ASCII case-insensitive equality (the extension targets are all ASCII).
inline bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

inline bool isBlank(std::string_view text) {
  return trim(text).empty();
}

}  // namespace tavrel::text
