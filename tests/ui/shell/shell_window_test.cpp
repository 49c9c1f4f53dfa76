// The main window and its project context, offscreen, over a scripted core and
// over copies of the fixture projects with the real core.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/ui/shell/shell_test_support.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/main_window.h"
#include "ui/shell/shell_banner.h"
#include "ui/shell/shell_header_bar.h"
#include "ui/shell/shell_overlay.h"
#include "ui/shell/shell_sidebar.h"
#include "ui/shell/shell_toast.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using testing::FakeCore;
using Json = nlohmann::ordered_json;

constexpr int kWait = 20000;  // generous: the real core converts whole projects

const char* kItems =
    "- \n- !ruby/object:RPG::Item\n  id: 1\n  name: Potion\n- !ruby/object:RPG::Item\n  id: 2\n  name: "
    "Ether\n";
const char* kSystem =
    "--- !ruby/object:RPG::System\nswitches:\n- \n- Door\n- ''\nvariables:\n- \n- Gold\n- Steps\n";

// Fast flows for tests that do not look at the minimum durations.
ProjectContext::Timings quick() {
  return {0, 0, 0, 0};
}

struct Recorder {
  std::vector<shell::ToastMessage> toasts;
  explicit Recorder(ProjectContext* ctx) {
    QObject::connect(ctx, &ProjectContext::toastRequested, ctx,
                     [this](const shell::ToastMessage& m) { toasts.push_back(m); });
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& t : toasts) out.push_back(t.text);
    return out;
  }
};

struct Harness {
  FakeCore fake;
  std::unique_ptr<CoreClient> client;
  std::unique_ptr<MainWindow> window;
  int confirmAsked = 0;
  bool confirmAnswer = false;

  explicit Harness(ProjectContext::Timings timings = quick()) {
    client = std::make_unique<CoreClient>(fake.backend());
    MainWindow::Options options;
    options.timings = timings;
    options.services.confirm = [this](const QString&, std::function<void(bool)> answer) {
      ++confirmAsked;
      answer(confirmAnswer);
    };
    options.services.openPath = [](const QString&) { return false; };
    options.services.revealPath = [](const QString&) { return false; };
    window = std::make_unique<MainWindow>(client.get(), options);
    window->show();
  }
  ~Harness() {
    window.reset();
    client.reset();
  }
  ProjectContext* ctx() { return window->project(); }
  void openAndWait(const QString& path) {
    ctx()->openProject(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ctx()->isLoading(); }, kWait));
  }
};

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
  const fs::path from = fs::path(TAVREL_FIXTURES_DIR) / name;
  const fs::path to = fs::path(dir.path().toStdString()) / name;
  fs::copy(from, to, fs::copy_options::recursive);
  return QString::fromStdString(to.string());
}

// ---------------------------------------------------------------- window

TEST(ShellWindow, TitleSizesAndWelcomeWithoutProject) {
  Harness h;
  EXPECT_EQ(h.window->windowTitle(), "Tavrel Studio");
  EXPECT_EQ(h.window->size(), QSize(1280, 840));
  EXPECT_EQ(h.window->minimumSize(), QSize(900, 600));
  EXPECT_EQ(h.window->currentPage(), "welcome");
  EXPECT_FALSE(h.window->sidebar()->isVisible());
  EXPECT_EQ(h.window->headerBar()->projectButton()->text().section("   ", 0, 0), "No project open");
  EXPECT_FALSE(h.window->headerBar()->syncButton()->isEnabled());
  EXPECT_FALSE(h.window->headerBar()->openFolderButton()->isVisible());
}

TEST(ShellWindow, LoadsCountsAndShowsThemOnlyAboveZero) {
  Harness h;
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
  EXPECT_EQ(counts.at("Scripts"), 2);
  EXPECT_EQ(counts.at("Switches"), 1);
  EXPECT_EQ(counts.at("Variables"), 2);
  EXPECT_EQ(counts.at("SwitchesVariables"), 3);
  EXPECT_EQ(counts.at("CommonEvents"), 0);
  EXPECT_EQ(h.ctx()->mapFiles(), (QStringList{"Map001.yaml", "Map002.yaml"}));
  auto* sidebar = h.window->sidebar();
  EXPECT_EQ(sidebar->countText("Maps"), "2");
  EXPECT_EQ(sidebar->countText("CommonEvents"), "");
  EXPECT_EQ(sidebar->countText("Weapons"), "");
  EXPECT_TRUE(sidebar->listedSections().contains("Tilesets"));  // vxace
  // A project path ending in a separator still shows the folder's name.
  EXPECT_EQ(h.window->headerBar()->projectButton()->text().section("   ", 0, 0), "quest");
  EXPECT_EQ(h.window->headerBar()->engineBadge()->text(), "Ace");
  EXPECT_EQ(h.window->currentPage(), "section");
}

TEST(ShellWindow, FailedSyncCheckFallsBackToVxAceAndAFailingFileLosesOnlyItsCount) {
  Harness h;
  seedProject(h.fake, "/p");
  h.fake.setFile("/p", "YAML/Weapons.yaml", "- [broken\n");
  h.fake.setHandler("check_project_sync",
                    [](const Json&) { return core::CommandResult(fail("disk on fire")); });
  h.openAndWait("/p");
  EXPECT_EQ(h.ctx()->engineType(), "vxace");
  EXPECT_EQ(h.ctx()->counts().count("Weapons"), 0u);
  EXPECT_EQ(h.ctx()->counts().at("Items"), 2);
}

TEST(ShellWindow, UnknownEngineIsDetectedFromTheYamlFiles) {
  Harness h;
  h.fake.setFile("/xp", "YAML/System.yaml", "--- !ruby/object:RPG::System\nwords: {}\nswitches: []\n");
  h.fake.setHandler("check_project_sync", [](const Json&) {
    return core::CommandResult(Json{{"has_yaml", true}, {"has_data", false}, {"engine_type", "unknown"}});
  });
  h.openAndWait("/xp");
  EXPECT_EQ(h.ctx()->engineType(), "xp");
  EXPECT_EQ(h.window->headerBar()->engineBadge()->text(), "XP");
  EXPECT_EQ(h.fake.count("check_project_sync"), 2);  // asked again before looking at the files
}

TEST(ShellWindow, SecondProjectOpenedWhileFirstLoadsShowsOnlyTheSecond) {
  Harness h;
  seedProject(h.fake, "/first");
  h.fake.setFile("/second", "YAML/Items.yaml", "- \n- id: 1\n  name: Only\n");
  h.fake.setFile("/second", "YAML/Map001.yaml", "x: 1\n");
  h.fake.holdNext("list_yaml_files");
  h.ctx()->openProject("/first");
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.isHolding(); }, kWait));
  h.ctx()->openProject("/second");
  h.fake.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isLoading(); }, kWait));
  QTest::qWait(50);  // let any late result of the first open arrive
  EXPECT_EQ(h.ctx()->projectPath(), "/second");
  EXPECT_EQ(h.ctx()->counts().at("Maps"), 1);
  EXPECT_EQ(h.ctx()->counts().at("Items"), 1);
  EXPECT_EQ(h.ctx()->mapFiles(), QStringList{"Map001.yaml"});
  EXPECT_EQ(h.ctx()->counts().count("Actors"), 0u);
}

TEST(ShellWindow, LoadingShowsTheLoadingPanelAndDimsTheSidebar) {
  Harness h;
  seedProject(h.fake, "/p");
  h.fake.holdNext("list_yaml_files");
  h.ctx()->openProject("/p");
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.isHolding(); }, kWait));
  EXPECT_EQ(h.window->currentPage(), "loading");
  EXPECT_EQ(h.window->headerBar()->projectButton()->text().section("   ", 0, 0), "Loading...");
  EXPECT_FALSE(h.window->sidebar()->isEnabled());
  EXPECT_FALSE(h.window->headerBar()->projectButton()->isEnabled());
  h.fake.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isLoading(); }, kWait));
  EXPECT_TRUE(h.window->sidebar()->isEnabled());
  EXPECT_EQ(h.window->currentPage(), "section");
}

TEST(ShellWindow, LoadingEndsWhenTheSectionChangesWhileItsListLoads) {
  Harness h;
  seedProject(h.fake, "/p");
  h.ctx()->selectSection("Items");
  // Hold the read of the Items list that the opening load makes for the section
  // (the reads before it only count entries), until another section is chosen.
  std::atomic<bool> held{false}, release{false};
  h.fake.setHandler("read_project_file",
                    [&](const nlohmann::ordered_json& args) -> std::optional<core::CommandResult> {
                      if (args["relativePath"] == "YAML/Items.yaml" &&
                          h.fake.count("read_project_file YAML/Items.yaml") == 2) {
                        held = true;
                        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      }
                      return std::nullopt;
                    });
  h.ctx()->openProject("/p");
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, kWait));
  h.ctx()->selectSection("Actors");
  release = true;
  // The Items load answers for a section no longer shown; loading must end anyway.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isLoading(); }, kWait));
  EXPECT_EQ(h.ctx()->currentSection(), "Actors");
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.ctx()->databaseItems().size() == 1; }, kWait));
  EXPECT_EQ(h.ctx()->databaseItems()[0]["name"], "Eric");
}

// ---------------------------------------------------------------- save and sections

TEST(ShellWindow, SaveShortcutWithNothingDirtyDoesNothing) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  Recorder rec(h.ctx());
  int saves = 0;
  h.ctx()->setSaveHandler([&](auto done) {
    ++saves;
    done(std::nullopt);
  });
  QTest::keyClick(h.window.get(), Qt::Key_S, Qt::ControlModifier);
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
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Saved changes to Maps.yaml"});
  EXPECT_FALSE(h.ctx()->isDirty());
}

TEST(ShellWindow, FailedSaveKeepsTheEditsAndReportsTheError) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  Recorder rec(h.ctx());
  h.ctx()->setSaveHandler([](auto done) { done(QStringLiteral("Failed to write Map001.yaml: Disk full")); });
  h.ctx()->setDirty(true);
  h.ctx()->save();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.toasts.empty(); }, kWait));
  EXPECT_EQ(rec.toasts[0].type, shell::ToastType::Error);
  EXPECT_EQ(rec.toasts[0].text, "Failed to save: Failed to write Map001.yaml: Disk full");
  EXPECT_TRUE(h.ctx()->isDirty());
  EXPECT_FALSE(h.ctx()->isProcessing());
}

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
  h.ctx()->selectSection("Maps");
  QTest::qWait(20);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(rec.toasts.empty());

  QTest::mouseClick(h.window->sidebar(), Qt::LeftButton, {}, h.window->sidebar()->rowRect("Items").center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.ctx()->currentSection() == "Items"; }, kWait));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Auto-saved Maps"});
  EXPECT_FALSE(h.ctx()->isDirty());
  EXPECT_FALSE(h.ctx()->hasSaveHandler());  // dropped with the section
  EXPECT_EQ(h.window->sidebar()->highlighted(), "Items");
}

TEST(ShellWindow, DatabaseSectionHoldsItsDocumentAndSavesEditsWithoutAViewHandler) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  h.ctx()->selectSection("Items");
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.ctx()->hasDatabaseDocument(); }, kWait));
  EXPECT_EQ(h.ctx()->databaseItems().size(), 2u);  // the null placeholder is no entry
  EXPECT_EQ(h.ctx()->databaseItems()[0]["name"], "Potion");
  Recorder rec(h.ctx());
  EXPECT_FALSE(h.ctx()->databaseItemChanged(9, Json{{"name", "Nobody"}}));
  EXPECT_FALSE(h.ctx()->isDirty());
  ASSERT_TRUE(h.ctx()->databaseItemChanged(2, Json{{"name", "Hi-Ether"}}));
  EXPECT_EQ(h.ctx()->databaseItems()[1]["name"], "Hi-Ether");
  EXPECT_TRUE(h.ctx()->isDirty());
  h.ctx()->selectSection("Weapons");
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.ctx()->currentSection() == "Weapons"; }, kWait));
  // Only the edited entry's line changed in the file.
  std::string expected = kItems;
  expected.replace(expected.find("Ether"), 5, "Hi-Ether");
  EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), expected);
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Auto-saved Items"});
  // Weapons.yaml is not there: no document, no items.
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.ctx()->databaseLoadFailed(); }, kWait));
  EXPECT_FALSE(h.ctx()->hasDatabaseDocument());
  EXPECT_TRUE(h.ctx()->databaseItems().empty());
}

TEST(ShellWindow, DatabaseEditsUndoThroughTheProjectHistory) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  h.ctx()->selectSection("Items");
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.ctx()->hasDatabaseDocument(); }, kWait));
  QSignalSpy reloaded(h.ctx(), &ProjectContext::databaseLoaded);
  // Typing into one field is one step; another field is another.
  for (const char* typed : {"H", "Hi", "Hi-Ether"})
    ASSERT_TRUE(h.ctx()->databaseItemChanged(2, Json{{"name", typed}}));
  ASSERT_TRUE(h.ctx()->databaseItemChanged(2, Json{{"price", 150}}));
  EXPECT_TRUE(h.ctx()->isDirty());
  EXPECT_EQ(reloaded.count(), 0);  // our own edits do not rebuild the view

  QTest::keyClick(h.window.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(h.ctx()->databaseItems()[1].contains("price"));
  EXPECT_EQ(h.ctx()->databaseItems()[1]["name"], "Hi-Ether");
  EXPECT_EQ(reloaded.count(), 1);
  QTest::keyClick(h.window.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(h.ctx()->databaseItems()[1]["name"], "Ether");
  // Back where the file was: nothing to save any more.
  EXPECT_FALSE(h.ctx()->isDirty());
  EXPECT_EQ(h.ctx()->databaseDocument()->serialize(), kItems);

  QTest::keyClick(h.window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(h.ctx()->databaseItems()[1]["name"], "Hi-Ether");
  EXPECT_TRUE(h.ctx()->isDirty());
  h.ctx()->save();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isDirty() && !h.ctx()->isSaving(); }, kWait));
  std::string expected = kItems;
  expected.replace(expected.find("Ether"), 5, "Hi-Ether");
  EXPECT_EQ(h.fake.file("/p", "YAML/Items.yaml"), expected);
  // The price step is still there to redo: past the saved state, then back to it.
  QTest::keyClick(h.window.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(h.ctx()->databaseItems()[1]["price"], 150);
  EXPECT_TRUE(h.ctx()->isDirty());
  QTest::keyClick(h.window.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(h.ctx()->isDirty());
}

TEST(ShellWindow, FailedAutomaticSaveKeepsTheSectionAndItsEdits) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  Recorder rec(h.ctx());
  h.ctx()->setSaveHandler([](auto done) { done(QStringLiteral("read-only folder")); });
  h.ctx()->setDirty(true);
  h.ctx()->selectSection("Items");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.toasts.empty(); }, kWait));
  EXPECT_EQ(h.ctx()->currentSection(), "Maps");
  EXPECT_TRUE(h.ctx()->isDirty());
  EXPECT_EQ(rec.texts(), std::vector<std::string>{"Failed to save: read-only folder"});
}

TEST(ShellWindow, SwitchesAndVariablesHighlightTheirSharedEntry) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  h.ctx()->selectSection("Variables");
  EXPECT_EQ(h.ctx()->currentSection(), "Variables");
  EXPECT_EQ(h.window->sidebar()->highlighted(), "SwitchesVariables");
}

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

TEST(ShellWindow, UnpackChangesWithUnsavedEditsAsksAndCancelChangesNothing) {
  Harness h;
  seedProject(h.fake, "/p");
  h.fake.setHandler("check_project_sync", [](const Json&) {
    return core::CommandResult(Json{{"has_yaml", true},
                                    {"has_data", true},
                                    {"rvdata_newer", true},
                                    {"newest_data_file", "Map001.rvdata2"},
                                    {"engine_type", "vxace"}});
  });
  h.openAndWait("/p");
  ASSERT_TRUE(h.window->banner()->isVisible());
  Recorder rec(h.ctx());
  h.ctx()->setDirty(true);
  h.confirmAnswer = false;
  QTest::mouseClick(h.window->banner()->unpackButton(), Qt::LeftButton);
  QTest::qWait(30);
  EXPECT_EQ(h.confirmAsked, 1);
  EXPECT_EQ(h.fake.count("run_converter unpack"), 0);
  EXPECT_TRUE(h.ctx()->isDirty());
  EXPECT_TRUE(h.window->banner()->isVisible());
  EXPECT_TRUE(rec.toasts.empty());
  EXPECT_FALSE(h.ctx()->isProcessing());

  h.confirmAnswer = true;
  h.ctx()->unpackChanges();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isProcessing() && rec.toasts.size() >= 2; }, kWait));
  EXPECT_EQ(h.fake.count("run_converter unpack"), 1);
  EXPECT_EQ(rec.toasts.back().text, "Unpacked binary data successfully! Unpacked 2 files");
  EXPECT_FALSE(h.ctx()->externalChange().has_value());
  EXPECT_FALSE(h.window->banner()->isVisible());
}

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
  EXPECT_TRUE(h.ctx()->isSyncingTo());
  EXPECT_EQ(h.window->headerBar()->syncButton()->text(), "Syncing...");
  EXPECT_EQ(h.window->overlay()->title(), "Syncing to RPG Maker...");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isProcessing(); }, kWait));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(h.fake.count("run_converter pack"), 1);
  EXPECT_EQ(rec.texts(), (std::vector<std::string>{"Exporting data to RPG Maker format...",
                                                   "Exported binary data successfully! Packed 2 files"}));
  EXPECT_EQ(rec.toasts[0].duration, 0);  // the info toast stays until replaced
  EXPECT_FALSE(h.ctx()->isDirty());
  EXPECT_FALSE(h.window->overlay()->isVisible());
  EXPECT_EQ(h.window->headerBar()->syncButton()->text(), "Sync to RPG Maker");
}

TEST(ShellWindow, FailedPackReportsExportFailed) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  h.fake.setHandler("run_converter", [](const Json&) {
    return std::optional(core::CommandResult(fail("Failed to parse YAML/Items.yaml: bad indent")));
  });
  Recorder rec(h.ctx());
  h.ctx()->syncToRpgMaker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.ctx()->isProcessing(); }, kWait));
  EXPECT_EQ(rec.toasts.back().text, "Export failed: Failed to parse YAML/Items.yaml: bad indent");
  EXPECT_EQ(rec.toasts.back().type, shell::ToastType::Error);
}

TEST(ShellWindow, OverlayShowsWhichFileIsConverted) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  h.fake.holdNext("run_converter");
  h.ctx()->syncToRpgMaker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.isHolding(); }, kWait));
  h.fake.setHandler("run_converter",
                    [](const Json&) -> std::optional<core::CommandResult> { return std::nullopt; });
  h.fake.release();
  // The fake reports two files; the overlay shows the last one it heard of.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return h.window->overlay()->progressText().contains("Items.rvdata2"); }, kWait));
  EXPECT_TRUE(h.window->overlay()->progressText().startsWith("2 of 2"));
}

TEST(ShellWindow, DismissHidesTheBannerAndTellsTheCore) {
  Harness h;
  seedProject(h.fake, "/p");
  h.fake.setHandler("check_project_sync", [](const Json&) {
    return core::CommandResult(
        Json{{"has_yaml", true}, {"has_data", true}, {"rvdata_newer", true}, {"newest_data_file", nullptr}});
  });
  h.openAndWait("/p");
  ASSERT_TRUE(h.window->banner()->isVisible());
  EXPECT_TRUE(h.window->banner()->text().contains("binary data files (.rvdata / .rvdata2)"));
  QTest::mouseClick(h.window->banner()->dismissButton(), Qt::LeftButton);
  EXPECT_FALSE(h.window->banner()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return h.fake.count("dismiss_project_sync") == 1; }, kWait));
}

TEST(ShellWindow, PlaytestWithUnsavedEditsSavesFirst) {
  Harness h;
  seedProject(h.fake, "/p");
  h.fake.setHandler("check_playtest_status", [](const Json&) {
    return core::CommandResult(
        Json{{"available", true}, {"runner_name", "Game.exe"}, {"runner_type", "game_exe"}});
  });
  h.openAndWait("/p");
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
  EXPECT_EQ(rec.texts(), (std::vector<std::string>{"Saved changes to Maps.yaml", "Launching mkxp-z engine...",
                                                   "Game started"}));
}

TEST(ShellWindow, OpenProjectFolderFallsBackToTheDesktopWhenTheCoreFails) {
  FakeCore fake;
  CoreClient client(fake.backend());
  std::vector<QString> opened;
  MainWindow::Options options;
  options.timings = quick();
  options.services.openPath = [&](const QString& p) {
    opened.push_back("open " + p);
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
  EXPECT_EQ(opened, (std::vector<QString>{"open /p", "reveal /p"}));
}

// ---------------------------------------------------------------- language

TEST(ShellWindow, SwitchingToItalianChangesTheSaveButtonAtOnce) {
  Harness h;
  seedProject(h.fake, "/p");
  h.openAndWait("/p");
  QFile it(QStringLiteral(TAVREL_SOURCE_DIR "/resources/i18n/it.json"));
  ASSERT_TRUE(it.open(QIODevice::ReadOnly));
  const Json catalogue = Json::parse(it.readAll().toStdString());
  const QString italianSave = QString::fromStdString(catalogue["header"]["saveButton"].get<std::string>());
  ASSERT_NE(italianSave, "Save");
  EXPECT_EQ(h.window->headerBar()->saveButton()->text(), "Save");
  Localisation::instance().setLanguage("it");
  EXPECT_EQ(h.window->headerBar()->saveButton()->text(), italianSave);
  h.window->toast()->showMessage({"boom", shell::ToastType::Error, std::nullopt});
  EXPECT_EQ(h.window->toast()->headingText(),
            QString::fromStdString(catalogue["toast"]["errorTitle"].get<std::string>()));
  Localisation::instance().setLanguage("en");
  EXPECT_EQ(h.window->headerBar()->saveButton()->text(), "Save");
  EXPECT_EQ(h.window->toast()->headingText(), "Error");
}

// ---------------------------------------------------------------- real core over fixture copies

TEST(ShellWindowRealCore, ProjectWithDataButNoYamlIsUnpackedOnceAndShowsItsCounts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = copyFixture(dir, "vxace-srpg");
  ASSERT_FALSE(fs::exists(fs::path(project.toStdString()) / "YAML"));
  CoreClient client;
  MainWindow::Options options;
  options.timings = quick();
  MainWindow window(&client, options);
  window.show();
  Recorder rec(window.project());
  int overlays = 0;
  QObject::connect(window.project(), &ProjectContext::overlayChanged, &window, [&] {
    if (window.project()->overlay()) ++overlays;
  });
  window.project()->openProject(project);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.project()->isLoading(); }, kWait));
  EXPECT_EQ(overlays, 1);
  ASSERT_FALSE(rec.toasts.empty());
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.project()->isLoading(); }, kWait));
  EXPECT_EQ(overlays, 1);
  EXPECT_EQ(window.project()->counts().at("Maps"), 5);
}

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
  EXPECT_FALSE(window.banner()->isVisible());
  EXPECT_EQ(window.project()->engineType(), "vx");

  // The engine's editor rewrites a data file a while after our unpack.
  const fs::path data = fs::path(project.toStdString()) / "Data" / "Items.rvdata";
  ASSERT_TRUE(fs::exists(data));
  fs::last_write_time(data, fs::file_time_type::clock::now() + std::chrono::minutes(5));
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activate);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.banner()->isVisible(); }, kWait));
  EXPECT_TRUE(window.banner()->text().contains("Items.rvdata")) << window.banner()->text().toStdString();
}

}  // namespace
}  // namespace tavrel::ui
