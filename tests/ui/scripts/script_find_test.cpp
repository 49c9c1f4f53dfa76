// Finding in scripts as a user does it, with keys: the find bar over the open
// script (options, next and previous, highlights, replace and replace all as
// single undo steps, the limits), the search in every script with its hits
// opening the script at the line, and the list's filter matching contents.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <map>
#include <mutex>

#include "core/command_surface.h"
#include "ui/scripts/script_find_bar.h"
#include "ui/scripts/script_search_panel.h"
#include "ui/shell/code_editor.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/script_editor_view.h"

namespace tavrel::ui {
namespace {

constexpr int kWait = 10000;

class ScriptFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("Scripts");
    model_.setProject(dir_.path());
    Localisation::instance().setLanguage("en");
  }

  void writeScript(const QString& name, const QByteArray& bytes) {
    QFile f(dir_.path() + "/Scripts/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // A shown, active view on `scripts` (name, text), the first one open.
  std::unique_ptr<ScriptEditorView> openView(const std::vector<std::pair<QString, QByteArray>>& scripts) {
    std::vector<ScriptEntry> entries;
    for (const auto& [name, text] : scripts) {
      writeScript(name, text);
      entries.push_back({name.toStdString(), text.isEmpty()});
    }
    auto view = std::make_unique<ScriptEditorView>(&model_);
    view->setProject(dir_.path(), std::move(entries));
    view->resize(1100, 700);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isLoading() && !view->editorText().isEmpty(); }, kWait));
    view->editor()->setFocus();
    return view;
  }

  static QString selection(const ScriptEditorView& view) { return view.editor()->selectedText(); }

  QTemporaryDir dir_;
  CoreClient client_;
  ProjectModel model_{&client_};
};

TEST_F(ScriptFindTest, CtrlFFindsWithEachOptionAndEnterWalksTheMatchesRoundTheEnd) {
  auto view = openView({{"0001_Actor.rb", "def refresh\n  Refresh\n  refresh_all\nend\n"}});
  ScriptFindBar* bar = view->findBar();
  ASSERT_TRUE(bar->isHidden());
  QTest::keyClick(view->editor(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_FALSE(bar->isHidden());
  EXPECT_FALSE(bar->replaceShown());
  ASSERT_TRUE(bar->queryEdit()->hasFocus());

  QTest::keyClicks(bar->queryEdit(), "refresh");
  EXPECT_EQ(bar->statusText(), "1 of 3");  // typing goes to the first match
  EXPECT_EQ(selection(*view), "refresh");
  EXPECT_EQ(bar->highlightedRanges(), bar->matches());
  QTest::keyClick(bar->queryEdit(), Qt::Key_Return);
  EXPECT_EQ(bar->statusText(), "2 of 3");
  EXPECT_EQ(selection(*view), "Refresh");
  QTest::keyClick(bar->queryEdit(), Qt::Key_Return);
  QTest::keyClick(bar->queryEdit(), Qt::Key_Return);
  EXPECT_EQ(bar->statusText(), "1 of 3");  // past the last: the first again
  QTest::keyClick(bar->queryEdit(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(bar->statusText(), "3 of 3");  // before the first: the last

  struct Case {
    QToolButton* toggle;
    const char* query;
    size_t matches;
  };
  const Case cases[] = {
      {bar->matchCaseToggle(), "refresh", 2},
      {bar->wholeWordToggle(), "refresh", 2},    // not inside refresh_all
      {bar->regexToggle(), "^ +\\w+_\\w+$", 1},  // the line of refresh_all alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    c.toggle->click();
    bar->queryEdit()->setText(c.query);
    EXPECT_EQ(bar->matches().size(), c.matches);
    c.toggle->click();
  }
  bar->queryEdit()->setText("end");
  bar->highlightToggle()->click();
  EXPECT_TRUE(bar->highlightedRanges().empty());
  bar->highlightToggle()->click();
  EXPECT_EQ(bar->highlightedRanges().size(), 1u);

  QTest::keyClick(bar->queryEdit(), Qt::Key_Escape);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(bar->highlightedRanges().empty());
  EXPECT_TRUE(view->editor()->hasFocus());
}

TEST_F(ScriptFindTest, CtrlHReplacesOneAtATimeAndAllAtOnceEachAsOneUndoStep) {
  const QString original = "hp = 1\nmax_hp = hp + @hp\n";
  auto view = openView({{"0001_Actor.rb", original.toUtf8()}});
  ScriptFindBar* bar = view->findBar();
  // From anywhere in the view: here the list's filter box, with Cmd (Meta) as well as Ctrl.
  QTest::keyClick(view->filterBox(), Qt::Key_H, Qt::MetaModifier);
  ASSERT_TRUE(bar->replaceShown());
  QTest::keyClicks(bar->queryEdit(), "hp");
  bar->wholeWordToggle()->click();  // not max_hp
  ASSERT_EQ(bar->matches().size(), 3u);
  QTest::keyClicks(bar->replaceEdit(), "mp");
  QTest::keyClick(bar->replaceEdit(), Qt::Key_Return);  // the selected match, then on to the next
  EXPECT_EQ(view->editorText(), "mp = 1\nmax_hp = hp + @hp\n");
  EXPECT_EQ(bar->statusText(), "1 of 2");
  view->editor()->undo();
  EXPECT_EQ(view->editorText(), original);

  bar->replaceAllButton()->click();
  EXPECT_EQ(view->editorText(), "mp = 1\nmax_hp = mp + @mp\n");
  EXPECT_EQ(bar->statusText(), "Replaced 3 matches");
  bar->queryEdit()->setText("mp");
  QTest::keyClick(bar->queryEdit(), Qt::Key_Return);
  EXPECT_EQ(bar->statusText(), "2 of 3");  // stepping on says where again
  EXPECT_TRUE(view->isDirty());            // an edit like any other, written by Save
  view->editor()->undo();
  EXPECT_EQ(view->editorText(), original);  // one step for all three
}

TEST_F(ScriptFindTest, ARunawayOrBadRegularExpressionStopsWithAReasonAndChangesNothing) {
  const QByteArray text = QByteArray(40, 'a') + "b\n";
  auto view = openView({{"0001_Runaway.rb", text}});
  ScriptFindBar* bar = view->findBar();
  QTest::keyClick(view->editor(), Qt::Key_H, Qt::ControlModifier);
  bar->regexToggle()->click();
  bar->queryEdit()->setText("(a+)+$");
  EXPECT_EQ(bar->statusText(),
            "The regular expression is too complex for this script: the search was stopped");
  bar->replaceEdit()->setText("x");
  bar->replaceAll();
  EXPECT_EQ(view->editorText(), QString::fromUtf8(text));
  bar->queryEdit()->setText("(a");
  EXPECT_TRUE(bar->statusText().startsWith("Invalid regular expression: missing closing parenthesis"))
      << bar->statusText().toStdString();
  EXPECT_FALSE(bar->replaceAllButton()->isEnabled());

  // More matches than are highlighted: said, and the first ones are there to step through.
  bar->regexToggle()->click();
  view->setEditorText(QString("a ").repeated(10001));
  bar->queryEdit()->setText("a");
  EXPECT_EQ(bar->statusText(), "More than 10000 matches: only the first 10000 are shown");
  EXPECT_EQ(bar->highlightedRanges().size(), 10000u);
}

TEST_F(ScriptFindTest, CtrlShiftFSearchesEveryScriptAndAHitOpensItsScriptAtTheLine) {
  auto view = openView({{"0001_Actor.rb", "class Game_Actor\n  def hp; end\nend\n"},
                        {"0002_Separator.rb", ""},
                        {"0003_Map.rb", "# maps\nclass Game_Map\n  def hp_total\n    @hp\n  end\nend\n"},
                        {"0004_Title.rb", "class Scene_Title\nend\n"}});
  // Unsaved edits of the open script are searched as the editor holds them.
  view->setEditorText("class Game_Actor\n  def hp; end\n  def mhp; hp; end\nend\n");
  QTest::keyClick(view->editor(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(view->searchPanelShown());
  ScriptSearchPanel* panel = view->searchPanel();
  ASSERT_TRUE(panel->queryEdit()->hasFocus());
  QTest::keyClicks(panel->queryEdit(), "hp");
  panel->wholeWordToggle()->click();  // searches at once
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isSearching(); }, kWait));
  QTreeWidget* results = panel->results();
  ASSERT_EQ(results->topLevelItemCount(), 2);
  EXPECT_EQ(results->topLevelItem(0)->text(0), "0001_Actor  (2)");  // not mhp
  EXPECT_EQ(results->topLevelItem(1)->text(0), "0003_Map  (1)");    // @hp, not hp_total
  EXPECT_EQ(panel->statusText(), "3 results in 2 scripts");
  panel->wholeWordToggle()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isSearching(); }, kWait));
  ASSERT_EQ(results->topLevelItemCount(), 2);
  EXPECT_EQ(results->topLevelItem(0)->text(0), "0001_Actor  (3)");
  EXPECT_EQ(results->topLevelItem(1)->text(0), "0003_Map  (2)");
  EXPECT_EQ(panel->statusText(), "5 results in 2 scripts");
  QTreeWidgetItem* hit = results->topLevelItem(1)->child(1);
  EXPECT_EQ(hit->text(0), "4: @hp");

  // Down into the hits, down to the Map script's second one, Enter opens it there.
  QTest::keyClick(panel->queryEdit(), Qt::Key_Down);
  ASSERT_TRUE(results->hasFocus());
  results->setCurrentItem(hit);
  QTest::keyClick(results, Qt::Key_Return);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return view->selectedFile() == "0003_Map.rb" && !view->isLoading(); }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return selection(*view) == "hp"; }, kWait));
  int line = 0, index = 0;
  view->editor()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(index, 7);  // the caret after "    @hp"
  EXPECT_TRUE(view->editor()->hasFocus());

  QTest::keyClick(panel->queryEdit(), Qt::Key_Escape);
  EXPECT_FALSE(view->searchPanelShown());
  view->searchAllButton()->click();  // the list's own button opens it again
  EXPECT_TRUE(view->searchPanelShown());
}

// Whatever stops the search in every script is said under the query; the window never waits on it.
TEST_F(ScriptFindTest, TheSearchInEveryScriptSaysWhatStoppedItOrWasLeftOut) {
  auto view = openView({{"0001_Main.rb", "rgss_main { SceneManager.run }\n"},
                        {"0002_Runaway.rb", QByteArray(40, 'a') + "b\n"},
                        {"0003_Latin1.rb", "# caf\xe9\n"}});  // not UTF-8: the core does not read it as text
  view->openAllScriptsSearch();
  ScriptSearchPanel* panel = view->searchPanel();
  struct Case {
    const char* query;
    bool regex;
    const char* status;
  };
  const Case cases[] = {
      {"(a+)+$", true,
       "No results\nThe regular expression is too complex for one of the scripts: the search was stopped "
       "there\n"
       "1 script could not be read"},
      {"(a", true, "Invalid regular expression: missing closing parenthesis at offset 2"},
      {"main", false, "1 result in 1 script\n1 script could not be read"},
      {"n", false, "4 results in 1 script\n1 script could not be read"},  // one line, a hit each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    if (panel->regexToggle()->isChecked() != c.regex) panel->regexToggle()->click();
    panel->queryEdit()->setText(c.query);
    QTest::keyClick(panel->queryEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isSearching(); }, kWait));
    EXPECT_EQ(panel->statusText(), c.status);
  }
}

TEST_F(ScriptFindTest, TheListFilterAlsoMatchesWhatTheScriptsSay) {
  auto view = openView({{"0001_Actor.rb", "class Game_Actor\nend\n"},
                        {"0002_Map.rb", "class Game_Map\n  def setup_scroll\nend\n"},
                        {"0003_Title.rb", "class Scene_Title\nend\n"}});
  auto labels = [&] {
    QStringList out;
    for (int i = 0; i < view->list()->count(); ++i) out << view->list()->item(i)->text();
    return out;
  };
  QTest::keyClicks(view->filterBox(), "SETUP_SCROLL");
  ASSERT_TRUE(QTest::qWaitFor([&] { return labels() == QStringList{"0002_Map"}; }, kWait))
      << labels().join(", ").toStdString();
  // The open script as it is being edited.
  view->setEditorText("class Game_Actor\n  def setup_scroll; end\nend\n");
  view->filterBox()->setText("setup_scroll");
  EXPECT_EQ(labels(), (QStringList{"0001_Actor", "0002_Map"}));
  view->filterBox()->setText("title");  // names still match
  EXPECT_EQ(labels(), (QStringList{"0003_Title"}));
}

// The filter reads each script through the model once, however fast the keys come,
// and again only after the model wrote it.
TEST(ScriptFilterReads, EachScriptIsReadOnceUntilItIsWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkpath("Scripts");
  std::vector<ScriptEntry> entries;
  for (const char* name : {"0001_A.rb", "0002_B.rb", "0003_C.rb"}) {
    QFile f(dir.path() + "/Scripts/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("# ") + name + "\n");
    entries.push_back({name, false});
  }
  std::mutex m;
  std::map<std::string, int> reads;
  core::CommandSurface surface = core::makeCommandSurface();
  CoreClient client([&](const std::string& name, const Json& args, const core::CallContext& ctx) {
    if (name == "read_project_file") {
      std::lock_guard lock(m);
      ++reads[args.value("relativePath", std::string())];
    }
    return surface.call(name, args, ctx);
  });
  ProjectModel model(&client);
  model.setProject(dir.path());
  ScriptEditorView view(&model);
  view.setProject(dir.path(), entries);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }, kWait));
  auto readsOf = [&](const std::string& file) {
    std::lock_guard lock(m);
    return reads[file];
  };
  QTest::keyClicks(view.filterBox(), "0002_b");  // six keys before any answer
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return readsOf("Scripts/0003_C.rb") == 1 && view.list()->count() == 1; }, kWait));
  QTest::qWait(50);
  EXPECT_EQ(readsOf("Scripts/0002_B.rb"), 1);
  EXPECT_EQ(readsOf("Scripts/0003_C.rb"), 1);
  bool written = false;
  model.writeText("Scripts/0003_C.rb", "# now about 0002_b too\n", [&](auto) { written = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return written; }, kWait));
  // The written script is read again for the filter, and now matches.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.list()->count() == 2; }, kWait));
  EXPECT_EQ(readsOf("Scripts/0003_C.rb"), 2);
  EXPECT_EQ(readsOf("Scripts/0002_B.rb"), 1);
}

}  // namespace
}  // namespace tavrel::ui
