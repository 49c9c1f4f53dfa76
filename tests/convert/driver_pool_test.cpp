// The ordered worker pool: results are committed strictly in list order, the
// first failure stops everything after it, and workers stay a bounded distance
// ahead of the writer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "convert/driver_pool.h"

namespace {
using namespace tavrel;
using namespace tavrel::convert::driver;

// Records what the pool did; every member is safe to touch from any thread.
struct Trace {
  std::mutex mutex;
  std::vector<size_t> started;
  std::vector<size_t> converted;
  std::vector<size_t> committed;
  std::atomic<int> insideStarted{0};
  bool overlappingStarted = false;
  size_t maxAhead = 0;  // largest (finished conversions - commits) seen
};

// Item i takes a small, uneven time, so that later items often finish first.
void unevenDelay(size_t i) { std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 5 * 150)); }

Convert tracingConvert(Trace& t, size_t failConvertAt = SIZE_MAX, size_t failCommitAt = SIZE_MAX) {
  return [&t, failConvertAt, failCommitAt](size_t i) -> Result<Commit> {
    unevenDelay(i);
    {
      std::lock_guard g(t.mutex);
      t.converted.push_back(i);
      size_t ahead = t.converted.size() - t.committed.size();
      if (ahead > t.maxAhead) t.maxAhead = ahead;
    }
    if (i == failConvertAt) return fail("convert " + std::to_string(i));
    return Commit([&t, i, failCommitAt]() -> Status {
      if (i == failCommitAt) return fail("commit " + std::to_string(i));
      std::lock_guard g(t.mutex);
      t.committed.push_back(i);
      return {};
    });
  };
}

Started tracingStarted(Trace& t) {
  return [&t](size_t i) {
    if (t.insideStarted.fetch_add(1) != 0) t.overlappingStarted = true;
    std::this_thread::yield();
    {
      std::lock_guard g(t.mutex);
      t.started.push_back(i);
    }
    t.insideStarted.fetch_sub(1);
  };
}

std::vector<size_t> iota(size_t n) {
  std::vector<size_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

TEST(DriverPool, CommitsEveryItemInListOrder) {
  for (unsigned workers : {1u, 2u, 4u, 8u}) {
    Trace t;
    Status s = runInOrder(60, workers, tracingConvert(t), tracingStarted(t));
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(t.committed, iota(60)) << workers << " workers";
    EXPECT_EQ(t.started, iota(60)) << "progress must come in list order";
    EXPECT_FALSE(t.overlappingStarted);
    EXPECT_LE(t.maxAhead, 2 * size_t{workers} + 1) << "results in flight must stay bounded";
  }
}

TEST(DriverPool, FirstFailureStopsEverythingAfterIt) {
  struct Case {
    size_t failConvert, failCommit;
    std::string error;
    size_t committedBefore;
  };
  for (const Case& c : {Case{0, SIZE_MAX, "convert 0", 0}, Case{17, SIZE_MAX, "convert 17", 17},
                        Case{39, SIZE_MAX, "convert 39", 39}, Case{SIZE_MAX, 23, "commit 23", 23},
                        Case{30, 12, "commit 12", 12}, Case{12, 30, "convert 12", 12}}) {
    for (unsigned workers : {1u, 4u}) {
      Trace t;
      Status s = runInOrder(40, workers, tracingConvert(t, c.failConvert, c.failCommit), tracingStarted(t));
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error(), c.error);
      // Exactly the items before the failing one are written, whatever the
      // workers converted ahead of the writer.
      EXPECT_EQ(t.committed, iota(c.committedBefore)) << c.error << ", " << workers << " workers";
      EXPECT_LE(t.started.size(), c.committedBefore + 1 + 2 * size_t{workers})
          << "workers must stop taking items after a failure";
    }
  }
}

TEST(DriverPool, ThrownExceptionsBecomeFailures) {
  std::vector<size_t> committed;
  Status s = runInOrder(10, 3, [&](size_t i) -> Result<Commit> {
    if (i == 4) throw std::runtime_error("boom");
    return Commit([&committed, i]() -> Status {
      committed.push_back(i);
      return {};
    });
  });
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("boom"), std::string::npos);
  EXPECT_EQ(committed, iota(4));

  Status w = runInOrder(3, 2, [](size_t i) -> Result<Commit> {
    return Commit([i]() -> Status {
      if (i == 1) throw std::runtime_error("disk");
      return {};
    });
  });
  ASSERT_FALSE(w.ok());
  EXPECT_NE(w.error().find("disk"), std::string::npos);
}

TEST(DriverPool, NothingToDoCallsNothing) {
  bool called = false;
  Status s = runInOrder(
      0, 4, [&](size_t) -> Result<Commit> {
        called = true;
        return fail("x");
      },
      [&](size_t) { called = true; });
  EXPECT_TRUE(s.ok());
  EXPECT_FALSE(called);
}

TEST(DriverPool, CommitsRunOnTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  Status s = runInOrder(20, 4, [&](size_t) -> Result<Commit> {
    return Commit([&]() -> Status {
      if (std::this_thread::get_id() != caller) elsewhere = true;
      return {};
    });
  });
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(elsewhere);
}

}  // namespace
