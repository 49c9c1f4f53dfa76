// The command list: a summary and the block of every command of a long
// list (what the list editor computes when a page opens; goal: 5 000
// commands within 20 ms), and `tavrel events` over a whole fixture project
// (goal: within 1 s), as a user runs it, program start included.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_surface.h"
#include "rpg/command_blocks.h"
#include "rpg/command_catalogue.h"
#include "rpg/command_summary.h"
#include "ui/shell/model/catalogue.h"

// Times the command-list code in two ways. The in-process benchmark builds a synthetic list and a
// context full of names, then works out the summary, the name and the block extent of each row.
// The other starts the built program as a child process on an unpacked copy of a fixture and waits
// for it to end; environ hands this process's environment to that child. Copies are kept for the
// whole process, because the library may call a benchmark function several times while it settles
// on an iteration count.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using tavrel::rpg::EventCommand;
using tavrel::rpg::Json;

// The returned lambda shares ownership of the catalogue, so lookups still work after this function
// has returned. If the JSON cannot be parsed, the catalogue stays as constructed; a key without a
// text comes back as itself.
tavrel::rpg::TextLookup englishLookup() {
  std::ifstream in(std::string(TAVREL_SOURCE_DIR) + "/resources/i18n/en.json");
  std::stringstream text;
  text << in.rdbuf();
  auto catalogue = std::make_shared<tavrel::ui::Catalogue>();
  if (auto parsed = tavrel::ui::Catalogue::fromJson(text.str())) *catalogue = std::move(*parsed);
  return [catalogue](std::string_view key, const tavrel::rpg::TextVariables& vars) {
    const std::string* t = catalogue->find(key);
    return t ? tavrel::ui::interpolate(*t, vars) : std::string(key);
  };
}

// A page as event makers write them: dialogue, choices, nested branches,
// switches and variables, transfers, sounds, scripts.
std::vector<EventCommand> longList(size_t count) {
  const std::vector<std::vector<std::pair<int64_t, const char*>>> pieces = {
      {{101, R"(["Actor1", 0, 0, 2])"}, {401, R"(["Hello, traveller."])"}, {401, R"(["Welcome to town."])"}},
      {{102, R"([["Yes", "No"], 2])"},
       {402, R"([0, "Yes"])"},
       {121, "[1, 1, 0]"},
       {402, R"([1, "No"])"},
       {122, "[1, 1, 1, 0, 5]"},
       {404, "[]"}},
      {{111, "[1, 2, 0, 10, 1]"},
       {125, "[0, 0, 100]"},
       {126, "[1, 0, 0, 2]"},
       {411, "[]"},
       {250, R"([{"name": "Buzzer1", "volume": 80, "pitch": 100}])"},
       {412, "[]"}},
      {{201, "[0, 3, 10, 12, 2, 0]"},
       {223, R"([{"red": 0.0, "green": 0.0, "blue": 0.0, "gray": 0.0}, 30, true])"},
       {230, "[45]"}},
      {{355, R"x(["$game_party.gain_gold(1)"])x"}, {655, R"(["p 1"])"}, {117, "[2]"}, {123, R"(["A", 0])"}}};
  std::vector<EventCommand> list;
  while (list.size() + 1 < count) {
    for (const auto& piece : pieces) {
      // Blocks open a level: their inner rows sit one deeper.
      for (const auto& [code, parameters] : piece) {
        // These codes get indent 0 and the others 1: in the second piece 102, 402 and 404 sit at
        // 0, and the 121 and 122 between them at 1.
        const bool opener = code == 102 || code == 111 || code == 402 || code == 404 || code == 411 ||
                            code == 412 || code == 101;
        list.push_back({opener ? 0 : 1, code, Json::parse(parameters)});
      }
      if (list.size() + 1 >= count) break;
    }
  }
  // Pieces are appended whole, so the list can overshoot and is cut to leave one place for the end
  // row. For count 5000, 227 rounds of 22 rows make 4994, two more pieces make 5003, and the cut
  // to 4999 keeps just the first two rows of the last 102 piece. count must be at least 1, or
  // count - 1 wraps round.
  list.resize(count - 1);
  list.push_back(tavrel::rpg::endCommand());
  return list;
}

void BM_SummariesAndBlocks(benchmark::State& state) {
  const std::vector<EventCommand> list = longList(static_cast<size_t>(state.range(0)));
  tavrel::rpg::CommandContext context;
  context.engine = tavrel::rpg::Engine::VxAce;
  for (int i = 0; i < 500; ++i) {
    context.switches.push_back("Switch " + std::to_string(i));
    context.variables.push_back("Variable " + std::to_string(i));
  }
  for (int i = 1; i < 200; ++i) {
    context.items.push_back({i, "Item " + std::to_string(i)});
    context.commonEvents.push_back({i, "Common " + std::to_string(i)});
    context.maps.push_back({i, "Map " + std::to_string(i)});
  }
  // List, names and texts are all ready before the loop, so reading the JSON file and building
  // strings for the context stay out of the figure.
  const tavrel::rpg::SummaryTexts texts{englishLookup(), nullptr};
  for (auto _ : state) {
    size_t total = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string summary = tavrel::rpg::commandSummary(list[i], context, texts);
      const std::string name =
          tavrel::rpg::commandName(tavrel::rpg::commandInfo(list[i].code, context.engine), texts.text);
      total += summary.size() + name.size();
      // Asked for every row; the folded count is added only where blockEnd yields an end.
      if (auto end = tavrel::rpg::blockEnd(list, i)) total += tavrel::rpg::foldedCount(list, i, *end);
    }
    // The sum depends on each result, so the compiler cannot drop the calls as unused.
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SummariesAndBlocks)->Arg(5000)->Unit(benchmark::kMillisecond);

// A fixture project copied and unpacked once for the run.
const fs::path& unpackedFixture(const std::string& fixture) {
  // Inserting into a std::map leaves its other elements in place, so a reference returned for one
  // fixture stays valid when another is added.
  static std::map<std::string, fs::path> copies;
  auto found = copies.find(fixture);
  if (found != copies.end()) return found->second;
  std::string tmpl = (fs::temp_directory_path() / "tavrel-bench-XXXXXX").string();
  // mkdtemp overwrites the X's in tmpl, which is why it needs a writable string. The project goes
  // into a subfolder that does not exist yet and that the recursive copy creates.
  const fs::path root = fs::path(::mkdtemp(tmpl.data())) / fixture;
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / fixture, root, fs::copy_options::recursive);
  const tavrel::core::CommandSurface surface = tavrel::core::makeCommandSurface();
  (void)surface.call("run_converter",
                     {{"action", "unpack"}, {"projectPath", root.string()}, {"database", nullptr}});
  return copies.emplace(fixture, root).first->second;
}

int runTavrelEvents(const fs::path& project) {
  const std::string program = std::string(TAVREL_SOURCE_DIR) + "/build/bin/tavrel";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is thrown away; error messages from the child still reach the terminal.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string verb = "events", path = project.string();
  char* argv[] = {const_cast<char*>(program.c_str()), verb.data(), path.data(), nullptr};
  pid_t pid = 0;
  // Stays -1 when the spawn fails, so callers see a non-zero result. Otherwise this is the raw
  // wait status, which is 0 only for a normal exit with code 0.
  int status = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0)
    while (::waitpid(pid, &status, 0) < 0) {
    }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

void BM_TavrelEvents(benchmark::State& state, const std::string& fixture) {
  const fs::path& project = unpackedFixture(fixture);
  // One untimed run first: it shows that the program starts and succeeds, and warms the file cache
  // for the timed runs.
  if (runTavrelEvents(project) != 0) {
    state.SkipWithError("tavrel events failed (is build/bin/tavrel built?)");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(runTavrelEvents(project));
}
// Real time, because the work happens in a child process whose processor time is not counted as
// this one's.
BENCHMARK_CAPTURE(BM_TavrelEvents, vxace_srpg, std::string("vxace-srpg"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TavrelEvents, vx_examplius, std::string("vx-examplius"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
