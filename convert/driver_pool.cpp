#include "convert/driver_pool.h"

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tavrel::convert::driver {
namespace {

// Conversions and commits report expected failures as results; anything thrown
// (out of memory, mostly) becomes a failure too instead of ending the process.
Result<Commit> convertGuarded(const Convert& convert, size_t index) {
  try {
    return convert(index);
  } catch (const std::exception& e) {
    return fail(std::string("conversion failed: ") + e.what());
  } catch (...) {
    return fail("conversion failed");
  }
}

Status commitGuarded(const Commit& commit) {
  try {
    return commit();
  } catch (const std::exception& e) {
    return fail(std::string("write failed: ") + e.what());
  } catch (...) {
    return fail("write failed");
  }
}

// Commits in order once every item converted; otherwise drops them all and
// answers the earliest failure.
Status commitAll(std::vector<std::optional<Result<Commit>>>& results) {
  for (auto& r : results) {
    if (r && !*r) {
      Status failure = fail(r->error());
      results.clear();  // drops every prepared item, removing what it staged
      return failure;
    }
  }
  for (size_t i = 0; i < results.size(); ++i) {
    Status s = commitGuarded(**results[i]);
    results[i].reset();
    if (!s) {
      results.clear();
      return s;
    }
  }
  return {};
}

// Parts of one item that other workers may take (see shareWork).
struct SharedParts {
  const std::function<void(size_t)>* part = nullptr;
  size_t count = 0;
  size_t next = 0;  // the next part to take
  size_t done = 0;
  std::exception_ptr thrown;
  std::condition_variable finished;
};

// What the workers of one run share. Everything is guarded by `mutex`.
struct Run {
  std::mutex mutex;
  std::condition_variable changed;  // an item finished, or parts were offered
  std::list<SharedParts*> offered;  // parts not all taken yet
  size_t running = 0;               // items taken and not finished
};

thread_local Run* currentRun = nullptr;

// Runs one part of `parts` (taken under the lock, which is held on return).
void runPart(std::unique_lock<std::mutex>& lock, Run& run, SharedParts& parts) {
  const size_t index = parts.next++;
  if (parts.next == parts.count) run.offered.remove(&parts);
  lock.unlock();
  std::exception_ptr thrown;
  try {
    (*parts.part)(index);
  } catch (...) {
    thrown = std::current_exception();
  }
  lock.lock();
  if (thrown && !parts.thrown) parts.thrown = thrown;
  if (++parts.done == parts.count) parts.finished.notify_all();
}

}  // namespace

unsigned defaultWorkerCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

Status runAllOrNothing(size_t count, unsigned workers, const Convert& convert, const Started& started,
                       const std::vector<size_t>& takingOrder) {
  if (count == 0) return {};
  if (workers == 0) workers = 1;
  if (workers > count) workers = static_cast<unsigned>(count);

  std::vector<size_t> order = takingOrder;
  if (order.size() != count) {
    order.resize(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
  }

  std::vector<std::optional<Result<Commit>>> results(count);
  std::vector<bool> taken(count, false);
  Run run;
  size_t position = 0;      // in `order`: items before it are all taken
  size_t failedAt = count;  // the earliest failed item so far

  // The next item to take: in taking order; after a failure only items listed
  // before the failed one, so that the earliest failure still shows.
  auto nextItem = [&]() -> std::optional<size_t> {
    while (position < count && taken[order[position]]) ++position;
    if (failedAt == count) {
      if (position < count) return order[position];
      return std::nullopt;
    }
    for (size_t p = position; p < count; ++p)
      if (!taken[order[p]] && order[p] < failedAt) return order[p];
    return std::nullopt;
  };

  auto work = [&] {
    currentRun = &run;
    std::unique_lock lock(run.mutex);
    for (;;) {
      if (auto item = nextItem()) {
        const size_t i = *item;
        taken[i] = true;
        ++run.running;
        if (started) started(i);  // under the lock: one call at a time
        lock.unlock();
        Result<Commit> result = convertGuarded(convert, i);
        lock.lock();
        if (!result && i < failedAt) failedAt = i;
        results[i].emplace(std::move(result));
        --run.running;
        run.changed.notify_all();
        continue;
      }
      if (!run.offered.empty()) {
        runPart(lock, run, *run.offered.front());
        continue;
      }
      // Nothing to take: a running item may still offer parts.
      if (run.running == 0) break;
      run.changed.wait(lock);
    }
    currentRun = nullptr;
  };

  // The calling thread is one of the workers: its memory is warm, where a new
  // thread's starts cold and costs a page fault for every page it touches.
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (unsigned t = 1; t < workers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // run with the threads we could get
    }
  }
  work();
  for (auto& t : threads) t.join();
  return commitAll(results);
}

void shareWork(size_t count, const std::function<void(size_t)>& part) {
  if (count == 0) return;
  Run* run = currentRun;
  if (!run || count == 1) {
    for (size_t i = 0; i < count; ++i) part(i);
    return;
  }
  SharedParts parts;
  parts.part = &part;
  parts.count = count;
  std::unique_lock lock(run->mutex);
  run->offered.push_back(&parts);
  run->changed.notify_all();
  while (parts.next < parts.count) runPart(lock, *run, parts);
  parts.finished.wait(lock, [&] { return parts.done == parts.count; });
  if (parts.thrown) std::rethrow_exception(parts.thrown);
}

}  // namespace tavrel::convert::driver
