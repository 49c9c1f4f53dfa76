// The tile tools on a 500 x 500 map with 1 000 events, in the maps view
// offscreen: one pencil stamp of a 2 x 2 autotile block with its reshaping
// and the repaint of the cells it touched, and a bucket fill of a whole layer
// with its reshaping and the history step it makes. Each figure is printed
// beside its goal.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <memory>

#include "bench/large_map_view.h"
#include "ui/maps/canvas_toolbar.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/render/map_renderer.h"
#include "ui/maps/tileset_palette.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace {

using namespace tavrel::ui;

constexpr int kGrass = 2816 + 5 * 48;
constexpr int kSand = 2816 + 6 * 48;

// A maps view with the big map open, drawn once.
struct Bench : tavrel::bench::LargeMapView {
  MapsView& view() { return *LargeMapView::view; }
  void select(int tile, int cols, int rows) {
    maps::PaletteSelection s;
    s.tileId = tile;
    s.cols = cols;
    s.rows = rows;
    s.tiles.assign(size_t(rows), std::vector<int>(size_t(cols), tile));
    view().palette()->setSelection(s);
  }
  void tool(maps::TileTool tool) { view().findChild<maps::CanvasToolbar*>()->toolButton(tool)->click(); }
  // A click of the left button on a cell (zoom 1).
  void press(QPoint cell) { send(QEvent::MouseButtonPress, cell, Qt::LeftButton); }
  void release(QPoint cell) { send(QEvent::MouseButtonRelease, cell, Qt::NoButton); }
  void send(QEvent::Type type, QPoint cell, Qt::MouseButtons buttons) {
    QWidget* surface = view().canvas()->surface();
    const QPointF at(cell.x() * 32 + 16, cell.y() * 32 + 16);
    QMouseEvent event(type, at, surface->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(surface, &event);
  }
};

Bench& bench() {
  static Bench* b = new Bench;
  return *b;
}

void BM_PencilStamp(benchmark::State& state) {
  Bench& b = bench();
  b.tool(maps::TileTool::Pencil);
  QRect touched;
  auto connection = QObject::connect(b.view().canvas(), &maps::MapCanvas::layersEdited,
                                     [&](const QRect& cells) { touched = cells; });
  const int a = maps::MapRenderer::cellSize(b.view().canvas()->zoom());
  // In the middle of the view, where the canvas is drawn.
  const QWidget* viewport = b.view().canvas()->viewport();
  const QPoint middle = b.view().canvas()->surface()->mapFrom(viewport, viewport->rect().center());
  const QPoint cell(middle.x() / a, middle.y() / a);
  int k = 0;
  for (auto _ : state) {
    b.select(k++ % 2 ? kGrass : kSand, 2, 2);  // each stamp changes the cells
    QCoreApplication::processEvents();         // the palette's own repaint is not the stamp's
    QElapsedTimer timer;
    timer.start();
    b.press(cell);
    b.view().canvas()->surface()->repaint(touched.x() * a, touched.y() * a, touched.width() * a,
                                          touched.height() * a);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    b.release(cell);  // the history step, measured with the fill below
    QCoreApplication::processEvents();
  }
  QObject::disconnect(connection);
  state.SetLabel("500x500, 1000 events; stamp + reshaping + repaint of the touched cells; goal: <= 4 ms");
}
BENCHMARK(BM_PencilStamp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_FillWholeLayer(benchmark::State& state) {
  Bench& b = bench();
  b.tool(maps::TileTool::Fill);
  maps::MapCanvas* canvas = b.view().canvas();
  canvas->state().activeLayer = 2;
  // One kind over the whole layer first; from then on each fill covers it all.
  for (auto& row : canvas->layers().layers[2]) std::fill(row.begin(), row.end(), kGrass);
  b.select(kSand, 1, 1);
  b.press({0, 0});
  b.release({0, 0});
  int k = 0;
  for (auto _ : state) {
    b.select(k++ % 2 ? kSand : kGrass, 1, 1);
    QElapsedTimer timer;
    timer.start();
    b.press({250, 250});
    b.release({250, 250});
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  canvas->state().activeLayer = 0;
  state.SetLabel("500x500, 1000 events; fill of a whole layer + reshaping + history step; goal: <= 30 ms");
}
BENCHMARK(BM_FillWholeLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
