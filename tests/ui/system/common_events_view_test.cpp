// The Common Events section on each engine's fixture: the list and its
// filter, field edits and command list edits as steps of the project's
// history, and a save that packs into data Ruby's Marshal reads.

#include "ui/system/common_events_view.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "convert/converter.h"
#include "model/common_events.h"
#include "rpg/command_catalogue.h"
#include "rpg/schema.h"
#include "tests/support/ruby_marshal.h"
#include "tests/ui/system/history_mark.h"
#include "ui/events/command_list_editor.h"
#include "ui/events/picker_field.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
// Upper bound in milliseconds, so 20 seconds. The wait macro polls and goes on as soon as its
// condition holds, so a large value costs nothing on a passing run.
constexpr int kWait = 20000;

// One engine's parameters. The name is both the folder copied from TAVREL_FIXTURES_DIR and the
// source of the test suffix, and dataFile is the path, relative to the project root, that Ruby
// reads back after packing.
struct Fixture {
  const char* name;
  rpg::Engine engine;
  const char* dataFile;
};

const Fixture kFixtures[] = {
    {"xp-pancake", rpg::Engine::Xp, "Data/CommonEvents.rxdata"},
    {"vx-examplius", rpg::Engine::Vx, "Data/CommonEvents.rvdata"},
    {"vxace-srpg", rpg::Engine::VxAce, "Data/CommonEvents.rvdata2"},
};

// Gives each test its own unpacked copy of a fixture with a loaded view on it. The member order
// matters: model_ holds the address of client_ and view_ that of model_, and members are destroyed
// in reverse, so the view goes first and the temporary folder last.
class CommonEventsViewTest : public ::testing::TestWithParam<Fixture> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString()) / GetParam().name;
    // The tests save and pack into this folder, so they work on a copy and the shared fixture
    // stays as it was.
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / GetParam().name, root_, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root_);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    model_.setProject(QString::fromStdString(root_.string()));
    view_ = std::make_unique<CommonEventsView>(&model_, GetParam().engine);
    bool loaded = false;
    // The view already exists when the flag is connected, so loading has to finish later, from the
    // event loop that the wait below runs. A load that ended inside the constructor would never
    // set the flag.
    QObject::connect(view_.get(), &CommonEventsView::loaded, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, kWait);
    ASSERT_TRUE(loaded);  // a timeout above only returns
    // A project without common events gets some, written from scratch.
    if (view_->shownIds().empty()) {
      // This is an edit like any other: it leaves an unsaved step in the history, so a view
      // prepared this way starts dirty.
      ASSERT_TRUE(view_->setMaximum(3));
    }
    ASSERT_FALSE(view_->shownIds().empty());
  }

  // Looks an entry up by its stored id and not by its position, passing over items that are not
  // mappings. The result is null when no entry has the id, which the maximum test uses to prove
  // that a cut entry is gone. Call it again after an edit instead of keeping the pointer.
  const yaml::YamlNode* entry(int64_t id) const {
    const yaml::YamlNode* root = model_.find(model::kCommonEventsFile)->root();
    for (size_t i = 0; i < root->size(); ++i)
      if (root->item(i)->isMapping() && root->item(i)->get("id")->asInt() == id) return root->item(i);
    return nullptr;
  }
  // Follows both lookups without a check, so the id and the key must exist. Numbers come back as
  // text too: trigger 1 reads as "1".
  std::string field(int64_t id, const char* key) const { return entry(id)->get(key)->text(); }

  QTemporaryDir dir_;
  fs::path root_;
  CoreClient client_;
  ProjectModel model_{&client_};
  std::unique_ptr<CommonEventsView> view_;
};

// Each query starts from the full list in "all", so the checks can tell an entry that was found
// from a filter that did nothing.
TEST_P(CommonEventsViewTest, FilterMatchesNamesAndIdsWithOrWithoutPadding) {
  const std::vector<int64_t> all = view_->shownIds();
  const int64_t last = all.back();
  view_->setFilter(QString::number(last));
  std::vector<int64_t> shown = view_->shownIds();
  EXPECT_NE(std::find(shown.begin(), shown.end(), last), shown.end());
  // At least one entry has to disappear, otherwise a filter that ignores its text would pass the
  // check above.
  EXPECT_LT(shown.size(), all.size());
  // Pads the id with zeros to four digits, so 3 is searched as "0003".
  view_->setFilter(QStringLiteral("%1").arg(last, 4, 10, QLatin1Char('0')));
  shown = view_->shownIds();
  EXPECT_NE(std::find(shown.begin(), shown.end(), last), shown.end());
  // A name typed in another case finds its entry.
  view_->setFilter({});
  view_->selectEvent(all.front());
  // Nothing is selected first, so the typing goes into whatever name is there. The filter below is
  // only part of the typed text and in lower case, so it matches whether or not an old name
  // remains around it.
  QTest::keyClicks(view_->nameField(), QStringLiteral("Zqx Marker"));
  view_->setFilter(QStringLiteral("zqx mark"));
  EXPECT_EQ(view_->shownIds(), std::vector<int64_t>{all.front()});
  view_->setFilter(QStringLiteral("no such name at all"));
  EXPECT_TRUE(view_->shownIds().empty());
}

// Makes two edits, takes them back in reverse order and redoes one, comparing the model's data
// with the widgets at each stage.
TEST_P(CommonEventsViewTest, FieldEditsAreOneStepEachAndUndoRedoThroughTheHistory) {
  const int64_t id = view_->shownIds().front();
  view_->selectEvent(id);
  const std::string name = field(id, "name");
  const std::string trigger = field(id, "trigger");
  // Unsaved only when the set-up had to make the entries.
  const bool wasDirty = view_->isDirty();
  // Ties the dirty start to XP: its fixture is the one whose list SetUp has to fill.
  EXPECT_EQ(wasDirty, GetParam().engine == rpg::Engine::Xp);

  // With the old name selected, the first key replaces it and the rest extend it. These seven keys
  // must merge into one step, because a single undo further down has to bring the old name back.
  view_->nameField()->selectAll();
  QTest::keyClicks(view_->nameField(), QStringLiteral("Renamed"));
  EXPECT_EQ(field(id, "name"), "Renamed");
  EXPECT_TRUE(view_->isDirty());
  // Picks a value that differs from the present one, since choosing the same trigger adds no step:
  // "1" leads to 2, anything else to 1. Neither choice is 0, and the switch field is expected to
  // be enabled for both.
  const int other = trigger == "1" ? 2 : 1;
  view_->triggerField()->setCurrentIndex(other);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it by hand to reach the view's handler.
  Q_EMIT view_->triggerField()->activated(other);
  EXPECT_EQ(field(id, "trigger"), std::to_string(other));
  EXPECT_TRUE(view_->switchField()->isEnabled());

  // The trigger, then the whole typed name, each one step.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(field(id, "trigger"), trigger);
  EXPECT_EQ(view_->triggerField()->currentIndex(), std::stoi(trigger));
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(field(id, "name"), name);
  EXPECT_EQ(view_->nameField()->text().toStdString(), name);
  // On XP the step from SetUp is still in place after both undos, so the view stays dirty there.
  // On the other two engines it is back to its loaded state.
  EXPECT_EQ(view_->isDirty(), wasDirty);
  ASSERT_TRUE(view_->redo());
  EXPECT_EQ(field(id, "name"), "Renamed");
  EXPECT_EQ(view_->nameField()->text(), QStringLiteral("Renamed"));
  // Choosing the trigger it already has adds no step.
  markHistory(model_);
  Q_EMIT view_->triggerField()->activated(view_->triggerField()->currentIndex());
  // The tag belongs to the step on top of the history, so finding the mark there proves that
  // nothing was added after it.
  EXPECT_EQ(model_.undoTag(), kHistoryMark);
}

// Follows an edit all the way: widgets to model, model to disk through save, disk to the engine's
// data file through the packer, and that file into Ruby.
TEST_P(CommonEventsViewTest, SavedEditsPackIntoCommonEventsTheEngineReads) {
  const int64_t id = view_->shownIds().back();
  view_->selectEvent(id);
  view_->nameField()->selectAll();
  QTest::keyClicks(view_->nameField(), QStringLiteral("Packed Name"));
  // The box itself is not moved; the chosen value travels in the signal's argument. The 2 here and
  // the switch id 3 below come back in Ruby's output.
  Q_EMIT view_->triggerField()->activated(2);
  Q_EMIT view_->switchField()->changed(3);
  CommandListEditor* editor = view_->commandList();
  const size_t before = editor->commands().size();
  // Insertion goes in front of the selected row, so choosing the last row keeps it last. With a
  // single row the new command lands at index 0 and the old row moves to 1, which is why the
  // script reads list[-2].
  editor->selectCommands({before - 1});
  editor->insertCommand(250, rpg::defaultParameters(250, GetParam().engine));
  ASSERT_EQ(editor->commands().size(), before + 1);
  // Nothing is on disk before Save.
  EXPECT_TRUE(model_.modified(model::kCommonEventsFile));

  bool saved = false, ok = false;
  // The result arrives through the callback. "saved" says that it was called and "ok" what it
  // reported, so a failed save can be told from one that never ended.
  view_->save([&](bool result) {
    saved = true;
    ok = result;
  });
  QTRY_VERIFY_WITH_TIMEOUT(saved, kWait);
  ASSERT_TRUE(saved);  // a timeout above only returns
  ASSERT_TRUE(ok) << view_->saveError().toStdString();
  EXPECT_FALSE(view_->isDirty());
  // Packing comes after the save because the packer is given only the project folder and cannot
  // see edits held in the model.
  auto packed = convert::packProject(root_, std::string("CommonEvents"));
  ASSERT_TRUE(packed.ok()) << packed.error();

  // The loaded data is available to the script as "map". Each value is printed on its own line, in
  // the order of the expected string, and compact drops empty slots before the class names are
  // gathered.
  const std::string script = "e = map[" + std::to_string(id) + R"(]
iv = ->(o, k) { o.instance_variable_get("@#{k}") }
puts e.class.name, iv[e, :name], iv[e, :trigger], iv[e, :switch_id]
c = iv[e, :list][-2]
puts c.class.name, iv[c, :code], iv[c, :parameters][0].class.name
puts map.compact.map { |x| x.class.name }.uniq.join(',')
)";
  // XP has one class for every kind of audio, while VX and VX Ace have a separate one for sound
  // effects. It is checked on the first parameter of command 250.
  const std::string se = GetParam().engine == rpg::Engine::Xp ? "RPG::AudioFile" : "RPG::SE";
  EXPECT_EQ(test_support::runRubyOnDataFile(root_, script, root_ / GetParam().dataFile),
            "RPG::CommonEvent\nPacked Name\n2\n3\nRPG::EventCommand\n250\n" + se + "\nRPG::CommonEvent\n");
}

TEST_P(CommonEventsViewTest, AddDuplicateAndClearAreOneStepEachAndAFreshEventPacks) {
  const size_t count = view_->shownIds().size();
  // A new event, written from scratch: chosen, named, given a command.
  markHistory(model_);
  ASSERT_TRUE(view_->addEvent());
  // Ids run from 1 without gaps, so the next one is the count plus one: with three events the new
  // one gets 4.
  const int64_t fresh = static_cast<int64_t>(count) + 1;
  EXPECT_EQ(view_->selectedId(), fresh);
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(model_.undoTag(), kHistoryMark);
  EXPECT_EQ(view_->shownIds().size(), count);
  ASSERT_TRUE(view_->redo());
  // The undo removed the event that was selected, so it is chosen again before typing instead of
  // counting on redo to restore the selection.
  view_->selectEvent(fresh);
  QTest::keyClicks(view_->nameField(), QStringLiteral("Fresh"));
  Q_EMIT view_->triggerField()->activated(1);
  CommandListEditor* editor = view_->commandList();
  // A new event has one row, so inserting at index 0 leaves command 250 followed by the closing
  // row with code 0.
  editor->selectCommands({0});
  editor->insertCommand(250, rpg::defaultParameters(250, GetParam().engine));
  // Its copy goes to the end under the next id; the original keeps its id.
  ASSERT_TRUE(view_->duplicateEvent());
  const int64_t copy = fresh + 1;
  EXPECT_EQ(view_->selectedId(), copy);
  EXPECT_EQ(field(copy, "name"), "Fresh");
  EXPECT_EQ(entry(copy)->get("list")->size(), 2u);
  EXPECT_EQ(field(fresh, "name"), "Fresh");
  // Clearing the copy empties it as one step.
  markHistory(model_);
  ASSERT_TRUE(view_->clearEvent());
  EXPECT_EQ(field(copy, "name"), "");
  EXPECT_EQ(entry(copy)->get("trigger")->asInt(), 0);
  // A cleared event keeps one row and does not end up with an empty list.
  EXPECT_EQ(entry(copy)->get("list")->size(), 1u);
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(model_.undoTag(), kHistoryMark);
  EXPECT_EQ(field(copy, "name"), "Fresh");
  // The clear is redone so that the saved file holds one filled event and one empty one, and the
  // script can check both.
  ASSERT_TRUE(view_->redo());

  bool saved = false, ok = false;
  view_->save([&](bool result) {
    saved = true;
    ok = result;
  });
  QTRY_VERIFY_WITH_TIMEOUT(saved, kWait);
  ASSERT_TRUE(saved);  // a timeout above only returns
  ASSERT_TRUE(ok) << view_->saveError().toStdString();
  auto packed = convert::packProject(root_, std::string("CommonEvents"));
  ASSERT_TRUE(packed.ok()) << packed.error();
  // inspect makes the empty name visible as two quotes. map.size - 1 leaves out slot 0, so it
  // equals the copy's id: with three events at first, fresh is 4, copy is 5 and the array has 6
  // slots.
  const std::string script = "f = map[" + std::to_string(fresh) + "]\nc = map[" + std::to_string(copy) + R"(]
iv = ->(o, k) { o.instance_variable_get("@#{k}") }
puts f.class.name, iv[f, :id], iv[f, :name], iv[f, :trigger], iv[f, :switch_id]
puts iv[f, :list].map { |x| "#{x.class.name}:#{iv[x, :code]}" }.join(' '), iv[iv[f, :list][0], :parameters][0].class.name
puts c.class.name, iv[c, :id], iv[c, :name].inspect, iv[iv[c, :list][0], :code], map.size - 1
)";
  const std::string se = GetParam().engine == rpg::Engine::Xp ? "RPG::AudioFile" : "RPG::SE";
  // After "Fresh" come the trigger chosen above and then the switch id, a 1 that the test never
  // sets and that has to come from the new event itself.
  EXPECT_EQ(test_support::runRubyOnDataFile(root_, script, root_ / GetParam().dataFile),
            "RPG::CommonEvent\n" + std::to_string(fresh) +
                "\nFresh\n1\n1\nRPG::EventCommand:250 RPG::EventCommand:0\n" + se + "\nRPG::CommonEvent\n" +
                std::to_string(copy) + "\n\"\"\n0\n" + std::to_string(copy) + "\n");
}

// A route set in a common event's list (XP's 209, VX's and VX Ace's 205)
// keeps the engine's classes through save and pack: the route, its move
// commands and the step rows that list them.
TEST_P(CommonEventsViewTest, ARouteInACommonEventPacksWithTheMoveRouteClasses) {
  // Probes for Ruby before any work is done, with its output discarded, so that a machine without
  // it reports a skip and not a failure.
  if (std::system("ruby -e 'exit 0' >/dev/null 2>&1") != 0) GTEST_SKIP() << "ruby not installed";
  const rpg::Engine engine = GetParam().engine;
  const int64_t id = view_->shownIds().front();
  view_->selectEvent(id);
  CommandListEditor* editor = view_->commandList();
  const size_t before = editor->commands().size();
  const int64_t code = rpg::setMoveRouteCode(engine);
  rpg::Json parameters = rpg::defaultParameters(code, engine);
  // Parameter 1 of the command is the route. Its list gets two moves, code 1 without parameters
  // and code 15 with the value 4, and then the closing code 0.
  parameters[1]["list"] = rpg::Json::parse(
      R"([{"code": 1, "parameters": []}, {"code": 15, "parameters": [4]}, {"code": 0, "parameters": []}])");
  // Inserting at the top puts the route and its step rows at indexes 0 to 2, the slice the script
  // reads with list[0, 3].
  editor->selectCommands({0});
  editor->insertCommand(code, parameters);
  // One row for the command and one for each of the two moves; the closing code 0 gets no row of
  // its own.
  ASSERT_EQ(editor->commands().size(), before + 3) << "the route with its two step rows";
  bool saved = false, ok = false;
  view_->save([&](bool result) {
    saved = true;
    ok = result;
  });
  QTRY_VERIFY_WITH_TIMEOUT(saved, kWait);
  ASSERT_TRUE(ok) << view_->saveError().toStdString();
  auto packed = convert::packProject(root_, std::string("CommonEvents"));
  ASSERT_TRUE(packed.ok()) << packed.error();
  const std::string script = "list = map[" + std::to_string(id) + R"(].instance_variable_get(:@list)
iv = ->(o, k) { o.instance_variable_get("@#{k}") }
list[0, 3].each do |c|
  p = iv[c, :parameters]
  route = p.find { |v| v.class.name == 'RPG::MoveRoute' }
  steps = route ? iv[route, :list].map { |m| "#{m.class.name}:#{iv[m, :code]}" }.join(',') : ''
  puts "#{c.class.name} #{iv[c, :code]} #{p.map { |v| v.class.name }.join(',')} #{steps}"
  puts "  #{iv[p[0], :code]} #{iv[p[0], :parameters].inspect}" if p[0].class.name == 'RPG::MoveCommand'
end
)";
  const std::string c = std::to_string(code), step = std::to_string(rpg::moveRouteStepCode(engine));
  // Step rows carry no route, so their last column is empty and the line ends in a space. The
  // indented lines show each move's code and parameters, 1 with [] and 15 with [4].
  EXPECT_EQ(test_support::runRubyOnDataFile(root_, script, root_ / GetParam().dataFile),
            "RPG::EventCommand " + c +
                " Integer,RPG::MoveRoute RPG::MoveCommand:1,RPG::MoveCommand:15,RPG::MoveCommand:0\n"
                "RPG::EventCommand " +
                step +
                " RPG::MoveCommand \n  1 []\n"
                "RPG::EventCommand " +
                step + " RPG::MoveCommand \n  15 [4]\n");
}

TEST_P(CommonEventsViewTest, ChangeMaximumGrowsWithTaggedEntriesAndAsksBeforeCuttingUsedOnes) {
  const std::vector<int64_t> ids = view_->shownIds();
  const auto n = static_cast<int64_t>(ids.size());
  // With ids running from 1 to n, n serves below as both the count and the last id.
  ASSERT_EQ(ids.back(), n);
  std::vector<int64_t> asked;
  bool allow = false;
  // The handler holds "allow" by reference, so setting it to true later changes the answer without
  // installing a new handler.
  view_->setCutConfirmation([&](int64_t used) {
    asked.push_back(used);
    return allow;
  });

  // The same count is no step at all.
  markHistory(model_);
  EXPECT_TRUE(view_->setMaximum(n));
  EXPECT_EQ(model_.undoTag(), kHistoryMark);

  ASSERT_TRUE(view_->setMaximum(n + 2));
  ASSERT_EQ(view_->shownIds().size(), ids.size() + 2);
  for (int64_t id : {n + 1, n + 2}) {
    const yaml::YamlNode* e = entry(id);
    ASSERT_NE(e, nullptr) << id;
    EXPECT_EQ(e->tag(), "!ruby/object:RPG::CommonEvent");
    EXPECT_EQ(e->get("list")->size(), 1u);
    EXPECT_EQ(e->get("list")->item(0)->tag(), "!ruby/object:RPG::EventCommand");
  }
  // Cutting only empty entries asks nothing.
  ASSERT_TRUE(view_->setMaximum(n + 1));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(entry(n + 2), nullptr);

  // A named entry in the cut is asked about, with how many go; refused, nothing changes.
  view_->selectEvent(n + 1);
  QTest::keyClicks(view_->nameField(), QStringLiteral("Keep me"));
  view_->selectEvent(n);
  // Both entries in the coming cut need a name to count as used. Entry n may already have one from
  // the fixture, and then it is left alone.
  if (field(n, "name").empty()) QTest::keyClicks(view_->nameField(), QStringLiteral("Me too"));
  markHistory(model_);
  // With n = 3, going to 2 removes entries 3 and 4, both named, so the question carries 2. With n
  // = 1 the target stays 1, because 0 would be refused for its range and no question would be
  // asked.
  EXPECT_FALSE(view_->setMaximum(n - 1 > 0 ? n - 1 : n));
  if (n > 1) {
    EXPECT_EQ(asked, std::vector<int64_t>{2});
    EXPECT_EQ(model_.undoTag(), kHistoryMark);
    EXPECT_EQ(field(n + 1, "name"), "Keep me");
    allow = true;
    ASSERT_TRUE(view_->setMaximum(n - 1));
    EXPECT_EQ(view_->shownIds().size(), ids.size() - 1);
    ASSERT_TRUE(view_->undo());
    EXPECT_EQ(field(n + 1, "name"), "Keep me");
  }
  // Out of range is refused and shown.
  EXPECT_FALSE(view_->setMaximum(0));
  EXPECT_FALSE(view_->setMaximum(model::kMaxCommonEvents + 1));
  EXPECT_FALSE(view_->statusLabel()->text().isEmpty());
}

// GoogleTest allows only letters, digits and underscores in these suffixes, so "vx-examplius"
// becomes "vx_examplius".
INSTANTIATE_TEST_SUITE_P(Engines, CommonEventsViewTest, ::testing::ValuesIn(kFixtures), [](const auto& info) {
  std::string n = info.param.name;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
});

}  // namespace
}  // namespace tavrel::ui
