// Values that the YAML form used to lose or could not read back: bytes that
// are not UTF-8, Rect and other user-defined dumps, class names that are not
// plain tag text; and the bounds that keep hostile Marshal input from costing
// unbounded work (object links, Bignums, nesting).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "convert/pack.h"
#include "convert/unpack.h"
#include "tests/convert/marshal_test_support.h"
#include "yaml/emitter.h"
#include "yaml/parser.h"

namespace tavrel::convert {
namespace {

namespace fs = std::filesystem;
using marshal::Encoding;
using marshal::Kind;
using marshal::MarshalDocument;
using yaml::YamlReader;
using yaml::YamlValue;

std::string ci(long n) {  // the format's compact integer, for counts below 123 and small words
  if (n == 0) return std::string(1, '\0');
  if (n > 0 && n < 123) return std::string(1, static_cast<char>(n + 5));
  std::string bytes;
  for (long v = n; v != 0; v >>= 8) bytes.push_back(static_cast<char>(v & 0xff));
  return std::string(1, static_cast<char>(bytes.size())) + bytes;
}
std::string raw(std::string_view s) {
  return ci(static_cast<long>(s.size())) + std::string(s);
}
std::string le32(int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
  return out;
}
// A Table dump of three dimensions with the given header and cell bytes.
std::string table(int32_t x, int32_t y, int32_t z, int32_t count, std::string_view cells = {}) {
  return "u:\x0aTable" + raw(le32(3) + le32(x) + le32(y) + le32(z) + le32(count) + std::string(cells));
}

// Unpack, write the text, read it back with the given reader, pack: the text
// and the packed document (empty text on a failure, with the reason in `error`).
struct Trip {
  std::string text;
  std::string error;
  MarshalDocument packed;
};

Trip roundTrip(const MarshalDocument& doc, YamlReader reader = YamlReader::Auto) {
  Trip t;
  const YamlValue unpacked = unpackValue(doc, doc.root());
  auto text = yaml::emitYaml(unpacked);
  if (!text.ok()) return t.error = "emit: " + text.error(), std::move(t);
  auto value = yaml::parseYaml(*text, reader);
  if (!value.ok()) return t.error = "parse: " + value.error(), std::move(t);
  if (!(*value == unpacked)) return t.error = "read back as another value", std::move(t);
  t.text = std::move(*text);
  t.packed.setRoot(packValue(*value, t.packed));
  return t;
}

constexpr YamlReader kReaders[] = {YamlReader::Auto, YamlReader::Libyaml};

// --- bytes that are not UTF-8 -------------------------------------------------

TEST(LosslessValues, BytesThatAreNotUtf8ComeBackUnchangedWithoutAnEncoding) {
  const std::string bin = std::string(
      "\xff\x00"
      "ab",
      4);
  MarshalDocument doc;
  std::vector<std::pair<uint32_t, uint32_t>> pairs{{doc.string(bin, Encoding::None), doc.integer(1)}};
  const std::vector<uint32_t> items{doc.string(bin, Encoding::Utf8), doc.symbolNode("\xfe\xfd"),
                                    doc.hash(pairs), doc.string("caf\xc3\xa9", Encoding::None)};
  const std::vector<std::pair<std::string_view, uint32_t>> ivars{
      {"@data", doc.namedString(bin, "Shift_JIS")}, {"@list", doc.array(items)}, {"@\xff", doc.integer(2)}};
  doc.setRoot(doc.object("Foo", ivars));

  for (YamlReader reader : kReaders) {
    const Trip t = roundTrip(doc, reader);
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.text,
              "!ruby/object:Foo\n"
              "data: !binary |-\n"
              "  /wBhYg==\n"
              "list:\n"
              "- !binary |-\n"
              "  /wBhYg==\n"
              "- !binary |-\n"
              "  /v0=\n"
              "- !binary \"/wBhYg==\": 1\n"  // a short key, as libyaml writes one
              "- café\n"
              "!binary \"/w==\": 2\n");
    const MarshalDocument& p = t.packed;
    auto members = p.members(p.root());
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(p.symbol(members[2].symbol), "@\xff");
    auto expectBytes = [&](uint32_t node, std::string_view bytes, Encoding encoding, const char* what) {
      EXPECT_EQ(p.node(node).kind, Kind::String) << what;
      EXPECT_EQ(p.node(node).encoding, encoding) << what;
      EXPECT_EQ(p.bytes(node), bytes) << what;
    };
    expectBytes(members[0].node, bin, Encoding::None, "legacy-encoded value");
    auto list = p.children(members[1].node);
    ASSERT_EQ(list.size(), 4u);
    expectBytes(list[0], bin, Encoding::None, "UTF-8 marked but not UTF-8");
    expectBytes(list[1], "\xfe\xfd", Encoding::None, "symbol");
    expectBytes(p.children(list[2])[0], bin, Encoding::None, "hash key");
    expectBytes(list[3], "caf\xc3\xa9", Encoding::Utf8, "valid UTF-8 stays text");
  }
}

TEST(LosslessValues, BinaryScalarsReadAsOtherWritersWriteThem) {
  const struct {
    const char* name;
    const char* yaml;
    std::string bytes;  // empty: the text is refused
  } cases[] = {
      {"one line", "a: !binary |-\n  /wBhYg==\n",
       std::string("\xff\x00"
                   "ab",
                   4)},
      {"folded lines, as Ruby writes long data", "a: !binary |\n  /wBh\n  Yg==\n",
       std::string("\xff\x00"
                   "ab",
                   4)},
      {"standard tag, plain", "a: !!binary /w==\n", "\xff"},
      {"not base64", "a: !binary |-\n  /w*=\n", ""},
      {"padding inside", "a: !binary |-\n  /w==AAAA\n", ""},
  };
  for (const auto& c : cases) {
    for (YamlReader reader : kReaders) {
      auto v = yaml::parseYaml(c.yaml, reader);
      if (c.bytes.empty()) {
        ASSERT_FALSE(v.ok()) << c.name;
        EXPECT_EQ(v.error(), "invalid base64 in a !binary scalar at line 1 column 4") << c.name;
        continue;
      }
      ASSERT_TRUE(v.ok()) << c.name << ": " << v.error();
      const YamlValue* a = v->asMapping().find("a");
      ASSERT_TRUE(a && a->isBinary()) << c.name;
      EXPECT_EQ(a->asBinary(), c.bytes) << c.name;
    }
  }
}

// --- Rect and other user-defined dumps ---------------------------------------

TEST(LosslessValues, RectIsAMappingOfItsFourIntegersAndPacksBackToItsDump) {
  const std::string dump = le32(1) + le32(-2) + le32(640) + le32(480);
  MarshalDocument doc;
  const std::vector<uint32_t> items{doc.userDefined("Rect", dump), doc.userDefined("Rect", "short"),
                                    doc.userDefined("Blob", "\x01\xff"), doc.userDefined("Note", "hi")};
  doc.setRoot(doc.array(items));
  for (YamlReader reader : kReaders) {
    const Trip t = roundTrip(doc, reader);
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.text,
              "- !ruby/object:Rect\n  x: 1\n  y: -2\n  width: 640\n  height: 480\n"
              "- !ruby/userdef:Rect\n  data: short\n"
              "- !ruby/userdef:Blob\n  data: !binary |-\n    Af8=\n"
              "- !ruby/userdef:Note\n  data: hi\n");
    EXPECT_EQ(marshal::dump(t.packed), marshal::dump(doc));
  }
}

// Ruby, with a Rect class of its own, reads what we pack from its dumps as the
// same values; bytes that are not UTF-8 come back as binary Strings.
TEST(LosslessValues, RubyLoadsWhatWePackFromItsOwnDumps) {
  const struct {
    const char* name;
    const char* expression;
    const char* loaded;  // Ruby's canonical form of our packed file
  } cases[] = {
      // Ruby's Rect is written again from the four values its _load read.
      {"rect", "[Rect.new(1, -2, 640, 480)]",
       "#0=[#1=u(Rect)ASCII-8BIT\"01000000feffffff80020000e0010000\"]"},
      {"binary strings", "[\"\\xff\\x00a\".b, \"\\x82\\xa0\".force_encoding('Shift_JIS'), 'text']",
       "#0=[#1=sASCII-8BIT\"ff0061\",#2=sASCII-8BIT\"82a0\",#3=sUTF-8\"74657874\"]"},
      {"binary hash key", "{\"\\xff\".b => 1}", "#0={#1=sASCII-8BIT\"ff\"=>i1}"},
      {"other user-defined dump", "[UserBytes.new(\"\\xff\\x01\".b)]",
       "#0=[#1=u(UserBytes)ASCII-8BIT\"ff01\"]"},
  };
  std::string input;
  for (const auto& c : cases) input += std::string(c.name) + "\t" + c.expression + "\n";
  const auto lines = marshal::testing::splitLines(marshal::testing::runOracle({"cases"}, input));
  ASSERT_EQ(lines.size(), std::size(cases)) << (lines.empty() ? "no output from ruby" : lines[0]);
  marshal::testing::TempDir dir;
  std::vector<std::string> files;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto parts = marshal::testing::splitTabs(lines[i]);
    ASSERT_EQ(parts.size(), 3u) << lines[i];
    auto doc = marshal::load(marshal::testing::unhex(parts[1]));
    ASSERT_TRUE(doc.ok()) << cases[i].name << ": " << doc.error();
    const Trip t = roundTrip(*doc);
    ASSERT_EQ(t.error, "") << cases[i].name;
    files.push_back((dir.path() / ("case" + std::to_string(i))).string());
    std::ofstream(files.back(), std::ios::binary) << marshal::dump(t.packed);
  }
  std::vector<std::string> args{"load"};
  args.insert(args.end(), files.begin(), files.end());
  const auto out = marshal::testing::splitLines(marshal::testing::runOracle(args));
  ASSERT_EQ(out.size(), std::size(cases));
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i], files[i] + "\t" + cases[i].loaded) << cases[i].name;
  }
}

// --- class names that are not plain tag text ---------------------------------

TEST(LosslessValues, EveryClassNamePacksBackToItself) {
  const std::string names[] = {"Foo[1]", "A,B",         "With Space",    "100%",
                               "%41",    "Données",     "caf\xe9",       std::string("nul\0l", 5),
                               "a!b",    "x#y{z}<>\"'", "Game::Tier[2]", "\xe6\x97\xa5\xe6\x9c\xac"};
  for (const std::string& name : names) {
    MarshalDocument doc;
    const std::vector<std::pair<std::string_view, uint32_t>> ivars{{"@v", doc.integer(1)}};
    const std::vector<uint32_t> items{doc.object(name, ivars), doc.userDefined(name, "\x01")};
    doc.setRoot(doc.array(items));
    for (YamlReader reader : kReaders) {
      const Trip t = roundTrip(doc, reader);
      ASSERT_EQ(t.error, "") << name;
      auto packed = t.packed.children(t.packed.root());
      ASSERT_EQ(packed.size(), 2u);
      EXPECT_EQ(t.packed.node(packed[0]).kind, Kind::Object) << name;
      EXPECT_EQ(t.packed.className(packed[0]), name);
      EXPECT_EQ(t.packed.className(packed[1]), name);
    }
  }
  // Real class names are written as they are.
  MarshalDocument plain;
  plain.setRoot(plain.object("RPG::Event::Page", {}));
  EXPECT_EQ(roundTrip(plain).text, "!ruby/object:RPG::Event::Page {}\n");
}

// --- bounds on hostile input --------------------------------------------------

// Levels 0 to 126 load; a Table at the deepest level is two YAML levels more,
// the most the YAML reader takes, so the deepest file that unpacks packs back.
TEST(LosslessValues, TheDeepestValueThatLoadsPacksBack) {
  auto nested = [](int arrays) {
    std::string bytes = "\x04\x08";
    for (int i = 0; i < arrays; ++i) bytes += "[\x06";
    return bytes + table(2, 1, 1, 2, "\x01\x00\x02\x00");
  };
  auto deepest = marshal::load(nested(126));
  ASSERT_TRUE(deepest.ok()) << deepest.error();
  for (YamlReader reader : kReaders) EXPECT_EQ(roundTrip(*deepest, reader).error, "");

  auto deeper = marshal::load(nested(127));
  ASSERT_FALSE(deeper.ok());
  EXPECT_EQ(deeper.error(), "NestingTooDeep { offset: " + std::to_string(2 + 127 * 2) + " }");
}

TEST(LosslessValues, LinksThatExpandBeyondTheBudgetAreRefused) {
  // A value doubled 40 times over through links, as Ruby writes it: a few
  // hundred bytes that stand for terabytes.
  const auto lines = marshal::testing::splitLines(
      marshal::testing::runOracle({"cases"}, "doubling\tv = 'x' * 64; 40.times { v = [v, v] }; v\n"));
  ASSERT_EQ(lines.size(), 1u);
  const auto parts = marshal::testing::splitTabs(lines[0]);
  ASSERT_EQ(parts.size(), 3u) << lines[0];
  const std::string doubling = marshal::testing::unhex(parts[1]);
  ASSERT_LT(doubling.size(), 400u);

  // A long symbol repeated through two-byte symbol links.
  std::string symbols = "\x04\x08[" + ci(2000) + ":" + raw(std::string(64 * 1024, 's'));
  for (int i = 1; i < 2000; ++i) symbols += ";" + ci(0);
  // A 20-byte table header promising a million cells, linked 300 times.
  std::string tables = "\x04\x08[" + ci(300) + table(1024, 1024, 1, 1 << 20);
  for (int i = 1; i < 300; ++i) tables += "@" + ci(1);

  for (const std::string* bomb : std::initializer_list<const std::string*>{&doubling, &symbols, &tables}) {
    auto doc = marshal::load(*bomb);
    ASSERT_FALSE(doc.ok());
    EXPECT_TRUE(doc.error().starts_with("object links expand to too much data at offset ")) << doc.error();
  }

  // Sharing on the scale of real data loads: a string shared a thousand times.
  std::string shared = "\x04\x08[" + ci(1000) + "\"" + raw(std::string(1000, 'x'));
  for (int i = 1; i < 1000; ++i) shared += "@" + ci(1);
  EXPECT_TRUE(marshal::load(shared).ok());
}

// The fixtures stay far below the budget: they load with half its factor and
// no floor at all.
TEST(LosslessValues, EngineFilesStayWellUnderTheLinkBudget) {
  marshal::LoadOptions tight;
  tight.expansionFactor = marshal::LoadOptions{}.expansionFactor / 2;
  tight.minExpandedSize = 0;
  int files = 0;
  for (const fs::path& path : marshal::testing::fixtureDataFiles()) {
    auto doc = marshal::load(marshal::testing::readBytes(path), tight);
    EXPECT_TRUE(doc.ok()) << path << ": " << (doc.ok() ? "" : doc.error());
    ++files;
  }
  EXPECT_GT(files, 30);
}

TEST(LosslessValues, TheDriverNamesTheFileWhoseLinksExpandTooFar) {
  marshal::testing::TempDir project;
  fs::create_directories(project.path() / "Data");
  std::string bomb = "\x04\x08[" + ci(300) + table(1024, 1024, 1, 1 << 20);
  for (int i = 1; i < 300; ++i) bomb += "@" + ci(1);
  const fs::path file = project.path() / "Data" / "Bomb.rxdata";
  std::ofstream(file, std::ios::binary) << bomb;
  auto result = unpackProject(project.path(), {}, 1);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Failed to parse " + file.string() +
                                         ": object links expand to too much data at offset "))
      << result.error();
}

TEST(LosslessValues, BignumsBeyondAKilobyteAreRefused) {
  auto bignum = [](int words) {
    return "\x04\x08l+" + ci(words) + std::string(static_cast<size_t>(words) * 2 - 1, '\x00') + "\x01";
  };
  auto largest = marshal::load(bignum(512));
  ASSERT_TRUE(largest.ok()) << largest.error();
  const YamlValue v = unpackValue(*largest, largest->root());
  ASSERT_TRUE(v.isString());
  EXPECT_EQ(v.asString().size(), 2464u);  // 2^8184
  EXPECT_TRUE(v.asString().starts_with("426073490476334347446478220599133930643853188279778395481184"))
      << v.asString();

  auto larger = marshal::load(bignum(513));
  ASSERT_FALSE(larger.ok());
  EXPECT_EQ(larger.error(), "Bignum too large (1026 bytes, at most 1024) at offset 2");
}

}  // namespace
}  // namespace tavrel::convert
