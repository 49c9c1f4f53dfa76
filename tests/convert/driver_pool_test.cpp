// The all-or-nothing worker pool: every item is prepared before any is
// committed; commits come strictly in list order; one failed item means no
// commit at all, every prepared item is dropped, and the earliest failure in
// the list is the one reported.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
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
  std::atomic<int> prepared{0};  // items converted that hold something to undo
  std::atomic<int> dropped{0};   // of those, dropped without being committed
};

// Stands for what a prepared item left on disk: dropping it undoes that.
struct Undo {
  explicit Undo(Trace* t) : trace(t) {}
  Trace* trace;
  bool committed = false;
  ~Undo() {
    if (!committed) trace->dropped.fetch_add(1);
  }
};

// Item i takes a small, uneven time, so that later items often finish first.
void unevenDelay(size_t i) {
  std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 5 * 150));
}

Convert tracingConvert(Trace& t, std::vector<size_t> failConvertAt = {}, size_t failCommitAt = SIZE_MAX) {
  return [&t, failConvertAt, failCommitAt](size_t i) -> Result<Commit> {
    unevenDelay(i);
    {
      std::lock_guard g(t.mutex);
      t.converted.push_back(i);
    }
    for (size_t f : failConvertAt)
      if (i == f) return fail("convert " + std::to_string(i));
    t.prepared.fetch_add(1);
    auto undo = std::make_shared<Undo>(&t);
    return Commit([&t, i, failCommitAt, undo]() -> Status {
      if (i == failCommitAt) return fail("commit " + std::to_string(i));
      std::lock_guard g(t.mutex);
      t.committed.push_back(i);
      undo->committed = true;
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
    Status s = runAllOrNothing(60, workers, tracingConvert(t), tracingStarted(t));
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(t.committed, iota(60)) << workers << " workers";
    EXPECT_EQ(t.started, iota(60)) << "progress must come in list order";
    EXPECT_FALSE(t.overlappingStarted);
    EXPECT_EQ(t.dropped.load(), 0);
  }
}

// A failed conversion anywhere: nothing is committed, whatever the workers
// had prepared is dropped, and the earliest failed item is reported even when
// a later one failed first.
TEST(DriverPool, AFailedItemCommitsNothing) {
  struct Case {
    std::vector<size_t> failConvert;
    std::string error;
  };
  for (const Case& c : {Case{{0}, "convert 0"}, Case{{17}, "convert 17"}, Case{{39}, "convert 39"},
                        Case{{30, 12}, "convert 12"}, Case{{3, 38}, "convert 3"}}) {
    for (unsigned workers : {1u, 4u}) {
      Trace t;
      Status s = runAllOrNothing(40, workers, tracingConvert(t, c.failConvert), tracingStarted(t));
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error(), c.error) << workers << " workers";
      EXPECT_EQ(t.committed, std::vector<size_t>{}) << c.error << ", " << workers << " workers";
      EXPECT_EQ(t.dropped.load(), t.prepared.load()) << "every prepared item must be dropped";
      // Items are taken in order; a lone worker takes none after the failure.
      EXPECT_EQ(t.started, iota(t.started.size()));
      if (workers == 1) {
        EXPECT_EQ(t.started.size(), std::min(c.failConvert.front(), c.failConvert.back()) + 1);
      }
    }
  }
}

// A commit that fails (a rename, say) stops the rest: the items after it are
// dropped, not committed.
TEST(DriverPool, AFailedCommitDropsTheRest) {
  for (unsigned workers : {1u, 4u}) {
    Trace t;
    Status s = runAllOrNothing(40, workers, tracingConvert(t, {}, 23), tracingStarted(t));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "commit 23");
    EXPECT_EQ(t.committed, iota(23));
    EXPECT_EQ(t.prepared.load(), 40);
    EXPECT_EQ(t.dropped.load(), 40 - 23);
  }
}

TEST(DriverPool, ThrownExceptionsBecomeFailures) {
  std::vector<size_t> committed;
  Status s = runAllOrNothing(10, 3, [&](size_t i) -> Result<Commit> {
    if (i == 4) throw std::runtime_error("boom");
    return Commit([&committed, i]() -> Status {
      committed.push_back(i);
      return {};
    });
  });
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("boom"), std::string::npos);
  EXPECT_EQ(committed, std::vector<size_t>{});

  Status w = runAllOrNothing(3, 2, [](size_t i) -> Result<Commit> {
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
  Status s = runAllOrNothing(
      0, 4,
      [&](size_t) -> Result<Commit> {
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
  Status s = runAllOrNothing(20, 4, [&](size_t) -> Result<Commit> {
    return Commit([&]() -> Status {
      if (std::this_thread::get_id() != caller) elsewhere = true;
      return {};
    });
  });
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(elsewhere);
}

// Taken in a given order (largest first, say): commits still come in list
// order, and a failure still reports the earliest failed item in the list,
// however late it was taken.
TEST(DriverPool, TakingOrderChangesOnlyWhatRunsFirst) {
  std::vector<size_t> reversed = iota(40);
  std::reverse(reversed.begin(), reversed.end());
  for (unsigned workers : {1u, 3u}) {
    Trace t;
    Status s = runAllOrNothing(40, workers, tracingConvert(t), tracingStarted(t), reversed);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(t.started, reversed);
    EXPECT_EQ(t.committed, iota(40));
  }
  // Even items first, then odd ones.
  std::vector<size_t> evensFirst;
  for (size_t i = 0; i < 40; i += 2) evensFirst.push_back(i);
  for (size_t i = 1; i < 40; i += 2) evensFirst.push_back(i);
  for (unsigned workers : {1u, 3u}) {
    Trace t;
    Status s = runAllOrNothing(40, workers, tracingConvert(t, {10, 7}), tracingStarted(t), evensFirst);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "convert 7") << workers << " workers";
    EXPECT_EQ(t.committed, std::vector<size_t>{});
    EXPECT_EQ(t.dropped.load(), t.prepared.load());
    if (workers == 1) {
      // After 10 failed only items listed before it were taken, and after 7
      // only those before 7.
      EXPECT_EQ(t.started, (std::vector<size_t>{0, 2, 4, 6, 8, 10, 1, 3, 5, 7}));
    }
  }
}

// An item split into parts: a worker with nothing left to take joins in. Part
// 0 waits until a part has run on another thread, so a pool that leaves the
// parts to their own item never gets past it.
TEST(DriverPool, IdleWorkersTakeSharedParts) {
  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;
  bool helped = false;
  std::vector<int> runs(64, 0);
  Status s = runAllOrNothing(2, 2, [&](size_t item) -> Result<Commit> {
    if (item == 0) {
      {
        std::lock_guard g(m);
        owner = std::this_thread::get_id();
      }
      shareWork(runs.size(), [&](size_t part) {
        std::unique_lock lock(m);
        ++runs[part];
        if (std::this_thread::get_id() != owner) {
          helped = true;
          cv.notify_all();
        }
        if (part == 0) cv.wait_for(lock, std::chrono::seconds(10), [&] { return helped; });
      });
    }
    return Commit([] { return Status{}; });
  });
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_TRUE(helped);
  EXPECT_EQ(runs, std::vector<int>(64, 1));
}

TEST(DriverPool, SharedPartsOutsideARunRunHereAndRethrow) {
  std::vector<size_t> order;
  shareWork(5, [&](size_t i) { order.push_back(i); });
  EXPECT_EQ(order, iota(5));
  Status s = runAllOrNothing(3, 2, [&](size_t item) -> Result<Commit> {
    shareWork(8, [&](size_t part) {
      if (item == 1 && part == 6) throw std::runtime_error("part failed");
    });
    return Commit([] { return Status{}; });
  });
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("part failed"), std::string::npos);
}

// Several items offering parts at once, on more workers than items: every
// part of every item runs exactly once, and what the helpers wrote is seen by
// the item once shareWork returns. A part thrown on any thread fails its own
// item only, after the item's other parts have all run.
TEST(DriverPool, ConcurrentSharedPartsRunOnceEach) {
  struct Case {
    unsigned workers;
    size_t items;
    size_t parts;
    size_t throwingItem;  // items when none throws
  };
  const Case cases[] = {{2, 1, 1, 1}, {2, 2, 500, 2}, {4, 3, 200, 3}, {4, 6, 37, 6}, {3, 4, 300, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("workers " + std::to_string(c.workers) + ", items " + std::to_string(c.items));
    std::vector<std::vector<int>> runs(c.items, std::vector<int>(c.parts, 0));
    std::vector<size_t> seen(c.items, 0);
    Status s = runAllOrNothing(c.items, c.workers, [&](size_t item) -> Result<Commit> {
      std::vector<int>& mine = runs[item];
      try {
        shareWork(c.parts, [&](size_t part) {
          ++mine[part];  // each part owns its slot: a part run twice shows as 2
          if (item == c.throwingItem && part == c.parts / 2) throw std::runtime_error("part failed");
        });
      } catch (const std::exception& e) {
        seen[item] = static_cast<size_t>(std::count(mine.begin(), mine.end(), 1));
        return fail(e.what());
      }
      seen[item] = static_cast<size_t>(std::count(mine.begin(), mine.end(), 1));
      return Commit([] { return Status{}; });
    });
    EXPECT_EQ(s.ok(), c.throwingItem >= c.items);
    if (!s.ok()) {
      EXPECT_EQ(s.error(), "part failed");
    }
    for (size_t item = 0; item < c.items; ++item) {
      // After a failure items listed later may be skipped; those that ran ran whole.
      if (seen[item] == 0 && !s.ok() && item > c.throwingItem) continue;
      EXPECT_EQ(runs[item], std::vector<int>(c.parts, 1)) << "item " << item;
      EXPECT_EQ(seen[item], c.parts) << "item " << item;
    }
  }
}

// The pool's size follows the CPUs the process may use: the affinity mask, and
// a cgroup quota where one is set.
TEST(DriverPool, WorkerCountFollowsTheCpuQuota) {
  struct Case {
    const char* cpuMax;
    std::optional<double> limit;
  };
  const Case cases[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2.0},   {"150000 100000", 1.5},
      {"50000 100000\n", 0.5},        {"", std::nullopt},         {"garbage", std::nullopt},
      {"0 100000", std::nullopt},     {"100000 0", std::nullopt}, {"12x 100000", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cgroupCpuLimit(c.cpuMax), c.limit) << c.cpuMax;
  }
  // cgroup v1 gives the quota and the period in two files.
  EXPECT_EQ(cgroupV1CpuLimit("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(cgroupV1CpuLimit("200000\n", "100000\n"), 2.0);
  EXPECT_EQ(cgroupV1CpuLimit("50000", "100000"), 0.5);
  EXPECT_EQ(cgroupV1CpuLimit("", "100000"), std::nullopt);
  EXPECT_EQ(cgroupV1CpuLimit("100000", ""), std::nullopt);
  EXPECT_EQ(cgroupV1CpuLimit("1 2", "100000"), std::nullopt);
  struct Sizing {
    unsigned cpus;
    std::optional<double> quota;
    unsigned workers;
  };
  const Sizing sizings[] = {
      {15, 2.0, 2}, {15, 1.5, 2}, {15, 0.5, 1}, {2, 8.0, 2}, {4, std::nullopt, 4}, {0, std::nullopt, 1},
  };
  for (const Sizing& s : sizings) {
    EXPECT_EQ(workersForCpus(s.cpus, s.quota), s.workers) << s.cpus;
  }
}

TEST(DriverPool, WorkerCountFollowsTheAffinityMask) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
    if (CPU_ISSET(cpu, &all)) first = cpu;
  ASSERT_GE(first, 0);
  // A thread of its own narrows its mask to one CPU, leaving the test's as it is.
  unsigned narrowed = 0;
  bool pinned = false;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    narrowed = defaultWorkerCount();
  }).join();
  ASSERT_TRUE(pinned);
  EXPECT_EQ(narrowed, 1u);
  EXPECT_LE(defaultWorkerCount(), static_cast<unsigned>(CPU_COUNT(&all)));
}

}  // namespace
