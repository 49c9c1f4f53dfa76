#include "yaml/parser.h"

#include <yaml.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "yaml/base64.h"
#include "yaml/block_reader.h"
#include "yaml/scalar.h"

namespace tavrel::yaml {

namespace {

// The value a plain scalar reads as, under the shared scalar rules; a text
// keeps the string the caller gives up.
YamlValue valueOfPlain(std::string&& text) {
  const PlainScalar p = readPlainScalar(text);
  switch (p.type) {
    case YamlScalarType::Null:
      return YamlValue::null();
    case YamlScalarType::Bool:
      return YamlValue::boolean(p.boolean);
    case YamlScalarType::Int:
      if (!p.negative) return YamlValue::unsignedInteger(p.magnitude);
      return YamlValue::integer(p.magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                                   : -static_cast<int64_t>(p.magnitude));
    case YamlScalarType::Float:
      return YamlValue::real(p.real);
    case YamlScalarType::String:
      break;
  }
  return YamlValue::string(std::move(text));
}

constexpr size_t kMaxDepth = 128;
// Aliases are expanded into copies; a few nested aliases can otherwise ask for
// an exponential amount of memory. Every node copied through an alias costs
// kNodeCost plus the bytes of its strings, and the copies of one text together
// may cost at most kAliasCostFactor times the text's size, or kMinAliasCost for
// small texts.
constexpr size_t kNodeCost = 32;
constexpr size_t kMinAliasCost = size_t{16} << 20;
constexpr size_t kAliasCostFactor = 8;

constexpr const char* kStrTag = "tag:yaml.org,2002:str";

std::string at(size_t line, size_t column) {
  return " at line " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
}

// A tag written `!name` (the default `!` handle) is reported by libyaml as
// "!name"; that is a local tag and the node becomes Tagged with exactly that
// text. `!!name` is reported as "tag:yaml.org,2002:name" and is not local.
bool isLocalTag(const char* tag) {
  return tag && tag[0] == '!' && tag[1] != '\0' && tag[1] != '!';
}

// `!binary` (and the standard `!!binary`) on a scalar: bytes given as base64.
bool isBinaryTag(std::string_view tag) {
  return tag == "!binary" || tag == "tag:yaml.org,2002:binary";
}

// Collections under construction; each finished value goes to its parent (or
// becomes the root). Shared by the libyaml reading and the fast block reading.
class ValueStack {
 protected:
  // A collection under construction. Its children wait on one scratch list
  // shared by every open collection (a mapping's keys and values in turn) and
  // move into a container of their exact number when it closes: no container
  // grows step by step, and none keeps room it never uses.
  struct Frame {
    bool sequence = true;
    size_t first = 0;  // its first child's place in scratch_
    std::string tag;   // local tag, or empty
    std::string anchor;
    size_t costAtStart = 0;
    size_t childDepth = 0;
  };

  Frame& openFrame(bool sequence) {
    Frame& f = stack_.emplace_back();
    f.sequence = sequence;
    f.first = scratch_.size();
    return f;
  }

  // The top collection, finished. A mapping left with a key and no value
  // gives that key a null value when `danglingKeyIsNull`, else drops it.
  YamlValue closeFrame(const Frame& f, bool danglingKeyIsNull) {
    const size_t n = scratch_.size() - f.first;
    YamlValue* children = scratch_.data() + f.first;
    YamlValue v;
    if (f.sequence) {
      Sequence items;
      items.reserve(n);
      for (size_t i = 0; i < n; ++i) items.push_back(std::move(children[i]));
      v = YamlValue::sequence(std::move(items));
    } else {
      Mapping m;
      m.reserve(n / 2 + (danglingKeyIsNull ? n % 2 : 0));
      for (size_t i = 0; i + 1 < n; i += 2) m.set(std::move(children[i]), std::move(children[i + 1]));
      if (n % 2 == 1 && danglingKeyIsNull) m.set(std::move(children[n - 1]), YamlValue());
      v = YamlValue::mapping(std::move(m));
    }
    scratch_.resize(f.first);
    return v;
  }

  // `depth`: collection levels inside the value (0 for a scalar).
  void add(YamlValue v, size_t depth) {
    if (stack_.empty()) {
      root_ = std::move(v);
      hasRoot_ = true;
      return;
    }
    Frame& f = stack_.back();
    if (depth > f.childDepth) f.childDepth = depth;
    scratch_.push_back(std::move(v));
  }

  std::vector<Frame> stack_;
  std::vector<YamlValue> scratch_;
  YamlValue root_;
  bool hasRoot_ = false;
};

class Builder : ValueStack {
 public:
  explicit Builder(std::string_view text) : text_(text) {}

  ~Builder() {
    if (init_) yaml_parser_delete(&p_);
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  Result<YamlValue> run() {
    if (!yaml_parser_initialize(&p_)) return fail("out of memory");
    init_ = true;
    yaml_parser_set_input_string(&p_, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());

    bool seenDocument = false;
    for (;;) {
      yaml_event_t ev;
      if (!yaml_parser_parse(&p_, &ev)) return parserError();
      Event guard{&ev};
      switch (ev.type) {
        case YAML_STREAM_START_EVENT:
          break;
        case YAML_STREAM_END_EVENT:
          if (!seenDocument) return fail("EOF while parsing a value");
          return std::move(root_);
        case YAML_DOCUMENT_START_EVENT:
          if (seenDocument)
            return fail("deserializing from YAML containing more than one document is not supported");
          seenDocument = true;
          break;
        case YAML_DOCUMENT_END_EVENT:
          anchors_.clear();
          break;
        case YAML_SCALAR_EVENT:
          if (!scalar(ev)) return fail(error_);
          break;
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT:
          if (!open(ev)) return fail(error_);
          break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
          close();
          break;
        case YAML_ALIAS_EVENT:
          if (!alias(ev)) return fail(error_);
          break;
        case YAML_NO_EVENT:
          return fail("unexpected end of the YAML event stream");
      }
    }
  }

 private:
  struct Event {
    yaml_event_t* ev;
    ~Event() { yaml_event_delete(ev); }
  };

  struct Anchored {
    YamlValue value;
    size_t cost = 0;
    size_t depth = 0;  // collection levels inside the value (0 for a scalar)
  };

  Error parserError() const {
    const char* problem = p_.problem ? p_.problem : "unknown error";
    std::string msg = problem;
    if (p_.error == YAML_READER_ERROR) {
      // The reader reports a byte offset; turn it into a line and a column
      // counted in characters like the other marks.
      size_t line = 0, col = 0;
      const size_t end = std::min(p_.problem_offset, text_.size());
      for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text_[i]);
        if (c == '\n') {
          ++line;
          col = 0;
        } else if ((c & 0xC0) != 0x80) {
          ++col;
        }
      }
      msg += at(line, col);
      return fail(msg);
    }
    if (p_.error == YAML_MEMORY_ERROR) return fail("out of memory");
    msg += at(p_.problem_mark.line, p_.problem_mark.column);
    if (p_.context) msg += std::string(", ") + p_.context + at(p_.context_mark.line, p_.context_mark.column);
    return fail(msg);
  }

  void setError(std::string text, const yaml_mark_t& mark) {
    error_ = std::move(text) + at(mark.line, mark.column);
  }

  static const char* str(const yaml_char_t* s) { return reinterpret_cast<const char*>(s); }

  bool scalar(const yaml_event_t& ev) {
    const auto& s = ev.data.scalar;
    const std::string_view text(str(s.value), s.length);
    const char* tag = str(s.tag);
    YamlValue v;
    if (tag && isBinaryTag(tag)) {
      auto bytes = decodeBase64(text);
      if (!bytes) {
        setError("invalid base64 in a !binary scalar", ev.start_mark);
        return false;
      }
      cost_ += kNodeCost + text.size();
      if (s.anchor) anchors_[str(s.anchor)] = Anchored{YamlValue::binary(*bytes), kNodeCost + text.size(), 0};
      add(YamlValue::binary(std::move(*bytes)), 0);
      return true;
    }
    const bool forceString = !tag ? false : (std::strcmp(tag, "!") == 0 || std::strcmp(tag, kStrTag) == 0);
    if (s.style == YAML_PLAIN_SCALAR_STYLE && !forceString)
      v = valueOfPlain(std::string(text));
    else
      v = YamlValue::string(std::string(text));
    size_t cost = kNodeCost + text.size();
    if (isLocalTag(tag)) {
      cost += std::strlen(tag);
      v = YamlValue::tagged(tag, std::move(v));
    }
    cost_ += cost;
    if (s.anchor) anchors_[str(s.anchor)] = Anchored{v, cost, 0};
    add(std::move(v), 0);
    return true;
  }

  bool open(const yaml_event_t& ev) {
    if (stack_.size() >= kMaxDepth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    const bool seq = ev.type == YAML_SEQUENCE_START_EVENT;
    const yaml_char_t* anchor = seq ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor;
    const char* tag = str(seq ? ev.data.sequence_start.tag : ev.data.mapping_start.tag);
    Frame& f = openFrame(seq);
    if (isLocalTag(tag)) f.tag = tag;
    if (anchor) f.anchor = str(anchor);
    f.costAtStart = cost_;
    cost_ += kNodeCost + f.tag.size();
    return true;
  }

  void close() {
    Frame f = std::move(stack_.back());
    YamlValue v = closeFrame(f, true);  // a dangling key cannot happen with libyaml
    stack_.pop_back();
    if (!f.tag.empty()) v = YamlValue::tagged(std::move(f.tag), std::move(v));
    const size_t depth = f.childDepth + 1;
    if (!f.anchor.empty()) anchors_[f.anchor] = Anchored{v, cost_ - f.costAtStart, depth};
    add(std::move(v), depth);
  }

  bool alias(const yaml_event_t& ev) {
    auto it = anchors_.find(str(ev.data.alias.anchor));
    if (it == anchors_.end()) {
      setError(std::string("unknown anchor '") + str(ev.data.alias.anchor) + "'", ev.start_mark);
      return false;
    }
    const Anchored& a = it->second;
    if (stack_.size() + a.depth > kMaxDepth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    aliasCost_ += a.cost;
    if (aliasCost_ > std::max(kMinAliasCost, kAliasCostFactor * text_.size())) {
      setError("aliases expand to too much data", ev.start_mark);
      return false;
    }
    cost_ += a.cost;
    add(a.value, a.depth);
    return true;
  }

  std::string_view text_;
  yaml_parser_t p_{};
  bool init_ = false;
  std::unordered_map<std::string, Anchored> anchors_;
  size_t cost_ = 0;
  size_t aliasCost_ = 0;
  std::string error_;
};

}  // namespace

YamlValue blockScalarValue(std::string value, BlockScalarStyle style, const BlockTag& tag, bool& ok) {
  if (isBinaryTag(tag.text)) {
    auto bytes = decodeBase64(value);
    if (!bytes) {
      ok = false;  // libyaml's reading reports it
      bytes.emplace();
    }
    return YamlValue::binary(std::move(*bytes));
  }
  YamlValue v = style == BlockScalarStyle::Plain && tag.text != kStrTag ? valueOfPlain(std::move(value))
                                                                        : YamlValue::string(std::move(value));
  if (isLocalBlockTag(tag)) v = YamlValue::tagged(std::string(tag.text), std::move(v));
  return v;
}

bool isLocalBlockTag(const BlockTag& tag) {
  return tag.text.size() > 1 && tag.text[0] == '!' && tag.text[1] != '!';
}

// Builds values from the fast block reader, by the same rules as Builder (the
// layout has no anchors, aliases or bare `!` tags). A text it cannot take
// (hasRoot false) is read again by Builder, which names the error.
class BlockTreeBuilder::Impl final : public ValueStack {
 public:
  void scalar(std::string value, BlockScalarStyle style, const BlockTag& tag) {
    bool ok = true;
    YamlValue v = blockScalarValue(std::move(value), style, tag, ok);
    if (!ok) bad_ = true;
    add(std::move(v), 0);
  }

  bool open(bool sequence, const BlockTag& tag, size_t depthAbove) {
    if (stack_.size() + depthAbove >= kMaxDepth) return false;  // libyaml's reading reports it
    Frame& f = openFrame(sequence);
    if (isLocalBlockTag(tag)) f.tag = tag.text;
    return true;
  }

  void close() {
    Frame f = std::move(stack_.back());
    YamlValue v = closeFrame(f, false);
    stack_.pop_back();
    if (!f.tag.empty()) v = YamlValue::tagged(std::move(f.tag), std::move(v));
    add(std::move(v), f.childDepth + 1);
  }

  void value(YamlValue v, size_t depth) { add(std::move(v), depth); }
  bool hasRoot() const { return hasRoot_ && !bad_; }
  size_t depth() const { return stack_.size(); }
  YamlValue take() {
    hasRoot_ = false;
    return std::move(root_);
  }

 private:
  bool bad_ = false;
};

BlockTreeBuilder::BlockTreeBuilder(size_t depthAbove)
    : impl_(std::make_unique<Impl>()), depthAbove_(depthAbove) {}
BlockTreeBuilder::~BlockTreeBuilder() = default;
void BlockTreeBuilder::scalar(size_t, size_t, std::string value, BlockScalarStyle style,
                              const BlockTag& tag) {
  impl_->scalar(std::move(value), style, tag);
}
bool BlockTreeBuilder::open(bool sequence, size_t, const BlockTag& tag, bool) {
  return impl_->open(sequence, tag, depthAbove_);
}
void BlockTreeBuilder::close(size_t) {
  impl_->close();
}
void BlockTreeBuilder::value(YamlValue v, size_t depth) {
  impl_->value(std::move(v), depth);
}
bool BlockTreeBuilder::hasRoot() const {
  return impl_->hasRoot();
}
size_t BlockTreeBuilder::depth() const {
  return impl_->depth();
}
YamlValue BlockTreeBuilder::take() {
  return impl_->take();
}

Result<YamlValue> parseYaml(std::string_view text, YamlReader reader) {
  if (reader != YamlReader::Libyaml) {
    // A text without a node is left to libyaml too, which names the error.
    BlockTreeBuilder fast;
    if (yaml::readBlockLayout(text, fast) && fast.hasRoot()) return fast.take();
    if (reader == YamlReader::FastOnly) return fail("not in the block layout");
  }
  Builder b(text);
  return b.run();
}

}  // namespace tavrel::yaml
