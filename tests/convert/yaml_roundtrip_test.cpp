// Write then read: every value the program can hold comes back equal, for
// generated values, for the fixture projects' data, and for mutated texts run
// through the fuzz entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "convert/marshal/reader.h"
#include "convert/unpack.h"
#include "tests/yaml/test_values.h"
#include "yaml/emitter.h"
#include "yaml/parser.h"

// Writes values with emitYaml, reads the text back with parseYaml and requires the original value.
// expectRoundTrip does this with the default reader, with libyaml alone and, where it accepts the
// text, with the fast reader, and counts the last kind in fastTexts, which tests reset before they
// rely on it. The mutation test instead damages small YAML texts and hands them to the fuzz entry,
// whose source is included directly; the macro has to be defined before that include so that the
// entry is callable here as yamlParseFuzzEntry.
#define YAML_FUZZ_ENTRY yamlParseFuzzEntry
#include "fuzz/yaml_parse_fuzz.cpp"

namespace tavrel::convert {
namespace {

using namespace tavrel::yaml::testing;
using namespace tavrel::yaml;

// Texts the fast block reader took whole, of those written by expectRoundTrip.
int fastTexts = 0;

// Checks one value in both directions: value to text to value, then that value to text again. Its
// ASSERTs return only from this function, so a caller in a loop must test HasFatalFailure before
// it goes on.
void expectRoundTrip(const YamlValue& v, const std::string& what) {
  auto text = emitYaml(v);
  ASSERT_TRUE(text.ok()) << what << ": " << text.error();
  // With no reader named, parseYaml makes its own choice; the two calls further down pin the
  // reader, so a disagreement shows which one misread the text.
  auto back = parseYaml(*text);
  ASSERT_TRUE(back.ok()) << what << ": " << back.error() << "\n--- text:\n" << *text;
  ASSERT_EQ(*back, v) << what << "\n--- text:\n" << *text;
  // libyaml alone reads the same value; the fast reader, where it takes the text, too.
  auto slow = parseYaml(*text, YamlReader::Libyaml);
  ASSERT_TRUE(slow.ok()) << what << ": " << slow.error();
  ASSERT_EQ(*slow, v) << what << "\n--- text:\n" << *text;
  // A refusal by the fast reader is not a failure here, since it covers only part of YAML. It
  // merely leaves the counter alone, and the tests put a lower bound on that counter.
  if (auto fast = parseYaml(*text, YamlReader::FastOnly); fast.ok()) {
    ++fastTexts;
    ASSERT_EQ(*fast, v) << what << "\n--- text:\n" << *text;
  }
  // Writing is deterministic and the text is stable under a second pass.
  auto again = emitYaml(*back);
  ASSERT_TRUE(again.ok());
  // Compares the text written from the parsed value with the first text, which catches details
  // that value equality might not see.
  ASSERT_EQ(*again, *text) << what;
}

TEST(YamlRoundTrip, GeneratedValues) {
  // The fixed seed makes each run draw the same values, so the index in the failure label is
  // enough to find one again.
  ValueGenerator gen(20261215);
  // The counter is shared by the tests in this program, so it has to start from zero for the bound
  // below to speak of this loop alone.
  fastTexts = 0;
  for (int i = 0; i < 3000; ++i) {
    const YamlValue v = gen.value();
    expectRoundTrip(v, "value " + std::to_string(i));
    if (::testing::Test::HasFatalFailure()) return;
  }
  // More than a third of the 3000 texts must pass through the fast reader; otherwise its
  // comparison could be skipped throughout without a sign.
  EXPECT_GT(fastTexts, 1000);
}

TEST(YamlRoundTrip, EveryStringOfAwkwardPieces) {
  // All pairs of single awkward characters, as values and as keys.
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
                                           "\xEF\xBB\xBF",
                                           "é",
                                           "\x7F"};
  // All strings go into one sequence and one mapping, so each is written and read next to its
  // neighbours and an error in where one scalar ends can also disturb the next. 37 pieces squared
  // with 3 fillers give 4107 combinations, hence 8214 sequence items.
  Sequence values;
  Mapping keys;
  for (const auto& a : pieces)
    for (const auto& b : pieces)
      for (const auto& c : {std::string(), std::string(" "), std::string("a")}) {
        values.push_back(S(a + b + c));
        values.push_back(S(c + a + b));
        // Different combinations can build the same key: a single space comes from the filler
        // between two empty pieces and also from the piece " " alone. The value is 1 each time, so
        // repeats do not conflict.
        keys.set(S(a + c + b), I(1));
      }
  expectRoundTrip(YamlValue::sequence(values), "strings as values");
  expectRoundTrip(YamlValue::mapping(keys), "strings as keys");
}

TEST(YamlRoundTrip, FixtureProjects) {
  namespace fs = std::filesystem;
  const fs::path root = TAVREL_FIXTURES_DIR;
  // Iterating a missing folder would throw, so a wrong fixture path is reported here by name
  // instead.
  ASSERT_TRUE(fs::is_directory(root)) << root;
  int files = 0;
  fastTexts = 0;
  for (const auto& project : fs::directory_iterator(root)) {
    const fs::path data = project.path() / "Data";
    if (!fs::is_directory(data)) continue;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(data)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      const std::string stem = path.stem().string();
      // Comparing the stem ignores the extension, so the scripts file is left out whatever its
      // suffix.
      if (stem == "Scripts") continue;
      auto bytes = fileio::readFile(path);
      ASSERT_TRUE(bytes.ok()) << bytes.error();
      auto doc = marshal::load(*bytes);
      ASSERT_TRUE(doc.ok()) << path << ": " << doc.error();
      const YamlValue v = unpackValue(*doc, doc->root());
      expectRoundTrip(v, path.string());
      if (::testing::Test::HasFatalFailure()) return;
      ++files;
    }
  }
  EXPECT_GT(files, 30);
  // Every data file is written in the block layout, except where long text folds.
  EXPECT_GT(fastTexts * 10, files * 9);
}

// Deterministic mutations of small YAML texts, run through the fuzz entry
// (which aborts when a parsed value does not write and read back equal).
TEST(YamlRoundTrip, MutatedTextsThroughFuzzEntry) {
  // Each text brings in different syntax, such as anchors, tag directives, folded and literal
  // blocks, flow collections and complex keys, so that small edits land near many parser branches.
  const std::vector<std::string> seeds = {
      "!ruby/object:RPG::Map\nevents:\n  1: !ruby/object:RPG::Event\n    id: 1\n    name: EV001\n",
      "list:\n- !ruby/object:RPG::EventCommand\n  c: 101\n  i: 0\n  p:\n  - ''\n  - 0\n",
      "- null\n- !ruby/object:RPG::Actor\n  id: 1\n  name: Hero\n  note: |-\n    a\n    b\n",
      "a: &x [1, {b: 2.5, c: .nan}]\nd: *x\ne: !t {k: -.inf}\n",
      "? [1, 2]\n: \"x\\ty\\u00e9\"\n? {a: b}\n: 'it''s'\n",
      "%TAG !r! !ruby/object:\n--- !r!Color {red: 1e16, green: 0x1F, blue: 0o7, alpha: 0b1}\n",
      "k: >\n  folded\n  text\n\n  para\nz: |+\n  keep\n\n",
      "[a, [b, [c, {d: [e]}]], ~, TRUE, 0012, '', \"\"]\n",
      // The converter's own layout, which the fast block reader takes.
      "- !ruby/object:RPG::Item\n  id: 7\n  name: \"Pot\\u00e9 \\x41\\\\\"\n  note: 'it''s'\n  tags: []\n"
      "  desc: |\n    line one\n\n    line two\n  x: !!str 12\n",
      "1: !ruby/object:RPG::MapInfo\n  name: Ville é\n  parent_id: 0\n  data: !ruby/object:Table\n    x: 2\n"
      "    data:\n    - 0001 0002\n    - ''\n",
  };
  // The zero byte is appended separately because the literal's conversion to a string stops at its
  // terminator.
  const std::string alphabet =
      std::string("-:?[]{},&*!|>'\"%@`#\n\t \r0123456789.eE+xob~aZ\\") + std::string(1, '\0');
  // The standard fixes the number sequence of mt19937 for a given seed, and plain modulo is used
  // below instead of library distributions, whose results may differ between implementations.
  std::mt19937 rng(777);
  int parsedOk = 0;  // mutated texts that were still YAML and went the whole way
  for (const auto& seed : seeds) {
    yamlParseFuzzEntry(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    for (int i = 0; i < 400; ++i) {
      std::string s = seed;
      const int edits = 1 + static_cast<int>(rng() % 4);
      // Erasing can empty the string, and the modulo by its size in the next line would then
      // divide by zero, so the remaining edits are dropped.
      for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = rng() % s.size();
        switch (rng() % 5) {
          case 0:
            s[at] = alphabet[rng() % alphabet.size()];
            break;
          case 1:
            s.insert(at, 1, alphabet[rng() % alphabet.size()]);
            break;
          case 2:
            // Removes one to three bytes; erase stops at the end of the string by itself, so no
            // bound is needed.
            s.erase(at, 1 + rng() % 3);
            break;
          case 3:
            // Repeats a stretch of up to 8 bytes elsewhere in the text, which can duplicate keys,
            // indentation or markers. substr makes its own copy, so inserting into the same string
            // is well defined.
            s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 8));
            break;
          default:
            // Any byte value may appear here, including ones that break a UTF-8 sequence.
            s[at] = static_cast<char>(rng() % 256);
            break;
        }
      }
      yamlParseFuzzEntry(reinterpret_cast<const uint8_t*>(s.data()), s.size());
      if (parseYaml(s).ok()) ++parsedOk;
    }
  }
  // Ten seeds with 400 mutations each make 4000 texts. The bound makes sure that enough of them
  // still parse to exercise the writing half; the unmodified seeds are not counted.
  EXPECT_GT(parsedOk, 600);
}

}  // namespace
}  // namespace tavrel::convert
