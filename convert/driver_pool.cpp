#include "convert/driver_pool.h"

#include <sched.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <fstream>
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

// Parts of one item that other workers may take (see shareWork). Parts are
// claimed with an atomic counter, not under the run's lock: a part is often a
// few microseconds of work, and handing the lock back and forth between
// workers for each one cost more than the parts themselves.
struct SharedParts {
  const std::function<void(size_t)>* part = nullptr;
  size_t count = 0;
  std::atomic<size_t> next{0};  // the next part to claim; past `count` once all are claimed
  // Guarded by the run's mutex:
  size_t helpers = 0;  // other workers inside takeParts on these parts
  std::exception_ptr thrown;
  std::condition_variable helpersGone;
};

// What the workers of one run share. Everything is guarded by `mutex`.
struct Run {
  std::mutex mutex;
  std::condition_variable changed;  // an item finished, or parts were offered
  std::list<SharedParts*> offered;  // parts not all claimed yet
  size_t running = 0;               // items taken and not finished
};

thread_local Run* currentRun = nullptr;

// Claims and runs parts of `parts` until none is left; returns the first
// exception a part threw. Called without the run's lock.
std::exception_ptr takeParts(SharedParts& parts) {
  std::exception_ptr thrown;
  for (size_t index; (index = parts.next.fetch_add(1, std::memory_order_relaxed)) < parts.count;) {
    try {
      (*parts.part)(index);
    } catch (...) {
      if (!thrown) thrown = std::current_exception();
    }
  }
  return thrown;
}

// An idle worker helps with `parts` (the lock is held on entry and on return).
void helpWith(std::unique_lock<std::mutex>& lock, Run& run, SharedParts& parts) {
  ++parts.helpers;
  lock.unlock();
  std::exception_ptr thrown = takeParts(parts);
  lock.lock();
  // Every part is claimed now: no other worker should pick these up.
  run.offered.remove(&parts);
  if (thrown && !parts.thrown) parts.thrown = thrown;
  // The owner returns (and `parts` goes) only once every helper has left.
  if (--parts.helpers == 0) parts.helpersGone.notify_all();
}

}  // namespace

namespace {

std::string readSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  if (in) std::getline(in, text, '\0');
  return text;
}

// The CPUs of the calling thread's affinity mask (the process's, unless a
// thread narrowed its own); 0 when it cannot be read.
unsigned affinityCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  // More CPUs than a fixed set holds: ask with a set large enough.
  for (int size = 2 * CPU_SETSIZE; size <= (1 << 16); size *= 2) {
    cpu_set_t* big = CPU_ALLOC(size);
    if (!big) return 0;
    const size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, big);
    const bool read = sched_getaffinity(0, bytes, big) == 0;
    const unsigned count = read ? static_cast<unsigned>(CPU_COUNT_S(bytes, big)) : 0;
    CPU_FREE(big);
    if (read) return count;
  }
  return 0;
}

// Calls `limit(dir)` for the cgroup folder of `path` under `mount` and for
// each folder above it, and keeps the tightest limit found.
template <class Limit>
void tightestAlong(const std::string& mount, std::string path, const Limit& limit,
                   std::optional<double>& tightest) {
  if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) return;
  for (;;) {
    if (auto found = limit(mount + (path == "/" ? std::string() : path)))
      if (!tightest || *found < *tightest) tightest = found;
    if (path == "/") break;
    const size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

// The tightest CPU quota of the process's cgroup and of the groups above it,
// in the unified hierarchy (v2) and in v1's cpu controller.
std::optional<double> cgroupQuota() {
  const std::string membership = readSmallFile("/proc/self/cgroup");
  std::optional<double> tightest;
  size_t at = 0;
  while (at < membership.size()) {
    size_t end = membership.find('\n', at);
    if (end == std::string::npos) end = membership.size();
    const std::string_view line(membership.data() + at, end - at);
    at = end + 1;
    // "ID:CONTROLLERS:PATH"; the unified hierarchy's reads "0::PATH".
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (controllers.empty()) {
      tightestAlong(
          "/sys/fs/cgroup", path,
          [](const std::string& dir) { return cgroupCpuLimit(readSmallFile(dir + "/cpu.max")); }, tightest);
      continue;
    }
    bool cpu = false;
    for (size_t from = 0; from <= controllers.size();) {
      size_t comma = controllers.find(',', from);
      if (comma == std::string_view::npos) comma = controllers.size();
      cpu = cpu || controllers.substr(from, comma - from) == "cpu";
      from = comma + 1;
    }
    if (!cpu) continue;
    for (const char* mount :
         {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpuacct,cpu"}) {
      tightestAlong(
          mount, path,
          [](const std::string& dir) {
            return cgroupV1CpuLimit(readSmallFile(dir + "/cpu.cfs_quota_us"),
                                    readSmallFile(dir + "/cpu.cfs_period_us"));
          },
          tightest);
    }
  }
  return tightest;
}

}  // namespace

std::optional<double> cgroupCpuLimit(std::string_view cpuMax) {
  while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) cpuMax.remove_suffix(1);
  const size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view quotaText = cpuMax.substr(0, space);
  const std::string_view periodText = cpuMax.substr(space + 1);
  uint64_t quota = 0;
  uint64_t period = 0;
  auto whole = [](std::string_view text, uint64_t& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
  };
  if (quotaText == "max" || !whole(quotaText, quota) || !whole(periodText, period) || quota == 0 ||
      period == 0)
    return std::nullopt;
  return static_cast<double>(quota) / static_cast<double>(period);
}

std::optional<double> cgroupV1CpuLimit(std::string_view quota, std::string_view period) {
  auto trimmed = [](std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return text;
  };
  quota = trimmed(quota);
  if (quota == "-1") return std::nullopt;
  return cgroupCpuLimit(std::string(quota) + " " + std::string(trimmed(period)));
}

unsigned workersForCpus(unsigned cpus, std::optional<double> quota) {
  unsigned n = cpus == 0 ? 1 : cpus;
  if (quota && *quota > 0) {
    const double rounded = std::ceil(*quota);
    if (rounded < n) n = static_cast<unsigned>(rounded);
  }
  return n == 0 ? 1 : n;
}

unsigned defaultWorkerCount() {
  unsigned cpus = affinityCpuCount();
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  return workersForCpus(cpus, cgroupQuota());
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
        helpWith(lock, run, *run.offered.front());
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
  {
    std::lock_guard lock(run->mutex);
    run->offered.push_back(&parts);
  }
  run->changed.notify_all();
  std::exception_ptr thrown = takeParts(parts);
  // Every part is claimed; the helpers may still be running theirs.
  std::unique_lock lock(run->mutex);
  run->offered.remove(&parts);
  parts.helpersGone.wait(lock, [&] { return parts.helpers == 0; });
  if (!thrown) thrown = parts.thrown;
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace tavrel::convert::driver
