// Scalar text: what a plain scalar reads as, and numbers written the way the
// data files write them.

#include "yaml/document.h"
#include "yaml/document_detail.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/float_text.h"

namespace tavrel::yaml {
namespace detail {
namespace {

// [-+]? then decimal digits, or 0x / 0o / 0b forms.
bool looksInteger(std::string_view s) {
  // Only one sign is removed, so "+-5" still has a sign in front and fails the digit test below.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  // A lone sign ends up empty here; all_of is true for an empty range and would take it for an
  // integer.
  if (s.empty()) return false;
  // The length test demands a digit after the prefix: "0x" falls through to the decimal test and
  // fails on its letter.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    char base = s[1];
    for (char c : s.substr(2)) {
      if (base == 'x' && !isHex(c)) return false;
      if (base == 'o' && (c < '0' || c > '7')) return false;
      if (base == 'b' && c != '0' && c != '1') return false;
    }
    return true;
  }
  return std::all_of(s.begin(), s.end(), isDigit);
}

// Scans left to right and accepts only if the whole text is consumed. A bare digit run passes too,
// so callers that tell integers from floats must test for integers first.
bool looksFloat(std::string_view s) {
  std::string_view t = s;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t == ".inf" || t == ".Inf" || t == ".INF") return true;
  // Compared with the sign still on, unlike the infinities, so "-.nan" is no float.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  // (\.[0-9]+ | [0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
  size_t i = 0;
  size_t intDigits = 0, fracDigits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++intDigits;
  bool dot = false;
  if (i < t.size() && t[i] == '.') {
    dot = true;
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++fracDigits;
  }
  // Digits on either side of the dot are enough: "5." and ".5" pass, "." and "e5" do not.
  if (intDigits == 0 && (!dot || fracDigits == 0)) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == t.size();
}

}  // namespace

// Sign and magnitude are returned apart, so the magnitude can use all 64 bits. "-0x1F" gives
// negative with magnitude 31.
std::optional<IntValue> parseIntText(std::string_view s) {
  IntValue v;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    v.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v.magnitude, base);
  // from_chars stops at the first character that does not fit, so the end pointer must be checked
  // as well: "12a" would otherwise read as 12. A magnitude beyond 64 bits fails through ec.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  // "-0" and "0" give the same value.
  if (v.magnitude == 0) v.negative = false;
  return v;
}

std::optional<double> parseFloatText(std::string_view s) {
  std::string_view t = s;
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t == ".inf" || t == ".Inf" || t == ".INF")
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  // One sign is already gone; a second one, as in "+-5", is refused before readDecimal sees it.
  if (t.empty() || t[0] == '-' || t[0] == '+') return std::nullopt;
  // Overflow reads as infinity, underflow as zero, under any locale.
  auto d = floattext::readDecimal(t);
  if (!d) return std::nullopt;
  return neg ? -*d : *d;
}

// A negative count gives an empty string; cast unclamped, it would become a huge size.
std::string spaces(int n) {
  return std::string(static_cast<size_t>(std::max(n, 0)), ' ');
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): a two-byte "é" counts as
// one.
size_t utf8Width(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string displayTag(const std::string& tag) {
  if (tag.compare(0, kStdTagPrefix.size(), kStdTagPrefix) == 0)
    return "!!" + tag.substr(kStdTagPrefix.size());
  return tag;
}

// A tag without the standard prefix, or with a name not listed here, leaves the fallback in force.
YamlScalarType typeForTag(const std::string& tag, YamlScalarType fallback) {
  if (tag.compare(0, kStdTagPrefix.size(), kStdTagPrefix) != 0) return fallback;
  std::string_view name = std::string_view(tag).substr(kStdTagPrefix.size());
  if (name == "str") return YamlScalarType::String;
  if (name == "int") return YamlScalarType::Int;
  if (name == "float") return YamlScalarType::Float;
  if (name == "bool") return YamlScalarType::Bool;
  if (name == "null") return YamlScalarType::Null;
  return fallback;
}

}  // namespace detail

using namespace detail;

YamlScalarType resolvePlainScalar(std::string_view s) {
  if (s.empty()) return YamlScalarType::Null;
  const char c = s[0];
  if (isDigit(c) && s.size() <= 19) {
    // The common case, a small decimal integer: settled without the general tests.
    size_t i = 1;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == s.size()) return YamlScalarType::Int;
  }
  switch (c) {
    case '~':
    case 'n':
    case 'N':
      if (s == "~" || s == "null" || s == "Null" || s == "NULL") return YamlScalarType::Null;
      return YamlScalarType::String;
    case 't':
    case 'T':
    case 'f':
    case 'F':
      if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE")
        return YamlScalarType::Bool;
      return YamlScalarType::String;
    default:
      break;
  }
  // Every number form starts with a digit, a sign or a dot.
  if (!isDigit(c) && c != '+' && c != '-' && c != '.') return YamlScalarType::String;
  // Integers go first because looksFloat would also accept "-12".
  if (looksInteger(s)) return YamlScalarType::Int;
  if (looksFloat(s)) return YamlScalarType::Float;
  return YamlScalarType::String;
}

std::string formatYamlFloat(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value < 0 ? "-.inf" : ".inf";
  // Both zeros compare equal to 0, so signbit tells them apart. Without this line they would fall
  // to the exponent form as "0e0".
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  if (sci[0] == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp = 0;
  // from_chars takes a minus but no plus, so the plus is stepped over.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  double mag = std::fabs(value);
  if (mag >= 1e-5 && mag < 1e16) {
    if (exp >= 0) {
      size_t intLen = static_cast<size_t>(exp) + 1;
      if (digits.size() <= intLen) {
        // 100 has digits "1" and exp 2, so two zeros are padded; the ".0" keeps the text from
        // reading as an integer.
        out += digits + std::string(intLen - digits.size(), '0') + ".0";
      } else {
        // 1234.5 has digits "12345" and exp 3: four go before the dot.
        out += digits.substr(0, intLen) + "." + digits.substr(intLen);
      }
    } else {
      // 0.00012 has digits "12" and exp -4, so three zeros follow the dot.
      out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    // 1e16 comes out as "1e16", which still reads as a float because of its exponent.
    out += "e" + std::to_string(exp);
  }
  return out;
}

}  // namespace tavrel::yaml
