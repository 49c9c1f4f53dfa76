#include "convert/driver_pool.h"

#include <condition_variable>
#include <exception>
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

}  // namespace

unsigned defaultWorkerCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

Status runAllOrNothing(size_t count, unsigned workers, const Convert& convert, const Started& started) {
  if (count == 0) return {};
  if (workers == 0) workers = 1;
  if (workers > count) workers = static_cast<unsigned>(count);

  std::vector<std::optional<Result<Commit>>> results(count);
  std::mutex mutex;
  size_t next = 0;
  size_t failedAt = count;  // the earliest failed item so far

  auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      // Items are taken in list order, so every item before a failed one has
      // already been taken and will still report its own failure, if any.
      if (next >= count || next > failedAt) return;
      size_t i = next++;
      if (started) started(i);  // under the lock: one call at a time, in order
      lock.unlock();
      Result<Commit> result = convertGuarded(convert, i);
      lock.lock();
      if (!result && i < failedAt) failedAt = i;
      results[i].emplace(std::move(result));
    }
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

}  // namespace tavrel::convert::driver
