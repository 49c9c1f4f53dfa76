#pragma once
// Qt's QTRY_ macros report a timeout to QTest's own log and return from the
// function, which a gtest test never hears of: the test would pass with the
// wait run out. Every widget test gets these forms instead (the build includes
// this header first), so a wait that runs out fails the test.

#include <gtest/gtest.h>

#include <QTest>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

// A failure, then a plain `return` (as Qt's own forms do), so they also serve
// in constructors and helpers of the tests.
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                    \
  do {                                                             \
    if (!QTest::qWaitFor([&]() { return bool(expr); }, timeout)) { \
      ADD_FAILURE() << "waited in vain for " #expr;                \
      return;                                                      \
    }                                                              \
  } while (false)
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                         \
  do {                                                                             \
    if (!QTest::qWaitFor([&]() { return bool((expr) == (expected)); }, timeout)) { \
      ADD_FAILURE() << "waited in vain for " #expr " == " #expected;               \
      EXPECT_EQ(expr, expected);                                                   \
      return;                                                                      \
    }                                                                              \
  } while (false)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)
