#pragma once
// Marshal values to YAML values.

#include <cstdint>

#include "convert/marshal/document.h"
#include "convert/yaml/value.h"

namespace tavrel::convert {

// Converts a node and everything below it. Never fails (the reader refuses
// cyclic graphs, so recursion ends).
yaml::YamlValue unpackValue(const marshal::MarshalDocument& document, uint32_t node);

}  // namespace tavrel::convert
