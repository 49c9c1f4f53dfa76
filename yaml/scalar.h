#pragma once
// The scalar rules of every YAML reader and writer in the program: the
// converter's parser and emitter, the format-preserving document and its plain
// view all type a plain scalar here, so they never disagree about what pack
// will write.
//
// Reading a plain scalar:
//   ""  "~"  null Null NULL                    -> Null
//   true True TRUE false False FALSE           -> Bool
//   [-+]? (0x[0-9a-fA-F]+ | 0o[0-7]+ | 0b[01]+ | [0-9]+)
//                                              -> Int (UInt in the value tree when
//                                                 >= 0). A decimal beyond the 64-bit
//                                                 range reads as a Float (it is a
//                                                 well-formed number); a 0x/0o/0b form
//                                                 beyond the range stays a String.
//   [-+]? 0 [0-9]+  (leading zero, e.g. 0012)  -> String (neither octal nor decimal)
//   [-+]? (\.[0-9]+ | [0-9]+(\.[0-9]*)?) ([eE][-+]?[0-9]+)?
//                                              -> Float (out of range: +-inf or +-0.0)
//   [-+]? .inf .Inf .INF                        -> +-infinity
//   .nan .NaN .NAN                              -> NaN
//   anything else (1_000, 0x, +, 1e)            -> String
// Numbers are read the same under every locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::yaml {

// What a scalar stands for once read (quoted scalars are strings).
enum class YamlScalarType : uint8_t { Null, Bool, Int, Float, String };

// A plain scalar's type and value.
struct PlainScalar {
  YamlScalarType type = YamlScalarType::String;
  bool boolean = false;
  bool negative = false;   // Int: below zero (the magnitude then fits int64)
  uint64_t magnitude = 0;  // Int
  double real = 0;         // Float
};

PlainScalar readPlainScalar(std::string_view text);
// The type alone (a fast path for the small decimal integers that fill maps).
YamlScalarType resolvePlainScalar(std::string_view text);

// True when the text, written plain, would not read back as this same String:
// it is a null, bool or number form, or a leading-zero digit run (which other
// YAML readers take for octal).
bool needsQuoting(std::string_view text);

struct IntValue {
  bool negative = false;
  uint64_t magnitude = 0;
};
// The value of a text that reads as an Int; nullopt otherwise.
std::optional<IntValue> parseIntText(std::string_view text);
// The value of a text that reads as a Float or an Int; nullopt otherwise.
std::optional<double> parseFloatText(std::string_view text);

// Float text: .nan, .inf, -.inf; otherwise the shortest round-trip digits,
// positional with a fraction part for magnitudes in [1e-5, 1e16), exponent form
// without a plus sign outside it; 0.0 and -0.0 for the zeros.
std::string formatYamlFloat(double value);

}  // namespace tavrel::yaml
