#pragma once
// YAML text from a value tree, byte for byte what libyaml's emitter writes with
// Unicode output on and unlimited line width (block style, two-space indent).

#include <string>

#include "base/result.h"
#include "yaml/value.h"

namespace tavrel::yaml {

// Fails only inside the emitter; the error is the emitter's text.
// Tagged values put their tag on the inner node (a mapping in all our data; a
// sequence or scalar works the same way). A tagged value directly holding another
// tagged value cannot be written and fails.
Result<std::string> emitYaml(const YamlValue& value);

// The same text, always produced by driving libyaml's own emitter event by event.
// emitYaml is checked against it.
Result<std::string> emitYamlLibyaml(const YamlValue& value);

}  // namespace tavrel::yaml
