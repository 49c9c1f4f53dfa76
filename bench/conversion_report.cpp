// Whole-project conversion set beside its yardsticks, each figure with its goal:
// our unpack and pack (wall and CPU time, medians) against the pure-Ruby
// pipeline of tools/bench_ruby_pipeline.rb (timed inside Ruby, and as a process
// of its own with Ruby's start-up, as a user runs it) and against a plain copy
// of the same bytes that flushes what it wrote; two workers against one; the
// peak memory of a run against the largest YAML file; the start-up of the
// `tavrel` command and the small projects' fixed costs. Only runs that write
// the same files are compared: the yardsticks write every file, so our runs
// are compared with every output emptied first. Runs that find their outputs
// already current write nothing and are shown, not compared.
//
//   build/bin/conversion_report [--runs N] [--no-ruby] [--no-generated]
//   build/bin/conversion_report --repeat unpack|pack[-written] PROJECT WORKERS TIMES
//   build/bin/conversion_report --help
//
// The --repeat form only converts the given project again and again, for a
// profiler to watch (perf record -g build/bin/conversion_report --repeat ...),
// and prints each run's times. With -written, every output is emptied before
// each run, so that the run writes them all.
//
// Projects: the largest fixture, and for each engine a generated one of realistic shape (300
// maps of mixed sizes up to 500 x 500 with 50 events each, 2 000 entries per
// database section), written by tools/make_fixture_project.rb with Ruby's own
// Marshal. Ruby is needed for the generated project and the Ruby figures only.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/fileio.h"
#include "convert/converter.h"
#include "convert/digest_record.h"
#include "convert/driver_pool.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel;

struct Options {
  int runs = 3;
  bool ruby = true;
  bool generated = true;
};

struct Times {
  double wallMs = 0;
  double cpuMs = 0;
};

double cpuNowMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// One run of `work`, timed; nullopt when it fails.
std::optional<Times> timeRun(const std::function<bool()>& work) {
  const double cpu0 = cpuNowMs();
  const auto t0 = std::chrono::steady_clock::now();
  if (!work()) return std::nullopt;
  return Times{std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
               cpuNowMs() - cpu0};
}

// Medians of `runs` runs of each of `works`, taken in turn (one run of each,
// then again), so that a machine that is faster or slower for a while weighs
// on all of them alike; nullopt when a run fails. `prepare`, when given, runs
// before each run, outside the times. What earlier steps wrote goes to disk
// first: the kernel's writing it out meanwhile would take a processor from the
// runs.
std::optional<std::vector<Times>> measureInTurn(int runs, const std::vector<std::function<bool()>>& works,
                                                const std::function<bool()>& prepare = {}) {
  ::sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<std::vector<double>> walls(works.size()), cpus(works.size());
  // The first round after the pause wakes the machine and is not counted.
  for (int i = -1; i < runs; ++i) {
    for (size_t w = 0; w < works.size(); ++w) {
      if (prepare && !prepare()) return std::nullopt;
      const auto times = timeRun(works[w]);
      if (!times) return std::nullopt;
      if (i < 0) continue;
      walls[w].push_back(times->wallMs);
      cpus[w].push_back(times->cpuMs);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::vector<Times> out;
  for (size_t w = 0; w < works.size(); ++w) out.push_back(Times{median(walls[w]), median(cpus[w])});
  return out;
}

std::optional<Times> measure(int runs, const std::function<bool()>& work,
                             const std::function<bool()>& prepare = {}) {
  auto times = measureInTurn(runs, {work}, prepare);
  if (!times) return std::nullopt;
  return times->front();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
long statusKb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

struct Peak {
  double processMb = 0;  // the whole process at its peak
  double idleMb = 0;     // the same process just before the conversion
};

// Peak resident memory of one conversion in a fresh process: this program
// started again in its --peak-of mode, so nothing held or freed by earlier runs
// counts.
std::optional<Peak> peakMemoryMb(bool unpack, const fs::path& root, unsigned workers) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const std::string cmd = "'" + self.string() + "' --peak-of " + (unpack ? "unpack" : "pack") + " '" +
                          root.string() + "' " + std::to_string(workers);
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  char line[128] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  if (::pclose(p) != 0 || !got) return std::nullopt;
  long peakKb = 0, idleKb = 0;
  if (std::sscanf(line, "%ld %ld", &peakKb, &idleKb) != 2) return std::nullopt;
  return Peak{peakKb / 1024.0, idleKb / 1024.0};
}

// The --peak-of mode: converts once and prints the process's peak and its
// size before the conversion, in kB.
int peakOf(const std::string& kind, const fs::path& root, unsigned workers) {
  const long idle = statusKb("VmRSS");
  const bool ok = kind == "unpack" ? convert::unpackProject(root, {}, workers).ok()
                                   : convert::packProject(root, std::nullopt, {}, workers).ok();
  if (!ok) return 1;
  std::printf("%ld %ld\n", statusKb("VmHWM"), idle);
  return 0;
}

std::vector<fs::path> filesUnder(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file(ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

uint64_t totalBytes(const std::vector<fs::path>& files) {
  uint64_t n = 0;
  std::error_code ec;
  for (const auto& f : files) n += fs::file_size(f, ec);
  return n;
}

uint64_t largestBytes(const std::vector<fs::path>& files) {
  uint64_t n = 0;
  std::error_code ec;
  for (const auto& f : files) n = std::max<uint64_t>(n, fs::file_size(f, ec));
  return n;
}

// The floor for a conversion: read every input whole, and write every output
// at its size into `scratch`.
bool plainCopy(const std::vector<fs::path>& inputs, const std::vector<uint64_t>& outputSizes,
               const fs::path& scratch) {
  // Each input read whole into one buffer the copy keeps, as the converter
  // reads; the first 64 MiB read are what the outputs are written from.
  std::string bytes;
  std::string input;
  for (const auto& in : inputs) {
    if (!fileio::readFileInto(in, input)) return false;
    if (bytes.size() < (64u << 20))
      bytes.append(input, 0, std::min(input.size(), (64u << 20) - bytes.size()));
  }
  if (bytes.empty()) bytes = "x";
  std::error_code ec;
  fs::create_directories(scratch, ec);
  size_t i = 0;
  for (uint64_t size : outputSizes) {
    const fs::path out = scratch / ("out" + std::to_string(i++));
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    uint64_t left = size;
    while (left > 0) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, bytes.size()));
      if (::write(fd, bytes.data(), chunk) != static_cast<ssize_t>(chunk)) {
        ::close(fd);
        return false;
      }
      left -= chunk;
    }
    ::close(fd);
  }
  // The outputs go to disk, as the converter's do before they are put in place.
  const int dir = ::open(scratch.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0) return false;
  const bool flushed = ::syncfs(dir) == 0;
  ::close(dir);
  fs::remove_all(scratch, ec);
  return flushed;
}

// Empties every file: the next conversion finds each output different from
// what it makes and writes them all (flushed to disk, each put in place).
bool emptyAll(const std::vector<fs::path>& files) {
  for (const auto& f : files)
    if (::truncate(f.c_str(), 0) != 0) return false;
  return true;
}

std::vector<uint64_t> sizesOf(const std::vector<fs::path>& files) {
  std::vector<uint64_t> out;
  std::error_code ec;
  for (const auto& f : files) out.push_back(fs::file_size(f, ec));
  return out;
}

struct RubyTimes {
  double unpackMs = 0;
  double packMs = 0;
};

std::optional<RubyTimes> rubyPipeline(const fs::path& project, int repeat) {
  const std::string cmd = "ruby '" +
                          (fs::path(TAVREL_SOURCE_DIR) / "tools" / "bench_ruby_pipeline.rb").string() +
                          "' '" + project.string() + "' " + std::to_string(repeat) + " 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  char line[1024];
  std::optional<RubyTimes> out;
  while (std::fgets(line, sizeof line, p)) {
    const char* u = std::strstr(line, "unpack ");
    const char* k = std::strstr(line, " pack ");
    if (u && k) out = RubyTimes{std::atof(u + 7), std::atof(k + 6)};
  }
  if (::pclose(p) != 0) return std::nullopt;
  return out;
}

// Wall time of `argv` run as a process of its own (its output thrown away);
// nullopt when it cannot start or fails. `cpuMs`, when given, receives the
// processor time the process took (user and system): what is left of the wall
// time is waiting, mostly for the disk.
std::optional<double> processMs(const std::vector<std::string>& argv, double* cpuMs = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto toMs = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  if (cpuMs) *cpuMs = toMs(usage.ru_utime) + toMs(usage.ru_stime);
  return ms;
}

// The Ruby pipeline's unpack and pack each as a process of its own, Ruby's
// start-up included, writing every file as its in-process runs do.
std::optional<RubyTimes> rubyProcesses(const fs::path& project, const fs::path& scratch) {
  const std::string script = (fs::path(TAVREL_SOURCE_DIR) / "tools" / "bench_ruby_pipeline.rb").string();
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  auto unpack = processMs({"ruby", script, "--process", "unpack", project.string(), scratch.string()});
  auto pack = unpack ? processMs({"ruby", script, "--process", "pack", project.string(), scratch.string()})
                     : std::nullopt;
  fs::remove_all(scratch, ec);
  if (!unpack || !pack) return std::nullopt;
  return RubyTimes{*unpack, *pack};
}

fs::path tavrelProgram() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path() / "tavrel";
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Median wall time of `runs` runs of a process; `prepare` runs before each.
// `cpuMs`, when given, receives the median processor time of the same runs.
std::optional<double> processMedianMs(int runs, const std::vector<std::string>& argv,
                                      const std::function<bool()>& prepare = {}, double* cpuMs = nullptr) {
  std::vector<double> times, cpus;
  for (int i = -1; i < runs; ++i) {
    if (prepare && !prepare()) return std::nullopt;
    double cpu = 0;
    auto ms = processMs(argv, &cpu);
    if (!ms) return std::nullopt;
    if (i >= 0) {  // the first run warms the caches
      times.push_back(*ms);
      cpus.push_back(cpu);
    }
  }
  if (cpuMs) *cpuMs = medianOf(cpus);
  return medianOf(times);
}

const char* verdict(bool met) {
  return met ? "met" : "NOT MET";
}

// `scalingGoal`: whether the goals against Ruby and of two workers apply (they
// are set on the large generated projects; a small one is over before a second
// thread pays, and its time is mostly the fixed costs).
void report(const std::string& name, const fs::path& root, const Options& options, bool scalingGoal) {
  const unsigned workers = std::max(2u, convert::driver::defaultWorkerCount());
  const auto data = filesUnder(root / "Data");
  auto yaml = filesUnder(root / "YAML");
  auto scripts = filesUnder(root / "Scripts");
  std::vector<fs::path> text = yaml;
  text.insert(text.end(), scripts.begin(), scripts.end());
  const double largestYamlMb = largestBytes(yaml) / 1048576.0;
  std::printf("\n%s: %zu data files (%.1f MB), %zu text files (%.1f MB), largest YAML %.1f MB\n",
              name.c_str(), data.size(), totalBytes(data) / 1048576.0, text.size(),
              totalBytes(text) / 1048576.0, largestYamlMb);

  const std::optional<RubyTimes> rubyRun = options.ruby ? rubyPipeline(root, 1) : std::nullopt;
  const fs::path scratch = root.parent_path() / (root.filename().string() + "-copy");
  const std::optional<RubyTimes> rubyProcess =
      options.ruby ? rubyProcesses(root, root.parent_path() / (root.filename().string() + "-ruby"))
                   : std::nullopt;
  // Plain values from here on: the optional's fields read later trip a false
  // maybe-uninitialized warning.
  const bool ruby = rubyRun.has_value();
  const RubyTimes rubyTimes = rubyRun.value_or(RubyTimes{});
  const bool rubyOwn = rubyProcess.has_value();
  const RubyTimes rubyOwnTimes = rubyProcess.value_or(RubyTimes{});

  for (bool unpack : {true, false}) {
    const char* kind = unpack ? "unpack" : "pack";
    auto run = [&](unsigned w) {
      return unpack ? convert::unpackProject(root, {}, w).ok()
                    : convert::packProject(root, std::nullopt, {}, w).ok();
    };
    // The yardsticks write every file: our runs are compared with every
    // output emptied first, so that the work is the same.
    const std::vector<fs::path> outputs = unpack ? text : data;
    const auto emptied = [&] { return emptyAll(outputs); };
    // Two workers against one in turn: their ratio is the program's, not the
    // machine's change of pace between two series.
    const auto inTurn =
        measureInTurn(options.runs, {[&] { return run(workers); }, [&] { return run(1); }}, emptied);
    const auto copy = measure(options.runs, [&] {
      return unpack ? plainCopy(data, sizesOf(text), scratch) : plainCopy(text, sizesOf(data), scratch);
    });
    // Outputs already current: nothing is written, so nothing is compared.
    const auto current = measure(options.runs, [&] { return run(workers); });
    const auto peak = peakMemoryMb(unpack, root, workers);
    if (!inTurn || !copy || !current) {
      std::printf("  %-6s  failed\n", kind);
      continue;
    }
    const Times many = (*inTurn)[0], one = (*inTurn)[1];
    std::printf(
        "  %-6s  every output written: %u workers: wall %8.1f ms, cpu %8.1f ms;  1 worker: wall %8.1f ms,"
        " cpu %8.1f ms\n",
        kind, workers, many.wallMs, many.cpuMs, one.wallMs, one.cpuMs);
    const double rubyGoal = unpack ? 30 : 50;
    if (ruby) {
      const double rubyMs = unpack ? rubyTimes.unpackMs : rubyTimes.packMs;
      const double x = rubyMs / many.wallMs;
      // The goal is set on the generated projects; a small project's time is
      // mostly the fixed costs, which have a goal of their own (see reportCommand).
      if (scalingGoal)
        std::printf(
            "          Ruby pipeline, in its process %8.1f ms: ours %.1fx faster   (goal >= %.0fx: %s)\n",
            rubyMs, x, rubyGoal, verdict(x >= rubyGoal));
      else
        std::printf(
            "          Ruby pipeline, in its process %8.1f ms: ours %.1fx faster   (goal set on the"
            " generated projects)\n",
            rubyMs, x);
      if (rubyOwn) {
        const double ownMs = unpack ? rubyOwnTimes.unpackMs : rubyOwnTimes.packMs;
        std::printf(
            "          Ruby pipeline as a command   %8.1f ms: ours %.1fx faster   (start-up included)\n",
            ownMs, ownMs / many.wallMs);
      }
    } else {
      std::printf("          Ruby pipeline: not measured\n");
    }
    const double copyGoal = unpack ? 2 : 3;
    const double ofCopy = many.wallMs / copy->wallMs;
    std::printf("          plain copy, flushed  %8.1f ms: ours %.1fx the copy   (goal <= %.0fx: %s)\n",
                copy->wallMs, ofCopy, copyGoal, verdict(ofCopy <= copyGoal));
    const double scaling = one.wallMs / many.wallMs;
    if (scalingGoal) {
      std::printf("          %u workers against 1: %.2fx              (goal >= 1.6x: %s)\n", workers, scaling,
                  verdict(scaling >= 1.6));
    } else {
      std::printf("          %u workers against 1: %.2fx              (goal set on the generated project)\n",
                  workers, scaling);
    }
    std::printf(
        "          outputs already current (writes nothing, not compared): wall %8.1f ms, cpu %8.1f ms\n",
        current->wallMs, current->cpuMs);
    if (peak && largestYamlMb > 0) {
      // What the conversion takes: the peak above the process as it stood
      // before (code and libraries are not the conversion's).
      const double perWorker = (peak->processMb - peak->idleMb) / workers / largestYamlMb;
      std::printf(
          "          peak memory %.1f MB (process before: %.1f MB): %.1fx the largest YAML per worker"
          " (goal <= 3x: %s)\n",
          peak->processMb, peak->idleMb, perWorker, verdict(perWorker <= 3));
    }
  }
}

std::optional<fs::path> copyProject(const fs::path& from, const fs::path& to);

// The `tavrel` command's start-up, and the fixed costs of converting the small
// fixture projects (under 1 MB of data) above it, every output written.
void reportCommand(const fs::path& scratch, int runs) {
  const fs::path tavrel = tavrelProgram();
  std::printf("\nThe tavrel command (%s), medians of %d runs:\n", tavrel.c_str(), std::max(runs, 15));
  const int many = std::max(runs, 15);
  const auto version = processMedianMs(many, {tavrel.string(), "--version"});
  if (!version) {
    std::printf("  not available\n");
    return;
  }
  std::printf("  tavrel --version        %6.2f ms   (goal <= 2 ms: %s)\n", *version, verdict(*version <= 2));
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(TAVREL_FIXTURES_DIR, ec)) {
    const auto data = filesUnder(e.path() / "Data");
    if (totalBytes(data) >= (1u << 20)) continue;
    const std::string name = e.path().filename().string();
    const fs::path root = scratch / ("small-" + name);
    // Unpacked once first: the outputs an unpack writes must exist to be
    // emptied before each run, or the runs would find nothing to write.
    if (!copyProject(e.path(), root) || !convert::unpackProject(root).ok()) continue;
    const auto status = processMedianMs(many, {tavrel.string(), "status", root.string()});
    if (status)
      std::printf("  tavrel status %-10s %6.2f ms   (goal <= 2 ms: %s)\n", name.c_str(), *status,
                  verdict(*status <= 2));
    for (bool unpack : {true, false}) {
      std::vector<fs::path> outputs;
      if (unpack) {
        outputs = filesUnder(root / "YAML");
        for (auto& f : filesUnder(root / "Scripts")) outputs.push_back(f);
      } else {
        outputs = filesUnder(root / "Data");
      }
      // Every output written: emptied files, and no record to vouch for them.
      auto prepare = [&] {
        std::error_code removed;
        fs::remove(root / convert::kDigestRecordFileName, removed);
        return emptyAll(outputs);
      };
      double cpu = 0;
      const auto ms =
          processMedianMs(many, {tavrel.string(), unpack ? "unpack" : "pack", root.string()}, prepare, &cpu);
      if (!ms) continue;
      const double above = *ms - *version;
      std::printf("  tavrel %-6s %-10s %6.2f ms: %5.2f ms above the start-up   (goal <= 5 ms: %s)\n",
                  unpack ? "unpack" : "pack", name.c_str(), *ms, above, verdict(above <= 5));
      // The same files read and written by a plain copy that flushes them:
      // what the disk alone asks of any run that writes them all safely.
      std::vector<fs::path> inputs = filesUnder(root / (unpack ? "Data" : "YAML"));
      if (!unpack)
        for (auto& f : filesUnder(root / "Scripts")) inputs.push_back(f);
      // Sizes as the last run left the outputs.
      const std::vector<uint64_t> sizes = sizesOf(outputs);
      const auto copy = measure(many, [&] { return plainCopy(inputs, sizes, scratch / ("copy-" + name)); });
      if (copy)
        std::printf("         processor %6.2f ms; a plain copy of the same files, flushed: %6.2f ms\n", cpu,
                    copy->wallMs);
    }
  }
}

std::optional<fs::path> copyProject(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive, ec);
  if (ec) return std::nullopt;
  for (const auto& e : fs::recursive_directory_iterator(to, ec))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  fs::permissions(to, fs::perms::owner_all, fs::perm_options::add, ec);
  return to;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--peak-of")
    return peakOf(argv[2], argv[3], static_cast<unsigned>(std::max(1, std::atoi(argv[4]))));
  if (argc == 6 && std::string(argv[1]) == "--repeat") {
    const std::string kind = argv[2];
    const bool unpack = kind.starts_with("unpack");
    const fs::path root = argv[3];
    std::vector<fs::path> outputs;
    if (kind.ends_with("-written")) {
      outputs = filesUnder(root / (unpack ? "YAML" : "Data"));
      if (unpack)
        for (auto& f : filesUnder(root / "Scripts")) outputs.push_back(f);
    }
    const unsigned workers = static_cast<unsigned>(std::max(1, std::atoi(argv[4])));
    // Each run's times on one line, for comparing builds run after run.
    for (int i = 1, n = std::max(1, std::atoi(argv[5])); i <= n; ++i) {
      if (!emptyAll(outputs)) return 1;
      std::string error;
      const auto times = timeRun([&] {
        auto result = unpack ? convert::unpackProject(root, {}, workers)
                             : convert::packProject(root, std::nullopt, {}, workers);
        if (!result) error = result.error();
        return result.ok();
      });
      if (!times) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      std::printf("run %d: wall %.2f ms, cpu %.2f ms\n", i, times->wallMs, times->cpuMs);
    }
    return 0;
  }
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf(
        "Usage:\n"
        "  conversion_report [--runs N] [--no-ruby] [--no-generated]\n"
        "      unpack and pack of the largest fixture project and of a generated one per engine, each "
        "figure\n"
        "      beside its goal; the tavrel command's start-up and the small projects' fixed costs.\n"
        "      --runs N        runs per median (default 3)\n"
        "      --no-ruby       leave out the Ruby pipeline (and the generated project's Ruby figures)\n"
        "      --no-generated  leave out the generated project\n"
        "  conversion_report --repeat unpack|pack[-written] PROJECT WORKERS TIMES\n"
        "      converts PROJECT TIMES times and prints each run's times, for a profiler; with\n"
        "      -written every output is emptied before each run\n"
        "  conversion_report --help\n"
        "      this text\n"
        "Pin it to two processors as the goals are set: taskset -c 0,1 build/bin/conversion_report\n");
    return 0;
  }
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) options.runs = std::max(1, std::atoi(argv[++i]));
    if (a == "--no-ruby") options.ruby = false;
    if (a == "--no-generated") options.generated = false;
  }
  std::string tmpl = (fs::temp_directory_path() / "tavrel-report-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const fs::path scratch = tmpl;
  std::printf("Conversion report: medians of %d runs; Ruby pipeline best of 1 run.\n", options.runs);

  // The largest fixture project by the size of its data.
  fs::path largest;
  uint64_t largestSize = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(TAVREL_FIXTURES_DIR, ec)) {
    const uint64_t size = totalBytes(filesUnder(e.path() / "Data"));
    if (size > largestSize) largestSize = size, largest = e.path();
  }
  if (!largest.empty()) {
    if (auto root = copyProject(largest, scratch / largest.filename());
        root && convert::unpackProject(*root).ok())
      report(largest.filename().string(), *root, options, false);
  }

  if (options.generated) {
    // The goals hold for each engine's classes and forms.
    for (const char* engine : {"vxace", "vx", "xp"}) {
      const fs::path root = scratch / (std::string("generated-") + engine);
      const std::string cmd = "ruby '" +
                              (fs::path(TAVREL_SOURCE_DIR) / "tools" / "make_fixture_project.rb").string() +
                              "' '" + root.string() + "' --engine " + engine +
                              " --maps 300 --width 500 --height 500 --events 50 --mixed"
                              " --entries 2000 >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0 && convert::unpackProject(root).ok())
        report(std::string("generated ") + engine +
                   " (300 maps up to 500x500, 50 events, 2000 entries per section)",
               root, options, true);
      else
        std::printf("\ngenerated %s project: not available (needs ruby)\n", engine);
      std::error_code removed;
      fs::remove_all(root, removed);
    }
  }
  reportCommand(scratch, options.runs);
  fs::remove_all(scratch, ec);
  return 0;
}
