// Command forms: every command of every fixture that has a form opens in
// it and applies back unchanged; edits write the engine's shapes, and a list
// of edited commands packs so that Ruby's Marshal reads the engine's classes.

#include "ui/events/command_form.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "convert/converter.h"
#include "model/command_list_edit.h"
#include "model/document_layout.h"
#include "rpg/command_catalogue.h"
#include "tests/support/ruby_marshal.h"
#include "ui/events/command_list_editor.h"
#include "ui/events/picker_field.h"
#include "ui/shell/i18n.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using rpg::Engine;
using rpg::EventCommand;
using rpg::Json;

// Checks that command forms read and write an event command's parameters without loss, using
// fixture projects and short hand-written parameter lists. A form is built from a code, its JSON
// parameters and an engine context; a test changes widgets and compares what parameters() returns.
// Larger tests put the resulting rows into a command list, pack it as a common event and let Ruby
// print what it loads. The class supplies the temporary project copies for this, and free helpers
// collect commands from YAML and find fields. Forms take their texts from one shared language
// setting, which each test starts in English.
class CommandFormTest : public ::testing::Test {
 protected:
  // Tests pick items by English text such as "Vehicle", and the language is shared by the whole
  // process, so one left in Italian by an earlier test would make those searches fail.
  void SetUp() override { Localisation::instance().setLanguage("en"); }

  // Copies and unpacks `fixture`; the root of the copy.
  fs::path unpack(const char* fixture) {
    // Checks here use EXPECT because the fatal ASSERT forms return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(dir_.isValid());
    // Each fixture gets its own folder under the test's temporary directory, so one test can
    // unpack several. The same fixture twice in one test would fail, as the copy does not
    // overwrite existing files.
    const fs::path root = fs::path(dir_.path().toStdString()) / fixture;
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / fixture, root, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root);
    EXPECT_TRUE(unpacked.ok()) << unpacked.error();
    return root;
  }

  // `list` as common event 1 of a copy of `fixture`, packed: what Ruby's
  // `script` prints of the packed file.
  std::string packAndRead(const char* fixture, Engine engine, const std::vector<EventCommand>& list,
                          std::string_view script) {
    // Works on a fresh copy of a real project, so packing finds the project files it expects and
    // the stored fixture is never changed.
    const fs::path root = unpack(fixture);
    // The leading empty item puts the event at index 1, which matches its id. Its empty list is
    // only a placeholder for the node set below.
    auto parsed = yaml::YamlDocument::parse(
        "- \n- !ruby/object:RPG::CommonEvent\n  id: 1\n  list: []\n  name: Test\n  switch_id: 1\n  trigger: "
        "0\n");
    EXPECT_TRUE(parsed.ok());
    // A failed EXPECT does not leave the function, so this return keeps the empty result from
    // being dereferenced.
    if (!parsed.ok()) return {};
    yaml::YamlDocument& doc = *parsed;
    // Builds the list's node with the engine's classes for the path item 1, "list". The edit is
    // only described here; the document changes when its node is put in place.
    auto edit = model::commandListEdit(doc, "YAML/CommonEvents.yaml",
                                       {model::PathStep::at(1), model::PathStep::byKey("list")},
                                       rpg::kCommonEventClass, list, engine, "x");
    EXPECT_TRUE(edit);
    if (!edit) return {};
    // The node is moved into the document, so the edit must not be used after this.
    doc.root()->item(1)->set("list", std::move(edit->changes[0].node));
    // The stream is a temporary and closes at the end of the statement, so the whole file is on
    // disk before packing reads it.
    std::ofstream(root / "YAML/CommonEvents.yaml", std::ios::binary)
        << model::serializeDocument(doc, "CommonEvents.yaml");
    // Only CommonEvents is packed, which is the one file the script reads.
    auto packed = convert::packProject(root, std::string("CommonEvents"));
    EXPECT_TRUE(packed.ok()) << packed.error();
    // Each engine has its own data file extension, and the packed file is looked for under that
    // name.
    const std::string ext = engine == Engine::Xp ? "rxdata" : engine == Engine::Vx ? "rvdata" : "rvdata2";
    return test_support::runRubyOnDataFile(root, script, root / "Data" / ("CommonEvents." + ext));
  }

  // Removed with everything in it when the test object goes, so each test starts with an empty
  // directory.
  QTemporaryDir dir_;
};

// Every event command in a plain YAML tree: mappings with a code and a
// parameter list inside a list.
void collectCommands(const Json& value, std::vector<EventCommand>& out) {
  // Walks arrays and objects to any depth. A command is taken whole and not searched further, so
  // anything nested in its parameters is not collected on its own.
  if (value.is_array()) {
    for (const Json& item : value) {
      // Both the short keys c, p, i and the long ones are accepted. The indent is required as
      // well, so a record with only a code and parameters, such as a step of a move route, is not
      // taken for an event command.
      if (item.is_object() && (item.contains("c") || item.contains("code")) &&
          (item.contains("p") || item.contains("parameters")) &&
          (item.contains("i") || item.contains("indent")))
        out.push_back(rpg::eventCommandFromJson(item));
      else
        collectCommands(item, out);
    }
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) collectCommands(item, out);
  }
}

TEST_F(CommandFormTest, EveryFixtureCommandWithAFormAppliesBackUnchanged) {
  // The last number is the least count of commands that must be checked. For xp-pancake it is 0,
  // so that fixture may hold none with a form.
  const struct {
    const char* fixture;
    Engine engine;
    size_t atLeast;
  } cases[] = {
      {"xp-pancake", Engine::Xp, 0}, {"vx-examplius", Engine::Vx, 100}, {"vxace-srpg", Engine::VxAce, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const fs::path root = unpack(c.fixture);
    std::vector<EventCommand> commands;
    for (const auto& entry : fs::directory_iterator(root / "YAML")) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      auto doc = yaml::YamlDocument::parse(text.str());
      // A file that does not parse is passed over; the minimum counts below keep the test from
      // passing on nothing.
      if (doc) collectCommands(yaml::toPlain(*doc), commands);
    }
    rpg::CommandContext context;
    context.engine = c.engine;
    size_t checked = 0;
    std::map<int64_t, size_t> perCode;
    for (const EventCommand& command : commands) {
      if (!hasCommandForm(command.code, c.engine)) continue;
      // The final false opens the form for a command that already exists; tests of new commands
      // pass true. No widget is touched, so any difference comes from reading and writing alone.
      CommandForm form(command.code, command.parameters, context, {}, false);
      EXPECT_EQ(form.parameters(), command.parameters) << command.code << " " << command.parameters.dump();
      ++checked;
      ++perCode[command.code];
    }
    EXPECT_GE(checked, c.atLeast);
    // The most used commands are among those checked.
    if (c.engine != Engine::Xp) {
      // Reading a code that was not seen adds it with a count of 0, so a missing code fails here
      // by its number.
      for (int64_t code : {101, 401, 111, 121, 201}) EXPECT_GT(perCode[code], 0u) << code;
    }
  }
}

// A list as JSON text, for messages that show what changed.
std::string listText(const std::vector<EventCommand>& list) {
  Json out = Json::array();
  for (const EventCommand& command : list) out.push_back(rpg::eventCommandToJson(command));
  return out.dump();
}

// Every command list in a plain YAML tree.
void collectLists(const Json& value, std::vector<std::vector<EventCommand>>& out) {
  // An array counts as a list only when each of its items is a command. With one item of another
  // kind, or no items, it is searched for lists further in. A code and parameters are enough here;
  // no indent is asked for.
  if (value.is_array()) {
    std::vector<EventCommand> list;
    for (const Json& item : value)
      if (item.is_object() && (item.contains("c") || item.contains("code")) &&
          (item.contains("p") || item.contains("parameters")))
        list.push_back(rpg::eventCommandFromJson(item));
    // The sizes are equal only if no item was left out, so a mixed array never gives a shortened
    // list.
    if (!list.empty() && list.size() == value.size()) {
      out.push_back(std::move(list));
      return;
    }
    for (const Json& item : value) collectLists(item, out);
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) collectLists(item, out);
  }
}

// In the list editor, every fixture command with a form opened and applied
// with OK leaves its list exactly as it was, its block rows included.
TEST_F(CommandFormTest, EveryFixtureCommandAppliedInItsListChangesNothing) {
  const struct {
    const char* fixture;
    Engine engine;
  } cases[] = {{"xp-pancake", Engine::Xp}, {"vx-examplius", Engine::Vx}, {"vxace-srpg", Engine::VxAce}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const fs::path root = unpack(c.fixture);
    std::vector<std::vector<EventCommand>> lists;
    for (const auto& entry : fs::directory_iterator(root / "YAML")) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      auto doc = yaml::YamlDocument::parse(text.str());
      if (doc) collectLists(yaml::toPlain(*doc), lists);
    }
    rpg::CommandContext context;
    context.engine = c.engine;
    // One editor serves all lists of a fixture, each replacing the last through setCommands.
    CommandListEditor editor(context);
    size_t applied = 0;
    for (const auto& list : lists) {
      editor.setCommands(list);
      // Taken from the editor and not from the file, so the comparison measures only what the
      // dialog does.
      const std::vector<EventCommand> before = editor.commands();
      for (size_t i = 0; i < before.size(); ++i) {
        // Continuation rows are skipped because they belong to the command above them, whose
        // dialog covers them.
        if (!hasCommandForm(before[i].code, c.engine) || rpg::isContinuationCode(before[i].code)) continue;
        editor.selectCommands({i});
        editor.openEditDialog();
        // The cast gives null if no dialog opened or if it is of another kind, and the test stops
        // there before using it.
        auto* dialog = qobject_cast<CommandEditDialog*>(editor.openDialog());
        ASSERT_NE(dialog, nullptr) << before[i].code;
        dialog->okButton()->click();
        ++applied;
        // Compares the whole list after each OK, so a lost or doubled branch row is caught at the
        // command that caused it. It is fatal because later indices would no longer fit a changed
        // list.
        ASSERT_EQ(listText(editor.commands()), listText(before)) << before[i].code;
        // A question would mean that the editor saw the unchanged command as a change to its
        // block.
        EXPECT_EQ(editor.question(), nullptr);
      }
      // Applying without a change must leave no step in the history, even after each command of
      // the list was opened.
      EXPECT_FALSE(editor.canUndo());
    }
    if (c.engine != Engine::Xp) {
      EXPECT_GE(applied, 100u);
    }
  }
}

// The index is a position in the command's parameters, not a count of visible widgets. In a
// variable condition the compared value is field 3 and the operator field 4, as in [1,4,0,7,3]. A
// field that is absent or of another type is reported with its index.
template <typename W>
W* fieldOf(CommandForm& form, size_t index) {
  W* widget = qobject_cast<W*>(form.field(index));
  EXPECT_NE(widget, nullptr) << "field " << index;
  return widget;
}

TEST_F(CommandFormTest, EachEngineHasTheFormsOfItsOwnCommands) {
  // A code in "with" must have a form and one in "without" must not. The same number can be
  // another command in another engine, so each engine has its own lists.
  struct Case {
    Engine engine;
    std::vector<int64_t> with, without;
  };
  // Codes that need a form in all three engines, although their parameters may differ between
  // them.
  const std::vector<int64_t> common{101, 102, 103, 106, 108, 111, 117, 118, 119, 121, 122, 123, 124, 125, 126,
                                    127, 128, 129, 201, 202, 203, 223, 224, 225, 231, 232, 233, 234, 235, 236,
                                    241, 242, 245, 246, 249, 250, 301, 302, 303, 311, 312, 313, 314, 315, 316,
                                    317, 318, 319, 320, 321, 322, 331, 332, 333, 334, 335, 336, 355};
  const Case cases[] = {
      // XP moves its routes with 209; its 205 is the fog's tone, 207 / 208 its animation and transparency.
      {Engine::Xp, {204, 205, 207, 208, 209}, {211, 212, 213}},
      {Engine::Vx, {204, 205, 211, 212, 213, 230}, {207, 208, 209}},
      {Engine::VxAce, {204, 205, 211, 212, 213, 230, 339}, {207, 208, 209}},
  };
  for (const Case& c : cases) {
    for (int64_t code : common)
      EXPECT_TRUE(hasCommandForm(code, c.engine)) << code << " " << engineName(c.engine);
    for (int64_t code : c.with)
      EXPECT_TRUE(hasCommandForm(code, c.engine)) << code << " " << engineName(c.engine);
    for (int64_t code : c.without)
      EXPECT_FALSE(hasCommandForm(code, c.engine)) << code << " " << engineName(c.engine);
    // Rows that only close a block have nothing to edit.
    for (int64_t code : {0, 404, 412, 413, 604}) EXPECT_FALSE(hasCommandForm(code, c.engine)) << code;
  }
}

// Every command the engine's editor offers that has parameters has a form:
// none is left to the read-only view.
TEST_F(CommandFormTest, EveryAddableCommandWithParametersHasAForm) {
  for (Engine engine : {Engine::Xp, Engine::Vx, Engine::VxAce}) {
    for (int64_t code : rpg::addableCommands(engine)) {
      const Json defaults = rpg::defaultParameters(code, engine);
      // Commands without parameters are left out, since a form would have nothing to edit.
      if (defaults.is_array() && !defaults.empty()) {
        EXPECT_TRUE(hasCommandForm(code, engine))
            << code << " " << engineName(engine) << " " << defaults.dump();
      }
    }
  }
}

// Every text a form shows comes from the catalogue, in English and Italian.
TEST_F(CommandFormTest, EveryFormsTextsAreInBothCatalogues) {
  for (const char* language : {"en", "it"}) {
    // Set before the forms are built, as they take their texts in the current language when they
    // are made.
    Localisation::instance().setLanguage(language);
    for (Engine engine : {Engine::Xp, Engine::Vx, Engine::VxAce}) {
      rpg::CommandContext context;
      context.engine = engine;
      const std::vector<int64_t> codes = commandFormCodes(engine);
      // Guards against an empty or shortened list of codes, with which the loops below would check
      // little or nothing.
      EXPECT_GT(codes.size(), 50u);
      for (int64_t code : codes) {
        CommandForm form(code, rpg::defaultParameters(code, engine), context, {}, true);
        // Gathers labels, buttons, combo items and placeholders, including those of nested
        // widgets, because a missing text can sit in any of them.
        QStringList texts;
        for (QLabel* label : form.findChildren<QLabel*>()) texts << label->text();
        for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) texts << button->text();
        for (QComboBox* box : form.findChildren<QComboBox*>())
          for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        for (QLineEdit* edit : form.findChildren<QLineEdit*>()) texts << edit->placeholderText();
        for (const QString& text : texts)
          EXPECT_FALSE(text.contains("commandForm."))
              << language << " " << code << ": " << text.toStdString();
        // A new command's form opens on the engine's defaults and writes them back.
        if (code != 302) {
          EXPECT_EQ(form.parameters(), rpg::defaultParameters(code, engine)) << code;
        }
      }
    }
  }
  // The setting is shared by the process and the last pass left it in Italian.
  Localisation::instance().setLanguage("en");
}

// Every text the form shows now.
QStringList shownTexts(const QWidget& form) {
  // Finds child widgets at any depth, whether visible or not, and reads each combo's whole list,
  // not just its current item. Spin box prefixes are included because they can carry words too.
  QStringList texts;
  for (QLabel* label : form.findChildren<QLabel*>()) texts << label->text();
  for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) texts << button->text();
  for (QComboBox* box : form.findChildren<QComboBox*>())
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  for (QLineEdit* edit : form.findChildren<QLineEdit*>()) texts << edit->placeholderText();
  for (QSpinBox* box : form.findChildren<QSpinBox*>()) texts << box->prefix();
  return texts;
}

// Every condition type, operand and the fields that follow their choices
// show catalogue texts, in English and Italian.
TEST_F(CommandFormTest, EveryVariantsTextsAreInBothCatalogues) {
  for (const char* language : {"en", "it"}) {
    Localisation::instance().setLanguage(language);
    for (Engine engine : {Engine::Xp, Engine::Vx, Engine::VxAce}) {
      rpg::CommandContext context;
      context.engine = engine;
      for (int64_t code : commandFormCodes(engine)) {
        CommandForm form(code, rpg::defaultParameters(code, engine), context, {}, true);
        QStringList texts = shownTexts(form);
        // Null for a form without variants. The loop below then does nothing, and only the texts
        // gathered at the start are checked.
        auto* selector = form.findChild<QComboBox*>("variantSelector");
        for (int v = 0; selector && v < selector->count(); ++v) {
          // Switching the variant replaces the fields, so the texts are gathered again after each
          // switch.
          selector->setCurrentIndex(v);
          texts << shownTexts(form);
          // Each choice of every other combo, for the fields that follow it.
          std::vector<QPointer<QComboBox>> boxes;
          for (QComboBox* box : form.findChildren<QComboBox*>())
            if (box != selector) boxes.emplace_back(box);
          // Walks the combos present when the variant was chosen. Those that appear later are not
          // stepped through, but their texts are gathered with the rest of the form.
          for (const QPointer<QComboBox>& box : boxes)
            for (int i = 0; box && i < box->count(); ++i) {
              box->setCurrentIndex(i);
              texts << shownTexts(form);
            }
        }
        // Catalogue keys begin with commandForm., so a shown text that contains this is a key
        // without a translation.
        for (const QString& text : texts)
          EXPECT_FALSE(text.contains("commandForm."))
              << language << " " << engineName(engine) << " " << code << ": " << text.toStdString();
      }
    }
  }
  Localisation::instance().setLanguage("en");
}

// The selector's item that stands for condition type `type`.
int variantIndex(QComboBox* selector, const char* label) {
  // Gives -1 when the engine does not offer the label, which is itself a result that a test can
  // check.
  return selector->findText(label);
}

TEST_F(CommandFormTest, ConditionalBranchShowsTheEnginesConditionsAndWritesTheirShapes) {
  rpg::CommandContext xp, ace;
  xp.engine = Engine::Xp;
  ace.engine = Engine::VxAce;
  // Both forms open on the same switch condition, so what differs between their selectors comes
  // from the engine.
  CommandForm xpForm(111, Json::array({0, 3, 1}), xp, {}, false);
  CommandForm aceForm(111, Json::array({0, 3, 1}), ace, {}, false);
  auto* xpSelector = xpForm.findChild<QComboBox*>("variantSelector");
  auto* aceSelector = aceForm.findChild<QComboBox*>("variantSelector");
  ASSERT_TRUE(xpSelector && aceSelector);
  EXPECT_EQ(variantIndex(xpSelector, "Vehicle"), -1);
  ASSERT_GE(variantIndex(aceSelector, "Vehicle"), 0);
  // Another condition starts from its own defaults, exactly its length;
  // coming back restores the command's own.
  struct Case {
    const char* type;
    const char* parameters;
  };
  const Case cases[] = {{"Variable", "[1,1,0,0,0]"},
                        {"Self Switch", R"([2,"A",0])"},
                        {"Vehicle", "[13,0]"},
                        {"Button", "[11,11]"},
                        {"Switch", "[0,3,1]"}};
  // The cases run in order on one form. The last returns to Switch and must give [0,3,1], the
  // values it was opened with, not the defaults of a new switch condition.
  for (const Case& c : cases) {
    aceSelector->setCurrentIndex(variantIndex(aceSelector, c.type));
    EXPECT_EQ(aceForm.parameters().dump(), c.parameters) << c.type;
  }
  // A tone keeps the keys it has; only the channel changed is written.
  CommandForm tint(223,
                   Json::parse(R"([{"red": 0, "green": 10, "blue": 0, "gray": 0, "extra": 1}, 30, false])"),
                   ace, {}, false);
  // The spin boxes follow the channels in order, so index 1 is green, which goes from 10 to -20.
  // The key "extra" has no box and must still be written back.
  fieldOf<QWidget>(tint, 0)->findChildren<QSpinBox*>()[1]->setValue(-20);
  EXPECT_EQ(tint.parameters().dump(), R"([{"red":0,"green":-20,"blue":0,"gray":0,"extra":1},30,false])");
  CommandForm flash(224, Json::parse(R"([{"r": 1, "g": 2, "b": 3, "a": 4}, 8, true])"), ace, {}, false);
  // The same channel order with the short keys r, g, b, a: index 3 is "a", and the keys keep their
  // short spelling.
  fieldOf<QWidget>(flash, 0)->findChildren<QSpinBox*>()[3]->setValue(200);
  EXPECT_EQ(flash.parameters().dump(), R"([{"r":1,"g":2,"b":3,"a":200},8,true])");
  // XP's map settings: the fog has its own fields, exactly its length.
  CommandForm settings(204, Json::parse(R"([0, "Sky", 20])"), xp, {}, false);
  auto* setting = settings.findChild<QComboBox*>("variantSelector");
  ASSERT_NE(setting, nullptr);
  // Item 1 is the fog, which has eight values against three for the panorama. Only the name is
  // typed; the other six after the kind are defaults.
  setting->setCurrentIndex(1);
  fieldOf<QLineEdit>(settings, 1)->setText("Mist");
  EXPECT_EQ(settings.parameters().dump(), R"([1,"Mist",0,64,0,100,0,0])");
  setting->setCurrentIndex(0);
  // Returning brings back "Sky" and 20 and drops the fog's extra values, so the list has length
  // three again.
  EXPECT_EQ(settings.parameters().dump(), R"([0,"Sky",20])");
  // A condition no engine has stays exactly as it is; an actor's odd extra
  // values stay as they are when nothing is edited.
  CommandForm unknown(111, Json::array({99, 1, 0, 7.5, "x"}), ace, {}, false);
  // Type 99 matches no variant, so there are no fields, and parameters() returns the list it was
  // given, with 7.5 and "x" in it.
  EXPECT_FALSE(unknown.hasForm());
  EXPECT_EQ(unknown.parameters().dump(), R"([99,1,0,7.5,"x"])");
  CommandForm actor(111, Json::array({4, 1, 0, 7.5, "x"}), ace, {}, false);
  EXPECT_TRUE(actor.hasForm());
  EXPECT_EQ(actor.parameters().dump(), R"([4,1,0,7.5,"x"])");
  // A combo value the engine's editor does not offer is kept, not replaced.
  CommandForm odd(121, Json::array({1, 1, 7}), ace, {}, false);
  // Changes only the first id, from 1 to 2. The stored 7 is no item of the combo, yet it must not
  // turn into 0 or 1 when another field is edited.
  fieldOf<PickerField>(odd, 0)->setValue(2);
  EXPECT_EQ(odd.parameters().dump(), "[2,1,7]");
}

// Fewer choices in the form of a command in the list: the cancel answer
// never names a choice that is gone, and VX Ace's cancel branch keeps its
// number after the choices.
TEST_F(CommandFormTest, FewerChoicesKeepTheCancelAnswerConsistent) {
  // Numbers from 1 name a choice. In XP, 3 of three choices becomes 2 when two are left, while 5
  // names none of them and stays. In VX Ace a number one above the count is the separate cancel
  // branch, so 4 with three choices becomes 3 with two. A 0 stays 0, and added choices are empty
  // texts.
  const struct {
    Engine engine;
    const char* opened;
    int count;
    const char* written;
  } cases[] = {
      {Engine::Xp, R"([["A","B","C"],3])", 2, R"([["A","B"],2])"},
      {Engine::Xp, R"([["A","B","C"],5])", 1, R"([["A"],5])"},
      {Engine::VxAce, R"([["A","B","C"],4])", 2, R"([["A","B"],3])"},
      {Engine::VxAce, R"([["A","B","C"],1])", 2, R"([["A","B"],1])"},
      {Engine::Vx, R"([["A","B"],0])", 4, R"([["A","B","",""],0])"},
  };
  for (const auto& c : cases) {
    rpg::CommandContext context;
    context.engine = c.engine;
    CommandForm form(102, Json::parse(c.opened), context, {}, false);
    auto* number = form.findChild<QSpinBox*>("choiceCount");
    ASSERT_NE(number, nullptr);
    // The limit of four choices holds for each engine tried here.
    EXPECT_EQ(number->maximum(), 4);
    // Changing the count alone must adjust both the list of texts and the cancel answer; the test
    // does not touch the latter.
    number->setValue(c.count);
    EXPECT_EQ(form.parameters().dump(), c.written) << c.opened;
  }
}

// One edit made through a form: the command, what the user does in it and
// what the engine then reads.
struct FormEdit {
  // Gives the form its type and, with the engine, the default parameters on which the edit starts.
  int64_t code;
  std::function<void(CommandForm&)> edit;
};

// Ruby prints each command of common event 1: indent, code and each
// parameter (plain values as Ruby shows them, objects by class).
constexpr std::string_view kRubyParameters = R"RUBY(
show = ->(p) do
  case p
  when Integer, String, TrueClass, FalseClass, NilClass, Array then p.inspect
  else
    fields = %i[@name @volume @pitch].select { |k| p.instance_variable_defined?(k) }
    fields.empty? ? p.class.to_s : "#{p.class}(#{fields.map { |k| p.instance_variable_get(k).inspect }.join(',')})"
  end
end
map[1].instance_variable_get(:@list).each do |c|
  raise 'not a command' unless c.class.to_s == 'RPG::EventCommand'
  puts "#{c.instance_variable_get(:@indent)} #{c.instance_variable_get(:@code)} " +
       c.instance_variable_get(:@parameters).map(&show).join(' ')
end
)RUBY";

// Edits that work on both engines packed below. They change only some fields, so the expected rows
// show the engine's defaults in the others. For example 126 sets fields 0 and 3 and gives 2 0 0 3.
std::vector<FormEdit> commonEdits() {
  return {
      {121,
       [](CommandForm& f) {
         fieldOf<PickerField>(f, 0)->setValue(5);
         fieldOf<PickerField>(f, 1)->setValue(6);
         // Item 1 writes 1, so the command becomes 121 5 6 1.
         fieldOf<QComboBox>(f, 2)->setCurrentIndex(1);
       }},
      {123,
       [](CommandForm& f) {
         fieldOf<QComboBox>(f, 0)->setCurrentIndex(1);
         fieldOf<QComboBox>(f, 1)->setCurrentIndex(1);
       }},
      {122,
       [](CommandForm& f) {
         // Chosen first because the variant decides which fields 4 and 5 exist. The result is 1 1
         // 0 2 3 9, where 2 is the random operand and 3 to 9 its range.
         f.findChild<QComboBox*>("variantSelector")->setCurrentIndex(2);  // random
         fieldOf<QSpinBox>(f, 4)->setValue(3);
         fieldOf<QSpinBox>(f, 5)->setValue(9);
       }},
      {111,
       [](CommandForm& f) {
         // Gives 1 4 0 7 3: variable 4 compared with the constant 7 by operator 3.
         f.findChild<QComboBox*>("variantSelector")->setCurrentIndex(1);  // a variable
         fieldOf<PickerField>(f, 1)->setValue(4);
         fieldOf<QSpinBox>(f, 3)->setValue(7);
         fieldOf<QComboBox>(f, 4)->setCurrentIndex(3);  // greater than
         // The else box is not a parameter. It reaches the rows through options() and adds the 411
         // row with its own empty line.
         f.elseBox()->setChecked(true);
       }},
      {106, [](CommandForm& f) { fieldOf<QSpinBox>(f, 0)->setValue(45); }},
      {241,
       [](CommandForm& f) {
         fieldOf<QLineEdit>(f, 0)->setText("Town");
         // Audio is one parameter with several widgets, so they are reached by field and part:
         // part 0 is the volume and part 1 the pitch. The name comes from the field itself.
         qobject_cast<QSpinBox*>(f.audioPart(0, 0))->setValue(90);
       }},
      {250, [](CommandForm& f) { qobject_cast<QSpinBox*>(f.audioPart(0, 1))->setValue(120); }},
      {126,
       [](CommandForm& f) {
         fieldOf<PickerField>(f, 0)->setValue(2);
         fieldOf<QSpinBox>(f, 3)->setValue(3);
       }},
      {125,
       [](CommandForm& f) {
         fieldOf<QComboBox>(f, 0)->setCurrentIndex(1);
         fieldOf<QSpinBox>(f, 2)->setValue(250);
       }},
      {201,
       [](CommandForm& f) {
         fieldOf<PickerField>(f, 1)->setValue(2);
         fieldOf<QSpinBox>(f, 2)->setValue(5);
         fieldOf<QSpinBox>(f, 3)->setValue(6);
         // The combo's position is not the stored value: item 4 is written as direction 8.
         fieldOf<QComboBox>(f, 4)->setCurrentIndex(4);  // up
       }},
      {117, [](CommandForm& f) { fieldOf<PickerField>(f, 0)->setValue(1); }},
      {118, [](CommandForm& f) { fieldOf<QLineEdit>(f, 0)->setText("start"); }},
      {355, [](CommandForm& f) { fieldOf<QLineEdit>(f, 0)->setText("p 1"); }},
      {108, [](CommandForm& f) { fieldOf<QLineEdit>(f, 0)->setText("note"); }},
      {225, [](CommandForm& f) { fieldOf<QSpinBox>(f, 0)->setValue(7); }},
      {223, [](CommandForm& f) { fieldOf<QWidget>(f, 0)->findChildren<QSpinBox*>()[0]->setValue(-68); }},
      {224, [](CommandForm& f) { fieldOf<QWidget>(f, 0)->findChildren<QSpinBox*>()[3]->setValue(120); }},
      {302,
       [](CommandForm& f) {
         // The form starts with one item, so the added one is table row 1. The first stays in the
         // 302 row as 0 1, and each further one becomes a row of code 605, here 2 5.
         f.addGood();
         qobject_cast<QComboBox*>(f.goodsTable()->cellWidget(1, 0))->setCurrentIndex(2);  // an armor
         qobject_cast<QSpinBox*>(f.goodsTable()->cellWidget(1, 1))->setValue(5);
       }},
  };
}

TEST_F(CommandFormTest, CommandsEditedThroughTheirFormsPackWithTheEnginesShapesAndClasses) {
  // The outcome is read by Ruby itself, so without it there is nothing to compare and the test is
  // skipped as a whole.
  if (std::system("ruby -e 'exit 0' >/dev/null 2>&1") != 0) GTEST_SKIP() << "ruby not installed";
  const struct {
    const char* fixture;
    Engine engine;
    std::vector<FormEdit> extra;
    // One line for each row in list order, with indent, code and parameters. The rows a command
    // brings with it, such as branches and their closing row, are part of what is checked.
    std::string expected;
  } cases[] = {
      {"xp-pancake",
       Engine::Xp,
       {{101, [](CommandForm& f) { fieldOf<QLineEdit>(f, 0)->setText("Hi"); }},
        {301, [](CommandForm& f) { fieldOf<QCheckBox>(f, 1)->setChecked(true); }},
        {209, [](CommandForm&) {}},
        {313, [](CommandForm& f) { fieldOf<PickerField>(f, 2)->setValue(3); }},
        {202, [](CommandForm& f) { fieldOf<QSpinBox>(f, 2)->setValue(4); }},
        {232, [](CommandForm& f) { fieldOf<QSpinBox>(f, 1)->setValue(40); }},
        {311, [](CommandForm& f) { fieldOf<QSpinBox>(f, 3)->setValue(50); }},
        {236, [](CommandForm& f) { fieldOf<QComboBox>(f, 0)->setCurrentIndex(3); }},
        {317, [](CommandForm& f) { fieldOf<QSpinBox>(f, 4)->setValue(5); }},
        {318, [](CommandForm& f) { fieldOf<PickerField>(f, 2)->setValue(4); }}},
       "0 121 5 6 1\n0 123 \"B\" 1\n0 122 1 1 0 2 3 9\n0 111 1 4 0 7 3\n1 0 \n0 411 \n1 0 \n0 412 \n"
       "0 106 45\n0 241 RPG::AudioFile(\"Town\",90,100)\n0 250 RPG::AudioFile(\"Decision1\",80,120)\n0 126 2 "
       "0 0 3\n"
       "0 125 1 0 250\n0 201 0 2 5 6 8 0\n0 117 1\n0 118 \"start\"\n0 355 \"p 1\"\n0 108 \"note\"\n"
       "0 225 7 5 30\n0 223 Tone 60 true\n0 224 Color 8 true\n0 302 0 1\n0 605 2 5\n0 101 \"Hi\"\n0 301 1 "
       "true false\n0 601 \n1 0 \n0 602 \n1 0 \n0 "
       "604 \n0 209 0 RPG::MoveRoute\n0 313 0 0 3\n0 202 0 0 4 0 0\n0 232 1 40 0 0 0 0 100 100 255 0\n0 311 "
       "0 0 0 50 false\n0 "
       "236 3 5 20\n0 317 1 0 0 0 5\n0 318 1 0 4\n0 0 \n"},
      {"vxace-srpg",
       Engine::VxAce,
       {{101,
         [](CommandForm& f) {
           fieldOf<QLineEdit>(f, 0)->setText("Actor1");
           fieldOf<QSpinBox>(f, 1)->setValue(3);
           // Here the item's position and the stored number agree, so 0 is written.
           fieldOf<QComboBox>(f, 3)->setCurrentIndex(0);  // Top stores 0
         }},
        {102,
         [](CommandForm& f) {
           // Typing into the third box adds a choice to Yes and No, so the command gets three
           // choices and three 402 rows.
           fieldOf<QWidget>(f, 0)->findChildren<QLineEdit*>()[2]->setText("Maybe");
           // Fetched after the third choice is in place, because the cancel answers depend on how
           // many choices there are.
           QComboBox* cancel = fieldOf<QComboBox>(f, 1);
           // The last item is the branch of its own. With three choices it is written as 4 and
           // adds the 403 row.
           cancel->setCurrentIndex(cancel->count() - 1);  // its own branch
         }},
        {301, [](CommandForm& f) { fieldOf<QCheckBox>(f, 3)->setChecked(true); }},
        {127, [](CommandForm& f) { fieldOf<QCheckBox>(f, 4)->setChecked(true); }},
        {205, [](CommandForm&) {}},
        {313, [](CommandForm& f) { fieldOf<PickerField>(f, 3)->setValue(3); }},
        {203, [](CommandForm& f) { fieldOf<QSpinBox>(f, 2)->setValue(4); }},
        {232, [](CommandForm& f) { fieldOf<QSpinBox>(f, 10)->setValue(40); }},
        {311, [](CommandForm& f) { fieldOf<QSpinBox>(f, 4)->setValue(50); }},
        {236, [](CommandForm& f) { fieldOf<QComboBox>(f, 0)->setCurrentIndex(3); }},
        {317, [](CommandForm& f) { fieldOf<QSpinBox>(f, 5)->setValue(5); }},
        {318, [](CommandForm& f) { fieldOf<PickerField>(f, 3)->setValue(4); }}},
       "0 121 5 6 1\n0 123 \"B\" 1\n0 122 1 1 0 2 3 9\n0 111 1 4 0 7 3\n1 0 \n0 411 \n1 0 \n0 412 \n"
       "0 106 45\n0 241 RPG::BGM(\"Town\",90,100)\n0 250 RPG::SE(\"Decision1\",80,120)\n0 126 2 0 0 3\n"
       "0 125 1 0 250\n0 201 0 2 5 6 8 0\n0 117 1\n0 118 \"start\"\n0 355 \"p 1\"\n0 108 \"note\"\n"
       "0 225 7 5 30 true\n0 223 Tone 60 true\n0 224 Color 8 true\n0 302 0 1 0 0 false\n0 605 2 5 0 0\n0 101 "
       "\"Actor1\" 3 0 0\n0 401 \"Hello!\"\n"
       "0 102 [\"Yes\", \"No\", \"Maybe\"] 4\n0 402 0 \"Yes\"\n1 0 \n0 402 1 \"No\"\n1 0 \n0 402 2 "
       "\"Maybe\"\n1 0 \n"
       "0 403 \n1 0 \n0 404 \n"
       "0 301 0 1 false true\n0 601 \n1 0 \n0 603 \n1 0 \n0 604 \n0 127 1 0 0 1 true\n"
       "0 205 0 RPG::MoveRoute\n0 313 0 0 0 3\n0 203 0 0 4 0 0\n0 232 1 nil 0 0 0 0 100 100 255 0 40 true\n0 "
       "311 0 0 0 0 50 "
       "false\n0 236 \"snow\" 5 20 true\n0 317 0 1 0 0 0 5\n0 318 0 1 0 4\n0 0 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    rpg::CommandContext context;
    context.engine = c.engine;
    // The list starts with its closing row alone, and new rows go in front of it.
    std::vector<EventCommand> list{rpg::endCommand()};
    std::vector<FormEdit> edits = commonEdits();
    // The common edits come first, which is the order in which the expected text lists them.
    edits.insert(edits.end(), c.extra.begin(), c.extra.end());
    for (const FormEdit& e : edits) {
      // Without a form for the code the edit would reach for missing fields, so the test stops
      // here.
      ASSERT_TRUE(hasCommandForm(e.code, c.engine)) << e.code;
      CommandForm form(e.code, rpg::defaultParameters(e.code, c.engine), context, {}, true);
      e.edit(form);
      // The position is worked out anew each time as the last row, so commands keep the order of
      // the edits and the closing row stays at the end. Parameters and options are passed apart
      // because options shape the rows around the command.
      rpg::insertRows(list, {list.size() - 1, 0},
                      rpg::newCommandRows(e.code, form.parameters(), c.engine, 0, form.options()));
    }
    // One comparison covers the forms, the row builder, the YAML writer and the packer. A failure
    // here can therefore come from any of them.
    EXPECT_EQ(packAndRead(c.fixture, c.engine, list, kRubyParameters), c.expected);
  }
}

// Picks the selector's item named `label` (a condition type, an operand).
void chooseVariant(CommandForm& form, const char* label) {
  // Looks the variant up by its English label, so it does not depend on an engine's order of
  // items. The assertions leave only this helper; the edit that called it goes on.
  auto* selector = form.findChild<QComboBox*>("variantSelector");
  ASSERT_NE(selector, nullptr);
  const int index = selector->findText(label);
  ASSERT_GE(index, 0) << label;
  selector->setCurrentIndex(index);
}

// One condition, operand or action set in its form on one engine: the
// parameters the engine's editor writes for it.
struct ShapeEdit {
  // An edit is used for this engine alone, because the same code can have other fields or values
  // elsewhere.
  Engine engine;
  int64_t code;
  std::function<void(CommandForm&)> edit;
  // Compared as text with the output of dump(), so it has no spaces, and true and 1 are different
  // results.
  const char* expected;
};

std::vector<ShapeEdit> shapeEdits() {
  // The edits returned below capture these helpers by copy. They run after this function has
  // ended, so capturing by reference would leave them with dead objects.
  const auto combo = [](CommandForm& f, size_t index, int item) {
    fieldOf<QComboBox>(f, index)->setCurrentIndex(item);
  };
  // For fields that choose a record by its id. The number given is the id itself, not a position
  // in a list as with combo.
  const auto pick = [](CommandForm& f, size_t index, int64_t id) {
    fieldOf<PickerField>(f, index)->setValue(id);
  };
  const auto spin = [](CommandForm& f, size_t index, int value) {
    fieldOf<QSpinBox>(f, index)->setValue(value);
  };
  const auto tick = [](CommandForm& f, size_t index) { fieldOf<QCheckBox>(f, index)->setChecked(true); };
  return {
      // Conditional Branch: actors, enemies, weapons and armors.
      {Engine::Xp, 111,
       [=](CommandForm& f) {
         // The order matters: the actor variant brings the fields, and question 1 turns field 3
         // into a text box. Only then can the name be typed.
         chooseVariant(f, "Actor");
         pick(f, 1, 2);
         combo(f, 2, 1);
         fieldOf<QLineEdit>(f, 3)->setText("Bob");
       },
       R"([4,2,1,"Bob"])"},
      {Engine::Xp, 111,
       [=](CommandForm& f) {
         chooseVariant(f, "Actor");
         // Question 5 makes field 3 a picker instead of a text box. The actor is not touched and
         // keeps the default 1.
         combo(f, 2, 5);
         pick(f, 3, 3);
       },
       "[4,1,5,3]"},
      {Engine::Xp, 111,
       [=](CommandForm& f) {
         chooseVariant(f, "Enemy");
         // The enemy is given by a number in a spin box and not by a picker. Item 1 asks for a
         // state, whose id then appears in field 3.
         spin(f, 1, 2);
         combo(f, 2, 1);
         pick(f, 3, 4);
       },
       "[5,2,1,4]"},
      {Engine::Xp, 111,
       [=](CommandForm& f) {
         chooseVariant(f, "Weapon");
         // XP writes two values for a weapon, while the VX and VX Ace edits below add a third for
         // the tick box.
         pick(f, 1, 3);
       },
       "[9,3]"},
      {Engine::Xp, 111, [=](CommandForm& f) { chooseVariant(f, "Armor"); }, "[10,1]"},
      {Engine::Vx, 111,
       [=](CommandForm& f) {
         chooseVariant(f, "Weapon");
         // The tick is written as true, and the weapon keeps its default id 1.
         tick(f, 2);
       },
       "[9,1,true]"},
      {Engine::Vx, 111,
       [=](CommandForm& f) {
         chooseVariant(f, "Actor");
         combo(f, 2, 2);
         pick(f, 3, 6);
       },
       "[4,1,2,6]"},
      {Engine::VxAce, 111,
       [=](CommandForm& f) {
         chooseVariant(f, "Actor");
         combo(f, 2, 2);
         pick(f, 3, 3);
       },
       "[4,1,2,3]"},
      {Engine::VxAce, 111,
       [=](CommandForm& f) {
         chooseVariant(f, "Actor");
         // Field 3 is not set, so the last 1 is the default of the picker that question 6 brings.
         combo(f, 2, 6);
       },
       "[4,1,6,1]"},
      {Engine::VxAce, 111,
       [=](CommandForm& f) {
         chooseVariant(f, "Armor");
         pick(f, 1, 2);
         tick(f, 2);
       },
       "[10,2,true]"},
      {Engine::VxAce, 111, [=](CommandForm& f) { chooseVariant(f, "Enemy"); }, "[5,0,0,1]"},
      // Control Variables: the game's data.
      {Engine::Xp, 122,
       [=](CommandForm& f) {
         // The operand kind 4 lands in position 3, after the variable range and the operation, and
         // the fields that depend on it start at 4.
         chooseVariant(f, "Actor");
         pick(f, 4, 2);
         combo(f, 5, 13);
       },
       "[1,1,0,4,2,13]"},
      {Engine::Xp, 122,
       [=](CommandForm& f) {
         chooseVariant(f, "Character");
         spin(f, 4, 3);
         combo(f, 5, 5);
       },
       "[1,1,0,6,3,5]"},
      {Engine::Xp, 122,
       [=](CommandForm& f) {
         chooseVariant(f, "Other");
         // This operand needs only one value, and the last position is filled with 0 to keep the
         // length.
         combo(f, 4, 6);
       },
       "[1,1,0,7,6,0]"},
      {Engine::Xp, 122,
       [=](CommandForm& f) {
         chooseVariant(f, "Item");
         // Field 4 takes the item's id, and the unused last value stays 0.
         pick(f, 4, 5);
       },
       "[1,1,0,3,5,0]"},
      {Engine::Vx, 122,
       [=](CommandForm& f) {
         chooseVariant(f, "Enemy");
         spin(f, 4, 1);
         combo(f, 5, 7);
       },
       "[1,1,0,5,1,7]"},
      {Engine::VxAce, 122,
       [=](CommandForm& f) {
         chooseVariant(f, "Game data");
         // Kind 3 decides what fields 5 and 6 are, so it has to be set first. It brings a picker
         // for the actor and a combo for what is read of it.
         combo(f, 4, 3);
         pick(f, 5, 2);
         combo(f, 6, 11);
       },
       "[1,1,0,3,3,2,11]"},
      {Engine::VxAce, 122,
       [=](CommandForm& f) {
         chooseVariant(f, "Game data");
         combo(f, 4, 7);
         // Kind 7 uses only field 5, and the seventh value is written as 0.
         combo(f, 5, 7);
       },
       "[1,1,0,3,7,7,0]"},
      {Engine::VxAce, 122,
       [=](CommandForm& f) {
         chooseVariant(f, "Game data");
         // Nothing else is chosen, so the -1 is the default written for a character. The combo's
         // first item therefore need not stand for 0.
         combo(f, 4, 5);
       },
       "[1,1,0,3,5,-1,0]"},
      {Engine::VxAce, 122,
       [=](CommandForm& f) {
         chooseVariant(f, "Script");
         // The text is stored as one string in position 4, with no values after it.
         fieldOf<QLineEdit>(f, 4)->setText("$game_party.gold * 2");
       },
       R"([1,1,0,4,"$game_party.gold * 2"])"},
      // Force Action: a basic action or a skill, and XP's "at once".
      {Engine::Xp, 339,
       [=](CommandForm& f) {
         // The kind in field 2 must be set before field 3, which is a skill picker only for kind
         // 1.
         combo(f, 2, 1);
         pick(f, 3, 7);
         // The first target item is written as -2, so position and stored value differ here as
         // well.
         combo(f, 4, 0);
         // This tick is written as 1, not as true as in the weapon condition.
         tick(f, 5);
       },
       "[0,0,1,7,-2,1]"},
      {Engine::Vx, 339,
       [=](CommandForm& f) {
         // Item 1 in field 0 turns field 1 from a picker into a spin box. The target is not set
         // and keeps its default of -1.
         combo(f, 0, 1);
         spin(f, 1, 2);
         combo(f, 3, 1);
       },
       "[1,2,0,1,-1,0]"},
  };
}

// Ruby prints each command of common event 1 with its parameters as JSON
// (a value of another class would show as its name).
constexpr std::string_view kRubyJsonParameters = R"RUBY(
require 'json'
map[1].instance_variable_get(:@list).each do |c|
  raise 'not a command' unless c.class.to_s == 'RPG::EventCommand'
  code = c.instance_variable_get(:@code)
  next unless [111, 122, 339].include?(code)
  params = c.instance_variable_get(:@parameters).map { |v| [Integer, String, TrueClass, FalseClass].include?(v.class) ? v : v.class.to_s }
  puts "#{code} #{JSON.generate(params)}"
end
)RUBY";

TEST_F(CommandFormTest, ConditionsOperandsAndForcedActionsWriteTheEnginesShapes) {
  // The shapes are checked with or without Ruby; only the final reading of the packed file needs
  // it.
  const bool ruby = std::system("ruby -e 'exit 0' >/dev/null 2>&1") == 0;
  const struct {
    Engine engine;
    const char* fixture;
  } engines[] = {{Engine::Xp, "xp-pancake"}, {Engine::Vx, "vx-examplius"}, {Engine::VxAce, "vxace-srpg"}};
  const std::vector<ShapeEdit> edits = shapeEdits();
  for (const auto& e : engines) {
    SCOPED_TRACE(engineName(e.engine));
    rpg::CommandContext context;
    context.engine = e.engine;
    // Collects the commands of one engine, so each engine packs a single file at the end.
    std::vector<EventCommand> list{rpg::endCommand()};
    std::string expected;
    for (const ShapeEdit& edit : edits) {
      if (edit.engine != e.engine) continue;
      CommandForm form(edit.code, rpg::defaultParameters(edit.code, e.engine), context, {}, true);
      edit.edit(form);
      // Kept as a value because it is used three times: against the expected text, to open the
      // second form and to build the rows.
      const Json written = form.parameters();
      EXPECT_EQ(written.dump(), edit.expected) << edit.code;
      // Opened again, the command applies back unchanged.
      CommandForm again(edit.code, written, context, {}, false);
      EXPECT_TRUE(again.hasForm()) << edit.expected;
      EXPECT_EQ(again.parameters(), written) << edit.expected;
      rpg::insertRows(list, {list.size() - 1, 0}, rpg::newCommandRows(edit.code, written, e.engine, 0));
      // Builds what Ruby should print from the parameters themselves. The script passes over other
      // codes, so closing and branch rows add no lines here.
      expected += std::to_string(edit.code) + " " + written.dump() + "\n";
    }
    if (ruby) {
      EXPECT_EQ(packAndRead(e.fixture, e.engine, list, kRubyJsonParameters), expected);
    }
  }
}

TEST_F(CommandFormTest, AFieldThatFollowsAnotherComesBackToTheCommandsOwnValue) {
  rpg::CommandContext ace;
  ace.engine = Engine::VxAce;
  // An actor's name: asked for a skill instead, then the name again.
  CommandForm actor(111, Json::parse(R"([4, 3, 1, "Bob"])"), ace, {}, false);
  auto* asked = fieldOf<QComboBox>(actor, 2);
  asked->setCurrentIndex(3);  // a skill
  ASSERT_NE(qobject_cast<PickerField*>(actor.field(3)), nullptr);
  // The skill picker starts from its own default 1, since a name cannot serve as an id.
  EXPECT_EQ(actor.parameters().dump(), "[4,3,3,1]");
  asked->setCurrentIndex(1);
  // Looked up again because the field was replaced twice. The text returns without having been
  // typed.
  EXPECT_EQ(fieldOf<QLineEdit>(actor, 3)->text(), "Bob");
  EXPECT_EQ(actor.parameters().dump(), R"([4,3,1,"Bob"])");
  // In the party: nothing more to ask, the rest stays as it was.
  asked->setCurrentIndex(0);
  // With no further question the field is gone, but the fourth value stays in the parameters,
  // because the command had it when it was opened.
  EXPECT_EQ(actor.field(3), nullptr);
  EXPECT_EQ(actor.parameters().dump(), R"([4,3,0,"Bob"])");
  // An enemy's state comes and goes with the state condition; a command
  // that had no state id gets none back.
  CommandForm enemy(111, Json::parse("[5, 1, 0]"), ace, {}, false);
  EXPECT_EQ(enemy.field(3), nullptr);
  fieldOf<QComboBox>(enemy, 2)->setCurrentIndex(1);
  // Adds a fourth value that the command did not have: [5,1,0] becomes [5,1,1,9].
  fieldOf<PickerField>(enemy, 3)->setValue(9);
  EXPECT_EQ(enemy.parameters().dump(), "[5,1,1,9]");
  fieldOf<QComboBox>(enemy, 2)->setCurrentIndex(0);
  // The length falls back to three and the 9 is dropped, unlike "Bob" above, which was the
  // command's own.
  EXPECT_EQ(enemy.parameters().dump(), "[5,1,0]");
  // VX Ace's game data: what is read of an actor shows only for actors,
  // enemies and characters.
  CommandForm data(122, Json::parse("[2, 2, 1, 3, 0, 4, 0]"), ace, {}, false);
  // Kind 0 is an item with id 4 in field 5, and the last 0 belongs to no widget.
  EXPECT_EQ(data.field(6), nullptr);
  fieldOf<QComboBox>(data, 4)->setCurrentIndex(3);  // an actor
  ASSERT_NE(qobject_cast<QComboBox*>(data.field(6)), nullptr);
  // The old 4 was an item's id, so the actor starts from 1 instead of taking it over.
  EXPECT_EQ(data.parameters().dump(), "[2,2,1,3,3,1,0]");
  fieldOf<QComboBox>(data, 4)->setCurrentIndex(0);  // the item again
  EXPECT_EQ(data.field(6), nullptr);
  // Returning to kind 0 restores the item id 4 that the command was opened with.
  EXPECT_EQ(data.parameters().dump(), "[2,2,1,3,0,4,0]");
}

}  // namespace
}  // namespace tavrel::ui
