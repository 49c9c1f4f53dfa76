#pragma once
// The YAML value tree of the converter: what unpack produces from Marshal data,
// what the emitter writes, what the parser reads back and what pack consumes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavrel::yaml {

class YamlValue;

using Sequence = std::vector<YamlValue>;

// Ordered pairs with unique keys (any value can be a key). Setting an existing
// key replaces its value in place and keeps its position.
//
// Small mappings are a bare vector and are searched linearly. Once a mapping
// holds more than kIndexThreshold entries, set(), append() and the non-const
// find() keep a hash index of the keys next to the vector, so building a large
// mapping key by key stays linear. Handing out the entries for writing drops
// the index (the caller may change keys); the next non-const lookup rebuilds it.
// The const lookups never build an index, so concurrent readers are safe.
// Equality is ordered: two mappings are equal when their pairs are equal in order.
class Mapping {
 public:
  using Entry = std::pair<YamlValue, YamlValue>;
  static constexpr size_t kIndexThreshold = 16;

  Mapping() = default;
  Mapping(const Mapping&) = default;
  Mapping(Mapping&&) noexcept = default;
  Mapping& operator=(const Mapping&) = default;
  Mapping& operator=(Mapping&&) noexcept = default;
  ~Mapping();

  size_t size() const;
  bool empty() const;
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries();  // callers keep keys unique; drops the index
  void reserve(size_t n);

  const YamlValue* find(const YamlValue& key) const;
  YamlValue* find(const YamlValue& key);
  const YamlValue* find(std::string_view key) const;  // String key
  YamlValue* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Inserts or replaces (keeping the position). Sub-quadratic for large mappings.
  void set(YamlValue key, YamlValue value);
  // Appends without checking for an existing key (the caller knows it is new).
  void append(YamlValue key, YamlValue value);

 private:
  struct Index;
  struct IndexPtr {  // deep-copying owner of the key index
    std::unique_ptr<Index> p;
    IndexPtr() noexcept;
    IndexPtr(const IndexPtr& o);
    IndexPtr& operator=(const IndexPtr& o);
    IndexPtr(IndexPtr&&) noexcept;
    IndexPtr& operator=(IndexPtr&&) noexcept;
    ~IndexPtr();
  };
  template <class K>
  long findPos(const K& key, size_t h) const;
  void buildIndex();
  void indexAdd(size_t pos, size_t h);

  std::vector<Entry> entries_;
  IndexPtr index_;
};

class YamlValue {
 public:
  // Binary: bytes that are not valid UTF-8 text (written as a `!binary` scalar
  // holding their base64 form); never equal to a String of the same bytes.
  enum class Type : uint8_t { Null, Bool, Int, UInt, Float, String, Sequence, Mapping, Tagged, Binary };

  YamlValue() = default;  // Null
  static YamlValue null() { return {}; }
  static YamlValue boolean(bool b);
  // Integers are kept in one canonical form: non-negative values as UInt,
  // negative ones as Int, so that equal numbers compare equal.
  static YamlValue integer(int64_t v);
  static YamlValue unsignedInteger(uint64_t v);
  static YamlValue real(double v);
  static YamlValue string(std::string s);
  static YamlValue sequence(Sequence items = {});
  static YamlValue mapping(Mapping m = {});
  static YamlValue tagged(std::string tag, YamlValue inner);
  static YamlValue binary(std::string bytes);

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Int || type() == Type::UInt; }
  bool isNumber() const { return isInteger() || type() == Type::Float; }
  bool isString() const { return type() == Type::String; }
  bool isSequence() const { return type() == Type::Sequence; }
  bool isMapping() const { return type() == Type::Mapping; }
  bool isTagged() const { return type() == Type::Tagged; }
  bool isBinary() const { return type() == Type::Binary; }

  // The accessors below throw std::bad_variant_access on a value of another kind.
  bool asBool() const;
  int64_t asInt() const;    // Int, or UInt reinterpreted
  uint64_t asUInt() const;  // UInt
  double asDouble() const;  // Float, or an integer converted
  const std::string& asString() const;
  std::string& asString();
  const Sequence& asSequence() const;
  Sequence& asSequence();
  const Mapping& asMapping() const;
  Mapping& asMapping();
  const std::string& asBinary() const;  // the bytes of a Binary
  const std::string& tag() const;       // Tagged only
  const YamlValue& inner() const;       // Tagged only
  YamlValue& inner();

  // Floats are equal when both are NaN (any payload) or when their bit patterns
  // are equal: 0.0 and -0.0 are different values (they are written differently),
  // and a NaN key finds itself. Integers compare by value (canonical form), and
  // an integer never equals a float.
  friend bool operator==(const YamlValue& a, const YamlValue& b);
  size_t hash() const;
  static size_t hashString(std::string_view s);  // == string(s).hash()

 private:
  // Value semantics throughout: copying a YamlValue copies the whole subtree.
  struct TaggedBox;
  struct TaggedPtr {  // deep-copying owner of a tagged value
    std::unique_ptr<TaggedBox> p;
    TaggedPtr() noexcept;
    explicit TaggedPtr(std::unique_ptr<TaggedBox> b);
    TaggedPtr(const TaggedPtr& o);
    TaggedPtr& operator=(const TaggedPtr& o);
    TaggedPtr(TaggedPtr&&) noexcept;
    TaggedPtr& operator=(TaggedPtr&&) noexcept;
    ~TaggedPtr();
  };
  struct BinaryBytes {
    std::string bytes;
  };
  std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Sequence, Mapping, TaggedPtr,
               BinaryBytes>
      v_;
};

}  // namespace tavrel::yaml
