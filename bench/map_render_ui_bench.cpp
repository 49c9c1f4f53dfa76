// The map renderer on a generated 500 x 500 map with generated sheets: a full
// repaint of a 1920 x 1080 view at every zoom (chunks already made, as on any
// repaint after the first), the first paint of a view (chunks made), and a
// clock tick (animated water and stepping sprites only). Runs offscreen; each
// figure is printed beside its goal.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <random>

#include "ui/maps/render/map_renderer.h"

namespace {

using namespace tavrel::ui::maps;

QImage sheet(int width, int height, int salt) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(
          x, y, qRgba((x * 3 + salt) & 255, (y * 5) & 255, (x ^ y) & 255, (x / 16 + y / 16) % 5 ? 255 : 0));
  return image;
}

// Ground of grass autotiles with ponds of water, a scatter of B tiles above,
// and 300 events, a tenth of them stepping in place.
MapRenderer& benchMap() {
  static MapRenderer* renderer = [] {
    auto* r = new MapRenderer;
    LayerGrid g;
    g.width = g.height = 500;
    g.layers.assign(3, LayerRows(500, std::vector<int>(500, 0)));
    std::mt19937 random(7);
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 500; ++x) {
        // Ponds in every view, also in the middle one at zoom 2.
        const bool pond = ((x / 12) + (y / 9) * 3) % 7 == 0;
        g.layers[0][y][x] = pond ? 2048 + (((x + y) % 7 == 0) ? 48 : 0) + int(random() % 47)
                                 : 2816 + int(random() % 4) * 48 + int(random() % 47);
        if (random() % 5 == 0) g.layers[1][y][x] = 1 + int(random() % 255);
        if (random() % 20 == 0) g.layers[2][y][x] = 256 + int(random() % 255);
      }
    Json map = {{"events", Json::object()}};
    for (int i = 1; i <= 300; ++i) {
      Json page = {
          {"graphic", {{"character_name", "People"}, {"character_index", i % 8}, {"direction", 2}}},
          {"step_anime", i % 10 == 0},
          {"move_type", i % 7 == 0 ? 3 : 0},
          {"move_route",
           {{"repeat", true}, {"list", Json::array({{{"code", 3}}, {{"code", 1}}, {{"code", 3}}})}}}};
      map["events"][std::to_string(i)] = {
          {"id", i}, {"x", int(random() % 500)}, {"y", int(random() % 500)}, {"pages", Json::array({page})}};
    }
    r->setMap(tavrel::rpg::Engine::VxAce, map, std::move(g), nullptr);
    r->sheets().store("A1", "TileA1", sheet(512, 384, 1));
    r->sheets().store("A2", "TileA2", sheet(512, 384, 2));
    r->sheets().store("B", "TileB", sheet(512, 512, 3));
    r->sheets().store("C", "TileC", sheet(512, 512, 4));
    r->sheetsChanged();
    r->setCharacter("People", sheet(384, 256, 5));
    return r;
  }();
  return *renderer;
}

// The 1920 x 1080 view in the middle of the canvas.
QRect centreView(double zoom) {
  const QSize canvas = benchMap().canvasSize(zoom);
  const QSize view(std::min(1920, canvas.width()), std::min(1080, canvas.height()));
  return QRect(QPoint((canvas.width() - view.width()) / 2, (canvas.height() - view.height()) / 2), view);
}

double paintView(const QRect& view, double zoom, int64_t t, const QRegion* region = nullptr) {
  static QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  painter.translate(-view.topLeft());
  const auto start = std::chrono::steady_clock::now();
  if (region)
    benchMap().paint(painter, *region, zoom, ViewToggles{}, CanvasState{}, t);
  else
    benchMap().paint(painter, view, zoom, ViewToggles{}, CanvasState{}, t);
  painter.end();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FullRepaint(benchmark::State& state) {
  const double zoom = kZoomLevels[state.range(0)];
  const QRect view = centreView(zoom);
  paintView(view, zoom, 0);  // chunks made once, as the first paint does
  for (auto _ : state) state.SetIterationTime(paintView(view, zoom, 0));
  state.SetLabel("zoom " + std::to_string(zoom).substr(0, 4) + "; goal: <= 16 ms");
}
BENCHMARK(BM_FullRepaint)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_FirstPaint(benchmark::State& state) {
  const double zoom = kZoomLevels[state.range(0)];
  const QRect view = centreView(zoom);
  for (auto _ : state) {
    benchMap().cellsChanged(QRect(0, 0, 500, 500));
    state.SetIterationTime(paintView(view, zoom, 0));
  }
  state.SetLabel("zoom " + std::to_string(zoom).substr(0, 4) + "; no goal (chunks made on first sight)");
}
BENCHMARK(BM_FirstPaint)->DenseRange(0, 6, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AnimationTick(benchmark::State& state) {
  const double zoom = kZoomLevels[state.range(0)];
  const QRect view = centreView(zoom);
  // One round of the water frames first, so every frame's chunks exist.
  for (int64_t t = 0; t < 6000; t += 500) paintView(view, zoom, t);
  int64_t t = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const QRegion region = benchMap().tickRegion(view, zoom, ViewToggles{}, t, t + 500);
    const double found = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t += 500;
    state.SetIterationTime(found + paintView(view, zoom, t, &region));
  }
  state.SetLabel("zoom " + std::to_string(zoom).substr(0, 4) + "; goal: <= 4 ms");
}
BENCHMARK(BM_AnimationTick)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

}  // namespace
