/*
 * Converts floats between doubles and Ruby's text for them. parseRubyFloat splits its input at the
 * first zero byte, reads the head as a decimal through parseWhole and lets applyMantissa replace
 * the low bits with the bytes after the zero. formatEngineFloat goes the other way, writing 17
 * digits plus such a tail, while formatRubyFloat writes the shortest digits that read back as the
 * same double, with no exponent and no tail. The tail layout in applyMantissa and
 * formatEngineFloat must stay in step.
 */
#include "convert/mapping_float.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "base/float_text.h"
#include "base/utf8.h"

namespace tavrel::convert {
namespace {

// `lower` must already be in lower case, as only `text` is folded. The folding covers ASCII
// letters and does not depend on the locale.
bool equalsIgnoreCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal float grammar: digits, optional '.' and digits (at least one digit in
// all), optional exponent with an optional sign and at least one digit.
bool isDecimalFloat(std::string_view s) {
  size_t i = 0, digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  // Digits on one side of the point are enough: 5. and .5 pass, a lone point does not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Leftover characters make the text invalid, so 1.5x is refused rather than read as 1.5.
  return i == s.size();
}

std::optional<double> parseWhole(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  // The grammar below knows no sign, so one is taken off here and applied at the end; a second
  // sign, as in +-1, is refused.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equalsIgnoreCase(body, "inf")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equalsIgnoreCase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (!isDecimalFloat(body)) return std::nullopt;
  // Overflow reads as an infinity, underflow as zero or a subnormal, under any locale.
  auto read = floattext::readDecimal(body);
  if (!read) return std::nullopt;
  const double value = *read;
  return negative ? -value : value;
}

// The low mantissa bits that old Ruby versions append after a zero byte; the
// same arithmetic as Ruby's reader (37 decimal-mantissa bits, 32-bit words).
double applyMantissa(double d, std::string_view tail) {
  constexpr int kDecimalMant = 53 - 16;
  constexpr int kMantBits = 32;
  if (tail.size() <= 1 || tail[0] != '\0') return d;
  const unsigned char* buf = reinterpret_cast<const unsigned char*>(tail.data()) + 1;
  long len = static_cast<long>(tail.size()) - 1;
  int e = 0;
  // The sign is saved now because modf below overwrites d with a whole number made from its
  // magnitude.
  const bool negative = d < 0;
  int dig = 0;
  // Keeps the top 37 bits as a whole number and discards the rest, which the tail supplies. For
  // 0.1, frexp gives 0.8 with e = -3.
  std::modf(std::ldexp(std::frexp(std::fabs(d), &e), kDecimalMant), &d);
  do {
    unsigned long m = 0;
    // The cases fall through to gather up to four bytes, most significant first: the two bytes 99
    // 9A (hex) give m = 0x999A.
    switch (len) {
      default:
        m = *buf++;
        [[fallthrough]];
      case 3:
        m = (m << 8) | *buf++;
        [[fallthrough]];
      case 2:
        m = (m << 8) | *buf++;
        [[fallthrough]];
      case 1:
        m = (m << 8) | *buf++;
    }
    // dig is the power of two of m's lowest bit: -16 after a lone two-byte group, -32 after a full
    // one. A six-byte tail adds its last two bytes at -48.
    dig -= len < kMantBits / 8 ? 8 * static_cast<int>(len) : kMantBits;
    d += std::ldexp(static_cast<double>(m), dig);
  } while ((len -= kMantBits / 8) > 0);
  d = std::ldexp(d, e - kDecimalMant);
  return negative ? -d : d;
}

}  // namespace

std::optional<double> parseRubyFloat(std::string_view text) {
  const size_t zero = text.find('\0');
  const std::string_view head = text.substr(0, zero);
  if (!utf8::valid(head)) return std::nullopt;
  std::optional<double> value = parseWhole(head);
  if (!value) return std::nullopt;
  if (std::isnan(*value)) return std::numeric_limits<double>::quiet_NaN();
  // An infinity has no mantissa to refine, so a tail after it is ignored.
  if (zero != std::string_view::npos && std::isfinite(*value)) {
    return applyMantissa(*value, text.substr(zero));
  }
  return value;
}

std::string formatRubyFloat(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Negative zero is not less than 0, so its sign has to come from signbit.
  if (value == 0) return std::signbit(value) ? "-0" : "0";

  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]xx.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  const size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view expText = sci.substr(ePos + 1);
  // from_chars accepts a minus but not a plus; left in place, the plus of 1e+20 would leave the
  // exponent at 0.
  if (!expText.empty() && expText[0] == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  std::string out;
  if (value < 0) out.push_back('-');
  const int n = static_cast<int>(digits.size());
  // The exponent places the point among the digits: 15 with exponent 3 gives 1500, 15 with
  // exponent -3 gives 0.0015, and 12345 with exponent 2 gives 123.45. Whole numbers get no point.
  if (exponent >= n - 1) {
    out += digits;
    out.append(static_cast<size_t>(exponent - (n - 1)), '0');
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    out.append(digits, 0, static_cast<size_t>(exponent + 1));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(exponent + 1));
  }
  return out;
}

std::string formatEngineFloat(double value) {
  if (std::isnan(value) || std::isinf(value) || value == 0) return formatRubyFloat(value);
  char buf[64];
  // to_chars, unlike printf, ignores the locale's decimal mark.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
  (void)ec;
  std::string out(buf, static_cast<size_t>(end - buf));
  // The mantissa bits beyond the first 37, as Ruby's writer saves them.
  constexpr int kDecimalMant = 53 - 16;
  constexpr int kMantBits = 32;
  int e = 0;
  double whole = 0;
  // rest is what lies below the top 37 bits. A double has 53, so at most 16 remain and one pass of
  // the loop uses them up: 0.1 leaves 0x999A, which the scaling by 32 bits turns into 0x999A0000.
  double rest = std::modf(std::ldexp(std::frexp(std::fabs(value), &e), kDecimalMant), &whole);
  if (rest > 0) {
    // The zero byte separates the digits from the tail. Trimming stops before reaching it, because
    // a rest above 0 puts a nonzero byte after it: 0.1 ends up with the tail 00 99 9A.
    std::string tail(1, '\0');
    do {
      double n = 0;
      rest = std::modf(std::ldexp(rest, kMantBits), &n);
      const auto m = static_cast<uint32_t>(n);
      for (int shift = 24; shift >= 0; shift -= 8) tail.push_back(static_cast<char>((m >> shift) & 0xFF));
    } while (rest > 0);
    while (tail.back() == '\0') tail.pop_back();
    out += tail;
  }
  return out;
}

}  // namespace tavrel::convert
