// What a change of a map's events costs once wide events are folded for the
// canvas and the events list, on a map of 1 000 events, 100 of them 3 x 2
// with their 500 ghosts: folding the whole map (when it is read), folding
// again after one wide event moved (every drag; goal: within 1 ms), and the
// ghosts a drag of all 100 masters takes along (goal: within 5 ms).

#include <benchmark/benchmark.h>

#include <set>
#include <string>

#include "ui/maps/model/map_events.h"
#include "ui/maps/model/wide_events.h"

namespace {

using namespace tavrel::ui::maps;

Json command(int code, Json parameters) {
  return Json{{"i", 0}, {"c", code}, {"p", std::move(parameters)}};
}

// Masters 1..100 at (i % 20 * 4, i / 20 * 3), 400 plain events, then each
// master's five ghosts; every page holds 30 text commands.
const Json& map() {
  static const Json events = [] {
    Json list = Json::array();
    for (int i = 0; i < 30; ++i)
      list.push_back(command(401, Json::array({"A line of text " + std::to_string(i)})));
    list.push_back(command(0, Json::array()));
    auto event = [&](int id, int x, int y, const std::string& marker) {
      Json l = list;
      if (!marker.empty()) l.insert(l.begin(), command(108, Json::array({marker})));
      return Json{{"id", id},
                  {"name", "EV" + std::to_string(id)},
                  {"x", x},
                  {"y", y},
                  {"pages", Json::array({Json{{"list", std::move(l)}}})}};
    };
    Json out = Json::object();
    for (int i = 1; i <= 100; ++i)
      out[std::to_string(i)] = event(i, (i % 20) * 4, (i / 20) * 3, "@wide: 3,2");
    for (int i = 101; i <= 500; ++i) out[std::to_string(i)] = event(i, i % 80, 20 + i / 80, "");
    int id = 501;
    for (int m = 1; m <= 100; ++m)
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 3; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const std::string marker = "@wide_ghost: master=" + std::to_string(m) +
                                     ", offset=" + std::to_string(dx) + "," + std::to_string(dy);
          out[std::to_string(id)] = event(id, (m % 20) * 4 + dx, (m / 20) * 3 + dy, marker);
          ++id;
        }
    return out;
  }();
  return events;
}

void BM_FoldWideEventsOfAThousandEventMap(benchmark::State& state) {
  const Json& events = map();
  size_t shown = 0;
  for (auto _ : state) {
    const Json folded = foldGhosts(events);
    shown = folded.size();
    benchmark::DoNotOptimize(shown);
  }
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_FoldWideEventsOfAThousandEventMap)->Unit(benchmark::kMillisecond);

void BM_DragAHundredWideEvents(benchmark::State& state) {
  const Json& events = map();
  const Json shown = foldGhosts(events);
  std::vector<Placement> moves;
  for (int i = 1; i <= 100; ++i) moves.push_back({std::to_string(i), (i % 20) * 4, (i / 20) * 3 + 1});
  size_t moved = 0;
  for (auto _ : state) {
    moved = withGhosts(events, shown, moves).size();
    benchmark::DoNotOptimize(moved);
  }
  state.counters["moved"] = static_cast<double>(moved);
  state.SetLabel("goal: within 5 ms");
}
BENCHMARK(BM_DragAHundredWideEvents)->Unit(benchmark::kMillisecond);

void BM_RefoldAfterOneWideEventMoved(benchmark::State& state) {
  Json events = map();
  Json shown = foldGhosts(events);
  FoldedGhosts folded = foldedGhostsOf(events);
  // Master 50 and its ghosts (ids 746..750) move one cell down.
  std::set<std::string> keys{"50"};
  for (int id = 501 + 49 * 5; id < 501 + 50 * 5; ++id) keys.insert(std::to_string(id));
  int dy = 0;
  for (auto _ : state) {
    dy = 1 - dy;
    for (const std::string& k : keys) events[k]["y"] = events[k]["y"].get<int>() + (dy ? 1 : -1);
    benchmark::DoNotOptimize(refoldGhosts(events, shown, folded, keys).size());
  }
  state.SetLabel("goal: within 1 ms");
}
BENCHMARK(BM_RefoldAfterOneWideEventMoved)->Unit(benchmark::kMicrosecond);

}  // namespace
