/*
 * Builds, reads, compares and hashes a tree of YAML values, and runs the key lookup of its ordered
 * mappings. The factories pick the variant alternative, and the accessors, operator== and hash()
 * later branch on it. Equality and hashing must change together: a mapping lookup first uses a
 * key's hash to choose where to probe, then operator== to confirm the match. Mapping entries live
 * in a vector in insertion order; the index beside it stores only positions, so whatever reorders
 * entries or changes keys has to discard it.
 */
#include "yaml/value.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace tavrel::yaml {

namespace {

constexpr size_t kGolden = 0x9e3779b97f4a7c15ULL;

// The shifts of seed make the result depend on order, so the pair (a, b) generally hashes
// differently from (b, a). Adding the constant keeps zeros from vanishing: mix(0, 0) gives
// kGolden, not 0.
size_t mix(size_t seed, size_t v) {
  // boost-style combine, widened to 64 bits
  return seed ^ (v + kGolden + (seed << 12) + (seed >> 4));
}

// Each step is reversible on 64 bits, so this adds no collisions of its own. A 64-slot index looks
// at just the low 6 bits of the result.
size_t finalize(size_t h) {
  // splitmix64 finaliser: spreads the low bits the index masks with
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

size_t hashFloat(double d) {
  // sameFloat treats every NaN as equal, so all payloads must share one hash.
  if (std::isnan(d)) return 0x7ff8000000000000ULL;
  return static_cast<size_t>(std::bit_cast<uint64_t>(d));
}

bool sameFloat(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tagged box

struct YamlValue::TaggedBox {
  // Holding a YamlValue by value works because the class is complete here; the pointer around the
  // box is what breaks the recursion in the type.
  std::string tag;
  YamlValue inner;
};

// Copying the box copies inner, which recurses through nested tags. A null pointer, as left by a
// move, is copied as null.
YamlValue::TaggedPtr::TaggedPtr(const TaggedPtr& o) : p(o.p ? std::make_unique<TaggedBox>(*o.p) : nullptr) {}

YamlValue::TaggedPtr& YamlValue::TaggedPtr::operator=(const TaggedPtr& o) {
  // The new box is built before the old one is released, so a failed allocation leaves this value
  // unchanged.
  if (this != &o) p = o.p ? std::make_unique<TaggedBox>(*o.p) : nullptr;
  return *this;
}

// These members are defined after TaggedBox because destroying a unique_ptr needs the complete
// type.
YamlValue::TaggedPtr::TaggedPtr() noexcept = default;
YamlValue::TaggedPtr::TaggedPtr(std::unique_ptr<TaggedBox> b) : p(std::move(b)) {}
YamlValue::TaggedPtr::TaggedPtr(TaggedPtr&&) noexcept = default;
YamlValue::TaggedPtr& YamlValue::TaggedPtr::operator=(TaggedPtr&&) noexcept = default;
YamlValue::TaggedPtr::~TaggedPtr() = default;

// ---------------------------------------------------------------------------
// YamlValue

YamlValue YamlValue::boolean(bool b) {
  YamlValue v;
  v.v_.emplace<bool>(b);
  return v;
}

YamlValue YamlValue::integer(int64_t i) {
  YamlValue v;
  // integer(5) is stored as uint64_t and integer(-5) as int64_t. Without this split, integer(5)
  // and unsignedInteger(5) would hold different alternatives and compare unequal.
  if (i < 0)
    v.v_.emplace<int64_t>(i);
  else
    v.v_.emplace<uint64_t>(static_cast<uint64_t>(i));
  return v;
}

YamlValue YamlValue::unsignedInteger(uint64_t u) {
  YamlValue v;
  v.v_.emplace<uint64_t>(u);
  return v;
}

YamlValue YamlValue::real(double d) {
  YamlValue v;
  v.v_.emplace<double>(d);
  return v;
}

YamlValue YamlValue::string(std::string s) {
  YamlValue v;
  v.v_.emplace<std::string>(std::move(s));
  return v;
}

YamlValue YamlValue::sequence(Sequence items) {
  YamlValue v;
  v.v_.emplace<Sequence>(std::move(items));
  return v;
}

YamlValue YamlValue::mapping(Mapping m) {
  YamlValue v;
  v.v_.emplace<Mapping>(std::move(m));
  return v;
}

// The box is never null on creation, and tag(), inner(), operator== and hash() dereference it
// unchecked. Moving from a tagged value empties the pointer while type() still reports Tagged, so
// assign a new value before using it again.
YamlValue YamlValue::tagged(std::string tag, YamlValue inner) {
  YamlValue v;
  v.v_.emplace<TaggedPtr>(std::make_unique<TaggedBox>(TaggedBox{std::move(tag), std::move(inner)}));
  return v;
}

YamlValue YamlValue::binary(std::string bytes) {
  YamlValue v;
  v.v_.emplace<BinaryBytes>(BinaryBytes{std::move(bytes)});
  return v;
}

bool YamlValue::asBool() const {
  return std::get<bool>(v_);
}

int64_t YamlValue::asInt() const {
  // Values above the int64_t maximum wrap: 2^64 - 1 comes back as -1.
  if (auto* u = std::get_if<uint64_t>(&v_)) return static_cast<int64_t>(*u);
  return std::get<int64_t>(v_);
}

uint64_t YamlValue::asUInt() const {
  return std::get<uint64_t>(v_);
}

// Integers beyond 2^53 in magnitude may be rounded.
double YamlValue::asDouble() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  if (auto* u = std::get_if<uint64_t>(&v_)) return static_cast<double>(*u);
  return static_cast<double>(std::get<int64_t>(v_));
}

const std::string& YamlValue::asString() const {
  return std::get<std::string>(v_);
}
std::string& YamlValue::asString() {
  return std::get<std::string>(v_);
}
const Sequence& YamlValue::asSequence() const {
  return std::get<Sequence>(v_);
}
Sequence& YamlValue::asSequence() {
  return std::get<Sequence>(v_);
}
const Mapping& YamlValue::asMapping() const {
  return std::get<Mapping>(v_);
}
Mapping& YamlValue::asMapping() {
  return std::get<Mapping>(v_);
}
const std::string& YamlValue::asBinary() const {
  return std::get<BinaryBytes>(v_).bytes;
}
const std::string& YamlValue::tag() const {
  return std::get<TaggedPtr>(v_).p->tag;
}
const YamlValue& YamlValue::inner() const {
  return std::get<TaggedPtr>(v_).p->inner;
}
YamlValue& YamlValue::inner() {
  return std::get<TaggedPtr>(v_).p->inner;
}

bool operator==(const YamlValue& a, const YamlValue& b) {
  // With equal indexes established, none of the std::get calls below can throw.
  if (a.v_.index() != b.v_.index()) return false;
  switch (a.type()) {
    case YamlValue::Type::Null:
      return true;
    case YamlValue::Type::Bool:
      return std::get<bool>(a.v_) == std::get<bool>(b.v_);
    case YamlValue::Type::Int:
      return std::get<int64_t>(a.v_) == std::get<int64_t>(b.v_);
    case YamlValue::Type::UInt:
      return std::get<uint64_t>(a.v_) == std::get<uint64_t>(b.v_);
    case YamlValue::Type::Float:
      return sameFloat(std::get<double>(a.v_), std::get<double>(b.v_));
    case YamlValue::Type::String:
      return std::get<std::string>(a.v_) == std::get<std::string>(b.v_);
    case YamlValue::Type::Sequence:
      return std::get<Sequence>(a.v_) == std::get<Sequence>(b.v_);
    case YamlValue::Type::Mapping:
      // Both operands are const, so this picks the read-only entries() and leaves their indexes in
      // place. Whether a side has an index does not affect equality.
      return std::get<Mapping>(a.v_).entries() == std::get<Mapping>(b.v_).entries();
    case YamlValue::Type::Tagged: {
      const auto& x = *std::get<YamlValue::TaggedPtr>(a.v_).p;
      const auto& y = *std::get<YamlValue::TaggedPtr>(b.v_).p;
      return x.tag == y.tag && x.inner == y.inner;
    }
    case YamlValue::Type::Binary:
      return a.asBinary() == b.asBinary();
  }
  return false;
}

// Shared with the String case of hash(), so a string_view lookup lands on the same slots without
// building a YamlValue.
size_t YamlValue::hashString(std::string_view s) {
  return finalize(mix(static_cast<size_t>(Type::String), std::hash<std::string_view>{}(s)));
}

// Equal values must hash equally. The type seeds the hash, so the same payload under two types,
// such as String and Binary, starts from different seeds.
size_t YamlValue::hash() const {
  const size_t t = static_cast<size_t>(type());
  switch (type()) {
    case Type::Null:
      return finalize(t);
    case Type::Bool:
      return finalize(mix(t, std::get<bool>(v_) ? 1 : 0));
    case Type::Int:
      return finalize(mix(t, static_cast<size_t>(std::get<int64_t>(v_))));
    case Type::UInt:
      return finalize(mix(t, static_cast<size_t>(std::get<uint64_t>(v_))));
    case Type::Float:
      return finalize(mix(t, hashFloat(std::get<double>(v_))));
    case Type::String:
      return hashString(std::get<std::string>(v_));
    case Type::Sequence: {
      size_t h = mix(t, std::get<Sequence>(v_).size());
      for (const auto& item : std::get<Sequence>(v_)) h = mix(h, item.hash());
      return finalize(h);
    }
    case Type::Mapping: {
      const auto& m = std::get<Mapping>(v_);
      size_t h = mix(t, m.size());
      // Pairs are mixed in order, matching the ordered equality of mappings.
      for (const auto& [k, val] : m.entries()) h = mix(mix(h, k.hash()), val.hash());
      return finalize(h);
    }
    case Type::Tagged: {
      const auto& box = *std::get<TaggedPtr>(v_).p;
      return finalize(mix(mix(t, std::hash<std::string>{}(box.tag)), box.inner.hash()));
    }
    case Type::Binary:
      return finalize(mix(t, std::hash<std::string>{}(asBinary())));
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Mapping

// Open addressing with linear probing; a slot holds entry position + 1, 0 is
// empty. The table is kept at most half full. Keys are only ever added (the
// index is dropped whenever the entries are handed out for writing), so the
// first slot that matches in probe order is the earliest entry with that key,
// the same one a linear scan finds.
struct Mapping::Index {
  // The length is a power of two and mask is that length minus one, so `& mask` wraps a probe
  // round to slot 0.
  std::vector<uint32_t> slots;
  size_t mask = 0;
};

// Slots hold positions rather than pointers, so a copied index stays valid for the copied entries.
Mapping::IndexPtr::IndexPtr(const IndexPtr& o) : p(o.p ? std::make_unique<Index>(*o.p) : nullptr) {}

Mapping::IndexPtr& Mapping::IndexPtr::operator=(const IndexPtr& o) {
  if (this != &o) p = o.p ? std::make_unique<Index>(*o.p) : nullptr;
  return *this;
}

Mapping::IndexPtr::IndexPtr() noexcept = default;
Mapping::IndexPtr::IndexPtr(IndexPtr&&) noexcept = default;
Mapping::IndexPtr& Mapping::IndexPtr::operator=(IndexPtr&&) noexcept = default;
Mapping::IndexPtr::~IndexPtr() = default;

Mapping::~Mapping() = default;

size_t Mapping::size() const {
  return entries_.size();
}
bool Mapping::empty() const {
  return entries_.empty();
}
void Mapping::reserve(size_t n) {
  entries_.reserve(n);
}

// Calling this on a non-const mapping costs the index even if the caller only reads. Finish
// changing keys through the reference before the next non-const lookup or set(), which may rebuild
// the index and would not see later edits.
std::vector<Mapping::Entry>& Mapping::entries() {
  index_.p.reset();
  return entries_;
}

namespace {

bool keyMatches(const YamlValue& k, const YamlValue& key) {
  return k == key;
}
bool keyMatches(const YamlValue& k, std::string_view key) {
  // The type test comes first because asString() throws on other kinds; non-string keys simply
  // don't match.
  return k.isString() && k.asString() == key;
}

}  // namespace

// Returns the entry position or -1. The hash h is used only when an index exists, so callers pass
// 0 otherwise and save hashing the key. The probe loop has no bound of its own: it ends because a
// half-empty table always has a free slot.
template <class K>
long Mapping::findPos(const K& key, size_t h) const {
  const Index* idx = index_.p.get();
  if (idx) {
    for (size_t i = h & idx->mask;; i = (i + 1) & idx->mask) {
      const uint32_t s = idx->slots[i];
      if (s == 0) return -1;
      if (keyMatches(entries_[s - 1].first, key)) return static_cast<long>(s - 1);
    }
  }
  for (size_t i = 0; i < entries_.size(); ++i)
    if (keyMatches(entries_[i].first, key)) return static_cast<long>(i);
  return -1;
}

void Mapping::buildIndex() {
  // The limit also keeps position + 1 within a uint32_t slot. Callers test index_.p again after
  // this call, since it may still be null.
  if (entries_.size() >= std::numeric_limits<uint32_t>::max() / 4) {
    index_.p.reset();  // far beyond anything real; fall back to scanning
    return;
  }
  // 31 entries need 64 slots and fit the minimum; 32 need 66, so the capacity doubles to 128.
  size_t cap = 64;
  while (cap < entries_.size() * 2 + 2) cap <<= 1;
  auto idx = std::make_unique<Index>();
  idx->slots.assign(cap, 0);
  idx->mask = cap - 1;
  // Installed before the loop because indexAdd writes through index_.p. Adding in entry order puts
  // the earliest of any duplicate keys first in the probe sequence.
  index_.p = std::move(idx);
  for (size_t i = 0; i < entries_.size(); ++i) indexAdd(i, entries_[i].first.hash());
}

// Needs an existing index with a free slot. Keys are not compared, so a duplicate takes a later
// slot.
void Mapping::indexAdd(size_t pos, size_t h) {
  Index& idx = *index_.p;
  size_t i = h & idx.mask;
  while (idx.slots[i] != 0) i = (i + 1) & idx.mask;
  idx.slots[i] = static_cast<uint32_t>(pos + 1);
}

const YamlValue* Mapping::find(const YamlValue& key) const {
  const long pos = findPos(key, index_.p ? key.hash() : 0);
  return pos < 0 ? nullptr : &entries_[pos].second;
}

// The pointer lasts until the entries reallocate or are removed. Changing the value through it
// leaves the index valid, as only keys are hashed.
YamlValue* Mapping::find(const YamlValue& key) {
  if (!index_.p && entries_.size() > kIndexThreshold) buildIndex();
  const long pos = findPos(key, index_.p ? key.hash() : 0);
  return pos < 0 ? nullptr : &entries_[pos].second;
}

const YamlValue* Mapping::find(std::string_view key) const {
  const long pos = findPos(key, index_.p ? YamlValue::hashString(key) : 0);
  return pos < 0 ? nullptr : &entries_[pos].second;
}

YamlValue* Mapping::find(std::string_view key) {
  if (!index_.p && entries_.size() > kIndexThreshold) buildIndex();
  const long pos = findPos(key, index_.p ? YamlValue::hashString(key) : 0);
  return pos < 0 ? nullptr : &entries_[pos].second;
}

void Mapping::set(YamlValue key, YamlValue value) {
  // Tested before inserting: the set() that brings the mapping to 17 entries still scans, and the
  // next one builds the index.
  if (!index_.p && entries_.size() > kIndexThreshold) buildIndex();
  // Taken before key is moved into the vector, and reused by indexAdd.
  const size_t h = index_.p ? key.hash() : 0;
  const long pos = findPos(key, h);
  if (pos >= 0) {
    entries_[pos].second = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  if (index_.p) {
    // The new entry is already counted. At 32 entries in 64 slots, 66 > 64 triggers a rebuild,
    // which also indexes that entry; doubling keeps rebuilds rare.
    if (entries_.size() * 2 + 2 > index_.p->slots.size())
      buildIndex();
    else
      indexAdd(entries_.size() - 1, h);
  }
}

// Extends an existing index but never starts one, so a mapping filled only through here stays
// unindexed until a non-const find() or set(). If the key was already present, lookups keep
// returning the earlier entry.
void Mapping::append(YamlValue key, YamlValue value) {
  entries_.emplace_back(std::move(key), std::move(value));
  if (index_.p) {
    if (entries_.size() * 2 + 2 > index_.p->slots.size())
      buildIndex();
    else
      indexAdd(entries_.size() - 1, entries_.back().first.hash());
  }
}

}  // namespace tavrel::yaml
