// The merge driver's work on a large map: a 500 x 500 map of 1 000 events
// where each side renamed an event and changed a tile of one row.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/map_text.h"
#include "model/merge/yaml_merge.h"

namespace {

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

void BM_MergeLargeMap(benchmark::State& state) {
  const std::string base = tavrel::bench::mapText(500, 1000);
  // The first tile row's first and second cell, one on each side.
  const size_t row = base.find("\n  - ") + 5;
  std::string ours = replacedOnce(base, "name: EV10\n", "name: Ours\n");
  std::string theirs = replacedOnce(base, "name: EV900\n", "name: Theirs\n");
  ours.replace(row, 4, "0abc");
  theirs.replace(row + 5, 4, "0def");
  for (auto _ : state) {
    auto merged = tavrel::model::merge::mergeYaml(base, ours, theirs, "Map001.yaml");
    if (!merged || !merged->conflicts.empty() || merged->text.find("0abc 0def") == std::string::npos ||
        merged->text.find("name: Theirs\n") == std::string::npos) {
      state.SkipWithError("the merge lost a side's change");
      break;
    }
    benchmark::DoNotOptimize(merged);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(base.size()) * 3);
}
BENCHMARK(BM_MergeLargeMap)->Unit(benchmark::kMillisecond);

}  // namespace
