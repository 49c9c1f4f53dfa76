// Start-up to the first painted frame, opening a 300-map project (YAML
// present) to ready, and the process's end after its window closes,
// offscreen. Goals: first paint within 300 ms, project ready within 1 s, the
// process gone within 200 ms of the window closing.
//
//   build/bin/startup_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/main_window.h"
#include "ui/shell/theme.h"

namespace fs = std::filesystem;
using namespace tavrel::ui;

namespace {

// Creates the missing parent folders and replaces an existing file. Binary mode keeps line ends as
// written, and the temporary stream closes at the end of the statement, so the content is handed
// over before the function returns.
void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A VX Ace project with `maps` maps of 40 × 30 with a few events, and a small database.
fs::path makeProject(const fs::path& root, int maps) {
  // Collects one entry per map during the loop and is written once afterwards as MapInfos.yaml.
  std::string infos;
  for (int m = 1; m <= maps; ++m) {
    infos += std::to_string(m) + ": !ruby/object:RPG::MapInfo\n  name: Map " + std::to_string(m) +
             "\n  parent_id: 0\n  order: " + std::to_string(m) +
             "\n  expanded: false\n  scroll_x: 0\n  scroll_y: 0\n";
    std::string map =
        "--- !ruby/object:RPG::Map\ntileset_id: 1\nwidth: 40\nheight: 30\ndata: !ruby/object:Table\n"
        "  x: 40\n  y: 30\n  z: 4\n  data:\n";
    // The four layers follow each other as 120 rows of 40 cells. Rows 0 to 29, the first layer,
    // hold hex 0600, which is 1536; the other 90 rows are zero.
    for (int row = 0; row < 30 * 4; ++row) {
      map += "  -";
      for (int x = 0; x < 40; ++x) map += row < 30 ? " 0600" : " 0000";
      map += "\n";
    }
    map += "events:\n";
    for (int e = 1; e <= 5; ++e)
      map += "  " + std::to_string(e) + ": !ruby/object:RPG::Event\n    id: " + std::to_string(e) +
             "\n    name: EV00" + std::to_string(e) + "\n    x: " + std::to_string(e) +
             "\n    y: 1\n    pages: []\n";
    // The number is padded to three digits, so map 7 becomes Map007.yaml and map 300 becomes
    // Map300.yaml.
    char name[32];
    std::snprintf(name, sizeof name, "Map%03d.yaml", m);
    writeText(root / "YAML" / name, map);
  }
  writeText(root / "YAML" / "MapInfos.yaml", infos);
  for (const char* db : {"Actors", "Classes", "Skills", "Items", "Weapons", "Armors", "Enemies", "Troops",
                         "States", "Animations", "Tilesets", "CommonEvents"}) {
    // The list starts with an empty entry, so the position of every later entry equals its id:
    // entry 60 is at index 60 in a list of 61.
    std::string list = "- \n";
    for (int i = 1; i <= 60; ++i)
      list += "- !ruby/object:RPG::Thing\n  id: " + std::to_string(i) + "\n  name: Entry " +
              std::to_string(i) + "\n  note: ''\n  features: []\n";
    writeText(root / "YAML" / (std::string(db) + ".yaml"), list);
  }
  // Switches and variables follow the same rule, with an empty entry at index 0 and the names S1
  // to S200 and V1 to V200 at their own numbers.
  std::string system = "--- !ruby/object:RPG::System\nswitches:\n- \n";
  for (int i = 1; i <= 200; ++i) system += "- S" + std::to_string(i) + "\n";
  system += "variables:\n- \n";
  for (int i = 1; i <= 200; ++i) system += "- V" + std::to_string(i) + "\n";
  system += "terms: !ruby/object:RPG::System::Terms\n  basic: []\n";
  writeText(root / "YAML" / "System.yaml", system);
  // The filename given here must match the script written by the next line.
  writeText(root / "YAML" / "Scripts.yaml", "- id: 1\n  name: Main\n  filename: 0001_Main.rb\n");
  writeText(root / "Scripts" / "0001_Main.rb", "rgss_main { SceneManager.run }\n");
  writeText(root / "Game.rvproj2", "RPGVXAce 1.00");
  fs::create_directories(root / "Data");
  return root;
}

// The whole program: process start, Qt, theme, window, first frame.
void BM_ProcessStartToFirstPaint(benchmark::State& state) {
  // The started program gets an empty settings folder of its own, so the user's stored settings do
  // not influence the timing. The folder is removed when the benchmark returns.
  QTemporaryDir config;
  const std::string cmd = "env QT_QPA_PLATFORM=offscreen TAVREL_EXIT_AFTER_FIRST_PAINT=1 XDG_CONFIG_HOME=" +
                          config.path().toStdString() + " " TAVREL_BIN_DIR "/tavrel-studio >/dev/null 2>&1";
  for (auto _ : state) {
    // The call blocks until the program has ended, so the time includes starting the shell and the
    // program's own shutdown. Any exit status other than 0 ends the benchmark.
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("tavrel-studio did not start");
      return;
    }
  }
}
// Wall-clock time is needed because the work happens in a child process, whose CPU time would not
// show up in this one.
BENCHMARK(BM_ProcessStartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The whole program with the 300-map project open: from the window closing to
// the process gone (worker threads, the thread pool, audio and caches let go).
// The time is the counter close_to_exit_ms.
void BM_WindowCloseToProcessExit(benchmark::State& state) {
  QTemporaryDir dir, config;
  const fs::path root = makeProject(fs::path(dir.path().toStdString()) / "big", 300);
  const std::string cmd = "env QT_QPA_PLATFORM=offscreen TAVREL_CLOSE_WHEN_READY=1 XDG_CONFIG_HOME=" +
                          config.path().toStdString() + " " TAVREL_BIN_DIR "/tavrel-studio '" +
                          root.string() + "' 2>&1 >/dev/null";
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    FILE* out = ::popen(cmd.c_str(), "r");
    if (!out) return state.SkipWithError("tavrel-studio did not start");
    long long closing = 0;
    char line[512];
    while (std::fgets(line, sizeof line, out))
      if (std::sscanf(line, "closing at %lld", &closing) == 1) break;
    while (std::fgets(line, sizeof line, out)) {
    }
    const int status = ::pclose(out);
    const auto end = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    if (status != 0 || closing == 0) return state.SkipWithError("the window did not close as asked");
    total += static_cast<double>(end - closing) / 1e6;
    ++runs;
  }
  state.counters["close_to_exit_ms"] = runs ? total / runs : 0;
}
BENCHMARK(BM_WindowCloseToProcessExit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// In the running application: building the main window to its first frame.
void BM_WindowToFirstPaint(benchmark::State& state) {
  // One client serves all passes, while each pass builds and destroys its own window.
  CoreClient core;
  for (auto _ : state) {
    MainWindow window(&core);
    bool painted = false;
    // The connection is made before the window is shown, so the first frame cannot be missed.
    QObject::connect(&window, &MainWindow::firstPaint, [&] { painted = true; });
    window.show();
    if (!QTest::qWaitFor([&] { return painted; }, 10000)) state.SkipWithError("no paint");
  }
}
BENCHMARK(BM_WindowToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Opening a 300-map project whose YAML is present, to ready (loading over).
// Arg 1: with the shell's 400 ms minimum loading time; 0: the work alone.
void BM_Open300MapProjectToReady(benchmark::State& state) {
  QTemporaryDir dir;
  // Writing the 300 maps happens once, outside the measured loop; each pass then opens the same
  // folder.
  const fs::path root = makeProject(fs::path(dir.path().toStdString()) / "big", 300);
  CoreClient core;
  MainWindow::Options options;
  // Argument 0 sets all four timings to zero, while argument 1 leaves the defaults in place.
  if (state.range(0) == 0) options.timings = {0, 0, 0, 0};
  MainWindow window(&core, options);
  window.show();
  // Runs the event loop for 50 ms so that the window's first events are handled before the first
  // pass is timed.
  QTest::qWait(50);
  for (auto _ : state) {
    // The wait below ends as soon as no loading is reported, so the measurement depends on loading
    // being flagged by the time this call returns.
    window.project()->openProject(QString::fromStdString(root.string()));
    if (!QTest::qWaitFor([&] { return !window.project()->isLoading(); }, 30000))
      state.SkipWithError("timeout");
  }
  // Checks after the last pass that all 300 maps were counted, so a load that ended early with too
  // few is not reported as a fast result.
  if (window.project()->counts().at("Maps") != 300) state.SkipWithError("wrong map count");
}
BENCHMARK(BM_Open300MapProjectToReady)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The platform is chosen when QApplication is constructed, so the variable has to be set before
  // that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  // Points the settings at an empty temporary folder before the language and theme are loaded, so
  // the results do not depend on what the user has stored.
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // The application object must exist before any widget is created, and the benchmarks create
  // theirs on this thread inside the run call below.
  QApplication app(argc, argv);
  Localisation::instance().loadStoredLanguage();
  Theme::instance().applyStored(app);
  // Qt has already removed the options it knows from argc and argv, and the benchmark library now
  // takes its own from what is left.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
