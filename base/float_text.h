#pragma once
// Reading decimal floats the same way under every locale. strtod follows
// LC_NUMERIC, which Qt sets from the environment: under a locale with a decimal
// comma it reads "1.5e400" as 1.

#include <optional>
#include <string_view>

namespace tavrel::floattext {

// Reads the whole text as a decimal float ([-]digits[.digits][e[+-]digits], as
// std::from_chars takes it). A value too large for a double is an infinity of
// its sign, one too small is zero of its sign; subnormals are kept. Nullopt when
// the text is not such a number as a whole.
std::optional<double> readDecimal(std::string_view text);

}  // namespace tavrel::floattext
