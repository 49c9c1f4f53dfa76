// Unpack, tag repair and pack of one large map: a 500 x 500 x 3 tile table and
// 1000 events with 20-command lists (two pages each, move routes, tones,
// audio), built directly as a Marshal document.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/marshal/document.h"
#include "convert/marshal/writer.h"
#include "convert/pack.h"
#include "convert/unpack.h"
#include "yaml/value.h"

namespace {

using tavrel::convert::marshal::MarshalDocument;
using tavrel::yaml::YamlValue;
using Ivars = std::vector<std::pair<std::string_view, uint32_t>>;

// Serialises a tile table by hand: five 32-bit integers (3, x, y, z, cell count), then one 16-bit
// value per cell, all low byte first. For 500 x 500 x 3 that gives 20 + 750000 * 2 = 1500020
// bytes.
std::string tableBytes(int32_t x, int32_t y, int32_t z) {
  std::string out;
  // Shifting the unsigned value picks the bytes out from low to high, so the output does not
  // depend on the byte order of the host.
  auto put32 = [&](int32_t v) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
  };
  put32(3), put32(x), put32(y), put32(z), put32(x * y * z);
  // The seed is fixed, so each run measures the same table. The unsigned multiplication wraps by
  // definition, which the generator relies on.
  uint32_t seed = 12345;
  for (int64_t i = 0; i < int64_t{x} * y * z; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Every third cell gets a value from 1536 to 1583 and the others stay 0, so 250000 of the
    // 750000 cells are filled. The shift by 16 drops the low bits, which repeat with short periods
    // in this kind of generator.
    const uint16_t cell = (i % 3 == 0) ? static_cast<uint16_t>(1536 + (seed >> 16) % 48) : 0;
    out.push_back(static_cast<char>(cell & 0xff));
    out.push_back(static_cast<char>(cell >> 8));
  }
  return out;
}

// Four doubles of 8 bytes each, low byte first, make a 32-byte payload for the user-defined Tone
// nodes.
std::string toneBytes() {
  std::string out;
  for (double d : {-68.0, -68.0, 0.0, 0.0}) {
    uint64_t bits;
    // Copying the bytes is the defined way to read a double as an integer; a pointer cast would
    // break the aliasing rules.
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
  }
  return out;
}

// The parameters are handles of nodes already added to this same document, so callers build the
// children first and pass their numbers in. The returned handle is again only meaningful together
// with doc.
uint32_t command(MarshalDocument& doc, int code, int indent, std::vector<uint32_t> params) {
  return doc.object("RPG::EventCommand", Ivars{{"@code", doc.integer(code)},
                                               {"@indent", doc.integer(indent)},
                                               {"@parameters", doc.array(params)}});
}

// Adds a fresh route on each call: three moves with codes 1, 2 and 3, then a closing entry with
// code 0. Nothing is shared between routes, so every use adds its full set of nodes to the
// workload.
uint32_t moveRoute(MarshalDocument& doc) {
  std::vector<uint32_t> list;
  for (int code : {1, 2, 3, 0}) {
    list.push_back(
        doc.object("RPG::MoveCommand", Ivars{{"@code", doc.integer(code)}, {"@parameters", doc.array({})}}));
  }
  return doc.object("RPG::MoveRoute", Ivars{{"@repeat", doc.boolean(true)},
                                            {"@skippable", doc.boolean(false)},
                                            {"@wait", doc.boolean(false)},
                                            {"@list", doc.array(list)}});
}

// Builds one page bottom-up and returns its handle. The number n only changes the character index,
// which wraps at 8: event 7 passes 7 and 8, so its pages get the indices 7 and 0.
uint32_t page(MarshalDocument& doc, int n) {
  const uint32_t condition =
      doc.object("RPG::Event::Page::Condition", Ivars{{"@switch1_valid", doc.boolean(false)},
                                                      {"@switch1_id", doc.integer(1)},
                                                      {"@variable_value", doc.integer(0)},
                                                      {"@self_switch_ch", doc.string("A")}});
  const uint32_t graphic =
      doc.object("RPG::Event::Page::Graphic", Ivars{{"@tile_id", doc.integer(0)},
                                                    {"@character_name", doc.string("People1")},
                                                    {"@character_index", doc.integer(n % 8)},
                                                    {"@direction", doc.integer(2)},
                                                    {"@pattern", doc.integer(0)}});
  std::vector<uint32_t> list;
  // Nineteen commands cycle through five shapes. Cases 0 to 3 occur four times each and the
  // default three times (i = 4, 9, 14); the closing command after the loop brings the list to 20.
  for (int i = 0; i < 19; ++i) {
    switch (i % 5) {
      case 0:
        list.push_back(
            command(doc, 101, 0, {doc.string("Actor1"), doc.integer(0), doc.integer(0), doc.integer(2)}));
        break;
      case 1:
        // The text mixes ASCII with multi-byte characters, so string handling is not measured on
        // plain ASCII alone.
        list.push_back(command(doc, 401, 0, {doc.string("Hello there, traveller. — ようこそ")}));
        break;
      case 2:
        list.push_back(
            command(doc, 223, 0, {doc.userDefined("Tone", toneBytes()), doc.integer(60), doc.boolean(true)}));
        break;
      case 3:
        // With four of these in the list and the page's own route below, each page holds five move
        // routes, which makes 10000 over the whole map.
        list.push_back(command(doc, 205, 0, {doc.integer(-1), moveRoute(doc)}));
        break;
      default:
        list.push_back(
            command(doc, 122, 1,
                    {doc.integer(1), doc.integer(1), doc.integer(0), doc.integer(0), doc.integer(i * 1000)}));
        break;
    }
  }
  // The list ends with a command of code 0 without parameters.
  list.push_back(command(doc, 0, 0, {}));
  return doc.object("RPG::Event::Page", Ivars{{"@condition", condition},
                                              {"@graphic", graphic},
                                              {"@move_type", doc.integer(0)},
                                              {"@move_route", moveRoute(doc)},
                                              {"@walk_anime", doc.boolean(true)},
                                              {"@trigger", doc.integer(0)},
                                              {"@list", doc.array(list)}});
}

MarshalDocument largeMap() {
  MarshalDocument doc;
  std::vector<std::pair<uint32_t, uint32_t>> events;
  for (int id = 1; id <= 1000; ++id) {
    // The hash key is its own integer node, separate from the one used for @id below.
    const uint32_t key = doc.integer(id);
    // Neighbouring numbers give the two pages different character indices, so they are not exact
    // copies of each other.
    std::vector<uint32_t> pages{page(doc, id), page(doc, id + 1)};
    const uint32_t event = doc.object("RPG::Event", Ivars{{"@id", doc.integer(id)},
                                                          {"@name", doc.string("EV" + std::to_string(id))},
                                                          {"@x", doc.integer(id % 500)},
                                                          {"@y", doc.integer(id / 2)},
                                                          {"@pages", doc.array(pages)}});
    events.emplace_back(key, event);
  }
  const uint32_t data = doc.userDefined("Table", tableBytes(500, 500, 3));
  // The root goes in last because it refers to the handles of the table and of the events
  // collected above.
  doc.setRoot(doc.object("RPG::Map", Ivars{{"@tileset_id", doc.integer(1)},
                                           {"@width", doc.integer(500)},
                                           {"@height", doc.integer(500)},
                                           {"@data", data},
                                           {"@events", doc.hash(events)}}));
  return doc;
}

// The map is built on the first call and then kept for the rest of the run. Google Benchmark may
// call a benchmark function several times while it settles the iteration count, and a local
// document would be rebuilt each time. Callers get a const reference because the benchmarks share
// it.
const MarshalDocument& sharedMap() {
  static const MarshalDocument doc = largeMap();
  return doc;
}

void BM_UnpackLargeMap(benchmark::State& state) {
  const MarshalDocument& doc = sharedMap();
  for (auto _ : state) {
    // The value is destroyed at the end of each pass, so the time covers freeing the tree as well
    // as building it.
    YamlValue v = tavrel::convert::unpackValue(doc, doc.root());
    benchmark::DoNotOptimize(v);
  }
  // One item is one document node, so the reported rate is nodes unpacked per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(doc.nodeCount()));
}
BENCHMARK(BM_UnpackLargeMap)->Unit(benchmark::kMillisecond);

void BM_NormaliseLargeMap(benchmark::State& state) {
  const MarshalDocument& doc = sharedMap();
  const YamlValue original = tavrel::convert::unpackValue(doc, doc.root());
  for (auto _ : state) {
    state.PauseTiming();
    // Normalising changes the value in place, so each pass needs a fresh copy of the unpacked
    // tree; a second pass over the same value would find its work already done. The copy is made
    // while the clock is stopped.
    YamlValue v = original;
    state.ResumeTiming();
    tavrel::convert::normalise(v, "Map001", tavrel::rpg::Engine::VxAce);
    benchmark::DoNotOptimize(v);
    // The tree is moved into an inner scope and freed there before the clock starts again.
    // Otherwise v would be destroyed at the end of the pass, inside the measured time.
    state.PauseTiming();
    { YamlValue drop = std::move(v); }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NormaliseLargeMap)->Unit(benchmark::kMillisecond);

void BM_PackLargeMap(benchmark::State& state) {
  const MarshalDocument& doc = sharedMap();
  YamlValue v = tavrel::convert::unpackValue(doc, doc.root());
  // Packing gets the tree after tag repair, and both preparing steps run before the loop, outside
  // the measured time.
  tavrel::convert::normalise(v, "Map001", tavrel::rpg::Engine::VxAce);
  size_t bytes = 0;
  for (auto _ : state) {
    // Each pass packs into an empty document, so nodes from earlier passes do not pile up.
    MarshalDocument out;
    out.setRoot(tavrel::convert::packValue(v, out));
    benchmark::DoNotOptimize(out);
    state.PauseTiming();
    // Writing the document out only serves the size counter, so it runs with the clock stopped.
    // The value of the last pass is the one reported.
    bytes = tavrel::convert::marshal::dump(out).size();
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PackLargeMap)->Unit(benchmark::kMillisecond);

// The tile table alone: 750 000 cells to hex rows and back.
void BM_UnpackTable(benchmark::State& state) {
  MarshalDocument doc;
  const uint32_t t = doc.userDefined("Table", tableBytes(500, 500, 3));
  for (auto _ : state) {
    // The table node is unpacked directly by its handle, so this document needs no root.
    YamlValue v = tavrel::convert::unpackValue(doc, t);
    benchmark::DoNotOptimize(v);
  }
  // 750000 is 500 * 500 * 3 and has to change together with the table dimensions above.
  state.SetItemsProcessed(state.iterations() * 750000);
}
BENCHMARK(BM_UnpackTable)->Unit(benchmark::kMillisecond);

void BM_PackTable(benchmark::State& state) {
  MarshalDocument source;
  const YamlValue v =
      tavrel::convert::unpackValue(source, source.userDefined("Table", tableBytes(500, 500, 3)));
  for (auto _ : state) {
    MarshalDocument out;
    // Only the packing of the table node counts here; the handle is not set as a root because the
    // document is never written out.
    benchmark::DoNotOptimize(tavrel::convert::packValue(v, out));
  }
  state.SetItemsProcessed(state.iterations() * 750000);
}
BENCHMARK(BM_PackTable)->Unit(benchmark::kMillisecond);

}  // namespace
