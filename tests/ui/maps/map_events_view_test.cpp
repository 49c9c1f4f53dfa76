// The event layer of the maps view over a copy of the demo project: picking
// and cycling through a stack, dragging to swap or stack, copy and paste with
// new ids, deleting with the question answered, the right-click menu, the
// events list, and the clipboard forgetting another project's events.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <filesystem>

#include "tests/ui/maps/maps_test_support.h"
#include "ui/assets/asset_field.h"
#include "ui/maps/event_clipboard.h"
#include "ui/maps/event_list_view.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_events.h"
#include "ui/maps/quick_event_dialog.h"
#include "ui/maps/tools/event_tool.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"
#include "ui/shell/theme.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Keys = std::vector<std::string>;

// Each test drives a live MapsView on a private copy of the demo project, so edits and
// hand-written files never touch the source tree. SetUp leaves Map001 open in Events mode with an
// empty clipboard. Tests then send synthetic mouse and key events or call the view directly, and
// compare the selection, the messages and the map's YAML document. The clipboard and the language
// are process-wide singletons that outlive a test, which is why they are set again around it.
class MapEventsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Localisation::instance().setLanguage("en");
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString()) / "demo";
    fs::copy(fs::path(TAVREL_SOURCE_DIR) / "demo", root_, fs::copy_options::recursive);
    model_ = std::make_unique<ProjectModel>(&client_);
    model_->setProject(QString::fromStdString(root_.string()));
    view_ = std::make_unique<MapsView>(model_.get());
    view_->resize(1200, 800);
    view_->show();
    view_->setProject({"Map001.yaml", "Map002.yaml", "Map003.yaml"}, "vxace");
    openMap("Map001.yaml");
    view_->setMode(MapsView::Mode::Events);
    EventClipboard::instance().clear();
  }
  // The view works on the model through a raw pointer, so it must go first. The clipboard is a
  // singleton and would carry its events into the next test.
  void TearDown() override {
    EventClipboard::instance().clear();
    view_.reset();
    model_.reset();
  }

  // Selecting a map loads it asynchronously, so this waits until the file is current, loading is
  // over and a document exists. A timeout fails the test, but the ASSERT leaves just this helper
  // and the caller runs on.
  void openMap(const QString& file) {
    view_->selectMap(file);
    ASSERT_TRUE(
        waitFor([&] { return view_->currentFile() == file && !view_->isLoading() && view_->mapDocument(); }));
  }
  QWidget* surface() { return view_->canvas()->surface(); }
  // Gives the centre of a cell in surface pixels at the current zoom. With cells of 32 pixels, (6,
  // 5) becomes 6 * 32 + 16 = 208 and 5 * 32 + 16 = 176.
  QPoint at(int x, int y) {
    const int a = maps::MapRenderer::cellSize(view_->canvas()->zoom());
    return QPoint(x * a + a / 2, y * a + a / 2);
  }
  // sendEvent delivers before it returns, so a test can check the result on the next line. As Qt
  // expects, held includes the button on a press and no longer includes it on its release.
  void mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers mods = {}) {
    const QPointF p = at(x, y);
    QMouseEvent e(type, p, surface()->mapToGlobal(p), button, held, mods);
    QApplication::sendEvent(surface(), &e);
  }
  void click(int x, int y, Qt::KeyboardModifiers mods = {}) {
    mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton, mods);
    mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton, mods);
  }
  // Press on one cell, move over another, and (unless told not to) let go there.
  void drag(int fromX, int fromY, int toX, int toY, Qt::KeyboardModifiers mods = {}, bool release = true) {
    mouse(QEvent::MouseButtonPress, fromX, fromY, Qt::LeftButton, Qt::LeftButton, mods);
    mouse(QEvent::MouseMove, toX, toY, Qt::NoButton, Qt::LeftButton, mods);
    if (release) mouse(QEvent::MouseButtonRelease, toX, toY, Qt::LeftButton, Qt::NoButton, mods);
  }
  // The event goes straight to the view rather than through the focused widget. Focus is moved to
  // the canvas first, so that a search field or another input does not hold it.
  void key(int k, Qt::KeyboardModifiers mods = {}) {
    view_->canvas()->setFocus();
    QKeyEvent e(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(view_.get(), &e);
  }
  // The open map's events as its document holds them.
  Json documentEvents() {
    const yaml::YamlDocument* doc = view_->mapDocument();
    if (!doc || !doc->root() || !doc->root()->get("events")) return Json();
    return yaml::toPlain(*doc->root()->get("events"), doc);
  }
  std::string eventTag(const std::string& key) {
    const yaml::YamlNode* events = view_->mapDocument()->root()->get("events");
    const yaml::YamlNode* node = events ? events->get(key) : nullptr;
    return node ? node->tag() : "<none>";
  }
  // A missing event gives (-1, -1), which makes a comparison fail readably. Indexing a const JSON
  // object with an absent key is undefined, so contains() has to come first.
  std::pair<int, int> cellOf(const std::string& key) {
    const Json events = documentEvents();
    if (!events.contains(key)) return {-1, -1};
    return {events[key]["x"].get<int>(), events[key]["y"].get<int>()};
  }
  // Null while no question is open. An answered dialog may linger for a moment, so tests wait for
  // null before they ask again.
  QuestionDialog* question() { return view_->findChild<QuestionDialog*>(); }
  EventListView* list() { return view_->findChild<EventListView*>(); }
  // Texts of the event tool's current menu, with "--" for a separator so that the grouping is
  // compared too. Another active tool or no menu gives an empty list.
  QStringList menuTexts() {
    QStringList texts;
    auto* tool = dynamic_cast<maps::EventTool*>(view_->canvas()->tool());
    if (!tool || !tool->menu()) return texts;
    for (QAction* a : tool->menu()->actions()) texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return texts;
  }
  // Finds top-level entries by their exact English text; entries of a submenu are reached through
  // the returned action's menu().
  QAction* menuAction(const QString& text) {
    auto* tool = dynamic_cast<maps::EventTool*>(view_->canvas()->tool());
    if (!tool || !tool->menu()) return nullptr;
    for (QAction* a : tool->menu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  }

  // The lamp (event 1 of Map003, at 7,3) spreads over two more cells through
  // ghost events, one under an integer key (8, at 8,3) and one under a
  // string key (9, at 7,4): a wide event of 2 x 2.
  void withWideLamp() {
    std::string text;
    {
      QFile f(QString::fromStdString((root_ / "YAML" / "Map003.yaml").string()));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      text = f.readAll().toStdString();
    }
    // Builds one ghost whose command text names its master and its offset from it. Offset 1,0 from
    // the lamp at (7, 3) is cell (8, 3), and 0,1 is (7, 4).
    auto ghost = [](const char* key, int id, int x, int y, const char* offset) {
      return std::string("  ") + key + ": !ruby/object:RPG::Event\n    id: " + std::to_string(id) +
             "\n    name: ghost\n    x: " + std::to_string(x) + "\n    y: " + std::to_string(y) +
             "\n    pages:\n    - !ruby/object:RPG::Event::Page\n      list:\n      - "
             "!ruby/object:RPG::EventCommand\n"
             "        i: 0\n        c: 108\n        p: ['@wide_ghost: master=1, offset=" +
             offset + "']\n";
    };
    // The quotes inside '9' make that key a YAML string, while 8 stays an integer. No ghost is put
    // at (8, 4), the fourth cell of the rectangle, which later clicks rely on.
    text += ghost("8", 8, 8, 3, "1,0") + ghost("'9'", 9, 7, 4, "0,1");
    {
      QFile f(QString::fromStdString((root_ / "YAML" / "Map003.yaml").string()));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(QByteArray::fromStdString(text));
    }
  }
  // Null means that the event has no row or that its row has no size label. The row's key is held
  // in the item's data under UserRole + 1.
  QWidget* sizeLabelOf(const std::string& key) {
    auto* rows = list()->findChild<QListWidget*>();
    for (int r = 0; rows && r < rows->count(); ++r)
      if (rows->item(r)->data(Qt::UserRole + 1).toString().toStdString() == key)
        return rows->itemWidget(rows->item(r))->findChild<QLabel*>(QStringLiteral("eventRowSize"));
    return nullptr;
  }

  // Members are destroyed in reverse order, so the folder goes last, after the view, the model and
  // the client that the model points to.
  QTemporaryDir dir_;
  fs::path root_;
  CoreClient client_;
  std::unique_ptr<ProjectModel> model_;
  std::unique_ptr<MapsView> view_;
};

// Map001 starts with the elder 1 at (6, 5), the chest 2 at (12, 4), the door 3 at (18, 7) and the
// notice board 4 at (3, 9). The cells expected in the Map001 tests follow from these.
TEST_F(MapEventsViewTest, ClicksCycleThroughAStackAndDragsSwapOrStack) {
  ASSERT_EQ(dynamic_cast<maps::EventTool*>(view_->canvas()->tool()) != nullptr, true);
  // Drag the chest (12, 4) onto the elder (6, 5) holding Shift (once pressed:
  // Shift on the press toggles): a stack.
  click(12, 4);
  EXPECT_EQ(view_->selectedEvents(), Keys{"2"});
  mouse(QEvent::MouseButtonPress, 12, 4, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, 6, 5, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(view_->moveMessage(), "Swap EV2 with EV1 (Hold Shift to Stack)");
  // Same cell, now with Shift: the modifier is read again on each move, so the user can change
  // from swap to stack in mid-drag.
  mouse(QEvent::MouseMove, 6, 5, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(view_->moveMessage(), "Stack EV2 onto EV1");
  EXPECT_EQ(view_->canvas()->state().drag->target, "1");
  mouse(QEvent::MouseButtonRelease, 6, 5, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_EQ(view_->moveMessage(), "");
  EXPECT_EQ(cellOf("2"), std::pair(6, 5));
  EXPECT_EQ(cellOf("1"), std::pair(6, 5));
  EXPECT_FALSE(view_->canvas()->state().drag.has_value());

  // Clicking the stack again and again selects its events in turn.
  Keys picked;
  // Three clicks on two events show that the cycle wraps round: 1, 2, then 1 again.
  for (int i = 0; i < 3; ++i) {
    click(6, 5);
    picked.push_back(view_->selectedEvents().front());
  }
  EXPECT_EQ(picked, (Keys{"1", "2", "1"}));

  // Dragging the notice board (3, 9) onto the door (18, 7) swaps them.
  drag(3, 9, 18, 7, {}, false);
  EXPECT_EQ(view_->moveMessage(), "Swap EV4 with EV3 (Hold Shift to Stack)");
  mouse(QEvent::MouseButtonRelease, 18, 7, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(cellOf("4"), std::pair(18, 7));
  EXPECT_EQ(cellOf("3"), std::pair(3, 9));
  EXPECT_EQ(view_->selectedEvents(), Keys{"4"});
  EXPECT_TRUE(view_->isDirty());

  // Each move is one step: undo puts both events back, and the selection
  // from before it; redo moves them again.
  view_->setSelectedEvents({"1"});
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(cellOf("4"), std::pair(3, 9));
  EXPECT_EQ(cellOf("3"), std::pair(18, 7));
  EXPECT_EQ(view_->selectedEvents(), Keys{"4"});
  // The view's plain copy has to follow an undo just as the document does.
  EXPECT_EQ(view_->plainEvents()["4"]["x"], 3);
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(cellOf("2"), std::pair(12, 4));
  EXPECT_EQ(view_->selectedEvents(), Keys{"2"});
  ASSERT_TRUE(view_->redo());
  ASSERT_TRUE(view_->redo());
  EXPECT_EQ(cellOf("2"), std::pair(6, 5));
  EXPECT_EQ(cellOf("4"), std::pair(18, 7));

  // A group stops at the map's edge with its spacing kept; nothing else moves.
  view_->setSelectedEvents({"3", "4"});
  // The drag asks for (-3, -9), but event 4 at y 7 can rise by 7 at most. The shift becomes (-3,
  // -7) for both: 3 goes to (0, 2) and 4 to (15, 0). The message gives the limited cell of the
  // grabbed event, not the cell under the mouse.
  drag(3, 9, 0, 0, {}, false);
  EXPECT_EQ(view_->moveMessage(), "Moving 2 events to (0, 2)");
  mouse(QEvent::MouseButtonRelease, 0, 0, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(cellOf("3"), std::pair(0, 2));
  EXPECT_EQ(cellOf("4"), std::pair(15, 0));
  EXPECT_EQ(cellOf("1"), std::pair(6, 5));
}

// A press on a selected event may be the start of a group drag, so it must not drop the others
// yet. Only a release without movement narrows the selection to that event.
TEST_F(MapEventsViewTest, PressingAGroupMemberKeepsTheGroupUntilReleasedUnmoved) {
  view_->setSelectedEvents({"1", "2", "3"});
  mouse(QEvent::MouseButtonPress, 12, 4, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(view_->selectedEvents(), (Keys{"2", "1", "3"}));  // the pick leads
  mouse(QEvent::MouseButtonRelease, 12, 4, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(view_->selectedEvents(), Keys{"2"});
  // Ctrl adds the clicked event at the front, as the primary one.
  click(6, 5, Qt::ControlModifier);
  EXPECT_EQ(view_->selectedEvents(), (Keys{"1", "2"}));
  // Shift on the press toggles, so the already selected chest leaves the selection.
  click(12, 4, Qt::ShiftModifier);
  EXPECT_EQ(view_->selectedEvents(), Keys{"1"});

  // A marquee from an empty cell takes what it overlaps; with Ctrl it adds.
  drag(2, 8, 4, 10);
  EXPECT_EQ(view_->selectedEvents(), Keys{"4"});
  // Drawn from right to left, so the rectangle has to be put in order before it is tested against
  // (12, 4). Events added by a marquee go to the end, unlike a Ctrl click.
  drag(13, 3, 11, 5, Qt::ControlModifier);
  EXPECT_EQ(view_->selectedEvents(), (Keys{"4", "2"}));
  key(Qt::Key_Escape);
  EXPECT_TRUE(view_->selectedEvents().empty());
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view_->selectedEvents(), (Keys{"1", "2", "3", "4"}));
}

// A pasted event takes the next free number above the map's largest, both as its key and as its id
// field: 5 and 6 here, 4 and 5 in Map002.
TEST_F(MapEventsViewTest, CopyAndPasteWriteNewEventsWithTheirOwnIds) {
  view_->setSelectedEvents({"1", "2"});
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(EventClipboard::instance().count(), 2u);
  const Json before = documentEvents();

  // Into the same map without a cell: one right and down.
  view_->pasteEvents(std::nullopt);
  Json events = documentEvents();
  ASSERT_TRUE(events.contains("5") && events.contains("6")) << events.dump();
  EXPECT_EQ(events["5"]["id"], 5);
  EXPECT_EQ(events["6"]["id"], 6);
  EXPECT_EQ(events["5"]["name"], "Elder Maro");
  EXPECT_EQ(cellOf("5"), std::pair(7, 6));
  EXPECT_EQ(cellOf("6"), std::pair(13, 5));
  EXPECT_EQ(events["5"]["pages"], before["1"]["pages"]);
  EXPECT_EQ(events["1"], before["1"]);  // the source is untouched
  // Comparing plain values would miss a lost class tag, so the tag is checked separately.
  EXPECT_EQ(eventTag("5"), "!ruby/object:RPG::Event");
  EXPECT_EQ(view_->selectedEvents(), (Keys{"5", "6"}));
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(documentEvents(), before);
  EXPECT_EQ(view_->selectedEvents(), (Keys{"1", "2"}));

  // Into another map, at the hovered cell.
  openMap("Map002.yaml");
  const QPointF p = at(2, 3);
  // A move with no button held, which is how the canvas learns the cell that Ctrl+V pastes at.
  QMouseEvent hover(QEvent::MouseMove, p, surface()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(surface(), &hover);
  key(Qt::Key_V, Qt::ControlModifier);
  events = documentEvents();
  // The corner of the copied group's bounding box lands on the hovered cell. The elder at (6, 5)
  // and the chest at (12, 4) have the corner (6, 4), so the shift is (-4, -1), giving (2, 4) and
  // (8, 3).
  EXPECT_EQ(cellOf("4"), std::pair(2, 4));
  EXPECT_EQ(cellOf("5"), std::pair(8, 3));
  EXPECT_EQ(events["4"]["id"], 4);
  EXPECT_EQ(events["5"]["name"], "Old Chest");

  // Cut: copied, then gone without a question.
  view_->setSelectedEvents({"1"});
  key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(question(), nullptr);
  EXPECT_FALSE(documentEvents().contains("1"));
  EXPECT_EQ(EventClipboard::instance().count(), 1u);
  // The cut replaced the earlier copy, so the source is now Map002 and not Map001.
  EXPECT_EQ(EventClipboard::instance().content().sourceFile, "Map002.yaml");
}

TEST_F(MapEventsViewTest, DeletingAsksFirstAndKeepsTheOtherSelectedEvents) {
  view_->setSelectedEvents({"1", "2", "3"});
  // The second argument asks for the question; with false the events are deleted at once.
  view_->deleteEvents({"1"}, true);
  ASSERT_NE(question(), nullptr);
  EXPECT_EQ(question()->text(), "Delete Event #1 (Elder Maro)?");
  question()->button(0)->click();  // cancel
  EXPECT_TRUE(documentEvents().contains("1"));
  // Without this wait the next question() could still find the dialog just answered.
  ASSERT_TRUE(waitFor([&] { return question() == nullptr; }));

  view_->deleteEvents({"1"}, true);
  ASSERT_NE(question(), nullptr);
  question()->button(1)->click();
  EXPECT_FALSE(documentEvents().contains("1"));
  EXPECT_EQ(view_->selectedEvents(), (Keys{"2", "3"}));
  ASSERT_TRUE(waitFor([&] { return question() == nullptr; }));

  // The Delete key takes the whole selection, here 2 and 3, so the question counts events instead
  // of naming one.
  key(Qt::Key_Delete);
  ASSERT_NE(question(), nullptr);
  EXPECT_EQ(question()->text(), "Delete 2 selected events?");
  question()->button(1)->click();
  EXPECT_EQ(documentEvents().size(), 1u);
  EXPECT_EQ(view_->selectedEvents(), Keys{"4"});  // nothing left of it: the first remaining
  ASSERT_TRUE(view_->undo());
  // Three and not four: the pair comes back in one step, while event 1 was deleted in a step of
  // its own.
  EXPECT_EQ(documentEvents().size(), 3u);
  EXPECT_EQ(view_->selectedEvents(), (Keys{"2", "3"}));
  EXPECT_EQ(eventTag("2"), "!ruby/object:RPG::Event");
}

TEST_F(MapEventsViewTest, DeletingAWideEventTakesItsGhostsUnderEitherKeyForm) {
  withWideLamp();
  openMap("Map003.yaml");
  // The lamp, the stairs (event 2) and the two ghosts. Deleting the lamp alone has to remove the
  // integer key 8 and the string key 9 with it.
  ASSERT_EQ(documentEvents().size(), 4u) << documentEvents().dump();
  view_->deleteEvents({"1"}, false);
  const Json events = documentEvents();
  ASSERT_EQ(events.size(), 1u) << events.dump();
  EXPECT_TRUE(events.contains("2"));
  EXPECT_EQ(view_->selectedEvents(), Keys{"2"});
}

TEST_F(MapEventsViewTest, AWideEventIsOneEventOnTheCanvasAndInTheList) {
  withWideLamp();
  openMap("Map003.yaml");
  // Drawn as one box over its rectangle; the ghosts are no events of their own.
  const auto& marks = view_->canvas()->renderer().events();
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].key, "1");
  EXPECT_EQ(std::make_pair(marks[0].width, marks[0].height), std::make_pair(2, 2));
  EXPECT_EQ(marks[0].label, "EV1 (2x2)");
  // The button counts two events although the document holds four entries.
  EXPECT_EQ(view_->eventModeButton()->text(), "Events (2)");
  // Listed once, with its size.
  auto* rows = list()->findChild<QListWidget*>();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->count(), 2);
  QLabel* size = qobject_cast<QLabel*>(sizeLabelOf("1"));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->text(), QString::fromUtf8("2×2"));
  EXPECT_EQ(sizeLabelOf("2"), nullptr);

  // A ghost's cell, and the rectangle's cell no ghost stands on, pick the master.
  click(8, 3);
  EXPECT_EQ(view_->selectedEvents(), Keys{"1"});
  // Cleared so that the next click has to select the lamp by itself.
  view_->setSelectedEvents({});
  click(8, 4);
  EXPECT_EQ(view_->selectedEvents(), Keys{"1"});
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view_->selectedEvents(), (Keys{"1", "2"}));
  view_->setSelectedEvents({});

  // Dragging a ghost's cell moves the whole event, its ghosts by the same distance.
  drag(8, 4, 10, 6);
  EXPECT_EQ(cellOf("1"), std::make_pair(9, 5));
  EXPECT_EQ(cellOf("8"), std::make_pair(10, 5));
  EXPECT_EQ(cellOf("9"), std::make_pair(9, 6));
  EXPECT_EQ(view_->selectedEvents(), Keys{"1"});
  // The rectangle stays inside the map (15 x 12): the master stops at 13, 10.
  drag(9, 5, 14, 11);
  EXPECT_EQ(cellOf("1"), std::make_pair(13, 10));
  EXPECT_EQ(cellOf("8"), std::make_pair(14, 10));
  EXPECT_EQ(cellOf("9"), std::make_pair(13, 11));

  // Swapping with the stairs: the wide event takes the stairs' cell, ghosts along.
  drag(7, 10, 14, 11);
  EXPECT_EQ(cellOf("2"), std::make_pair(14, 11));
  EXPECT_EQ(cellOf("1"), std::make_pair(7, 10));
  EXPECT_EQ(cellOf("8"), std::make_pair(8, 10));
  EXPECT_EQ(cellOf("9"), std::make_pair(7, 11));
  ASSERT_EQ(view_->canvas()->renderer().events().size(), 2u);
  // Undone, every cell is back at once.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(cellOf("1"), std::make_pair(13, 10));
  EXPECT_EQ(cellOf("9"), std::make_pair(13, 11));
  EXPECT_EQ(cellOf("2"), std::make_pair(7, 10));

  // Grown to 3 x 1 by the editor's save: new ghosts, still one box; back to 1 x 1: no ghost left.
  Json lamp = view_->plainEvents()["1"];
  // Moved left to make room: three cells starting at 13 would pass the last column, 14.
  lamp["x"] = 2;
  lamp["width"] = 3;
  lamp["height"] = 1;
  ASSERT_TRUE(view_->saveEditedEvent(lamp).ok());
  ASSERT_EQ(view_->canvas()->renderer().events().size(), 2u);
  EXPECT_EQ(view_->canvas()->renderer().events()[0].width, 3);
  EXPECT_EQ(view_->canvas()->renderer().events()[0].height, 1);
  // The stairs, the lamp and the 3 * 1 - 1 = 2 ghosts written for its other cells.
  EXPECT_EQ(documentEvents().size(), 4u) << documentEvents().dump();
  lamp["width"] = 1;
  ASSERT_TRUE(view_->saveEditedEvent(lamp).ok());
  ASSERT_EQ(view_->canvas()->renderer().events().size(), 2u);
  EXPECT_EQ(view_->canvas()->renderer().events()[0].width, 1);
  EXPECT_EQ(documentEvents().size(), 2u);
  EXPECT_EQ(sizeLabelOf("1"), nullptr) << "a 1 x 1 event shows no size";
}

TEST_F(MapEventsViewTest, TheRightClickMenuFitsTheCellAndNewEventsEnterTheMap) {
  // Gives the Paste Event entry in the menus below something to paste.
  view_->copyEvents({"3"});
  mouse(QEvent::MouseButtonPress, 6, 5, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(menuTexts(), (QStringList{"Edit Event", "Copy Event", "Cut Event", "Save as Template",
                                      "Add Stacked Event Here", "Quick Event", "--", "Delete Event", "--",
                                      "Paste Event"}));
  EXPECT_EQ(view_->selectedEvents(), Keys{"1"});

  view_->setSelectedEvents({"1", "2"});
  // A right press on a member keeps the group selected, and the menu then offers only what applies
  // to several events.
  mouse(QEvent::MouseButtonPress, 12, 4, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(menuTexts(),
            (QStringList{"Copy 2 Events", "Cut 2 Events", "--", "Delete 2 Events", "--", "Paste Event"}));

  mouse(QEvent::MouseButtonPress, 1, 1, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(menuTexts(),
            (QStringList{"Paste Event", "New Event", "New Event from Template...", "Quick Event"}));
  menuAction("New Event")->trigger();
  const Json events = documentEvents();
  ASSERT_TRUE(events.contains("5")) << events.dump();
  // The default name is the id padded to three digits, so id 5 gives EV005.
  EXPECT_EQ(events["5"]["name"], "EV005");
  EXPECT_EQ(events["5"]["id"], 5);
  EXPECT_EQ(cellOf("5"), std::pair(1, 1));
  EXPECT_EQ(events["5"]["pages"][0]["priority_type"], 1);
  EXPECT_EQ(eventTag("5"), "!ruby/object:RPG::Event");
  EXPECT_EQ(view_->selectedEvents(), Keys{"5"});

  // A double-click on an empty cell makes another; on an event it selects it.
  mouse(QEvent::MouseButtonDblClick, 2, 2, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(cellOf("6"), std::pair(2, 2));
  mouse(QEvent::MouseButtonDblClick, 12, 4, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(view_->selectedEvents(), Keys{"2"});
  // The four events of the map plus the two made here; the double-click on the chest added none.
  EXPECT_EQ(documentEvents().size(), 6u);

  // A stack lists its events first.
  view_->moveEvents({{"2", 6, 5}}, "1", MapsView::MoveMode::Stack);
  mouse(QEvent::MouseButtonPress, 6, 5, Qt::RightButton, Qt::RightButton);
  const QStringList texts = menuTexts();
  ASSERT_GE(texts.size(), 3);
  EXPECT_EQ(texts.mid(0, 3), (QStringList{"Events on this tile (2)", "EV1  Elder Maro", "EV2  Old Chest"}));
}

TEST_F(MapEventsViewTest, AQuickEventFromTheMenuEntersTheMapAsOneUnsavedStep) {
  mouse(QEvent::MouseButtonPress, 1, 1, Qt::RightButton, Qt::RightButton);
  QAction* quick = menuAction("Quick Event");
  ASSERT_TRUE(quick && quick->menu());
  QStringList kinds;
  for (QAction* a : quick->menu()->actions()) kinds << a->text();
  EXPECT_EQ(kinds, (QStringList{"Door...", "Treasure Chest...", "Inn...", "Transfer..."}));
  // Index 1 is Treasure Chest in the order just checked.
  quick->menu()->actions()[1]->trigger();
  QuickEventDialog* dialog = nullptr;
  // The dialog opens a little later and is searched for from the window, not from the view. The
  // lambda also stores the pointer it finds.
  ASSERT_TRUE(waitFor([&] { return (dialog = view_->window()->findChild<QuickEventDialog*>()) != nullptr; }));
  EXPECT_EQ(dialog->graphicName(), "!Chest");
  EXPECT_EQ(dialog->graphicField()->valueText(), "!Chest");
  EXPECT_EQ(dialog->soundName(), "Chest1");
  dialog->chooseGraphic("!Chest", 3);  // as the character picker answers
  dialog->contentsBox()->setCurrentIndex(1);
  dialog->amountBox()->setValue(250);
  const size_t before = documentEvents().size();
  // Choosing values in the dialog must not touch the map; it changes when Create is clicked.
  ASSERT_FALSE(view_->isDirty());
  dialog->createButton()->click();

  const Json events = documentEvents();
  ASSERT_EQ(events.size(), before + 1);
  // The new event has the map's largest id, which gives its key without a fixed number.
  const std::string key = std::to_string(maps::largestEventId(events));
  EXPECT_EQ(cellOf(key), std::pair(1, 1));
  EXPECT_EQ(view_->selectedEvents(), Keys{key});
  const Json& pages = events[key]["pages"];
  ASSERT_EQ(pages.size(), 2u);
  bool gold = false;
  for (const Json& c : pages[0]["list"])
    if (c["c"] == 125) gold = c["p"] == Json::array({0, 0, 250});
  EXPECT_TRUE(gold) << pages[0]["list"].dump();
  // The second page depends on a self switch, and the graphic index chosen in the dialog has to
  // reach both pages.
  EXPECT_EQ(pages[1]["condition"]["self_switch_valid"], true);
  EXPECT_EQ(pages[0]["graphic"]["character_index"], 3);
  EXPECT_EQ(pages[1]["graphic"]["character_index"], 3);
  EXPECT_EQ(eventTag(key), "!ruby/object:RPG::Event");
  EXPECT_TRUE(view_->isDirty()) << "held in the model until Save";
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(documentEvents().size(), before) << "one step";
}

TEST_F(MapEventsViewTest, TheEventsListFiltersAndSelects) {
  EventListView* l = list();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->title()->text(), "Events (4)");
  EXPECT_EQ(l->rowKeys(), (Keys{"1", "2", "3", "4"}));
  EXPECT_EQ(l->rowTexts("2"), (QStringList{"EV2", "Old Chest", "(12,4)"}));

  // The search ignores case and covers number, name and cell. "12" finds the chest at (12,4), "3"
  // finds event 3 by its number and event 4 by its cell (3,9). The empty text comes last so that
  // the full list is back for the clicks below.
  struct Case {
    const char* search;
    Keys rows;
  } cases[] = {{"maro", {"1"}},   {"12", {"2"}}, {"9", {"4"}},
               {"3", {"3", "4"}}, {"zzz", {}},   {"", {"1", "2", "3", "4"}}};
  for (const Case& c : cases) {
    l->search()->setText(c.search);
    EXPECT_EQ(l->rowKeys(), c.rows) << c.search;
    EXPECT_EQ(l->emptyLabel()->isVisibleTo(l), c.rows.empty()) << c.search;
  }
  EXPECT_EQ(l->emptyLabel()->text(), "No events found.");

  l->clickRow("2", {});
  EXPECT_EQ(view_->selectedEvents(), Keys{"2"});
  EXPECT_FALSE(l->selectedCount()->isVisibleTo(l));
  // Shift takes the range from the last clicked row, 2 to 4. The clicked event leads and the
  // others follow in row order.
  l->clickRow("4", Qt::ShiftModifier);
  EXPECT_EQ(view_->selectedEvents(), (Keys{"4", "2", "3"}));
  EXPECT_EQ(l->selectedCount()->text(), "3 selected");
  EXPECT_TRUE(l->selectedCount()->isVisibleTo(l));
  l->clickRow("3", Qt::ControlModifier);
  EXPECT_EQ(view_->selectedEvents(), (Keys{"4", "2"}));
  EXPECT_EQ(l->list()->selectedItems().size(), 2);

  // Up and Down move the primary selection.
  l->clickRow("2", {});
  QTest::keyClick(l->list(), Qt::Key_Down);
  EXPECT_EQ(view_->selectedEvents(), Keys{"3"});
  QTest::keyClick(l->list(), Qt::Key_Home);
  EXPECT_EQ(view_->selectedEvents(), Keys{"1"});

  // The list follows the map's changes.
  view_->createEvent(QPoint(0, 0));
  EXPECT_EQ(l->title()->text(), "Events (5)");
  EXPECT_EQ(l->rowTexts("5"), (QStringList{"EV5", "EV005", "(0,0)"}));
  // A move updates its row; one made while the list is hidden shows when it shows again.
  view_->moveEvents({{"2", 5, 6}}, "", MapsView::MoveMode::Swap);
  EXPECT_EQ(l->rowTexts("2"), (QStringList{"EV2", "Old Chest", "(5,6)"}));
  view_->setMode(MapsView::Mode::Tiles);
  // The list is hidden in Tiles mode, so its row has to be brought up to date by the time Events
  // mode returns.
  view_->moveEvents({{"2", 7, 8}}, "", MapsView::MoveMode::Swap);
  view_->setMode(MapsView::Mode::Events);
  EXPECT_EQ(l->rowTexts("2"), (QStringList{"EV2", "Old Chest", "(7,8)"}));
}

TEST_F(MapEventsViewTest, AnotherProjectEmptiesTheClipboard) {
  view_->copyEvents({"1"});
  ASSERT_FALSE(EventClipboard::instance().empty());
  // Loading the same path again must keep the copied events; a change of project is what empties
  // the clipboard.
  model_->setProject(QString::fromStdString(root_.string()));  // the same one read anew
  EXPECT_FALSE(EventClipboard::instance().empty());
  QTemporaryDir other;
  model_->setProject(other.path());
  EXPECT_TRUE(EventClipboard::instance().empty());
}

TEST_F(MapEventsViewTest, LongEventNamesEndInAnEllipsisAndKeepTheRowsButtonsInView) {
  EventListView* l = list();
  ASSERT_NE(l, nullptr);
  auto* rows = l->findChild<QListWidget*>();
  ASSERT_TRUE(rows);
  // Lets the layouts finish, since the widths measured below are not settled before.
  QCoreApplication::processEvents();
  QWidget* viewport = rows->viewport();
  for (QLabel* name : l->findChildren<QLabel*>(QStringLiteral("eventRowName"))) {
    QWidget* row = name->parentWidget();
    SCOPED_TRACE(name->text().toStdString());
    EXPECT_EQ(name->toolTip(), name->text());  // the whole name, whatever shows
    EXPECT_LE(row->geometry().right(), viewport->width());
    for (const char* part : {"eventRowCell", "eventRowEdit", "eventRowDelete"}) {
      auto* w = row->findChild<QWidget*>(QString::fromLatin1(part));
      ASSERT_TRUE(w) << part;
      // Maps the widget's right edge into the viewport, where it must not pass the visible width.
      // The minimum width below it shows that the name gives way, not the buttons.
      EXPECT_LE(w->mapTo(viewport, QPoint(w->width(), 0)).x(), viewport->width()) << part;
      EXPECT_GE(w->width(), w->minimumSizeHint().width()) << part;
    }
  }
  EXPECT_FALSE(rows->horizontalScrollBar()->isVisible());
}

TEST_F(MapEventsViewTest, TheSelectionBarFitsTheColumnInEitherLanguage) {
  // The theme is applied because its fonts and padding decide how much room the buttons need.
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
  for (const char* language : {"en", "it"}) {
    SCOPED_TRACE(language);
    Localisation::instance().setLanguage(language);
    view_->setSelectedEvents({"1", "2", "3"});
    // The new texts and the bar shown for three events need a layout pass before they are
    // measured.
    QCoreApplication::processEvents();
    EventListView* l = list();
    ASSERT_TRUE(l->copyButton()->isVisible());
    for (QWidget* w : {static_cast<QWidget*>(l->copyButton()), static_cast<QWidget*>(l->deleteButton())}) {
      // A button narrower than its size hint would cut its text, and one past the list's right
      // edge would be clipped.
      EXPECT_GE(w->width(), w->sizeHint().width());
      EXPECT_LE(w->mapTo(l, QPoint(w->width(), 0)).x(), l->width());
    }
  }
  // The language outlives the fixture, so it is put back for whatever runs next in the process.
  Localisation::instance().setLanguage("en");
}

}  // namespace
}  // namespace tavrel::ui
