// The maps view over a small project on disk: the tree from MapInfos.yaml,
// opening maps, the header, renaming and saving, folds and drags written at
// once, a failed save that keeps the map, the latest choice winning, and a
// MapInfos.yaml that cannot be read and is never written over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <condition_variable>
#include <mutex>

#include <QToolButton>
#include "core/command_surface.h"
#include "model/edit.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/maps/canvas_toolbar.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/map_properties_dialog.h"
#include "ui/maps/map_tree_view.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_management.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

using Json = nlohmann::ordered_json;

// The real core, with writes counted, writes of one file made to fail, and
// the read of one file held until released.
class ScriptedCore {
 public:
  // The callable captures this, so the ScriptedCore must outlive the client that holds it. The
  // mutex is held for the scripting and the counting but not while the real command runs, so a
  // test can poll writesOf() or holding() in the meantime.
  CoreClient::Backend backend() {
    return [this](const std::string& name, const Json& args,
                  const core::CallContext& ctx) -> core::CommandResult {
      // A command without a relativePath gives an empty string here. An empty failWrite_ or
      // holdRead_ matches no command that names a file, which is how failWritesOf("") turns the
      // failure off again.
      const std::string file = args.value("relativePath", std::string());
      {
        // A unique_lock, since the wait below has to give the mutex back while it sleeps. With it
        // held, release() could never set released_.
        std::unique_lock lock(m_);
        // The failure comes back before the real surface is called, so the file on disk keeps its
        // old content and the write is not counted.
        if (name == "write_project_file" && file == failWrite_)
          return fail("Failed to write " + file + ": Disk full");
        if (name == "read_project_file" && file == holdRead_) {
          // Cleared before waiting, which makes the hold good for one read: a second read of the
          // same file goes straight through. held_ changes under the same lock, so holding() being
          // true means the read has really arrived here.
          holdRead_.clear();
          held_ = true;
          // The predicate covers both a spurious wake-up and a release() that came before the read
          // did; in that case the read does not stop at all.
          cv_.wait(lock, [this] { return released_; });
        }
      }
      auto result = surface_.call(name, args, ctx);
      // Counted once on disk, so a test that sees the count can read the file.
      if (name == "write_project_file" && result) {
        std::lock_guard lock(m_);
        writes_.push_back(file);
      }
      return result;
    };
  }
  // Counts successful writes since the fixture was made, matched on the path as the command gave
  // it, such as "YAML/MapInfos.yaml". Nothing resets the list, so a test with two saves expects 1
  // and then 2.
  int writesOf(const std::string& file) {
    std::lock_guard lock(m_);
    return static_cast<int>(std::count(writes_.begin(), writes_.end(), file));
  }
  // Stays in force until another name is set, so repeated saves keep failing. One file can fail at
  // a time; a new name replaces the old one.
  void failWritesOf(std::string file) {
    std::lock_guard lock(m_);
    failWrite_ = std::move(file);
  }
  // Set this before the action that triggers the read. Both flags are reset together, otherwise a
  // release() from an earlier hold would let the new read pass without stopping.
  void holdReadOf(std::string file) {
    std::lock_guard lock(m_);
    holdRead_ = std::move(file);
    held_ = released_ = false;
  }
  bool holding() {
    std::lock_guard lock(m_);
    return held_;
  }
  // With no read waiting this just sets the flag, so TearDown can call it whether or not a test
  // held anything.
  void release() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  // Real commands against the temporary project, so what the tests read back from disk went
  // through the same parsing and writing as in the program.
  core::CommandSurface surface_ = core::makeCommandSurface();
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> writes_;
  std::string failWrite_, holdRead_;
  bool held_ = false, released_ = false;
};

// One chain, Town > Inn > Cellar, with Inn folded: two rows show at first, and Cellar appears once
// Inn is unfolded. The orders equal the ids, which the undo checks rely on. Some tests compare the
// serialized document with this text byte for byte, so its layout matters as much as its values.
const char* kInfos = R"(---
1: !ruby/object:RPG::MapInfo
  expanded: true
  name: Town
  order: 1
  parent_id: 0
  scroll_x: 0
  scroll_y: 0
2: !ruby/object:RPG::MapInfo
  expanded: false
  name: Inn
  order: 2
  parent_id: 1
  scroll_x: 0
  scroll_y: 0
3: !ruby/object:RPG::MapInfo
  expanded: true
  name: Cellar
  order: 3
  parent_id: 2
  scroll_x: 0
  scroll_y: 0
)";

// Two cells wide, one high, three layers: each line of the table is one row of one layer, and with
// a height of 1 line n is layer n. The two events give the "Events (2)" and "2 events" texts in
// the tests, and the paste test expects this text back unchanged.
const char* kMap1 = R"(--- !ruby/object:RPG::Map
bgm: !ruby/object:RPG::BGM
  name: Town Theme
  pitch: 100
  volume: 100
data: !ruby/object:Table
  x: 2
  y: 1
  z: 3
  data:
  - 0000 0000
  - 0000 0000
  - 0000 0000
events:
  1: !ruby/object:RPG::Event
    id: 1
    name: Guard
  2: !ruby/object:RPG::Event
    id: 2
    name: Chest
parallax_name: Sky
)";

// The counterpart of the first map: empty music and parallax names, whose labels must stay hidden,
// and no events. The deletion test compares it byte for byte after an undo.
const char* kMap2 = R"(--- !ruby/object:RPG::Map
bgm: !ruby/object:RPG::BGM
  name: ''
  pitch: 100
  volume: 100
data: !ruby/object:Table
  x: 1
  y: 1
  z: 3
  data:
  - '0000'
  - '0000'
  - '0000'
events: {}
parallax_name: ''
)";

// A map without a tile table.
const char* kMap3 = "--- !ruby/object:RPG::Map\nevents: {}\n";

// Each test puts its own MapInfos.yaml before calling start(); SetUp writes the three map files
// and no more, which leaves the case without a MapInfos.yaml open to test.
class MapsViewTest : public ::testing::Test {
 protected:
  // The language is fixed because the tests compare English texts. Client, model and later the
  // view are built in that order, as each takes a pointer to the one before. Tests that run
  // several cases in a loop call TearDown and SetUp themselves to get a new set.
  void SetUp() override {
    Localisation::instance().setLanguage("en");
    ASSERT_TRUE(dir_.isValid());
    put("YAML/Map001.yaml", kMap1);
    put("YAML/Map002.yaml", kMap2);
    put("YAML/Map003.yaml", kMap3);
    client_ = std::make_unique<CoreClient>(core_.backend());
    model_ = std::make_unique<ProjectModel>(client_.get());
    model_->setProject(dir_.path());
  }
  // The release comes first: a read still held in the backend would otherwise stay blocked while
  // its client is being destroyed. The view, model and client then go in the reverse of the order
  // they were built in, so none is left with a pointer to something already gone.
  void TearDown() override {
    core_.release();
    view_.reset();
    model_.reset();
    client_.reset();
  }

  // Makes the folder if needed and replaces an existing file, so a test can override a map that
  // SetUp wrote. The ASSERT leaves this helper alone; the calling test goes on with the failure
  // recorded.
  void put(const QString& rel, const QByteArray& text) {
    QDir().mkpath(QFileInfo(dir_.filePath(rel)).absolutePath());
    QFile f(dir_.filePath(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // The marker keeps a file that is not there apart from an empty one, and shows up in the failure
  // text of a comparison.
  QByteArray read(const QString& rel) {
    QFile f(dir_.filePath(rel));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // Parses the file itself rather than asking the model, so a test sees what was saved and not
  // what is pending. Entries are found by the id as text, as in infos["1"]["name"].
  Json infosOnDisk() {
    auto doc = yaml::YamlDocument::parse(read("YAML/MapInfos.yaml").toStdString());
    return doc ? yaml::toPlain(*doc) : Json("<unparsable>");
  }

  // Call it after the files are in place. Opening a map goes on after setProject() returns, so
  // this waits until Map001.yaml is current and its loading is over; a test that acted sooner
  // could edit a map that is not there yet. The error reporter collects messages in errors_ for
  // the tests to count.
  void start() {
    view_ = std::make_unique<MapsView>(model_.get());
    view_->setErrorReporter([this](const QString& text) { errors_ << text; });
    view_->resize(1000, 600);
    view_->show();
    view_->setProject({"Map001.yaml", "Map002.yaml", "Map003.yaml"}, "vxace");
    ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map001.yaml" && !view_->isLoading(); }));
  }
  // The rows as the tree lists them now, from top to bottom. Maps below a folded one are left out,
  // so {1, 2} with the usual project means that Cellar is hidden, not missing.
  std::vector<int64_t> rowIds() {
    std::vector<int64_t> ids;
    for (const auto& r : view_->tree()->rows()) ids.push_back(r.id);
    return ids;
  }
  // The point is in the viewport's coordinates, so events built from it go to list->viewport() and
  // not to the list. The map must have a row at the moment, not be hidden under a folded parent.
  QPoint rowCenter(int64_t id) {
    auto* list = view_->tree()->list();
    return list->visualItemRect(list->item(view_->tree()->rowIndexOf(id))).center();
  }
  // Sends a drag over and a drop onto `target` (a row's id, or 0 for the root
  // zone); true when the drop was accepted.
  bool drop(QMimeData* data, int64_t target, MapTreeView::DropPlace place = MapTreeView::DropPlace::Onto) {
    // Takes ownership, so the data is freed on the refused path as well. Callers pass new data for
    // each drop and do not use it afterwards.
    std::unique_ptr<QMimeData> owned(data);
    // The root zone is a widget of its own outside the list, so both the receiver of the events
    // and the coordinates change with the target.
    QWidget* on = target == 0 ? view_->tree()->rootZone() : view_->tree()->list()->viewport();
    QPoint at = target == 0 ? on->rect().center() : rowCenter(target);
    if (target != 0 && place != MapTreeView::DropPlace::Onto) {
      auto* list = view_->tree()->list();
      const QRect r = list->visualItemRect(list->item(view_->tree()->rowIndexOf(target)));
      // Two pixels inside the row's edge: near enough to count as between rows, yet still on the
      // target's own row and not on its neighbour.
      at.setY(place == MapTreeView::DropPlace::Before ? r.top() + 2 : r.bottom() - 2);
    }
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, {});
    // sendEvent returns after the widget has handled the event, so acceptance can be read right
    // away. Enter, move and drop follow the order Qt uses in a real drag.
    QApplication::sendEvent(on, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(on, &move);
    // A refused move ends it here, as Qt gives no drop to a widget that turned the move down.
    // False can thus mean refused while hovering or refused on the drop.
    if (!move.isAccepted()) return false;
    QDropEvent dropEvent(at, Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(on, &dropEvent);
    return dropEvent.isAccepted();
  }
  // The optional tells "not finished yet" from "finished and failed", so the wait ends for either
  // outcome. Pass false where the save is meant to fail. A save with nothing to write also reports
  // true, so success alone does not show that a file was written; the tests check writesOf() for
  // that.
  void saveAndWait(bool expected) {
    std::optional<bool> result;
    view_->save([&](bool ok) { result = ok; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, expected) << view_->saveError().toStdString();
  }

  // Members are destroyed from the last to the first: the view, model and client go before the
  // core they call into, and the folder is removed at the end.
  QTemporaryDir dir_;
  ScriptedCore core_;
  std::unique_ptr<CoreClient> client_;
  std::unique_ptr<ProjectModel> model_;
  std::unique_ptr<MapsView> view_;
  QStringList errors_;
};

// Walks through the three map files in turn: one with everything set, one with empty names and no
// events, one without a tile table. The last step returns to the first map.
TEST_F(MapsViewTest, TheTreeComesFromMapInfosAndTheFirstMapOpensWithItsHeader) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2}));  // Inn is folded: Cellar is hidden
  EXPECT_EQ(view_->tree()->rows()[1].depth, 1);
  EXPECT_EQ(view_->tree()->openFile(), "Map001.yaml");
  EXPECT_EQ(view_->nameField()->text(), "Town");
  EXPECT_FALSE(view_->dirtyMark()->isVisible());
  EXPECT_EQ(view_->bgmLabel()->text(), "Town Theme");
  EXPECT_EQ(view_->parallaxLabel()->text(), "Sky");
  EXPECT_EQ(view_->eventModeButton()->text(), "Events (2)");
  EXPECT_TRUE(view_->propertiesButton()->isEnabled());
  EXPECT_EQ(view_->paletteColumn()->width(), MapsView::kPaletteColumnWidth);
  EXPECT_EQ(view_->tree()->width(), MapTreeView::kWidth);

  view_->selectMap("Map002.yaml");
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map002.yaml" && !view_->isLoading(); }));
  EXPECT_FALSE(view_->bgmLabel()->isVisible());  // an empty name is not shown
  EXPECT_FALSE(view_->parallaxLabel()->isVisible());
  EXPECT_EQ(view_->eventModeButton()->text(), "Events (0)");

  view_->selectMap("Map003.yaml");
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map003.yaml" && !view_->isLoading(); }));
  EXPECT_EQ(view_->areaMessage(), "No map table data found.");
  // A map without a table still becomes the current one, but the canvas has nothing to edit:
  // callers of canvasData() must expect null here.
  EXPECT_EQ(view_->canvasData(), nullptr);

  // Back to a map read before: from the cache, without reading the file again.
  view_->selectMap("Map001.yaml");
  // No wait on purpose: a map in the cache has to be open by the time selectMap() returns, so a
  // switch that went back to reading the file would fail here.
  EXPECT_EQ(view_->currentFile(), "Map001.yaml");
  EXPECT_FALSE(view_->isLoading());
}

// Typing changes the document in the model and the tree row at once, while the file waits for the
// save. The map name lives in MapInfos.yaml and not in the map's own file, hence the two separate
// counts.
TEST_F(MapsViewTest, RenamingMarksDirtyAndSaveWritesOnlyMapInfos) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  QSignalSpy dirty(view_.get(), &SectionView::dirtyChanged);
  view_->nameField()->setFocus();
  view_->nameField()->selectAll();
  QTest::keyClicks(view_->nameField(), "Harbour");
  EXPECT_TRUE(view_->isDirty());
  EXPECT_TRUE(view_->dirtyMark()->isVisible());
  // At least one, since how often the signal comes while seven characters are typed is not part of
  // the contract. What counts is that the first one says dirty.
  ASSERT_GE(dirty.count(), 1);
  EXPECT_TRUE(dirty.first().first().toBool());
  EXPECT_EQ(view_->tree()->rows()[0].name, "Harbour");
  EXPECT_EQ(core_.writesOf("YAML/MapInfos.yaml"), 0);  // written by the save, not by typing

  const QByteArray mapBefore = read("YAML/Map001.yaml");
  saveAndWait(true);
  EXPECT_FALSE(view_->isDirty());
  EXPECT_FALSE(view_->dirtyMark()->isVisible());
  // Only what changed is written: the map file is not touched.
  EXPECT_EQ(core_.writesOf("YAML/Map001.yaml"), 0);
  EXPECT_EQ(core_.writesOf("YAML/MapInfos.yaml"), 1);
  EXPECT_EQ(read("YAML/Map001.yaml"), mapBefore);
  const Json infos = infosOnDisk();
  EXPECT_EQ(infos["1"]["name"], "Harbour");
  EXPECT_EQ(infos["2"]["name"], "Inn");
  EXPECT_EQ(infos["3"]["name"], "Cellar");
  // Looked for in the raw text, because the plain form used above is compared by values and does
  // not show whether the Ruby tag survived the save.
  EXPECT_TRUE(read("YAML/MapInfos.yaml").contains("1: !ruby/object:RPG::MapInfo"));
}

// Two kinds of change to the same file: a fold is view state and goes to disk immediately, a move
// is an edit and waits. The write count tells them apart, 1 after the fold and 2 after the save.
TEST_F(MapsViewTest, FoldsAreWrittenAtOnceAndMovesWaitForSave) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  auto* list = view_->tree()->list();
  // The fold button of Inn unfolds it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, view_->tree()->foldButtonRect(1).center());
  // The write ends after the click has returned, so the count is waited for before the file is
  // read.
  ASSERT_TRUE(waitFor([&] { return core_.writesOf("YAML/MapInfos.yaml") == 1; }));
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(infosOnDisk()["2"]["expanded"], true) << read("YAML/MapInfos.yaml").toStdString();
  EXPECT_EQ(view_->currentFile(), "Map001.yaml");  // folding opens nothing
  EXPECT_FALSE(view_->isDirty());

  // Refused: onto itself, onto a descendant, and text from another program.
  struct Refused {
    const char* what;
    QMimeData* data;
    int64_t target;
  };
  auto text = new QMimeData;
  text->setText("3");
  // The drag data carries a map id in a form of its own, so the plain text "3" is refused although
  // it looks like an id. Cellar can be a target here because Inn was unfolded above.
  for (const Refused& r :
       {Refused{"self", MapTreeView::makeDragData(1), 1},
        Refused{"grandchild", MapTreeView::makeDragData(1), 3}, Refused{"plain text", text, 1}}) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(drop(r.data, r.target));
  }

  // Cellar onto Town (its last child), then Inn to the root (the last root):
  // edits of the project, held until the save.
  ASSERT_TRUE(drop(MapTreeView::makeDragData(3), 1));
  ASSERT_TRUE(drop(MapTreeView::makeDragData(2), 0));
  // Cellar is now Town's child and Inn a root after Town, which reads 1, 3, 2 from top to bottom.
  // Inn no longer has children, so nothing is hidden.
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 3, 2}));
  EXPECT_EQ(view_->tree()->rows()[1].depth, 1);
  EXPECT_TRUE(view_->isDirty());
  EXPECT_TRUE(model_->modified("YAML/MapInfos.yaml"));
  // Gives a write that should not happen time to happen. Without this pause the unchanged count
  // below would prove little.
  QTest::qWait(30);
  EXPECT_EQ(core_.writesOf("YAML/MapInfos.yaml"), 1);
  EXPECT_EQ(infosOnDisk()["2"]["parent_id"], 1);

  saveAndWait(true);
  EXPECT_EQ(core_.writesOf("YAML/MapInfos.yaml"), 2);
  const Json infos = infosOnDisk();
  EXPECT_EQ(infos["3"]["parent_id"], 1);
  EXPECT_EQ(infos["2"]["parent_id"], 0);
  // The order rises as the tree reads depth first, as the engines keep it;
  // only Inn, now last, had to change.
  EXPECT_EQ(infos["1"]["order"], 1);
  EXPECT_EQ(infos["3"]["order"], 3);
  EXPECT_EQ(infos["2"]["order"], 4);
  EXPECT_EQ(infos["2"]["expanded"], true);  // the fold written before is still there
  EXPECT_FALSE(view_->isDirty());
}

// A map opens on the completed click, not on the press, because a press can still turn into a
// drag. The test takes a click on Inn first and then a real drag of Town, which must leave Inn's
// map open and its row current.
TEST_F(MapsViewTest, APressOpensNothingAndTheDragLeavesTheRowsInPlace) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  auto* list = view_->tree()->list();
  const QPoint inn = rowCenter(2);
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, inn);
  QTest::qWait(30);
  EXPECT_EQ(view_->currentFile(), "Map001.yaml");  // pressed, not yet clicked
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, inn);
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map002.yaml" && !view_->isLoading(); }));

  // A real drag: the rows stay where they were, the root zone shows in its own place.
  const QPoint listTop = list->mapTo(view_->tree(), QPoint(0, 0));
  QWidget* zone = view_->tree()->rootZone();
  EXPECT_FALSE(zone->isVisible());
  bool checked = false;
  // The checks run inside the signal, while the drag is on; afterwards the root zone is hidden
  // again. The flag shows that the handler ran, since expectations in a slot that is never called
  // would pass unnoticed.
  QObject::connect(view_->tree(), &MapTreeView::dragStarting, view_.get(), [&](int64_t id) {
    checked = true;
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(zone->isVisible());
    EXPECT_GT(zone->height(), 20);
    EXPECT_LT(zone->geometry().bottom(), listTop.y());  // above the rows, not on them
    EXPECT_EQ(list->mapTo(view_->tree(), QPoint(0, 0)), listTop);
    EXPECT_EQ(view_->tree()->draggedId(), 1);
    // The timer fires in the event loop that the drag runs and ends it there. No release ever
    // comes from the test, so without this the drag would go on waiting.
    QTimer::singleShot(0, [] { QDrag::cancel(); });
  });
  const QPoint town = rowCenter(1);
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, town);
  // Farther than the platform's start distance, so the second move counts as a drag whatever that
  // setting is.
  const QPoint away = town + QPoint(0, QApplication::startDragDistance() + 4);
  // The first move makes it a drag, the next one starts it.
  for (const QPoint& at : {town + QPoint(0, 1), away}) {
    // A move has no button of its own, hence NoButton first, but the left one is reported as held
    // down; a move without a held button is no drag.
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(list->viewport(), &move);
  }
  ASSERT_TRUE(waitFor([&] { return checked; }));
  // draggedId() goes back to 0 when the drag is over, so the checks below see the tree at rest.
  ASSERT_TRUE(waitFor([&] { return view_->tree()->draggedId() == 0; }));
  EXPECT_FALSE(zone->isVisible());
  QTest::qWait(30);
  EXPECT_EQ(view_->currentFile(), "Map002.yaml");  // the drag opened nothing
  EXPECT_EQ(view_->tree()->list()->currentRow(), view_->tree()->rowIndexOf(2));
}

// Dropping beside a row makes the map a sibling of that row, while dropping onto it makes it a
// child. The test follows the order numbers through a move, its undo, its redo and the opposite
// move.
TEST_F(MapsViewTest, DroppingBetweenRowsReordersAsOneStep) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  using Place = MapTreeView::DropPlace;
  // Inn above Town: a root, first of all.
  ASSERT_TRUE(drop(MapTreeView::makeDragData(2), 1, Place::Before));
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{2, 1}));
  // Read depth first, the tree is now Inn 2, Cellar 3, Town 1. The numbers must rise in that
  // order, and giving Town 4 is enough for it; Inn and Cellar keep theirs.
  EXPECT_EQ(view_->plainInfos()["2"]["parent_id"], 0);
  EXPECT_EQ(view_->plainInfos()["2"]["order"], 2);
  EXPECT_EQ(view_->plainInfos()["3"]["order"], 3);  // Cellar goes with Inn
  EXPECT_EQ(view_->plainInfos()["1"]["order"], 4);  // only Town had to change
  EXPECT_TRUE(view_->isDirty());
  QTest::qWait(30);
  EXPECT_EQ(core_.writesOf("YAML/MapInfos.yaml"), 0);

  // Refused beside itself, where nothing would change.
  EXPECT_FALSE(drop(MapTreeView::makeDragData(2), 2, Place::After));
  // Town already follows Inn: Cellar, which lies between them in depth-first order, is a child of
  // Inn and not a sibling.
  EXPECT_FALSE(drop(MapTreeView::makeDragData(1), 2, Place::After));

  // One undo brings every field back.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2}));
  for (const char* id : {"1", "2", "3"}) {
    SCOPED_TRACE(id);
    // The fixture's orders equal its ids, so converting the key gives the expected number.
    EXPECT_EQ(view_->plainInfos()[id]["order"], std::stoi(id));
  }
  EXPECT_EQ(view_->plainInfos()["2"]["parent_id"], 1);
  // Not just equal values: after the undo the model knows that it is back at the saved state, so
  // the file no longer counts as changed.
  EXPECT_FALSE(model_->modified("YAML/MapInfos.yaml"));

  // Redone, then Town back above Inn: both roots, numbered in their new order.
  ASSERT_TRUE(view_->redo());
  // The redo gives Inn 2, Cellar 3 and Town 4 again. With Town moved in front it gets 1, the free
  // number below Inn's 2, and the saved orders are 1, 2, 3.
  ASSERT_TRUE(drop(MapTreeView::makeDragData(1), 2, Place::Before));
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2}));
  saveAndWait(true);
  const Json infos = infosOnDisk();
  EXPECT_EQ(infos["2"]["parent_id"], 0);
  EXPECT_EQ(infos["1"]["order"], 1);
  EXPECT_EQ(infos["2"]["order"], 2);
  EXPECT_EQ(infos["3"]["order"], 3);
}

// Here both kinds of change meet in one file. The fold has to reach the disk without taking the
// unsaved name along, and the name must survive in the model after that write.
TEST_F(MapsViewTest, AFoldWhileARenameIsUnsavedWritesTheFoldAloneAndKeepsTheRename) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  view_->nameField()->setFocus();
  view_->nameField()->selectAll();
  QTest::keyClicks(view_->nameField(), "Harbour");
  ASSERT_TRUE(view_->isDirty());
  auto* list = view_->tree()->list();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, view_->tree()->foldButtonRect(1).center());
  ASSERT_TRUE(waitFor([&] { return core_.writesOf("YAML/MapInfos.yaml") == 1; }));
  EXPECT_EQ(infosOnDisk()["2"]["expanded"], true);
  EXPECT_EQ(infosOnDisk()["1"]["name"], "Town") << "the unsaved rename is not written with the fold";
  // Still unsaved here, and the fold is no step: one undo takes the rename back.
  EXPECT_TRUE(view_->isDirty());
  EXPECT_EQ(view_->tree()->rows()[0].name, "Harbour");
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(view_->tree()->rows()[0].name, "Town");
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2, 3}));  // still unfolded
  // The document now holds the fold and the old name, which is exactly what was written, so
  // undoing the rename alone makes it clean. Had the fold stayed a pending change, the view would
  // still be dirty here.
  EXPECT_FALSE(view_->isDirty());
  ASSERT_TRUE(view_->redo());
  saveAndWait(true);
  EXPECT_EQ(infosOnDisk()["1"]["name"], "Harbour");
  EXPECT_EQ(infosOnDisk()["2"]["expanded"], true);
}

// Renames and tree moves are edits of MapInfos.yaml and not of the map file, yet the canvas
// toolbar has to follow them too. The fold in the middle is the exception.
TEST_F(MapsViewTest, TheUndoButtonsFollowEveryKindOfStep) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  auto* bar = view_->findChild<maps::CanvasToolbar*>();
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->undoButton()->isEnabled());
  // A fold is view state: no step, the buttons stay.
  auto* list = view_->tree()->list();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, view_->tree()->foldButtonRect(1).center());
  ASSERT_TRUE(waitFor([&] { return core_.writesOf("YAML/MapInfos.yaml") == 1; }));
  EXPECT_FALSE(bar->undoButton()->isEnabled());
  struct Case {
    const char* what;
    // Performs exactly one step. The single undo below must use up the history, so an action that
    // made two steps would leave the button enabled and fail.
    std::function<void()> step;
  };
  const Case cases[] = {
      {"a rename", [&] { QTest::keyClicks(view_->nameField(), "x"); }},
      {"a move in the tree", [&] { ASSERT_TRUE(drop(MapTreeView::makeDragData(3), 1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.step();
    EXPECT_TRUE(bar->undoButton()->isEnabled());
    // In the second case this also shows that a new step drops what could be redone: the first
    // case ends with an undo and so leaves its rename ready for redo.
    EXPECT_FALSE(bar->redoButton()->isEnabled());
    bar->undoButton()->click();
    EXPECT_FALSE(bar->undoButton()->isEnabled());
    EXPECT_TRUE(bar->redoButton()->isEnabled());
    bar->redoButton()->click();
    // Redo and undo once more leave the project as the case found it, so the next one starts
    // without anything to undo.
    bar->undoButton()->click();
  }
}

// The keys are sent to the list itself. Left and Right depend on the row: Right unfolds, Left
// folds an unfolded map and otherwise goes to the parent. Each step waits for its result, as the
// next key acts on the row that is then current.
TEST_F(MapsViewTest, KeyboardMovesOpenMapsAndFolds) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  auto* list = view_->tree()->list();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map002.yaml" && !view_->isLoading(); }));
  QTest::keyClick(list, Qt::Key_Right);  // unfolds Inn
  ASSERT_TRUE(waitFor([&] { return rowIds().size() == 3; }));
  // The last visible row is Cellar, but only because Inn was unfolded just before; with Inn
  // folded, End would stop at Inn.
  QTest::keyClick(list, Qt::Key_End);
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map003.yaml" && !view_->isLoading(); }));
  QTest::keyClick(list, Qt::Key_Left);  // no children: to the parent
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map002.yaml" && !view_->isLoading(); }));
  QTest::keyClick(list, Qt::Key_Left);  // unfolded parent: folds
  ASSERT_TRUE(waitFor([&] { return rowIds().size() == 2; }));
  QTest::keyClick(list, Qt::Key_Home);
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map001.yaml"; }));

  // The search field: a filter, "No maps found.", and Down into the list.
  auto* search = view_->tree()->searchField();
  search->setFocus();
  QTest::keyClicks(search, "zzz");
  EXPECT_TRUE(view_->tree()->emptyLabel()->isVisible());
  EXPECT_EQ(view_->tree()->emptyLabel()->text(), "No maps found.");
  // Emptied first, as the next letters would otherwise be added to "zzz" and match nothing.
  search->clear();
  QTest::keyClicks(search, "cell");
  // Inn was folded by the last Left, so Cellar can show here only because the filter opens the way
  // down to a match. The match ignores case: "cell" finds "Cellar".
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2, 3}));  // ancestors shown, unfolded
  QTest::keyClick(search, Qt::Key_Down);
  EXPECT_TRUE(list->hasFocus());
}

// Edits of two files are made, a name in MapInfos.yaml and a tile in Map001.yaml, then the map is
// left and opened again. The edits have to last through the switch and through a save that fails.
TEST_F(MapsViewTest, SwitchingMapsWritesNothingAndAFailedSaveKeepsTheEdits) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  QTest::keyClicks(view_->nameField(), " North");
  // Cells are indexed by layer, row and column, so this is layer 0, y 0, x 1. Writing to the
  // canvas alone changes no document; commitLayers() below turns it into an edit, with the same
  // cell given as a rectangle in x, y order.
  view_->canvas()->layers().layers[0][0][1] = 0x0600;
  ASSERT_TRUE(view_->commitLayers(QRect(1, 0, 1, 1)));
  view_->selectMap("Map002.yaml");
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map002.yaml" && !view_->isLoading(); }));
  QTest::qWait(30);
  EXPECT_EQ(core_.writesOf("YAML/MapInfos.yaml"), 0);
  EXPECT_EQ(core_.writesOf("YAML/Map001.yaml"), 0);
  // The map left is marked unsaved in the tree; coming back shows its edits.
  EXPECT_TRUE(view_->tree()->isUnsaved("Map001.yaml"));
  EXPECT_FALSE(view_->tree()->isUnsaved("Map002.yaml"));
  view_->selectMap("Map001.yaml");
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map001.yaml" && !view_->isLoading(); }));
  EXPECT_EQ(view_->canvas()->layers().layers[0][0][1], 0x0600);
  EXPECT_EQ(view_->nameField()->text(), "Town North");

  // Fails for one of the two files to be saved. The save as a whole must then report failure and
  // the view must stay dirty, whatever became of the map file.
  core_.failWritesOf("YAML/MapInfos.yaml");
  saveAndWait(false);
  EXPECT_TRUE(view_->saveError().contains("Disk full")) << view_->saveError().toStdString();
  EXPECT_TRUE(view_->isDirty());
  EXPECT_EQ(view_->nameField()->text(), "Town North");

  // Once the disk takes it, Save writes both files.
  core_.failWritesOf("");
  saveAndWait(true);
  EXPECT_FALSE(view_->isDirty());
  EXPECT_FALSE(view_->tree()->isUnsaved("Map001.yaml"));
  EXPECT_EQ(infosOnDisk()["1"]["name"], "Town North");
  // The table stores each tile as four hex digits: the untouched first cell is 0000 and the
  // second, set to 0x0600 above, is 0600.
  EXPECT_NE(read("YAML/Map001.yaml").indexOf("0000 0600"), -1) << read("YAML/Map001.yaml").toStdString();
}

// The tree only asks for a revert through a signal; the model carries it out. Two files are
// changed beforehand to show that the revert stays with the one it was asked for.
TEST_F(MapsViewTest, RevertFileInTheTreeReadsOneMapFromDiskAgain) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  const QByteArray onDisk = read("YAML/Map001.yaml");
  std::unique_ptr<QMenu> clean(view_->tree()->makeContextMenu(0));
  auto* action = clean->findChild<QAction*>("revertFileAction");
  ASSERT_TRUE(action);
  EXPECT_FALSE(action->isEnabled()) << "nothing to revert";

  view_->canvas()->layers().layers[0][0][0] = 0x0600;
  ASSERT_TRUE(view_->commitLayers(QRect(0, 0, 1, 1)));
  QTest::keyClicks(view_->nameField(), " North");  // MapInfos.yaml: not this file's
  ASSERT_TRUE(view_->tree()->isUnsaved("Map001.yaml"));
  // A second menu, built after the edit, since the first one was made while there was nothing to
  // revert. The test owns both.
  std::unique_ptr<QMenu> menu(view_->tree()->makeContextMenu(0));
  action = menu->findChild<QAction*>("revertFileAction");
  ASSERT_TRUE(action && action->isEnabled());
  QSignalSpy asked(view_->tree(), &MapTreeView::revertRequested);
  action->trigger();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.first().at(0).toString(), "Map001.yaml");

  // What the window does once the user confirms.
  std::optional<std::optional<QString>> reverted;
  model_->revert("YAML/Map001.yaml", [&](std::optional<QString> error) { reverted = error; });
  ASSERT_TRUE(waitFor([&] { return reverted.has_value(); }));
  EXPECT_FALSE(reverted->has_value());
  EXPECT_EQ(view_->canvas()->layers().layers[0][0][0], 0);
  EXPECT_FALSE(view_->tree()->isUnsaved("Map001.yaml"));
  EXPECT_FALSE(model_->modified("YAML/Map001.yaml"));
  EXPECT_TRUE(model_->modified("YAML/MapInfos.yaml")) << "the other file keeps its edit";
  EXPECT_EQ(view_->nameField()->text(), "Town North");
  EXPECT_EQ(read("YAML/Map001.yaml"), onDisk);
}

// A right click on a row, as the user gives it: one menu with what can be
// done to that map, Revert File among it.
TEST_F(MapsViewTest, ARightClickOnARowOffersTheMapsActionsAndRevertFile) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  view_->canvas()->layers().layers[0][0][0] = 0x0600;
  ASSERT_TRUE(view_->commitLayers(QRect(0, 0, 1, 1)));
  QListWidget* list = view_->tree()->list();
  const QPoint at = list->visualItemRect(list->item(0)).center();
  // Sent to the viewport, as a real right click would be, with the local point to find the row and
  // the global one for placing the menu.
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &click);
  QMenu* menu = nullptr;
  // The view may own other menus that are not open, so the visible one is taken. It is looked for
  // in a wait because it need not be there when the event returns.
  ASSERT_TRUE(waitFor([&] {
    for (QMenu* m : view_->findChildren<QMenu*>())
      if (m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  for (const char* name :
       {"newMap", "copyMap", "pasteMap", "shiftMap", "mapProperties", "deleteMap", "revertFileAction"})
    EXPECT_TRUE(menu->findChild<QAction*>(QString::fromLatin1(name))) << name;
  auto* revert = menu->findChild<QAction*>("revertFileAction");
  ASSERT_TRUE(revert);
  EXPECT_TRUE(revert->isEnabled());
  QSignalSpy asked(view_->tree(), &MapTreeView::revertRequested);
  revert->trigger();
  // Triggering the action asks once and changes nothing by itself; carrying out the revert is left
  // to whoever receives the signal.
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.first().at(0).toString(), "Map001.yaml");
  menu->close();
}

// Two maps that cannot be edited, one without a table and one that does not parse. Calls that
// would mark or save them must neither claim unsaved edits nor write the file.
TEST_F(MapsViewTest, EditsWithNowhereToGoDoNotReadAsSaved) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  view_->selectMap("Map003.yaml");  // no tile table: nothing for the canvas
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map003.yaml" && !view_->isLoading(); }));
  view_->markMapEdited();
  EXPECT_FALSE(view_->isDirty());  // no layers, no edits
  // The bracket is never closed, so the parser rejects the file. It was not in the first list
  // either, which is why setProject() is called again below.
  put("YAML/Map004.yaml", "--- [not, a, map\n");
  view_->setProject({"Map001.yaml", "Map004.yaml"}, "vxace");
  view_->selectMap("Map004.yaml");
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map004.yaml" && !view_->isLoading(); }));
  EXPECT_TRUE(view_->areaMessage().startsWith("Could not open Map004.yaml"))
      << view_->areaMessage().toStdString();
  saveAndWait(true);  // nothing dirty: nothing to write
  EXPECT_EQ(core_.writesOf("YAML/Map004.yaml"), 0);
}

// The first choice is made to finish after the second one was taken. Its late result must not open
// Map002.yaml over the map the user asked for last.
TEST_F(MapsViewTest, TheLatestChoiceWins) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  QStringList opened;
  // Connected after start(), so the opening of Map001.yaml is not in the list.
  QObject::connect(view_.get(), &MapsView::mapOpened, view_.get(), [&](const QString& f) { opened << f; });
  core_.holdReadOf("YAML/Map002.yaml");
  view_->selectMap("Map002.yaml");
  // Waits until the read is really under way. If the second choice came sooner, the first might
  // never have started and the test would show nothing.
  ASSERT_TRUE(waitFor([&] { return core_.holding(); }));
  EXPECT_EQ(view_->areaMessage(), "Loading map data...");
  view_->selectMap("Map003.yaml");
  core_.release();
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map003.yaml" && !view_->isLoading(); }));
  // Time for the late result of Map002.yaml to arrive; only then does a list with the single entry
  // Map003.yaml mean something.
  QTest::qWait(30);
  EXPECT_EQ(opened, QStringList{"Map003.yaml"});
  EXPECT_EQ(view_->currentFile(), "Map003.yaml");
  EXPECT_EQ(view_->tree()->openFile(), "Map003.yaml");
}

// The view does not own the document: the model can change it for another editor, and the header
// has to follow without the map being chosen again.
TEST_F(MapsViewTest, AMapChangedElsewhereIsReadAgain) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  ASSERT_EQ(view_->bgmLabel()->text(), "Town Theme");
  // Another view edits the same document through the model.
  model::Edit edit;
  // The path leads by key from the document's root to one value and replaces it. The file on disk
  // is not involved.
  edit.changes.push_back(model::Change::replace("YAML/Map001.yaml", {model::PathStep::byKey("parallax_name")},
                                                yaml::YamlNode::makeString("Clouds")));
  ASSERT_TRUE(model_->apply(std::move(edit)));
  ASSERT_TRUE(waitFor([&] { return view_->parallaxLabel()->text() == "Clouds"; }));
}

// With the file unreadable, a save built from the map list would lose the names and the nesting it
// still contains. So the moves are refused, the name field is read-only and the bytes must come
// out as they went in.
TEST_F(MapsViewTest, AnUnreadableMapInfosIsNeverWrittenOver) {
  const QByteArray broken = "1: !ruby/object:RPG::MapInfo\n  name: [Town\n";
  put("YAML/MapInfos.yaml", broken);
  start();
  EXPECT_TRUE(view_->tree()->noticeLabel()->isVisible());
  EXPECT_EQ(view_->infosState(), MapsView::InfosState::Unreadable);
  // Ids and names come from the file names, Map001.yaml giving id 1 and the name "Map001". With no
  // parents known, no map is hidden below another.
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2, 3}));  // from the files alone
  EXPECT_EQ(view_->tree()->rows()[0].name, "Map001");
  EXPECT_TRUE(view_->nameField()->isReadOnly());

  EXPECT_FALSE(drop(MapTreeView::makeDragData(2), 1));
  EXPECT_FALSE(drop(MapTreeView::makeDragData(2), 0));
  QTest::keyClicks(view_->nameField(), "Renamed");
  EXPECT_FALSE(view_->isDirty());
  saveAndWait(true);
  QTest::qWait(30);
  EXPECT_EQ(core_.writesOf("YAML/MapInfos.yaml"), 0);
  EXPECT_EQ(read("YAML/MapInfos.yaml"), broken);
}

// A missing file differs from an unreadable one: there is nothing to lose, so moves are allowed.
// The first one has to create entries for the maps that were not moved as well, or they would be
// missing from the new file.
TEST_F(MapsViewTest, WithoutMapInfosTheFirstChangeWritesEveryMap) {
  start();
  EXPECT_EQ(view_->infosState(), MapsView::InfosState::Absent);
  EXPECT_FALSE(view_->tree()->noticeLabel()->isVisible());
  ASSERT_TRUE(drop(MapTreeView::makeDragData(2), 1));
  EXPECT_TRUE(view_->isDirty());
  EXPECT_EQ(core_.writesOf("YAML/MapInfos.yaml"), 0);  // a move waits for the save
  // The step that made the file is undone whole: no MapInfos.yaml again.
  ASSERT_TRUE(view_->undo());
  ASSERT_TRUE(waitFor([&] { return view_->infosState() == MapsView::InfosState::Absent; }));
  EXPECT_EQ(view_->tree()->rows()[1].depth, 0);
  // Null and not an empty document: the undo takes back the creation of the file too, so a save at
  // this point would have no MapInfos.yaml to write.
  EXPECT_EQ(model_->find("YAML/MapInfos.yaml"), nullptr);
  ASSERT_TRUE(view_->redo());
  EXPECT_EQ(view_->tree()->rows()[1].depth, 1);
  saveAndWait(true);
  EXPECT_EQ(core_.writesOf("YAML/MapInfos.yaml"), 1);
  const Json infos = infosOnDisk();
  ASSERT_TRUE(infos.is_object()) << read("YAML/MapInfos.yaml").toStdString();
  EXPECT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos["2"]["parent_id"], 1);
  EXPECT_EQ(infos["1"]["expanded"], true);
  EXPECT_EQ(infos["3"]["name"], "Map003");
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2, 3}));
}

// ---------------------------------------------------------------- whole maps

class MapManagementTest : public MapsViewTest {
 protected:
  // Triggers the tree menu's action `name` for row `id`; false when it is not there or disabled.
  bool menuAction(int64_t id, const char* name) {
    // The enabled state is checked before triggering, so a false result also stands for an action
    // offered but greyed out, as Paste is with an empty clipboard.
    std::unique_ptr<QMenu> menu(view_->treeMenu(id));
    auto* action = menu->findChild<QAction*>(QString::fromLatin1(name));
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
  }
  // Waits for the dialog and gives null if it never comes, so callers test the pointer before
  // using it. In the tests button 0 cancels and button 1 confirms.
  QuestionDialog* question() {
    QuestionDialog* found = nullptr;
    waitFor([&] { return (found = view_->findChild<QuestionDialog*>("deleteMapQuestion")) != nullptr; });
    return found;
  }
  std::string docText(const std::string& file) {
    const yaml::YamlDocument* doc = model_->find(file);
    return doc ? doc->serialize() : "<none>";
  }
  bool onDisk(const QString& rel) { return QFileInfo::exists(dir_.filePath(rel)); }
};

// Follows a new map from the dialog through undo, redo and a second view to the save. The map file
// and its entry in MapInfos.yaml are one step throughout.
TEST_F(MapManagementTest, ANewMapFromTheMenuIsOneStepHeldUntilTheSave) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  ASSERT_TRUE(menuAction(1, "newMap"));
  auto* dialog = view_->findChild<MapPropertiesDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameEdit()->text(), "Map004");  // the next free id
  dialog->nameEdit()->setText("Forest");
  dialog->widthEdit()->setText("5");
  dialog->heightEdit()->setText("4");
  dialog->saveNow();
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map004.yaml" && !view_->isLoading(); }));
  const Json map = yaml::toPlain(*model_->find("YAML/Map004.yaml"));
  EXPECT_EQ(model_->find("YAML/Map004.yaml")->root()->tag(), "!ruby/object:RPG::Map");
  EXPECT_EQ(map["width"], 5);
  EXPECT_EQ(map["data"]["x"], 5);
  EXPECT_EQ(map["data"]["y"], 4);
  EXPECT_EQ(map["data"]["z"], 4);  // VX Ace: shadows and regions on a fourth layer
  EXPECT_EQ(map["events"], Json::object());
  const Json info = view_->plainInfos()["4"];
  EXPECT_EQ(info["name"], "Forest");
  EXPECT_EQ(info["parent_id"], 1);
  // Town's branch already uses 1 to 3, Cellar included although it is folded away, so the new last
  // child gets 4. Going by the visible rows alone would have given 3 twice.
  EXPECT_EQ(info["order"], 4);  // after Town's other maps, read depth first
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2, 4}));
  EXPECT_TRUE(view_->isDirty());
  QTest::qWait(30);
  EXPECT_FALSE(onDisk("YAML/Map004.yaml"));
  EXPECT_EQ(core_.writesOf("YAML/MapInfos.yaml"), 0);

  // Undo takes the map and its entry away; redo brings both.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(model_->find("YAML/Map004.yaml"), nullptr);
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2}));
  // Compared as text, so an undo that restored the values but changed the layout or the order of
  // the keys would fail too.
  EXPECT_EQ(docText("YAML/MapInfos.yaml"), kInfos);
  EXPECT_NE(view_->currentFile(), "Map004.yaml");
  ASSERT_TRUE(view_->redo());
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2, 4}));

  // A maps view made again over the shell's older list still shows it.
  view_ = std::make_unique<MapsView>(model_.get());
  view_->show();
  view_->setProject({"Map001.yaml", "Map002.yaml", "Map003.yaml"}, "vxace");
  ASSERT_TRUE(waitFor([&] { return !view_->currentFile().isEmpty() && !view_->isLoading(); }));
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2, 4}));

  // Saved through the new view: the pending step was made under the old one, but it belongs to the
  // model.
  saveAndWait(true);
  EXPECT_TRUE(onDisk("YAML/Map004.yaml"));
  EXPECT_EQ(infosOnDisk()["4"]["name"], "Forest");
}

// Covers cancelling, deleting a branch, undoing it, deleting what is left, and an undo after the
// save. Until a save the files stay on disk; the model alone treats them as gone.
TEST_F(MapManagementTest, DeletingAsksHowManyMapsAndEventsGoAndUndoBringsThemBackExactly) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  const std::string map1 = docText("YAML/Map001.yaml");
  ASSERT_TRUE(menuAction(1, "deleteMap"));  // Town, with Inn and Cellar below it
  QuestionDialog* ask = question();
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->text(), "Delete “Town” and the maps below it?");
  // Town, Inn and Cellar make three maps, and the two events are Guard and Chest in Town; the
  // other two have none. Cellar counts although it is folded away.
  EXPECT_TRUE(ask->details().startsWith("3 maps and 2 events will go.")) << ask->details().toStdString();
  ask->button(0)->click();  // Cancel
  QTest::qWait(30);
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2}));
  EXPECT_FALSE(view_->isDirty());

  view_->deleteMap(2, true);  // Inn and Cellar
  ask = question();
  ASSERT_NE(ask, nullptr);
  EXPECT_TRUE(ask->details().startsWith("2 maps and 0 events")) << ask->details().toStdString();
  ask->button(1)->click();
  ASSERT_TRUE(waitFor([&] { return rowIds() == std::vector<int64_t>{1}; }));
  EXPECT_FALSE(view_->plainInfos().contains("2"));
  EXPECT_FALSE(view_->plainInfos().contains("3"));
  EXPECT_EQ(model_->find("YAML/Map002.yaml"), nullptr);
  QTest::qWait(30);
  EXPECT_TRUE(onDisk("YAML/Map002.yaml"));  // removed by the save, not before

  // Undo: the maps and MapInfos.yaml exactly as they were.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(docText("YAML/MapInfos.yaml"), kInfos);
  EXPECT_EQ(docText("YAML/Map002.yaml"), kMap2);
  EXPECT_FALSE(model_->modified("YAML/Map002.yaml"));

  // Deleting the open map opens what is left; the save removes the files.
  ASSERT_TRUE(view_->redo());
  // With false the map goes without a question, where the call with true above had to be
  // confirmed.
  view_->deleteMap(1, false);
  ASSERT_TRUE(waitFor([&] { return rowIds().empty(); }));
  // No map is left to open, so the current file is an empty string and the area shows its prompt
  // instead of the last map.
  EXPECT_EQ(view_->currentFile(), "");
  EXPECT_EQ(view_->areaMessage(), "Select a map to view its details.");
  saveAndWait(true);
  for (const char* f : {"YAML/Map001.yaml", "YAML/Map002.yaml", "YAML/Map003.yaml"}) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(onDisk(f));
  }
  // The file stays, with an empty mapping in it, rather than being removed together with its last
  // entry.
  EXPECT_EQ(infosOnDisk(), Json::object());
  // Still undoable after the save: the next save writes the map back.
  ASSERT_TRUE(view_->undo());
  // Compared with the text taken before the first deletion: after the save the file is gone, so
  // the content can come from the history alone.
  EXPECT_EQ(docText("YAML/Map001.yaml"), map1);
  saveAndWait(true);
  EXPECT_TRUE(onDisk("YAML/Map001.yaml"));
}

// A copied map travels through the system clipboard under a type of its own, which means that
// whatever is found there may come from elsewhere and is checked before it becomes a step.
TEST_F(MapManagementTest, CopyAndPasteGoThroughTheSystemClipboardAndRefuseWhatIsNoMap) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  // The clipboard outlives the test, and a map left there by an earlier one would enable Paste.
  QApplication::clipboard()->clear();
  EXPECT_FALSE(menuAction(2, "pasteMap"));  // nothing to paste
  ASSERT_TRUE(menuAction(1, "copyMap"));
  ASSERT_TRUE(waitFor([&] {
    const QMimeData* d = QApplication::clipboard()->mimeData();
    return d && d->hasFormat(maps::kMapClipboardType);
  }));
  ASSERT_TRUE(menuAction(2, "pasteMap"));  // under Inn
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map004.yaml" && !view_->isLoading(); }));
  EXPECT_EQ(docText("YAML/Map004.yaml"), kMap1);  // with its events, as written
  EXPECT_EQ(view_->plainEvents().size(), 2u);
  EXPECT_EQ(view_->plainInfos()["4"]["name"], "Town");
  EXPECT_EQ(view_->plainInfos()["4"]["parent_id"], 2);
  // Inn was folded before. The paste unfolds it, so the new map is visible where it was put.
  EXPECT_EQ(view_->plainInfos()["2"]["expanded"], true);
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(model_->find("YAML/Map004.yaml"), nullptr);

  // From another program: text that is no map of ours is refused, nothing changes.
  for (const QByteArray& hostile :
       {QByteArray("{\"format\":\"tavrel-map\",\"engine\":\"xp\",\"name\":\"x\",\"map\":\"\"}"),
        QByteArray("{\"format\":\"tavrel-map\",\"engine\":\"vxace\",\"name\":\"x\",\"map\":\"--- "
                   "!ruby/object:RPG::Map\\n\"}"),
        QByteArray("\xff\xfe not json")}) {
    // The clipboard takes ownership of the data in setMimeData(), so it is not freed here.
    auto* data = new QMimeData;
    data->setData(maps::kMapClipboardType, hostile);
    QApplication::clipboard()->setMimeData(data);
    // Emptied for each sample, so the count below shows that one refusal gives exactly one
    // message.
    errors_.clear();
    EXPECT_FALSE(view_->pasteMap(0).ok());
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_.first().startsWith("Could not paste the map:")) << errors_.first().toStdString();
  }
  EXPECT_EQ(rowIds(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(docText("YAML/MapInfos.yaml"), kInfos);
}

// The same actions by shortcut and by toolbar button. They act on the selected map, which moves on
// as the test goes: Town for the copy and paste, then the pasted map for the delete.
TEST_F(MapManagementTest, TheToolbarAndTheKeysActOnTheSelectedMap) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  using Tool = MapTreeView::Tool;
  QApplication::clipboard()->clear();
  // Lets the news of the emptied clipboard arrive before the Paste button is looked at.
  QTest::qWait(10);
  EXPECT_FALSE(view_->tree()->toolButton(Tool::Paste)->isEnabled());
  EXPECT_TRUE(view_->tree()->toolButton(Tool::Copy)->isEnabled());
  auto* list = view_->tree()->list();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return view_->tree()->toolButton(Tool::Paste)->isEnabled(); }));
  QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);  // under the selected Town
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map004.yaml" && !view_->isLoading(); }));
  EXPECT_EQ(view_->plainInfos()["4"]["parent_id"], 1);
  QTest::keyClick(list, Qt::Key_Delete);
  QuestionDialog* ask = question();
  ASSERT_NE(ask, nullptr);
  // This is the pasted copy, which took over Town's name and its two events. It has no maps below
  // it, so the question leaves that part out and the count is in the singular.
  EXPECT_EQ(ask->text(), "Delete “Town”?");
  EXPECT_TRUE(ask->details().startsWith("1 map and 2 events will go.")) << ask->details().toStdString();
  ask->button(1)->click();
  ASSERT_TRUE(waitFor([&] { return rowIds() == std::vector<int64_t>{1, 2}; }));
  view_->tree()->toolButton(Tool::New)->click();
  EXPECT_NE(view_->findChild<MapPropertiesDialog*>(), nullptr);
}

TEST_F(MapManagementTest, ShiftAndPropertiesFromTheMenuWorkOnThatMap) {
  put("YAML/MapInfos.yaml", kInfos);
  // Replaces the one-cell map from SetUp, where a shift could not be seen. The two tiles differ,
  // and the event stands on the first of them.
  put("YAML/Map002.yaml", R"(--- !ruby/object:RPG::Map
data: !ruby/object:Table
  x: 2
  y: 1
  z: 3
  data:
  - 0001 0002
  - 0000 0000
  - 0000 0000
events:
  1: !ruby/object:RPG::Event
    id: 1
    name: Cat
    x: 0
    y: 0
)");
  start();
  ASSERT_TRUE(menuAction(2, "shiftMap"));  // opens Inn, then the dialog
  QDialog* shift = nullptr;
  ASSERT_TRUE(waitFor([&] { return (shift = view_->findChild<QDialog*>("shiftMapDialog")) != nullptr; }));
  EXPECT_EQ(view_->currentFile(), "Map002.yaml");
  // The first box is the horizontal shift, as the results below show: the tiles move along the row
  // and the event's x changes.
  shift->findChildren<QSpinBox*>()[0]->setValue(1);
  auto buttons = shift->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 2);
  buttons[1]->click();
  const Json map = yaml::toPlain(*model_->find("YAML/Map002.yaml"));
  // Shifted right by one in a map two cells wide, the tile leaving at the right comes in at the
  // left: 0001 0002 becomes 0002 0001. The event goes with its tile, from x 0 to 1.
  EXPECT_EQ(map["data"]["data"][0], "0002 0001");
  EXPECT_EQ(map["events"]["1"]["x"], 1);
  ASSERT_TRUE(view_->undo());  // tiles and events in one step
  const Json back = yaml::toPlain(*model_->find("YAML/Map002.yaml"));
  EXPECT_EQ(back["data"]["data"][0], "0001 0002");
  EXPECT_EQ(back["events"]["1"]["x"], 0);

  ASSERT_TRUE(menuAction(1, "mapProperties"));
  ASSERT_TRUE(waitFor([&] { return view_->findChild<MapPropertiesDialog*>() != nullptr; }));
  // Choosing the action for another map opens that map first, so the dialog is about Town although
  // Inn was current.
  EXPECT_EQ(view_->currentFile(), "Map001.yaml");
  EXPECT_EQ(view_->findChild<MapPropertiesDialog*>()->nameEdit()->text(), "Town");
}

// A tree nested far deeper than any project, or of more entries than the tree
// reads: the window opens it and the first map, no row lies deeper than the
// limit, and a file past the entry limit is shown but never written over.
TEST_F(MapsViewTest, HostileTreesOpenWithinBounds) {
  struct Case {
    const char* what;
    // How many entries are written; with `nested` each one is a child of the one before, otherwise
    // all of them are roots. The three map files from SetUp are the same in each case.
    int entries;
    bool nested;
    MapsView::InfosState state;
    size_t nameBytes = 1;  // of map 1's name
  };
  for (const Case& c : std::vector<Case>{
           {"a chain of five thousand", 5000, true, MapsView::InfosState::Loaded},
           {"more entries than read", static_cast<int>(maps::kMaxTreeEntries) + 1, false,
            MapsView::InfosState::Unreadable},
           {"a name of megabytes", 3, false, MapsView::InfosState::Loaded, size_t{16} << 20},
       }) {
    SCOPED_TRACE(c.what);
    std::string infos = "---\n";
    // Ids start at 1, so in the nested case map 1 gets parent 0, the root, and map 5000 would lie
    // 4999 levels deep if the tree put no limit on it. The entries leave out the expanded and
    // scroll fields.
    for (int id = 1; id <= c.entries; ++id)
      infos += std::to_string(id) +
               ": !ruby/object:RPG::MapInfo\n  name: " + std::string(id == 1 ? c.nameBytes : 1, 'M') +
               "\n  order: " + std::to_string(id) +
               "\n  parent_id: " + std::to_string(c.nested ? id - 1 : 0) + "\n";
    TearDown();
    // The folder is the same for each case, so put() below replaces the MapInfos.yaml of the one
    // before.
    SetUp();
    put("YAML/MapInfos.yaml", QByteArray::fromStdString(infos));
    start();
    EXPECT_EQ(view_->infosState(), c.state);
    // The tree may write to the file only if it was read whole. An entry list cut at the limit and
    // then saved would lose the rest.
    EXPECT_EQ(view_->tree()->infosWritable(), c.state == MapsView::InfosState::Loaded);
    int deepest = 0;
    for (const auto& r : view_->tree()->rows()) deepest = std::max(deepest, r.depth);
    EXPECT_LT(deepest, maps::kMaxTreeDepth);
    EXPECT_GE(view_->tree()->rows().size(), 3u);
    EXPECT_EQ(view_->currentFile(), "Map001.yaml");
    // The first row is map 1, in the last case with a name of 16 MiB. The shown name may exceed
    // the limit by three bytes at most, however long the one in the file is.
    EXPECT_LE(view_->tree()->rows().front().name.size(), maps::kMaxShownNameBytes + 3);
  }
}

// A step in a large tree holds what it changed, and the tree's steps are
// bounded as the map's are: a hundred moves on a tree of two thousand maps
// hold no copy of the tree, and no more after the limit than at it.
TEST_F(MapsViewTest, MovesInALargeTreeHoldOnlyWhatTheyChanged) {
  constexpr int kMaps = 2000;
  std::string infos = "---\n";
  QStringList files;
  for (int id = 1; id <= kMaps; ++id) {
    infos += std::to_string(id) + ": !ruby/object:RPG::MapInfo\n  scroll_x: 0\n  name: Map " +
             std::to_string(id) + "\n  expanded: true\n  order: " + std::to_string(id) +
             "\n  scroll_y: 0\n  parent_id: 0\n";
    // The width is a minimum: map 7 gives Map007.yaml and map 1000 gives Map1000.yaml. Just the
    // first three exist on disk, which is enough as no other map is opened.
    files << QString::asprintf("Map%03d.yaml", id);
  }
  put("YAML/MapInfos.yaml", QByteArray::fromStdString(infos));
  // Set up by hand instead of through start(), which passes its own list of three files.
  view_ = std::make_unique<MapsView>(model_.get());
  view_->setErrorReporter([this](const QString& text) { errors_ << text; });
  view_->show();
  view_->setProject(files, "vxace");
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map001.yaml" && !view_->isLoading(); }));
  size_t fileNodes = 1;
  // One node for the root, a key and a mapping for each entry, and a key and a value for each
  // field. With six fields that is 14 per map, or 28,001 for the whole tree.
  for (const auto& [key, entry] : view_->plainInfos().items()) fileNodes += 2 + 2 * entry.size();

  // The last map goes under one map, then the other, and so on.
  size_t heldAtLimit = 0;
  for (int move = 1; move <= 100; ++move) {
    // Odd moves go to map 1999 and even ones to 1998, so each move is a real change and makes a
    // step.
    const int64_t parent = move % 2 ? kMaps - 1 : kMaps - 2;
    // Emitted directly, which takes the same way as a drop without having to scroll to rows at the
    // end of a long list.
    Q_EMIT view_->tree()->moveRequested(kMaps, parent, 0);
    ASSERT_EQ(view_->plainInfos()[std::to_string(kMaps)]["parent_id"], parent) << move;
    if (move == static_cast<int>(MapsView::kMapHistoryLimit)) heldAtLimit = model_->historyHeldNodes();
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join("; ").toStdString();
  const size_t held = model_->historyHeldNodes();
  EXPECT_GT(held, 0u);
  EXPECT_LT(held, fileNodes / 4) << "a tree holds " << fileNodes << " nodes";
  // Past the limit each new step pushes out the oldest, so the total should level off. A tenth is
  // allowed on top, as single steps need not be equal in size.
  EXPECT_LE(held, heldAtLimit + heldAtLimit / 10);
  int undone = 0;
  // The count ends the loop should the history never run out, so that shows as a failed comparison
  // and not as a hang.
  while (view_->canUndo() && undone <= 100) {
    ASSERT_TRUE(view_->undo());
    ++undone;
  }
  EXPECT_EQ(undone, static_cast<int>(MapsView::kMapHistoryLimit));
  // Back to where the fortieth move left it: under the first of the two.
  EXPECT_EQ(view_->plainInfos()[std::to_string(kMaps)]["parent_id"], kMaps - 2);
}

// ---------------------------------------------------------------- the map's history

class MapHistoryTest : public MapsViewTest {
 protected:
  // Sets cell (x, y) of layer 0 on the canvas and makes it one step.
  bool paint(int x, int y, int id) {
    view_->canvas()->layers().layers[0][static_cast<size_t>(y)][static_cast<size_t>(x)] = id;
    return view_->commitLayers(QRect(x, y, 1, 1));
  }
  // A row of the tile table as the document stores it. Rows run through one layer after the other,
  // so the index is layer times height plus y; in Map001.yaml, with a height of 1, it is simply
  // the layer.
  std::string docRow(size_t index) {
    const yaml::YamlNode* rows = view_->mapDocument()->root()->get("data")->get("data");
    return rows->item(index)->text();
  }
  // What the canvas holds, as opposed to docRow(). An undo has to change both, and the tests look
  // at each to catch one lagging behind.
  int shown(int x, int y) {
    return view_->canvas()->layers().layers[0][static_cast<size_t>(y)][static_cast<size_t>(x)];
  }
};

TEST_F(MapHistoryTest, AStrokeIsOneStepThatUndoesRedoesAndSaves) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  QSignalSpy history(view_.get(), &MapsView::historyChanged);
  // Nothing changed: no step.
  ASSERT_TRUE(view_->commitLayers(QRect()));
  EXPECT_FALSE(view_->canUndo());

  ASSERT_TRUE(paint(1, 0, 0x0600));
  EXPECT_EQ(docRow(0), "0000 0600");
  EXPECT_EQ(docRow(1), "0000 0000");  // other layers untouched
  EXPECT_TRUE(view_->isDirty());
  EXPECT_TRUE(view_->canUndo());
  EXPECT_GE(history.count(), 1);

  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(docRow(0), "0000 0000");
  EXPECT_EQ(shown(1, 0), 0);
  EXPECT_FALSE(view_->isDirty());  // back where the file is
  ASSERT_TRUE(view_->redo());
  EXPECT_EQ(shown(1, 0), 0x0600);
  // False stands for "nothing done", which lets the caller pass the key on. It is not an error,
  // and no message comes with it.
  EXPECT_FALSE(view_->redo());  // nothing left to redo: the key goes elsewhere

  saveAndWait(true);
  EXPECT_FALSE(view_->isDirty());
  EXPECT_EQ(core_.writesOf("YAML/Map001.yaml"), 1);
  const QByteArray onDisk = read("YAML/Map001.yaml");
  EXPECT_TRUE(onDisk.contains("- 0000 0600\n")) << onDisk.toStdString();
  EXPECT_TRUE(onDisk.contains("data: !ruby/object:Table")) << onDisk.toStdString();
}

// A tile table short of its own size (fewer layers, short or missing rows)
// is put in the engine's shape by the first stroke, the user told so: every
// later stroke commits, undo and redo hold, and the save writes what the
// canvas shows, never "its tile data is not loaded".
TEST_F(MapHistoryTest, AShortTileTableIsRepairedOnTheFirstStrokeAndSaves) {
  struct Case {
    const char* what;
    const char* table;  // the table's lines below `data: !ruby/object:Table`
  };
  // A 2 by 2 map needs two rows of two cells for each layer, so six rows for three layers. The
  // cases miss that by rows, by cells or by a z that does not fit the rows.
  for (const Case& c : std::vector<Case>{
           {"one layer of three", "  x: 2\n  y: 2\n  z: 3\n  data:\n  - 0000 0000\n  - 0000 0000\n"},
           {"one layer, said so", "  x: 2\n  y: 2\n  z: 1\n  data:\n  - 0000 0000\n  - 0000 0000\n"},
           {"short rows",
            "  x: 2\n  y: 2\n  z: 3\n  data:\n  - '0000'\n  - '0000'\n  - '0000'\n  - '0000'\n  - '0000'\n"
            "  - '0000'\n"},
           {"rows missing", "  x: 2\n  y: 2\n  z: 3\n  data:\n  - 0000 0000\n  - 0000 0000\n  - 0000 0000\n"},
           {"no rows", "  x: 2\n  y: 2\n  z: 3\n  data: []\n"},
           {"three layers, said one",
            "  x: 2\n  y: 2\n  z: 1\n  data:\n  - 0000 0000\n  - 0000 0000\n  - 0000 0000\n  - 0000 0000\n"
            "  - 0000 0000\n  - 0000 0000\n"},
       }) {
    SCOPED_TRACE(c.what);
    TearDown();
    errors_.clear();
    SetUp();
    put("YAML/MapInfos.yaml", kInfos);
    put("YAML/Map001.yaml",
        QByteArray("--- !ruby/object:RPG::Map\ndata: !ruby/object:Table\n") + c.table + "events: {}\n");
    start();
    ASSERT_NE(view_->canvasData(), nullptr);
    ASSERT_TRUE(paint(0, 0, 0x0601));
    // The first stroke also carried the repair. Undoing it must leave a map that still takes
    // strokes, which the next two lines try.
    ASSERT_TRUE(view_->undo());
    EXPECT_EQ(shown(0, 0), 0);
    ASSERT_TRUE(paint(1, 1, 0x0602));
    ASSERT_TRUE(paint(0, 1, 0x0603));
    ASSERT_TRUE(view_->undo());
    ASSERT_TRUE(view_->redo());
    EXPECT_EQ(shown(0, 1), 0x0603);
    saveAndWait(true);
    // Told once, naming the map.
    ASSERT_EQ(errors_.size(), 1) << errors_.join("; ").toStdString();
    EXPECT_TRUE(errors_[0].contains("Map001.yaml")) << errors_[0].toStdString();
    auto saved = yaml::YamlDocument::parse(read("YAML/Map001.yaml").toStdString());
    ASSERT_TRUE(saved.ok());
    const Json table = yaml::toPlain(*saved)["data"];
    EXPECT_EQ(table["x"], 2);
    EXPECT_EQ(table["y"], 2);
    ASSERT_TRUE(table["z"].is_number_integer());
    // Read from the file rather than fixed at 3, since the cases differ in what they declare. What
    // matters is that the canvas, the declared number and the rows agree.
    const int z = table["z"];
    EXPECT_EQ(z, view_->canvas()->layers().layersCount);
    ASSERT_EQ(table["data"].size(), static_cast<size_t>(2 * z));
    EXPECT_EQ(table["data"][0], "0000 0000");
    // Row 1 of the first layer: 0603 was painted at x 0 and 0602 at x 1. Row 0 is empty again
    // because the stroke with 0601 was undone, and the layers above were never painted.
    EXPECT_EQ(table["data"][1], "0603 0602");
    for (size_t row = 2; row < table["data"].size(); ++row) EXPECT_EQ(table["data"][row], "0000 0000") << row;
    EXPECT_TRUE(read("YAML/Map001.yaml").contains("data: !ruby/object:Table"));
  }
}

TEST_F(MapHistoryTest, TheMapKeepsItsLatestSixtySteps) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  // One stroke more than the limit, each with a different value so that each one is a step. The
  // first, from 0 to 1, is the one pushed out.
  for (int i = 1; i <= static_cast<int>(MapsView::kMapHistoryLimit) + 1; ++i) ASSERT_TRUE(paint(0, 0, i));
  int undone = 0;
  while (view_->canUndo()) {
    ASSERT_TRUE(view_->undo());
    ++undone;
  }
  EXPECT_EQ(undone, static_cast<int>(MapsView::kMapHistoryLimit));
  // Undoing the second stroke brings back the value it replaced, which is 1 and not the 0 from the
  // file.
  EXPECT_EQ(shown(0, 0), 1);  // the first step can no longer be undone
  EXPECT_EQ(docRow(0), "0001 0000");
}

// Three kinds of step in a row: a rename in MapInfos.yaml, a stroke, and an event edit in the map
// file. They come back in the reverse order through the one undo, although they touch two
// documents.
TEST_F(MapHistoryTest, EventStepsBringBackTheirSelectionAndRenamesShareTheHistory) {
  put("YAML/MapInfos.yaml", kInfos);
  start();
  view_->nameField()->setFocus();
  view_->nameField()->selectAll();
  QTest::keyClicks(view_->nameField(), "Port");
  // Leaving the field ends the typing. The four letters, replacing a selected name, count as one
  // step: a single undo at the end brings "Town" back.
  view_->nameField()->clearFocus();
  ASSERT_TRUE(paint(0, 0, 0x0600));

  // This is the selection that the undo has to restore. The one passed with the edit below is what
  // holds after it and after a redo.
  view_->setSelectedEvents({"1"});
  model::Edit edit;
  edit.changes.push_back(model::Change::replace(
      view_->mapDocumentPath(),
      {model::PathStep::byKey("events"), model::PathStep::byKey("2"), model::PathStep::byKey("name")},
      yaml::YamlNode::makeString("Box")));
  QSignalSpy events(view_.get(), &MapsView::eventsChanged);
  // The edit names the document and the path itself, and the view adds the selection to the step.
  // A plain edit through the model, as in the test of a map changed elsewhere, carries none.
  ASSERT_TRUE(view_->applyMapEdit(std::move(edit), {"2"}).ok());
  EXPECT_EQ(view_->plainEvents()["2"]["name"], "Box");
  EXPECT_EQ(view_->selectedEvents(), (std::vector<std::string>{"2"}));
  EXPECT_GE(events.count(), 1);

  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(view_->plainEvents()["2"]["name"], "Chest");
  EXPECT_EQ(view_->selectedEvents(), (std::vector<std::string>{"1"}));
  ASSERT_TRUE(view_->redo());
  EXPECT_EQ(view_->selectedEvents(), (std::vector<std::string>{"2"}));
  ASSERT_TRUE(view_->undo());
  ASSERT_TRUE(view_->undo());  // the paint
  EXPECT_EQ(shown(0, 0), 0);
  // The rename goes to the other file, so both the tree row and the field have to follow an undo
  // that was asked of the map view.
  ASSERT_TRUE(view_->undo());  // the rename, in the same history
  EXPECT_EQ(view_->tree()->rows()[0].name, "Town");
  EXPECT_EQ(view_->nameField()->text(), "Town");
  EXPECT_FALSE(view_->isDirty());
}

}  // namespace
}  // namespace tavrel::ui
