// `tavrel check` over a generated project of 1 000 maps (mixed sizes, 20
// events a map, 20 commands a page, 200 entries a database list), written by
// tools/make_fixture_project.rb (Ruby's own Marshal) and unpacked once per run.
// Goal: the whole command, as a pre-commit hook runs it, within 3 s on two
// cores:
//
//   taskset -c 0,1 build/bin/check_bench
//
// BM_CheckCommand runs the program itself (output to /dev/null); BM_CheckInProcess
// the reading and the checks alone. Set TAVREL_BENCH_NO_LARGE=1 to skip.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "convert/converter.h"
#include "core/file_service.h"
#include "model/checks/project_checks.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel;

struct Scratch {
  fs::path path;
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "tavrel-check-bench-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::optional<fs::path> generated() {
  static Scratch scratch;
  static std::optional<fs::path> root = []() -> std::optional<fs::path> {
    if (std::getenv("TAVREL_BENCH_NO_LARGE")) return std::nullopt;
    const fs::path project = scratch.path / "large";
    const std::string cmd = "ruby " +
                            (fs::path(TAVREL_SOURCE_DIR) / "tools" / "make_fixture_project.rb").string() +
                            " " + project.string() +
                            " --engine vxace --maps 1000 --mixed --events 20 --commands 20 --entries 200"
                            " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    if (!convert::unpackProject(project).ok()) return std::nullopt;
    return project;
  }();
  return root;
}

fs::path tavrelProgram() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path() / "tavrel";
}

void BM_CheckCommand(benchmark::State& state) {
  auto root = generated();
  if (!root) return state.SkipWithError("the generated project is not available (needs ruby)");
  const fs::path program = tavrelProgram();
  if (!fs::exists(program)) return state.SkipWithError("build the tavrel program first");
  const std::string cmd = program.string() + " check " + root->string() + " >/dev/null 2>&1";
  for (auto _ : state) {
    const int status = std::system(cmd.c_str());
    // Exit status 1 only says that errors were found.
    if (status == -1 || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1))
      return state.SkipWithError("tavrel check failed");
  }
}
BENCHMARK(BM_CheckCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CheckInProcess(benchmark::State& state) {
  auto root = generated();
  if (!root) return state.SkipWithError("the generated project is not available (needs ruby)");
  model::checks::SnapshotSource source;
  source.listYaml = [&] { return core::listYamlFiles(*root); };
  source.read = [&](const std::string& path) { return core::readProjectFile(*root, path); };
  source.list = [&](const std::string& folder) { return core::listProjectFiles(*root, folder); };
  cpu_set_t set;
  CPU_ZERO(&set);
  const unsigned cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  size_t findings = 0;
  for (auto _ : state) {
    auto snapshot = model::checks::loadSnapshot(rpg::Engine::VxAce, source, cores);
    if (!snapshot) return state.SkipWithError(snapshot.error().c_str());
    findings = model::checks::runChecks(*snapshot).size();
  }
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
