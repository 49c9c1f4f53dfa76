// The Problems section in the window, over the real core: the findings of a
// small hand-written project, their count in the sidebar, the filters, the
// refresh when the model's documents change, and each finding opening its place.

#include "ui/problems/problems_view.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "ui/database/database_view.h"
#include "ui/events/command_list_editor.h"
#include "ui/maps/maps_view.h"
#include "ui/problems/problems_monitor.h"
#include "ui/shell/core_client.h"
#include "ui/shell/main_window.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"
#include "ui/system/common_events_view.h"
#include "ui/system/system_view.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
// Longest wait in milliseconds. A wait ends as soon as its condition holds, so the generous limit
// only costs time when a test fails.
constexpr int kWait = 20000;

// Replaces the file if it exists, which lets a test overwrite parts of writeProject's project. The
// stream is a temporary, so the text is flushed and closed before the function returns.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A 4 by 4 map with one event whose single page sets one switch: the id is both the first and last
// of the command's range. With the System's list [null, Door], mapText(5) points past the end,
// while mapText(1) is valid and also puts Door to use.
std::string mapText(int switchId) {
  return "!ruby/object:RPG::Map\ntileset_id: 1\nwidth: 4\nheight: 4\nevents:\n  1:\n    id: 1\n    name: "
         "Door\n"
         "    x: 1\n    y: 1\n    pages:\n    - graphic: {tile_id: 0, character_name: ''}\n      list:\n"
         "      - {i: 0, c: 121, p: [" +
         std::to_string(switchId) + ", " + std::to_string(switchId) + ", 0]}\n      - {i: 0, c: 0, p: []}\n";
}

// A VX Ace project of YAML only: a switch past the System's list on map 1,
// and an actor whose class does not exist.
fs::path writeProject(const fs::path& root) {
  write(root / "Game.rvproj2", "");
  // Ids are positions in the list and the null fills position 0, so Door is switch 1. Nothing uses
  // it while the map sets switch 5, which yields a finding of its own.
  write(root / "YAML/System.yaml",
        "!ruby/object:RPG::System\nswitches: [null, Door]\nvariables: [null]\n"
        "start_map_id: 1\nstart_x: 0\nstart_y: 0\n");
  write(root / "YAML/MapInfos.yaml",
        "1: !ruby/object:RPG::MapInfo\n  name: Town\n  parent_id: 0\n  order: 1\n");
  write(root / "YAML/Map001.yaml", mapText(5));
  write(root / "YAML/Tilesets.yaml",
        "- null\n- !ruby/object:RPG::Tileset\n  id: 1\n  name: T\n  tileset_names: []\n");
  write(root / "YAML/Classes.yaml",
        "- null\n- !ruby/object:RPG::Class\n  id: 1\n  name: Hero\n  learnings: []\n");
  // Eric's class 1 exists; Ann, entry 2, asks for class 9, and the class list ends at 1.
  write(root / "YAML/Actors.yaml",
        "- null\n- !ruby/object:RPG::Actor\n  id: 1\n  name: Eric\n  class_id: 1\n"
        "- !ruby/object:RPG::Actor\n  id: 2\n  name: Ann\n  class_id: 9\n");
  return root;
}

// A main window over a real client, with each service that would ask the user or leave the program
// replaced. The client is declared first so that it outlives the window holding its pointer.
struct Window {
  CoreClient client;
  std::unique_ptr<MainWindow> window;
  Window() {
    MainWindow::Options options;
    options.timings = {0, 0, 0, 0};
    // Questions are answered at once with a refusal or a cancel, so no dialog can stop a test.
    options.services.confirm = [](const QString&, std::function<void(bool)> answer) { answer(false); };
    options.services.ask = [](const Question&, std::function<void(Answer)> answer) {
      answer(Answer::Cancel);
    };
    options.services.openPath = [](const QString&) { return false; };
    options.services.revealPath = [](const QString&) { return false; };
    window = std::make_unique<MainWindow>(&client, options);
    window->show();
  }
  ProjectContext* project() const { return window->project(); }
  // Null until the section has been opened, which is why the tests look it up again inside their
  // waits.
  ProblemsView* problems() const { return window->findChild<ProblemsView*>(); }
};

// A project without a Problems entry counts as 0, so a missing count fails the comparisons with 3
// and 1 below.
int problemsCount(const ProjectContext* project) {
  auto it = project->counts().find("Problems");
  return it == project->counts().end() ? 0 : it->second;
}

// Adds up the rows under each group, not the groups themselves. Hidden rows would be counted too,
// so the filters must take rows out of the tree. A closing "more" row also counts as one.
int shownRows(QTreeWidget* tree) {
  int rows = 0;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) rows += tree->topLevelItem(i)->childCount();
  return rows;
}

TEST(ProblemsView, ShowsCountsAndFiltersTheFindingsAndFollowsTheModel) {
  QTemporaryDir dir;
  const fs::path root = writeProject(fs::path(dir.path().toStdString()) / "Game");
  Window w;
  w.project()->openProject(QString::fromStdString(root.string()));
  // Both conditions are needed: not loading is also true of a window with no project open.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.project()->isLoading() && w.project()->hasProject(); }, kWait));
  ProblemsMonitor* monitor = ProblemsMonitor::of(w.project());
  ASSERT_NE(monitor, nullptr);
  // Counted in the sidebar without the section being open.
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->hasResult() && !monitor->running(); }, kWait));
  ASSERT_EQ(monitor->findings().size(), 3u);  // the switch, the class, the switch never used
  EXPECT_EQ(problemsCount(w.project()), 3);

  w.project()->selectSection(QStringLiteral("Problems"));
  ProblemsView* view = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (view = w.problems()) != nullptr; }, kWait));
  // The three findings come from three different checks, so each has a group with a single row.
  EXPECT_EQ(view->tree()->topLevelItemCount(), 3);
  EXPECT_EQ(shownRows(view->tree()), 3);
  // The switch never used is only a warning, which leaves the wrong switch and the wrong class.
  view->severityField()->setCurrentIndex(1);  // errors only
  EXPECT_EQ(shownRows(view->tree()), 2);
  // The text filter waits for the typing to settle.
  view->filterField()->setText(QStringLiteral("classes.yaml"));
  // The severity choice is still in force, so the text narrows the two errors down to one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownRows(view->tree()) == 1; }, kWait));
  EXPECT_EQ(view->tree()->topLevelItem(0)->child(0)->text(1), QStringLiteral("Actors 2, class_id"));
  view->filterField()->setText(QStringLiteral("nothing like it"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownRows(view->tree()) == 0; }, kWait));
  EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("No problem matches the filter"));

  // An edit in the model, unsaved, mends the map: the finding goes.
  ProjectModel* model = w.project()->projectModel();
  bool opened = false;
  // The document has to be open in the model before its text can be replaced, and opening reports
  // back through a callback.
  model->open("YAML/Map001.yaml", [&](Result<const yaml::YamlDocument*> doc) { opened = doc.ok(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, kWait));
  // Only the model's copy changes; the file on disk still sets switch 5. Setting switch 1 removes
  // two findings together, the switch past the list and Door never being used, so 3 becomes 1.
  ASSERT_TRUE(model->reload("YAML/Map001.yaml", mapText(1)).ok());
  // The expected size is part of the condition because the monitor may not have started again yet,
  // and would then still hold the old three findings.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !monitor->running() && monitor->findings().size() == 1u; }, kWait));
  EXPECT_EQ(monitor->findings()[0].check, "refs.class");
  EXPECT_EQ(problemsCount(w.project()), 1);
}

// One project holds five kinds of finding, and each is opened from the Problems section in turn.
// What opens must be the exact entry, field or row, not just the right section.
TEST(ProblemsView, EachFindingOpensItsPlace) {
  QTemporaryDir dir;
  const fs::path root = writeProject(fs::path(dir.path().toStdString()) / "Game");
  // The player starts on a map that does not exist.
  write(root / "YAML/System.yaml",
        "!ruby/object:RPG::System\nswitches: [null, Door]\nvariables: [null]\n"
        "start_map_id: 7\nstart_x: 0\nstart_y: 0\n");
  // A common event calls one that does not exist, on its second row.
  write(root / "YAML/CommonEvents.yaml",
        "- null\n- !ruby/object:RPG::CommonEvent\n  id: 1\n  name: Caller\n  trigger: 0\n  switch_id: 1\n"
        "  list:\n  - {i: 0, c: 108, p: [note]}\n  - {i: 0, c: 117, p: [9]}\n  - {i: 0, c: 0, p: []}\n");
  // The window is created after the last file is written, so the first check already sees the
  // changed project.
  Window w;
  w.project()->openProject(QString::fromStdString(root.string()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.project()->isLoading() && w.project()->hasProject(); }, kWait));
  ProblemsMonitor* monitor = ProblemsMonitor::of(w.project());
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->hasResult() && !monitor->running(); }, kWait));
  // Finds a finding by its check, so the test does not depend on the order in which the monitor
  // lists them.
  auto indexOf = [&](const char* check) {
    for (size_t i = 0; i < monitor->findings().size(); ++i)
      if (monitor->findings()[i].check == check) return i;
    ADD_FAILURE() << "no " << check;
    // A missing check is recorded as a failure and the test goes on with the first finding. The
    // cast keeps both returns of one type, as the lambda's deduced return type requires.
    return size_t(0);
  };
  // Opening a finding leaves the Problems section, so it is selected again before each one. EXPECT
  // is used because ASSERT returns without a value and cannot stand in a lambda that returns the
  // view.
  auto openProblems = [&] {
    w.project()->selectSection(QStringLiteral("Problems"));
    ProblemsView* view = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (view = w.problems()) != nullptr; }, kWait));
    return view;
  };

  // The actor: the Actors section on that entry.
  openProblems()->openFinding(indexOf("refs.class"));
  DatabaseView* actors = nullptr;
  // The lambda looks the view up anew on each try and leaves it in the variable for later use.
  // Entry 2 is Ann, whose class is missing.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (actors = w.window->findChild<DatabaseView*>()) && actors->selectedId() == 2; }, kWait));
  EXPECT_EQ(w.project()->currentSection(), QStringLiteral("Actors"));

  // The System's start: the System section, on that field.
  openProblems()->openFinding(indexOf("refs.map"));
  SystemView* system = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (system = w.window->findChild<SystemView*>()) != nullptr; }, kWait));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The field must exist before the focus is compared; otherwise two null pointers would be
        // equal and the wait would pass too early.
        return system->fieldWidget("start_map_id") &&
               w.window->focusWidget() == system->fieldWidget("start_map_id");
      },
      kWait));

  // The common event: its section, on it, its row selected.
  openProblems()->openFinding(indexOf("refs.common-event"));
  CommonEventsView* common = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Rows count from 0: the comment is row 0 and the call to common event 9 is row 1, so
        // exactly that one must be selected.
        return (common = w.window->findChild<CommonEventsView*>()) && common->selectedId() == 1 &&
               common->commandList()->selectedCommands() == std::vector<size_t>{1};
      },
      kWait));

  // The map event: the Maps section on map 1, its event's editor open.
  openProblems()->openFinding(indexOf("refs.switch"));
  // The section changes at once, but the map and its event editor take time to load, so only those
  // are waited for.
  EXPECT_EQ(w.project()->currentSection(), QStringLiteral("Maps"));
  MapsView* maps = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (maps = w.window->findChild<MapsView*>()) && maps->eventEditor() != nullptr; }, kWait));
  EXPECT_EQ(maps->currentFile(), QStringLiteral("Map001.yaml"));
  // The editor is closed and seen to be gone before the next finding moves to another section.
  maps->eventEditor()->reject();
  ASSERT_TRUE(QTest::qWaitFor([&] { return maps->eventEditor() == nullptr; }, kWait));

  // The System's switch names: the Switches section.
  openProblems()->openFinding(indexOf("warnings.unused-switch"));
  // Door is still unused here, as the map sets switch 5.
  EXPECT_EQ(w.project()->currentSection(), QStringLiteral("Switches"));
}

// Hundreds of findings of one kind: the group counts them all and shows the
// first rows, with how many more the filter would reach.
TEST(ProblemsView, ALargeGroupShowsItsFirstRowsAndHowManyMore) {
  QTemporaryDir dir;
  const fs::path root = writeProject(fs::path(dir.path().toStdString()) / "Game");
  std::string map = "tileset_id: 1\nwidth: 40\nheight: 40\nevents:\n";
  // Each event names a character file that does not exist, from Gone1 to Gone600. Positions fill
  // rows of 40 cells: event 1 is at 1,0 and event 600 at 0,15, all inside the map and no two on
  // one cell.
  for (int id = 1; id <= 600; ++id)
    map += "  " + std::to_string(id) + ":\n    id: " + std::to_string(id) +
           "\n    x: " + std::to_string(id % 40) + "\n    y: " + std::to_string(id / 40) +
           "\n    pages:\n    - graphic: {tile_id: 0, character_name: Gone" + std::to_string(id) +
           "}\n      list: []\n";
  // Takes the place of the map written by writeProject.
  write(root / "YAML/Map001.yaml", map);
  Window w;
  w.project()->openProject(QString::fromStdString(root.string()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.project()->isLoading() && w.project()->hasProject(); }, kWait));
  ProblemsMonitor* monitor = ProblemsMonitor::of(w.project());
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->hasResult() && !monitor->running(); }, kWait));
  w.project()->selectSection(QStringLiteral("Problems"));
  ProblemsView* view = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (view = w.problems()) != nullptr; }, kWait));
  // The project still has the class and unused switch findings; the filter removes them, leaving a
  // single group.
  view->filterField()->setText(QStringLiteral("Gone"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->tree()->topLevelItemCount() == 1; }, kWait));
  QTreeWidgetItem* group = view->tree()->topLevelItem(0);
  EXPECT_EQ(group->text(0), QStringLiteral("Missing files (600)"));
  // 500 findings plus one closing row. The title still counts all 600, so the closing row, at
  // index 500, speaks of 600 - 500 = 100 more.
  ASSERT_EQ(group->childCount(), 501);
  EXPECT_EQ(group->child(500)->text(1), QStringLiteral("100 more: narrow the filter to see them"));
  // The filter has to apply before the limit: some of these findings may lie past the first 500,
  // yet all 11 are shown, and with so few there is no closing row.
  view->filterField()->setText(QStringLiteral("Gone59"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownRows(view->tree()) == 11; }, kWait));  // 59, 590-599
}

}  // namespace
}  // namespace tavrel::ui
