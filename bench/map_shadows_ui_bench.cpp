// The shadow pen and the region pen on a 500 x 500 VX Ace map with 1 000
// events, in the maps view offscreen: one stroke (a press that shades a
// quarter, or paints a cell's region) with the repaint of the cell it
// touched, and the same with the history step of its release. Each figure is
// printed beside its goal.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QToolButton>

#include "bench/large_map_view.h"
#include "ui/maps/canvas_toolbar.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/render/map_renderer.h"

namespace {

using namespace tavrel::ui;

struct Bench : tavrel::bench::LargeMapView {
  Bench() : LargeMapView(500, 1000, 4) {}
  MapsView& view() { return *LargeMapView::view; }
  void tool(maps::TileTool tool) { view().findChild<maps::CanvasToolbar*>()->toolButton(tool)->click(); }
  void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QWidget* surface = view().canvas()->surface();
    QMouseEvent event(type, at, surface->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(surface, &event);
  }
};

Bench& bench() {
  static Bench* b = new Bench;
  return *b;
}

void stroke(benchmark::State& state, maps::TileTool tool, bool withStep) {
  Bench& b = bench();
  b.tool(tool);
  QRect touched;
  auto connection = QObject::connect(b.view().canvas(), &maps::MapCanvas::layersEdited,
                                     [&](const QRect& cells) { touched = cells; });
  const int a = maps::MapRenderer::cellSize(b.view().canvas()->zoom());
  const QWidget* viewport = b.view().canvas()->viewport();
  const QPoint middle = b.view().canvas()->surface()->mapFrom(viewport, viewport->rect().center());
  int k = 0;
  for (auto _ : state) {
    // A cell of its own each time, so that every stroke changes it.
    const QPoint cell(middle.x() / a + k % 8, middle.y() / a + k / 8 % 8);
    ++k;
    const QPointF at(cell.x() * a + a / 4, cell.y() * a + a / 4);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    b.send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    b.view().canvas()->surface()->repaint(touched.x() * a, touched.y() * a, touched.width() * a,
                                          touched.height() * a);
    if (withStep) b.send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    if (!withStep) b.send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    QCoreApplication::processEvents();
  }
  QObject::disconnect(connection);
}

void BM_ShadowStroke(benchmark::State& state) {
  stroke(state, maps::TileTool::Shadow, false);
  state.SetLabel("500x500, 1000 events; a quarter shaded + repaint of the cell; goal: <= 4 ms");
}
BENCHMARK(BM_ShadowStroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_RegionStroke(benchmark::State& state) {
  stroke(state, maps::TileTool::Region, false);
  state.SetLabel("500x500, 1000 events; a region painted + repaint of the cell; goal: <= 4 ms");
}
BENCHMARK(BM_RegionStroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ShadowStrokeWithStep(benchmark::State& state) {
  stroke(state, maps::TileTool::Shadow, true);
  state.SetLabel("500x500, 1000 events; the same with the history step of the release");
}
BENCHMARK(BM_ShadowStrokeWithStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
