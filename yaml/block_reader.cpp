#include "yaml/block_reader.h"

#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_map>
#include <vector>

namespace tavrel::yaml {

namespace {

constexpr std::string_view kStdTagPrefix = "tag:yaml.org,2002:";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// False for text that libyaml refuses or reads differently from a plain line
// scan: invalid UTF-8, control characters (all but the line feed: tabs and CR
// are left to libyaml too), the byte-order mark anywhere, the non-characters
// U+FFFE and U+FFFF, and the line breaks U+0085, U+2028 and U+2029.
bool plainText(std::string_view t) {
  const auto* d = reinterpret_cast<const unsigned char*>(t.data());
  const size_t n = t.size();
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Printable ASCII runs and line feeds, 16 bytes at a time: no byte below
    // 0x20 but the line feed, no 0x7F, none from 0x80 (below 0x20 as signed).
    // Lines are short, so the line feed must not end a run.
    const __m128i space = _mm_set1_epi8(0x20), feed = _mm_set1_epi8('\n'), del = _mm_set1_epi8(0x7F);
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i bad = _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(v, feed), _mm_cmplt_epi8(v, space)),
                                       _mm_cmpeq_epi8(v, del));
      const int mask = _mm_movemask_epi8(bad);
      if (mask != 0) {
        i += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        break;
      }
      i += 16;
    }
#endif
    // Printable ASCII runs 8 bytes at a time: no byte below 0x20, 0x7F or from
    // 0x80 (a flagged word may be a false alarm; the byte loop below decides).
    auto flagged = [&](size_t at) {
      uint64_t w;
      std::memcpy(&w, d + at, 8);
      const uint64_t x = w ^ (ones * 0x7F);
      return ((w - ones * 0x20) | (x - ones) | w) & highs;
    };
    while (i + 8 <= n && !flagged(i)) i += 8;
    if (i >= n) break;
    const unsigned char c = d[i];
    if (c < 0x80) {
      if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, cp = c & 0x07;
    else
      return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((d[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;  // overlong
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp <= 0x9F || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF || cp == 0x2028 || cp == 0x2029)
      return false;
    i += len;
  }
  return true;
}

class Reader {
 public:
  Reader(std::string_view text, BlockSink& sink) : t_(text), b_(sink), n_(text.size()) {}

  bool run() {
    if (n_ >= 3 && static_cast<unsigned char>(t_[0]) == 0xEF) return false;
    if (!plainText(t_)) return false;
    size_t indent = 0;
    size_t line = nextContent(0, indent);
    if (bad_) return false;
    if (line == n_) return true;  // nothing but blank lines: no document
    if (indent != 0) return false;
    size_t next = node(line, -1, Ctx::Root);
    if (bad_) return false;
    nextContent(next, indent);
    if (bad_ || nextContent(next, indent) != n_) return false;
    return true;
  }

 private:
  enum class Ctx { Root, MapValue, SeqItem };
  static constexpr size_t npos = std::string::npos;

  // The end of the line holding p. A line is looked at several times (its key,
  // then its value); its end is found once.
  size_t eol(size_t p) {
    if (p >= lineFrom_ && p <= lineEnd_) return lineEnd_;
    const void* q = std::memchr(t_.data() + p, '\n', n_ - p);
    lineFrom_ = p;
    lineEnd_ = q ? static_cast<size_t>(static_cast<const char*>(q) - t_.data()) : n_;
    return lineEnd_;
  }
  size_t lineAfter(size_t le) const { return le < n_ ? le + 1 : n_; }
  int col(size_t p) const {
    size_t q = p;
    while (q > 0 && t_[q - 1] != '\n') --q;
    return static_cast<int>(p - q);
  }
  bool isDash(size_t p) const {
    return t_[p] == '-' && (p + 1 >= n_ || t_[p + 1] == ' ' || t_[p + 1] == '\n');
  }
  size_t fail() {
    bad_ = true;
    return n_;
  }

  // The start of the next line holding something, from a line start; blank lines are skipped.
  // The line after a scalar is looked for twice: to see that nothing continues
  // the scalar, then by the collection holding it.
  size_t nextContent(size_t p, size_t& indent) {
    if (p == contentFrom_) {
      indent = contentIndent_;
      return contentAt_;
    }
    const size_t from = p;
    const size_t at = findContent(p, indent);
    if (!bad_) {
      contentFrom_ = from;
      contentAt_ = at;
      contentIndent_ = indent;
    }
    return at;
  }

  // The first byte from p that is not a space (n_ at the end).
  size_t spacesFrom(size_t p) const {
#if defined(__SSE2__)
    const __m128i spaces = _mm_set1_epi8(' ');
    for (; p + 16 <= n_; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t_.data() + p));
      const auto other = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spaces))) ^ 0xFFFFu;
      if (other != 0) return p + static_cast<size_t>(__builtin_ctz(other));
    }
#endif
    while (p < n_ && t_[p] == ' ') ++p;
    return p;
  }

  size_t findContent(size_t p, size_t& indent) {
    while (p < n_) {
      const size_t q = spacesFrom(p);
      if (q >= n_) return indent = 0, n_;
      if (t_[q] == '\n') {
        p = q + 1;
        continue;
      }
      indent = q - p;
      char c = t_[q];
      if (c == '#' || c == '%') return fail();
      if (indent == 0 && (c == '-' || c == '.') && q + 2 < n_ && t_[q + 1] == c && t_[q + 2] == c &&
          (q + 3 >= n_ || t_[q + 3] == ' ' || t_[q + 3] == '\n'))
        return fail();
      return p;
    }
    indent = 0;
    return n_;
  }

  bool readTag(size_t p, size_t le, size_t& end, BlockTag& tag) {
    const void* space = std::memchr(t_.data() + p + 1, ' ', le - p - 1);
    const size_t q = space ? static_cast<size_t>(static_cast<const char*>(space) - t_.data()) : le;
    std::string_view raw(t_.data() + p, q - p);
    auto it = tags_.find(raw);
    if (it == tags_.end()) {
      // A tag is checked once, when first seen.
      for (size_t k = p + 1; k < q; ++k) {
        const char c = t_[k];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == ':' ||
                        c == '_' || c == '-' || c == '.' || c == '/' || (c == '!' && k == p + 1);
        if (!ok) return false;
      }
      if (raw == "!" || raw == "!!") return false;
      // Each distinct tag is spelled out once ("!!str" in full) and numbered.
      auto full = std::make_unique<std::string>(raw.substr(0, 2) == "!!"
                                                    ? std::string(kStdTagPrefix) + std::string(raw.substr(2))
                                                    : std::string(raw));
      BlockTag made{*full, static_cast<uint32_t>(tagTexts_.size() + 1)};
      tagTexts_.push_back(std::move(full));
      it = tags_.emplace(raw, made).first;
    }
    tag = it->second;
    end = q;
    return true;
  }

  // ':' that ends a plain key on this line, or npos; a comment (a '#' after a
  // space, anywhere on the line) gives up.
  size_t keyColon(size_t p, size_t le) {
    const char* base = t_.data();
    size_t colon = npos;
    // Only ':' and '#' matter: the line is looked at sixteen bytes at a time
    // for them, then at each one found.
    auto at = [&](size_t k) {
      if (base[k] == '#') {
        if (k > p && base[k - 1] == ' ') return fail(), false;
      } else if (colon == npos && (k + 1 == le || base[k + 1] == ' ')) {
        colon = k;
      }
      return true;
    };
    size_t i = p;
#if defined(__SSE2__)
    const __m128i colons = _mm_set1_epi8(':'), hashes = _mm_set1_epi8('#');
    // Sixteen bytes are read while the text holds them, also past the line's
    // end: what lies beyond it is masked off.
    for (; i < le && i + 16 <= n_; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
      auto mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, colons), _mm_cmpeq_epi8(v, hashes))));
      if (le - i < 16) mask &= (1u << (le - i)) - 1;
      for (; mask != 0; mask &= mask - 1)
        if (!at(i + static_cast<size_t>(__builtin_ctz(mask)))) return npos;
    }
#endif
    for (; i < le; ++i)
      if ((base[i] == ':' || base[i] == '#') && !at(i)) return npos;
    return colon;
  }

  static bool plainStartOk(char c) {
    switch (c) {
      case ',':
      case '[':
      case ']':
      case '{':
      case '}':
      case '#':
      case '&':
      case '*':
      case '!':
      case '|':
      case '>':
      case '\'':
      case '"':
      case '%':
      case '@':
      case '`':
      case '?':
      case ':':
      case '-':
        return false;
      default:
        return true;
    }
  }

  bool plainOk(size_t p, size_t e) const {
    if (p >= e) return false;
    char c = t_[p];
    if (!plainStartOk(c)) {
      // '-' may begin a plain scalar when a non-space follows.
      if (!(c == '-' && p + 1 < e && t_[p + 1] != ' ')) return false;
    }
    // Control characters cannot be in it: run() checked the whole text.
    return true;
  }

  // Closing quote + 1 of a quoted scalar that ends on its line, with its value.
  size_t quoted(size_t p, size_t le, std::string& value) {
    value.clear();
    if (t_[p] == '\'') {
      for (size_t i = p + 1; i < le; ++i) {
        if (t_[i] == '\'') {
          if (i + 1 < le && t_[i + 1] == '\'') {
            value += '\'';
            ++i;
            continue;
          }
          return i + 1;
        }
        value += t_[i];
      }
      return fail(), npos;
    }
    for (size_t i = p + 1; i < le; ++i) {
      char c = t_[i];
      if (c == '"') return i + 1;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (++i >= le) break;
      uint32_t cp = 0;
      int hex = 0;
      switch (t_[i]) {
        case '0':
          value += '\0';
          break;
        case 'a':
          value += '\a';
          break;
        case 'b':
          value += '\b';
          break;
        case 't':
          value += '\t';
          break;
        case 'n':
          value += '\n';
          break;
        case 'v':
          value += '\v';
          break;
        case 'f':
          value += '\f';
          break;
        case 'r':
          value += '\r';
          break;
        case 'e':
          value += '\x1b';
          break;
        case ' ':
          value += ' ';
          break;
        case '"':
          value += '"';
          break;
        case '/':
          value += '/';
          break;
        case '\\':
          value += '\\';
          break;
        case 'N':
          value += "\xC2\x85";
          break;
        case '_':
          value += "\xC2\xA0";
          break;
        case 'L':
          value += "\xE2\x80\xA8";
          break;
        case 'P':
          value += "\xE2\x80\xA9";
          break;
        case 'x':
          hex = 2;
          break;
        case 'u':
          hex = 4;
          break;
        case 'U':
          hex = 8;
          break;
        default:
          return fail(), npos;
      }
      if (hex) {
        if (i + static_cast<size_t>(hex) >= le) return fail(), npos;
        for (int k = 0; k < hex; ++k) {
          char h = t_[++i];
          if (!isHex(h)) return fail(), npos;
          cp = cp * 16 + static_cast<uint32_t>(isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return fail(), npos;
        if (cp < 0x80) {
          value += static_cast<char>(cp);
        } else if (cp < 0x800) {
          value += static_cast<char>(0xC0 | (cp >> 6));
          value += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          value += static_cast<char>(0xE0 | (cp >> 12));
          value += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          value += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          value += static_cast<char>(0xF0 | (cp >> 18));
          value += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          value += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          value += static_cast<char>(0x80 | (cp & 0x3F));
        }
      }
    }
    return fail(), npos;
  }

  // After a scalar that ends its line: a deeper line would continue it.
  size_t afterScalar(size_t le, int parent, Ctx ctx) {
    size_t next = lineAfter(le);
    size_t indent = 0;
    size_t q = nextContent(next, indent);
    if (q < n_ && (ctx == Ctx::Root || static_cast<int>(indent) > parent)) return fail();
    return next;
  }

  // A node that starts at p on its line.
  size_t node(size_t p, int parent, Ctx ctx) {
    size_t le = eol(p);
    size_t tagStart = npos;
    BlockTag tag;
    if (t_[p] == '!') {
      size_t q = 0;
      if (!readTag(p, le, q, tag)) return fail();
      tagStart = p;
      if (q == le) return below(lineAfter(le), parent, ctx, tagStart, tag, npos);
      p = q;
      while (p < le && t_[p] == ' ') ++p;
      if (p == le) return fail();
    }
    const size_t start = tagStart != npos ? tagStart : p;
    const char c = t_[p];
    if (c == '[' || c == '{') {
      if (p + 2 != le || t_[p + 1] != (c == '[' ? ']' : '}')) return fail();
      if (!b_.open(c == '[', start, tag, true)) return fail();
      b_.close(p + 2);
      return afterScalar(le, parent, ctx);
    }
    if (c == '|') return literal(p, le, parent, ctx, start, tag);
    if (isDash(p)) {
      if (ctx == Ctx::MapValue || tagStart != npos) return fail();
      return sequence(p, col(p), npos, {});
    }
    if (c == '\'' || c == '"') {
      std::string value;
      size_t qe = quoted(p, le, value);
      if (bad_) return n_;
      if (qe < le && t_[qe] == ':' && (qe + 1 == le || t_[qe + 1] == ' ')) {
        if (ctx == Ctx::MapValue || tagStart != npos) return fail();
        return mapping(p, col(p), npos, {});
      }
      if (qe != le) return fail();
      b_.scalar(start, qe, std::move(value),
                c == '"' ? BlockScalarStyle::DoubleQuoted : BlockScalarStyle::SingleQuoted, tag);
      return afterScalar(le, parent, ctx);
    }
    size_t colon = keyColon(p, le);
    if (bad_) return n_;
    if (colon != npos) {
      if (ctx == Ctx::MapValue || tagStart != npos) return fail();
      return mapping(p, col(p), npos, {});
    }
    size_t e = le;
    while (e > p && t_[e - 1] == ' ') --e;
    if (!plainOk(p, e)) return fail();
    b_.plainScalar(start, e, std::string_view(t_.data() + p, e - p), tag);
    return afterScalar(le, parent, ctx);
  }

  // A node on the lines below its key, dash or tag. `emptyAt`: where an absent value sits.
  size_t below(size_t line, int parent, Ctx ctx, size_t tagStart, const BlockTag& tag, size_t emptyAt) {
    size_t indent = 0;
    size_t q = nextContent(line, indent);
    if (bad_) return n_;
    const int ind = static_cast<int>(indent);
    const size_t f = q + indent;
    if (q < n_ && isDash(f) && (ind > parent || (ctx == Ctx::MapValue && ind == parent)))
      return sequence(f, ind, tagStart, tag);
    if (q < n_ && ind > parent) {
      size_t le = eol(f);
      bool quotedKey = t_[f] == '\'' || t_[f] == '"';
      size_t colon = quotedKey ? npos : keyColon(f, le);
      if (bad_ || (!quotedKey && colon == npos)) return fail();
      return mapping(f, ind, tagStart, tag);
    }
    if (emptyAt == npos) return fail();
    b_.plainScalar(emptyAt, emptyAt, std::string_view(), {});
    return line;
  }

  // The value after a key's colon or an item's dash (at `after`, on the line ending at
  // `le`): on the same line, or in the lines below when the line ends there.
  size_t entryValue(size_t after, size_t le, int column, Ctx ctx) {
    if (after >= le) return below(lineAfter(le), column, ctx, npos, {}, after);
    size_t v = after;
    while (v < le && t_[v] == ' ') ++v;
    if (v == le) return fail();
    return node(v, column, ctx);
  }

  size_t mapping(size_t p, int column, size_t tagStart, const BlockTag& tag) {
    if (!b_.open(false, tagStart != npos ? tagStart : p, tag, false)) return fail();
    size_t next = n_;
    while (true) {
      size_t le = eol(p);
      size_t keyEnd = npos;
      if (t_[p] == '\'' || t_[p] == '"') {
        std::string key;
        keyEnd = quoted(p, le, key);
        if (bad_) return n_;
        b_.scalar(p, keyEnd, std::move(key),
                  t_[p] == '"' ? BlockScalarStyle::DoubleQuoted : BlockScalarStyle::SingleQuoted, {});
      } else {
        keyEnd = keyColon(p, le);
        if (bad_ || keyEnd == npos || keyEnd == p || t_[keyEnd - 1] == ' ' || !plainOk(p, keyEnd))
          return fail();
        b_.plainScalar(p, keyEnd, std::string_view(t_.data() + p, keyEnd - p), {});
      }
      if (keyEnd >= le || t_[keyEnd] != ':') return fail();
      next = entryValue(keyEnd + 1, le, column, Ctx::MapValue);
      if (bad_) return n_;
      size_t indent = 0;
      size_t q = nextContent(next, indent);
      if (bad_) return n_;
      if (q == n_ || static_cast<int>(indent) < column) {
        next = q;
        break;
      }
      if (static_cast<int>(indent) > column || isDash(q + indent)) return fail();
      p = q + indent;
    }
    b_.close(0);
    return next;
  }

  size_t sequence(size_t p, int column, size_t tagStart, const BlockTag& tag) {
    if (!b_.open(true, tagStart != npos ? tagStart : p, tag, false)) return fail();
    size_t next = n_;
    while (true) {
      size_t le = eol(p);
      next = entryValue(p + 1, le, column, Ctx::SeqItem);
      if (bad_) return n_;
      size_t indent = 0;
      size_t q = nextContent(next, indent);
      if (bad_) return n_;
      if (q == n_ || static_cast<int>(indent) < column) {
        next = q;
        break;
      }
      if (static_cast<int>(indent) > column) return fail();
      if (!isDash(q + indent)) {
        next = q;
        break;
      }
      p = q + indent;
    }
    b_.close(0);
    return next;
  }

  size_t literal(size_t p, size_t le, int parent, Ctx ctx, size_t start, const BlockTag& tag) {
    if (ctx == Ctx::Root) return fail();
    size_t h = p + 1;
    char chomp = ' ';
    if (h < le && (t_[h] == '-' || t_[h] == '+')) chomp = t_[h++];
    if (h != le || le >= n_) return fail();
    size_t line = le + 1;
    // The first line sets the indentation; leading blank lines are left to libyaml.
    size_t bi = 0;
    while (line + bi < n_ && t_[line + bi] == ' ') ++bi;
    if (line + bi >= n_ || t_[line + bi] == '\n' || static_cast<int>(bi) <= parent) return fail();
    std::vector<std::string_view> rows;
    size_t end = n_;
    while (line < n_) {
      size_t s = 0;
      while (line + s < n_ && t_[line + s] == ' ') ++s;
      size_t lend = eol(line);
      if (line + s == lend) {  // blank line
        if (s > bi) return fail();
        if (lend >= n_) return fail();
        rows.emplace_back();
        line = lend + 1;
        continue;
      }
      if (s < bi) {
        end = line;
        break;
      }
      if (lend >= n_) return fail();  // the last line needs its line break
      std::string_view row(t_.data() + line + bi, lend - line - bi);
      rows.push_back(row);
      line = lend + 1;
    }
    if (line >= n_) end = n_;
    size_t last = rows.size();
    while (last > 0 && rows[last - 1].empty()) --last;
    std::string value;
    for (size_t i = 0; i < last; ++i) {
      if (i) value += '\n';
      value += rows[i];
    }
    if (chomp != '-') value += '\n';
    if (chomp == '+') value.append(rows.size() - last, '\n');
    b_.scalar(start, end, std::move(value), BlockScalarStyle::Literal, tag);
    return end;
  }

  std::string_view t_;
  BlockSink& b_;
  size_t n_;
  bool bad_ = false;
  // The last line end found (see eol) and the last look for content (see nextContent).
  size_t lineFrom_ = npos, lineEnd_ = npos;
  size_t contentFrom_ = npos, contentAt_ = 0, contentIndent_ = 0;
  std::unordered_map<std::string_view, BlockTag> tags_;  // by the tag's text in the file
  std::vector<std::unique_ptr<std::string>> tagTexts_;
};

}  // namespace

bool readBlockLayout(std::string_view text, BlockSink& sink) {
  return Reader(text, sink).run();
}

}  // namespace tavrel::yaml
