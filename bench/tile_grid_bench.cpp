// The largest map's tile table (500 x 500 x 3) read from its row strings into
// a layer grid and written back, as opening and saving a map do; and the
// autotile shapes of a whole layer recomputed, as a fill does.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "rpg/tile_model.h"

namespace {

using tavrel::rpg::LayerGrid;

nlohmann::ordered_json largestTable() {
  std::mt19937 random(3);
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  char cell[8];
  for (int r = 0; r < 3 * 500; ++r) {
    std::string row;
    row.reserve(500 * 5);
    for (int x = 0; x < 500; ++x) {
      std::snprintf(cell, sizeof cell, x ? " %04x" : "%04x", static_cast<unsigned>(random() % 8192));
      row += cell;
    }
    rows.push_back(std::move(row));
  }
  return {{"x", 500}, {"y", 500}, {"z", 3}, {"data", std::move(rows)}};
}

void BM_DecodeLargestMap(benchmark::State& state) {
  const auto table = largestTable();
  for (auto _ : state) {
    auto result = tavrel::rpg::decodeLayerGrid(table);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DecodeLargestMap)->Unit(benchmark::kMillisecond);

void BM_EncodeLargestMap(benchmark::State& state) {
  const LayerGrid grid = *tavrel::rpg::decodeLayerGrid(largestTable()).grid;
  for (auto _ : state) {
    auto rows = tavrel::rpg::encodeLayerGrid(grid);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_EncodeLargestMap)->Unit(benchmark::kMillisecond);

void BM_ShapeWholeLayer(benchmark::State& state) {
  // A layer of one A2 kind with holes: every cell takes a shape.
  std::mt19937 random(5);
  tavrel::rpg::LayerRows rows(500, std::vector<int>(500));
  for (auto& row : rows)
    for (int& cell : row) cell = random() % 5 ? 2816 + 48 : 0;
  for (auto _ : state) {
    auto copy = rows;
    benchmark::DoNotOptimize(
        tavrel::rpg::refreshAutotiles(copy, 0, 0, 499, 499, 500, 500, tavrel::rpg::ShapeRules::VxAce));
  }
}
BENCHMARK(BM_ShapeWholeLayer)->Unit(benchmark::kMillisecond);

}  // namespace
