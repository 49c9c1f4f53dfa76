#pragma once
// Marshal values to YAML values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// The same text handed to `sink` in pieces of a few hundred kilobytes, so that
// it never has to be held whole. Declined: the text is one the fast writer
// leaves to libyaml (see unpackText); the sink may have had a part of it
// already and the caller goes the unpackText way. SinkFailed: the sink
// answered false.
using TextSink = std::function<bool(std::string_view piece)>;
enum class StreamResult { Written, Declined, SinkFailed };
StreamResult unpackTo(const marshal::MarshalDocument& document, const TextSink& sink);

}  // namespace tavrel::convert
