// Exact text written for value trees: the layout other parts of the program and
// users' version control rely on.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/yaml/test_values.h"
#include "yaml/emitter.h"
#include "yaml/parser.h"

namespace tavrel::yaml {
namespace {

using namespace testing;

// Builds value trees with the short helpers, emits them and compares the result with the exact
// text, so key order, indentation and quoting all count. The string and number tables, and the
// tests where libyaml's exact form is not pinned, also parse text back to show that no value
// changes type. A failed emit is recorded without stopping the test and yields an empty string, so
// the comparison after it fails too. Cases that expect a failure therefore call emitYaml directly.
std::string emit(const YamlValue& v) {
  auto r = emitYaml(v);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : std::string();
}

// The fields come out in the order given here, so c, i, p is part of the expected text.
YamlValue command(int64_t code, int64_t indent, YamlValue params) {
  return Obj("RPG::EventCommand", {{S("c"), I(code)}, {S("i"), I(indent)}, {S("p"), std::move(params)}});
}

TEST(YamlEmitter, ObjectAtTopOfFile) {
  const YamlValue v = Obj("RPG::Event::Page::Graphic", {{S("tile_id"), I(0)},
                                                        {S("character_name"), S("Actor1")},
                                                        {S("character_index"), I(2)},
                                                        {S("direction"), I(2)},
                                                        {S("pattern"), I(0)}});
  // With no parent key, the tag takes a line of its own and the fields stay at column 0.
  EXPECT_EQ(emit(v),
            "!ruby/object:RPG::Event::Page::Graphic\n"
            "tile_id: 0\n"
            "character_name: Actor1\n"
            "character_index: 2\n"
            "direction: 2\n"
            "pattern: 0\n");
}

TEST(YamlEmitter, NestedObjectGoesAfterTheKey) {
  const YamlValue v =
      Map({{S("bgm"), Obj("RPG::BGM", {{S("name"), S("")}, {S("pitch"), I(100)}, {S("volume"), I(100)}})}});
  // The tag shares the key's line and the fields move in by two. The empty name needs its quotes,
  // because a bare "name:" would read back as null.
  EXPECT_EQ(emit(v),
            "bgm: !ruby/object:RPG::BGM\n"
            "  name: ''\n"
            "  pitch: 100\n"
            "  volume: 100\n");
}

TEST(YamlEmitter, CommandListStartsAtTheKeyColumn) {
  const YamlValue v =
      Map({{S("list"), Seq({command(101, 0, Seq({S(""), I(0), I(0), I(2)})), command(0, 0, Seq({}))})}});
  // A list's dashes stand at the column of the key that holds it: 0 under "list", 2 under "p". The
  // fields of an item sit two columns past its dash. An empty list has no dash lines to show, so
  // it becomes [] on the key's line.
  EXPECT_EQ(emit(v),
            "list:\n"
            "- !ruby/object:RPG::EventCommand\n"
            "  c: 101\n"
            "  i: 0\n"
            "  p:\n"
            "  - ''\n"
            "  - 0\n"
            "  - 0\n"
            "  - 2\n"
            "- !ruby/object:RPG::EventCommand\n"
            "  c: 0\n"
            "  i: 0\n"
            "  p: []\n");
}

TEST(YamlEmitter, ToneInsideParameters) {
  const YamlValue tone =
      Obj("Tone", {{S("red"), F(-68)}, {S("green"), F(-68)}, {S("blue"), F(0)}, {S("gray"), F(0)}});
  // Checks indentation through a further level: the parameters' dashes are at column 2, so the
  // tone's fields land at 4. Whole floats keep ".0", since a plain -68 would read back as an
  // integer.
  const YamlValue v = Seq({command(223, 0, Seq({tone, I(60), B(true)}))});
  EXPECT_EQ(emit(v),
            "- !ruby/object:RPG::EventCommand\n"
            "  c: 223\n"
            "  i: 0\n"
            "  p:\n"
            "  - !ruby/object:Tone\n"
            "    red: -68.0\n"
            "    green: -68.0\n"
            "    blue: 0.0\n"
            "    gray: 0.0\n"
            "  - 60\n"
            "  - true\n");
}

TEST(YamlEmitter, ColorAndEmptyColor) {
  const YamlValue color =
      Obj("Color", {{S("red"), F(255)}, {S("green"), F(255)}, {S("blue"), F(255)}, {S("alpha"), F(170)}});
  EXPECT_EQ(emit(color), "!ruby/object:Color\nred: 255.0\ngreen: 255.0\nblue: 255.0\nalpha: 170.0\n");
  // Without fields, {} follows the tag on the same line.
  EXPECT_EQ(emit(YamlValue::tagged("!ruby/object:Color", YamlValue::mapping())), "!ruby/object:Color {}\n");
}

TEST(YamlEmitter, Tables) {
  // The rows are strings, yet they need no quotes: the space inside "0600 0600" keeps it from
  // reading as a number.
  const YamlValue table = Map(
      {{S("data"),
        Obj("Table", {{S("x"), I(2)},
                      {S("y"), I(2)},
                      {S("z"), I(2)},
                      {S("data"), Seq({S("0600 0600"), S("0600 0601"), S("0000 0000"), S("0000 0000")})}})}});
  EXPECT_EQ(emit(table),
            "data: !ruby/object:Table\n"
            "  x: 2\n"
            "  y: 2\n"
            "  z: 2\n"
            "  data:\n"
            "  - 0600 0600\n"
            "  - 0600 0601\n"
            "  - 0000 0000\n"
            "  - 0000 0000\n");
  // Rows of a table without rows and a row of width 0.
  const YamlValue odd =
      Obj("Table", {{S("x"), I(0)}, {S("data"), Seq({S(""), S("")})}, {S("none"), Seq({})}});
  // Two empty rows and no rows must stay distinct: the first gives two quoted items, the second
  // [].
  EXPECT_EQ(emit(odd), "!ruby/object:Table\nx: 0\ndata:\n- ''\n- ''\nnone: []\n");
}

TEST(YamlEmitter, IntegerKeysAndListFiles) {
  const YamlValue infos =
      Map({{I(1), Obj("RPG::MapInfo", {{S("name"), S("MAP001")}, {S("parent_id"), I(0)}})},
           {I(2), Obj("RPG::MapInfo", {{S("name"), S("MAP002")}, {S("parent_id"), I(1)}})}});
  // Integer keys are written bare; the parser treats 1 and '1' as different keys.
  EXPECT_EQ(emit(infos),
            "1: !ruby/object:RPG::MapInfo\n"
            "  name: MAP001\n"
            "  parent_id: 0\n"
            "2: !ruby/object:RPG::MapInfo\n"
            "  name: MAP002\n"
            "  parent_id: 1\n");
  // The leading null is written out, so the actor with id 1 keeps index 1 in the list.
  const YamlValue actors = Seq({N(), Obj("RPG::Actor", {{S("id"), I(1)}, {S("name"), S("Hero")}})});
  EXPECT_EQ(emit(actors),
            "- null\n"
            "- !ruby/object:RPG::Actor\n"
            "  id: 1\n"
            "  name: Hero\n");
  // An untagged mapping starts right after the dash, where a tagged one would have its tag.
  EXPECT_EQ(emit(Seq({Map({{S("id"), I(1)}, {S("name"), S("a")}})})), "- id: 1\n  name: a\n");
}

TEST(YamlEmitter, TopLevelScalarsAndEmptyCollections) {
  EXPECT_EQ(emit(N()), "null\n");
  EXPECT_EQ(emit(Seq({})), "[]\n");
  EXPECT_EQ(emit(YamlValue::mapping()), "{}\n");
  // The last item is a list whose only item is an empty list, hence two dashes on one line.
  EXPECT_EQ(emit(Seq({Seq({}), YamlValue::mapping(), Seq({Seq({})})})), "- []\n- {}\n- - []\n");
}

// The text is a std::string so that it can hold a NUL byte; that case passes its length, 5,
// because a plain literal would be cut at the NUL.
struct StyleCase {
  std::string text;
  std::string line;  // what follows "note: "
};

TEST(YamlEmitter, StringStyles) {
  // Text is quoted when it would read back as another type or break the syntax. Near misses such
  // as "0x", "1e" and "nULL" stay plain because they already resolve to strings. Single quotes are
  // the usual choice, with inner ones doubled, so 'q' becomes '''q'''. Tabs, carriage returns and
  // NULs need escapes and so force double quotes.
  const StyleCase cases[] = {
      {"Yes", "Yes"},
      {"walk", "walk"},
      {"", "''"},
      {"007", "'007'"},
      {"-007", "'-007'"},
      {"00", "'00'"},
      {"123", "'123'"},
      {"-5", "'-5'"},
      {"+5", "'+5'"},
      {"0x1F", "'0x1F'"},
      {"-0o17", "'-0o17'"},
      {"0b101", "'0b101'"},
      {"18446744073709551616", "'18446744073709551616'"},
      {"1.5", "'1.5'"},
      {"1e5", "'1e5'"},
      {"1.", "'1.'"},
      {".5", "'.5'"},
      {"-.5E-3", "'-.5E-3'"},
      {"1e400", "'1e400'"},
      {".inf", "'.inf'"},
      {"-.Inf", "'-.Inf'"},
      {"+.INF", "'+.INF'"},
      {".nan", "'.nan'"},
      {".NaN", "'.NaN'"},
      {"true", "'true'"},
      {"FALSE", "'FALSE'"},
      {"True", "'True'"},
      {"~", "'~'"},
      {"null", "'null'"},
      {"NULL", "'NULL'"},
      {"nULL", "nULL"},
      {"0x", "0x"},
      {"0xG", "0xG"},
      {"1e", "1e"},
      {"inf", "inf"},
      {"1_000", "1_000"},
      {"it's", "it's"},
      {"a: b", "'a: b'"},
      {"a #b", "'a #b'"},
      {"- x", "'- x'"},
      {" lead", "' lead'"},
      {"trail ", "'trail '"},
      {"'q'", "'''q'''"},
      {"\"q\"", "'\"q\"'"},
      {"tab\there", "\"tab\\there\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"cr\rx", "\"cr\\rx\""},
      {"Pokémon 日本", "Pokémon 日本"},
      {"\xEF\xBB\xBF"
       "bom",
       "\"\\uFEFFbom\""},
      // libyaml writes U+2028 as a line break inside the quotes and reads it back as one.
      {"line\xE2\x80\xA8sep", "'line\xE2\x80\xA8  sep'"},
      {"@at", "'@at'"},
      {"*star", "'*star'"},
      {"!bang", "'!bang'"},
      {"%pct", "'%pct'"},
      {"[x]", "'[x]'"},
      {"x[y]", "x[y]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(emit(Map({{S("note"), S(c.text)}})), "note: " + c.line + "\n") << "text: " << c.text;
    // Parses the expected line, not the emitted one, so the table itself is checked against the
    // parser even when the emitter differs.
    auto back = parseYaml("note: " + c.line + "\n");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back->asMapping().find("note"), S(c.text)) << "text: " << c.text;
  }
}

TEST(YamlEmitter, MultiLineStringsUseLiteralBlocks) {
  // "|-" marks text without a final line feed, while "|" keeps the one in "end\n".
  EXPECT_EQ(emit(Map({{S("note"), S("Hello\nWorld")}})), "note: |-\n  Hello\n  World\n");
  EXPECT_EQ(emit(Map({{S("note"), S("end\n")}})), "note: |\n  end\n");
  EXPECT_EQ(emit(Seq({S("a\n\nb")})), "- |-\n  a\n\n  b\n");
  // A leading space cannot start a block; libyaml falls back to double quotes.
  EXPECT_EQ(emit(Map({{S("note"), S(" x\ny")}})), "note: |2-\n   x\n  y\n");
  // A multi-line key is not a simple key.
  const std::string keyed = emit(Map({{S("a\nb"), I(1)}}));
  // Only the round trip is checked here, not the layout chosen for such a key.
  auto back = parseYaml(keyed);
  ASSERT_TRUE(back.ok()) << back.error() << "\n" << keyed;
  EXPECT_EQ(*back, Map({{S("a\nb"), I(1)}}));
}

struct NumberCase {
  YamlValue value;
  std::string text;
};

TEST(YamlEmitter, Numbers) {
  const double inf = std::numeric_limits<double>::infinity();
  // Floats switch to an exponent at the edges shown: 9999999999999998.0 is written in full but
  // 1e16 is not, and 1e-5 gives 0.00001 while 9.99e-6 keeps its exponent. An exponent already
  // marks a float, so 1e16 needs no ".0".
  const NumberCase cases[] = {
      {F(255.0), "255.0"},
      {F(0.5), "0.5"},
      {F(-68.0), "-68.0"},
      {F(0.00012), "0.00012"},
      {F(0.1), "0.1"},
      {F(1e16), "1e16"},
      {F(-1e16), "-1e16"},
      {F(1.5e-7), "1.5e-7"},
      {F(1.234e20), "1.234e20"},
      {F(0.0), "0.0"},
      {F(-0.0), "-0.0"},
      {F(std::nan("")), ".nan"},
      {F(-std::nan("")), ".nan"},
      {F(inf), ".inf"},
      {F(-inf), "-.inf"},
      {F(1e-5), "0.00001"},
      {F(9.99e-6), "9.99e-6"},
      {F(9999999999999998.0), "9999999999999998.0"},
      {F(123456789.125), "123456789.125"},
      {F(5e-324), "5e-324"},
      {F(1.7976931348623157e308), "1.7976931348623157e308"},
      {F(100.0), "100.0"},
      {I(0), "0"},
      {I(-1), "-1"},
      {I(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {YamlValue::unsignedInteger(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {B(false), "false"},
      {N(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(emit(Seq({c.value})), "- " + c.text + "\n");
    auto back = parseYaml(c.text);
    ASSERT_TRUE(back.ok()) << back.error();
    // The two NaN rows rely on YamlValue equality treating NaNs as equal, whatever their sign.
    EXPECT_EQ(*back, c.value) << c.text;
  }
}

TEST(YamlEmitter, TagsOnSequencesScalarsAndKeys) {
  EXPECT_EQ(emit(Map({{S("a"), YamlValue::tagged("!x", Seq({I(1)}))}})), "a: !x\n- 1\n");
  // The tag does not say whether its content is a string or a number, so the string "5" keeps its
  // quotes and the integer 5 below stays bare.
  EXPECT_EQ(emit(Map({{S("a"), YamlValue::tagged("!x", S("5"))}})), "a: !x '5'\n");
  EXPECT_EQ(emit(Map({{S("a"), YamlValue::tagged("!x", I(5))}})), "a: !x 5\n");
  // Non-ASCII class names are escaped in the tag and read back unchanged.
  const YamlValue odd = YamlValue::tagged("!ruby/object:Ünï Cödé", YamlValue::mapping());
  auto text = emitYaml(odd);
  ASSERT_TRUE(text.ok()) << text.error();
  auto back = parseYaml(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  // Compares whole values, so both the tag and the empty mapping under it must survive.
  EXPECT_EQ(*back, odd) << *text;
}

TEST(YamlEmitter, FailuresAreReported) {
  // A YAML node carries at most one tag, so there is no way to write this tree.
  auto nested = emitYaml(YamlValue::tagged("!a", YamlValue::tagged("!b", YamlValue::mapping())));
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error(), "a tagged value cannot hold another tagged value");
  // The bytes FF and FE never occur in UTF-8. The valid first item shows that one bad string fails
  // the whole call, and only a non-empty message is required.
  auto badUtf8 = emitYaml(Seq({S("ok"), S("\xff\xfe")}));
  ASSERT_FALSE(badUtf8.ok());
  EXPECT_FALSE(badUtf8.error().empty());
  auto emptyTag = emitYaml(YamlValue::tagged("", YamlValue::mapping()));
  ASSERT_FALSE(emptyTag.ok());
}

}  // namespace
}  // namespace tavrel::yaml
