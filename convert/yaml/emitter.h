#pragma once
// YAML text from a value tree, byte for byte what libyaml's emitter writes with
// Unicode output on and unlimited line width (block style, two-space indent).

#include <string>

#include "base/result.h"
#include "convert/yaml/value.h"

namespace tavrel::convert::yaml {

// Fails only inside the emitter; the error is the emitter's text.
Result<std::string> emitYaml(const YamlValue& value);

}  // namespace tavrel::convert::yaml
