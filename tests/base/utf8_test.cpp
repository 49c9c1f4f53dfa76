/*
 * Checks that lossy swaps malformed UTF-8 for U+FFFD and that valid reports whether a text is well
 * formed. The first test fixes how many replacements each kind of damage yields; the second slides
 * one sequence through ASCII text of several lengths.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace {

struct LossyCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Utf8, LossyReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  // E2 82 could still begin a character, so the pair yields one U+FFFD; A0 cannot follow ED, so ED
  // A0 80 yields three.
  const LossyCase cases[] = {
      {"ascii", "Hello", "Hello"},
      {"valid multibyte", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"lone continuation", "a\x80z", "a" + fffd + "z"},
      {"truncated three-byte at end", "a\xE2\x82", "a" + fffd},
      {"truncated then ascii", "\xE2\x82z", fffd + "z"},
      {"overlong two-byte", "\xC0\xAF", fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"shift-jis bytes", "\x83\x65\x83\x58", fffd + "e" + fffd + "X"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tavrel::utf8::lossy(c.input), c.expected) << c.name;
    // Text is valid exactly when lossy has nothing to replace, so one table serves both functions.
    EXPECT_EQ(tavrel::utf8::valid(c.input), c.input == c.expected) << c.name;
  }
}

// A bad or a good multibyte sequence at every place in and around the blocks
// of ASCII that are checked at once, and split across their edges.
TEST(Utf8, ValidFindsASequenceAnywhere) {
  struct Case {
    const char* name;
    std::string sequence;
    bool valid;
  };
  const Case cases[] = {{"lone continuation", "\x80", false},
                        {"truncated", "\xE2\x82", false},
                        {"overlong", "\xC0\xAF", false},
                        {"two-byte", "\xC3\xA9", true},
                        {"four-byte", "\xF0\x9F\x98\x80", true}};
  for (const Case& c : cases) {
    for (size_t length : {1u, 7u, 8u, 9u, 31u, 32u, 33u, 64u, 100u}) {
      // With length 9 a two-byte sequence starts at 0 to 7, the last start putting its bytes on
      // either side of offset 8; a sequence longer than the text is skipped.
      for (size_t at = 0; at + c.sequence.size() <= length; ++at) {
        std::string text(length, 'a');
        text.replace(at, c.sequence.size(), c.sequence);
        EXPECT_EQ(tavrel::utf8::valid(text), c.valid) << c.name << " at " << at << " of " << length;
      }
    }
  }
}

}  // namespace
