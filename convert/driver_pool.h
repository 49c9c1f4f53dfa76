#pragma once
// Prepares every file of a run on a small pool of worker threads, then puts
// them all in place on the calling thread, in list order, only when every one
// of them was prepared: a failure anywhere leaves the targets as they were.

#include <cstddef>
#include <functional>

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

// Called just before item `index` is converted: one call at a time, in list order.
using Started = std::function<void(size_t index)>;

// One worker per core (at least one).
unsigned defaultWorkerCount();

// Runs `convert` for items 0..count-1 on up to `workers` threads. When all
// succeed, commits them in order and returns the first commit failure, if any
// (the items after it are then dropped). When any conversion fails, nothing is
// committed, every prepared item is dropped, and the failure of the earliest
// item in the list is returned, as a one-at-a-time run would report it; workers
// take no item listed after a failed one.
Status runAllOrNothing(size_t count, unsigned workers, const Convert& convert, const Started& started = {});

}  // namespace tavrel::convert::driver
