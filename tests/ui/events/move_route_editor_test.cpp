// The move route editor as the user drives it: opening, adding and removing
// commands with the selection rules, the parameters per code, the results of
// OK and of closing with changes, and a route written back through the model,
// packed and read by Ruby with the engine's classes.

#include "ui/events/move_route_editor.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/converter.h"
#include "model/event_node.h"
#include "tests/support/ruby_marshal.h"
#include "ui/events/picker_field.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
// Milliseconds, as an upper limit: the waits end as soon as their condition holds.
constexpr int kWait = 20000;

// Builds a route as it is stored, with the closing code 0. Its repeat and skippable values are the
// opposite of what the editor assumes for missing ones, so a test can tell loaded flags from
// defaults.
ordered_json routeOf(std::vector<int64_t> codes, bool withEnd = true) {
  ordered_json list = ordered_json::array();
  for (int64_t c : codes) list.push_back({{"code", c}, {"parameters", ordered_json::array()}});
  if (withEnd) list.push_back({{"code", 0}, {"parameters", ordered_json::array()}});
  return {{"repeat", false}, {"skippable", true}, {"wait", false}, {"list", list}};
}

// The editor's route leaves out the closing code 0, so an empty route gives an empty vector here.
std::vector<int64_t> codes(const MoveRouteEditor& e) {
  std::vector<int64_t> out;
  for (const auto& c : e.route().list) out.push_back(c.code);
  return out;
}

// Fixture for tests that drive the editor's widgets directly, without a project behind them.
class MoveRouteEditorTest : public ::testing::Test {
 protected:
  // The assertions compare visible text, and the language belongs to one shared instance that
  // another test may have changed.
  void SetUp() override { Localisation::instance().setLanguage("en"); }
  // commandRoute tells a route in an event command from a page's own route, which decides the
  // title and whether a wait box can exist. Switch 1 has a name and higher ids have none, so both
  // forms of the switch summary can be tested.
  static MoveRouteRequest request(ordered_json route, bool commandRoute = false,
                                  rpg::Engine engine = rpg::Engine::VxAce) {
    MoveRouteRequest r;
    r.route = std::move(route);
    r.commandRoute = commandRoute;
    r.target = commandRoute ? QStringLiteral("Player") : QStringLiteral("Autonomous");
    r.context.engine = engine;
    r.context.switches = {"", "Door open"};
    return r;
  }
};

TEST_F(MoveRouteEditorTest, OpeningAnEmptyRouteShowsTheNoticeAndSelectsNothing) {
  MoveRouteEditor e(request(routeOf({})));
  EXPECT_EQ(e.titleLabel()->text(), "Autonomous Movement Route");
  EXPECT_EQ(e.targetLabel()->text(), "Target: Autonomous");
  EXPECT_EQ(e.selectedIndex(), -1);
  EXPECT_FALSE(e.emptyNotice()->isHidden());
  EXPECT_EQ(e.emptyNotice()->text(), "No movement commands defined. Add commands from the palette.");
  EXPECT_EQ(e.countLabel()->text(), "0 commands");
  // The end marker is a row of the list widget but not a command, hence one row beside a count of
  // 0.
  ASSERT_EQ(e.commandList()->count(), 1);
  EXPECT_EQ(e.commandList()->item(0)->text(), "@   < End of Route >");
  EXPECT_EQ(e.waitBox(), nullptr);  // a page's route
  EXPECT_EQ(e.palette()->currentIndex(), 0);
  EXPECT_FALSE(e.repeatBox()->isChecked());
  EXPECT_TRUE(e.skippableBox()->isChecked());

  // No route at all: repeat on, as the engine's editor starts one.
  MoveRouteEditor fresh(request(nullptr, true));
  EXPECT_TRUE(fresh.repeatBox()->isChecked());
  EXPECT_EQ(fresh.titleLabel()->text(), "Set Movement Route");
  ASSERT_NE(fresh.waitBox(), nullptr);
  // XP's routes have no wait, so its editor shows none and writes none.
  MoveRouteEditor xp(request(nullptr, true, rpg::Engine::Xp));
  EXPECT_EQ(xp.waitBox(), nullptr);
  EXPECT_FALSE(xp.currentResult().contains("wait"));
}

// A new command goes in after the selected one and becomes the selection itself, so repeated
// clicks build a route in order. Indexes count from zero while the row texts count from one.
TEST_F(MoveRouteEditorTest, AddingMovingAndDeletingKeepTheSelectionRules) {
  MoveRouteEditor e(request(routeOf({})));
  e.paletteButton(rpg::kMoveRandom)->click();  // nothing selected: appended and selected
  EXPECT_EQ(codes(e), (std::vector<int64_t>{9}));
  EXPECT_EQ(e.selectedIndex(), 0);
  EXPECT_TRUE(e.emptyNotice()->isHidden());
  EXPECT_EQ(e.countLabel()->text(), "1 command");

  MoveRouteEditor five(request(routeOf({1, 2, 3, 4, 5})));
  EXPECT_EQ(five.selectedIndex(), 0);
  EXPECT_FALSE(five.moveUpButton()->isEnabled());
  five.selectIndex(2);
  five.paletteButton(rpg::kTurnLeft)->click();  // third of five selected: goes fourth
  EXPECT_EQ(codes(five), (std::vector<int64_t>{1, 2, 3, 17, 4, 5}));
  EXPECT_EQ(five.selectedIndex(), 3);
  EXPECT_EQ(five.commandList()->item(3)->text(), "4   Turn Left");
  // Speed has one palette button per value, and the value goes straight into the parameters. The
  // new command lands at index 4, behind the turn just added.
  five.paletteButton(rpg::kMoveChangeSpeed, 6)->click();
  EXPECT_EQ(five.route().list[4].parameters, ordered_json::parse("[6]"));
  // The selection follows the moved command, from index 4 to 3, so a second call would move the
  // same one again.
  five.moveSelectedUp();
  EXPECT_EQ(codes(five), (std::vector<int64_t>{1, 2, 3, 29, 17, 4, 5}));
  EXPECT_EQ(five.selectedIndex(), 3);
  // Index 6 is the last of seven commands. The end row below it is no place to move to.
  five.selectIndex(6);
  EXPECT_FALSE(five.moveDownButton()->isEnabled());
  EXPECT_TRUE(five.moveUpButton()->isEnabled());

  MoveRouteEditor three(request(routeOf({1, 2, 3})));
  three.selectIndex(2);
  three.deleteSelected();  // the last of three: the new last is selected
  EXPECT_EQ(codes(three), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(three.selectedIndex(), 1);
  three.selectIndex(0);
  three.deleteSelected();  // the one that moves into the place stays selected
  EXPECT_EQ(three.selectedIndex(), 0);
  EXPECT_EQ(codes(three), (std::vector<int64_t>{2}));
  three.deleteSelected();  // the only one: nothing selected
  EXPECT_EQ(three.selectedIndex(), -1);
  EXPECT_FALSE(three.deleteButton()->isEnabled());
  EXPECT_FALSE(three.emptyNotice()->isHidden());

  // Clear All asks first; only its confirmation empties the list.
  MoveRouteEditor clear(request(routeOf({1, 2})));
  clear.clearButton()->click();
  ASSERT_NE(clear.question(), nullptr);
  EXPECT_EQ(clear.question()->text(), "Clear all movement commands from this route?");
  clear.question()->button(3)->click();  // Cancel
  EXPECT_EQ(codes(clear), (std::vector<int64_t>{1, 2}));
  // After a cancel the button must ask anew, not act on the earlier question.
  clear.clearButton()->click();
  ASSERT_NE(clear.question(), nullptr);
  clear.question()->button(4)->click();
  EXPECT_TRUE(clear.route().list.empty());
  EXPECT_EQ(clear.selectedIndex(), -1);
}

// Each case clicks a palette button, works the panel's widgets and compares the stored parameters
// and the row's text. The parameters are compared as dumped text, so key order and number types
// count too: 128.0 would not pass for 128.
TEST_F(MoveRouteEditorTest, EachCodesParameterPanelWritesItsParameters) {
  struct Case {
    int64_t code;
    int button;  // the palette button's parameter (speed, frequency), else -1
    // An empty function checks the parameters a fresh command starts with.
    std::function<void(MoveRouteEditor&)> edit;
    // Compact JSON, exactly as dump() writes it.
    const char* parameters;
    // The row's text without its leading number.
    const char* summary;
  };
  // Expected values can differ from what a widget holds. The frequency box counts from zero, so
  // index 4 is stored as 5, while the blend box's index 2 is stored unchanged. A wait of 45 frames
  // at 60 a second is 0.75 s, shown as 0.8s.
  const std::vector<Case> cases = {
      {rpg::kMoveWait, -1, [](MoveRouteEditor& e) { e.framesBox()->setValue(45); }, "[45]",
       "Wait: 45f (0.8s)"},
      {rpg::kMoveJump, -1,
       [](MoveRouteEditor& e) {
         e.xOffsetBox()->setValue(2);
         e.yOffsetBox()->setValue(-1);
       },
       "[2,-1]", "Jump (X: +2, Y: -1)"},
      {rpg::kMoveSwitchOn, -1, [](MoveRouteEditor&) {}, "[1]", "Switch [1 Door open] = ON"},
      {rpg::kMoveSwitchOff, -1,
       [](MoveRouteEditor& e) {
         e.switchField()->openPicker();  // the data picker, above the editor
         ASSERT_NE(e.switchField()->picker(), nullptr);
         // Id 12 lies beyond the context's two switch entries but within the picker's minimum of
         // twenty rows. It has no name, so the summary shows the number alone.
         e.switchField()->picker()->select(12);
         e.switchField()->picker()->confirm();
       },
       "[12]", "Switch [12] = OFF"},
      {rpg::kMoveChangeFrequency, 3, [](MoveRouteEditor& e) { e.frequencyBox()->setCurrentIndex(4); }, "[5]",
       "Change Frequency: 5"},
      {rpg::kMoveChangeOpacity, -1, [](MoveRouteEditor& e) { e.opacitySlider()->setValue(128); }, "[128]",
       "Change Opacity: 128"},
      {rpg::kMoveChangeBlendMode, -1, [](MoveRouteEditor& e) { e.blendBox()->setCurrentIndex(2); }, "[2]",
       "Change Blend: Sub"},
      {rpg::kMoveScript, -1, [](MoveRouteEditor& e) { e.scriptEdit()->setPlainText("@through = true"); },
       R"(["@through = true"])", "Script: @through = true"},
      {rpg::kMoveChangeGraphic, -1,
       [](MoveRouteEditor& e) {
         // Typed key by key, so the route is updated through the field's own signals as with a
         // user.
         QTest::keyClicks(e.graphicNameEdit(), "Actor2");
         e.graphicIndexBox()->setValue(5);
       },
       R"(["Actor2",5])", "Change Graphic: Actor2 [5]"},
      {rpg::kMovePlaySe, -1,
       [](MoveRouteEditor& e) {
         // The pitch is left alone and must still be written, as 100.
         QTest::keyClicks(e.seNameEdit(), "Door1");
         e.seVolumeBox()->setValue(60);
       },
       R"([{"name":"Door1","volume":60,"pitch":100}])", "Play SE: \"Door1\""},
      {rpg::kThroughOn, -1, [](MoveRouteEditor&) {}, "[]", "Through ON"},
  };
  for (const Case& c : cases) {
    // A fresh editor for every case puts the new command at index 0, where the checks look.
    MoveRouteEditor e(request(routeOf({})));
    ASSERT_NE(e.paletteButton(c.code, c.button), nullptr) << c.code;
    e.paletteButton(c.code, c.button)->click();
    c.edit(e);
    EXPECT_EQ(e.route().list.at(0).parameters.dump(), c.parameters) << c.code;
    EXPECT_EQ(e.commandList()->item(0)->text().toStdString(), std::string("1   ") + c.summary) << c.code;
    EXPECT_EQ(e.parametersHeading()->text(), "Command Parameters  #1");
  }
  // The wait's seconds to two decimals; a code without parameters says so.
  MoveRouteEditor e(request(routeOf({15, 1})));
  // The first command is selected on opening, so the panel already edits the wait. 100 frames at
  // 60 a second are 1.666 s, rounded to 1.67.
  e.framesBox()->setValue(100);
  EXPECT_EQ(e.secondsLabel()->text(), "1.67 s");
  e.selectIndex(1);
  EXPECT_EQ(static_cast<QLabel*>(e.parameterPages()->currentWidget())->text(),
            "This command has no parameters to edit.");
  // Switching rows fills the panel without writing into the new row.
  EXPECT_EQ(e.route().list[1].parameters, ordered_json::array());
  EXPECT_EQ(e.route().list[0].parameters, ordered_json::parse("[100]"));
}

// Covers the ways out of the editor. accept() leaves a route in result(); reject() leaves none,
// and asks first if something was changed.
TEST_F(MoveRouteEditorTest, OkHandsBackTheRouteAndClosingWithChangesAsks) {
  {  // A page route read without wait gets none; a command's route has one.
    // The route has nothing but an empty list, so the dump shows what is filled in: repeat on,
    // skippable off and the closing code 0. No wait key appears, because the input had none.
    MoveRouteEditor page(request({{"list", ordered_json::array()}}));
    page.paletteButton(rpg::kMoveUp)->click();
    page.accept();
    ASSERT_TRUE(page.result().has_value());
    EXPECT_EQ(
        page.result()->dump(),
        R"({"repeat":true,"skippable":false,"list":[{"code":4,"parameters":[]},{"code":0,"parameters":[]}]})");
    MoveRouteEditor command(request(routeOf({}), true));
    command.waitBox()->setChecked(true);
    command.accept();
    ASSERT_TRUE(command.result().has_value());
    EXPECT_EQ((*command.result())["wait"], true);
  }
  {  // Unchanged: closing closes, with nothing handed back.
    MoveRouteEditor e(request(routeOf({1})));
    // Shown first, since isVisible() would be false for a window never opened and the check below
    // would prove nothing.
    e.show();
    e.reject();
    EXPECT_EQ(e.question(), nullptr);
    EXPECT_FALSE(e.isVisible());
    EXPECT_FALSE(e.result().has_value());
  }
  struct Case {
    int answer;
    bool staysOpen;
    bool result;
  };
  // Button 3 returns to the editor, 2 closes without a route and 1 closes with the changed one.
  for (const Case& c : {Case{3, true, false}, Case{2, false, false}, Case{1, false, true}}) {
    MoveRouteEditor e(request(routeOf({1})));
    e.show();
    e.paletteButton(rpg::kMoveLeft)->click();
    e.reject();
    ASSERT_NE(e.question(), nullptr);
    // The question alone must not close the editor; that waits for the answer.
    EXPECT_TRUE(e.isVisible());
    e.question()->button(c.answer)->click();
    EXPECT_EQ(e.isVisible(), c.staysOpen) << c.answer;
    EXPECT_EQ(e.result().has_value(), c.result) << c.answer;
    if (c.result) {
      // The added command stands behind the one that was selected on opening.
      EXPECT_EQ(codes(e), (std::vector<int64_t>{1, 2}));
    }
  }
}

TEST_F(MoveRouteEditorTest, OpenedWithoutBlockingItAnswersOnceAndTargetsAreNamed) {
  // -1 is the player, 0 the event that holds the command, and a positive number an event's id.
  EXPECT_EQ(moveRouteTargetName(-1), "Player");
  EXPECT_EQ(moveRouteTargetName(0), "This Event");
  EXPECT_EQ(moveRouteTargetName(7), "Event #7");
  EXPECT_EQ(autonomousTargetName(), "Autonomous");

  QWidget window;
  window.show();
  // Every callback is kept, so an editor that answered twice would show up in the size.
  std::vector<std::optional<ordered_json>> answers;
  // QPointer turns null when the editor is deleted, which lets the test see the deletion without
  // touching freed memory.
  QPointer<MoveRouteEditor> e = openMoveRouteEditor(
      request(routeOf({})), &window, [&](std::optional<ordered_json> r) { answers.push_back(r); });
  ASSERT_TRUE(e);
  e->paletteButton(rpg::kMoveUp)->click();
  e->accept();
  // The answer is already there when accept() returns, with no event loop run in between.
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ((*answers[0])["list"][0]["code"], 4);
  QTRY_VERIFY_WITH_TIMEOUT(!e, kWait);  // deleted once closed

  QPointer<MoveRouteEditor> cancelled = openMoveRouteEditor(
      request(routeOf({1})), &window, [&](std::optional<ordered_json> r) { answers.push_back(r); });
  cancelled->reject();  // nothing changed: no question, no route
  // Closing without a route still calls back, with nullopt, so the caller learns that the editor
  // is done.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[1].has_value());
}

// A page's route edited in the editor, written through the project model,
// packed and read by Ruby.
class RouteThroughTheModel : public MoveRouteEditorTest {
 protected:
  // Returns the lines Ruby prints, or an empty string after a recorded failure, which then fails
  // the caller's comparison as well. ASSERT macros return nothing and so cannot be used in a
  // function that returns a string; hence ADD_FAILURE with an explicit return.
  std::string editAndPack(const char* fixture, const char* engine, rpg::Engine e, const char* ext) {
    root_ = fs::path(dir_.path().toStdString()) / fixture;
    // Works on a copy in the temporary folder, because unpacking, saving and packing all write
    // into the project.
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / fixture, root_, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root_);
    EXPECT_TRUE(unpacked.ok()) << unpacked.error();
    model_.setProject(QString::fromStdString(root_.string()));
    const std::string file = "YAML/Map001.yaml";
    const yaml::YamlDocument* doc = nullptr;
    // The document arrives through a callback, and doc stays null until then or if opening failed,
    // so one wait covers both.
    model_.open(file, [&](Result<const yaml::YamlDocument*> d) { doc = d ? *d : nullptr; });
    if (!QTest::qWaitFor([&] { return doc != nullptr; }, kWait)) {
      ADD_FAILURE() << "Map001 did not open";
      return {};
    }
    const yaml::YamlNode* events = doc->root()->get("events");
    if (!events || !events->isMapping() || events->size() == 0) {
      ADD_FAILURE() << "no events in " << fixture;
      return {};
    }
    // The first event's key serves twice: as a step in the path of the edit and as the hash index
    // in the Ruby script.
    eventId_ = events->key(0)->text();
    // The node is used twice: as plain JSON to fill the editor, and again beside the result when
    // that is turned back into a node.
    const yaml::YamlNode* route = events->value(0)->get("pages")->item(0)->get("move_route");
    MoveRouteRequest r = request(yaml::toPlain(*route), false, e);
    MoveRouteEditor editor(r);
    // Each click inserts after the selection, so the three commands follow one another. They end
    // up just before the closing code 0 only if the page's route starts with at most one command,
    // and the last(4) check in the script relies on that.
    editor.paletteButton(rpg::kMoveWait)->click();
    editor.paletteButton(rpg::kMovePlaySe)->click();
    QTest::keyClicks(editor.seNameEdit(), "Door1");
    editor.paletteButton(rpg::kMoveChangeGraphic)->click();
    QTest::keyClicks(editor.graphicNameEdit(), "Hero");
    editor.accept();
    EXPECT_TRUE(editor.result().has_value());
    if (!editor.result()) return {};

    model::Edit edit;
    // The path leads from the events through the id and the first page to its move_route, the same
    // route the script reads back. The whole node is replaced, not single fields.
    edit.changes.push_back(model::Change::replace(
        file,
        {model::PathStep::byKey("events"), model::PathStep::byKey(eventId_), model::PathStep::byKey("pages"),
         model::PathStep::at(0), model::PathStep::byKey("move_route")},
        model::toMoveRouteNode(*editor.result(), route, engine)));
    // Applying changes the document in the model; the file is written by the save that follows,
    // and packing needs that file.
    EXPECT_TRUE(model_.apply(std::move(edit)).ok());
    bool saved = false;
    model_.save(file, [&](std::optional<QString> error) {
      // The streamed message is evaluated only when the expectation fails, so error is not read
      // while it is empty.
      EXPECT_FALSE(error.has_value()) << error->toStdString();
      saved = true;
    });
    if (!QTest::qWaitFor([&] { return saved; }, kWait)) {
      ADD_FAILURE() << "Map001 was not written";
      return {};
    }
    auto packed = convert::packProject(root_, std::string("Map001"));
    EXPECT_TRUE(packed.ok()) << packed.error();
    // Prints the route's class, the distinct classes of its commands and the last four codes, then
    // the sound's class, name and volume, and the graphic's parameters. uniq reduces the command
    // classes to one name only if all of them agree.
    return test_support::runRubyOnDataFile(
        root_,
        "r = map.instance_variable_get(:@events)[" + eventId_ +
            "].instance_variable_get(:@pages)[0].instance_variable_get(:@move_route)\n"
            "l = r.instance_variable_get(:@list)\n"
            "puts r.class.name, l.map { |c| c.class.name }.uniq.join(','), l.map { |c| "
            "c.instance_variable_get(:@code) }.last(4).join(',')\n"
            "se = l.find { |c| c.instance_variable_get(:@code) == 44 "
            "}.instance_variable_get(:@parameters)[0]\n"
            "puts se.class.name, se.instance_variable_get(:@name), se.instance_variable_get(:@volume)\n"
            "g = l.find { |c| c.instance_variable_get(:@code) == 41 }.instance_variable_get(:@parameters)\n"
            "puts g.inspect\n",
        root_ / "Data" / (std::string("Map001.") + ext));
  }

  // The copied project lives in this folder, which is deleted with the fixture at the end of each
  // test.
  QTemporaryDir dir_;
  fs::path root_;
  std::string eventId_;
  CoreClient client_;
  // Holds a pointer to client_, which must therefore be declared before it and destroyed after it.
  ProjectModel model_{&client_};
};

// Only names were typed, so the volume of 80 and the graphic index of 0 are the editor's defaults
// for new commands.
TEST_F(RouteThroughTheModel, VxAceRouteKeepsTheEnginesClasses) {
  EXPECT_EQ(editAndPack("vxace-srpg", "vxace", rpg::Engine::VxAce, "rvdata2"),
            "RPG::MoveRoute\nRPG::MoveCommand\n15,44,41,0\nRPG::SE\nDoor1\n80\n[\"Hero\", 0]\n");
}

// XP stores the sound as RPG::AudioFile where VX Ace has RPG::SE, and its graphic command takes
// four parameters instead of two. The same clicks must therefore give different data for each
// engine.
TEST_F(RouteThroughTheModel, XpRouteKeepsTheEnginesClasses) {
  EXPECT_EQ(editAndPack("xp-pancake", "xp", rpg::Engine::Xp, "rxdata"),
            "RPG::MoveRoute\nRPG::MoveCommand\n15,44,41,0\nRPG::AudioFile\nDoor1\n80\n[\"Hero\", 0, 2, 0]\n");
}

}  // namespace
}  // namespace tavrel::ui
