// Reading YAML text back into value trees: scalar resolution, tags, aliases,
// limits and error texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/yaml/test_values.h"
#include "yaml/parser.h"

namespace tavrel::yaml {
namespace {

using namespace testing;

YamlValue parse(const std::string& text) {
  auto r = parseYaml(text);
  EXPECT_TRUE(r.ok()) << r.error() << "\n--- text:\n" << text;
  return r.ok() ? *r : YamlValue::string("<parse failed>");
}

std::string parseError(const std::string& text) {
  auto r = parseYaml(text);
  EXPECT_FALSE(r.ok()) << "parsed:\n" << text;
  return r.ok() ? std::string() : r.error();
}

struct ResolveCase {
  std::string text;
  YamlValue value;
};

TEST(YamlParser, PlainScalarResolution) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ResolveCase cases[] = {
      {"null", N()},
      {"Null", N()},
      {"NULL", N()},
      {"~", N()},
      {"nULL", S("nULL")},
      {"true", B(true)},
      {"True", B(true)},
      {"TRUE", B(true)},
      {"false", B(false)},
      {"False", B(false)},
      {"FALSE", B(false)},
      {"yes", S("yes")},
      {"tRUE", S("tRUE")},
      {"0", I(0)},
      {"-0", I(0)},
      {"+17", I(17)},
      {"-17", I(-17)},
      {"0x1f", I(31)},
      {"0xFF", I(255)},
      {"-0x10", I(-16)},
      {"0o17", I(15)},
      {"0b101", I(5)},
      {"+0b1", I(1)},
      {"0x", S("0x")},
      {"0b102", S("0b102")},
      {"0o8", S("0o8")},
      {"0X1F", S("0X1F")},
      {"18446744073709551615", YamlValue::unsignedInteger(std::numeric_limits<uint64_t>::max())},
      {"-9223372036854775808", I(std::numeric_limits<int64_t>::min())},
      {"18446744073709551616", F(18446744073709551616.0)},
      {"-9223372036854775809", F(-9223372036854775809.0)},
      {"0x10000000000000000", S("0x10000000000000000")},
      {"0012", S("0012")},
      {"-007", S("-007")},
      {"1.5", F(1.5)},
      {"-68.0", F(-68.0)},
      {"1.", F(1.0)},
      {".5", F(0.5)},
      {"+.5", F(0.5)},
      {"1e5", F(1e5)},
      {"1E-5", F(1e-5)},
      {"2.5e+3", F(2500.0)},
      {"1e400", F(inf)},
      {"-1e400", F(-inf)},
      {"1e-400", F(0.0)},
      {"-1e-400", F(-0.0)},
      {"-0.0", F(-0.0)},
      {"00.5", F(0.5)},
      {".inf", F(inf)},
      {".Inf", F(inf)},
      {"+.INF", F(inf)},
      {"-.inf", F(-inf)},
      {".nan", F(nan)},
      {".NaN", F(nan)},
      {".NAN", F(nan)},
      {"-.nan", S("-.nan")},
      {"inf", S("inf")},
      {"nan", S("nan")},
      {".", S(".")},
      {"1e", S("1e")},
      {"e5", S("e5")},
      {"1.5.2", S("1.5.2")},
      {"1_000", S("1_000")},
      {"12:30", S("12:30")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text), c.value);
    EXPECT_EQ(parse("k: " + c.text).asMapping().find("k") ? *parse("k: " + c.text).asMapping().find("k")
                                                          : YamlValue::string("missing"),
              c.value);
  }
}

TEST(YamlParser, QuotedAndBlockScalarsAreStrings) {
  EXPECT_EQ(parse("- '123'\n- \"true\"\n- ''\n- |\n  7\n- >-\n  null\n- '~'\n"),
            Seq({S("123"), S("true"), S(""), S("7\n"), S("null"), S("~")}));
}

TEST(YamlParser, EmptyValuesAreNull) {
  EXPECT_EQ(parse("a:\nb: ~\n"), Map({{S("a"), N()}, {S("b"), N()}}));
  EXPECT_EQ(parse("---\n"), N());
  EXPECT_EQ(parse("- \n-\n"), Seq({N(), N()}));
}

TEST(YamlParser, LocalTagsMakeTaggedValues) {
  const YamlValue v = parse(
      "!ruby/object:RPG::Map\n"
      "events:\n"
      "  1: !ruby/object:RPG::Event\n"
      "    id: 1\n"
      "list: !seqtag\n"
      "- !x 5\n"
      "- !x '5'\n"
      "- !<!verbatim> {}\n");
  ASSERT_TRUE(v.isTagged());
  EXPECT_EQ(v.tag(), "!ruby/object:RPG::Map");
  const Mapping& m = v.inner().asMapping();
  const YamlValue* ev = m.find("events")->asMapping().find(I(1));
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(*ev, Obj("RPG::Event", {{S("id"), I(1)}}));
  EXPECT_EQ(*m.find("list"),
            YamlValue::tagged("!seqtag", Seq({YamlValue::tagged("!x", I(5)), YamlValue::tagged("!x", S("5")),
                                              YamlValue::tagged("!verbatim", YamlValue::mapping())})));
}

TEST(YamlParser, NonLocalTags) {
  // !!str keeps the text; other standard tags and the bare `!` add no tag.
  EXPECT_EQ(parse("- !!str 123\n- !!int 5\n- ! 12\n- !!map {a: 1}\n"),
            Seq({S("123"), I(5), S("12"), Map({{S("a"), I(1)}})}));
  // A tag handle declared by the document resolves to its prefix.
  EXPECT_EQ(parse("%TAG !r! !ruby/object:\n---\n!r!Color {}\n"),
            YamlValue::tagged("!ruby/object:Color", YamlValue::mapping()));
}

TEST(YamlParser, DuplicateKeysKeepFirstPositionAndLastValue) {
  EXPECT_EQ(parse("a: 1\nb: 2\na: 3\n"), Map({{S("a"), I(3)}, {S("b"), I(2)}}));
  // Keys that are equal as values are duplicates even when written differently.
  EXPECT_EQ(parse("1: x\n0x1: y\n'1': z\n"), Map({{I(1), S("y")}, {S("1"), S("z")}}));
  // Also past the size at which mappings keep a key index.
  std::string text;
  for (int i = 0; i < 100; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  text += "k7: last\nk99: end\n";
  const YamlValue big = parse(text);
  ASSERT_EQ(big.asMapping().size(), 100u);
  EXPECT_EQ(big.asMapping().entries()[7].second, S("last"));
  EXPECT_EQ(big.asMapping().entries()[99].second, S("end"));
}

TEST(YamlParser, AliasesExpandIntoCopies) {
  const YamlValue v = parse("a: &x [1, {b: 2}]\nc: *x\nd: &s text\ne: *s\nf: &t !x {k: v}\ng: *t\n");
  const Mapping& m = v.asMapping();
  EXPECT_EQ(*m.find("c"), Seq({I(1), Map({{S("b"), I(2)}})}));
  EXPECT_EQ(*m.find("a"), *m.find("c"));
  EXPECT_EQ(*m.find("e"), S("text"));
  EXPECT_EQ(*m.find("g"), YamlValue::tagged("!x", Map({{S("k"), S("v")}})));
  // A redefined anchor refers to its latest node.
  EXPECT_EQ(parse("- &a 1\n- *a\n- &a 2\n- *a\n"), Seq({I(1), I(1), I(2), I(2)}));
}

TEST(YamlParser, AliasErrors) {
  EXPECT_EQ(parseError("a: *nope\n"), "unknown anchor 'nope' at line 1 column 4");
  // An alias inside its own anchor is never complete, so never known.
  EXPECT_EQ(parseError("a: &x [1, *x]\n"), "unknown anchor 'x' at line 1 column 11");
  // Nine levels of ten-fold aliases would be a billion nodes.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    const char p = static_cast<char>(c - 1);
    bomb += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + p;
    bomb += "]\n";
  }
  const std::string err = parseError(bomb);
  EXPECT_NE(err.find("aliases expand to too much data"), std::string::npos) << err;
  // Large strings count too.
  std::string big = "a: &a " + std::string(1 << 20, 'x') + "\nb: [";
  for (int i = 0; i < 300; ++i) big += "*a, ";
  big += "*a]\n";
  EXPECT_NE(parseError(big).find("aliases expand to too much data"), std::string::npos);
}

TEST(YamlParser, DepthLimit) {
  auto nested = [](int n) {
    return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']');
  };
  EXPECT_TRUE(parseYaml(nested(128)).ok());
  EXPECT_EQ(parseError(nested(129)), "recursion limit exceeded");
  EXPECT_EQ(parseError(nested(100000)), "recursion limit exceeded");
  std::string blocks;
  for (int i = 0; i < 129; ++i) blocks += std::string(static_cast<size_t>(i) * 2, ' ') + "k:\n";
  blocks += std::string(258, ' ') + "v\n";
  EXPECT_EQ(parseError(blocks), "recursion limit exceeded");
  // Aliases cannot be used to get around the limit.
  const std::string deep =
      "a: &d " + nested(100) + "\nb: " + std::string(40, '[') + "*d" + std::string(40, ']') + "\n";
  EXPECT_EQ(parseError(deep), "recursion limit exceeded");
}

// Text the fast block reader must leave to libyaml, which reads it differently
// from a plain line scan or refuses it.
TEST(YamlParser, TheFastReaderLeavesWhatLibyamlReadsDifferently) {
  const std::vector<std::string> texts = {
      "a: x\xE2\x80\xA8y\n",  // U+2028 breaks the line for libyaml
      "a: x\xC2\x85y\n",      // so does U+0085
      "a: x\xC2\x90y\n",      // C1 control: refused
      "\xEF\xBB\xBF"
      "a: 1\n",  // byte-order mark
      "a: 1\n\xEF\xBB\xBF"
      "b: 2\n",               // one at a line start is skipped
      "a: x\xEF\xBF\xBEy\n",  // non-character
      "a: x\xC3y\n",          // invalid UTF-8
      "a: x\xE0\x80\x80y\n",  // overlong
      "a: x\xED\xA0\x80y\n",  // surrogate
      "a: 1 # note\n",        // comment
      "a: x#y # note\n",      // a comment after a '#' that is not one
      "a#b: c # note\n",      // the same after the key
      "a: &x 1\nb: *x\n",     // anchors
      "a: [1, 2]\n",          // flow content
      "a: b\n  c\n",          // multi-line plain scalar
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseYaml(text, YamlReader::FastOnly).ok());
    auto slow = parseYaml(text, YamlReader::Libyaml);
    auto any = parseYaml(text);
    ASSERT_EQ(any.ok(), slow.ok());
    if (any.ok())
      EXPECT_EQ(*any, *slow);
    else
      EXPECT_EQ(any.error(), slow.error());
  }
  // And takes what it should, with non-ASCII text in it.
  auto fast =
      parseYaml("- !ruby/object:RPG::Actor\n  name: \"Ren\\u00e9e\"\n  nick: Æsa ☃\n", YamlReader::FastOnly);
  ASSERT_TRUE(fast.ok()) << fast.error();
  EXPECT_EQ(*fast, *parseYaml("- !ruby/object:RPG::Actor\n  name: \"Ren\\u00e9e\"\n  nick: Æsa ☃\n",
                              YamlReader::Libyaml));
}

// The fast reader scans text many bytes at a time: what it must refuse is
// refused wherever it stands in a long line, and line feeds, which end every
// short line, never stop it taking a text.
TEST(YamlParser, TheFastReaderRefusesAtEveryOffset) {
  const std::vector<std::string> refused = {
      "\x01", "\x1F",     "\x7F",         "\t",           "\r",
      "\xC3", "\xC2\x90", "\xE2\x80\xA8", "\xEF\xBB\xBF", "\xF5\x80\x80\x80"};
  for (size_t at = 0; at < 40; ++at) {
    const std::string before = "a: " + std::string(at, 'x');
    const std::string after = std::string(40 - at, 'y') + "\nb: " + std::string(1 + at % 7, 'z') + "\n";
    auto taken = parseYaml(before + "\xC3\xA9" + after, YamlReader::FastOnly);
    ASSERT_TRUE(taken.ok()) << at << ": " << taken.error();
    EXPECT_EQ(taken->asMapping().find("a")->asString(),
              std::string(at, 'x') + "\xC3\xA9" + std::string(40 - at, 'y'));
    // Keys, colons inside values and comments at every offset, up to the
    // text's last byte.
    for (const std::string& text :
         {"k" + std::string(at, 'x') + ": v\n", "k: " + std::string(at + 1, 'x') + ":y\n",
          "k: " + std::string(at + 1, 'x') + ":y"}) {
      auto read = parseYaml(text, YamlReader::FastOnly);
      ASSERT_TRUE(read.ok()) << text << ": " << read.error();
      EXPECT_EQ(*read, *parseYaml(text, YamlReader::Libyaml)) << text;
    }
    EXPECT_FALSE(parseYaml("k: " + std::string(at, 'x') + " #c\n", YamlReader::FastOnly).ok()) << at;
    EXPECT_FALSE(parseYaml("k: " + std::string(at, 'x') + " #", YamlReader::FastOnly).ok()) << at;
    for (const std::string& bad : refused)
      EXPECT_FALSE(parseYaml(before + bad + after, YamlReader::FastOnly).ok())
          << at << " " << ::testing::PrintToString(bad);
  }
  // Short lines: a line feed at every offset of the scan.
  std::string lines;
  for (int i = 0; i < 64; ++i)
    lines += "k" + std::to_string(i) + ": " + std::string(static_cast<size_t>(1 + i % 19), 'v') + "\n";
  auto many = parseYaml(lines, YamlReader::FastOnly);
  ASSERT_TRUE(many.ok()) << many.error();
  EXPECT_EQ(many->asMapping().size(), 64u);
  EXPECT_EQ(*many, *parseYaml(lines, YamlReader::Libyaml));
}

TEST(YamlParser, DocumentCount) {
  EXPECT_EQ(parseError(""), "EOF while parsing a value");
  EXPECT_EQ(parseError("# only a comment\n\n"), "EOF while parsing a value");
  EXPECT_EQ(parseError("a: 1\n---\nb: 2\n"),
            "deserializing from YAML containing more than one document is not supported");
  EXPECT_EQ(parseError("--- 1\n--- 2\n"),
            "deserializing from YAML containing more than one document is not supported");
  EXPECT_EQ(parse("--- 1\n...\n"), I(1));
}

TEST(YamlParser, SyntaxErrorsCarryLineAndColumn) {
  EXPECT_EQ(parseError("a: 1\nb: 2\n  c: 3\n"),
            "mapping values are not allowed in this context at line 3 column 4");
  EXPECT_EQ(parseError("a:\n  b: 1\n c: 2\n"),
            "did not find expected key at line 3 column 2, while parsing a block mapping at line 1 column 1");
  EXPECT_EQ(parseError("a: [1, 2\n"),
            "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 "
            "column 4");
  EXPECT_EQ(
      parseError("a: 'open\n"),
      "found unexpected end of stream at line 2 column 1, while scanning a quoted scalar at line 1 column 4");
  EXPECT_EQ(parseError("a: b\n\xff\n"), "invalid leading UTF-8 octet at line 2 column 1");
  EXPECT_EQ(parseError("é: \x01\n"), "control characters are not allowed at line 1 column 4");
}

}  // namespace
}  // namespace tavrel::yaml
