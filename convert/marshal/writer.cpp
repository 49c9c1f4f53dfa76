#include "convert/marshal/writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavrel::convert::marshal {
namespace {

class Writer {
 public:
  explicit Writer(const MarshalDocument& doc)
      : doc_(doc), objectOf_(doc.nodeCount(), kNone), symbolOf_(doc.symbolCount(), kNone) {}

  std::string run() {
    out_.resize(estimateSize());
    writeAll();
    out_.resize(used_);
    return std::move(out_);
  }

  // The same bytes handed to `sink` in pieces of about `piece` bytes.
  bool run(const ByteSink& sink, size_t piece) {
    sink_ = &sink;
    out_.resize(std::min(estimateSize(), piece));
    writeAll();
    flush();
    return !sinkFailed_;
  }

 private:
  void writeAll() {
    put('\x04');
    put('\x08');
    if (doc_.root() == kNone || doc_.root() >= doc_.nodeCount()) {
      put('0');
    } else {
      writeValue(doc_.root());
    }
  }

  void flush() {
    if (used_ > 0 && !sinkFailed_) sinkFailed_ = !(*sink_)(std::string_view(out_.data(), used_));
    used_ = 0;
  }

  // The output grows in place with a cursor: std::string::push_back is not
  // inlined and was most of the writer's time. Handing it to a sink, a full
  // buffer is handed on instead of grown.
  void grow(size_t more) {
    if (sink_) {
      flush();
      if (out_.size() >= more) return;
    }
    out_.resize(std::max(out_.size() * 2, used_ + more));
  }
  [[gnu::always_inline]] void put(char c) {
    if (used_ == out_.size()) grow(1);
    out_[used_++] = c;
  }
  void putBytes(std::string_view bytes) {
    if (sink_ && bytes.size() >= out_.size()) {
      // A blob larger than the buffer (a map's tiles) goes on as it is.
      flush();
      if (!sinkFailed_) sinkFailed_ = !(*sink_)(bytes);
      return;
    }
    if (out_.size() - used_ < bytes.size()) grow(bytes.size());
    if (!bytes.empty()) std::memcpy(out_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  size_t estimateSize() const {
    size_t total = 16 + doc_.nodeCount() * 3;
    for (size_t i = 0; i < doc_.blobCount(); ++i) total += doc_.blob(static_cast<uint32_t>(i)).size() + 2;
    return total;
  }

  void writeLong(int32_t value) {
    if (value == 0) {
      put('\0');
    } else if (byteCount_) {
      writeCounted(value);
    } else if (value > 0 && value < 123) {
      put(static_cast<char>(value + 5));
    } else if (value < 0 && value > -124) {
      put(static_cast<char>(value - 5));
    } else {
      writeCounted(value);
    }
  }

  // A byte count (negated for negative values) and the fewest little-endian
  // bytes that give the value back.
  void writeCounted(int32_t value) {
    char buffer[5];
    uint32_t x = static_cast<uint32_t>(value);
    int count = 0;
    // Positive values stop once the rest is all zero, negative ones once the
    // rest is all ones (the reader fills those bits back in).
    for (; count < 4; ++count) {
      buffer[count + 1] = static_cast<char>(x & 0xFF);
      x = value < 0 ? (x >> 8) | 0xFF000000u : x >> 8;
      if ((value >= 0 && x == 0) || (value < 0 && x == 0xFFFFFFFFu)) {
        ++count;
        break;
      }
    }
    buffer[0] = static_cast<char>(value < 0 ? -count : count);
    putBytes(std::string_view(buffer, size_t(count) + 1));
  }

  void writeBytes(std::string_view bytes) {
    writeLong(static_cast<int32_t>(bytes.size()));
    putBytes(bytes);
  }

  void writeSymbol(uint32_t symbol) {
    if (symbolOf_[symbol] != kNone) {
      put(';');
      writeLong(static_cast<int32_t>(symbolOf_[symbol]));
      return;
    }
    symbolOf_[symbol] = nextSymbol_++;
    put(':');
    writeBytes(doc_.symbol(symbol));
  }

  void remember(uint32_t index) {
    if (objectOf_[index] == kNone) objectOf_[index] = nextObject_;
    ++nextObject_;
  }

  void writeMembers(std::span<const Member> members) {
    writeLong(static_cast<int32_t>(members.size()));
    for (const Member& m : members) {
      writeSymbol(m.symbol);
      writeValue(m.node);
    }
  }

  static bool numbered(Kind kind) {
    return kind != Kind::Nil && kind != Kind::True && kind != Kind::False && kind != Kind::Fixnum &&
           kind != Kind::Symbol;
  }

  void writeValue(uint32_t index) {
    const Node& n = doc_.node(index);
    constexpr uint8_t userMarshal = flag::UserMarshal | flag::DataObject;
    bool linkable = numbered(n.kind) || (n.flags & userMarshal);
    if (linkable && objectOf_[index] != kNone) {
      put('@');
      writeLong(static_cast<int32_t>(objectOf_[index]));
      return;
    }
    if (linkable && inProgress_.size() > index && inProgress_[index]) {
      // Only a hand-built graph can reach a node again before it has a number
      // (a `u` node among its own variables); nil keeps the output finite.
      put('0');
      return;
    }
    bool hasIvars = n.encoding != Encoding::None || n.ivarCount > 0;
    // For user-marshal data the variables belong to the dumped value, inside.
    bool outerIvars = hasIvars && !(n.flags & userMarshal);
    if (outerIvars) put('I');
    if (n.flags & flag::Extended) {
      for (const auto& [owner, module] : doc_.rawExtensions()) {
        if (owner != index) continue;
        put('e');
        writeSymbol(module);
      }
    }
    if (n.flags & userMarshal) {
      put(n.flags & flag::UserMarshal ? 'U' : 'd');
      writeSymbol(n.classSym);
      remember(index);
      if (hasIvars) put('I');
    } else if (n.flags & flag::UserClass) {
      put('C');
      writeSymbol(n.classSym);
    }
    if (n.flags & flag::UserDefined) {
      // Ruby numbers a user-defined dump after the variables of its bytes.
      put('u');
      writeSymbol(n.classSym);
      writeBytes(doc_.blob(n.payload));
      if (hasIvars) {
        markInProgress(index);
        writeMembers(doc_.ivars(index));
        inProgress_[index] = 0;
      }
      remember(index);
      return;
    }
    writeBody(index, n);
    if (hasIvars) writeMembers(doc_.ivars(index));
  }

  void markInProgress(uint32_t index) {
    if (inProgress_.size() <= index) inProgress_.resize(doc_.nodeCount(), 0);
    inProgress_[index] = 1;
  }

  void writeBody(uint32_t index, const Node& n) {
    switch (n.kind) {
      case Kind::Nil:
        put('0');
        return;
      case Kind::True:
        put('T');
        return;
      case Kind::False:
        put('F');
        return;
      case Kind::Fixnum:
        put('i');
        writeLong(static_cast<int32_t>(n.payload));
        return;
      case Kind::Symbol:
        writeSymbol(n.payload);
        return;
      case Kind::Bignum: {
        remember(index);
        std::string_view magnitude = doc_.blob(n.payload);
        put('l');
        put(n.flags & flag::BignumNegative ? '-' : '+');
        writeLong(static_cast<int32_t>((magnitude.size() + 1) / 2));
        putBytes(magnitude);
        if (magnitude.size() % 2) put('\0');
        return;
      }
      case Kind::Float:
      case Kind::String:
      case Kind::Class:
      case Kind::Module: {
        remember(index);
        char tag = n.kind == Kind::Float         ? 'f'
                   : n.kind == Kind::String      ? '"'
                   : n.kind == Kind::Class       ? 'c'
                   : (n.flags & flag::OldModule) ? 'M'
                                                 : 'm';
        put(tag);
        writeBytes(doc_.blob(n.payload));
        return;
      }
      case Kind::Regexp:
        remember(index);
        put('/');
        writeBytes(doc_.blob(n.payload));
        put(static_cast<char>(n.regexpOptions));
        return;
      case Kind::Array: {
        remember(index);
        put('[');
        std::span<const uint32_t> elements = doc_.children(index);
        writeLong(static_cast<int32_t>(elements.size()));
        for (uint32_t child : elements) writeValue(child);
        return;
      }
      case Kind::Hash: {
        remember(index);
        bool withDefault = (n.flags & flag::HashDefault) && n.hashDefault != kNone;
        put(withDefault ? '}' : '{');
        std::span<const uint32_t> pairs = doc_.children(index);
        writeLong(static_cast<int32_t>(n.count));
        for (uint32_t child : pairs) writeValue(child);
        if (withDefault) writeValue(n.hashDefault);
        return;
      }
      case Kind::Object:
      case Kind::Struct:
        remember(index);
        put(n.kind == Kind::Object ? 'o' : 'S');
        writeSymbol(n.classSym);
        writeMembers(doc_.members(index));
        return;
    }
  }

  const MarshalDocument& doc_;
  std::string out_;
  size_t used_ = 0;
  const ByteSink* sink_ = nullptr;
  bool sinkFailed_ = false;
  std::vector<uint32_t> objectOf_;  // node -> object number, once written
  std::vector<uint32_t> symbolOf_;  // document symbol -> number in this stream
  std::vector<uint8_t> inProgress_;
  uint32_t nextObject_ = 0;
  uint32_t nextSymbol_ = 0;
  bool byteCount_ = doc_.integerLayout() == IntegerLayout::ByteCount;
};

}  // namespace

std::string dump(const MarshalDocument& document) {
  return Writer(document).run();
}

bool dumpTo(const MarshalDocument& document, const ByteSink& sink, size_t piece) {
  return Writer(document).run(sink, piece);
}

}  // namespace tavrel::convert::marshal
