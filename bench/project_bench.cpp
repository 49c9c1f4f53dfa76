// Whole-project unpack and pack: the fixture projects of the three engines and
// a large synthetic project, with one conversion worker and with one per core.
//
//   build/bin/project_bench --benchmark_filter='Project'
//
// The large project (200 maps of 100x100 with many events) is written once per
// run by tools/make_fixture_project.rb (Ruby's own Marshal); set
// TAVREL_BENCH_NO_LARGE=1 to leave it out.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "convert/converter.h"
#include "tests/support/temp_files.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel;

// A scratch folder for the whole run, removed at exit.
const fs::path& scratch() {
  static const test_support::TempDir dir;
  return dir.path();
}

// A writable copy of a project, unpacked once so that packs have YAML to read.
std::optional<fs::path> prepared(const std::string& name) {
  static std::map<std::string, std::optional<fs::path>> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  std::optional<fs::path> result;
  const fs::path root = scratch() / name;
  if (name == "large") {
    if (!std::getenv("TAVREL_BENCH_NO_LARGE")) {
      const std::string cmd = "ruby " +
                              (fs::path(TAVREL_SOURCE_DIR) / "tools" / "make_fixture_project.rb").string() +
                              " " + root.string() +
                              " --engine vxace --maps 200 --width 100 --height 100 --events 60 --commands 30"
                              " >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) result = root;
    }
  } else {
    const fs::path fixture = fs::path(TAVREL_FIXTURES_DIR) / name;
    std::error_code ec;
    fs::copy(fixture, root, fs::copy_options::recursive, ec);
    if (!ec) {
      fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
      for (const auto& e : fs::recursive_directory_iterator(root))
        fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
      result = root;
    }
  }
  if (result && !convert::unpackProject(*result).ok()) result.reset();
  cache[name] = result;
  return result;
}

void unpackBench(benchmark::State& state, const std::string& name) {
  auto root = prepared(name);
  if (!root) return state.SkipWithError("project not available");
  const unsigned workers = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    auto r = convert::unpackProject(*root, {}, workers);
    if (!r) return state.SkipWithError(r.error().c_str());
  }
}

void packBench(benchmark::State& state, const std::string& name) {
  auto root = prepared(name);
  if (!root) return state.SkipWithError("project not available");
  const unsigned workers = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    auto r = convert::packProject(*root, std::nullopt, {}, workers);
    if (!r) return state.SkipWithError(r.error().c_str());
  }
}

const int registered = [] {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (const char* name : {"xp-pancake", "vx-examplius", "vxace-srpg", "large"}) {
    const bool large = std::string(name) == "large";
    for (auto [kind, fn] : {std::pair{"Unpack", &unpackBench}, std::pair{"Pack", &packBench}}) {
      auto* b = benchmark::RegisterBenchmark((std::string("Project") + kind + "/" + name).c_str(), fn, name);
      b->ArgName("workers")->Arg(1);
      if (cores > 1) b->Arg(cores);
      b->UseRealTime()->Unit(benchmark::kMillisecond);
      if (large) b->Iterations(3);
    }
  }
  return 0;
}();

}  // namespace
