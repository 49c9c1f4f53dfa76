// The event editor as the maps view opens it: each engine's own page fields,
// pages added, pasted, reset and deleted, a new event entering the map only
// at Save, wide events spread over ghosts that keep their ids, closing with
// changes asking first, and pages added on XP and VX Ace maps that Ruby's
// Marshal reads with the engine's classes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/converter.h"
#include "tests/support/ruby_marshal.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/events/command_list_editor.h"
#include "ui/events/data_picker_dialog.h"
#include "ui/events/event_editor.h"
#include "ui/events/picker_field.h"
#include "ui/events/tile_graphic.h"
#include "ui/maps/event_list_view.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_events.h"
#include "ui/maps/model/map_tree.h"
#include "ui/maps/model/wide_events.h"
#include "ui/maps/template_picker_dialog.h"
#include "ui/maps/tileset_palette.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Selects by the value stored with the entry and not by its label or position, so the tests do not
// depend on wording or order. A value the box lacks gives -1 from findData and fails with that
// value printed.
void choose(QComboBox* box, int value) {
  ASSERT_NE(box, nullptr);
  const int i = box->findData(value);
  ASSERT_GE(i, 0) << value;
  box->setCurrentIndex(i);
}

// ordered_json keeps the order in which keys were inserted, so front() is the first event as the
// map lists it, which need not be the lowest id. Callers that take front() need a map with at
// least one event.
std::vector<std::string> keysOf(const Json& events) {
  std::vector<std::string> keys;
  for (const auto& [k, e] : events.items()) keys.push_back(k);
  return keys;
}

// Picks the tile at (col, row) of the open editor's tile dialog (on `tab`
// for VX and VX Ace) and presses OK; the tile the dialog took, none when it
// took none.
std::optional<int> pickTile(EventEditor* e, int col, int row,
                            std::optional<maps::PaletteTab> tab = std::nullopt) {
  if (!e->tileField()) return std::nullopt;
  e->tileField()->choose();
  TileGraphicDialog* d = e->tileField()->dialog();
  if (!d) return std::nullopt;
  if (tab) d->palette()->setTab(*tab);
  QWidget* canvas = d->palette()->canvas();
  // The palette is 8 cells wide, so the cell size follows from the canvas width at any scale. The
  // half added to col and row aims at the middle: with a width of 256 a cell is 32, and (3, 1) is
  // clicked at (112, 48).
  const double cell = canvas->width() / 8.0;
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int((col + 0.5) * cell), int((row + 0.5) * cell)));
  // Read before OK or reject, since the dialog may not be usable after it closes.
  const std::optional<int> picked = d->pickedTile();
  // A disabled OK button is how the dialog refuses a cell. The dialog is closed all the same, so
  // the next pick opens it afresh.
  if (!d->okButton()->isEnabled()) {
    d->reject();
    return std::nullopt;
  }
  d->okButton()->click();
  return picked;
}

class EventEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Localisation::instance().setLanguage("en");
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString()) / "demo";
    fs::copy(fs::path(TAVREL_SOURCE_DIR) / "demo", root_, fs::copy_options::recursive);
    // The view works on the model and the model on the client, so they are built in that order.
    // The opener is set before any event is opened, because the view gets its editor through it.
    model_ = std::make_unique<ProjectModel>(&client_);
    model_->setProject(QString::fromStdString(root_.string()));
    view_ = std::make_unique<MapsView>(model_.get());
    view_->setEventEditorOpener(mapsEventEditor());
    // A page another test copied would be offered for pasting.
    QGuiApplication::clipboard()->clear();
    view_->resize(1200, 800);
    view_->show();
    view_->setProject({"Map001.yaml", "Map002.yaml", "Map003.yaml"}, "vxace");
    view_->selectMap("Map001.yaml");
    // Loading a map runs in the background. The file name alone would not show that the map is
    // there, so the wait also asks for the end of loading and for the document.
    ASSERT_TRUE(waitFor([&] {
      return view_->currentFile() == "Map001.yaml" && !view_->isLoading() && view_->mapDocument();
    }));
    view_->setMode(MapsView::Mode::Events);
  }
  // An editor left open with changes would ask a question, so it is closed without one. The view
  // goes before the model because it was given a plain pointer to it; client_ is a member and
  // outlives both.
  void TearDown() override {
    if (EventEditor* e = editor()) e->closeWithoutAsking();
    view_.reset();
    model_.reset();
  }
  EventEditor* editor() const { return qobject_cast<EventEditor*>(view_->eventEditor()); }
  EventEditor* open(const std::string& key, int page = 0) {
    view_->openEventEditor(key, page);
    return opened();
  }
  // The editor once the files it names things from are held.
  EventEditor* opened() {
    // The result is not checked here: on a timeout the caller gets null and asserts on it. An
    // editor that is still open meets the wait at once, so a test that needs a fresh one has to
    // see the old one gone first.
    waitFor([&] { return editor() != nullptr; });
    return editor();
  }

  QTemporaryDir dir_;
  fs::path root_;
  CoreClient client_;
  std::unique_ptr<ProjectModel> model_;
  std::unique_ptr<MapsView> view_;
};

TEST_F(EventEditorTest, ANewEventEntersTheMapOnlyAtSaveAsOneStep) {
  const size_t before = view_->plainEvents().size();
  view_->createEvent(QPoint(3, 4));
  EventEditor* e = opened();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(view_->plainEvents().size(), before) << "nothing enters the map before Save";
  // The id is a number in the event, while the map's events are keyed by text, hence the
  // conversion. It is taken before Save, when the new event exists only in the editor.
  const std::string key = std::to_string(e->event()["id"].get<int64_t>());
  e->nameEdit()->setText("Guard");
  // setText does not emit textEdited, which Qt keeps for typing by the user. It is emitted by hand
  // so that the editor takes the name as typed.
  emit e->nameEdit()->textEdited("Guard");
  choose(e->priorityBox(), 0);
  e->saveNow();
  ASSERT_EQ(view_->plainEvents().size(), before + 1);
  const Json& saved = view_->plainEvents()[key];
  EXPECT_EQ(saved["name"], "Guard");
  EXPECT_EQ(saved["x"], 3);
  EXPECT_EQ(saved["pages"][0]["priority_type"], 0) << "Below Characters stores 0";
  EXPECT_FALSE(saved.contains("width"));
  EXPECT_EQ(view_->selectedEvents(), std::vector<std::string>{key});
  // One undo takes the whole event away, with its name and priority, because the changes made in
  // the editor reach the map as a single step.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(view_->plainEvents().size(), before);
}

TEST_F(EventEditorTest, PagesAreAddedCopiedResetAndDeleted) {
  const std::string key = keysOf(view_->plainEvents()).front();
  EventEditor* e = open(key, 7);  // no page 8: page 1 shows
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->shownPage(), 0);
  EXPECT_EQ(e->badge()->text().toStdString(), "Event #" + key);
  // The pickers name what the project's files call them.
  EXPECT_EQ(e->switchField()->valueName(), "Lamp Lit");
  EXPECT_EQ(e->variableField()->valueName(), "Glimmers Seen");
  // The event's page count is not assumed, so positions are counted from it. With start = 1 the
  // indexes are 0 for the old page, 1 and 2 for the added ones, and triggers 3 and 4 mark those
  // two.
  const int start = e->pageCount();
  EXPECT_FALSE(e->pasteButton()->isEnabled());
  EXPECT_EQ(e->pasteButton()->toolTip(), "No page copied yet");
  e->addPage();
  e->addPage();
  ASSERT_EQ(e->pageCount(), start + 2);
  EXPECT_EQ(e->shownPage(), start + 1);
  choose(e->triggerBox(), 4);  // the last page is told apart by its trigger
  e->showPage(start);
  choose(e->triggerBox(), 3);
  e->copyPage();
  EXPECT_TRUE(e->pasteButton()->isEnabled());
  // Deleting the middle page while the last is shown keeps the last shown.
  e->showPage(start + 1);
  // `last` is an index before the deletion and the page count after it. With start = 1 it is 2:
  // three pages become two, and the former page at index 2 is now at last - 1 = 1, still with
  // trigger 4.
  const int last = start + 1;
  e->showPage(start);
  e->deletePage(false);
  EXPECT_EQ(e->pageCount(), last);
  e->showPage(last - 1);
  EXPECT_EQ(e->triggerBox()->currentData().toInt(), 4);
  // Pasting replaces the content of the shown page and does not add a page: trigger 4 turns into
  // the copied 3. The copy outlives the page it came from, which has been deleted.
  e->pastePage();
  EXPECT_EQ(e->triggerBox()->currentData().toInt(), 3);
  e->resetPage(false);
  // A reset page is a fresh default page, with trigger 0 and priority 1, so nothing of the pasted
  // page may remain.
  EXPECT_EQ(e->triggerBox()->currentData().toInt(), 0);
  EXPECT_EQ(e->event()["pages"][last - 1]["priority_type"], 1);
  // The only page cannot go.
  while (e->pageCount() > 1) e->deletePage(false);
  EXPECT_FALSE(e->deleteButton()->isEnabled());
  EXPECT_EQ(e->deleteButton()->toolTip(), "Cannot delete the only page");
  // The disabled button is not the only guard: the method itself also has to leave the last page
  // alone when it is called directly.
  e->deletePage(false);
  EXPECT_EQ(e->pageCount(), 1);
}

TEST_F(EventEditorTest, DeletingTheShownLaterPageKeepsItsContentShown) {
  const std::string key = keysOf(view_->plainEvents()).front();
  EventEditor* e = open(key);
  ASSERT_NE(e, nullptr);
  while (e->pageCount() < 3) e->addPage();
  e->showPage(2);
  // Trigger 2 marks the page at index 2. Deleting index 1 shifts the marked page to index 1, where
  // it must be found with its own content and not that of the deleted page.
  choose(e->triggerBox(), 2);
  e->showPage(1);
  e->deletePage(false);  // page 2 of 3: the page before it shows
  EXPECT_EQ(e->shownPage(), 0);
  e->showPage(1);
  EXPECT_EQ(e->triggerBox()->currentData().toInt(), 2) << "page 3 is now page 2";
}

TEST_F(EventEditorTest, ClosingWithChangesAsksAndSaveCompletesGraphics) {
  const std::string key = keysOf(view_->plainEvents()).front();
  EventEditor* e = open(key);
  ASSERT_NE(e, nullptr);
  e->reject();
  EXPECT_EQ(e->pendingQuestion(), nullptr) << "nothing changed: closes at once";
  // The editor may go a little after reject() returns, and open() would accept the old one.
  // Waiting for null makes sure that the next editor is a new one.
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr; }));
  e = open(key);
  ASSERT_NE(e, nullptr);
  // Sheet name, character 2 and direction 4 are given but no pattern, so Save has to fill the
  // pattern in. The change also makes the next reject() ask before closing.
  e->chooseGraphic("Actor1", 2, 4, std::nullopt);
  e->reject();
  ASSERT_NE(e->pendingQuestion(), nullptr);
  EXPECT_NE(editor(), nullptr);
  e->pendingQuestion()->reject();  // Cancel: back to the editor
  e->saveNow();
  const Json& g = view_->plainEvents()[key]["pages"][0]["graphic"];
  EXPECT_EQ(g["character_name"], "Actor1");
  EXPECT_EQ(g["character_index"], 2);
  EXPECT_EQ(g["direction"], 4);
  EXPECT_TRUE(g["pattern"].is_number_integer());
}

TEST_F(EventEditorTest, SaveCompletesAGraphicWithoutPatternWithPatternZero) {
  // A hand-written page whose graphic names a character and nothing more.
  const std::string key = keysOf(view_->plainEvents()).front();
  Json event = view_->plainEvents()[key];
  event["pages"][0]["graphic"] = Json{{"character_name", "Actor1"}};
  // The incomplete graphic goes straight into the map and does not pass through the editor, so the
  // editor later opens on a page that really lacks these fields.
  ASSERT_TRUE(view_->saveEditedEvent(event).ok());
  EventEditor* e = open(key);
  ASSERT_NE(e, nullptr);
  // Nothing was edited, yet Save still fills in the missing fields: pattern 0, tile 0, direction 2
  // and character 0. The name that was there stays.
  e->saveNow();
  const Json& g = view_->plainEvents()[key]["pages"][0]["graphic"];
  EXPECT_EQ(g["pattern"], 0);
  EXPECT_EQ(g["tile_id"], 0);
  EXPECT_EQ(g["direction"], 2);
  EXPECT_EQ(g["character_index"], 0);
  EXPECT_EQ(g["character_name"], "Actor1");
}

TEST_F(EventEditorTest, WideEventsSpreadOverGhostsThatKeepTheirIds) {
  view_->createEvent(QPoint(10, 2));
  EventEditor* e = opened();
  ASSERT_NE(e, nullptr);
  const int64_t id = e->event()["id"].get<int64_t>();
  const std::string key = std::to_string(id);
  e->nameEdit()->setText("Gate [3x2]");
  emit e->nameEdit()->textEdited("Gate [3x2]");
  e->widthBox()->setValue(3);
  e->heightBox()->setValue(2);
  // Move type 1 brings up the movement warning on this 3 x 2 event, and 0 takes it away again.
  // isVisibleTo(e) asks whether the label would show inside the editor, whatever the state of the
  // window around it.
  choose(e->moveTypeBox(), 1);
  EXPECT_TRUE(e->movementWarning()->isVisibleTo(e));
  choose(e->moveTypeBox(), 0);
  EXPECT_FALSE(e->movementWarning()->isVisibleTo(e));
  e->conditionBox("self_switch")->setChecked(true);
  EXPECT_TRUE(e->selfSwitchWarning()->isVisibleTo(e));
  // Unchecked again, so the saved page does not carry the condition that was set just to see the
  // warning.
  e->conditionBox("self_switch")->setChecked(false);
  e->saveNow();

  const Json& events = view_->plainEvents();
  // The size is kept in the event itself, as the text of the first command on its first page.
  // There it survives packing, and the editor can read it back when the event is opened again.
  EXPECT_EQ(events[key]["pages"][0]["list"][0]["p"][0], "@wide: 3,2");
  const std::vector<std::string> ghosts = maps::ghostsOf(events, id);
  // 3 x 2 covers six cells. The master stands on one of them, so five ghosts are needed.
  ASSERT_EQ(ghosts.size(), 5u);
  const maps::CollapsedEvents c = maps::collapseWideEvents(events);
  ASSERT_EQ(c.ghosts.at(id).size(), 5u);

  // Opened again (from a ghost, which stands for its master): 3 x 2.
  e = open(ghosts.back());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->event()["id"], id);
  EXPECT_EQ(e->widthBox()->value(), 3);
  EXPECT_EQ(e->heightBox()->value(), 2);
  e->widthBox()->setValue(2);
  e->saveNow();
  const std::vector<std::string> after = maps::ghostsOf(view_->plainEvents(), id);
  // 2 x 2 needs three ghosts, so two of the five go. The first three keep their ids and are not
  // made anew, which the comparison with the earlier list shows.
  EXPECT_EQ(after, (std::vector<std::string>{ghosts[0], ghosts[1], ghosts[2]}));
  EXPECT_EQ(view_->plainEvents()[key]["pages"][0]["list"][0]["p"][0], "@wide: 2,2");

  // Back to one cell: the ghosts go and so does the marker.
  e = open(key);
  e->widthBox()->setValue(1);
  e->heightBox()->setValue(1);
  e->saveNow();
  EXPECT_TRUE(maps::ghostsOf(view_->plainEvents(), id).empty());
  // With a size of 1 x 1 the marker command is removed as well. The check is that the list no
  // longer begins with the marker's command code.
  EXPECT_NE(view_->plainEvents()[key]["pages"][0]["list"][0]["c"], 108);
}

TEST_F(EventEditorTest, TheCommandListShowsThePageNumberedAndKeepsIt) {
  const std::string key = keysOf(view_->plainEvents()).front();
  // A copy and not a reference, because Save replaces the event in the map and the old list is
  // needed for the comparison afterwards.
  const Json list = view_->plainEvents()[key]["pages"][0]["list"];
  EventEditor* e = open(key);
  ASSERT_NE(e, nullptr);
  auto* preview = qobject_cast<CommandListPreview*>(e->commandList());
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(preview->rows()->count(), static_cast<int>(list.size()));
  EXPECT_TRUE(preview->rows()->item(0)->text().startsWith("1  "));
  EXPECT_TRUE(preview->rows()->item(preview->rows()->count() - 1)->text().endsWith("@"));
  // Changes something outside the list so that Save has work to do. The list must still come back
  // equal, which shows that displaying it does not rewrite it.
  choose(e->triggerBox(), 1);
  e->saveNow();
  EXPECT_EQ(view_->plainEvents()[key]["pages"][0]["list"], list);

  // On a wide event every Control Self Switch row carries the warning.
  Json page = maps::defaultPage(rpg::Engine::VxAce);
  page["list"] = Json::array({Json{{"i", 0}, {"c", 123}, {"p", Json::array({"A", 0})}},
                              Json{{"i", 0}, {"c", 121}, {"p", Json::array({1, 1, 0})}},
                              Json{{"i", 0}, {"c", 0}, {"p", Json::array()}}});
  CommandListPreview lone(rpg::CommandContext{});
  // The second argument says whether the event is wide. The same three commands are shown with
  // true and then with false, so the warning depends on both the command and this flag: the row
  // for 121 has none in the first case, and the row for 123 loses it in the second.
  lone.setCommands(page["list"], true);
  ASSERT_EQ(lone.rows()->count(), 3);
  EXPECT_TRUE(lone.rows()->item(0)->text().endsWith("Self Switch Warning"));
  EXPECT_FALSE(lone.rows()->item(1)->text().contains("Warning"));
  lone.setCommands(page["list"], false);
  EXPECT_FALSE(lone.rows()->item(0)->text().contains("Warning"));
}

// A fixture map's first event gets a page added and is made 2 x 1; the map
// is saved, packed, and Ruby reads the engine's own classes and fields.
TEST(EventEditorOnRealProjects, AddedPagesPackAsTheEnginesPages) {
  // These are plain tests without the fixture, so they set the language, the project and the view
  // up themselves.
  Localisation::instance().setLanguage("en");
  struct Case {
    const char* project;
    const char* engine;
    const char* dataExt;
    // Holds the engine's part of the output, the classes and the field names. The lines about the
    // marker and the ghost are the same for both projects and are added at the comparison.
    std::string printed;
  };
  // EVENT_ID and GHOST_ID are filled in for each project before the script runs. Field names are
  // sorted in Ruby, so the order in which they were set does not matter.
  const char* script = R"RUBY(
ev = map.instance_variable_get(:@events)[EVENT_ID]
ghost = map.instance_variable_get(:@events)[GHOST_ID]
page = ev.instance_variable_get(:@pages).last
puts [ev.class, page.class, page.instance_variable_get(:@condition).class, page.instance_variable_get(:@graphic).class,
      page.instance_variable_get(:@move_route).class, page.instance_variable_get(:@list)[0].class].join(' ')
puts page.instance_variables.sort.join(' ')
puts page.instance_variable_get(:@graphic).instance_variables.sort.join(' ')
puts ev.instance_variable_get(:@pages)[0].instance_variable_get(:@list)[0].instance_variable_get(:@parameters).inspect
puts [ghost.class, ghost.instance_variable_get(:@name).end_with?('_ghost_1_0'), ghost.instance_variable_get(:@x) - ev.instance_variable_get(:@x)].join(' ')
)RUBY";
  // The two page layouts differ in one field: XP has @always_on_top where VX Ace has
  // @priority_type. A page added with the other engine's field would fail the comparison. The
  // lists are in sorted order because the script sorts.
  const std::string xpPage =
      "@always_on_top @condition @direction_fix @graphic @list @move_frequency @move_route @move_speed "
      "@move_type "
      "@step_anime @through @trigger @walk_anime";
  const std::string vxPage =
      "@condition @direction_fix @graphic @list @move_frequency @move_route @move_speed @move_type "
      "@priority_type "
      "@step_anime @through @trigger @walk_anime";
  const Case cases[] = {
      {"xp-pancake", "xp", "rxdata",
       "RPG::Event RPG::Event::Page RPG::Event::Page::Condition RPG::Event::Page::Graphic RPG::MoveRoute "
       "RPG::EventCommand\n" +
           xpPage + "\n@blend_type @character_hue @character_name @direction @opacity @pattern @tile_id\n"},
      {"vxace-srpg", "vxace", "rvdata2",
       "RPG::Event RPG::Event::Page RPG::Event::Page::Condition RPG::Event::Page::Graphic RPG::MoveRoute "
       "RPG::EventCommand\n" +
           vxPage + "\n@character_index @character_name @direction @pattern @tile_id\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    QTemporaryDir dir;
    const fs::path root = unpackedFixture(dir, c.project);
    ASSERT_FALSE(root.empty());
    QStringList files = mapFilesOf(root);
    std::string mapFile, key, ghostKey;
    {
      // The client, model and view live in this inner block, so they are gone before packing
      // starts and the packer works on what was saved to disk.
      CoreClient client;
      ProjectModel model(&client);
      model.setProject(QString::fromStdString(root.string()));
      MapsView view(&model);
      view.setEventEditorOpener(mapsEventEditor());
      view.show();
      view.setProject(files, c.engine);
      ASSERT_TRUE(
          waitFor([&] { return !view.currentFile().isEmpty() && !view.isLoading() && view.mapDocument(); }));
      // The first map with an event.
      for (const QString& f : files) {
        // Maps are opened one after another until one has events, and the view stays on that one.
        // Each map has to be loaded first, as its events cannot be counted before that.
        view.selectMap(f);
        ASSERT_TRUE(
            waitFor([&] { return view.currentFile() == f && !view.isLoading() && view.mapDocument(); }));
        if (!view.plainEvents().empty()) break;
      }
      ASSERT_FALSE(view.plainEvents().empty());
      mapFile = view.currentFile().toStdString();
      key = keysOf(view.plainEvents()).front();
      view.openEventEditor(key);
      ASSERT_TRUE(waitFor([&] { return view.eventEditor() != nullptr; }));
      auto* e = qobject_cast<EventEditor*>(view.eventEditor());
      ASSERT_NE(e, nullptr);
      e->addPage();
      // Only the width is raised, which gives 2 x 1 and therefore one ghost, directly to the right
      // of the master.
      e->widthBox()->setValue(2);
      // The box is null when the engine's editor has no such option, so it is checked before use.
      if (e->optionBox("always_on_top")) e->optionBox("always_on_top")->setChecked(true);
      e->saveNow();
      const auto ghosts = maps::ghostsOf(view.plainEvents(), std::stoll(key));
      ASSERT_EQ(ghosts.size(), 1u);
      ghostKey = ghosts.front();
      // Two flags, because the callback comes later: `saved` says that it came, `ok` what it
      // reported. Waiting on `ok` alone could not tell a failed save from one still running.
      bool saved = false, ok = false;
      view.save([&](bool result) {
        saved = true;
        ok = result;
      });
      ASSERT_TRUE(waitFor([&] { return saved; }));
      ASSERT_TRUE(ok) << view.saveError().toStdString();
    }
    auto packed = convert::packProject(root, std::nullopt);
    ASSERT_TRUE(packed.ok()) << packed.error();
    // Cuts the four letters "yaml" and keeps the dot: "Map001.yaml" becomes "Map001." and then
    // "Map001.rxdata" or "Map001.rvdata2".
    const std::string data = mapFile.substr(0, mapFile.size() - 4) + c.dataExt;
    std::string ruby = script;
    // 8 is the length of both placeholders, and each stands in the script once, so a single
    // replace for each is enough. The keys may be shorter or longer than 8.
    ruby.replace(ruby.find("EVENT_ID"), 8, key);
    ruby.replace(ruby.find("GHOST_ID"), 8, ghostKey);
    // The added tail expects the marker for 2 x 1, then a ghost of class RPG::Event whose name
    // ends in _ghost_1_0 and whose x is one more than the master's.
    EXPECT_EQ(test_support::runRubyOnDataFile(root, ruby, root / "Data" / data),
              c.printed + "[\"@wide: 2,1\"]\nRPG::Event true 1\n");
  }
}

TEST(EventEditorOnRealProjects, ATileGraphicPacksAsTheEnginesGraphic) {
  Localisation::instance().setLanguage("en");
  struct Case {
    const char* project;
    const char* engine;
    const char* dataExt;
    int col, row;  // the palette cell picked
    std::optional<maps::PaletteTab> tab;
    int tile;  // the tile it is
    std::string printed;
  };
  // Prints the class, the tile and the character name. The name is shown with inspect, so an empty
  // one appears as "" and can be told from nil.
  const char* script = R"RUBY(
g = map.instance_variable_get(:@events)[EVENT_ID].instance_variable_get(:@pages)[0].instance_variable_get(:@graphic)
puts [g.class, g.instance_variable_get(:@tile_id), g.instance_variable_get(:@character_name).inspect].join(' ')
)RUBY";
  // The palette has 8 cells in a row, which gives the expected tiles. XP (2, 2): row 0 is
  // autotiles, row 1 starts at 384, row 2 at 392, so 394. Tab C starts at 256, so (1, 0) is 257.
  // Tab B starts at 0, so (5, 2) is 2 * 8 + 5 = 21.
  const Case cases[] = {
      // XP: the row of autotiles, then the tileset from 384.
      {"xp-pancake", "xp", "rxdata", 2, 2, std::nullopt, 394, "RPG::Event::Page::Graphic 394 \"\"\n"},
      {"vx-examplius", "vx", "rvdata", 1, 0, maps::PaletteTab::C, 257,
       "RPG::Event::Page::Graphic 257 \"\"\n"},
      {"vxace-srpg", "vxace", "rvdata2", 5, 2, maps::PaletteTab::B, 21,
       "RPG::Event::Page::Graphic 21 \"\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    QTemporaryDir dir;
    const fs::path root = unpackedFixture(dir, c.project);
    ASSERT_FALSE(root.empty());
    QStringList files = mapFilesOf(root);
    std::string mapFile, key;
    {
      CoreClient client;
      ProjectModel model(&client);
      model.setProject(QString::fromStdString(root.string()));
      MapsView view(&model);
      view.setEventEditorOpener(mapsEventEditor());
      view.show();
      view.setProject(files, c.engine);
      for (const QString& f : files) {
        view.selectMap(f);
        ASSERT_TRUE(
            waitFor([&] { return view.currentFile() == f && !view.isLoading() && view.mapDocument(); }));
        if (!view.plainEvents().empty()) break;
      }
      ASSERT_FALSE(view.plainEvents().empty());
      mapFile = view.currentFile().toStdString();
      key = keysOf(view.plainEvents()).front();
      view.openEventEditor(key);
      ASSERT_TRUE(waitFor([&] { return view.eventEditor() != nullptr; }));
      auto* e = qobject_cast<EventEditor*>(view.eventEditor());
      ASSERT_NE(e, nullptr);
      // pickTile gives no value when there is no tile field or the dialog refuses the cell, and an
      // empty optional does not equal a number, so those cases fail here as well as a wrong tile.
      ASSERT_EQ(pickTile(e, c.col, c.row, c.tab), c.tile);
      e->saveNow();
      bool saved = false, ok = false;
      view.save([&](bool result) {
        saved = true;
        ok = result;
      });
      ASSERT_TRUE(waitFor([&] { return saved; }));
      ASSERT_TRUE(ok) << view.saveError().toStdString();
    }
    auto packed = convert::packProject(root, std::nullopt);
    ASSERT_TRUE(packed.ok()) << packed.error();
    std::string ruby = script;
    ruby.replace(ruby.find("EVENT_ID"), 8, key);
    EXPECT_EQ(test_support::runRubyOnDataFile(
                  root, ruby, root / "Data" / (mapFile.substr(0, mapFile.size() - 4) + c.dataExt)),
              c.printed);
  }
}

}  // namespace
}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

// Opened as binary, so line ends are not translated and the text can be compared with what was
// written. A file that cannot be opened gives an empty string.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(EventEditorTest, TemplatesAreSavedOnceAndInstancesFollowThemAtSave) {
  // The store is read in the background, so its state means something only once it is no longer
  // Reading. Absent is the normal state of a project that has no store yet, and differs from
  // Unreadable.
  ASSERT_TRUE(waitFor([&] { return view_->templatesState() != MapsView::TemplatesState::Reading; }));
  EXPECT_EQ(view_->templatesState(), MapsView::TemplatesState::Absent);
  const std::string key = keysOf(view_->plainEvents()).front();
  EventEditor* e = open(key);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->isTemplate());
  e->saveAsTemplate("  Chest  ");
  ASSERT_TRUE(waitFor([&] { return e->isTemplate(); }));
  e->saveAsTemplate("");  // again: one entry, named after the event
  // isTemplate() is already true from the first save, so it cannot show that the second has
  // finished. The changed name can.
  ASSERT_TRUE(waitFor([&] { return view_->templates().templates.begin()->second.name != "Chest"; }));
  const fs::path store = root_ / "templates" / "events.json";
  const std::string text = readAll(store);
  auto parsed = maps::parseTemplateStore(text);
  ASSERT_TRUE(parsed.ok());
  // The id is made from the map and the event, so saving the same event again replaces its entry
  // and does not add a second one.
  ASSERT_EQ(parsed->templates.size(), 1u);
  const maps::EventTemplate& t = parsed->templates.begin()->second;
  EXPECT_EQ(t.id, "tpl_map1_ev" + key);
  EXPECT_EQ(t.pages, view_->plainEvents()[key]["pages"]);
  // A line break and two spaces in front of the entry show that the store is written indented, one
  // template to a line of its own, and not as one long line.
  EXPECT_NE(text.find("\n  \"tpl_map1_ev"), std::string::npos);
  e->closeWithoutAsking();
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr; }));

  // An instance placed by hand (an old page, the link by name) takes the
  // template's pages when the map is saved; its place and name stay.
  Json instance = {{"id", 90},
                   {"name", "Ref1," + key},
                   {"x", 9},
                   {"y", 9},
                   {"pages", Json::array({view_->plainEvents()[key]["pages"][0]})}};
  instance["pages"][0]["trigger"] = 4;
  ASSERT_TRUE(view_->saveEditedEvent(instance).ok());
  EventEditor* i = open("90");
  ASSERT_NE(i, nullptr);
  EXPECT_FALSE(i->isTemplate());
  EXPECT_TRUE(i->instanceNote()->isVisibleTo(i)) << "the editor says its pages will be replaced";
  i->closeWithoutAsking();
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr; }));
  // The event the template was made from is not an instance, so the editor gives no notice there
  // that its pages will be replaced.
  i = open(key);
  EXPECT_FALSE(i->instanceNote()->isVisibleTo(i));
  i->closeWithoutAsking();
  bool saved = false, ok = false;
  view_->save([&](bool result) {
    saved = true;
    ok = result;
  });
  ASSERT_TRUE(waitFor([&] { return saved; }));
  ASSERT_TRUE(ok) << view_->saveError().toStdString();
  // Read again after the save, since the pages were replaced during it. The expected pages come
  // from `t`, parsed from the store on disk, so file and map must agree.
  const Json& after = view_->plainEvents()["90"];
  EXPECT_EQ(after["x"], 9);
  EXPECT_EQ(after["name"], "Ref1," + key);
  EXPECT_EQ(after["pages"], maps::instancePages(t, Json::object()));
}

TEST_F(EventEditorTest, AStoreThatDoesNotParseIsNeverWrittenOver) {
  fs::create_directories(root_ / "templates");
  // JSON cut off in the middle of a text, as after a write that stopped halfway.
  const std::string broken = "{\"tpl_map1_ev1\": {\"name\": \"half";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the view reads the file.
  std::ofstream(root_ / "templates" / "events.json") << broken;
  // The view looked for templates before this file existed, so it is told to read them again.
  view_->readTemplates();
  ASSERT_TRUE(waitFor([&] { return view_->templatesState() != MapsView::TemplatesState::Reading; }));
  EXPECT_EQ(view_->templatesState(), MapsView::TemplatesState::Unreadable);
  EventEditor* e = open(keysOf(view_->plainEvents()).front());
  ASSERT_NE(e, nullptr);
  e->saveAsTemplate("Chest");
  ASSERT_TRUE(waitFor([&] { return e->templateError()->isVisibleTo(e); }));
  EXPECT_TRUE(e->templateError()->text().contains("templates/events.json"));
  EXPECT_FALSE(e->isTemplate());
  // Compared character by character: the user may still mend the file by hand, so a failed save
  // must not touch it.
  EXPECT_EQ(readAll(root_ / "templates" / "events.json"), broken);
  // From the canvas menu, which has no place of its own to say it, the window's toast says it.
  e->closeWithoutAsking();
  QStringList told;
  view_->setErrorReporter([&](const QString& text) { told << text; });
  view_->saveAsTemplate(keysOf(view_->plainEvents()).front());
  ASSERT_TRUE(waitFor([&] { return !told.isEmpty(); }));
  EXPECT_TRUE(told.front().contains("templates/events.json")) << told.front().toStdString();
  EXPECT_EQ(readAll(root_ / "templates" / "events.json"), broken);
}

}  // namespace
}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

// A template of Map001's first event with instances on Map001 (ids 90, 91)
// and Map002 (id 95, saved to its file); back on Map001.
class TemplateRemovalTest : public EventEditorTest {
 protected:
  void SetUp() override {
    EventEditorTest::SetUp();
    // The template is saved only after the store has been read, so a read that ends late cannot
    // mix with it.
    ASSERT_TRUE(waitFor([&] { return view_->templatesState() != MapsView::TemplatesState::Reading; }));
    key_ = keysOf(view_->plainEvents()).front();
    bool done = false;
    view_->saveEventTemplate("Chest", view_->plainEvents()[key_], [&](std::optional<QString> error) {
      EXPECT_FALSE(error);
      done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    const maps::EventTemplate& t = view_->templates().templates.begin()->second;
    ASSERT_TRUE(view_->saveEditedEvent(maps::placeInstance(t, 90, 1, 1, Json::object())).ok());
    ASSERT_TRUE(view_->saveEditedEvent(maps::placeInstance(t, 91, 2, 1, Json::object())).ok());
    // Map001 is left without a call to save(), so its two instances are changes not yet written.
    // save() then runs with Map002 shown, which puts 95 into that map's file.
    openMap("Map002.yaml");
    ASSERT_TRUE(view_->saveEditedEvent(maps::placeInstance(t, 95, 3, 3, Json::object())).ok());
    save();
    openMap("Map001.yaml");
  }
  void openMap(const QString& file) {
    view_->selectMap(file);
    ASSERT_TRUE(
        waitFor([&] { return view_->currentFile() == file && !view_->isLoading() && view_->mapDocument(); }));
  }
  // Saves through the view and waits for the answer. A failed save stops this helper with the
  // view's own error text in the message.
  void save() {
    bool saved = false, ok = false;
    view_->save([&](bool result) {
      saved = true;
      ok = result;
    });
    ASSERT_TRUE(waitFor([&] { return saved; }));
    ASSERT_TRUE(ok) << view_->saveError().toStdString();
  }
  // Reads the file itself, so a test can tell what was written from what the view merely holds. It
  // matters most for Map002, which is not shown during the removals.
  Json eventsOnDisk(const char* file) {
    auto doc = yaml::YamlDocument::parse(readAll(root_ / "YAML" / file));
    EXPECT_TRUE(doc.ok());
    return doc ? yaml::toPlain(*doc)["events"] : Json();
  }
  // No value means success and a text is the error, hence ASSERT_FALSE(remove(...)) in the tests.
  // The 1 is the id of Map001, where the template's event lives. EXPECT is used because ASSERT
  // cannot return from a function that has a result.
  std::optional<QString> remove(MapsView::UnlinkAction action) {
    std::optional<QString> result;
    bool done = false;
    view_->removeTemplate(1, std::stoll(key_), action, [&](std::optional<QString> error) {
      result = error;
      done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return result;
  }
  std::string key_;
};

TEST_F(TemplateRemovalTest, InstancesAreFoundOnEveryMapUnsavedOnesToo) {
  std::vector<MapsView::TemplateInstance> found;
  bool done = false;
  view_->findTemplateInstances(1, std::stoll(key_), [&](std::vector<MapsView::TemplateInstance> f) {
    found = std::move(f);
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done; }));
  // Three in all: 90 and 91 on the map shown, 95 on the other. The checks rely on the order, by
  // map first and then by event.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].file, "Map001.yaml");
  EXPECT_EQ(found[0].key, "90");
  EXPECT_EQ(found[1].key, "91");
  EXPECT_EQ(found[2].file, "Map002.yaml");
  EXPECT_EQ(found[2].mapId, 2);
  EXPECT_EQ(found[2].name.toStdString(), "Ref1," + key_);
}

TEST_F(TemplateRemovalTest, DetachKeepsTheEventsAndDeleteRemovesThem) {
  ASSERT_FALSE(remove(MapsView::UnlinkAction::Detach));
  // A detached instance loses its link name and gets a plain one from its id, padded to three
  // digits: 90 becomes EV090. Its link is gone, so templateLinkOf finds none.
  EXPECT_EQ(view_->plainEvents()["90"]["name"], "EV090");
  EXPECT_FALSE(maps::templateLinkOf(view_->plainEvents()["90"]));
  EXPECT_FALSE(view_->isDirty()) << "the current map is saved with it";
  const Json other = eventsOnDisk("Map002.yaml");
  EXPECT_EQ(other["95"]["name"], "EV095");
  EXPECT_FALSE(maps::templateLinkOf(other["95"]));
  EXPECT_TRUE(view_->templates().templates.empty());
  auto store = maps::parseTemplateStore(readAll(root_ / "templates" / "events.json"));
  ASSERT_TRUE(store.ok());
  EXPECT_TRUE(store->templates.empty());
}

TEST_F(TemplateRemovalTest, AnInstanceLeadsToItsTemplateOnAnotherMap) {
  openMap("Map002.yaml");
  // Both refusals are answered at once through the return value, while the view is on Map002.
  EXPECT_FALSE(view_->goToTemplate(7, 1)) << "no such map";
  EXPECT_FALSE(view_->goToTemplate(2, 9999)) << "no such event on this map";
  // True says that the move has begun. The map still has to load and the editor to open, so both
  // are waited for together.
  ASSERT_TRUE(view_->goToTemplate(1, std::stoll(key_)));
  ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map001.yaml" && editor() != nullptr; }));
  EXPECT_EQ(view_->selectedEvents(), std::vector<std::string>{key_});
  EXPECT_EQ(view_->mode(), MapsView::Mode::Events);
  EXPECT_EQ(editor()->event()["id"], std::stoll(key_));
  EXPECT_EQ(editor()->shownPage(), 0);
}

TEST_F(TemplateRemovalTest, ThePickerDeletesATemplateAskingWhatBecomesOfItsInstances) {
  // A second template, without instances.
  const std::string other = keysOf(view_->plainEvents()).back();
  ASSERT_NE(other, key_);
  bool saved = false;
  view_->saveEventTemplate("Lonely", view_->plainEvents()[other],
                           [&](std::optional<QString>) { saved = true; });
  ASSERT_TRUE(waitFor([&] { return saved; }));
  ASSERT_EQ(view_->templates().templates.size(), 2u);
  view_->openTemplatePicker(QPoint(1, 1));
  auto* picker = view_->window()->findChild<TemplatePickerDialog*>();
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->list()->count(), 2);
  const std::string lonely = maps::templateId(1, std::stoll(other));
  const std::string chest = maps::templateId(1, std::stoll(key_));
  ASSERT_NE(picker->deleteButtonOf(lonely), nullptr);
  EXPECT_EQ(picker->deleteButtonOf(lonely)->toolTip(), "Delete template");
  // Looks the dialog up afresh on each call. A stored pointer would outlive its dialog, and the
  // search giving null is how the test knows that a question has gone.
  auto question = [&] { return picker->findChild<QuestionDialog*>(); };

  // No instance: only asked whether to delete; cancelling keeps it.
  picker->deleteButtonOf(lonely)->click();
  ASSERT_TRUE(waitFor([&] { return question() != nullptr; }));
  EXPECT_EQ(question()->text(), "Delete template 'Lonely'?");
  question()->button(0)->click();
  // The old question has to be gone before the next click, or the wait after it would find the old
  // dialog again.
  ASSERT_TRUE(waitFor([&] { return question() == nullptr; }));
  EXPECT_EQ(view_->templates().templates.count(lonely), 1u);
  picker->deleteButtonOf(lonely)->click();
  ASSERT_TRUE(waitFor([&] { return question() != nullptr; }));
  question()->button(1)->click();
  ASSERT_TRUE(waitFor([&] { return picker->list()->count() == 1; }));
  EXPECT_EQ(view_->templates().templates.count(lonely), 0u);

  // With instances: the remove dialog's choices; Delete takes them off every map.
  picker->deleteButtonOf(chest)->click();
  // The question comes only after the instances have been looked up on the maps, so it is waited
  // for.
  ASSERT_TRUE(waitFor([&] { return question() != nullptr; }));
  EXPECT_TRUE(
      question()->text().startsWith("There are 3 instances linked to this template across your maps:"))
      << question()->text().toStdString();
  question()->button(2)->click();  // Delete Instances & Remove Template
  // The empty list marks the end of the whole removal, so the checks of the maps and the store
  // below can follow without more waiting.
  ASSERT_TRUE(waitFor([&] { return picker->list()->count() == 0; }));
  EXPECT_TRUE(view_->templates().templates.empty());
  EXPECT_EQ(picker->emptyNotice()->text().toStdString(), ui::tr("mapEvents.noTemplates").toStdString());
  EXPECT_FALSE(view_->plainEvents().contains("90"));
  EXPECT_FALSE(eventsOnDisk("Map002.yaml").contains("95"));
  EXPECT_TRUE(view_->plainEvents().contains(key_)) << "the template's own event stays";
  auto store = maps::parseTemplateStore(readAll(root_ / "templates" / "events.json"));
  ASSERT_TRUE(store.ok());
  EXPECT_TRUE(store->templates.empty());
  picker->close();
}

TEST_F(TemplateRemovalTest, UnlinkingStopsAtTheFirstMapItCannotWriteAndSaysSo) {
  // Map002's file is a folder now: neither read nor written over.
  fs::remove(root_ / "YAML" / "Map002.yaml");
  // A folder under the file's name makes reading and writing fail for any user, which file
  // permissions would not do when the tests run as an administrator.
  fs::create_directories(root_ / "YAML" / "Map002.yaml");
  QStringList told;
  view_->setErrorReporter([&](const QString& text) { told << text; });
  // `removed` starts as true, so the later check passes only if the callback really reported
  // false.
  bool done = false, removed = true;
  view_->askRemoveTemplate(std::stoll(key_), [&](bool r) {
    removed = r;
    done = true;
  });
  QuestionDialog* q = nullptr;
  // The assignment inside the condition keeps the dialog that was found, so it need not be
  // searched for again.
  ASSERT_TRUE(waitFor([&] { return (q = view_->window()->findChild<QuestionDialog*>()) != nullptr; }));
  q->button(1)->click();  // Detach & Remove Template
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_FALSE(removed);
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told.front().startsWith("Failed to process linked instances in YAML/Map002.yaml"))
      << told.front().toStdString();
  // The template stays, in memory and in its store, for another try.
  EXPECT_EQ(view_->templates().templates.size(), 1u);
  auto store = maps::parseTemplateStore(readAll(root_ / "templates" / "events.json"));
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store->templates.size(), 1u);
}

TEST_F(TemplateRemovalTest, DeleteRemovesEveryInstanceFromItsMap) {
  ASSERT_FALSE(remove(MapsView::UnlinkAction::Delete));
  EXPECT_FALSE(view_->plainEvents().contains("90"));
  EXPECT_FALSE(view_->plainEvents().contains("91"));
  EXPECT_TRUE(view_->plainEvents().contains(key_)) << "the template's own event stays";
  // Map002 is not the map shown, so its file has to be changed on disk. Map001 is shown, and
  // checking its file as well proves that its changes were saved and not merely held.
  EXPECT_FALSE(eventsOnDisk("Map002.yaml").contains("95"));
  EXPECT_FALSE(eventsOnDisk("Map001.yaml").contains("90"));
}

}  // namespace
}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

TEST_F(EventEditorTest, PlacingFromThePickerMakesALinkedInstance) {
  ASSERT_TRUE(waitFor([&] { return view_->templatesState() != MapsView::TemplatesState::Reading; }));
  // A three-page source event, saved as a template from the map's menu (its name, no question).
  const std::string key = keysOf(view_->plainEvents()).front();
  Json source = view_->plainEvents()[key];
  while (source["pages"].size() < 3) source["pages"].push_back(maps::defaultPage(rpg::Engine::VxAce));
  // Trigger 3 on the third page makes it differ from a default page, so the instance must carry
  // the template's later pages and not just the right number of them.
  source["pages"][2]["trigger"] = 3;
  ASSERT_TRUE(view_->saveEditedEvent(source).ok());
  view_->saveAsTemplate(key);
  ASSERT_TRUE(waitFor([&] { return !view_->templates().templates.empty(); }));
  const std::string name = source.value("name", std::string());
  // An event without a name gives the template one made from its key, such as EV7 for key 7.
  EXPECT_EQ(view_->templates().templates.begin()->second.name, name.empty() ? "EV" + key : name);

  // Worked out before placing: the new event takes the id after the largest one in use. If the
  // largest is 12, the instance is 13.
  const int64_t next = maps::largestEventId(view_->plainEvents()) + 1;
  view_->openTemplatePicker(QPoint(6, 7));
  auto* picker = view_->window()->findChild<TemplatePickerDialog*>();
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->list()->count(), 1);
  picker->searchEdit()->setText("no such template");
  EXPECT_EQ(picker->list()->count(), 0);
  EXPECT_EQ(picker->emptyNotice()->text(), "No templates match your search");
  // The search must be emptied first, or there would be no row to place. Return then takes the one
  // template listed without a click on it.
  picker->searchEdit()->clear();
  QTest::keyClick(picker->searchEdit(), Qt::Key_Return);

  const std::string placed = std::to_string(next);
  ASSERT_TRUE(view_->plainEvents().contains(placed));
  const Json& instance = view_->plainEvents()[placed];
  EXPECT_EQ(instance["name"], "Ref1," + key);
  EXPECT_EQ(instance["x"], 6);
  EXPECT_EQ(instance["y"], 7);
  ASSERT_EQ(instance["pages"].size(), 3u);
  // The first command of the first page is the link comment for map 1 and the source event, so the
  // link is stored in the commands as well as in the name.
  EXPECT_EQ(instance["pages"][0]["list"][0], maps::linkComment(1, std::stoll(key)));
  EXPECT_EQ(instance["pages"][2]["trigger"], 3);
  EXPECT_EQ(view_->selectedEvents(), std::vector<std::string>{placed});
  auto* list = view_->findChild<EventListView*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->rowTexts(placed).value(0).toStdString(), "Ref1," + key) << "the list names the template";
  EXPECT_EQ(list->rowTexts(key).value(0).toStdString(), "EV" + key);
}

}  // namespace
}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

TEST_F(EventEditorTest, ATileOfTheTilesetIsThePagesGraphicDrawnOnTheCanvas) {
  // The tilesets load in the background. Without them the picture taken before could differ from
  // the one after for that reason alone.
  ASSERT_TRUE(waitFor([&] { return !view_->canvas()->renderer().sheets().empty(); }));
  const std::string key = keysOf(view_->plainEvents()).front();
  const auto box = maps::eventBox(view_->plainEvents(), key);
  ASSERT_TRUE(box);
  // The selection is cleared first, so its outline cannot make the two pictures differ. The
  // event's box is in cells and is multiplied by the cell size at the current zoom to get pixels.
  auto cellImage = [&] {
    view_->setSelectedEvents({});
    const int a = maps::MapRenderer::cellSize(view_->canvas()->zoom());
    return view_->canvas()->surface()->grab(QRect(box->x * a, box->y * a, a, a)).toImage();
  };
  const QImage before = cellImage();
  EventEditor* e = open(key);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->tileField(), nullptr);
  // Sheet A holds none an event shows; tile 0 of B is the empty tile.
  EXPECT_EQ(pickTile(e, 0, 0, maps::PaletteTab::A), std::nullopt);
  EXPECT_EQ(pickTile(e, 0, 0, maps::PaletteTab::B), std::nullopt);
  // Tab B starts at tile 0 with 8 tiles in a row, so column 3 of row 1 is 1 * 8 + 3 = 11.
  const auto picked = pickTile(e, 3, 1, maps::PaletteTab::B);
  ASSERT_EQ(picked, 11);
  EXPECT_EQ(e->event()["pages"][0]["graphic"]["tile_id"], 11);
  EXPECT_EQ(e->event()["pages"][0]["graphic"]["character_name"], "")
      << "the tile takes the character's place";
  EXPECT_EQ(e->tileField()->tile(), 11);
  // The preview image arrives later than the tile number, so it is waited for.
  ASSERT_TRUE(waitFor([&] { return !e->tileField()->preview()->pixmap().isNull(); }))
      << "the preview shows the tile";
  // Opened again, the dialog starts on the page's tile.
  e->tileField()->choose();
  ASSERT_NE(e->tileField()->dialog(), nullptr);
  EXPECT_EQ(e->tileField()->dialog()->pickedTile(), 11);
  e->tileField()->dialog()->reject();
  e->saveNow();
  EXPECT_EQ(view_->plainEvents()[key]["pages"][0]["graphic"]["tile_id"], 11);
  const auto& marks = view_->canvas()->renderer().events();
  // Looks at the marks the renderer draws from, so a failure can be told apart: either the tile
  // did not reach the canvas data, or it did and was not painted.
  auto mark =
      std::find_if(marks.begin(), marks.end(), [&](const maps::EventMark& m) { return m.key == key; });
  ASSERT_NE(mark, marks.end());
  EXPECT_EQ(mark->tileId, 11);
  EXPECT_NE(cellImage(), before) << "the canvas draws the tile";
  EXPECT_TRUE(view_->isDirty());
}

TEST_F(EventEditorTest, TheEditorUndoesItsOwnChangesAndPagesTravelByTheClipboard) {
  const std::vector<std::string> keys = keysOf(view_->plainEvents());
  ASSERT_GE(keys.size(), 2u);
  EventEditor* e = open(keys[0]);
  ASSERT_NE(e, nullptr);
  const int pages = e->pageCount();
  choose(e->triggerBox(), 2);
  e->addPage();
  choose(e->speedBox(), 5);
  ASSERT_TRUE(e->canUndo());
  // The steps on record are the trigger, the added page and the speed, and undo takes them back in
  // reverse. The speed returns to 3 first, then the page goes, while trigger 2 is still set.
  e->undo();  // the speed
  EXPECT_EQ(e->speedBox()->currentData().toInt(), 3);
  e->undo();  // the page
  EXPECT_EQ(e->pageCount(), pages);
  EXPECT_EQ(e->triggerBox()->currentData().toInt(), 2);
  // Redo brings the page back without the speed. The two undos after it remove the page again and
  // then the trigger, so page 0 equals the one in the map.
  e->redo();
  EXPECT_EQ(e->pageCount(), pages + 1);
  e->undo();
  e->undo();  // the trigger: back to what the event had
  EXPECT_EQ(e->event()["pages"][0], view_->plainEvents()[keys[0]]["pages"][0]);

  choose(e->triggerBox(), 4);
  e->copyPage();
  // A copy, because the editor that holds the page is closed before the comparison.
  const Json copied = e->event()["pages"][0];
  e->closeWithoutAsking();
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr; }));

  // Another event's editor (a fresh one, with nothing copied in it) pastes it.
  e = open(keys[1]);
  ASSERT_NE(e, nullptr);
  // The new editor has copied nothing itself, yet pasting is offered, so the page can have come
  // only by way of the clipboard.
  EXPECT_FALSE(e->hasCopiedPage());
  EXPECT_TRUE(e->pasteButton()->isEnabled());
  e->pastePage();
  EXPECT_EQ(e->event()["pages"][0], copied);
}

}  // namespace
}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

TEST_F(EventEditorTest, AWideEventMovesAndPastesWithItsGhosts) {
  view_->createEvent(QPoint(2, 2));
  EventEditor* e = opened();
  ASSERT_NE(e, nullptr);
  const int64_t id = e->event()["id"].get<int64_t>();
  const std::string key = std::to_string(id);
  e->widthBox()->setValue(2);
  e->heightBox()->setValue(2);
  e->saveNow();
  const std::vector<std::string> ghosts = maps::ghostsOf(view_->plainEvents(), id);
  // 2 x 2 covers four cells: the master and three ghosts.
  ASSERT_EQ(ghosts.size(), 3u);

  // Only the master is named in the move. The ghosts must follow by themselves, each to the
  // master's new cell plus the offset in its mark: one with dx 1 and dy 0 goes to (6, 6).
  view_->moveEvents({{key, 5, 6}}, "", MapsView::MoveMode::Swap);
  for (const std::string& g : ghosts) {
    const Json& ghost = view_->plainEvents()[g];
    const auto mark = maps::ghostMarkOf(ghost);
    ASSERT_TRUE(mark);
    EXPECT_EQ(ghost["x"], 5 + mark->dx) << g;
    EXPECT_EQ(ghost["y"], 6 + mark->dy) << g;
  }

  // Copied with its ghosts (as a marquee takes them) and pasted: a new wide
  // event with three ghosts of its own, and no ghost left naming the old one.
  std::vector<std::string> all = ghosts;
  all.insert(all.begin(), key);
  const size_t before = view_->plainEvents().size();
  view_->copyEvents(all);
  view_->pasteEvents(QPoint(10, 10));
  // The paste adds four events, one master and three ghosts, although the ghosts were also in the
  // copied list and could have been taken twice.
  ASSERT_EQ(view_->plainEvents().size(), before + 4);
  // Only the new master is selected, which is how the test learns its id.
  ASSERT_EQ(view_->selectedEvents().size(), 1u);
  const int64_t pasted = std::stoll(view_->selectedEvents().front());
  EXPECT_NE(pasted, id);
  EXPECT_EQ(maps::ghostsOf(view_->plainEvents(), pasted).size(), 3u);
  EXPECT_EQ(maps::ghostsOf(view_->plainEvents(), id).size(), 3u);
  const maps::CollapsedEvents c = maps::collapseWideEvents(view_->plainEvents());
  // Both wide events have three ghosts, so six are folded away. If the map held 10 events before
  // the paste, it holds 14 after it and 8 remain. A ghost without a master would change that
  // number.
  EXPECT_EQ(c.events.size(), before + 4 - 6) << "every ghost belongs to a master on the map";
}

}  // namespace
}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

// With the window's list editor in the slot, a command inserted there is part
// of the page the editor saves, and the editor's Undo takes it back.
TEST_F(EventEditorTest, ThePagesListIsEditedInTheCommandListEditor) {
  // Replaces the opener from SetUp before any editor is opened, so this editor is built with the
  // editable list and not with the plain preview.
  view_->setEventEditorOpener(mapsEventEditor(editingCommandList(PickerServices{model_.get(), {}})));
  const std::string key = keysOf(view_->plainEvents()).front();
  const Json before = view_->plainEvents()[key]["pages"][0]["list"];
  EventEditor* e = open(key);
  ASSERT_NE(e, nullptr);
  auto* slot = qobject_cast<EditingCommandList*>(e->commandList());
  ASSERT_NE(slot, nullptr);
  // The selection sets the place: the new command goes above the selected first one, so it has to
  // turn up at index 0.
  slot->editor()->selectCommands({0});
  slot->editor()->insertCommand(230, Json::array({45}));  // Wait, 45 frames, above the first command
  ASSERT_EQ(slot->commands().size(), before.size() + 1);
  EXPECT_EQ(slot->commands()[0]["c"], 230);
  e->undo();
  EXPECT_EQ(slot->commands(), before) << "the editor's Undo takes the inserted command back";
  e->redo();
  // Redo puts the command back before Save, so what is saved is the list after undo and redo, one
  // longer than before.
  ASSERT_EQ(slot->commands().size(), before.size() + 1);
  e->saveNow();
  const Json saved = view_->plainEvents()[key]["pages"][0]["list"];
  ASSERT_EQ(saved.size(), before.size() + 1);
  EXPECT_EQ(saved[0]["c"], 230);
  EXPECT_EQ(saved[0]["p"], Json::array({45}));
}

}  // namespace
}  // namespace tavrel::ui
