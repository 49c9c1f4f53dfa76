// In the window: the header's search button (and the window's Ctrl/Cmd+F) open
// the project-wide search from the other sections, and the search in every
// script from the Scripts section.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "tests/ui/shell/shell_test_support.h"
#include "ui/scripts/script_search_panel.h"
#include "ui/search/global_search_dialog.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/main_window.h"
#include "ui/shell/project_context.h"
#include "ui/shell/script_editor_view.h"
#include "ui/shell/shell_header_bar.h"

namespace tavrel::ui {
namespace {

constexpr int kWait = 10000;

TEST(ScriptSearchWindow, TheHeadersSearchButtonOpensTheProjectSearchOrInScriptsTheSearchInEveryScript) {
  Localisation::instance().setLanguage("en");
  testing::FakeCore fake;
  for (const char* f : {"YAML/MapInfos.yaml", "YAML/Map001.yaml"}) fake.setFile("/p", f, "{}\n");
  fake.setFile("/p", "YAML/System.yaml", "--- !ruby/object:RPG::System\nswitches: []\nvariables: []\n");
  CoreClient client(fake.backend());
  MainWindow::Options options;
  options.timings = {0, 0, 0, 0};
  MainWindow window(&client, options);
  window.show();
  window.project()->openProject("/p");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.project()->isLoading(); }, kWait));
  window.project()->selectSection("Maps");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.project()->currentSection() == "Maps"; }, kWait));

  // From Maps: the project-wide search, the section stays.
  window.headerBar()->searchButton()->click();
  auto* global = window.findChild<GlobalSearchDialog*>();
  ASSERT_NE(global, nullptr);
  EXPECT_TRUE(global->isVisible());
  EXPECT_EQ(window.project()->currentSection(), "Maps");
  window.project()->closeSearch();
  EXPECT_FALSE(global->isVisible());

  // In Scripts: the search in every script takes the request.
  window.project()->selectSection("Scripts");
  ScriptEditorView* view = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        view = qobject_cast<ScriptEditorView*>(window.currentView());
        return view != nullptr;
      },
      kWait));
  window.headerBar()->searchButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->searchPanelShown(); }, kWait));
  EXPECT_FALSE(window.project()->isSearchOpen());  // the request was served
  EXPECT_FALSE(global->isVisible());
  // Once more while already there: the same view, the search shown again.
  view->closeAllScriptsSearch();
  window.headerBar()->searchButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->searchPanelShown(); }, kWait));
  EXPECT_EQ(window.currentView(), view);
}

}  // namespace
}  // namespace tavrel::ui
