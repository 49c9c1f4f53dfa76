#pragma once
// Reads a Ruby Marshal 4.8 stream into a MarshalDocument.

#include <string_view>

#include "base/result.h"
#include "convert/marshal/document.h"

namespace tavrel::convert::marshal {

// Fails with the text form of the error, e.g. "InvalidHeader",
// "UnexpectedEof { offset: 17 }", "InvalidTag { byte: 120, offset: 2 }",
// "UnknownSymbolLink { idx: 3 }", "UnknownObjectLink { idx: 9 }",
// "LengthOverflow", "SymbolTableFull",
// Unsupported("symbol carrying its own instance variables"),
// Unsupported("expected a symbol member/ivar name").
// Hostile input never crashes or hangs: nesting depth is bounded, lengths beyond
// the remaining bytes are refused, and a cyclic graph is refused.
Result<MarshalDocument> load(std::string_view bytes);

}  // namespace tavrel::convert::marshal
