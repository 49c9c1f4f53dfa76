#pragma once
// YAML text to a value tree (libyaml), with the core-schema scalar rules.

#include <string_view>

#include "base/result.h"
#include "convert/yaml/value.h"

namespace tavrel::convert::yaml {

// Errors: "EOF while parsing a value" (no document), "deserializing from YAML
// containing more than one document is not supported", "recursion limit
// exceeded" (deeper than 128 levels), or the parser's text with line and column.
Result<YamlValue> parseYaml(std::string_view text);

}  // namespace tavrel::convert::yaml
