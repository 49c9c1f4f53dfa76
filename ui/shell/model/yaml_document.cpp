/*
 * Reads YAML text into a tree whose nodes remember their byte ranges, and writes it back so that
 * unedited parts keep their exact text. Parsing tries a fast reader for one block layout and falls
 * back to libyaml; both feed YamlBuilder, which records the ranges. Edits mark the path up to the
 * root as dirty, and reconcile() keeps old nodes wherever the new content is equal. YamlWriter
 * then copies clean ranges, patches dirty block containers entry by entry and generates the rest.
 * Ranges only mean something for the text they were read from, so nodes are detached from their
 * source when inserted.
 */
#include "ui/shell/model/yaml_document.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>

#include "base/float_text.h"
#include "base/yaml_block_reader.h"

namespace tavrel::ui {

namespace {

// Standard tags are stored in this long form. displayTag() shortens it to "!!" for writing, and
// typeForTag() reads the type name that follows it.
constexpr std::string_view kStdTagPrefix = "tag:yaml.org,2002:";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// [-+]? then decimal digits, or 0x / 0o / 0b forms.
bool looksInteger(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  // The size test demands a digit after the prefix: "0x" alone goes on to the decimal test below
  // and fails there on the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    char base = s[1];
    for (char c : s.substr(2)) {
      if (base == 'x' && !isHex(c)) return false;
      if (base == 'o' && (c < '0' || c > '7')) return false;
      if (base == 'b' && c != '0' && c != '1') return false;
    }
    return true;
  }
  // Leading zeros pass, so 007 is an integer here, and parseIntText() reads it in base 10 as 7.
  return std::all_of(s.begin(), s.end(), isDigit);
}

bool looksFloat(std::string_view s) {
  std::string_view t = s;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t == ".inf" || t == ".Inf" || t == ".INF") return true;
  // Compared with the unstripped text, so a signed ".nan" is not a float while "-.inf" is one.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  // (\.[0-9]+ | [0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
  size_t i = 0;
  size_t intDigits = 0, fracDigits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++intDigits;
  bool dot = false;
  if (i < t.size() && t[i] == '.') {
    dot = true;
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++fracDigits;
  }
  // At least one digit is needed on either side of the dot: "5." and ".5" pass, "." and ".e3" do
  // not.
  if (intDigits == 0 && (!dot || fracDigits == 0)) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
    // An exponent mark must be followed by digits, so "1e" and "1e+" stay strings.
    if (expDigits == 0) return false;
  }
  return i == t.size();
}

// Sign and magnitude are kept apart so that the full unsigned 64-bit range and the lowest signed
// value both fit in one type.
struct IntValue {
  bool negative = false;
  uint64_t magnitude = 0;
};

std::optional<IntValue> parseIntText(std::string_view s) {
  IntValue v;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    v.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v.magnitude, base);
  // Both tests are needed: from_chars reports a magnitude above 64 bits through ec, but stops
  // without an error at the first character that is not a digit of the base, which only p shows.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  // Makes -0 and 0 the same value, so comparisons and key lookups do not tell them apart.
  if (v.magnitude == 0) v.negative = false;
  return v;
}

std::optional<double> parseFloatText(std::string_view s) {
  std::string_view t = s;
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t == ".inf" || t == ".Inf" || t == ".INF")
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  // One sign has already been removed, so a second one, as in "+-1", is refused here.
  if (t.empty() || t[0] == '-' || t[0] == '+') return std::nullopt;
  // Overflow reads as infinity, underflow as zero, under any locale.
  auto d = floattext::readDecimal(t);
  if (!d) return std::nullopt;
  return neg ? -*d : *d;
}

std::string spaces(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

// Counts code points by skipping UTF-8 continuation bytes: a key made of one two-byte letter has
// width 1. The writer uses this to work out the column at which a value starts.
size_t utf8Width(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string displayTag(const std::string& tag) {
  if (tag.compare(0, kStdTagPrefix.size(), kStdTagPrefix) == 0)
    return "!!" + tag.substr(kStdTagPrefix.size());
  return tag;
}

YamlScalarType typeForTag(const std::string& tag, YamlScalarType fallback) {
  // A tag outside the standard namespace, such as a class name, says nothing about the scalar
  // type, so the caller's fallback stands.
  if (tag.compare(0, kStdTagPrefix.size(), kStdTagPrefix) != 0) return fallback;
  std::string_view name = std::string_view(tag).substr(kStdTagPrefix.size());
  if (name == "str") return YamlScalarType::String;
  if (name == "int") return YamlScalarType::Int;
  if (name == "float") return YamlScalarType::Float;
  if (name == "bool") return YamlScalarType::Bool;
  if (name == "null") return YamlScalarType::Null;
  return fallback;
}

}  // namespace

// Decides the type of an unquoted scalar from its text alone. The reader uses it to type values,
// and the writer uses it the other way round: a string that would resolve to another type has to
// be quoted.
YamlScalarType resolvePlainScalar(std::string_view s) {
  if (s.empty()) return YamlScalarType::Null;
  const char c = s[0];
  // Longer digit runs reach the same answer through looksInteger() further down.
  if (isDigit(c) && s.size() <= 19) {
    // The common case, a small decimal integer: settled without the general tests.
    size_t i = 1;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == s.size()) return YamlScalarType::Int;
  }
  switch (c) {
    // Only these exact spellings are null, so other words with the same first letter, "no" among
    // them, are strings.
    case '~': case 'n': case 'N':
      if (s == "~" || s == "null" || s == "Null" || s == "NULL") return YamlScalarType::Null;
      return YamlScalarType::String;
    case 't': case 'T': case 'f': case 'F':
      if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE")
        return YamlScalarType::Bool;
      return YamlScalarType::String;
    default:
      break;
  }
  if (!isDigit(c) && c != '+' && c != '-' && c != '.') return YamlScalarType::String;
  // Integers are tested first because a run of digits also satisfies looksFloat().
  if (looksInteger(s)) return YamlScalarType::Int;
  if (looksFloat(s)) return YamlScalarType::Float;
  return YamlScalarType::String;
}

// Takes the shortest digits that read back to the same value and places the decimal point itself.
// For 1250 the scientific form is 1.25e+03, so the digits are 125, the exponent is 3 and the
// integer part has 4 places: one zero is added and the result is 1250.0. For 0.05 the digits are 5
// and the exponent -2, which puts one zero after the point.
std::string formatYamlFloat(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value < 0 ? "-.inf" : ".inf";
  // The sign of a negative zero is kept, as scalarEquals() treats 0.0 and -0.0 as different
  // values.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  if (sci[0] == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp = 0;
  // from_chars accepts a minus sign but no plus sign, so the plus of "e+03" is stepped over.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  double mag = std::fabs(value);
  // Outside this range the exponent form is used: 1e16 is written as "1e16" and 0.0000015 as
  // "1.5e-6".
  if (mag >= 1e-5 && mag < 1e16) {
    if (exp >= 0) {
      size_t intLen = static_cast<size_t>(exp) + 1;
      if (digits.size() <= intLen) {
        // The ".0" keeps a whole number a float when the text is read again; without it, 3.0 would
        // come back as the integer 3.
        out += digits + std::string(intLen - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, intLen) + "." + digits.substr(intLen);
      }
    } else {
      out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(exp);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Node storage

namespace {

// Under AddressSanitizer every node goes to the general heap, where a use after
// free is caught.
#if defined(__SANITIZE_ADDRESS__)
#define TAVREL_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVREL_NODE_POOL 0
#endif
#endif
#ifndef TAVREL_NODE_POOL
#define TAVREL_NODE_POOL 1
#endif

#if TAVREL_NODE_POOL
// Blocks of one size, carved from slabs that are kept for the life of the
// process (a closed map's nodes serve the next one). Each thread allocates from
// and frees into a list of its own without locking. Past a limit, freed blocks
// gather in batches that go to a shared stack under a lock, and a thread whose
// list runs dry takes a whole batch back: no list is ever walked.
struct FreeBlock {
  // The link is stored in the freed block itself, so a free list needs no memory of its own.
  FreeBlock* next;
};

constexpr size_t kBlockSize = (sizeof(YamlNode) + alignof(YamlNode) - 1) / alignof(YamlNode) * alignof(YamlNode);
// A free block holds a FreeBlock where a node was, so it must be large enough and suitably aligned
// for one.
static_assert(kBlockSize >= sizeof(FreeBlock) && alignof(YamlNode) >= alignof(FreeBlock));
constexpr size_t kSlabBlocks = 1024;
constexpr size_t kBatch = 1024;          // blocks handed over at once
constexpr size_t kLocalLimit = 1 << 14;  // a thread keeps this many free blocks before handing over

struct Batch {
  FreeBlock* head;
  FreeBlock* tail;
};

struct SharedPool {
  std::mutex lock;
  std::vector<Batch> batches;
};

SharedPool& sharedPool() {
  static SharedPool* pool = new SharedPool;  // never destroyed: nodes may die during exit
  return *pool;
}

// Plain data, so it stays usable after the thread's destructors ran.
struct LocalList {
  FreeBlock* head;
  // This can differ from the real length after a batch from the shared stack was taken, so head,
  // not count, tells whether the list is empty.
  size_t count;
  FreeBlock* spill;  // the batch being gathered
  FreeBlock* spillTail;
  size_t spillCount;
  // Set once the thread's flush has run. Blocks freed later go straight to the shared stack, since
  // nobody would collect them from this list any more.
  bool retired;
};
thread_local LocalList tLocal{nullptr, 0, nullptr, nullptr, 0, false};

// The chain must already end in a null next pointer, because the thread that takes the batch uses
// it as its complete free list.
void giveBack(FreeBlock* head, FreeBlock* tail) {
  SharedPool& pool = sharedPool();
  std::lock_guard guard(pool.lock);
  pool.batches.push_back({head, tail});
}

// A thread's own list does not record its tail, so the tail is searched for here. Both callers run
// when a thread is ending, not in normal allocation.
void giveBackList(FreeBlock* head) {
  if (!head) return;
  FreeBlock* tail = head;
  while (tail->next) tail = tail->next;
  giveBack(head, tail);
}

// Hands a thread's free blocks to the shared stack when the thread ends.
struct LocalFlusher {
  ~LocalFlusher() {
    LocalList& l = tLocal;
    giveBackList(l.head);
    if (l.spill) giveBack(l.spill, l.spillTail);
    // Emptying the list and setting retired belong together: the blocks now belong to the shared
    // stack, and a stale head would hand them out a second time.
    l = {nullptr, 0, nullptr, nullptr, 0, true};
  }
};
thread_local LocalFlusher tFlusher;

// A list of free blocks: a batch from the shared stack, or a new slab.
FreeBlock* takeBlocks(size_t& count) {
  SharedPool& pool = sharedPool();
  {
    std::lock_guard guard(pool.lock);
    if (!pool.batches.empty()) {
      Batch b = pool.batches.back();
      pool.batches.pop_back();
      count = kBatch;  // an estimate: batches a thread left at its end may be shorter
      return b.head;
    }
  }
  // The lock has been released by now, so other threads are not held up while the slab is
  // allocated and linked.
  auto* slab = static_cast<char*>(::operator new(kBlockSize * kSlabBlocks));
  FreeBlock* head = nullptr;
  // Links from the last block to the first, so the list hands out rising addresses, and nodes made
  // one after another lie side by side.
  for (size_t i = kSlabBlocks; i-- > 0;) {
    auto* b = reinterpret_cast<FreeBlock*>(slab + i * kBlockSize);
    b->next = head;
    head = b;
  }
  count = kSlabBlocks;
  return head;
}
#endif

}  // namespace

// Takes a block from the first source that has one: the thread's own list, then the batch it is
// gathering, then takeBlocks(). Only the last of these needs the lock.
void* YamlNode::operator new(size_t size) {
#if TAVREL_NODE_POOL
  (void)size;  // always sizeof(YamlNode): the class is final
  (void)&tFlusher;  // registers the thread's flush at exit
  LocalList& l = tLocal;
  if (!l.head) {
    // The thread's own half-gathered batch is reused before the shared stack is touched. Its
    // fields are cleared so that the blocks do not belong to two lists.
    if (l.spill) {
      l.head = l.spill;
      l.count = l.spillCount;
      l.spill = l.spillTail = nullptr;
      l.spillCount = 0;
    } else {
      size_t n = 0;
      FreeBlock* list = takeBlocks(n);
      if (l.retired) {
        // A node made while the thread ends: keep one block, return the rest.
        if (list->next) giveBackList(list->next);
        return list;
      }
      l.head = list;
      l.count = n;
    }
  }
  FreeBlock* b = l.head;
  l.head = b->next;
  // A batch left by an ended thread can hold more than the assumed 1024 blocks, so the count may
  // reach 0 while blocks remain. Without the test it would wrap to a huge value, and freed blocks
  // would no longer enter the local list.
  if (l.count) --l.count;
  // The next node is likely made soon: fetch its block while this one is filled.
  if (l.head) __builtin_prefetch(l.head, 1);
  return b;
#else
  return ::operator new(size);
#endif
}

void YamlNode::operator delete(void* block) noexcept {
  if (!block) return;
#if TAVREL_NODE_POOL
  auto* b = static_cast<FreeBlock*>(block);
  (void)&tFlusher;  // a thread that only frees hands its blocks on at exit too
  LocalList& l = tLocal;
  if (l.retired) {
    b->next = nullptr;
    giveBack(b, b);
    return;
  }
  if (l.count < kLocalLimit) {
    b->next = l.head;
    l.head = b;
    ++l.count;
    return;
  }
  // Blocks are pushed at the front, so the first one gathered remains the tail. Remembering it
  // lets giveBack() take the whole batch without walking it.
  if (!l.spill) l.spillTail = b;
  b->next = l.spill;
  l.spill = b;
  if (++l.spillCount == kBatch) {
    giveBack(l.spill, l.spillTail);
    l.spill = l.spillTail = nullptr;
    l.spillCount = 0;
  }
#else
  ::operator delete(block);
#endif
}

// ---------------------------------------------------------------------------
// Nodes

YamlNode::~YamlNode() {
  // Large trees are freed child by child: fetch the next child while this one goes.
  const size_t n = items_.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 < n) __builtin_prefetch(items_[i + 1].get());
    items_[i].reset();
  }
}

// Scalars hold their value as YAML text. asInt(), asDouble() and asBool() interpret that text on
// demand, guided by the type set here.
std::unique_ptr<YamlNode> YamlNode::makeNull() {
  auto n = std::unique_ptr<YamlNode>(new YamlNode(Kind::Scalar));
  n->type_ = YamlScalarType::Null;
  n->text_ = "null";
  return n;
}

std::unique_ptr<YamlNode> YamlNode::makeBool(bool value) {
  auto n = std::unique_ptr<YamlNode>(new YamlNode(Kind::Scalar));
  n->type_ = YamlScalarType::Bool;
  n->text_ = value ? "true" : "false";
  return n;
}

std::unique_ptr<YamlNode> YamlNode::makeInt(int64_t value) {
  auto n = std::unique_ptr<YamlNode>(new YamlNode(Kind::Scalar));
  n->type_ = YamlScalarType::Int;
  n->text_ = std::to_string(value);
  return n;
}

// Covers values above the signed range: for 9223372036854775808, asInt() then gives nothing while
// asDouble() still gives a number.
std::unique_ptr<YamlNode> YamlNode::makeUInt(uint64_t value) {
  auto n = std::unique_ptr<YamlNode>(new YamlNode(Kind::Scalar));
  n->type_ = YamlScalarType::Int;
  n->text_ = std::to_string(value);
  return n;
}

std::unique_ptr<YamlNode> YamlNode::makeFloat(double value) {
  auto n = std::unique_ptr<YamlNode>(new YamlNode(Kind::Scalar));
  n->type_ = YamlScalarType::Float;
  n->text_ = formatYamlFloat(value);
  return n;
}

// The type, not the text, makes this a string: makeString("12") is written in quotes, since plain
// 12 would be read back as an integer.
std::unique_ptr<YamlNode> YamlNode::makeString(std::string value) {
  auto n = std::unique_ptr<YamlNode>(new YamlNode(Kind::Scalar));
  n->type_ = YamlScalarType::String;
  n->text_ = std::move(value);
  return n;
}

std::unique_ptr<YamlNode> YamlNode::makeSequence(std::string tag) {
  auto n = std::unique_ptr<YamlNode>(new YamlNode(Kind::Sequence));
  n->tag_ = YamlTag(tag);
  return n;
}

std::unique_ptr<YamlNode> YamlNode::makeMapping(std::string tag) {
  auto n = std::unique_ptr<YamlNode>(new YamlNode(Kind::Mapping));
  n->tag_ = YamlTag(tag);
  return n;
}

void YamlNode::setTag(std::string tag) {
  if (kind_ == Kind::Alias || tag == tag_.str()) return;
  tag_ = YamlTag(tag);
  // Being dirty is not enough here: a dirty container still copies its header, with the old tag in
  // it, from the source. The rewrite flag makes the writer generate the whole node.
  rewrite_ = true;
  touch();
}

std::optional<int64_t> YamlNode::asInt() const {
  if (kind_ != Kind::Scalar || type_ != YamlScalarType::Int) return std::nullopt;
  auto v = parseIntText(text_);
  if (!v) return std::nullopt;
  if (v->negative) {
    // The lowest signed value, -9223372036854775808, has the magnitude 2^63, one more than the
    // positive side allows. Subtracting from 0 in unsigned arithmetic avoids a signed overflow.
    if (v->magnitude > uint64_t(1) << 63) return std::nullopt;
    return static_cast<int64_t>(0 - v->magnitude);
  }
  if (v->magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return static_cast<int64_t>(v->magnitude);
}

std::optional<double> YamlNode::asDouble() const {
  if (kind_ != Kind::Scalar) return std::nullopt;
  if (type_ == YamlScalarType::Float) return parseFloatText(text_);
  if (type_ == YamlScalarType::Int) {
    auto v = parseIntText(text_);
    // An integer too large for 64 bits, such as 20000000000000000000, is read as a float instead
    // of being lost.
    if (!v) return parseFloatText(text_);
    double d = static_cast<double>(v->magnitude);
    return v->negative ? -d : d;
  }
  return std::nullopt;
}

std::optional<bool> YamlNode::asBool() const {
  if (kind_ != Kind::Scalar || type_ != YamlScalarType::Bool) return std::nullopt;
  // A boolean typed by a tag may hold other text; anything but these three spellings reads as
  // false.
  return text_ == "true" || text_ == "True" || text_ == "TRUE";
}

void YamlNode::touch() {
  // Stops at the first node that is already dirty, which relies on one rule: the ancestors of a
  // dirty node are dirty too. A subtree attached with its flags still set would break it, and
  // later edits inside would not reach the root.
  for (YamlNode* n = this; n && !n->dirty_; n = n->parent_) n->dirty_ = true;
}

void YamlNode::adopt(YamlNode* child) { child->parent_ = this; }

// Cuts a subtree loose from the text it was read from, so that the writer generates it instead of
// copying a range. Clearing dirty_ also lets a later edit inside it climb to its new ancestors
// through touch().
void YamlNode::detachSource() {
  src_ = nullptr;
  origIndex_ = -1;
  dirty_ = false;
  rewrite_ = false;
  for (auto& c : items_) c->detachSource();
}

// Copies values, types, styles and tags, but not the anchor, the source or the offsets. Flow
// containers become block containers in the copy.
std::unique_ptr<YamlNode> YamlNode::clone() const {
  auto n = std::unique_ptr<YamlNode>(new YamlNode(kind_));
  n->type_ = type_;
  n->style_ = style_;
  n->flow_ = false;
  n->tag_ = tag_;
  n->text_ = text_;
  n->items_.reserve(items_.size());
  for (const auto& c : items_) {
    n->items_.push_back(c->clone());
    n->items_.back()->parent_ = n.get();
  }
  return n;
}

namespace {

// Compares values, not spelling: 0x10 equals 16, and "~" equals "null". reconcile() can therefore
// keep the old node, and with it the way the file spelled the value.
bool scalarEquals(const YamlNode& a, const YamlNode& b) {
  if (a.scalarType() != b.scalarType()) return false;
  switch (a.scalarType()) {
    case YamlScalarType::Null:
      return true;
    case YamlScalarType::Bool:
      return a.asBool() == b.asBool();
    case YamlScalarType::Int: {
      auto x = parseIntText(a.text()), y = parseIntText(b.text());
      // Integers beyond 64 bits do not parse, and only identical text counts as equal for them.
      if (x && y) return x->negative == y->negative && x->magnitude == y->magnitude;
      return a.text() == b.text();
    }
    case YamlScalarType::Float: {
      auto x = parseFloatText(a.text()), y = parseFloatText(b.text());
      if (!x || !y) return a.text() == b.text();
      // NaN is unequal to itself in C++. Without this line, an unchanged NaN would count as an
      // edit each time it was set again.
      if (std::isnan(*x) || std::isnan(*y)) return std::isnan(*x) && std::isnan(*y);
      return *x == *y && std::signbit(*x) == std::signbit(*y);
    }
    case YamlScalarType::String:
      return a.text() == b.text();
  }
  return false;
}

// The text a key is looked up by: integers in canonical decimal form.
std::string keyText(const YamlNode& key) {
  if (!key.isScalar()) return {};
  if (key.scalarType() == YamlScalarType::Int) {
    // Brings spellings of one number together: 0x1F and 31 both give "31", and +5 gives "5".
    auto v = parseIntText(key.text());
    if (v) return (v->negative ? "-" : "") + std::to_string(v->magnitude);
  }
  return key.text();
}

}  // namespace

// Mapping entries are compared in order, so the same entries in another order are not equal.
// Scalar styles and anchors play no part.
bool YamlNode::equals(const YamlNode& o) const {
  if (kind_ != o.kind_ || !(tag_ == o.tag_)) return false;
  switch (kind_) {
    case Kind::Scalar:
      return scalarEquals(*this, o);
    case Kind::Alias:
      return text_ == o.text_;
    case Kind::Sequence:
    case Kind::Mapping:
      if (items_.size() != o.items_.size()) return false;
      for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i]->equals(*o.items_[i])) return false;
      return true;
  }
  return false;
}

void YamlNode::append(std::unique_ptr<YamlNode> node) { insert(items_.size(), std::move(node)); }

void YamlNode::insert(size_t index, std::unique_ptr<YamlNode> node) {
  // On any other kind of node, or with a null argument, nothing happens and the tree stays clean.
  if (kind_ != Kind::Sequence || !node) return;
  // The order matters: detaching clears the flags left from the node's former tree before touch()
  // below marks the path from this sequence upwards.
  node->detachSource();
  adopt(node.get());
  // An index past the end is clamped, which turns the insertion into an append.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())),
                std::move(node));
  touch();
}

std::unique_ptr<YamlNode> YamlNode::removeAt(size_t index) {
  std::unique_ptr<YamlNode> out;
  if (kind_ == Kind::Sequence && index < items_.size()) {
    out = std::move(items_[index]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  } else if (kind_ == Kind::Mapping && index < size()) {
    // A mapping stores keys and values alternately, so entry 2 is items 4 and 5. The value is
    // returned to the caller and the key is destroyed.
    out = std::move(items_[2 * index + 1]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(2 * index),
                 items_.begin() + static_cast<std::ptrdiff_t>(2 * index + 2));
  } else {
    return nullptr;
  }
  out->parent_ = nullptr;
  touch();
  return out;
}

void YamlNode::setItem(size_t index, std::unique_ptr<YamlNode> node) {
  if (kind_ != Kind::Sequence || index >= items_.size() || !node) return;
  // Going through reconcile() means that setting an equal value leaves the tree clean, and that an
  // edited container keeps the text of its unchanged entries.
  items_[index] = reconcile(std::move(items_[index]), std::move(node));
  adopt(items_[index].get());
}

void YamlNode::resize(size_t count, const YamlNode& filler) {
  if (kind_ != Kind::Sequence || count == items_.size()) return;
  if (count < items_.size()) {
    items_.resize(count);
  } else {
    while (items_.size() < count) {
      // Each new slot needs its own clone, because a node has exactly one parent.
      items_.push_back(filler.clone());
      adopt(items_.back().get());
    }
  }
  touch();
}

int YamlNode::find(std::string_view key) const {
  if (kind_ != Kind::Mapping) return -1;
  for (size_t i = 0; i < items_.size(); i += 2) {
    const YamlNode& k = *items_[i];
    if (!k.isScalar()) continue;
    // A key is found by its written text or, for an integer, by its decimal form: 0x1F answers to
    // "0x1F" and to "31". With duplicate keys the first one wins.
    if (k.text_ == key || (k.type_ == YamlScalarType::Int && keyText(k) == key)) return static_cast<int>(i / 2);
  }
  return -1;
}

YamlNode* YamlNode::get(std::string_view key) {
  int i = find(key);
  return i < 0 ? nullptr : value(static_cast<size_t>(i));
}

const YamlNode* YamlNode::get(std::string_view key) const {
  int i = find(key);
  return i < 0 ? nullptr : value(static_cast<size_t>(i));
}

void YamlNode::setValue(size_t entry, std::unique_ptr<YamlNode> v) {
  if (kind_ != Kind::Mapping || entry >= size() || !v) return;
  auto& slot = items_[2 * entry + 1];
  slot = reconcile(std::move(slot), std::move(v));
  adopt(slot.get());
}

void YamlNode::set(std::string_view key, std::unique_ptr<YamlNode> v) {
  if (kind_ != Kind::Mapping || !v) return;
  int i = find(key);
  if (i >= 0) {
    setValue(static_cast<size_t>(i), std::move(v));
    return;
  }
  // Added only when no key matched, and then as a string: set("5") on a mapping without such a key
  // creates a quoted "5". setId() creates an integer key instead.
  auto k = makeString(std::string(key));
  v->detachSource();
  adopt(k.get());
  adopt(v.get());
  items_.push_back(std::move(k));
  items_.push_back(std::move(v));
  touch();
}

void YamlNode::appendEntry(std::unique_ptr<YamlNode> k, std::unique_ptr<YamlNode> v) {
  // No search for an existing key is made here. After a duplicate is appended, find() still
  // returns the earlier entry.
  if (kind_ != Kind::Mapping || !k || !v) return;
  k->detachSource();
  v->detachSource();
  adopt(k.get());
  adopt(v.get());
  items_.push_back(std::move(k));
  items_.push_back(std::move(v));
  touch();
}

bool YamlNode::remove(std::string_view key) {
  int i = find(key);
  if (i < 0) return false;
  removeAt(static_cast<size_t>(i));
  return true;
}

// Finds an entry by its numeric id, whether the key is an integer or a string of digits. An
// integer key wins even when a string key stands before it, so the string match is only remembered
// until the scan ends.
int YamlNode::findId(int64_t id) const {
  if (kind_ != Kind::Mapping) return -1;
  std::string want = std::to_string(id);
  int stringForm = -1;
  for (size_t i = 0; i < items_.size(); i += 2) {
    const YamlNode& k = *items_[i];
    if (!k.isScalar()) continue;
    if (k.type_ == YamlScalarType::Int) {
      if (k.asInt() == id) return static_cast<int>(i / 2);
    } else if (stringForm < 0 && k.type_ == YamlScalarType::String && k.text_ == want) {
      stringForm = static_cast<int>(i / 2);
    }
  }
  return stringForm;
}

YamlNode* YamlNode::getId(int64_t id) {
  int i = findId(id);
  return i < 0 ? nullptr : value(static_cast<size_t>(i));
}

const YamlNode* YamlNode::getId(int64_t id) const {
  int i = findId(id);
  return i < 0 ? nullptr : value(static_cast<size_t>(i));
}

void YamlNode::setId(int64_t id, std::unique_ptr<YamlNode> v) {
  if (kind_ != Kind::Mapping || !v) return;
  const std::string want = std::to_string(id);
  int intForm = -1, stringForm = -1;
  for (size_t i = 0; i < items_.size(); i += 2) {
    const YamlNode& k = *items_[i];
    if (!k.isScalar()) continue;
    if (intForm < 0 && k.type_ == YamlScalarType::Int && k.asInt() == id) intForm = static_cast<int>(i / 2);
    if (stringForm < 0 && k.type_ == YamlScalarType::String && k.text_ == want)
      stringForm = static_cast<int>(i / 2);
  }
  if (intForm >= 0 && stringForm >= 0) {
    // Both spellings present: keep the integer one.
    removeAt(static_cast<size_t>(stringForm));
    // Removing an entry shifts those behind it: with the string form at 2 and the integer form at
    // 5, the integer form is now at 4.
    if (stringForm < intForm) --intForm;
  }
  int at = intForm >= 0 ? intForm : stringForm;
  if (at >= 0) {
    setValue(static_cast<size_t>(at), std::move(v));
    return;
  }
  auto k = makeInt(id);
  v->detachSource();
  adopt(k.get());
  adopt(v.get());
  items_.push_back(std::move(k));
  items_.push_back(std::move(v));
  touch();
}

bool YamlNode::removeId(int64_t id) {
  bool removed = false;
  // findId() returns one entry at a time, so the search repeats until neither an integer nor a
  // string form is left, duplicates included.
  for (int i = findId(id); i >= 0; i = findId(id)) {
    removeAt(static_cast<size_t>(i));
    removed = true;
  }
  return removed;
}

namespace {

// Equal once a plain-built mapping without a tag takes the tag of the one it replaces.
bool sameAsRebuilt(const YamlNode& old, const YamlNode& fresh) {
  if (old.kind() != fresh.kind()) return false;
  // Only the fresh side may lack the tag, and only on a mapping. An untagged old mapping does not
  // match a tagged new one.
  if (old.tag() != fresh.tag() && !(fresh.isMapping() && fresh.tag().empty())) return false;
  switch (old.kind()) {
    case YamlNode::Kind::Scalar:
      return scalarEquals(old, fresh);
    case YamlNode::Kind::Alias:
      return old.text() == fresh.text();
    case YamlNode::Kind::Sequence:
      if (old.size() != fresh.size()) return false;
      for (size_t i = 0; i < old.size(); ++i)
        if (!sameAsRebuilt(*old.item(i), *fresh.item(i))) return false;
      return true;
    case YamlNode::Kind::Mapping:
      if (old.size() != fresh.size()) return false;
      for (size_t i = 0; i < old.size(); ++i)
        if (!old.key(i)->equals(*fresh.key(i)) || !sameAsRebuilt(*old.value(i), *fresh.value(i))) return false;
      return true;
  }
  return false;
}

}  // namespace

// Puts `fresh` in the place of `old`, keeping whatever stays equal from the old
// node (and so its text). A plain-built mapping has no tag: it takes the tag of
// the object it replaces, so that rebuilding from plain values never turns an
// object into a hash.
std::unique_ptr<YamlNode> YamlNode::reconcile(std::unique_ptr<YamlNode> old, std::unique_ptr<YamlNode> fresh) {
  // Returning the old node unchanged, without touch(), is what lets an equal assignment leave the
  // file's text alone.
  if (old.get() == fresh.get() || sameAsRebuilt(*old, *fresh)) return old;
  YamlNode* parent = old->parent_;
  if (fresh->kind_ == Kind::Mapping && old->kind_ == Kind::Mapping && fresh->tag_.empty())
    fresh->tag_ = old->tag_;
  // Merging pays only where the old node has entries in the text that can be patched: a block
  // container of the same kind and tag, with entries on both sides. In other cases the fresh node
  // replaces it whole and is generated.
  const bool mergeable = old->src_ && old->kind_ == fresh->kind_ && old->tag_ == fresh->tag_ &&
                         (old->kind_ == Kind::Mapping || old->kind_ == Kind::Sequence) &&
                         !old->flow_ && !old->items_.empty() && !fresh->items_.empty() &&
                         !old->rewrite_;
  if (!mergeable) {
    fresh->detachSource();
    fresh->parent_ = parent;
    if (parent) parent->touch();
    return fresh;
  }
  std::vector<std::unique_ptr<YamlNode>> merged;
  merged.reserve(fresh->items_.size());
  if (old->kind_ == Kind::Mapping) {
    std::unordered_map<std::string, size_t> oldKeys;
    // Keys are indexed in canonical form, so a fresh 31 finds an old 0x1F. emplace() keeps the
    // first of several equal keys.
    for (size_t i = 0; i < old->items_.size(); i += 2)
      if (old->items_[i]->isScalar()) oldKeys.emplace(keyText(*old->items_[i]), i);
    for (size_t i = 0; i < fresh->items_.size(); i += 2) {
      auto& fk = fresh->items_[i];
      auto& fv = fresh->items_[i + 1];
      auto it = fk->isScalar() ? oldKeys.find(keyText(*fk)) : oldKeys.end();
      if (it != oldKeys.end()) {
        size_t j = it->second;
        // The old key node is kept instead of the fresh one, and with it the key's quoting and the
        // text that stood before the entry.
        merged.push_back(std::move(old->items_[j]));
        merged.push_back(reconcile(std::move(old->items_[j + 1]), std::move(fv)));
        // The two old nodes have been moved out, so the key must leave the table. A second fresh
        // entry with the same key would otherwise pick up null pointers.
        oldKeys.erase(it);
      } else {
        fk->detachSource();
        fv->detachSource();
        merged.push_back(std::move(fk));
        merged.push_back(std::move(fv));
      }
    }
  } else {
    auto& a = old->items_;
    auto& b = fresh->items_;
    // Equal items at both ends are kept, and only the middle is matched up. For old A B C and new
    // A X B C the prefix is 1 and the suffix 2, so X is inserted and B and C keep their text.
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && sameAsRebuilt(*a[prefix], *b[prefix])) ++prefix;
    size_t suffix = 0;
    // The bounds leave out what the prefix has taken, so that no item is counted twice: for old A
    // A and new A, the prefix is 1 and the suffix stays 0.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           sameAsRebuilt(*a[a.size() - 1 - suffix], *b[b.size() - 1 - suffix]))
      ++suffix;
    // New mappings in a list of objects of one class take that class.
    YamlTag siblingTag;
    bool oneTag = true;
    for (const auto& item : a) {
      if (!item->isMapping()) continue;
      // One untagged mapping or two different tags are enough to give up on a common class. This
      // scan has to run before the items are moved out of the old list below.
      if (item->tag_.empty() || (!siblingTag.empty() && !(siblingTag == item->tag_))) oneTag = false;
      siblingTag = item->tag_;
    }
    for (size_t i = 0; i < prefix; ++i) merged.push_back(std::move(a[i]));
    size_t oldMid = a.size() - prefix - suffix, newMid = b.size() - prefix - suffix;
    for (size_t k = 0; k < newMid; ++k) {
      auto& item = b[prefix + k];
      if (oneTag && !siblingTag.empty() && item->isMapping() && item->tag_.empty()) item->tag_ = siblingTag;
      // Middle items are paired by position. Surplus old ones are not moved, and they are freed
      // when the merged list replaces the old one.
      if (k < oldMid) {
        merged.push_back(reconcile(std::move(a[prefix + k]), std::move(item)));
      } else {
        item->detachSource();
        merged.push_back(std::move(item));
      }
    }
    for (size_t i = a.size() - suffix; i < a.size(); ++i) merged.push_back(std::move(a[i]));
  }
  old->items_ = std::move(merged);
  // Fresh nodes still point to the parent they were built under, which goes away with the fresh
  // container.
  for (auto& c : old->items_) c->parent_ = old.get();
  old->touch();
  return old;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// libyaml marks count characters; the tree keeps byte offsets.
class OffsetMap {
 public:
  explicit OffsetMap(const std::string& text) : text_(text) {
    // libyaml does not count a leading byte order mark in its positions, so byte offsets start 3
    // further on when there is one.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
      base_ = 3;
    ascii_ = std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    byte_ = base_;
  }
  size_t operator()(size_t index) {
    // In pure ASCII text characters and bytes agree, which leaves only the base to add and no
    // walking to do.
    if (ascii_) return std::min(index + base_, text_.size());
    // Walks from the position of the previous call instead of from the start. Consecutive marks
    // lie close together and may also go back a little, hence the second loop. A character counts
    // as one lead byte plus its continuation bytes: after a two-byte letter, index 1 is byte 2.
    while (chr_ < index && byte_ < text_.size()) {
      ++byte_;
      while (byte_ < text_.size() && (static_cast<unsigned char>(text_[byte_]) & 0xC0) == 0x80) ++byte_;
      ++chr_;
    }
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
  size_t chr_ = 0, byte_ = 0;
};

}  // namespace

// Builds the tree from a stream of scalars, aliases and container starts and ends in document
// order, whichever reader sends them. The stack holds the open containers, while their children
// wait in scratch at the same depth until close() moves them in. For the writer it records where
// each entry begins and where the text between entries starts.
struct YamlBuilder {
  YamlBuilder(const std::string& t, YamlDocument& d, int& si, std::unique_ptr<YamlNode>& r)
      : text(t), doc(d), seqIndent(si), rootOut(r) {}
  const std::string& text;
  YamlDocument& doc;
  int& seqIndent;
  std::unique_ptr<YamlNode>& rootOut;
  bool seqIndentSeen = false;
  std::string error;
  // Walks over the tree, such as writing and destroying it, recurse once per level, so this limit
  // also bounds their use of the call stack.
  static constexpr size_t kMaxDepth = 512;

  struct Frame {
    YamlNode* node;
    size_t lastEnd;  // end of the previous entry (or of the container's header)
  };
  std::vector<Frame> stack;
  // The children of each open container, by depth; moved into the container,
  // at its exact size, when it closes. The vectors are reused.
  using Items = std::vector<std::unique_ptr<YamlNode>>;
  std::vector<Items> scratch;

  static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  size_t column(size_t pos) const {
    size_t p = pos;
    while (p > 0 && text[p - 1] != '\n') --p;
    return pos - p;
  }

  // Places a new node in its container, recording where its entry begins.
  void place(std::unique_ptr<YamlNode> node) {
    YamlNode* n = node.get();
    if (stack.empty()) {
      rootOut = std::move(node);
      return;
    }
    Frame& f = stack.back();
    YamlNode* c = f.node;
    Items& items = scratch[stack.size() - 1];
    n->parent_ = c;
    // Keys and values arrive alternately, so an even number of children means that the next one is
    // a key.
    bool isKey = c->kind_ == YamlNode::Kind::Mapping && items.size() % 2 == 0;
    if (n->isScalar() && n->style_ == YamlScalarStyle::Plain && n->text_.empty()) {
      // An empty value sits right after its indicator.
      n->end_ = n->start_;
    }
    if (isKey) {
      n->origIndex_ = static_cast<int32_t>(items.size() / 2);
      n->entry_ = n->start_;
      n->gap_ = f.lastEnd;
      if (items.empty()) c->body_ = n->start_;
    } else if (c->kind_ == YamlNode::Kind::Sequence) {
      n->origIndex_ = static_cast<int32_t>(items.size());
      n->gap_ = f.lastEnd;
      n->entry_ = std::string::npos;
      if (!c->flow_) {
        size_t p = n->start_;
        while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '\t')) --p;
        if (p > 0 && text[p - 1] == '-') n->entry_ = p - 1;
      }
      // The position of the first entry is where the container's header ends. The writer copies up
      // to here and takes the column of further entries from it.
      if (items.empty()) c->body_ = n->entry_ == std::string::npos ? n->start_ : n->entry_;
      const Items* outer = stack.size() >= 2 ? &scratch[stack.size() - 2] : nullptr;
      // The first block list that is the value of a key sets the indentation for new lists in this
      // document. A dash two columns right of its key gives 2; anything else is taken as 0.
      if (!seqIndentSeen && !c->flow_ && outer && c->parent_->isMapping() && n->entry_ != std::string::npos &&
          outer->size() >= 2 && outer->back().get() == c) {
        const YamlNode* key = (*outer)[outer->size() - 2].get();
        seqIndentSeen = true;
        seqIndent = static_cast<int>(column(n->entry_)) - static_cast<int>(column(key->start_));
        if (seqIndent != 2) seqIndent = 0;
      }
    }
    items.push_back(std::move(node));
  }

  void finished(YamlNode* n) {
    if (stack.empty()) return;
    Frame& f = stack.back();
    // In a mapping, the end moves on only after a value, when the number of children is even. For
    // "a: 1 # note" followed by b, the gap before b thus starts right after the 1 and includes the
    // comment.
    if (f.node->kind_ == YamlNode::Kind::Sequence || scratch[stack.size() - 1].size() % 2 == 0) f.lastEnd = n->end_;
  }

  // One shared tag per distinct text ("!" alone asks for no specific tag).
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, YamlTag, TextHash, std::equal_to<>> tags;
  YamlTag tagFor(std::string_view text) {
    if (text.empty() || text == "!") return {};
    auto it = tags.find(text);
    if (it == tags.end()) it = tags.emplace(std::string(text), YamlTag(text)).first;
    return it->second;
  }

  std::unique_ptr<YamlNode> make(YamlNode::Kind kind, size_t start, const YamlTag& tag, std::string_view anchor) {
    auto n = std::unique_ptr<YamlNode>(new YamlNode(kind));
    if (!anchor.empty()) n->anchor_ = std::make_unique<std::string>(anchor);
    n->tag_ = tag;
    // This address tells the writer whose text the offsets belong to. It is the shared string's
    // address, which does not change when the document itself is moved.
    n->src_ = doc.text_.get();
    n->start_ = start;
    return n;
  }

  void scalar(size_t start, size_t end, std::string value, YamlScalarStyle style, const YamlTag& tag,
              std::string_view anchor, bool plainImplicit) {
    auto n = make(YamlNode::Kind::Scalar, start, tag, anchor);
    n->text_ = std::move(value);
    n->style_ = style;
    bool plain = style == YamlScalarStyle::Plain;
    YamlScalarType t = plain && plainImplicit ? resolvePlainScalar(n->text_) : YamlScalarType::String;
    // An explicit tag decides over the style: a quoted "12" tagged !!int is an integer, and 12
    // tagged !!str is a string. Under a custom tag, a plain scalar is still resolved from its
    // text.
    if (!n->tag_.empty()) t = typeForTag(n->tag_.str(), plain ? resolvePlainScalar(n->text_) : YamlScalarType::String);
    n->type_ = t;
    n->end_ = end;
    if (style == YamlScalarStyle::Literal || style == YamlScalarStyle::Folded) {
      // The block's end mark lies past its last line break; keep that in the gap.
      while (n->end_ > n->start_ && isBlank(text[n->end_ - 1])) --n->end_;
    }
    // place() takes ownership, so a raw pointer is kept for finished(). That call has to come
    // second, because it looks at the number of children with this one included.
    YamlNode* raw = n.get();
    place(std::move(n));
    finished(raw);
  }

  void alias(size_t start, size_t end, std::string_view name) {
    auto n = make(YamlNode::Kind::Alias, start, {}, {});
    n->text_ = name;
    n->end_ = end;
    YamlNode* raw = n.get();
    place(std::move(n));
    finished(raw);
  }

  bool open(bool sequence, size_t start, const YamlTag& tag, std::string_view anchor, bool flow) {
    auto n = make(sequence ? YamlNode::Kind::Sequence : YamlNode::Kind::Mapping, start, tag, anchor);
    n->flow_ = flow;
    YamlNode* raw = n.get();
    // Placed before it is pushed, while the top of the stack is still its parent.
    place(std::move(n));
    if (stack.size() >= kMaxDepth) {
      error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    // Until a first entry ends, the container's own start serves as the end of the previous entry.
    stack.push_back({raw, start});
    if (scratch.size() < stack.size()) scratch.emplace_back();
    return true;
  }

  void close(size_t end) {
    YamlNode* n = stack.back().node;
    Items& items = scratch[stack.size() - 1];
    n->items_.reserve(items.size());
    for (auto& item : items) n->items_.push_back(std::move(item));
    items.clear();
    stack.pop_back();
    // A block container ends where its last child ends. The end given by the reader may lie past
    // comments and blank lines, which belong to the gap before the next entry.
    n->end_ = (n->flow_ || n->items_.empty()) ? end : n->items_.back()->end_;
    finished(n);
  }
};

// Starts with an empty text instead of a null pointer, as serialize() and modified() use it
// without a test.
YamlDocument::YamlDocument() : text_(std::make_shared<const std::string>()) {}

YamlDocument::YamlDocument(YamlDocument&&) noexcept = default;
YamlDocument& YamlDocument::operator=(YamlDocument&&) noexcept = default;
YamlDocument::~YamlDocument() = default;

// The converter's block layout is read by the shared fast reader; whatever it
// leaves is read by libyaml. Both feed the same builder with the same offsets.
namespace {

// Translates the fast reader's calls into builder calls. It passes empty anchors and has no alias
// call, so text that uses these is left to libyaml.
class BuilderSink final : public yaml_block::BlockSink {
 public:
  explicit BuilderSink(YamlBuilder& b) : b_(b) {}

  void scalar(size_t start, size_t end, std::string value, yaml_block::BlockScalarStyle style,
              const yaml_block::BlockTag& tag) override {
    using S = yaml_block::BlockScalarStyle;
    const YamlScalarStyle s = style == S::Plain          ? YamlScalarStyle::Plain
                              : style == S::SingleQuoted ? YamlScalarStyle::SingleQuoted
                              : style == S::DoubleQuoted ? YamlScalarStyle::DoubleQuoted
                                                         : YamlScalarStyle::Literal;
    b_.scalar(start, end, std::move(value), s, tagFor(tag), {}, style == S::Plain);
  }
  bool open(bool sequence, size_t start, const yaml_block::BlockTag& tag, bool flow) override {
    return b_.open(sequence, start, tagFor(tag), {}, flow);
  }
  void close(size_t end) override { b_.close(end); }

 private:
  // One shared tag per tag number.
  const YamlTag& tagFor(const yaml_block::BlockTag& tag) {
    static const YamlTag none;
    if (tag.id == 0) return none;
    if (tags_.size() <= tag.id) tags_.resize(tag.id + 1);
    // An empty slot means that this number has not been looked up yet. Later uses skip the
    // builder's lookup by text.
    if (tags_[tag.id].empty()) tags_[tag.id] = b_.tagFor(tag.text);
    return tags_[tag.id];
  }

  YamlBuilder& b_;
  std::vector<YamlTag> tags_;
};

}  // namespace

// A false result may leave a half-built tree in the document, which parse() clears before it tries
// libyaml.
bool readFast(const std::string& text, YamlBuilder& b) {
  BuilderSink sink(b);
  return yaml_block::readBlockLayout(text, sink) && b.error.empty();
}

namespace {

std::string parserError(const yaml_parser_t& p) {
  std::string msg = p.problem ? p.problem : "unknown error";
  const yaml_mark_t& mark = p.problem ? p.problem_mark : p.context_mark;
  if (p.context) msg = std::string(p.context) + ": " + msg;
  // libyaml counts lines and columns from 0.
  msg += " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
  return msg;
}

}  // namespace

namespace {

std::string_view cstr(const yaml_char_t* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

}  // namespace

bool readWithLibyaml(const std::string& text, YamlBuilder& b, bool& hadDocument) {
  OffsetMap offsets(text);
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  int documents = 0;
  bool done = false;
  while (!done && b.error.empty()) {
    yaml_event_t ev;
    if (!yaml_parser_parse(&parser, &ev)) {
      // The message is built into a string here, before the parser that owns the problem text is
      // deleted.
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
          case YAML_SINGLE_QUOTED_SCALAR_STYLE: style = YamlScalarStyle::SingleQuoted; break;
          case YAML_DOUBLE_QUOTED_SCALAR_STYLE: style = YamlScalarStyle::DoubleQuoted; break;
          case YAML_LITERAL_SCALAR_STYLE: style = YamlScalarStyle::Literal; break;
          case YAML_FOLDED_SCALAR_STYLE: style = YamlScalarStyle::Folded; break;
          default: break;
        }
        b.scalar(start, end,
                 std::string(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length), style,
                 b.tagFor(cstr(ev.data.scalar.tag)), cstr(ev.data.scalar.anchor), ev.data.scalar.plain_implicit);
        break;
      }
      case YAML_ALIAS_EVENT:
        b.alias(start, end, cstr(ev.data.alias.anchor));
        break;
      case YAML_SEQUENCE_START_EVENT:
        // The result is not needed: when the nesting is too deep, open() also sets b.error, and
        // the loop condition ends the reading.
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
    // The builder has copied the strings it needs by now, so the event's memory can be released.
    yaml_event_delete(&ev);
  }
  yaml_parser_delete(&parser);
  return b.error.empty();
}

Result<YamlDocument> YamlDocument::parse(std::string input, YamlReader reader) {
  YamlDocument doc;
  // Stored before any reading starts, because each node records the address of this string.
  doc.text_ = std::make_shared<const std::string>(std::move(input));
  const std::string& text = *doc.text_;
  doc.crlf_ = [&] {
    // The first line break decides for the whole document: if it is CRLF, generated breaks are
    // CRLF as well.
    size_t nl = text.find('\n');
    return nl != std::string::npos && nl > 0 && text[nl - 1] == '\r';
  }();
  bool fast = false;
  if (reader != YamlReader::Libyaml) {
    YamlBuilder b{text, doc, doc.seqIndent_, doc.root_};
    fast = readFast(text, b);
    if (fast) doc.hadRoot_ = doc.root_ != nullptr;
    if (!fast && reader == YamlReader::FastOnly) return fail("not in the converter's block layout");
  }
  if (!fast) {
    // Clears what an unfinished fast attempt may have left behind, so that libyaml starts from an
    // empty document.
    doc.root_.reset();
    doc.seqIndent_ = 0;
    YamlBuilder b{text, doc, doc.seqIndent_, doc.root_};
    if (!readWithLibyaml(text, b, doc.hadRoot_)) return fail(b.error);
  }
  if (doc.root_) {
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
  // Indexed by the number of the kind, so the order here must follow the enumeration.
  static const char* kinds[] = {"scalar", "sequence", "mapping", "alias"};
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += kinds[static_cast<int>(kind_)];
  out += " tag=" + tag_.str() + " anchor=" + anchor() + " type=" + std::to_string(static_cast<int>(type_)) +
         " style=" + std::to_string(static_cast<int>(style_)) + " flow=" + std::to_string(flow_) + " span=" +
         std::to_string(start_) + "-" + std::to_string(end_) + " entry=" +
         (entry_ == std::string::npos ? std::string("none") : std::to_string(entry_)) + " gap=" +
         std::to_string(gap_) + " body=" + std::to_string(body_) + " index=" + std::to_string(origIndex_) +
         " text=[";
  for (char c : text_) {
    if (c == '\n') out += "\\n";
    else out += c;
  }
  out += "]\n";
  for (const auto& c : items_) c->dump(depth + 1, out);
}

namespace {

// Pre-order walk that keeps the last node anchored `name`, up to `before`.
// Returns false once `before` is reached.
bool findAnchor(const YamlNode& n, std::string_view name, const YamlNode* before, const YamlNode*& found) {
  // Stopping here gives an alias the meaning YAML defines: it refers to the latest node before it
  // with that anchor, and later definitions do not count.
  if (&n == before) return false;
  if (!n.isAlias() && n.anchor() == name && !name.empty()) found = &n;
  // size() counts entries in a mapping, so it is doubled to visit keys as well as values.
  for (size_t i = 0; i < n.size() * (n.isMapping() ? 2 : 1); ++i)
    if (!findAnchor(*n.item(i), name, before, found)) return false;
  return true;
}

}  // namespace

// With a null before, the walk covers the whole tree and returns the last node with that anchor.
const YamlNode* YamlDocument::anchored(std::string_view name, const YamlNode* before) const {
  // Looked up in the live tree: edits remove and replace nodes, so a table of
  // pointers kept from reading would point at freed nodes.
  const YamlNode* found = nullptr;
  if (root_) findAnchor(*root_, name, before, found);
  return found;
}

void YamlDocument::setRoot(std::unique_ptr<YamlNode> root) {
  // A null root empties the document. serialize() then writes null in its place if the text had a
  // root.
  if (!root) {
    root_.reset();
    return;
  }
  if (!root_) {
    root->detachSource();
    root->parent_ = nullptr;
    root_ = std::move(root);
    return;
  }
  root_ = YamlNode::reconcile(std::move(root_), std::move(root));
  root_->parent_ = nullptr;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

struct Sink {
  std::string out;
};

int writeToString(void* data, unsigned char* buffer, size_t size) {
  static_cast<Sink*>(data)->out.append(reinterpret_cast<const char*>(buffer), size);
  // libyaml expects 1 for success; 0 would make the emitter stop with a write error.
  return 1;
}

// Where a scalar will stand. This decides which structure is built around it and how much of the
// output is cut off again.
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
  yaml_emitter_set_width(&em, width > 0 ? width : -1);
  yaml_emitter_set_break(&em, YAML_LN_BREAK);
  // Mappings nested in steps of two only reach even columns. For column 5 the text is produced at
  // column 4, and its continuation lines are moved right by one at the end.
  int odd = column % 2;
  column -= odd;
  keyWidth = std::clamp(keyWidth, 1, 100);
  // Enclosing mappings keyed "k" put the scalar's own line at the right column.
  const int nest = column / 2 + (place == Place::SeqItem ? 1 : 0);
  std::string header;
  if (place == Place::MapValue || place == Place::SeqItem)
    for (int i = 0; i < nest; ++i) header += spaces(2 * i) + "k:\n";
  std::string key(static_cast<size_t>(keyWidth), 'k');
  size_t skip = header.size();
  // Everything before the scalar is cut by length. At column 4 with a key of width 3, the header
  // "k:" and "  k:" takes 8 characters with its breaks, and indentation, key and ": " add 4 + 3 +
  // 2, so 17 are skipped.
  if (place == Place::MapValue) skip += static_cast<size_t>(column) + key.size() + 2;
  if (place == Place::SeqItem) skip += static_cast<size_t>(column) + 2;

  bool ok = true;
  yaml_event_t ev;
  auto emit = [&](yaml_event_t& e) {
    if (ok && !yaml_emitter_emit(&em, &e)) ok = false;
  };
  auto scalar = [&](const std::string& s, yaml_scalar_style_t st) {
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
  // After some scalars at the root libyaml writes an end marker. Dropping 4 characters leaves the
  // break before it, which the next step removes.
  if (out.size() >= 5 && out.compare(out.size() - 5, 5, "\n...\n") == 0) out.resize(out.size() - 4);
  // The document's final line break is not part of the scalar (a kept-chomping
  // block keeps its own breaks before it).
  if (!out.empty() && out.back() == '\n') out.pop_back();
  if (place == Place::Key) {
    // Removes the dummy value that was needed only to make the text a key.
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

// A shortcut past libyaml for strings that need no quotes. With only ASCII letters, digits,
// underscores and inner spaces allowed, the byte count is also the width; words such as true or 12
// are refused by the type test.
bool simplePlain(const std::string& s) {
  if (s.empty() || s.size() > 200) return false;
  if (s.front() == ' ' || s.back() == ' ') return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == ' '))
      return false;
  }
  return resolvePlainScalar(s) == YamlScalarType::String;
}

}  // namespace

struct YamlWriter {
  const std::string& src;
  const std::string* srcPtr;
  YamlEmitOptions opt;
  int seqIndent;
  const char* nl;
  std::string& out;

  // Compares addresses, not contents: offsets are usable only if the node was read from this very
  // text.
  bool hasSrc(const YamlNode& n) const { return n.src_ == srcPtr; }

  // Tells whether a node has to be generated. A dirty block container that still has entries can
  // be patched in place, but a changed scalar, a flow container or an emptied container has no
  // separate entry lines to keep.
  bool needsRewrite(const YamlNode& n) const {
    if (!hasSrc(n) || n.rewrite_) return true;
    if (!n.dirty_) return false;
    return n.kind_ == YamlNode::Kind::Scalar || n.kind_ == YamlNode::Kind::Alias || n.flow_ || n.items_.empty();
  }

  int column(size_t pos) const {
    size_t p = pos;
    while (p > 0 && src[p - 1] != '\n') --p;
    return static_cast<int>(pos - p);
  }

  void newline(int indent) {
    out += nl;
    out.append(static_cast<size_t>(std::max(indent, 0)), ' ');
  }

  void appendFragment(const std::string& frag) {
    // Fragments use "\n" throughout. A one-character line break means that they can be appended
    // unchanged; otherwise each break is replaced by CRLF.
    if (nl[1] == '\0') {
      out += frag;
      return;
    }
    for (char c : frag) {
      if (c == '\n') out += nl;
      else out += c;
    }
  }

  int widthFor(int contentIndent) const {
    if (opt.lineWidth <= 0) return 0;
    // Guarantees some room for deeply nested text: with a line width of 80 and a minimum of 40,
    // content indented by 50 may reach column 90. A line width of 0 or less turns folding off.
    return std::max(opt.lineWidth, contentIndent + opt.minContentWidth);
  }

  // Each part ends in a space, ready for a scalar to follow. Callers that put a line break next
  // drop the last one.
  std::string props(const YamlNode& n) const {
    std::string p;
    if (n.anchor_) p += "&" + *n.anchor_ + " ";
    if (!n.tag_.empty()) p += displayTag(n.tag_.str()) + " ";
    return p;
  }

  std::string scalar(const YamlNode& n, Place place, int column, int keyWidth) const {
    if (n.kind_ == YamlNode::Kind::Alias) return "*" + n.text_;
    switch (n.type_) {
      case YamlScalarType::Null:
        return n.text_.empty() ? "null" : n.text_;
      case YamlScalarType::Bool:
      case YamlScalarType::Int:
      case YamlScalarType::Float:
        // These types are written without quotes, as their text already reads back as the right
        // type. A quoted value with an explicit tag goes on and is quoted again.
        if (n.style_ == YamlScalarStyle::Any || n.style_ == YamlScalarStyle::Plain) return n.text_;
        break;
      case YamlScalarType::String:
        break;
    }
    const std::string& s = n.text_;
    int startColumn = place == Place::MapValue ? column + keyWidth + 2 : column + 2;
    int width = place == Place::Key ? 0 : widthFor(column + 2);
    if (n.type_ == YamlScalarType::String && simplePlain(s) &&
        (width <= 0 || startColumn + static_cast<int>(s.size()) <= width || s.find(' ') == std::string::npos))
      return s;
    yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE;
    // Text with line breaks becomes a literal block, and text that would read back as another type
    // gets quotes.
    if (s.find('\n') != std::string::npos) style = YAML_LITERAL_SCALAR_STYLE;
    else if (resolvePlainScalar(s) != YamlScalarType::String) style = YAML_SINGLE_QUOTED_SCALAR_STYLE;
    // A block scalar cannot serve as a simple key, so a key with line breaks is double-quoted and
    // its breaks are escaped.
    if (place == Place::Key && s.find('\n') != std::string::npos) style = YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    return emitStringScalar(s, place, column, keyWidth, width, style);
  }

  std::string keyText(const YamlNode& k) const {
    // A key read from this file is copied as it stands, with its quotes, tag and anchor.
    if (hasSrc(k)) return src.substr(k.start_, k.end_ - k.start_);
    if (k.kind_ != YamlNode::Kind::Scalar) return "null";
    return props(k) + scalar(k, Place::Key, 0, 0);
  }

  // Fresh text of a mapping value, from the ':' that follows its key.
  void afterKey(const YamlNode& v, int col, int keyWidth) {
    bool container = v.kind_ == YamlNode::Kind::Mapping || v.kind_ == YamlNode::Kind::Sequence;
    if (!container || v.items_.empty()) {
      out += ": ";
      out += props(v);
      if (container) out += v.isMapping() ? "{}" : "[]";
      else appendFragment(scalar(v, Place::MapValue, col, keyWidth));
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
      // New lists follow the indentation found when reading, either level with the key or two
      // columns further in.
      newline(col + seqIndent);
      sequenceBody(v, col + seqIndent);
    }
  }

  // Fresh text of a sequence item, from its dash.
  void afterDash(const YamlNode& v, int col) {
    bool container = v.kind_ == YamlNode::Kind::Mapping || v.kind_ == YamlNode::Kind::Sequence;
    out += "- ";
    std::string p = props(v);
    if (!container || v.items_.empty()) {
      out += p;
      if (container) out += v.isMapping() ? "{}" : "[]";
      else appendFragment(scalar(v, Place::SeqItem, col, 0));
      return;
    }
    // With a tag or anchor, the entries start on the next line. Without one, the first entry
    // follows the dash directly; in both cases it lands at col + 2.
    if (!p.empty()) {
      p.pop_back();
      out += p;
      newline(col + 2);
    }
    if (v.isMapping()) mappingBody(v, col + 2);
    else sequenceBody(v, col + 2);
  }

  void mappingBody(const YamlNode& m, int col) {
    for (size_t i = 0; i < m.items_.size(); i += 2) {
      // The caller has already moved to the right column for the first entry, so a break is
      // written only between entries.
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
      if (container) out += r.isMapping() ? "{}" : "[]";
      else appendFragment(scalar(r, Place::Root, 0, 0));
      return;
    }
    if (!p.empty()) {
      p.pop_back();
      out += p;
      out += nl;
    }
    if (r.isMapping()) mappingBody(r, 0);
    else sequenceBody(r, 0);
  }

  // A node that keeps its place in the text: copied, or patched entry by entry.
  void inPlace(const YamlNode& n) {
    // Must only be called when needsRewrite() is false, since the offsets are used without a
    // further test.
    if (!n.dirty_) {
      out.append(src, n.start_, n.end_ - n.start_);
      return;
    }
    int col = column(n.body_);
    // Copies the header: tag, anchor and what else stands before the first entry as read.
    out.append(src, n.start_, n.body_ - n.start_);
    if (n.isMapping()) {
      for (size_t i = 0; i < n.items_.size(); i += 2) {
        const YamlNode& k = *n.items_[i];
        const YamlNode& v = *n.items_[i + 1];
        if (i > 0) separator(k, col);
        // Checking both nodes is enough to copy the stretch between key and value, because a value
        // that replaced another has been detached from the text.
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
        // Without a recorded dash there is no range to copy from, so the item is generated even if
        // it did not change.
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
    // The text before an entry belongs to that entry. When b is removed from a, b, c, the comment
    // above b goes with it and the one above c stays. The entry that was first in the text has no
    // such gap, so it gets a plain break when something now stands before it.
    if (hasSrc(entryHead) && entryHead.origIndex_ > 0 && entryHead.entry_ != std::string::npos) {
      out.append(src, entryHead.gap_, entryHead.entry_ - entryHead.gap_);
    } else {
      newline(col);
    }
  }
};

bool YamlDocument::modified() const {
  // An empty tree is a change only if the text had a root to begin with.
  if (!root_) return hadRoot_;
  return root_->src_ != text_.get() || root_->dirty_ || root_->rewrite_;
}

std::string YamlDocument::serialize(const YamlEmitOptions& options) const {
  const std::string& src = *text_;
  // An unedited document comes back byte for byte, without going through the writer.
  if (!modified()) return src;
  std::string out;
  out.reserve(src.size() + 256);
  YamlWriter w{src, text_.get(), options, seqIndent_, crlf_ ? "\r\n" : "\n", out};
  if (!root_) {
    // The document was emptied: keep what stood around it.
    out.append(src, 0, rootStart_);
    out += "null";
    out.append(src, rootEnd_, std::string::npos);
    return out;
  }
  if (hadRoot_) {
    // What stands before and after the root, such as leading and trailing comments, is copied
    // around the new text.
    out.append(src, 0, rootStart_);
    if (w.needsRewrite(*root_)) w.root(*root_);
    else w.inPlace(*root_);
    out.append(src, rootEnd_, std::string::npos);
    return out;
  }
  // The text held no document, so there is no range to put the root into. It is written on its own
  // and needs its own final line break.
  w.root(*root_);
  out += w.nl;
  return out;
}

}  // namespace tavrel::ui
