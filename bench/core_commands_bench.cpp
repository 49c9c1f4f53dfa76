// The core commands the window calls most often: the sync check (on every
// focus change), the project listings, and base64 reads of pictures and sounds.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/command_surface.h"
#include "core/file_service.h"
#include "core/sync_metadata.h"

namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A generated project with `maps` map files in Data and YAML, kept for the run.
const fs::path& projectWithMaps(int maps) {
  // Both statics outlive the call, so a benchmark that the library runs several times at one size
  // finds its project ready. Another count deletes the old folder and builds a new one. A path
  // returned earlier then names the new root, since it is a reference to this variable.
  static fs::path root;
  static int built = -1;
  if (built == maps) return root;
  if (!root.empty()) fs::remove_all(root);
  // mkdtemp writes the folder's unique ending over the six X's, so it needs a string it may
  // change.
  std::string tmpl = (fs::temp_directory_path() / "tavrel-bench-XXXXXX").string();
  root = ::mkdtemp(tmpl.data());
  fs::create_directories(root / "Data");
  fs::create_directories(root / "YAML");
  std::ofstream(root / "Game.rvproj2") << "";
  for (int i = 1; i <= maps; ++i) {
    char name[32];
    // Pads to three digits: 7 gives Map007, 1000 gives Map1000.
    std::snprintf(name, sizeof name, "Map%03d", i);
    std::ofstream(root / "Data" / (std::string(name) + ".rvdata2")) << "x";
    std::ofstream(root / "YAML" / (std::string(name) + ".yaml")) << "x";
  }
  built = maps;
  return root;
}

void BM_CheckProjectSync(benchmark::State& state) {
  const fs::path& root = projectWithMaps(static_cast<int>(state.range(0)));
  tavrel::core::CommandSurface surface = tavrel::core::makeCommandSurface();
  const Json args{{"projectPath", root.string()}};
  for (auto _ : state) benchmark::DoNotOptimize(surface.call("check_project_sync", args));
  // Each map has a file in both folders, so 100 maps count as 200 items a call.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_CheckProjectSync)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ListYamlFiles(benchmark::State& state) {
  const fs::path& root = projectWithMaps(static_cast<int>(state.range(0)));
  tavrel::core::CommandSurface surface = tavrel::core::makeCommandSurface();
  const Json args{{"projectPath", root.string()}};
  for (auto _ : state) benchmark::DoNotOptimize(surface.call("list_yaml_files", args));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListYamlFiles)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Base64Encode(benchmark::State& state) {
  std::string bytes(static_cast<size_t>(state.range(0)), '\0');
  // 131 is odd, so the low byte runs through all 256 values before it repeats: 7, 138, 13 and so
  // on.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  for (auto _ : state) benchmark::DoNotOptimize(tavrel::core::base64Encode(bytes));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64Encode)->Arg(64 << 10)->Arg(4 << 20);

}  // namespace
