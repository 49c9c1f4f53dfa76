#include "ui/shell/script_editor_view.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ui/shell/code_editor.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {
namespace {

constexpr int kWait = 10000;

class ScriptEditorViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("Scripts");
    model_.setProject(dir_.path());
    Localisation::instance().setLanguage("en");
  }

  QString path(const QString& name) const { return dir_.path() + "/Scripts/" + name; }

  void writeScript(const QString& name, const QByteArray& bytes) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  QByteArray readScript(const QString& name) const {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  // A project whose list starts with separators, as the engine's usually does.
  std::vector<ScriptEntry> standardProject() {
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

  QStringList rowLabels(const ScriptEditorView& view) const {
    QStringList out;
    for (int i = 0; i < view.list()->count(); ++i) out << view.list()->item(i)->text();
    return out;
  }

  QTemporaryDir dir_;
  CoreClient client_;
  ProjectModel model_{&client_};
};

TEST_F(ScriptEditorViewTest, OpensOnFirstNonEmptyScriptWithSeparatorsHiddenAndCounted) {
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), standardProject());

  EXPECT_EQ(view.selectedFile(), "0002_Game_Actor.rb");
  QTRY_COMPARE_WITH_TIMEOUT(view.editorText(), QString("class Game_Actor\nend\n"), kWait);
  EXPECT_FALSE(view.isDirty());

  EXPECT_EQ(rowLabels(view), (QStringList{"0002_Game_Actor", "0004_Game_Map"}));
  ASSERT_FALSE(view.separatorToggle()->isHidden());
  EXPECT_EQ(view.separatorToggle()->toolTip(), "Show 3 empty separator scripts");

  view.separatorToggle()->click();
  EXPECT_EQ(view.list()->count(), 5);
  EXPECT_EQ(view.separatorToggle()->toolTip(), "Hide empty separator scripts");

  view.filterBox()->setText("GAME");
  EXPECT_EQ(rowLabels(view), (QStringList{"0002_Game_Actor", "0004_Game_Map"}));
}

TEST_F(ScriptEditorViewTest, ListWithoutSeparatorsHasNoToggle) {
  writeScript("0001_Main.rb", "rgss_main { }\n");
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), {{"0001_Main.rb", false}});
  EXPECT_TRUE(view.separatorToggle()->isHidden());
}

TEST_F(ScriptEditorViewTest, SwitchingWithUnsavedEditsWritesTheCurrentScriptFirst) {
  ScriptEditorView view(&model_);
  QSignalSpy dirty(&view, &SectionView::dirtyChanged);
  QSignalSpy written(&model_, &ProjectModel::filesWritten);
  view.setProject(dir_.path(), standardProject());
  QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), kWait);

  view.setEditorText("class Game_Actor\n  attr_reader :level\nend\n");
  EXPECT_TRUE(view.isDirty());
  ASSERT_FALSE(dirty.isEmpty());
  EXPECT_TRUE(dirty.last().at(0).toBool());

  view.selectScript("0004_Game_Map.rb");
  QTRY_COMPARE_WITH_TIMEOUT(view.editorText(), QString("class Game_Map\nend\n"), kWait);
  EXPECT_EQ(readScript("0002_Game_Actor.rb"), "class Game_Actor\n  attr_reader :level\nend\n");
  EXPECT_FALSE(view.isDirty());
  EXPECT_FALSE(dirty.last().at(0).toBool());
  // The write went through the project model, which tells whoever keeps data of the file.
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(written.first().at(0).toStringList(), QStringList{"Scripts/0002_Game_Actor.rb"});
}

TEST_F(ScriptEditorViewTest, FailedReadNeverLeadsToAWrite) {
  auto entries = standardProject();
  // Not valid UTF-8: the core refuses to read it as text.
  writeScript("0004_Game_Map.rb", QByteArray("class \xff\xfe Map\n"));
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), entries);
  QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), kWait);

  view.selectScript("0004_Game_Map.rb");
  QTRY_VERIFY_WITH_TIMEOUT(view.statusMessage().startsWith("Failed to read script: "), kWait);
  EXPECT_TRUE(view.editorText().isEmpty()) << "the previous script's text must not stay under this name";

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
  view.save([&](bool result) { called = true, ok = result; });
  EXPECT_TRUE(called);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(QDir(dir_.path() + "/Scripts").isEmpty());
}

TEST_F(ScriptEditorViewTest, FailedSaveKeepsTheSelectionAndTheDirtyState) {
  ScriptEditorView view(&model_);
  view.setProject(dir_.path(), standardProject());
  QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), kWait);
  view.setEditorText("changed\n");

  // A folder in place of the file makes the write fail.
  QFile::remove(path("0002_Game_Actor.rb"));
  QDir().mkpath(path("0002_Game_Actor.rb") + "/blocker");
  QSignalSpy failed(&view, &ScriptEditorView::saveFailed);
  view.selectScript("0004_Game_Map.rb");
  QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kWait);
  EXPECT_EQ(view.selectedFile(), "0002_Game_Actor.rb");
  EXPECT_TRUE(view.isDirty());
  EXPECT_TRUE(view.statusMessage().startsWith("Failed to save: "));
}

}  // namespace
}  // namespace tavrel::ui
