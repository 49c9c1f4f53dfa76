// Small text helpers of the document layer.

#include "yaml/document_detail.h"
#include "yaml/document.h"

#include <algorithm>

namespace tavrel::yaml {
namespace detail {

// Text helpers of the document layer, none of which keeps state: padding, character counting, and
// turning a tag into its "!!" shorthand or into the scalar type it names.
std::string spaces(int n) {
  return std::string(static_cast<size_t>(std::max(n, 0)), ' ');
}

size_t utf8Width(std::string_view s) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so "é" (C3 A9) adds one.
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
  if (tag.compare(0, kStdTagPrefix.size(), kStdTagPrefix) != 0) return fallback;
  std::string_view name = std::string_view(tag).substr(kStdTagPrefix.size());
  if (name == "str") return YamlScalarType::String;
  if (name == "int") return YamlScalarType::Int;
  if (name == "float") return YamlScalarType::Float;
  if (name == "bool") return YamlScalarType::Bool;
  if (name == "null") return YamlScalarType::Null;
  // Other standard tags, "!!binary" for one, name no scalar type here and leave the choice to the
  // caller.
  return fallback;
}

}  // namespace detail
}  // namespace tavrel::yaml
