// Finding a template's instances over a project of 1 000 maps (goal: within
// 1 s): each map's text is read through the filter, and the few maps it lets
// through are parsed and searched for linked events.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/map_text.h"
#include "ui/maps/model/event_templates.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace {

using namespace tavrel;

// 1 000 town maps of 30 events; every fiftieth holds two instances of
// template (3, 5), linked one by comment and one by name.
const std::vector<std::string>& project() {
  static const std::vector<std::string> maps = [] {
    std::vector<std::string> out;
    const std::string base = bench::mapText(20, 30);
    for (int i = 0; i < 1000; ++i) {
      std::string text = base;
      if (i % 50 == 0) {
        text +=
            "  91: !ruby/object:RPG::Event\n    id: 91\n    name: Ref3,5\n    x: 1\n    y: 1\n"
            "    pages: []\n";
        text +=
            "  92: !ruby/object:RPG::Event\n    id: 92\n    name: Guard\n    x: 2\n    y: 1\n"
            "    pages:\n    - list:\n      - {i: 0, c: 108, p: ['@template: 3,5']}\n";
      }
      out.push_back(std::move(text));
    }
    return out;
  }();
  return maps;
}

void BM_FindInstancesOverAThousandMaps(benchmark::State& state) {
  const auto& maps = project();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& text : maps) {
      if (!ui::maps::mayHoldInstances(text, 3, 5)) continue;
      auto doc = yaml::YamlDocument::parse(text);
      if (!doc) continue;
      const auto plain = yaml::toPlain(*doc);
      if (auto events = plain.find("events"); events != plain.end())
        found += ui::maps::instancesIn(*events, 3, 5).size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["instances"] = static_cast<double>(found);
  state.SetLabel("goal: 1 000 maps within 1 s");
}
BENCHMARK(BM_FindInstancesOverAThousandMaps)->Unit(benchmark::kMillisecond);

}  // namespace
