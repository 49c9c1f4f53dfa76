#pragma once
// Float text as Ruby's Marshal stores it, in both directions.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::convert {

// Reads a stored Float text. The text must read as a whole as a decimal float
// (an optional sign, digits with an optional fraction and exponent) or as
// `inf`, `-inf`, `nan` in any letter case; a NaN comes back as the quiet NaN.
//
// Older Ruby versions (the ones inside the engines) store a float whose 17
// digits do not say everything as "<digits>\0<mantissa bytes>": the extra bytes
// carry the low bits of the mantissa. Those bytes are applied the way Ruby's
// own reader applies them, so such a float keeps its exact value instead of
// being lost. The part before the zero byte must still read as a whole.
//
// None for text that is not valid UTF-8 or does not read.
std::optional<double> parseRubyFloat(std::string_view text);

// The text written for a Float: the shortest digits that read back to the same
// double, positional (no exponent), no fraction part when integral; `-0`,
// `inf`, `-inf`, `nan`.
std::string formatRubyFloat(double value);

// The text the engines' Ruby writes for a Float: 17 significant digits (as
// printf's `%.17g`), then, when the 37 bits of mantissa the digits are sure to
// carry leave some out, a zero byte and those low bits in big-endian bytes
// without trailing zeros; `0`, `-0`, `inf`, `-inf`, `nan` as formatRubyFloat.
// parseRubyFloat reads it back to the same double.
std::string formatEngineFloat(double value);

}  // namespace tavrel::convert
