// Focus and layout of the window: the sidebar's width after clicks elsewhere,
// every entry reachable at the minimum size, the placeholder of a section
// without a view, the project overview, the way back to Welcome, and the focus
// of the recent-projects list.
#include <QApplication>
#include <QDateTime>
#include <QEnterEvent>
#include <QFrame>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <algorithm>

#include "tests/ui/shell/shell_test_support.h"
#include "ui/database/database_view.h"
#include "ui/maps/maps_view.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/main_window.h"
#include "ui/shell/preferences.h"
#include "ui/shell/project_overview_view.h"
#include "ui/shell/shell_banner.h"
#include "ui/shell/shell_header_bar.h"
#include "ui/shell/shell_sidebar.h"
#include "ui/shell/theme.h"
#include "ui/shell/welcome_view.h"

namespace tavrel::ui {
namespace {

using testing::FakeCore;
using Json = nlohmann::ordered_json;

// Milliseconds, as a ceiling for the waits; a condition met earlier ends the wait at once.
constexpr int kWait = 10000;

// A complete main window on a fake core, with one small project stored in it. The members depend
// on each other from the bottom up: the window uses the client, and the client uses the fake's
// backend.
struct Window {
  FakeCore fake;
  std::unique_ptr<CoreClient> client;
  std::unique_ptr<MainWindow> window;

  Window() {
    Localisation::instance().setLanguage("en");
    // The first list entry is empty, as entry 0 is in RPG Maker's data, so this file holds three
    // entries but two items. The overview test relies on that count.
    fake.setFile("/games/quest", "YAML/Items.yaml",
                 "- \n- !ruby/object:RPG::Item\n  id: 1\n  name: Potion\n- !ruby/object:RPG::Item\n  id: 2\n"
                 "  name: Ether\n");
    fake.setFile("/games/quest", "YAML/Actors.yaml", "- \n- id: 1\n  name: Eric\n");
    // The map list is empty although two map files exist. The overview test expects two maps, so
    // its count must come from the files.
    fake.setFile("/games/quest", "YAML/MapInfos.yaml", "{}\n");
    fake.setFile("/games/quest", "YAML/Map001.yaml", "x: 1\n");
    fake.setFile("/games/quest", "YAML/Map002.yaml", "x: 1\n");
    client = std::make_unique<CoreClient>(fake.backend());
    MainWindow::Options options;
    options.timings = {0, 0, 0, 0};
    // Answers yes at once, so no dialog waits for a click that would not come. The two services
    // after it open nothing and report that they did not.
    options.services.confirm = [](const QString&, std::function<void(bool)> answer) { answer(true); };
    options.services.openPath = [](const QString&) { return false; };
    options.services.revealPath = [](const QString&) { return false; };
    window = std::make_unique<MainWindow>(client.get(), options);
    window->show();
    window->activateWindow();
    // Keyboard focus exists only in an active window; without this wait
    // QApplication::focusWidget() could be null in the focus tests.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  // The window goes first because it holds a plain pointer to the client. The language is put back
  // because some tests end in Italian.
  ~Window() {
    window.reset();
    client.reset();
    Localisation::instance().setLanguage("en");
  }
  ProjectContext* ctx() { return window->project(); }
  ShellSidebar* sidebar() { return window->sidebar(); }
  // Both conditions are needed: loading may be over before the section page is shown, and the
  // tests use the current view straight after this.
  void open(const QString& path = "/games/quest") {
    ctx()->openProject(path);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !ctx()->isLoading() && window->currentPage() == "section"; }, kWait));
  }
  // The pointer leaves the sidebar (offscreen clicks bring no enter or leave of their own).
  void pointerLeavesSidebar() {
    // sendEvent() delivers the event before it returns; processEvents() then handles whatever it
    // queued, such as a new layout.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(sidebar(), &leave);
    QCoreApplication::processEvents();
  }
};

// ---------------------------------------------------------------- sidebar

TEST(ShellSidebarFocus, StaysNarrowAfterClicksOnSaveDismissAndItsOwnEntries) {
  Window w;
  // The answer is in place before the project is opened, so the banner that is dismissed further
  // down can come up.
  w.fake.setHandler("check_project_sync", [](const Json&) {
    return core::CommandResult(Json{{"has_yaml", true},
                                    {"has_data", true},
                                    {"rvdata_newer", true},
                                    {"newest_data_file", "Map001.rvdata2"},
                                    {"engine_type", "vxace"}});
  });
  w.open();
  auto* sidebar = w.sidebar();
  // State and width are checked together, since either could change without the other.
  auto narrow = [&] { return !sidebar->isExpanded() && sidebar->width() == ShellSidebar::kCollapsedWidth; };

  // A click on an entry opens the section and leaves the sidebar narrow once the pointer is gone.
  // The focus the old view held goes to the new one, not to a header button.
  ASSERT_TRUE(w.window->currentView());
  // The old view must hold the focus for the next step to mean anything: when it is replaced, Qt
  // has to put the focus somewhere else.
  w.window->currentView()->setFocus(Qt::OtherFocusReason);
  // The sidebar is clicked as one widget, so an entry is hit by aiming at the middle of its
  // rectangle.
  QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect("Items").center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.ctx()->currentSection() == "Items"; }, kWait));
  w.pointerLeavesSidebar();
  EXPECT_TRUE(narrow()) << "width " << sidebar->width();
  EXPECT_FALSE(sidebar->hasFocus());
  QWidget* focused = QApplication::focusWidget();
  ASSERT_TRUE(focused);
  EXPECT_FALSE(w.window->headerBar()->isAncestorOf(focused)) << focused->metaObject()->className();
  // The focus may be on the view itself or on a widget inside it; isAncestorOf() does not count
  // the widget itself, hence the two tests.
  EXPECT_TRUE(w.window->currentView() == focused || w.window->currentView()->isAncestorOf(focused));

  // Dismiss hides the banner it sits on.
  ASSERT_TRUE(w.window->banner()->isVisible());
  QTest::mouseClick(w.window->banner()->dismissButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.window->banner()->isVisible());
  EXPECT_TRUE(narrow()) << "width " << sidebar->width();

  // Save is disabled once it has saved; the focus it had must not widen the sidebar.
  w.window->headerBar()->projectButton()->setFocus(Qt::MouseFocusReason);
  ASSERT_FALSE(sidebar->isExpanded());
  // This handler reports success at once; an empty optional means no error. The project has to be
  // dirty as well, or the button would not be enabled for the click.
  w.ctx()->setSaveHandler([](auto done) { done(std::nullopt); });
  w.ctx()->setDirty(true);
  auto* save = w.window->headerBar()->saveButton();
  ASSERT_TRUE(save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ctx()->isDirty() && !w.ctx()->isSaving(); }, kWait));
  QCoreApplication::processEvents();
  EXPECT_TRUE(narrow()) << "width " << sidebar->width();
}

TEST(ShellSidebarFocus, KeyboardNavigationWidensItAndTheFocusMarkFollowsTheSelection) {
  Window w;
  w.open();
  auto* sidebar = w.sidebar();
  // The reason matters: focus that arrives by Tab widens the sidebar, while the clicks of the test
  // above left it narrow.
  sidebar->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_TRUE(sidebar->isExpanded());
  EXPECT_EQ(sidebar->width(), ShellSidebar::kExpandedWidth);
  EXPECT_EQ(sidebar->focusedEntry(), "Maps");
  // Two steps down lead from Maps past one entry to CommonEvents. The mark and the highlight are
  // separate: the mark moves with the arrows, the highlight with the section that is open.
  QTest::keyClick(sidebar, Qt::Key_Down);
  QTest::keyClick(sidebar, Qt::Key_Down);
  EXPECT_EQ(sidebar->focusedEntry(), "CommonEvents");
  EXPECT_EQ(sidebar->highlighted(), "Maps");  // moving the mark chooses nothing yet
  QTest::keyClick(sidebar, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.ctx()->currentSection() == "CommonEvents"; }, kWait));
  // A section chosen elsewhere (search, a view) moves the mark with the highlight.
  w.ctx()->selectSection("Weapons");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->highlighted() == "Weapons"; }, kWait));
  EXPECT_EQ(sidebar->focusedEntry(), "Weapons");
  // Leaving with the keyboard narrows it again.
  w.window->headerBar()->projectButton()->setFocus(Qt::BacktabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_FALSE(sidebar->isExpanded());
}

TEST(ShellSidebarLayout, EveryEntryIsReachableAtTheMinimumWindowSize) {
  Window w;
  // The size is set before the project opens, so the sidebar is laid out for the small window from
  // the start.
  w.window->resize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
  w.open();
  QCoreApplication::processEvents();
  auto* sidebar = w.sidebar();
  const QStringList listed = sidebar->listedSections();
  ASSERT_TRUE(listed.contains("Terms") && listed.contains("Tilesets"));
  ASSERT_LE(sidebar->geometry().bottom(), w.window->centralWidget()->height())
      << "the sidebar fits the window";
  // A precondition, not a result: if everything fitted, the scrolling checks below would pass
  // without any scrolling.
  ASSERT_GT(sidebar->maximumScroll(), 0) << "this test needs a sidebar taller than the window";
  EXPECT_TRUE(sidebar->isRowInView("Maps"));
  EXPECT_FALSE(sidebar->isRowInView("Terms"));
  EXPECT_TRUE(sidebar->isRowInView("Settings"));  // the footer stays at the bottom

  // By keyboard: every entry comes into view as the mark reaches it, and Enter opens it.
  sidebar->setFocus(Qt::TabFocusReason);
  // Home puts the mark on the first entry, which is recorded before the loop. The loop then needs
  // one step fewer than there are entries, and comparing the two lists shows that no entry was
  // skipped, repeated or out of order.
  QTest::keyClick(sidebar, Qt::Key_Home);
  QStringList visited{sidebar->focusedEntry()};
  for (int i = 1; i < listed.size(); ++i) {
    QTest::keyClick(sidebar, Qt::Key_Down);
    visited << sidebar->focusedEntry();
    EXPECT_TRUE(sidebar->isRowInView(sidebar->focusedEntry())) << sidebar->focusedEntry().toStdString();
  }
  EXPECT_EQ(visited, listed);
  // The mark stands on the last entry after the loop, and Terms is the one above it.
  QTest::keyClick(sidebar, Qt::Key_Up);
  ASSERT_EQ(sidebar->focusedEntry(), "Terms");
  QTest::keyClick(sidebar, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.ctx()->currentSection() == "Terms"; }, kWait));

  // By wheel: back to the top, then down to the bottom, where a click reaches Terms.
  w.ctx()->selectSection("Maps");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->isRowInView("Maps"); }, kWait));
  // Takes the focus away from the sidebar, so the part with the wheel does not lean on the
  // keyboard's mark.
  w.window->headerBar()->projectButton()->setFocus();
  // Qt counts 120 for one notch of a wheel, and negative values scroll down. The 40 notches used
  // below are far more than the sidebar needs, so the offset must stop at its limit in both
  // directions.
  auto wheel = [&](int steps) {
    const QPointF at(20, 100);
    QWheelEvent e(at, sidebar->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(sidebar, &e);
  };
  wheel(-40);
  EXPECT_EQ(sidebar->scrollOffset(), sidebar->maximumScroll());
  ASSERT_TRUE(sidebar->isRowInView("Terms"));
  QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rowRect("Terms").center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.ctx()->currentSection() == "Terms"; }, kWait));
  // A section chosen elsewhere is scrolled into view.
  wheel(40);
  EXPECT_EQ(sidebar->scrollOffset(), 0);
  w.ctx()->selectSection("Tilesets");
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.ctx()->currentSection() == "Tilesets"; }, kWait));
  // Starting from offset 0 makes this meaningful: the entry has to be brought into view by the
  // selection itself.
  EXPECT_TRUE(sidebar->isRowInView("Tilesets"));
}

// ---------------------------------------------------------------- placeholder and overview

TEST(ShellSectionViews, EveryDatabaseSectionOpensTheDatabaseView) {
  Window w;
  w.open();
  for (const char* id : {"Actors", "Classes", "Skills", "Items", "Weapons", "Armors", "Enemies", "Troops",
                         "States", "Animations", "Tilesets"}) {
    SCOPED_TRACE(id);
    w.ctx()->selectSection(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ctx()->currentSection() == id; }, kWait));
    QCoreApplication::processEvents();
    auto* view = qobject_cast<DatabaseView*>(w.window->currentView());
    ASSERT_NE(view, nullptr);
    // One view class serves these sections, so the filter's hint tells which one it was opened
    // for: \"Filter Items...\" for Items.
    EXPECT_EQ(view->filterBox()->placeholderText(), QStringLiteral("Filter %1...").arg(id));
  }
}

TEST(ShellSectionViews, ASectionWithoutAViewNamesItselfAndWhatItWillHoldInBothLanguages) {
  Window w;
  w.open();
  // Every section has a view of its own now; these three are shown without
  // theirs, as a section is until its view exists, and get them back after.
  std::vector<std::pair<QString, SectionViewFactory>> saved;
  for (const char* id : {"Terms", "CommonEvents", "Tilesets"}) {
    // The factory is read before it is replaced by an empty one, which leaves the section without
    // a view. The registry is shared by the whole process, so the originals must be kept to be put
    // back.
    saved.emplace_back(QString::fromLatin1(id), sectionViewFactory(QString::fromLatin1(id)));
    registerSectionView(QString::fromLatin1(id), SectionViewFactory());
  }
  // Putting the factories back in a destructor makes it happen on each way out, also when an
  // ASSERT returns early. The reference is valid for that long, as saved is declared earlier and
  // so destroyed later.
  struct Restore {
    std::vector<std::pair<QString, SectionViewFactory>>& saved;
    ~Restore() {
      for (auto& [id, factory] : saved) registerSectionView(id, factory);
    }
  } restore{saved};
  for (const char* lang : {"en", "it"}) {
    Localisation::instance().setLanguage(lang);
    // Started anew for each language: the texts must differ between sections, while a match
    // between languages is not tested here.
    QSet<QString> seen;
    for (const char* id : {"Terms", "CommonEvents", "Tilesets"}) {
      SCOPED_TRACE(std::string(lang) + " " + id);
      w.ctx()->selectSection(id);
      ASSERT_TRUE(QTest::qWaitFor([&] { return w.ctx()->currentSection() == id; }, kWait));
      QCoreApplication::processEvents();
      auto* placeholder = qobject_cast<SectionPlaceholderView*>(w.window->currentView());
      ASSERT_NE(placeholder, nullptr);
      EXPECT_FALSE(placeholder->titleText().isEmpty());
      const QString line = placeholder->descriptionText();
      EXPECT_FALSE(line.isEmpty());
      // Neither the general fallback text nor a bare key will do; a section whose own text is
      // lacking would show one of them.
      EXPECT_NE(line, ui::tr("placeholder.generic"));
      EXPECT_FALSE(line.startsWith("placeholder.")) << "a key, not a text";
      EXPECT_FALSE(seen.contains(line)) << "each section says what it holds";
      seen.insert(line);
    }
  }
  // The language changes under an open placeholder too.
  Localisation::instance().setLanguage("en");
  // Tilesets was the last section selected in the loop, so its placeholder is still open. The same
  // object is asked again after the language changes, without selecting anything.
  auto* placeholder = qobject_cast<SectionPlaceholderView*>(w.window->currentView());
  ASSERT_NE(placeholder, nullptr);
  const QString english = placeholder->descriptionText();
  Localisation::instance().setLanguage("it");
  EXPECT_NE(placeholder->descriptionText(), english);
  EXPECT_EQ(placeholder->titleText(), "Tileset");
}

TEST(ShellSectionViews, GameLogicSystemAndTermsOpenTheirOwnViews) {
  Window w;
  w.open();
  // Two ids lead to the same view class, so the class is compared for each id, not expected to be
  // different.
  const std::pair<const char*, const char*> cases[] = {
      {"SwitchesVariables", "tavrel::ui::SwitchesVariablesView"},
      {"Variables", "tavrel::ui::SwitchesVariablesView"},
      {"CommonEvents", "tavrel::ui::CommonEventsView"},
      {"System", "tavrel::ui::SystemView"},
      {"Terms", "tavrel::ui::TermsView"},
  };
  for (const auto& [id, cls] : cases) {
    SCOPED_TRACE(id);
    w.ctx()->selectSection(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ctx()->currentSection() == id; }, kWait));
    QCoreApplication::processEvents();
    QWidget* view = w.window->currentView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(qobject_cast<SectionPlaceholderView*>(view), nullptr);
    // The name comes from the meta object and includes the namespace, so these views can be
    // checked without their headers.
    EXPECT_STREQ(view->metaObject()->className(), cls);
  }
}

// Formats the expected time on the machine that runs the test, in its own time zone, so no fixed
// text has to match every zone and locale.
QString shortTime(qint64 seconds, const char* lang) {
  return QLocale(lang).toString(QDateTime::fromSecsSinceEpoch(seconds).toLocalTime(), QLocale::ShortFormat);
}

TEST(ShellSectionViews, TheLandingViewIsTheMapsView) {
  Window w;
  w.open();
  ASSERT_EQ(w.ctx()->currentSection(), "Maps");
  EXPECT_NE(qobject_cast<MapsView*>(w.window->currentView()), nullptr);
}

TEST(ShellSectionViews, TheProjectOverviewShowsCountsAndSyncTimes) {
  Window w;
  // A null time stands for a pack that has not happened, and must be shown as \"Never\" beside a
  // real time for the unpack.
  w.fake.setFile("/games/quest", ".tavrel-sync.json",
                 "{\n  \"last_packed_at\": null,\n  \"last_unpacked_at\": 1700000000\n}");
  w.open();
  // Built directly instead of through a section. The window is its parent and deletes it, so the
  // test must not.
  auto* overview = new ProjectOverviewView(w.client.get(), w.ctx(), w.window.get());
  ASSERT_NE(overview, nullptr);
  // The file is read after the view exists, and until then the text is the one for \"never\"; the
  // change marks the arrival of the answer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return overview->lastUnpackText() != ui::tr("overview.never"); }, kWait));
  EXPECT_EQ(overview->engineText(), "RPG Maker VX Ace Project (RGSS3)");
  EXPECT_EQ(overview->lastUnpackText(), shortTime(1700000000, "en"));
  EXPECT_EQ(overview->lastPackText(), "Never");

  const auto rows = overview->countRows();
  auto countOf = [&](const QString& id) {
    for (const auto& [section, count] : rows)
      if (section == id) return count;
    // Keeps a section that is not listed apart from one that is listed with a count of 0, like
    // Weapons here.
    return QStringLiteral("<not listed>");
  };
  EXPECT_EQ(countOf("Maps"), "2");
  // Three entries in the file, one of them empty, give 2.
  EXPECT_EQ(countOf("Items"), "2");
  EXPECT_EQ(countOf("Actors"), "1");
  EXPECT_EQ(countOf("Weapons"), "0");
  EXPECT_EQ(countOf("Tilesets"), "0");  // listed for VX Ace
  EXPECT_EQ(countOf("Settings"), "<not listed>");

  // A pack stamps its time; the overview reads it again once the sync ends.
  w.fake.setHandler("run_converter", [&](const Json& args) -> std::optional<core::CommandResult> {
    if (args["action"] == "pack")
      w.fake.setFile("/games/quest", ".tavrel-sync.json",
                     "{\n  \"last_packed_at\": 1700003600,\n  \"last_unpacked_at\": 1700000000\n}");
    return std::nullopt;
  });
  w.ctx()->syncToRpgMaker();
  ASSERT_TRUE(QTest::qWaitFor([&] { return overview->lastPackText() != "Never"; }, kWait));
  EXPECT_EQ(overview->lastPackText(), shortTime(1700003600, "en"));

  // The open view must format the same time again for the new language, without another sync.
  Localisation::instance().setLanguage("it");
  EXPECT_EQ(overview->lastPackText(), shortTime(1700003600, "it"));
  EXPECT_EQ(overview->engineText(), "Progetto RPG Maker VX Ace (RGSS3)");
}

TEST(ShellSectionViews, TheOverviewOfAProjectNeverSyncedSaysNever) {
  Window w;
  w.open();
  // The window may have read this file already while opening, so the wait is for one read more
  // than before, not for a first one.
  const int readsBefore = w.fake.count("read_project_file .tavrel-sync.json");
  auto* overview = new ProjectOverviewView(w.client.get(), w.ctx(), w.window.get());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w.fake.count("read_project_file .tavrel-sync.json") > readsBefore; }, kWait));
  // \"Never\" is also what stands there before the answer, so the answer gets a moment to arrive;
  // otherwise the checks could pass too early.
  QTest::qWait(20);
  EXPECT_EQ(overview->lastPackText(), "Never");
  EXPECT_EQ(overview->lastUnpackText(), "Never");
}

// ---------------------------------------------------------------- back to Welcome

TEST(ShellHeader, OffersTheWayBackToWelcomeOnlyWithAProject) {
  Window w;
  auto* home = w.window->headerBar()->closeProjectButton();
  EXPECT_FALSE(home->isVisible());
  w.open();
  ASSERT_TRUE(home->isVisible());
  EXPECT_EQ(home->toolTip(), "Close the project and return to the Welcome view");
  QTest::mouseClick(home, Qt::LeftButton);
  // No dialog stands in the way, as the window's confirm service in this fixture says yes by
  // itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.window->currentPage() == "welcome"; }, kWait));
  EXPECT_FALSE(w.ctx()->hasProject());
  EXPECT_FALSE(w.sidebar()->isVisible());
  EXPECT_FALSE(home->isVisible());
  // value(0) gives an empty string for an empty list, so a project that was forgotten fails the
  // comparison instead of crashing.
  EXPECT_EQ(preferences::recentProjects().value(0), "/games/quest");  // still listed to come back to
}

// ---------------------------------------------------------------- welcome list

struct WelcomeList {
  WelcomeView view;
  // The list shows the latest project first, so adding c, b and a gives the rows a, b, c. It is
  // cleared beforehand because the preferences are stored and may hold projects of earlier tests.
  WelcomeList() {
    preferences::clearRecentProjects();
    for (const char* p : {"/games/c", "/games/b", "/games/a"}) preferences::addRecentProject(p);
    view.resize(700, 700);
    view.show();
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    view.refresh();
  }
  ~WelcomeList() { preferences::clearRecentProjects(); }
  // Rows that are hidden are left out, and the rest are sorted by their position, because the
  // order of child widgets need not be the order on screen. The result is a snapshot: after a
  // removal it has to be fetched again.
  QList<QFrame*> rows() {
    QList<QFrame*> out;
    for (QFrame* f : view.findChildren<QFrame*>("recentRow"))
      if (!f->isHidden()) out << f;
    std::sort(out.begin(), out.end(), [](QFrame* a, QFrame* b) { return a->y() < b->y(); });
    return out;
  }
  static QToolButton* removeOf(QFrame* row) { return row->findChild<QToolButton*>("recentRemove"); }
  // The row's tooltip holds the full path, which identifies the project. With no focus widget the
  // result is empty, so the comparison fails cleanly.
  static QString pathOf(QWidget* w) { return w ? w->toolTip() : QString(); }
};

TEST(WelcomeListFocus, RemoveButtonsShowOnlyOnHoverOrFocus) {
  WelcomeList f;
  auto rows = f.rows();
  ASSERT_EQ(rows.size(), 3);
  for (QFrame* row : rows) EXPECT_FALSE(WelcomeList::removeOf(row)->isVisible());

  rows[1]->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_FALSE(WelcomeList::removeOf(rows[0])->isVisible());
  EXPECT_TRUE(WelcomeList::removeOf(rows[1])->isVisible());
  EXPECT_FALSE(WelcomeList::removeOf(rows[2])->isVisible());

  rows[2]->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_FALSE(WelcomeList::removeOf(rows[1])->isVisible());
  EXPECT_TRUE(WelcomeList::removeOf(rows[2])->isVisible());

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // The pointer is simulated by sending enter and leave directly. The focus is still on the third
  // row, so the button seen here is due to the hover alone.
  QApplication::sendEvent(rows[0], &enter);
  EXPECT_TRUE(WelcomeList::removeOf(rows[0])->isVisible());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(rows[0], &leave);
  EXPECT_FALSE(WelcomeList::removeOf(rows[0])->isVisible());
}

TEST(WelcomeListFocus, TheFocusedRowCarriesAMarkInTheAccentColour) {
  WelcomeList f;
  auto rows = f.rows();
  ASSERT_EQ(rows.size(), 3);
  const QColor accent = Theme::instance().colors().accent;
  // Looks at one pixel near the left edge, at half height. The factor turns widget units into
  // image pixels: a row 600 wide grabbed at 1200 is read at column 2. The three channel
  // differences together must stay below 60, which leaves room for blending at the edge.
  auto edgeIsAccent = [&](QFrame* row) {
    const QImage image = row->grab().toImage();
    const QColor c = image.pixelColor(1 * image.width() / row->width(), image.height() / 2);
    return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
               std::abs(c.blue() - accent.blue()) <
           60;
  };
  rows[0]->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_TRUE(edgeIsAccent(rows[0]));
  EXPECT_FALSE(edgeIsAccent(rows[1]));
  rows[1]->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  // Both rows are checked again, since the mark must leave the old row as well as appear on the
  // new one.
  EXPECT_FALSE(edgeIsAccent(rows[0]));
  EXPECT_TRUE(edgeIsAccent(rows[1]));
}

TEST(WelcomeListFocus, FocusStaysInTheListAfterARemoval) {
  WelcomeList f;
  auto rows = f.rows();
  ASSERT_EQ(rows.size(), 3);
  // Removing the middle row: the row that takes its place has focus.
  rows[1]->setFocus(Qt::TabFocusReason);
  // The key goes to the row itself, so the row handles Delete; the next removal uses the button,
  // and both must treat the focus alike.
  QTest::keyClick(rows[1], Qt::Key_Delete);
  QCoreApplication::processEvents();
  ASSERT_EQ(f.view.shownProjects(), (QStringList{"/games/a", "/games/c"}));
  EXPECT_EQ(WelcomeList::pathOf(QApplication::focusWidget()), "/games/c");
  // Removing the last row: the one above has focus.
  WelcomeList::removeOf(f.rows()[1])->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(f.view.shownProjects(), QStringList{"/games/a"});
  EXPECT_EQ(WelcomeList::pathOf(QApplication::focusWidget()), "/games/a");
  // Removing the only row: the Open button has focus.
  QTest::keyClick(f.rows()[0], Qt::Key_Delete);
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.view.shownProjects().isEmpty());
  // The check for null comes first because the next line uses the pointer.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "openProjectButton");
}

}  // namespace
}  // namespace tavrel::ui
