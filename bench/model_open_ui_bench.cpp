// Opening a ~5 MB map through the window's project model: how long until the
// document is there, and the longest the UI thread went without turning its
// event loop meanwhile (reading runs on the core's worker, parsing on a pool
// thread; the UI thread only hands the document over). Runs offscreen.
//
//   QT_QPA_PLATFORM=offscreen build/bin/model_open_ui_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "bench/map_text.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace {

using namespace tavrel;

void BM_OpenMapThroughTheModel5MB(benchmark::State& state) {
  const std::string& text = bench::bigMap();
  ui::CoreClient core(
      [&](const std::string& command, const ui::Json&, const core::CallContext&) -> core::CommandResult {
        if (command == "read_project_file") return ui::Json(text);
        return fail("unexpected command " + command);
      });
  double longestStall = 0;
  for (auto _ : state) {
    ui::ProjectModel model(&core);
    model.setProject(QStringLiteral("/bench/project"));
    bool opened = false;
    QElapsedTimer tick;
    tick.start();
    double stall = 0;
    // A timer that wants to run every millisecond: the gaps between its runs are
    // the UI thread's stalls.
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      stall = std::max(stall, static_cast<double>(tick.nsecsElapsed()) / 1e6);
      tick.restart();
    });
    heartbeat.start();
    model.open("YAML/Map001.yaml", [&](Result<const yaml::YamlDocument*> doc) {
      if (!doc) state.SkipWithError("the map did not open");
      opened = true;
    });
    while (!opened) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    stall = std::max(stall, static_cast<double>(tick.nsecsElapsed()) / 1e6);
    longestStall = std::max(longestStall, stall);
  }
  state.counters["longest_ui_stall_ms"] = longestStall;
  state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_OpenMapThroughTheModel5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
