/*
 * Checks that readDecimal accepts a text only when all of it is a decimal, saturates what a double
 * cannot hold, and ignores a decimal-comma locale. The second test changes LOCPATH and LC_NUMERIC
 * for the whole process, so it restores both at its end.
 */
#include "base/float_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "tests/support/temp_files.h"

namespace {

using tavrel::floattext::readDecimal;

TEST(FloatText, ReadsWholeDecimalsAndSaturatesOutOfRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"1.5", 1.5},          {"-68", -68.0},        {"1e2", 100.0},
      {"1.5e400", inf},      {"-1.5e400", -inf},    {"123456789e99999999999999", inf},
      {"0.00001e-400", 0.0}, {"1e-400", 0.0},       {"4e-320", 4e-320},  // subnormal, kept
      {"0.0e999", 0.0},      {"1,5", std::nullopt}, {"", std::nullopt},
      {"+1", std::nullopt},  {"--1", std::nullopt}, {"1.5x", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = readDecimal(c.text);
    // Stops here on a mismatch, so the dereference below never meets an empty result.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (c.expected) {
      EXPECT_EQ(*got, *c.expected) << c.text;
    }
  }
  // -0.0 compares equal to 0.0, so the table's equality check would miss a lost sign; signbit sees
  // it.
  auto negativeZero = readDecimal("-1e-400");
  ASSERT_TRUE(negativeZero);
  EXPECT_TRUE(std::signbit(*negativeZero));
}

TEST(FloatText, ReadsTheSameUnderADecimalCommaLocale) {
  // Build an Italian locale in a private folder; the machine may have none.
  tavrel::test_support::TempDir dir;
  const std::string target = (dir.path() / "it_IT.UTF-8").string();
  const std::string command = "localedef -i it_IT -f UTF-8 '" + target + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build it_IT.UTF-8 here";
  const char* previousPath = std::getenv("LOCPATH");
  // Copied before setenv, which may invalidate the pointer getenv returned; afterwards
  // previousPath only tells an unset variable from an empty one.
  const std::string savedPath = previousPath ? previousPath : "";
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  // A null locale only queries; the name is copied because the next setlocale may overwrite it.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "it_IT.UTF-8"), nullptr);
  // The fault this guards against: the C library reads a decimal comma here.
  EXPECT_EQ(std::strtod("1.5e400", nullptr), 1.0);
  EXPECT_EQ(readDecimal("1.5e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(readDecimal("2.5"), 2.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (previousPath)
    ::setenv("LOCPATH", savedPath.c_str(), 1);
  else
    ::unsetenv("LOCPATH");
}

}  // namespace
