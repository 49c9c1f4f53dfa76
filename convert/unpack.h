#pragma once
// Marshal values to YAML values.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"

#include "convert/marshal/document.h"
#include "yaml/value.h"

namespace tavrel::convert {

// Converts a node and everything below it. Never fails. The walk keeps its own
// stack, so deep data costs heap rather than call stack; the graph must be
// free of cycles (the reader refuses cyclic input).
yaml::YamlValue unpackValue(const marshal::MarshalDocument& document, uint32_t node);

// The YAML text of the document's root: emitYaml(unpackValue(root)) byte for
// byte, written straight from the document without the value tree. The text
// is written into `buffer`'s storage (what it holds is dropped), so that a
// caller converting many files reuses one buffer.
Result<std::string> unpackText(const marshal::MarshalDocument& document, std::string buffer = {});

}  // namespace tavrel::convert
