#pragma once
// Format-preserving YAML document: the text of a project file as read, plus a
// node tree whose nodes remember where they came from. Serialising an unedited
// document gives back its text byte for byte; an edit re-writes only the nodes
// it changed, in the file's own block layout, so version-control diffs stay
// small. Qt-free.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "yaml/block_reader.h"
#include "yaml/scalar.h"

namespace tavrel::yaml {

// How a scalar was written. Any: the writer picks (new nodes).
enum class YamlScalarStyle : uint8_t { Any, Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// Line widths for the scalars an edit writes anew; untouched text keeps its own.
struct YamlEmitOptions {
  int lineWidth = 80;        // 0 or less: never fold
  int minContentWidth = 20;  // deep scalars still get this many columns before folding
  static YamlEmitOptions unlimited() { return {0, 0}; }
};

class YamlDocument;
struct YamlBuilder;

inline const std::string kNoYamlText;

// A tag text shared by the nodes that carry it: a map holds thousands of nodes
// tagged "!ruby/object:RPG::EventCommand", and one copy serves them all.
class YamlTag {
 public:
  YamlTag() = default;
  explicit YamlTag(std::string_view text)
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(text)) {}
  const std::string& str() const { return text_ ? *text_ : kNoYamlText; }
  bool empty() const { return !text_; }
  friend bool operator==(const YamlTag& a, const YamlTag& b) {
    return a.text_ == b.text_ || a.str() == b.str();
  }

 private:
  std::shared_ptr<const std::string> text_;
};

class YamlNode final {
 public:
  enum class Kind : uint8_t { Scalar, Sequence, Mapping, Alias };

  static std::unique_ptr<YamlNode> makeNull();
  static std::unique_ptr<YamlNode> makeBool(bool value);
  static std::unique_ptr<YamlNode> makeInt(int64_t value);
  static std::unique_ptr<YamlNode> makeUInt(uint64_t value);
  static std::unique_ptr<YamlNode> makeFloat(double value);
  static std::unique_ptr<YamlNode> makeString(std::string value);
  static std::unique_ptr<YamlNode> makeSequence(std::string tag = {});
  static std::unique_ptr<YamlNode> makeMapping(std::string tag = {});

  YamlNode(const YamlNode&) = delete;
  YamlNode& operator=(const YamlNode&) = delete;
  ~YamlNode();

  // Nodes come from a pool of fixed-size blocks: a large map holds a few hundred
  // thousand of them, and the general heap spends more time on them than reading does.
  static void* operator new(size_t size);
  static void operator delete(void* block) noexcept;

  Kind kind() const { return kind_; }
  bool isScalar() const { return kind_ == Kind::Scalar; }
  bool isSequence() const { return kind_ == Kind::Sequence; }
  bool isMapping() const { return kind_ == Kind::Mapping; }
  bool isAlias() const { return kind_ == Kind::Alias; }
  bool isNull() const { return kind_ == Kind::Scalar && type_ == YamlScalarType::Null; }

  // Full tag text as read ("!ruby/object:RPG::Event"; "!!str" for the standard ones),
  // empty when untagged. Aliases cannot carry a tag: setTag ignores them.
  const std::string& tag() const { return tag_.str(); }
  void setTag(std::string tag);
  const std::string& anchor() const { return anchor_ ? *anchor_ : kNoYamlText; }

  // Scalars: the value's text (decoded), what it reads as and how it was written.
  // Alias: text() is the anchor name it refers to.
  const std::string& text() const { return text_; }
  YamlScalarType scalarType() const { return type_; }
  YamlScalarStyle style() const { return style_; }
  bool isFlow() const { return flow_; }
  // A container written anew in flow style ("[1, 2]", "{a: 1}") instead of
  // block style, to keep the style of the node it replaces.
  void setFlowStyle(bool on) { writeAsFlow_ = on; }
  std::optional<int64_t> asInt() const;    // Int scalars that fit in int64
  std::optional<double> asDouble() const;  // Int or Float scalars
  std::optional<bool> asBool() const;

  YamlNode* parent() { return parent_; }
  const YamlNode* parent() const { return parent_; }

  // Containers. A mapping has size() entries, each a key and a value.
  size_t size() const { return kind_ == Kind::Mapping ? items_.size() / 2 : items_.size(); }
  bool empty() const { return items_.empty(); }
  YamlNode* item(size_t i) { return items_[i].get(); }
  const YamlNode* item(size_t i) const { return items_[i].get(); }
  const YamlNode* key(size_t i) const { return items_[2 * i].get(); }
  YamlNode* value(size_t i) { return items_[2 * i + 1].get(); }
  const YamlNode* value(size_t i) const { return items_[2 * i + 1].get(); }

  // Sequence edits. A replaced item is reconciled with the old one: what stays
  // equal keeps its text (see YamlDocument).
  void append(std::unique_ptr<YamlNode> node);
  void insert(size_t index, std::unique_ptr<YamlNode> node);
  std::unique_ptr<YamlNode> removeAt(size_t index);  // mapping: removes entry `index`
  void setItem(size_t index, std::unique_ptr<YamlNode> node);
  void resize(size_t count, const YamlNode& filler);  // pads with copies, or cuts

  // Mapping lookups by scalar key text (a key `5` and a key `'5'` both match "5").
  int find(std::string_view key) const;  // entry index or -1
  YamlNode* get(std::string_view key);
  const YamlNode* get(std::string_view key) const;
  // Replaces the value of `key` (reconciled) or appends a new entry with a string key.
  void set(std::string_view key, std::unique_ptr<YamlNode> value);
  void setValue(size_t entry, std::unique_ptr<YamlNode> value);
  bool remove(std::string_view key);
  // Appends an entry; the caller knows the key is not there yet.
  void appendEntry(std::unique_ptr<YamlNode> key, std::unique_ptr<YamlNode> value);

  // Id-keyed mappings (map events, map infos): a key may be written as an integer
  // or as a string. Lookup tries the integer form first, then the string form;
  // removal removes both; a new entry gets the integer form.
  int findId(int64_t id) const;
  YamlNode* getId(int64_t id);
  const YamlNode* getId(int64_t id) const;
  void setId(int64_t id, std::unique_ptr<YamlNode> value);
  bool removeId(int64_t id);

  // Deep copy without any source text (written anew wherever it goes).
  std::unique_ptr<YamlNode> clone() const;

  // Same value: kind, tags and values (numbers by value, strings by text, mapping
  // entries in order). Styles, anchors and comments are ignored.
  bool equals(const YamlNode& other) const;

  // For edit histories: nodes moved out and back in keep their source text, so
  // a node put back is written exactly as it was read, comments included.
  // A deep copy that keeps the source text of every node.
  std::unique_ptr<YamlNode> copyWithSource() const;
  // Swaps the item in `slot` of items (a mapping keeps key, value, key, ...;
  // its entry i's value is slot 2i+1) for `node`, as it is. Returns the old one.
  std::unique_ptr<YamlNode> exchangeItem(size_t slot, std::unique_ptr<YamlNode> node);
  // A sequence item, or a mapping entry's key and value, taken out as they are
  // and put back the same way. `key` stays empty for sequences.
  struct Detached {
    std::unique_ptr<YamlNode> key;
    std::unique_ptr<YamlNode> value;
  };
  Detached takeEntry(size_t index);
  void putEntry(size_t index, Detached entry);
  // A new mapping entry at `index` (a key and a value written anew).
  void insertEntry(size_t index, std::unique_ptr<YamlNode> key, std::unique_ptr<YamlNode> value);

 private:
  friend class YamlDocument;
  friend struct YamlBuilder;
  friend struct YamlWriter;
  explicit YamlNode(Kind kind) : kind_(kind) {}

  void dump(int depth, std::string& out) const;
  void touch();  // marks this node and its ancestors as changed
  void adopt(YamlNode* child);
  void detachSource();  // forgets the source text of the whole subtree
  std::unique_ptr<YamlNode> copy(bool withSource) const;
  static std::unique_ptr<YamlNode> reconcile(std::unique_ptr<YamlNode> old, std::unique_ptr<YamlNode> fresh);

  Kind kind_;
  YamlScalarType type_ = YamlScalarType::Null;
  YamlScalarStyle style_ = YamlScalarStyle::Any;
  bool flow_ = false;
  bool writeAsFlow_ = false;  // written anew: in flow style
  bool dirty_ = false;        // differs from its source text somewhere below
  bool rewrite_ = false;      // its own text must be written anew
  int32_t origIndex_ = -1;    // entry position when read (keys and sequence items)
  YamlTag tag_;
  std::unique_ptr<std::string> anchor_;  // rare: kept out of line
  std::string text_;
  // Sequence: items. Mapping: key, value, key, value, ...
  std::vector<std::unique_ptr<YamlNode>> items_;
  YamlNode* parent_ = nullptr;
  const std::string* src_ = nullptr;  // the text this node was read from
  size_t start_ = 0, end_ = 0;        // span in src_ (tag and anchor included)
  size_t entry_ = 0;                  // keys: key start; sequence items: the dash
  size_t gap_ = 0;                    // end of the previous entry (or of the header)
  size_t body_ = 0;                   // block containers: start of the first entry
};

class YamlDocument {
  friend struct YamlBuilder;

 public:
  YamlDocument();
  YamlDocument(YamlDocument&&) noexcept;
  YamlDocument& operator=(YamlDocument&&) noexcept;
  ~YamlDocument();

  // One document (an empty text gives an empty document without a root).
  // Errors carry the parser's text with line and column. Past `maxValues`
  // nodes (keys, values and containers) reading stops with "the file holds
  // more than N values", before the tree takes more memory.
  static Result<YamlDocument> parse(std::string text, YamlReader reader = YamlReader::Auto,
                                    size_t maxValues = SIZE_MAX);

  // Every node with its kind, tag, style, value and source offsets, one per line
  // (for comparing readers).
  std::string dumpTree() const;

  const std::string& source() const { return *text_; }
  YamlNode* root() { return root_.get(); }
  const YamlNode* root() const { return root_.get(); }
  // Reconciled with the old root: equal parts keep their text.
  void setRoot(std::unique_ptr<YamlNode> root);
  // Swaps the root for `root` as it is (see YamlNode::exchangeItem).
  std::unique_ptr<YamlNode> exchangeRoot(std::unique_ptr<YamlNode> root);
  // The node an alias named `name` refers to: the last node anchored so in
  // document order, before `before` when given (nullptr when there is none).
  const YamlNode* anchored(std::string_view name, const YamlNode* before = nullptr) const;

  // True when serialize() would differ from the text read.
  bool modified() const;

  std::string serialize(const YamlEmitOptions& options = {}) const;

 private:
  std::shared_ptr<const std::string> text_;
  std::unique_ptr<YamlNode> root_;
  bool hadRoot_ = false;  // the text held a document
  size_t rootStart_ = 0, rootEnd_ = 0;
  int seqIndent_ = 0;  // sequences under a key: 0 = at the key's column, 2 = indented
  bool crlf_ = false;  // the text breaks its lines with CR LF
};

// Node memory. Nodes come from a pool that keeps freed blocks for the next
// document; this gives back to the system every slab of it that no node uses
// any more and that no thread keeps for itself, and answers how many bytes it
// gave back. Call it when documents were dropped (a project closed, a large map
// released). Under AddressSanitizer there is no pool and both answer 0.
size_t releaseFreeNodeMemory();
// Bytes the pool holds, used or free.
size_t pooledNodeBytes();

}  // namespace tavrel::yaml
