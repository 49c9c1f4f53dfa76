#pragma once
// Converts a list of files on a small pool of worker threads and writes the
// results on the calling thread, strictly in list order, stopping at the first
// failure: what is on disk afterwards is exactly what a one-at-a-time run leaves
// (every file before the failing one written, none after it).

#include <cstddef>
#include <functional>

#include "base/result.h"

namespace tavrel::convert::driver {

// Writes what one conversion produced. Runs on the writing thread, in list order.
using Commit = std::function<Status()>;

// Converts item `index` in memory. Runs on a worker thread; must not write files.
using Convert = std::function<Result<Commit>(size_t index)>;

// Called just before item `index` is converted: one call at a time, in list order.
using Started = std::function<void(size_t index)>;

// One worker per core (at least one).
unsigned defaultWorkerCount();

// Runs `convert` for items 0..count-1 on up to `workers` threads, at most a few
// results ahead of the writer, and commits each result in order. Returns the
// first failure (of a conversion or of a commit); after it no further item is
// committed and workers take no new item.
Status runInOrder(size_t count, unsigned workers, const Convert& convert, const Started& started = {});

}  // namespace tavrel::convert::driver
