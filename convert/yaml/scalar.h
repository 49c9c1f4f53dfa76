#pragma once
// Scalar rules shared by the emitter and the parser: how a plain scalar reads
// back (the YAML 1.2 core rules as this program uses them) and how numbers are
// written.
//
// Reading a plain scalar:
//   ""  "~"  null Null NULL                    -> Null
//   true True TRUE false False FALSE           -> Bool
//   [-+]? (0x[0-9a-fA-F]+ | 0o[0-7]+ | 0b[01]+ | [0-9]+)
//                                              -> integer: UInt when >= 0, Int when
//                                                 negative. A decimal beyond the 64-bit
//                                                 range reads as a Float (it is a
//                                                 well-formed number); a 0x/0o/0b form
//                                                 beyond the range stays a String.
//   [-+]? 0 [0-9]+  (leading zero, e.g. 0012)  -> String (neither octal nor decimal)
//   [-+]? (\.[0-9]+ | [0-9]+(\.[0-9]*)?) ([eE][-+]?[0-9]+)?
//                                              -> Float (out of range: +-inf or +-0.0)
//   [-+]? .inf .Inf .INF                        -> +-infinity
//   .nan .NaN .NAN                              -> NaN
//   anything else                               -> String

#include <string>
#include <string_view>

#include "convert/yaml/value.h"

namespace tavrel::convert::yaml::detail {

// The value a plain scalar with this text reads as (a String when none of the
// rules above applies).
YamlValue resolvePlain(std::string_view text);

// True when the text, written plain, would not read back as this same String:
// it is a null, bool or number form, or a leading-zero digit run.
bool needsQuoting(std::string_view text);

// Float text: .nan, .inf, -.inf; otherwise the shortest round-trip digits,
// positional with a fraction part for magnitudes in [1e-5, 1e16), exponent form
// without a plus sign outside it; 0.0 and -0.0 for the zeros.
std::string formatFloat(double d);

}  // namespace tavrel::convert::yaml::detail
