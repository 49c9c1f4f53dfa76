#pragma once
// Prepares every file of a run on a small pool of worker threads, then puts
// them all in place on the calling thread, in list order, only when every one
// of them was prepared: a failure anywhere leaves the targets as they were.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrel::convert::driver {

// Puts one prepared item in place (renames of staged files). Runs on the
// calling thread, in list order. A Commit that is never run is dropped, and
// dropping it must undo what the preparation left behind (staged files remove
// their temporary files when destroyed).
using Commit = std::function<Status()>;

// Converts item `index` and stages its output beside the targets. Runs on a
// worker thread; must not replace any target.
using Convert = std::function<Result<Commit>(size_t index)>;

// Called just before item `index` is converted: one call at a time, in the
// order items are taken.
using Started = std::function<void(size_t index)>;

// One worker per CPU the process may run on: the CPUs of its affinity mask,
// fewer when a cgroup CPU quota allows less (at least one).
unsigned defaultWorkerCount();

// The CPUs a cgroup v2 `cpu.max` text ("QUOTA PERIOD" or "max PERIOD") allows,
// or nothing when it sets no limit or cannot be read.
std::optional<double> cgroupCpuLimit(std::string_view cpuMax);
// The same for cgroup v1's `cpu.cfs_quota_us` and `cpu.cfs_period_us` texts
// (a quota of -1 sets no limit).
std::optional<double> cgroupV1CpuLimit(std::string_view quota, std::string_view period);

// Workers for `cpus` usable CPUs under an optional quota of `quota` CPUs: the
// quota rounded up (a quota of 1.5 CPUs keeps two busy part of the time), never
// more than the CPUs, at least one.
unsigned workersForCpus(unsigned cpus, std::optional<double> quota);

// Runs `convert` for items 0..count-1 on up to `workers` threads. When all
// succeed, commits them in order and returns the first commit failure, if any
// (the items after it are then dropped). When any conversion fails, nothing is
// committed, every prepared item is dropped, and the failure of the earliest
// item in the list is returned, as a one-at-a-time run would report it; workers
// take no item listed after a failed one.
// Items are taken in list order, or in `takingOrder` (a permutation of the
// indices, e.g. largest first, so that the last item taken is a short one and
// no worker waits long for the others at the end).
Status runAllOrNothing(size_t count, unsigned workers, const Convert& convert, const Started& started = {},
                       const std::vector<size_t>& takingOrder = {});

// Calls `part(0..count-1)` and returns when every call has returned. Inside a
// run of runAllOrNothing, workers with no item left join in and take parts, so
// that one large item split into parts keeps every core busy; elsewhere, or
// when no worker is free, the parts run on the calling thread. Parts are taken
// in index order. What a part throws is thrown here once all parts are done.
void shareWork(size_t count, const std::function<void(size_t)>& part);

}  // namespace tavrel::convert::driver
