// The map's history on a 500 x 500 map with 1 000 events: pushing one step
// (a painted block committed to the document), what sixty steps hold when each
// repaints a whole layer, and undo and redo with the view brought up to date.
// Runs offscreen; each figure is printed beside its goal.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <string>

#include "bench/large_map_view.h"
#include "model/edit.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace {

using namespace tavrel::ui;

// A project holding one 500 x 500 map with 1 000 events, open in a maps view.
struct Project : tavrel::bench::LargeMapView {
  tavrel::ui::maps::LayerGrid& layers() { return view->canvas()->layers(); }
  // Sets a 3 x 3 block at (x, y) of layer 0 to `id`; the rectangle it touched.
  QRect block(int x, int y, int id) {
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 3; ++dx)
        layers().layers[0][static_cast<size_t>(y + dy)][static_cast<size_t>(x + dx)] = id;
    return QRect(x, y, 3, 3);
  }
};

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void BM_HistoryStepPushed(benchmark::State& state) {
  Project p;
  int k = 0;
  for (auto _ : state) {
    const QRect cells = p.block((k * 7) % 490, (k * 13) % 490, 0x0600 + (k % 2));
    ++k;
    QElapsedTimer timer;
    timer.start();
    p.view->commitLayers(cells);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.SetLabel("3x3 block committed on a 500x500 map, 1000 events; goal: within 5 ms");
}
BENCHMARK(BM_HistoryStepPushed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SixtyWholeLayerStepsHeld(benchmark::State& state) {
  for (auto _ : state) {
    Project p;
    const long before = residentKb();
    for (int step = 0; step < 60; ++step) {
      for (auto& row : p.layers().layers[0]) std::fill(row.begin(), row.end(), 0x0600 + step);
      p.view->commitLayers(QRect());
    }
    const long after = residentKb();
    state.counters["MB"] = static_cast<double>(after - before) / 1024.0;
  }
  state.SetLabel("60 steps each repainting a whole 500x500 layer; goal: MB within 150");
}
BENCHMARK(BM_SixtyWholeLayerStepsHeld)->Unit(benchmark::kMillisecond)->Iterations(1);

// Undo and redo in turn, each timed with the view drawn after it.
void timeUndoAndRedo(benchmark::State& state, MapsView& view) {
  bool undo = true;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    undo ? view.undo() : view.redo();
    view.repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    undo = !undo;
  }
}

void BM_UndoRedo(benchmark::State& state) {
  Project p;
  for (int step = 0; step < 10; ++step) p.view->commitLayers(p.block(step * 5, step * 3, 0x0600 + step));
  timeUndoAndRedo(state, *p.view);
  state.SetLabel("one step of a 500x500 map with 1000 events, view updated and drawn; goal: within 50 ms");
}
BENCHMARK(BM_UndoRedo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// An event moved (its x and y replaced), undone and redone: the event is read
// again and the events drawn anew.
void BM_UndoRedoEventMove(benchmark::State& state) {
  Project p;
  for (int step = 0; step < 10; ++step) {
    tavrel::model::Edit edit;
    for (const char* axis : {"x", "y"})
      edit.changes.push_back(tavrel::model::Change::replace(
          p.view->mapDocumentPath(),
          {tavrel::model::PathStep::byKey("events"), tavrel::model::PathStep::byKey(std::to_string(step + 1)),
           tavrel::model::PathStep::byKey(axis)},
          tavrel::yaml::YamlNode::makeInt(step + 3)));
    if (!p.view->applyMapEdit(std::move(edit), {std::to_string(step + 1)})) std::abort();
  }
  // In event mode the events list shows too, and follows.
  if (state.range(0)) p.view->setMode(MapsView::Mode::Events);
  timeUndoAndRedo(state, *p.view);
  state.SetLabel(
      std::string(state.range(0) ? "event mode; " : "tile mode; ") +
      "an event move on a 500x500 map with 1000 events, view updated and drawn; goal: within 50 ms");
}
BENCHMARK(BM_UndoRedoEventMove)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace
