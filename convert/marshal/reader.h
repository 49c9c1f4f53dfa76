#pragma once
// Reads a Ruby Marshal 4.8 stream into a MarshalDocument.

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "convert/marshal/document.h"

namespace tavrel::convert::marshal {

// Limits of the reader beyond what the input itself bounds.
struct LoadOptions {
  // Nested values; deeper input fails with "NestingTooDeep { offset: N }". The
  // reader recurses once per level, about 300 bytes of stack each in an
  // optimised build, so the default needs some 0.6 MiB of stack at worst.
  uint32_t maxDepth = 2048;
  uint32_t maxSymbols = 1u << 24;   // distinct symbols; more fails with "SymbolTableFull"
};

// Fails with the text form of the error, e.g. "InvalidHeader",
// "UnexpectedEof { offset: 17 }", "InvalidTag { byte: 120, offset: 2 }",
// "UnknownSymbolLink { idx: 3 }", "UnknownObjectLink { idx: 9 }",
// "LengthOverflow", "SymbolTableFull",
// Unsupported("symbol carrying its own instance variables"),
// Unsupported("expected a symbol member/ivar name").
// Hostile input never crashes or hangs: nesting depth is bounded, lengths beyond
// the remaining bytes are refused, and a cyclic graph (an object link to a value
// that is still being read) fails with "CyclicGraph { idx: N }".
Result<MarshalDocument> load(std::string_view bytes);
Result<MarshalDocument> load(std::string_view bytes, const LoadOptions& options);

}  // namespace tavrel::convert::marshal
