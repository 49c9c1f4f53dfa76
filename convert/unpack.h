#pragma once
// Marshal values to YAML values.

#include <cstdint>

#include "convert/marshal/document.h"
#include "yaml/value.h"

namespace tavrel::convert {

// Converts a node and everything below it. Never fails. The walk keeps its own
// stack, so deep data costs heap rather than call stack; the graph must be
// free of cycles (the reader refuses cyclic input).
yaml::YamlValue unpackValue(const marshal::MarshalDocument& document, uint32_t node);

}  // namespace tavrel::convert
