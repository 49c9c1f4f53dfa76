/*
 * Turns YAML nodes into ordered_json values and builds nodes back from such values. Going out, one
 * PlainReader per call walks the tree recursively, and its anchor tables, alias cost and exceeded
 * flag are shared by the whole walk. An alias is answered from an anchor already converted, or by
 * converting the anchored node found elsewhere in the document. Coming back, object keys are plain
 * text, and isIntegerKey decides which of them become integer keys again.
 */
#include "yaml/plain.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

namespace tavrel::yaml {

using nlohmann::ordered_json;

bool isIntegerKey(std::string_view key, int64_t* out) {
  // The longest int64 text, -9223372036854775808, has 20 characters, so anything longer cannot
  // fit.
  if (key.empty() || key.size() > 20) return false;
  std::string_view digits = key[0] == '-' ? key.substr(1) : key;
  // Refuses a lone "-", leading zeros and "-0", whose text would not survive a trip through an
  // integer; a single "0" passes.
  if (digits.empty() || (digits[0] == '0' && (digits.size() > 1 || key[0] == '-'))) return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), v);
  // from_chars takes no leading '+', reports values outside int64, and stops at the first foreign
  // character, so "12a" fails on the end check. `out` is written only on success.
  if (ec != std::errc() || p != key.data() + key.size()) return false;
  if (out) *out = v;
  return true;
}

namespace {

ordered_json scalarToPlain(const YamlNode& n) {
  switch (n.scalarType()) {
    case YamlScalarType::Null:
      return nullptr;
    case YamlScalarType::Bool:
      return *n.asBool();
    case YamlScalarType::Int: {
      if (auto v = n.asInt()) return *v;
      uint64_t u = 0;
      const std::string& t = n.text();
      std::string_view s = t;
      // from_chars would reject the '+' that a YAML integer may carry.
      if (!s.empty() && s[0] == '+') s.remove_prefix(1);
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u);
      if (ec == std::errc() && p == s.data() + s.size()) return u;
      if (auto d = n.asDouble()) return *d;
      return t;
    }
    case YamlScalarType::Float: {
      auto d = n.asDouble();
      if (!d) return n.text();
      return *d;  // NaN and the infinities turn into JSON null when dumped
    }
    case YamlScalarType::String:
      return n.text();
  }
  return nullptr;
}

// Aliases expand into copies. Like the converter's reader, the copies of one
// document may cost at most kAliasCostFactor times its text, or kMinAliasCost
// for short texts, each node counting kNodeCost plus its text: a few hundred
// bytes of nested aliases would otherwise build gigabytes of values.
constexpr size_t kNodeCost = 32;
constexpr size_t kAliasCostFactor = 8;
constexpr size_t kMinAliasCost = size_t{16} << 20;

class PlainReader {
 public:
  // Without a document the text counts as empty and the budget is 16 MiB. The factor takes over
  // above 2 MiB of text: 3 MiB gives 24 MiB.
  PlainReader(const YamlDocument* doc, const YamlNode& top)
      : doc_(doc),
        top_(top),
        budget_(std::max(kMinAliasCost, kAliasCostFactor * (doc ? doc->source().size() : 0))) {}

  bool exceeded() const { return exceeded_; }

  // Recurses once per nesting level. After the budget is exceeded the loops stop early, so the
  // result is cut short and only exceeded() tells it from a whole one.
  ordered_json convert(const YamlNode& n, size_t& cost) {
    cost += kNodeCost + n.text().size() + n.tag().size();
    ordered_json out;
    switch (n.kind()) {
      case YamlNode::Kind::Scalar:
        out = scalarToPlain(n);
        break;
      case YamlNode::Kind::Alias:
        return alias(n, cost);
      case YamlNode::Kind::Sequence:
        out = ordered_json::array();
        for (size_t i = 0; i < n.size() && !exceeded_; ++i) out.push_back(convert(*n.item(i), cost));
        break;
      case YamlNode::Kind::Mapping:
        out = ordered_json::object();
        for (size_t i = 0; i < n.size() && !exceeded_; ++i) {
          // A statement of its own, so that anchors inside a collection key are registered before
          // the value, which may name them, is converted.
          std::string key = keyString(*n.key(i), cost);
          // A repeated key keeps its first position and takes the later value. Keys that differ in
          // YAML can meet here: 16 and 0x10 both become "16".
          out[std::move(key)] = convert(*n.value(i), cost);
        }
        break;
    }
    // Registered once complete, so an alias can only name what came before it.
    if (!n.anchor().empty()) seen_[n.anchor()] = {out, cost};
    return out;
  }

 private:
  struct Anchored {
    ordered_json value;
    size_t cost = 0;
  };

  // Integer keys within int64 are rewritten in decimal, an empty key becomes "null" while "~"
  // stays as written, and a collection key becomes its compact JSON text, [1, 2] giving "[1,2]".
  std::string keyString(const YamlNode& k, size_t& cost) {
    if (k.isScalar()) {
      cost += kNodeCost + k.text().size();
      if (k.scalarType() == YamlScalarType::Int) {
        if (auto v = k.asInt()) return std::to_string(*v);
      }
      if (k.scalarType() == YamlScalarType::Null && k.text().empty()) return "null";
      return k.text();
    }
    return convert(k, cost).dump();
  }

  ordered_json alias(const YamlNode& n, size_t& cost) {
    const Anchored* target = lookup(n.text());
    if (!target) return nullptr;
    aliasCost_ += target->cost;
    // Checked before the value is copied, so the copy that would pass the budget is not made.
    if (aliasCost_ > budget_) {
      exceeded_ = true;
      return nullptr;
    }
    cost += target->cost;
    return target->value;
  }

  // Anchors met in this conversion first; else one before the converted node
  // elsewhere in the document (a list entry may name an anchor of an earlier one).
  const Anchored* lookup(const std::string& name) {
    if (auto it = seen_.find(name); it != seen_.end()) return &it->second;
    // An empty slot means the name was not found, or its node is still being converted further up
    // the call stack; either way the alias reads as null.
    if (auto it = outside_.find(name); it != outside_.end()) return it->second ? &*it->second : nullptr;
    // The empty slot must exist before convert() runs: an alias inside the target that names the
    // same anchor then finds it and ends, instead of recursing forever. The reference survives
    // insertions made meanwhile, as unordered_map does not move its elements on a rehash.
    std::optional<Anchored>& slot = outside_[name];
    const YamlNode* target = doc_ ? doc_->anchored(name, &top_) : nullptr;
    if (target) {
      size_t cost = 0;
      ordered_json value = convert(*target, cost);
      slot = Anchored{std::move(value), cost};
    }
    return slot ? &*slot : nullptr;
  }

  const YamlDocument* doc_;
  const YamlNode& top_;
  size_t budget_;
  size_t aliasCost_ = 0;
  bool exceeded_ = false;
  std::unordered_map<std::string, Anchored> seen_;
  std::unordered_map<std::string, std::optional<Anchored>> outside_;
};

}  // namespace

ordered_json toPlain(const YamlNode& node, const YamlDocument* document, bool* tooLarge) {
  PlainReader reader(document, node);
  size_t cost = 0;
  ordered_json out = reader.convert(node, cost);
  if (tooLarge) *tooLarge = reader.exceeded();
  return out;
}

ordered_json toPlain(const YamlDocument& document, bool* tooLarge) {
  // Cleared here because a document without a root does not reach the other overload, which sets
  // the flag.
  if (tooLarge) *tooLarge = false;
  return document.root() ? toPlain(*document.root(), &document, tooLarge) : ordered_json();
}

std::unique_ptr<YamlNode> fromPlain(const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::null:
    case ordered_json::value_t::discarded:
      return YamlNode::makeNull();
    case ordered_json::value_t::boolean:
      return YamlNode::makeBool(v.get<bool>());
    case ordered_json::value_t::number_integer:
      return YamlNode::makeInt(v.get<int64_t>());
    case ordered_json::value_t::number_unsigned:
      return YamlNode::makeUInt(v.get<uint64_t>());
    case ordered_json::value_t::number_float:
      return YamlNode::makeFloat(v.get<double>());
    case ordered_json::value_t::string:
      return YamlNode::makeString(v.get<std::string>());
    case ordered_json::value_t::binary:
      // Bytes have no plain counterpart here, so they are dropped and the entry becomes null.
      return YamlNode::makeNull();
    case ordered_json::value_t::array: {
      auto seq = YamlNode::makeSequence();
      for (const auto& item : v) seq->append(fromPlain(item));
      return seq;
    }
    case ordered_json::value_t::object: {
      auto map = YamlNode::makeMapping();
      for (auto it = v.begin(); it != v.end(); ++it) {
        int64_t id = 0;
        // "12" becomes an integer key and "012" stays a string. A key that was quoted in the YAML
        // text also comes back as an integer when its text passes.
        auto key = isIntegerKey(it.key(), &id) ? YamlNode::makeInt(id) : YamlNode::makeString(it.key());
        map->appendEntry(std::move(key), fromPlain(it.value()));
      }
      return map;
    }
  }
  return YamlNode::makeNull();
}

}  // namespace tavrel::yaml
