// Marshal reader and writer speed: the largest data files of the fixture
// projects, and a synthetic large map (a 500 x 500 x 3 tile table and 1000
// events) built with the building operations.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"

namespace {

using namespace tavrel::convert::marshal;

// A failed read comes back as an empty string, which loadBytes reports as a missing fixture
// instead of measuring it.
std::string readFixture(const std::string& relative) {
  auto bytes = tavrel::fileio::readFile(std::filesystem::path(TAVREL_FIXTURES_DIR) / relative);
  return bytes.ok() ? bytes.value() : std::string();
}

// Both sound entries of the map have the same three fields and differ only in the class name
// passed in.
uint32_t audio(MarshalDocument& d, const char* cls) {
  std::pair<std::string_view, uint32_t> ivars[] = {
      {"@name", d.string("")}, {"@pitch", d.integer(100)}, {"@volume", d.integer(80)}};
  return d.object(cls, ivars);
}

// One event: two pages, each with a graphic, a move route and a command list
// of 20 commands.
uint32_t event(MarshalDocument& d, int id) {
  std::vector<uint32_t> pages;
  for (int p = 0; p < 2; ++p) {
    std::vector<uint32_t> commands;
    // Commands 0 to 18 carry code 401 and number 19 carries code 0 to close the list. All twenty
    // have the same three parameters, with the number in the text making each string differ within
    // a page.
    for (int c = 0; c < 20; ++c) {
      uint32_t params[] = {d.string("Line of dialogue number " + std::to_string(c)), d.integer(c),
                           d.boolean(true)};
      std::pair<std::string_view, uint32_t> ivars[] = {{"@code", d.integer(c == 19 ? 0 : 401)},
                                                       {"@indent", d.integer(0)},
                                                       {"@parameters", d.array(params)}};
      commands.push_back(d.object("RPG::EventCommand", ivars));
    }
    // The route holds a single command with code 0 and one integer parameter, so it stays much
    // smaller than the command list.
    uint32_t moveParams[] = {d.integer(1)};
    std::pair<std::string_view, uint32_t> moveIvars[] = {{"@code", d.integer(0)},
                                                         {"@parameters", d.array(moveParams)}};
    uint32_t moveList[] = {d.object("RPG::MoveCommand", moveIvars)};
    std::pair<std::string_view, uint32_t> routeIvars[] = {{"@repeat", d.boolean(true)},
                                                          {"@skippable", d.boolean(false)},
                                                          {"@wait", d.boolean(false)},
                                                          {"@list", d.array(moveList)}};
    std::pair<std::string_view, uint32_t> graphicIvars[] = {{"@tile_id", d.integer(0)},
                                                            {"@character_name", d.string("Actor1")},
                                                            {"@character_index", d.integer(2)},
                                                            {"@direction", d.integer(2)},
                                                            {"@pattern", d.integer(0)}};
    // The graphic, the route and the command list are added to the document while this array is
    // filled, so their handles exist before the page that refers to them.
    std::pair<std::string_view, uint32_t> pageIvars[] = {
        {"@graphic", d.object("RPG::Event::Page::Graphic", graphicIvars)},
        {"@move_route", d.object("RPG::MoveRoute", routeIvars)},
        {"@move_speed", d.integer(3)},
        {"@trigger", d.integer(0)},
        {"@list", d.array(commands)}};
    pages.push_back(d.object("RPG::Event::Page", pageIvars));
  }
  // Dividing and taking the remainder by the map width gives each event its own cell: event 499
  // sits at (499, 0), event 500 at (0, 1) and event 1000 at (0, 2).
  std::pair<std::string_view, uint32_t> ivars[] = {{"@id", d.integer(id)},
                                                   {"@name", d.string("EV" + std::to_string(id))},
                                                   {"@x", d.integer(id % 500)},
                                                   {"@y", d.integer(id / 500)},
                                                   {"@pages", d.array(pages)}};
  return d.object("RPG::Event", ivars);
}

MarshalDocument syntheticMap() {
  MarshalDocument d;
  const int32_t x = 500, y = 500, z = 3;
  // The size is 20 header bytes plus two bytes per cell, 1500020 in all. Casting x first makes the
  // whole product a size_t.
  std::string table(20 + size_t(x) * y * z * 2, '\0');
  int32_t header[5] = {3, x, y, z, x * y * z};
  // The header is copied as it lies in memory, so the table has the low-byte-first layout on
  // little-endian machines.
  std::memcpy(table.data(), header, sizeof header);
  // Only the low byte of each cell is set and the high byte stays zero. The first cell is 20 * 7 =
  // 140, the next 154, and from 256 on the value is cut to its low byte, so offset 38 gives 266 -
  // 256 = 10. The pattern repeats every 128 cells.
  for (size_t i = 20; i + 1 < table.size(); i += 2) table[i] = static_cast<char>(i * 7);
  std::vector<std::pair<uint32_t, uint32_t>> events;
  // The ids run from 1 to 1000 without repeats, so the hash gets 1000 distinct keys.
  for (int id = 1; id <= 1000; ++id) events.emplace_back(d.integer(id), event(d, id));
  std::pair<std::string_view, uint32_t> ivars[] = {
      {"@tileset_id", d.integer(1)},  {"@width", d.integer(x)},
      {"@height", d.integer(y)},      {"@bgm", audio(d, "RPG::BGM")},
      {"@bgs", audio(d, "RPG::BGS")}, {"@data", d.userDefined("Table", table)},
      {"@events", d.hash(events)}};
  d.setRoot(d.object("RPG::Map", ivars));
  return d;
}

void loadBytes(benchmark::State& state, const std::string& bytes) {
  // Without this check an absent file would be timed as a load of nothing. The return matters,
  // since the loop must not start after the benchmark has been skipped.
  if (bytes.empty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) {
    // The document is created and destroyed within the pass, so freeing it is part of the measured
    // time.
    auto doc = load(bytes);
    if (!doc.ok()) state.SkipWithError(doc.error().c_str());
    benchmark::DoNotOptimize(doc);
  }
  // The rate is given in bytes of input, which lets files of different size be compared.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void dumpBytes(benchmark::State& state, const std::string& bytes) {
  // Loading happens once before the loop, so only the writer is timed. An empty string from a
  // failed read is expected to end here as a load error.
  auto doc = load(bytes);
  if (!doc.ok()) {
    state.SkipWithError("fixture does not load");
    return;
  }
  for (auto _ : state) {
    std::string out = dump(*doc);
    benchmark::DoNotOptimize(out);
  }
  // The rate uses the size of the file that was loaded, not the length of the text written.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Keeps every fixture in memory after its first use, so repeated calls do not read the disk again.
// Entries of a std::map do not move when others are added, so the returned reference stays valid
// for the whole run. A failed read is kept too, as an empty string, and is not tried again.
const std::string& fixture(const char* relative) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(relative);
  if (it == cache.end()) it = cache.emplace(relative, readFixture(relative)).first;
  return it->second;
}

void BM_LoadFixture(benchmark::State& state, const char* relative) {
  loadBytes(state, fixture(relative));
}
void BM_DumpFixture(benchmark::State& state, const char* relative) {
  dumpBytes(state, fixture(relative));
}

// The largest map of each engine and the largest data file of all.
BENCHMARK_CAPTURE(BM_LoadFixture, vxace_Map001, "vxace-srpg/Data/Map001.rvdata2");
BENCHMARK_CAPTURE(BM_LoadFixture, vx_Map010, "vx-examplius/Data/Map010.rvdata");
BENCHMARK_CAPTURE(BM_LoadFixture, xp_Map001, "xp-pancake/Data/Map001.rxdata");
BENCHMARK_CAPTURE(BM_LoadFixture, vxace_Animations, "vxace-srpg/Data/Animations.rvdata2");
// The dump cases name the same paths as the load cases, so in a full run they take their bytes
// from the cache.
BENCHMARK_CAPTURE(BM_DumpFixture, vxace_Map001, "vxace-srpg/Data/Map001.rvdata2");
BENCHMARK_CAPTURE(BM_DumpFixture, vx_Map010, "vx-examplius/Data/Map010.rvdata");
BENCHMARK_CAPTURE(BM_DumpFixture, xp_Map001, "xp-pancake/Data/Map001.rxdata");
BENCHMARK_CAPTURE(BM_DumpFixture, vxace_Animations, "vxace-srpg/Data/Animations.rvdata2");

// Times the building operations alone, including the table bytes and the release of the document
// after each pass.
void BM_BuildSyntheticMap(benchmark::State& state) {
  for (auto _ : state) {
    MarshalDocument doc = syntheticMap();
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_BuildSyntheticMap)->Unit(benchmark::kMillisecond);

void BM_DumpSyntheticMap(benchmark::State& state) {
  MarshalDocument doc = syntheticMap();
  // One dump before the loop finds the output size, which feeds both the byte rate and the
  // counter.
  size_t size = dump(doc).size();
  for (auto _ : state) {
    std::string out = dump(doc);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  state.counters["bytes"] = double(size);
  state.counters["nodes"] = double(doc.nodeCount());
}
BENCHMARK(BM_DumpSyntheticMap)->Unit(benchmark::kMillisecond);

void BM_LoadSyntheticMap(benchmark::State& state) {
  // The document is a temporary that is gone after this line; only its bytes remain for the loop
  // to read.
  std::string bytes = dump(syntheticMap());
  for (auto _ : state) {
    auto doc = load(bytes);
    if (!doc.ok()) state.SkipWithError(doc.error().c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadSyntheticMap)->Unit(benchmark::kMillisecond);

}  // namespace
