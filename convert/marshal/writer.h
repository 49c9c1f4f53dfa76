#pragma once
// Writes a MarshalDocument as a Ruby Marshal 4.8 stream.

#include <functional>
#include <string>
#include <string_view>

#include "convert/marshal/document.h"

namespace tavrel::convert::marshal {

// The header 0x04 0x08 followed by the root value, with the writer conventions
// of every file this program writes (symbol links, object numbering, the UTF-8
// marker, compact integers, Bignums with 8 magnitude bytes).
std::string dump(const MarshalDocument& document);
// The same bytes handed to `sink` in pieces of about `piece` bytes (a blob
// larger than that in one piece of its own), so that they are never held
// whole. False when the sink answered false; it is then handed nothing more.
using ByteSink = std::function<bool(std::string_view piece)>;
bool dumpTo(const MarshalDocument& document, const ByteSink& sink, size_t piece);

}  // namespace tavrel::convert::marshal
