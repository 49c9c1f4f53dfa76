// The command list editor as the user meets it: inserting at the right
// depth, blocks kept whole, the buttons' states, the clipboard between two
// lists (and hostile clipboard text), folding, undo, the insert catalogue,
// and a list bound to a project document whose edits are project history.

#include "ui/events/command_list_editor.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <sstream>

#include "convert/converter.h"
#include "model/document_layout.h"
#include "rpg/command_catalogue.h"
#include "ui/events/command_form.h"
#include "ui/events/command_list_slot.h"
#include "ui/events/document_command_list.h"
#include "ui/events/insert_command_dialog.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using rpg::EventCommand;
using rpg::Json;
// Milliseconds for QTRY_VERIFY_WITH_TIMEOUT, which goes on as soon as its condition holds, so the
// long limit costs time only when a test fails.
constexpr int kWait = 20000;

// "indent:code" rows separated by spaces.
std::vector<EventCommand> rows(std::string_view text) {
  std::vector<EventCommand> list;
  size_t pos = 0;
  while (pos < text.size()) {
    // find gives npos for the last item, and min turns that into the end of the text. For "0:106
    // 0:0" the first end is 5 and the next pos 6; the second end is 9 and pos becomes 10, which
    // ends the loop. An empty text gives an empty list.
    const size_t end = std::min(text.find(' ', pos), text.size());
    const std::string item(text.substr(pos, end - pos));
    const size_t colon = item.find(':');
    // Each item needs both its numbers and a single space between items, since std::stoll throws
    // on an empty piece. Parameters start out as an empty array; a test that depends on them fills
    // them in afterwards.
    list.push_back({std::stoll(item.substr(0, colon)), std::stoll(item.substr(colon + 1)), Json::array()});
    pos = end + 1;
  }
  return list;
}

// The inverse of rows(), except that parameters are left out. Two lists with equal text can still
// differ in their parameters, so tests that care compare those, or the whole command lists, as
// well.
std::string text(const std::vector<EventCommand>& list) {
  std::string out;
  for (const EventCommand& row : list) {
    if (!out.empty()) out += ' ';
    out += std::to_string(row.indent) + ":" + std::to_string(row.code);
  }
  return out;
}

// The position in switches is the switch's id, so slot 0 is only a filler: a condition with
// parameters [0, 1, 0] reads as "Switch [Door open] == ON".
rpg::CommandContext aceContext() {
  rpg::CommandContext c;
  c.engine = rpg::Engine::VxAce;
  c.switches = {"", "Door open"};
  return c;
}

class CommandListTest : public ::testing::Test {
 protected:
  // Localisation is one shared instance and the tests compare English labels, so the language is
  // set before each test builds its widgets, whatever an earlier test left behind.
  void SetUp() override { Localisation::instance().setLanguage("en"); }
};

TEST_F(CommandListTest, InsertsAtTheDepthOfThePlaceAndSelectsTheNewCommand) {
  CommandListEditor editor(aceContext());
  auto list = rows("0:111 1:101 1:401 1:0 0:412 0:0");
  // rows() leaves the parameters empty; the branch needs real ones for its row text to be checked
  // further down.
  list[0].parameters = Json::array({0, 1, 0});
  editor.setCommands(list);
  QStringList labels;
  // Collects the label sent with each edit, so the test can tell that one insertion, even of a
  // whole block, reports itself once.
  QObject::connect(&editor, &CommandListEditor::edited, [&](const QString& l) { labels << l; });
  editor.selectCommands({1});
  // Row 1 is 1:101, so the new command takes its place at depth 1 and pushes it down with its 401
  // row.
  editor.insertCommand(106, Json::array({60}));
  EXPECT_EQ(text(editor.commands()), "0:111 1:106 1:101 1:401 1:0 0:412 0:0");
  EXPECT_EQ(editor.selectedCommands(), (std::vector<size_t>{1}));
  // Above End Branch: inside the branch, before it ends.
  editor.selectCommands({5});
  // Row 5 is now 0:412, itself at depth 0, yet the new rows go in at depth 1. With an Else the
  // insertion is five rows: 1:111, 2:0, 1:411, 2:0 and 1:412.
  editor.insertCommand(111, Json::array({0, 1, 0}), {.elseBranch = true});
  EXPECT_EQ(text(editor.commands()), "0:111 1:106 1:101 1:401 1:0 1:111 2:0 1:411 2:0 1:412 0:412 0:0");
  EXPECT_EQ(labels, (QStringList{"Insert Command", "Insert Command"}));
  // The rows are numbered, indented and say what they do.
  EXPECT_EQ(editor.model()->rowText(0).toStdString(), "   1  ▾ Conditional Branch: Switch [Door open] == ON");
  // Only the 14 characters up to and including "Wait: " are compared, which pins the number, the
  // deeper indent and the name but not how the duration is worded.
  EXPECT_EQ(editor.model()->rowText(1).toStdString().substr(0, 14), "   2    Wait: ");
  EXPECT_TRUE(editor.model()->data(editor.model()->index(0), Qt::DecorationRole).value<QColor>().isValid());
}

TEST_F(CommandListTest, ButtonsFollowWhatTheSelectionCanDo) {
  CommandListEditor editor(aceContext());
  // By index: 0 is a plain command, 1 to 3 are a loop with its empty row, 4 is a plain command and
  // 5 is the end.
  editor.setCommands(rows("0:106 0:112 1:0 0:413 0:121 0:0"));
  struct Case {
    size_t row;
    bool up, down, remove;
  };
  const Case cases[] = {
      {0, false, true, true},    // first: cannot go up
      {3, true, true, true},     // Repeat Above brings its loop
      {4, true, false, true},    // last before the end: Move Down off
      {2, false, false, false},  // an empty row: nothing to do
      {5, false, false, false},  // the end command
  };
  // The row is streamed into each check so that a failure names the case it came from.
  for (const Case& c : cases) {
    editor.selectCommands({c.row});
    EXPECT_EQ(editor.moveUpButton()->isEnabled(), c.up) << c.row;
    EXPECT_EQ(editor.moveDownButton()->isEnabled(), c.down) << c.row;
    EXPECT_EQ(editor.deleteButton()->isEnabled(), c.remove) << c.row;
  }
  // Move Down at the end changes nothing; the loop moves up whole.
  editor.selectCommands({4});
  // Called directly and not through the disabled button, so the method itself has to keep the
  // command above the end row.
  editor.moveSelectedDown();
  EXPECT_EQ(text(editor.commands()), "0:106 0:112 1:0 0:413 0:121 0:0");
  editor.selectCommands({1});
  // Selecting the loop's first row is enough: all three of its rows pass above 0:106, and the
  // selection follows the loop's head to index 0.
  editor.moveSelectedUp();
  EXPECT_EQ(text(editor.commands()), "0:112 1:0 0:413 0:106 0:121 0:0");
  EXPECT_EQ(editor.selectedCommands(), (std::vector<size_t>{0}));
  editor.setReadOnly(true);
  EXPECT_FALSE(editor.deleteButton()->isEnabled());
  EXPECT_FALSE(editor.insertButton()->isEnabled());
  // Row 3 is 0:106 after the move, a command that could otherwise be deleted, so the unchanged
  // count of six comes from the read-only state alone.
  editor.selectCommands({3});
  editor.removeSelection();
  EXPECT_EQ(editor.commands().size(), 6u);
}

TEST_F(CommandListTest, DeletingTheOnlyCommandLeavesTheEndAndABlockAsksFirst) {
  CommandListEditor editor(aceContext());
  editor.setCommands(rows("0:106 0:0"));
  editor.selectCommands({0});
  // A single plain command goes at once, with no question, and the end row stays because a list
  // keeps its closing 0:0.
  editor.deleteSelected();
  EXPECT_EQ(editor.question(), nullptr);
  EXPECT_EQ(text(editor.commands()), "0:0");
  EXPECT_FALSE(editor.deleteButton()->isEnabled());

  // End Branch selected alone: the whole branch goes, after a question
  // that counts its commands.
  editor.setCommands(rows("0:111 1:106 1:121 1:0 0:412 0:250 0:0"));
  // Row 4 is End Branch. Its block covers rows 0 to 4, but the question speaks of 3 commands: 111,
  // 106 and 121 count, the empty row and End Branch do not.
  editor.selectCommands({4});
  editor.deleteSelected();
  ASSERT_NE(editor.question(), nullptr);
  EXPECT_NE(editor.question()->findChildren<QLabel*>().size(), 0);
  bool named = false;
  // The question is looked up by its visible text, so this loop and the next one depend on the
  // English wording set in SetUp.
  for (QLabel* label : editor.question()->findChildren<QLabel*>())
    named |= label->text().contains("Delete 3 commands?");
  EXPECT_TRUE(named);
  QPushButton* remove = nullptr;
  for (QPushButton* b : editor.question()->findChildren<QPushButton*>())
    if (b->text() == "Delete") remove = b;
  ASSERT_NE(remove, nullptr);
  remove->click();
  // The question may need a turn of the event loop to go away; QTRY_VERIFY keeps processing events
  // until it has.
  QTRY_VERIFY(editor.question() == nullptr);
  EXPECT_EQ(text(editor.commands()), "0:250 0:0");
  // The five deleted rows come back in one step, so a block's deletion is a single entry in the
  // undo history.
  EXPECT_TRUE(editor.undo());
  EXPECT_EQ(text(editor.commands()), "0:111 1:106 1:121 1:0 0:412 0:250 0:0");
  EXPECT_TRUE(editor.redo());
  EXPECT_EQ(text(editor.commands()), "0:250 0:0");
}

TEST_F(CommandListTest, CopiesAndPastesBlocksBetweenListsThroughTheClipboard) {
  CommandListEditor source(aceContext()), target(aceContext());
  auto list = rows("0:111 1:106 1:0 0:412 0:250 0:0");
  // A recognisable value inside the block, to show that parameters travel through the clipboard
  // along with codes and indents.
  list[1].parameters = Json::array({45});
  source.setCommands(list);
  target.setCommands(rows("0:112 1:0 0:413 0:0"));
  // Only the branch's head is selected, yet rows 0 to 3 are copied, because a block is taken
  // whole.
  source.selectCommands({0});
  source.copySelection();
  // The clipboard owns this object, so it is read here, before anything else is copied.
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(kCommandsMimeType));
  EXPECT_TRUE(data->text().contains("Conditional Branch"));
  target.selectCommands({1});
  // Row 1 is the loop's empty row at depth 1. The copied block began at depth 0, so each of its
  // rows moves one deeper: 0:111 becomes 1:111 and 1:106 becomes 2:106.
  target.paste();
  EXPECT_EQ(text(target.commands()), "0:112 1:111 2:106 2:0 1:412 1:0 0:413 0:0");
  EXPECT_EQ(target.commands()[2].parameters, Json::array({45}));
  EXPECT_EQ(target.selectedCommands(), (std::vector<size_t>{1, 2, 3, 4}));
  // Cut takes the block out of the source (its End Branch brings it).
  source.selectCommands({3});
  source.cutSelection();
  EXPECT_EQ(text(source.commands()), "0:250 0:0");
  // Duplicate puts the copy right after.
  target.selectCommands({1});
  // The copy goes in after the block's closing 1:412, not after the selected row 1, which would
  // split the branch.
  target.duplicateSelected();
  EXPECT_EQ(text(target.commands()), "0:112 1:111 2:106 2:0 1:412 1:111 2:106 2:0 1:412 1:0 0:413 0:0");

  // Another engine's commands, broken JSON or a lone closing row are refused
  // with a message, and the list stays as it was.
  const std::string before = text(target.commands());
  // One text for each reason to refuse: a well-formed list from another engine, text that does not
  // parse, and the right engine with a closing 412 that has no branch before it.
  for (const char* hostile :
       {R"({"format":"tavrel-commands","engine":"xp","commands":[{"i":0,"c":106,"p":[1]}]})", "{not json",
        R"({"format":"tavrel-commands","engine":"vxace","commands":[{"i":0,"c":412,"p":[]}]})"}) {
    // setMimeData takes ownership of the object, so there is no delete here.
    auto* mime = new QMimeData;
    mime->setData(kCommandsMimeType, hostile);
    QApplication::clipboard()->setMimeData(mime);
    // Hidden again in each round, so a message seen after the paste was raised by this text and
    // not by the one before.
    target.messageLabel()->hide();
    target.paste();
    EXPECT_EQ(text(target.commands()), before) << hostile;
    // isHidden and not isVisible: the editor is never shown in this test, and a child of an
    // unshown window counts as not visible even after show().
    EXPECT_FALSE(target.messageLabel()->isHidden()) << hostile;
    EXPECT_TRUE(target.messageLabel()->text().startsWith("The clipboard holds nothing")) << hostile;
  }
  // Plain text from elsewhere is read the same way.
  QApplication::clipboard()->setText(
      R"({"format":"tavrel-commands","engine":"vxace","commands":[{"i":7,"c":106,"p":[9]}]})");
  // Row 11 is the final 0:0 of the twelve rows. The text claims depth 7, but a pasted command
  // takes the depth of its new place, so it arrives at index 11 with indent 0.
  target.selectCommands({11});
  target.paste();
  EXPECT_EQ(target.commands()[11].code, 106);
  EXPECT_EQ(target.commands()[11].indent, 0);
}

TEST_F(CommandListTest, FoldsHideABlockUntilExpandedAndDragsMoveWholeBlocks) {
  CommandListEditor editor(aceContext());
  editor.setCommands(rows("0:111 1:106 1:121 1:0 0:412 0:250 0:0"));
  EXPECT_EQ(editor.model()->rowCount(), 7);
  // Three rows vanish, 7 to 4, while the head says "(2 hidden)": the count covers 106 and 121 and
  // passes over the empty row.
  editor.collapseAll();
  // The branch's rows are hidden; End Branch shows.
  EXPECT_EQ(editor.model()->rowCount(), 4);
  EXPECT_TRUE(editor.model()->rowText(0).contains("▸ Conditional Branch"));
  EXPECT_TRUE(editor.model()->rowText(0).endsWith("(2 hidden)"));
  // Once something is folded, view rows and command indexes part ways: view row 1 is command 4,
  // End Branch. Code that starts from a view row has to go through commandAt.
  EXPECT_EQ(editor.model()->commandAt(1), 4u);
  editor.expandAll();
  EXPECT_EQ(editor.model()->rowCount(), 7);
  editor.toggleFold(0);
  EXPECT_EQ(editor.model()->rowCount(), 4);
  editor.toggleFold(0);

  // The Play SE dragged into the branch, then the branch dragged below it all.
  QMimeData* drag = editor.model()->mimeData({editor.model()->index(5)});
  // The drop does its work and still returns false. A drop reported as accepted for a MoveAction
  // would let the view remove the dragged rows itself, on top of the move the editor has already
  // made.
  EXPECT_FALSE(editor.model()->dropMimeData(drag, Qt::MoveAction, 2, 0, {}));
  // mimeData hands a new object to its caller, and no QDrag is here to take it over.
  delete drag;
  EXPECT_EQ(text(editor.commands()), "0:111 1:106 1:250 1:121 1:0 0:412 0:0");
  editor.selectCommands({5});
  // Row 5 is End Branch, so the block is rows 0 to 5 and position 6 lies directly behind it. The
  // list stays the same, yet this is a valid move and returns true, unlike a move into the block
  // itself.
  EXPECT_TRUE(editor.moveSelectionTo(6));
  EXPECT_EQ(text(editor.commands()), "0:111 1:106 1:250 1:121 1:0 0:412 0:0");
  editor.setCommands(rows("0:111 1:0 0:412 0:250 0:0"));
  editor.selectCommands({0});
  // The target is counted in the list as it stood before the move: 4 means in front of 0:0, and
  // the three rows then begin at index 1.
  EXPECT_TRUE(editor.moveSelectionTo(4));
  EXPECT_EQ(text(editor.commands()), "0:250 0:111 1:0 0:412 0:0");
  // Into itself: refused.
  editor.selectCommands({1});
  // Row 1 is now the branch's head and row 2 its own empty row, so the move would place the block
  // inside itself.
  EXPECT_FALSE(editor.moveSelectionTo(2));
}

TEST_F(CommandListTest, TheInsertCatalogueOffersTheEnginesCommandsByKeyboard) {
  InsertCommandDialog xp(rpg::Engine::Xp);
  InsertCommandDialog ace(rpg::Engine::VxAce);
  EXPECT_EQ(xp.shownCodes(), rpg::addableCommands(rpg::Engine::Xp));
  EXPECT_EQ(ace.shownCodes(), rpg::addableCommands(rpg::Engine::VxAce));
  EXPECT_EQ(ace.categoryList()->item(0)->text().toStdString(),
            "All (" + std::to_string(rpg::addableCommands(rpg::Engine::VxAce).size()) + ")");
  // Category counts add up to all.
  int sum = 0;
  // Starts at 1 because item 0 is "All". The number is what stands between the last "(" and the
  // closing ")", so a bracket inside a category's name would do no harm.
  for (int i = 1; i < ace.categoryList()->count(); ++i) {
    const QString label = ace.categoryList()->item(i)->text();
    sum += label.mid(label.lastIndexOf('(') + 1).chopped(1).toInt();
  }
  // The per-category numbers have to add up to the whole catalogue, so a command missing from the
  // categories or counted twice shows up as a wrong sum.
  EXPECT_EQ(static_cast<size_t>(sum), rpg::addableCommands(rpg::Engine::VxAce).size());
  ace.categoryList()->setCurrentRow(3);  // flow
  for (int64_t code : ace.shownCodes())
    EXPECT_EQ(rpg::commandInfo(code, rpg::Engine::VxAce).category, rpg::CommandCategory::Flow) << code;
  // Back to all categories first; otherwise the filters below would search only the category
  // chosen above.
  ace.categoryList()->setCurrentRow(0);
  ace.filterEdit()->setText("#20");
  // "#" followed by digits matches the start of the code: 201 would pass and 120 would not.
  for (int64_t code : ace.shownCodes()) EXPECT_EQ(std::to_string(code).rfind("20", 0), 0u) << code;
  ace.filterEdit()->setText("transfer");
  EXPECT_EQ(ace.shownCodes(), (std::vector<int64_t>{201}));
  ace.filterEdit()->setText("");
  ace.filterEdit()->setText("wait");
  const std::vector<int64_t> waits = ace.shownCodes();
  ASSERT_FALSE(waits.empty());
  int64_t chosen = -1;
  QObject::connect(&ace, &InsertCommandDialog::chosen, [&](int64_t code) { chosen = code; });
  // How many commands match "wait" is left to the catalogue. With several, Down must move to the
  // second entry while the keys still go to the filter field; with one, Return takes it directly.
  if (waits.size() > 1) {
    QTest::keyClick(ace.filterEdit(), Qt::Key_Down);
    QTest::keyClick(ace.filterEdit(), Qt::Key_Return);
    EXPECT_EQ(chosen, waits[1]);
  } else {
    QTest::keyClick(ace.filterEdit(), Qt::Key_Return);
    EXPECT_EQ(chosen, waits[0]);
  }
  // The number filter searches only what this engine offers, so a code missing from the XP
  // catalogue gives an empty list.
  xp.filterEdit()->setText("#230");
  EXPECT_TRUE(xp.shownCodes().empty());
}

TEST_F(CommandListTest, AShopsGoodsAreEditedWithItAsItsOwnRows) {
  CommandListEditor editor(aceContext());
  // The first good sits in the shop command's own parameters, its four values followed by a flag
  // for the whole shop. Each further good is a 605 row with four values and no flag.
  std::vector<EventCommand> list{{0, 302, Json::array({0, 1, 0, 0, true})},
                                 {0, 605, Json::array({1, 2, 1, 50})},
                                 {0, 106, Json::array({5})},
                                 rpg::endCommand()};
  editor.setCommands(list);
  editor.selectCommands({1});
  // The 605 row can be selected by itself, but editing it opens the form of the shop it belongs
  // to, with both goods in the table.
  EXPECT_EQ(editor.selectedCommands(), (std::vector<size_t>{1}));
  editor.openEditDialog();
  auto* dialog = qobject_cast<CommandEditDialog*>(editor.openDialog());
  ASSERT_NE(dialog, nullptr);
  QTableWidget* goods = dialog->form()->goodsTable();
  ASSERT_NE(goods, nullptr);
  EXPECT_EQ(goods->rowCount(), 2);
  EXPECT_EQ(qobject_cast<QSpinBox*>(goods->cellWidget(1, 3))->value(), 50);
  // OK without edits changes nothing.
  dialog->okButton()->click();
  EXPECT_EQ(editor.commands(), list);
  editor.selectCommands({0});
  editor.openEditDialog();
  // The first dialog ended with its OK, so the pointer has to be fetched again for the second one.
  dialog = qobject_cast<CommandEditDialog*>(editor.openDialog());
  ASSERT_NE(dialog, nullptr);
  // With the first good gone, the one from the 605 row moves up into the 302 row, giving
  // [1,2,1,50,true]: the values change and the shop's flag stays. The two added goods become 605
  // rows, which makes five rows in all.
  dialog->form()->removeGood(0);
  dialog->form()->addGood();
  dialog->form()->addGood();
  dialog->okButton()->click();
  ASSERT_EQ(editor.commands().size(), 5u);
  EXPECT_EQ(editor.commands()[0].parameters.dump(), "[1,2,1,50,true]");
  EXPECT_EQ(editor.commands()[1].parameters.dump(), "[0,1,0,0]");
  EXPECT_EQ(editor.commands()[2].code, 605);
  EXPECT_EQ(editor.commands()[3].code, 106);
}

// The number of choices changes in the form: the list adds or removes the
// When branches, asking first when a branch that goes holds commands, and
// VX Ace's cancel branch keeps its number after the choices.
TEST_F(CommandListTest, ChangingTheNumberOfChoicesReshapesTheirBranches) {
  CommandListEditor editor(aceContext());
  // The 4 is the cancel branch's number, one more than the three choices. It has to change with
  // their count: two choices make it 3.
  std::vector<EventCommand> list{{0, 102, Json::parse(R"([["Yes", "No", "Maybe"], 4])")},
                                 {0, 402, Json::parse(R"([0, "Yes"])")},
                                 {1, 0, Json::array()},
                                 {0, 402, Json::parse(R"([1, "No"])")},
                                 {1, 0, Json::array()},
                                 {0, 402, Json::parse(R"([2, "Maybe"])")},
                                 {1, 121, Json::parse("[1, 1, 0]")},
                                 {1, 0, Json::array()},
                                 {0, 403, Json::array()},
                                 {1, 106, Json::parse("[30]")},
                                 {1, 0, Json::array()},
                                 {0, 404, Json::array()},
                                 rpg::endCommand()};
  editor.setCommands(list);
  // ASSERT macros return from the lambda only, not from the test, so it must return void, and
  // after a failure the lines that follow its call still run.
  const auto edit = [&](int count) {
    editor.selectCommands({0});
    editor.openEditDialog();
    auto* dialog = qobject_cast<CommandEditDialog*>(editor.openDialog());
    ASSERT_NE(dialog, nullptr);
    auto* number = dialog->findChild<QSpinBox*>("choiceCount");
    ASSERT_NE(number, nullptr);
    number->setValue(count);
    dialog->okButton()->click();
  };
  const auto answer = [&](const QString& label) {
    ASSERT_NE(editor.question(), nullptr);
    bool counted = false;
    for (QLabel* text : editor.question()->findChildren<QLabel*>())
      counted |= text->text().contains("1 commands");
    EXPECT_TRUE(counted);
    QPushButton* chosen = nullptr;
    for (QPushButton* b : editor.question()->findChildren<QPushButton*>())
      if (b->text() == label) chosen = b;
    ASSERT_NE(chosen, nullptr);
    chosen->click();
    QTRY_VERIFY(editor.question() == nullptr);
  };
  // Two choices: the third branch holds a command, so the list asks; Cancel keeps all.
  edit(2);
  answer("Cancel");
  EXPECT_EQ(editor.commands(), list);
  edit(2);
  answer("Remove");
  // The third 402 goes together with its 121 and its empty row, while the cancel branch keeps its
  // content.
  EXPECT_EQ(text(editor.commands()), "0:102 0:402 1:0 0:402 1:0 0:403 1:106 1:0 0:404 0:0");
  EXPECT_EQ(editor.commands()[0].parameters.dump(), R"([["Yes","No"],3])");
  // Back to three: a new empty branch, nothing asked.
  edit(3);
  EXPECT_EQ(editor.question(), nullptr);
  EXPECT_EQ(text(editor.commands()), "0:102 0:402 1:0 0:402 1:0 0:402 1:0 0:403 1:106 1:0 0:404 0:0");
  EXPECT_EQ(editor.commands()[0].parameters.dump(), R"([["Yes","No",""],4])");
  // Choices are numbered from 0, so the third When branch carries 2 and the new choice's empty
  // name.
  EXPECT_EQ(editor.commands()[5].parameters.dump(), R"([2,""])");
  EXPECT_TRUE(editor.undo());
  EXPECT_EQ(text(editor.commands()), "0:102 0:402 1:0 0:402 1:0 0:403 1:106 1:0 0:404 0:0");
}

// In a wide event's list every Control Self Switch row warns that one cell's
// self switch leaves the others behind; the warning follows the event's size
// without the list losing its folds.
TEST_F(CommandListTest, AWideEventsSelfSwitchRowsCarryTheWarning) {
  // The slot takes and returns commands as JSON objects with the keys i, c and p, and keeps the
  // editor inside it.
  EditingCommandList slot(aceContext(), PickerServices{});
  const Json list = Json::array({Json{{"i", 0}, {"c", 111}, {"p", Json::array({0, 1, 0})}},
                                 Json{{"i", 1}, {"c", 123}, {"p", Json::array({"A", 0})}},
                                 Json{{"i", 1}, {"c", 0}, {"p", Json::array()}},
                                 Json{{"i", 0}, {"c", 412}, {"p", Json::array()}},
                                 Json{{"i", 0}, {"c", 123}, {"p", Json::array({"B", 1})}},
                                 Json{{"i", 0}, {"c", 121}, {"p", Json::array({1, 1, 0})}},
                                 Json{{"i", 0}, {"c", 0}, {"p", Json::array()}}});
  CommandListEditor* editor = slot.editor();
  // Goes through rowOf because a fold shifts the view rows. The row's text and its tooltip must
  // agree on whether there is a warning, so the text alone is returned.
  const auto warned = [&](size_t command) {
    const QModelIndex index = editor->model()->index(editor->model()->rowOf(command));
    const bool text = index.data(Qt::DisplayRole).toString().endsWith("\u26a0 Self Switch Warning");
    const bool tip = index.data(Qt::ToolTipRole).toString().contains("desynchronize");
    EXPECT_EQ(text, tip) << command;
    return text;
  };
  slot.setCommands(list, false);
  for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(warned(i)) << i;
  // The same commands again, now with the flag for a wide event: only the two 123 rows, at indexes
  // 1 and 4, may change their look.
  slot.setCommands(list, true);
  EXPECT_TRUE(editor->isWideEvent());
  EXPECT_TRUE(warned(1));
  EXPECT_TRUE(warned(4));
  for (size_t i : {0, 2, 3, 5}) EXPECT_FALSE(warned(i)) << i;
  // Folded and made one cell again: the fold stays, the warnings go.
  editor->toggleFold(0);
  slot.setCommands(list, false);
  EXPECT_TRUE(editor->folds().isFolded(0));
  EXPECT_FALSE(warned(4));
  // The warning belongs to the display only; what the slot gives back is exactly the list it was
  // given.
  EXPECT_EQ(slot.commands(), list);
}

// A route edited in its form: its step rows are written anew with it, and
// the same route applied again changes nothing.
TEST_F(CommandListTest, AnEditedRouteRewritesItsStepRows) {
  CommandListEditor editor(aceContext());
  const Json route = Json::parse(R"({"repeat": false, "skippable": false, "wait": true, "list": [
      {"code": 1, "parameters": []}, {"code": 0, "parameters": []}]})");
  // Builds the 205 row together with its step rows. The route's closing step of code 0 gets no 505
  // row, so one real step makes one.
  std::vector<EventCommand> list = rpg::newCommandRows(205, Json::array({0, route}), rpg::Engine::VxAce, 0);
  list.push_back({0, 106, Json::array({5})});
  list.push_back(rpg::endCommand());
  editor.setCommands(list);
  ASSERT_EQ(text(editor.commands()), "0:205 0:505 0:106 0:0");
  editor.replaceCommand(0, Json::array({0, route}));
  EXPECT_EQ(editor.commands(), list);
  // Applying equal parameters must not leave an empty entry in the undo history.
  EXPECT_FALSE(editor.canUndo());
  Json longer = route;
  longer["list"] = Json::parse(R"([{"code": 4, "parameters": []}, {"code": 2, "parameters": []},
      {"code": 29, "parameters": [4]}, {"code": 0, "parameters": []}])");
  editor.replaceCommand(0, Json::array({0, longer}));
  EXPECT_EQ(text(editor.commands()), "0:205 0:505 0:505 0:505 0:106 0:0");
  // Each 505 row holds its step object wrapped in an array. The route has three real steps in rows
  // 1 to 3, so row 3 carries the third one, code 29.
  EXPECT_EQ(editor.commands()[3].parameters, Json::array({longer["list"][2]}));
  EXPECT_EQ(editor.commands()[0].parameters[1], longer);
  // One undo brings back the old parameters and the old step rows together, as the comparison of
  // the whole list shows.
  EXPECT_TRUE(editor.undo());
  EXPECT_EQ(editor.commands(), list);
}

// A form open when the list is replaced (the document reloaded under it)
// closes and never writes into the new list; a closed form leaves room for
// the next one at once.
TEST_F(CommandListTest, AFormGoesWithTheListItWasOpenedOn) {
  CommandListEditor editor(aceContext());
  editor.setCommands({{0, 106, Json::array({5})}, rpg::endCommand()});
  editor.selectCommands({0});
  editor.openEditDialog();
  // A QPointer turns null when the dialog is deleted, which may happen at once or later, so the
  // test can ask whether it is still there.
  QPointer<CommandEditDialog> dialog = qobject_cast<CommandEditDialog*>(editor.openDialog());
  ASSERT_NE(dialog, nullptr);
  // An edit not yet confirmed, which would appear as 99 in the new list if the old form could
  // still write.
  qobject_cast<QSpinBox*>(dialog->form()->field(0))->setValue(99);
  const std::vector<EventCommand> other{
      {0, 250, Json::parse(R"([{"name": "Move", "volume": 80, "pitch": 100}])")}, rpg::endCommand()};
  editor.setCommands(other);
  EXPECT_EQ(editor.openDialog(), nullptr);
  // The dialog may outlive its removal from the editor until its deletion is carried out. If it
  // does, its OK must have no effect on the new list.
  if (dialog) dialog->okButton()->click();
  EXPECT_EQ(editor.commands(), other);
  editor.selectCommands({0});
  editor.openEditDialog();
  dialog = qobject_cast<CommandEditDialog*>(editor.openDialog());
  ASSERT_NE(dialog, nullptr);
  dialog->okButton()->click();
  // Checked without a turn of the event loop: the editor must let go of a form as soon as OK is
  // pressed, or the next one could not open.
  EXPECT_EQ(editor.openDialog(), nullptr);
  EXPECT_EQ(editor.commands(), other);
}

// A Conditional Branch in the list turns its Else on or off in its form;
// an Else that holds commands goes only after a question.
TEST_F(CommandListTest, ABranchsElseIsTurnedOnAndOffInItsForm) {
  CommandListEditor editor(aceContext());
  const std::vector<EventCommand> list{{0, 111, Json::parse("[0, 1, 0]")},
                                       {1, 0, Json::array()},
                                       {0, 411, Json::array()},
                                       {1, 106, Json::parse("[5]")},
                                       {1, 0, Json::array()},
                                       {0, 412, Json::array()},
                                       rpg::endCommand()};
  editor.setCommands(list);
  const auto edit = [&](bool on) {
    editor.selectCommands({0});
    editor.openEditDialog();
    auto* dialog = qobject_cast<CommandEditDialog*>(editor.openDialog());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->form()->elseBox(), nullptr);
    // The box must start from what the list holds now, since the same lambda runs both with and
    // without an Else branch.
    EXPECT_EQ(dialog->form()->elseBox()->isChecked(), rpg::hasElseBranch(editor.commands(), 0));
    dialog->form()->elseBox()->setChecked(on);
    dialog->okButton()->click();
  };
  const auto answer = [&](const QString& label) {
    ASSERT_NE(editor.question(), nullptr);
    QPushButton* chosen = nullptr;
    for (QPushButton* b : editor.question()->findChildren<QPushButton*>())
      if (b->text() == label) chosen = b;
    ASSERT_NE(chosen, nullptr);
    chosen->click();
    QTRY_VERIFY(editor.question() == nullptr);
  };
  edit(true);  // as it is: nothing changes
  EXPECT_EQ(editor.commands(), list);
  EXPECT_FALSE(editor.canUndo());
  edit(false);
  answer("Cancel");
  EXPECT_EQ(editor.commands(), list);
  edit(false);
  answer("Remove");
  // Three rows go: 411, the 106 under it and that branch's empty row. The first branch and End
  // Branch stay.
  EXPECT_EQ(text(editor.commands()), "0:111 1:0 0:412 0:0");
  edit(true);
  // Adding an Else loses nothing, so no question appears; 411 comes with an empty row of its own,
  // and one undo takes both away.
  EXPECT_EQ(editor.question(), nullptr);
  EXPECT_EQ(text(editor.commands()), "0:111 1:0 0:411 1:0 0:412 0:0");
  EXPECT_TRUE(editor.undo());
  EXPECT_EQ(text(editor.commands()), "0:111 1:0 0:412 0:0");
}

// A battle in the list takes or drops its outcome branches from its form.
TEST_F(CommandListTest, ABattlesBranchesFollowItsFormsFlags) {
  CommandListEditor editor(aceContext());
  std::vector<EventCommand> list =
      rpg::newCommandRows(301, Json::parse("[0, 1, false, false]"), rpg::Engine::VxAce, 0);
  list.push_back(rpg::endCommand());
  editor.setCommands(list);
  editor.selectCommands({0});
  editor.openEditDialog();
  auto* dialog = qobject_cast<CommandEditDialog*>(editor.openDialog());
  ASSERT_NE(dialog, nullptr);
  auto* lose = qobject_cast<QCheckBox*>(dialog->form()->field(3));
  ASSERT_NE(lose, nullptr);
  // Checked separately because setChecked works on a disabled box too and would hide a flag the
  // user cannot reach.
  ASSERT_TRUE(lose->isEnabled());
  lose->setChecked(true);
  dialog->okButton()->click();
  // The one flag brings two branches, 601 and 603, each with an empty row, and 604 to close them.
  EXPECT_EQ(text(editor.commands()), "0:301 0:601 1:0 0:603 1:0 0:604 0:0");
  EXPECT_EQ(editor.commands()[0].parameters.dump(), "[0,1,false,true]");
}

// A fixture copied, unpacked and opened through the real core.
class DocumentListTest : public CommandListTest {
 protected:
  // Works on a copy, because unpacking and editing write into the project folder and the fixture
  // must stay as it is. A failed ASSERT leaves only this function; the test that called it goes
  // on.
  void open(const char* fixture) {
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString()) / fixture;
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / fixture, root_, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root_);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    model_.setProject(QString::fromStdString(root_.string()));
  }
  // The order of these members matters: model_ is built with a pointer to client_, and destruction
  // runs backwards, so the model goes before the client and the folder is removed last.
  QTemporaryDir dir_;
  fs::path root_;
  CoreClient client_;
  ProjectModel model_{&client_};
};

TEST_F(DocumentListTest, EditsOfADocumentsListAreProjectHistoryUntilSaved) {
  open("vxace-srpg");
  bool opened = false;
  // The result comes through a callback, so the test has to wait for it before it binds an editor
  // to the document.
  model_.open("YAML/CommonEvents.yaml", [&](Result<const yaml::YamlDocument*> doc) { opened = doc.ok(); });
  QTRY_VERIFY_WITH_TIMEOUT(opened, kWait);
  CommandListEditor editor(aceContext());
  // The path leads to the list of item 1 at the document's root. Once the host exists the editor
  // already shows that list, which is why it can be read on the next line.
  DocumentCommandList host(&editor, &model_, "YAML/CommonEvents.yaml",
                           {model::PathStep::at(1), model::PathStep::byKey("list")}, "RPG::CommonEvent");
  const std::vector<EventCommand> original = editor.commands();
  ASSERT_FALSE(original.empty());
  // The last row is the end command, so the new one takes index size - 1 and the end moves down.
  // The check above keeps size - 1 from wrapping round on an empty list.
  editor.selectCommands({original.size() - 1});
  editor.insertCommand(250, rpg::defaultParameters(250, rpg::Engine::VxAce));
  EXPECT_TRUE(model_.modified("YAML/CommonEvents.yaml"));
  EXPECT_TRUE(host.lastError().isEmpty()) << host.lastError().toStdString();
  const yaml::YamlNode* list = model_.find("YAML/CommonEvents.yaml")->root()->item(1)->get("list");
  ASSERT_EQ(list->size(), original.size() + 1);
  const yaml::YamlNode* added = list->item(original.size() - 1);
  EXPECT_EQ(added->tag(), "!ruby/object:RPG::EventCommand");
  // The parameters may be stored under either a short or a long key, and the test accepts both.
  EXPECT_EQ(added->get("p") ? added->get("p")->item(0)->tag() : added->get("parameters")->item(0)->tag(),
            "!ruby/object:RPG::SE");
  // Undo in the editor is the project's undo.
  EXPECT_TRUE(editor.undo());
  EXPECT_EQ(editor.commands(), original);
  EXPECT_EQ(model_.find("YAML/CommonEvents.yaml")->root()->item(1)->get("list")->size(), original.size());
  EXPECT_TRUE(editor.redo());
  EXPECT_EQ(editor.commands().size(), original.size() + 1);
  // Takes the insertion back once more, so that the comparison below starts from the original
  // list.
  EXPECT_TRUE(editor.undo());

  // A changed parameter changes its own line of the file and nothing else.
  const std::string before =
      model::serializeDocument(*model_.find("YAML/CommonEvents.yaml"), "CommonEvents.yaml");
  size_t changed = 0;
  while (changed < original.size() && original[changed].code != 121) ++changed;
  ASSERT_LT(changed, original.size());
  Json parameters = original[changed].parameters;
  // Flips between 0 and 1, so the value is sure to differ from what the fixture holds.
  parameters[2] = parameters[2] == 0 ? 1 : 0;
  editor.replaceCommand(changed, parameters);
  const std::string after =
      model::serializeDocument(*model_.find("YAML/CommonEvents.yaml"), "CommonEvents.yaml");
  std::istringstream a(before), b(after);
  size_t differing = 0, lines = 0;
  // Reads both texts in step and stops at the shorter one, so it would miss lines added at the
  // end; the newline counts compared below cover that.
  for (std::string x, y; std::getline(a, x) && std::getline(b, y); ++lines) differing += x != y;
  EXPECT_EQ(differing, 1u);
  EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), std::count(after.begin(), after.end(), '\n'));
  // Makes sure a real document was compared and not a text of a few lines.
  EXPECT_GT(lines, 10u);
}

}  // namespace
}  // namespace tavrel::ui
