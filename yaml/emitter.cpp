/*
 * Turns a YamlValue tree, or a sequence of write calls, into YAML text. Two emitters do this: one
 * drives libyaml with events, and the other walks the tree directly while tracking the same layout
 * state. emitYaml tries the direct one first and, when it returns false, drops its text and runs
 * the whole value through libyaml, which yields the error message or the text. YamlStreamWriter
 * exposes the direct emitter call by call, so its caller must keep the order of keys, items,
 * values and collection ends itself. In both emitters a scalar's style is first requested from its
 * content and then moved to a stricter one if the text cannot be written that way.
 */
#include "yaml/emitter.h"

#include <yaml.h>

#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "yaml/base64.h"
#include "yaml/scalar.h"

namespace tavrel::yaml {

namespace {

// The cast drops const only to fit libyaml's parameter type: the event initializers copy the bytes
// and do not write to them.
yaml_char_t* uc(const char* s) {
  return reinterpret_cast<yaml_char_t*>(const_cast<char*>(s));
}

constexpr const char* kBinaryTag = "!binary";

class LibyamlEmitter {
 public:
  // libyaml gets the address of out_ as the write target, so the object must stay where it is;
  // that is why copying is deleted below. Unicode output keeps printable non-ASCII characters
  // unescaped, and the negative width turns off line folding.
  LibyamlEmitter() {
    ok_ = yaml_emitter_initialize(&em_) != 0;
    if (!ok_) return;
    yaml_emitter_set_output(&em_, &LibyamlEmitter::write, &out_);
    yaml_emitter_set_unicode(&em_, 1);
    yaml_emitter_set_width(&em_, -1);
  }
  // Deletes the emitter only after a successful initialize. This also frees events still queued
  // when run stopped early.
  ~LibyamlEmitter() {
    if (ok_) yaml_emitter_delete(&em_);
  }
  LibyamlEmitter(const LibyamlEmitter&) = delete;
  LibyamlEmitter& operator=(const LibyamlEmitter&) = delete;

  // Sends the fixed frame of stream start, document start, one root node, document end and stream
  // end. The first failing step ends the run. The text is moved out at the end, so an object
  // serves for one run.
  Result<std::string> run(const YamlValue& value) {
    if (!ok_) return fail("out of memory");
    yaml_event_t ev;
    yaml_stream_start_event_initialize(&ev, YAML_UTF8_ENCODING);
    if (!emit(&ev)) return failure();
    // The last argument marks the document start as implicit, so no "---" line is written.
    yaml_document_start_event_initialize(&ev, nullptr, nullptr, nullptr, 1);
    if (!emit(&ev)) return failure();
    if (!node(value, nullptr)) return failure();
    yaml_document_end_event_initialize(&ev, 1);
    if (!emit(&ev)) return failure();
    yaml_stream_end_event_initialize(&ev);
    if (!emit(&ev)) return failure();
    if (!yaml_emitter_flush(&em_)) return failure();
    return std::move(out_);
  }

 private:
  static int write(void* data, unsigned char* buffer, size_t size) {
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    return 1;
  }

  // yaml_emitter_emit takes over the event whether or not it succeeds, so callers must not delete
  // it and can reuse the same variable for the next one.
  bool emit(yaml_event_t* ev) {
    if (!yaml_emitter_emit(&em_, ev)) return false;
    return true;
  }

  // A message set by this class wins over libyaml's own, because a failed event initializer leaves
  // em_.problem unset.
  Error failure() {
    if (!error_.empty()) return fail(error_);
    if (em_.problem) return fail(em_.problem);
    return fail("the YAML emitter failed");
  }

  // With no tag both implicit flags are 1 and libyaml writes none; with a tag both are 0, which
  // forces it into the text. The length is passed explicitly, so a NUL inside the text does not
  // cut it short.
  bool scalar(const char* tag, std::string_view text, yaml_scalar_style_t style) {
    yaml_event_t ev;
    const int implicit = tag ? 0 : 1;
    if (!yaml_scalar_event_initialize(&ev, nullptr, tag ? uc(tag) : nullptr,
                                      reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                                      static_cast<int>(text.size()), implicit, implicit, style)) {
      error_ = "invalid UTF-8 in a string or tag";
      return false;
    }
    return emit(&ev);
  }

  // The tag comes from a surrounding Tagged value and applies to this node alone: items, keys and
  // values are visited with nullptr. On false, error_ or libyaml's problem says why.
  bool node(const YamlValue& v, const char* tag) {
    switch (v.type()) {
      case YamlValue::Type::Null:
        return scalar(tag, "null", YAML_PLAIN_SCALAR_STYLE);
      case YamlValue::Type::Bool:
        return scalar(tag, v.asBool() ? "true" : "false", YAML_PLAIN_SCALAR_STYLE);
      case YamlValue::Type::Int:
      case YamlValue::Type::UInt: {
        // 24 characters are enough: the longest 64-bit values, such as -9223372036854775808, take
        // 20. to_chars adds no terminator, so the length comes from r.ptr.
        char buf[24];
        auto r = v.type() == YamlValue::Type::Int ? std::to_chars(buf, buf + sizeof buf, v.asInt())
                                                  : std::to_chars(buf, buf + sizeof buf, v.asUInt());
        return scalar(tag, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), YAML_PLAIN_SCALAR_STYLE);
      }
      case YamlValue::Type::Float:
        return scalar(tag, formatYamlFloat(v.asDouble()), YAML_PLAIN_SCALAR_STYLE);
      case YamlValue::Type::String: {
        const std::string& s = v.asString();
        // This is only a request. With ANY libyaml picks plain if the text allows it, and a
        // literal or single-quoted request still becomes double-quoted where that style cannot
        // hold the text, as with "a\nb " and its trailing space.
        yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE;
        if (s.find('\n') != std::string::npos)
          style = YAML_LITERAL_SCALAR_STYLE;
        else if (needsQuoting(s))
          style = YAML_SINGLE_QUOTED_SCALAR_STYLE;
        return scalar(tag, s, style);
      }
      case YamlValue::Type::Sequence: {
        yaml_event_t ev;
        if (!yaml_sequence_start_event_initialize(&ev, nullptr, tag ? uc(tag) : nullptr, tag ? 0 : 1,
                                                  YAML_BLOCK_SEQUENCE_STYLE)) {
          error_ = "invalid UTF-8 in a tag";
          return false;
        }
        if (!emit(&ev)) return false;
        for (const auto& item : v.asSequence())
          if (!node(item, nullptr)) return false;
        yaml_sequence_end_event_initialize(&ev);
        return emit(&ev);
      }
      case YamlValue::Type::Mapping: {
        yaml_event_t ev;
        if (!yaml_mapping_start_event_initialize(&ev, nullptr, tag ? uc(tag) : nullptr, tag ? 0 : 1,
                                                 YAML_BLOCK_MAPPING_STYLE)) {
          error_ = "invalid UTF-8 in a tag";
          return false;
        }
        if (!emit(&ev)) return false;
        for (const auto& [key, val] : v.asMapping().entries())
          if (!node(key, nullptr) || !node(val, nullptr)) return false;
        yaml_mapping_end_event_initialize(&ev);
        return emit(&ev);
      }
      case YamlValue::Type::Tagged:
        // A node has room for one tag, so a second one is refused both from outside (tag already
        // set) and from inside (inner value tagged).
        if (tag || v.inner().isTagged()) {
          error_ = "a tagged value cannot hold another tagged value";
          return false;
        }
        if (v.tag().empty()) {
          error_ = "tag value must not be empty";
          return false;
        }
        return node(v.inner(), v.tag().c_str());
      case YamlValue::Type::Binary:
        // Bytes that are not text: their base64 on one line, as a literal block.
        if (tag) {
          error_ = "a tagged value cannot hold binary data";
          return false;
        }
        return scalar(kBinaryTag, encodeBase64(v.asBinary()), YAML_LITERAL_SCALAR_STYLE);
    }
    return false;
  }

  yaml_emitter_t em_{};
  bool ok_ = false;
  std::string out_;
  std::string error_;
};

// ---------------------------------------------------------------------------
// The same text without libyaml's per-event copies: a direct walk over the tree
// that keeps libyaml's emitter state (column, whitespace, indention, indent,
// open-ended document) and takes libyaml's decisions on scalar styles, simple
// keys and tags. Anything unusual (invalid UTF-8, bad tags) is left to the
// libyaml path so that errors stay the same.

namespace fast {

constexpr int kBestIndent = 2;
constexpr size_t kMaxSimpleKeyLength = 128;

// Reading past the end gives 0, so the checks below can look one or two bytes ahead without
// testing the length, and the end of the text counts as a blank.
inline unsigned char at(std::string_view s, size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// Length of a UTF-8 character judged by its first byte. 0 means the byte cannot start a character,
// for example a continuation byte such as 0x80.
inline size_t width(unsigned char c) {
  return (c & 0x80) == 0x00   ? 1
         : (c & 0xE0) == 0xC0 ? 2
         : (c & 0xF0) == 0xE0 ? 3
         : (c & 0xF8) == 0xF0 ? 4
                              : 0;
}

// Strict UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool strictUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // Eight ASCII bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      // memcpy allows the read at any alignment. The mask tests the top bit of each of the eight
      // bytes, so byte order does not matter.
      std::memcpy(&word, s.data() + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t w = width(c);
    // Rejects stray continuation bytes (width 0) and a character cut off by the end of the text.
    if (w < 2 || i + w > n) return false;
    uint32_t v = c & (w == 2 ? 0x1F : w == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < w; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      v = (v << 6) | (d & 0x3F);
    }
    // The decoded value must need the width it was given: C0 80 decodes to 0 in two bytes and is
    // refused. ED A0 80 gives 0xD800, a surrogate, and F4 90 80 80 gives 0x110000, past the last
    // code point.
    if ((w == 2 && v < 0x80) || (w == 3 && v < 0x800) || (w == 4 && v < 0x10000) || v > 0x10FFFF ||
        (v >= 0xD800 && v <= 0xDFFF))
      return false;
    i += w;
  }
  return true;
}

// Besides CR and LF, the line breaks are U+0085 (C2 85), U+2028 (E2 80 A8) and U+2029 (E2 80 A9).
// The index must be at the first byte of a character.
inline bool isBreakAt(std::string_view s, size_t i) {
  const unsigned char c = at(s, i);
  return c == '\r' || c == '\n' || (c == 0xC2 && at(s, i + 1) == 0x85) ||
         (c == 0xE2 && at(s, i + 1) == 0x80 && (at(s, i + 2) == 0xA8 || at(s, i + 2) == 0xA9));
}

inline bool isBlankzAt(std::string_view s, size_t i) {
  const unsigned char c = at(s, i);  // past the end reads as the terminating zero
  return c == ' ' || c == '\t' || c == '\0' || isBreakAt(s, i);
}

// Tabs, CR and U+0085 are not printable here, and neither is a character of four bytes, since no
// branch accepts a first byte of F0 or above. Text holding one of these ends up double-quoted with
// escapes: U+1F600 becomes \U0001F600.
inline bool isPrintableAt(std::string_view s, size_t i) {
  const unsigned char c = at(s, i);
  const unsigned char c1 = at(s, i + 1);
  const unsigned char c2 = at(s, i + 2);
  return c == 0x0A || (c >= 0x20 && c <= 0x7E) || (c == 0xC2 && c1 >= 0xA0) || (c > 0xC2 && c < 0xED) ||
         (c == 0xED && c1 < 0xA0) || c == 0xEE ||
         (c == 0xEF && !(c1 == 0xBB && c2 == 0xBF) && !(c1 == 0xBF && (c2 == 0xBE || c2 == 0xBF)));
}

inline bool isBomAt(std::string_view s, size_t i) {
  return at(s, i) == 0xEF && at(s, i + 1) == 0xBB && at(s, i + 2) == 0xBF;
}

// Counts the bytes that are not continuation bytes, which equals the number of characters in valid
// UTF-8.
size_t charCount(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// What one pass over a text finds out about the styles that can hold it. Double quotes have no
// flag because they can hold anything; scalar falls back on them.
struct Analysis {
  size_t chars = 0;  // characters (not bytes) in the text
  bool multiline = false;
  bool blockPlainAllowed = true;
  bool singleQuotedAllowed = true;
  bool blockAllowed = true;
};

// Collects where spaces, breaks and indicator characters stand, then turns that into the allowed
// styles. "a\n b" has a space after a break, which rules out plain and single quotes but leaves
// the literal block; "a \nb" has a space before a break, which leaves only double quotes.
Analysis analyze(std::string_view s) {
  Analysis a;
  if (s.empty()) {
    a.chars = 0;
    a.multiline = false;
    a.blockPlainAllowed = true;
    a.singleQuotedAllowed = true;
    a.blockAllowed = false;
    return a;
  }
  bool blockIndicators = false, lineBreaks = false, special = false;
  bool leadingSpace = false, leadingBreak = false, trailingSpace = false, trailingBreak = false;
  bool breakSpace = false, spaceBreak = false, previousSpace = false, previousBreak = false;
  // A text starting with "---" or "..." could be read as a document marker, so it must not be
  // plain.
  if ((at(s, 0) == '-' && at(s, 1) == '-' && at(s, 2) == '-') ||
      (at(s, 0) == '.' && at(s, 1) == '.' && at(s, 2) == '.'))
    blockIndicators = true;
  // Indicators at the start of the text.
  {
    // '?', ':' and '-' are indicators only when a blank or the end follows: "-" and "- a" cannot
    // be plain, while "-a" can.
    const bool followed = isBlankzAt(s, width(at(s, 0)));
    switch (at(s, 0)) {
      case '#':
      case ',':
      case '[':
      case ']':
      case '{':
      case '}':
      case '&':
      case '*':
      case '!':
      case '|':
      case '>':
      case '\'':
      case '"':
      case '%':
      case '@':
      case '`':
        blockIndicators = true;
        break;
      case '?':
      case ':':
      case '-':
        if (followed) blockIndicators = true;
        break;
      default:
        break;
    }
  }
  const size_t n = s.size();
  size_t i = 0;
  size_t prevStart = 0;   // start of the previous character (valid once i > 0)
  size_t extraBytes = 0;  // bytes beyond the first of multi-byte characters
  while (i < n) {
    const unsigned char c = at(s, i);
    if (c == ' ') {
      if (i == 0) leadingSpace = true;
      if (i + 1 == n) trailingSpace = true;
      if (previousBreak) breakSpace = true;
      previousSpace = true;
      previousBreak = false;
      prevStart = i;
      ++i;
      continue;
    }
    if (c >= 0x21 && c <= 0x7E) {
      // Printable ASCII other than space: only ": " and " #" inside the text matter.
      if (i != 0) {
        if (c == ':' && isBlankzAt(s, i + 1)) blockIndicators = true;
        // '#' starts a comment only after a blank, so "a #b" is barred from plain and "a#b" is
        // not. prevStart gives the start of the preceding character, which may be several bytes
        // back.
        if (c == '#' && isBlankzAt(s, prevStart)) blockIndicators = true;
      }
      previousSpace = false;
      previousBreak = false;
      prevStart = i;
      ++i;
      continue;
    }
    const size_t w = width(c);
    extraBytes += w - 1;
    if (!isPrintableAt(s, i)) special = true;
    const bool brk = isBreakAt(s, i);
    if (brk) lineBreaks = true;
    if (c == ' ') {
      if (i == 0) leadingSpace = true;
      if (i + w == n) trailingSpace = true;
      if (previousBreak) breakSpace = true;
      previousSpace = true;
      previousBreak = false;
    } else if (brk) {
      if (i == 0) leadingBreak = true;
      if (i + w == n) trailingBreak = true;
      if (previousSpace) spaceBreak = true;
      previousSpace = false;
      previousBreak = true;
    } else {
      previousSpace = false;
      previousBreak = false;
    }
    prevStart = i;
    i += w;
  }
  // Each character of w bytes added w - 1 to extraBytes, so the difference is the character count.
  // writePlain moves the column by it without counting again.
  a.chars = n - extraBytes;
  a.multiline = lineBreaks;
  // A plain scalar loses blanks and breaks at its edges when read back, so any of them rules it
  // out. A trailing space also rules out the literal block.
  if (leadingSpace || leadingBreak || trailingSpace || trailingBreak) a.blockPlainAllowed = false;
  if (trailingSpace) a.blockAllowed = false;
  if (breakSpace) {
    a.blockPlainAllowed = false;
    a.singleQuotedAllowed = false;
  }
  if (spaceBreak || special) {
    a.blockPlainAllowed = false;
    a.singleQuotedAllowed = false;
    a.blockAllowed = false;
  }
  if (lineBreaks) a.blockPlainAllowed = false;
  if (blockIndicators) a.blockPlainAllowed = false;
  return a;
}

struct Tag {
  std::string_view handle;  // "!", "!!", or empty for a verbatim tag
  std::string_view suffix;
};

// libyaml's default tag directives: "!" -> "!", "!!" -> "tag:yaml.org,2002:".
bool analyzeTag(std::string_view tag, Tag& out) {
  // A tag with a NUL is refused here because the libyaml path passes tags as C strings.
  if (tag.empty() || tag.find('\0') != std::string_view::npos || !strictUtf8(tag)) return false;
  constexpr std::string_view kCore = "tag:yaml.org,2002:";
  // "!foo" splits into "!" and "foo"; "tag:yaml.org,2002:int" becomes "!!" and "int"; anything
  // else has no handle and is written as !<...>. Both size tests are strict so that a bare prefix
  // is not shortened to an empty suffix.
  if (tag.size() > 1 && tag[0] == '!') {
    out = {"!", tag.substr(1)};
  } else if (tag.size() > kCore.size() && tag.substr(0, kCore.size()) == kCore) {
    out = {"!!", tag.substr(kCore.size())};
  } else {
    out = {{}, tag};
  }
  return true;
}

const Tag kBinary{"!", "binary"};

// Writes straight into out_ with no event queue. Layout follows from column_, indent_, whitespace_
// and indention_, which each writing helper must leave correct for the next one. The tree walk
// saves indent_ in local variables, while the call-by-call interface keeps it in indents_.
class Emitter {
 public:
  bool run(const YamlValue& v) {
    out_.reserve(1 << 16);
    if (!node(v, nullptr, true, false, false, false)) return false;
    finish();
    return true;
  }
  std::string take() { return std::move(out_); }
  // Takes over the caller's string for its capacity; its old contents are dropped.
  void adopt(std::string buffer) {
    out_ = std::move(buffer);
    out_.clear();
  }
  // Hands the text written so far to `sink` whenever it holds `every` bytes.
  void drainInto(std::function<bool(std::string_view)> sink, size_t every) {
    sink_ = std::move(sink);
    drainAt_ = every;
  }
  // After each node: the text so far goes to the sink once there is enough.
  bool drain(bool all = false) {
    // A sink failure sticks: later calls return false without calling the sink again. With no sink
    // set, the text simply stays in out_ and the result is true.
    if (sinkFailed_) return false;
    if (!sink_ || out_.empty() || (!all && out_.size() < drainAt_)) return true;
    // The sink sees a view of out_, which is cleared right after, so it must copy whatever it
    // wants to keep.
    sinkFailed_ = !sink_(out_);
    out_.clear();
    return !sinkFailed_;
  }

  // Implicit document end, then stream end.
  void finish() {
    // Ends the last line if it is still open. Collections must all be closed by now, so that
    // indent_ is back at -1 and no spaces are added.
    writeIndent();
    // The text ended up with a literal block that keeps its trailing breaks, so an explicit "..."
    // marks where the document stops.
    if (openEnded_ == 2) {
      writeIndicator("...", true, false, false);
      openEnded_ = 0;
      writeIndent();
    }
  }

  // The event interface: the same decisions as the tree walk below, node by node.
  void startDocument() { context(true, false, false); }
  // Writes "-" and leaves indention_ set, so a collection that follows can start on the same line,
  // as in "- - a". The next call must supply the item's value.
  void item() {
    writeIndent();
    writeIndicator("-", true, false, true);
    context(false, false, false);
  }
  bool key(const YamlValue& k) {
    const bool simple = simpleKey(k, nullptr);
    openKey(simple);
    if (!node(k, nullptr, false, false, true, simple)) return false;
    closeKey(simple);
    return true;
  }
  bool stringKey(std::string_view k) {
    const bool simple = k.size() <= kMaxSimpleKeyLength && !analyze(k).multiline;
    openKey(simple);
    if (!stringNode(k, nullptr)) return false;
    closeKey(simple);
    return true;
  }
  // Tells whether a key can go through plainKey. The answer depends on the text alone, so a caller
  // may work it out once for a key it writes often. UTF-8 is checked first because analyze steps
  // by character width.
  static bool plainKeyText(std::string_view k) {
    if (k.empty() || k.size() > kMaxSimpleKeyLength || !strictUtf8(k) || needsQuoting(k)) return false;
    const Analysis a = analyze(k);
    return !a.multiline && a.blockPlainAllowed;
  }
  void plainKey(std::string_view k) {
    openKey(true);
    plainText(k);
    closeKey(true);
  }
  // Uses the context left by startDocument, item or closeKey, so one of these must have come just
  // before. A false result may leave part of a nested value already written.
  bool value(const YamlValue& v) { return node(v, nullptr, rootContext_, false, mappingContext_, false); }
  bool string(std::string_view s) { return stringNode(s, nullptr); }
  // A text the caller knows to be written plain (no quoting, no line break, not
  // empty, and not read back as anything but a string).
  void plainText(std::string_view s) {
    const int saved = indent_;
    increaseIndent(true, false);
    // The byte count stands in for the character count. A wrong column does no harm here:
    // writePlain clears indention_, so the next writeIndent starts a new line whatever the column
    // is.
    writePlain(s, s.size());
    indent_ = saved;
  }
  bool beginCollection(bool mapping, std::string_view tag, bool empty) {
    Tag t;
    // A refused tag returns before anything is written or pushed, so the caller must not match it
    // with endCollection.
    if (!tag.empty() && !analyzeTag(tag, t)) return false;
    processTag(tag.empty() ? nullptr : &t);
    if (empty) {
      writeIndicator(mapping ? "{" : "[", true, true, false);
      writeIndicator(mapping ? "}" : "]", false, false, false);
      // An empty collection is already complete, but the indent is pushed all the same so that
      // endCollection can pop once for each successful begin.
      indents_.push_back(indent_);
      return true;
    }
    indents_.push_back(indent_);
    // A sequence that is the value of a simple key is not indented further, so its dashes stand
    // below the key. After "? " or ": " on a line of its own indention_ is still true, and the
    // sequence is indented as usual.
    increaseIndent(false, !mapping && mappingContext_ && !indention_);
    return true;
  }
  void endCollection() {
    indent_ = indents_.back();
    indents_.pop_back();
  }

 private:
  void context(bool root, bool mapping, bool simpleKey) {
    rootContext_ = root;
    mappingContext_ = mapping;
    simpleKeyContext_ = simpleKey;
  }
  // A simple key is written as "key:". Otherwise "? " goes in front now, and closeKey puts ":" on
  // a new line, so both calls must get the same flag.
  void openKey(bool simple) {
    writeIndent();
    if (!simple) writeIndicator("?", true, false, true);
    context(false, true, simple);
  }
  void closeKey(bool simple) {
    if (simple) {
      writeIndicator(":", false, false, false);
    } else {
      writeIndent();
      writeIndicator(":", true, false, true);
    }
    context(false, true, false);
  }

  // Nothing is written before the UTF-8 check, and the writers further down rely on it: they step
  // by character width, which is 0 for a byte that cannot start a character.
  bool stringNode(std::string_view s, const Tag* tag) {
    if (!strictUtf8(s)) return false;
    Style style = Style::Plain;  // "any"
    if (s.find('\n') != std::string_view::npos)
      style = Style::Literal;
    else if (needsQuoting(s))
      style = Style::Single;
    return scalar(s, style, tag);
  }

  enum class Style { Plain, Single, Double, Literal };

  void putBreak() {
    out_.push_back('\n');
    column_ = 0;
  }
  void put(char c) {
    out_.push_back(c);
    ++column_;
  }

  void writeIndent() {
    const int ind = indent_ >= 0 ? indent_ : 0;
    // Starts a new line unless the current one holds only indentation and indicators and has not
    // passed the target. In "- - a" the first dash leaves column 1 with indent 2, so one space is
    // added and the second dash stays on the line. At the very start all state is clear and no
    // blank line appears.
    if (!indention_ || column_ > ind || (column_ == ind && !whitespace_)) putBreak();
    if (column_ < ind) {
      out_.append(static_cast<size_t>(ind - column_), ' ');
      column_ = ind;
    }
    whitespace_ = true;
    indention_ = true;
  }

  // needWhitespace adds a space only if the last output was not blank already. indention_ can only
  // stay true or be cleared here, since one indicator that is not indentation spoils the line for
  // further nesting.
  void writeIndicator(std::string_view text, bool needWhitespace, bool isWhitespace, bool isIndention) {
    if (needWhitespace && !whitespace_) put(' ');
    out_.append(text);
    column_ += static_cast<int>(text.size());
    whitespace_ = isWhitespace;
    indention_ = indention_ && isIndention;
  }

  // indent_ is -1 until the first collection or scalar. A root collection then starts at column 0,
  // while a root scalar gets 2, so its continuation lines are indented.
  void increaseIndent(bool flow, bool indentless) {
    if (indent_ < 0)
      indent_ = flow ? kBestIndent : 0;
    else if (!indentless)
      indent_ += kBestIndent;
  }

  static bool keepInTag(unsigned char c) {
    // The table is built once, on first use. '!' is not in it, so the tag "!!x", split into "!"
    // and "!x", comes out as "!%21x".
    static const auto table = [] {
      std::array<bool, 256> t{};
      for (int c = '0'; c <= '9'; ++c) t[c] = true;
      for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
      for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
      for (char c : std::string_view("_-;/?:@&=+$,.~*'()[]")) t[static_cast<unsigned char>(c)] = true;
      return t;
    }();
    return table[c];
  }

  void writeTagContent(std::string_view s) {
    static const char hex[] = "0123456789ABCDEF";
    size_t i = 0;
    while (i < s.size()) {
      size_t j = i;
      while (j < s.size() && keepInTag(static_cast<unsigned char>(s[j]))) ++j;
      out_.append(s.data() + i, j - i);
      column_ += static_cast<int>(j - i);
      if (j == s.size()) break;
      // Escapes go byte by byte, so a character of several bytes gives several of them: C3 A9
      // becomes %C3%A9.
      const unsigned char c = static_cast<unsigned char>(s[j]);
      put('%');
      put(hex[c >> 4]);
      put(hex[c & 15]);
      i = j + 1;
    }
    whitespace_ = false;
    indention_ = false;
  }

  void processTag(const Tag* tag) {
    if (!tag) return;
    if (!tag->handle.empty()) {
      if (!whitespace_) put(' ');
      out_.append(tag->handle);
      column_ += static_cast<int>(tag->handle.size());
      whitespace_ = false;
      indention_ = false;
      writeTagContent(tag->suffix);
    } else {
      writeIndicator("!<", true, false, false);
      writeTagContent(tag->suffix);
      writeIndicator(">", false, false, false);
    }
  }

  static size_t tagLength(const Tag* tag) { return tag ? tag->handle.size() + tag->suffix.size() : 0; }

  // Whether a mapping key can be written as a simple key (`key: value`).
  bool simpleKey(const YamlValue& v, const Tag* tag) {
    switch (v.type()) {
      case YamlValue::Type::Tagged: {
        Tag t;
        if (tag || !analyzeTag(v.tag(), t)) return false;  // the writer reports it
        return simpleKey(v.inner(), &t);
      }
      case YamlValue::Type::Sequence:
        // Only an empty collection fits on the key's line, as [] or {}; one with content needs the
        // "? " form.
        return v.asSequence().empty() && tagLength(tag) <= kMaxSimpleKeyLength;
      case YamlValue::Type::Mapping:
        return v.asMapping().empty() && tagLength(tag) <= kMaxSimpleKeyLength;
      case YamlValue::Type::String: {
        const std::string& s = v.asString();
        // The limit is in bytes and includes the tag, so non-ASCII keys reach it with fewer than
        // 128 characters.
        if (s.size() + tagLength(tag) > kMaxSimpleKeyLength) return false;
        return !analyze(s).multiline;
      }
      case YamlValue::Type::Binary:
        if (tag) return false;  // the writer reports it
        // Base64 length is worked out without encoding. 90 bytes give 120 characters, plus 7 for
        // the tag makes 127, which fits; 91 bytes give 124 + 7 = 131, which does not.
        return (v.asBinary().size() + 2) / 3 * 4 + tagLength(&kBinary) <= kMaxSimpleKeyLength;
      default: {
        const std::string text = scalarText(v);
        return text.size() + tagLength(tag) <= kMaxSimpleKeyLength;
      }
    }
  }

  static std::string scalarText(const YamlValue& v) {
    switch (v.type()) {
      case YamlValue::Type::Null:
        return "null";
      case YamlValue::Type::Bool:
        return v.asBool() ? "true" : "false";
      case YamlValue::Type::Int:
        return std::to_string(v.asInt());
      case YamlValue::Type::UInt:
        return std::to_string(v.asUInt());
      case YamlValue::Type::Float:
        return formatYamlFloat(v.asDouble());
      default:
        return {};
    }
  }

  // Sets the context for this node before anything is written, since the nodes visited before it
  // have changed it. False stops the walk with partial text in out_, which emitYaml throws away.
  bool node(const YamlValue& v, const Tag* tag, bool root, bool sequence, bool mapping,
            bool simpleKeyContext) {
    (void)sequence;
    rootContext_ = root;
    mappingContext_ = mapping;
    simpleKeyContext_ = simpleKeyContext;
    switch (v.type()) {
      case YamlValue::Type::Null:
        return scalar("null", Style::Plain, tag);
      case YamlValue::Type::Bool:
        return scalar(v.asBool() ? "true" : "false", Style::Plain, tag);
      case YamlValue::Type::Int:
      case YamlValue::Type::UInt: {
        char buf[24];
        auto r = v.type() == YamlValue::Type::Int ? std::to_chars(buf, buf + sizeof buf, v.asInt())
                                                  : std::to_chars(buf, buf + sizeof buf, v.asUInt());
        return scalar(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), Style::Plain, tag);
      }
      case YamlValue::Type::Float:
        return scalar(formatYamlFloat(v.asDouble()), Style::Plain, tag);
      case YamlValue::Type::String:
        return stringNode(v.asString(), tag);
      case YamlValue::Type::Sequence: {
        processTag(tag);
        const Sequence& items = v.asSequence();
        if (items.empty()) {
          writeIndicator("[", true, true, false);
          writeIndicator("]", false, false, false);
          return true;
        }
        const int saved = indent_;
        // Reads indention_ after processTag, which clears it when there is a tag. beginCollection
        // keeps the same order, so both interfaces lay out alike.
        increaseIndent(false, mappingContext_ && !indention_);
        for (const auto& item : items) {
          writeIndent();
          writeIndicator("-", true, false, true);
          if (!node(item, nullptr, false, true, false, false)) return false;
        }
        indent_ = saved;
        return true;
      }
      case YamlValue::Type::Mapping: {
        processTag(tag);
        const Mapping& m = v.asMapping();
        if (m.empty()) {
          writeIndicator("{", true, true, false);
          writeIndicator("}", false, false, false);
          return true;
        }
        const int saved = indent_;
        increaseIndent(false, false);
        for (const auto& [key, val] : m.entries()) {
          writeIndent();
          // The form must be settled before the key is written, because "? " has to come in front
          // of it.
          if (simpleKey(key, nullptr)) {
            if (!node(key, nullptr, false, false, true, true)) return false;
            writeIndicator(":", false, false, false);
          } else {
            writeIndicator("?", true, false, true);
            if (!node(key, nullptr, false, false, true, false)) return false;
            writeIndent();
            writeIndicator(":", true, false, true);
          }
          if (!node(val, nullptr, false, false, true, false)) return false;
        }
        indent_ = saved;
        return true;
      }
      case YamlValue::Type::Tagged: {
        if (tag || v.inner().isTagged()) return false;
        Tag t;
        if (!analyzeTag(v.tag(), t)) return false;
        return node(v.inner(), &t, root, sequence, mapping, simpleKeyContext);
      }
      case YamlValue::Type::Binary:
        if (tag) return false;
        return scalar(encodeBase64(v.asBinary()), Style::Literal, &kBinary);
    }
    return false;
  }

  // The style can only move towards double quotes: plain to single to double, or literal to
  // double. A simple key must stay on one line, so binary data used as a key is written in double
  // quotes although a literal block was requested.
  bool scalar(std::string_view text, Style requested, const Tag* tag) {
    const Analysis a = analyze(text);
    Style style = requested;
    if (simpleKeyContext_ && a.multiline) style = Style::Double;
    if (style == Style::Plain) {
      if (!a.blockPlainAllowed) style = Style::Single;
      if (text.empty() && simpleKeyContext_) style = Style::Single;
    }
    if (style == Style::Single && !a.singleQuotedAllowed) style = Style::Double;
    if (style == Style::Literal && (!a.blockAllowed || simpleKeyContext_)) style = Style::Double;

    processTag(tag);
    const int saved = indent_;
    // Lines after the first are indented one step deeper than the parent. The change lasts only
    // for this scalar.
    increaseIndent(true, false);
    switch (style) {
      case Style::Plain:
        writePlain(text, a.chars);
        break;
      case Style::Single:
        writeSingle(text);
        break;
      case Style::Double:
        writeDouble(text);
        break;
      case Style::Literal:
        writeLiteral(text);
        break;
    }
    indent_ = saved;
    return true;
  }

  void writeText(std::string_view s) {
    out_.append(s);
    column_ += static_cast<int>(charCount(s));
  }

  // One character (or a line break) starting at s[i]; returns its width.
  size_t writeChar(std::string_view s, size_t i) {
    const size_t w = width(at(s, i));
    out_.append(s.substr(i, w));
    ++column_;
    return w;
  }
  size_t writeBreak(std::string_view s, size_t i) {
    if (at(s, i) == '\n') {
      putBreak();
      return 1;
    }
    // Breaks other than LF are copied as their own bytes, yet still put the column back to 0.
    const size_t w = width(at(s, i));
    out_.append(s.substr(i, w));
    column_ = 0;
    return w;
  }

  void writePlain(std::string_view s, size_t chars) {
    if (!whitespace_ && !s.empty()) put(' ');
    out_.append(s);  // plain scalars here have no line breaks
    column_ += static_cast<int>(chars);
    whitespace_ = false;
    indention_ = false;
    // Records that a plain root scalar leaves the document open, without lowering a 2 set earlier.
    if (rootContext_) openEnded_ = openEnded_ == 2 ? 2 : 1;
  }

  void writeSingle(std::string_view s) {
    writeIndicator("'", true, false, false);
    bool breaks = false;
    size_t i = 0;
    while (i < s.size()) {
      const unsigned char c = at(s, i);
      if (c == ' ') {
        put(' ');
        ++i;
      } else if (isBreakAt(s, i)) {
        // A single break inside quotes is read back as a space, so the first LF of a run is
        // written twice. Further breaks in the same run are written once.
        if (!breaks && c == '\n') putBreak();
        i += writeBreak(s, i);
        indention_ = true;
        breaks = true;
      } else {
        if (breaks) writeIndent();
        if (c == '\'') put('\'');
        i += writeChar(s, i);
        indention_ = false;
        breaks = false;
      }
    }
    if (breaks) writeIndent();
    writeIndicator("'", false, false, false);
    whitespace_ = false;
    indention_ = false;
  }

  void writeDouble(std::string_view s) {
    static const char hex[] = "0123456789ABCDEF";
    writeIndicator("\"", true, false, false);
    size_t i = 0;
    while (i < s.size()) {
      const unsigned char c = at(s, i);
      // Breaks are escaped as well, so the result stays on one line and can serve as a simple key.
      if (!isPrintableAt(s, i) || isBomAt(s, i) || isBreakAt(s, i) || c == '"' || c == '\\') {
        const size_t w = width(c);
        uint32_t value = w == 1 ? c : c & (w == 2 ? 0x1F : w == 3 ? 0x0F : 0x07);
        for (size_t k = 1; k < w; ++k) value = (value << 6) | (at(s, i + k) & 0x3F);
        i += w;
        put('\\');
        switch (value) {
          case 0x00:
            put('0');
            break;
          case 0x07:
            put('a');
            break;
          case 0x08:
            put('b');
            break;
          case 0x09:
            put('t');
            break;
          case 0x0A:
            put('n');
            break;
          case 0x0B:
            put('v');
            break;
          case 0x0C:
            put('f');
            break;
          case 0x0D:
            put('r');
            break;
          case 0x1B:
            put('e');
            break;
          case 0x22:
            put('"');
            break;
          case 0x5C:
            put('\\');
            break;
          case 0x85:
            put('N');
            break;
          case 0xA0:
            put('_');
            break;
          case 0x2028:
            put('L');
            break;
          case 0x2029:
            put('P');
            break;
          default: {
            int digits;
            if (value <= 0xFF) {
              put('x');
              digits = 2;
            } else if (value <= 0xFFFF) {
              put('u');
              digits = 4;
            } else {
              put('U');
              digits = 8;
            }
            // Writes the hex digits from the highest down. With two digits k is 4 and then 0, so
            // the value 1 comes out as \x01.
            for (int k = (digits - 1) * 4; k >= 0; k -= 4) put(hex[(value >> k) & 0x0F]);
          }
        }
      } else {
        i += writeChar(s, i);
      }
    }
    writeIndicator("\"", false, false, false);
    whitespace_ = false;
    indention_ = false;
  }

  void writeLiteral(std::string_view s) {
    writeIndicator("|", true, false, false);
    // Block scalar hints: an indentation indicator when the text starts with a
    // space or a break; the chomping indicator from the trailing breaks.
    if (at(s, 0) == ' ' || isBreakAt(s, 0)) writeIndicator("2", false, false, false);
    openEnded_ = 0;
    const char* chomp = nullptr;
    if (s.empty()) {
      chomp = "-";
    } else {
      // Finds the start of the last character by stepping back over continuation bytes, since a
      // break such as U+2028 takes three. "a\nb" gets "-" (no final break), "a\n" gets no sign
      // (exactly one), and "a\n\n" gets "+" (keep all).
      size_t last = s.size() - 1;
      while (last > 0 && (static_cast<unsigned char>(s[last]) & 0xC0) == 0x80) --last;
      if (!isBreakAt(s, last)) {
        chomp = "-";
      } else if (last == 0) {
        chomp = "+";
        openEnded_ = 2;
      } else {
        size_t prev = last - 1;
        while (prev > 0 && (static_cast<unsigned char>(s[prev]) & 0xC0) == 0x80) --prev;
        if (isBreakAt(s, prev)) {
          chomp = "+";
          openEnded_ = 2;
        }
      }
    }
    if (chomp) writeIndicator(chomp, false, false, false);
    putBreak();
    indention_ = true;
    whitespace_ = true;
    bool breaks = true;
    size_t i = 0;
    while (i < s.size()) {
      if (isBreakAt(s, i)) {
        i += writeBreak(s, i);
        indention_ = true;
        breaks = true;
      } else {
        // Indents only before text. Empty lines are written as bare breaks, without trailing
        // spaces.
        if (breaks) writeIndent();
        // Copy the run up to the next break in one go.
        size_t j = i;
        while (j < s.size() && !isBreakAt(s, j)) j += width(at(s, j));
        writeText(s.substr(i, j - i));
        i = j;
        indention_ = false;
        breaks = false;
      }
    }
  }

  std::string out_;
  int column_ = 0;
  // -1 means that no collection is open; writeIndent treats it as 0.
  int indent_ = -1;
  // True when the last output was blank, so that no second space is added before an indicator or a
  // plain scalar.
  bool whitespace_ = true;
  // True while the current line holds nothing but indentation and indicators such as "-", which
  // lets a nested collection begin on it.
  bool indention_ = true;
  // 0: closed; 1: after a plain root scalar; 2: after a literal block with "+", for which finish
  // writes "...".
  int openEnded_ = 0;
  bool rootContext_ = false;
  bool mappingContext_ = false;
  bool simpleKeyContext_ = false;
  std::vector<int> indents_;  // indent to restore at each open collection's end
  std::function<bool(std::string_view)> sink_;
  size_t drainAt_ = 0;
  bool sinkFailed_ = false;
};

}  // namespace fast

}  // namespace

Result<std::string> emitYamlLibyaml(const YamlValue& value) {
  LibyamlEmitter e;
  return e.run(value);
}

struct YamlStreamWriter::Impl {
  fast::Emitter emitter;
};

YamlStreamWriter::YamlStreamWriter(std::string buffer) : impl_(std::make_unique<Impl>()) {
  impl_->emitter.adopt(std::move(buffer));
  impl_->emitter.startDocument();
}
// The chained constructor has already set up the buffer and the root context, so only the sink is
// added.
YamlStreamWriter::YamlStreamWriter(std::string buffer, Sink sink, size_t every)
    : YamlStreamWriter(std::move(buffer)) {
  impl_->emitter.drainInto(std::move(sink), every);
}
bool YamlStreamWriter::drain() {
  return impl_->emitter.drain();
}
// Defaulted here and not in the header because destroying the unique_ptr needs the complete Impl.
YamlStreamWriter::~YamlStreamWriter() = default;

void YamlStreamWriter::item() {
  impl_->emitter.item();
}
bool YamlStreamWriter::key(const YamlValue& key) {
  return impl_->emitter.key(key);
}
bool YamlStreamWriter::stringKey(std::string_view key) {
  return impl_->emitter.stringKey(key);
}
bool YamlStreamWriter::writesKeyPlain(std::string_view key) {
  return fast::Emitter::plainKeyText(key);
}
void YamlStreamWriter::plainKey(std::string_view key) {
  impl_->emitter.plainKey(key);
}
// Digits and a minus sign never need quoting, so the number skips analysis and is written plain.
void YamlStreamWriter::integer(int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  impl_->emitter.plainText(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}
bool YamlStreamWriter::value(const YamlValue& value) {
  return impl_->emitter.value(value);
}
bool YamlStreamWriter::string(std::string_view text) {
  return impl_->emitter.string(text);
}
void YamlStreamWriter::plainText(std::string_view text) {
  impl_->emitter.plainText(text);
}
bool YamlStreamWriter::beginSequence(std::string_view tag, bool empty) {
  return impl_->emitter.beginCollection(false, tag, empty);
}
bool YamlStreamWriter::beginMapping(std::string_view tag, bool empty) {
  return impl_->emitter.beginCollection(true, tag, empty);
}
void YamlStreamWriter::end() {
  impl_->emitter.endCollection();
}
// If a sink is set, text already drained is not part of the result; finishInto is the matching end
// for that case.
std::string YamlStreamWriter::finish() {
  impl_->emitter.finish();
  return impl_->emitter.take();
}
// Passes on whatever is left, even below the threshold. The result is also false if the sink
// failed at an earlier drain.
bool YamlStreamWriter::finishInto() {
  impl_->emitter.finish();
  return impl_->emitter.drain(true);
}

Result<std::string> emitYaml(const YamlValue& value) {
  fast::Emitter e;
  if (e.run(value)) return e.take();
  // Invalid text or tags: libyaml's emitter gives the error (or the text).
  return emitYamlLibyaml(value);
}

}  // namespace tavrel::yaml
