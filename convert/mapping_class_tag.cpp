#include "convert/mapping_class_tag.h"

#include <cstdint>

namespace tavrel::convert {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at s[i] (at least two bytes), or 0.
size_t utf8SequenceAt(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t w = 0;
  uint32_t v = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    w = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    w = 3;
    v = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    w = 4;
    v = c & 0x07;
  } else {
    return 0;
  }
  if (i + w > s.size()) return 0;
  for (size_t k = 1; k < w; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    v = (v << 6) | (d & 0x3F);
  }
  if ((w == 3 && v < 0x800) || (w == 4 && v < 0x10000) || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  return w;
}

}  // namespace

std::string escapeClassName(std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  auto escape = [&](unsigned char c) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  };
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F || c == '%' || c == '[' || c == ']' || c == ',')
        escape(c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Valid UTF-8 is left to the emitter (it writes it as %XX and libyaml reads
    // it back as the same text); a byte that is not part of it is escaped here.
    if (const size_t w = utf8SequenceAt(name, i)) {
      out.append(name.substr(i, w));
      i += w;
    } else {
      escape(c);
      ++i;
    }
  }
  return out;
}

std::string unescapeClassName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tavrel::convert
