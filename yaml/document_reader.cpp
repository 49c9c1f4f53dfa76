// Reading a text into a document: the fast reader of the converter's block
// layout, libyaml for everything else; both build the same tree.

#include "yaml/document.h"
#include "yaml/document_detail.h"

#include <yaml.h>

#include <algorithm>
#include <unordered_map>

#include "yaml/block_reader.h"

namespace tavrel::yaml {

using namespace detail;

namespace {

// libyaml marks count characters; the tree keeps byte offsets.
class OffsetMap {
 public:
  // libyaml does not count a byte-order mark in its marks, so character 0 is byte 3 when the text
  // starts with one.
  explicit OffsetMap(const std::string& text) : text_(text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
      base_ = 3;
    // In pure ASCII text a character index is already the byte offset, so lookups need no walk.
    ascii_ =
        std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    byte_ = base_;
  }
  // Moves a cursor from the last position asked for instead of counting from the start, so marks
  // that lie close together cost little. In "é: 1" index 1 gives byte 2: one step passes the lead
  // byte and its continuation byte.
  size_t operator()(size_t index) {
    if (ascii_) return std::min(index + base_, text_.size());
    while (chr_ < index && byte_ < text_.size()) {
      ++byte_;
      while (byte_ < text_.size() && (static_cast<unsigned char>(text_[byte_]) & 0xC0) == 0x80) ++byte_;
      ++chr_;
    }
    // Marks need not ascend, so the cursor can also walk back, though not past the byte-order
    // mark.
    while (chr_ > index && byte_ > base_) {
      --byte_;
      while (byte_ > base_ && (static_cast<unsigned char>(text_[byte_]) & 0xC0) == 0x80) --byte_;
      --chr_;
    }
    return byte_;
  }

 private:
  const std::string& text_;
  size_t base_ = 0;
  bool ascii_ = true;
  // The cursor: byte_ is the offset of character chr_, counted from base_. Both must move
  // together.
  size_t chr_ = 0, byte_ = 0;
};

}  // namespace

// Builds the node tree from a stream of scalar, alias, open and close calls in document order.
// Each new node is placed in the innermost open container, and the ends of finished entries become
// the gap_ of the ones after them. It holds references into the document being parsed, so it must
// not outlive it. A non-empty `error` means the tree is incomplete.
struct YamlBuilder {
  YamlBuilder(const std::string& t, YamlDocument& d, int& si, std::unique_ptr<YamlNode>& r)
      : text(t), doc(d), seqIndent(si), rootOut(r) {}
  const std::string& text;
  YamlDocument& doc;
  int& seqIndent;
  std::unique_ptr<YamlNode>& rootOut;
  bool seqIndentSeen = false;
  std::string error;
  // dump() and findAnchor() recurse once per level, so this also bounds their call depth on a
  // freshly read tree.
  static constexpr size_t kMaxDepth = 512;
  size_t maxValues = SIZE_MAX;
  size_t values = 0;

  // Counts one more node; past the bound every later one is refused, so a
  // reader that goes on scanning builds nothing more.
  bool roomForOneMore() {
    if (!error.empty()) return false;
    // The refused node is counted too: with a bound of 3 the fourth node makes `values` 4 and sets
    // the error, and the check above keeps it at 4. parse() recognises the case by `values >
    // maxValues`.
    if (++values <= maxValues) return true;
    error = "the file holds more than " + std::to_string(maxValues) + " values";
    return false;
  }

  struct Frame {
    YamlNode* node;
    size_t lastEnd;  // end of the previous entry (or of the container's header)
  };
  // Open containers, outermost first. The children of stack[i] collect in scratch[i], so the
  // innermost list is scratch[stack.size() - 1].
  std::vector<Frame> stack;
  // The children of each open container, by depth; moved into the container,
  // at its exact size, when it closes. The vectors are reused.
  using Items = std::vector<std::unique_ptr<YamlNode>>;
  std::vector<Items> scratch;

  static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  // Counted in bytes from the last line break.
  size_t column(size_t pos) const {
    size_t p = pos;
    while (p > 0 && text[p - 1] != '\n') --p;
    return pos - p;
  }

  // Places a new node in its container, recording where its entry begins.
  void place(std::unique_ptr<YamlNode> node) {
    YamlNode* n = node.get();
    // With no container open the node is the root.
    if (stack.empty()) {
      rootOut = std::move(node);
      return;
    }
    Frame& f = stack.back();
    YamlNode* c = f.node;
    Items& items = scratch[stack.size() - 1];
    n->parent_ = c;
    // Keys and values alternate in the list, so an even count means that a key comes next.
    bool isKey = c->kind_ == YamlNode::Kind::Mapping && items.size() % 2 == 0;
    if (n->isScalar() && n->style_ == YamlScalarStyle::Plain && n->text_.empty()) {
      // An empty value sits right after its indicator.
      n->end_ = n->start_;
    }
    // Only keys and sequence items carry entry positions; a mapping's value keeps the defaults,
    // with origIndex_ at -1.
    if (isKey) {
      n->origIndex_ = static_cast<int32_t>(items.size() / 2);
      n->entry_ = n->start_;
      n->gap_ = f.lastEnd;
      if (items.empty()) c->body_ = n->start_;
    } else if (c->kind_ == YamlNode::Kind::Sequence) {
      n->origIndex_ = static_cast<int32_t>(items.size());
      n->gap_ = f.lastEnd;
      // npos stands for an item without a dash of its own on its line, as in flow sequences.
      n->entry_ = std::string::npos;
      if (!c->flow_) {
        // Steps back over blanks to the dash. In "- - a" the scalar starts at 4, the walk stops at
        // 3 and the inner dash is found at 2.
        size_t p = n->start_;
        while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '\t')) --p;
        if (p > 0 && text[p - 1] == '-') n->entry_ = p - 1;
      }
      if (items.empty()) c->body_ = n->entry_ == std::string::npos ? n->start_ : n->entry_;
      const Items* outer = stack.size() >= 2 ? &scratch[stack.size() - 2] : nullptr;
      // The first block sequence found under a mapping key sets the indent for the whole document.
      // `outer` is tested before parent_ is used, because a root sequence has no parent.
      if (!seqIndentSeen && !c->flow_ && outer && c->parent_->isMapping() && n->entry_ != std::string::npos &&
          outer->size() >= 2 && outer->back().get() == c) {
        const YamlNode* key = (*outer)[outer->size() - 2].get();
        seqIndentSeen = true;
        // A key at column 0 with its dash at column 2 gives 2, and a dash at column 0 gives 0. Any
        // other distance, such as 4, is stored as 0.
        seqIndent = static_cast<int>(column(n->entry_)) - static_cast<int>(column(key->start_));
        if (seqIndent != 2) seqIndent = 0;
      }
    }
    items.push_back(std::move(node));
  }

  // Call this after place(), since it counts the node just added. In a mapping lastEnd moves on
  // only after a value (even count), so a key's gap_ starts where the previous entry's value
  // ended.
  void finished(YamlNode* n) {
    if (stack.empty()) return;
    Frame& f = stack.back();
    if (f.node->kind_ == YamlNode::Kind::Sequence || scratch[stack.size() - 1].size() % 2 == 0)
      f.lastEnd = n->end_;
  }

  // One shared tag per distinct text ("!" alone asks for no specific tag).
  struct TextHash {
    using is_transparent = void;
    // With std::equal_to<> this lets find() take a string_view, so a string is built only for a
    // tag not met before.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, YamlTag, TextHash, std::equal_to<>> tags;
  YamlTag tagFor(std::string_view text) {
    if (text.empty() || text == "!") return {};
    auto it = tags.find(text);
    if (it == tags.end()) it = tags.emplace(std::string(text), YamlTag(text)).first;
    return it->second;
  }

  std::unique_ptr<YamlNode> make(YamlNode::Kind kind, size_t start, const YamlTag& tag,
                                 std::string_view anchor) {
    // The constructor is private and open to this friend, which std::make_unique is not.
    auto n = std::unique_ptr<YamlNode>(new YamlNode(kind));
    if (!anchor.empty()) n->anchor_ = std::make_unique<std::string>(anchor);
    n->tag_ = tag;
    // A plain pointer into the string that the document owns through a shared_ptr; moving the
    // document leaves the string where it is.
    n->src_ = doc.text_.get();
    n->start_ = start;
    return n;
  }

  void scalar(size_t start, size_t end, std::string value, YamlScalarStyle style, const YamlTag& tag,
              std::string_view anchor, bool plainImplicit) {
    if (!roomForOneMore()) return;
    auto n = make(YamlNode::Kind::Scalar, start, tag, anchor);
    n->text_ = std::move(value);
    n->style_ = style;
    bool plain = style == YamlScalarStyle::Plain;
    // Without a tag, a plain 5 is resolved by its text while a quoted '5' is a string. A tag then
    // has the last word, with the text's own reading as the fallback.
    YamlScalarType t = plain && plainImplicit ? resolvePlainScalar(n->text_) : YamlScalarType::String;
    if (!n->tag_.empty())
      t = typeForTag(n->tag_.str(), plain ? resolvePlainScalar(n->text_) : YamlScalarType::String);
    n->type_ = t;
    n->end_ = end;
    if (style == YamlScalarStyle::Literal || style == YamlScalarStyle::Folded) {
      // The block's end mark lies past its last line break; keep that in the gap.
      while (n->end_ > n->start_ && isBlank(text[n->end_ - 1])) --n->end_;
    }
    // end_ has to be set by now: place() may pull it back to the start for an empty plain scalar,
    // and finished() hands it to the next entry.
    YamlNode* raw = n.get();
    place(std::move(n));
    finished(raw);
  }

  void alias(size_t start, size_t end, std::string_view name) {
    if (!roomForOneMore()) return;
    auto n = make(YamlNode::Kind::Alias, start, {}, {});
    n->text_ = name;
    n->end_ = end;
    YamlNode* raw = n.get();
    place(std::move(n));
    finished(raw);
  }

  // Places the node in its parent first and only then makes it the innermost container. Each
  // successful call needs a matching close(); false comes with `error` set.
  bool open(bool sequence, size_t start, const YamlTag& tag, std::string_view anchor, bool flow) {
    if (!roomForOneMore()) return false;
    auto n = make(sequence ? YamlNode::Kind::Sequence : YamlNode::Kind::Mapping, start, tag, anchor);
    n->flow_ = flow;
    YamlNode* raw = n.get();
    place(std::move(n));
    // 512 containers may be open at once; the 513th is refused.
    if (stack.size() >= kMaxDepth) {
      error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    // The container's start serves as the end of the previous entry, so the first entry's gap_
    // equals the container's start_.
    stack.push_back({raw, start});
    if (scratch.size() < stack.size()) scratch.emplace_back();
    return true;
  }

  // Needs an open container. Moves the collected children into the node and empties the scratch
  // list, which keeps its capacity for the next container at this depth.
  void close(size_t end) {
    YamlNode* n = stack.back().node;
    Items& items = scratch[stack.size() - 1];
    n->items_.reserve(items.size());
    for (auto& item : items) n->items_.push_back(std::move(item));
    items.clear();
    stack.pop_back();
    // A block collection ends where its last child ends, since its end mark can lie further on, at
    // the next token. Flow and empty collections take the mark given.
    n->end_ = (n->flow_ || n->items_.empty()) ? end : n->items_.back()->end_;
    // The frame is already popped, so this advances the parent's lastEnd.
    finished(n);
  }
};

// text_ starts as an empty string, not null, because source() dereferences it unchecked.
YamlDocument::YamlDocument() : text_(std::make_shared<const std::string>()) {}

YamlDocument::YamlDocument(YamlDocument&&) noexcept = default;
YamlDocument& YamlDocument::operator=(YamlDocument&&) noexcept = default;
YamlDocument::~YamlDocument() = default;

// The converter's block layout is read by the shared fast reader; whatever it
// leaves is read by libyaml. Both feed the same builder with the same offsets.
namespace {

// Passes the fast reader's events on to the builder, with empty anchors because the block layout
// has none. plainScalar() is not overridden, so plain scalars arrive through scalar() as copies.
class BuilderSink final : public yaml::BlockSink {
 public:
  explicit BuilderSink(YamlBuilder& b) : b_(b) {}

  void scalar(size_t start, size_t end, std::string value, yaml::BlockScalarStyle style,
              const yaml::BlockTag& tag) override {
    using S = yaml::BlockScalarStyle;
    const YamlScalarStyle s = style == S::Plain          ? YamlScalarStyle::Plain
                              : style == S::SingleQuoted ? YamlScalarStyle::SingleQuoted
                              : style == S::DoubleQuoted ? YamlScalarStyle::DoubleQuoted
                                                         : YamlScalarStyle::Literal;
    b_.scalar(start, end, std::move(value), s, tagFor(tag), {}, style == S::Plain);
  }
  bool open(bool sequence, size_t start, const yaml::BlockTag& tag, bool flow) override {
    return b_.open(sequence, start, tagFor(tag), {}, flow);
  }
  void close(size_t end) override { b_.close(end); }

 private:
  // One shared tag per tag number.
  const YamlTag& tagFor(const yaml::BlockTag& tag) {
    static const YamlTag none;
    if (tag.id == 0) return none;
    // Tag numbers start at 1 and index the vector directly, leaving slot 0 unused. The reference
    // returned holds only until the next resize, which is enough for the builder call it is passed
    // to.
    if (tags_.size() <= tag.id) tags_.resize(tag.id + 1);
    if (tags_[tag.id].empty()) tags_[tag.id] = b_.tagFor(tag.text);
    return tags_[tag.id];
  }

  YamlBuilder& b_;
  std::vector<YamlTag> tags_;
};

}  // namespace

bool readFast(const std::string& text, YamlBuilder& b) {
  BuilderSink sink(b);
  // Both tests are needed: scalar() returns nothing, so a scalar refused by the builder does not
  // stop the reader, which may still return true.
  return yaml::readBlockLayout(text, sink) && b.error.empty();
}

namespace {

std::string parserError(const yaml_parser_t& p) {
  std::string msg = p.problem ? p.problem : "unknown error";
  const yaml_mark_t& mark = p.problem ? p.problem_mark : p.context_mark;
  if (p.context) msg = std::string(p.context) + ": " + msg;
  msg += " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
  return msg;
}

}  // namespace

namespace {

// A missing tag or anchor is a null pointer, which a string_view must not be built from. The view
// points into the event and ends with it.
std::string_view cstr(const yaml_char_t* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

}  // namespace

// Feeds libyaml's events to the builder until the stream ends or an error is set. The parser reads
// `text` in place, so it must stay alive throughout.
bool readWithLibyaml(const std::string& text, YamlBuilder& b, bool& hadDocument) {
  OffsetMap offsets(text);
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  int documents = 0;
  bool done = false;
  while (!done && b.error.empty()) {
    yaml_event_t ev;
    // A failed parse leaves no event to free, so the break may skip yaml_event_delete().
    if (!yaml_parser_parse(&parser, &ev)) {
      b.error = parserError(parser);
      break;
    }
    size_t start = offsets(ev.start_mark.index);
    size_t end = offsets(ev.end_mark.index);
    switch (ev.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) b.error = "more than one document in one file is not supported";
        hadDocument = true;
        break;
      case YAML_SCALAR_EVENT: {
        YamlScalarStyle style = YamlScalarStyle::Plain;
        switch (ev.data.scalar.style) {
          case YAML_SINGLE_QUOTED_SCALAR_STYLE:
            style = YamlScalarStyle::SingleQuoted;
            break;
          case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
            style = YamlScalarStyle::DoubleQuoted;
            break;
          case YAML_LITERAL_SCALAR_STYLE:
            style = YamlScalarStyle::Literal;
            break;
          case YAML_FOLDED_SCALAR_STYLE:
            style = YamlScalarStyle::Folded;
            break;
          default:
            break;
        }
        // The length is passed explicitly because a decoded value may contain NUL characters.
        b.scalar(start, end,
                 std::string(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length),
                 style, b.tagFor(cstr(ev.data.scalar.tag)), cstr(ev.data.scalar.anchor),
                 ev.data.scalar.plain_implicit);
        break;
      }
      case YAML_ALIAS_EVENT:
        b.alias(start, end, cstr(ev.data.alias.anchor));
        break;
      case YAML_SEQUENCE_START_EVENT:
        // The result of open() can be ignored here: a refusal sets b.error, and the loop ends
        // before another event is read.
        b.open(true, start, b.tagFor(cstr(ev.data.sequence_start.tag)), cstr(ev.data.sequence_start.anchor),
               ev.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE);
        break;
      case YAML_MAPPING_START_EVENT:
        b.open(false, start, b.tagFor(cstr(ev.data.mapping_start.tag)), cstr(ev.data.mapping_start.anchor),
               ev.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        b.close(end);
        break;
      case YAML_STREAM_END_EVENT:
        done = true;
        break;
      default:
        break;
    }
    // Frees the memory behind the tag and anchor views; the builder has copied what it keeps.
    yaml_event_delete(&ev);
  }
  yaml_parser_delete(&parser);
  return b.error.empty();
}

// Tries the fast reader unless libyaml is asked for, then falls back to libyaml with a fresh
// builder. The text is stored first, because each node records a pointer to it.
Result<YamlDocument> YamlDocument::parse(std::string input, YamlReader reader, size_t maxValues) {
  YamlDocument doc;
  doc.text_ = std::make_shared<const std::string>(std::move(input));
  const std::string& text = *doc.text_;
  // The first line break decides for the whole text: in "a\r\nb" the break is at 2 and the byte
  // before it is CR, so crlf_ is true.
  doc.crlf_ = [&] {
    size_t nl = text.find('\n');
    return nl != std::string::npos && nl > 0 && text[nl - 1] == '\r';
  }();
  bool fast = false;
  if (reader != YamlReader::Libyaml) {
    YamlBuilder b{text, doc, doc.seqIndent_, doc.root_};
    b.maxValues = maxValues;
    fast = readFast(text, b);
    if (fast) doc.hadRoot_ = doc.root_ != nullptr;
    // Too many values is the file's own size, whichever reader reads it.
    if (b.values > maxValues) return fail(b.error);
    if (!fast && reader == YamlReader::FastOnly) return fail("not in the converter's block layout");
  }
  if (!fast) {
    // The fast reader may have left a partial tree and an indent behind. The indent must be
    // cleared too, as the second reading sets it only if it meets a sequence under a key.
    doc.root_.reset();
    doc.seqIndent_ = 0;
    YamlBuilder b{text, doc, doc.seqIndent_, doc.root_};
    b.maxValues = maxValues;
    if (!readWithLibyaml(text, b, doc.hadRoot_)) return fail(b.error);
  }
  if (doc.root_) {
    // The span is kept in the document because root_ may later be replaced or dropped.
    doc.rootStart_ = doc.root_->start_;
    doc.rootEnd_ = doc.root_->end_;
  }
  return doc;
}

std::string YamlDocument::dumpTree() const {
  std::string out = "root " + std::to_string(hadRoot_) + " " + std::to_string(rootStart_) + "-" +
                    std::to_string(rootEnd_) + " seqIndent " + std::to_string(seqIndent_) + "\n";
  if (root_) root_->dump(0, out);
  return out;
}

void YamlNode::dump(int depth, std::string& out) const {
  // The order must follow YamlNode::Kind, whose value is the index.
  static const char* kinds[] = {"scalar", "sequence", "mapping", "alias"};
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += kinds[static_cast<int>(kind_)];
  out += " tag=" + tag_.str() + " anchor=" + anchor() + " type=" + std::to_string(static_cast<int>(type_)) +
         " style=" + std::to_string(static_cast<int>(style_)) + " flow=" + std::to_string(flow_) +
         " span=" + std::to_string(start_) + "-" + std::to_string(end_) +
         " entry=" + (entry_ == std::string::npos ? std::string("none") : std::to_string(entry_)) +
         " gap=" + std::to_string(gap_) + " body=" + std::to_string(body_) +
         " index=" + std::to_string(origIndex_) + " text=[";
  // Line breaks in the value are written as \n so that each node stays on one line.
  for (char c : text_) {
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  out += "]\n";
  for (const auto& c : items_) c->dump(depth + 1, out);
}

namespace {

// Pre-order walk that keeps the last node anchored `name`, up to `before`.
// Returns false once `before` is reached.
bool findAnchor(const YamlNode& n, std::string_view name, const YamlNode* before, const YamlNode*& found) {
  // `before` itself is excluded, and false passes up through every level to end the whole walk.
  if (&n == before) return false;
  // Nodes without an anchor return an empty one, so an empty name would otherwise match them.
  if (!n.isAlias() && n.anchor() == name && !name.empty()) found = &n;
  // size() counts a mapping's entries but item() indexes single slots: 3 entries are 6 slots, keys
  // included.
  for (size_t i = 0; i < n.size() * (n.isMapping() ? 2 : 1); ++i)
    if (!findAnchor(*n.item(i), name, before, found)) return false;
  return true;
}

}  // namespace

// When a name is anchored twice, passing the alias as `before` gives the nearest definition ahead
// of it. A `before` outside the tree has no effect.
const YamlNode* YamlDocument::anchored(std::string_view name, const YamlNode* before) const {
  // Looked up in the live tree: edits remove and replace nodes, so a table of
  // pointers kept from reading would point at freed nodes.
  const YamlNode* found = nullptr;
  if (root_) findAnchor(*root_, name, before, found);
  return found;
}

void YamlDocument::setRoot(std::unique_ptr<YamlNode> root) {
  if (!root) {
    root_.reset();
    return;
  }
  if (!root_) {
    // With no old root to reconcile with, the new tree forgets any source text and is written
    // anew.
    root->detachSource();
    root->parent_ = nullptr;
    root_ = std::move(root);
    return;
  }
  root_ = YamlNode::reconcile(std::move(root_), std::move(root));
  root_->parent_ = nullptr;
}

// Neither reconciles nor detaches, so both trees keep their source text. The caller owns the old
// root, which is null if there was none.
std::unique_ptr<YamlNode> YamlDocument::exchangeRoot(std::unique_ptr<YamlNode> root) {
  std::unique_ptr<YamlNode> old = std::move(root_);
  root_ = std::move(root);
  if (root_) root_->parent_ = nullptr;
  return old;
}

}  // namespace tavrel::yaml
