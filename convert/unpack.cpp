#include "convert/unpack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "convert/mapping_class_tag.h"
#include "convert/mapping_float.h"

namespace tavrel::convert {

using marshal::Kind;
using marshal::MarshalDocument;
using yaml::Mapping;
using yaml::Sequence;
using yaml::YamlValue;

namespace {

// A table header can promise far more cells than its data holds. Missing
// cells are written as "0000", but only up to these limits, so that a
// 20-byte dump cannot make us build billions of rows. The largest engine map
// (500 x 500 x 3) has 750 000 cells.
constexpr uint64_t kTableFillLimit = uint64_t{1} << 20;
constexpr uint64_t kEmptyRowLimit = uint64_t{1} << 16;  // rows of width 0 hold no data at all

int32_t readI32(std::string_view data, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[offset + i]);
  return static_cast<int32_t>(v);
}

double readF64(std::string_view data, size_t offset) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[offset + i]);
  return std::bit_cast<double>(v);
}

uint64_t saturatingMul(uint64_t a, uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

YamlValue unpackTable(std::string_view data) {
  Mapping m;
  if (data.size() < 20) {
    m.append(YamlValue::string("x"), YamlValue::integer(0));
    m.append(YamlValue::string("y"), YamlValue::integer(0));
    m.append(YamlValue::string("z"), YamlValue::integer(0));
    m.append(YamlValue::string("data"), YamlValue::sequence());
    return YamlValue::tagged("!ruby/object:Table", YamlValue::mapping(std::move(m)));
  }
  const int32_t dims = readI32(data, 0);
  const int32_t xsize = readI32(data, 4);
  const int32_t ysize = readI32(data, 8);
  const int32_t zsize = readI32(data, 12);
  const int32_t count = readI32(data, 16);
  const uint64_t x = static_cast<uint64_t>(std::max(xsize, 0));
  const uint64_t y = static_cast<uint64_t>(std::max(ysize, 0));
  const uint64_t z = static_cast<uint64_t>(std::max(zsize, 0));
  const uint64_t available = (data.size() - 20) / 2;
  const unsigned char* cells = reinterpret_cast<const unsigned char*>(data.data()) + 20;

  Sequence rows;
  if ((dims < 3 || zsize > 0) && (dims < 2 || ysize > 0)) {
    const uint64_t width = dims > 0 ? x : static_cast<uint64_t>(std::max(count, 0));
    const uint64_t zsteps = dims > 2 ? z : 1;
    const uint64_t ysteps = dims > 1 ? y : 1;
    uint64_t rowCount = saturatingMul(zsteps, ysteps);
    if (width == 0) rowCount = std::min(rowCount, kEmptyRowLimit);
    const uint64_t cellLimit = std::max(available, kTableFillLimit);
    static constexpr char kHex[] = "0123456789abcdef";
    uint64_t k = 0;
    rows.reserve(
        static_cast<size_t>(std::min<uint64_t>(rowCount, available + 1)));  // never more than the data
    for (uint64_t r = 0; r < rowCount && (k < cellLimit || width == 0); ++r) {
      const uint64_t w = std::min(width, cellLimit - k);
      std::string row;
      row.resize(w == 0 ? 0 : static_cast<size_t>(w * 5 - 1), ' ');
      char* out = row.data();
      for (uint64_t i = 0; i < w; ++i, ++k) {
        unsigned v = 0;
        if (k < available) v = cells[2 * k] | (static_cast<unsigned>(cells[2 * k + 1]) << 8);
        out[0] = kHex[(v >> 12) & 15];
        out[1] = kHex[(v >> 8) & 15];
        out[2] = kHex[(v >> 4) & 15];
        out[3] = kHex[v & 15];
        out += 5;
      }
      rows.push_back(YamlValue::string(std::move(row)));
      if (w < width) break;  // fill limit reached
    }
  }
  m.append(YamlValue::string("x"), YamlValue::integer(static_cast<int64_t>(x)));
  m.append(YamlValue::string("y"), YamlValue::integer(static_cast<int64_t>(y)));
  m.append(YamlValue::string("z"), YamlValue::integer(static_cast<int64_t>(z)));
  m.append(YamlValue::string("data"), YamlValue::sequence(std::move(rows)));
  return YamlValue::tagged("!ruby/object:Table", YamlValue::mapping(std::move(m)));
}

YamlValue unpackColour(std::string_view data, const char* className, const char* fourthKey) {
  Mapping m;
  if (data.size() >= 32) {
    const char* keys[4] = {"red", "green", "blue", fourthKey};
    for (int i = 0; i < 4; ++i) {
      m.append(YamlValue::string(keys[i]), YamlValue::real(readF64(data, static_cast<size_t>(i) * 8)));
    }
  }
  return YamlValue::tagged(std::string("!ruby/object:") + className, YamlValue::mapping(std::move(m)));
}

// Rect: four little-endian signed 32-bit integers (x, y, width, height).
YamlValue unpackRect(std::string_view data) {
  Mapping m;
  const char* keys[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    m.append(YamlValue::string(keys[i]), YamlValue::integer(readI32(data, static_cast<size_t>(i) * 4)));
  }
  return YamlValue::tagged("!ruby/object:Rect", YamlValue::mapping(std::move(m)));
}

// Bytes as text when they are UTF-8, else as binary data; either way they
// come back unchanged.
YamlValue textOrBinary(std::string_view bytes) {
  if (utf8::valid(bytes)) return YamlValue::string(std::string(bytes));
  return YamlValue::binary(std::string(bytes));
}

// The dump of any other class: its class in the tag and its bytes under `data`.
YamlValue unpackUserDefined(std::string_view cls, std::string_view data) {
  Mapping m;
  m.append(YamlValue::string("data"), textOrBinary(data));
  return YamlValue::tagged(std::string(kUserDefinedTagPrefix) + escapeClassName(cls),
                           YamlValue::mapping(std::move(m)));
}

// Decimal digits of a little-endian magnitude of any length.
std::string decimalOf(std::string_view magnitude, bool negative) {
  std::vector<uint32_t> limbs((magnitude.size() + 3) / 4, 0);
  for (size_t i = 0; i < magnitude.size(); ++i) {
    limbs[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(magnitude[i])) << (8 * (i % 4));
  }
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  if (limbs.empty()) return "0";
  std::vector<uint32_t> chunks;  // base 10^9, least significant first
  while (!limbs.empty()) {
    uint64_t rem = 0;
    for (size_t i = limbs.size(); i-- > 0;) {
      const uint64_t cur = (rem << 32) | limbs[i];
      limbs[i] = static_cast<uint32_t>(cur / 1000000000u);
      rem = cur % 1000000000u;
    }
    chunks.push_back(static_cast<uint32_t>(rem));
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }
  std::string out = negative ? "-" : "";
  out += std::to_string(chunks.back());
  for (size_t i = chunks.size() - 1; i-- > 0;) {
    std::string part = std::to_string(chunks[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

YamlValue unpackBignum(const MarshalDocument& doc, uint32_t node) {
  std::string_view mag = doc.bytes(node);
  const bool negative = (doc.node(node).flags & marshal::flag::BignumNegative) != 0;
  size_t len = mag.size();
  while (len > 0 && mag[len - 1] == 0) --len;
  mag = mag.substr(0, len);
  if (len <= 8) {
    uint64_t v = 0;
    for (size_t i = len; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(mag[i]);
    if (!negative && v <= static_cast<uint64_t>(INT64_MAX)) return YamlValue::unsignedInteger(v);
    if (negative && v <= (uint64_t{1} << 63)) {
      return YamlValue::integer(static_cast<int64_t>(0 - v));  // two's complement: -2^63 included
    }
  }
  return YamlValue::string(decimalOf(mag, negative && len > 0));
}

YamlValue unpackFloat(const MarshalDocument& doc, uint32_t node) {
  if (auto v = parseRubyFloat(doc.bytes(node))) return YamlValue::real(*v);
  return YamlValue::null();
}

bool isEventCommandClass(std::string_view name) {
  return name == "RPG::EventCommand" || name == "EventCommand";
}

YamlValue ivarKey(std::string_view name, bool eventCommand) {
  if (!name.empty() && name[0] == '@') name.remove_prefix(1);
  if (eventCommand) {
    if (name == "code") return YamlValue::string("c");
    if (name == "indent") return YamlValue::string("i");
    if (name == "parameters") return YamlValue::string("p");
  }
  return textOrBinary(name);
}

// One container being converted: its node, the next child or member to take,
// and the value built so far.
struct Frame {
  uint32_t node = 0;
  uint32_t next = 0;
  bool eventCommand = false;
  YamlValue value;       // Sequence or Mapping under construction
  YamlValue pendingKey;  // a Hash key waiting for its value
};

bool isContainer(const MarshalDocument& doc, uint32_t node) {
  const marshal::Node& n = doc.node(node);
  if (n.flags & marshal::flag::UserDefined) return false;
  return n.kind == Kind::Array || n.kind == Kind::Hash || n.kind == Kind::Object;
}

// Values that hold no other values.
YamlValue unpackLeaf(const MarshalDocument& doc, uint32_t node) {
  const marshal::Node& n = doc.node(node);
  if (n.flags & marshal::flag::UserDefined) {
    const std::string_view cls = doc.className(node);
    const std::string_view data = n.kind == Kind::String ? doc.bytes(node) : std::string_view();
    if (cls == "Table") return unpackTable(data);
    if (cls == "Color") return unpackColour(data, "Color", "alpha");
    if (cls == "Tone") return unpackColour(data, "Tone", "gray");
    if (cls == "Rect" && data.size() == 16) return unpackRect(data);
    return unpackUserDefined(cls, data);
  }
  switch (n.kind) {
    case Kind::Nil:
      return YamlValue::null();
    case Kind::True:
      return YamlValue::boolean(true);
    case Kind::False:
      return YamlValue::boolean(false);
    case Kind::Fixnum:
      return YamlValue::integer(doc.fixnum(node));
    case Kind::Bignum:
      return unpackBignum(doc, node);
    case Kind::Float:
      return unpackFloat(doc, node);
    case Kind::String:
      return textOrBinary(doc.bytes(node));
    case Kind::Symbol:
      return textOrBinary(doc.symbol(n.payload));
    default:
      return YamlValue::null();  // Regexp, Struct, Class, Module
  }
}

Frame openFrame(const MarshalDocument& doc, uint32_t node) {
  Frame f;
  f.node = node;
  const marshal::Node& n = doc.node(node);
  if (n.kind == Kind::Array) {
    Sequence s;
    s.reserve(n.count);
    f.value = YamlValue::sequence(std::move(s));
  } else {
    Mapping m;
    m.reserve(n.count);
    f.value = YamlValue::mapping(std::move(m));
    if (n.kind == Kind::Object) f.eventCommand = isEventCommandClass(doc.className(node));
  }
  return f;
}

uint32_t childCount(const MarshalDocument& doc, uint32_t node) {
  const marshal::Node& n = doc.node(node);
  if (n.kind == Kind::Array) return n.count;
  if (n.kind == Kind::Hash) return n.count * 2;
  return n.count;  // Object members
}

uint32_t childAt(const MarshalDocument& doc, uint32_t node, uint32_t i) {
  if (doc.node(node).kind == Kind::Object) return doc.members(node)[i].node;
  return doc.children(node)[i];
}

// Puts a converted child into its parent frame; `index` is the child's position.
void attach(const MarshalDocument& doc, Frame& parent, uint32_t index, YamlValue child) {
  const marshal::Node& n = doc.node(parent.node);
  switch (n.kind) {
    case Kind::Array:
      parent.value.asSequence().push_back(std::move(child));
      break;
    case Kind::Hash:
      if (index % 2 == 0) {
        parent.pendingKey = std::move(child);
      } else {
        parent.value.asMapping().set(std::move(parent.pendingKey), std::move(child));
        parent.pendingKey = YamlValue();
      }
      break;
    default: {
      const marshal::Member& member = doc.members(parent.node)[index];
      parent.value.asMapping().set(ivarKey(doc.symbol(member.symbol), parent.eventCommand), std::move(child));
      break;
    }
  }
}

YamlValue closeFrame(const MarshalDocument& doc, Frame& f) {
  if (doc.node(f.node).kind == Kind::Object) {
    return YamlValue::tagged(std::string(kObjectTagPrefix) + escapeClassName(doc.className(f.node)),
                             std::move(f.value));
  }
  return std::move(f.value);
}

}  // namespace

// Walks the graph with an explicit stack, so nesting depth costs heap, not
// call stack.
YamlValue unpackValue(const MarshalDocument& document, uint32_t node) {
  if (!isContainer(document, node)) return unpackLeaf(document, node);
  std::vector<Frame> stack;
  stack.push_back(openFrame(document, node));
  while (true) {
    Frame& top = stack.back();
    if (top.next < childCount(document, top.node)) {
      const uint32_t index = top.next++;
      const uint32_t child = childAt(document, top.node, index);
      if (isContainer(document, child)) {
        stack.push_back(openFrame(document, child));
      } else {
        attach(document, top, index, unpackLeaf(document, child));
      }
      continue;
    }
    YamlValue done = closeFrame(document, top);
    stack.pop_back();
    if (stack.empty()) return done;
    Frame& parent = stack.back();
    attach(document, parent, parent.next - 1, std::move(done));
  }
}

}  // namespace tavrel::convert
