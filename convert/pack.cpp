#include "convert/pack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/mapping_class_tag.h"
#include "convert/mapping_float.h"
#include "rpg/class_tags.h"
#include "rpg/schema.h"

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
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Mapping rebuilt;
    rebuilt.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
      if (i + 1 < keyed.size() && keyed[i + 1].first == keyed[i].first) continue;  // a later pair wins
      rebuilt.append(YamlValue::integer(keyed[i].first), std::move(keyed[i].second));
    }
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

// Rows of ASCII text (all that unpack writes) are split byte by byte; any other
// row is split at Unicode white space code point by code point.
void appendRow(std::string& out, std::string_view row) {
  const bool ascii =
      std::all_of(row.begin(), row.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && row.size() % 5 == 4) {
    // The form unpack writes: four hex digits a cell, one space between. Any
    // other byte in a separator or digit place sends the row the general way.
    const size_t cells = row.size() / 5 + 1;
    const size_t base = out.size();
    out.resize(base + cells * 2);
    char* w = out.data() + base;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(row.data());
    bool canonical = true;
    for (size_t i = 0; i < cells && canonical; ++i, p += 5) {
      const int a = kHexDigit[p[0]], b = kHexDigit[p[1]], c = kHexDigit[p[2]], d = kHexDigit[p[3]];
      canonical = (a | b | c | d) >= 0 && (i + 1 == cells || p[4] == ' ');
      w[0] = static_cast<char>((c << 4) | d);
      w[1] = static_cast<char>((a << 4) | b);
      w += 2;
    }
    if (canonical) return;
    out.resize(base);
  }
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
std::string userDefinedData(const Mapping& m) {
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

std::string ivarName(const YamlValue& key, bool command) {
  std::string text;
  if (key.isString()) {
    text = key.asString();
  } else if (key.isBinary()) {
    text = key.asBinary();  // a name that is not UTF-8, kept as its bytes
  } else {
    flowText(key, text);
  }
  std::string_view name = text;
  if (!name.empty() && name[0] == '@') name.remove_prefix(1);
  if (command) {
    if (name == "p" || name == "parameters") return "@parameters";
    if (name == "i" || name == "indent") return "@indent";
    if (name == "c" || name == "code") return "@code";
  }
  std::string out = "@";
  out += name;
  return out;
}

bool isCommandClass(std::string_view cls) {
  return cls == "RPG::EventCommand" || cls == "EventCommand" || cls == "RPG::MoveCommand" ||
         cls == "MoveCommand";
}

uint32_t packTagged(const YamlValue& value, MarshalDocument& doc);

uint32_t pack(const YamlValue& value, MarshalDocument& doc) {
  switch (value.type()) {
    case YamlValue::Type::Null:
      return doc.nil();
    case YamlValue::Type::Bool:
      return doc.boolean(value.asBool());
    case YamlValue::Type::Int:
      return doc.integer(value.asInt());
    case YamlValue::Type::UInt: {
      const uint64_t u = value.asUInt();
      if (u <= static_cast<uint64_t>(INT64_MAX)) return doc.integer(static_cast<int64_t>(u));
      return doc.floatText(formatRubyFloat(static_cast<double>(u)));
    }
    case YamlValue::Type::Float:
      return doc.floatText(formatRubyFloat(value.asDouble()));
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

uint32_t packTagged(const YamlValue& value, MarshalDocument& doc) {
  const YamlValue& inner = value.inner();
  if (!inner.isMapping()) return pack(inner, doc);
  std::string_view raw = value.tag();
  if (!raw.empty() && raw[0] == '!') raw.remove_prefix(1);
  const std::string tag = "!" + std::string(raw);
  const Mapping& m = inner.asMapping();
  if (tag.starts_with(kUserDefinedTagPrefix)) {
    return doc.userDefined(unescapeClassName(std::string_view(tag).substr(kUserDefinedTagPrefix.size())),
                           userDefinedData(m));
  }
  const std::string cls = tag.starts_with(kObjectPrefix)
                              ? unescapeClassName(std::string_view(tag).substr(kObjectPrefix.size()))
                              : tag;
  if (cls == "Tone") return doc.userDefined("Tone", colourData(m, true));
  if (cls == "Color") return doc.userDefined("Color", colourData(m, false));
  if (cls == "Table") return doc.userDefined("Table", tableData(m));
  if (cls == "Rect") return doc.userDefined("Rect", rectData(m));

  const bool command = isCommandClass(cls);
  std::vector<std::string> names;
  std::vector<uint32_t> nodes;
  names.reserve(m.size());
  nodes.reserve(m.size());
  for (const auto& [key, item] : m.entries()) {
    names.push_back(ivarName(key, command));
    nodes.push_back(pack(item, doc));
  }
  std::vector<std::pair<std::string_view, uint32_t>> ivars;
  ivars.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) ivars.emplace_back(names[i], nodes[i]);
  return doc.object(cls, ivars);
}

}  // namespace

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
