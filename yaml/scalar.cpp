/*
 * Decides what an unquoted YAML scalar means and writes doubles as YAML text. resolveNonString
 * holds the rules, choosing by the first character and then trying prefixed integers, decimal
 * integers and floats in that order. The public readers go through it, so type, integer value,
 * float value and the need for quotes agree with each other. formatYamlFloat is the reverse for
 * doubles and writes text that those rules read as a Float again.
 */
#include "yaml/scalar.h"

#include "base/float_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavrel::yaml {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Gives -1 for a digit too large for the base as well, so '8' ends an octal number.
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
    // Tests before multiplying, since unsigned arithmetic would wrap silently. In base 10 with v =
    // 1844674407370955161, a next digit 5 gives exactly the 64-bit maximum and passes, while 6
    // lowers the bound by one and overflows. The loop goes on after an overflow so that a later
    // bad character still returns false; `out` is then no usable value.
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
  // "5." and ".5" both pass; a lone "." has no digit on either side and does not.
  if (intDigits == 0 && fracDigits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && isDigit(s[i])) ++i, ++expDigits;
    // An exponent mark needs digits after it: "1e" and "1e+" are not floats.
    if (expDigits == 0) return false;
  }
  return i == n;
}

// Value of an unsigned float text already known to match isFloatSyntax, the
// same under every locale: overflow reads as infinity, underflow as zero.
double readUnsignedFloat(std::string_view s) {
  return floattext::readDecimal(s).value_or(0.0);
}

// A sign is skipped, so "-007" counts, while a single "0" does not.
bool isLeadingZeroRun(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.size() < 2 || s[0] != '0') return false;
  for (char c : s)
    if (!isDigit(c)) return false;
  return true;
}

// Fills `out` and returns true when the plain text is not a String.
bool resolveNonString(std::string_view s, PlainScalar& out) {
  if (s.empty()) {
    out.type = YamlScalarType::Null;
    return true;
  }
  const char c0 = s[0];
  switch (c0) {
    case '~':
      if (s.size() == 1) {
        out.type = YamlScalarType::Null;
        return true;
      }
      return false;
    case 'n':
    case 'N':
      if (s == "null" || s == "Null" || s == "NULL") {
        out.type = YamlScalarType::Null;
        return true;
      }
      return false;
    case 't':
    case 'T':
      if (s == "true" || s == "True" || s == "TRUE") {
        out.type = YamlScalarType::Bool;
        out.boolean = true;
        return true;
      }
      return false;
    case 'f':
    case 'F':
      if (s == "false" || s == "False" || s == "FALSE") {
        out.type = YamlScalarType::Bool;
        out.boolean = false;
        return true;
      }
      return false;
    case '.':
      // These spellings take no sign: "-.nan" matches nothing below and stays a String.
      if (s == ".nan" || s == ".NaN" || s == ".NAN") {
        out.type = YamlScalarType::Float;
        out.real = std::numeric_limits<double>::quiet_NaN();
        return true;
      }
      break;
    case '+':
    case '-':
      break;
    default:
      // Ordinary words leave here after one character, without reaching the number rules.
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

  auto real = [&](double d) {
    out.type = YamlScalarType::Float;
    out.real = neg ? -d : d;
    return true;
  };
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF")
    return real(std::numeric_limits<double>::infinity());

  // An integer fits when it is non-negative and within 64 bits, or negative and
  // within int64.
  auto signedInteger = [&](uint64_t mag) {
    // The magnitude 2^63 itself is allowed with a minus, being the lowest int64. Nothing is
    // written to `out` on refusal, so the caller can still read the text as a float.
    if (neg && mag > (uint64_t{1} << 63)) return false;
    out.type = YamlScalarType::Int;
    // "-0" becomes a plain integer zero; the sign of zero is kept only for floats such as "-0.0".
    out.negative = neg && mag != 0;
    out.magnitude = mag;
    return true;
  };

  // The prefix is lower case and needs at least one character after it, so "0x" and "0X1F" end up
  // as Strings. A sign may come first: "-0x10" is -16.
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'o' || rest[1] == 'b')) {
    const int base = rest[1] == 'x' ? 16 : rest[1] == 'o' ? 8 : 2;
    uint64_t mag = 0;
    bool overflow = false;
    // Returns at once instead of trying the float rules, so bad digits as in "0b12" and values too
    // wide both give a String.
    if (!parseDigits(rest.substr(2), base, mag, overflow) || overflow) return false;
    return signedInteger(mag);
  }

  uint64_t mag = 0;
  bool overflow = false;
  if (parseDigits(rest, 10, mag, overflow)) {
    // Only pure digit runs get here, so "00.5" is still read as a float below. The sign is already
    // removed, so "-0012" is a String too.
    if (rest.size() > 1 && rest[0] == '0') return false;  // 0012: a String
    if (!overflow && signedInteger(mag)) return true;
    // Too wide for 64 bits: read as the float it also is.
    return real(readUnsignedFloat(rest));
  }

  if (isFloatSyntax(rest)) return real(readUnsignedFloat(rest));
  return false;
}

}  // namespace

PlainScalar readPlainScalar(std::string_view text) {
  PlainScalar v;
  if (!resolveNonString(text, v)) v = PlainScalar{};
  return v;
}

YamlScalarType resolvePlainScalar(std::string_view s) {
  // Eighteen digits stay below 10^18 and so cannot overflow. A leading zero is kept out because
  // 0012 and 0x10 need the general rules; "12.5" fails the digit scan and goes there as well.
  if (!s.empty() && s.size() <= 18 && isDigit(s[0]) && (s[0] != '0' || s.size() == 1)) {
    // The common case, a small decimal integer: settled without the general rules.
    size_t i = 1;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == s.size()) return YamlScalarType::Int;
  }
  return readPlainScalar(s).type;
}

// Leading-zero runs are Strings to the reader above, but YAML 1.1 readers take 0012 as octal 10,
// so they are quoted too.
bool needsQuoting(std::string_view text) {
  PlainScalar v;
  return resolveNonString(text, v) || isLeadingZeroRun(text);
}

std::optional<IntValue> parseIntText(std::string_view text) {
  const PlainScalar v = readPlainScalar(text);
  if (v.type != YamlScalarType::Int) return std::nullopt;
  return IntValue{v.negative, v.magnitude};
}

// Integer texts are accepted as well, "0x10" giving 16.0; magnitudes above 2^53 may be rounded.
std::optional<double> parseFloatText(std::string_view text) {
  const PlainScalar v = readPlainScalar(text);
  if (v.type == YamlScalarType::Float) return v.real;
  if (v.type == YamlScalarType::Int)
    return v.negative ? -static_cast<double>(v.magnitude) : static_cast<double>(v.magnitude);
  return std::nullopt;
}

std::string formatYamlFloat(double d) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d < 0 ? "-.inf" : ".inf";
  // Zero lies outside the fixed range below and would come out as "0e0". The sign is kept, and
  // ".0" keeps the text from reading as an integer.
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";

  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double.
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  // buf: [-]D[.DDD]e(+|-)XX
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  out.reserve(32);
  if (sci[0] == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  // Splits the text into bare digits and a power of ten: "1.5e+03" gives digits "15" and exp 3.
  const size_t ePos = sci.find('e');
  std::string digits;
  digits.reserve(20);
  for (size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  int exp = 0;
  {
    std::string_view e = sci.substr(ePos + 1);
    // from_chars does not accept the '+' that to_chars writes.
    if (!e.empty() && e[0] == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exp);
  }

  const double mag = std::fabs(d);
  if (mag >= 1e-5 && mag < 1e16) {
    if (exp >= 0) {
      // The number of digits before the point. 1500 has digits "15" and intLen 4, so two zeros and
      // ".0" are added; 12.5 has "125" and intLen 2, so the point goes inside.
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
      // 0.00012 has exp -4, so three zeros go between the point and "12".
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    }
  } else {
    // The exponent is written again without '+' or padding, 1.5e-07 becoming "1.5e-7". "1e16"
    // needs no point, as the exponent alone makes it a Float.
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

}  // namespace tavrel::yaml
