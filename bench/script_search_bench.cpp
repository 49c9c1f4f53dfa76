// Searching every script of the largest fixture (vxace-srpg: its scripts as
// unpack writes them), as the search in all scripts does it: plain text in
// both cases, whole words, and regular expressions.
//
//   build/bin/script_search_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "ui/scripts/model/script_search.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrel;

// Times repeated searches over the same scripts held in memory, so neither disk access nor pattern
// compilation is measured. The first call of corpus() copies the fixture, unpacks the copy and
// loads its scripts; the result is kept for the rest of the run, so every case searches identical
// text. BM_SearchAllScripts compiles its query, runs the search in the timed loop and reports
// throughput from the total byte count.
struct Corpus {
  std::vector<std::string> texts;
  std::vector<ui::scripts::ScriptSource> sources;
  size_t bytes = 0;
};

// The fixture copied to a scratch folder and unpacked there once.
const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    // mkdtemp replaces the six X characters in the buffer it is given, so the template has to be a
    // writable string.
    std::string tmpl = (fs::temp_directory_path() / "tavrel-search-bench-XXXXXX").string();
    const fs::path scratch = ::mkdtemp(tmpl.data());
    const fs::path root = scratch / "vxace-srpg";
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / "vxace-srpg", root, fs::copy_options::recursive);
    if (auto unpacked = convert::unpackProject(root); !unpacked) {
      fs::remove_all(scratch);
      throw std::runtime_error(unpacked.error());
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(root / "Scripts")) files.push_back(e.path());
    // Directory iteration has no fixed order; sorting keeps the scripts in the same order on every
    // run.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      out.texts.push_back(text.str());
      out.bytes += out.texts.back().size();
    }
    // All texts are in place before this loop, so no growth of the vector moves a string once a
    // source has been made from it.
    for (size_t i = 0; i < files.size(); ++i)
      out.sources.push_back({files[i].filename().string(), out.texts[i]});
    fs::remove_all(scratch);
    return out;
  }();
  return c;
}

void BM_SearchAllScripts(benchmark::State& state, const char* query, ui::scripts::SearchOptions options) {
  const Corpus& c = corpus();
  auto pattern = ui::scripts::SearchPattern::compile(query, options);
  if (!pattern) {
    state.SkipWithError(pattern.error().c_str());
    return;
  }
  size_t hits = 0;
  for (auto _ : state) {
    const auto found = ui::scripts::searchScripts(c.sources, *pattern, 2000);
    hits = found.hits.size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
  state.SetLabel(std::to_string(c.sources.size()) + " scripts, " + std::to_string(c.bytes / 1024) + " KiB, " +
                 std::to_string(hits) + " hits");
}

BENCHMARK_CAPTURE(BM_SearchAllScripts, RareWord, "Window_Base", {})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchAllScripts, CommonWord, "def", {})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchAllScripts, MatchCase, "Window_Base", {true, false, false})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchAllScripts, WholeWord, "actor", {false, true, false})
    ->Unit(benchmark::kMicrosecond);
// The escaped literal is the expression def \w+\( and so matches "def update(" but not "def
// update" without a parenthesis.
BENCHMARK_CAPTURE(BM_SearchAllScripts, Regex, "def \\w+\\(", {false, false, true})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchAllScripts, NoHit, "zzqqxx", {})->Unit(benchmark::kMicrosecond);

}  // namespace
