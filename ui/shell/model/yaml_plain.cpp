/*
 * Converts between YAML node trees and plain JSON values. toPlain walks a tree through the
 * recursive convert, which replaces an alias by the value of its anchor, so aliases come out as
 * copies; fromPlain builds a new tree from a JSON value. JSON keys are strings, so keyString
 * writes integer keys as decimal text, and isIntegerKey recognises exactly that text when
 * fromPlain goes the other way.
 */
#include "ui/shell/model/yaml_plain.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tavrel::ui {

using nlohmann::ordered_json;

// Accepts only canonical decimal text, so that turning the key into an integer and back gives the
// same text: "12" and "-3" pass, while "", "007", "-0" and "+5" do not. Twenty characters are
// enough for the longest int64_t, -9223372036854775808.
bool isIntegerKey(std::string_view key, int64_t* out) {
  if (key.empty() || key.size() > 20) return false;
  std::string_view digits = key[0] == '-' ? key.substr(1) : key;
  if (digits.empty() || (digits[0] == '0' && (digits.size() > 1 || key[0] == '-'))) return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), v);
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
      // When asInt gives nothing, the number is tried as unsigned, which keeps
      // 18446744073709551615 exact, then as a double, which may round, and last as its own text.
      uint64_t u = 0;
      const std::string& t = n.text();
      std::string_view s = t;
      // std::from_chars accepts no leading plus sign.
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

std::string keyString(const YamlNode& k, const YamlDocument* doc) {
  if (k.isScalar()) {
    if (k.scalarType() == YamlScalarType::Int) {
      if (auto v = k.asInt()) return std::to_string(*v);
    }
    // Without this, a key left out in the YAML would share the name "" with a real empty string.
    if (k.scalarType() == YamlScalarType::Null && k.text().empty()) return "null";
    return k.text();
  }
  return toPlain(k, doc).dump();
}

ordered_json convert(const YamlNode& n, const YamlDocument* doc, int aliasDepth) {
  switch (n.kind()) {
    case YamlNode::Kind::Scalar:
      return scalarToPlain(n);
    case YamlNode::Kind::Alias: {
      const YamlNode* target = doc ? doc->anchored(n.text()) : nullptr;
      // Counts the aliases followed on the way down, so an anchor that contains itself ends in
      // null instead of recursing without end.
      if (!target || aliasDepth > 32) return nullptr;
      return convert(*target, doc, aliasDepth + 1);
    }
    case YamlNode::Kind::Sequence: {
      ordered_json arr = ordered_json::array();
      for (size_t i = 0; i < n.size(); ++i) arr.push_back(convert(*n.item(i), doc, aliasDepth));
      return arr;
    }
    case YamlNode::Kind::Mapping: {
      ordered_json obj = ordered_json::object();
      // Keys with the same text, such as the integer 1 and the string "1", share one slot: the
      // first sets the position, the last sets the value.
      for (size_t i = 0; i < n.size(); ++i) obj[keyString(*n.key(i), doc)] = convert(*n.value(i), doc, aliasDepth);
      return obj;
    }
  }
  return nullptr;
}

}  // namespace

ordered_json toPlain(const YamlNode& node, const YamlDocument* document) { return convert(node, document, 0); }

ordered_json toPlain(const YamlDocument& document) {
  return document.root() ? toPlain(*document.root(), &document) : ordered_json();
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
        // A string key that reads as a canonical integer also becomes an integer here; plain
        // values do not keep the difference.
        auto key = isIntegerKey(it.key(), &id) ? YamlNode::makeInt(id) : YamlNode::makeString(it.key());
        map->appendEntry(std::move(key), fromPlain(it.value()));
      }
      return map;
    }
  }
  return YamlNode::makeNull();
}

}  // namespace tavrel::ui
