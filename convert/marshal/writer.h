#pragma once
// Writes a MarshalDocument as a Ruby Marshal 4.8 stream.

#include <string>

#include "convert/marshal/document.h"

namespace tavrel::convert::marshal {

// The header 0x04 0x08 followed by the root value, with the writer conventions
// of every file this program writes (symbol links, object numbering, the UTF-8
// marker, compact integers, Bignums with 8 magnitude bytes).
std::string dump(const MarshalDocument& document);
// The same, written into `buffer`'s storage (what it holds is dropped).
std::string dump(const MarshalDocument& document, std::string buffer);

}  // namespace tavrel::convert::marshal
