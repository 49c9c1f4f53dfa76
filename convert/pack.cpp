#include "convert/pack.h"

#include <algorithm>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "convert/mapping_class_tag.h"
#include "convert/mapping_float.h"
#include "rpg/class_tags.h"
#include "rpg/schema.h"
#include "yaml/block_reader.h"
#include "yaml/parser.h"
#include "yaml/scalar.h"

namespace tavrel::convert {

using marshal::MarshalDocument;
using yaml::Mapping;
using yaml::Sequence;
using yaml::YamlValue;

namespace {

constexpr std::string_view kObjectPrefix = kObjectTagPrefix;

// ---------------------------------------------------------------------------
// Normalisation

// Wraps an untagged Mapping in the tag; a Tagged value keeps its own tag.
// Returns the Mapping to keep working on, or null when there is none.
Mapping* ensureTag(YamlValue& value, std::string_view tag) {
  if (value.isMapping()) value = YamlValue::tagged(std::string(tag), std::move(value));
  if (value.isTagged() && value.inner().isMapping()) return &value.inner().asMapping();
  return nullptr;
}

// A signed decimal integer: optional sign, one or more digits, in 64 bits.
std::optional<int64_t> readDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  if (negative) {
    if (v > (uint64_t{1} << 63)) return std::nullopt;
    return static_cast<int64_t>(0 - v);
  }
  if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(v);
}

// An integer Number in the signed 64-bit range.
std::optional<int64_t> integerOf(const YamlValue& v) {
  if (v.type() == YamlValue::Type::Int) return v.asInt();
  if (v.type() == YamlValue::Type::UInt && v.asUInt() <= static_cast<uint64_t>(INT64_MAX)) {
    return static_cast<int64_t>(v.asUInt());
  }
  return std::nullopt;
}

void fixNumberKey(Mapping& m, std::string_view key, int64_t fallback) {
  YamlValue* v = m.find(key);
  if (v && v->isNumber()) return;
  int64_t n = fallback;
  if (v && v->isString()) n = readDecimal(v->asString()).value_or(fallback);
  if (v) {
    *v = YamlValue::integer(n);
  } else {
    m.append(YamlValue::string(std::string(key)), YamlValue::integer(n));
  }
}

bool hasAny(const Mapping& m, std::string_view a, std::string_view b) {
  return m.contains(a) || m.contains(b);
}

bool isColourLike(const Mapping& m) {
  return hasAny(m, "red", "r") && hasAny(m, "green", "g") && hasAny(m, "blue", "b");
}

const YamlValue& lookThrough(const YamlValue& v) {
  return v.isTagged() ? v.inner() : v;
}

// A page's graphic: every field of the engine's graphic present, numbers as
// numbers (a text that reads as a decimal integer becomes that integer).
void normaliseGraphic(YamlValue& graphic, rpg::Engine engine) {
  const rpg::Shape& shape = rpg::defaultShape(engine, rpg::ShapeKind::Graphic);
  Mapping* m = ensureTag(graphic, rpg::objectTag(shape.className));
  if (!m) return;
  for (const rpg::ShapeField& field : shape.fields) {
    if (field.kind == rpg::ShapeField::Kind::Int) {
      fixNumberKey(*m, field.key, field.number);
      continue;
    }
    // The character's file name: any text stays, anything else is replaced.
    YamlValue* text = m->find(field.key);
    if (!text) {
      m->append(YamlValue::string(std::string(field.key)), YamlValue::string(std::string(field.text)));
    } else if (!text->isString()) {
      *text = YamlValue::string(std::string(field.text));
    }
  }
}

void normalisePageGraphics(YamlValue& event, rpg::Engine engine) {
  if (!event.isTagged() || !event.inner().isMapping()) return;
  YamlValue* pages = event.inner().asMapping().find("pages");
  if (!pages || !pages->isSequence()) return;
  for (YamlValue& page : pages->asSequence()) {
    if (!page.isTagged() || !page.inner().isMapping()) continue;
    Mapping& m = page.inner().asMapping();
    if (!m.contains("graphic")) {
      m.append(YamlValue::string("graphic"),
               YamlValue::tagged(rpg::objectTag(rpg::kGraphicClass), YamlValue::mapping()));
    }
    normaliseGraphic(*m.find("graphic"), engine);
  }
}

void normaliseMap(YamlValue& root, rpg::Engine engine) {
  Mapping* m = ensureTag(root, rpg::objectTag(rpg::kMapClass));
  if (!m) return;
  YamlValue* events = m->find("events");
  if (events && events->isTagged() && events->inner().isMapping()) {
    YamlValue inner = std::move(events->inner());
    *events = std::move(inner);
  }
  if (events && events->isMapping()) {
    std::vector<std::pair<int64_t, YamlValue>> keyed;
    keyed.reserve(events->asMapping().size());
    for (auto& [key, value] : events->asMapping().entries()) {
      std::optional<int64_t> id = integerOf(key);
      if (!id && key.isString()) id = readDecimal(key.asString());
      if (!id) continue;
      keyed.emplace_back(*id, std::move(value));
    }
    // The events keep the YAML's order, which is the order the engine wrote
    // them in (its editor reorders them on every save); as in a Ruby Hash, a
    // later pair with an id seen before takes the earlier one's place.
    std::unordered_map<int64_t, size_t> placeOf;
    placeOf.reserve(keyed.size());
    std::vector<std::pair<int64_t, YamlValue>> kept;
    kept.reserve(keyed.size());
    for (auto& [id, value] : keyed) {
      auto [at, added] = placeOf.try_emplace(id, kept.size());
      if (added)
        kept.emplace_back(id, std::move(value));
      else
        kept[at->second].second = std::move(value);
    }
    Mapping rebuilt;
    rebuilt.reserve(kept.size());
    for (auto& [id, value] : kept) rebuilt.append(YamlValue::integer(id), std::move(value));
    *events = YamlValue::mapping(std::move(rebuilt));
  }
  // The root keeps whatever tag it has; below it the map's own classes hold.
  rpg::applyClassTags(root, rpg::kMapClass, engine);
  events = root.inner().asMapping().find("events");
  if (!events || !events->isMapping()) return;
  for (auto& [key, event] : events->asMapping().entries()) normalisePageGraphics(event, engine);
}

// Each value of the root mapping, and each element of the root list, is one
// object of the file's class.
void normaliseElements(YamlValue& root, std::string_view baseName, rpg::Engine engine) {
  const std::string_view cls = rpg::fileElementClass(engine, baseName);
  if (root.isMapping()) {
    for (auto& [key, value] : root.asMapping().entries()) rpg::applyClassTags(value, cls, engine);
  } else if (root.isSequence()) {
    for (YamlValue& element : root.asSequence()) rpg::applyClassTags(element, cls, engine);
  }
}

// ---------------------------------------------------------------------------
// Conversion

void putF64(std::string& out, double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

void putI32(std::string& out, int32_t v) {
  const uint32_t bits = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

double component(const Mapping& m, std::string_view longKey, std::string_view shortKey, double fallback) {
  if (const YamlValue* v = m.find(longKey); v && v->isNumber()) return v->asDouble();
  if (const YamlValue* v = m.find(shortKey); v && v->isNumber()) return v->asDouble();
  return fallback;
}

std::string colourData(const Mapping& m, bool tone) {
  std::string out;
  out.reserve(32);
  putF64(out, component(m, "red", "r", 0));
  putF64(out, component(m, "green", "g", 0));
  putF64(out, component(m, "blue", "b", 0));
  putF64(out, tone ? component(m, "gray", "a", 0) : component(m, "alpha", "a", 255));
  return out;
}

// A table size: the low 32 bits of an integer Number; a missing or
// non-integer size (or one above 2^63 - 1) takes the default. A size whose
// 32 bits are negative is written as 0.
int32_t tableSize(const Mapping& m, std::string_view key, int32_t fallback) {
  const YamlValue* v = m.find(key);
  if (!v) return fallback;
  std::optional<int64_t> n = integerOf(*v);
  if (!n) return fallback;
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*n)));
  return std::max(low, 0);
}

bool isUnicodeSpace(uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// Decodes one UTF-8 code point at s[i] (the text is valid UTF-8) and advances i.
uint32_t nextCodePoint(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
  uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1f) : extra == 2 ? (c & 0x0f) : (c & 0x07);
  ++i;
  for (int k = 0; k < extra && i < s.size(); ++k, ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
  return cp;
}

uint16_t readHexCell(std::string_view piece) {
  if (!piece.empty() && piece[0] == '+') piece.remove_prefix(1);
  if (piece.empty()) return 0;
  uint32_t v = 0;
  for (char c : piece) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return 0;
    v = (v << 4) | d;
    if (v > 0xffff) return 0;
  }
  return static_cast<uint16_t>(v);
}

constexpr auto kHexDigit = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    t['a' + c] = static_cast<int8_t>(10 + c);
    t['A' + c] = static_cast<int8_t>(10 + c);
  }
  return t;
}();

void appendCell(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

#if defined(__x86_64__) || defined(__i386__)
// Three cells of unpack's form at a time ("0a1f 0002 ffff " -> 1f 0a 02 00
// ff ff), as decodeCells below; 16 bytes are read from p, so `cells` must be
// more than three. Returns the cells decoded: fewer than `cells` when one is
// out of the form.
__attribute__((target("ssse3"))) size_t decodeCellsSsse3(const unsigned char* p, size_t cells, char* w) {
  const __m128i space = _mm_set1_epi8(' '), nine = _mm_set1_epi8('9'), low = _mm_set1_epi8(0x0F);
  const __m128i digitsFrom = _mm_set1_epi8('0' - 1), digitsTo = _mm_set1_epi8('9' + 1);
  const __m128i lettersFrom = _mm_set1_epi8('a' - 1), lettersTo = _mm_set1_epi8('f' + 1);
  const __m128i lowerCase = _mm_set1_epi8(0x20), weights = _mm_set1_epi16(0x0110);  // 16, 1
  // Each cell's digits c, d then a, b: the low byte first.
  const __m128i order = _mm_setr_epi8(2, 3, 0, 1, 7, 8, 5, 6, 12, 13, 10, 11, -1, -1, -1, -1);
  constexpr int kSeparators = (1 << 4) | (1 << 9) | (1 << 14);
  constexpr int kDigits = 0x3DEF;  // bytes 0-3, 5-8 and 10-13
  size_t i = 0;
  for (; i + 3 < cells; i += 3, p += 15, w += 6) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lower = _mm_or_si128(v, lowerCase);
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, digitsFrom), _mm_cmpgt_epi8(digitsTo, v));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(lower, lettersFrom), _mm_cmpgt_epi8(lettersTo, lower));
    const int hex = _mm_movemask_epi8(_mm_or_si128(digit, letter));
    const int separators = _mm_movemask_epi8(_mm_cmpeq_epi8(v, space));
    if ((hex & kDigits) != kDigits || (separators & kSeparators) != kSeparators) break;
    // A digit's value: its low four bits, and nine more for a letter.
    const __m128i nibbles =
        _mm_add_epi8(_mm_and_si128(v, low), _mm_and_si128(_mm_cmpgt_epi8(v, nine), _mm_set1_epi8(9)));
    const __m128i bytes = _mm_maddubs_epi16(_mm_shuffle_epi8(nibbles, order), weights);
    // Eight bytes written, six of them cells: the next cell's place is
    // written again with it.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(bytes, bytes));
  }
  return i;
}
#endif

// Decodes the cells of a row in unpack's form into w (two bytes a cell, low
// byte first); false when a byte is out of that form.
bool decodeCells(const unsigned char* p, size_t cells, char* w) {
  size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3 && cells > 3) {
    i = decodeCellsSsse3(p, cells, w);
    p += i * 5;
    w += i * 2;
  }
#endif
  for (; i < cells; ++i, p += 5) {
    const int a = kHexDigit[p[0]], b = kHexDigit[p[1]], c = kHexDigit[p[2]], d = kHexDigit[p[3]];
    if ((a | b | c | d) < 0 || (i + 1 < cells && p[4] != ' ')) return false;
    w[0] = static_cast<char>((c << 4) | d);
    w[1] = static_cast<char>((a << 4) | b);
    w += 2;
  }
  return true;
}

// Rows of ASCII text (all that unpack writes) are split byte by byte; any other
// row is split at Unicode white space code point by code point.
void appendRow(std::string& out, std::string_view row) {
  if (row.size() % 5 == 4) {
    // The form unpack writes: four hex digits a cell, one space between. Any
    // other byte in a separator or digit place sends the row the general way.
    const size_t base = out.size();
    out.resize(base + (row.size() / 5 + 1) * 2);
    if (decodeCells(reinterpret_cast<const unsigned char*>(row.data()), row.size() / 5 + 1,
                    out.data() + base))
      return;
    out.resize(base);
  }
  const bool ascii =
      std::all_of(row.begin(), row.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    // At most one cell per two bytes ("0 0 0"); written in place, then trimmed.
    const size_t base = out.size();
    out.resize(base + (row.size() + 1) / 2 * 2);
    char* w = out.data() + base;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(row.data());
    const unsigned char* const e = p + row.size();
    auto space = [](unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); };
    while (p < e) {
      while (p < e && space(*p)) ++p;
      if (p == e) break;
      const unsigned char* q = p;
      while (p < e && !space(*p)) ++p;
      if (*q == '+') ++q;
      uint32_t v = q < p ? 0 : 0x10000;  // a lone "+" does not read
      for (; q < p && v <= 0xffff; ++q) {
        const int d = kHexDigit[*q];
        v = d < 0 ? 0x10000 : (v << 4) | static_cast<uint32_t>(d);
      }
      if (v > 0xffff) v = 0;
      *w++ = static_cast<char>(v & 0xff);
      *w++ = static_cast<char>(v >> 8);
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return;
  }
  size_t i = 0;
  while (i < row.size()) {
    while (i < row.size()) {
      size_t j = i;
      if (!isUnicodeSpace(nextCodePoint(row, j))) break;
      i = j;
    }
    const size_t start = i;
    size_t end = i;
    while (i < row.size()) {
      size_t j = i;
      if (isUnicodeSpace(nextCodePoint(row, j))) break;
      i = j;
      end = i;
    }
    if (end > start) appendCell(out, readHexCell(row.substr(start, end - start)));
  }
}

// Table sizes come from x, y, z; when x * y * z does not fit the header's
// signed 32-bit count, the count is written as 0. Elements are written as
// read, never padded or cut.
std::string tableData(const Mapping& m) {
  const int32_t x = tableSize(m, "x", 0);
  const int32_t y = tableSize(m, "y", 1);
  const int32_t z = tableSize(m, "z", 1);
  const int64_t product = int64_t{x} * y;
  int32_t count = 0;
  if (product <= INT32_MAX && product * z <= INT32_MAX) count = static_cast<int32_t>(product * z);
  const int32_t dims = z >= 2 ? 3 : (y < 2 ? 1 : 2);
  std::string out;
  const YamlValue* data = m.find("data");
  size_t estimate = 20;
  if (data && data->isSequence()) {
    for (const YamlValue& row : data->asSequence()) {
      const YamlValue& r = lookThrough(row);
      if (r.isString()) estimate += (r.asString().size() + 1) / 5 * 2 + 2;
    }
  }
  out.reserve(estimate);
  putI32(out, dims);
  putI32(out, x);
  putI32(out, y);
  putI32(out, z);
  putI32(out, count);
  if (data && data->isSequence()) {
    for (const YamlValue& row : data->asSequence()) {
      const YamlValue& r = lookThrough(row);
      if (r.isString()) appendRow(out, r.asString());
    }
  }
  return out;
}

// Rect: x, y, width, height as four little-endian signed 32-bit integers (the
// low 32 bits of an integer; 0 for a missing value or one that is not an integer).
std::string rectData(const Mapping& m) {
  std::string out;
  out.reserve(16);
  for (std::string_view key : {"x", "y", "width", "height"}) {
    const YamlValue* v = m.find(key);
    int32_t n = 0;
    if (v && v->isInteger()) n = static_cast<int32_t>(static_cast<uint32_t>(v->asInt()));
    putI32(out, n);
  }
  return out;
}

// The dumped bytes of another class: `data` as text or as binary bytes.
std::string_view userDefinedData(const Mapping& m) {
  const YamlValue* data = m.find("data");
  if (!data) return {};
  if (data->isString()) return data->asString();
  if (data->isBinary()) return data->asBinary();
  return {};
}

// The name of an instance variable whose key is not a String: the key's own
// text in YAML flow style (`1`, `true`, `null`, `[1, 2]`, `{a: 1}`).
void flowText(const YamlValue& v, std::string& out) {
  switch (v.type()) {
    case YamlValue::Type::Null:
      out += "null";
      break;
    case YamlValue::Type::Bool:
      out += v.asBool() ? "true" : "false";
      break;
    case YamlValue::Type::Int:
      out += std::to_string(v.asInt());
      break;
    case YamlValue::Type::UInt:
      out += std::to_string(v.asUInt());
      break;
    case YamlValue::Type::Float:
      out += formatRubyFloat(v.asDouble());
      break;
    case YamlValue::Type::String:
      out += v.asString();
      break;
    case YamlValue::Type::Binary:
      out += v.asBinary();
      break;
    case YamlValue::Type::Sequence: {
      out += '[';
      bool first = true;
      for (const YamlValue& item : v.asSequence()) {
        if (!first) out += ", ";
        first = false;
        flowText(item, out);
      }
      out += ']';
      break;
    }
    case YamlValue::Type::Mapping: {
      out += '{';
      bool first = true;
      for (const auto& [key, value] : v.asMapping().entries()) {
        if (!first) out += ", ";
        first = false;
        flowText(key, out);
        out += ": ";
        flowText(value, out);
      }
      out += '}';
      break;
    }
    case YamlValue::Type::Tagged:
      out += v.tag();
      out += ' ';
      flowText(v.inner(), out);
      break;
  }
}

// ivarName into `out`, whose room is reused.
// The instance variable a key's text names.
void ivarNameInto(std::string_view name, bool command, std::string& out) {
  if (!name.empty() && name[0] == '@') name.remove_prefix(1);
  if (command) {
    if (name == "p" || name == "parameters") return void(out = "@parameters");
    if (name == "i" || name == "indent") return void(out = "@indent");
    if (name == "c" || name == "code") return void(out = "@code");
  }
  out.assign(1, '@');
  out += name;
}

void ivarNameInto(const YamlValue& key, bool command, std::string& out) {
  if (key.isString()) return ivarNameInto(key.asString(), command, out);
  if (key.isBinary()) return ivarNameInto(key.asBinary(), command, out);  // a name that is not UTF-8
  std::string text;
  flowText(key, text);
  ivarNameInto(text, command, out);
}

std::string ivarName(const YamlValue& key, bool command) {
  std::string out;
  ivarNameInto(key, command, out);
  return out;
}

bool isCommandClass(std::string_view cls) {
  return cls == "RPG::EventCommand" || cls == "EventCommand" || cls == "RPG::MoveCommand" ||
         cls == "MoveCommand";
}

uint32_t packTagged(const YamlValue& value, MarshalDocument& doc);

// An integer above Ruby's 64-bit range packs as the Float nearest to it.
uint32_t packUnsigned(uint64_t u, MarshalDocument& doc) {
  if (u <= static_cast<uint64_t>(INT64_MAX)) return doc.integer(static_cast<int64_t>(u));
  return doc.floatText(formatEngineFloat(static_cast<double>(u)));
}

uint32_t pack(const YamlValue& value, MarshalDocument& doc) {
  switch (value.type()) {
    case YamlValue::Type::Null:
      return doc.nil();
    case YamlValue::Type::Bool:
      return doc.boolean(value.asBool());
    case YamlValue::Type::Int:
      return doc.integer(value.asInt());
    case YamlValue::Type::UInt:
      return packUnsigned(value.asUInt(), doc);
    case YamlValue::Type::Float:
      return doc.floatText(formatEngineFloat(value.asDouble()));
    case YamlValue::Type::String:
      return doc.string(value.asString(), marshal::Encoding::Utf8);
    // Bytes that are not text carry no encoding, as Ruby keeps binary data.
    case YamlValue::Type::Binary:
      return doc.string(value.asBinary(), marshal::Encoding::None);
    case YamlValue::Type::Sequence: {
      const Sequence& items = value.asSequence();
      std::vector<uint32_t> elements;
      elements.reserve(items.size());
      for (const YamlValue& item : items) elements.push_back(pack(item, doc));
      return doc.array(elements);
    }
    case YamlValue::Type::Mapping: {
      const Mapping& m = value.asMapping();
      if (isColourLike(m)) {
        if (m.contains("gray")) return doc.userDefined("Tone", colourData(m, true));
        if (m.contains("alpha")) return doc.userDefined("Color", colourData(m, false));
        if (m.contains("a")) return doc.userDefined("Tone", colourData(m, true));
      }
      std::vector<std::pair<uint32_t, uint32_t>> pairs;
      pairs.reserve(m.size());
      for (const auto& [key, item] : m.entries()) {
        const uint32_t k = pack(key, doc);
        pairs.emplace_back(k, pack(item, doc));
      }
      return doc.hash(pairs);
    }
    case YamlValue::Type::Tagged:
      return packTagged(value, doc);
  }
  return doc.nil();
}

// The class a mapping's local tag names, and how it packs.
struct TagClass {
  std::string cls;
  bool userDefined = false;  // `!ruby/userdef:`: the dump of its `data`
  bool dumped = false;       // one of the engine's dumped classes, made from its entries
  // Whether packing needs all of the mapping's entries at once.
  bool wholeMapping() const { return userDefined || dumped; }
};
TagClass tagClass(std::string_view raw) {
  if (!raw.empty() && raw[0] == '!') raw.remove_prefix(1);
  const std::string tag = "!" + std::string(raw);
  if (tag.starts_with(kUserDefinedTagPrefix))
    return {unescapeClassName(std::string_view(tag).substr(kUserDefinedTagPrefix.size())), true, false};
  TagClass out;
  out.cls = tag.starts_with(kObjectPrefix)
                ? unescapeClassName(std::string_view(tag).substr(kObjectPrefix.size()))
                : tag;
  out.dumped = out.cls == "Tone" || out.cls == "Color" || out.cls == "Table" || out.cls == "Rect";
  return out;
}

// The window tone in its list form ([red, green, blue] or [red, green, blue,
// gray], numbers), which hand-written and other tools' files hold: the engine
// reads a Tone there, and an Array would stop the game.
std::optional<std::string> toneOfList(const YamlValue& item) {
  const YamlValue& v = item.isTagged() ? item.inner() : item;
  if (!v.isSequence()) return std::nullopt;
  const Sequence& parts = v.asSequence();
  if (parts.size() < 3 || parts.size() > 4) return std::nullopt;
  std::string out;
  out.reserve(32);
  for (const YamlValue& part : parts) {
    if (!part.isNumber()) return std::nullopt;
    putF64(out, part.asDouble());
  }
  if (parts.size() == 3) putF64(out, 0);
  return out;
}

// An object of class `cls` with the mapping's entries as its instance
// variables. The entry whose key is the text `packedKey`, if given, takes the
// node `packed`, made beforehand.
uint32_t packObject(const std::string& cls, const Mapping& m, MarshalDocument& doc,
                    std::string_view packedKey = {}, uint32_t packed = marshal::kNone) {
  const bool command = isCommandClass(cls);
  std::vector<std::string> names;
  std::vector<uint32_t> nodes;
  names.reserve(m.size());
  nodes.reserve(m.size());
  for (const auto& [key, item] : m.entries()) {
    names.push_back(ivarName(key, command));
    const bool given = !packedKey.empty() && key.isString() && key.asString() == packedKey;
    if (!given && cls == "RPG::System" && key.isString() && key.asString() == "window_tone")
      if (std::optional<std::string> tone = toneOfList(item)) {
        nodes.push_back(doc.userDefined("Tone", *tone));
        continue;
      }
    nodes.push_back(given ? packed : pack(item, doc));
  }
  std::vector<std::pair<std::string_view, uint32_t>> ivars;
  ivars.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) ivars.emplace_back(names[i], nodes[i]);
  return doc.object(cls, ivars);
}

uint32_t packTagged(const YamlValue& value, MarshalDocument& doc) {
  const YamlValue& inner = value.inner();
  if (!inner.isMapping()) return pack(inner, doc);
  const Mapping& m = inner.asMapping();
  const TagClass tag = tagClass(value.tag());
  if (tag.userDefined) return doc.userDefined(tag.cls, userDefinedData(m));
  const std::string& cls = tag.cls;
  if (cls == "Tone") return doc.userDefined("Tone", colourData(m, true));
  if (cls == "Color") return doc.userDefined("Color", colourData(m, false));
  if (cls == "Table") return doc.userDefined("Table", tableData(m));
  if (cls == "Rect") return doc.userDefined("Rect", rectData(m));

  return packObject(cls, m, doc);
}

// A Table in the form unpack writes (x, y, z, then data: the rows, nothing
// else), read straight into the bytes tableData makes of the whole mapping:
// its rows are never held as values. Anything else about it (other keys or
// order, tags, nested collections) is refused, and the reader of the text
// then reads the whole text the general way.
class TableText {
 public:
  static constexpr std::string_view kTag = "!ruby/object:Table";

  bool active() const { return step_ != Step::None; }
  // The Table's mapping has opened.
  void begin() {
    step_ = Step::Key;
    keys_ = 0;
  }

  // A scalar inside the Table; false when the Table leaves the form.
  bool scalar(std::string value, yaml::BlockScalarStyle style, const yaml::BlockTag& tag) {
    if (tag.id != 0) return false;
    static constexpr std::string_view kKeys[] = {"x", "y", "z", "data"};
    switch (step_) {
      case Step::Key:
        if (style != yaml::BlockScalarStyle::Plain || value != kKeys[keys_]) return false;
        if (keys_ < 3) {
          step_ = Step::Size;
          return true;
        }
        {
          // The sizes are known: the header first, then room for the cells it promises.
          Mapping header;
          for (size_t i = 0; i < 3; ++i)
            header.append(YamlValue::string(std::string(kKeys[i])), std::move(sizes_[i]));
          cells_ = tableData(header);
          int32_t count = 0;
          std::memcpy(&count, cells_.data() + 16, 4);
          cells_.reserve(cells_.size() + static_cast<size_t>(std::clamp(count, 0, 1 << 24)) * 2);
        }
        step_ = Step::DataOpen;
        return true;
      case Step::Size: {
        bool ok = true;
        sizes_[keys_++] = yaml::blockScalarValue(std::move(value), style, tag, ok);
        step_ = Step::Key;
        return ok;
      }
      case Step::Rows:
        // A quoted row is a string as it stands.
        if (style == yaml::BlockScalarStyle::Plain)
          plainRow(value);
        else
          appendRow(cells_, value);
        return true;
      default:
        return false;
    }
  }

  // A plain scalar inside the Table, as it stands in the text.
  bool plainScalar(std::string_view text, const yaml::BlockTag& tag) {
    if (step_ != Step::Rows || tag.id != 0)
      return scalar(std::string(text), yaml::BlockScalarStyle::Plain, tag);
    plainRow(text);
    return true;
  }

  // A collection opens inside the Table: only the list of rows may.
  bool open(bool sequence, const yaml::BlockTag& tag) {
    if (step_ != Step::DataOpen || !sequence || tag.id != 0) return false;
    step_ = Step::Rows;
    return true;
  }

  // A collection inside the Table or the Table itself closes.
  enum class Closed { Rows, Table, Refused };
  Closed close() {
    if (step_ == Step::Rows) {
      step_ = Step::End;
      return Closed::Rows;
    }
    if (step_ != Step::End) return Closed::Refused;
    step_ = Step::None;
    return Closed::Table;
  }

  // The Table's bytes, once close() answered Table.
  std::string& cells() { return cells_; }

 private:
  // A plain row may read as something other than text, which tableData leaves out.
  void plainRow(std::string_view text) {
    if (yaml::readPlainScalar(text).type == yaml::YamlScalarType::String) appendRow(cells_, text);
  }

  enum class Step { None, Key, Size, DataOpen, Rows, End };
  Step step_ = Step::None;
  size_t keys_ = 0;
  YamlValue sizes_[3];
  std::string cells_;
};

// What a local tag on a mapping makes of it, worked out once per tag of a
// reading (the reader numbers them).
struct ObjectTag {
  bool known = false;
  bool whole = false;    // packed from all its entries at once (TagClass::wholeMapping)
  bool command = false;  // an event or move command: short keys stand for long names
  uint32_t classSymbol = 0;
  // The plain keys last seen at each place of an object of this tag (views of
  // the text being read) with their symbols: objects of one class mostly
  // have the same keys in the same order.
  std::vector<std::pair<std::string_view, uint32_t>> keys;
};

// Packs what the block reader reads straight into the document: lists and
// objects become Marshal nodes as their entries arrive, so no tree of the
// file is ever held. A mapping whose packing needs all its entries at once (a
// Hash, which may be a colour; a dumped class) and a key that is a collection
// are built as small trees first and packed when they end. The nodes are
// those pack() makes of the whole tree, in the same order.
class PackSink final : public yaml::BlockSink {
 public:
  // `depthAbove`: collections open around the text this sink reads (it reads
  // one value inside a larger text), counted against the depth limit.
  // `tags`: what the tags of the reading make of objects, when the sink reads
  // a part of it and other sinks read other parts (they share it).
  explicit PackSink(MarshalDocument& doc, size_t depthAbove = 0, std::vector<ObjectTag>* tags = nullptr)
      : doc_(doc), depthAbove_(depthAbove), objectTags_(tags ? tags : &ownTags_) {}
  PackSink(const PackSink&) = delete;
  PackSink& operator=(const PackSink&) = delete;

  void scalar(size_t start, size_t end, std::string value, yaml::BlockScalarStyle style,
              const yaml::BlockTag& tag) override {
    if (stopped_) return;
    if (tree_) return tree_->scalar(start, end, std::move(value), style, tag);
    if (table_.active()) {
      if (!table_.scalar(std::move(value), style, tag)) stop();
      return;
    }
    // A value without a tag goes straight to its node: the node pack() makes
    // of the value blockScalarValue() reads.
    if (tag.id == 0 && !atKey()) return deliverNode(untaggedScalar(value, style));
    bool ok = true;
    YamlValue v = yaml::blockScalarValue(std::move(value), style, tag, ok);
    if (!ok) bad_ = true;
    deliver(std::move(v));
  }

  // Most scalars are plain and untagged: values go straight to their nodes,
  // and a key that reads as text is kept as it stands in the text.
  void plainScalar(size_t start, size_t end, std::string_view text, const yaml::BlockTag& tag) override {
    if (!stopped_ && !tree_ && table_.active()) {
      if (!table_.plainScalar(text, tag)) stop();
      return;
    }
    if (stopped_ || tree_ || tag.id != 0)
      return scalar(start, end, std::string(text), yaml::BlockScalarStyle::Plain, tag);
    if (!atKey()) return deliverNode(untaggedScalar(text, yaml::BlockScalarStyle::Plain));
    const Frame& f = stack_.back();
    auto& seen = objectTag(f.tagId).keys;
    const size_t place = keys_.size() - f.keys;
    // A key remembered at this place read as text when it was first seen.
    if (place < seen.size() && seen[place].first == text)
      return addKey(seen[place].second, {text, kNoKeyValue});
    if (yaml::readPlainScalar(text).type != yaml::YamlScalarType::String)
      return scalar(start, end, std::string(text), yaml::BlockScalarStyle::Plain, tag);
    ivarNameInto(text, f.command, name_);
    const uint32_t symbol = doc_.intern(name_);
    if (place < seen.size())
      seen[place] = {text, symbol};
    else if (place == seen.size() && place < kKeyPlacesRemembered)
      seen.emplace_back(text, symbol);
    addKey(symbol, {text, kNoKeyValue});
  }

  bool open(bool sequence, size_t start, const yaml::BlockTag& tag, bool flow) override {
    if (stopped_) return false;
    if (!sequence && tag.id == 0) sawUntaggedMapping_ = true;
    if (tree_) return tree_->open(sequence, start, tag, flow);
    if (table_.active()) {
      if (!table_.open(sequence, tag)) return stop(), false;
      return true;
    }
    if (stack_.size() + depthAbove_ >= kMaxDepth) return false;  // the general reading reports it
    const bool keyPosition = atKey();
    if (!keyPosition && !sequence && tag.text == TableText::kTag &&
        stack_.size() + depthAbove_ + 2 < kMaxDepth) {
      table_.begin();
      return true;
    }
    const ObjectTag* object = nullptr;
    bool streamed = !keyPosition;
    if (streamed && !sequence) {
      streamed = yaml::isLocalBlockTag(tag);
      if (streamed) {
        object = &objectTag(tag);
        streamed = !object->whole;
      }
    }
    if (!streamed) {
      tree_.emplace(stack_.size() + depthAbove_);
      return tree_->open(sequence, start, tag, flow);
    }
    Frame& f = stack_.emplace_back();
    f.object = !sequence;
    f.first = nodes_.size();
    f.keys = keys_.size();
    f.keyValues = keyValues_.size();
    if (f.object) {
      f.command = object->command;
      f.classSymbol = object->classSymbol;
      f.tagId = tag.id;
    }
    return true;
  }

  void close(size_t end) override {
    if (stopped_) return;
    if (tree_) {
      tree_->close(end);
      if (tree_->depth() > 0) return;
      const bool whole = tree_->hasRoot();
      YamlValue v = tree_->take();
      tree_.reset();
      if (!whole) bad_ = true;
      return deliver(std::move(v));
    }
    if (table_.active()) {
      switch (table_.close()) {
        case TableText::Closed::Rows:
          return;
        case TableText::Closed::Table: {
          const uint32_t node = doc_.userDefined("Table", table_.cells());
          table_.cells().clear();
          return deliverNode(node);
        }
        case TableText::Closed::Refused:
          return stop();
      }
    }
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    const std::span<const uint32_t> children(nodes_.data() + f.first, nodes_.size() - f.first);
    uint32_t node;
    if (!f.object) {
      node = doc_.array(children);
    } else {
      node = object(f, children);
      keys_.resize(f.keys);
      keyValues_.resize(f.keyValues);
      keySymbols_.resize(f.keys);
    }
    nodes_.resize(f.first);
    deliverNode(node);
  }

  // The whole text was a value (and every !binary text was base64).
  bool done() const { return hasRoot_ && !bad_ && !stopped_ && stack_.empty() && !tree_; }
  uint32_t root() const { return root_; }
  // Whether a mapping without a tag came by (one that class tags may change).
  bool sawUntaggedMapping() const { return sawUntaggedMapping_; }

 private:
  static constexpr size_t kMaxDepth = 128;

  void stop() { stopped_ = true; }
  // Whether what comes next is a key of the innermost open object.
  bool atKey() const { return !stack_.empty() && stack_.back().object && stack_.back().expectKey; }

  struct Frame {
    bool object = false;
    bool command = false;
    bool expectKey = true;
    size_t first = 0;      // its first child node in nodes_
    size_t keys = 0;       // its first key in keys_ and keySymbols_ (objects)
    size_t keyValues = 0;  // its first entry in keyValues_
    uint32_t classSymbol = 0;
    uint32_t tagId = 0;  // objects: the tag's number in the reading
  };

  // A key of an open object: a plain key that reads as text is a view of the
  // text being read (alive as long as the reading); any other has its value in
  // keyValues_.
  static constexpr uint32_t kNoKeyValue = UINT32_MAX;
  static constexpr size_t kKeyPlacesRemembered = 64;
  struct Key {
    std::string_view text;
    uint32_t value = kNoKeyValue;
  };

  ObjectTag& objectTag(uint32_t id) { return (*objectTags_)[id]; }
  const ObjectTag& objectTag(const yaml::BlockTag& tag) {
    if (tag.id >= objectTags_->size()) objectTags_->resize(tag.id + 1);
    ObjectTag& known = (*objectTags_)[tag.id];
    if (!known.known) {
      const TagClass object = tagClass(tag.text);
      known.known = true;
      known.whole = object.wholeMapping();
      known.command = isCommandClass(object.cls);
      if (!known.whole) known.classSymbol = doc_.intern(object.cls);
    }
    return known;
  }

  uint32_t untaggedScalar(std::string_view text, yaml::BlockScalarStyle style) {
    if (style != yaml::BlockScalarStyle::Plain) return doc_.string(text, marshal::Encoding::Utf8);
    const yaml::PlainScalar p = yaml::readPlainScalar(text);
    switch (p.type) {
      case yaml::YamlScalarType::Null:
        return doc_.nil();
      case yaml::YamlScalarType::Bool:
        return doc_.boolean(p.boolean);
      case yaml::YamlScalarType::Int:
        if (!p.negative) return packUnsigned(p.magnitude, doc_);
        return doc_.integer(p.magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                               : -static_cast<int64_t>(p.magnitude));
      case yaml::YamlScalarType::Float:
        return doc_.floatText(formatEngineFloat(p.real));
      case yaml::YamlScalarType::String:
        break;
    }
    return doc_.string(text, marshal::Encoding::Utf8);
  }

  // A finished value (a scalar or a small tree) at the current place.
  void deliver(YamlValue v) {
    if (atKey()) {
      ivarNameInto(v, stack_.back().command, name_);
      addKey(doc_.intern(name_), {{}, static_cast<uint32_t>(keyValues_.size())});
      keyValues_.push_back(std::move(v));
      return;
    }
    deliverNode(pack(v, doc_));
  }

  // The innermost open object's next key, naming the instance variable `symbol`.
  void addKey(uint32_t symbol, const Key& key) {
    keySymbols_.push_back(symbol);
    keys_.push_back(key);
    stack_.back().expectKey = false;
  }

  void deliverNode(uint32_t node) {
    if (stack_.empty()) {
      root_ = node;
      hasRoot_ = true;
      return;
    }
    Frame& f = stack_.back();
    nodes_.push_back(node);
    if (f.object) f.expectKey = true;
  }

  // An object of the frame's class from its keys and value nodes. A key that
  // comes again keeps its first place and takes the later value, as in a
  // Mapping; a key left without a value is dropped, as the tree reading does.
  // Equal keys have equal names, so only keys of one name are compared.
  uint32_t object(const Frame& f, std::span<const uint32_t> values) {
    const std::span<const Key> keys(keys_.data() + f.keys, values.size());
    const std::span<const uint32_t> symbols(keySymbols_.data() + f.keys, values.size());
    chosen_.assign(values.begin(), values.end());
    dropped_.assign(keys.size(), 0);
    for (size_t i = 1; i < keys.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (dropped_[j] || symbols[j] != symbols[i] || !sameKey(keys[j], keys[i])) continue;
        chosen_[j] = values[i];
        dropped_[i] = 1;
        break;
      }
    }
    members_.clear();
    for (size_t i = 0; i < keys.size(); ++i)
      if (!dropped_[i]) members_.push_back({symbols[i], chosen_[i]});
    return doc_.object(f.classSymbol, members_);
  }

  // Keys that are equal as values (a plain name and the same name quoted are).
  bool sameKey(const Key& a, const Key& b) const {
    if (a.value != kNoKeyValue && b.value != kNoKeyValue) return keyValues_[a.value] == keyValues_[b.value];
    if (a.value == kNoKeyValue && b.value == kNoKeyValue) return a.text == b.text;
    const YamlValue& v = keyValues_[a.value != kNoKeyValue ? a.value : b.value];
    return v.isString() && v.asString() == (a.value == kNoKeyValue ? a.text : b.text);
  }

  MarshalDocument& doc_;
  size_t depthAbove_ = 0;
  bool sawUntaggedMapping_ = false;
  std::vector<Frame> stack_;
  std::vector<uint32_t> nodes_;         // children of the open collections, innermost last
  std::vector<Key> keys_;               // keys of the open objects, innermost last
  std::vector<YamlValue> keyValues_;    // the values of keys not kept as text
  std::vector<uint32_t> keySymbols_;    // the instance variable name of each of keys_
  std::vector<ObjectTag> ownTags_;      // by tag number, unless shared
  std::vector<ObjectTag>* objectTags_;  // ownTags_ or those shared
  std::string name_;                    // an instance variable's name, made in place
  // Scratch of object(), kept between objects.
  std::vector<uint32_t> chosen_;
  std::vector<uint8_t> dropped_;
  std::vector<marshal::Member> members_;
  std::optional<yaml::BlockTreeBuilder> tree_;  // a part being built as a tree
  TableText table_;                             // the Table being read, if any
  uint32_t root_ = marshal::kNone;
  bool hasRoot_ = false;
  bool bad_ = false;
  bool stopped_ = false;  // the text left the form read here
};

// Whether normalisePageGraphics would leave an event as it stands, judged
// from its packed nodes: every page object has one graphic, which is nil or
// an object with each field of the engine's graphic once, a number where the
// field is a number and a text otherwise.
bool pageGraphicsComplete(const MarshalDocument& doc, uint32_t event, rpg::Engine engine) {
  // The single member `name` of an object: kNone when absent, and false when it comes twice.
  auto member = [&](uint32_t object, std::string_view name, uint32_t& node) {
    node = marshal::kNone;
    for (const marshal::Member& m : doc.members(object)) {
      if (doc.symbol(m.symbol) != name) continue;
      if (node != marshal::kNone) return false;
      node = m.node;
    }
    return true;
  };
  using marshal::Kind;
  if (doc.node(event).kind != Kind::Object) return true;  // left alone
  uint32_t pages = marshal::kNone;
  if (!member(event, "@pages", pages)) return false;
  if (pages == marshal::kNone || doc.node(pages).kind != Kind::Array) return true;
  const rpg::Shape& shape = rpg::defaultShape(engine, rpg::ShapeKind::Graphic);
  std::string name;
  for (const uint32_t page : doc.children(pages)) {
    const marshal::Node& p = doc.node(page);
    if (p.kind != Kind::Object) {
      // Pages that are no object are left alone; one dumped from a mapping is not judged here.
      if (p.flags & marshal::flag::UserDefined) return false;
      continue;
    }
    uint32_t graphic = marshal::kNone;
    if (!member(page, "@graphic", graphic) || graphic == marshal::kNone) return false;
    const marshal::Node& g = doc.node(graphic);
    if (g.kind == Kind::Nil) continue;
    if (g.kind != Kind::Object) return false;
    for (const rpg::ShapeField& field : shape.fields) {
      name.assign(1, '@');
      name += field.key;
      uint32_t value = marshal::kNone;
      if (!member(graphic, name, value) || value == marshal::kNone) return false;
      const marshal::Node& v = doc.node(value);
      const bool fits = field.kind == rpg::ShapeField::Kind::Int
                            ? v.kind == Kind::Fixnum || v.kind == Kind::Bignum || v.kind == Kind::Float
                            : v.kind == Kind::String && v.encoding == marshal::Encoding::Utf8 &&
                                  !(v.flags & marshal::flag::UserDefined);
      if (!fits) return false;
    }
  }
  return true;
}

// Reads a map's text into a tree, but each Table written in the form unpack
// writes (x, y, z, then the rows of data, nothing else) goes straight into its
// packed bytes, as the user-defined dump it packs to: a large map's tiles are
// never held as rows of text. Anything else about a Table (other keys or
// order, tags, nested collections) stops the reading, and the caller reads the
// text the general way.
//
// Given a document, the events of a map tagged as the engine's map go
// straight into it as well, each packed as it ends, when they are in the form
// in which normalise() leaves them as they stand: integer ids, each once,
// every mapping inside an event tagged, every page with its whole graphic.
// The tree then holds an empty mapping in their place (see packMapText).
class MapTextSink final : public yaml::BlockSink {
 public:
  MapTextSink() = default;
  MapTextSink(MarshalDocument& doc, rpg::Engine engine) : doc_(&doc), engine_(engine) {}

  void scalar(size_t start, size_t end, std::string value, yaml::BlockScalarStyle style,
              const yaml::BlockTag& tag) override {
    if (deviated_) return;
    if (inEvents_) return eventsScalar(start, end, std::move(value), style, tag);
    if (table_.active()) {
      if (!table_.scalar(std::move(value), style, tag)) deviate();
      return;
    }
    if (rootIsMap_ && tree_.depth() == 1) rootScalar(value, tag);
    tree_.scalar(start, end, std::move(value), style, tag);
  }

  void plainScalar(size_t start, size_t end, std::string_view text, const yaml::BlockTag& tag) override {
    // An event's own scalars and a Table's rows are taken as they stand.
    if (!deviated_ && inEvents_ && event_) return event_->plainScalar(start, end, text, tag);
    if (!deviated_ && !inEvents_ && table_.active()) {
      if (!table_.plainScalar(text, tag)) deviate();
      return;
    }
    scalar(start, end, std::string(text), yaml::BlockScalarStyle::Plain, tag);
  }

  bool open(bool sequence, size_t start, const yaml::BlockTag& tag, bool flow) override {
    if (deviated_) return false;
    if (inEvents_) return eventsOpen(sequence, start, tag, flow);
    if (table_.active()) {
      if (!table_.open(sequence, tag)) return deviate(), false;
      return true;
    }
    if (tree_.depth() == 0 && !tree_.hasRoot()) {
      rootIsMap_ = doc_ && !sequence && tag.text == kMapTag;
    } else if (rootIsMap_ && tree_.depth() == 1) {
      if (rootExpectKey_) return deviate(), false;  // a collection as a key of the map
      if (rootKey_ == "events" && !sequence && tag.id == 0) {
        inEvents_ = true;
        return true;
      }
    }
    if (!sequence && tag.text == TableText::kTag && tree_.depth() + 2 < kMaxDepth) {
      table_.begin();
      return true;
    }
    return tree_.open(sequence, start, tag, flow);
  }

  void close(size_t end) override {
    if (deviated_) return;
    if (inEvents_) return eventsClose(end);
    if (!table_.active()) {
      tree_.close(end);
      return rootValueEnded();
    }
    switch (table_.close()) {
      case TableText::Closed::Rows:
        return;
      case TableText::Closed::Table: {
        Mapping dump;
        dump.append(YamlValue::string("data"), YamlValue::binary(std::move(table_.cells())));
        table_.cells() = std::string();
        tree_.value(YamlValue::tagged(std::string(kUserDefinedTagPrefix) + "Table",
                                      YamlValue::mapping(std::move(dump))),
                    2);
        return rootValueEnded();
      }
      case TableText::Closed::Refused:
        return deviate();
    }
  }

  std::optional<YamlValue> take() {
    if (deviated_ || inEvents_ || table_.active() || !tree_.hasRoot()) return std::nullopt;
    return tree_.take();
  }

  // The events' Hash node, when the events went straight into the document.
  std::optional<uint32_t> eventsNode() const { return eventsNode_; }

 private:
  static constexpr size_t kMaxDepth = 128;
  static constexpr std::string_view kMapTag = "!ruby/object:RPG::Map";

  void deviate() { deviated_ = true; }

  // A scalar directly in the map's mapping: a key, or a value.
  void rootScalar(const std::string& value, const yaml::BlockTag& tag) {
    if (!rootExpectKey_) {
      rootExpectKey_ = true;
      return;
    }
    // A tagged key could name the events as well: such a text goes the general way.
    if (tag.id != 0 || (value == "events" && eventsNode_)) return deviate();
    rootKey_ = value;
    rootExpectKey_ = false;
  }
  void rootValueEnded() {
    if (rootIsMap_ && tree_.depth() == 1) rootExpectKey_ = true;
  }

  void eventsScalar(size_t start, size_t end, std::string value, yaml::BlockScalarStyle style,
                    const yaml::BlockTag& tag) {
    if (event_) return event_->scalar(start, end, std::move(value), style, tag);
    if (!eventKeyNext_ || tag.id != 0 || style != yaml::BlockScalarStyle::Plain) return deviate();
    const yaml::PlainScalar id = yaml::readPlainScalar(value);
    if (id.type != yaml::YamlScalarType::Int || id.negative ||
        id.magnitude > static_cast<uint64_t>(INT64_MAX))
      return deviate();
    const int64_t n = static_cast<int64_t>(id.magnitude);
    // Ids come in any order; one given twice goes the tree way, where the later
    // event takes the earlier one's place.
    if (!eventIds_.insert(n).second) return deviate();
    eventId_ = n;
    eventKeyNext_ = false;
  }

  bool eventsOpen(bool sequence, size_t start, const yaml::BlockTag& tag, bool flow) {
    if (event_) {
      ++eventDepth_;
      return event_->open(sequence, start, tag, flow);
    }
    if (eventKeyNext_ || sequence || !yaml::isLocalBlockTag(tag)) return deviate(), false;
    event_.emplace(*doc_, size_t{2}, &eventTags_);
    eventDepth_ = 1;
    return event_->open(sequence, start, tag, flow);
  }

  void eventsClose(size_t end) {
    if (event_) {
      event_->close(end);
      if (--eventDepth_ > 0) return;
      const bool whole = event_->done() && !event_->sawUntaggedMapping();
      const uint32_t node = event_->root();
      event_.reset();
      if (!whole || !pageGraphicsComplete(*doc_, node, engine_)) return deviate();
      events_.emplace_back(eventId_, node);
      eventKeyNext_ = true;
      return;
    }
    // The events' mapping ends.
    if (!eventKeyNext_) return deviate();
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    pairs.reserve(events_.size());
    for (const auto& [id, node] : events_) pairs.emplace_back(doc_->integer(id), node);
    eventsNode_ = doc_->hash(pairs);
    events_.clear();
    inEvents_ = false;
    tree_.value(YamlValue::mapping(), 1);
    rootValueEnded();
  }

  yaml::BlockTreeBuilder tree_;
  TableText table_;  // the Table being read, if any
  bool deviated_ = false;

  // The events (with a document only).
  MarshalDocument* doc_ = nullptr;
  rpg::Engine engine_ = rpg::Engine::VxAce;
  bool rootIsMap_ = false;                            // the root is a mapping tagged as the engine's map
  bool rootExpectKey_ = true;                         // in the map's mapping, a key comes next
  std::string rootKey_;                               // the map's key whose value comes next
  bool inEvents_ = false;                             // inside the events' mapping
  bool eventKeyNext_ = true;                          // there, an id comes next
  int64_t eventId_ = 0;                               // the id of the event being read
  std::vector<ObjectTag> eventTags_;                  // shared by the events' sinks
  std::optional<PackSink> event_;                     // the event being read
  size_t eventDepth_ = 0;                             // collections open in it
  std::vector<std::pair<int64_t, uint32_t>> events_;  // ids and nodes, in the text's order
  std::unordered_set<int64_t> eventIds_;              // the ids read so far
  std::optional<uint32_t> eventsNode_;
};

}  // namespace

std::optional<YamlValue> parseMapText(std::string_view text) {
  MapTextSink sink;
  if (!yaml::readBlockLayout(text, sink)) return std::nullopt;
  return sink.take();
}

MapPacked packMapText(std::string_view text, rpg::Engine engine, MarshalDocument& document,
                      const std::function<void()>& textRead) {
  std::optional<YamlValue> root;
  std::optional<uint32_t> events;
  {
    MapTextSink sink(document, engine);
    if (yaml::readBlockLayout(text, sink)) root = sink.take();
    events = sink.eventsNode();
  }
  if (!root) {
    // Events in another form go through the tree.
    document.clear();
    events.reset();
    root = parseMapText(text);
    if (!root) return MapPacked::No;
  }
  if (textRead) textRead();
  normaliseMap(*root, engine);
  if (!events) {
    document.setRoot(packValue(*root, document));
    return MapPacked::Yes;
  }
  // The map object as packTagged makes it, with the events' node in the place
  // of their empty mapping.
  document.setRoot(
      packObject(tagClass(root->tag()).cls, root->inner().asMapping(), document, "events", *events));
  return MapPacked::EventsStraight;
}

bool packBlockText(std::string_view text, MarshalDocument& document) {
  PackSink sink(document);
  if (!yaml::readBlockLayout(text, sink) || !sink.done()) return false;
  document.setRoot(sink.root());
  return true;
}

bool normaliseTouches(std::string_view baseName) {
  return rpg::isMapFileName(baseName) || baseName == "MapInfos" || baseName == "CommonEvents";
}

void normalise(YamlValue& value, std::string_view baseName, rpg::Engine engine) {
  if (rpg::isMapFileName(baseName)) {
    normaliseMap(value, engine);
  } else if (baseName == "MapInfos") {
    if (value.isMapping()) normaliseElements(value, baseName, engine);
  } else if (baseName == "CommonEvents") {
    if (value.isSequence()) normaliseElements(value, baseName, engine);
  }
}

uint32_t packValue(const YamlValue& value, MarshalDocument& document) {
  return pack(value, document);
}

}  // namespace tavrel::convert
