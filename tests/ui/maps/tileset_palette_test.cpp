// The tileset palette over small generated projects: what each view draws,
// picking cells and blocks with the mouse, tab switches and loads that arrive
// too late.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <functional>

#include "core/command_surface.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/maps/tileset_palette.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {
namespace {

using maps::PaletteSelection;
using maps::PaletteSubTab;
using maps::PaletteTab;
using Json = nlohmann::ordered_json;

// Every 32 px cell of a generated sheet has its own colour; the blue channel
// tells the sheets apart.
QRgb cellColour(int col, int row, int tag) {
  return qRgb(col * 8 % 256, row * 8 % 256, tag);
}

QImage cellSheet(int w, int h, int tag) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, cellColour(x / 32, y / 32, tag));
  return image;
}

class MapsPaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    client_ = std::make_unique<CoreClient>(surface_backend());
    model_ = std::make_unique<ProjectModel>(client_.get());
    model_->setProject(dir_.path());
  }
  void TearDown() override {
    model_.reset();
    client_.reset();
  }

  CoreClient::Backend surface_backend() {
    return [this](const std::string& name, const Json& args, const core::CallContext& ctx) {
      return surface_.call(name, args, ctx);
    };
  }

  void putSheet(const QString& rel, const QImage& image) {
    const QString path = dir_.filePath(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "PNG"));
  }

  std::unique_ptr<TilesetPalette> open(const Json* record, rpg::Engine engine) {
    auto palette = std::make_unique<TilesetPalette>();
    palette->setProject(model_.get());
    palette->setTileset(record, engine);
    EXPECT_TRUE(waitFor([&] { return !palette->isLoading(); }));
    return palette;
  }

  // The colour inside a palette cell, away from grid lines and corner marks.
  static QRgb shown(TilesetPalette& palette, int col, int row) {
    return palette.canvas()->grab().toImage().pixel(col * 32 + 24, row * 32 + 8);
  }

  static void mouse(TilesetPalette& palette, QEvent::Type type, int col, int row) {
    QWidget* canvas = palette.canvas();
    const QPointF pos(col * 32 + 16, row * 32 + 16);
    QMouseEvent event(type, pos, canvas->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
  }
  static void drag(TilesetPalette& palette, int fromCol, int fromRow, int toCol, int toRow) {
    mouse(palette, QEvent::MouseButtonPress, fromCol, fromRow);
    mouse(palette, QEvent::MouseMove, toCol, toRow);
    mouse(palette, QEvent::MouseButtonRelease, toCol, toRow);
  }

  core::CommandSurface surface_ = core::makeCommandSurface();
  QTemporaryDir dir_;
  std::unique_ptr<CoreClient> client_;
  std::unique_ptr<ProjectModel> model_;
};

TEST_F(MapsPaletteTest, VxAceTabsDrawTheirSheetsAndADragPicksABlock) {
  putSheet("Graphics/Tilesets/Sea_A1.png", cellSheet(512, 384, 201));
  putSheet("Graphics/Tilesets/Ground_A2.png", cellSheet(512, 384, 202));
  putSheet("Graphics/Tilesets/Floor_A5.png", cellSheet(256, 512, 205));
  putSheet("Graphics/Tilesets/Outside_B.png", cellSheet(512, 512, 206));
  const Json record = {
      {"id", 1},
      {"name", "Field"},
      {"tileset_names", {"Sea_A1", " Ground_A2 ", "", "", "Floor_A5", "Outside_B", "", "", ""}}};
  auto palette = open(&record, rpg::Engine::VxAce);
  EXPECT_EQ(palette->selection().tileId, 2048);
  EXPECT_EQ(palette->headerText(), "A / All");
  EXPECT_EQ(palette->canvas()->size(), QSize(256, 1024));

  // Tab A, All: each entry shows the top-left of its block, the A5 sheet
  // sits below the entries, a category without a sheet is a dark square.
  const QRgb missingEntry = qRgb(0x1e, 0x29, 0x3b);
  EXPECT_EQ(shown(*palette, 1, 0), cellColour(0, 3, 201));   // A1 kind 1: deep sea at (0, 96)
  EXPECT_EQ(shown(*palette, 5, 0), cellColour(14, 0, 201));  // A1 kind 5: waterfall at (448, 0)
  EXPECT_EQ(shown(*palette, 1, 3), cellColour(2, 3, 202));   // A2 kind 9 at (64, 96)
  EXPECT_EQ(shown(*palette, 0, 6), missingEntry);            // A3 has no sheet
  EXPECT_EQ(shown(*palette, 2, 17), cellColour(2, 1, 205));

  QSignalSpy changed(palette.get(), &TilesetPalette::selectionChanged);
  palette->tabButton(PaletteTab::B)->click();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.last().at(0).value<PaletteSelection>().tileId, 0);
  ASSERT_TRUE(waitFor([&] { return !palette->isLoading(); }));
  EXPECT_TRUE(palette->footerText().startsWith("Tab B\n")) << palette->footerText().toStdString();
  // The left half on top, the right half below it.
  EXPECT_EQ(shown(*palette, 3, 2), cellColour(3, 2, 206));
  EXPECT_EQ(shown(*palette, 1, 16), cellColour(9, 0, 206));
  EXPECT_EQ(shown(*palette, 7, 31), cellColour(15, 15, 206));

  drag(*palette, 1, 16, 3, 17);
  const PaletteSelection& s = palette->selection();
  EXPECT_EQ(s.tab, PaletteTab::B);
  EXPECT_EQ(s.col, 1);
  EXPECT_EQ(s.row, 16);
  EXPECT_EQ(s.tiles, (std::vector<std::vector<int>>{{129, 130, 131}, {137, 138, 139}}));
  EXPECT_EQ(changed.last().at(0).value<PaletteSelection>(), s);
  EXPECT_EQ(palette->footerText(), "Tab B\nSelection: 3×2 (1, 16)");
  // The picked block is marked; its neighbours are not.
  EXPECT_NE(shown(*palette, 2, 17), cellColour(10, 1, 206));
  EXPECT_EQ(shown(*palette, 4, 17), cellColour(12, 1, 206));
  // Tab C has no sheet: it is empty, not an error and not loading.
  palette->setTab(PaletteTab::C);
  EXPECT_FALSE(palette->isLoading());
  EXPECT_TRUE(palette->sheet("C").isNull());
  EXPECT_EQ(qBlue(shown(*palette, 3, 2)), qBlue(shown(*palette, 4, 20)));
  EXPECT_NE(qBlue(shown(*palette, 3, 2)), 206);
}

TEST_F(MapsPaletteTest, XpShowsTheAutotileRowAboveTheTilesAndKeepsItApart) {
  putSheet("Graphics/Tilesets/Town.png", cellSheet(256, 1024, 210));
  putSheet("Graphics/Autotiles/Water.png", cellSheet(96, 128, 211));
  putSheet("Graphics/Tilesets/Grass.png", cellSheet(96, 128, 212));  // found in the third place tried
  const Json record = {{"id", 1},
                       {"name", "Town"},
                       {"tileset_name", "Town"},
                       {"autotile_names", {"Water", "Grass", "", "Missing", "", "", ""}}};
  auto palette = open(&record, rpg::Engine::Xp);
  EXPECT_TRUE(palette->view().xp);
  EXPECT_EQ(palette->headerText(), "Town");
  EXPECT_FALSE(palette->tabButton(PaletteTab::B)->isVisibleTo(palette.get()));
  EXPECT_EQ(palette->canvas()->size(), QSize(256, 33 * 32));
  EXPECT_EQ(palette->selection().tileId, 0);

  const QRgb missingAutotile = qRgb(0x0f, 0x17, 0x2a);
  EXPECT_EQ(shown(*palette, 1, 0), cellColour(0, 0, 211));
  EXPECT_EQ(shown(*palette, 2, 0), cellColour(0, 0, 212));
  EXPECT_EQ(shown(*palette, 3, 0), missingAutotile);
  EXPECT_EQ(shown(*palette, 4, 0), missingAutotile);
  EXPECT_EQ(shown(*palette, 2, 3), cellColour(2, 2, 210));

  struct Case {
    int fromCol, fromRow, toCol, toRow;
    int col, row, cols, rows, tileId;
  };
  const Case cases[] = {
      {2, 0, 5, 5, 2, 0, 1, 1, 96},      // an autotile is picked alone
      {0, 0, 3, 0, 0, 0, 1, 1, 0},       // so is the empty tile
      {1, 3, 0, 0, 0, 1, 2, 3, 384},     // a drag from the tiles stops at row 1
      {6, 32, 7, 40, 6, 32, 2, 1, 638},  // clamped to the last row
  };
  for (const Case& c : cases) {
    drag(*palette, c.fromCol, c.fromRow, c.toCol, c.toRow);
    const PaletteSelection& s = palette->selection();
    EXPECT_EQ(s.col, c.col) << c.fromCol << "," << c.fromRow;
    EXPECT_EQ(s.row, c.row) << c.fromCol << "," << c.fromRow;
    EXPECT_EQ(s.cols, c.cols) << c.fromCol << "," << c.fromRow;
    EXPECT_EQ(s.rows, c.rows) << c.fromCol << "," << c.fromRow;
    EXPECT_EQ(s.tileId, c.tileId) << c.fromCol << "," << c.fromRow;
  }

  // A record without a name is the main tileset; without a sheet, 16 rows of tiles.
  const Json bare = {{"tileset_name", ""}};
  palette->setTileset(&bare, rpg::Engine::Xp);
  EXPECT_EQ(palette->headerText(), "Main Tileset");
  EXPECT_EQ(palette->canvas()->height(), 17 * 32);
  EXPECT_FALSE(palette->isLoading());
}

TEST_F(MapsPaletteTest, TabsAndSubTabsSelectTheirFirstCell) {
  for (const char* slot : {"A1", "A2", "A3", "A4", "A5", "B", "C", "D", "E"})
    putSheet(QStringLiteral("Graphics/Tilesets/Tile%1.png").arg(slot),
             cellSheet(slot[0] == 'A' && slot[1] == '5' ? 256 : 512, 512, 220));
  auto palette = open(nullptr, rpg::Engine::Vx);  // VX: the standard sheet names
  QSignalSpy changed(palette.get(), &TilesetPalette::selectionChanged);
  struct Step {
    std::function<void()> act;
    int tileId;
    int height;
    const char* header;
  };
  const Step steps[] = {
      {[&] { palette->subTabButton(PaletteSubTab::A5)->click(); }, 1536, 512, "A / A5"},
      {[&] { palette->subTabButton(PaletteSubTab::A3)->click(); }, 4352, 128, "A / A3"},
      {[&] { palette->subTabButton(PaletteSubTab::A4)->click(); }, 5888, 192, "A / A4"},
      {[&] { palette->tabButton(PaletteTab::D)->click(); }, 512, 1024, "D"},
      {[&] { palette->tabButton(PaletteTab::A)->click(); }, 5888, 192, "A / A4"},
      {[&] { palette->subTabButton(PaletteSubTab::All)->click(); }, 2048, 1024, "A / All"},
  };
  int expectedSignals = 0;
  for (const Step& step : steps) {
    step.act();
    ++expectedSignals;
    SCOPED_TRACE(step.header);
    ASSERT_EQ(changed.count(), expectedSignals);
    EXPECT_EQ(changed.last().at(0).value<PaletteSelection>().tileId, step.tileId);
    EXPECT_EQ(palette->canvas()->height(), step.height);
    EXPECT_EQ(palette->headerText(), step.header);
    EXPECT_TRUE(palette->subTabButton(PaletteSubTab::All)->isVisibleTo(palette.get()) ==
                (palette->view().tab == PaletteTab::A));
  }
  // An autotile entry is picked alone even when dragged over others.
  drag(*palette, 3, 4, 6, 9);
  EXPECT_EQ(palette->selection().cols, 1);
  EXPECT_EQ(palette->selection().rows, 1);
  EXPECT_EQ(palette->selection().tileId, 2816 + 19 * 48);
}

TEST_F(MapsPaletteTest, LoadsOfATabLeftBehindAreDiscarded) {
  putSheet("Graphics/Tilesets/TileA1.png", cellSheet(512, 384, 230));
  putSheet("Graphics/Tilesets/TileB.png", cellSheet(512, 512, 231));
  auto palette = std::make_unique<TilesetPalette>();
  palette->setProject(model_.get());
  palette->setTileset(nullptr, rpg::Engine::Vx);
  EXPECT_TRUE(palette->isLoading());
  // Away from tab A before its sheets arrived.
  palette->setTab(PaletteTab::B);
  ASSERT_TRUE(waitFor([&] { return !palette->isLoading(); }));
  EXPECT_TRUE(palette->sheet("A1").isNull());
  EXPECT_FALSE(palette->sheet("B").isNull());
  // Back on tab A its sheet is asked for again.
  palette->setTab(PaletteTab::A);
  ASSERT_TRUE(waitFor([&] { return !palette->isLoading(); }));
  EXPECT_EQ(shown(*palette, 1, 0), cellColour(0, 3, 230));

  // Another tileset drops what was loaded; a sheet that cannot be found is
  // drawn empty and ends the loading.
  const Json other = {{"tileset_names", {"Gone_A1", "", "", "", "", "", "", "", ""}}};
  palette->setTileset(&other, rpg::Engine::VxAce);
  EXPECT_TRUE(palette->sheet("A1").isNull());
  ASSERT_TRUE(waitFor([&] { return !palette->isLoading(); }));
  EXPECT_TRUE(palette->sheet("A1").isNull());
  EXPECT_EQ(shown(*palette, 1, 0), qRgb(0x1e, 0x29, 0x3b));
}

// Tile 0 is the eraser on every engine: in VX and VX Ace it is the first cell
// of B, whatever the sheet draws there. XP names no tab under its one sheet.
TEST_F(MapsPaletteTest, TheEmptyTileLooksLikeTheEraserAndXpNamesNoTab) {
  putSheet("Graphics/Tilesets/Outside_B.png", cellSheet(512, 512, 206));
  const Json vxace = {{"id", 1}, {"tileset_names", {"", "", "", "", "", "Outside_B", "", "", ""}}};
  auto palette = open(&vxace, rpg::Engine::VxAce);
  palette->tabButton(PaletteTab::B)->click();
  ASSERT_TRUE(waitFor([&] { return !palette->isLoading(); }));
  drag(*palette, 3, 3, 3, 3);  // the selection box away from the cell looked at
  const QImage image = palette->canvas()->grab().toImage();
  const QRgb eraser = qRgb(0x1e, 0x29, 0x3b);
  EXPECT_EQ(image.pixel(4, 28), eraser);  // off the cross
  EXPECT_EQ(image.pixel(28, 4), eraser);
  EXPECT_EQ(shown(*palette, 1, 0), cellColour(1, 0, 206));  // the next cell is the sheet's

  const Json xp = {{"id", 1}, {"name", "Town"}, {"tileset_name", ""}};
  auto xpPalette = open(&xp, rpg::Engine::Xp);
  EXPECT_FALSE(xpPalette->footerText().contains("Tab")) << xpPalette->footerText().toStdString();
  EXPECT_TRUE(xpPalette->footerText().startsWith("Selection: 1×1 (0, 0)"));

  // The light theme lightens the empty squares too.
  Theme::apply(*qApp, ThemeMode::Light, "blue");
  const QImage light = palette->canvas()->grab().toImage();
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
  EXPECT_GT(QColor(light.pixel(4, 28)).lightness(), 200);
}

// The tab rows fit the palette's column in both languages ("Tutti" is the
// widest of them), in the window's own style.
TEST_F(MapsPaletteTest, TheTabsFitTheColumnInEitherLanguage) {
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
  const Json record = {{"id", 1}, {"tileset_names", Json::array()}};
  for (const char* language : {"en", "it"}) {
    SCOPED_TRACE(language);
    Localisation::instance().setLanguage(language);
    auto palette = open(&record, rpg::Engine::VxAce);
    // The maps view gives the palette a column of this width at first.
    EXPECT_LE(palette->minimumSizeHint().width(), 288);
    palette->resize(288, 600);
    palette->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette.get()));
    for (QToolButton* b : palette->findChildren<QToolButton*>()) {
      if (!b->isVisible() || !b->parentWidget() || b->parentWidget()->objectName() != "paletteTabs") continue;
      SCOPED_TRACE(b->text().toStdString());
      EXPECT_GE(b->width(), b->sizeHint().width());
      EXPECT_LE(b->mapTo(palette.get(), QPoint(b->width(), 0)).x(), palette->width());
    }
  }
  Localisation::instance().setLanguage("en");
}

}  // namespace
}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

// Every warning printed while it lives.
struct LogCapture {
  static QStringList& lines() {
    static QStringList l;
    return l;
  }
  QtMessageHandler previous;
  LogCapture() {
    lines().clear();
    previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
  }
  ~LogCapture() { qInstallMessageHandler(previous); }
  QStringList failedLoads() const { return lines().filter(QStringLiteral("Failed to load")); }
};

TEST_F(MapsPaletteTest, NoSheetIsAskedForBeforeItsTilesetNorForAProjectLeft) {
  LogCapture log;
  const Json ace = {
      {"id", 1}, {"tileset_names", {"Outside_A1", "", "", "", "", "", "", "", ""}}, {"flags", Json::array()}};
  {
    // Shown before the maps view knows the engine: VX's default sheets are not the VX Ace project's.
    TilesetPalette palette;
    palette.setProject(model_.get());
    QTest::qWait(50);
    EXPECT_TRUE(log.failedLoads().isEmpty()) << log.failedLoads().join("; ").toStdString();
    palette.setTileset(&ace, rpg::Engine::VxAce);
    ASSERT_TRUE(waitFor([&] { return !palette.isLoading(); }));
    EXPECT_EQ(log.failedLoads(), QStringList{"Failed to load Outside_A1"});
    // Another map of the same tileset: the missing sheet is not named again.
    palette.setTileset(&ace, rpg::Engine::VxAce);
    ASSERT_TRUE(waitFor([&] { return !palette.isLoading(); }));
    EXPECT_EQ(log.failedLoads().size(), 1);

    // Another project: the old tileset's sheets are not looked for in it.
    QTemporaryDir other;
    log.lines().clear();
    model_->setProject(other.path());
    QTest::qWait(50);
    EXPECT_TRUE(log.failedLoads().isEmpty()) << log.failedLoads().join("; ").toStdString();
  }
}

}  // namespace
}  // namespace tavrel::ui
