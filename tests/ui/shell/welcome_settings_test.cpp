/*
 * Drives the welcome view, the settings view and the stored preferences through their public calls
 * and real widgets, then reads back the results from QSettings or from project files kept in
 * memory. Fixtures clear a fixed set of stored keys before a test, and those for the views also
 * reset the process-wide Localisation object to English before and after. Settings tests pass
 * SettingsView a caller made by FakeCore, which answers at once or queues its answers so that a
 * test decides when they arrive. Widgets are looked up by object name, so renaming one in a view
 * breaks the lookups here.
 */
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <map>

#include "ui/shell/i18n.h"
#include "ui/shell/preferences.h"
#include "ui/shell/settings_view.h"
#include "ui/shell/welcome_view.h"

namespace tavrel::ui {
namespace {

// Clears the stored preferences (the test program keeps its settings in a
// private folder, never the user's own).
void isolateSettings() {
  QSettings settings;
  for (const char* key :
       {"tavrel_theme", "tavrel_primary_color", "tavrel_language", "tavrel_recent_projects"})
    settings.remove(key);
  // Other QSettings objects in this process see the removal already; sync() also carries it to the
  // permanent storage.
  settings.sync();
}

// Goes around the preferences functions, so a test can plant malformed or unknown values.
void storeRaw(const char* key, const QString& value) {
  QSettings settings;
  settings.setValue(key, value);
  settings.sync();
}

// A missing key gives an empty string, because an invalid QVariant converts to one.
QString storedRaw(const char* key) {
  return QSettings().value(key).toString();
}

// ---------------------------------------------------------------- recent list

class RecentList : public ::testing::Test {
 protected:
  void SetUp() override { isolateSettings(); }
};

TEST_F(RecentList, KeepsSixMostRecentFirstWithoutDuplicates) {
  // Seven entries go in, so p1, the oldest, has to fall off the end.
  for (int i = 1; i <= 7; ++i) preferences::addRecentProject(QStringLiteral("/games/p%1").arg(i));
  EXPECT_EQ(preferences::recentProjects(),
            QStringList({"/games/p7", "/games/p6", "/games/p5", "/games/p4", "/games/p3", "/games/p2"}));

  // p4 is already in fourth place; adding it again moves it to the front, and the list stays at
  // six.
  preferences::addRecentProject("/games/p4");
  EXPECT_EQ(preferences::recentProjects(),
            QStringList({"/games/p4", "/games/p7", "/games/p6", "/games/p5", "/games/p3", "/games/p2"}));

  // Trimmed before comparing; blank paths change nothing; comparison is exact text.
  preferences::addRecentProject("  /games/p5  ");
  // If a blank path were stored, it would take one of the six places and push out a real project.
  preferences::addRecentProject("   ");
  preferences::addRecentProject("");
  // P5 and p5 differ in case and so count as two projects. The new entry makes seven, and p2 at
  // the end drops out.
  preferences::addRecentProject("/games/P5");
  EXPECT_EQ(preferences::recentProjects(),
            QStringList({"/games/P5", "/games/p5", "/games/p4", "/games/p7", "/games/p6", "/games/p3"}));
}

TEST_F(RecentList, RemoveAndClear) {
  for (const char* p : {"/a", "/b", "/c"}) preferences::addRecentProject(p);
  preferences::removeRecentProject("/b");
  EXPECT_EQ(preferences::recentProjects(), QStringList({"/c", "/a"}));
  preferences::removeRecentProject("/not-there");
  EXPECT_EQ(preferences::recentProjects(), QStringList({"/c", "/a"}));
  preferences::clearRecentProjects();
  EXPECT_TRUE(preferences::recentProjects().isEmpty());
  // Clearing removes the key itself; an empty array left in storage would fail here.
  EXPECT_FALSE(QSettings().contains("tavrel_recent_projects"));
}

TEST_F(RecentList, ReadsOnlyWhatIsUsableFromStorage) {
  struct Case {
    const char* stored;
    QStringList expected;
  };
  // Text that is not a JSON array gives an empty list. Inside an array only non-blank strings
  // survive, repeats collapse to the first, and eight entries are cut to the first six.
  const Case cases[] = {
      {"not json at all", {}},
      {"{\"a\": 1}", {}},
      {"\"/single\"", {}},
      {"[\"/a\", 3, null, \"\", \"   \", {\"x\": 1}, \"/b\"]", {"/a", "/b"}},
      {"[\"/a\", \"/a\", \"/b\"]", {"/a", "/b"}},
      {"[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\"]", {"1", "2", "3", "4", "5", "6"}},
      {"[]", {}},
  };
  for (const Case& c : cases) {
    storeRaw("tavrel_recent_projects", QString::fromUtf8(c.stored));
    EXPECT_EQ(preferences::recentProjects(), c.expected) << c.stored;
  }
  // Adding on top of a broken value starts a fresh list.
  storeRaw("tavrel_recent_projects", "[broken");
  preferences::addRecentProject("/new");
  EXPECT_EQ(preferences::recentProjects(), QStringList({"/new"}));
}

TEST_F(RecentList, StoredPreferencesFallBackToTheirDefaults) {
  // SetUp has removed the stored values, so these three are the built-in defaults.
  EXPECT_EQ(preferences::accent(), "blue");
  EXPECT_EQ(preferences::theme(), ThemeMode::Dark);
  EXPECT_EQ(preferences::language(), "en");
  // An accent that is not recognised reads as blue, while purple further down is accepted.
  storeRaw("tavrel_primary_color", "green");
  storeRaw("tavrel_theme", "Light");  // only the exact value selects light
  EXPECT_EQ(preferences::accent(), "blue");
  EXPECT_EQ(preferences::theme(), ThemeMode::Dark);
  storeRaw("tavrel_primary_color", "purple");
  storeRaw("tavrel_theme", "light");
  EXPECT_EQ(preferences::accent(), "purple");
  EXPECT_EQ(preferences::theme(), ThemeMode::Light);
}

// ---------------------------------------------------------------- welcome view

class WelcomeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isolateSettings();
    Localisation::instance().setLanguage("en");
  }
  // The language outlives the test object, so a test that stops halfway in Italian would otherwise
  // pass Italian texts on to whatever runs next.
  void TearDown() override { Localisation::instance().setLanguage("en"); }

  // Rows come in the order findChildren meets them, which the tests rely on when they take index 0
  // as the most recent project.
  static QList<QFrame*> rows(WelcomeView& view) {
    QList<QFrame*> out;
    for (QFrame* f : view.findChildren<QFrame*>("recentRow"))
      if (!f->isHidden()) out << f;  // rows being replaced are hidden until deleted
    return out;
  }
};

TEST_F(WelcomeViewTest, FolderNameIsTheLastNonEmptySegment) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Both kinds of slash separate segments, even mixed in one path, and a trailing one is skipped:
  // "C:\Games\Quest\" gives "Quest". "/" has no non-empty segment, so the path itself comes back.
  const Case cases[] = {
      {"/home/me/Games/Hero", "Hero"},
      {"/home/me/Games/Hero/", "Hero"},
      {"C:\\Games\\Quest\\", "Quest"},
      {"C:\\Games/Mixed\\Name", "Name"},
      {"Solo", "Solo"},
      {"/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(WelcomeView::folderName(c.path), c.name) << c.path;
}

TEST_F(WelcomeViewTest, ShowsRecentProjectsAndOpensAndRemovesThem) {
  preferences::addRecentProject("/games/Alpha");
  // The trailing slash stays in the stored path and in the path label; only the displayed name
  // loses it.
  preferences::addRecentProject("/games/Beta/");
  WelcomeView view;
  view.resize(900, 700);
  // isVisible() is true only when the widget and its parents are shown, so the card checks below
  // need the view on screen.
  view.show();
  ASSERT_EQ(view.shownProjects(), QStringList({"/games/Beta/", "/games/Alpha"}));
  auto shown = rows(view);
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0]->findChild<QLabel*>("recentName")->text(), "Beta");
  EXPECT_EQ(shown[0]->findChild<QLabel*>("recentPath")->text(), "/games/Beta/");
  EXPECT_TRUE(view.findChild<QFrame*>("recentCard")->isVisible());

  QSignalSpy opened(&view, &WelcomeView::openProjectRequested);
  // Row 1 is Alpha, the older entry, so this also shows that a row reports its own path and not
  // simply the newest one.
  QTest::mouseClick(shown[1], Qt::LeftButton);
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.at(0).at(0).toString(), "/games/Alpha");

  // Keyboard: Enter on a focused row opens it too.
  shown[0]->setFocus();
  QTest::keyClick(shown[0], Qt::Key_Return);
  ASSERT_EQ(opened.count(), 2);
  EXPECT_EQ(opened.at(1).at(0).toString(), "/games/Beta/");

  // The remove button drops the entry without opening it.
  shown[0]->findChild<QToolButton*>("recentRemove")->click();
  // Still the two openings from the mouse and the keyboard: a click on the remove button must not
  // also count as a click on its row.
  EXPECT_EQ(opened.count(), 2);
  EXPECT_EQ(preferences::recentProjects(), QStringList({"/games/Alpha"}));
  EXPECT_EQ(view.shownProjects(), QStringList({"/games/Alpha"}));

  view.findChild<QPushButton*>("clearAllButton")->click();
  EXPECT_TRUE(preferences::recentProjects().isEmpty());
  // With no entries left the whole card goes, not just its rows.
  EXPECT_FALSE(view.findChild<QFrame*>("recentCard")->isVisible());
}

TEST_F(WelcomeViewTest, RereadsTheListWhenShownAgain) {
  WelcomeView view;
  view.show();
  EXPECT_TRUE(view.shownProjects().isEmpty());
  view.hide();
  // Stored directly while the view is hidden, so the second show() has to pick it up.
  preferences::addRecentProject("/games/Later");
  view.show();
  EXPECT_EQ(view.shownProjects(), QStringList({"/games/Later"}));
}

TEST_F(WelcomeViewTest, BrokenStoredListShowsNoRecentCard) {
  storeRaw("tavrel_recent_projects", "{{{ definitely not json");
  WelcomeView view;
  view.show();
  EXPECT_TRUE(view.shownProjects().isEmpty());
  EXPECT_FALSE(view.findChild<QFrame*>("recentCard")->isVisible());
  // A broken list only costs the recent card; a project can still be opened by hand.
  EXPECT_TRUE(view.findChild<QPushButton*>("openProjectButton")->isVisible());
}

TEST_F(WelcomeViewTest, OpenButtonAsksForAFolderAndReportsIt) {
  WelcomeView view;
  QString answer = "/chosen/Project";
  QString askedTitle;
  // Takes the place of the folder dialog, which would wait for a user. It captures by reference,
  // so changing answer later changes what the next click gets.
  view.setFolderChooser([&](QWidget*, const QString& title) {
    askedTitle = title;
    return answer;
  });
  QSignalSpy opened(&view, &WelcomeView::openProjectRequested);
  auto* button = view.findChild<QPushButton*>("openProjectButton");
  button->click();
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.at(0).at(0).toString(), "/chosen/Project");
  EXPECT_EQ(askedTitle, tr("header.selectProjectDirectory"));
  // tr() returns the key itself when it finds no text, so the comparison above would also hold for
  // a missing translation. This line rules that out.
  EXPECT_NE(askedTitle, "header.selectProjectDirectory");
  answer.clear();  // cancelled
  button->click();
  // An empty answer means the user cancelled, and no request goes out; the count stays at the
  // first one.
  EXPECT_EQ(opened.count(), 1);
}

TEST_F(WelcomeViewTest, SwitchingToItalianChangesTextsAtOnceAndIsStored) {
  preferences::addRecentProject("/games/Alpha");
  WelcomeView view;
  view.show();
  auto* button = view.findChild<QPushButton*>("openProjectButton");
  auto* recentTitle = view.findChild<QLabel*>("recentTitle");
  EXPECT_EQ(button->text(), "Open Project Folder");
  EXPECT_EQ(recentTitle->text(), "Recent Projects");

  QSignalSpy changed(&Localisation::instance(), &Localisation::languageChanged);
  Localisation::instance().setLanguage("it");
  // One switch gives one signal, and the texts below have changed by the time setLanguage()
  // returns, without running an event loop.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(button->text(), "Apri cartella del progetto");
  EXPECT_EQ(recentTitle->text(), "Progetti recenti");
  EXPECT_EQ(tr("header.saveButton"), "Salva");
  EXPECT_EQ(tr("toast.errorTitle"), "Errore");
  EXPECT_EQ(storedRaw("tavrel_language"), "it");

  // What a restart does: the stored choice comes back; an unknown code gives English.
  Localisation::instance().setLanguage("en");
  // Planted after the switch to English, because setLanguage() writes this same key and would
  // overwrite the value.
  storeRaw("tavrel_language", "it");
  Localisation::instance().loadStoredLanguage();
  EXPECT_EQ(Localisation::instance().language(), "it");
  storeRaw("tavrel_language", "klingon");
  Localisation::instance().loadStoredLanguage();
  EXPECT_EQ(Localisation::instance().language(), "en");
  EXPECT_EQ(button->text(), "Open Project Folder");
  Localisation::instance().setLanguage("fr");
  EXPECT_EQ(Localisation::instance().language(), "en");
}

TEST_F(WelcomeViewTest, WindowLookupInterpolatesAndKeepsMissingKeys) {
  EXPECT_EQ(tr("app.savedChanges", {{"file", "Items.yaml"}}), "Saved changes to Items.yaml");
#ifdef Q_OS_MACOS
  // The badge names the modifier key of the platform, so the expected text differs on macOS.
  EXPECT_EQ(tr("scripts.modifiedBadge"), "Modified (Cmd+S)");
#else
  EXPECT_EQ(tr("scripts.modifiedBadge"), "Modified (Ctrl+S)");
#endif
  // The key is unknown, so the fallback is used; {{x}} has no matching parameter and stays in the
  // text as it is.
  EXPECT_EQ(tr("assetPicker.types.nothing", {}, "Fallback {{x}}"), "Fallback {{x}}");
  EXPECT_EQ(tr("nothing.here"), "nothing.here");
  // count does two jobs: it fills the number in and picks the plural form.
  EXPECT_EQ(tr("scripts.showSeparators", {{"count", 3}}), "Show 3 empty separator scripts");
}

TEST_F(WelcomeViewTest, CountsTakeTheRightPluralAndLanguagesTheirOwnNames) {
  struct Case {
    const char* language;
    int count;
    const char* text;
  };
  // Only 1 takes the singular here. Zero takes the plural, as in "Mostra 0 script separatori
  // vuoti".
  const Case cases[] = {
      {"en", 1, "Show 1 empty separator script"},      {"en", 2, "Show 2 empty separator scripts"},
      {"it", 1, "Mostra 1 script separatore vuoto"},   {"it", 0, "Mostra 0 script separatori vuoti"},
      {"it", 12, "Mostra 12 script separatori vuoti"},
  };
  for (const Case& c : cases) {
    Localisation::instance().setLanguage(c.language);
    EXPECT_EQ(tr("scripts.showSeparators", {{"count", c.count}}), c.text) << c.language << " " << c.count;
    // A language is listed by the name its speakers use, whatever the current one.
    EXPECT_EQ(tr("settings.languageEnglish"), "English");
    EXPECT_EQ(tr("settings.languageItalian"), "Italiano");
  }
  Localisation::instance().setLanguage("en");
}

// ---------------------------------------------------------------- settings view

// The core as the settings view sees it: files in memory, answers at once or on request.
struct FakeCore {
  // Keyed by project path, a slash and the relative path, for example "/p/mkxp.json".
  std::map<std::string, std::string> files;
  // While this is not empty, writes fail with it and leave files unchanged.
  QString writeError;
  // Handed out as it stands when check_playtest_status is called, so a test must set it before the
  // step that triggers the check.
  Json playtest = Json{{"available", false}, {"runner_name", nullptr}, {"runner_type", nullptr}};
  bool deferReads = false;
  bool deferWrites = false;
  // Queued answers, in the order of the calls. A test runs them by index, and running one does not
  // remove it.
  std::vector<std::function<void()>> pendingWrites;
  std::vector<std::function<void()>> pendingReads;
  // Records a command when it is called, whether it is later answered, queued or refused.
  std::vector<std::pair<QString, Json>> calls;

  SettingsView::CommandCaller caller() {
    // The function holds a pointer to this FakeCore, which must therefore outlive the view that
    // uses it and stay at the same address. The receiver object is ignored, so a queued answer is
    // not cancelled when its receiver goes away.
    return [this](const QString& command, Json args, QObject*, CoreClient::ResultHandler onResult,
                  CoreClient::ErrorHandler onError) {
      calls.emplace_back(command, args);
      if (command == "read_project_file") {
        const std::string key =
            args["projectPath"].get<std::string>() + "/" + args["relativePath"].get<std::string>();
        // Key and handlers are copied because the answer may run long after this call has
        // returned. The file is looked up only then, so changes made in the meantime count.
        auto answer = [this, key, onResult, onError] {
          auto it = files.find(key);
          // The wording matters to the view: after a missing file the form stays usable with
          // defaults, while another read error disables it, and the message is all the error
          // handler receives.
          if (it == files.end())
            onError(QString::fromStdString("File does not exist: " + key));
          else {
            // The content goes back as one JSON string, unparsed, so broken file text reaches the
            // view and its own parsing is tested.
            Json text(it->second);
            onResult(text);
          }
        };
        if (deferReads)
          pendingReads.push_back(answer);
        else
          answer();
      } else if (command == "write_project_file") {
        auto answer = [this, args, onResult, onError] {
          // Checked when the answer runs, so a queued write succeeds or fails by the value
          // writeError has at that moment.
          if (!writeError.isEmpty()) return onError(writeError);
          files[args["projectPath"].get<std::string>() + "/" + args["relativePath"].get<std::string>()] =
              args["content"].get<std::string>();
          Json done;
          onResult(done);
        };
        if (deferWrites)
          pendingWrites.push_back(answer);
        else
          answer();
      } else if (command == "check_playtest_status") {
        onResult(playtest);
      } else {
        // An unknown command gets an error instead of silence, so the caller is not left waiting
        // for an answer.
        onError("unexpected command " + command);
      }
    };
  }

  int count(const QString& command) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& c : calls) n += c.first == command;
    return n;
  }
};

class SettingsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isolateSettings();
    Localisation::instance().setLanguage("en");
  }
  void TearDown() override { Localisation::instance().setLanguage("en"); }

  // A missing widget is recorded as a failure, but the test goes on with a null pointer. A test
  // that wants to stop there needs its own ASSERT, as the right-button test has.
  template <class T>
  static T* child(SettingsView& view, const char* name) {
    T* w = view.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Use only while writes are answered at once. The handler keeps a reference to the local result,
  // which is gone after the return, so a later answer would write to a dead variable.
  static bool saveNow(SettingsView& view) {
    std::optional<bool> result;
    view.save([&](bool ok) { result = ok; });
    EXPECT_TRUE(result.has_value()) << "save did not finish";
    return result.value_or(false);
  }

  // As a member of the fixture it outlives the views, which are locals of the test bodies.
  FakeCore core;
};

TEST_F(SettingsViewTest, SavingKeepsRunnerPathAndUnknownKeysIndentedByFourSpaces) {
  core.files["/p/mkxp.json"] = R"({
  "runnerPath": "/opt/mkxp-z/mkxp-z",
  "fullscreen": true,
  "customSection": {"keep": [1, 2], "name": "x"},
  "smoothScaling": 0,
  "zLast": null
})";
  SettingsView view(core.caller());
  view.setProject("/p", "vxace");
  EXPECT_FALSE(view.isDirty());
  EXPECT_TRUE(child<QCheckBox>(view, "fullscreenCheck")->isChecked());
  EXPECT_EQ(child<QComboBox>(view, "smoothScalingCombo")->currentIndex(), 0);

  // Attached after loading, so it counts only changes of the dirty state caused by the steps
  // below.
  QSignalSpy dirty(&view, &SectionView::dirtyChanged);
  child<QCheckBox>(view, "fullscreenCheck")->click();
  EXPECT_TRUE(view.isDirty());
  ASSERT_EQ(dirty.count(), 1);
  EXPECT_TRUE(dirty.at(0).at(0).toBool());

  ASSERT_TRUE(saveNow(view));
  EXPECT_FALSE(view.isDirty());
  // The second signal is the return to the clean state after the save.
  EXPECT_EQ(dirty.count(), 2);
  const std::string written = core.files["/p/mkxp.json"];
  // The whole text is compared: key order, unknown sections and the null value survive, only
  // fullscreen changes, and settings missing from the file are not added.
  EXPECT_EQ(written,
            "{\n"
            "    \"runnerPath\": \"/opt/mkxp-z/mkxp-z\",\n"
            "    \"fullscreen\": false,\n"
            "    \"customSection\": {\n"
            "        \"keep\": [\n"
            "            1,\n"
            "            2\n"
            "        ],\n"
            "        \"name\": \"x\"\n"
            "    },\n"
            "    \"smoothScaling\": 0,\n"
            "    \"zLast\": null\n"
            "}");
  EXPECT_EQ(child<QLabel>(view, "settingsStatus")->text(), "Settings saved!");

  // Setting a value back to what the file holds is not an unsaved edit.
  child<QComboBox>(view, "smoothScalingCombo")->setCurrentIndex(2);
  // Dirty means different from the file, not touched: index 0 is what the file holds, so going to
  // 2 and back to 0 ends clean.
  EXPECT_TRUE(view.isDirty());
  child<QComboBox>(view, "smoothScalingCombo")->setCurrentIndex(0);
  EXPECT_FALSE(view.isDirty());
}

TEST_F(SettingsViewTest, TheRightButtonCapturePreferenceIsKeptAtOnceAndNoUnsavedEdit) {
  SettingsView view(core.caller());
  view.setProject("/p", "vxace");
  auto* box = child<QCheckBox>(view, "rightButtonCaptures");
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(box->text(), "Right button captures tiles instead of erasing");
  box->click();
  // The click alone stores this preference; it belongs to the application and not to the project
  // file, so save() plays no part.
  EXPECT_TRUE(QSettings().value(kRightButtonCapturesKey).toBool());
  EXPECT_FALSE(view.isDirty());
  // A view made anew shows what is stored.
  SettingsView again(core.caller());
  EXPECT_TRUE(child<QCheckBox>(again, "rightButtonCaptures")->isChecked());
  // Switches it off again, which leaves storage with the value that the first check of this test
  // expects.
  child<QCheckBox>(again, "rightButtonCaptures")->click();
  EXPECT_FALSE(QSettings().value(kRightButtonCapturesKey).toBool());
}

TEST_F(SettingsViewTest, SaveWithoutEditsWritesNothing) {
  core.files["/p/mkxp.json"] = R"({"fullscreen": false})";
  SettingsView view(core.caller());
  view.setProject("/p", "vx");
  EXPECT_TRUE(saveNow(view));
  EXPECT_EQ(core.count("write_project_file"), 0);
  // Writing anyway would reformat the user's one-line file with four-space indents.
  EXPECT_EQ(core.files["/p/mkxp.json"], R"({"fullscreen": false})");
}

TEST_F(SettingsViewTest, MissingKeysShowTheirDefaultsAndScalingShowsBilinear) {
  core.files["/p/mkxp.json"] = R"({"rgssVersion": 1, "enableReset": true})";
  SettingsView view(core.caller());
  view.setProject("/p", "vxace");
  // A file without the key shows index 1, whereas a project without any file shows index 2, as the
  // next test checks.
  EXPECT_EQ(child<QComboBox>(view, "smoothScalingCombo")->currentIndex(), 1);
  EXPECT_TRUE(child<QCheckBox>(view, "fullscreenCheck")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(view, "enableResetCheck")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(view, "enableSettingsCheck")->isChecked());
  // The version in the file wins over the engine passed to setProject(), which would give RGSS3.
  EXPECT_EQ(child<QLabel>(view, "rgssVersionValue")->text(), "RGSS1 (XP)");
  EXPECT_FALSE(view.isDirty());
}

TEST_F(SettingsViewTest, WithoutAFileShowsDefaultsAndOnlyRealChangesCreateIt) {
  struct Case {
    const char* engine;
    const char* rgss;
    int version;
  };
  const Case cases[] = {{"xp", "RGSS1 (XP)", 1}, {"vx", "RGSS2 (VX)", 2}, {"vxace", "RGSS3 (VX Ace)", 3}};
  for (const Case& c : cases) {
    // A new core for each engine, so no file or call count carries over from the case before.
    FakeCore fresh;
    SettingsView view(fresh.caller());
    view.setProject("/p", c.engine);
    EXPECT_EQ(child<QLabel>(view, "rgssVersionValue")->text(), c.rgss) << c.engine;
    EXPECT_TRUE(child<QCheckBox>(view, "fullscreenCheck")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(view, "fixedAspectRatioCheck")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(view, "enableResetCheck")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(view, "enableSettingsCheck")->isChecked());
    EXPECT_EQ(child<QComboBox>(view, "smoothScalingCombo")->currentIndex(), 2);
    EXPECT_FALSE(view.isDirty()) << c.engine;
    EXPECT_TRUE(saveNow(view));
    // Shown defaults are no edits, so saving succeeds without creating the file.
    EXPECT_EQ(fresh.count("write_project_file"), 0);

    child<QCheckBox>(view, "enableResetCheck")->click();
    ASSERT_TRUE(view.isDirty());
    ASSERT_TRUE(saveNow(view));
    const Json written = Json::parse(fresh.files["/p/mkxp.json"]);
    // The first real change writes the defaults along with it: the version derived from the engine
    // and scaling 2 are there although only enableReset was clicked.
    EXPECT_EQ(written["rgssVersion"], c.version);
    EXPECT_EQ(written["enableReset"], true);
    EXPECT_EQ(written["smoothScaling"], 2);
    EXPECT_FALSE(view.isDirty());
  }
}

TEST_F(SettingsViewTest, UnreadableFileIsNeverOverwritten) {
  core.files["/p/mkxp.json"] = "{ \"fullscreen\": tru";  // cut short
  SettingsView view(core.caller());
  view.setProject("/p", "vx");
  EXPECT_FALSE(view.isDirty());
  EXPECT_FALSE(child<QCheckBox>(view, "fullscreenCheck")->isEnabled());
  // setChecked() works on a disabled box too and emits its signals, so the view itself must refuse
  // the edit.
  child<QCheckBox>(view, "fullscreenCheck")->setChecked(false);  // even if forced
  EXPECT_FALSE(view.isDirty());
  // Reports success because nothing is unsaved; a false here would mean a failed write.
  EXPECT_TRUE(saveNow(view));
  EXPECT_EQ(core.count("write_project_file"), 0);
  EXPECT_EQ(core.files["/p/mkxp.json"], "{ \"fullscreen\": tru");
  EXPECT_EQ(child<QLabel>(view, "settingsStatus")->text(),
            "mkxp.json could not be read, so changes here will not be saved: not valid JSON");

  core.files["/p/mkxp.json"] = "[1, 2]";  // valid JSON, not an object
  // The file changed behind the view, and only a new read shows it the second kind of unusable
  // content.
  view.reload();
  EXPECT_FALSE(child<QCheckBox>(view, "fullscreenCheck")->isEnabled());
  EXPECT_TRUE(child<QLabel>(view, "settingsStatus")->text().endsWith("the file does not hold a JSON object"));

  // A read failure other than a missing file is shown as the core reported it.
  core.files.erase("/p/mkxp.json");
  FakeCore failing;
  // Only reads are replaced; other commands go on to an ordinary FakeCore.
  SettingsView other([&](const QString& command, Json args, QObject* r, CoreClient::ResultHandler ok,
                         CoreClient::ErrorHandler err) {
    if (command == "read_project_file") return err("Failed to read /p/mkxp.json: Permission denied");
    failing.caller()(command, std::move(args), r, std::move(ok), std::move(err));
  });
  other.setProject("/p", "vx");
  EXPECT_FALSE(child<QCheckBox>(other, "fullscreenCheck")->isEnabled());
  EXPECT_TRUE(child<QLabel>(other, "settingsStatus")->text().endsWith("Permission denied"));
}

TEST_F(SettingsViewTest, FailedWriteKeepsTheEditAndReportsTheError) {
  core.files["/p/mkxp.json"] = R"({"fullscreen": true})";
  SettingsView view(core.caller());
  view.setProject("/p", "vx");
  child<QCheckBox>(view, "fullscreenCheck")->click();
  core.writeError = "Failed to write /p/mkxp.json: Permission denied";
  EXPECT_FALSE(saveNow(view));
  EXPECT_TRUE(view.isDirty());
  // saveError() gives the core's message bare, while the status label puts "Failed to save: " in
  // front.
  EXPECT_EQ(view.saveError(), core.writeError);
  EXPECT_EQ(child<QLabel>(view, "settingsStatus")->text(), "Failed to save: " + core.writeError);
  EXPECT_EQ(core.files["/p/mkxp.json"], R"({"fullscreen": true})");

  core.writeError.clear();
  // The edit was kept, so a second save writes it without another click.
  EXPECT_TRUE(saveNow(view));
  EXPECT_EQ(Json::parse(core.files["/p/mkxp.json"])["fullscreen"], false);
  EXPECT_EQ(child<QLabel>(view, "settingsStatus")->text(), "Settings saved!");
}

TEST_F(SettingsViewTest, ASaveRequestedDuringAWriteWaitsForItsOutcome) {
  core.files["/p/mkxp.json"] = R"({"fullscreen": true})";
  SettingsView view(core.caller());
  view.setProject("/p", "vx");
  child<QCheckBox>(view, "fullscreenCheck")->click();
  // Set after loading and editing, so the write below is what stays pending.
  core.deferWrites = true;
  core.writeError = "disk full";
  std::vector<bool> outcomes;
  view.save([&](bool ok) { outcomes.push_back(ok); });
  view.save([&](bool ok) { outcomes.push_back(ok); });
  EXPECT_TRUE(outcomes.empty());
  // The second save joins the write in progress and sends none of its own. Both handlers then get
  // the same false; an early true would tell the second caller that the edit was on disk.
  ASSERT_EQ(core.pendingWrites.size(), 1u);
  core.pendingWrites[0]();
  EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
  EXPECT_TRUE(view.isDirty());
  EXPECT_EQ(view.saveError(), "disk full");
}

TEST_F(SettingsViewTest, ALateReadForAnEarlierProjectIsDropped) {
  core.files["/old/mkxp.json"] = R"({"fullscreen": false})";
  core.files["/new/mkxp.json"] = R"({"fullscreen": true, "runnerPath": "/r"})";
  // Must be on before setProject(), which sends the read.
  core.deferReads = true;
  SettingsView view(core.caller());
  view.setProject("/old", "vx");
  view.setProject("/new", "vx");
  ASSERT_EQ(core.pendingReads.size(), 2u);
  // Index 0 belongs to /old and 1 to /new, so the answers arrive in reverse order.
  core.pendingReads[1]();
  core.pendingReads[0]();  // the old project's answer arrives last
  // /old holds false, so an unchecked box would mean its late answer had replaced the current
  // project's values.
  EXPECT_TRUE(child<QCheckBox>(view, "fullscreenCheck")->isChecked());
  child<QCheckBox>(view, "enableResetCheck")->click();
  // saveNow() needs its outcome before it returns, so a read made from here on must not be queued.
  core.deferReads = false;
  ASSERT_TRUE(saveNow(view));
  // The saved text must be built from the /new content: its runnerPath is kept, and the /old file
  // stays untouched.
  EXPECT_EQ(Json::parse(core.files["/new/mkxp.json"])["runnerPath"], "/r");
  EXPECT_EQ(core.files["/old/mkxp.json"], R"({"fullscreen": false})");
}

TEST_F(SettingsViewTest, OpensOnPreferencesAndTheRunnerTabRechecksThePlaytestStatus) {
  SettingsView view(core.caller());
  view.setProject("/p", "vx");
  view.resize(900, 800);
  view.show();
  EXPECT_EQ(view.currentTab(), SettingsView::Tab::Preferences);
  auto* notice = child<QFrame>(view, "mkxpNotice");
  QSignalSpy recheck(&view, &SettingsView::playtestStatusRecheckRequested);

  core.playtest = Json{{"available", true}, {"runner_name", "Game.exe"}, {"runner_type", "game_exe"}};
  view.showTab(SettingsView::Tab::Mkxp);
  EXPECT_EQ(recheck.count(), 1);
  // Exactly one in all, so neither setProject() nor showing the view on Preferences has asked for
  // the status.
  EXPECT_EQ(core.count("check_playtest_status"), 1);
  EXPECT_FALSE(view.runnerAvailable());  // Game.exe is not the mkxp-z runner
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(child<QPushButton>(view, "downloadMkxpButton")->isVisible());

  // The status is asked for on entering the runner tab, so the test has to leave it and come back
  // to get the new answer.
  view.showTab(SettingsView::Tab::Preferences);
  core.playtest = Json{{"available", true}, {"runner_name", "mkxp-z"}, {"runner_type", "mkxp-z"}};
  view.showTab(SettingsView::Tab::Mkxp);
  EXPECT_EQ(recheck.count(), 2);
  EXPECT_TRUE(view.runnerAvailable());
  EXPECT_FALSE(notice->isVisible());
}

TEST_F(SettingsViewTest, LanguageChoiceSwitchesEveryTextAtOnce) {
  SettingsView view(core.caller());
  view.setProject("/p", "vx");
  view.show();
  auto* heading = child<QLabel>(view, "settingsHeading");
  auto* tabs = child<QTabWidget>(view, "settingsTabs");
  EXPECT_EQ(heading->text(), "Settings");
  EXPECT_EQ(tabs->tabText(1), "Preferences");
  auto* combo = child<QComboBox>(view, "languageCombo");
  ASSERT_EQ(combo->currentData().toString(), "en");
  combo->setCurrentIndex(1);
  // QComboBox emits activated only for a choice made by the user; setCurrentIndex() does not, so
  // the test sends it by hand.
  Q_EMIT combo->activated(1);
  EXPECT_EQ(Localisation::instance().language(), "it");
  EXPECT_EQ(heading->text(), "Impostazioni");
  EXPECT_EQ(tabs->tabText(1), "Preferenze");
  EXPECT_EQ(child<QCheckBox>(view, "fullscreenCheck")->text(), "Schermo intero all'avvio");
  EXPECT_EQ(storedRaw("tavrel_language"), "it");
  // A language change made elsewhere (another view) shows here too.
  Localisation::instance().setLanguage("en");
  EXPECT_EQ(heading->text(), "Settings");
  // The combo box follows the outside change too, or it would go on showing Italian over English
  // texts.
  EXPECT_EQ(combo->currentData().toString(), "en");
}

}  // namespace
}  // namespace tavrel::ui
