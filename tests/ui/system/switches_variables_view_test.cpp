// The Switches & Variables section on each engine's fixture: renames in
// place and count changes as steps of the project's history, and a save
// that packs into a System the engine reads.

#include "ui/system/switches_variables_view.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "convert/converter.h"
#include "tests/support/ruby_marshal.h"
#include "tests/ui/system/history_mark.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
// Upper bound in milliseconds for loading and saving; the wait ends as soon as its condition
// holds.
constexpr int kWait = 20000;
using Kind = SwitchesVariablesView::Kind;

// The folder name of a fixture and the packed System file inside it. No engine is needed here
// because this view is built without one.
struct Fixture {
  const char* name;
  const char* dataFile;
};

const Fixture kFixtures[] = {
    {"xp-pancake", "Data/System.rxdata"},
    {"vx-examplius", "Data/System.rvdata"},
    {"vxace-srpg", "Data/System.rvdata2"},
};

// Prepares a copied, unpacked project whose two lists each have at least one real slot. The view
// points to the model and the model to the client, so they are declared in the opposite order to
// the one in which they must be destroyed.
class SwitchesVariablesViewTest : public ::testing::TestWithParam<Fixture> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString()) / GetParam().name;
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / GetParam().name, root_, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root_);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    model_.setProject(QString::fromStdString(root_.string()));
    // Opens on the variables, which is what the first test expects currentKind to return.
    view_ = std::make_unique<SwitchesVariablesView>(&model_, Kind::Variables);
    bool loaded = false;
    QObject::connect(view_.get(), &SwitchesVariablesView::loaded, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, kWait);
    ASSERT_TRUE(loaded);  // a timeout above only returns
    // A project whose lists are empty (not even slot 0) gets slots first;
    // its tabs show twenty unnamed rows until then.
    for (Kind kind : {Kind::Switches, Kind::Variables}) {
      // Only a wholly empty list is filled; one that has even slot 0 is left as the fixture has
      // it.
      if (list(kind)->size() != 0) continue;
      EXPECT_EQ(view_->shownIds(kind).size(), 20u);
      ASSERT_TRUE(view_->setMaximum(kind, 20));
      // Twenty slots make 21 items, because item 0 is a placeholder that no row shows. This offset
      // explains the +1 and -1 in the counts below.
      ASSERT_EQ(list(kind)->size(), 21u);
      EXPECT_EQ(view_->shownIds(kind).size(), 20u);
    }
  }
  const yaml::YamlNode* list(Kind kind) const {
    return model_.find(model::kSystemFile)->root()->get(kind == Kind::Switches ? "switches" : "variables");
  }
  // An item's position is its id, since slot 0 is kept. The id must be inside the list: unlike the
  // view, the data has no rows beyond its end.
  std::string name(Kind kind, size_t id) const { return list(kind)->item(id)->text(); }

  QTemporaryDir dir_;
  fs::path root_;
  CoreClient client_;
  ProjectModel model_{&client_};
  std::unique_ptr<SwitchesVariablesView> view_;
};

TEST_P(SwitchesVariablesViewTest, RenameInPlaceIsOneStepAndTheSameNameAddsNone) {
  EXPECT_EQ(view_->currentKind(), Kind::Variables);
  for (Kind kind : {Kind::Switches, Kind::Variables}) {
    const size_t count = list(kind)->size() - 1;
    // Rows and slots agree only from twenty slots up, because a shorter list is still shown with
    // twenty rows.
    ASSERT_EQ(view_->shownIds(kind).size(), count);
    const std::string old = name(kind, 2);
    // Typed into the row's name cell, as a user edits in place.
    QTableWidget* table = view_->table(kind);
    // Rows count from 0 and ids from 1, so row 1 is id 2; column 0 holds the id and column 1 the
    // name. Setting the cell's text makes the table report a change, the same way a finished
    // in-place edit reaches the view.
    table->item(1, 1)->setText(QStringLiteral("Door Opened"));
    EXPECT_EQ(name(kind, 2), "Door Opened");
    EXPECT_TRUE(view_->isDirty());
    EXPECT_EQ(view_->shownName(kind, 2), QStringLiteral("Door Opened"));
    ASSERT_TRUE(view_->undo());
    EXPECT_EQ(name(kind, 2), old);
    EXPECT_EQ(view_->shownName(kind, 2).toStdString(), old);
    ASSERT_TRUE(view_->redo());
    EXPECT_EQ(view_->shownName(kind, 2), QStringLiteral("Door Opened"));
    // The same name again is no step.
    markHistory(model_);
    // Renaming to the present name counts as a success and returns true, yet it must leave the
    // mark on top.
    EXPECT_TRUE(view_->rename(kind, 2, QStringLiteral("Door Opened")));
    EXPECT_EQ(model_.undoTag(), kHistoryMark);
  }
  // The filter finds a row by name in any case and by its padded id.
  view_->setFilter(Kind::Switches, QStringLiteral("door opened"));
  EXPECT_EQ(view_->shownIds(Kind::Switches), std::vector<int64_t>{2});
  view_->setFilter(Kind::Switches, QStringLiteral("0002"));
  EXPECT_EQ(view_->shownIds(Kind::Switches), std::vector<int64_t>{2});
}

// Drives the table's real editor with key presses, once dropped and once committed, where the
// rename test sets the cell's text directly.
TEST_P(SwitchesVariablesViewTest, EscapeLeavesARenameInPlaceUndone) {
  view_->show();
  QTableWidget* table = view_->table(Kind::Variables);
  const std::string old = name(Kind::Variables, 1);
  markHistory(model_);
  table->setCurrentCell(0, 1);
  table->editItem(table->item(0, 1));
  // The table creates its cell editor as a child of the viewport while a cell is being edited, so
  // it has to be looked up after editItem.
  QWidget* editor = table->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("Typed then dropped"));
  QTest::keyClick(editor, Qt::Key_Escape);
  // A closed editor is only scheduled for deletion. Carrying that out now keeps the second lookup
  // below from finding the old editor.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(name(Kind::Variables, 1), old);
  EXPECT_EQ(model_.undoTag(), kHistoryMark);
  EXPECT_EQ(view_->shownName(Kind::Variables, 1).toStdString(), old);
  // Enter commits the same typing as one step.
  table->editItem(table->item(0, 1));
  editor = table->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // The name must end up as exactly "Kept", so this typing has to replace any text the editor
  // opened with.
  QTest::keyClicks(editor, QStringLiteral("Kept"));
  QTest::keyClick(editor, Qt::Key_Return);
  // Qt's item delegate queues the commit for the Return key, so the name reaches the model only
  // once events have been processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(name(Kind::Variables, 1), "Kept");
  EXPECT_NE(model_.undoTag(), kHistoryMark);
}

TEST_P(SwitchesVariablesViewTest, ChangeMaximumAsksBeforeCuttingNamedSlots) {
  const size_t count = list(Kind::Switches)->size() - 1;
  // Guards the fixture: the slot arithmetic below starts from the real end of the list.
  ASSERT_GE(count, 3u);
  std::vector<int64_t> asked;
  bool allow = false;
  // Records the number passed to each question. "allow" is read when the question comes, so the
  // same handler can first refuse and later agree.
  view_->setCutConfirmation([&](int64_t named) {
    asked.push_back(named);
    return allow;
  });
  markHistory(model_);
  EXPECT_TRUE(view_->setMaximum(Kind::Switches, static_cast<int64_t>(count)));
  EXPECT_EQ(model_.undoTag(), kHistoryMark);

  // "+20 Slots" adds twenty empty names, as one step.
  view_->addSlotsButton(Kind::Switches)->click();
  // Twenty new slots and slot 0 on top of the old count: a list with 20 slots goes from 21 items
  // to 41, and its last id is 40.
  EXPECT_EQ(list(Kind::Switches)->size(), count + 21);
  EXPECT_EQ(name(Kind::Switches, count + 20), "");
  EXPECT_EQ(view_->shownIds(Kind::Switches).size(), count + 20);
  // With 20 slots before the click these are ids 25 and 26. The cut to 24 below removes both and
  // also the empty ids 27 to 40, but only the two named ones are counted in the question.
  ASSERT_TRUE(view_->rename(Kind::Switches, static_cast<int64_t>(count + 5), QStringLiteral("Far")));
  ASSERT_TRUE(view_->rename(Kind::Switches, static_cast<int64_t>(count + 6), QStringLiteral("Farther")));
  // Cutting the two named ones asks, naming two; refused, nothing changes.
  markHistory(model_);
  EXPECT_FALSE(view_->setMaximum(Kind::Switches, static_cast<int64_t>(count + 4)));
  EXPECT_EQ(asked, std::vector<int64_t>{2});
  EXPECT_EQ(model_.undoTag(), kHistoryMark);
  EXPECT_EQ(list(Kind::Switches)->size(), count + 21);
  allow = true;
  ASSERT_TRUE(view_->setMaximum(Kind::Switches, static_cast<int64_t>(count + 4)));
  // One more than the requested count, again for slot 0.
  EXPECT_EQ(list(Kind::Switches)->size(), count + 5);
  // A single undo brings back the whole cut, names included.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(name(Kind::Switches, count + 6), "Farther");
  // Below one is refused and said.
  EXPECT_FALSE(view_->setMaximum(Kind::Variables, 0));
  EXPECT_FALSE(view_->statusLabel()->text().isEmpty());
}

TEST_P(SwitchesVariablesViewTest, SavedNamesAndCountsPackIntoTheEnginesSystem) {
  const size_t count = list(Kind::Variables)->size() - 1;
  ASSERT_TRUE(view_->rename(Kind::Switches, 1, QStringLiteral("Packed Switch")));
  ASSERT_TRUE(view_->setMaximum(Kind::Variables, static_cast<int64_t>(count + 20)));
  // The rename comes after the growth and targets the new last slot, so Ruby's [-1] proves both
  // that the name was saved and that the list ends where it should.
  ASSERT_TRUE(view_->rename(Kind::Variables, static_cast<int64_t>(count + 20), QStringLiteral("Last")));
  bool saved = false, ok = false;
  view_->save([&](bool result) {
    saved = true;
    ok = result;
  });
  QTRY_VERIFY_WITH_TIMEOUT(saved, kWait);
  ASSERT_TRUE(saved);  // a timeout above only returns
  ASSERT_TRUE(ok) << view_->saveError().toStdString();
  auto packed = convert::packProject(root_, std::string("System"));
  ASSERT_TRUE(packed.ok()) << packed.error();
  // Here "map" is the System object itself and not an array. The size is printed less one for slot
  // 0, so 20 variables grown by 20 print 40.
  const std::string script = R"(
iv = ->(o, k) { o.instance_variable_get("@#{k}") }
puts map.class.name, iv[map, :switches][1], iv[map, :variables].size - 1, iv[map, :variables][-1]
)";
  EXPECT_EQ(test_support::runRubyOnDataFile(root_, script, root_ / GetParam().dataFile),
            "RPG::System\nPacked Switch\n" + std::to_string(count + 20) + "\nLast\n");
}

TEST_P(SwitchesVariablesViewTest, ModesQueriesAndCountsOnAShortList) {
  // The fixture may have names past slot 5, so the cut is agreed to in advance; what is asked is
  // covered by the maximum test.
  view_->setCutConfirmation([](int64_t) { return true; });
  ASSERT_TRUE(view_->setMaximum(Kind::Switches, 5));
  ASSERT_EQ(list(Kind::Switches)->size(), 6u);
  // Wipes the five slots first, so the counts below depend only on the two names given next.
  for (int64_t id = 1; id <= 5; ++id) ASSERT_TRUE(view_->rename(Kind::Switches, id, QString()));
  ASSERT_TRUE(view_->rename(Kind::Switches, 2, QStringLiteral("Gate 12")));
  ASSERT_TRUE(view_->rename(Kind::Switches, 4, QStringLiteral("Bridge")));
  // Five slots still show twenty rows, in two columns of ten.
  EXPECT_EQ(view_->shownIds(Kind::Switches).size(), 20u);
  EXPECT_EQ(view_->tabText(Kind::Switches), QStringLiteral("Switches (20)"));
  QTableWidget* table = view_->table(Kind::Switches);
  EXPECT_EQ(table->rowCount(), 10);
  // Each half has three columns, so column 3 is the first one of the second half. Ten rows hold
  // ids 1 to 10 on the left, and row 0 on the right is id 11, kept in the cell's user data.
  ASSERT_NE(table->item(0, 3), nullptr) << "the second half starts past the first half's id, name and usages";
  EXPECT_EQ(table->item(0, 3)->data(Qt::UserRole).toLongLong(), 11);
  // Counts go by the rows shown and not by the slots stored: ids 6 to 20 do not exist in the data
  // yet but count as unused, giving 18 with ids 1, 3 and 5.
  EXPECT_EQ(view_->summaryText(Kind::Switches), QStringLiteral("Showing 20 of 20 (2 named, 18 unused)"));
  EXPECT_EQ(view_->modeText(Kind::Switches, SwitchesVariablesView::Mode::Named), QStringLiteral("Named (2)"));
  view_->setMode(Kind::Switches, SwitchesVariablesView::Mode::Named);
  EXPECT_EQ(view_->shownIds(Kind::Switches), (std::vector<int64_t>{2, 4}));
  view_->setMode(Kind::Switches, SwitchesVariablesView::Mode::Unused);
  EXPECT_EQ(view_->shownIds(Kind::Switches).size(), 18u);
  EXPECT_EQ(view_->summaryText(Kind::Switches), QStringLiteral("Showing 18 of 20 (2 named, 18 unused)"));
  view_->setMode(Kind::Switches, SwitchesVariablesView::Mode::All);
  // A padded id finds that id alone; a plain one also finds names holding it.
  struct Query {
    const char* text;
    std::vector<int64_t> ids;
  } queries[] = {{"0012", {12}}, {"12", {2, 12}}, {"#0004", {4}}, {"BRIDGE", {4}}, {"4", {4, 14}}};
  // "12" finds id 12 and also id 2, whose name is "Gate 12", while "0012" finds id 12 alone. "4"
  // is matched inside the id's digits, so 14 comes too. A leading # is accepted before a padded
  // id.
  for (const Query& q : queries) {
    view_->setFilter(Kind::Switches, QString::fromLatin1(q.text));
    EXPECT_EQ(view_->shownIds(Kind::Switches), q.ids) << q.text;
  }
  view_->setFilter(Kind::Switches, QStringLiteral("nothing like it"));
  EXPECT_EQ(view_->emptyText(Kind::Switches), QStringLiteral("No switches match your filter"));
  view_->setFilter(Kind::Switches, QString());
  EXPECT_TRUE(view_->emptyText(Kind::Switches).isEmpty());
  // "+20 Slots" on five slots: twenty past the twenty rows shown.
  view_->addSlotsButton(Kind::Switches)->click();
  // The new end is counted from the twenty rows on screen and not from the five stored slots: 40
  // slots plus slot 0, not 25 plus one.
  EXPECT_EQ(list(Kind::Switches)->size(), 41u);
  EXPECT_EQ(view_->tabText(Kind::Switches), QStringLiteral("Switches (40)"));
}

INSTANTIATE_TEST_SUITE_P(Engines, SwitchesVariablesViewTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                           // GoogleTest does not accept hyphens in parameter names, so
                           // "xp-pancake" becomes "xp_pancake".
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
}  // namespace tavrel::ui
