/*
 * Parses a decimal text in two passes. readDecimal strips one minus, has std::from_chars read the
 * rest and restores the sign last. from_chars reports overflow and underflow by the same error, so
 * magnitudeAtLeastOne then rescans the digits to choose infinity or zero.
 */
#include "base/float_text.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace tavrel::floattext {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// For a well-formed text that from_chars found out of range: whether its
// magnitude is at least 1 (so it overflowed) rather than below (underflowed).
bool magnitudeAtLeastOne(std::string_view s) {
  size_t i = 0;
  int64_t position = 0;  // decimal exponent of the first non-zero digit, plus one
  bool found = false;
  int64_t integerDigits = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (!found && s[i] != '0') found = true;
    if (found) ++integerDigits;
  }
  position = integerDigits;
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && isDigit(s[i]); ++i) {
      if (found) continue;
      if (s[i] != '0')
        found = true;
      else
        --position;
    }
  }
  if (!found) return false;
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Digits past the cap are skipped, so a very long exponent cannot overflow int64_t.
    for (; i < s.size() && isDigit(s[i]); ++i)
      if (exponent < (int64_t{1} << 40)) exponent = exponent * 10 + (s[i] - '0');
    if (negative) exponent = -exponent;
  }
  // "0.001e400" has position -2, giving -2 - 1 + 400 = 397, so it overflowed.
  return position - 1 + exponent >= 0;
}

}  // namespace

std::optional<double> readDecimal(std::string_view text) {
  std::string_view body = text;
  const bool negative = !body.empty() && body[0] == '-';
  if (negative) body.remove_prefix(1);
  // from_chars takes a minus itself, so without this check "--5" would read as 5.
  if (body.empty() || body[0] == '-' || body[0] == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // Checked before the range error, so "1e999x" is refused rather than read as infinity.
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    value = magnitudeAtLeastOne(body) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace tavrel::floattext
