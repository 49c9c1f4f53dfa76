// Real data files round-trip byte for byte, and mutated ones never crash the
// reader: whatever loads dumps to bytes that load again.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fuzz/marshal_fuzz_check.h"
#include "tests/convert/marshal_test_support.h"

namespace tavrel::convert::marshal {
namespace {

using namespace std::string_literals;

TEST(MarshalFixtures, EveryDataFileDumpsBackToItsOwnBytes) {
  auto files = testing::fixtureDataFiles();
  // A missing or nearly empty fixture directory would let the loop pass having checked next to
  // nothing, so a floor on the file count comes first.
  ASSERT_GE(files.size(), 50u);
  for (const auto& file : files) {
    std::string bytes = testing::readBytes(file);
    ASSERT_FALSE(bytes.empty()) << file;
    auto doc = load(bytes);
    ASSERT_TRUE(doc.ok()) << file << ": " << doc.error();
    std::string written = dump(*doc);
    if (written != bytes) {
      // The four-iterator form stops at the end of the shorter string, so when one string is a
      // prefix of the other the offset is the shorter length. The failure is non-fatal, so the
      // remaining files are still compared.
      size_t at =
          std::mismatch(written.begin(), written.end(), bytes.begin(), bytes.end()).first - written.begin();
      ADD_FAILURE() << file << " differs at byte " << at << " of " << bytes.size();
    }
  }
}

// Small streams with every wrapper and link kind, so that mutations reach the
// paths that real data files rarely take.
const std::string kSeeds[] = {
    "\x04\x08[\x10l-\x07\x01\x02\x03\x04"
    "f\x08"
    "2.5I/\x07"
    "a.\x01\x06:\x06"
    "EFc\x0bStringm\x0bKernel"
    "M\x08OldS:\x06P\x06:\x06xi\x06u:\x0aTable\x07\x01\x02"
    "C:\x08Sub\"\x06q}\x00i\x0c"
    "e:\x06Mo:\x06"
    "A\x00"s,
    "\x04\x08[\x09Iu:\x07UD\x07\x82\xa0\x06:\x0d"
    "encoding\"\x0eShift_JIS[\x06i\x0e@\x07@\x08"s,
    "\x04\x08[\x07U:\x07UM[\x07i\x06I\"\x08two\x06:\x06"
    "ET@\x06"s,
    "\x04\x08[\x08"
    "f\x08"
    "1.5@\x06I\"\x06"
    "a\x07:\x06"
    "ET:\x0a@note@\x06"s,
    "\x04\x08{\x07i\x06o:\x0dRPG::Map\x07:\x0a@datau:\x0aTable\x07\x01\x02:\x08@idi\x08"
    "0T"s,
    "\x04\x08[\x07"
    "e:\x06"
    "Ae:\x06"
    "Bo:\x06"
    "C\x00"
    "d:\x06"
    "D[\x00"s,
};

// Applies one to three random edits to its own copy of the bytes, drawing each choice from the
// caller's generator. An edit can leave the string empty, which is why those that index into it
// check first.
std::string mutate(std::string bytes, std::mt19937& rng) {
  // Type bytes of the format, together with bytes at the turning points of the compact integer:
  // 0x7f reads as 122, 0x80 as -123 and 0xfa as -1, while 0x04 and 0xff announce that value bytes
  // follow.
  static const char interesting[] = {'\0', '\x7f', '\x80', '\xff', '\xfa', '\x04', '@', ';',
                                     ':',  '[',    '{',    '}',    'I',    'u',    'U', 'e',
                                     'C',  'd',    'o',    'S',    'l',    '"',    '0', 'i'};
  // A bound of zero gives 0 instead of a division by zero. Insert positions pass size + 1, so that
  // appending at the end can be chosen too.
  auto pick = [&](size_t bound) { return bound == 0 ? size_t(0) : size_t(rng() % bound); };
  int steps = 1 + int(rng() % 3);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 6) {
      case 0:
        if (!bytes.empty()) bytes[pick(bytes.size())] ^= static_cast<char>(1 << (rng() % 8));
        break;
      case 1:
        bytes.resize(pick(bytes.size() + 1));
        break;
      case 2: {
        std::string insert;
        for (size_t n = 1 + pick(4); n > 0; --n) insert.push_back(static_cast<char>(rng()));
        bytes.insert(pick(bytes.size() + 1), insert);
        break;
      }
      case 3:
        if (!bytes.empty()) bytes[pick(bytes.size())] = interesting[pick(sizeof interesting)];
        break;
      case 4:
        if (!bytes.empty()) bytes.erase(pick(bytes.size()), 1 + pick(8));
        // The count is clamped to what is left: at position 9 of 10 bytes, a count of 8 removes
        // one byte.
        break;
      default: {
        // Duplicate a slice elsewhere: repeats whole values, links and symbols.
        if (bytes.size() < 4) break;
        size_t from = pick(bytes.size());
        std::string slice = bytes.substr(from, 1 + pick(16));
        bytes.insert(pick(bytes.size() + 1), slice);
        break;
      }
    }
  }
  return bytes;
}

TEST(MarshalFixtures, MutatedInputsNeverBreakTheReaderAndWhatLoadsDumpsLoadably) {
  std::vector<std::string> corpus(std::begin(kSeeds), std::end(kSeeds));
  for (const auto& file : testing::fixtureDataFiles()) {
    std::string bytes = testing::readBytes(file);
    // Small files keep the run short under the sanitizers; they hold every kind
    // of value the large ones do.
    if (bytes.size() <= 8192) corpus.push_back(bytes);
  }
  ASSERT_GT(corpus.size(), std::size(kSeeds) + 10);
  // The fixed seed makes a failing case number repeatable. Adding or reordering corpus entries
  // changes which input each number stands for.
  std::mt19937 rng(20261215);
  int loaded = 0, refused = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string input = mutate(corpus[rng() % corpus.size()], rng);
    std::string problem = checkMarshalInput(input);
    ASSERT_EQ(problem, "") << "case " << i << ": " << testing::hex(input.substr(0, 200));
    (load(input).ok() ? loaded : refused)++;
  }
  // Both outcomes must be common, or the mutations are not reaching the reader.
  EXPECT_GT(loaded, 200);
  EXPECT_GT(refused, 200);
}

TEST(MarshalFixtures, EveryPrefixOfADataFileFailsCleanly) {
  std::string bytes =
      testing::readBytes(std::filesystem::path(TAVREL_FIXTURES_DIR) / "xp-pancake/Data/MapInfos.rxdata");
  ASSERT_FALSE(bytes.empty());
  for (size_t n = 0; n < bytes.size(); ++n) {
    auto doc = load(std::string_view(bytes).substr(0, n));
    ASSERT_FALSE(doc.ok()) << n;
    // Prefixes of zero or one byte do not hold the whole two-byte header and give InvalidHeader,
    // so only longer ones are held to the two errors below.
    if (n >= 2) {
      // The end-of-input error carries an offset that varies with the cut, so only its start is
      // compared. LengthOverflow arises when the cut leaves fewer bytes than a length or count
      // already read asks for.
      EXPECT_TRUE(doc.error().rfind("UnexpectedEof", 0) == 0 || doc.error() == "LengthOverflow")
          << n << ": " << doc.error();
    }
  }
}

}  // namespace
}  // namespace tavrel::convert::marshal
