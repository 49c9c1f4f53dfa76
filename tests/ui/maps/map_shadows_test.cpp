// VX Ace's shadow and region layer in the maps view: the shadow pen and the
// region pen edit only their bits of the cells, each stroke a step of the
// history; what is saved packs, and Ruby reads back the table with nothing
// else changed.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/command_surface.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/maps/canvas_status_bar.h"
#include "ui/maps/canvas_toolbar.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {
namespace {

using maps::TileTool;

constexpr int kWidth = 8, kHeight = 6;
// What the fourth layer holds before any edit: cell (x, y) gets a region of
// its own, a shadow quarter and two bits no tool of ours writes.
int startCell(int x, int y) {
  return ((x + y) % 7) << 8 | 0x30 | ((x + 2 * y) % 4 == 0 ? 0x1 : 0);
}

QByteArray mapText(int layers) {
  QByteArray text =
      "--- !ruby/object:RPG::Map\ndata: !ruby/object:Table\n  x: " + QByteArray::number(kWidth) +
      "\n  y: " + QByteArray::number(kHeight) + "\n  z: " + QByteArray::number(layers) + "\n  data:\n";
  for (int l = 0; l < layers; ++l)
    for (int y = 0; y < kHeight; ++y) {
      QByteArray row;
      for (int x = 0; x < kWidth; ++x) {
        const int id = l == 0 ? 1536 : l == 3 ? startCell(x, y) : 0;
        row += (x ? " " : "") + QByteArray::number(id, 16).rightJustified(4, '0');
      }
      text += "  - " + row + "\n";
    }
  text += "events: {}\ntileset_id: 1\nwidth: " + QByteArray::number(kWidth) +
          "\nheight: " + QByteArray::number(kHeight) + "\n";
  return text;
}

// One VX Ace tileset whose flags make A5 tiles 1537 a counter, 1538 a bush
// and a ladder, 1539 an impassable damage floor. The table holds every one
// of the 8192 cells it declares, as the engine reads it.
QByteArray tilesetsText() {
  QByteArray row;
  for (int id = 0; id < 8192; ++id) {
    const int flag = id == 1537 ? 0x80 : id == 1538 ? 0x60 : id == 1539 ? 0x10f : 0;
    row += (id ? " " : "") + QByteArray::number(flag, 16).rightJustified(4, '0');
  }
  return "---\n- \n- !ruby/object:RPG::Tileset\n  id: 1\n  name: Town\n  mode: 1\n"
         "  tileset_names:\n  - ''\n  - ''\n  - ''\n  - ''\n  - ''\n  - ''\n  - ''\n  - ''\n  - ''\n"
         "  flags: !ruby/object:Table\n    x: 8192\n    y: 1\n    z: 1\n    data:\n    - " +
         row + "\n";
}

class MapShadowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Localisation::instance().setLanguage("en");
    ASSERT_TRUE(dir_.isValid());
    put("Game.rvproj2", "RPGVXAce 1.00");
    put("YAML/Map001.yaml", mapText(4));
    put("YAML/Map002.yaml", mapText(3));
    put("YAML/Tilesets.yaml", tilesetsText());
    client_ = std::make_unique<CoreClient>(
        [surface = std::make_shared<core::CommandSurface>(core::makeCommandSurface())](
            const std::string& name, const nlohmann::ordered_json& args, const core::CallContext& ctx) {
          return surface->call(name, args, ctx);
        });
    model_ = std::make_unique<ProjectModel>(client_.get());
    model_->setProject(dir_.path());
    view_ = std::make_unique<MapsView>(model_.get());
    view_->resize(1100, 700);
    view_->show();
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    view_->setProject({"Map001.yaml", "Map002.yaml"}, "vxace");
    ASSERT_TRUE(waitFor([&] { return view_->canvasData() && view_->canvas()->hasMap(); }));
    canvas_ = view_->canvas();
    surface_ = canvas_->surface();
    toolbar_ = view_->findChild<maps::CanvasToolbar*>();
    ASSERT_TRUE(toolbar_);
    canvas_->setFocus();
  }
  void TearDown() override {
    view_.reset();
    model_.reset();
    client_.reset();
  }
  void put(const QString& rel, const QByteArray& text) {
    QDir().mkpath(QFileInfo(dir_.filePath(rel)).absolutePath());
    QFile f(dir_.filePath(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // A point inside quarter q (0 TL, 1 TR, 2 BL, 3 BR) of a cell (zoom 1).
  static QPoint at(int x, int y, int q = 0) { return {x * 32 + (q & 1 ? 24 : 8), y * 32 + (q & 2 ? 24 : 8)}; }
  int shadowCell(int x, int y) { return canvas_->layers().layers[3][size_t(y)][size_t(x)]; }
  // A key as the canvas receives it (the view takes its keys from there).
  void key(int k) {
    QKeyEvent press(QEvent::KeyPress, k, {});
    QApplication::sendEvent(canvas_, &press);
    QKeyEvent release(QEvent::KeyRelease, k, {});
    QApplication::sendEvent(canvas_, &release);
  }

  QTemporaryDir dir_;
  std::unique_ptr<CoreClient> client_;
  std::unique_ptr<ProjectModel> model_;
  std::unique_ptr<MapsView> view_;
  maps::MapCanvas* canvas_ = nullptr;
  QWidget* surface_ = nullptr;
  maps::CanvasToolbar* toolbar_ = nullptr;
};

TEST_F(MapShadowsTest, TheShadowPenTurnsOverOneQuarterAndKeepsEveryOtherBit) {
  key(Qt::Key_T);
  ASSERT_TRUE(toolbar_->toolButton(TileTool::Shadow)->isChecked());
  struct Case {
    const char* what;
    Qt::MouseButton button;
    std::vector<std::pair<QPoint, int>> path;    // cells and quarters
    std::vector<std::pair<QPoint, int>> expect;  // cells and the shadow bits they end with
  };
  const Case cases[] = {
      // (2, 1): start bits 0x1 (TL shaded). A click on TR shades it too.
      {"a click shades a bare quarter", Qt::LeftButton, {{{2, 1}, 1}}, {{{2, 1}, 0x3}}},
      {"a click on a shaded quarter clears it", Qt::LeftButton, {{{2, 1}, 0}}, {{{2, 1}, 0x2}}},
      {"a drag gives each quarter it passes the first one's new state",
       Qt::LeftButton,
       {{{3, 1}, 0}, {{3, 1}, 1}, {{4, 1}, 0}, {{4, 1}, 2}},
       {{{3, 1}, 0x3}, {{4, 1}, 0x5}}},
      {"the right button clears",
       Qt::RightButton,
       {{{3, 1}, 1}, {{4, 1}, 0}},
       {{{3, 1}, 0x1}, {{4, 1}, 0x4}}},
  };
  int steps = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [first, q0] = c.path.front();
    QTest::mousePress(surface_, c.button, {}, at(first.x(), first.y(), q0));
    for (const auto& [cell, q] : c.path) QTest::mouseMove(surface_, at(cell.x(), cell.y(), q));
    const auto [last, q1] = c.path.back();
    QTest::mouseRelease(surface_, c.button, {}, at(last.x(), last.y(), q1));
    ++steps;
    for (const auto& [cell, bits] : c.expect) {
      const int now = shadowCell(cell.x(), cell.y());
      EXPECT_EQ(now & 0x0F, bits) << cell.x() << "," << cell.y();
      EXPECT_EQ(now & ~0x0F, startCell(cell.x(), cell.y()) & ~0x0F) << "only the shadow bits change";
    }
  }
  // The tile layers are as they were.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(canvas_->layers().layers[0][size_t(y)][size_t(x)], 1536);
  // Each stroke is one step.
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(view_->undo());
  EXPECT_FALSE(view_->canUndo());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(shadowCell(x, y), startCell(x, y));
}

// A fast drag reaches the canvas as far-apart positions: the pen still
// gives every quarter between them the stroke's state.
TEST_F(MapShadowsTest, AFastDragOfTheShadowPenLeavesNoQuarterOut) {
  key(Qt::Key_T);
  ASSERT_TRUE(toolbar_->toolButton(TileTool::Shadow)->isChecked());
  // Along the bottom halves of row 5, from (1, 5) to (6, 5), in one move.
  QTest::mousePress(surface_, Qt::LeftButton, {}, at(1, 5, 2));
  QTest::mouseMove(surface_, at(6, 5, 3));
  QTest::mouseRelease(surface_, Qt::LeftButton, {}, at(6, 5, 3));
  for (int x = 0; x < 8; ++x) {
    const int start = startCell(x, 5);
    const int expected = x >= 1 && x <= 6 ? (start | 0xC) : start;
    EXPECT_EQ(shadowCell(x, 5), expected) << "cell " << x;
    EXPECT_EQ(shadowCell(x, 4), startCell(x, 4)) << "the row above, cell " << x;
  }
}

TEST_F(MapShadowsTest, ShadowsAreDrawnAsHalfBlackQuarters) {
  // (0, 0) has its top-left quarter shaded; its top-right is bare.
  ASSERT_EQ(startCell(0, 0) & 0xF, 0x1);
  const QImage shot = surface_->grab().toImage();
  const QColor shaded = shot.pixelColor(4, 4), bare = shot.pixelColor(28, 4);
  EXPECT_LT(shaded.value(), bare.value());
  EXPECT_NEAR(shaded.value() * 2, bare.value(), 12) << "half the light";
}

TEST_F(MapShadowsTest, RegionsAndShadowsPaintedSaveAndPackWithNothingElseChanged) {
  key(Qt::Key_F7);
  ASSERT_TRUE(toolbar_->toolButton(TileTool::Region)->isChecked());
  ASSERT_TRUE(toolbar_->regionBox()->isVisibleTo(toolbar_));
  toolbar_->regionBox()->setValue(42);
  QTest::mousePress(surface_, Qt::LeftButton, {}, at(1, 2));
  QTest::mouseMove(surface_, at(2, 2));
  QTest::mouseMove(surface_, at(3, 2));
  QTest::mouseRelease(surface_, Qt::LeftButton, {}, at(3, 2));
  QTest::mousePress(surface_, Qt::RightButton, {}, at(5, 4));
  QTest::mouseRelease(surface_, Qt::RightButton, {}, at(5, 4));
  for (int x = 1; x <= 3; ++x) EXPECT_EQ(shadowCell(x, 2), maps::withRegion(startCell(x, 2), 42));
  EXPECT_EQ(shadowCell(5, 4), startCell(5, 4) & 0xFF);
  // Region mode shows the ids; other tools do not.
  const QImage shown = surface_->grab().toImage();
  key(Qt::Key_Q);
  const QImage plain = surface_->grab().toImage();
  EXPECT_NE(shown.pixel(48, 80), plain.pixel(48, 80));

  // And a shadow: the bottom-right quarter of (6, 0).
  key(Qt::Key_T);
  QTest::mousePress(surface_, Qt::LeftButton, {}, at(6, 0, 3));
  QTest::mouseRelease(surface_, Qt::LeftButton, {}, at(6, 0, 3));
  ASSERT_EQ(shadowCell(6, 0), startCell(6, 0) | 0x8);

  std::optional<bool> saved;
  view_->save([&](bool ok) { saved = ok; });
  ASSERT_TRUE(waitFor([&] { return saved.has_value(); }));
  ASSERT_TRUE(*saved) << view_->saveError().toStdString();
  auto packed = core::makeCommandSurface().call(
      "run_converter",
      {{"action", "pack"}, {"projectPath", dir_.path().toStdString()}, {"database", nullptr}});
  ASSERT_TRUE(packed) << packed.error();
  const std::filesystem::path data = dir_.filePath("Data/Map001.rvdata2").toStdString();
  ASSERT_TRUE(std::filesystem::exists(data));
  // Ruby reads the table's cells (a Table that keeps its bytes, the engine's
  // other classes made up as they come) and prints the fourth layer.
  const std::string script = R"RUBY(
class Table; def self._load(s) t = allocate; t.instance_variable_set(:@bytes, s); t end; end
def define(name)
  name.split('::').inject(Object) do |mod, part|
    mod.const_defined?(part, false) ? mod.const_get(part, false) : mod.const_set(part, Class.new)
  end
end
map = begin
  Marshal.load(File.binread(ARGV[0]))
rescue ArgumentError => e
  raise unless e.message =~ /undefined class\/module (\S+)/
  define($1)
  retry
end
bytes = map.instance_variable_get(:@data).instance_variable_get(:@bytes)
dims, x, y, z, n = bytes.unpack('l<5')
cells = bytes[20, n * 2].unpack('s<*')
puts [x, y, z].join(' ')
puts cells[0, x * y].uniq.join(' ')
puts cells[x * y * 3, x * y].map { |v| v & 0xffff }.join(' ')
)RUBY";
  { std::ofstream(dir_.filePath("read_table.rb").toStdString()) << script; }
  std::string out;
  const std::string command =
      "ruby '" + dir_.filePath("read_table.rb").toStdString() + "' '" + data.string() + "' 2>&1";
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::string expected = std::to_string(kWidth) + " " + std::to_string(kHeight) + " 4\n1536\n";
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int v = startCell(x, y);
      if (y == 2 && x >= 1 && x <= 3) v = maps::withRegion(v, 42);
      if (y == 4 && x == 5) v &= 0xFF;
      if (y == 0 && x == 6) v |= 0x8;
      expected += std::to_string(v) + (y == kHeight - 1 && x == kWidth - 1 ? "\n" : " ");
    }
  EXPECT_EQ(out, expected);
}

TEST_F(MapShadowsTest, TheStatusBarAndTheOverlayTellWhatTheGameMakesOfACell) {
  auto* status = view_->findChild<maps::CanvasStatusBar*>();
  ASSERT_TRUE(status);
  auto& ground = canvas_->layers().layers[0];
  ground[1][1] = 1537;
  ground[1][2] = 1538;
  canvas_->layers().layers[2][1][3] = 1539;  // on the upper layer, over passable ground
  canvas_->cellsChanged(QRect(1, 1, 3, 1));
  const std::pair<QPoint, const char*> cases[] = {
      {{0, 1}, "Passable"},
      {{1, 1}, "Passable · Counter"},
      {{2, 1}, "Passable · Bush · Ladder"},
      {{3, 1}, "Impassable · Damage Floor"},
  };
  for (const auto& [cell, text] : cases) {
    QTest::mouseMove(surface_, at(cell.x(), cell.y()));
    EXPECT_EQ(status->traitsLabel()->text().toStdString(), text);
  }
  // The overlay marks the counter in its cell's top-left corner and the
  // impassable cell all over.
  const QImage before = surface_->grab().toImage();
  canvas_->setPassabilityVisible(true);
  const QImage after = surface_->grab().toImage();
  EXPECT_NE(before.pixel(32 + 3, 32 + 3), after.pixel(32 + 3, 32 + 3));
  EXPECT_EQ(before.pixel(32 + 16, 32 + 16), after.pixel(32 + 16, 32 + 16));
  EXPECT_NE(before.pixel(96 + 16, 32 + 16), after.pixel(96 + 16, 32 + 16));
}

// VX keeps its tiles' flags in the system's passages table.
TEST(VxPassages, TheStatusBarReadsTheSystemsPassages) {
  Localisation::instance().setLanguage("en");
  QTemporaryDir dir;
  auto put = [&](const QString& rel, const QByteArray& text) {
    QDir().mkpath(QFileInfo(dir.filePath(rel)).absolutePath());
    QFile f(dir.filePath(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  put("Game.rvproj", "RPGVX 1.02");
  put("YAML/Map001.yaml", mapText(3));
  QByteArray system = tilesetsText();
  system = "--- !ruby/object:RPG::System\npassages:" +
           system.mid(system.indexOf("  flags:") + 8).replace("\n    ", "\n  ");
  put("YAML/System.yaml", system);
  CoreClient client([surface = std::make_shared<core::CommandSurface>(core::makeCommandSurface())](
                        const std::string& name, const nlohmann::ordered_json& args,
                        const core::CallContext& ctx) { return surface->call(name, args, ctx); });
  ProjectModel model(&client);
  model.setProject(dir.path());
  MapsView view(&model);
  view.resize(1100, 700);
  view.show();
  view.setProject({"Map001.yaml"}, "vx");
  ASSERT_TRUE(waitFor([&] { return view.canvasData() && view.canvas()->hasMap(); }));
  view.canvas()->layers().layers[0][1][1] = 1537;
  view.canvas()->layers().layers[0][1][2] = 1538;
  auto* status = view.findChild<maps::CanvasStatusBar*>();
  ASSERT_TRUE(status);
  QTest::mouseMove(view.canvas()->surface(), QPoint(32 + 16, 32 + 16));
  EXPECT_EQ(status->traitsLabel()->text().toStdString(), "Passable · Counter");
  // VX has no ladder bit: only the bush shows.
  QTest::mouseMove(view.canvas()->surface(), QPoint(64 + 16, 32 + 16));
  EXPECT_EQ(status->traitsLabel()->text().toStdString(), "Passable · Bush");
}

TEST_F(MapShadowsTest, AMapWithoutTheLayerOffersNeitherPen) {
  EXPECT_TRUE(toolbar_->toolButton(TileTool::Shadow)->isVisibleTo(toolbar_));
  view_->selectMap("Map002.yaml");
  ASSERT_TRUE(waitFor([&] {
    return view_->currentFile() == "Map002.yaml" && canvas_->hasMap() && canvas_->layers().layers.size() == 3;
  }));
  EXPECT_FALSE(toolbar_->toolButton(TileTool::Shadow)->isVisibleTo(toolbar_));
  EXPECT_FALSE(toolbar_->toolButton(TileTool::Region)->isVisibleTo(toolbar_));
  key(Qt::Key_T);
  EXPECT_TRUE(toolbar_->toolButton(TileTool::Pencil)->isChecked());
}

}  // namespace
}  // namespace tavrel::ui
