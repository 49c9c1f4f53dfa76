#include "convert/marshal/reader.h"

#include <algorithm>
#include <string>

namespace tavrel::convert::marshal {
namespace {

constexpr uint32_t kPending = kNone;         // object number taken, value not built yet
constexpr uint32_t kFoldedInner = 1u << 31;  // object number of data folded into a U/d node

// What one value costs once expanded, in about the bytes of its YAML text: a
// line for the node plus its bytes. Table dumps are counted by the cells unpack
// writes for them (missing cells are filled in, up to a limit).
constexpr uint64_t kNodeWeight = 8;
constexpr uint64_t kTableCellWeight = 5;
constexpr uint64_t kTableCellLimit = uint64_t{1} << 20;
constexpr uint64_t kTableRowLimit = uint64_t{1} << 16;

uint64_t addWeight(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

int32_t readI32(std::string_view data, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[offset + i]);
  return static_cast<int32_t>(v);
}

uint64_t tableWeight(std::string_view data) {
  uint64_t weight = kNodeWeight * 4 + data.size() / 2 * kTableCellWeight;
  if (data.size() < 20) return weight;
  const int32_t dims = readI32(data, 0);
  const uint64_t x = static_cast<uint64_t>(std::max(readI32(data, 4), 0));
  const uint64_t y = static_cast<uint64_t>(std::max(readI32(data, 8), 0));
  const uint64_t z = static_cast<uint64_t>(std::max(readI32(data, 12), 0));
  const uint64_t count = static_cast<uint64_t>(std::max(readI32(data, 16), 0));
  const uint64_t width = dims > 0 ? x : count;
  const uint64_t rows = std::min((dims > 2 ? z : 1) * (dims > 1 ? y : 1), kTableRowLimit);
  const uint64_t cells = std::min(width * rows, kTableCellLimit);  // each factor < 2^31
  return std::max(weight, kNodeWeight * (4 + rows) + cells * kTableCellWeight);
}

std::string unsupported(const char* what) {
  return std::string("Unsupported(\"") + what + "\")";
}

// One pass over the bytes. Every read function returns the node index it built
// (or the node an object link names) and kNone once an error has been recorded;
// callers return at once on kNone, so the first error is the one reported.
class Reader {
 public:
  Reader(std::string_view bytes, const LoadOptions& options) : in_(bytes), options_(options) {}

  // Reads into `doc`, whose arrays are reused (their contents are dropped).
  void adopt(MarshalDocument doc) {
    doc_ = std::move(doc);
    doc_.clear();
  }
  MarshalDocument take() { return std::move(doc_); }

  Status run() {
    if (in_.size() < 2 || in_[0] != '\x04' || in_[1] != '\x08') return fail("InvalidHeader");
    if (in_.size() >= kFoldedInner) return fail("LengthOverflow");
    pos_ = 2;
    budget_ = std::max(options_.minExpandedSize, options_.expansionFactor * in_.size());
    // A value takes a byte of the stream at least and most take a few: room
    // for that many keeps the arrays from moving as they fill.
    doc_.reserveBytes(in_.size(), in_.size() / 2 + 16);
    nodeOpen_.reserve(in_.size() / 16 + 16);
    uint32_t root = readValue(0, false);
    if (root == kNone) return fail(std::move(error_));
    doc_.setRoot(root);
    // A stream that never uses the one-byte form where it could is kept so.
    if (countedSmallForms_ > 0 && oneByteForms_ == 0) doc_.setIntegerLayout(IntegerLayout::ByteCount);
    return {};
  }

 private:
  // --- errors ---
  uint32_t error(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return kNone;
  }
  // Error texts are built out of line so that the recursive read functions keep
  // small stack frames (nesting depth times frame size is the stack a load needs).
  [[gnu::noinline]] uint32_t failText(const char* text) { return error(text); }
  [[gnu::noinline]] uint32_t failUnsupported(const char* what) { return error(unsupported(what)); }
  [[gnu::noinline]] uint32_t failWithIndex(const char* kind, int64_t index) {
    return error(std::string(kind) + " { idx: " + std::to_string(index) + " }");
  }
  [[gnu::noinline]] uint32_t failNesting() {
    return error("NestingTooDeep { offset: " + std::to_string(pos_) + " }");
  }
  [[gnu::noinline]] uint32_t failExpansion() {
    return error("object links expand to too much data at offset " + std::to_string(pos_));
  }
  [[gnu::noinline]] uint32_t failBignum(size_t bytes, size_t offset) {
    return error("Bignum too large (" + std::to_string(bytes) + " bytes, at most " +
                 std::to_string(options_.maxBignumBytes) + ") at offset " + std::to_string(offset));
  }
  [[gnu::noinline]] uint32_t eof() {
    return error("UnexpectedEof { offset: " + std::to_string(in_.size()) + " }");
  }
  [[gnu::noinline]] uint32_t invalidTag(unsigned char byte, size_t offset) {
    return error("InvalidTag { byte: " + std::to_string(byte) + ", offset: " + std::to_string(offset) + " }");
  }

  // --- primitive reads ---
  [[gnu::always_inline]] size_t remaining() const { return in_.size() - pos_; }

  [[gnu::always_inline]] bool readByte(unsigned char& out) {
    if (pos_ >= in_.size()) return eof(), false;
    out = static_cast<unsigned char>(in_[pos_++]);
    return true;
  }

  // The format's compact integer; four bytes at most, read as the engine's
  // 32-bit Ruby reads them.
  bool readLong(int32_t& out) {
    unsigned char first = 0;
    if (!readByte(first)) return false;
    int8_t c = static_cast<int8_t>(first);
    if (c == 0) {
      out = 0;
      return true;
    }
    if (c > 4) {
      out = c - 5;
      ++oneByteForms_;
      return true;
    }
    if (c < -4) {
      out = c + 5;
      ++oneByteForms_;
      return true;
    }
    int count = c > 0 ? c : -c;
    if (remaining() < size_t(count)) {
      pos_ = in_.size();
      return eof(), false;
    }
    uint32_t x = c > 0 ? 0u : 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i) {
      uint32_t b = static_cast<unsigned char>(in_[pos_++]);
      x &= ~(0xFFu << (8 * i));
      x |= b << (8 * i);
    }
    out = static_cast<int32_t>(x);
    if (out >= -123 && out <= 122) ++countedSmallForms_;
    return true;
  }

  // A length or count: never negative, never more than the bytes that remain.
  bool readLength(uint32_t& out) {
    int32_t v = 0;
    if (!readLong(v)) return false;
    if (v < 0 || size_t(v) > remaining()) return failText("LengthOverflow"), false;
    out = static_cast<uint32_t>(v);
    return true;
  }

  bool readBytes(std::string_view& out) {
    uint32_t length = 0;
    if (!readLength(length)) return false;
    out = in_.substr(pos_, length);
    pos_ += length;
    return true;
  }

  // --- nodes and object numbers ---
  [[gnu::always_inline]] uint32_t newNode(Kind kind) {
    Node n;
    n.kind = kind;
    auto& nodes = doc_.rawNodes();
    nodes.push_back(n);
    nodeOpen_.push_back(0);
    weight_.push_back(kNodeWeight);
    return static_cast<uint32_t>(nodes.size() - 1);
  }

  // Adds to a node's expanded size; false (with the error recorded) once the
  // node alone is beyond the budget. A node's size is final when it closes, so
  // an object link adds the size of a complete value.
  [[gnu::always_inline]] bool weigh(uint32_t index, uint64_t more) {
    uint64_t& w = weight_[index];
    w = addWeight(w, more);
    if (w > budget_) return failExpansion(), false;
    return true;
  }
  [[gnu::always_inline]] Node& node(uint32_t index) { return doc_.rawNodes()[index]; }

  // Registers the next object number for a node, as Ruby's reader does when it
  // first meets the value; the node stays open until its content is read.
  [[gnu::always_inline]] void remember(uint32_t index) {
    objects_.push_back(index);
    nodeOpen_[index] = 1;
  }

  // --- symbols ---
  bool readSymbolBody(uint32_t& out) {
    std::string_view name;
    if (!readBytes(name)) return false;
    if (doc_.symbolCount() >= options_.maxSymbols) return failText("SymbolTableFull"), false;
    out = doc_.addSymbolRaw(name);
    return true;
  }

  bool readSymbolLink(uint32_t& out) {
    int32_t index = 0;
    if (!readLong(index)) return false;
    if (index < 0 || size_t(index) >= doc_.symbolCount()) {
      return failWithIndex("UnknownSymbolLink", index), false;
    }
    out = static_cast<uint32_t>(index);
    return true;
  }

  // A symbol where the format requires one: a class or module name (memberName
  // false) or a member / instance-variable name (memberName true).
  bool readSymbol(uint32_t& out, bool memberName) {
    size_t offset = pos_;
    unsigned char tag = 0;
    if (!readByte(tag)) return false;
    if (tag == ':') return readSymbolBody(out);
    if (tag == ';') return readSymbolLink(out);
    if (tag == 'I' && pos_ < in_.size() && (in_[pos_] == ':' || in_[pos_] == ';')) {
      return failUnsupported("symbol carrying its own instance variables"), false;
    }
    if (memberName) return failUnsupported("expected a symbol member/ivar name"), false;
    return invalidTag(tag, offset), false;
  }

  // --- runs of children and members ---
  // Nested values are read onto scratch stacks and appended as one run when the
  // owner is complete, so every owner's run is contiguous.
  bool readChildren(uint32_t owner, uint32_t count, uint32_t depth, uint32_t& first) {
    size_t base = scratchChildren_.size();
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t child = readValue(depth + 1, false);
      if (child == kNone || !weigh(owner, weight_[child])) return false;
      scratchChildren_.push_back(child);
    }
    auto& children = doc_.rawChildren();
    first = static_cast<uint32_t>(children.size());
    children.insert(children.end(), scratchChildren_.begin() + base, scratchChildren_.end());
    scratchChildren_.resize(base);
    return true;
  }

  bool readMembers(uint32_t owner, uint32_t depth, uint32_t& first, uint32_t& count) {
    if (!readLength(count)) return false;
    size_t base = scratchMembers_.size();
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t name = 0;
      if (!readSymbol(name, true)) return false;
      uint32_t value = readValue(depth + 1, false);
      if (value == kNone || !weigh(owner, addWeight(weight_[value], doc_.symbol(name).size()))) return false;
      scratchMembers_.push_back(Member{name, value});
    }
    auto& members = doc_.rawMembers();
    first = static_cast<uint32_t>(members.size());
    members.insert(members.end(), scratchMembers_.begin() + base, scratchMembers_.end());
    scratchMembers_.resize(base);
    return true;
  }

  // Instance variables of an `I` wrapper; String and Regexp encodings become
  // the node's encoding marker (the variables themselves stay, in stream order).
  bool readIvars(uint32_t index, uint32_t depth) {
    if (node(index).encoding != Encoding::None) {
      return failUnsupported("nested instance-variable wrappers"), false;
    }
    uint32_t first = 0, count = 0;
    if (!readMembers(index, depth, first, count)) return false;
    Node& n = node(index);
    n.ivarFirst = first;
    n.ivarCount = count;
    n.encoding = Encoding::Other;
    if (n.kind == Kind::String || n.kind == Kind::Regexp) {
      for (const Member& m : doc_.ivars(index)) {
        std::string_view name = doc_.symbol(m.symbol);
        Kind valueKind = doc_.node(m.node).kind;
        if (name == "E" && (valueKind == Kind::True || valueKind == Kind::False)) {
          n.encoding = valueKind == Kind::True ? Encoding::Utf8 : Encoding::UsAscii;
          break;
        }
        if (name == "encoding" && valueKind == Kind::String) {
          n.encoding = Encoding::Named;
          break;
        }
      }
    }
    return true;
  }

  // A wrapper (`C`, `U`, `d`, `e`) folds into the value it wraps: that value
  // must be new (not a link) and must not carry a class of its own.
  bool foldable(uint32_t inner, uint32_t nodesBefore, bool allowOwnClass) {
    if (inner < nodesBefore) return failUnsupported("wrapper around an object link"), false;
    const Node& n = node(inner);
    constexpr uint8_t wrappers = flag::UserDefined | flag::UserMarshal | flag::UserClass | flag::DataObject;
    if (!allowOwnClass && (n.classSym != kNone || (n.flags & wrappers))) {
      return failUnsupported("wrapper around a value with a class of its own"), false;
    }
    return true;
  }

  uint32_t readValue(uint32_t depth, bool withIvars) {
    if (depth >= options_.maxDepth) return failNesting();
    size_t offset = pos_;
    unsigned char tag = 0;
    if (!readByte(tag)) return kNone;
    uint32_t index = kNone;
    switch (tag) {
      case '0':
        return newNode(Kind::Nil);
      case 'T':
        return newNode(Kind::True);
      case 'F':
        return newNode(Kind::False);
      case 'i': {
        int32_t value = 0;
        if (!readLong(value)) return kNone;
        index = newNode(Kind::Fixnum);
        node(index).payload = static_cast<uint32_t>(value);
        return index;
      }
      case ':':
      case ';': {
        uint32_t sym = 0;
        if (!(tag == ':' ? readSymbolBody(sym) : readSymbolLink(sym))) return kNone;
        index = newNode(Kind::Symbol);
        node(index).payload = sym;
        // A symbol link is two bytes that stand for the whole name.
        if (!weigh(index, doc_.symbol(sym).size())) return kNone;
        return index;
      }
      case '@': {
        int32_t number = 0;
        if (!readLong(number)) return kNone;
        if (number < 0 || size_t(number) >= objects_.size()) {
          return failWithIndex("UnknownObjectLink", number);
        }
        uint32_t target = objects_[number];
        if (target == kPending || nodeOpen_[target & ~kFoldedInner]) {
          return failWithIndex("CyclicGraph", number);
        }
        if (target & kFoldedInner) return failUnsupported("object link into user marshal data");
        return target;
      }
      case 'I': {
        if (pos_ < in_.size() && (in_[pos_] == ':' || in_[pos_] == ';')) {
          return failUnsupported("symbol carrying its own instance variables");
        }
        uint32_t nodesBefore = static_cast<uint32_t>(doc_.nodeCount());
        ivarsTaken_ = false;
        index = readValue(depth + 1, true);
        if (index == kNone) return kNone;
        if (index < nodesBefore) return failUnsupported("instance variables on an object link");
        if (node(index).flags & (flag::UserMarshal | flag::DataObject)) {
          return failUnsupported("instance variables around user marshal data");
        }
        if (!ivarsTaken_ && !readIvars(index, depth)) return kNone;
        ivarsTaken_ = false;
        nodeOpen_[index] = 0;
        return index;
      }
      case 'l': {
        unsigned char sign = 0;
        int32_t words = 0;
        if (!readByte(sign) || !readLong(words)) return kNone;
        if (words < 0 || size_t(words) * 2 > remaining()) return failText("LengthOverflow");
        if (size_t(words) * 2 > options_.maxBignumBytes) return failBignum(size_t(words) * 2, offset);
        index = newNode(Kind::Bignum);
        // Its decimal digits, and the work of making them (quadratic in its length).
        weight_[index] += uint64_t(words) * 5 + uint64_t(words) * uint64_t(words) / 16;
        remember(index);
        node(index).payload = doc_.addBlob(in_.substr(pos_, size_t(words) * 2));
        pos_ += size_t(words) * 2;
        // Ruby treats every sign byte but '-' as positive.
        if (sign == '-') node(index).flags |= flag::BignumNegative;
        break;
      }
      case 'f':
      case '"':
      case 'c':
      case 'm':
      case 'M': {
        std::string_view bytes;
        if (!readBytes(bytes)) return kNone;
        Kind kind = tag == 'f'   ? Kind::Float
                    : tag == '"' ? Kind::String
                    : tag == 'c' ? Kind::Class
                                 : Kind::Module;
        index = newNode(kind);
        remember(index);
        node(index).payload = doc_.addBlob(bytes);
        weight_[index] += bytes.size() * 4 / 3;  // text, or base64 when it is not
        if (tag == 'M') node(index).flags |= flag::OldModule;
        break;
      }
      case '/': {
        std::string_view source;
        unsigned char options = 0;
        if (!readBytes(source) || !readByte(options)) return kNone;
        index = newNode(Kind::Regexp);
        remember(index);
        node(index).payload = doc_.addBlob(source);
        weight_[index] += source.size();
        node(index).regexpOptions = options;
        break;
      }
      case '[': {
        index = newNode(Kind::Array);
        remember(index);
        uint32_t count = 0, first = 0;
        if (!readLength(count) || !readChildren(index, count, depth, first)) return kNone;
        node(index).payload = first;
        node(index).count = count;
        break;
      }
      case '{':
      case '}': {
        index = newNode(Kind::Hash);
        remember(index);
        uint32_t count = 0, first = 0;
        if (!readLength(count) || !readChildren(index, count * 2, depth, first)) return kNone;
        node(index).payload = first;
        node(index).count = count;
        if (tag == '}') {
          uint32_t fallback = readValue(depth + 1, false);
          if (fallback == kNone || !weigh(index, weight_[fallback])) return kNone;
          node(index).flags |= flag::HashDefault;
          node(index).hashDefault = fallback;
        }
        break;
      }
      case 'o':
      case 'S': {
        uint32_t cls = 0;
        if (!readSymbol(cls, false)) return kNone;
        index = newNode(tag == 'o' ? Kind::Object : Kind::Struct);
        remember(index);
        node(index).classSym = cls;
        weight_[index] += doc_.symbol(cls).size();
        uint32_t first = 0, count = 0;
        if (!readMembers(index, depth, first, count)) return kNone;
        node(index).payload = first;
        node(index).count = count;
        break;
      }
      case 'u': {
        uint32_t cls = 0;
        std::string_view data;
        if (!readSymbol(cls, false) || !readBytes(data)) return kNone;
        index = newNode(Kind::String);
        node(index).flags = flag::UserDefined;
        node(index).classSym = cls;
        node(index).payload = doc_.addBlob(data);
        {
          const std::string_view name = doc_.symbol(cls);
          const uint64_t dataWeight = name == "Table" ? tableWeight(data) : data.size() * 4 / 3 + kNodeWeight;
          if (!weigh(index, addWeight(dataWeight, name.size()))) return kNone;
        }
        if (withIvars) {
          // Ruby reads the variables of the dumped bytes before it numbers the
          // loaded object, so values among them take the earlier numbers.
          nodeOpen_[index] = 1;
          if (!readIvars(index, depth)) return kNone;
          ivarsTaken_ = true;
        }
        remember(index);
        break;
      }
      case 'U':
      case 'd': {
        uint32_t cls = 0;
        if (!readSymbol(cls, false)) return kNone;
        size_t slot = objects_.size();
        objects_.push_back(kPending);
        uint32_t nodesBefore = static_cast<uint32_t>(doc_.nodeCount());
        index = readValue(depth + 1, false);
        if (index == kNone || !foldable(index, nodesBefore, false)) return kNone;
        node(index).flags |= tag == 'U' ? flag::UserMarshal : flag::DataObject;
        node(index).classSym = cls;
        objects_[slot] = index;
        // The dumped value took the next number of its own; a link to it would
        // name a value this model folds into the wrapper, so such links fail.
        if (objects_.size() > slot + 1 && objects_[slot + 1] == index) objects_[slot + 1] |= kFoldedInner;
        return index;
      }
      case 'C': {
        uint32_t cls = 0;
        if (!readSymbol(cls, false)) return kNone;
        uint32_t nodesBefore = static_cast<uint32_t>(doc_.nodeCount());
        index = readValue(depth + 1, withIvars);
        if (index == kNone || !foldable(index, nodesBefore, false)) return kNone;
        node(index).flags |= flag::UserClass;
        node(index).classSym = cls;
        return index;
      }
      case 'e': {
        // Consecutive `e` entries belong to one value, outermost first.
        size_t base = scratchModules_.size();
        do {
          uint32_t module = 0;
          if (!readSymbol(module, false)) return kNone;
          scratchModules_.push_back(module);
        } while (pos_ < in_.size() && in_[pos_] == 'e' && ++pos_);
        uint32_t nodesBefore = static_cast<uint32_t>(doc_.nodeCount());
        index = readValue(depth + 1, withIvars);
        if (index == kNone || !foldable(index, nodesBefore, true)) return kNone;
        node(index).flags |= flag::Extended;
        auto& extensions = doc_.rawExtensions();
        for (size_t i = base; i < scratchModules_.size(); ++i)
          extensions.emplace_back(index, scratchModules_[i]);
        scratchModules_.resize(base);
        return index;
      }
      default:
        return invalidTag(tag, offset);
    }
    // A value wrapped in `I` stays open until the wrapper has read its variables.
    if (!withIvars) nodeOpen_[index] = 0;
    return index;
  }

  std::string_view in_;
  LoadOptions options_;
  size_t pos_ = 0;
  MarshalDocument doc_;
  std::string error_;
  std::vector<uint32_t> objects_;  // object number -> node index (flags above)
  std::vector<uint8_t> nodeOpen_;  // per node: content still being read
  std::vector<uint64_t> weight_;   // per node: its size with links expanded, saturating
  uint64_t budget_ = 0;
  std::vector<uint32_t> scratchChildren_;
  std::vector<Member> scratchMembers_;
  std::vector<uint32_t> scratchModules_;
  bool ivarsTaken_ = false;
  size_t oneByteForms_ = 0;       // integers written in the one-byte form
  size_t countedSmallForms_ = 0;  // integers that fit it but were written with a byte count  // a `u` under
                                  // `I` has read the wrapper's variables itself
};

}  // namespace

Result<MarshalDocument> load(std::string_view bytes, const LoadOptions& options) {
  Reader reader(bytes, options);
  if (auto s = reader.run(); !s) return fail(s.error());
  return reader.take();
}

Status loadInto(std::string_view bytes, MarshalDocument& document) {
  Reader reader(bytes, LoadOptions{});
  reader.adopt(std::move(document));
  Status s = reader.run();
  document = reader.take();
  return s;
}

Result<MarshalDocument> load(std::string_view bytes) {
  return load(bytes, LoadOptions{});
}

}  // namespace tavrel::convert::marshal
