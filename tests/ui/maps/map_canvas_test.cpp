// The map canvas widget offscreen: zoom steps and the surface size they give,
// the view toggles it starts with, the animation clock's step, and sheet loads
// that finish after the map moved on to another tileset.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

#include "core/command_surface.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/assets/project_assets.h"
#include "ui/maps/map_canvas.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui::maps {
namespace {

LayerGrid emptyGrid(int width, int height) {
  LayerGrid g;
  g.width = width;
  g.height = height;
  g.layers.assign(3, LayerRows(height, std::vector<int>(width, 0)));
  return g;
}

// A map whose only event's first page has the given graphic and stepping.
Json mapWithEvent(const std::string& character, bool stepAnime) {
  Json page = {{"graphic", {{"character_name", character}}}, {"step_anime", stepAnime}};
  return {{"tileset_id", 1}, {"events", {{"1", {{"id", 1}, {"x", 0}, {"y", 0}, {"pages", {page}}}}}}};
}

TEST(MapCanvas, ZoomStepsThroughTheSevenLevelsAndStopsAtEachEnd) {
  MapCanvas canvas;
  canvas.resize(300, 200);
  canvas.setMap(Json::object(), emptyGrid(11, 7), nullptr);
  QSignalSpy zoomed(&canvas, &MapCanvas::zoomChanged);
  EXPECT_EQ(canvas.zoom(), 1.0);

  const double up[] = {1.25, 1.5, 2.0, 2.0};
  for (double level : up) {
    canvas.zoomIn();
    EXPECT_EQ(canvas.zoom(), level);
    EXPECT_EQ(canvas.surface()->size(), QSize(11 * int(32 * level), 7 * int(32 * level)));
  }
  EXPECT_EQ(zoomed.count(), 3);  // nothing at the top end

  canvas.resetZoom();
  const double down[] = {0.75, 0.5, 0.25, 0.25};
  for (double level : down) {
    canvas.zoomOut();
    EXPECT_EQ(canvas.zoom(), level);
  }
  EXPECT_EQ(canvas.surface()->size(), QSize(88, 56));
  EXPECT_EQ(zoomed.count(), 3 + 1 + 3);

  // Any value lands on the nearest level.
  const std::pair<double, double> snapped[] = {
      {0.3, 0.25}, {1.1, 1.0}, {1.13, 1.25}, {9.0, 2.0}, {-1.0, 0.25}};
  for (const auto& [asked, level] : snapped) {
    canvas.setZoom(asked);
    EXPECT_EQ(canvas.zoom(), level) << asked;
  }

  // The map point in the middle of the view stays there, also when the whole
  // map fitted in the view before.
  canvas.show();
  const QPoint middle = canvas.viewport()->rect().center();
  canvas.setZoom(0.25);
  EXPECT_EQ(canvas.cellAt(middle), QPoint(5, 3));
  canvas.setZoom(2.0);
  EXPECT_EQ(canvas.cellAt(middle), QPoint(5, 3));
  // Away from the map's middle, on a map larger than the view at both zooms.
  canvas.setMap(Json::object(), emptyGrid(41, 31), nullptr);
  canvas.horizontalScrollBar()->setValue(1000);
  canvas.verticalScrollBar()->setValue(600);
  const auto away = canvas.cellAt(middle);
  ASSERT_TRUE(away.has_value());
  EXPECT_NE(*away, QPoint(20, 15));
  canvas.setZoom(1.0);
  EXPECT_EQ(canvas.cellAt(middle), away);
}

TEST(MapCanvas, StartsWithTheDefaultTogglesAndReportsEachChange) {
  MapCanvas canvas;
  const ViewToggles& t = canvas.toggles();
  EXPECT_TRUE(t.layers[0] && t.layers[1] && t.layers[2]);
  EXPECT_TRUE(t.events);
  EXPECT_TRUE(t.dimInactive);
  EXPECT_TRUE(t.grid);
  EXPECT_TRUE(t.routes);
  EXPECT_FALSE(t.passability);
  EXPECT_TRUE(t.parallax);

  QSignalSpy changed(&canvas, &MapCanvas::togglesChanged);
  canvas.setLayerVisible(1, false);
  canvas.setLayerVisible(1, false);  // no change
  canvas.setLayerVisible(3, false);  // no such layer
  canvas.setPassabilityVisible(true);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_FALSE(canvas.toggles().layers[1]);
  EXPECT_TRUE(canvas.toggles().layers[0] && canvas.toggles().layers[2]);
  EXPECT_TRUE(canvas.toggles().passability);
}

TEST(MapCanvas, ClockStepsFastOnlyForAVisibleSteppingCharacter) {
  struct Case {
    const char* what;
    std::string character;
    bool stepAnime;
    bool eventsShown;
    int tick;
  };
  const Case cases[] = {
      {"stepping character", "Hero", true, true, 50}, {"events hidden", "Hero", true, false, 500},
      {"no stepping", "Hero", false, true, 500},      {"stepping without a graphic", "", true, true, 500},
      {"blank graphic", "  ", true, true, 500},
  };
  for (const Case& c : cases) {
    MapCanvas canvas;
    canvas.setEventsVisible(c.eventsShown);
    canvas.setMap(mapWithEvent(c.character, c.stepAnime), emptyGrid(4, 4), nullptr);
    EXPECT_EQ(canvas.tickInterval(), c.tick) << c.what;
  }

  // The clock keeps its time when the step changes, so the water frame goes on
  // from where it was.
  MapCanvas canvas;
  canvas.setMap(mapWithEvent("Hero", false), emptyGrid(4, 4), nullptr);
  canvas.tick();
  canvas.tick();
  EXPECT_EQ(canvas.clock(), 1000);
  canvas.setEvents(mapWithEvent("Hero", true)["events"]);
  EXPECT_EQ(canvas.tickInterval(), 50);
  canvas.tick();
  EXPECT_EQ(canvas.clock(), 1050);
  EXPECT_EQ(waterCounter(canvas.clock()), 2);
  canvas.setEventsVisible(false);
  EXPECT_EQ(canvas.tickInterval(), 500);
  canvas.tick();
  EXPECT_EQ(canvas.clock(), 1550);
}

class MapCanvasProject : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    client_ = std::make_unique<CoreClient>(
        [this](const std::string& name, const Json& args, const core::CallContext& ctx) {
          return surface_.call(name, args, ctx);
        });
    model_ = std::make_unique<ProjectModel>(client_.get());
    model_->setProject(dir_.path());
  }
  void TearDown() override {
    model_.reset();
    client_.reset();
  }
  void putSheet(const QString& name, QColor colour) {
    QImage image(512, 512, QImage::Format_ARGB32);
    image.fill(colour);
    QDir().mkpath(dir_.filePath("Graphics/Tilesets"));
    ASSERT_TRUE(image.save(dir_.filePath("Graphics/Tilesets/" + name + ".png"), "PNG"));
  }

  QTemporaryDir dir_;
  core::CommandSurface surface_ = core::makeCommandSurface();
  std::unique_ptr<CoreClient> client_;
  std::unique_ptr<ProjectModel> model_;
};

TEST_F(MapCanvasProject, SheetsOfATilesetLeftBehindNeverArrive) {
  putSheet("Grass", Qt::red);
  putSheet("Snow", Qt::blue);
  const Json first = {{"id", 1}, {"tileset_names", {"", "Grass"}}};
  const Json second = {{"id", 2}, {"tileset_names", {"", "Snow"}}};
  MapCanvas canvas;
  canvas.setProject(model_.get(), rpg::Engine::VxAce);
  // The first tileset's load is under way when the map changes tileset.
  canvas.setMap(Json::object(), emptyGrid(4, 4), &first);
  canvas.setMap(Json::object(), emptyGrid(4, 4), &second);
  const SheetSet& sheets = canvas.renderer().sheets();
  ASSERT_TRUE(waitFor([&] { return sheets.find("A2", "Snow") != nullptr; }));
  EXPECT_EQ(sheets.find("A2", "Snow")->pixelColor(0, 0), QColor(Qt::blue));
  // The same load asked for again is answered after the canvas's own.
  bool firstDone = false;
  ProjectAssets::of(model_.get())
      ->tilesetSheet(QStringLiteral("Grass"), QString(), nullptr, [&](const QImage&) { firstDone = true; });
  ASSERT_TRUE(waitFor([&] { return firstDone; }));
  EXPECT_EQ(sheets.find("X", "Grass"), nullptr);
  EXPECT_EQ(sheets.find("A2", "")->pixelColor(0, 0), QColor(Qt::blue));
}

// Character sheets of many events, together past the picture budget: those
// that fit are drawn, every other one is named (as is a missing one), and what
// the canvas holds decoded stays within the budget. Another map's sheets get
// the room back: the first map's are let go.
class MapCanvasBudget : public MapCanvasProject {
 protected:
  // Each 4096 x 2048 sheet is 32 MiB decoded; a few kilobytes as a file.
  static constexpr size_t kSheetBytes = size_t(4096) * 2048 * 4;
  void putBigSheets(const QString& folder, const QString& prefix, int count, QSize size = {4096, 2048}) {
    QDir().mkpath(dir_.filePath(folder));
    QImage sheet(size, QImage::Format_ARGB32);
    sheet.fill(Qt::green);
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(sheet.save(dir_.filePath(QString("%1/%2%3.png").arg(folder, prefix).arg(i)), "PNG"));
  }
  static Json mapShowing(const std::string& prefix, int count, bool withMissing) {
    Json map = {{"events", Json::object()}};
    for (int i = 0; i < count + int(withMissing); ++i) {
      const std::string name = i < count ? prefix + std::to_string(i) : "Nobody";
      Json page = {{"graphic", {{"character_name", name}}}};
      map["events"][std::to_string(i + 1)] = {{"id", i + 1}, {"x", i % 4}, {"y", i / 4}, {"pages", {page}}};
    }
    return map;
  }
  static bool allAnswered(MapCanvas& canvas, const std::string& prefix, int count) {
    int answered = 0;
    for (int i = 0; i < count; ++i) answered += canvas.renderer().hasCharacter(prefix + std::to_string(i));
    return answered == count;
  }
  static int pastBudget(const MapCanvas& canvas) {
    int n = 0;
    for (const std::string& line : canvas.notDrawn()) n += line.find("does not fit") != std::string::npos;
    return n;
  }
};

TEST_F(MapCanvasBudget, CharacterSheetsStayWithinTheBudgetAndTheRestAreNamed) {
  constexpr int kSheets = 10;
  const size_t budget = ProjectAssets::of(model_.get())->budget();
  const int fit = static_cast<int>(budget / kSheetBytes);
  ASSERT_LT(fit, kSheets);
  putBigSheets("Graphics/Characters", "Big", kSheets);
  MapCanvas canvas;
  canvas.setProject(model_.get(), rpg::Engine::VxAce);
  canvas.setMap(mapShowing("Big", kSheets, true), emptyGrid(4, 4), nullptr);
  ASSERT_TRUE(waitFor(
      [&] { return allAnswered(canvas, "Big", kSheets) && canvas.renderer().hasCharacter("Nobody"); }));
  EXPECT_LE(canvas.characterBytes(), budget);
  EXPECT_EQ(canvas.characterBytes(), static_cast<size_t>(fit) * kSheetBytes);
  EXPECT_LE(ProjectAssets::of(model_.get())->cachedBytes(), budget);
  int missing = 0;
  for (const std::string& line : canvas.notDrawn()) {
    EXPECT_EQ(line.rfind("Graphics/Characters/", 0), 0u) << line;
    missing += line == "Graphics/Characters/Nobody: missing, or not a picture the engines read";
  }
  EXPECT_EQ(pastBudget(canvas), kSheets - fit);
  EXPECT_EQ(missing, 1);

  // The next map's sheets are all drawn: the first map's make room.
  putBigSheets("Graphics/Characters", "Other", fit);
  canvas.setMap(mapShowing("Other", fit, false), emptyGrid(4, 4), nullptr);
  ASSERT_TRUE(waitFor([&] { return allAnswered(canvas, "Other", fit); }));
  for (int i = 0; i < fit; ++i) EXPECT_TRUE(canvas.renderer().hasCharacter("Other" + std::to_string(i)));
  EXPECT_EQ(canvas.characterBytes(), static_cast<size_t>(fit) * kSheetBytes);
  EXPECT_FALSE(canvas.renderer().hasCharacter("Big0"));
  EXPECT_LE(ProjectAssets::of(model_.get())->cachedBytes(), budget);
}

// The tileset's sheets take their share of the one budget too.
TEST_F(MapCanvasBudget, TilesetSheetsCountAgainstTheSameBudget) {
  constexpr int kSheets = 10;
  const size_t budget = ProjectAssets::of(model_.get())->budget();
  putBigSheets("Graphics/Tilesets", "Ground", 1, {4096, 4096});  // 64 MiB
  putBigSheets("Graphics/Characters", "Big", kSheets);
  const Json tileset = {{"id", 1}, {"tileset_names", {"", "Ground0"}}};
  MapCanvas canvas;
  canvas.setProject(model_.get(), rpg::Engine::VxAce);
  canvas.setMap(Json::object(), emptyGrid(4, 4), &tileset);
  ASSERT_TRUE(waitFor([&] { return canvas.renderer().sheets().find("A2", "Ground0") != nullptr; }));
  canvas.setEvents(mapShowing("Big", kSheets, false)["events"]);
  ASSERT_TRUE(waitFor([&] { return allAnswered(canvas, "Big", kSheets); }));
  const size_t tilesetBytes = size_t(4096) * 4096 * 4;
  const int fit = static_cast<int>((budget - tilesetBytes) / kSheetBytes);
  EXPECT_EQ(canvas.characterBytes(), static_cast<size_t>(fit) * kSheetBytes);
  EXPECT_EQ(pastBudget(canvas), kSheets - fit);
  EXPECT_LE(ProjectAssets::of(model_.get())->cachedBytes(), budget);
}

}  // namespace
}  // namespace tavrel::ui::maps
