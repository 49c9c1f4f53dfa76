#pragma once
// Helpers shared by the files of the document layer; not for its users.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "yaml/document.h"

namespace tavrel::yaml::detail {

inline constexpr std::string_view kStdTagPrefix = "tag:yaml.org,2002:";

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
inline bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string spaces(int n);
// Characters (not bytes) of UTF-8 text: the columns it takes.
size_t utf8Width(std::string_view s);
// "!!str" for the standard tags, the tag itself otherwise.
std::string displayTag(const std::string& tag);
// What a scalar with this tag reads as; `fallback` for tags that say nothing.
YamlScalarType typeForTag(const std::string& tag, YamlScalarType fallback);

// Same scalar value: numbers by value, everything else by text.
bool scalarEquals(const YamlNode& a, const YamlNode& b);
// The text a key is looked up by: integers in canonical decimal form.
std::string keyText(const YamlNode& key);

}  // namespace tavrel::yaml::detail
