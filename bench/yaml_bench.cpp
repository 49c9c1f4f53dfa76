// Writing and reading the YAML of a large map: a 500 x 500 x 3 tile table and
// 1000 events with command lists (about 5 MB of text).

#include <benchmark/benchmark.h>

#include <string>

#include "yaml/emitter.h"
#include "yaml/parser.h"

namespace {

using tavrel::yaml::Mapping;
using tavrel::yaml::Sequence;
using tavrel::yaml::YamlValue;

// Takes its text by value and moves it on, so a temporary such as a tile row of about 2500
// characters is not copied here.
YamlValue S(std::string s) {
  return YamlValue::string(std::move(s));
}
YamlValue I(int64_t i) {
  return YamlValue::integer(i);
}

// The tag is the class name behind "!ruby/object:", so "Table" gives "!ruby/object:Table" on the
// mapping m.
YamlValue object(const char* cls, Mapping m) {
  return YamlValue::tagged(std::string("!ruby/object:") + cls, YamlValue::mapping(std::move(m)));
}

YamlValue command(int code, int indent, Sequence params) {
  Mapping m;
  m.append(S("c"), I(code));
  m.append(S("i"), I(indent));
  m.append(S("p"), YamlValue::sequence(std::move(params)));
  return object("RPG::EventCommand", std::move(m));
}

YamlValue largeMap() {
  static const char hex[] = "0123456789abcdef";
  const int w = 500, h = 500, layers = 3;
  Sequence rows;
  rows.reserve(static_cast<size_t>(h * layers));
  unsigned seed = 1;
  for (int z = 0; z < layers; ++z)
    for (int y = 0; y < h; ++y) {
      // A tile takes four hex digits plus a separating space, so 5 * w = 2500 characters is one
      // more than the 2499 a row uses, and the row never reallocates while it grows.
      std::string row;
      row.reserve(static_cast<size_t>(w) * 5);
      for (int x = 0; x < w; ++x) {
        // A fixed start seed and unsigned arithmetic, which wraps by definition, give the same
        // tiles on each run, so timings of different runs compare the same map.
        seed = seed * 1103515245u + 12345u;
        // The bottom layer is filled with values from 0x600 to 0x62f. On the layers above, a tile
        // is 0 unless (seed >> 16) is a multiple of 5, roughly one in five, and then lies below
        // 0x400.
        const unsigned tile =
            z == 0 ? 0x600 + (seed >> 16) % 48 : ((seed >> 16) % 5 == 0 ? (seed >> 8) % 0x400 : 0);
        if (x) row.push_back(' ');
        // The shifts 12, 8, 4 and 0 write the highest digit first and keep leading zeros: 0x62f
        // becomes "062f".
        for (int s = 12; s >= 0; s -= 4) row.push_back(hex[(tile >> s) & 15]);
      }
      rows.push_back(S(std::move(row)));
    }
  Mapping table;
  table.append(S("x"), I(w));
  table.append(S("y"), I(h));
  table.append(S("z"), I(layers));
  table.append(S("data"), YamlValue::sequence(std::move(rows)));

  Mapping events;
  // Each event holds one page of 25 commands: twelve pairs of 101 and 401, then a closing command
  // 0 with no parameters.
  for (int e = 1; e <= 1000; ++e) {
    Sequence list;
    for (int c = 0; c < 12; ++c) {
      list.push_back(command(101, 0, Sequence{S("Actor1"), I(c % 8), I(0), I(2)}));
      list.push_back(command(
          401, 0,
          Sequence{S("Line " + std::to_string(c) + " of event " + std::to_string(e) + ": hello, world")}));
    }
    list.push_back(command(0, 0, {}));
    Mapping page;
    page.append(S("list"), YamlValue::sequence(std::move(list)));
    page.append(S("move_frequency"), I(3));
    page.append(S("through"), YamlValue::boolean(false));
    Mapping ev;
    ev.append(S("id"), I(e));
    ev.append(S("name"), S("EV" + std::to_string(e)));
    // The id spreads events over the map from left to right: event 1 lands on (1, 0), event 500 on
    // (0, 1) and event 1000 on (0, 2).
    ev.append(S("x"), I(e % w));
    ev.append(S("y"), I(e / w));
    ev.append(S("pages"), YamlValue::sequence(Sequence{object("RPG::Event::Page", std::move(page))}));
    events.append(I(e), object("RPG::Event", std::move(ev)));
  }

  Mapping map;
  map.append(S("autoplay_bgm"), YamlValue::boolean(false));
  map.append(S("data"), object("Table", std::move(table)));
  map.append(S("events"), YamlValue::mapping(std::move(events)));
  map.append(S("note"), S("multi\nline note"));
  return object("RPG::Map", std::move(map));
}

// Built on the first call and kept for the rest of the program. The benchmarks call it ahead of
// their timed loops, so making the map is not part of a measurement.
const YamlValue& sample() {
  static const YamlValue v = largeMap();
  return v;
}

// Emitted once from sample(), so both readers are timed on the same bytes.
const std::string& sampleText() {
  static const std::string text = *tavrel::yaml::emitYaml(sample());
  return text;
}

void BM_EmitLargeMap(benchmark::State& state) {
  const YamlValue& v = sample();
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = tavrel::yaml::emitYaml(v);
    if (!text.ok()) state.SkipWithError(text.error().c_str());
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  // bytes is the size of a single emission, so it is multiplied by the iterations to give the
  // total that the throughput is worked out from.
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["yaml_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EmitLargeMap)->Unit(benchmark::kMillisecond);

void BM_EmitLargeMapLibyaml(benchmark::State& state) {
  const YamlValue& v = sample();
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = tavrel::yaml::emitYamlLibyaml(v);
    if (!text.ok()) state.SkipWithError(text.error().c_str());
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_EmitLargeMapLibyaml)->Unit(benchmark::kMillisecond);

// Reading the map: the fast block reader (what pack uses), and libyaml alone.
void parseLargeMap(benchmark::State& state, tavrel::yaml::YamlReader reader) {
  // Fetched before the loop: the first call builds and emits the whole map, which must not count
  // as parsing time.
  const std::string& text = sampleText();
  for (auto _ : state) {
    auto v = tavrel::yaml::parseYaml(text, reader);
    if (!v.ok()) state.SkipWithError(v.error().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}
void BM_ParseLargeMap(benchmark::State& state) {
  parseLargeMap(state, tavrel::yaml::YamlReader::FastOnly);
}
BENCHMARK(BM_ParseLargeMap)->Unit(benchmark::kMillisecond);
void BM_ParseLargeMapLibyaml(benchmark::State& state) {
  parseLargeMap(state, tavrel::yaml::YamlReader::Libyaml);
}
BENCHMARK(BM_ParseLargeMapLibyaml)->Unit(benchmark::kMillisecond);

// Building a mapping key by key through set(): linear thanks to the key index.
void BM_MappingSet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // A new mapping for each iteration keeps all n calls of set() insertions of absent keys; a
    // mapping kept from before would turn them into replacements.
    Mapping m;
    for (int i = 0; i < n; ++i) m.set(I(i), I(i));
    benchmark::DoNotOptimize(m);
  }
  // Counting keys as items makes the three sizes comparable: with linear building, the items per
  // second stay roughly level from 16 to 100000 keys.
  state.SetItemsProcessed(static_cast<int64_t>(n) * state.iterations());
}
BENCHMARK(BM_MappingSet)->Arg(16)->Arg(1000)->Arg(100000);

}  // namespace
