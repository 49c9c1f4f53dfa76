// Writing a document back: untouched text is copied, edited nodes are written
// anew in the file's own layout.

#include "yaml/document.h"
#include "yaml/document_detail.h"

#include <yaml.h>

#include <algorithm>
#include <cstdio>

namespace tavrel::yaml {

using namespace detail;

namespace {

// Serialization starts in serialize(), which returns the source as it stands when nothing changed
// and otherwise fills one output string through a YamlWriter. The writer walks the node tree:
// inPlace() copies clean byte ranges and descends into changed block collections, while nodes that
// needsRewrite() picks go to root(), afterKey() or afterDash(). Those lay out fresh text from a
// column handed down by the caller, and strings that are not plainly simple pass through libyaml,
// whose output is collected here and cut down to the scalar alone. Offsets stored in a node are
// used only where its source pointer matches the document's text.
struct Sink {
  std::string out;
};

// The emitter may flush its buffer several times, so each call appends; returning 1 tells libyaml
// that the write succeeded.
int writeToString(void* data, unsigned char* buffer, size_t size) {
  static_cast<Sink*>(data)->out.append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

enum class Place { MapValue, SeqItem, Root, Key };

// Writes one string scalar with libyaml, placed exactly where it will stand
// (same column, same indentation level, same key width), so that its quoting,
// block style and folding are what the emitter would write in the file itself.
std::string emitStringScalar(const std::string& text, Place place, int column, int keyWidth, int width,
                             yaml_scalar_style_t style) {
  yaml_emitter_t em;
  yaml_emitter_initialize(&em);
  Sink sink;
  yaml_emitter_set_output(&em, writeToString, &sink);
  yaml_emitter_set_unicode(&em, 1);
  yaml_emitter_set_indent(&em, 2);
  // A width of 0 from the caller means no limit, which libyaml expects as -1.
  yaml_emitter_set_width(&em, width > 0 ? width : -1);
  yaml_emitter_set_break(&em, YAML_LN_BREAK);
  // The emitter indents by two, so it can only reproduce even columns. An odd column is emitted
  // one to the left, and the missing space is added after each line break at the end: column 5 is
  // emitted as 4.
  int odd = column % 2;
  column -= odd;
  // The upper bound keeps the key within the length libyaml accepts for a simple "key: value"
  // line; a longer one would switch to the "? " form and make the prefix length computed below
  // wrong.
  keyWidth = std::clamp(keyWidth, 1, 100);
  // Enclosing mappings keyed "k" put the scalar's own line at the right column.
  const int nest = column / 2 + (place == Place::SeqItem ? 1 : 0);
  std::string header;
  if (place == Place::MapValue || place == Place::SeqItem)
    for (int i = 0; i < nest; ++i) header += spaces(2 * i) + "k:\n";
  std::string key(static_cast<size_t>(keyWidth), 'k');
  // Counts the bytes written before the scalar. For a map value at column 4 with key width 3, the
  // header "k:\n  k:\n" is 8 bytes, then come 4 spaces, "kkk" and ": ", so the scalar begins at
  // byte 17.
  size_t skip = header.size();
  if (place == Place::MapValue) skip += static_cast<size_t>(column) + key.size() + 2;
  if (place == Place::SeqItem) skip += static_cast<size_t>(column) + 2;

  bool ok = true;
  yaml_event_t ev;
  auto emit = [&](yaml_event_t& e) {
    if (ok && !yaml_emitter_emit(&em, &e)) ok = false;
  };
  auto scalar = [&](const std::string& s, yaml_scalar_style_t st) {
    // Both implicit flags are set, so the emitter writes no tag whichever style it settles on; a
    // node's own tag is added separately by props().
    yaml_scalar_event_initialize(&ev, nullptr, nullptr,
                                 reinterpret_cast<yaml_char_t*>(const_cast<char*>(s.data())),
                                 static_cast<int>(s.size()), 1, 1, st);
    emit(ev);
  };
  auto mapStart = [&] {
    yaml_mapping_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
    emit(ev);
  };
  auto mapEnd = [&] {
    yaml_mapping_end_event_initialize(&ev);
    emit(ev);
  };
  yaml_stream_start_event_initialize(&ev, YAML_UTF8_ENCODING);
  emit(ev);
  yaml_document_start_event_initialize(&ev, nullptr, nullptr, nullptr, 1);
  emit(ev);
  int opened = 0;
  if (place == Place::MapValue || place == Place::SeqItem) {
    for (int i = 0; i < nest; ++i, ++opened) {
      mapStart();
      scalar("k", YAML_PLAIN_SCALAR_STYLE);
    }
  }
  switch (place) {
    case Place::MapValue:
      mapStart();
      scalar(key, YAML_PLAIN_SCALAR_STYLE);
      scalar(text, style);
      mapEnd();
      break;
    case Place::SeqItem:
      yaml_sequence_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
      emit(ev);
      scalar(text, style);
      yaml_sequence_end_event_initialize(&ev);
      emit(ev);
      break;
    // A key can only be emitted as part of a pair, so it gets the value "x", which is cut off
    // again below.
    case Place::Key:
      mapStart();
      scalar(text, style);
      scalar("x", YAML_PLAIN_SCALAR_STYLE);
      mapEnd();
      break;
    case Place::Root:
      scalar(text, style);
      break;
  }
  for (int i = 0; i < opened; ++i) mapEnd();
  yaml_document_end_event_initialize(&ev, 1);
  emit(ev);
  yaml_stream_end_event_initialize(&ev);
  emit(ev);
  yaml_emitter_delete(&em);

  std::string& out = sink.out;
  if (!ok) return "''";
  // After an open-ended scalar libyaml may add a "..." line. Dropping four bytes leaves the line
  // break before it, which the next step removes: "abc\n...\n" becomes "abc\n" and then "abc".
  if (out.size() >= 5 && out.compare(out.size() - 5, 5, "\n...\n") == 0) out.resize(out.size() - 4);
  // The document's final line break is not part of the scalar (a kept-chomping
  // block keeps its own breaks before it).
  if (!out.empty() && out.back() == '\n') out.pop_back();
  if (place == Place::Key) {
    if (out.size() >= 3 && out.compare(out.size() - 3, 3, ": x") == 0) out.resize(out.size() - 3);
    return out;
  }
  std::string frag = skip <= out.size() ? out.substr(skip) : out;
  if (odd) {
    std::string shifted;
    for (char c : frag) {
      shifted += c;
      if (c == '\n') shifted += ' ';
    }
    frag = std::move(shifted);
  }
  return frag;
}

// Shortcut that spares strings of letters, digits, underscores and inner spaces a run of the
// emitter. Anything with other characters is left to the slower path, and needsQuoting() still has
// the last word on text that passes the character test.
bool simplePlain(const std::string& s) {
  if (s.empty() || s.size() > 200) return false;
  if (s.front() == ' ' || s.back() == ' ') return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == ' '))
      return false;
  }
  return !needsQuoting(s);
}

}  // namespace

struct YamlWriter {
  const std::string& src;
  const std::string* srcPtr;
  YamlEmitOptions opt;
  int seqIndent;
  const char* nl;
  std::string& out;

  bool hasSrc(const YamlNode& n) const { return n.src_ == srcPtr; }

  // A changed block collection that still has entries is the one dirty case that can be patched in
  // place. Scalars, aliases and flow collections have no entry-by-entry path, and a collection
  // that lost its last entry must become "{}" or "[]".
  bool needsRewrite(const YamlNode& n) const {
    if (!hasSrc(n) || n.rewrite_) return true;
    if (!n.dirty_) return false;
    return n.kind_ == YamlNode::Kind::Scalar || n.kind_ == YamlNode::Kind::Alias || n.flow_ ||
           n.items_.empty();
  }

  // Counts bytes, not characters, back to the preceding line break.
  int column(size_t pos) const {
    size_t p = pos;
    while (p > 0 && src[p - 1] != '\n') --p;
    return static_cast<int>(pos - p);
  }

  void newline(int indent) {
    out += nl;
    out.append(static_cast<size_t>(std::max(indent, 0)), ' ');
  }

  // Fragments carry bare "\n" breaks; in a CRLF file each one is expanded here. The test on the
  // second character of nl tells the one-byte break from the two-byte one.
  void appendFragment(const std::string& frag) {
    if (nl[1] == '\0') {
      out += frag;
      return;
    }
    for (char c : frag) {
      if (c == '\n')
        out += nl;
      else
        out += c;
    }
  }

  // Deeply indented text keeps at least minContentWidth columns even past the configured limit.
  // With a limit of 80, a minimum of 40 and an indent of 70, the width becomes 110.
  int widthFor(int contentIndent) const {
    if (opt.lineWidth <= 0) return 0;
    return std::max(opt.lineWidth, contentIndent + opt.minContentWidth);
  }

  // The result ends in a space when it is not empty, so a value can follow directly. Callers that
  // break the line after it remove that space first.
  std::string props(const YamlNode& n) const {
    std::string p;
    if (n.anchor_) p += "&" + *n.anchor_ + " ";
    if (!n.tag_.empty()) p += displayTag(n.tag_.str()) + " ";
    return p;
  }

  // Returns the text without anchor or tag, which callers add through props(). Null, and typed
  // values in plain style, keep their stored text; a typed value in a quoted or block style is
  // treated like a string, so that it does not turn into a plain one.
  std::string scalar(const YamlNode& n, Place place, int column, int keyWidth) const {
    if (n.kind_ == YamlNode::Kind::Alias) return "*" + n.text_;
    switch (n.type_) {
      case YamlScalarType::Null:
        return n.text_.empty() ? "null" : n.text_;
      case YamlScalarType::Bool:
      case YamlScalarType::Int:
      case YamlScalarType::Float:
        if (n.style_ == YamlScalarStyle::Any || n.style_ == YamlScalarStyle::Plain) return n.text_;
        break;
      case YamlScalarType::String:
        break;
    }
    const std::string& s = n.text_;
    int startColumn = place == Place::MapValue ? column + keyWidth + 2 : column + 2;
    int width = place == Place::Key ? 0 : widthFor(column + 2);
    // The shortcut must not bypass folding, so text with spaces has to fit on the line. At column
    // 4 with key width 3 the value starts at 9, and 12 characters end at 21. Text without a space
    // offers no place to fold and skips the check.
    if (n.type_ == YamlScalarType::String && simplePlain(s) &&
        (width <= 0 || startColumn + static_cast<int>(s.size()) <= width || s.find(' ') == std::string::npos))
      return s;
    yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE;
    if (s.find('\n') != std::string::npos)
      style = YAML_LITERAL_SCALAR_STYLE;
    else if (needsQuoting(s))
      style = YAML_SINGLE_QUOTED_SCALAR_STYLE;
    // A literal block cannot serve as a simple key, so line breaks in a key are written as
    // escapes.
    if (place == Place::Key && s.find('\n') != std::string::npos) style = YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    return emitStringScalar(s, place, column, keyWidth, width, style);
  }

  std::string keyText(const YamlNode& k) const {
    if (hasSrc(k)) return src.substr(k.start_, k.end_ - k.start_);
    if (k.kind_ != YamlNode::Kind::Scalar) return "null";
    return props(k) + scalar(k, Place::Key, 0, 0);
  }

  // A string in double quotes, on one line, as flow collections hold them.
  static std::string doubleQuoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
    }
    return out + "\"";
  }

  // A node written anew in flow style, on one line.
  std::string flowText(const YamlNode& n) const {
    if (n.kind_ == YamlNode::Kind::Alias) return "*" + n.text_;
    const std::string p = props(n);
    if (n.kind_ == YamlNode::Kind::Scalar) {
      if (n.type_ == YamlScalarType::Null) return p + (n.text_.empty() ? std::string("null") : n.text_);
      if (n.type_ != YamlScalarType::String &&
          (n.style_ == YamlScalarStyle::Any || n.style_ == YamlScalarStyle::Plain))
        return p + n.text_;
      if (!n.text_.empty() && simplePlain(n.text_)) return p + n.text_;
      return p + doubleQuoted(n.text_);
    }
    std::string out = p + (n.isMapping() ? "{" : "[");
    // A mapping's items_ alternates key and value, so a pair takes two steps.
    const size_t step = n.isMapping() ? 2 : 1;
    for (size_t i = 0; i < n.items_.size(); i += step) {
      if (i > 0) out += ", ";
      out += flowText(*n.items_[i]);
      if (n.isMapping()) out += ": " + flowText(*n.items_[i + 1]);
    }
    return out + (n.isMapping() ? "}" : "]");
  }

  // Fresh text of a mapping value, from the ':' that follows its key.
  void afterKey(const YamlNode& v, int col, int keyWidth) {
    bool container = v.kind_ == YamlNode::Kind::Mapping || v.kind_ == YamlNode::Kind::Sequence;
    if (container && v.writeAsFlow_ && !v.items_.empty()) {
      out += ": ";
      appendFragment(flowText(v));
      return;
    }
    // An empty collection needs explicit brackets, since a block collection with no entries would
    // leave nothing after the colon and read back as null.
    if (!container || v.items_.empty()) {
      out += ": ";
      out += props(v);
      if (container)
        out += v.isMapping() ? "{}" : "[]";
      else
        appendFragment(scalar(v, Place::MapValue, col, keyWidth));
      return;
    }
    out += ':';
    std::string p = props(v);
    if (!p.empty()) {
      p.pop_back();
      out += ' ';
      out += p;
    }
    if (v.isMapping()) {
      newline(col + 2);
      mappingBody(v, col + 2);
    } else {
      // Sequences under a key follow seqIndent: for a key at column 2, a value of 0 puts the
      // dashes at column 2 and a value of 2 puts them at column 4.
      newline(col + seqIndent);
      sequenceBody(v, col + seqIndent);
    }
  }

  // Fresh text of a sequence item, from its dash.
  void afterDash(const YamlNode& v, int col) {
    bool container = v.kind_ == YamlNode::Kind::Mapping || v.kind_ == YamlNode::Kind::Sequence;
    out += "- ";
    if (container && v.writeAsFlow_ && !v.items_.empty()) {
      appendFragment(flowText(v));
      return;
    }
    std::string p = props(v);
    if (!container || v.items_.empty()) {
      out += p;
      if (container)
        out += v.isMapping() ? "{}" : "[]";
      else
        appendFragment(scalar(v, Place::SeqItem, col, 0));
      return;
    }
    // Properties of a block collection stay alone on the dash line. In "- &a k: v" the anchor
    // would belong to the key k instead of the mapping. Without properties the first entry follows
    // the dash directly, already at col + 2.
    if (!p.empty()) {
      p.pop_back();
      out += p;
      newline(col + 2);
    }
    if (v.isMapping())
      mappingBody(v, col + 2);
    else
      sequenceBody(v, col + 2);
  }

  // Expects the output to stand at col already, so a line break is written only between entries.
  // The key's display width is passed on because it decides where the value starts and so how it
  // folds.
  void mappingBody(const YamlNode& m, int col) {
    for (size_t i = 0; i < m.items_.size(); i += 2) {
      if (i > 0) newline(col);
      std::string k = keyText(*m.items_[i]);
      out += k;
      afterKey(*m.items_[i + 1], col, static_cast<int>(utf8Width(k)));
    }
  }

  void sequenceBody(const YamlNode& s, int col) {
    for (size_t i = 0; i < s.items_.size(); ++i) {
      if (i > 0) newline(col);
      afterDash(*s.items_[i], col);
    }
  }

  void root(const YamlNode& r) {
    bool container = r.kind_ == YamlNode::Kind::Mapping || r.kind_ == YamlNode::Kind::Sequence;
    std::string p = props(r);
    if (!container || r.items_.empty()) {
      out += p;
      if (container)
        out += r.isMapping() ? "{}" : "[]";
      else
        appendFragment(scalar(r, Place::Root, 0, 0));
      return;
    }
    if (!p.empty()) {
      p.pop_back();
      out += p;
      out += nl;
    }
    if (r.isMapping())
      mappingBody(r, 0);
    else
      sequenceBody(r, 0);
  }

  // A node that keeps its place in the text: copied, or patched entry by entry.
  void inPlace(const YamlNode& n) {
    if (!n.dirty_) {
      out.append(src, n.start_, n.end_ - n.start_);
      return;
    }
    // Entries written fresh line up with the column where the original body began, whatever
    // indentation the file uses there.
    int col = column(n.body_);
    out.append(src, n.start_, n.body_ - n.start_);
    if (n.isMapping()) {
      for (size_t i = 0; i < n.items_.size(); i += 2) {
        const YamlNode& k = *n.items_[i];
        const YamlNode& v = *n.items_[i + 1];
        if (i > 0) separator(k, col);
        // Copying from the key's start to the value's start keeps the colon, the spacing and any
        // comment between them. If the value needs rewriting, only the key's text is kept and
        // everything from the colon on is fresh.
        if (hasSrc(k) && k.origIndex_ >= 0 && !needsRewrite(v)) {
          out.append(src, k.start_, v.start_ - k.start_);
          inPlace(v);
        } else {
          std::string kt = keyText(k);
          out += kt;
          afterKey(v, col, static_cast<int>(utf8Width(kt)));
        }
      }
    } else {
      for (size_t i = 0; i < n.items_.size(); ++i) {
        const YamlNode& item = *n.items_[i];
        if (i > 0) separator(item, col);
        // The same rule for sequences: the range from entry_ to start_ holds the text leading up
        // to the item, and it is reused only if the item itself stays.
        if (item.origIndex_ >= 0 && item.entry_ != std::string::npos && !needsRewrite(item)) {
          out.append(src, item.entry_, item.start_ - item.entry_);
          inPlace(item);
        } else {
          afterDash(item, col);
        }
      }
    }
  }

  // Text between two entries: the original one (comments, blank lines) when the
  // entry was read from the file, else a plain line break.
  void separator(const YamlNode& entryHead, int col) {
    if (hasSrc(entryHead) && entryHead.origIndex_ > 0 && entryHead.entry_ != std::string::npos) {
      out.append(src, entryHead.gap_, entryHead.entry_ - entryHead.gap_);
    } else {
      newline(col);
    }
  }
};

// Without a root, the document counts as changed only if one had been read. A root whose source is
// not this text was put in from elsewhere, so its own flags do not matter.
bool YamlDocument::modified() const {
  if (!root_) return hadRoot_;
  return root_->src_ != text_.get() || root_->dirty_ || root_->rewrite_;
}

std::string YamlDocument::serialize(const YamlEmitOptions& options) const {
  const std::string& src = *text_;
  if (!modified()) return src;
  std::string out;
  out.reserve(src.size() + 256);
  // The writer keeps references to src and out, so both must outlive it; text appended through w
  // lands directly in the string returned below.
  YamlWriter w{src, text_.get(), options, seqIndent_, crlf_ ? "\r\n" : "\n", out};
  if (!root_) {
    // The document was emptied: keep what stood around it.
    out.append(src, 0, rootStart_);
    out += "null";
    out.append(src, rootEnd_, std::string::npos);
    return out;
  }
  // Only the range from rootStart_ to rootEnd_ is replaced; the bytes before and after it are
  // copied unchanged.
  if (hadRoot_) {
    out.append(src, 0, rootStart_);
    if (w.needsRewrite(*root_))
      w.root(*root_);
    else
      w.inPlace(*root_);
    out.append(src, rootEnd_, std::string::npos);
    return out;
  }
  w.root(*root_);
  out += w.nl;
  return out;
}

}  // namespace tavrel::yaml
