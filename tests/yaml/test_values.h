/*
 * Short builders turn literals into YamlValue trees, and a seeded generator makes random ones.
 * Seq, Map and Obj nest the scalar builders, so a whole document can be written as one expression.
 * In the generator, value() recurses through sequences and mappings, takes its leaves from
 * scalar() and passes finished nodes through maybeTag(). All draws go through one random engine,
 * so the result depends on the seed and on the exact order of calls: an added or removed draw
 * changes the values that follow it.
 */
#pragma once
// Builders and a random value generator shared by the YAML tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "yaml/value.h"

namespace tavrel::yaml::testing {

inline YamlValue S(std::string s) {
  return YamlValue::string(std::move(s));
}
// Zero and positive numbers end up in the unsigned form, so I(5) equals unsignedInteger(5), while
// I(-5) stays signed.
inline YamlValue I(int64_t i) {
  return YamlValue::integer(i);
}
inline YamlValue F(double d) {
  return YamlValue::real(d);
}
inline YamlValue B(bool b) {
  return YamlValue::boolean(b);
}
inline YamlValue N() {
  return YamlValue::null();
}

// The elements of an initializer list are const, so the items are copied into the sequence and
// cannot be moved.
inline YamlValue Seq(std::initializer_list<YamlValue> items) {
  return YamlValue::sequence(Sequence(items));
}

// Pairs go in as written, and that order matters: two mappings with the same pairs in a different
// order compare unequal.
inline YamlValue Map(std::initializer_list<std::pair<YamlValue, YamlValue>> pairs) {
  Mapping m;
  for (const auto& [k, v] : pairs) m.append(k, v);
  return YamlValue::mapping(std::move(m));
}

// Obj("RPG::Map", ...) gives the tag "!ruby/object:RPG::Map" around a plain mapping, so a test
// reaches the pairs through inner().asMapping().
inline YamlValue Obj(const std::string& cls, std::initializer_list<std::pair<YamlValue, YamlValue>> pairs) {
  return YamlValue::tagged("!ruby/object:" + cls, Map(pairs));
}

// Random values that stress the scalar styles: awkward strings, all number
// edge cases, nesting, empty collections, tags, non-string keys.
class ValueGenerator {
 public:
  // With wildTags, tags also take forms that do not read back as local tags
  // (verbatim, core-schema, characters that need escaping): for comparing
  // writers, not for round trips.
  explicit ValueGenerator(uint32_t seed, bool wildTags = false) : rng_(seed), wildTags_(wildTags) {}

  // Joins up to six pieces without separators, so neighbours can fuse into new awkward text: "1"
  // followed by "e3" becomes "1e3", which looks like a number although the value is a string. One
  // time in seven no piece is drawn, which mostly leaves the empty string.
  std::string randomString() {
    static const char* const pieces[] = {"a",
                                         "Z",
                                         " ",
                                         "  ",
                                         ": ",
                                         " #",
                                         "#",
                                         "'",
                                         "\"",
                                         "- ",
                                         "-",
                                         "\t",
                                         "\r",
                                         "\n",
                                         "\r\n",
                                         "\\",
                                         "é",
                                         "日本",
                                         "\xEF\xBB\xBF" /* U+FEFF */,
                                         "\xE2\x80\xA8" /* U+2028 */,
                                         "\xC2\x85" /* NEL */,
                                         "\x01",
                                         "\x7F",
                                         "\xC2\xA0",
                                         "😀",
                                         "?",
                                         "!",
                                         "&",
                                         "*",
                                         "|",
                                         ">",
                                         "%",
                                         "@",
                                         "`",
                                         "{",
                                         "}",
                                         "[",
                                         "]",
                                         ",",
                                         "0",
                                         "1",
                                         "007",
                                         "1.5",
                                         "e3",
                                         ".inf",
                                         ".nan",
                                         "null",
                                         "true",
                                         "~",
                                         "0x1F",
                                         "0o7",
                                         "0b1",
                                         "+",
                                         ".",
                                         "1e5",
                                         "---",
                                         "...",
                                         "Yes",
                                         "No",
                                         "on",
                                         "=",
                                         "<<",
                                         "x: y",
                                         "- z"};
    constexpr size_t kCount = sizeof(pieces) / sizeof(pieces[0]);
    std::string s;
    const int n = pick(0, 6);
    for (int i = 0; i < n; ++i) {
      // A NUL byte cannot come from the table, because appending a C string stops at its first
      // NUL. It is pushed by hand and takes the place of one piece.
      if (pick(0, 40) == 0) {
        s.push_back('\0');
        continue;
      }
      s += pieces[static_cast<size_t>(pick(0, static_cast<int>(kCount) - 1))];
    }
    if (pick(0, 30) == 0)
      s += std::string(static_cast<size_t>(pick(110, 140)), 'k');  // near the simple-key limit
    // Independent of the run above, so a string can end in both a 'k' run and an 'x' run. The
    // upper end gives lines far longer than the pieces alone could.
    if (pick(0, 60) == 0) s += std::string(static_cast<size_t>(pick(100, 3000)), 'x');
    return s;
  }

  // Half of the draws come from the table, the other half are 64 random bits read as a double,
  // which spreads them over all exponents, both signs and subnormals. The table has close
  // neighbours such as 1e-5 and 9.999999999999999e-6, or 1e16 and 9999999999999998.0, where a
  // number writer may change notation.
  double randomDouble() {
    static const double specials[] = {0.0,
                                      -0.0,
                                      1.0,
                                      -68.0,
                                      255.0,
                                      0.5,
                                      0.1,
                                      0.00012,
                                      1e-5,
                                      9.999999999999999e-6,
                                      1e16,
                                      9999999999999998.0,
                                      1.5e-7,
                                      1.234e20,
                                      5e-324,
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::min(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      18446744073709551616.0,
                                      -9223372036854775808.0,
                                      123456789.125};
    if (pick(0, 1) == 0) return specials[static_cast<size_t>(pick(0, std::size(specials) - 1))];
    uint64_t bits = rng_();
    double d;
    // Copying the bytes is the defined way to reinterpret them; reading the integer through a
    // double pointer would break the aliasing rules.
    std::memcpy(&d, &bits, sizeof d);
    // Random bits can form many different NaNs. They are folded into one, so that sign and
    // payload, which text such as ".nan" cannot carry, do not vary.
    if (std::isnan(d)) return std::numeric_limits<double>::quiet_NaN();
    return d;
  }

  // Bytes that are not UTF-8 (a binary value); lengths reach past the simple-key limit.
  YamlValue binary() {
    // At least one byte is made, which the write to bytes[0] below needs. In base64, 90 bytes
    // become 120 characters and 100 bytes become 136, so the long case falls on both sides of 128.
    std::string bytes(static_cast<size_t>(pick(0, 12) == 0 ? pick(90, 100) : pick(1, 8)), '\0');
    for (char& c : bytes) c = static_cast<char>(rng_());
    // The byte 0xff occurs nowhere in valid UTF-8, so this one byte settles the matter whatever
    // the random rest looks like.
    bytes[0] = static_cast<char>(0xff);
    return YamlValue::binary(std::move(bytes));
  }

  // One draw in sixteen is binary. Otherwise seven equally likely numbers choose the kind, and 5
  // and 6 both reach the default, so strings come up twice as often as any other kind here.
  YamlValue scalar() {
    if (pick(0, 15) == 0) return binary();
    switch (pick(0, 6)) {
      case 0:
        return N();
      case 1:
        return B(pick(0, 1) == 1);
      case 2: {
        static const int64_t ints[] = {
            0, 1, -1, 42, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
        if (pick(0, 1)) return I(ints[static_cast<size_t>(pick(0, std::size(ints) - 1))]);
        // The cast keeps the 64 bits, so about half of these integers are negative.
        return I(static_cast<int64_t>(rng_()));
      }
      case 3:
        return pick(0, 1) ? YamlValue::unsignedInteger(std::numeric_limits<uint64_t>::max())
                          : YamlValue::unsignedInteger(rng_());
      case 4:
        return F(randomDouble());
      default:
        return S(randomString());
    }
  }

  // Kinds 0 to 4 give a scalar, 5 and 6 a sequence, 7 to 9 a mapping. From depth 5 on the kind is
  // forced to 0, which ends the recursion: a root at depth 0 can hold collections down to depth 4,
  // and their children are scalars.
  YamlValue value(int depth = 0) {
    const int kind = depth > 4 ? 0 : pick(0, 9);
    if (kind <= 4) return pick(0, 12) == 0 ? maybeTag(scalar()) : scalar();
    if (kind <= 6) {
      Sequence items;
      const int n = pick(0, 4);
      for (int i = 0; i < n; ++i) items.push_back(value(depth + 1));
      return maybeTag(YamlValue::sequence(std::move(items)));
    }
    Mapping m;
    const int n = pick(0, 4);
    for (int i = 0; i < n; ++i) {
      // One key in six may itself be a collection. It starts two levels deeper, so keys stay
      // shallower than values. The key is drawn in its own statement because the order in which
      // function arguments are evaluated is unspecified, and drawing both inside the call could
      // change the tree for a given seed.
      YamlValue key = pick(0, 5) == 0 ? value(depth + 2) : scalar();
      // Uses set() because random keys can repeat; a repeated key replaces the earlier value, so
      // the mapping may end up with fewer than n pairs.
      m.set(std::move(key), value(depth + 1));
    }
    return maybeTag(YamlValue::mapping(std::move(m)));
  }

 private:
  // Tags about one value in three and hands the rest back unchanged. The draw comes before the
  // binary test, so a binary value uses up a random number too.
  YamlValue maybeTag(YamlValue v) {
    if (pick(0, 2) != 0 || v.isBinary()) return v;  // a binary value carries its own tag
    static const char* const tags[] = {"!ruby/object:RPG::Map", "!ruby/object:Table", "!x",
                                       "!ruby/object:RPG::Event::Page::Condition", "!ruby/object:Ünï Cödé#1"};
    static const char* const wild[] = {"!", "foo", "tag:yaml.org,2002:str",
                                       "tag:yaml.org,2002:", "!a!b%c<>{}\\"};
    // The flag is tested first, so without wild tags no number is drawn here. The same seed can
    // therefore give different trees with the flag on and off, not just different tags.
    if (wildTags_ && pick(0, 3) == 0)
      return YamlValue::tagged(wild[pick(0, std::size(wild) - 1)], std::move(v));
    std::string tag = tags[pick(0, std::size(tags) - 1)];
    // Now and then the tag alone grows past 100 characters, which tests long tags in front of
    // short values.
    if (pick(0, 10) == 0) tag += std::string(static_cast<size_t>(pick(100, 140)), 'L');
    return YamlValue::tagged(std::move(tag), std::move(v));
  }

  // Both bounds are inclusive, so a table index needs size - 1 as its upper end. The standard does
  // not fix how the distribution maps engine output to a range, so one seed may give other values
  // with another standard library.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  int pick(int lo, size_t hi) { return pick(lo, static_cast<int>(hi)); }

  std::mt19937_64 rng_;
  bool wildTags_;
};

}  // namespace tavrel::yaml::testing
