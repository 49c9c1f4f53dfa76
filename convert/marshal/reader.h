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
// "UnexpectedEof { offset: 17 }" (the offset is where the bytes ran out),
// "InvalidTag { byte: 120, offset: 2 }" (also for a class or module name that is
// not a symbol), "UnknownSymbolLink { idx: 3 }", "UnknownObjectLink { idx: 9 }",
// "LengthOverflow", "SymbolTableFull",
// Unsupported("symbol carrying its own instance variables"),
// Unsupported("expected a symbol member/ivar name"), and for streams Ruby does not
// write and this model cannot hold: Unsupported("wrapper around an object link"),
// Unsupported("wrapper around a value with a class of its own"),
// Unsupported("instance variables on an object link"),
// Unsupported("instance variables around user marshal data"),
// Unsupported("nested instance-variable wrappers"),
// Unsupported("object link into user marshal data").
// Hostile input never crashes or hangs: nesting depth is bounded
// ("NestingTooDeep { offset: N }"), lengths beyond the remaining bytes are
// refused, and a cyclic graph (an object link to a value that is still being
// read) fails with "CyclicGraph { idx: N }", N being the object number linked.
Result<MarshalDocument> load(std::string_view bytes);
Result<MarshalDocument> load(std::string_view bytes, const LoadOptions& options);

}  // namespace tavrel::convert::marshal
