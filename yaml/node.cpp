// Nodes: making, editing and comparing them, and putting a rebuilt node in
// the place of an old one.

#include "yaml/document.h"
#include "yaml/document_detail.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tavrel::yaml {

using namespace detail;

// Each reset runs this destructor on the child, so the recursion goes as deep as the tree.
YamlNode::~YamlNode() {
  // Large trees are freed child by child: fetch the next child while this one goes.
  const size_t n = items_.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 < n) __builtin_prefetch(items_[i + 1].get());
    items_[i].reset();
  }
}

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

// Values above the int64_t range still make an Int node. For 9223372036854775808 asInt() then
// answers nullopt, so read such a node through its text or asDouble().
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

// The type is set here and not read from the text, so makeString("5") stays a String and does not
// equal makeInt(5).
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
  // Setting the tag a node already has leaves its flags alone, so the node does not count as
  // changed.
  if (kind_ == Kind::Alias || tag == tag_.str()) return;
  tag_ = YamlTag(tag);
  // rewrite_ marks this node only, while touch() carries dirty_ up through the ancestors.
  rewrite_ = true;
  touch();
}

std::optional<int64_t> YamlNode::asInt() const {
  if (kind_ != Kind::Scalar || type_ != YamlScalarType::Int) return std::nullopt;
  auto v = parseIntText(text_);
  if (!v) return std::nullopt;
  if (v->negative) {
    // The negative side reaches one further than the positive: magnitude 2^63 is allowed here and
    // becomes the smallest int64_t.
    if (v->magnitude > uint64_t(1) << 63) return std::nullopt;
    // The subtraction is done unsigned, where it wraps instead of overflowing. Magnitude 5 gives
    // 2^64 - 5, which the cast turns into -5.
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
    // An Int whose text parseIntText turns down is still given as a number, by reading the same
    // text as a float.
    if (!v) return parseFloatText(text_);
    double d = static_cast<double>(v->magnitude);
    return v->negative ? -d : d;
  }
  return std::nullopt;
}

std::optional<bool> YamlNode::asBool() const {
  if (kind_ != Kind::Scalar || type_ != YamlScalarType::Bool) return std::nullopt;
  // Any other text on a Bool node reads as false; nullopt is kept for nodes that are not Bool
  // scalars.
  return text_ == "true" || text_ == "True" || text_ == "TRUE";
}

void YamlNode::touch() {
  // The climb stops at the first dirty node, which is right only while every ancestor of a dirty
  // node is dirty too. Code that sets dirty_ or links in a dirty node must keep that rule, or a
  // change below will not reach the root.
  for (YamlNode* n = this; n && !n->dirty_; n = n->parent_) n->dirty_ = true;
}

void YamlNode::adopt(YamlNode* child) {
  child->parent_ = this;
}

// Cuts the whole subtree loose from the text it was read from and clears its change flags. Methods
// that link in a detached node call touch() on the new parent, which is what records the change.
void YamlNode::detachSource() {
  src_ = nullptr;
  origIndex_ = -1;
  dirty_ = false;
  rewrite_ = false;
  for (auto& c : items_) c->detachSource();
}

// The copy has no source link, anchor or change flags taken from the original; kind, type, style,
// tag and text are kept throughout the subtree.
std::unique_ptr<YamlNode> YamlNode::clone() const {
  return copy(false);
}

// Unlike clone(), the copy points at the same source text through src_, so that source has to
// outlive the copy as well.
std::unique_ptr<YamlNode> YamlNode::copyWithSource() const {
  return copy(true);
}

std::unique_ptr<YamlNode> YamlNode::copy(bool withSource) const {
  auto n = std::unique_ptr<YamlNode>(new YamlNode(kind_));
  n->type_ = type_;
  n->style_ = style_;
  n->tag_ = tag_;
  n->text_ = text_;
  if (withSource) {
    // Everything that decides how the node is written again.
    n->flow_ = flow_;
    n->dirty_ = dirty_;
    n->rewrite_ = rewrite_;
    n->origIndex_ = origIndex_;
    if (anchor_) n->anchor_ = std::make_unique<std::string>(*anchor_);
    n->src_ = src_;
    n->start_ = start_;
    n->end_ = end_;
    n->entry_ = entry_;
    n->gap_ = gap_;
    n->body_ = body_;
  }
  n->items_.reserve(items_.size());
  for (const auto& c : items_) {
    n->items_.push_back(c->copy(withSource));
    // The recursive call leaves the parent link of its own result unset, so it is set here, one
    // level up.
    n->items_.back()->parent_ = n.get();
  }
  return n;
}

namespace detail {

bool scalarEquals(const YamlNode& a, const YamlNode& b) {
  if (a.scalarType() != b.scalarType()) return false;
  switch (a.scalarType()) {
    case YamlScalarType::Null:
      return true;
    case YamlScalarType::Bool:
      return a.asBool() == b.asBool();
    case YamlScalarType::Int: {
      auto x = parseIntText(a.text()), y = parseIntText(b.text());
      // Integers compare by sign and magnitude, so different spellings of one number are equal.
      // The texts decide only when one of them does not parse.
      if (x && y) return x->negative == y->negative && x->magnitude == y->magnitude;
      return a.text() == b.text();
    }
    case YamlScalarType::Float: {
      auto x = parseFloatText(a.text()), y = parseFloatText(b.text());
      if (!x || !y) return a.text() == b.text();
      // NaN equals NaN here, unlike with ==; otherwise a node holding NaN would not equal its own
      // clone.
      if (std::isnan(*x) || std::isnan(*y)) return std::isnan(*x) && std::isnan(*y);
      // 0.0 and -0.0 pass ==, so the sign bit is compared to keep them apart.
      return *x == *y && std::signbit(*x) == std::signbit(*y);
    }
    case YamlScalarType::String:
      return a.text() == b.text();
  }
  return false;
}

// The text a key is looked up by: integers in canonical decimal form.
std::string keyText(const YamlNode& key) {
  // A key that is a collection or an alias gives an empty text, the same as an empty string key.
  // Callers that must tell them apart check isScalar() first, as find() does.
  if (!key.isScalar()) return {};
  if (key.scalarType() == YamlScalarType::Int) {
    auto v = parseIntText(key.text());
    if (v) return (v->negative ? "-" : "") + std::to_string(v->magnitude);
  }
  return key.text();
}

}  // namespace detail

// Children are compared position by position, so two mappings with the same entries in another
// order are not equal. Style, anchors and source positions do not count, and an alias is compared
// by its text, not by what it refers to.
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

void YamlNode::append(std::unique_ptr<YamlNode> node) {
  insert(items_.size(), std::move(node));
}

// An index past the end appends. The node is owned from the call on: when this is not a sequence,
// the node is destroyed with the parameter.
void YamlNode::insert(size_t index, std::unique_ptr<YamlNode> node) {
  if (kind_ != Kind::Sequence || !node) return;
  node->detachSource();
  adopt(node.get());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())),
                std::move(node));
  touch();
}

// For a mapping the index counts entries and only the value is returned; the key is destroyed.
// Index 1 hands back items_[3] and erases slots 2 and 3. Use takeEntry() to keep the key.
std::unique_ptr<YamlNode> YamlNode::removeAt(size_t index) {
  std::unique_ptr<YamlNode> out;
  if (kind_ == Kind::Sequence && index < items_.size()) {
    out = std::move(items_[index]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  } else if (kind_ == Kind::Mapping && index < size()) {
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
  items_[index] = reconcile(std::move(items_[index]), std::move(node));
  // reconcile() takes both nodes and decides what fills the slot, so the parent link is set on its
  // result, not on the node passed in.
  adopt(items_[index].get());
}

void YamlNode::resize(size_t count, const YamlNode& filler) {
  if (kind_ != Kind::Sequence || count == items_.size()) return;
  if (count < items_.size()) {
    items_.resize(count);
  } else {
    while (items_.size() < count) {
      // Each new slot gets its own deep copy. The filler may be a child of this sequence, since
      // growing items_ moves the pointers and not the nodes.
      items_.push_back(filler.clone());
      adopt(items_.back().get());
    }
  }
  touch();
}

// Returns an entry number, not a slot in items_: with the slots a, 1, b, 2, the key b is found at
// slot 2 and gives 1. With duplicate keys the first one wins.
int YamlNode::find(std::string_view key) const {
  if (kind_ != Kind::Mapping) return -1;
  for (size_t i = 0; i < items_.size(); i += 2) {
    const YamlNode& k = *items_[i];
    if (!k.isScalar()) continue;
    // The key's own spelling is tried first. An Int key also matches by its canonical decimal
    // form, while the searched text is taken as it stands.
    if (k.text_ == key || (k.type_ == YamlScalarType::Int && keyText(k) == key))
      return static_cast<int>(i / 2);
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

// A new key is always a String node, even for a text such as 5; setId() is the way to add an
// integer key.
void YamlNode::set(std::string_view key, std::unique_ptr<YamlNode> v) {
  if (kind_ != Kind::Mapping || !v) return;
  int i = find(key);
  if (i >= 0) {
    setValue(static_cast<size_t>(i), std::move(v));
    return;
  }
  appendEntry(makeString(std::string(key)), std::move(v));
}

void YamlNode::appendEntry(std::unique_ptr<YamlNode> k, std::unique_ptr<YamlNode> v) {
  insertEntry(size(), std::move(k), std::move(v));
}

// Removes the first match only, so a duplicate of the key stays. find() gives -1 for anything but
// a mapping, which keeps removeAt() from taking a sequence item.
bool YamlNode::remove(std::string_view key) {
  int i = find(key);
  if (i < 0) return false;
  removeAt(static_cast<size_t>(i));
  return true;
}

// An integer key wins over a string key of the same digits wherever they stand: with "7" first and
// 7 second, findId(7) gives 1. The string form is returned only after the whole mapping was
// searched.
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
    // Removing an earlier entry moves the integer one down. With "7" at entry 0 and 7 at entry 1,
    // the integer key is at 0 after the removal.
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
  // Searches afresh after each removal, because entry numbers shift; this takes out both spellings
  // and any duplicates.
  for (int i = findId(id); i >= 0; i = findId(id)) {
    removeAt(static_cast<size_t>(i));
    removed = true;
  }
  return removed;
}

// The slot indexes items_ directly, so in a mapping 2 * i is a key and 2 * i + 1 its value. The
// new node keeps its source link and flags, unlike one passed to insert(). On a bad slot it is
// destroyed and null comes back.
std::unique_ptr<YamlNode> YamlNode::exchangeItem(size_t slot, std::unique_ptr<YamlNode> node) {
  if (slot >= items_.size() || !node) return nullptr;
  std::unique_ptr<YamlNode> old = std::move(items_[slot]);
  old->parent_ = nullptr;
  node->parent_ = this;
  items_[slot] = std::move(node);
  touch();
  return old;
}

// Takes an entry out with its source links and flags intact, so putEntry() can place it again as
// it was. A sequence item comes without a key; a bad index gives an empty result and marks
// nothing.
YamlNode::Detached YamlNode::takeEntry(size_t index) {
  Detached out;
  if (kind_ == Kind::Sequence && index < items_.size()) {
    out.value = std::move(items_[index]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  } else if (kind_ == Kind::Mapping && index < size()) {
    out.key = std::move(items_[2 * index]);
    out.value = std::move(items_[2 * index + 1]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(2 * index),
                 items_.begin() + static_cast<std::ptrdiff_t>(2 * index + 2));
  } else {
    return out;
  }
  if (out.key) out.key->parent_ = nullptr;
  out.value->parent_ = nullptr;
  touch();
  return out;
}

void YamlNode::putEntry(size_t index, Detached entry) {
  if (!entry.value) return;
  // The entry has to fit the node: a sequence takes no key and a mapping needs one. A mismatch
  // changes nothing here, and the entry is destroyed.
  if (kind_ == Kind::Sequence && !entry.key) {
    index = std::min(index, items_.size());
    entry.value->parent_ = this;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry.value));
  } else if (kind_ == Kind::Mapping && entry.key) {
    index = std::min(index, size());
    entry.key->parent_ = this;
    entry.value->parent_ = this;
    auto at = items_.begin() + static_cast<std::ptrdiff_t>(2 * index);
    // The value goes in first and the key then at the same place, pushing the value behind it: for
    // entry 1 both use slot 2 and the value ends in slot 3. The iterator is taken anew because an
    // insert may reallocate items_.
    at = items_.insert(at, std::move(entry.value));
    items_.insert(at, std::move(entry.key));
  } else {
    return;
  }
  touch();
}

void YamlNode::insertEntry(size_t index, std::unique_ptr<YamlNode> key, std::unique_ptr<YamlNode> value) {
  if (kind_ != Kind::Mapping || !key || !value) return;
  // Detaching is what sets this apart from calling putEntry() directly: the pair enters as new
  // content, with no tie to the source it may have come from.
  key->detachSource();
  value->detachSource();
  putEntry(index, {std::move(key), std::move(value)});
}

}  // namespace tavrel::yaml
