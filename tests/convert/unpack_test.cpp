// Marshal values to YAML: the text written for the engine's values, and the
// value rules for everything a data file may hold.

#include "convert/unpack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/marshal/reader.h"
#include "yaml/emitter.h"

namespace tavrel::convert {
namespace {

using marshal::MarshalDocument;
using yaml::YamlValue;

// --- Marshal bytes by hand --------------------------------------------------

std::string ci(long n) {  // the format's compact integer
  // Zero has its own one-byte form, so it never reaches the length-prefixed form below.
  if (n == 0) return std::string(1, '\0');
  // Small values sit in the byte itself, moved 5 away from zero so that the bytes 1 to 4 and -1 to
  // -4 stay free to mean a length. ci(100) is the single byte 105, and ci(122) is 127, the largest
  // that fits.
  if (n > 0 && n < 123) return std::string(1, static_cast<char>(n + 5));
  if (n < 0 && n > -124) return std::string(1, static_cast<char>(n - 5));
  // Larger values are a signed length byte followed by the low bytes, least significant first.
  // ci(300) gives 02 2c 01. The loop stops at four bytes, so n has to fit in 32 bits.
  std::string bytes;
  long v = n;
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(static_cast<char>(v & 0xff));
    v >>= 8;
    // Stop once the remaining bits are only sign. For a negative n that means -1 rather than 0,
    // and the negative length tells the reader to fill the missing bytes with ones: ci(-124) is ff
    // 84.
    if ((n >= 0 && v == 0) || (n < 0 && v == -1)) break;
  }
  const int len = static_cast<int>(bytes.size());
  return std::string(1, static_cast<char>(n >= 0 ? len : -len)) + bytes;
}
std::string raw(std::string_view s) {
  // The length counts bytes, not characters, so embedded zero bytes and invalid UTF-8 pass through
  // unchanged.
  return ci(static_cast<long>(s.size())) + std::string(s);
}
std::string sym(std::string_view s) {
  // Names are written out in full each time, even when they repeat. None of these helpers emits
  // the format's back reference to an earlier symbol.
  return ":" + raw(s);
}
std::string str(std::string_view s) {
  // A bare string carries no instance variables and therefore no encoding mark. Use utf8Str for
  // text that Ruby would mark as UTF-8.
  return "\"" + raw(s);
}
std::string utf8Str(std::string_view s) {
  return "I\"" + raw(s) + ci(1) + sym("E") + "T";
}
std::string fix(long n) {
  return "i" + ci(n);
}
std::string flo(std::string_view text) {
  // Floats are stored as decimal text, so a test can pass text that is no number at all.
  return "f" + raw(text);
}
std::string udump(std::string_view cls, std::string_view data) {
  // The class's own dump follows as opaque bytes. The format says nothing about their layout,
  // which is why Table, Tone and Color each need a decoder.
  return "u" + sym(cls) + raw(data);
}
std::string obj(std::string_view cls, const std::vector<std::pair<std::string, std::string>>& ivars) {
  // The count comes before the name and value pairs, and each value must be one complete Marshal
  // value or everything after it is misread. Names are passed with their `@`.
  std::string out = "o" + sym(cls) + ci(static_cast<long>(ivars.size()));
  for (const auto& [name, value] : ivars) out += sym(name) + value;
  return out;
}
std::string arr(const std::vector<std::string>& items) {
  // Each item must already be a whole encoded value, as the helpers above return, because only the
  // count separates an array from what follows it.
  std::string out = "[" + ci(static_cast<long>(items.size()));
  for (const auto& i : items) out += i;
  return out;
}
std::string le32(int32_t v) {
  std::string out(4, '\0');
  std::memcpy(out.data(), &v, 4);
  return out;
}
std::string le16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}
std::string le64(double d) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &d, 8);
  return out;
}
// Builds a Table dump: a 20-byte header of five 32-bit numbers, then 16-bit cells. The count and
// the cells are independent arguments, so a test can write a header that disagrees with the data
// behind it.
std::string table(int32_t dims, int32_t x, int32_t y, int32_t z, int32_t count,
                  const std::vector<uint16_t>& cells) {
  std::string out = le32(dims) + le32(x) + le32(y) + le32(z) + le32(count);
  for (uint16_t c : cells) out += le16(c);
  return out;
}
std::string four(double a, double b, double c, double d) {
  // Four doubles make the 32 bytes of a Tone or Color dump, in the order red, green, blue, then
  // gray or alpha.
  return le64(a) + le64(b) + le64(c) + le64(d);
}

YamlValue unpackBytes(const std::string& body) {
  // The two bytes in front are the Marshal format version, 4.8, so callers pass only the body.
  auto doc = marshal::load("\x04\x08" + body);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error());
  // A failed load has already been reported, and the placeholder keeps the test from reading a
  // document that does not exist. The returned value outlives the local document, so it must not
  // point into it.
  if (!doc.ok()) return YamlValue::string("<load failed>");
  return unpackValue(*doc, doc->root());
}

std::string text(const YamlValue& v) {
  // Emits the value tree as YAML. The result is what the streamed text is measured against.
  auto out = yaml::emitYaml(v);
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error());
  return out.ok() ? *out : std::string("<emit failed>");
}

// The text written straight from the document, which must be the tree's text.
std::string streamedText(const MarshalDocument& doc) {
  // This is the converter's own function, not the helper of the same name below. The string handed
  // in starts with 100 characters of old content, so a converter that appended instead of starting
  // afresh would fail the comparison.
  auto out = convert::unpackText(doc, std::string(100, 'x'));  // leftovers must go
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error());
  return out.ok() ? *out : std::string("<stream failed>");
}

std::string unpackText(const std::string& body) {
  // Converts the body by both routes, through the value tree and straight from the document, and
  // requires equal text. Each use of this helper therefore checks the streaming writer as well as
  // the expected YAML.
  const std::string tree = text(unpackBytes(body));
  auto doc = marshal::load("\x04\x08" + body);
  // A load failure is already reported by unpackBytes, so this only guards the dereference.
  if (doc.ok()) {
    EXPECT_EQ(streamedText(*doc), tree);
  }
  return tree;
}

// --- worked examples, built with the building API --------------------------

TEST(Unpack, WorkedExamplesOfObjectsCommandsAndHashes) {
  {
    // Instance variables become keys in the order they are stored, without their `@`, and the
    // class name becomes the tag.
    MarshalDocument doc;
    const uint32_t graphic = doc.object(
        "RPG::Event::Page::Graphic",
        std::vector<std::pair<std::string_view, uint32_t>>{{"@tile_id", doc.integer(0)},
                                                           {"@character_name", doc.string("Actor1")},
                                                           {"@character_index", doc.integer(2)},
                                                           {"@direction", doc.integer(2)},
                                                           {"@pattern", doc.integer(0)}});
    EXPECT_EQ(
        text(unpackValue(doc, graphic)),
        "!ruby/object:RPG::Event::Page::Graphic\ntile_id: 0\ncharacter_name: Actor1\ncharacter_index: 2\n"
        "direction: 2\npattern: 0\n");
  }
  {
    // A nested object puts its tag on the key's line and its fields one indent deeper. The empty
    // name has to be quoted, since a bare key would read back as null.
    MarshalDocument doc;
    const uint32_t bgm = doc.object(
        "RPG::BGM",
        std::vector<std::pair<std::string_view, uint32_t>>{
            {"@name", doc.string("")}, {"@pitch", doc.integer(100)}, {"@volume", doc.integer(100)}});
    const uint32_t map =
        doc.object("RPG::Map", std::vector<std::pair<std::string_view, uint32_t>>{{"@bgm", bgm}});
    EXPECT_EQ(text(unpackValue(doc, map)),
              "!ruby/object:RPG::Map\nbgm: !ruby/object:RPG::BGM\n  name: ''\n  pitch: 100\n  volume: 100\n");
  }
  {
    // Event commands shorten their three usual keys to c, i and p. The list's items start at the
    // same indent as their key, and an empty parameter list is written inline as [] because a
    // block list with no items cannot be expressed.
    MarshalDocument doc;
    std::vector<uint32_t> firstParams{doc.string(""), doc.integer(0), doc.integer(0), doc.integer(2)};
    const uint32_t first = doc.object("RPG::EventCommand", std::vector<std::pair<std::string_view, uint32_t>>{
                                                               {"@code", doc.integer(101)},
                                                               {"@indent", doc.integer(0)},
                                                               {"@parameters", doc.array(firstParams)}});
    const uint32_t end = doc.object(
        "RPG::EventCommand",
        std::vector<std::pair<std::string_view, uint32_t>>{
            {"@code", doc.integer(0)}, {"@indent", doc.integer(0)}, {"@parameters", doc.array({})}});
    std::vector<uint32_t> commands{first, end};
    const uint32_t page =
        doc.object("RPG::Event::Page",
                   std::vector<std::pair<std::string_view, uint32_t>>{{"@list", doc.array(commands)}});
    EXPECT_EQ(
        text(unpackValue(doc, page)),
        "!ruby/object:RPG::Event::Page\nlist:\n- !ruby/object:RPG::EventCommand\n  c: 101\n  i: 0\n  p:\n"
        "  - ''\n  - 0\n  - 0\n  - 2\n- !ruby/object:RPG::EventCommand\n  c: 0\n  i: 0\n  p: []\n");
  }
  {
    // Integer keys stay integers and pairs keep their insertion order, so the text starts with 1
    // and then 2.
    MarshalDocument doc;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (int id = 1; id <= 2; ++id) {
      const uint32_t key = doc.integer(id);
      const uint32_t info = doc.object(
          "RPG::MapInfo",
          std::vector<std::pair<std::string_view, uint32_t>>{
              {"@name", doc.string(id == 1 ? "MAP001" : "MAP002")}, {"@parent_id", doc.integer(id - 1)}});
      pairs.emplace_back(key, info);
    }
    EXPECT_EQ(text(unpackValue(doc, doc.hash(pairs))),
              "1: !ruby/object:RPG::MapInfo\n  name: MAP001\n  parent_id: 0\n"
              "2: !ruby/object:RPG::MapInfo\n  name: MAP002\n  parent_id: 1\n");
  }
  {
    // A list whose first slot is nil keeps that slot as an explicit null; dropping it would shift
    // the index of each later item.
    MarshalDocument doc;
    const uint32_t actor =
        doc.object("RPG::Actor", std::vector<std::pair<std::string_view, uint32_t>>{
                                     {"@id", doc.integer(1)}, {"@name", doc.string("Hero")}});
    std::vector<uint32_t> list{doc.nil(), actor};
    EXPECT_EQ(text(unpackValue(doc, doc.array(list))),
              "- null\n- !ruby/object:RPG::Actor\n  id: 1\n  name: Hero\n");
  }
}

TEST(Unpack, WorkedExamplesOfToneColorAndTable) {
  {
    // A Tone inside a command's parameters expands to named fields. Whole numbers keep a .0 so
    // that they read back as floats, unlike the integer 60 beside them.
    MarshalDocument doc;
    std::vector<uint32_t> params{doc.userDefined("Tone", four(-68, -68, 0, 0)), doc.integer(60),
                                 doc.boolean(true)};
    const uint32_t command = doc.object(
        "RPG::EventCommand",
        std::vector<std::pair<std::string_view, uint32_t>>{
            {"@code", doc.integer(223)}, {"@indent", doc.integer(0)}, {"@parameters", doc.array(params)}});
    std::vector<uint32_t> list{command};
    EXPECT_EQ(
        text(unpackValue(doc, doc.array(list))),
        "- !ruby/object:RPG::EventCommand\n  c: 223\n  i: 0\n  p:\n  - !ruby/object:Tone\n    red: -68.0\n"
        "    green: -68.0\n    blue: 0.0\n    gray: 0.0\n  - 60\n  - true\n");
  }
  {
    MarshalDocument doc;
    // Color has the same layout as Tone, but its fourth number is called alpha.
    EXPECT_EQ(text(unpackValue(doc, doc.userDefined("Color", four(255, 255, 255, 170)))),
              "!ruby/object:Color\nred: 255.0\ngreen: 255.0\nblue: 255.0\nalpha: 170.0\n");
    // 31 bytes is one short of four doubles. The object is then written with no fields at all, not
    // with the three that would still fit.
    EXPECT_EQ(text(unpackValue(doc, doc.userDefined("Color", std::string(31, '\0')))),
              "!ruby/object:Color {}\n");
  }
  {
    MarshalDocument doc;
    // Cells run along x first, then y, then z. With sizes 2, 2 and 2 that is four rows of two
    // cells: the first two rows are layer 0 and the last two layer 1. Each cell is four lower-case
    // hex digits.
    const uint32_t t =
        doc.userDefined("Table", table(3, 2, 2, 2, 8, {0x600, 0x600, 0x600, 0x601, 0, 0, 0, 0}));
    const uint32_t map =
        doc.object("RPG::Map", std::vector<std::pair<std::string_view, uint32_t>>{{"@data", t}});
    EXPECT_EQ(text(unpackValue(doc, map)),
              "!ruby/object:RPG::Map\ndata: !ruby/object:Table\n  x: 2\n  y: 2\n  z: 2\n  data:\n"
              "  - 0600 0600\n  - 0600 0601\n  - 0000 0000\n  - 0000 0000\n");
    // One dimension gives a single row, and the cells 1, 16 and 65535 become 0001 0010 ffff.
    EXPECT_EQ(text(unpackValue(doc, doc.userDefined("Table", table(1, 3, 1, 1, 3, {1, 16, 0xffff})))),
              "!ruby/object:Table\nx: 3\ny: 1\nz: 1\ndata:\n- 0001 0010 ffff\n");
  }
}

TEST(Unpack, WorkedExamplesOfScalars) {
  // The count in a bignum is in 16-bit words, so 5 stands for ten bytes of magnitude, lowest
  // first. Eight zero bytes and then 1 make 2^64, which is beyond a signed 64-bit integer and so
  // comes out as quoted decimal text.
  const std::string big = "l+" + ci(5) + std::string(8, '\0') + std::string(1, '\x01') + std::string(1, '\0');
  const struct {
    const char* name;
    std::string body;
    std::string yaml;
  } cases[] = {
      {"multi-line string", obj("RPG::Actor", {{"@note", utf8Str("Hello\nWorld")}}),
       "!ruby/object:RPG::Actor\nnote: |-\n  Hello\n  World\n"},
      {"empty string", utf8Str(""), "''\n"},
      {"digits with a leading zero", utf8Str("007"), "'007'\n"},
      {"integer text", utf8Str("123"), "'123'\n"},
      {"boolean text", utf8Str("true"), "'true'\n"},
      {"plain word", utf8Str("Yes"), "Yes\n"},
      {"bignum 2^64", big, "'18446744073709551616'\n"},
      {"symbol", sym("walk"), "walk\n"},
      {"nil root", "0", "null\n"},
  };
  // Strings that would read back as another type, such as 007, 123 and true, are quoted, while Yes
  // counts as an ordinary word and stays bare. Because unpackText is used, both routes must make
  // the same choice.
  for (const auto& c : cases) EXPECT_EQ(unpackText(c.body), c.yaml) << c.name;
}

// --- value rules ------------------------------------------------------------

TEST(Unpack, IntegersAndBignums) {
  // Takes the magnitude as little-endian bytes and writes its length in 16-bit words. Pass an even
  // number of bytes: an odd one rounds the count up, and the reader would then expect a byte that
  // is not there.
  auto bignum = [](char sign, std::string mag) {
    return std::string("l") + sign + ci(static_cast<long>((mag.size() + 1) / 2)) + mag;
  };
  // Seven zero bytes and 0x80 are 2^63. That magnitude fits a signed 64-bit integer only with a
  // minus sign, which is why the same bytes are tried with both signs below.
  const std::string two63 = std::string(7, '\0') + "\x80";
  const struct {
    const char* name;
    std::string body;
    YamlValue expected;
  } cases[] = {
      {"fixnum", fix(-123456), YamlValue::integer(-123456)},
      {"fixnum zero", fix(0), YamlValue::integer(0)},
      {"bignum 2^31", bignum('+', std::string("\0\0\0\x80", 4)), YamlValue::integer(2147483648LL)},
      {"negative bignum", bignum('-', std::string("\0\0\0\0\x01\0", 6)), YamlValue::integer(-4294967296LL)},
      {"-2^63 fits", bignum('-', two63), YamlValue::integer(INT64_MIN)},
      {"2^63 does not fit", bignum('+', two63), YamlValue::string("9223372036854775808")},
      {"-(2^63+1) does not fit", bignum('-', std::string("\x01\0\0\0\0\0\0\x80", 8)),
       YamlValue::string("-9223372036854775809")},
      {"high zero bytes are not digits", bignum('+', std::string("\x05\0\0\0\0\0\0\0\0\0", 10)),
       YamlValue::integer(5)},
      {"2^80", bignum('+', std::string(10, '\0') + std::string("\x01\0", 2)),
       YamlValue::string("1208925819614629174706176")},
  };
  // Values are compared rather than text, so an integer and a string of the same digits count as
  // different.
  for (const auto& c : cases) EXPECT_EQ(unpackBytes(c.body), c.expected) << c.name;
}

TEST(Unpack, FloatTexts) {
  const double nan = std::nan("");
  // For rows with isNull set, value is ignored. Bytes after a zero byte replace the low 16 bits of
  // the mantissa, high byte first: 1.5 followed by 01 sets them to 0x0100, which adds 2^-44. In
  // the long case only the first two bytes, 01 02, show in the result.
  const struct {
    const char* name;
    std::string text;
    bool isNull;
    double value;
  } cases[] = {
      {"exponent form", "1e2", false, 100},
      {"fraction", "1.5", false, 1.5},
      {"negative zero", "-0", false, -0.0},
      {"negative exponent", "-1.5e-07", false, -1.5e-7},
      {"infinity", "inf", false, INFINITY},
      {"negative infinity upper case", "-INF", false, -INFINITY},
      {"nan mixed case", "NaN", false, nan},
      {"leading plus", "+2.5", false, 2.5},
      {"overflow reads as infinity", "1e400", false, INFINITY},
      // Older Ruby keeps the low mantissa bits after a zero byte; the values
      // are what Ruby's own reader makes of these texts.
      {"mantissa bytes", std::string("1.5\0\x01", 5), false, 0x1.80000000001p+0},
      {"mantissa bytes of 0.7", std::string("0.69999999999999996\0ff", 22), false, 0x1.6666666666666p-1},
      {"mantissa of a negative", std::string("-0.80000000000000004\0\x99\x9a", 23), false,
       -0x1.999999999999ap-1},
      {"long mantissa", std::string("1\0\x01\x02\x03\x04\x05\x06\x07\x08\x09", 11), false,
       0x1.0000000000102p+0},
      {"lone zero byte", std::string("2.5\0", 4), false, 2.5},
      {"text that does not read", "abc", true, 0},
      {"trailing junk", "1.5x", true, 0},
      {"junk before the zero byte", std::string("1.5x\0\x01", 6), true, 0},
      {"empty", "", true, 0},
      {"hexadecimal float", "0x1p3", true, 0},
      {"invalid UTF-8", "1\xff", true, 0},
      {"white space", " 1.5", true, 0},
  };
  for (const auto& c : cases) {
    const YamlValue v = unpackBytes(flo(c.text));
    if (c.isNull) {
      EXPECT_TRUE(v.isNull()) << c.name;
      // Text that cannot be read becomes null, so there is no number left to check.
      continue;
    }
    // This must stop the test on a mismatch, because the lines after it read the value as a
    // double.
    ASSERT_EQ(v.type(), YamlValue::Type::Float) << c.name;
    // NaN is unequal to itself, so it needs its own check; the sign is tested too, so that a
    // negative NaN does not pass.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v.asDouble())) << c.name;
      EXPECT_FALSE(std::signbit(v.asDouble())) << c.name;
    } else {
      EXPECT_EQ(v.asDouble(), c.value) << c.name;
      // -0.0 and 0.0 compare equal, so only the sign bit shows that the minus of "-0" survived.
      EXPECT_EQ(std::signbit(v.asDouble()), std::signbit(c.value)) << c.name;
    }
  }
  // The text is written anew from the number, so 1e2 does not come back in its original spelling.
  EXPECT_EQ(unpackText(flo("1e2")), "100.0\n");
  EXPECT_EQ(unpackText(flo("nan")), ".nan\n");
}

// Builds the expected value for a dump of a class without its own decoder: a tag naming the class
// over a mapping whose single key, data, holds the bytes.
YamlValue userdef(std::string_view cls, YamlValue data) {
  yaml::Mapping m;
  m.append(YamlValue::string("data"), std::move(data));
  return YamlValue::tagged("!ruby/userdef:" + std::string(cls), YamlValue::mapping(std::move(m)));
}

TEST(Unpack, StringsSymbolsAndWrappers) {
  // Bytes that are valid UTF-8 become a string whatever encoding is marked, and others become
  // binary. Wrappers for a string subclass, an extending module or a custom marshal method vanish
  // and leave the inner value. Regexps, structs, classes and modules become null. A Rect of the
  // wrong size falls back to the general user-defined form.
  const struct {
    const char* name;
    std::string body;
    YamlValue expected;
  } cases[] = {
      {"raw string (no encoding)", str("Hero"), YamlValue::string("Hero")},
      {"raw string with UTF-8 bytes", str("\xC3\xA9"), YamlValue::string("\xC3\xA9")},
      {"invalid UTF-8 kept as bytes", str("a\x83\x65z"), YamlValue::binary("a\x83\x65z")},
      {"symbol of invalid UTF-8 kept as bytes", sym("\xff"), YamlValue::binary("\xff")},
      {"named encoding dropped", "I" + str("x") + ci(1) + sym("encoding") + str("Shift_JIS"),
       YamlValue::string("x")},
      {"US-ASCII marker dropped", "I" + str("abc") + ci(1) + sym("E") + "F", YamlValue::string("abc")},
      {"symbol", sym("move_down"), YamlValue::string("move_down")},
      {"user class string", "C" + sym("MyString") + utf8Str("sub"), YamlValue::string("sub")},
      {"extended array", "e" + sym("Mod") + arr({fix(1)}), YamlValue::sequence({YamlValue::integer(1)})},
      {"user marshal", "U" + sym("Point") + arr({fix(1), fix(2)}),
       YamlValue::sequence({YamlValue::integer(1), YamlValue::integer(2)})},
      {"other user-defined dump", udump("Point", "ab\xff"), userdef("Point", YamlValue::binary("ab\xff"))},
      {"user-defined text dump", udump("Note", "hi"), userdef("Note", YamlValue::string("hi"))},
      {"rect of other than 16 bytes", udump("Rect", "ab"), userdef("Rect", YamlValue::string("ab"))},
      {"regexp", "I/" + raw("a+") + std::string(1, '\0') + ci(1) + sym("E") + "F", YamlValue::null()},
      {"struct", "S" + sym("Point") + ci(1) + sym("x") + fix(1), YamlValue::null()},
      {"class", "c" + raw("String"), YamlValue::null()},
      {"module", "m" + raw("Kernel"), YamlValue::null()},
      {"true", "T", YamlValue::boolean(true)},
      {"false", "F", YamlValue::boolean(false)},
  };
  for (const auto& c : cases) EXPECT_EQ(unpackBytes(c.body), c.expected) << c.name;
}

TEST(Unpack, HashesAndObjects) {
  // :a and "a" both become the key a: the later value stays at the first place.
  EXPECT_EQ(unpackText("{" + ci(3) + sym("a") + fix(1) + fix(7) + fix(2) + utf8Str("a") + fix(3)),
            "a: 3\n7: 2\n");
  // A default value is dropped.
  EXPECT_EQ(unpackText("}" + ci(1) + fix(1) + fix(2) + utf8Str("default")), "1: 2\n");
  // Instance variables lose their first `@` only; a name without one is kept.
  EXPECT_EQ(unpackText(obj("Foo", {{"@@x", fix(1)}, {"y", fix(2)}})), "!ruby/object:Foo\n'@x': 1\ny: 2\n");
  // Only the exact event command classes get short keys.
  const std::vector<std::pair<std::string, std::string>> ivars{
      {"@code", fix(1)}, {"@indent", fix(0)}, {"@parameters", arr({})}, {"@other", fix(5)}};
  // A variable outside the three short ones only loses its `@`, even in an event command.
  EXPECT_EQ(unpackText(obj("EventCommand", ivars)),
            "!ruby/object:EventCommand\nc: 1\ni: 0\np: []\nother: 5\n");
  // The whole class name has to match; merely ending in EventCommand is not enough.
  EXPECT_EQ(unpackText(obj("Game::EventCommand", ivars)),
            "!ruby/object:Game::EventCommand\ncode: 1\nindent: 0\nparameters: []\nother: 5\n");
  // Move commands have variables of the same names, yet keep the long keys.
  EXPECT_EQ(unpackText(obj("RPG::MoveCommand", {{"@code", fix(1)}, {"@parameters", arr({})}})),
            "!ruby/object:RPG::MoveCommand\ncode: 1\nparameters: []\n");
  // A value reached twice through an object link is written at both places.
  EXPECT_EQ(unpackText(arr({utf8Str("shared"), "@" + ci(1)})), "- shared\n- shared\n");
}

TEST(Unpack, TableShapes) {
  // How the rows are cut depends on the dimension count. Three give y times z rows of x cells, two
  // give y rows, one gives a single row of x cells, and zero a single row of count cells. So the
  // header 0, 5, 1, 1, 2 yields two cells although x says 5. A width of 0 still yields its rows,
  // each an empty string, whereas no rows at all yields [].
  const struct {
    const char* name;
    std::string data;
    std::string yaml;
  } cases[] = {
      {"shorter than a header", std::string(19, '\0'), "!ruby/object:Table\nx: 0\ny: 0\nz: 0\ndata: []\n"},
      {"three dimensions, no layers", table(3, 2, 2, 0, 0, {}),
       "!ruby/object:Table\nx: 2\ny: 2\nz: 0\ndata: []\n"},
      {"two dimensions of width 0", table(2, 0, 2, 1, 0, {}),
       "!ruby/object:Table\nx: 0\ny: 2\nz: 1\ndata:\n- ''\n- ''\n"},
      {"missing elements are zero", table(2, 2, 2, 1, 4, {0xabcd}),
       "!ruby/object:Table\nx: 2\ny: 2\nz: 1\ndata:\n- abcd 0000\n- 0000 0000\n"},
      {"odd trailing byte ignored", table(1, 2, 1, 1, 2, {1}) + "\x07",
       "!ruby/object:Table\nx: 2\ny: 1\nz: 1\ndata:\n- 0001 0000\n"},
      {"negative sizes are zero", table(1, -3, -1, -1, 0, {}),
       "!ruby/object:Table\nx: 0\ny: 0\nz: 0\ndata:\n- ''\n"},
      {"zero dimensions: one row of count", table(0, 5, 1, 1, 2, {1, 2}),
       "!ruby/object:Table\nx: 5\ny: 1\nz: 1\ndata:\n- 0001 0002\n"},
      {"one dimension ignores y and z", table(1, 2, 3, 4, 2, {1, 2}),
       "!ruby/object:Table\nx: 2\ny: 3\nz: 4\ndata:\n- 0001 0002\n"},
      {"two dimensions need y above 0", table(2, 2, 0, 1, 0, {}),
       "!ruby/object:Table\nx: 2\ny: 0\nz: 1\ndata: []\n"},
  };
  for (const auto& c : cases) {
    MarshalDocument doc;
    // The streaming writer starts from the document's root, so the node has to be set as root
    // before both texts can be compared.
    doc.setRoot(doc.userDefined("Table", c.data));
    EXPECT_EQ(text(unpackValue(doc, doc.root())), c.yaml) << c.name;
    EXPECT_EQ(streamedText(doc), c.yaml) << c.name;
  }
  // Rows of one cell can read as numbers and get quoted; in a list, as a hash
  // key and as a hash value the text is the tree's too.
  MarshalDocument doc;
  const uint32_t one = doc.userDefined("Table", table(1, 1, 1, 1, 1, {0x1234}));
  // The same node serves as list item, hash key and hash value, so one table is written in three
  // positions, each with its own indentation and quoting.
  std::vector<std::pair<uint32_t, uint32_t>> pairs{{one, doc.integer(1)}, {doc.integer(2), one}};
  std::vector<uint32_t> items{one, doc.hash(pairs)};
  doc.setRoot(doc.array(items));
  const std::string tree = text(unpackValue(doc, doc.root()));
  // Makes sure that the quoted form really occurs; otherwise the comparison below could pass
  // without testing it.
  EXPECT_NE(tree.find("- '1234'"), std::string::npos) << tree;
  EXPECT_EQ(streamedText(doc), tree);
}

TEST(Unpack, StreamedTextIsTheTreeText) {
  // Shapes where writing node by node could part from the tree: keys that
  // collapse into one, keys that are lists or hashes, text that is not UTF-8
  // (in values, keys and instance variable names), empty and nested
  // collections in every position, long keys, multi-line text.
  const std::string longKey(200, 'k');
  // The first body has "a" and :a, which must come out once with the value 2. Collisions also
  // arise from names that change: @a loses its `@` and meets a, and in an event command @code
  // becomes c and meets a variable already called c.
  const std::string bodies[] = {
      "{" + ci(2) + str("a") + fix(1) + sym("a") + fix(2),
      "{" + ci(2) + arr({fix(1)}) + fix(1) + "{" + ci(0) + arr({}),
      "{" + ci(1) + "{" + ci(1) + fix(1) + fix(2) + "{" + ci(1) + str("in") + arr({arr({}), "{" + ci(0)}),
      arr({str("\xff\xfe"), "{" + ci(1) + str("\xff") + str("x"), obj("Foo", {{"@\xff", fix(1)}})}),
      obj("Foo", {{"@a", fix(1)}, {"a", fix(2)}}),
      obj("RPG::EventCommand", {{"@code", fix(1)}, {"c", fix(2)}, {"@parameters", arr({})}}),
      "{" + ci(2) + utf8Str(longKey) + fix(1) + utf8Str("two\nlines") + utf8Str("x\ny\n"),
      arr({arr({arr({})}), "{" + ci(1) + fix(1) + arr({"{" + ci(1) + fix(2) + arr({fix(3)})}), obj("E", {})}),
      "{" + ci(1) + obj("K", {}) + obj("V", {{"@list", arr({fix(1), utf8Str("")})}}),
      arr({"0", "T", "F", flo("1.5"), flo("inf"), utf8Str("null"), utf8Str("0012"), utf8Str(" lead")}),
  };
  // The result is dropped on purpose. The comparison happens inside unpackText, and no fixed text
  // is expected here.
  for (const auto& body : bodies) unpackText(body);
}

TEST(Unpack, StreamedTextOfEveryFixtureFileIsTheTreeText) {
  size_t files = 0;
  // Each entry in the fixtures directory must be a project with a Data directory, since the inner
  // iterator throws when it cannot open one.
  for (const auto& project : std::filesystem::directory_iterator(TAVREL_FIXTURES_DIR)) {
    for (const auto& entry : std::filesystem::directory_iterator(project.path() / "Data")) {
      const std::string name = entry.path().filename().string();
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // that skips the Scripts files.
      if (name.rfind("Scripts.", 0) == 0) continue;
      // Binary mode matters: on Windows, text mode would translate line endings and corrupt the
      // Marshal bytes.
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto doc = marshal::load(bytes);
      // Files that do not load as Marshal are passed over without a failure, so only the count at
      // the end shows whether enough of them were compared.
      if (!doc.ok()) continue;
      ++files;
      EXPECT_EQ(streamedText(*doc), text(unpackValue(*doc, doc->root()))) << entry.path();
    }
  }
  // Guards against an empty success: were all loads to fail, the loop would compare nothing and
  // still pass.
  EXPECT_GT(files, 50u);
}

TEST(Unpack, TableHeaderPromisingMillionsOfCellsIsBounded) {
  // 20 bytes that promise 2^31 x 2^31 x 3 cells: the output is bounded, and
  // the cells the data does not hold are zero.
  MarshalDocument doc;
  // The sizes multiplied together exceed a signed 64-bit integer, so the cell count must be
  // limited without relying on that product. The header's own count, -1, is no help either.
  const YamlValue v =
      unpackValue(doc, doc.userDefined("Table", table(3, INT32_MAX, INT32_MAX, 3, -1, {0x1234})));
  const yaml::Mapping& m = v.inner().asMapping();
  // The sizes are reported as the header gives them; only the data is cut short.
  EXPECT_EQ(*m.find("x"), YamlValue::integer(INT32_MAX));
  const auto& rows = m.find("data")->asSequence();
  // One row already uses up the whole allowance, so the y and z sizes add no more. The check has
  // to stop the test because rows[0] is read next.
  ASSERT_EQ(rows.size(), 1u);
  const std::string& row = rows[0].asString();
  EXPECT_EQ(row.substr(0, 10), "1234 0000 ");
  // A cell takes five characters, four digits and a space, so this limit equals 2^20 cells.
  EXPECT_LE(row.size(), size_t{5} << 20);

  // Zero-width rows are bounded too.
  const YamlValue empty =
      unpackValue(doc, doc.userDefined("Table", table(3, 0, INT32_MAX, INT32_MAX, 0, {})));
  // Rows without cells never use up a limit on cells, so the number of rows needs a limit of its
  // own, here 65536.
  EXPECT_LE(empty.inner().asMapping().find("data")->asSequence().size(), size_t{1} << 16);
}

TEST(Unpack, ColorAndToneData) {
  MarshalDocument doc;
  // Only the first 32 bytes are read and the rest is ignored, so too much data is accepted where
  // too little gives an empty object.
  EXPECT_EQ(text(unpackValue(doc, doc.userDefined("Tone", four(1, 2, 3, 4) + "extra"))),
            "!ruby/object:Tone\nred: 1.0\ngreen: 2.0\nblue: 3.0\ngray: 4.0\n");
  EXPECT_EQ(text(unpackValue(doc, doc.userDefined("Tone", ""))), "!ruby/object:Tone {}\n");
  // The sign of -0.0 is kept, and 1e20 is written in exponent form without a .0 added.
  EXPECT_EQ(text(unpackValue(doc, doc.userDefined("Color", four(0.5, -0.0, 1e20, 0)))),
            "!ruby/object:Color\nred: 0.5\ngreen: -0.0\nblue: 1e20\nalpha: 0.0\n");
}

TEST(Unpack, DeepNestingDoesNotUseTheCallStack) {
  // Built directly (the reader bounds depth); the walk keeps its own stack.
  MarshalDocument doc;
  // The nesting is built from the inside out: each pass wraps the previous node in a new one-item
  // array, so the last node made is the outermost.
  uint32_t node = doc.integer(42);
  constexpr int kDepth = 3000;
  for (int i = 0; i < kDepth; ++i) {
    std::vector<uint32_t> one{node};
    node = doc.array(one);
  }
  YamlValue v = unpackValue(doc, node);
  const YamlValue* cur = &v;
  int depth = 0;
  // The check descends with a loop as well, so that the test itself does not recurse 3000 levels.
  while (cur->isSequence()) {
    ASSERT_EQ(cur->asSequence().size(), 1u);
    cur = &cur->asSequence()[0];
    ++depth;
  }
  // The exact depth is compared, so a walk that cut off or flattened levels would be caught, and
  // the innermost 42 shows that the value at the bottom arrived.
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(*cur, YamlValue::integer(42));
}

}  // namespace
}  // namespace tavrel::convert
