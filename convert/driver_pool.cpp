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

// Conversions and writes report expected failures as results; anything thrown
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

Status commitGuarded(const Result<Commit>& result) {
  if (!result) return fail(result.error());
  try {
    return (*result)();
  } catch (const std::exception& e) {
    return fail(std::string("write failed: ") + e.what());
  } catch (...) {
    return fail("write failed");
  }
}

Status runSequential(size_t count, const Convert& convert, const Started& started) {
  for (size_t i = 0; i < count; ++i) {
    if (started) started(i);
    Status s = commitGuarded(convertGuarded(convert, i));
    if (!s) return s;
  }
  return {};
}

}  // namespace

unsigned defaultWorkerCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

Status runInOrder(size_t count, unsigned workers, const Convert& convert, const Started& started) {
  if (count == 0) return {};
  if (workers == 0) workers = 1;
  if (workers > count) workers = static_cast<unsigned>(count);
  if (workers == 1 && count == 1) return runSequential(count, convert, started);

  // Results live in a ring of `window` slots: a worker takes item i only while
  // i < written + window, which bounds the memory held by finished results.
  const size_t window = size_t{workers} * 2;
  std::mutex mutex;
  std::condition_variable wakeWorkers, wakeWriter;
  std::vector<std::optional<Result<Commit>>> slots(window);
  size_t next = 0, written = 0;
  bool stop = false;

  auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      wakeWorkers.wait(lock, [&] { return stop || next >= count || next < written + window; });
      if (stop || next >= count) return;
      size_t i = next++;
      if (started) started(i);  // under the lock: one call at a time, in order
      lock.unlock();
      Result<Commit> result = convertGuarded(convert, i);
      lock.lock();
      slots[i % window].emplace(std::move(result));
      wakeWriter.notify_one();
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned t = 0; t < workers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // run with the threads we could get
    }
  }
  if (threads.empty()) return runSequential(count, convert, started);

  auto finish = [&](Status status) {
    {
      std::lock_guard guard(mutex);
      stop = true;
    }
    wakeWorkers.notify_all();
    for (auto& t : threads) t.join();
    return status;
  };

  for (size_t i = 0; i < count; ++i) {
    std::optional<Result<Commit>> result;
    {
      std::unique_lock lock(mutex);
      wakeWriter.wait(lock, [&] { return slots[i % window].has_value(); });
      result.swap(slots[i % window]);
    }
    Status s = commitGuarded(*result);
    result.reset();  // free the written bytes before waiting for the next item
    if (!s) return finish(std::move(s));
    {
      std::lock_guard guard(mutex);
      written = i + 1;
    }
    wakeWorkers.notify_all();
  }
  return finish({});
}

}  // namespace tavrel::convert::driver
