// Painting the open map in the maps view offscreen: strokes with each tile
// tool and the right button, how a stroke ends (release anywhere, the canvas
// going away, another tool), panning and wheel zoom, the view's keys and where
// they are not taken, and the toolbar and status bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "core/command_surface.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/maps/canvas_status_bar.h"
#include "ui/maps/canvas_toolbar.h"
#include "ui/maps/event_list_view.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/map_tree_view.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/tileset_palette.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {
namespace {

using maps::TileTool;

// At 32 pixels a cell the map is 1280 x 960, larger than the 1100 x 700 view, which gives the
// scrolling and panning tests room to move.
constexpr int kWidth = 40, kHeight = 30;
// An autotile takes 48 consecutive ids, one for each shape, so painted grass may hold any id from
// kGrass to kGrass + 47. The value is 3056, or 0x0BF0, as the status bar test expects.
constexpr int kGrass = 2816 + 5 * 48;  // VX Ace A2 grass, an autotile

// A VX Ace map of kWidth x kHeight empty cells, with a parallax when `parallax` is set.
QByteArray mapText(const char* parallax) {
  // One row of cells, with no space before the first. The same row serves all layers because each
  // cell is 0.
  QByteArray row;
  for (int x = 0; x < kWidth; ++x) row += x ? " 0000" : "0000";
  QByteArray text =
      "--- !ruby/object:RPG::Map\ndata: !ruby/object:Table\n  x: " + QByteArray::number(kWidth) +
      "\n  y: " + QByteArray::number(kHeight) + "\n  z: 3\n  data:\n";
  // The table is written layer by layer: 30 rows for each of 3 layers, 90 lines of 40 cells.
  for (int i = 0; i < kHeight * 3; ++i) text += "  - " + row + "\n";
  text += "events: {}\nparallax_name: '" + QByteArray(parallax) + "'\ntileset_id: 1\n";
  return text;
}

// Records the keys that reach it: what would reach the main window's undo.
class KeyRecorder : public QWidget {
 public:
  // Public, so that a test can clear it before the key press it wants to watch.
  QList<int> keys;

 protected:
  // Qt passes a key press that a child ignores on to its parent. As the parent of the maps view,
  // this widget therefore sees only what the view and its children left over.
  void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

class CanvasToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Localisation::instance().setLanguage("en");
    ASSERT_TRUE(dir_.isValid());
    put("YAML/Map001.yaml", mapText("Sky"));
    put("YAML/Map002.yaml", mapText(""));
    client_ = std::make_unique<CoreClient>(
        [surface = std::make_shared<core::CommandSurface>(core::makeCommandSurface())](
            const std::string& name, const nlohmann::ordered_json& args, const core::CallContext& ctx) {
          return surface->call(name, args, ctx);
        });
    model_ = std::make_unique<ProjectModel>(client_.get());
    model_->setProject(dir_.path());
    parent_ = std::make_unique<KeyRecorder>();
    view_ = new MapsView(model_.get(), parent_.get());
    view_->resize(1100, 700);
    parent_->resize(1100, 700);
    parent_->show();
    parent_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent_.get()));
    view_->setProject({"Map001.yaml", "Map002.yaml"}, "vxace");
    ASSERT_TRUE(waitFor([&] { return view_->canvasData() && view_->canvas()->hasMap(); }));
    canvas_ = view_->canvas();
    surface_ = canvas_->surface();
    toolbar_ = view_->findChild<maps::CanvasToolbar*>();
    status_ = view_->findChild<maps::CanvasStatusBar*>();
    ASSERT_TRUE(toolbar_ && status_);
    select({{7}});
    // The pointer comes over the map before it paints (as a user's does):
    // the canvas has the keys, and a press paints at once.
    const QPointF over = at(1, 1);
    QEnterEvent enter(over, surface_->mapTo(surface_->window(), over), surface_->mapToGlobal(over));
    QApplication::sendEvent(surface_, &enter);
    ASSERT_TRUE(waitFor([&] { return canvas_->hasFocus(); }));
  }
  void TearDown() override {
    parent_.reset();
    model_.reset();
    client_.reset();
  }

  // Creates missing folders first. A failed ASSERT leaves only this helper, but it still marks the
  // test as failed.
  void put(const QString& rel, const QByteArray& text) {
    QDir().mkpath(QFileInfo(dir_.filePath(rel)).absolutePath());
    QFile f(dir_.filePath(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Expects at least one row, with rows of equal length, as the column count comes from the first
  // row.
  void select(std::vector<std::vector<int>> tiles) {
    maps::PaletteSelection s;
    s.rows = int(tiles.size());
    s.cols = int(tiles[0].size());
    // The tile id must be read before the move on the next line empties the rows.
    s.tileId = tiles[0][0];
    s.tiles = std::move(tiles);
    view_->palette()->setSelection(s);
  }
  // The centre of a cell on the surface (zoom 1).
  static QPoint at(int x, int y) { return {x * 32 + 16, y * 32 + 16}; }
  // Cells are stored by layer, then row, then column, so y comes before x.
  int cell(int x, int y, int layer = 0) {
    return canvas_->layers().layers[size_t(layer)][size_t(y)][size_t(x)];
  }
  // Clicks the real button, so the toolbar's connection to the canvas is tested along with the
  // tool.
  void chooseTool(TileTool tool) { toolbar_->toolButton(tool)->click(); }
  // Presses on the first cell, moves over each cell given and releases on the last, so the list
  // must not be empty. With a single cell this is a plain click.
  void stroke(Qt::MouseButton button, std::vector<QPoint> cells) {
    QTest::mousePress(surface_, button, {}, at(cells[0].x(), cells[0].y()));
    for (const QPoint& c : cells) QTest::mouseMove(surface_, at(c.x(), c.y()));
    QTest::mouseRelease(surface_, button, {}, at(cells.back().x(), cells.back().y()));
  }
  // Sends the event to the viewport, where the scroll area receives its wheel events. A dy of 120
  // is one notch, and a negative one turns the wheel towards the user.
  void wheel(int dy, Qt::KeyboardModifiers modifiers) {
    const QPoint pos = canvas_->viewport()->rect().center();
    QWheelEvent event(pos, canvas_->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas_->viewport(), &event);
  }
  // Delivers press and release straight to the widget, whether or not it has the focus. Both are
  // sent, so a key that must stay down, such as Space, needs an event of its own in the test.
  void key(QWidget* to, int k, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers, text);
    QApplication::sendEvent(to, &release);
  }

  // Declared first and so destroyed last: the folder outlives whatever reads from it.
  QTemporaryDir dir_;
  std::unique_ptr<CoreClient> client_;
  std::unique_ptr<ProjectModel> model_;
  std::unique_ptr<KeyRecorder> parent_;
  MapsView* view_ = nullptr;
  maps::MapCanvas* canvas_ = nullptr;
  QWidget* surface_ = nullptr;
  maps::CanvasToolbar* toolbar_ = nullptr;
  maps::CanvasStatusBar* status_ = nullptr;
};

TEST_F(CanvasToolsTest, APencilStrokePaintsLiveAndCommitsOnceOnRelease) {
  select({{1, 2}, {3, 4}});
  QSignalSpy committed(canvas_, &maps::MapCanvas::strokeCommitted);
  QSignalSpy live(canvas_, &maps::MapCanvas::layersEdited);
  QTest::mousePress(surface_, Qt::LeftButton, {}, at(2, 3));
  EXPECT_EQ(cell(2, 3), 1);
  EXPECT_EQ(cell(3, 4), 4);
  EXPECT_TRUE(view_->isDirty());
  QTest::mouseMove(surface_, at(5, 3));
  EXPECT_EQ(cell(5, 3), 1);
  EXPECT_EQ(committed.count(), 0);
  QTest::mouseRelease(surface_, Qt::LeftButton, {}, at(5, 3));
  ASSERT_EQ(committed.count(), 1);
  EXPECT_EQ(committed[0][0].toRect(), QRect(2, 3, 5, 2));
  EXPECT_EQ(live.count(), 2);
  // The same stamp where it already stands (the last one, which nothing
  // overlaps) changes nothing: no step.
  stroke(Qt::LeftButton, {{5, 3}});
  EXPECT_EQ(committed.count(), 1);

  // One undo takes the whole stroke back; redo brings it again.
  EXPECT_TRUE(toolbar_->undoButton()->isEnabled());
  EXPECT_FALSE(toolbar_->redoButton()->isEnabled());
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(cell(2, 3), 0);
  EXPECT_EQ(cell(5, 3), 0);
  EXPECT_FALSE(view_->canUndo());
  EXPECT_TRUE(toolbar_->redoButton()->isEnabled());
  ASSERT_TRUE(view_->redo());
  EXPECT_EQ(cell(2, 3), 1);
  EXPECT_EQ(cell(6, 4), 4);
}

// A fast drag reaches the canvas as a few far-apart pointer positions: the
// stroke still covers every cell between them, unbroken, with each tool that
// paints as it moves; a stroke that left the map does not draw across to
// where it comes back.
TEST_F(CanvasToolsTest, AFastDragPaintsAnUnbrokenLine) {
  struct Case {
    TileTool tool;
    Qt::MouseButton button;
    int before, after;
  };
  for (const Case& c :
       {Case{TileTool::Pencil, Qt::LeftButton, 0, 7}, Case{TileTool::Eraser, Qt::LeftButton, 9, 0},
        Case{TileTool::Pencil, Qt::RightButton, 9, 0}, Case{TileTool::Fill, Qt::RightButton, 9, 0}}) {
    SCOPED_TRACE(testing::Message() << int(c.tool) << " button " << int(c.button));
    for (auto& row : canvas_->layers().layers[0]) std::fill(row.begin(), row.end(), c.before);
    chooseTool(c.tool);
    QSignalSpy live(canvas_, &maps::MapCanvas::layersEdited);
    stroke(c.button, {{1, 1}, {9, 4}, {9, 12}});
    // From (1,1) to (9,4) and on down to (9,12): one cell a column, then one a row.
    int painted = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) painted += cell(x, y) == c.after;
    EXPECT_EQ(painted, 9 + 8);
    for (int x = 1; x <= 9; ++x) {
      int inColumn = 0;
      for (int y = 1; y <= 4; ++y) inColumn += cell(x, y) == c.after;
      EXPECT_EQ(inColumn, 1) << "column " << x;
    }
    for (int y = 4; y <= 12; ++y) EXPECT_EQ(cell(9, y), c.after) << "row " << y;
    EXPECT_LE(live.count(), 3);  // a repaint a pointer step, not a cell
  }

  for (auto& row : canvas_->layers().layers[0]) std::fill(row.begin(), row.end(), 0);
  chooseTool(TileTool::Pencil);
  QTest::mousePress(surface_, Qt::LeftButton, {}, at(1, 1));
  QTest::mouseMove(surface_, QPoint(-40, 5 * 32));  // off the map's left side
  QTest::mouseMove(surface_, at(1, 8));
  QTest::mouseRelease(surface_, Qt::LeftButton, {}, at(1, 8));
  for (int y = 2; y < 8; ++y) EXPECT_EQ(cell(1, y), 0) << "row " << y;
  EXPECT_EQ(cell(1, 1), 7);
  EXPECT_EQ(cell(1, 8), 7);
}

TEST_F(CanvasToolsTest, ShiftPaintsTheExactTileAndReshapesNothing) {
  canvas_->layers().layers[0][5][5] = kGrass + 46;  // a lone grass cell
  const int exact = kGrass + 7;
  select({{exact}});
  for (TileTool tool : {TileTool::Pencil, TileTool::Rectangle}) {
    SCOPED_TRACE(int(tool));
    chooseTool(tool);
    QTest::mousePress(surface_, Qt::LeftButton, Qt::ShiftModifier, at(6, 5));
    QTest::mouseRelease(surface_, Qt::LeftButton, Qt::ShiftModifier, at(6, 5));
    EXPECT_EQ(cell(6, 5), exact);
    EXPECT_EQ(cell(5, 5), kGrass + 46);  // its neighbour keeps its shape
    // Erasing with Shift leaves the neighbour as it is too.
    QTest::mousePress(surface_, Qt::RightButton, Qt::ShiftModifier, at(6, 5));
    QTest::mouseRelease(surface_, Qt::RightButton, Qt::ShiftModifier, at(6, 5));
    EXPECT_EQ(cell(6, 5), 0);
    EXPECT_EQ(cell(5, 5), kGrass + 46);
  }
  // Without Shift both take the shapes painting gives them, and the exact
  // stroke before was saved as it was painted.
  chooseTool(TileTool::Pencil);
  QTest::mousePress(surface_, Qt::LeftButton, Qt::ShiftModifier, at(8, 8));
  QTest::mouseRelease(surface_, Qt::LeftButton, Qt::ShiftModifier, at(8, 8));
  stroke(Qt::LeftButton, {{6, 5}});
  EXPECT_EQ(cell(6, 5), kGrass + 45);
  EXPECT_EQ(cell(5, 5), kGrass + 43);
  EXPECT_EQ(cell(8, 8), exact);
  // A Shift fill floods the empty cells with the exact tile and reshapes none around.
  chooseTool(TileTool::Fill);
  QTest::mousePress(surface_, Qt::LeftButton, Qt::ShiftModifier, at(0, 0));
  QTest::mouseRelease(surface_, Qt::LeftButton, Qt::ShiftModifier, at(0, 0));
  EXPECT_EQ(cell(0, 0), exact);
  EXPECT_EQ(cell(7, 5), exact);
  EXPECT_EQ(cell(6, 5), kGrass + 45);
  EXPECT_EQ(cell(5, 5), kGrass + 43);
  std::optional<bool> savedOk;
  view_->save([&](bool ok) { savedOk = ok; });
  ASSERT_TRUE(waitFor([&] { return savedOk.has_value(); }));
  ASSERT_TRUE(*savedOk);
  QFile saved(dir_.filePath("YAML/Map001.yaml"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = saved.readAll().split('\n');
  const QList<QByteArray> rows = lines.mid(lines.indexOf("  data:") + 1);
  EXPECT_EQ(rows[8].mid(4 + 8 * 5, 4), QByteArray::number(exact, 16).rightJustified(4, '0'));
}

TEST_F(CanvasToolsTest, ACaptureBecomesTheStampAndPastesOnAnotherMap) {
  // A 2 x 2 patch on layers 0 and 1; the capture drags from its bottom-right.
  auto& grid = canvas_->layers();
  grid.layers[0][3][4] = 1;
  grid.layers[0][3][5] = 2;
  grid.layers[0][4][4] = 3;
  grid.layers[0][4][5] = 4;
  grid.layers[1][3][4] = 9;
  QTest::mousePress(surface_, Qt::RightButton, Qt::AltModifier, at(5, 4));
  QTest::mouseMove(surface_, at(4, 3));
  QTest::mouseRelease(surface_, Qt::RightButton, Qt::AltModifier, at(4, 3));
  EXPECT_EQ(cell(5, 4), 4) << "Alt with the right button captures, it does not erase";
  maps::PaletteSelection stamp = view_->palette()->selection();
  EXPECT_TRUE(stamp.captured);
  EXPECT_EQ(stamp.tiles, (std::vector<std::vector<int>>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(stamp.layerTiles.empty());
  EXPECT_TRUE(toolbar_->toolButton(TileTool::Pencil)->isChecked());

  // With Shift at the release, the pick tool (I) takes every layer.
  key(canvas_, Qt::Key_I, {}, "i");
  ASSERT_TRUE(toolbar_->toolButton(TileTool::Pick)->isChecked());
  QTest::mousePress(surface_, Qt::LeftButton, {}, at(4, 3));
  QTest::mouseRelease(surface_, Qt::LeftButton, Qt::ShiftModifier, at(5, 4));
  stamp = view_->palette()->selection();
  ASSERT_EQ(stamp.layerTiles.size(), 3u);
  EXPECT_EQ(stamp.layerTiles[1], (std::vector<std::vector<int>>{{9, 0}, {0, 0}}));

  // Ctrl+C puts it on the system clipboard; another map pastes it with Ctrl+V
  // and the pencil puts it down, every layer.
  key(canvas_, Qt::Key_C, Qt::ControlModifier);
  select({{7}});
  view_->selectMap("Map002.yaml");
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map002.yaml" && view_->canvas()->hasMap(); }));
  key(canvas_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(view_->palette()->selection().layerTiles, stamp.layerTiles);
  stroke(Qt::LeftButton, {{10, 10}});
  EXPECT_EQ(cell(10, 10), 1);
  EXPECT_EQ(cell(11, 11), 4);
  EXPECT_EQ(cell(10, 10, 1), 9);
  EXPECT_EQ(cell(11, 10, 1), 0);
  // One step takes the whole stamp back.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(cell(10, 10), 0);
  EXPECT_EQ(cell(10, 10, 1), 0);

  // Text that is no stamp leaves the palette as it was.
  QGuiApplication::clipboard()->setText("hello");
  const maps::PaletteSelection before = view_->palette()->selection();
  key(canvas_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(view_->palette()->selection(), before);
}

TEST_F(CanvasToolsTest, TheRightButtonCapturesWhenTheUserChoseSo) {
  canvas_->layers().layers[0][2][2] = 5;
  MapsView::setRightButtonCaptures(true);
  stroke(Qt::RightButton, {{2, 2}});
  MapsView::setRightButtonCaptures(false);
  EXPECT_EQ(cell(2, 2), 5);
  EXPECT_EQ(view_->palette()->selection().tiles, (std::vector<std::vector<int>>{{5}}));
  // Back to erasing.
  stroke(Qt::RightButton, {{2, 2}});
  EXPECT_EQ(cell(2, 2), 0);
}

TEST_F(CanvasToolsTest, AStrokeEndsWhereverTheButtonIsReleasedOrWhenTheCanvasGoesAway) {
  QSignalSpy committed(canvas_, &maps::MapCanvas::strokeCommitted);
  QTest::mousePress(surface_, Qt::LeftButton, {}, at(1, 1));
  // The point lies outside the surface. It ends the stroke without painting, so the committed
  // rectangle is still one cell.
  QTest::mouseRelease(surface_, Qt::LeftButton, {}, QPoint(-60, -40));  // over the palette
  ASSERT_EQ(committed.count(), 1);
  EXPECT_EQ(committed[0][0].toRect(), QRect(1, 1, 1, 1));

  // Hidden mid-stroke (another section): what was painted is committed, once.
  QTest::mousePress(surface_, Qt::LeftButton, {}, at(4, 1));
  view_->hide();
  EXPECT_EQ(committed.count(), 2);
  view_->show();
  // The late release finds no stroke to end and must not commit a second time.
  QTest::mouseRelease(surface_, Qt::LeftButton, {}, at(4, 1));
  EXPECT_EQ(committed.count(), 2);
  EXPECT_EQ(cell(4, 1), 7);

  // Another window taking the focus mid-stroke: no release will come, so the
  // stroke ends there; Space and Shift are let go too.
  canvas_->setFocus();
  // Only the press is sent, so that Space is still held when the window loses the focus.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, {}, " ");
  QApplication::sendEvent(canvas_, &space);
  // The right button erases even while Space is held, which is why the 7 painted above is gone
  // further down.
  QTest::mousePress(surface_, Qt::RightButton, {}, at(4, 1));
  ASSERT_TRUE(canvas_->spaceHeld());
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_EQ(committed.count(), 3);
  EXPECT_EQ(cell(4, 1), 0);
  EXPECT_FALSE(canvas_->spaceHeld());
  // Takes back the erasing only; the next undo removes the 7 painted before the canvas was hidden.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(cell(4, 1), 7);
  // Each stroke is a step of its own.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(cell(4, 1), 0);
  // The first stroke of the test is a third step and stands untouched by two undos.
  EXPECT_EQ(cell(1, 1), 7);
}

TEST_F(CanvasToolsTest, AStrokeCancelledHalfWayPutsBackWhatItPainted) {
  QSignalSpy committed(canvas_, &maps::MapCanvas::strokeCommitted);
  QTest::mousePress(surface_, Qt::LeftButton, {}, at(2, 2));
  QTest::mouseMove(surface_, at(3, 2));
  ASSERT_EQ(cell(3, 2), 7);
  // Choosing a tool by its key in mid-stroke restores the cells at once, without waiting for the
  // release.
  key(canvas_, Qt::Key_E);  // another tool
  EXPECT_EQ(cell(2, 2), 0);
  EXPECT_EQ(cell(3, 2), 0);
  // The button is still down after the cancel, so its release must neither paint nor commit.
  QTest::mouseRelease(surface_, Qt::LeftButton, {}, at(3, 2));
  EXPECT_EQ(committed.count(), 0);
  EXPECT_FALSE(view_->isDirty());  // nothing differs from the file

  // The map shown anew (an undo, another map) drops the stroke the same way.
  chooseTool(TileTool::Pencil);
  QTest::mousePress(surface_, Qt::LeftButton, {}, at(2, 2));
  // Copied after the press, so it already holds the painted cell. What shows that the stroke was
  // dropped is therefore the missing commit and undo step, not the value of the cell.
  const maps::LayerGrid before = canvas_->layers();
  canvas_->setMap(canvas_->renderer().map(), before, nullptr);
  QTest::mouseRelease(surface_, Qt::LeftButton, {}, at(2, 2));
  EXPECT_EQ(committed.count(), 0);
  EXPECT_FALSE(view_->canUndo());
}

TEST_F(CanvasToolsTest, TheRightButtonErasesWithAnyToolAndARightRectangleOnRelease) {
  // Written straight into the layers, past the stroke handling, so that this setup causes no
  // commit and no undo step.
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 4; ++y) canvas_->layers().layers[0][size_t(y)][size_t(x)] = 9;
  QSignalSpy committed(canvas_, &maps::MapCanvas::strokeCommitted);
  chooseTool(TileTool::Fill);
  // With the fill tool chosen, the right button still erases cell by cell. A fill would have
  // emptied the connected block of nines.
  stroke(Qt::RightButton, {{0, 0}, {1, 0}});
  EXPECT_EQ(cell(0, 0), 0);
  EXPECT_EQ(cell(1, 0), 0);
  EXPECT_EQ(cell(0, 1), 9);  // no fill of the emptied region

  chooseTool(TileTool::Rectangle);
  // The drag goes up and to the left, so the start is the lower right corner and the rectangle has
  // to be put in order.
  QTest::mousePress(surface_, Qt::RightButton, {}, at(4, 3));
  QTest::mouseMove(surface_, at(0, 1));
  EXPECT_TRUE(canvas_->state().rightButtonDrag);
  EXPECT_EQ(canvas_->state().rectangleStart, QPoint(4, 3));
  EXPECT_EQ(cell(4, 3), 9);  // nothing erased before the release
  // The corner comes from the release at (1, 2), not from the last move to (0, 1). Columns 1 to 4
  // and rows 2 to 3 are erased, while column 0 and row 1 keep their nines.
  QTest::mouseRelease(surface_, Qt::RightButton, {}, at(1, 2));
  EXPECT_FALSE(canvas_->state().rightButtonDrag);
  EXPECT_FALSE(canvas_->state().rectangleStart);
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 4; ++y) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      // The second part stands for the two cells that the earlier stroke erased in row 0.
      const bool erased = (x >= 1 && x <= 4 && y >= 2 && y <= 3) || (y == 0 && x <= 1);
      EXPECT_EQ(cell(x, y), erased ? 0 : 9);
    }
  // One commit for the erasing stroke and one for the whole rectangle.
  EXPECT_EQ(committed.count(), 2);
}

TEST_F(CanvasToolsTest, RectangleFillAndEraserToolsPaintTheActiveLayer) {
  toolbar_->layerEntry(1)->click();
  ASSERT_EQ(canvas_->state().activeLayer, 1);
  chooseTool(TileTool::Rectangle);
  select({{1, 2}});
  // Dragged from the lower right to the upper left. The pattern 1, 2 still starts at the left edge
  // and repeats, so columns 1, 2 and 3 get 1, 2, 1.
  stroke(Qt::LeftButton, {{3, 2}, {1, 1}});
  EXPECT_EQ(cell(1, 1, 1), 1);
  EXPECT_EQ(cell(2, 1, 1), 2);
  EXPECT_EQ(cell(3, 2, 1), 1);
  // The same cell one layer down stays empty: only the active layer is painted.
  EXPECT_EQ(cell(1, 1, 0), 0);

  chooseTool(TileTool::Fill);
  select({{kGrass}});
  stroke(Qt::LeftButton, {{10, 10}});
  // Which of the 48 shapes a cell gets depends on its neighbours, so the test accepts the whole
  // range. The far corner below shows that the fill reached across the map.
  EXPECT_TRUE(cell(0, 0, 1) >= kGrass && cell(0, 0, 1) < kGrass + 48);  // the whole empty region, shaped
  EXPECT_TRUE(cell(39, 29, 1) >= kGrass && cell(39, 29, 1) < kGrass + 48);
  // The rectangle isn't empty and so bounds the fill.
  EXPECT_EQ(cell(1, 1, 1), 1);

  chooseTool(TileTool::Eraser);
  EXPECT_TRUE(canvas_->state().eraser);
  // The eraser tool works with the left button, and on the active layer like the others.
  stroke(Qt::LeftButton, {{2, 1}, {3, 1}});
  EXPECT_EQ(cell(2, 1, 1), 0);
  EXPECT_EQ(cell(3, 1, 1), 0);
  EXPECT_EQ(surface_->cursor().shape(), Qt::CrossCursor);
}

TEST_F(CanvasToolsTest, CtrlWheelZoomsWithinTheLevelsAndThePlainWheelScrolls) {
  canvas_->setZoom(0.5);
  // One notch goes down one level. 0.25 is the lowest, so the second notch changes nothing.
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(canvas_->zoom(), 0.25);
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(canvas_->zoom(), 0.25);
  // Part notches add up until they make 120, as fine-grained wheels and touchpads send them.
  wheel(60, Qt::ControlModifier);  // half a notch: not yet
  EXPECT_EQ(canvas_->zoom(), 0.25);
  wheel(60, Qt::ControlModifier);
  EXPECT_EQ(canvas_->zoom(), 0.5);

  canvas_->setZoom(1.0);
  QScrollBar* bar = canvas_->verticalScrollBar();
  // Without room to scroll, the check below would fail for a reason that has nothing to do with
  // the wheel.
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(0);
  wheel(-120, {});
  EXPECT_GT(bar->value(), 0);
  EXPECT_EQ(canvas_->zoom(), 1.0);
  EXPECT_EQ(toolbar_->zoomResetButton()->text(), "100%");
}

TEST_F(CanvasToolsTest, MiddleButtonAndSpaceDragPanInsteadOfPainting) {
  QSignalSpy committed(canvas_, &maps::MapCanvas::strokeCommitted);
  QScrollBar* h = canvas_->horizontalScrollBar();
  QScrollBar* v = canvas_->verticalScrollBar();
  // Starts away from the edge, so the bars can move either way without being clamped.
  h->setValue(100);
  v->setValue(100);
  QTest::mousePress(surface_, Qt::MiddleButton, {}, at(8, 8));
  EXPECT_EQ(surface_->cursor().shape(), Qt::ClosedHandCursor);
  // The map follows the pointer, so the bars move against it: 30 to the left raises the horizontal
  // bar to 130, and 20 down lowers the vertical one to 80.
  QTest::mouseMove(surface_, at(8, 8) + QPoint(-30, 20));
  EXPECT_EQ(h->value(), 130);
  EXPECT_EQ(v->value(), 80);
  QTest::mouseRelease(surface_, Qt::MiddleButton, {}, at(8, 8));

  canvas_->setFocus();
  // Sent without its release, because the pan needs Space held while the mouse button goes down.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, {}, " ");
  QApplication::sendEvent(canvas_, &space);
  ASSERT_TRUE(canvas_->spaceHeld());
  EXPECT_EQ(surface_->cursor().shape(), Qt::OpenHandCursor);
  const QPoint start = at(6, 6);
  QTest::mousePress(surface_, Qt::LeftButton, {}, start);
  EXPECT_TRUE(canvas_->isPanning());
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, {}, " ");
  QApplication::sendEvent(canvas_, &up);
  EXPECT_FALSE(canvas_->isPanning());  // letting go of Space ends the pan
  // The left button is still down when the pan ends. Its release must not turn into a stroke, so
  // nothing is committed and the cell stays empty.
  QTest::mouseRelease(surface_, Qt::LeftButton, {}, start);
  EXPECT_EQ(committed.count(), 0);
  EXPECT_EQ(cell(6, 6), 0);

  // Space typed into a text field is typing.
  view_->nameField()->setFocus();
  // The same press as before, now sent to the field, where the canvas must not take it as the
  // start of a pan.
  QApplication::sendEvent(view_->nameField(), &space);
  EXPECT_FALSE(canvas_->spaceHeld());
}

TEST_F(CanvasToolsTest, TheViewsKeysActOutsideTextFieldsAndWithoutADialog) {
  canvas_->setFocus();
  key(canvas_, Qt::Key_W, {}, "w");
  EXPECT_TRUE(toolbar_->toolButton(TileTool::Rectangle)->isChecked());
  // The starting state is remembered and not assumed, and the grid checks below compare with it.
  const bool grid = canvas_->toggles().grid;
  key(canvas_, Qt::Key_G, {}, "g");
  EXPECT_EQ(canvas_->toggles().grid, !grid);
  key(canvas_, Qt::Key_P, {}, "p");
  EXPECT_TRUE(canvas_->toggles().passability);
  EXPECT_EQ(toolbar_->passabilityButton()->toolTip(), "Hide Passability Overlay (P)");
  // Tab switches between tile and event mode here instead of moving the focus.
  key(canvas_, Qt::Key_Tab);
  EXPECT_EQ(view_->mode(), MapsView::Mode::Events);
  EXPECT_FALSE(toolbar_->toolButton(TileTool::Pencil)->isVisible());
  EXPECT_EQ(toolbar_->layerBadge()->text(), "EV");
  // Q is ignored in event mode, so the rectangle tool chosen with W is still checked after the
  // switch back.
  key(canvas_, Qt::Key_Q, {}, "q");  // tile tools wait for tile mode
  key(canvas_, Qt::Key_Tab);
  EXPECT_EQ(view_->mode(), MapsView::Mode::Tiles);
  EXPECT_TRUE(toolbar_->toolButton(TileTool::Rectangle)->isChecked());

  // The sidebar keys, from the tree too; not with Ctrl.
  for (const auto& [k, text] : {std::pair{int(Qt::Key_Backslash), "\\"}, {int(Qt::Key_section), "§"}}) {
    // Hides the tree and the palette column together. The same key sent to the canvas then brings
    // them back, which also readies the next key in the loop.
    key(view_->tree(), k, {}, QString::fromUtf8(text));
    EXPECT_FALSE(view_->tree()->isVisible());
    EXPECT_FALSE(view_->paletteColumn()->isVisible());
    EXPECT_EQ(toolbar_->sidebarButton()->toolTip(), "Expand sidebars (\\ / `)");
    key(canvas_, k, {}, QString::fromUtf8(text));
    EXPECT_TRUE(view_->tree()->isVisible());
  }
  // With Ctrl the key is left alone, so the tree stays visible.
  key(canvas_, Qt::Key_QuoteLeft, Qt::ControlModifier, "`");
  EXPECT_TRUE(view_->tree()->isVisible());

  // From the map tree's list too, which would take letters for its search.
  view_->tree()->list()->setFocus();
  key(view_->tree()->list(), Qt::Key_G, {}, "g");
  // G was pressed once on the canvas and once here, so the grid is back where it started. The
  // press below turns it over again, which the check after the name field relies on.
  EXPECT_EQ(canvas_->toggles().grid, grid);
  key(view_->tree()->list(), Qt::Key_G, {}, "g");

  // In the name field the letters are the name's.
  view_->nameField()->setFocus();
  // Outside a text field, these keys would toggle the grid, choose another tool and switch to
  // event mode.
  key(view_->nameField(), Qt::Key_G, {}, "g");
  key(view_->nameField(), Qt::Key_E, {}, "e");
  key(view_->nameField(), Qt::Key_Tab);
  EXPECT_EQ(canvas_->toggles().grid, !grid);
  EXPECT_TRUE(toolbar_->toolButton(TileTool::Rectangle)->isChecked());
  EXPECT_EQ(view_->mode(), MapsView::Mode::Tiles);
  EXPECT_TRUE(view_->nameField()->text().endsWith("ge"));

  // While a dialog is open the keys are its own.
  canvas_->setFocus();
  // An empty function is enough, because it is the entry on the stack that makes the view leave
  // the keys alone.
  const DialogStack::Token token = DialogStack::instance().push([] {});
  key(canvas_, Qt::Key_R, {}, "r");
  key(canvas_, Qt::Key_Tab);
  // The stack is shared by the whole process, so an entry left behind would block the view's keys
  // in later tests.
  DialogStack::instance().remove(token);
  EXPECT_TRUE(toolbar_->toolButton(TileTool::Rectangle)->isChecked());
  EXPECT_EQ(view_->mode(), MapsView::Mode::Tiles);
}

TEST_F(CanvasToolsTest, CtrlZInTheNameFieldUndoesTheTypingNotTheMap) {
  stroke(Qt::LeftButton, {{2, 2}});
  ASSERT_EQ(cell(2, 2), 7);
  QLineEdit* name = view_->nameField();
  name->setFocus();
  const QString before = name->text();
  QTest::keyClicks(name, "xyz");
  ASSERT_EQ(name->text(), before + "xyz");
  // Forgets whatever keys came through earlier, so the check at the end concerns only Ctrl+Z.
  parent_->keys.clear();
  QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
  // One undo takes back all three letters, as the field groups typing that was not interrupted.
  EXPECT_EQ(name->text(), before);
  EXPECT_EQ(cell(2, 2), 7);
  EXPECT_FALSE(parent_->keys.contains(Qt::Key_Z));  // the shell's undo never sees it
}

TEST_F(CanvasToolsTest, TheStatusBarShowsTheCellTheTileAndTheLayer) {
  // Set directly, so the tile shown under the pointer can't come from the selection, which is 7.
  canvas_->layers().layers[0][1][2] = kGrass;
  // Moving the pointer without a button is enough to update the bar.
  QTest::mouseMove(surface_, at(2, 1));
  EXPECT_EQ(status_->positionLabel()->text(), "X: 2, Y: 1");
  EXPECT_EQ(status_->sizeLabel()->text(), QString::fromUtf8("Map: 40×30"));
  EXPECT_EQ(status_->layerLabel()->text(), "Active Layer: Layer 0");
  EXPECT_EQ(status_->tileLabel()->text(), "Tile ID: 0x0BF0 (3056)");
  EXPECT_EQ(status_->parallaxLabel()->text(), "Parallax: Sky");
  EXPECT_EQ(maps::tileIdHex(0xABCD), "0xABCD");
  // Small ids are padded to four digits.
  EXPECT_EQ(maps::tileIdHex(7), "0x0007");
  // Entry 3 stands for the events. There is no tile to show for it, so the tile label is hidden.
  toolbar_->layerEntry(3)->click();
  EXPECT_EQ(status_->layerLabel()->text(), "Active Layer: EV");
  EXPECT_FALSE(status_->tileLabel()->isVisible());
  view_->setMoveMessage("Moving 2 events");
  EXPECT_EQ(status_->moveLabel()->text(), "Moving 2 events");
}

TEST_F(CanvasToolsTest, TheToolbarFollowsTheViewAndTheMap) {
  EXPECT_EQ(toolbar_->undoButton()->toolTip(), "Undo (Ctrl+Z)");
  EXPECT_EQ(toolbar_->redoButton()->toolTip(), "Redo (Ctrl+Shift+Z)");
  // Compared with the view instead of fixed values, so the buttons are held to whatever it
  // reports.
  EXPECT_EQ(toolbar_->undoButton()->isEnabled(), view_->canUndo());
  EXPECT_EQ(toolbar_->redoButton()->isEnabled(), view_->canRedo());
  EXPECT_TRUE(toolbar_->toolButton(TileTool::Pencil)->isChecked());
  EXPECT_EQ(toolbar_->toolButton(TileTool::Eraser)->toolTip(), "Eraser Tool (R / Right-Click)");
  // isHidden looks at the button's own flag, so the result doesn't depend on whether its parents
  // are shown.
  EXPECT_FALSE(toolbar_->parallaxButton()->isHidden());
  EXPECT_EQ(toolbar_->parallaxButton()->toolTip(), "Hide Parallax Background");

  // The eye hides a layer without choosing it; the entry chooses it.
  toolbar_->layerEye(2)->click();
  EXPECT_FALSE(canvas_->toggles().layers[2]);
  EXPECT_EQ(canvas_->state().activeLayer, 0);
  EXPECT_EQ(toolbar_->layerEye(2)->toolTip(), "Show Layer 2");
  view_->setMode(MapsView::Mode::Events);
  // Choosing a tile layer in event mode also switches back to tile mode.
  toolbar_->layerEntry(2)->click();
  EXPECT_EQ(canvas_->state().activeLayer, 2);
  EXPECT_EQ(view_->mode(), MapsView::Mode::Tiles);
  EXPECT_EQ(toolbar_->layerBadge()->text(), "2");

  // The next level above 100% is 125%, and the label doubles as the button that resets the zoom.
  toolbar_->zoomInButton()->click();
  EXPECT_EQ(toolbar_->zoomResetButton()->text(), "125%");
  toolbar_->zoomResetButton()->click();
  EXPECT_EQ(canvas_->zoom(), 1.0);

  view_->selectMap("Map002.yaml");
  // Waits for the file name as well, because the old map alone would already satisfy hasMap.
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map002.yaml" && view_->canvas()->hasMap(); }));
  EXPECT_TRUE(toolbar_->parallaxButton()->isHidden());  // no parallax on this map
  EXPECT_FALSE(status_->parallaxLabel()->isVisible());
}

void enterSurface(QWidget* surface, QPoint at) {
  const QPointF over = at;
  QEnterEvent enter(over, surface->mapTo(surface->window(), over), surface->mapToGlobal(over));
  QApplication::sendEvent(surface, &enter);
}

TEST_F(CanvasToolsTest, ThePointerEnteringTheCanvasBringsTheKeysUnlessTextIsBeingTyped) {
  auto* search = view_->tree()->findChild<QLineEdit*>(QStringLiteral("mapTreeSearch"));
  ASSERT_TRUE(search);
  search->setFocus();
  ASSERT_TRUE(waitFor([&] { return search->hasFocus(); }));
  enterSurface(surface_, at(3, 3));
  EXPECT_TRUE(canvas_->hasFocus());
  const bool grid = canvas_->toggles().grid;
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_G);
  EXPECT_EQ(canvas_->toggles().grid, !grid);

  // Typing into the search keeps the focus there.
  search->setFocus();
  QTest::keyClicks(search, "ab");
  enterSurface(surface_, at(4, 4));
  EXPECT_TRUE(search->hasFocus());
  EXPECT_EQ(search->text(), "ab");
}

TEST_F(CanvasToolsTest, TheClickThatBringsTheFocusPaintsNothing) {
  auto* search = view_->tree()->findChild<QLineEdit*>(QStringLiteral("mapTreeSearch"));
  search->setFocus();
  QTest::keyClicks(search, "x");
  ASSERT_TRUE(search->hasFocus());
  QSignalSpy committed(canvas_, &maps::MapCanvas::strokeCommitted);
  stroke(Qt::LeftButton, {{3, 3}});
  EXPECT_TRUE(canvas_->hasFocus());
  EXPECT_EQ(cell(3, 3), 0);
  EXPECT_EQ(committed.count(), 0);
  stroke(Qt::LeftButton, {{3, 3}});  // the canvas has the focus: this one paints
  EXPECT_EQ(cell(3, 3), 7);
}

TEST_F(CanvasToolsTest, TheActiveToolStandsOutInTheToolbarInBothThemes) {
  auto background = [](QToolButton* b) {
    const QImage image = b->grab().toImage();
    return image.pixelColor(image.width() / 2, 3);
  };
  for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
    Theme::apply(*qApp, mode, "blue");
    QCoreApplication::processEvents();
    QToolButton* pencil = toolbar_->toolButton(TileTool::Pencil);
    QToolButton* rectangle = toolbar_->toolButton(TileTool::Rectangle);
    chooseTool(TileTool::Pencil);
    EXPECT_NE(background(pencil), background(rectangle));
    const QColor idle = background(rectangle);
    key(canvas_, Qt::Key_W, {}, "w");
    EXPECT_NE(background(rectangle), idle);
    EXPECT_EQ(background(pencil), idle);
  }
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
}

TEST_F(CanvasToolsTest, NewEventGoesToTheClickedCellOrTheMiddleOfTheView) {
  key(canvas_, Qt::Key_Tab);
  ASSERT_EQ(view_->mode(), MapsView::Mode::Events);
  auto* list = view_->findChild<EventListView*>();
  ASSERT_TRUE(list);
  auto lastEventCell = [&] {
    const auto& events = view_->plainEvents();
    int64_t largest = -1;
    QPoint at(-1, -1);
    for (const auto& [key, e] : events.items())
      if (e.is_object() && e.value("id", int64_t(-1)) > largest) {
        largest = e.value("id", int64_t(-1));
        at = QPoint(e.value("x", -1), e.value("y", -1));
      }
    return at;
  };
  // Nothing clicked yet: the middle of what is shown.
  list->newButton()->click();
  const auto middle = canvas_->cellAt(canvas_->viewport()->rect().center());
  ASSERT_TRUE(middle);
  EXPECT_NE(*middle, QPoint(0, 0));
  EXPECT_EQ(lastEventCell(), *middle);

  QTest::mouseClick(surface_, Qt::LeftButton, {}, at(5, 4));
  list->newButton()->click();
  EXPECT_EQ(lastEventCell(), QPoint(5, 4));
}

// A window of 900 x 600 gives the maps view about this much.
constexpr QSize kSmallView(780, 560);

TEST_F(CanvasToolsTest, InASmallWindowTheToolbarOverflowsIntoAMenuAndNothingIsSqueezed) {
  Theme::apply(*qApp, ThemeMode::Dark, "blue");  // the window's padding, as the user sees it
  parent_->resize(kSmallView);
  view_->resize(kSmallView);
  QTest::qWait(20);
  ASSERT_TRUE(toolbar_->overflowButton()->isVisible()) << toolbar_->width();
  int hidden = 0;
  for (QToolButton* b : toolbar_->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
    if (!b->isVisible()) {
      ++hidden;
      continue;
    }
    SCOPED_TRACE(b->toolTip().toStdString() + " " + b->text().toStdString());
    EXPECT_GE(b->width(), b->sizeHint().width());
    EXPECT_LE(b->geometry().right(), toolbar_->width());
  }
  EXPECT_GE(hidden, 1);
  // The zoom reads its whole value.
  QToolButton* zoom = toolbar_->zoomResetButton();
  EXPECT_GE(zoom->width(), zoom->fontMetrics().horizontalAdvance(zoom->text()));

  // What went into the menu still works from there.
  QMenu* menu = toolbar_->overflowMenu();
  Q_EMIT menu->aboutToShow();
  ASSERT_FALSE(menu->actions().isEmpty());
  int toggled = 0;
  for (QAction* a : menu->actions()) {
    QToolButton* owner = nullptr;
    for (QToolButton* b : toolbar_->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
      if (!b->isVisible() && b->isCheckable() && (b->toolTip() == a->text() || b->text() == a->text()))
        owner = b;
    if (!owner) continue;
    SCOPED_TRACE(a->text().toStdString());
    const bool was = owner->isChecked();
    EXPECT_EQ(a->isChecked(), was);
    const bool tool = owner == toolbar_->toolButton(TileTool::Pencil) ||
                      owner == toolbar_->toolButton(TileTool::Rectangle) ||
                      owner == toolbar_->toolButton(TileTool::Fill) ||
                      owner == toolbar_->toolButton(TileTool::Eraser);
    if (tool && was) continue;  // the active tool stays chosen
    a->trigger();
    EXPECT_EQ(owner->isChecked(), !was);  // the view took it and the bar shows it
    ++toggled;
  }
  EXPECT_GE(toggled, 1);

  // Wide again: everything is back in the bar.
  parent_->resize(1400, 700);
  view_->resize(1400, 700);
  QTest::qWait(20);
  EXPECT_FALSE(toolbar_->overflowButton()->isVisible()) << toolbar_->width();
  EXPECT_TRUE(toolbar_->gridButton()->isVisible());
}

// The side panels at their narrowest, in a small window: the map tree's four
// buttons keep their size and draw their icons whole; the palette shows all
// of its columns (none out of reach) and its tab buttons whole, in English
// and in Italian.
TEST_F(CanvasToolsTest, InASmallWindowTheSidePanelsAtTheirNarrowestShowEverything) {
  Theme::apply(*qApp, ThemeMode::Dark, "blue");  // the buttons' padding, as the user sees it
  parent_->resize(kSmallView);
  view_->resize(kSmallView);
  QTest::qWait(20);
  // Each panel dragged as narrow as it goes.
  for (QWidget* panel : {static_cast<QWidget*>(view_->tree()), view_->paletteColumn()}) {
    auto* splitter = qobject_cast<QSplitter*>(panel->parentWidget());
    ASSERT_TRUE(splitter);
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(400, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(400, 0));
    QTest::qWait(20);
  }
  MapTreeView* tree = view_->tree();
  ASSERT_LT(tree->width(), 200);
  for (auto tool : {MapTreeView::Tool::New, MapTreeView::Tool::Copy, MapTreeView::Tool::Paste,
                    MapTreeView::Tool::Delete}) {
    QToolButton* b = tree->toolButton(tool);
    SCOPED_TRACE(b->toolTip().toStdString());
    ASSERT_TRUE(b->isVisible());
    EXPECT_GE(b->width(), b->sizeHint().width()) << "tree " << tree->width();
    EXPECT_LE(b->mapTo(tree, QPoint(b->width(), 0)).x(), tree->width());
  }

  TilesetPalette* palette = view_->palette();
  QWidget* column = view_->paletteColumn();
  auto* scroll = palette->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll && scroll->widget());
  EXPECT_GE(scroll->viewport()->width(), scroll->widget()->width()) << "column " << column->width();
  EXPECT_LE(scroll->mapTo(column, QPoint(scroll->width(), 0)).x(), column->width());
  for (const char* language : {"en", "it"}) {
    SCOPED_TRACE(language);
    Localisation::instance().setLanguage(language);
    QTest::qWait(20);
    for (QToolButton* b : palette->findChildren<QToolButton*>()) {
      if (!b->isVisibleTo(palette)) continue;
      SCOPED_TRACE(b->text().toStdString());
      EXPECT_GE(b->width(), b->sizeHint().width()) << "column " << column->width();
      EXPECT_LE(b->mapTo(column, QPoint(b->width(), 0)).x(), column->width());
    }
  }
  Localisation::instance().setLanguage("en");
  QSettings().remove("maps");
}

TEST_F(CanvasToolsTest, TheSidePanelsResizeAndKeepTheirWidths) {
  for (QWidget* panel : {static_cast<QWidget*>(view_->tree()), view_->paletteColumn()}) {
    auto* splitter = qobject_cast<QSplitter*>(panel->parentWidget());
    ASSERT_TRUE(splitter);
    const int before = panel->width();
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
    EXPECT_NEAR(panel->width(), before + 60, 2);
  }
  const int tree = view_->tree()->width(), palette = view_->paletteColumn()->width();
  // A new view (the next session) opens with the same widths.
  KeyRecorder host;
  auto* again = new MapsView(model_.get(), &host);
  again->resize(1100, 700);
  host.resize(1100, 700);
  host.show();
  again->setProject({"Map001.yaml", "Map002.yaml"}, "vxace");
  ASSERT_TRUE(waitFor([&] { return again->canvasData() && again->canvas()->hasMap(); }));
  EXPECT_EQ(again->tree()->width(), tree);
  EXPECT_EQ(again->paletteColumn()->width(), palette);
  QSettings().remove("maps");
}

TEST_F(CanvasToolsTest, TheHeaderButtonsStayWhereTheyAreWhenTheMapBecomesUnsaved) {
  QCoreApplication::processEvents();
  ASSERT_FALSE(view_->dirtyMark()->isVisible());
  const QPoint gear = view_->propertiesButton()->mapTo(view_, QPoint(0, 0));
  stroke(Qt::LeftButton, {{2, 2}});
  QCoreApplication::processEvents();
  ASSERT_TRUE(view_->dirtyMark()->isVisible());
  EXPECT_EQ(view_->propertiesButton()->mapTo(view_, QPoint(0, 0)), gear);
}

TEST_F(CanvasToolsTest, AutomaticPutsATilesOnTheLowerLayersAndBToEOnTheUpperOne) {
  ASSERT_TRUE(toolbar_->autoLayerEntry()->parentWidget()->isVisibleTo(toolbar_->layerMenu()));
  toolbar_->autoLayerEntry()->click();
  EXPECT_EQ(toolbar_->layerBadge()->text(), "Auto");
  EXPECT_TRUE(toolbar_->autoLayerEntry()->isChecked());
  struct Case {
    int tile;
    QPoint at;
    int layer;
  } cases[] = {
      {2816 + 48, {2, 2}, 0},  // an A2 autotile of the left half
      {kGrass, {8, 2}, 1},     // the right half lies over the ground
      {1536 + 9, {3, 2}, 0},   // A5
      {5, {4, 2}, 2},          // B
      {256 + 17, {5, 2}, 2},   // C
      {768 + 200, {6, 2}, 2},  // E
  };
  // As a pick on the palette does: the selection changes and says so.
  auto pick = [&](int tile) {
    select({{tile}});
    Q_EMIT view_->palette()->selectionChanged(view_->palette()->selection());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    pick(c.tile);
    stroke(Qt::LeftButton, {c.at});
    for (int layer = 0; layer < 3; ++layer) {
      if (layer != c.layer) {
        EXPECT_EQ(cell(c.at.x(), c.at.y(), layer), 0) << layer;
      }
    }
    EXPECT_NE(cell(c.at.x(), c.at.y(), c.layer), 0);
  }
  EXPECT_EQ(cell(4, 2, 2), 5);
  EXPECT_EQ(toolbar_->layerBadge()->text(), "Auto");  // it stays automatic across picks

  // Choosing a layer ends it.
  toolbar_->layerEntry(1)->click();
  EXPECT_EQ(toolbar_->layerBadge()->text(), "1");
  pick(5);
  stroke(Qt::LeftButton, {{7, 2}});
  EXPECT_EQ(cell(7, 2, 1), 5);
}

// Painting never complains, whatever size the window is dragged to.
QStringList* painterComplaints = nullptr;
void recordPainterComplaints(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (painterComplaints && text.contains(QStringLiteral("QPainter"))) painterComplaints->append(text);
}

TEST_F(CanvasToolsTest, ResizingTheWindowPrintsNoPainterError) {
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
  QStringList complaints;
  painterComplaints = &complaints;
  const QtMessageHandler previous = qInstallMessageHandler(recordPainterComplaints);
  for (const QSize size : {QSize(900, 600), QSize(420, 300), QSize(120, 80), QSize(1, 1), QSize(1280, 840)}) {
    parent_->resize(size);
    view_->resize(size);
    view_->grab();  // paints every child at that size
    QTest::qWait(10);
  }
  qInstallMessageHandler(previous);
  painterComplaints = nullptr;
  EXPECT_TRUE(complaints.isEmpty()) << complaints.join('\n').toStdString();
}

}  // namespace
}  // namespace tavrel::ui
