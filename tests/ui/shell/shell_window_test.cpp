// The main window and its project context, offscreen, over a scripted core and
// over copies of the fixture projects with the real core.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <sys/stat.h>

#include "model/list_document.h"
#include "model/system_names.h"
#include "tests/ui/shell/shell_test_support.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/tileset_palette.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/main_window.h"
#include "ui/shell/preferences.h"
#include "ui/shell/settings_view.h"
#include "ui/shell/shell_banner.h"
#include "ui/shell/shell_dialog_stack.h"
#include "ui/shell/shell_header_bar.h"
#include "ui/shell/shell_overlay.h"
#include "ui/shell/shell_sidebar.h"
#include "ui/shell/shell_toast.h"
#include "ui/shell/theme.h"
#include "ui/shell/welcome_view.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using testing::FakeCore;
using Json = nlohmann::ordered_json;

// In milliseconds, and an upper bound: qWaitFor returns as soon as its condition holds, so a
// passing test does not wait this long.
constexpr int kWait = 20000;  // generous: the real core converts whole projects

// The leading null entry is the placeholder for index 0 that RPG Maker lists carry, so this text
// holds two items. "Ether" occurs once, which lets tests build the expected file with a single
// find and replace.
const char* kItems =
    "- \n- !ruby/object:RPG::Item\n  id: 1\n  name: Potion\n- !ruby/object:RPG::Item\n  id: 2\n  name: "
    "Ether\n";
// Slot 0 of both lists is a placeholder. Of the switches just Door has a name and slot 2 is an
// empty string, giving a count of 1; Gold and Steps give 2 variables.
const char* kSystem =
    "--- !ruby/object:RPG::System\nswitches:\n- \n- Door\n- ''\nvariables:\n- \n- Gold\n- Steps\n";

// Fast flows for tests that do not look at the minimum durations.
ProjectContext::Timings quick() {
  return {0, 0, 0, 0};
}

// Collects the toasts raised from its construction on. Tests that create it after openAndWait()
// therefore compare against a list free of whatever loading had to say.
struct Recorder {
  std::vector<shell::ToastMessage> toasts;
  explicit Recorder(ProjectContext* ctx) {
    QObject::connect(ctx, &ProjectContext::toastRequested, ctx,
                     [this](const shell::ToastMessage& m) { toasts.push_back(m); });
  }
  // Comparing this whole list checks the order of the toasts and also that no extra one was shown;
  // type and duration are checked separately through toasts.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& t : toasts) out.push_back(t.text);
    return out;
  }
};

// Puts a shown MainWindow over a FakeCore, with the window's questions and desktop calls replaced
// by test doubles. The callbacks capture this, so a Harness has to stay at one address for its
// whole life.
struct Harness {
  FakeCore fake;
  std::unique_ptr<CoreClient> client;
  std::unique_ptr<MainWindow> window;
  // Counts the yes/no questions, which go through a service of their own and are not recorded in
  // asked.
  int confirmAsked = 0;
  bool confirmAnswer = false;
  // Questions asked with named answers, and the answers to give (Cancel when none is left).
  std::vector<Question> asked;
  std::deque<Answer> answers;

  // Real leaves the ask service unset, and the window then shows its own QuestionDialog, which the
  // test drives through its buttons and keys.
  enum class Dialogs { Scripted, Real };

  explicit Harness(ProjectContext::Timings timings = quick(), Dialogs dialogs = Dialogs::Scripted) {
    client = std::make_unique<CoreClient>(fake.backend());
    MainWindow::Options options;
    options.timings = timings;
    // Replies before returning, so whatever follows from the reply starts inside the call that
    // asked. No event loop is needed to get past a question.
    options.services.confirm = [this](const QString&, std::function<void(bool)> answer) {
      ++confirmAsked;
      answer(confirmAnswer);
    };
    if (dialogs == Dialogs::Scripted)
      options.services.ask = [this](const Question& q, std::function<void(Answer)> answer) {
        // Recorded before the reply is given, because the reply may close the window or the
        // project, and the test still wants to read what was asked.
        asked.push_back(q);
        Answer a = Answer::Cancel;
        if (!answers.empty()) {
          // The answer is taken off the queue before it is passed on: should the reply lead
          // straight to another question, that one gets the next answer in line and not this one
          // again.
          a = answers.front();
          answers.pop_front();
        }
        answer(a);
      };
    // Both desktop calls report failure without doing anything, which keeps a test run from
    // opening file managers and lets tests follow the failure path.
    options.services.openPath = [](const QString&) { return false; };
    options.services.revealPath = [](const QString&) { return false; };
    window = std::make_unique<MainWindow>(client.get(), options);
    window->show();
  }
  ~Harness() {
    // The window holds a raw pointer to the client, and the client's backend points into fake.
    // Taking them down in this order means neither outlives what it uses; fake goes last, as a
    // member.
    window.reset();
    client.reset();
  }
  ProjectContext* ctx() { return window->project(); }
  // Relies on isLoading() being true by the time openProject() returns; otherwise the wait would
  // end at once. A timeout is recorded as a failure, but the test carries on.
  void openAndWait(const QString& path) {
    ctx()->openProject(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ctx()->isLoading(); }, kWait));
  }
};

// Gives a project with known counts: 2 items, 1 actor, 2 maps, 1 named switch and 2 named
// variables. MapInfos.yaml is there but is not counted as a map. The root is used as the key just
// as written, so "/games/quest/" and "/games/quest" are two different projects to the fake.
void seedProject(FakeCore& fake, const std::string& root) {
  fake.setFile(root, "YAML/Items.yaml", kItems);
  fake.setFile(root, "YAML/Actors.yaml", "- \n- id: 1\n  name: Eric\n");
  fake.setFile(root, "YAML/System.yaml", kSystem);
  fake.setFile(root, "YAML/MapInfos.yaml", "{}\n");
  fake.setFile(root, "YAML/Map001.yaml", "x: 1\n");
  fake.setFile(root, "YAML/Map002.yaml", "x: 1\n");
}

// A temporary copy of a fixture project.
QString copyFixture(QTemporaryDir& dir, const char* name) {
  // The tests unpack into the project, cut its files short and change their times, so they must
  // work on a copy and leave the shared fixture as it is.
  const fs::path from = fs::path(TAVREL_FIXTURES_DIR) / name;
  const fs::path to = fs::path(dir.path().toStdString()) / name;
  // This overload throws on failure, so a missing fixture ends the test here and does not lead to
  // odd results later. The returned path lies inside dir and is valid for as long as dir lives.
  fs::copy(from, to, fs::copy_options::recursive);
  return QString::fromStdString(to.string());
}

// A list file of the project as the database view opens it: through the project model.
const yaml::YamlDocument* listDocument(Harness& h, const std::string& file) {
  // Stays null when the open fails and also when no answer comes in time, so callers have one
  // failure value to check.
  const yaml::YamlDocument* found = nullptr;
  bool answered = false;
  h.ctx()->projectModel()->open(file, [&](Result<const yaml::YamlDocument*> doc) {
    if (doc) found = *doc;
    answered = true;
  });
  // The model answers through a callback that may come later. Waiting here runs the event loop,
  // which lets an answer from the worker reach this thread.
  if (!QTest::qWaitFor([&] { return answered; }, kWait)) return nullptr;
  return found;
}

// An edit of one entry's fields as the database view makes it: one step of the
// project's history (typing into one field merges). False when no entry has that id.
bool editEntry(Harness& h, const std::string& file, int64_t id, const Json& fields) {
  // The document is fetched anew for each edit, so the edit is built from the state that earlier
  // edits and undos have left. A file that cannot be opened also gives false.
  const yaml::YamlDocument* doc = listDocument(h, file);
  if (!doc) return false;
  auto edit = model::fieldsEditById(*doc, file, id, fields);
  // With no matching id there is no edit to apply, so the history gains no step and the file stays
  // unmodified.
  if (!edit) return false;
  edit->label = "Edit " + file;
  return bool(h.ctx()->projectModel()->apply(std::move(*edit)));
}

// The entries of a list file as the project model holds them now.
Json entries(Harness& h, const std::string& file) {
  // A file that is not open and one that cannot be listed both come out as an empty array. The
  // placeholder is skipped, so with kItems index 0 is id 1 (Potion) and index 1 is id 2 (Ether).
  const yaml::YamlDocument* doc = listDocument(h, file);
  auto list = doc ? model::listEntries(*doc) : Result<std::vector<Json>>(fail("not open"));
  Json out = Json::array();
  if (list)
    for (auto& e : *list) out.push_back(std::move(e));
  return out;
}

// ---------------------------------------------------------------- window

TEST(ShellWindow, TitleSizesAndWelcomeWithoutProject) {
  // No project is opened here, so this pins the state straight after construction: the welcome
  // page is up and the controls that need a project are hidden or disabled.
  Harness h;
  EXPECT_EQ(h.window->windowTitle(), "Tavrel Studio");
  EXPECT_EQ(h.window->size(), QSize(1280, 840));
  EXPECT_EQ(h.window->minimumSize(), QSize(900, 600));
  EXPECT_EQ(h.window->currentPage(), "welcome");
  EXPECT_FALSE(h.window->sidebar()->isVisible());
  // The button's text has further parts after a run of three spaces; section() takes the piece
  // before the first such run, which is the name shown to the user.
  EXPECT_EQ(h.window->headerBar()->projectButton()->text().section("   ", 0, 0), "No project open");
  EXPECT_FALSE(h.window->headerBar()->syncButton()->isEnabled());
  EXPECT_FALSE(h.window->headerBar()->openFolderButton()->isVisible());
}

// Follows the numbers from the files to the sidebar. A count of zero stays in counts() as 0 but is
// shown as empty text, so a user sees no "0" beside a section.
TEST(ShellWindow, LoadsCountsAndShowsThemOnlyAboveZero) {
  Harness h;
  // The trailing slash is deliberate and has to match the path opened below, since the fake looks
  // projects up by the exact string.
  seedProject(h.fake, "/games/quest/");
  h.fake.setFile("/games/quest/", "YAML/CommonEvents.yaml", "- \n- null\n");  // only placeholders
  h.fake.setHandler("list_script_files", [](const Json&) {
    return core::CommandResult(Json::parse(
        R"([{"filename":"001_A.rb","is_empty":false},{"filename":"002_.rb","is_empty":true},{"filename":"003_B.rb","is_empty":false}])"));
  });
  h.openAndWait("/games/quest/");
  const auto& counts = h.ctx()->counts();
  EXPECT_EQ(counts.at("Maps"), 2);
  EXPECT_EQ(counts.at("Items"), 2);
  EXPECT_EQ(counts.at("Actors"), 1);
  // Three scripts are listed but 002_.rb is marked empty, so two are counted.
  EXPECT_EQ(counts.at("Scripts"), 2);
  EXPECT_EQ(counts.at("Switches"), 1);
  EXPECT_EQ(counts.at("Variables"), 2);
  // The shared entry adds both kinds up: 1 named switch plus 2 named variables.
  EXPECT_EQ(counts.at("SwitchesVariables"), 3);
  EXPECT_EQ(counts.at("CommonEvents"), 0);
  EXPECT_EQ(h.ctx()->mapFiles(), (QStringList{"Map001.yaml", "Map002.yaml"}));
  auto* sidebar = h.window->sidebar();
  EXPECT_EQ(sidebar->countText("Maps"), "2");
  EXPECT_EQ(sidebar->countText("CommonEvents"), "");
  // The project has no Weapons.yaml at all, and the sidebar shows that the same way as a list
  // holding nothing but placeholders.
  EXPECT_EQ(sidebar->countText("Weapons"), "");
  EXPECT_TRUE(sidebar->listedSections().contains("Tilesets"));  // vxace
  // A project path ending in a separator still shows the folder's name.
  EXPECT_EQ(h.window->headerBar()->projectButton()->text().section("   ", 0, 0), "quest");
  EXPECT_EQ(h.window->headerBar()->engineBadge()->text(), "Ace");
  EXPECT_EQ(h.window->currentPage(), "section");
}

// The counts must follow the model's edits without the project being loaded again. One rename
// raises a count and the other lowers one, so a count that was never refreshed cannot pass.
TEST(ShellWindow, RenamesThroughTheModelUpdateTheSidebarCounts) {
  Harness h;
  seedProject(h.fake, "/games/quest");
  h.fake.setFile("/games/quest", "YAML/CommonEvents.yaml",
                 "- null\n- id: 1\n  name: Heal\n- id: 2\n  name: ''\n");
  h.openAndWait("/games/quest");
  ASSERT_EQ(h.ctx()->counts().at("Switches"), 1);
  ProjectModel* model = h.ctx()->projectModel();
  int answered = 0;
  auto done = [&](std::optional<QString> error) {
    // The text after << is evaluated just when the check fails, so error is dereferenced only when
    // it holds a value.
    EXPECT_FALSE(error.has_value()) << error->toStdString();
    ++answered;
  };
  // Switches go from 1 to 2 because slot 2 was the empty string. Below, variable 1 (Gold) loses
  // its name and variables go from 2 to 1; the sum stays 3, which is why the two are also checked
  // apart.
  model->editAndWrite(model::switchRename(2, "Chest"), done);  // an unnamed slot gets a name
  model->editAndWrite(model::variableRename(1, ""), done);     // a named one loses it
  // Both edits are started without waiting in between, so the counts are read after both callbacks
  // have reported.
  QTRY_COMPARE_WITH_TIMEOUT(answered, 2, 10000);
  EXPECT_EQ(h.ctx()->counts().at("Switches"), 2);
  EXPECT_EQ(h.ctx()->counts().at("Variables"), 1);
  EXPECT_EQ(h.ctx()->counts().at("SwitchesVariables"), 3);
  EXPECT_EQ(h.window->sidebar()->countText("Switches"), "2");
  // Undo is heard as well.
  ASSERT_TRUE(model->undo().ok());
  // One undo takes back the last edit alone: Gold is named again, which makes 2 variables.
  EXPECT_EQ(h.ctx()->counts().at("Variables"), 2);
}

// Two separate failures in one load, and neither may stop it: the sync check that reports the
// engine fails, and one list file cannot be parsed.
TEST(ShellWindow, FailedSyncCheckFallsBackToVxAceAndAFailingFileLosesOnlyItsCount) {
  Harness h;
  seedProject(h.fake, "/p");
  // The flow sequence is opened and never closed, so parsing fails. Such a file has no count at
  // all, which is different from a count of 0.
  h.fake.setFile("/p", "YAML/Weapons.yaml", "- [broken\n");
  h.fake.setHandler("check_project_sync",
                    [](const Json&) { return core::CommandResult(fail("disk on fire")); });
  h.openAndWait("/p");
  EXPECT_EQ(h.ctx()->engineType(), "vxace");
  EXPECT_EQ(h.ctx()->counts().count("Weapons"), 0u);
  EXPECT_EQ(h.ctx()->counts().at("Items"), 2);
}

// The core answers "unknown" each time it is asked, so the engine has to come from the project's
// own files.
TEST(ShellWindow, UnknownEngineIsDetectedFromTheYamlFiles) {
  Harness h;
  // The only file in the project, so nothing but its content can lead to "xp".
  h.fake.setFile("/xp", "YAML/System.yaml", "--- !ruby/object:RPG::System\nwords: {}\nswitches: []\n");
  h.fake.setHandler("check_project_sync", [](const Json&) {
    return core::CommandResult(Json{{"has_yaml", true}, {"has_data", false}, {"engine_type", "unknown"}});
  });
  h.openAndWait("/xp");
  EXPECT_EQ(h.ctx()->engineType(), "xp");
  EXPECT_EQ(h.window->headerBar()->engineBadge()->text(), "XP");
  EXPECT_EQ(h.fake.count("check_project_sync"), 2);  // asked again before looking at the files
}

// Checks that results of an open that has been overtaken are dropped. The first open is parked
// inside its file listing, the second one starts, and then the stale listing is let go.
TEST(ShellWindow, SecondProjectOpenedWhileFirstLoadsShowsOnlyTheSecond) {
  Harness h;
  seedProject(h.fake, "/first");
  h.fake.setFile("/second", "YAML/Items.yaml", "- \n- id: 1\n  name: Only\n");
  h.fake.setFile("/second", "YAML/Map001.yaml", "x: 1\n");
  // Set before the open, since it is the first listing that has to be caught.
  h.fake.holdNext("list_yaml_files");
  h.ctx()->openProject("/first");
  // Without this wait the second open could start before the first one has reached the worker, and
  // the overlap under test would not occur.
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.isHolding(); }, kWait));
  h.ctx()->openProject("/second");
  h.fake.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isLoading(); }, kWait));
  QTest::qWait(50);  // let any late result of the first open arrive
  EXPECT_EQ(h.ctx()->projectPath(), "/second");
  EXPECT_EQ(h.ctx()->counts().at("Maps"), 1);
  // /first has two items and an actor, /second has one item and no actors. One item and no Actors
  // count mean that nothing of /first was mixed in.
  EXPECT_EQ(h.ctx()->counts().at("Items"), 1);
  EXPECT_EQ(h.ctx()->mapFiles(), QStringList{"Map001.yaml"});
  EXPECT_EQ(h.ctx()->counts().count("Actors"), 0u);
}

// Holding the listing freezes the load half-way, which gives the test time to look at a state that
// would otherwise pass in a moment.
TEST(ShellWindow, LoadingShowsTheLoadingPanelAndDimsTheSidebar) {
  Harness h;
  seedProject(h.fake, "/p");
  h.fake.holdNext("list_yaml_files");
  h.ctx()->openProject("/p");
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.isHolding(); }, kWait));
  EXPECT_EQ(h.window->currentPage(), "loading");
  EXPECT_EQ(h.window->headerBar()->projectButton()->text().section("   ", 0, 0), "Loading...");
  EXPECT_FALSE(h.window->sidebar()->isEnabled());
  // With the project button and the sidebar both disabled, a user cannot start another open or
  // change section in the middle of the load.
  EXPECT_FALSE(h.window->headerBar()->projectButton()->isEnabled());
  h.fake.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isLoading(); }, kWait));
  EXPECT_TRUE(h.window->sidebar()->isEnabled());
  EXPECT_EQ(h.window->currentPage(), "section");
}

// ---------------------------------------------------------------- save and sections

TEST(ShellWindow, SaveShortcutWithNothingDirtyDoesNothing) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  Recorder rec(h.ctx());
  int saves = 0;
  // Stands in for the open view: it counts the saves and reports success at once, since an empty
  // error means that the save worked.
  h.ctx()->setSaveHandler([&](auto done) {
    ++saves;
    done(std::nullopt);
  });
  QTest::keyClick(h.window.get(), Qt::Key_S, Qt::ControlModifier);
  // Gives a save that was wrongly started by the keys time to show up before the count is checked.
  QTest::qWait(30);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(rec.toasts.empty());
  EXPECT_FALSE(h.window->headerBar()->saveButton()->isEnabled());

  // With edits the same keys save, once, through the view's handler.
  h.ctx()->setDirty(true);
  EXPECT_TRUE(h.window->headerBar()->saveButton()->isEnabled());
  QTest::keyClick(h.window.get(), Qt::Key_S, Qt::MetaModifier);  // Cmd and Ctrl both count
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.toasts.empty() && !h.ctx()->isSaving(); }, kWait));
  EXPECT_EQ(saves, 1);
  // The handler wrote no file through the model, so the message is made from the current section,
  // Maps. When files are written through the model, the message names those instead.
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Saved changes to Maps.yaml"});
  EXPECT_FALSE(h.ctx()->isDirty());
}

// A save that fails must not lose anything: the view stays dirty and can be saved again, and the
// busy state ends.
TEST(ShellWindow, FailedSaveKeepsTheEditsAndReportsTheError) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  Recorder rec(h.ctx());
  // A text passed to done() is the reason for the failure; it appears word for word after "Failed
  // to save: ".
  h.ctx()->setSaveHandler([](auto done) { done(QStringLiteral("Failed to write Map001.yaml: Disk full")); });
  h.ctx()->setDirty(true);
  h.ctx()->save();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.toasts.empty(); }, kWait));
  EXPECT_EQ(rec.toasts[0].type, shell::ToastType::Error);
  EXPECT_EQ(rec.toasts[0].text, "Failed to save: Failed to write Map001.yaml: Disk full");
  EXPECT_TRUE(h.ctx()->isDirty());
  // The failed save also has to end the processing state; the waits on isProcessing() in other
  // tests depend on that for the successful path.
  EXPECT_FALSE(h.ctx()->isProcessing());
}

// Edits that a view keeps to itself are saved when the user leaves its section. Edits held by the
// project model behave differently: they stay unsaved across sections.
TEST(ShellWindow, LeavingADirtySectionAutoSavesIt) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  Recorder rec(h.ctx());
  int saves = 0;
  h.ctx()->setSaveHandler([&](auto done) {
    ++saves;
    done(std::nullopt);
  });
  h.ctx()->selectSection("Maps");  // the current one: nothing happens
  h.ctx()->setDirty(true);
  // Selecting the section that is already open is not leaving it, so even a dirty view is not
  // saved.
  h.ctx()->selectSection("Maps");
  QTest::qWait(20);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(rec.toasts.empty());

  // A section shown without a view of its own (every section has one now:
  // System's is set aside for this test, as a section is before its view exists).
  const SectionViewFactory systemView = sectionViewFactory(QStringLiteral("System"));
  // The registry of section views is shared by the whole program, so this empty factory would
  // affect later tests too if it stayed.
  registerSectionView(QStringLiteral("System"), SectionViewFactory());
  // The factory is put back by a destructor because a failing ASSERT returns from the test at once
  // and would skip a plain call at the end.
  struct Restore {
    SectionViewFactory factory;
    ~Restore() { registerSectionView(QStringLiteral("System"), factory); }
  } restore{systemView};
  // Goes through the row that the sidebar draws, which covers the way from a mouse position to a
  // section as well as the switch itself.
  QTest::mouseClick(h.window->sidebar(), Qt::LeftButton, {}, h.window->sidebar()->rowRect("System").center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.ctx()->currentSection() == "System"; }, kWait));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Auto-saved Maps"});
  EXPECT_FALSE(h.ctx()->isDirty());
  EXPECT_FALSE(h.ctx()->hasSaveHandler());  // dropped with the section
  EXPECT_EQ(h.window->sidebar()->highlighted(), "System");
}

// Database edits belong to the project model and not to the open view, so changing section neither
// saves nor drops them. They reach the file when save() is called, whichever section is open by
// then.
TEST(ShellWindow, DatabaseEditsStayUnsavedAcrossSectionsUntilSaveWritesTheirLines) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  h.ctx()->selectSection("Items");
  const std::string items = "YAML/Items.yaml";
  EXPECT_EQ(entries(h, items).size(), 2u);  // the null placeholder is no entry
  EXPECT_EQ(entries(h, items)[0]["name"], "Potion");
  Recorder rec(h.ctx());
  // No item has id 9. The edit is refused and, as the next check shows, leaves nothing to save.
  EXPECT_FALSE(editEntry(h, items, 9, Json{{"name", "Nobody"}}));
  EXPECT_FALSE(h.ctx()->hasUnsavedEdits());
  ASSERT_TRUE(editEntry(h, items, 2, Json{{"name", "Hi-Ether"}}));
  EXPECT_EQ(entries(h, items)[1]["name"], "Hi-Ether");
  EXPECT_TRUE(h.ctx()->hasUnsavedEdits());
  // Switching writes nothing: the edit stays in the model, unsaved.
  h.ctx()->selectSection("Weapons");
  // By now an automatic save would have had its chance, so the unchanged file and the empty toast
  // list show that none took place.
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.ctx()->currentSection() == "Weapons"; }, kWait));
  EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), std::string(kItems));
  EXPECT_TRUE(rec.texts().empty());
  EXPECT_TRUE(h.ctx()->hasUnsavedEdits());
  // Back in Items the edit is there; Save from anywhere writes it, and only
  // the edited entry's line changed in the file.
  h.ctx()->selectSection("Items");
  EXPECT_EQ(entries(h, items)[1]["name"], "Hi-Ether");
  h.ctx()->selectSection("Weapons");
  // Called from Weapons, although the edit is in Items: the model's modified files decide what is
  // written, not the open section.
  h.ctx()->save();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->hasUnsavedEdits() && !h.ctx()->isSaving(); }, kWait));
  std::string expected = kItems;
  // The expected text is the original with one word exchanged. Comparing the whole file shows that
  // the other lines kept their exact form, tags and spacing included.
  expected.replace(expected.find("Ether"), 5, "Hi-Ether");
  EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), expected);
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Saved changes to Items.yaml"});
}

// Follows one history through merge, undo, save and redo. Whether there are unsaved edits depends
// on the distance from the saved state and not on whether anything was ever undone.
TEST(ShellWindow, DatabaseEditsUndoThroughTheProjectHistory) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  h.ctx()->selectSection("Items");
  const std::string items = "YAML/Items.yaml";
  // Typing into one field is one step; another field is another.
  for (const char* typed : {"H", "Hi", "Hi-Ether"})
    ASSERT_TRUE(editEntry(h, items, 2, Json{{"name", typed}}));
  // The history now holds two steps: the three edits of the name merged into one, and this one for
  // the price.
  ASSERT_TRUE(editEntry(h, items, 2, Json{{"price", 150}}));
  EXPECT_TRUE(h.ctx()->hasUnsavedEdits());

  // The last step goes first. The price vanishes altogether, since the original entry had none,
  // and the name is not touched.
  QTest::keyClick(h.window.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(entries(h, items)[1].contains("price"));
  EXPECT_EQ(entries(h, items)[1]["name"], "Hi-Ether");
  QTest::keyClick(h.window.get(), Qt::Key_Z, Qt::ControlModifier);
  // One undo leads from "Hi-Ether" straight to "Ether". Stopping at "Hi" would mean that the
  // typing had not been merged.
  EXPECT_EQ(entries(h, items)[1]["name"], "Ether");
  // Back where the file was: nothing to save any more.
  EXPECT_FALSE(h.ctx()->hasUnsavedEdits());
  // Undoing has to give back the file's exact text, not merely equal values, or the next save
  // would rewrite lines nobody changed.
  EXPECT_EQ(listDocument(h, items)->serialize(), kItems);

  // Redoes the name step alone, so the save below happens with the price step still waiting to be
  // redone.
  QTest::keyClick(h.window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(entries(h, items)[1]["name"], "Hi-Ether");
  EXPECT_TRUE(h.ctx()->hasUnsavedEdits());
  h.ctx()->save();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->hasUnsavedEdits() && !h.ctx()->isSaving(); }, kWait));
  std::string expected = kItems;
  expected.replace(expected.find("Ether"), 5, "Hi-Ether");
  // Holds the new name and no price: a save writes the current state and leaves out steps that are
  // undone.
  EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), expected);
  // The price step is still there to redo: past the saved state, then back to it.
  QTest::keyClick(h.window.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(entries(h, items)[1]["price"], 150);
  EXPECT_TRUE(h.ctx()->hasUnsavedEdits());
  QTest::keyClick(h.window.get(), Qt::Key_Z, Qt::ControlModifier);
  // The saved state is now the one with "Hi-Ether". Undoing back to it counts as unmodified, even
  // though that is not the text the project was opened with.
  EXPECT_FALSE(h.ctx()->hasUnsavedEdits());
}

// If leaving the section went ahead after a failed save, the view and its edits would be gone. The
// switch is therefore called off and Maps stays open and dirty.
TEST(ShellWindow, FailedAutomaticSaveKeepsTheSectionAndItsEdits) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  Recorder rec(h.ctx());
  h.ctx()->setSaveHandler([](auto done) { done(QStringLiteral("read-only folder")); });
  h.ctx()->setDirty(true);
  // Asks for the switch; the save it triggers fails, so Items must not become the current section.
  h.ctx()->selectSection("Items");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.toasts.empty(); }, kWait));
  EXPECT_EQ(h.ctx()->currentSection(), "Maps");
  EXPECT_TRUE(h.ctx()->isDirty());
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Failed to save: read-only folder"});
}

// Switches and Variables are separate sections that share one sidebar row, so the highlighted key
// differs from the current section.
TEST(ShellWindow, SwitchesAndVariablesHighlightTheirSharedEntry) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  h.ctx()->selectSection("Variables");
  EXPECT_EQ(h.ctx()->currentSection(), "Variables");
  EXPECT_EQ(h.window->sidebar()->highlighted(), "SwitchesVariables");
}

// The core reports "vx" and the project has no Tilesets.yaml, so the entry would lead nowhere.
// Items is checked as well, to show that the rest of the list is still there.
TEST(ShellWindow, VxWithoutTilesetsHidesTheTilesetsEntry) {
  Harness h;
  h.fake.setFile("/vx", "YAML/Items.yaml", kItems);
  h.fake.setHandler("check_project_sync", [](const Json&) {
    return core::CommandResult(Json{{"has_yaml", true}, {"has_data", true}, {"engine_type", "vx"}});
  });
  h.openAndWait("/vx");
  EXPECT_FALSE(h.window->sidebar()->listedSections().contains("Tilesets"));
  EXPECT_TRUE(h.window->sidebar()->listedSections().contains("Items"));
  EXPECT_EQ(h.window->headerBar()->engineBadge()->text(), "VX");
}

// ---------------------------------------------------------------- syncs and banner

TEST(ShellWindow, UnpackChangesReloadsOnlyWhatChangedAndAsksPerFileWhereEditsMeetChanges) {
  // keepsMine tells whether the edit made here to Actors survives. Closing the question without a
  // choice counts as keeping it, so nothing is lost by accident.
  struct Case {
    const char* name;
    Answer answer;
    bool keepsMine;
  };
  const Case cases[] = {{"keep mine", Answer::KeepMine, true},
                        {"take the engine's", Answer::TakeTheirs, false},
                        {"closed without a choice", Answer::Cancel, true}};
  // The actor is Eric on disk at first, Erica in the edit here and Ralph in the engine's version.
  // With three different names the final text shows which side won.
  const std::string engineActors = "- \n- id: 1\n  name: Ralph\n";
  // Adds just a comment line, so no value changes. The reload must show up in the document's text.
  const std::string engineSystem = std::string(kSystem) + "# touched by the engine\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    seedProject(h.fake, "/p");
    h.fake.setHandler("check_project_sync", [](const Json&) {
      return core::CommandResult(Json{{"has_yaml", true},
                                      {"has_data", true},
                                      {"rvdata_newer", true},
                                      {"newest_data_file", "Actors.rvdata2"},
                                      {"engine_type", "vxace"}});
    });
    // The engine changed Actors (edited here too) and System (not edited here);
    // Items comes out as it was.
    h.fake.setHandler("run_converter", [&h, engineActors, engineSystem](const Json& args) {
      // Returning nothing leaves actions other than unpack to the fake's built-in answer.
      if (args["action"] != "unpack") return std::optional<core::CommandResult>();
      h.fake.setFile("/p", "YAML/Actors.yaml", engineActors);
      h.fake.setFile("/p", "YAML/System.yaml", engineSystem);
      // The file is written again with the same text. The reload has to compare contents, or this
      // would count as a change and lead to a question about Items.
      h.fake.setFile("/p", "YAML/Items.yaml", kItems);
      return std::optional(core::CommandResult(Json("Unpacked 3 files")));
    });
    h.openAndWait("/p");
    ProjectModel* model = h.ctx()->projectModel();
    bool opened = false;
    // System is opened before the unpack because the reload of a document the model already holds
    // is what is being tested.
    model->open("YAML/System.yaml", [&](auto) { opened = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, kWait));
    h.ctx()->selectSection("Actors");
    ASSERT_TRUE(editEntry(h, "YAML/Actors.yaml", 1, Json{{"name", "Erica"}}));
    h.ctx()->selectSection("Items");
    ASSERT_TRUE(editEntry(h, "YAML/Items.yaml", 2, Json{{"name", "Hi-Ether"}}));

    // A single answer is queued. A second question would get Cancel and make asked.size() 2, and
    // the wait below would then fail.
    h.answers = {c.answer};
    Recorder rec(h.ctx());
    QTest::mouseClick(h.window->banner()->unpackButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isProcessing() && h.asked.size() == 1; }, kWait));
    // Leaves time for a late question or reload before the final state is checked.
    QTest::qWait(30);
    EXPECT_EQ(h.confirmAsked, 0) << "no old-style box before the unpack";
    // One question, for the one file both sides changed.
    EXPECT_EQ(h.asked[0].text, "Actors.yaml was changed in RPG Maker, and it has unsaved changes here.");
    ASSERT_EQ(h.asked[0].choices.size(), 2u);
    EXPECT_EQ(h.asked[0].choices[0].first, Answer::KeepMine);
    EXPECT_EQ(h.asked[0].choices[1].first, Answer::TakeTheirs);
    // Items kept its edit, untouched by the unpack.
    EXPECT_TRUE(model->modified("YAML/Items.yaml"));
    // The edit has to survive in the document itself; a modified flag alone would not show that
    // the text is still there.
    EXPECT_NE(model->find("YAML/Items.yaml")->serialize().find("Hi-Ether"), std::string::npos);
    // System, unedited here, now shows the engine's text (read again off the UI thread).
    (void)QTest::qWaitFor(
        [&] {
          // The lookup is repeated on each try because the document can be missing or replaced
          // while the file is read again. The outcome of the wait is ignored: the checks after it
          // report more clearly what is wrong.
          const auto* system = model->find("YAML/System.yaml");
          return system && system->serialize() == engineSystem;
        },
        kWait);
    ASSERT_NE(model->find("YAML/System.yaml"), nullptr);
    EXPECT_EQ(model->find("YAML/System.yaml")->serialize(), engineSystem);
    EXPECT_FALSE(model->modified("YAML/System.yaml"));
    // Actors as the user chose.
    const std::string actors = model->find("YAML/Actors.yaml")->serialize();
    // Keeping the edit leaves Actors modified, since it now differs from the engine's text on
    // disk. Taking the engine's version makes document and file equal, so nothing is left to save.
    EXPECT_EQ(model->modified("YAML/Actors.yaml"), c.keepsMine);
    EXPECT_EQ(actors.find("Erica") != std::string::npos, c.keepsMine) << actors;
    if (!c.keepsMine) {
      EXPECT_EQ(actors, engineActors);
    }
    EXPECT_EQ(h.fake.file("/p", "YAML/Actors.yaml"), engineActors)
        << "nothing of ours is written by the unpack";
    EXPECT_FALSE(h.window->banner()->isVisible());
  }
}

// A sync writes unsaved edits first, so that the packed data includes them. That save adds no
// toast of its own; the list below holds just the start and the result of the export.
TEST(ShellWindow, SyncWithUnsavedEditsSavesSilentlyAndReportsTheExport) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  Recorder rec(h.ctx());
  int saves = 0;
  h.ctx()->setSaveHandler([&](auto done) {
    ++saves;
    done(std::nullopt);
  });
  h.ctx()->setDirty(true);
  QSignalSpy overlay(h.ctx(), &ProjectContext::overlayChanged);
  QTest::mouseClick(h.window->headerBar()->syncButton(), Qt::LeftButton);
  // Read straight after the click, before the event loop runs again: the busy state, the button
  // text and the overlay are set at once and not when the worker starts.
  EXPECT_TRUE(h.ctx()->isSyncingTo());
  EXPECT_EQ(h.window->headerBar()->syncButton()->text(), "Syncing...");
  EXPECT_EQ(h.window->overlay()->title(), "Syncing to RPG Maker...");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isProcessing(); }, kWait));
  // One save and one pack: the dirty view was written a single time on the way.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(h.fake.count("run_converter pack"), 1);
  EXPECT_EQ(rec.texts(), (std::vector<std::string>{
                             "Exporting data to RPG Maker format...",
                             "Exported binary data successfully! Packed 2 files to Data/ (*.rvdata2)"}))
      << "the core's \"Successfully\" is not said twice";
  EXPECT_EQ(rec.toasts[0].duration, 0);  // the info toast stays until replaced
  EXPECT_FALSE(h.ctx()->isDirty());
  EXPECT_FALSE(h.window->overlay()->isVisible());
  EXPECT_EQ(h.window->headerBar()->syncButton()->text(), "Sync to RPG Maker");
}

// A failed pack ends the busy state as well and passes the core's reason on to the user.
TEST(ShellWindow, FailedPackReportsExportFailed) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  // Installed after loading, so the project opens normally and the pack is the first thing to meet
  // the failure.
  h.fake.setHandler("run_converter", [](const Json&) {
    return std::optional(core::CommandResult(fail("Failed to parse YAML/Items.yaml: bad indent")));
  });
  Recorder rec(h.ctx());
  h.ctx()->syncToRpgMaker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isProcessing(); }, kWait));
  // The last toast is checked because another one may come before the result. This reason is not
  // one of the reader's known errors, so it appears unchanged.
  EXPECT_EQ(rec.toasts.back().text, "Export failed: Failed to parse YAML/Items.yaml: bad indent");
  EXPECT_EQ(rec.toasts.back().type, shell::ToastType::Error);
}

// Progress is reported on the worker and shown by the window, so the text takes a moment to
// arrive.
TEST(ShellWindow, OverlayShowsWhichFileIsConverted) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  h.fake.holdNext("run_converter");
  h.ctx()->syncToRpgMaker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.isHolding(); }, kWait));
  // Returns nothing, so the held call goes on to the built-in converter answer, which is the one
  // that reports progress.
  h.fake.setHandler("run_converter",
                    [](const Json&) -> std::optional<core::CommandResult> { return std::nullopt; });
  h.fake.release();
  // The fake reports two files; the overlay shows the last one it heard of.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return h.window->overlay()->progressText().contains("Items.rvdata2"); }, kWait));
  // The fake reports file 1 of 2 and then file 2 of 2; the numbers and the name have to come from
  // the same report.
  EXPECT_TRUE(h.window->overlay()->progressText().startsWith("2 of 2"));
}

TEST(ShellWindow, DismissHidesTheBannerAndTellsTheCore) {
  Harness h;
  seedProject(h.fake, "/p");
  // The core sees newer data but names no file, so the banner has to describe the data files in
  // general terms.
  h.fake.setHandler("check_project_sync", [](const Json&) {
    return core::CommandResult(
        Json{{"has_yaml", true}, {"has_data", true}, {"rvdata_newer", true}, {"newest_data_file", nullptr}});
  });
  h.openAndWait("/p");
  ASSERT_TRUE(h.window->banner()->isVisible());
  EXPECT_TRUE(h.window->banner()->text().contains("binary data files (.rvdata / .rvdata2)"));
  QTest::mouseClick(h.window->banner()->dismissButton(), Qt::LeftButton);
  // The banner goes at once. The message to the core follows in the background, which is why its
  // call is waited for and not checked directly.
  EXPECT_FALSE(h.window->banner()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.count("dismiss_project_sync") == 1; }, kWait));
}

// The game reads its files from disk, so edits that are still in a view have to be written before
// it starts.
TEST(ShellWindow, PlaytestWithUnsavedEditsSavesFirst) {
  Harness h;
  seedProject(h.fake, "/p");
  h.fake.setHandler("check_playtest_status", [](const Json&) {
    return core::CommandResult(
        Json{{"available", true}, {"runner_name", "Game.exe"}, {"runner_type", "game_exe"}});
  });
  h.openAndWait("/p");
  // The runner's status is asked from the core separately and may arrive after the load has ended,
  // so the button is waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.window->headerBar()->testButton()->isVisible(); }, kWait));
  EXPECT_EQ(h.window->headerBar()->testButton()->toolTip(), "Launch playtest via Game.exe");
  std::vector<std::string> order;
  h.ctx()->setSaveHandler([&](auto done) {
    order.push_back("save");
    done(std::nullopt);
  });
  h.fake.setHandler("run_playtest", [&](const Json&) -> std::optional<core::CommandResult> {
    return core::CommandResult(Json("Game started"));
  });
  h.ctx()->setDirty(true);
  Recorder rec(h.ctx());
  QTest::mouseClick(h.window->headerBar()->testButton(), Qt::LeftButton);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return h.fake.count("run_playtest") == 1 && !h.ctx()->isProcessing(); }, kWait));
  EXPECT_EQ(order, std::vector<std::string>{"save"});
  // The order of the toasts is what shows the save coming before the launch; the vector above just
  // shows that it happened once.
  EXPECT_EQ(rec.texts(), (std::vector<std::string>{"Saved changes to Maps.yaml", "Launching mkxp-z engine...",
                                                   "Game started"}));
}

// Opening the folder has three stages: the core, then the desktop's open call, then its reveal
// call, each tried when the one before has failed.
TEST(ShellWindow, OpenProjectFolderFallsBackToTheDesktopWhenTheCoreFails) {
  // Built by hand because Harness does not record desktop calls. Declared first and so destroyed
  // last, after the client and the window that use it.
  FakeCore fake;
  CoreClient client(fake.backend());
  std::vector<QString> opened;
  MainWindow::Options options;
  options.timings = quick();
  options.services.openPath = [&](const QString& p) {
    opened.push_back("open " + p);
    // Reporting failure here is what makes the window go on to revealPath.
    return false;
  };
  options.services.revealPath = [&](const QString& p) {
    opened.push_back("reveal " + p);
    return true;
  };
  MainWindow window(&client, options);
  fake.setHandler("open_project_folder",
                  [](const Json&) { return core::CommandResult(fail("no file manager")); });
  window.project()->openProject("/p");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.project()->isLoading(); }, kWait));
  window.project()->openProjectFolder();
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, kWait));
  // The order matters: revealing is the last resort, after opening has been tried.
  EXPECT_EQ(opened, (std::vector<QString>{"open /p", "reveal /p"}));
}

// ---------------------------------------------------------------- language

TEST(ShellWindow, TheThemeToggleSwitchesBackAndForthWithEveryViewShown) {
  // The whole window restyles on each toggle: views built since start-up
  // (scripts, overview, placeholders) must survive it, in every section.
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  auto* toggle = h.window->headerBar()->themeButton();
  // The starting theme is read and not assumed, since it can differ between machines and between
  // test runs.
  const ThemeMode start = Theme::instance().mode();
  for (const char* section : {"Maps", "Scripts", "Items", "Settings"}) {
    SCOPED_TRACE(section);
    h.ctx()->selectSection(section);
    // Lets the section's view be built and shown before the restyle, which is the state in which a
    // toggle could go wrong.
    QCoreApplication::processEvents();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_NE(Theme::instance().mode(), start);
    // The second click also restores the shared theme, so the next section and later tests start
    // from the same mode.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(Theme::instance().mode(), start);
  }
}

// Texts already on screen must change with the language at once, without rebuilding the window; no
// event loop runs between the switch and the checks.
TEST(ShellWindow, SwitchingToItalianChangesTheSaveButtonAtOnce) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  QFile it(QStringLiteral(TAVREL_SOURCE_DIR "/resources/i18n/it.json"));
  ASSERT_TRUE(it.open(QIODevice::ReadOnly));
  // The expected words come from the catalogue itself, so a better translation does not break the
  // test.
  const Json catalogue = Json::parse(it.readAll().toStdString());
  const QString italianSave = QString::fromStdString(catalogue["header"]["saveButton"].get<std::string>());
  // If the catalogue held the English word, the check after the switch would pass without any
  // translation taking place.
  ASSERT_NE(italianSave, "Save");
  EXPECT_EQ(h.window->headerBar()->saveButton()->text(), "Save");
  Localisation::instance().setLanguage("it");
  EXPECT_EQ(h.window->headerBar()->saveButton()->text(), italianSave);
  h.window->toast()->showMessage({"boom", shell::ToastType::Error, std::nullopt});
  EXPECT_EQ(h.window->toast()->headingText(),
            QString::fromStdString(catalogue["toast"]["errorTitle"].get<std::string>()));
  // Puts back the shared setting for later tests, and shows that a toast already on screen changes
  // its heading too.
  Localisation::instance().setLanguage("en");
  EXPECT_EQ(h.window->headerBar()->saveButton()->text(), "Save");
  EXPECT_EQ(h.window->toast()->headingText(), "Error");
}

// What the core packed or unpacked is said in the user's language too, not
// in the core's English inside an Italian sentence.
TEST(ShellWindow, SyncAndUnpackResultsAreSaidInTheUsersLanguage) {
  struct Case {
    const char* language;
    const char* exported;
    const char* unpacked;
  };
  const Case cases[] = {
      {"en", "Exported binary data successfully! Packed 2 files to Data/ (*.rvdata2)",
       "Unpacked binary data successfully! Unpacked 2 data files to YAML & Scripts"},
      {"it", "Dati binari esportati correttamente! Impacchettati 2 file in Data/ (*.rvdata2)",
       "Dati binari estratti correttamente! Estratti 2 file di dati in YAML e Scripts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Harness h;
    seedProject(h.fake, "/p");
    h.openAndWait("/p");
    // Set after loading, so the two results below are the first conversion messages of this window
    // in that language.
    Localisation::instance().setLanguage(c.language);
    Recorder rec(h.ctx());
    h.ctx()->syncToRpgMaker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isProcessing(); }, kWait));
    // Stops the test before back() is called on an empty list, which would be undefined.
    ASSERT_FALSE(rec.texts().empty());
    EXPECT_EQ(rec.texts().back(), c.exported);
    h.ctx()->unpackChanges();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isProcessing(); }, kWait));
    // The recorder still holds the toasts of the export, so the last one is the result of the
    // unpack.
    EXPECT_EQ(rec.texts().back(), c.unpacked);
  }
  Localisation::instance().setLanguage("en");

  // One file, and a message the program does not know, which stays as it is.
  EXPECT_EQ(describeConversionResult("Packed Scripts.rxdata"), "Packed Scripts.rxdata");
  // The leading "Successfully" goes, and "1 files" becomes "1 file": the sentence is put together
  // again from the count and the target and not copied.
  EXPECT_EQ(describeConversionResult("Successfully packed 1 files to Data/ (*.rvdata)"),
            "Packed 1 file to Data/ (*.rvdata)");
  // A message matching no known form is returned unchanged, so new wording in the core is still
  // shown.
  EXPECT_EQ(describeConversionResult("Something else"), "Something else");
  Localisation::instance().setLanguage("it");
  EXPECT_EQ(describeConversionResult("Packed Items.rvdata2"), "Impacchettato Items.rvdata2");
  Localisation::instance().setLanguage("en");
}

// ---------------------------------------------------------------- leaving with unsaved edits

// Opens /p on the Items section with one entry renamed: an unsaved edit of the model.
void openWithUnsavedItemEdit(Harness& h) {
  // A failing ASSERT in this helper leaves the helper alone and not the test that called it; the
  // failure is still recorded.
  seedProject(h.fake, "/p");
  // The section is chosen before the project is opened, so the load ends with Items already in
  // view and no switch is needed afterwards.
  h.ctx()->selectSection("Items");
  h.openAndWait("/p");
  ASSERT_TRUE(editEntry(h, "YAML/Items.yaml", 2, Json{{"name", "Hi-Ether"}}));
  ASSERT_TRUE(h.window->hasUnsavedEdits());
}

// The text Items.yaml must have once the edit of openWithUnsavedItemEdit() is saved; tests compare
// against plain kItems where nothing may be written.
std::string itemsWithHiEther() {
  std::string expected = kItems;
  expected.replace(expected.find("Ether"), 5, "Hi-Ether");
  return expected;
}

// The handler answers in place of the fake's own write, so the stored file keeps its old text,
// just as after a real failed write.
void failWrites(FakeCore& fake) {
  fake.setHandler("write_project_file",
                  [](const Json&) { return std::optional(core::CommandResult(fail("Disk full"))); });
}

// Runs the four ways out of the question. The window closes after a successful save or a discard;
// a failed save or a cancel keeps it open with the edit intact.
TEST(ShellUnsavedEdits, ClosingAsksSaveDiscardCancelAndEachAnswerKeepsItsPromise) {
  struct Case {
    const char* name;
    Answer answer;
    bool writeFails;
    bool closed;
    bool written;
    // The complete list expected for the case, so an empty list means that the user is told
    // nothing.
    std::vector<std::string> toasts;
  };
  const Case cases[] = {
      {"save", Answer::Save, false, true, true, {"Saved changes to Items.yaml"}},
      {"failed save", Answer::Save, true, false, false, {"Failed to save: Disk full"}},
      {"discard", Answer::Discard, false, true, false, {}},
      {"cancel", Answer::Cancel, false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    openWithUnsavedItemEdit(h);
    // Installed after the project is open and edited, so the failure hits the save that closing
    // triggers.
    if (c.writeFails) failWrites(h.fake);
    Recorder rec(h.ctx());
    h.answers = {c.answer};
    EXPECT_FALSE(h.window->close());  // never at once: the question comes first
    // Needs no wait: the scripted answer is given inside close(), so the question is already
    // recorded. The window then closes by itself later if the answer allows it.
    ASSERT_EQ(h.asked.size(), 1u);
    const Question& q = h.asked[0];
    // The project is called by its folder's name: "p" for /p.
    EXPECT_EQ(q.text, "Save the changes to p before closing?");
    EXPECT_TRUE(q.details.contains("Items.yaml")) << q.details.toStdString();
    ASSERT_EQ(q.choices.size(), 3u);
    EXPECT_EQ(q.choices[0].first, Answer::Save);
    EXPECT_EQ(q.choices[1].first, Answer::Discard);
    EXPECT_EQ(q.choices[2].first, Answer::Cancel);
    EXPECT_EQ(q.defaultAnswer, Answer::Save);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          // When the window stays open there is no single event to wait for, so the expected
          // number of toasts is used. For cancel that is 0 and holds at once, hence the short wait
          // after it.
          return c.closed ? !h.window->isVisible()
                          : rec.toasts.size() == c.toasts.size() && !h.ctx()->isSaving();
        },
        kWait));
    QTest::qWait(20);
    EXPECT_EQ(!h.window->isVisible(), c.closed);
    // Saving is the one case that changes the file; discard, cancel and the failed write leave the
    // original text.
    EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), c.written ? itemsWithHiEther() : std::string(kItems));
    EXPECT_EQ(rec.texts(), c.toasts);
    if (!c.closed) {
      // The edit is still there to save later.
      EXPECT_TRUE(h.window->hasUnsavedEdits());
      EXPECT_EQ(entries(h, "YAML/Items.yaml")[1]["name"], "Hi-Ether");
    }
  }
}

// Edits in three files of three kinds: a database list, a script and System.yaml.
void openWithEditsInThreeFiles(Harness& h) {
  openWithUnsavedItemEdit(h);
  // Added after the project was opened; the model reads the script when it is asked for, so this
  // is early enough.
  h.fake.setFile("/p", "Scripts/0001_Main.rb", "rgss_main { }\n");
  ProjectModel* model = h.ctx()->projectModel();
  bool ready = false;
  model->openText("Scripts/0001_Main.rb", [&](Result<std::string>) { ready = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, kWait));
  // Changes the text in the model alone; the fake's copy keeps "rgss_main { }" until something
  // saves.
  ASSERT_TRUE(model->setText("Scripts/0001_Main.rb", "rgss_main { p 1 }\n").ok());
  // The flag is used again for the next open and has to be reset, or that wait would end before
  // the answer came.
  ready = false;
  model->open("YAML/System.yaml", [&](auto) { ready = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, kWait));
  model::Edit edit;
  // The path leads to slot 1 of the switches, so "Door" becomes "Quest II" and the other slots
  // stay as they are.
  edit.changes.push_back(model::Change::replace("YAML/System.yaml",
                                                {model::PathStep::byKey("switches"), model::PathStep::at(1)},
                                                yaml::YamlNode::makeString("Quest II")));
  ASSERT_TRUE(model->apply(std::move(edit)).ok());
  // Another section: none of the three is the open view's.
  h.ctx()->selectSection("Maps");
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.ctx()->currentSection() == "Maps"; }, kWait));
  // Confirms the starting point that the callers count on: three modified files, none of them
  // already saved by the change of section.
  ASSERT_EQ(model->modifiedFiles().size(), 3u);
}

// Three triggers share one rule: each writes the modified files of the whole project first. Sync
// and the playtest then work on what is on disk, so their own call has to come after the last
// write.
TEST(ShellUnsavedEdits, SaveSyncAndTestWriteEveryModifiedFile) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> run;
    // Given as the fake logs it, with the action after the command; null for a plain save, which
    // is followed by nothing.
    const char* afterWrites;  // the call that must follow every write, if any
  };
  const Case cases[] = {
      {"Ctrl+S", [](Harness& h) { QTest::keyClick(h.window.get(), Qt::Key_S, Qt::ControlModifier); },
       nullptr},
      {"Sync", [](Harness& h) { h.ctx()->syncToRpgMaker(); }, "run_converter pack"},
      {"Test", [](Harness& h) { h.ctx()->playtest(); }, "run_playtest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // A playtest needs a runner, and the fake's default answer says there is none. It is set
    // before the project opens, so the window knows of it by then.
    h.fake.setHandler("check_playtest_status", [](const Json&) {
      return std::optional(core::CommandResult(
          Json{{"available", true}, {"runner_name", "mkxp-z"}, {"runner_type", "mkxp-z"}}));
    });
    openWithEditsInThreeFiles(h);
    ASSERT_TRUE(h.window->headerBar()->saveButton()->isEnabled());
    EXPECT_TRUE(h.fake.file("/p", "YAML/Items.yaml") == std::string(kItems));
    c.run(h);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !h.ctx()->hasUnsavedEdits() && !h.ctx()->isProcessing(); }, kWait));
    if (c.afterWrites) {
      // Waiting for exactly one call also catches a trigger that starts its work twice.
      ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.count(c.afterWrites) == 1; }, kWait));
    }
    EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), itemsWithHiEther());
    EXPECT_EQ(h.fake.file("/p", "Scripts/0001_Main.rb"), "rgss_main { p 1 }\n");
    EXPECT_NE(h.fake.file("/p", "YAML/System.yaml")->find("Quest II"), std::string::npos);
    EXPECT_FALSE(h.window->headerBar()->saveButton()->isEnabled());
    if (c.afterWrites) {
      // Packed (or played) after the last write.
      const auto calls = h.fake.calls();
      // Searched from the end, so a smaller distance means a later call. With the calls write,
      // write, write, run_playtest the distances are 0 for the playtest and 1 for the last write,
      // and 0 < 1 holds.
      auto last = std::find(calls.rbegin(), calls.rend(), c.afterWrites);
      auto write = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& call) {
        return call.rfind("write_project_file", 0) == 0;
      });
      EXPECT_LT(std::distance(calls.rbegin(), last), std::distance(calls.rbegin(), write));
    }
  }
}

// The question has to name what would be lost, since the edits are in files that the open section
// does not show. The number appears both in the details and on the button.
TEST(ShellUnsavedEdits, DiscardSaysHowManyFilesAndDropsEveryOne) {
  Harness h;
  openWithEditsInThreeFiles(h);
  h.answers = {Answer::Discard};
  QTest::mouseClick(h.window->headerBar()->closeProjectButton(), Qt::LeftButton);
  // The project closes some time after the question has been answered, so both conditions are
  // waited for together.
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.asked.size() == 1 && !h.ctx()->hasProject(); }, kWait));
  const Question& q = h.asked[0];
  for (const char* file : {"Items.yaml", "0001_Main.rb", "System.yaml"})
    EXPECT_TRUE(q.details.contains(file)) << file << ": " << q.details.toStdString();
  EXPECT_TRUE(q.details.contains("all 3 files")) << q.details.toStdString();
  auto discard =
      std::find_if(q.choices.begin(), q.choices.end(), [](auto& c) { return c.first == Answer::Discard; });
  ASSERT_NE(discard, q.choices.end());
  EXPECT_EQ(discard->second, "Discard 3 Files");
  // The edits are gone from the model too, so the next project does not start with leftovers.
  EXPECT_FALSE(h.ctx()->projectModel()->anyModified());
  // Time for a write that should not happen; after it the three files are compared with their
  // original text.
  QTest::qWait(20);
  EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), std::string(kItems));
  EXPECT_EQ(h.fake.file("/p", "Scripts/0001_Main.rb"), "rgss_main { }\n");
  EXPECT_EQ(h.fake.file("/p", "YAML/System.yaml"), std::string(kSystem));
}

// Reverting is limited to one file and cannot be taken lightly, so it asks first and offers Cancel
// as the default answer.
TEST(ShellUnsavedEdits, RevertFileAsksThenReadsOnlyThatFileAgain) {
  Harness h;
  openWithEditsInThreeFiles(h);
  ProjectModel* model = h.ctx()->projectModel();
  Recorder rec(h.ctx());
  h.answers = {Answer::Cancel};
  h.ctx()->revertFile("YAML/Items.yaml", "Items.yaml");
  ASSERT_EQ(h.asked.size(), 1u);
  EXPECT_EQ(h.asked[0].text, "Throw away the unsaved changes to Items.yaml?");
  EXPECT_EQ(h.asked[0].defaultAnswer, Answer::Cancel);
  // Even after a short while the edit is still there, so Cancel did not merely delay the revert.
  QTest::qWait(20);
  EXPECT_TRUE(model->modified("YAML/Items.yaml"));

  h.answers = {Answer::Revert};
  h.ctx()->revertFile("YAML/Items.yaml", "Items.yaml");
  // The file is read again in the background, so its modified state changes a little later than
  // the answer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->modified("YAML/Items.yaml"); }, kWait));
  EXPECT_EQ(model->find("YAML/Items.yaml")->serialize(), kItems);
  // The other two files keep their edits. The comparison depends on the order in which the model
  // lists them, here YAML/System.yaml before the script.
  EXPECT_EQ(model->modifiedFiles(), (std::vector<std::string>{"YAML/System.yaml", "Scripts/0001_Main.rb"}));
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Reverted Items.yaml to the version on disk"});
  // A file without edits is not offered: nothing is asked.
  h.ctx()->revertFile("YAML/Items.yaml", "Items.yaml");
  // Still the two questions from before: the file has no edits left, so the third call ends
  // without asking.
  EXPECT_EQ(h.asked.size(), 2u);
}

// With nothing to lose close() succeeds at once; the other tests here get false from it, because
// the question has to be answered first.
TEST(ShellUnsavedEdits, ClosingWithNothingUnsavedAsksNothing) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  EXPECT_TRUE(h.window->close());
  EXPECT_TRUE(h.asked.empty());
}

// Uses the dialog the user sees in place of a scripted answer, so its default button and its keys
// are tested as well.
TEST(ShellUnsavedEdits, TheRealQuestionDefaultsToSaveAndEscapeCancels) {
  Harness h(quick(), Harness::Dialogs::Real);
  openWithUnsavedItemEdit(h);
  EXPECT_FALSE(h.window->close());
  // close() has returned while the dialog is still open, so the dialog does not block. It is a
  // child of the window and can be found there.
  auto* dialog = h.window->findChild<QuestionDialog*>();
  ASSERT_TRUE(dialog);
  // The key press below is meant for a dialog that is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  // The dialog looks its buttons up by the number of the answer they give.
  EXPECT_TRUE(dialog->button(static_cast<int>(Answer::Save))->isDefault());
  EXPECT_FALSE(dialog->button(static_cast<int>(Answer::Cancel))->isDefault());
  EXPECT_EQ(dialog->button(static_cast<int>(Answer::Discard))->text(), "Discard 1 File");
  QTest::keyClick(dialog, Qt::Key_Escape);
  // The first dialog has to be gone before the window is closed again, or the next findChild()
  // could return the old one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.window->findChild<QuestionDialog*>(); }, kWait));
  EXPECT_TRUE(h.window->isVisible());
  EXPECT_TRUE(h.window->hasUnsavedEdits());

  // Enter takes the default: the edit is written and the window closes.
  EXPECT_FALSE(h.window->close());
  dialog = h.window->findChild<QuestionDialog*>();
  ASSERT_TRUE(dialog);
  QTest::keyClick(dialog, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.window->isVisible(); }, kWait));
  EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), itemsWithHiEther());
}

// The question says where the user is going: Home is no other project.
TEST(ShellUnsavedEdits, GoingHomeAsksAboutGoingHome) {
  // Closing the project and opening another one share the same question with different wording;
  // the button used here leads to the Home screen.
  Harness h;
  openWithUnsavedItemEdit(h);
  h.answers = {Answer::Cancel};
  QTest::mouseClick(h.window->headerBar()->closeProjectButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.asked.size() == 1; }, kWait));
  EXPECT_EQ(h.asked[0].text, "Save the changes to p before going back to the Home screen?");
  // After Cancel the project must stay open, so some time passes before that is checked.
  QTest::qWait(20);
  EXPECT_EQ(h.ctx()->projectPath(), "/p");
  EXPECT_TRUE(h.window->hasUnsavedEdits());
}

// The same four answers as when the window closes, but here the result is which project is open
// afterwards. After a failed save or a cancel, /p stays open with its edit.
TEST(ShellUnsavedEdits, OpeningAnotherProjectAsksFirst) {
  struct Case {
    const char* name;
    Answer answer;
    bool writeFails;
    const char* projectAfter;
    bool written;
  };
  const Case cases[] = {
      {"save", Answer::Save, false, "/q", true},
      {"failed save", Answer::Save, true, "/p", false},
      {"discard", Answer::Discard, false, "/q", false},
      {"cancel", Answer::Cancel, false, "/p", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    openWithUnsavedItemEdit(h);
    // /q has to be a complete project, since a folder that is not one would be refused before the
    // user is asked anything.
    seedProject(h.fake, "/q");
    if (c.writeFails) failWrites(h.fake);
    h.answers = {c.answer};
    h.window->requestOpenProject("/q");
    // The question may come after requestOpenProject() has returned, unlike the one raised by
    // close(), so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.asked.size() == 1; }, kWait));
    EXPECT_EQ(h.asked[0].text, "Save the changes to p before opening another project?");
    EXPECT_EQ(h.asked[0].defaultAnswer, Answer::Save);
    const bool switches = std::string(c.projectAfter) == "/q";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          // Where /p stays, there is no load to wait for; it is enough that no save is still
          // running.
          return switches ? h.ctx()->projectPath() == "/q" && !h.ctx()->isLoading() : !h.ctx()->isSaving();
        },
        kWait));
    QTest::qWait(20);
    EXPECT_EQ(h.ctx()->projectPath(), c.projectAfter);
    // Looks at /p even when /q is open now, because that is where the save had to go.
    EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), c.written ? itemsWithHiEther() : std::string(kItems));
    if (std::string(c.projectAfter) == "/p") {
      EXPECT_TRUE(h.window->hasUnsavedEdits());
      EXPECT_EQ(entries(h, "YAML/Items.yaml")[1]["name"], "Hi-Ether");
    }
  }
}

// Covers the two answers that write nothing: cancel keeps the project and its edit, discard closes
// it.
TEST(ShellUnsavedEdits, GoingBackToTheWelcomeViewAsksFirst) {
  struct Case {
    const char* name;
    Answer answer;
    bool closed;
  };
  const Case cases[] = {{"cancel", Answer::Cancel, false}, {"discard", Answer::Discard, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    openWithUnsavedItemEdit(h);
    h.answers = {c.answer};
    QTest::mouseClick(h.window->headerBar()->closeProjectButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.asked.size() == 1; }, kWait));
    EXPECT_EQ(h.asked[0].defaultAnswer, Answer::Save);
    // Cancel has no visible effect to wait for, so both cases get the same short time to settle.
    QTest::qWait(20);
    EXPECT_EQ(h.ctx()->hasProject(), !c.closed);
    EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), std::string(kItems)) << "neither answer writes";
    if (!c.closed) {
      EXPECT_TRUE(h.window->hasUnsavedEdits());
    }
  }
}

// A view can hold edits that the model does not know of yet. The question then lists the section
// by its title, since there is no file name until the view has written something.
TEST(ShellUnsavedEdits, AViewThatSaysItIsDirtyIsAskedAboutAndItsSaveIsNamed) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  // A script edit: the view writes its .rb through the model.
  h.ctx()->setSaveHandler([&h](auto done) {
    // done is copied into the inner callback because the write can finish after this handler has
    // returned.
    h.ctx()->projectModel()->writeText("Scripts/012_Main.rb", "puts 1\n",
                                       [done](std::optional<QString> e) { done(e); });
  });
  h.ctx()->setDirty(true);
  Recorder rec(h.ctx());
  h.answers = {Answer::Save};
  EXPECT_FALSE(h.window->close());
  ASSERT_EQ(h.asked.size(), 1u);
  EXPECT_TRUE(h.asked[0].details.contains("Maps & Events")) << h.asked[0].details.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.window->isVisible(); }, kWait));
  EXPECT_EQ(h.fake.file("/p", "Scripts/012_Main.rb"), "puts 1\n");
  // The view is still Maps, yet the message names the script: what was written through the model
  // decides, not the section.
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Saved changes to 012_Main.rb"});
}

// ---------------------------------------------------------------- save messages and the title

TEST(ShellSaveMessages, NameTheFilesTheSaveWrote) {
  Harness h;
  seedProject(h.fake, "/p");
  h.ctx()->selectSection("Scripts");
  h.openAndWait("/p");
  Recorder rec(h.ctx());
  // Writes through the model, which is how the save gets to know the file name "007_Battle.rb" for
  // its message.
  h.ctx()->setSaveHandler([&h](auto done) {
    h.ctx()->projectModel()->writeText("Scripts/007_Battle.rb", "x\n", [done](auto e) { done(e); });
  });
  h.ctx()->setDirty(true);
  h.ctx()->save();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.toasts.empty(); }, kWait));
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Saved changes to 007_Battle.rb"});
}

// The runner's settings are in mkxp.json at the project's root, outside the YAML folder, and have
// to be named in the same way as other files.
TEST(ShellSaveMessages, SavingTheRunnerSettingsNamesMkxpJson) {
  Harness h;
  seedProject(h.fake, "/p");
  // Two settings that the view reads back: runnerPath is used below to tell when the file has
  // arrived.
  h.fake.setFile("/p", "mkxp.json", R"({"fullscreen": true, "runnerPath": "/opt/mkxp"})");
  h.ctx()->selectSection("Settings");
  h.openAndWait("/p");
  auto* view = qobject_cast<SettingsView*>(h.window->currentView());
  ASSERT_TRUE(view);
  view->showTab(SettingsView::Tab::Mkxp);
  // The file is read in the background. A click before that would change settings that are not
  // loaded yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->config().contains("runnerPath"); }, kWait));
  auto boxes = view->findChildren<QCheckBox*>();
  // The preferences' boxes are written at once; the runner's make the view dirty.
  boxes.removeIf([](QCheckBox* box) { return box->objectName() == QLatin1String("rightButtonCaptures"); });
  ASSERT_FALSE(boxes.isEmpty());
  // Which setting it changes does not matter here; any of the runner's boxes makes the view dirty.
  boxes[0]->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.ctx()->isDirty(); }, kWait));
  Recorder rec(h.ctx());
  h.ctx()->save();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.toasts.empty(); }, kWait));
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Saved changes to mkxp.json"});
  // Checks that the file was really rewritten; its exact new text depends on the box that was
  // clicked, so it is not compared.
  EXPECT_NE(h.fake.file("/p", "mkxp.json"), R"({"fullscreen": true, "runnerPath": "/opt/mkxp"})");
}

TEST(ShellWindowTitle, NamesTheProjectAndMarksUnsavedEdits) {
  Harness h;
  // The title is read from the native window because Qt puts the modified mark in there.
  // windowTitle() would return the text with its "[*]" placeholder still in it.
  EXPECT_EQ(h.window->windowHandle()->title(), "Tavrel Studio");
  seedProject(h.fake, "/games/quest/");
  h.ctx()->selectSection("Items");
  h.openAndWait("/games/quest/");
  // Opens the document before the first title check, which shows that merely reading a file does
  // not mark the project as changed.
  ASSERT_NE(listDocument(h, "YAML/Items.yaml"), nullptr);
  EXPECT_FALSE(h.window->isWindowModified());
  EXPECT_EQ(h.window->windowHandle()->title(), "quest — Tavrel Studio");
  ASSERT_TRUE(editEntry(h, "YAML/Items.yaml", 1, Json{{"name", "Elixir"}}));
  EXPECT_TRUE(h.window->isWindowModified());
  EXPECT_EQ(h.window->windowHandle()->title(), "quest* — Tavrel Studio");
  // Undo back to the file's text: nothing unsaved, no mark.
  QTest::keyClick(h.window.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(h.window->windowHandle()->title(), "quest — Tavrel Studio");
  ASSERT_TRUE(editEntry(h, "YAML/Items.yaml", 1, Json{{"name", "Elixir"}}));
  h.ctx()->save();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isSaving(); }, kWait));
  // Saving removes the mark just as undoing does, although the text now differs from the one first
  // opened.
  EXPECT_EQ(h.window->windowHandle()->title(), "quest — Tavrel Studio");
  // A folder name holding Qt's own placeholder stays as it is.
  seedProject(h.fake, "/games/odd[*]name");
  // Qt takes "[*]" in a title as the place for the modified mark and prints a doubled "[*][*]" as
  // the plain characters. The brackets of a folder name have to be protected that way to stay
  // visible.
  h.openAndWait("/games/odd[*]name");
  EXPECT_EQ(h.window->windowHandle()->title(), "odd[*]name — Tavrel Studio");
}

// ---------------------------------------------------------------- sync over changes made in the engine

void raiseExternalChange(FakeCore& fake) {
  // The answer stays the same for the rest of the test, even after a pack or an unpack. When a
  // later sync asks nothing, that comes from what the window remembers and not from a changed
  // answer here.
  fake.setHandler("check_project_sync", [](const Json&) {
    return core::CommandResult(Json{{"has_yaml", true},
                                    {"has_data", true},
                                    {"rvdata_newer", true},
                                    {"newest_data_file", "Map003.rvdata2"},
                                    {"engine_type", "vxace"}});
  });
}

// Packing writes over the Data folder, so changes made in the engine would be lost. The user is
// asked first, and the default answer writes nothing.
TEST(ShellSyncOverExternalChanges, AsksWhileTheBannerShowsAndCancelPacksNothing) {
  Harness h;
  seedProject(h.fake, "/p");
  raiseExternalChange(h.fake);
  h.openAndWait("/p");
  ASSERT_TRUE(h.window->banner()->isVisible());
  QTest::mouseClick(h.window->headerBar()->syncButton(), Qt::LeftButton);
  // No answer is queued, so the harness replies Cancel. The reply comes during the click, hence no
  // wait.
  ASSERT_EQ(h.asked.size(), 1u);
  EXPECT_EQ(h.asked[0].defaultAnswer, Answer::Cancel);
  EXPECT_TRUE(h.asked[0].text.contains("Map003.rvdata2")) << h.asked[0].text.toStdString();
  EXPECT_TRUE(h.asked[0].details.contains("/p/Data")) << h.asked[0].details.toStdString();
  QTest::qWait(30);
  EXPECT_EQ(h.fake.count("run_converter pack"), 0);
  EXPECT_FALSE(h.ctx()->isProcessing());
  // The change in the engine is still not taken in, so the banner has to stay.
  EXPECT_TRUE(h.window->banner()->isVisible());

  h.answers = {Answer::Overwrite};
  h.ctx()->syncToRpgMaker();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return h.fake.count("run_converter pack") == 1 && !h.ctx()->isProcessing(); }, kWait));
  // After writing over the engine's data there is nothing left to unpack, so the banner goes.
  EXPECT_FALSE(h.window->banner()->isVisible());
  // Once written over, the next sync has nothing to warn about.
  h.ctx()->syncToRpgMaker();
  // The calls add up: the second pack makes 2, while the number of questions stays at the two
  // asked before.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return h.fake.count("run_converter pack") == 2 && !h.ctx()->isProcessing(); }, kWait));
  EXPECT_EQ(h.asked.size(), 2u);
}

// Dismissing hides the banner but does not make the engine's change go away. A sync would still
// destroy it and therefore has to ask.
TEST(ShellSyncOverExternalChanges, SyncAfterDismissStillAsksAndCancelBringsTheBannerBack) {
  Harness h;
  seedProject(h.fake, "/p");
  raiseExternalChange(h.fake);
  h.openAndWait("/p");
  QTest::mouseClick(h.window->banner()->dismissButton(), Qt::LeftButton);
  ASSERT_FALSE(h.window->banner()->isVisible());
  // The dismissal has reached the core before the sync starts, so the question cannot be explained
  // by a message still under way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.count("dismiss_project_sync") == 1; }, kWait));
  h.ctx()->syncToRpgMaker();
  ASSERT_EQ(h.asked.size(), 1u);
  EXPECT_TRUE(h.asked[0].text.contains("Map003.rvdata2"));
  EXPECT_EQ(h.asked[0].defaultAnswer, Answer::Cancel);
  QTest::qWait(30);
  EXPECT_EQ(h.fake.count("run_converter pack"), 0);
  EXPECT_TRUE(h.window->banner()->isVisible());  // Unpack Changes is within reach again

  // A successful unpack takes the change in: Sync no longer asks.
  h.ctx()->unpackChanges();
  // The unpack has to be finished, not just started, because it is its success that clears the
  // warning.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return h.fake.count("run_converter unpack") == 1 && !h.ctx()->isProcessing(); }, kWait));
  h.ctx()->syncToRpgMaker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.count("run_converter pack") == 1; }, kWait));
  // The single question is the one from before the unpack.
  EXPECT_EQ(h.asked.size(), 1u);
}

// Enter is pressed without reading more often than any other key, so in a question that can
// destroy data it must lead to the harmless answer.
TEST(ShellSyncOverExternalChanges, TheRealQuestionDefaultsToCancel) {
  Harness h(quick(), Harness::Dialogs::Real);
  seedProject(h.fake, "/p");
  raiseExternalChange(h.fake);
  h.openAndWait("/p");
  h.ctx()->syncToRpgMaker();
  auto* dialog = h.window->findChild<QuestionDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->button(static_cast<int>(Answer::Cancel))->isDefault());
  EXPECT_FALSE(dialog->button(static_cast<int>(Answer::Overwrite))->isDefault());
  QTest::keyClick(dialog, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.window->findChild<QuestionDialog*>(); }, kWait));
  // Time in which a pack would have started if Enter had been taken as Overwrite.
  QTest::qWait(30);
  EXPECT_EQ(h.fake.count("run_converter pack"), 0);
}

// ---------------------------------------------------------------- folders that are not projects

TEST(ShellFolderChecks, AFolderThatIsNotAProjectIsRefusedAndKeptOutOfTheRecentList) {
  // The list of recent projects is kept in the settings and survives from test to test, so it is
  // emptied to make the exact comparison below possible.
  QSettings().remove("tavrel_recent_projects");
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  ASSERT_EQ(preferences::recentProjects(), QStringList{"/p"});
  struct Case {
    // The files directly in the folder. A project file is enough to be accepted, and the case of
    // its extension does not matter: game.RXPROJ counts. Game.ini does not.
    const char* path;
    std::vector<std::string> rootFiles;
    bool isProject;
  };
  const Case cases[] = {
      {"/downloads", {"notes.txt", "Game.ini"}, false},
      {"/empty", {}, false},
      {"/fresh", {"Game.rvproj2"}, true},  // a project file alone is a project
      {"/old", {"game.RXPROJ"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Brings each case back to the same start, as an accepted folder would otherwise still be open
    // from the round before.
    h.openAndWait("/p");
    h.fake.setHandler("check_project_sync", [&](const Json& args) -> std::optional<core::CommandResult> {
      // /p keeps its normal answer; every other path is reported as having neither YAML nor data,
      // so the decision rests on the files in the folder.
      if (args["projectPath"] == "/p") return std::nullopt;
      return core::CommandResult(Json{{"has_yaml", false}, {"has_data", false}, {"engine_type", "vx"}});
    });
    h.fake.setHandler("list_project_files", [&](const Json&) {
      Json out = Json::array();
      for (const auto& f : c.rootFiles) out.push_back(f);
      return std::optional(core::CommandResult(out));
    });
    Recorder rec(h.ctx());
    h.window->requestOpenProject(c.path);
    if (c.isProject) {
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return h.ctx()->projectPath() == c.path && !h.ctx()->isLoading(); }, kWait));
      EXPECT_EQ(preferences::recentProjects().front(), c.path);
      // The checks below are about refusal and do not apply to a folder that was opened.
      continue;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.toasts.empty(); }, kWait));
    EXPECT_EQ(rec.toasts[0].type, shell::ToastType::Error);
    EXPECT_EQ(rec.toasts[0].text, std::string(c.path) +
                                      " is not an RPG Maker project: it has no project file (Game.rvproj2, "
                                      "Game.rvproj or Game.rxproj), no Data folder with data files and no "
                                      "YAML folder.");
    // The open project is untouched and the folder is nowhere.
    EXPECT_EQ(h.ctx()->projectPath(), "/p");
    EXPECT_FALSE(preferences::recentProjects().contains(c.path));
    // The answer for the refused folder said "vx". The badge still showing Ace means that the
    // check left no trace in the open project.
    EXPECT_EQ(h.window->headerBar()->engineBadge()->text(), "Ace");
  }
  // Looking at a folder must not convert anything, whether it is accepted or refused.
  EXPECT_EQ(h.fake.count("run_converter pack") + h.fake.count("run_converter unpack"), 0);
}

// Two actions that depend on the desktop are made to fail, and both must end in an error toast and
// not in silence.
TEST(ShellFolderChecks, FailuresOfTheDesktopReachTheUser) {
  Harness h;
  seedProject(h.fake, "/p");
  h.fake.setHandler("open_project_folder",
                    [](const Json&) { return std::optional(core::CommandResult(fail("no file manager"))); });
  h.ctx()->selectSection("Settings");
  h.openAndWait("/p");
  Recorder rec(h.ctx());
  // The core fails here and the harness's two desktop calls report failure too, so no way of
  // opening the folder is left. The toast gives the core's reason.
  QTest::mouseClick(h.window->headerBar()->openFolderButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.toasts.empty(); }, kWait));
  EXPECT_EQ(rec.toasts[0].type, shell::ToastType::Error);
  EXPECT_EQ(rec.toasts[0].text, "Could not open the project folder: no file manager");

  // The offscreen platform has no browser: the download link fails, and says so.
  auto* view = qobject_cast<SettingsView*>(h.window->currentView());
  ASSERT_TRUE(view);
  view->showTab(SettingsView::Tab::Mkxp);
  auto* download = view->findChild<QPushButton*>("downloadMkxpButton");
  ASSERT_TRUE(download);
  download->click();
  // The second toast is there as soon as the click returns, since no answer from the core is
  // involved.
  ASSERT_EQ(rec.toasts.size(), 2u);
  EXPECT_EQ(rec.toasts[1].type, shell::ToastType::Error);
  // Only the start is compared, so the test does not depend on the address behind the button.
  EXPECT_TRUE(QString::fromStdString(rec.toasts[1].text).startsWith("Could not open https://"))
      << rec.toasts[1].text;
}

// ---------------------------------------------------------------- real core over fixture copies

TEST(ShellWindowRealCore, ProjectWithDataButNoYamlIsUnpackedOnceAndShowsItsCounts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = copyFixture(dir, "vxace-srpg");
  // The test makes sense just for a project that has never been unpacked, so the fixture is
  // checked first.
  ASSERT_FALSE(fs::exists(fs::path(project.toStdString()) / "YAML"));
  // Built without a backend of its own, so the commands go to the real core and work on the copied
  // files.
  CoreClient client;
  MainWindow::Options options;
  options.timings = quick();
  MainWindow window(&client, options);
  window.show();
  Recorder rec(window.project());
  int overlays = 0;
  QObject::connect(window.project(), &ProjectContext::overlayChanged, &window, [&] {
    // Hiding the overlay raises the same signal, so just the changes that leave an overlay in
    // place are counted. One unpack gives 1.
    if (window.project()->overlay()) ++overlays;
  });
  window.project()->openProject(project);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.project()->isLoading(); }, kWait));
  EXPECT_EQ(overlays, 1);
  ASSERT_FALSE(rec.toasts.empty());
  // The first and the last message are checked; others in between would be accepted.
  EXPECT_EQ(rec.toasts.front().text, "First-time project detected: unpacking binary data into YAML...");
  EXPECT_EQ(rec.toasts.back().text, "Project unpacked and loaded successfully!");
  EXPECT_TRUE(fs::exists(fs::path(project.toStdString()) / "YAML" / "Items.yaml"));
  const auto& counts = window.project()->counts();
  EXPECT_EQ(counts.at("Maps"), 5);  // Map001..Map005 in the fixture
  EXPECT_GT(counts.at("Items"), 0);
  EXPECT_GT(counts.at("Scripts"), 0);
  EXPECT_EQ(window.project()->engineType(), "vxace");
  EXPECT_EQ(window.sidebar()->countText("Maps"), "5");

  // Opening it again finds the YAML: no second unpack.
  window.project()->openProject(project);
  // The YAML folder written by the first open is found this time, so the overlay count stays at 1.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.project()->isLoading(); }, kWait));
  EXPECT_EQ(overlays, 1);
  EXPECT_EQ(window.project()->counts().at("Maps"), 5);
}

// Coming back to the window is the moment to notice what was changed elsewhere, so the banner has
// to appear without the project being opened again.
TEST(ShellWindowRealCore, FocusAfterADataFileChangedRaisesTheBanner) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = copyFixture(dir, "vx-examplius");
  CoreClient client;
  MainWindow::Options options;
  options.timings = quick();
  MainWindow window(&client, options);
  window.show();
  window.project()->openProject(project);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.project()->isLoading(); }, kWait));
  // The first open has just unpacked this data, so at this point nothing may count as newer.
  EXPECT_FALSE(window.banner()->isVisible());
  EXPECT_EQ(window.project()->engineType(), "vx");

  // The engine's editor rewrites a data file a while after our unpack.
  const fs::path data = fs::path(project.toStdString()) / "Data" / "Items.rvdata";
  ASSERT_TRUE(fs::exists(data));
  // The temporary stream is closed at the end of this statement. That has to happen before the
  // time is set, since a later write would change it again.
  std::ofstream(data, std::ios::binary | std::ios::app) << '\0';
  // Five minutes ahead is well past the files just unpacked, even on a file system that stores
  // times coarsely.
  fs::last_write_time(data, fs::file_time_type::clock::now() + std::chrono::minutes(5));
  QEvent activate(QEvent::WindowActivate);
  // The activation is sent by hand, so the test does not depend on a window system switching
  // between windows.
  QApplication::sendEvent(&window, &activate);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.banner()->isVisible(); }, kWait));
  EXPECT_TRUE(window.banner()->text().contains("Items.rvdata")) << window.banner()->text().toStdString();
}

// A stroke that has only just ended is in the map's document by the time the
// question is asked: the question names that one file, not the section too.
TEST(ShellWindowRealCore, ClosingAfterAStrokeCountsTheMapFileOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = copyFixture(dir, "vxace-srpg");
  CoreClient client;
  MainWindow::Options options;
  options.timings = quick();
  std::vector<Question> asked;
  options.services.ask = [&](const Question& q, std::function<void(Answer)> answer) {
    asked.push_back(q);
    answer(Answer::Cancel);
  };
  MainWindow window(&client, options);
  window.show();
  window.project()->openProject(project);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.project()->isLoading(); }, kWait));
  auto* maps = window.findChild<MapsView*>();
  ASSERT_TRUE(maps);
  // The map is loaded after the project itself, so the canvas has its own wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return maps->canvas()->hasMap(); }, kWait));
  const int before = maps->canvas()->layers().layers[0][0][0];
  maps::PaletteSelection brush;
  brush.rows = brush.cols = 1;
  // Picks whichever of the two ids is not in the cell yet. Painting the tile that is already there
  // would change nothing, and there would be nothing to ask about.
  brush.tileId = before == 1536 ? 1537 : 1536;
  brush.tiles = {{brush.tileId}};
  maps->palette()->setSelection(brush);
  QWidget* surface = maps->canvas()->surface();
  // The pointer comes over the canvas first, as a user's does: the press paints.
  window.activateWindow();
  // The canvas takes the keyboard focus when the pointer enters, which requires an active window
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const QPointF over(8, 8);
  // An enter event carries the position relative to the widget, to its window and to the screen,
  // in that order.
  QEnterEvent enter(over, surface->mapTo(surface->window(), over), surface->mapToGlobal(over));
  QApplication::sendEvent(surface, &enter);
  ASSERT_TRUE(QTest::qWaitFor([&] { return maps->canvas()->hasFocus(); }, kWait));
  QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(8, 8));
  QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(8, 8));
  // Confirms that (8, 8) lies in the first cell and that the stroke reached it, before the closing
  // question is tested.
  ASSERT_EQ(maps->canvas()->layers().layers[0][0][0], brush.tileId);

  // No event loop runs between the release of the button and this call. A stroke whose transfer to
  // the document is still pending has to be brought in by closing itself.
  EXPECT_FALSE(window.close());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(window.project()->projectModel()->modifiedFiles().size(), 1u);
  EXPECT_FALSE(asked[0].details.contains("Maps & Events")) << asked[0].details.toStdString();
  // The space before the number keeps "11 file." or the like from matching.
  EXPECT_TRUE(asked[0].details.contains(" 1 file.")) << asked[0].details.toStdString();
  const auto discard = std::find_if(asked[0].choices.begin(), asked[0].choices.end(),
                                    [](auto& c) { return c.first == Answer::Discard; });
  ASSERT_NE(discard, asked[0].choices.end());
  EXPECT_EQ(discard->second.toStdString(), "Discard 1 File");
}

// Every path under `root` with its size, for comparing a tree before and after.
std::map<std::string, std::uintmax_t> treeOf(const fs::path& root) {
  std::map<std::string, std::uintmax_t> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    // Folders are listed with size 0, so an empty folder left behind also shows as a difference.
    // Contents are not compared: a change that keeps a file's size goes unnoticed.
    out[rel] = e.is_regular_file() ? e.file_size() : 0;
  }
  return out;
}

TEST(ShellConversionErrors, TheReaderSReasonsAreSaidInWords) {
  Localisation::instance().setLanguage("en");
  // Pairs of the core's raw error and the sentence shown to the user. The path is cut to the
  // file's name, an offset such as 7006 becomes a number of bytes, and a reason without words of
  // its own is given in brackets.
  const std::pair<const char*, const char*> cases[] = {
      {"Failed to parse /p/Data/Map001.rvdata2: UnexpectedEof { offset: 7006 }",
       "Map001.rvdata2 could not be read: the file ends early, after 7006 bytes (it was cut short or is "
       "still "
       "being written)."},
      {"Failed to parse /p/Data/Items.rvdata2: LengthOverflow",
       "Items.rvdata2 could not be read: the file ends early: it announces more data than it holds (it was "
       "cut "
       "short, or a length in it is broken)."},
      {"Failed to parse /p/Data/System.rxdata: InvalidHeader",
       "System.rxdata could not be read: it is not a data file of RPG Maker (its first bytes are not Ruby "
       "Marshal data)."},
      {"Failed to parse /p/Data/Troops.rvdata: CyclicGraph",
       "Troops.rvdata could not be read: its data is broken (CyclicGraph)."},
      // Anything else is passed on as it is.
      {"Directory does not exist: /p", "Directory does not exist: /p"},
  };
  for (const auto& [error, words] : cases)
    EXPECT_EQ(describeConversionError(error).toStdString(), words) << error;
}

// A first unpack that breaks off must not leave a half-filled YAML folder: the next open would
// take it for an unpacked project and skip the conversion.
TEST(ShellWindowRealCore, AFailedFirstUnpackLeavesNothingBehindAndReopeningUnpacksAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString other = copyFixture(dir, "vx-examplius");
  const QString project = copyFixture(dir, "vxace-srpg");
  const fs::path root(project.toStdString());
  // A data file cut short, as a copy interrupted half-way leaves it.
  const fs::path items = root / "Data" / "Items.rvdata2";
  const auto fullSize = fs::file_size(items);
  // The intact copy is kept outside the project folder, or it would appear in the comparison of
  // the project's tree.
  const fs::path whole = fs::path(dir.path().toStdString()) / "Items.rvdata2.whole";
  fs::copy_file(items, whole);
  fs::resize_file(items, fullSize / 2);
  // Taken after the file was cut and before the project is opened, so it is exactly the state that
  // has to be there again after the failure.
  const auto before = treeOf(root);

  CoreClient client;
  MainWindow::Options options;
  options.timings = quick();
  MainWindow window(&client, options);
  window.show();
  // Another project first, so stale data of it would show.
  window.project()->openProject(other);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.project()->isLoading(); }, kWait));
  // Makes the later check for an empty script list meaningful: there was something to clear.
  ASSERT_FALSE(window.project()->scriptList().empty());

  Recorder rec(window.project());
  int overlays = 0;
  QObject::connect(window.project(), &ProjectContext::overlayChanged, &window, [&] {
    if (window.project()->overlay()) ++overlays;
  });
  window.project()->openProject(project);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !rec.toasts.empty() && rec.toasts.back().type == shell::ToastType::Error; }, kWait));
  // What is broken, in words: the file, and that it ends early.
  EXPECT_EQ(
      rec.toasts.back().text,
      "Unpack failed: Items.rvdata2 could not be read: the file ends early: it announces more data than it "
      "holds (it was cut short, or a length in it is broken).");
  EXPECT_EQ(overlays, 1);
  // The window offers to open the rest; Cancel gives up the open.
  QuestionDialog* offer = nullptr;
  // The dialog is stored while it is being looked for, so offer is set as soon as the wait
  // succeeds. No ask service is given, so it is the window's own dialog.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (offer = window.findChild<QuestionDialog*>()) != nullptr; }, kWait));
  EXPECT_EQ(offer->text(), "Items.rvdata2 could not be read. Open the rest of the project without it?");
  EXPECT_TRUE(offer->button(static_cast<int>(Answer::Cancel))->isDefault());
  // Clicked directly; the other answer, opening what can be read, has a test of its own.
  offer->button(static_cast<int>(Answer::Cancel))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.project()->hasProject(); }, kWait));
  // A project that could not be opened is not offered again as a recent one.
  EXPECT_FALSE(preferences::recentProjects().contains(project));
  // Nothing the unpack wrote remains, and nothing of either project is shown.
  EXPECT_EQ(treeOf(root), before);
  EXPECT_FALSE(window.project()->hasProject());
  EXPECT_EQ(window.currentPage(), "welcome");
  EXPECT_FALSE(window.overlay()->isVisible());
  EXPECT_TRUE(window.project()->scriptList().empty());
  EXPECT_TRUE(window.project()->mapFiles().isEmpty());
  EXPECT_TRUE(window.project()->counts().empty());
  EXPECT_FALSE(window.project()->isProcessing());

  // Mended, the same project is unpacked on the next open.
  fs::remove(items);
  // copy_file refuses to write over an existing file by default, so the cut one is removed first.
  fs::copy_file(whole, items);
  window.project()->openProject(project);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !window.project()->isLoading() && window.project()->hasProject(); }, kWait));
  // One for the failed attempt and one for this open, which shows that the unpack really ran
  // again.
  EXPECT_EQ(overlays, 2);
  EXPECT_EQ(rec.toasts.back().text, "Project unpacked and loaded successfully!");
  EXPECT_TRUE(fs::exists(root / "YAML" / "Items.yaml"));
  EXPECT_EQ(window.project()->counts().at("Maps"), 5);
  EXPECT_TRUE(preferences::recentProjects().contains(project));
}

TEST(ShellWindowRealCore, AFailedFirstUnpackCanOpenWhatCouldBeRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = copyFixture(dir, "vxace-srpg");
  const fs::path root(project.toStdString());
  const fs::path items = root / "Data" / "Items.rvdata2";
  fs::resize_file(items, fs::file_size(items) / 2);
  // Reads the bytes of the cut file now, so that the end of the test can tell whether anything has
  // written to it.
  const std::string cut = [&] {
    std::ifstream in(items, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();

  std::vector<Question> asked;
  CoreClient client;
  MainWindow::Options options;
  options.timings = quick();
  options.services.ask = [&](const Question& q, std::function<void(Answer)> answer) {
    asked.push_back(q);
    // Takes the first choice without naming it; the checks below make sure that it is the one that
    // opens the rest.
    answer(q.choices.front().first);  // "Open the Rest"
  };
  MainWindow window(&client, options);
  window.show();
  Recorder rec(window.project());
  window.project()->openProject(project);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.project()->hasProject() && !window.project()->isLoading(); }, kWait));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].choices.front().first, Answer::OpenReadable);
  EXPECT_EQ(asked[0].choices.front().second, "Open the Rest");
  EXPECT_EQ(rec.toasts.back().text,
            "Opened without Items.rvdata2: they could not be read and are left as they are in Data.");
  EXPECT_TRUE(fs::exists(root / "YAML" / "Actors.yaml"));
  // The unreadable file gets no YAML, so it is missing from the project and does not look like an
  // empty list.
  EXPECT_FALSE(fs::exists(root / "YAML" / "Items.yaml"));
  EXPECT_EQ(window.project()->counts().at("Maps"), 5);
  EXPECT_TRUE(preferences::recentProjects().contains(project));
  // Sync packs the rest and leaves the unreadable file as it was.
  window.project()->syncToRpgMaker();
  // The export may say how much it packed in different ways, so just the start of the message is
  // awaited.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return rec.toasts.back().text.rfind("Exported binary data", 0) == 0; }, kWait))
      << rec.toasts.back().text;
  std::ifstream in(items, std::ios::binary);
  // Compared byte for byte. A pack that wrote an empty or new Items.rvdata2 would take away the
  // user's last chance to rescue the old one.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), cut);
}

// Tries three things that are not projects: a folder without a game, a named pipe and a plain file
// with the name of a project file. Both ways of opening have to refuse each of them.
TEST(ShellWindowRealCore, FoldersThatAreNotProjectsAreRefusedWhereverTheyComeFrom) {
  QSettings().remove("tavrel_recent_projects");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path base(dir.path().toStdString());
  fs::create_directories(base / "plain" / "Data");  // an empty Data folder holds no game
  std::ofstream(base / "plain" / "readme.txt") << "hello";
  const fs::path fifo = base / "pipe";
  // Opening a pipe for reading normally blocks until someone writes to it. A check that tried to
  // read it would hang, and the wait below would run out.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path file = base / "Game.rvproj2";
  std::ofstream(file) << "";

  CoreClient client;
  MainWindow::Options options;
  options.timings = quick();
  MainWindow window(&client, options);
  window.show();
  Recorder rec(window.project());
  for (const fs::path& path : {base / "plain", fifo, file}) {
    SCOPED_TRACE(path.string());
    const QString p = QString::fromStdString(path.string());
    // Each way of opening has to add exactly one toast, so the expected numbers are this one plus
    // 1 and plus 2.
    const size_t toasts = rec.toasts.size();
    // As the command line and start-up open it: at once, then refused.
    window.project()->openProject(p);
    // This way the path is taken first and checked afterwards, so the test also makes sure that no
    // project is left open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.toasts.size() == toasts + 1; }, kWait));
    EXPECT_EQ(rec.toasts.back().type, shell::ToastType::Error);
    EXPECT_TRUE(QString::fromStdString(rec.toasts.back().text).contains("is not an RPG Maker project"));
    EXPECT_FALSE(window.project()->hasProject());
    EXPECT_EQ(window.currentPage(), "welcome");
    // As Browse and the Welcome view open it: refused before anything changes.
    window.requestOpenProject(p);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.toasts.size() == toasts + 2; }, kWait));
    EXPECT_FALSE(window.project()->hasProject());
    EXPECT_FALSE(preferences::recentProjects().contains(p));
  }
  // Nothing was created in the refused folder (a sync would have made Data files).
  EXPECT_EQ(treeOf(base / "plain").size(), 2u);
}

TEST(ShellWindowRealCore, ARecentProjectThatIsGoneSaysSoAndOffersToLeaveTheList) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Never created, so to the program it looks like a project that has been moved or deleted.
  const QString gone = dir.path() + "/moved-away";
  // Both answers start from a new list and a new window. Cancel keeps the entry, for instance for
  // a drive that is not connected; Remove takes it out.
  for (Answer answer : {Answer::Cancel, Answer::Remove}) {
    QSettings().remove("tavrel_recent_projects");
    preferences::addRecentProject("/somewhere/else");
    // Added last and therefore shown first, which is why the first row below belongs to it.
    preferences::addRecentProject(gone);
    CoreClient client;
    std::vector<Question> asked;
    MainWindow::Options options;
    options.timings = quick();
    options.services.ask = [&](const Question& q, std::function<void(Answer)> a) {
      asked.push_back(q);
      a(answer);
    };
    MainWindow window(&client, options);
    window.show();
    auto* welcome = window.findChild<WelcomeView*>();
    ASSERT_TRUE(welcome);
    welcome->refresh();
    // Makes sure that the row about to be clicked is the missing project and not the other one.
    ASSERT_EQ(welcome->shownProjects().front(), gone);
    QFrame* row = welcome->findChildren<QFrame*>("recentRow").front();
    // A point near the left edge, half-way down the row.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.empty(); }, kWait));
    EXPECT_EQ(asked[0].text, "The project folder " + gone + " no longer exists.");
    EXPECT_EQ(asked[0].choices.front().first, Answer::Remove);
    EXPECT_FALSE(window.project()->hasProject());
    EXPECT_EQ(preferences::recentProjects().contains(gone), answer == Answer::Cancel);
    // The other path does not exist in the test either, but it was not clicked. Removing one entry
    // must leave the rest of the list alone.
    EXPECT_TRUE(preferences::recentProjects().contains("/somewhere/else"));
    // The welcome view has to follow the stored list at once and not just after the next start.
    EXPECT_EQ(welcome->shownProjects().contains(gone), answer == Answer::Cancel);
  }
}

}  // namespace
}  // namespace tavrel::ui
