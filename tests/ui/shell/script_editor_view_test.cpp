/*
 * Runs the script editor section against real files: a temporary project folder holds small Ruby
 * scripts, a view is built on a project model and a core client, and results are read from the
 * widgets, the model or the disk. Reading and writing scripts finishes later, so tests that type
 * into a script first wait for its text or for the end of loading. The view names scripts by bare
 * file name, while the model keeps their edits under project paths such as
 * Scripts/0002_Game_Actor.rb. Language, theme and stored settings are shared by the whole process,
 * so several tests set or clear them explicitly.
 */
#include "ui/shell/script_editor_view.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRawFont>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include "ui/shell/code_editor.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/theme.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qscilexerruby.h>

namespace tavrel::ui {
namespace {

// Milliseconds, as an upper bound: a wait ends as soon as its condition holds, so the large value
// costs time only when something fails.
constexpr int kWait = 10000;

// Each test gets a fresh instance, and with it its own folder, client and model, so files and
// unsaved edits do not pass from one test to the next.
class ScriptEditorViewTest : public ::testing::Test {
 protected:
  // The Scripts folder has to exist before writeScript() opens files in it, since QFile creates no
  // folders. English is set here because the tests compare tooltips and messages word for word.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("Scripts");
    model_.setProject(dir_.path());
    Localisation::instance().setLanguage("en");
  }

  QString path(const QString& name) const { return dir_.path() + "/Scripts/" + name; }

  // The file is closed, and so flushed, when f goes out of scope; the bytes are on disk once this
  // returns. Taking a QByteArray lets a test write content that is not valid text.
  void writeScript(const QString& name, const QByteArray& bytes) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // An absent file gives a marker instead of empty bytes, so a deleted script cannot pass for an
  // empty one.
  QByteArray readScript(const QString& name) const {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  // A project whose list starts with separators, as the engine's usually does.
  std::vector<ScriptEntry> standardProject() {
    // Separators are zero-byte files here, but what marks them for the view is the flag in the
    // returned entries. The files must match those entries by name, because the view is given the
    // list and reads the text itself.
    writeScript("0001_Separator.rb", "");
    writeScript("0002_Game_Actor.rb", "class Game_Actor\nend\n");
    writeScript("0003_Separator.rb", "");
    writeScript("0004_Game_Map.rb", "class Game_Map\nend\n");
    writeScript("0005_Separator.rb", "");
    return {{"0001_Separator.rb", true},
            {"0002_Game_Actor.rb", false},
            {"0003_Separator.rb", true},
            {"0004_Game_Map.rb", false},
            {"0005_Separator.rb", true}};
  }

  // Reads the rows the list holds at this moment. Filtered scripts are expected to be absent from
  // it, not merely hidden, as a hidden item would still be counted.
  QStringList rowLabels(const ScriptEditorView& view) const {
    QStringList out;
    for (int i = 0; i < view.list()->count(); ++i) out << view.list()->item(i)->text();
    return out;
  }

  // Members are destroyed in reverse order: the model goes before the client it points to, and the
  // folder is deleted last.
  QTemporaryDir dir_;
  CoreClient client_;
  ProjectModel model_{&client_};
};

TEST_F(ScriptEditorViewTest, OpensOnFirstNonEmptyScriptWithSeparatorsHiddenAndCounted) {
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), standardProject());

  // The selection is checked at once but the text is waited for: choosing the script is immediate,
  // while its content arrives later.
  EXPECT_EQ(view.selectedFile(), "0002_Game_Actor.rb");
  QTRY_COMPARE_WITH_TIMEOUT(view.editorText(), QString("class Game_Actor\nend\n"), kWait);
  EXPECT_FALSE(view.isDirty());

  EXPECT_EQ(rowLabels(view), (QStringList{"0002_Game_Actor", "0004_Game_Map"}));
  ASSERT_FALSE(view.separatorToggle()->isHidden());
  // The three are entries 1, 3 and 5 of standardProject().
  EXPECT_EQ(view.separatorToggle()->toolTip(), "Show 3 empty separator scripts");

  view.separatorToggle()->click();
  EXPECT_EQ(view.list()->count(), 5);
  EXPECT_EQ(view.separatorToggle()->toolTip(), "Hide empty separator scripts");

  // Upper case on purpose: the filter ignores case. The separators are switched on at this point,
  // yet drop out because their names do not contain the word.
  view.filterBox()->setText("GAME");
  EXPECT_EQ(rowLabels(view), (QStringList{"0002_Game_Actor", "0004_Game_Map"}));
}

TEST_F(ScriptEditorViewTest, ListWithoutSeparatorsHasNoToggle) {
  writeScript("0001_Main.rb", "rgss_main { }\n");
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), {{"0001_Main.rb", false}});
  EXPECT_TRUE(view.separatorToggle()->isHidden());
}

TEST_F(ScriptEditorViewTest, SwitchingScriptsWritesNothingAndKeepsTheEditWithItsUndo) {
  ScriptEditorView view(&model_);
  // Both spies exist before the project is set, so the later counts cover the whole test, loading
  // included.
  QSignalSpy dirty(&view, &SectionView::dirtyChanged);
  QSignalSpy written(&model_, &ProjectModel::filesWritten);
  view.setProject(dir_.path(), standardProject());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }, kWait));

  // Typed, so the editor has an undo history.
  const QString edited = "# level\nclass Game_Actor\nend\n";
  // Inserting at the very start makes the expected text simply the new line followed by the old
  // content.
  view.editor()->setCursorPosition(0, 0);
  view.editor()->insert("# level\n");
  ASSERT_EQ(view.editorText(), edited);
  EXPECT_TRUE(view.isDirty());
  ASSERT_FALSE(dirty.isEmpty());
  EXPECT_TRUE(dirty.last().at(0).toBool());
  // Held in the project model, so Save (and the close prompt) know of it.
  EXPECT_EQ(model_.modifiedFiles(), std::vector<std::string>{"Scripts/0002_Game_Actor.rb"});

  view.selectScript("0004_Game_Map.rb");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.editorText() == QString("class Game_Map\nend\n"); }, kWait))
      << view.editorText().toStdString();
  // A write that should not happen cannot be waited for, so the event loop runs a little longer to
  // let a stray one show up before the disk is compared.
  QTest::qWait(20);
  EXPECT_EQ(readScript("0002_Game_Actor.rb"), "class Game_Actor\nend\n");
  EXPECT_EQ(written.size(), 0);
  EXPECT_FALSE(view.isDirty());  // the script shown has no edits
  EXPECT_TRUE(view.isUnsaved("0002_Game_Actor.rb"));
  EXPECT_FALSE(view.isUnsaved("0004_Game_Map.rb"));

  // Back: the edit is there, and so is its undo.
  view.selectScript("0002_Game_Actor.rb");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.editorText() == edited; }, kWait))
      << view.editorText().toStdString();
  EXPECT_TRUE(view.isDirty());
  // Undo runs until nothing is left, because one insertion need not be one undo step. Arriving
  // back at the text on disk must also clear the modified state, in the view and in the model.
  ASSERT_TRUE(view.editor()->isUndoAvailable());
  while (view.editor()->isUndoAvailable()) view.editor()->undo();
  EXPECT_EQ(view.editorText(), "class Game_Actor\nend\n");
  EXPECT_FALSE(view.isDirty());
  EXPECT_TRUE(model_.modifiedFiles().empty());

  // Save writes it, through the project model.
  view.editor()->redo();
  while (view.editor()->isRedoAvailable()) view.editor()->redo();
  EXPECT_EQ(view.editorText(), edited);
  bool saved = false;
  // The model wants the path within the project, with the Scripts/ prefix, and reports success as
  // an empty optional.
  model_.save("Scripts/0002_Game_Actor.rb", [&](std::optional<QString> error) { saved = !error; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return saved; }, kWait));
  EXPECT_EQ(readScript("0002_Game_Actor.rb"), edited.toUtf8());
  EXPECT_FALSE(view.isDirty());
  // The spy has been counting since before the project was set, so one entry also shows that
  // typing, switching, undo and redo wrote nothing.
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(written.first().at(0).toStringList(), QStringList{"Scripts/0002_Game_Actor.rb"});
}

TEST_F(ScriptEditorViewTest, RevertFileIsOfferedForUnsavedScriptsAndReadsTheDiskAgain) {
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), standardProject());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }, kWait));
  // The test owns the menu it gets, hence the unique_ptr. A second one is built after the edit,
  // because each menu is checked for the state at the time it was made.
  std::unique_ptr<QMenu> clean(view.makeContextMenu("0002_Game_Actor.rb"));
  auto* action = clean->findChild<QAction*>("revertFileAction");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), "Revert File");
  EXPECT_FALSE(action->isEnabled());

  view.setEditorText("broken\n");
  std::unique_ptr<QMenu> menu(view.makeContextMenu("0002_Game_Actor.rb"));
  action = menu->findChild<QAction*>("revertFileAction");
  ASSERT_TRUE(action && action->isEnabled());
  // Triggering the action only asks: the view emits the script's name and reverts nothing itself,
  // which is why the test then calls the model.
  QSignalSpy asked(&view, &ScriptEditorView::revertRequested);
  action->trigger();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.first().at(0).toString(), "0002_Game_Actor.rb");
  // What the window does once the user confirms.
  bool reverted = false;
  model_.revert("Scripts/0002_Game_Actor.rb", [&](std::optional<QString> error) { reverted = !error; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return reverted; }, kWait));
  // Waited for separately from the callback above, so the test does not depend on whether the
  // answer or the editor's new text comes first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.editorText() == QString("class Game_Actor\nend\n"); }, kWait))
      << view.editorText().toStdString();
  EXPECT_FALSE(view.isDirty());
  EXPECT_FALSE(view.isUnsaved("0002_Game_Actor.rb"));
}

TEST_F(ScriptEditorViewTest, FailedReadNeverLeadsToAWrite) {
  auto entries = standardProject();
  // Not valid UTF-8: the core refuses to read it as text.
  writeScript("0004_Game_Map.rb", QByteArray("class \xff\xfe Map\n"));
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), entries);
  // The first script has to be loaded before switching; otherwise an empty editor afterwards would
  // not show that the old text was removed.
  QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), kWait);

  view.selectScript("0004_Game_Map.rb");
  QTRY_VERIFY_WITH_TIMEOUT(view.statusMessage().startsWith("Failed to read script: "), kWait);
  EXPECT_TRUE(view.editorText().isEmpty()) << "the previous script's text must not stay under this name";

  // Gives a save something to write. Both routes are then tried, the view's save() and the
  // shortcut; the result of save() is ignored, as only the file on disk matters here.
  view.setEditorText("something else");
  bool finished = false;
  view.save([&](bool) { finished = true; });
  QTRY_VERIFY_WITH_TIMEOUT(finished, kWait);
  QTest::keyClick(view.editor(), Qt::Key_S, Qt::ControlModifier);
  // Calls are served in arrival order: once this answers, any write queued before it is done.
  bool drained = false;
  client_.call("get_default_project_path", Json::object(), &view, [&](const Json&) { drained = true; });
  QTRY_VERIFY_WITH_TIMEOUT(drained, kWait);
  EXPECT_EQ(readScript("0004_Game_Map.rb"), QByteArray("class \xff\xfe Map\n"));
}

TEST_F(ScriptEditorViewTest, CtrlSInTheEditorSavesEvenWhenNothingIsDirty) {
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), standardProject());
  QTRY_COMPARE_WITH_TIMEOUT(view.editorText(), QString("class Game_Actor\nend\n"), kWait);
  ASSERT_FALSE(view.isDirty());

  // With the file gone, a save of unchanged text becomes visible: the file has to come back. Had
  // it stayed, its content would look the same whether or not anything was written.
  QFile::remove(path("0002_Game_Actor.rb"));
  view.editor()->setFocus();
  QTest::keyClick(view.editor(), Qt::Key_S, Qt::ControlModifier);
  QTRY_COMPARE_WITH_TIMEOUT(readScript("0002_Game_Actor.rb"), QByteArray("class Game_Actor\nend\n"), kWait);
  QTRY_COMPARE_WITH_TIMEOUT(view.statusMessage(), QString("Saved!"), kWait);
}

TEST_F(ScriptEditorViewTest, EmptyListShowsNothingAndSaveDoesNothing) {
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), {});
  EXPECT_EQ(view.list()->count(), 0);
  EXPECT_TRUE(view.editorText().isEmpty());
  EXPECT_TRUE(view.selectedFile().isEmpty());
  bool ok = false, called = false;
  // No wait follows, so the callback must run before save() returns. With no script selected there
  // is nothing to do, and that counts as success.
  view.save([&](bool result) { called = true, ok = result; });
  EXPECT_TRUE(called);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(QDir(dir_.path() + "/Scripts").isEmpty());
}

TEST_F(ScriptEditorViewTest, FailedSaveKeepsTheSelectionAndTheDirtyState) {
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), standardProject());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }, kWait));
  view.setEditorText("changed\n");

  // A folder in place of the file makes the write fail.
  QFile::remove(path("0002_Game_Actor.rb"));
  // Creating the subfolder turns the script's own path into a folder that is not empty, so neither
  // opening it for writing nor moving a finished file over it can succeed.
  QDir().mkpath(path("0002_Game_Actor.rb") + "/blocker");
  QSignalSpy failed(&view, &ScriptEditorView::saveFailed);
  QSignalSpy saveAll(&view, &ScriptEditorView::saveAllRequested);
  QTest::keyClick(view.editor(), Qt::Key_S, Qt::ControlModifier);
  // The request is counted right after the key press, without a wait, whereas the failure of the
  // write is only known later and is waited for.
  EXPECT_EQ(saveAll.count(), 1) << "Ctrl+S in the editor is the window's Save too";
  ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, kWait));
  EXPECT_EQ(view.selectedFile(), "0002_Game_Actor.rb");
  EXPECT_TRUE(view.isDirty());
  EXPECT_TRUE(model_.modified("Scripts/0002_Game_Actor.rb"));
  EXPECT_TRUE(view.statusMessage().startsWith("Failed to save: "));
}

TEST_F(ScriptEditorViewTest, BadgesKeepTheScriptsNumberWhileFilteringAndAnEmptyResultSaysSo) {
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), standardProject());
  // A badge is the script's place in the list as it stands before filtering. Game_Map is the
  // second script while separators are hidden and the fourth entry once they are shown, so it
  // carries #2 or #4, and the filter \"map\" leaves #2 although it is then the first row.
  struct Case {
    bool showSeparators;
    const char* filter;
    QStringList labels;
    QStringList badges;
    QString empty;
  } cases[] = {
      {false, "", {"0002_Game_Actor", "0004_Game_Map"}, {"#1", "#2"}, ""},
      {false, "map", {"0004_Game_Map"}, {"#2"}, ""},
      {false, "zzz", {}, {}, "No scripts match"},
      {false, "separator", {}, {}, "No scripts match"},  // hidden separators do not match
      {true,
       "",
       {"0001_Separator", "0002_Game_Actor", "0003_Separator", "0004_Game_Map", "0005_Separator"},
       {"Separator", "#2", "Separator", "#4", "Separator"},
       ""},
      {true, "game", {"0002_Game_Actor", "0004_Game_Map"}, {"#2", "#4"}, ""},
      {true, "0005", {"0005_Separator"}, {"Separator"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + (c.showSeparators ? " (separators shown)" : ""));
    // The toggle's state is read from its tooltip, which names what a click would do: \"Show\"
    // means the separators are hidden now. Equal values below mean the wrong state, so the first
    // case clicks nothing (hidden, not wanted) and the fifth clicks once (hidden, but wanted).
    const bool hidden = view.separatorToggle()->toolTip().startsWith("Show");
    if (hidden == c.showSeparators) view.separatorToggle()->click();
    view.filterBox()->setText(c.filter);
    EXPECT_EQ(rowLabels(view), c.labels);
    EXPECT_EQ(view.rowBadges(), c.badges);
    EXPECT_EQ(view.emptyListText(), c.empty);
    // The list and the message replace each other: the list is hidden exactly when there is a
    // message to show.
    EXPECT_EQ(view.list()->isHidden(), !c.empty.isEmpty());
  }
  // The filter still holds \"0005\" from the last case, so setting \"zzz\" is a real change and
  // the message is asked for under the new language.
  Localisation::instance().setLanguage("it");
  view.filterBox()->setText("zzz");
  EXPECT_EQ(view.emptyListText(), "Nessuno script corrisponde");
  Localisation::instance().setLanguage("en");
}

TEST_F(ScriptEditorViewTest, SelectionSurvivesANewListAndANewViewOfTheSameProject) {
  auto entries = standardProject();
  {
    // The inner scope destroys this view before the next is built, so what the next one knows
    // cannot come from a living view.
    ScriptEditorView view(&model_);
    view.setProject(dir_.path(), entries);
    view.selectScript("0004_Game_Map.rb");
    QTRY_COMPARE_WITH_TIMEOUT(view.editorText(), QString("class Game_Map\nend\n"), kWait);
    // A new list for the same project (after Unpack Changes) keeps it.
    entries.push_back({"0006_Main.rb", false});
    writeScript("0006_Main.rb", "rgss_main { }\n");
    view.setProject(dir_.path(), entries);
    EXPECT_EQ(view.selectedFile(), "0004_Game_Map.rb");
  }
  // The view is rebuilt when the section opens again: it opens the same script.
  ScriptEditorView again(&model_);
  again.setProject(dir_.path(), entries);
  EXPECT_EQ(again.selectedFile(), "0004_Game_Map.rb");
  QTRY_COMPARE_WITH_TIMEOUT(again.editorText(), QString("class Game_Map\nend\n"), kWait);
  // Once the script is gone from the list, the default choice applies.
  entries.erase(entries.begin() + 3);
  // Index 3 was 0004_Game_Map.rb, the remembered script. The list now has no such entry, so the
  // choice falls to the first one that is not a separator.
  ScriptEditorView without(&model_);
  without.setProject(dir_.path(), entries);
  EXPECT_EQ(without.selectedFile(), "0002_Game_Actor.rb");
  // Another project starts from its own default.
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  ScriptEditorView elsewhere(&model_);
  // The list repeats a name from the first project, where a selection remembered by name alone
  // could show through. It is flagged as a separator here, so the default is 0007_Other.rb.
  elsewhere.setProject(other.path(), {{"0004_Game_Map.rb", true}, {"0007_Other.rb", false}});
  EXPECT_EQ(elsewhere.selectedFile(), "0007_Other.rb");
}

TEST_F(ScriptEditorViewTest, TheListWidthFollowsTheSplitterAndIsRemembered) {
  // Settings outlive the views and the process. A width left by an earlier run would replace the
  // default of 256 that is checked below.
  QSettings().remove("tavrel_script_list_width");
  int dragged = 0;
  {
    ScriptEditorView view(&model_);
    view.setProject(dir_.path(), standardProject());
    view.resize(1100, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSplitter* splitter = view.splitter();
    EXPECT_EQ(splitter->sizes().first(), 256);
    // In a QSplitter, handle 1 is the one between the first and second widget; handle 0 is not
    // shown.
    QWidget* handle = splitter->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(120, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(120, 0));
    dragged = splitter->sizes().first();
    // A drag of 120 from 256 should end near 376. The loose bound allows for the handle's own
    // offset, while the later comparison with the stored width is exact.
    EXPECT_GT(dragged, 300);
  }
  ScriptEditorView next(&model_);
  next.setProject(dir_.path(), standardProject());
  next.resize(1100, 600);
  next.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
  EXPECT_EQ(next.splitter()->sizes().first(), dragged);
  QSettings().remove("tavrel_script_list_width");
}

TEST_F(ScriptEditorViewTest, TheFiltersClearButtonSitsCentredInsideTheField) {
  Theme::apply(*qApp, ThemeMode::Dark, "blue");  // the padding of the window's style sheet
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), standardProject());
  view.resize(900, 500);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.filterBox()->setText("game");
  QToolButton* clear = nullptr;
  // The line edit may own more than one tool button, so the visible one is taken. It stays null if
  // none is visible, which the next check reports.
  for (QToolButton* b : view.filterBox()->findChildren<QToolButton*>())
    if (b->isVisible()) clear = b;
  ASSERT_NE(clear, nullptr);
  const QRect field = view.filterBox()->rect();
  QTRY_VERIFY_WITH_TIMEOUT(field.contains(clear->geometry()), kWait);
  EXPECT_LE(std::abs(clear->geometry().center().y() - field.center().y()), 2);
}

// Glyphs as drawn for `text` in `font`, and as the font maps each character alone.
std::pair<QList<quint32>, QList<quint32>> shapedAndPlain(const QFont& font, const QString& text) {
  // Lays the text out as a widget would, with the font's features applied, and joins the glyphs of
  // all runs in order. The second list comes straight from the font's character map, without
  // shaping, so the two differ as soon as a ligature is used.
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QList<quint32> shaped;
  for (const QGlyphRun& run : layout.glyphRuns()) shaped += run.glyphIndexes();
  return {shaped, QRawFont::fromFont(font).glyphIndexesForString(text)};
}

TEST_F(ScriptEditorViewTest, CodeEditorDrawsNoLigaturesAndWrapsOnlyOnRequest) {
  QSettings().remove("tavrel_script_soft_wrap");
  ScriptEditorView view(&model_);
  CodeEditor* editor = view.editor();
  const QFont font = editor->lexer()->font(QsciLexerRuby::Operator);
  // QFontInfo reports the font really in use. With a substitute that has no ligatures, the
  // comparison below would succeed without proving anything.
  ASSERT_TRUE(QFontInfo(font).family().contains("JetBrains Mono")) << "install fonts-jetbrains-mono";
  for (const char* text : {"a <= b", "a != b", "x -> y", "a == b || c >= d", "x ||= y"}) {
    SCOPED_TRACE(text);
    const auto [shaped, plain] = shapedAndPlain(font, QString::fromLatin1(text));
    EXPECT_EQ(shaped, plain) << "a ligature replaced the characters' own glyphs";
  }

  EXPECT_FALSE(editor->softWrap());
  EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapNone);
  ASSERT_FALSE(view.softWrapToggle()->isChecked());
  view.softWrapToggle()->click();
  EXPECT_TRUE(editor->softWrap());
  EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapWord);
  // The choice is kept for the next editor.
  ScriptEditorView next(&model_);
  EXPECT_TRUE(next.editor()->softWrap());
  EXPECT_TRUE(next.softWrapToggle()->isChecked());
  next.softWrapToggle()->click();
  // The temporary view is destroyed at the end of the statement; its fresh editor must pick up the
  // choice that was just switched off.
  EXPECT_FALSE(ScriptEditorView(&model_).editor()->softWrap());
  QSettings().remove("tavrel_script_soft_wrap");
}

// The line numbers sit on the theme's gutter colour in each theme, also after
// another script was shown (each shown script gets the Ruby colours anew).
TEST_F(ScriptEditorViewTest, TheGutterKeepsTheThemesColoursWhenAnotherScriptIsShown) {
  for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
    SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
    Theme::apply(*qApp, mode, "blue");
    ScriptEditorView view(&model_);
    view.setProject(dir_.path(), standardProject());
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // (The view opens on the script the last view of this project showed.)
    for (const char* name : {"0002_Game_Actor.rb", "0004_Game_Map.rb"}) {
      view.selectScript(name);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading() && view.selectedFile() == name; }, kWait));
    }
    // Whichever script the view opened on, the loop ends on this one, so at least one switch has
    // taken place.
    ASSERT_EQ(view.editorText().toStdString(), "class Game_Map\nend\n");
    CodeEditor* editor = view.editor();
    const ThemeColors& c = Theme::instance().colors();
    // Scintilla keeps colours with red in the lowest byte, the reverse of the usual notation:
    // #102030 becomes 0x302010.
    auto bgr = [](const QColor& q) { return long(q.red() | (q.green() << 8) | (q.blue() << 16)); };
    EXPECT_EQ(editor->SendScintilla(QsciScintilla::SCI_STYLEGETBACK, QsciScintilla::STYLE_LINENUMBER),
              bgr(c.editorGutter));
    EXPECT_EQ(editor->SendScintilla(QsciScintilla::SCI_STYLEGETFORE, QsciScintilla::STYLE_LINENUMBER),
              bgr(c.editorGutterText));
    // Below the text's two lines: the gutter's own colour, drawn.
    const QImage shot = editor->viewport()->grab().toImage();
    // The style values above only say what was set; this samples what was painted, three pixels
    // from the left edge.
    EXPECT_EQ(QColor(shot.pixel(3, shot.height() - 20)).name(), c.editorGutter.name());
  }
  // The theme belongs to the application, so the light one would otherwise stay for the tests that
  // follow.
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
}

// A Qt message handler is a plain function and cannot capture a local list, so the list is reached
// through this pointer. While it is null, messages are dropped.
QStringList* capturedWarnings = nullptr;
void captureWarnings(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (capturedWarnings) capturedWarnings->append(text);
}

TEST_F(ScriptEditorViewTest, PaintingUnderTheWindowsStyleLogsNoFontSizeWarnings) {
  QStringList warnings;
  capturedWarnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
  {
    // The window's style sheet sizes fonts in pixels, as the application runs.
    Theme::apply(*qApp, ThemeMode::Dark, "blue");
    ScriptEditorView view(&model_);
    view.setProject(dir_.path(), standardProject());
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE_WITH_TIMEOUT(view.editorText(), QString("class Game_Actor\nend\n"), kWait);
    view.separatorToggle()->click();
    // grab() paints the widget at once, so warnings raised by painting land in the list before the
    // test goes on.
    view.grab();
    Theme::apply(*qApp, ThemeMode::Light, "red");
    view.setEditorText("def x\n  a <= b\nend\n");
    view.grab();
  }
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
  qInstallMessageHandler(previous);
  capturedWarnings = nullptr;
  // Only this one warning counts; other messages caught meanwhile are ignored.
  for (const QString& w : warnings) EXPECT_FALSE(w.contains("Point size <= 0")) << w.toStdString();
}

}  // namespace
}  // namespace tavrel::ui
