#pragma once
// Reads a Ruby Marshal 4.8 stream into a MarshalDocument.

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "convert/marshal/document.h"

namespace tavrel::convert::marshal {

// Limits of the reader beyond what the input itself bounds.
struct LoadOptions {
  // Nested values (the root is level 0); deeper input fails with
  // "NestingTooDeep { offset: N }". Whatever loads must also pack again: the
  // YAML of a value nests at most two levels deeper than the value itself (a
  // Table is a mapping holding a sequence), and the YAML reader takes 128
  // levels, so levels 0 to 126 are read.
  uint32_t maxDepth = 127;
  uint32_t maxSymbols = 1u << 24;  // distinct symbols; more fails with "SymbolTableFull"
  // Object links make one value appear at several places, and everything that
  // reads the document copies it at each: a few bytes can stand for gigabytes.
  // The document's size with every link expanded (about the bytes of its text
  // once unpacked) may be at most this many times the input size, or
  // minExpandedSize for small input; more fails with "object links expand to
  // too much data at offset N".
  uint64_t expansionFactor = 16;
  uint64_t minExpandedSize = uint64_t{64} << 20;
  // Bignum magnitudes beyond this many bytes fail with "Bignum too large (N
  // bytes, at most M) at offset O"; engines write 8 at most, and the decimal
  // text unpack makes of one costs time quadratic in its length.
  uint32_t maxBignumBytes = 1024;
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
// Unsupported("object link into user marshal data"), and the limits of
// LoadOptions.
// Hostile input never crashes or hangs: nesting depth is bounded
// ("NestingTooDeep { offset: N }"), lengths beyond the remaining bytes are
// refused, and a cyclic graph (an object link to a value that is still being
// read) fails with "CyclicGraph { idx: N }", N being the object number linked.
Result<MarshalDocument> load(std::string_view bytes);
Result<MarshalDocument> load(std::string_view bytes, const LoadOptions& options);
// load(bytes) into `document`, whose storage is reused from an earlier load
// (what it held is dropped). On failure the document holds nothing usable.
Status loadInto(std::string_view bytes, MarshalDocument& document);

}  // namespace tavrel::convert::marshal
