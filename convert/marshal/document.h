#pragma once
// The value graph of one Ruby Marshal 4.8 stream, held in flat arrays and
// addressed by 32-bit indices: nodes, symbols, blobs (byte strings), children
// (array elements; hash keys and values interleaved) and members
// (symbol, node) pairs. Every owner holds one contiguous run of its children
// or members, so a document is built or loaded in one pass with no per-node
// allocation.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::convert::marshal {

inline constexpr uint32_t kNone = UINT32_MAX;

enum class Kind : uint8_t {
  Nil,
  True,
  False,
  Fixnum,  // payload: the value (int32 bit pattern)
  Bignum,  // payload: blob with the little-endian magnitude; flag BignumNegative
  Float,   // payload: blob with the float's text exactly as stored
  String,  // payload: blob with the bytes; ivars/encoding when wrapped in `I`
  Symbol,  // payload: symbol index
  Regexp,  // payload: blob with the source; regexpOptions; ivars when wrapped in `I`
  Array,   // payload: first child; count: element count
  Hash,    // payload: first child; count: pair count; hashDefault when flag HashDefault
  Struct,  // classSym; payload: first member; count: member count
  Object,  // classSym; payload: first member; count: member count (names keep their `@`)
  Class,   // payload: blob with the name
  Module,  // payload: blob with the name; flag OldModule for `M`
};

namespace flag {
inline constexpr uint8_t UserDefined = 1 << 0;     // `u`: a String-kind blob dumped by classSym's _dump
inline constexpr uint8_t UserMarshal = 1 << 1;     // `U`: classSym's marshal_dump; node is the dumped value
inline constexpr uint8_t UserClass = 1 << 2;       // `C`: classSym is a subclass of String/Array/Hash/Regexp
inline constexpr uint8_t DataObject = 1 << 3;      // `d`: classSym names a wrapped data value
inline constexpr uint8_t Extended = 1 << 4;        // `e`: see MarshalDocument::extensions
inline constexpr uint8_t BignumNegative = 1 << 5;  // `l` with `-`
inline constexpr uint8_t HashDefault = 1 << 6;     // `}`
inline constexpr uint8_t OldModule = 1 << 7;       // `M`
}  // namespace flag

// Encoding marker of a String (or Regexp) written with instance variables.
enum class Encoding : uint8_t {
  None,     // no `I` wrapper: raw bytes
  Utf8,     // E = true
  UsAscii,  // E = false
  Named,    // encoding = "<name>" (the name is among the node's ivars)
  Other,    // wrapped in `I` with instance variables that name no encoding (also
            // any non-String value that carries instance variables)
};

struct Member {
  uint32_t symbol;  // index into the symbol table
  uint32_t node;
};

struct Node {
  Kind kind = Kind::Nil;
  uint8_t flags = 0;
  Encoding encoding = Encoding::None;
  uint8_t regexpOptions = 0;
  uint32_t classSym = kNone;  // class symbol for Object, Struct and the u/U/C/d wrappers
  uint32_t payload = 0;       // see Kind
  uint32_t count = 0;         // see Kind
  uint32_t ivarFirst = 0;     // instance variables from an `I` wrapper (members run)
  uint32_t ivarCount = 0;
  uint32_t hashDefault = kNone;  // default value node of a Hash with flag HashDefault
};

// How the compact integers of a stream are laid out. Ruby writes 1 … 122 and
// −123 … −1 as one byte; some other writers of the engine's data always write a
// byte count and the bytes. A loaded document keeps the layout of its stream so
// that writing it again gives the same bytes; built documents use Ruby's.
enum class IntegerLayout : uint8_t {
  Ruby,
  ByteCount,
};

class MarshalDocument {
 public:
  // --- reading ---------------------------------------------------------
  uint32_t root() const { return root_; }
  void setRoot(uint32_t node) { root_ = node; }
  size_t nodeCount() const { return nodes_.size(); }
  const Node& node(uint32_t index) const { return nodes_[index]; }

  std::string_view symbol(uint32_t index) const {
    const Span& s = symbolSpans_[index];
    return std::string_view(symbolArena_).substr(s.offset, s.length);
  }
  size_t symbolCount() const { return symbolSpans_.size(); }
  std::string_view blob(uint32_t index) const {
    const Span& s = blobSpans_[index];
    return std::string_view(blobArena_).substr(s.offset, s.length);
  }

  // Class name of a node (bytes of its class symbol), empty when it has none.
  std::string_view className(uint32_t node) const;
  // Bytes of a String / Float text / Bignum magnitude / Regexp source /
  // user-defined dump / Class or Module name; empty for other kinds.
  std::string_view bytes(uint32_t node) const;
  int32_t fixnum(uint32_t node) const { return static_cast<int32_t>(nodes_[node].payload); }
  // Array elements, or Hash keys and values interleaved (k0, v0, k1, v1, ...).
  std::span<const uint32_t> children(uint32_t node) const;
  // Object instance variables or Struct members, in stream order.
  std::span<const Member> members(uint32_t node) const;
  // Instance variables from an `I` wrapper (String encodings and the like).
  std::span<const Member> ivars(uint32_t node) const;
  // Modules a node was extended with (`e`), outermost first.
  std::vector<uint32_t> extensions(uint32_t node) const;

  // The text of a String with instance variables or of a Symbol when its bytes
  // are valid UTF-8; none otherwise (also for a String without instance variables).
  std::optional<std::string_view> asString(uint32_t node) const;

  IntegerLayout integerLayout() const { return integerLayout_; }
  void setIntegerLayout(IntegerLayout layout) { integerLayout_ = layout; }

  // --- building (each call appends one node and returns its index) ------
  uint32_t nil();
  uint32_t boolean(bool value);
  // A Fixnum when the value fits in 31 bits (-2^30 to 2^30 - 1), else a Bignum
  // with the fewest 16-bit words of magnitude, as Ruby writes them.
  uint32_t integer(int64_t value);
  uint32_t floatText(std::string_view text);
  // Encoding::Utf8 writes a String with the UTF-8 marker (`E` = true, a real
  // instance variable), Encoding::UsAscii with `E` = false, Encoding::None a bare
  // String. Named and Other carry no name here and give a bare String: use
  // namedString for any other encoding.
  uint32_t string(std::string_view bytes, Encoding encoding = Encoding::Utf8);
  // A String whose encoding is given by name (`encoding` = "<name>").
  uint32_t namedString(std::string_view bytes, std::string_view encodingName);
  uint32_t symbolNode(std::string_view name);
  uint32_t array(std::span<const uint32_t> elements);
  uint32_t hash(std::span<const std::pair<uint32_t, uint32_t>> pairs);
  // Instance-variable names are given with their leading `@`. Names that are
  // views into this document's own symbol table must be whole symbols.
  uint32_t object(std::string_view className, std::span<const std::pair<std::string_view, uint32_t>> ivars);
  // The same with the class and the names already interned.
  uint32_t object(uint32_t classSymbol, std::span<const Member> members);
  uint32_t userDefined(std::string_view className, std::string_view bytes);
  // Interned: the same name always yields the same index within a document.
  uint32_t intern(std::string_view name);

  // --- raw access for the reader and writer -----------------------------
  std::vector<Node>& rawNodes() { return nodes_; }
  std::vector<uint32_t>& rawChildren() { return children_; }
  std::vector<Member>& rawMembers() { return members_; }
  std::vector<std::pair<uint32_t, uint32_t>>& rawExtensions() { return extensions_; }
  const std::vector<std::pair<uint32_t, uint32_t>>& rawExtensions() const { return extensions_; }
  uint32_t addBlob(std::string_view bytes);
  uint32_t addSymbolRaw(std::string_view name);  // appends without interning (reader)
  size_t blobCount() const { return blobSpans_.size(); }
  // Capacity hints for a reader that knows the input size.
  void reserveBytes(size_t blobBytes, size_t nodes);
  // Back to an empty document, keeping the storage for the next one.
  void clear();

 private:
  struct Span {
    uint32_t offset;
    uint32_t length;
  };
  uint32_t appendTo(std::string& arena, std::vector<Span>& spans, std::string_view bytes);
  uint32_t findSymbol(std::string_view name, uint64_t hash) const;
  void indexSymbol(uint32_t index, uint64_t hash);
  void rebuildSymbolIndex(size_t slotCount);

  std::vector<Node> nodes_;
  // Symbols and blobs live in two byte arenas addressed by (offset, length), so
  // a document holds a handful of allocations however many values it has.
  std::string symbolArena_;
  std::vector<Span> symbolSpans_;
  std::string blobArena_;
  std::vector<Span> blobSpans_;
  std::vector<uint32_t> children_;
  std::vector<Member> members_;
  std::vector<std::pair<uint32_t, uint32_t>> extensions_;  // (node, module symbol)
  // Open-addressing table of symbol indices for intern(), built on first use;
  // it stores indices, never views, so arena growth cannot leave it dangling.
  std::vector<uint32_t> symbolSlots_;
  size_t indexedSymbols_ = 0;
  uint32_t trueNode_ = kNone;
  uint32_t falseNode_ = kNone;
  uint32_t root_ = kNone;
  IntegerLayout integerLayout_ = IntegerLayout::Ruby;
};

}  // namespace tavrel::convert::marshal
