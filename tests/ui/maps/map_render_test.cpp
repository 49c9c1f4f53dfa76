// The map renderer drawn offscreen and compared pixel by pixel with sheets the
// tests make: every 16 x 16 quarter of a test sheet has a colour of its own,
// so a wrong source rectangle, quarter order, scale or frame shows at once.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/maps/render/map_renderer.h"

namespace tavrel::ui::maps {
namespace {

using rpg::Engine;

const QRgb kDark = qRgb(0x11, 0x11, 0x16);
const QRgb kLight = qRgb(0x17, 0x17, 0x20);

// A sheet whose quarter (qx, qy) is one solid colour, unique over the sheet.
QImage quarterSheet(int width, int height, int salt = 0) {
  QImage sheet(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) sheet.setPixel(x, y, qRgb((x / 16) * 5, (y / 16) * 7, 40 + salt));
  return sheet;
}

LayerGrid grid(int width, int height) {
  LayerGrid g;
  g.width = width;
  g.height = height;
  g.layers.assign(3, LayerRows(height, std::vector<int>(width, 0)));
  return g;
}

ViewToggles plainToggles() {
  ViewToggles t;
  t.grid = false;
  t.dimInactive = false;
  t.events = false;
  return t;
}

QImage draw(MapRenderer& renderer, double zoom, const ViewToggles& toggles = plainToggles(),
            const CanvasState& state = {}, int64_t t = 0) {
  QImage out(renderer.canvasSize(zoom), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::magenta);
  QPainter painter(&out);
  renderer.paint(painter, out.rect(), zoom, toggles, state, t);
  painter.end();
  return out.convertToFormat(QImage::Format_ARGB32);
}

// The sheet pixel at the middle of each quarter a tile is drawn from.
std::array<QRgb, 4> sourceQuarters(const QImage& sheet, const TileSource& source) {
  std::array<QRgb, 4> colours{};
  for (int q = 0; q < 4; ++q) {
    const QPoint at =
        source.autotile
            ? QPoint(source.baseX + source.quadrants[q].x + 8, source.baseY + source.quadrants[q].y + 8)
            : QPoint(source.srcX + (q % 2) * 16 + 8, source.srcY + (q / 2) * 16 + 8);
    colours[q] = sheet.pixel(at);
  }
  return colours;
}

// Every pixel of each quarter of cell (cx, cy) is the source quarter's colour.
void expectCellShows(const QImage& canvas, int cx, int cy, double zoom, const std::array<QRgb, 4>& colours) {
  const int a = MapRenderer::cellSize(zoom), half = a / 2;
  for (int q = 0; q < 4; ++q)
    for (int y = 0; y < half; ++y)
      for (int x = 0; x < half; ++x) {
        const QPoint p(cx * a + (q % 2) * half + x, cy * a + (q / 2) * half + y);
        ASSERT_EQ(canvas.pixel(p), colours[q])
            << "cell " << cx << "," << cy << " quarter " << q << " pixel " << p.x() << "," << p.y();
      }
}

QRgb checker(int cx, int cy) {
  return (cx + cy) % 2 == 0 ? kLight : kDark;
}

TEST(MapRender, StandardAndAutotileSourcesAtTwoZooms) {
  const QImage b = quarterSheet(512, 512, 1);
  const QImage a2 = quarterSheet(512, 384, 2);
  const int bTile = 13, a2Tile = 2816 + 3 * 48 + 20;
  for (double zoom : {1.0, 0.5}) {
    MapRenderer renderer;
    LayerGrid g = grid(3, 2);
    g.layers[0][0][0] = bTile;
    g.layers[0][1][2] = a2Tile;
    renderer.setMap(Engine::VxAce, Json::object(), g, nullptr);
    renderer.sheets().store("B", "TileB", b);
    renderer.sheets().store("A2", "TileA2", a2);
    renderer.sheetsChanged();
    const QImage canvas = draw(renderer, zoom);
    ASSERT_EQ(canvas.size(), QSize(3 * 32 * zoom, 2 * 32 * zoom));
    auto bSource = tileSource(bTile, 0, Engine::VxAce, nullptr);
    auto a2Source = tileSource(a2Tile, 0, Engine::VxAce, nullptr);
    ASSERT_TRUE(bSource && a2Source && a2Source->autotile && !bSource->autotile);
    expectCellShows(canvas, 0, 0, zoom, sourceQuarters(b, *bSource));
    expectCellShows(canvas, 2, 1, zoom, sourceQuarters(a2, *a2Source));
    // Empty cells show the backdrop.
    expectCellShows(canvas, 1, 0, zoom, {kDark, kDark, kDark, kDark});
    expectCellShows(canvas, 1, 1, zoom, {kLight, kLight, kLight, kLight});
  }
}

TEST(MapRender, WaterFollowsTheClockAndDeepSeaHasOceanBelowOnGroundOnly) {
  // Deep-sea and decoration blocks transparent, so whatever is under them shows.
  QImage a1 = quarterSheet(512, 384, 3);
  {
    QPainter p(&a1);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 96, 192, 96), Qt::transparent);
    p.fillRect(QRect(192, 0, 64, 192), Qt::transparent);
  }
  const int ocean = 2048 + 10, deepSea = 2048 + 48 + 10;
  MapRenderer renderer;
  LayerGrid g = grid(4, 2);
  g.layers[0][0][0] = ocean;
  g.layers[0][0][1] = deepSea;
  g.layers[1][0][2] = deepSea;
  // Water away from its chunk's first cell, on a layer whose only animated
  // cells start there.
  g.layers[1][1][3] = ocean;
  renderer.setMap(Engine::VxAce, Json::object(), g, nullptr);
  renderer.sheets().store("A1", "TileA1", a1);
  renderer.sheetsChanged();

  std::array<QRgb, 4> frames[2];
  for (int i = 0; i < 2; ++i) {
    const int64_t t = i * 500;
    const QImage canvas = draw(renderer, 1.0, plainToggles(), {}, t);
    auto source = tileSource(ocean, waterCounter(t), Engine::VxAce, nullptr);
    auto underlay = tileSource(2048, waterCounter(t), Engine::VxAce, nullptr);
    ASSERT_TRUE(source && underlay);
    frames[i] = sourceQuarters(a1, *source);
    expectCellShows(canvas, 0, 0, 1.0, frames[i]);
    expectCellShows(canvas, 1, 0, 1.0, sourceQuarters(a1, *underlay));
    expectCellShows(canvas, 2, 0, 1.0, {kLight, kLight, kLight, kLight});
    expectCellShows(canvas, 3, 1, 1.0, frames[i]);
  }
  EXPECT_NE(frames[0], frames[1]) << "the two clock times should show different water frames";
}

TEST(MapRender, XpTilesetAndAutotile) {
  const Json tileset = Json::parse(R"({"id": 1, "tileset_name": "Inside", "autotile_names": ["Water"]})");
  const QImage sheet = quarterSheet(256, 512, 4);
  const QImage water = quarterSheet(96, 128, 5);
  const int tile = 384 + 8 * 3 + 5, auto0 = 48 + 17;
  MapRenderer renderer;
  LayerGrid g = grid(2, 1);
  g.layers[0][0][0] = tile;
  g.layers[2][0][1] = auto0;
  renderer.setMap(Engine::Xp, Json::object(), g, &tileset);
  renderer.sheets().store("xp_tileset", "Inside", sheet);
  renderer.sheets().store("xp_autotile_0", "Water", water);
  renderer.sheetsChanged();
  const QImage canvas = draw(renderer, 1.0);
  auto tileSrc = tileSource(tile, 0, Engine::Xp, &tileset);
  auto autoSrc = tileSource(auto0, 0, Engine::Xp, &tileset);
  ASSERT_TRUE(tileSrc && autoSrc && autoSrc->autotile);
  expectCellShows(canvas, 0, 0, 1.0, sourceQuarters(sheet, *tileSrc));
  expectCellShows(canvas, 1, 0, 1.0, sourceQuarters(water, *autoSrc));
}

TEST(MapRender, InactiveLayersAreDimmedOnlyInTileMode) {
  QImage b(512, 512, QImage::Format_ARGB32);
  b.fill(qRgb(200, 100, 0));
  MapRenderer renderer;
  LayerGrid g = grid(1, 1);
  g.layers[1][0][0] = 1;
  renderer.setMap(Engine::VxAce, Json::object(), g, nullptr);
  renderer.sheets().store("B", "TileB", b);
  renderer.sheetsChanged();
  ViewToggles toggles = plainToggles();
  toggles.dimInactive = true;
  CanvasState state;
  state.activeLayer = 0;
  const QRgb dimmed = draw(renderer, 1.0, toggles, state).pixel(16, 16);
  // 0.35 of the tile over the backdrop.
  EXPECT_NEAR(qRed(dimmed), 0.35 * 200 + 0.65 * 0x17, 1.5);
  EXPECT_NEAR(qGreen(dimmed), 0.35 * 100 + 0.65 * 0x17, 1.5);
  EXPECT_NEAR(qBlue(dimmed), 0.65 * 0x20, 1.5);
  state.activeLayer = 1;
  EXPECT_EQ(draw(renderer, 1.0, toggles, state).pixel(16, 16), qRgb(200, 100, 0));
  state.activeLayer = 0;
  state.mode = CanvasMode::Event;
  EXPECT_EQ(draw(renderer, 1.0, toggles, state).pixel(16, 16), qRgb(200, 100, 0));
}

TEST(MapRender, ParallaxLoopsAcrossOnlyWhenAsked) {
  QImage parallax(40, 20, QImage::Format_ARGB32);
  parallax.fill(qRgb(255, 0, 0));
  {
    QPainter p(&parallax);
    p.fillRect(20, 0, 20, 20, qRgb(0, 255, 0));
  }
  struct Case {
    bool loopX, loopY;
    double zoom;
    QPoint at;
    QRgb expected;
  } cases[] = {
      {true, false, 1.0, {85, 5}, qRgb(255, 0, 0)}, {true, false, 1.0, {105, 15}, qRgb(0, 255, 0)},
      {true, false, 1.0, {85, 25}, kLight},         {false, false, 1.0, {45, 5}, kDark},
      {false, true, 1.0, {5, 90}, qRgb(255, 0, 0)}, {false, true, 1.0, {45, 90}, kDark},
      {true, false, 0.5, {45, 5}, qRgb(255, 0, 0)}, {true, false, 0.5, {55, 5}, qRgb(0, 255, 0)},
      {true, false, 0.5, {45, 12}, kLight},
  };
  for (const Case& c : cases) {
    Json map = {{"parallax_name", "Sky"}, {"parallax_loop_x", c.loopX}, {"parallax_loop_y", c.loopY}};
    MapRenderer renderer;
    renderer.setMap(Engine::VxAce, map, grid(4, 4), nullptr);
    renderer.setParallax(parallax);
    EXPECT_EQ(draw(renderer, c.zoom).pixel(c.at), c.expected)
        << c.loopX << c.loopY << " zoom " << c.zoom << " at " << c.at.x() << "," << c.at.y();
  }
  // Hidden by the map or by the view.
  Json hidden = {{"parallax_name", "Sky"}, {"parallax_show", false}};
  MapRenderer renderer;
  renderer.setMap(Engine::VxAce, hidden, grid(2, 2), nullptr);
  renderer.setParallax(parallax);
  EXPECT_EQ(draw(renderer, 1.0).pixel(5, 5), kLight);
}

TEST(MapRender, TinyLoopingParallaxFillsTheCanvasAtSmallestZoom) {
  QImage dot(1, 1, QImage::Format_ARGB32);
  dot.fill(qRgb(1, 2, 3));
  Json map = {{"parallax_name", "Dot"}, {"parallax_loop_x", true}, {"parallax_loop_y", true}};
  MapRenderer renderer;
  renderer.setMap(Engine::VxAce, map, grid(40, 30), nullptr);
  renderer.setParallax(dot);
  const QImage canvas = draw(renderer, 0.25);
  for (QPoint p : {QPoint(0, 0), QPoint(319, 239), QPoint(160, 7)}) EXPECT_EQ(canvas.pixel(p), qRgb(1, 2, 3));
}

TEST(MapRender, ChangedCellsAreRedrawnAndOnlyTheExposedPartIsPainted) {
  const QImage b = quarterSheet(512, 512, 6);
  MapRenderer renderer;
  LayerGrid g = grid(20, 20);
  g.layers[0][17][17] = 3;
  renderer.setMap(Engine::VxAce, Json::object(), g, nullptr);
  renderer.sheets().store("B", "TileB", b);
  renderer.sheetsChanged();
  auto source = [](int id) { return *tileSource(id, 0, Engine::VxAce, nullptr); };
  expectCellShows(draw(renderer, 1.0), 17, 17, 1.0, sourceQuarters(b, source(3)));

  renderer.layers().layers[0][17][17] = 9;
  renderer.cellsChanged(QRect(17, 17, 1, 1));
  expectCellShows(draw(renderer, 1.0), 17, 17, 1.0, sourceQuarters(b, source(9)));

  QImage out(renderer.canvasSize(1.0), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::magenta);
  {
    QPainter painter(&out);
    renderer.paint(painter, QRect(17 * 32, 17 * 32, 32, 32), 1.0, plainToggles(), {}, 0);
  }
  out = out.convertToFormat(QImage::Format_ARGB32);
  expectCellShows(out, 17, 17, 1.0, sourceQuarters(b, source(9)));
  EXPECT_EQ(out.pixel(17 * 32 - 1, 17 * 32), QColor(Qt::magenta).rgb());
  EXPECT_EQ(out.pixel(18 * 32, 18 * 32), QColor(Qt::magenta).rgb());
}

TEST(MapRender, GridLinesOnEveryBoundaryIncludingTheOuterEdges) {
  MapRenderer renderer;
  renderer.setMap(Engine::VxAce, Json::object(), grid(2, 2), nullptr);
  ViewToggles toggles = plainToggles();
  toggles.grid = true;
  const QImage canvas = draw(renderer, 1.0, toggles);
  for (QPoint p :
       {QPoint(0, 10), QPoint(32, 10), QPoint(63, 10), QPoint(10, 0), QPoint(10, 32), QPoint(10, 63)})
    EXPECT_NE(canvas.pixel(p), checker(p.x() / 32, p.y() / 32)) << p.x() << "," << p.y();
  EXPECT_EQ(canvas.pixel(10, 10), kLight);
}

TEST(MapRender, RoutePreviewStartsWhereTheEventIsShown) {
  // Two steps right from the event's cell, on row 1 of a 7 x 3 map.
  auto events = [](int x) {
    return Json::parse(R"({"1": {"id": 1, "x": )" + std::to_string(x) +
                       R"(, "y": 1, "pages": [{"move_type": 3,
        "move_route": {"list": [{"code": 3}, {"code": 3}, {"code": 0}]}}]}})");
  };
  MapRenderer renderer;
  renderer.setMap(Engine::VxAce, Json{{"events", events(0)}}, grid(7, 3), nullptr);
  ViewToggles toggles = plainToggles();
  toggles.events = true;
  // Whether anything was drawn over the middle of a cell.
  auto touched = [&](const QImage& canvas, int column, int row = 1) {
    return canvas.pixel(column * 32 + 16, row * 32 + 16) != checker(column, row);
  };
  QImage canvas = draw(renderer, 1.0, toggles);
  EXPECT_TRUE(touched(canvas, 1));
  EXPECT_FALSE(touched(canvas, 4));
  EXPECT_EQ(canvas.pixel(48, 8), checker(1, 0));

  renderer.setEvents(events(3));
  canvas = draw(renderer, 1.0, toggles);
  EXPECT_FALSE(touched(canvas, 1));
  EXPECT_TRUE(touched(canvas, 4));

  // While dragged one row down, the route follows the event's new place (the
  // drag's own line runs straight down, clear of the next column).
  CanvasState state;
  state.mode = CanvasMode::Event;
  state.drag = CanvasState::Drag{{"1"}, QPoint(0, 1), true, {}, false};
  canvas = draw(renderer, 1.0, toggles, state);
  EXPECT_TRUE(touched(canvas, 4, 2));
  EXPECT_FALSE(touched(canvas, 4, 1));

  toggles.routes = false;
  canvas = draw(renderer, 1.0, toggles);
  EXPECT_FALSE(touched(canvas, 4));
}

// Cached chunk images are patched after an edit, not drawn again: what they
// show afterwards must be exactly what a renderer that never cached shows,
// at every zoom and water frame, whether cells turned animated, static or
// empty, and whether a chunk's animated bounds moved or stayed.
TEST(MapRender, PatchedChunksMatchAFreshDrawing) {
  const QImage a1 = quarterSheet(512, 384, 7), a2 = quarterSheet(512, 384, 8), b = quarterSheet(512, 512, 9);
  auto store = [&](MapRenderer& r) {
    r.sheets().store("A1", "TileA1", a1);
    r.sheets().store("A2", "TileA2", a2);
    r.sheets().store("B", "TileB", b);
    r.sheetsChanged();
  };
  const int ocean = 2048 + 10, deepSea = 2048 + 48 + 10, grass = 2816 + 5 * 48 + 20;
  LayerGrid g = grid(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      g.layers[0][y][x] = (x + y) % 5 == 0 ? ocean : grass;
      g.layers[1][y][x] = (x * 3 + y) % 7 == 0 ? 1 + (x + y) % 200 : 0;
    }
  g.layers[0][3][20] = deepSea;
  MapRenderer cached;
  cached.setMap(Engine::VxAce, Json::object(), g, nullptr);
  store(cached);
  const double zooms[] = {0.5, 1.0, 2.0};
  for (double zoom : zooms)
    for (int64_t t : {0, 500}) draw(cached, zoom, plainToggles(), {}, t);

  struct Change {
    int layer;
    QRect cells;
    int id;
  };
  const Change changes[] = {
      {0, QRect(2, 2, 3, 3), grass},    // static to static
      {0, QRect(5, 5, 2, 1), deepSea},  // static to animated, inside the chunk's animated bounds
      {0, QRect(0, 0, 1, 1), 0},        // the chunk's first cell emptied
      {0, QRect(15, 14, 3, 4), ocean},  // across four chunks
      {1, QRect(16, 0, 16, 16), 0},     // a whole chunk of one layer emptied
      {0, QRect(33, 18, 7, 2), 5},      // animated cells at a bounds' edge turned static
      {2, QRect(8, 8, 1, 1), 42},       // an empty layer gets a tile
  };
  for (const Change& c : changes) {
    for (int y = c.cells.top(); y <= c.cells.bottom(); ++y)
      for (int x = c.cells.left(); x <= c.cells.right(); ++x) cached.layers().layers[c.layer][y][x] = c.id;
    // The reshaping a tool does spills one cell beyond what it painted.
    cached.cellsChanged(c.cells.adjusted(-1, -1, 1, 1));
  }
  MapRenderer fresh;
  fresh.setMap(Engine::VxAce, Json::object(), cached.layers(), nullptr);
  store(fresh);
  for (double zoom : zooms)
    for (int64_t t : {0, 500}) {
      SCOPED_TRACE("zoom " + std::to_string(zoom) + " t " + std::to_string(t));
      EXPECT_EQ(draw(cached, zoom, plainToggles(), {}, t), draw(fresh, zoom, plainToggles(), {}, t));
    }
}

// Events next to an exposed area reach into it with tall sprites and labels;
// painting a canvas in pieces shows the same as painting it whole.
TEST(MapRender, EventsAreTheSamePaintedWholeOrInPieces) {
  // A single-character sheet of 64 x 96 frames: wider and taller than a cell.
  QImage tall(192, 384, QImage::Format_ARGB32);
  tall.fill(qRgb(200, 40, 90));
  Json events = Json::object();
  const int places[][2] = {{1, 1}, {3, 3}, {4, 3}, {6, 5}, {2, 6}};
  int id = 1;
  for (const auto& place : places) {
    events[std::to_string(id)] = {
        {"id", id},
        {"name", "EV" + std::to_string(id)},
        {"x", place[0]},
        {"y", place[1]},
        {"pages", Json::array({{{"graphic", {{"character_name", "$Tall"}, {"direction", 2}}}}})}};
    ++id;
  }
  MapRenderer renderer;
  renderer.setMap(Engine::VxAce, Json{{"events", events}}, grid(8, 8), nullptr);
  renderer.setCharacter("$Tall", tall);
  ViewToggles toggles = plainToggles();
  toggles.events = true;
  CanvasState state;
  state.selected = {"3"};  // with its label above the event
  const QImage whole = draw(renderer, 1.0, toggles, state);
  // The sprite of the event at (3, 3) covers the cell above it.
  ASSERT_EQ(whole.pixel(3 * 32 + 16, 2 * 32 + 16), qRgb(200, 40, 90));
  QImage pieces(renderer.canvasSize(1.0), QImage::Format_ARGB32_Premultiplied);
  pieces.fill(Qt::magenta);
  {
    QPainter painter(&pieces);
    for (int y = 0; y < 8; y += 2)
      for (int x = 0; x < 8; x += 3)
        renderer.paint(painter, QRect(x * 32, y * 32, 3 * 32, 2 * 32), 1.0, toggles, state, 0);
  }
  EXPECT_EQ(pieces.convertToFormat(QImage::Format_ARGB32), whole);
}

}  // namespace
}  // namespace tavrel::ui::maps
