// The direct writer against libyaml's own emitter: the same bytes for every
// value, or the same failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "convert/marshal/reader.h"
#include "convert/unpack.h"
#include "tests/yaml/test_values.h"
#include "yaml/emitter.h"

namespace tavrel::convert {
namespace {

using namespace tavrel::yaml::testing;
using namespace tavrel::yaml;

// Feeds each test value to both emitYaml and emitYamlLibyaml and requires the same outcome: equal
// bytes when both succeed, equal error text when both refuse. expectSameText holds that
// comparison, and the tests differ in where their values come from: a seeded generator,
// combinations of awkward strings, binary blobs, malformed text and odd tags, and the data files
// of the fixture projects. An ASSERT in the helper leaves only the helper, so the looping tests
// look at HasFatalFailure themselves to stop at the first mismatch.
void expectSameText(const YamlValue& v, const std::string& what) {
  auto fast = emitYaml(v);
  auto reference = emitYamlLibyaml(v);
  // When this assertion fails, exactly one emitter succeeded, so the message can take the error
  // from the other one. The streamed text is evaluated only on failure, so error() is not asked of
  // two good results.
  ASSERT_EQ(fast.ok(), reference.ok()) << what << ": " << (fast.ok() ? reference.error() : fast.error());
  if (!fast.ok()) {
    // Both refused, so there is no text to dereference below; the wording of the error has to
    // agree as well.
    ASSERT_EQ(fast.error(), reference.error()) << what;
    return;
  }
  ASSERT_EQ(*fast, *reference) << what;
}

TEST(YamlEmitterDiff, GeneratedValues) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    ValueGenerator gen(seed, /*wildTags=*/true);
    for (int i = 0; i < 3000; ++i) {
      // A generator hands out its values in sequence, so seed and index together identify a
      // failing value: rebuild the generator from the seed and draw up to that index.
      expectSameText(gen.value(), "seed " + std::to_string(seed) + " value " + std::to_string(i));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(YamlEmitterDiff, AwkwardStringsInEveryPosition) {
  // The zero byte is built with a count because a plain "\0" literal would convert to an empty
  // string. The multi-byte entries are UTF-8 for characters such as U+0085, U+2028 and U+FEFF,
  // which YAML treats as breaks or as a byte order mark.
  const std::vector<std::string> pieces = {"",
                                           " ",
                                           "\t",
                                           "\n",
                                           "\r",
                                           std::string(1, '\0'),
                                           "#",
                                           ":",
                                           "-",
                                           "?",
                                           "'",
                                           "\"",
                                           "\\",
                                           "!",
                                           "&",
                                           "*",
                                           "|",
                                           ">",
                                           "%",
                                           "@",
                                           "`",
                                           ",",
                                           "[",
                                           "]",
                                           "{",
                                           "}",
                                           "~",
                                           ".",
                                           "0",
                                           "1",
                                           "e",
                                           "x",
                                           "\xC2\x85",
                                           "\xE2\x80\xA8",
                                           "\xE2\x80\xA9",
                                           "\xEF\xBB\xBF",
                                           "\xEF\xBF\xBE",
                                           "é",
                                           "\x7F",
                                           "\xF0\x9F\x98\x80",
                                           "\xC2\xA0",
                                           "\x1B"};
  // 42 pieces taken twice with 7 fillers give 12348 combinations, each compared in five document
  // shapes, so another piece or filler adds noticeably to the run time.
  for (const auto& a : pieces)
    for (const auto& b : pieces)
      for (const auto& c : {std::string(), std::string(" "), std::string("a"), std::string("\n"),
                            std::string("\n\n"), std::string("---"), std::string("...")}) {
        // The filler goes last, first and in the middle. With a "#", b ":" and c a space, the
        // strings are "#: ", " #:" and "# :", which differ in what plain YAML style allows.
        const YamlValue s1 = S(a + b + c), s2 = S(c + a + b), s3 = S(a + c + b);
        const std::string what = "pieces [" + a + "][" + b + "][" + c + "]";
        // As the root, as a mapping value and key, as a sequence item, tagged,
        // and last in the document (block scalars with kept breaks end it).
        expectSameText(s1, what);
        expectSameText(Map({{s2, s1}, {S("k"), s3}}), what);
        expectSameText(Seq({s1, Seq({s2}), Map({{s3, N()}})}), what);
        expectSameText(Seq({YamlValue::tagged("!t", s1), Map({{S("k"), YamlValue::tagged("!u", s2)}})}),
                       what);
        // Collections as mapping keys cannot be written as simple scalar keys, so this shape
        // covers the explicit key form too.
        expectSameText(Map({{Seq({s3}), s1}, {Map({{s2, s3}}), Seq({})}}), what);
        if (::testing::Test::HasFatalFailure()) return;
      }
}

// `!binary` literal blocks of every length up to past the simple-key limit
// (128 characters with the tag), as the root, mapping values and keys, list
// items and inside tagged mappings.
TEST(YamlEmitterDiff, BinaryValuesInEveryPosition) {
  // Base64 turns 3 bytes into 4 characters, so 100 bytes become 136 and the sweep crosses the
  // limit; length 0 covers the empty block.
  for (size_t n = 0; n <= 100; ++n) {
    std::string bytes(n, '\0');
    // The unsigned subtraction may wrap, and the cast keeps the low 8 bits: i = 1 gives 0xf8, i =
    // 37 gives 0xfc. As 7 is odd, no byte value repeats within 100 bytes.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(0xff - i * 7);
    const YamlValue b = YamlValue::binary(bytes);
    const std::string what = "binary of " + std::to_string(n) + " bytes";
    expectSameText(b, what);
    expectSameText(Map({{S("key"), b}, {b, S("value")}, {S("k"), Seq({b, b})}}), what);
    expectSameText(Seq({b, Map({{b, b}}), Seq({b}), Obj("Foo", {{S("data"), b}, {b, I(1)}})}), what);
    expectSameText(Map({{Seq({b}), b}}), what);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(YamlEmitterDiff, FailuresMatch) {
  // Only agreement is required here: the helper compares the error texts if both emitters refuse,
  // and the output if both accept.
  expectSameText(Seq({S("\xff")}), "invalid UTF-8");
  expectSameText(Seq({S("\xed\xa0\x80")}), "surrogate");
  expectSameText(Seq({S("\xc0\x80")}), "overlong");
  expectSameText(YamlValue::tagged("", Map({})), "empty tag");
  expectSameText(YamlValue::tagged("!a", YamlValue::tagged("!b", Map({}))), "nested tag");
  // The explicit length of 4 keeps the embedded zero byte; built from the bare literal, the string
  // would end after "!a".
  expectSameText(YamlValue::tagged(std::string("!a\0b", 4), Map({})), "tag with a zero byte");
  expectSameText(YamlValue::tagged("!a", YamlValue::binary("\xff")), "tagged binary value");
}

TEST(YamlEmitterDiff, FixtureProjects) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const auto& project : fs::directory_iterator(TAVREL_FIXTURES_DIR)) {
    const fs::path data = project.path() / "Data";
    if (!fs::is_directory(data)) continue;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(data)) paths.push_back(entry.path());
    // Directory iteration has no specified order, so sorting fixes which file of a project is
    // reported first.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      if (path.stem() == "Scripts") continue;
      auto bytes = fileio::readFile(path);
      ASSERT_TRUE(bytes.ok()) << bytes.error();
      auto doc = marshal::load(*bytes);
      ASSERT_TRUE(doc.ok()) << path << ": " << doc.error();
      // Each file goes from raw bytes through marshal::load and unpackValue, so the emitters are
      // compared on values of the shape the converter really writes.
      expectSameText(unpackValue(*doc, doc->root()), path.string());
      if (::testing::Test::HasFatalFailure()) return;
      ++files;
    }
  }
  // Without a minimum count, an empty fixture folder would let the test pass having compared
  // nothing.
  EXPECT_GT(files, 30);
}

}  // namespace
}  // namespace tavrel::convert
