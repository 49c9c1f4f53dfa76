// Global search on a generated project of 1 000 maps (40 x 30, 20 events of
// 20 commands each, written by tools/make_fixture_project.rb with Ruby's own
// Marshal, then unpacked): building the search data on two threads, each
// query, updating after one map was saved, and Replace All over every map.
//
//   build/bin/search_bench
//
// Goals: build <= 2 s on two cores; any query <= 50 ms; one map's update
// <= 20 ms; Replace All over 1 000 files <= 5 s.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "convert/converter.h"
#include "core/file_service.h"
#include "model/document_layout.h"
#include "model/project_documents.h"
#include "model/search_data.h"
#include "model/search_query.h"
#include "model/search_replace.h"
#include "tests/support/temp_files.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel;

// Generates and unpacks one large project per run, then times building search data from it,
// querying that data, refreshing a single map and replacing a graphic everywhere. project() yields
// the shared folder or nothing, and each benchmark checks it before going on. The queries run
// through runQuery on the one cached result of data(), while the update and replace benchmarks
// build their own, because they change the data or the files under it.
constexpr int kMaps = 1000;

const fs::path& scratch() {
  static const test_support::TempDir dir;
  return dir.path();
}

// The generated project, unpacked (made once per run).
const std::optional<fs::path>& project() {
  // A failure is cached like a success: if the generator or the unpacking fails, every later call
  // returns nullopt at once and the benchmarks are skipped.
  static const std::optional<fs::path> root = []() -> std::optional<fs::path> {
    const fs::path root = scratch() / "large";
    const std::string cmd = "ruby " +
                            (fs::path(TAVREL_SOURCE_DIR) / "tools" / "make_fixture_project.rb").string() +
                            " " + root.string() + " --engine vxace --maps " + std::to_string(kMaps) +
                            " --width 40 --height 30 --events 20 --commands 20 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    if (!convert::unpackProject(root).ok()) return std::nullopt;
    return root;
  }();
  return root;
}

std::vector<std::string> files(const fs::path& root) {
  auto names = core::listYamlFiles(root);
  // A failed listing gives an empty list, not an error.
  return names ? model::SearchData::filesToRead(*names) : std::vector<std::string>{};
}

model::SearchData build(const fs::path& root, unsigned threads) {
  return model::SearchData::build(
      rpg::Engine::VxAce, files(root),
      [&root](const std::string& f) { return core::readProjectFile(root, f); }, threads);
}

// Needs a project: the optional is dereferenced here unchecked, so callers test project() first.
// The data is built once and does not follow later changes to the files.
const model::SearchData& data() {
  static const model::SearchData d = build(*project(), 0);
  return d;
}

model::SearchTexts texts() {
  // Static because the returned SearchTexts keeps a pointer to it after this function ends.
  static const rpg::CommandContext context = model::commandContextOf(data());
  model::SearchTexts t;
  // Each key stands for its own text, so no translation lookup enters the timings.
  t.text = [](std::string_view key, const rpg::TextVariables&) { return std::string(key); };
  t.summary.text = t.text;
  t.context = &context;
  return t;
}

void BM_BuildSearchData(benchmark::State& state) {
  if (!project()) return state.SkipWithError("the generated project is not available (ruby?)");
  size_t maps = 0;
  for (auto _ : state) {
    model::SearchData d = build(*project(), static_cast<unsigned>(state.range(0)));
    maps = d.maps().size();
    benchmark::DoNotOptimize(maps);
  }
  state.counters["maps"] = static_cast<double>(maps);
}
// Wall time is measured because the CPU time of the calling thread would leave out work done on
// other threads.
BENCHMARK(BM_BuildSearchData)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data and texts are fetched before the loop, so the build triggered by the first query
// benchmark stays out of its timing. The query can be any callable that takes both and returns
// something with a size().
template <typename Query>
void runQuery(benchmark::State& state, Query query) {
  if (!project()) return state.SkipWithError("the generated project is not available (ruby?)");
  const model::SearchData& d = data();
  const model::SearchTexts t = texts();
  size_t found = 0;
  for (auto _ : state) {
    auto results = query(d, t);
    found = results.size();
    benchmark::DoNotOptimize(results);
  }
  state.counters["results"] = static_cast<double>(found);
}

void BM_QuerySwitch(benchmark::State& state) {
  runQuery(state, [](const auto& d, const auto& t) { return model::findSwitch(d, {}, 5, t); });
}
void BM_QueryVariable(benchmark::State& state) {
  runQuery(state, [](const auto& d, const auto& t) { return model::findVariable(d, {}, 2, t); });
}
void BM_QueryCommandWithFilter(benchmark::State& state) {
  runQuery(state, [](const auto& d, const auto& t) {
    return model::findCommand(d, {}, 355, {{0, "x = 7"}}, t);
  });
}
void BM_QueryCommandAll(benchmark::State& state) {
  runQuery(state, [](const auto& d, const auto& t) { return model::findCommand(d, {}, 401, {}, t); });
}
void BM_QueryEventGraphic(benchmark::State& state) {
  runQuery(state, [](const auto& d, const auto& t) {
    model::EventsQuery q;
    q.graphic.query = "people";
    q.graphic.characterIndex = 3;
    return model::findEvents(d, {}, q, t);
  });
}
void BM_QueryCommandList(benchmark::State& state) {
  runQuery(state, [](const auto& d, const auto& t) {
    model::EventsQuery q;
    model::CommandListQuery list;
    // Takes the list from the project itself, so the query describes commands that really occur
    // there. This relies on the first map having an event with a page, and it is part of the timed
    // work.
    list.list = d.maps()[0]->events[0].pages[0].list;
    q.commandList = list;
    return model::findEvents(d, {}, q, t);
  });
}
void BM_QueryAsset(benchmark::State& state) {
  runQuery(state, [](const auto& d, const auto& t) { return model::findAsset(d, {}, "cursor", false, t); });
}
void BM_QueryText(benchmark::State& state) {
  runQuery(state, [](const auto& d, const auto& t) { return model::findText(d, {}, {"a", false, true}, t); });
}
BENCHMARK(BM_QuerySwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryVariable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryCommandWithFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryCommandAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryEventGraphic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryCommandList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryAsset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryText)->Unit(benchmark::kMillisecond);

// One map saved: its text read and parsed, its records replaced.
void BM_UpdateAfterOneMapSave(benchmark::State& state) {
  if (!project()) return state.SkipWithError("the generated project is not available (ruby?)");
  // A separate build, since put() below changes it and data() must stay as it is for the queries.
  model::SearchData d = build(*project(), 0);
  const std::string file = "YAML/Map500.yaml";
  for (auto _ : state) {
    auto text = core::readProjectFile(*project(), file);
    auto read = model::SearchData::readFile(file, std::move(*text));
    d.put(std::move(*read));
  }
}
BENCHMARK(BM_UpdateAfterOneMapSave)->Unit(benchmark::kMillisecond);

// Gives the document model access to files under one root folder. Errors from reading and writing
// are passed on unchanged, which is how a failed write reaches the result of saveAll().
class Disk : public model::FileStore {
 public:
  explicit Disk(fs::path root) : root_(std::move(root)) {}
  Result<std::string> read(const std::string& f) override { return core::readProjectFile(root_, f); }
  Status write(const std::string& f, std::string_view text) override {
    return core::writeProjectFile(root_, f, text);
  }

 private:
  fs::path root_;
};

// Replace All of a page graphic on every page of every map: the documents
// opened (parsed on two threads, as the window parses them off its own), the
// edit built and applied as one step, every file written (each write is
// flushed to the disk before the next).
void BM_ReplaceAllOverEveryMap(benchmark::State& state) {
  if (!project()) return state.SkipWithError("the generated project is not available (ruby?)");
  // The direction flips after each pass because the pass rewrites the files: the first turns
  // People1 into People2, the second looks for People2 and turns it back into People1.
  bool forth = true;
  size_t changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Built afresh in each pass, with the clock stopped, because the previous pass changed the
    // files and data() would still describe the old ones.
    const model::SearchData d = build(*project(), 0);
    const std::string from = forth ? "People1" : "People2", to = forth ? "People2" : "People1";
    auto results = model::findAsset(d, {}, from, true, texts());
    state.ResumeTiming();
    // Declared before docs, which holds a pointer to it, so it is destroyed after docs.
    Disk disk(*project());
    model::ProjectDocuments docs(&disk, [](std::string_view f) { return model::emitOptionsForFile(f); });
    // The files opened as the window opens them: read, then parsed off its
    // thread (here on two), and handed to the model.
    const std::vector<std::string> toOpen = model::replacementFiles(results);
    // One slot per file, sized before the threads start, so each thread writes to its own elements
    // without a lock.
    std::vector<std::optional<yaml::YamlDocument>> parsed(toOpen.size());
    std::atomic<size_t> next{0};
    auto parse = [&] {
      // fetch_add hands out each index once. With three files the two threads share 0, 1 and 2,
      // then draw 3 and 4 and stop. A file that cannot be read or parsed leaves its slot empty and
      // is not adopted below.
      for (size_t i; (i = next.fetch_add(1)) < toOpen.size();) {
        auto text = core::readProjectFile(*project(), toOpen[i]);
        if (!text) continue;
        auto doc = model::ProjectDocuments::parse(std::move(*text));
        if (doc) parsed[i] = std::move(*doc);
      }
    };
    std::thread helper(parse);
    parse();
    // The join must come before the slots are read, as it makes the helper's writes visible here.
    helper.join();
    for (size_t i = 0; i < toOpen.size(); ++i)
      if (parsed[i]) docs.adopt(toOpen[i], std::move(*parsed[i]));
    model::Replacement r = model::replaceAssets(
        results, from, to, true, [&](const std::string& f) { return docs.open(f); }, "Replace");
    changed = r.changed;
    if (!docs.apply(std::move(r.edit)).ok()) return state.SkipWithError("the replacement failed");
    if (!docs.saveAll().ok()) return state.SkipWithError("a write failed");
    forth = !forth;
  }
  state.counters["places"] = static_cast<double>(changed);
}
// Two iterations give one pass in each direction.
BENCHMARK(BM_ReplaceAllOverEveryMap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
