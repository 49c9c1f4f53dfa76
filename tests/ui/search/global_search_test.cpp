// The global search window in the real window over a real project: opening
// with a request, scope counts, Escape and state kept while hidden, results
// that open their place, the search data after an edit and an undo, and a
// replacement that is one step of the history and reaches the disk.

#include "ui/search/global_search_dialog.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ui/events/event_editor.h"
#include "ui/maps/maps_view.h"
#include "ui/search/model/search_request.h"
#include "ui/search/search_index.h"
#include "ui/shell/core_client.h"
#include "ui/shell/main_window.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"
#include "ui/system/common_events_view.h"
#include "ui/system/switches_variables_view.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
// Milliseconds, and an upper limit only: qWaitFor returns as soon as its condition holds, so a
// generous value costs time only when a test fails.
constexpr int kWait = 20000;

// Reads in binary so the bytes come back exactly as written, line ends included. A file that
// cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A map of our own beside the fixture's: switch 5 in a range and a page
// condition, graphics and a sound named after npc1.
constexpr const char* kMap = R"(!ruby/object:RPG::Map
events:
  1: !ruby/object:RPG::Event
    id: 1
    name: Gate
    x: 2
    y: 3
    pages:
    - !ruby/object:RPG::Event::Page
      condition: !ruby/object:RPG::Event::Page::Condition
        switch1_valid: true
        switch1_id: 5
      graphic: !ruby/object:RPG::Event::Page::Graphic
        tile_id: 0
        character_name: npc10
        character_index: 0
        direction: 2
        pattern: 1
      list:
      - !ruby/object:RPG::EventCommand
        i: 0
        c: 121
        p:
        - 3
        - 7
        - 0
      - !ruby/object:RPG::EventCommand
        i: 0
        c: 250
        p:
        - !ruby/object:RPG::SE
          name: npc1
          pitch: 100
          volume: 80
      - !ruby/object:RPG::EventCommand
        i: 0
        c: 0
        p: []
)";

// Gives each test its own window over its own copy of the fixture project, so replacements written
// to disk stay inside a temporary folder.
class GlobalSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString()) / "vx-examplius";
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / "vx-examplius", root_, fs::copy_options::recursive);
    MainWindow::Options options;
    options.timings = {0, 0, 0, 0};
    // Both questions are answered inside the call itself, so no dialog can stop a test that nobody
    // is there to click through.
    options.services.confirm = [](const QString&, std::function<void(bool)> answer) { answer(true); };
    options.services.ask = [](const Question&, std::function<void(Answer)> answer) {
      answer(Answer::Cancel);
    };
    // Keeps a test from opening anything outside the window.
    options.services.openPath = [](const QString&) { return false; };
    options.services.revealPath = [](const QString&) { return false; };
    window_ = std::make_unique<MainWindow>(&client_, options);
    window_->show();
    project()->openProject(QString::fromStdString(root_.string()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !project()->isLoading(); }, kWait));
    // Written after the load has finished and before a search is opened, so the search has to find
    // this map in the folder. The unnamed stream is destroyed at the end of the statement, which
    // flushes and closes the file before a test runs.
    std::ofstream(root_ / "YAML/Map077.yaml", std::ios::binary) << kMap;
  }
  // The window goes first because it holds a pointer to client_ and works on files in dir_.
  void TearDown() override { window_.reset(); }

  ProjectContext* project() { return window_->project(); }
  // Opens the search with `request` and waits for its data.
  GlobalSearchDialog* open(const std::string& request = {}) {
    // With the default argument this is an empty request. The call comes before the lookup because
    // the dialog is looked for among the window's children only once it has been asked for.
    project()->openSearch(QString::fromStdString(request));
    auto* dialog = window_->findChild<GlobalSearchDialog*>();
    EXPECT_NE(dialog, nullptr);
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value,
    // so null is handed back and callers assert on it themselves.
    if (!dialog) return nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return SearchIndex::of(project())->isReady(); }, kWait));
    EXPECT_TRUE(dialog->isVisible());
    return dialog;
  }

  // Members are destroyed in reverse order, so the folder is removed last, after the client and
  // the window. Keep dir_ first and window_ after client_.
  QTemporaryDir dir_;
  fs::path root_;
  CoreClient client_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(GlobalSearchTest, OpensOnASwitchScopesToOneMapAndKeepsItsStateWhileHidden) {
  GlobalSearchDialog* dialog = open(search::switchUsagesRequest(5));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->tabs()->currentIndex(), GlobalSearchDialog::Switches);
  ASSERT_NE(dialog->switchList()->currentItem(), nullptr);
  EXPECT_TRUE(dialog->switchList()->currentItem()->text().startsWith("#0005"))
      << dialog->switchList()->currentItem()->text().toStdString();
  // Our map: the page condition and the range 3..7.
  size_t ours = 0;
  // Each comparison adds 0 or 1. Only our map is counted, since the fixture's own maps and common
  // events may use switch 5 as well.
  for (const auto& r : dialog->results()) ours += r.mapFile == "YAML/Map077.yaml";
  EXPECT_EQ(ours, 2u);
  EXPECT_TRUE(dialog->countLabel()->text().startsWith("Found "))
      << dialog->countLabel()->text().toStdString();

  // One map: common events drop out, and the count says so.
  const int at = dialog->scopeBox()->findData(QStringLiteral("YAML/Map077.yaml"));
  // findData gives -1 when the map is not offered as a scope.
  ASSERT_GE(at, 0);
  dialog->scopeBox()->setCurrentIndex(at);
  // Read straight after the scope changes, with no wait: the results have to be renewed within
  // setCurrentIndex.
  EXPECT_EQ(dialog->results().size(), 2u);
  EXPECT_EQ(dialog->countLabel()->text(), "Found 2 occurrences");
  EXPECT_EQ(dialog->results()[0].description, "Page 1 Condition (Switch ON)");
  // Filtering keeps the selection while it is shown; filtered out, the first row is chosen.
  dialog->switchFilter()->setText("#5");
  EXPECT_TRUE(dialog->switchList()->currentItem()->text().startsWith("#0005"));
  EXPECT_EQ(dialog->results().size(), 2u);
  // Row labels are padded, and "#7" is not a piece of "#0007", so the filter has to match the
  // number rather than the label's text. Switch 5 is filtered out here, which moves the selection
  // to 7. The page condition names 5, so only the range is left.
  dialog->switchFilter()->setText("#7");
  EXPECT_TRUE(dialog->switchList()->currentItem()->text().startsWith("#0007"));
  EXPECT_EQ(dialog->results().size(), 1u);  // the range 3..7
  dialog->switchFilter()->setText("");
  // Rows count from 0, so row 4 is switch 5 once the filter is empty. Two results confirm it:
  // another switch of the range would give one.
  dialog->switchList()->setCurrentRow(4);
  EXPECT_EQ(dialog->results().size(), 2u);

  // Escape closes it; the search state of the shell follows; it opens as it was.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(project()->isSearchOpen());
  // Toggling carries no request, so nothing replaces the scope and the selection left from before.
  // A request would set its own.
  project()->toggleSearch();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->scopeBox()->currentData().toString(), "YAML/Map077.yaml");
  EXPECT_EQ(dialog->results().size(), 2u);
  project()->toggleSearch();
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(GlobalSearchTest, AResultOpensItsEventPageAndAnEditOrUndoReachesTheData) {
  GlobalSearchDialog* dialog = open(search::mapScopeRequest("YAML/Map077.yaml"));
  ASSERT_NE(dialog, nullptr);
  dialog->tabs()->setCurrentIndex(GlobalSearchDialog::Assets);
  dialog->assetField()->setText("npc1");
  // The search matches part of a name, which is why "npc1" also finds npc10.
  ASSERT_EQ(dialog->results().size(), 2u);  // npc10 (graphic) and npc1 (SE)

  // An edit in the model (not saved) is searched at once; its undo too.
  ProjectModel* model = project()->projectModel();
  bool opened = false;
  // The document arrives through a callback, so the test waits for it before applying an edit to
  // it. The flag stays false if opening fails, and the wait then runs out.
  model->open("YAML/Map077.yaml", [&](Result<const yaml::YamlDocument*> doc) { opened = doc.ok(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, kWait));
  model::Edit edit;
  edit.label = "Rename graphic";
  // The path leads from the document's root to one value: event "1" by its key, its first page by
  // position, then the graphic's character_name.
  edit.changes.push_back(model::Change::replace(
      "YAML/Map077.yaml",
      {model::PathStep::byKey("events"), model::PathStep::byKey("1"), model::PathStep::byKey("pages"),
       model::PathStep::at(0), model::PathStep::byKey("graphic"), model::PathStep::byKey("character_name")},
      yaml::YamlNode::makeString("Guard")));
  ASSERT_TRUE(model->apply(std::move(edit)).ok());
  // "Guard" no longer contains "npc1", so only the sound is left. There is no wait here or after
  // the undo: the open dialog has to follow the model within the call.
  EXPECT_EQ(dialog->results().size(), 1u);
  ASSERT_TRUE(model->undo().ok());
  EXPECT_EQ(dialog->results().size(), 2u);

  // Choosing the graphic's row opens the Maps section on that event's page.
  QTreeWidgetItem* row = nullptr;
  // A row that stands for a result keeps the result's index under UserRole. The isValid() test
  // matters because a row without data would also convert to 0 and pass for the first result.
  for (QTreeWidgetItemIterator it(dialog->resultsTree()); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).isValid() && (*it)->data(0, Qt::UserRole).toULongLong() == 0) row = *it;
  ASSERT_NE(row, nullptr);
  // Emits the tree's own signal in place of a double click or Enter, whose effect depends on the
  // platform's style.
  Q_EMIT dialog->resultsTree()->itemActivated(row, 0);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(project()->currentSection(), "Maps");
}

TEST_F(GlobalSearchTest, ReplaceAllAsksThenWritesOneUndoableStep) {
  GlobalSearchDialog* dialog = open(search::mapScopeRequest("YAML/Map077.yaml"));
  ASSERT_NE(dialog, nullptr);
  int asked = 0;
  bool answer = false;
  // The callback holds `answer` by reference, so one confirmation refuses the first run and
  // accepts the second when the variable is changed in between. `asked` shows that the question
  // was really put.
  dialog->setConfirmation([&](const QString& text, std::function<void(bool)> go) {
    ++asked;
    EXPECT_EQ(text,
              "Are you sure you want to replace 2 asset occurrences with 'npc2'? This will update the YAML "
              "files on disk.");
    go(answer);
  });
  dialog->tabs()->setCurrentIndex(GlobalSearchDialog::Assets);
  dialog->assetField()->setText("npc1");
  dialog->replaceAssetBox()->setChecked(true);
  EXPECT_FALSE(dialog->replaceAllButton()->isEnabled());  // no new name yet
  dialog->newAssetField()->setText("npc2");
  ASSERT_TRUE(dialog->replaceAllButton()->isVisible());
  EXPECT_EQ(dialog->replaceAllButton()->text(), "Replace All (2)");
  ASSERT_NE(dialog->rowReplaceButton(0), nullptr);

  // The whole file is kept, so a refused replacement that merely rewrote it in another layout
  // would be noticed too.
  const std::string before = slurp(root_ / "YAML/Map077.yaml");
  dialog->replaceAll();  // Cancel: nothing changes
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(slurp(root_ / "YAML/Map077.yaml"), before);

  answer = true;
  bool done = false;
  // Connected before the call, so the signal is caught even if it comes while replaceAll() is
  // still running.
  QObject::connect(dialog, &GlobalSearchDialog::replaced, [&] { done = true; });
  dialog->replaceAll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWait));
  EXPECT_EQ(dialog->bannerLabel()->text(), "Replaced 2 asset occurrences successfully.");
  const std::string after = slurp(root_ / "YAML/Map077.yaml");
  // Only the matched part of a name is replaced: npc10 becomes npc20, while npc1 becomes npc2.
  EXPECT_NE(after.find("character_name: npc20"), std::string::npos) << after;
  // The line end is part of the text looked for. Without it "character_name: npc20" would match as
  // well and the sound would go unchecked.
  EXPECT_NE(after.find("name: npc2\n"), std::string::npos) << after;
  EXPECT_NE(after.find("!ruby/object:RPG::SE"), std::string::npos);
  // The replacement was saved, so model and disk agree and the map does not count as changed.
  EXPECT_FALSE(project()->projectModel()->modified("YAML/Map077.yaml"));
  // The search data heard of it: npc1 is now only inside npc2's neighbours.
  dialog->assetField()->setText("npc1");
  EXPECT_TRUE(dialog->results().empty());
  // One step: undo brings both back (unsaved, in the model).
  ASSERT_TRUE(project()->undo());
  dialog->assetField()->setText("npc1");
  EXPECT_EQ(dialog->results().size(), 2u);
  // The undo touches only the model. The file still holds npc20 and npc2, so the map now counts as
  // unsaved.
  EXPECT_TRUE(project()->projectModel()->modified("YAML/Map077.yaml"));
}

TEST_F(GlobalSearchTest, ReplacingOneCommandWritesTheRowsInItsPlace) {
  GlobalSearchDialog* dialog = open(search::mapScopeRequest("YAML/Map077.yaml"));
  ASSERT_NE(dialog, nullptr);
  dialog->tabs()->setCurrentIndex(GlobalSearchDialog::Commands);
  dialog->commandFilter()->setText("121");
  // The filter may leave more than one command in the list, so only the presence of a first row is
  // required.
  ASSERT_GE(dialog->commandList()->count(), 1);
  dialog->commandList()->setCurrentRow(0);
  ASSERT_EQ(dialog->results().size(), 1u);
  dialog->replaceCommandBox()->setChecked(true);
  // The replacement starts as the searched command with its defaults.
  EXPECT_EQ(dialog->replacementCommandBox()->currentData().toLongLong(), 121);
  // One field for each parameter of the command, which in our map are 3, 7 and 0.
  ASSERT_EQ(dialog->replacementValueFields().size(), 3u);
  // Only the first two are filled in. The third keeps its default, which is the 0 expected in the
  // file below.
  dialog->replacementValueFields()[0]->setText("8");
  dialog->replacementValueFields()[1]->setText("8");
  bool done = false;
  QObject::connect(dialog, &GlobalSearchDialog::replaced, [&] { done = true; });
  ASSERT_NE(dialog->rowReplaceButton(0), nullptr);
  dialog->rowReplaceButton(0)->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWait));
  EXPECT_EQ(dialog->bannerLabel()->text(), "Replaced 1 command occurrence successfully.");
  const std::string after = slurp(root_ / "YAML/Map077.yaml");
  // The indentation is part of the text looked for, so the new parameters must sit at the same
  // depth as the old ones: 3, 7, 0 has become 8, 8, 0.
  EXPECT_NE(after.find("c: 121\n        p:\n        - 8\n        - 8\n        - 0"), std::string::npos)
      << after;
}

TEST_F(GlobalSearchTest, SwitchRowsShowTheirUsageCountsAndOpenTheirUsages) {
  project()->selectSection("SwitchesVariables");
  SwitchesVariablesView* view = nullptr;
  // The view, its button and the count can each arrive late, so all three are looked up again on
  // every pass. The ending "uses" tells that the count is filled in, and `view` is left pointing
  // at the view that passed.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        view = qobject_cast<SwitchesVariablesView*>(window_->currentView());
        return view && view->usagesButton(SwitchesVariablesView::Kind::Switches, 1) &&
               view->usagesButton(SwitchesVariablesView::Kind::Switches, 1)->text().endsWith("uses");
      },
      kWait));
  QPushButton* button = view->usagesButton(SwitchesVariablesView::Kind::Switches, 1);
  button->click();
  auto* dialog = window_->findChild<GlobalSearchDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->tabs()->currentIndex(), GlobalSearchDialog::Switches);
  ASSERT_NE(dialog->switchList()->currentItem(), nullptr);
  EXPECT_TRUE(dialog->switchList()->currentItem()->text().startsWith("#0001"));
  // The count on the button is the number of results listed.
  EXPECT_EQ(button->text(), QStringLiteral("%1 uses").arg(dialog->results().size()));
  EXPECT_GT(dialog->results().size(), 1u);
}

TEST_F(GlobalSearchTest, FindMatchingCommandsFromACommonEventAndAnEventPage) {
  project()->selectSection("CommonEvents");
  CommonEventsView* events = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        events = qobject_cast<CommonEventsView*>(window_->currentView());
        return events && events->selectedId() > 0;
      },
      kWait));
  ASSERT_NE(events->findMatchingButton(), nullptr);
  ASSERT_TRUE(events->findMatchingButton()->isVisibleTo(events));
  // Noted before the click, so the check below does not depend on what the view has selected
  // afterwards.
  const int64_t source = events->selectedId();
  events->findMatchingButton()->click();
  auto* dialog = window_->findChild<GlobalSearchDialog*>();
  ASSERT_NE(dialog, nullptr);
  // The button opens the search without the wait that open() has, and without the data the loop
  // below would have nothing to look at.
  ASSERT_TRUE(QTest::qWaitFor([&] { return SearchIndex::of(project())->isReady(); }, kWait));
  EXPECT_EQ(dialog->tabs()->currentIndex(), GlobalSearchDialog::Events);
  EXPECT_TRUE(dialog->headerLabel()->text().startsWith("Matching commands from: "))
      << dialog->headerLabel()->text().toStdString();
  // Only the source itself is barred. Another common event, or a result of another kind, may be
  // listed.
  for (const auto& r : dialog->results())
    EXPECT_FALSE(r.target == model::SearchTarget::CommonEvent && r.commonEventId == source);
  project()->closeSearch();

  // The event editor's pages bar: the page shown is the list searched, and never found itself.
  project()->selectSection("Maps");
  MapsView* maps = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (maps = qobject_cast<MapsView*>(window_->currentView())) != nullptr; }, kWait));
  maps->selectMap("Map010.yaml");
  // Selecting a map loads it in the background. The editor is opened only when the right file is
  // current and its document is there.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return maps->currentFile() == "Map010.yaml" && !maps->isLoading() && maps->mapDocument(); },
      kWait));
  maps->setMode(MapsView::Mode::Events);
  // The event is named by its key and the page by its index from 0, so index 1 is the "Page 2" of
  // the header below.
  maps->openEventEditor("4", 1);
  EventEditor* editor = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (editor = qobject_cast<EventEditor*>(maps->eventEditor())) != nullptr; }, kWait));
  ASSERT_NE(editor->findMatchingButton(), nullptr);
  editor->findMatchingButton()->click();
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->headerLabel()->text(), "Matching commands from: EV004 · Page 2");
  // All three parts must agree to bar a result: other pages of event 4 may match, and so may an
  // event 4 on another map.
  for (const auto& r : dialog->results())
    EXPECT_FALSE(r.mapFile == "YAML/Map010.yaml" && r.eventId == 4 && r.pageIndex == 1);
  project()->closeSearch();
  editor->closeWithoutAsking();
}

}  // namespace
}  // namespace tavrel::ui
