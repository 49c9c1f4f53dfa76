// `tavrel reshape` of the largest map (500 x 500, four table layers, every
// ground cell an autotile with a stale shape): the map file read into a
// document, every shape recomputed, the changed rows put back and the file's
// text written out. Goal: 100 ms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "rpg/map_reshape.h"
#include "yaml/document.h"

namespace {

std::string largestMapText() {
  std::mt19937 random(11);
  std::string text = "!ruby/object:RPG::Map\ntileset_id: 1\nwidth: 500\nheight: 500\n";
  text += "data: !ruby/object:Table\n  x: 500\n  y: 500\n  z: 4\n  data:\n";
  char cell[8];
  for (int l = 0; l < 4; ++l)
    for (int y = 0; y < 500; ++y) {
      text += "  - ";
      for (int x = 0; x < 500; ++x) {
        unsigned id = 0;
        if (l == 0) id = 2816 + (random() % 3) * 48 + random() % 48;       // three grounds, stale shapes
        if (l == 1 && random() % 7 == 0) id = 4352 + 48 * (random() % 2);  // scattered walls
        std::snprintf(cell, sizeof cell, x ? " %04x" : "%04x", id);
        text += cell;
      }
      text += '\n';
    }
  return text;
}

void BM_ReshapeLargestMap(benchmark::State& state) {
  const std::string text = largestMapText();
  size_t changed = 0;
  for (auto _ : state) {
    auto doc = tavrel::yaml::YamlDocument::parse(text);
    if (!doc) {
      state.SkipWithError(doc.error().c_str());
      return;
    }
    auto result =
        tavrel::rpg::reshapeMapDocument(*doc, tavrel::rpg::Engine::VxAce, nullptr, std::nullopt, true);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    changed = result->changes.size();
    std::string out = doc->serialize(tavrel::yaml::YamlEmitOptions::unlimited());
    benchmark::DoNotOptimize(out);
  }
  state.counters["changed"] = static_cast<double>(changed);
}
BENCHMARK(BM_ReshapeLargestMap)->Unit(benchmark::kMillisecond);

}  // namespace
