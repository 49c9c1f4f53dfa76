/*
 * Decides which type a plain scalar reads as, and writes floats in a form that reads back as
 * floats. resolveNonString holds the reading rules: resolvePlain makes a String of whatever it
 * refuses, and needsQuoting treats its success as the sign that a string must be quoted, so
 * reading and writing follow one set of rules. It sorts by first character, then tries infinities,
 * prefixed integers, decimal integers and floats in that order. Signs are stripped before the
 * digit helpers run and put back on the result.
 */
#include "convert/yaml/scalar.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavrel::convert::yaml::detail {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int digitValue(char c, int base) {
  int d;
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'a' && c <= 'f')
    d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    d = c - 'A' + 10;
  else
    return -1;
  // A digit too large for the base is refused like any other character: '8' in base 8 gives -1.
  return d < base ? d : -1;
}

// Digits of `base` (at least one), accumulated with overflow detection.
// Returns false when a character is not a digit; sets overflow when the value
// does not fit 64 bits.
bool parseDigits(std::string_view s, int base, uint64_t& out, bool& overflow) {
  if (s.empty()) return false;
  uint64_t v = 0;
  overflow = false;
  for (char c : s) {
    const int d = digitValue(c, base);
    if (d < 0) return false;
    // Tests by division because the product itself could wrap. In base 10 with v =
    // 1844674407370955161, digit 5 gives exactly the 64-bit maximum and passes, while digit 6
    // overflows. The loop still runs on after an overflow, since a later non-digit must make the
    // whole text fail; `out` is meaningless once the flag is set.
    if (v > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
      overflow = true;
    else
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  out = v;
  return true;
}

// Matches (\.[0-9]+ | [0-9]+(\.[0-9]*)?) ([eE][-+]?[0-9]+)? on an unsigned text.
bool isFloatSyntax(std::string_view s) {
  size_t i = 0, n = s.size();
  size_t intDigits = 0, fracDigits = 0;
  while (i < n && isDigit(s[i])) ++i, ++intDigits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigit(s[i])) ++i, ++fracDigits;
  }
  // A digit is needed on at least one side of the point: "5." and ".5" pass, "." and ".e5" do not.
  if (intDigits == 0 && fracDigits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == n;
}

// Value of an unsigned float text already known to match isFloatSyntax.
// from_chars never consults the locale (the window sets one).
double parseFloatText(std::string_view s) {
  double d = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  if (ec == std::errc() && ptr == s.data() + s.size()) return d;
  // Out of range: decide between overflow and underflow from the decimal
  // magnitude (significant integer digits, or leading fraction zeros, plus the
  // exponent).
  size_t i = 0;
  // Only the sign of the total matters, as the value is already known to be out of range. "1e400"
  // gives mag 1 and exp 400, so infinity; "0.001e-400" gives mag -2 and exp -400, so zero.
  long mag = 0;
  bool seenNonZero = false;
  while (i < s.size() && isDigit(s[i])) {
    if (s[i] != '0') seenNonZero = true;
    if (seenNonZero) ++mag;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) {
      if (!seenNonZero) {
        if (s[i] != '0')
          seenNonZero = true;
        else
          --mag;
      }
      ++i;
    }
  }
  if (!seenNonZero) return 0.0;
  long exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    while (i < s.size() && isDigit(s[i])) {
      // Stops accumulating once the exponent reaches nine digits, so a very long exponent cannot
      // overflow `long`; its sign still decides the result.
      if (exp < 100000000) exp = exp * 10 + (s[i] - '0');
      ++i;
    }
    if (neg) exp = -exp;
  }
  return mag + exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// True for "0012" and "-007", false for "0" and "0x1". resolveNonString leaves such runs as
// Strings, so needsQuoting has to ask for them separately.
bool isLeadingZeroRun(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.size() < 2 || s[0] != '0') return false;
  for (char c : s)
    if (!isDigit(c)) return false;
  return true;
}

// Fills `out` and returns true when the plain text is not a String.
bool resolveNonString(std::string_view s, YamlValue& out) {
  if (s.empty()) {
    out = YamlValue::null();
    return true;
  }
  const char c0 = s[0];
  switch (c0) {
    case '~':
      if (s.size() == 1) {
        out = YamlValue::null();
        return true;
      }
      return false;
    case 'n':
    case 'N':
      if (s == "null" || s == "Null" || s == "NULL") {
        out = YamlValue::null();
        return true;
      }
      return false;
    case 't':
    case 'T':
      if (s == "true" || s == "True" || s == "TRUE") {
        out = YamlValue::boolean(true);
        return true;
      }
      return false;
    case 'f':
    case 'F':
      if (s == "false" || s == "False" || s == "FALSE") {
        out = YamlValue::boolean(false);
        return true;
      }
      return false;
    case '.':
      // NaN takes no sign: "+.nan" enters through the sign case, matches nothing further down and
      // stays a String.
      if (s == ".nan" || s == ".NaN" || s == ".NAN") {
        out = YamlValue::real(std::numeric_limits<double>::quiet_NaN());
        return true;
      }
      break;
    case '+':
    case '-':
      break;
    default:
      if (!isDigit(c0)) return false;
  }

  bool neg = false;
  std::string_view rest = s;
  if (c0 == '+' || c0 == '-') {
    neg = c0 == '-';
    rest.remove_prefix(1);
  }
  // A lone "+" or "-" is a String.
  if (rest.empty()) return false;

  if (rest == ".inf" || rest == ".Inf" || rest == ".INF") {
    const double inf = std::numeric_limits<double>::infinity();
    out = YamlValue::real(neg ? -inf : inf);
    return true;
  }

  // Applies the sign to a magnitude. "-0" becomes the unsigned 0, and a negative below -2^63 is
  // refused. The magnitude 2^63 is handled apart because it has no positive int64_t to negate.
  auto signedInteger = [&](uint64_t mag) {
    if (!neg || mag == 0) {
      out = YamlValue::unsignedInteger(mag);
      return true;
    }
    if (mag > (uint64_t{1} << 63)) return false;
    out = YamlValue::integer(mag == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                        : -static_cast<int64_t>(mag));
    return true;
  };

  // A bare "0x" is too short for this branch and ends as a String. The sign stands before the
  // prefix, so "-0x10" is -16.
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'o' || rest[1] == 'b')) {
    const int base = rest[1] == 'x' ? 16 : rest[1] == 'o' ? 8 : 2;
    uint64_t mag = 0;
    bool overflow = false;
    if (!parseDigits(rest.substr(2), base, mag, overflow) || overflow) return false;
    return signedInteger(mag);
  }

  uint64_t mag = 0;
  bool overflow = false;
  if (parseDigits(rest, 10, mag, overflow)) {
    // Holds only for pure digit runs: "0012.5" fails parseDigits, goes on to the float test and
    // reads as 12.5.
    if (rest.size() > 1 && rest[0] == '0') return false;  // 0012: a String
    // The float path is also taken without overflow, when a negative falls below the signed range,
    // as "-9223372036854775809" does.
    if (!overflow && signedInteger(mag)) return true;
    // Too wide for 64 bits: read as the float it also is.
    const double d = parseFloatText(rest);
    out = YamlValue::real(neg ? -d : d);
    return true;
  }

  if (isFloatSyntax(rest)) {
    const double d = parseFloatText(rest);
    // Negating the double keeps the sign of zero, so "-0.0" stays a negative zero, unlike the
    // integer "-0".
    out = YamlValue::real(neg ? -d : d);
    return true;
  }
  return false;
}

}  // namespace

YamlValue resolvePlain(std::string_view text) {
  YamlValue v;
  if (resolveNonString(text, v)) return v;
  return YamlValue::string(std::string(text));
}

bool needsQuoting(std::string_view text) {
  YamlValue v;
  return resolveNonString(text, v) || isLeadingZeroRun(text);
}

std::string formatFloat(double d) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d < 0 ? "-.inf" : ".inf";
  // -0.0 compares equal to 0, so only signbit tells them apart.
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";

  char buf[64];
  // Without a precision argument to_chars gives the shortest digits that round-trip. Scientific
  // form is split below into bare digits and an exponent: 1234.5 arrives as "1.2345e+03" and
  // becomes "12345" with exp 3.
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  // buf: [-]D[.DDD]e(+|-)XX
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  out.reserve(32);
  if (sci[0] == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const size_t ePos = sci.find('e');
  std::string digits;
  digits.reserve(20);
  for (size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  int exp = 0;
  {
    std::string_view e = sci.substr(ePos + 1);
    // from_chars rejects a leading plus and would leave exp at 0.
    if (!e.empty() && e[0] == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exp);
  }

  const double mag = std::fabs(d);
  if (mag >= 1e-5 && mag < 1e16) {
    if (exp >= 0) {
      // For 1234.5, intLen is 4, so the point goes after four digits. For 1e15 the single digit is
      // padded with 15 zeros, and ".0" keeps the text from reading back as an integer.
      const size_t intLen = static_cast<size_t>(exp) + 1;
      if (digits.size() <= intLen) {
        out += digits;
        out.append(intLen - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, intLen);
        out.push_back('.');
        out.append(digits, intLen, std::string::npos);
      }
    } else {
      out += "0.";
      // 0.00012 has digits "12" and exp -4, so three zeros follow the point.
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    }
  } else {
    // 1e16 becomes "1e16" with no fraction; the exponent alone makes it read back as a Float.
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('e');
    char eb[16];
    auto r = std::to_chars(eb, eb + sizeof eb, exp);
    out.append(eb, r.ptr);
  }
  return out;
}

}  // namespace tavrel::convert::yaml::detail
