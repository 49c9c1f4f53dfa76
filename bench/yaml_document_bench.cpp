// The YAML document layer on map files of the converter's layout: parse plus
// serialise of a ~5 MB map, serialising after an edit, and the cost of one edit
// as the file grows (it should not grow with it).
//
//   build/bin/yaml_document_bench

#include <benchmark/benchmark.h>

#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/map_text.h"
#include "model/event_node.h"
#include "model/project_documents.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace {

using namespace tavrel;
using bench::bigMap;
using bench::mapText;

#if defined(__GLIBC__)
// Heap held by one parsed document, against the size of its text. Registered
// first: it has to run before any other parse fills the node pool.
void BM_DocumentHeap5MB(benchmark::State& state) {
  const std::string& text = bigMap();
  auto used = [] {
    struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
  };
  double held = 0;
  for (auto _ : state) {
    double before = used();
    auto doc = yaml::YamlDocument::parse(text);
    held = used() - before;
    benchmark::DoNotOptimize(doc->root());
  }
  state.counters["heap_MB"] = held / 1e6;
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_DocumentHeap5MB)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

size_t countNodes(const yaml::YamlNode& n) {
  size_t count = 1;
  if (n.isMapping())
    for (size_t i = 0; i < n.size(); ++i) count += countNodes(*n.key(i)) + countNodes(*n.value(i));
  else if (n.isSequence())
    for (size_t i = 0; i < n.size(); ++i) count += countNodes(*n.item(i));
  return count;
}

void BM_ParseAndSerialize5MB(benchmark::State& state) {
  const std::string& text = bigMap();
  for (auto _ : state) {
    auto doc = yaml::YamlDocument::parse(text);
    std::string out = doc->serialize(yaml::YamlEmitOptions::unlimited());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["nodes"] = static_cast<double>(countNodes(*yaml::YamlDocument::parse(text)->root()));
}
BENCHMARK(BM_ParseAndSerialize5MB)->Unit(benchmark::kMillisecond);

void BM_Parse5MB(benchmark::State& state) {
  const std::string& text = bigMap();
  for (auto _ : state) {
    auto doc = yaml::YamlDocument::parse(text);
    benchmark::DoNotOptimize(doc->root());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse5MB)->Unit(benchmark::kMillisecond);

// Serialise after one event's name changed: unchanged spans are copied.
void BM_SerializeAfterOneEdit5MB(benchmark::State& state) {
  auto doc = yaml::YamlDocument::parse(bigMap());
  doc->root()->get("events")->getId(150)->set("name", yaml::YamlNode::makeString("Renamed"));
  for (auto _ : state) {
    std::string out = doc->serialize(yaml::YamlEmitOptions::unlimited());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SerializeAfterOneEdit5MB)->Unit(benchmark::kMillisecond);

// One edit (rebuild one event from its plain value with a changed command, as a
// map save does) on maps of growing size: the cost stays that of one event.
void BM_RebuildOneEvent(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  auto doc = yaml::YamlDocument::parse(mapText(100, events));
  yaml::YamlNode* ev = doc->root()->get("events");
  nlohmann::ordered_json plain = yaml::toPlain(*ev->getId(1));
  int n = 0;
  for (auto _ : state) {
    plain["pages"][0]["list"][1]["p"][0] = "Edit " + std::to_string(++n);
    ev->setId(1, model::toEventNode(*doc, plain, "vxace"));
  }
  state.counters["events"] = events;
}
BENCHMARK(BM_RebuildOneEvent)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One scalar edit on maps of growing size.
void BM_SetOneField(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  auto doc = yaml::YamlDocument::parse(mapText(100, events));
  yaml::YamlNode* e = doc->root()->get("events")->getId(1);
  int n = 0;
  for (auto _ : state) e->set("x", yaml::YamlNode::makeInt(++n % 50));
  state.counters["events"] = events;
}
BENCHMARK(BM_SetOneField)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The project's history on the ~5 MB map: one edit that rebuilds an event from
// its plain value (as the event editor will), and its undo and redo. Each
// should cost that of the event, never that of the map.
void BM_ModelEditEvent5MB(benchmark::State& state) {
  auto parsed = yaml::YamlDocument::parse(bigMap());
  model::ProjectDocuments docs(nullptr, {});
  const std::string file = "YAML/Map001.yaml";
  docs.adopt(file, std::move(*parsed));
  const model::NodePath path{model::PathStep::byKey("events"), model::PathStep::byKey("150")};
  nlohmann::ordered_json plain = yaml::toPlain(*docs.find(file)->root()->get("events")->getId(150));
  int n = 0;
  for (auto _ : state) {
    plain["pages"][0]["list"][1]["p"][0] = "Edit " + std::to_string(++n);
    model::Edit edit;
    edit.changes.push_back(
        model::Change::replace(file, path, model::toEventNode(*docs.find(file), plain, "vxace")));
    if (!docs.apply(std::move(edit))) state.SkipWithError("edit refused");
  }
}
BENCHMARK(BM_ModelEditEvent5MB)->Unit(benchmark::kMicrosecond);

void BM_ModelUndoRedoEvent5MB(benchmark::State& state) {
  auto parsed = yaml::YamlDocument::parse(bigMap());
  model::ProjectDocuments docs(nullptr, {});
  const std::string file = "YAML/Map001.yaml";
  docs.adopt(file, std::move(*parsed));
  nlohmann::ordered_json plain = yaml::toPlain(*docs.find(file)->root()->get("events")->getId(150));
  plain["pages"][0]["list"][1]["p"][0] = "Edited";
  model::Edit edit;
  edit.changes.push_back(
      model::Change::replace(file, {model::PathStep::byKey("events"), model::PathStep::byKey("150")},
                             model::toEventNode(*docs.find(file), plain, "vxace")));
  if (!docs.apply(std::move(edit))) state.SkipWithError("edit refused");
  for (auto _ : state) {
    if (!docs.undo() || !docs.redo()) state.SkipWithError("undo or redo refused");
  }
  state.SetLabel("one undo and one redo");
}
BENCHMARK(BM_ModelUndoRedoEvent5MB)->Unit(benchmark::kMicrosecond);

}  // namespace
