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

namespace tavrel::convert::yaml {

class YamlValue;

using Sequence = std::vector<YamlValue>;

// Ordered pairs with unique keys (any value can be a key). Setting an existing
// key replaces its value in place and keeps its position.
class Mapping {
 public:
  using Entry = std::pair<YamlValue, YamlValue>;

  size_t size() const;
  bool empty() const;
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries() { return entries_; }  // callers keep keys unique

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
  std::vector<Entry> entries_;
};

class YamlValue {
 public:
  enum class Type : uint8_t { Null, Bool, Int, UInt, Float, String, Sequence, Mapping, Tagged };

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

  Type type() const;
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Int || type() == Type::UInt; }
  bool isNumber() const { return isInteger() || type() == Type::Float; }
  bool isString() const { return type() == Type::String; }
  bool isSequence() const { return type() == Type::Sequence; }
  bool isMapping() const { return type() == Type::Mapping; }
  bool isTagged() const { return type() == Type::Tagged; }

  bool asBool() const;
  int64_t asInt() const;     // Int, or UInt reinterpreted
  uint64_t asUInt() const;   // UInt
  double asDouble() const;   // Float, or an integer converted
  const std::string& asString() const;
  std::string& asString();
  const Sequence& asSequence() const;
  Sequence& asSequence();
  const Mapping& asMapping() const;
  Mapping& asMapping();
  const std::string& tag() const;   // Tagged only
  const YamlValue& inner() const;   // Tagged only
  YamlValue& inner();

  friend bool operator==(const YamlValue& a, const YamlValue& b);
  size_t hash() const;

 private:
  // Value semantics throughout: copying a YamlValue copies the whole subtree.
  struct TaggedBox;
  struct TaggedPtr {  // deep-copying owner of a tagged value
    std::unique_ptr<TaggedBox> p;
    TaggedPtr() = default;
    explicit TaggedPtr(std::unique_ptr<TaggedBox> b) : p(std::move(b)) {}
    TaggedPtr(const TaggedPtr& o);
    TaggedPtr& operator=(const TaggedPtr& o);
    TaggedPtr(TaggedPtr&&) noexcept = default;
    TaggedPtr& operator=(TaggedPtr&&) noexcept = default;
    ~TaggedPtr();
  };
  std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Sequence, Mapping, TaggedPtr>
      v_;
};

}  // namespace tavrel::convert::yaml
