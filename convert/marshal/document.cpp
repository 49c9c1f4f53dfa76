/*
 * Stores and queries a Marshal value graph in flat arrays. A builder first stores what its node
 * refers to (bytes, symbols, child or member runs), then pushes the node and returns its position,
 * so children must be built before the parent that names them. The reading functions follow a
 * node's payload and count back into those arrays; the string views and spans they return point
 * into this storage, so a later building call can invalidate them. Symbols go through a hash index
 * that intern() builds on first use and addSymbolRaw() keeps current from then on.
 */
#include "convert/marshal/document.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/utf8.h"

namespace tavrel::convert::marshal {
namespace {

// FNV-1a: symbols are short, so a simple byte hash is as fast as anything.
uint64_t hashBytes(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  // Reading through unsigned char keeps bytes above 0x7F from sign-extending and flipping the high
  // bits of the hash.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Only the start is tested: a view of the arena's bytes must begin inside it. Empty views never
// count, as there is nothing to lose when the arena moves.
bool pointsInto(std::string_view bytes, const std::string& arena) {
  if (bytes.empty() || arena.empty()) return false;
  const char* begin = arena.data();
  const char* end = begin + arena.size();
  return bytes.data() >= begin && bytes.data() < end;
}

template <class T, class Span>
bool spanAliases(const Span& span, const std::vector<T>& storage) {
  if (span.empty() || storage.empty()) return false;
  const void* p = span.data();
  return p >= static_cast<const void*>(storage.data()) &&
         p < static_cast<const void*>(storage.data() + storage.size());
}

}  // namespace

// --- reading ---------------------------------------------------------------

std::string_view MarshalDocument::className(uint32_t node) const {
  // kNone has to be caught here, because symbol() uses its argument as an array index without a
  // check.
  uint32_t sym = nodes_[node].classSym;
  return sym == kNone ? std::string_view() : symbol(sym);
}

std::string_view MarshalDocument::bytes(uint32_t node) const {
  const Node& n = nodes_[node];
  // Only these kinds keep a blob index in payload. For a Fixnum it is the value itself and for an
  // Array a child position, so blob() would look up an unrelated span.
  switch (n.kind) {
    case Kind::Bignum:
    case Kind::Float:
    case Kind::String:
    case Kind::Regexp:
    case Kind::Class:
    case Kind::Module:
      return blob(n.payload);
    default:
      return {};
  }
}

std::span<const uint32_t> MarshalDocument::children(uint32_t node) const {
  const Node& n = nodes_[node];
  if (n.kind == Kind::Array) return {children_.data() + n.payload, n.count};
  // A Hash counts pairs, so 3 pairs span 6 indices. Widening before the doubling keeps the product
  // from wrapping at 32 bits.
  if (n.kind == Kind::Hash) return {children_.data() + n.payload, size_t(n.count) * 2};
  return {};
}

std::span<const Member> MarshalDocument::members(uint32_t node) const {
  const Node& n = nodes_[node];
  if (n.kind == Kind::Object || n.kind == Kind::Struct) return {members_.data() + n.payload, n.count};
  return {};
}

std::span<const Member> MarshalDocument::ivars(uint32_t node) const {
  const Node& n = nodes_[node];
  // No test of the kind is needed: a node without an `I` wrapper has a count of 0 and gives an
  // empty span. An Object keeps its own members in payload and count, apart from this run.
  return {members_.data() + n.ivarFirst, n.ivarCount};
}

std::vector<uint32_t> MarshalDocument::extensions(uint32_t node) const {
  std::vector<uint32_t> modules;
  // The flag spares ordinary nodes the scan below, which walks the extension entries of the whole
  // document.
  if (!(nodes_[node].flags & flag::Extended)) return modules;
  for (const auto& [owner, module] : extensions_) {
    if (owner == node) modules.push_back(module);
  }
  return modules;
}

std::optional<std::string_view> MarshalDocument::asString(uint32_t node) const {
  const Node& n = nodes_[node];
  std::string_view text;
  // A Symbol needs no encoding marker, but a String does. User-defined dumps are String nodes too
  // and are turned away by their flag, even when they carry variables.
  if (n.kind == Kind::Symbol) {
    text = symbol(n.payload);
  } else if (n.kind == Kind::String && n.encoding != Encoding::None && !(n.flags & flag::UserDefined)) {
    text = blob(n.payload);
  } else {
    return std::nullopt;
  }
  // The bytes decide, not the marker: a String marked with another encoding is still returned if
  // its bytes happen to be valid UTF-8.
  if (!utf8::valid(text)) return std::nullopt;
  return text;
}

// --- storage ---------------------------------------------------------------

uint32_t MarshalDocument::appendTo(std::string& arena, std::vector<Span>& spans, std::string_view bytes) {
  // The bytes may be a view into this very arena (copying one node's bytes into
  // a new node); growing the arena would invalidate them, so copy first.
  if (pointsInto(bytes, arena)) {
    std::string copy(bytes);
    return appendTo(arena, spans, copy);
  }
  // The offset is taken before the append, so adding "abc" to a 10-byte arena gives offset 10,
  // length 3. Both are 32-bit, which bounds the arena's size.
  Span span{static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(bytes.size())};
  arena.append(bytes);
  spans.push_back(span);
  return static_cast<uint32_t>(spans.size() - 1);
}

uint32_t MarshalDocument::addBlob(std::string_view bytes) {
  return appendTo(blobArena_, blobSpans_, bytes);
}

uint32_t MarshalDocument::addSymbolRaw(std::string_view name) {
  // A repeated name still gets an entry of its own, because symbol links in a stream count entries
  // by position.
  uint32_t index = appendTo(symbolArena_, symbolSpans_, name);
  if (!symbolSlots_.empty()) {
    // Read the name back from the arena: the argument may have been a view into storage that the
    // append just moved.
    std::string_view stored = symbol(index);
    uint64_t h = hashBytes(stored);
    if (findSymbol(stored, h) == kNone) indexSymbol(index, h);
  }
  return index;
}

void MarshalDocument::clear() {
  nodes_.clear();
  symbolArena_.clear();
  symbolSpans_.clear();
  blobArena_.clear();
  blobSpans_.clear();
  children_.clear();
  members_.clear();
  extensions_.clear();
  // An empty slot table is what tells intern() to index the symbols afresh.
  symbolSlots_.clear();
  indexedSymbols_ = 0;
  // These are node indices; kept past the clear, they would make string() point its marker at an
  // unrelated node.
  trueNode_ = kNone;
  falseNode_ = kNone;
  root_ = kNone;
  integerLayout_ = IntegerLayout::Ruby;
}

void MarshalDocument::reserveBytes(size_t blobBytes, size_t nodes) {
  // Capacity only: pages never written are never touched, and arrays that do
  // not move while they grow are not copied into fresh memory.
  // Beyond a few million values the arrays grow as they go: a promise of
  // gigabytes of address space can be refused where the data would fit.
  nodes = std::min<size_t>(nodes, size_t{1} << 24);
  blobArena_.reserve(std::min<size_t>(blobBytes, size_t{1} << 28));
  nodes_.reserve(nodes);
  blobSpans_.reserve(nodes);
  children_.reserve(nodes);
  members_.reserve(nodes);
}

uint32_t MarshalDocument::findSymbol(std::string_view name, uint64_t hash) const {
  // The mask works only for a non-empty table whose size is a power of two. The probe ends at a
  // free slot, and indexSymbol() guarantees one by keeping the table at most half full.
  size_t mask = symbolSlots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint32_t slot = symbolSlots_[i];
    if (slot == kNone) return kNone;
    if (symbol(slot) == name) return slot;
  }
}

void MarshalDocument::indexSymbol(uint32_t index, uint64_t hash) {
  // With 16 slots the eighth symbol still fits (8 * 2 = 16), while the ninth (18 > 16) doubles the
  // table to 32. The caller must already know that the name is absent.
  if ((indexedSymbols_ + 1) * 2 > symbolSlots_.size()) {
    rebuildSymbolIndex(symbolSlots_.size() * 2);
  }
  // Computed after the possible rebuild, which changes the table size.
  size_t mask = symbolSlots_.size() - 1;
  size_t i = hash & mask;
  while (symbolSlots_[i] != kNone) i = (i + 1) & mask;
  symbolSlots_[i] = index;
  ++indexedSymbols_;
}

void MarshalDocument::rebuildSymbolIndex(size_t slotCount) {
  std::vector<uint32_t> old;
  old.swap(symbolSlots_);
  symbolSlots_.assign(slotCount, kNone);
  indexedSymbols_ = 0;
  size_t mask = slotCount - 1;
  for (uint32_t index : old) {
    if (index == kNone) continue;
    // Slots hold no hashes, so each is computed again from the name. Names need no comparison
    // here, since the indexed ones are distinct.
    size_t i = hashBytes(symbol(index)) & mask;
    while (symbolSlots_[i] != kNone) i = (i + 1) & mask;
    symbolSlots_[i] = index;
    ++indexedSymbols_;
  }
}

uint32_t MarshalDocument::intern(std::string_view name) {
  if (symbolSlots_.empty()) {
    // First use: index what the reader (or raw appends) put in the table; when a
    // name occurs twice the first index wins.
    size_t slots = 16;
    while (slots < (symbolSpans_.size() + 1) * 2) slots *= 2;
    // With 20 symbols present the loop asks for 42 slots and stops at 64, so indexing them below
    // never forces a rebuild.
    symbolSlots_.assign(slots, kNone);
    indexedSymbols_ = 0;
    for (uint32_t i = 0; i < symbolSpans_.size(); ++i) {
      uint64_t h = hashBytes(symbol(i));
      if (findSymbol(symbol(i), h) == kNone) indexSymbol(i, h);
    }
  }
  uint64_t h = hashBytes(name);
  uint32_t found = findSymbol(name, h);
  if (found != kNone) return found;
  // The name may view the old arena storage, so from here on only its hash and the new index are
  // used.
  uint32_t index = appendTo(symbolArena_, symbolSpans_, name);
  indexSymbol(index, h);
  return index;
}

// --- building --------------------------------------------------------------

uint32_t MarshalDocument::nil() {
  nodes_.push_back(Node{});
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::boolean(bool value) {
  Node n;
  n.kind = value ? Kind::True : Kind::False;
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::integer(int64_t value) {
  Node n;
  // Ruby writes a Fixnum only within 31 bits: the engines' 32-bit Ruby reads
  // a longer one as a wrong number.
  if (value >= -(int64_t{1} << 30) && value < (int64_t{1} << 30)) {
    n.kind = Kind::Fixnum;
    // Stored as a bit pattern: -1 becomes 0xFFFFFFFF, and fixnum() casts it back.
    n.payload = static_cast<uint32_t>(static_cast<int32_t>(value));
  } else {
    n.kind = Kind::Bignum;
    // Unsigned negation gives 2^63 for INT64_MIN, as the magnitude must be.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char bytes[8];
    size_t used = 0;
    // Lowest byte first: 2^32 gives 00 00 00 00 01, five bytes, which the padding below makes six.
    // Padding follows only an odd count, at most 7, so the buffer of 8 is enough.
    for (; magnitude != 0; magnitude >>= 8) bytes[used++] = static_cast<char>(magnitude & 0xFF);
    // Whole 16-bit words, as Ruby counts them.
    if (used % 2) bytes[used++] = '\0';
    n.payload = addBlob(std::string_view(bytes, used));
    if (value < 0) n.flags |= flag::BignumNegative;
  }
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::floatText(std::string_view text) {
  Node n;
  n.kind = Kind::Float;
  // Stored by length and unchecked, so a zero byte and the mantissa bytes after it are kept.
  n.payload = addBlob(text);
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::string(std::string_view bytes, Encoding encoding) {
  assert(encoding != Encoding::Named && encoding != Encoding::Other);
  Node n;
  n.kind = Kind::String;
  n.payload = addBlob(bytes);
  if (encoding == Encoding::Utf8 || encoding == Encoding::UsAscii) {
    bool utf8 = encoding == Encoding::Utf8;
    // All strings with the same marker share one boolean node, created on first need. That call
    // can therefore append two nodes, and the returned index is the string's.
    uint32_t& flagNode = utf8 ? trueNode_ : falseNode_;
    if (flagNode == kNone) flagNode = boolean(utf8);
    n.encoding = encoding;
    n.ivarFirst = static_cast<uint32_t>(members_.size());
    n.ivarCount = 1;
    members_.push_back(Member{intern("E"), flagNode});
  }
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::namedString(std::string_view bytes, std::string_view encodingName) {
  // The encoding name is a String node of its own, left bare so that it needs no marker in turn.
  // It comes first because the member below refers to its index.
  uint32_t name = string(encodingName, Encoding::None);
  Node n;
  n.kind = Kind::String;
  n.payload = addBlob(bytes);
  n.encoding = Encoding::Named;
  n.ivarFirst = static_cast<uint32_t>(members_.size());
  n.ivarCount = 1;
  members_.push_back(Member{intern("encoding"), name});
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::symbolNode(std::string_view name) {
  Node n;
  n.kind = Kind::Symbol;
  n.payload = intern(name);
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::array(std::span<const uint32_t> elements) {
  Node n;
  n.kind = Kind::Array;
  n.payload = static_cast<uint32_t>(children_.size());
  n.count = static_cast<uint32_t>(elements.size());
  // Elements may be another node's children() span; inserting a vector's own range into itself is
  // not allowed, so that case goes through a copy.
  if (spanAliases(elements, children_)) {
    std::vector<uint32_t> copy(elements.begin(), elements.end());
    children_.insert(children_.end(), copy.begin(), copy.end());
  } else {
    children_.insert(children_.end(), elements.begin(), elements.end());
  }
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::hash(std::span<const std::pair<uint32_t, uint32_t>> pairs) {
  Node n;
  n.kind = Kind::Hash;
  n.payload = static_cast<uint32_t>(children_.size());
  n.count = static_cast<uint32_t>(pairs.size());
  children_.reserve(children_.size() + pairs.size() * 2);
  // Two pairs are stored as k0, v0, k1, v1 while count stays 2. Repeated keys are kept, not
  // merged.
  for (const auto& [key, value] : pairs) {
    children_.push_back(key);
    children_.push_back(value);
  }
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::object(std::string_view className,
                                 std::span<const std::pair<std::string_view, uint32_t>> ivars) {
  Node n;
  n.kind = Kind::Object;
  n.classSym = intern(className);
  // intern() never touches the member list, so the run stays contiguous.
  n.payload = static_cast<uint32_t>(members_.size());
  n.count = static_cast<uint32_t>(ivars.size());
  for (const auto& [name, value] : ivars) members_.push_back(Member{intern(name), value});
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::object(uint32_t classSymbol, std::span<const Member> members) {
  Node n;
  n.kind = Kind::Object;
  // Nothing is looked up or checked: this index and those in the members must come from this
  // document's own symbol table.
  n.classSym = classSymbol;
  n.payload = static_cast<uint32_t>(members_.size());
  n.count = static_cast<uint32_t>(members.size());
  members_.insert(members_.end(), members.begin(), members.end());
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t MarshalDocument::userDefined(std::string_view className, std::string_view bytes) {
  Node n;
  n.kind = Kind::String;
  // The flag is what sets a dump apart from a plain String: bytes() returns its content, but
  // asString() refuses it.
  n.flags = flag::UserDefined;
  n.classSym = intern(className);
  n.payload = addBlob(bytes);
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

}  // namespace tavrel::convert::marshal
