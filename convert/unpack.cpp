#include "convert/unpack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "convert/mapping_class_tag.h"
#include "convert/mapping_float.h"
#include "yaml/emitter.h"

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

// Each byte as two lower-case hex digits.
struct HexPairs {
  char pairs[256][2];
  constexpr HexPairs() : pairs() {
    constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 256; ++i) pairs[i][0] = hex[i >> 4], pairs[i][1] = hex[i & 15];
  }
};
constexpr HexPairs kHexCells{};

// The rows of a Table's YAML text, one at a time: four lower-case hex digits a
// cell, cells apart by one space, x cells a row (the element count when the
// table has no dimensions), one row for each (z, y).
class TableRows {
 public:
  explicit TableRows(std::string_view data) {
    if (data.size() < 20) return;
    const int32_t dims = readI32(data, 0);
    const int32_t xsize = readI32(data, 4);
    const int32_t ysize = readI32(data, 8);
    const int32_t zsize = readI32(data, 12);
    const int32_t count = readI32(data, 16);
    x_ = static_cast<uint64_t>(std::max(xsize, 0));
    y_ = static_cast<uint64_t>(std::max(ysize, 0));
    z_ = static_cast<uint64_t>(std::max(zsize, 0));
    available_ = (data.size() - 20) / 2;
    cells_ = reinterpret_cast<const unsigned char*>(data.data()) + 20;
    if ((dims >= 3 && zsize <= 0) || (dims >= 2 && ysize <= 0)) return;
    width_ = dims > 0 ? x_ : static_cast<uint64_t>(std::max(count, 0));
    const uint64_t zsteps = dims > 2 ? z_ : 1;
    const uint64_t ysteps = dims > 1 ? y_ : 1;
    rows_ = saturatingMul(zsteps, ysteps);
    if (width_ == 0) rows_ = std::min(rows_, kEmptyRowLimit);
    cellLimit_ = std::max(available_, kTableFillLimit);
  }

  uint64_t x() const { return x_; }
  uint64_t y() const { return y_; }
  uint64_t z() const { return z_; }
  bool empty() const { return rows_ == 0; }
  // Rows written so far are bounded by the data: never more than one past it.
  size_t rowsToReserve() const { return static_cast<size_t>(std::min<uint64_t>(rows_, available_ + 1)); }
  // Cells in every row but a cut last one (above 1, a row is written plain).
  uint64_t width() const { return width_; }

  // The next row into `row`; false after the last.
  bool next(std::string& row) {
    if (done_ || row_ >= rows_ || (k_ >= cellLimit_ && width_ != 0)) return false;
    ++row_;
    const uint64_t w = std::min(width_, cellLimit_ - k_);
    row.resize(w == 0 ? 0 : static_cast<size_t>(w * 5 - 1));
    char* out = row.data();
    for (uint64_t i = 0; i < w; ++i, ++k_) {
      unsigned v = 0;
      if (k_ < available_) v = cells_[2 * k_] | (static_cast<unsigned>(cells_[2 * k_ + 1]) << 8);
      std::memcpy(out, kHexCells.pairs[v >> 8], 2);
      std::memcpy(out + 2, kHexCells.pairs[v & 0xFF], 2);
      if (i + 1 < w) out[4] = ' ';
      out += 5;
    }
    if (w < width_) done_ = true;  // fill limit reached
    return true;
  }

 private:
  uint64_t x_ = 0, y_ = 0, z_ = 0;
  uint64_t width_ = 0, rows_ = 0, row_ = 0;
  uint64_t available_ = 0, cellLimit_ = 0, k_ = 0;
  const unsigned char* cells_ = nullptr;
  bool done_ = false;
};

constexpr const char* kTableTag = "!ruby/object:Table";

YamlValue unpackTable(std::string_view data) {
  TableRows table(data);
  Sequence rows;
  rows.reserve(table.rowsToReserve());
  std::string row;
  while (table.next(row)) rows.push_back(YamlValue::string(row));
  Mapping m;
  m.append(YamlValue::string("x"), YamlValue::integer(static_cast<int64_t>(table.x())));
  m.append(YamlValue::string("y"), YamlValue::integer(static_cast<int64_t>(table.y())));
  m.append(YamlValue::string("z"), YamlValue::integer(static_cast<int64_t>(table.z())));
  m.append(YamlValue::string("data"), YamlValue::sequence(std::move(rows)));
  return YamlValue::tagged(kTableTag, YamlValue::mapping(std::move(m)));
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

// An instance variable's name as its key: without its first `@`; an event
// command's code, indent and parameters as c, i, p.
std::string_view ivarName(std::string_view name, bool eventCommand) {
  if (!name.empty() && name[0] == '@') name.remove_prefix(1);
  if (eventCommand) {
    if (name == "code") return "c";
    if (name == "indent") return "i";
    if (name == "parameters") return "p";
  }
  return name;
}

YamlValue ivarKey(std::string_view name, bool eventCommand) {
  return textOrBinary(ivarName(name, eventCommand));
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

namespace {

// The YAML text of a graph written straight from the document: the same bytes
// as emitYaml(unpackValue(...)) without building the value tree.
class Streamer {
 public:
  Streamer(const MarshalDocument& doc, std::string buffer) : doc_(doc), out_(std::move(buffer)) {}
  Streamer(const MarshalDocument& doc, const yaml::YamlStreamWriter::Sink& sink)
      : doc_(doc), out_(pieceBuffer(), sink, kPieceSize), draining_(true) {}

  // With a sink: true once the whole text went to it. Without: the text.
  std::optional<std::string> run(uint32_t root) {
    if (!walk(root)) return std::nullopt;
    if (draining_) {
      if (!out_.finishInto()) {
        sinkFailed_ = true;
        return std::nullopt;
      }
      return std::string();
    }
    return out_.finish();
  }

  bool sinkFailed() const { return sinkFailed_; }

 private:
  static constexpr size_t kPieceSize = 256 * 1024;
  // Room for a piece and the node that ends past it.
  static std::string pieceBuffer() {
    std::string buffer;
    buffer.reserve(kPieceSize + kPieceSize / 4);
    return buffer;
  }

  bool walk(uint32_t root) {
    if (!node(root)) return false;
    while (!stack_.empty()) {
      if (draining_ && !out_.drain()) {
        sinkFailed_ = true;
        return false;
      }
      Frame& top = stack_.back();
      const marshal::Node& n = doc_.node(top.node);
      const uint32_t total = n.kind == Kind::Hash ? n.count * 2 : n.count;
      if (top.next >= total) {
        if (n.kind == Kind::Hash) keys_.resize(top.keys);
        out_.end();
        stack_.pop_back();
        continue;
      }
      // `top` is not used past the next node(): it may grow the stack.
      const uint32_t index = top.next;
      bool ok = true;
      if (n.kind == Kind::Array) {
        top.next++;
        out_.item();
        ok = node(doc_.children(top.node)[index]);
      } else if (n.kind == Kind::Hash) {
        top.next += 2;  // a key and its value
        const uint32_t value = doc_.children(top.node)[index + 1];
        ok = out_.key(keys_[top.keys + index / 2]) && node(value);
      } else {
        top.next++;
        const marshal::Member& member = doc_.members(top.node)[index];
        const std::string_view name = ivarName(doc_.symbol(member.symbol), top.eventCommand);
        if (plainKey(member.symbol, top.eventCommand, name)) {
          out_.plainKey(name);
        } else {
          ok = utf8::valid(name) ? out_.stringKey(name) : out_.key(YamlValue::binary(std::string(name)));
        }
        ok = ok && node(member.node);
      }
      if (!ok) return false;
    }
    return true;
  }

  struct Frame {
    uint32_t node;
    uint32_t next = 0;
    bool eventCommand = false;
    size_t keys = 0;  // a Hash's first key in keys_
  };

  // Whether an instance variable's key is written plain, worked out once for
  // each symbol (and each of the two ways names are given).
  bool plainKey(uint32_t symbol, bool eventCommand, std::string_view name) {
    if (plainKeys_.size() <= symbol) plainKeys_.resize(doc_.symbolCount(), 0);
    if (symbol >= plainKeys_.size()) return false;
    uint8_t& known = plainKeys_[symbol];
    const uint8_t shift = eventCommand ? 2 : 0;  // bits: 1 known, 2 plain; for each way
    if (!((known >> shift) & 1))
      known |= static_cast<uint8_t>((1 | (yaml::YamlStreamWriter::writesKeyPlain(name) ? 2 : 0)) << shift);
    return ((known >> shift) & 2) != 0;
  }

  // Whether two keys of the container convert to the same YAML key; the tree
  // then keeps one entry, so the container goes the tree way.
  bool objectHasDuplicateKeys(uint32_t node, bool eventCommand) const {
    const auto members = doc_.members(node);
    for (size_t i = 1; i < members.size(); ++i) {
      const std::string_view a = ivarName(doc_.symbol(members[i].symbol), eventCommand);
      for (size_t j = 0; j < i; ++j)
        if (a == ivarName(doc_.symbol(members[j].symbol), eventCommand)) return true;
    }
    return false;
  }

  bool hashKeysRepeat(size_t first) const {
    const size_t count = keys_.size() - first;
    if (count < 2) return false;
    std::vector<std::pair<size_t, size_t>> hashes;  // (hash, index)
    hashes.reserve(count);
    for (size_t i = first; i < keys_.size(); ++i) hashes.emplace_back(keys_[i].hash(), i);
    std::sort(hashes.begin(), hashes.end());
    for (size_t i = 1; i < hashes.size(); ++i)
      for (size_t j = i; j-- > 0 && hashes[j].first == hashes[i].first;)
        if (keys_[hashes[j].second] == keys_[hashes[i].second]) return true;
    return false;
  }

  // Writes a leaf whole, or opens a container and leaves its children to run().
  bool node(uint32_t index) {
    const marshal::Node& n = doc_.node(index);
    if (n.flags & marshal::flag::UserDefined) {
      if (doc_.className(index) == "Table") return table(n.kind == Kind::String ? doc_.bytes(index) : "");
      return out_.value(unpackLeaf(doc_, index));
    }
    switch (n.kind) {
      case Kind::String: {
        const std::string_view bytes = doc_.bytes(index);
        if (utf8::valid(bytes)) return out_.string(bytes);
        return out_.value(YamlValue::binary(std::string(bytes)));
      }
      case Kind::Array:
        stack_.push_back({index});
        return out_.beginSequence({}, n.count == 0);
      case Kind::Hash: {
        const size_t first = keys_.size();
        for (uint32_t i = 0; i < n.count; ++i)
          keys_.push_back(unpackValue(doc_, doc_.children(index)[2 * i]));
        if (hashKeysRepeat(first)) {
          keys_.resize(first);
          return out_.value(unpackValue(doc_, index));
        }
        stack_.push_back({index, 0, false, first});
        return out_.beginMapping({}, n.count == 0);
      }
      case Kind::Object: {
        const ClassTag& cls = classTag(doc_.className(index));
        if (objectHasDuplicateKeys(index, cls.eventCommand)) return out_.value(unpackValue(doc_, index));
        stack_.push_back({index, 0, cls.eventCommand});
        return out_.beginMapping(cls.tag, n.count == 0);
      }
      case Kind::Nil:
        out_.plainText("null");
        return true;
      case Kind::True:
        out_.plainText("true");
        return true;
      case Kind::False:
        out_.plainText("false");
        return true;
      case Kind::Fixnum:
        out_.integer(doc_.fixnum(index));
        return true;
      default:
        return out_.value(unpackLeaf(doc_, index));
    }
  }

  // An object's tag, worked out once per class: a document names its classes
  // as symbols, so one class is one name at one place in the document.
  struct ClassTag {
    const char* name = nullptr;
    size_t size = 0;
    std::string tag;
    bool eventCommand = false;
  };
  const ClassTag& classTag(std::string_view cls) {
    ClassTag& slot = classTags_[(reinterpret_cast<uintptr_t>(cls.data()) >> 2) % classTags_.size()];
    if (slot.name != cls.data() || slot.size != cls.size()) {
      slot.name = cls.data();
      slot.size = cls.size();
      slot.tag.assign(kObjectTagPrefix);
      slot.tag += escapeClassName(cls);
      slot.eventCommand = isEventCommandClass(cls);
    }
    return slot;
  }

  bool table(std::string_view data) {
    TableRows rows(data);
    if (!out_.beginMapping(kTableTag, false)) return false;
    const std::pair<const char*, uint64_t> sizes[3] = {{"x", rows.x()}, {"y", rows.y()}, {"z", rows.z()}};
    for (const auto& [key, size] : sizes) {
      if (!out_.stringKey(key)) return false;
      out_.integer(static_cast<int64_t>(size));
    }
    if (!out_.stringKey("data") || !out_.beginSequence({}, rows.empty())) return false;
    // Rows of two cells and more hold a space and only hex digits: plain text.
    const bool plain = rows.width() >= 2;
    while (rows.next(row_)) {
      if (draining_ && !out_.drain()) {
        sinkFailed_ = true;
        return false;
      }
      out_.item();
      if (plain && row_.size() >= 9) {
        out_.plainText(row_);
      } else if (!out_.string(row_)) {
        return false;
      }
    }
    out_.end();
    out_.end();
    return true;
  }

  const MarshalDocument& doc_;
  yaml::YamlStreamWriter out_;
  std::vector<Frame> stack_;
  std::vector<YamlValue> keys_;  // keys of the open Hashes, innermost last
  std::array<ClassTag, 32> classTags_{};
  std::string row_;
  std::vector<uint8_t> plainKeys_;  // by symbol; see plainKey()
  bool draining_ = false;
  bool sinkFailed_ = false;
};

}  // namespace

StreamResult unpackTo(const MarshalDocument& document, const TextSink& sink) {
  Streamer streamer(document, sink);
  if (streamer.run(document.root())) return StreamResult::Written;
  // The sink may have failed at the very end, in finishInto().
  return streamer.sinkFailed() ? StreamResult::SinkFailed : StreamResult::Declined;
}

Result<std::string> unpackText(const MarshalDocument& document, std::string buffer) {
  Streamer streamer(document, std::move(buffer));
  if (auto text = streamer.run(document.root())) return std::move(*text);
  // Text the fast writer leaves to libyaml: the tree way gives libyaml's text or error.
  return yaml::emitYaml(unpackValue(document, document.root()));
}

}  // namespace tavrel::convert
