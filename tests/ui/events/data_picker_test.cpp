// The data picker as the user meets it: filtering, ranges and slots, renames
// that reach the project's files through the project model (packed and read
// back by Ruby's Marshal), a rename that fails, and Escape and stacking.

#include "ui/events/data_picker_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/converter.h"
#include "tests/support/ruby_marshal.h"
#include "tests/ui/shell/shell_test_support.h"
#include "ui/events/picker_field.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using events::PickerKind;
// Upper limit in milliseconds for the QTRY waits, so 20 seconds. Those macros keep the event loop
// running and return as soon as their condition holds, so a passing test does not spend this time,
// while a failing one waits it out.
constexpr int kWait = 20000;

// `names` is the length of the list with slot 0 counted, because the index is the id and ids start
// at 1. switchesContext(5) gives "", S1, S2, S3, S4; switchesContext(1) gives no named switch. A
// negative count would wrap to a huge size in the cast, so callers pass zero or more.
rpg::CommandContext switchesContext(int names) {
  rpg::CommandContext c;
  c.switches.assign(static_cast<size_t>(names), "");
  for (int i = 1; i < names; ++i) c.switches[static_cast<size_t>(i)] = "S" + std::to_string(i);
  return c;
}

class DataPickerTest : public ::testing::Test {
 protected:
  // The expected texts below are English literals, and the language sits in one object shared by
  // the whole process, so it is set again before each test.
  void SetUp() override { Localisation::instance().setLanguage("en"); }
};

TEST_F(DataPickerTest, FilterRangesAndSlotsAsShown) {
  // Id 0 stands for no current choice, so the picker falls back to id 1. The context names four
  // switches, yet the picker fills up to 20 rows; the ones past S4 show the unnamed text.
  DataPickerDialog picker(PickerKind::Switch, 0, switchesContext(5), {});
  EXPECT_EQ(picker.selectedId(), 1);  // none given: the first
  EXPECT_EQ(picker.titleLabel()->text(), "Select Switch");
  EXPECT_EQ(picker.totalLabel()->text(), "20 total");
  EXPECT_EQ(picker.filterEdit()->placeholderText(), "Filter switches by name or #ID (e.g. 12, quest)...");
  EXPECT_EQ(picker.list()->item(0)->text(), "#0001   S1");
  EXPECT_EQ(picker.list()->item(6)->text(), "#0007   [Unnamed - Click to name]");
  EXPECT_TRUE(picker.rangeBar()->isHidden());  // one range only

  picker.addSlots();
  picker.addSlots();
  EXPECT_EQ(picker.shownIds().size(), 40u);
  EXPECT_EQ(picker.totalLabel()->text(), "40 total");
  EXPECT_FALSE(picker.rangeBar()->isHidden());
  // Ranges are counted from 0 and hold 20 ids here: with 40 ids, index 0 is 1 to 20 and index 1 is
  // 21 to 40.
  picker.chooseRange(1);
  EXPECT_EQ(picker.shownIds().front(), 21);
  EXPECT_EQ(picker.shownIds().back(), 40);

  // A filter ignores the range and hides the slot button.
  picker.filterEdit()->setText("7");
  // The names stop at S4, so these matches come from the ids alone: 7, 17, 27 and 37 are the ids
  // up to 40 with a 7 in them. "0007" is matched against the padded form shown in the row, so 17,
  // shown as #0017, drops out.
  EXPECT_EQ(picker.shownIds(), (std::vector<int64_t>{7, 17, 27, 37}));
  EXPECT_TRUE(picker.rangeBar()->isHidden());
  EXPECT_TRUE(picker.addSlotsButton()->isHidden());
  picker.filterEdit()->setText("0007");
  EXPECT_EQ(picker.shownIds(), (std::vector<int64_t>{7}));
  picker.filterEdit()->setText("dragon");
  EXPECT_FALSE(picker.noMatch()->isHidden());
  EXPECT_EQ(picker.noMatchLabel()->text(), "No switches found matching \"dragon\"");

  // Read-only kinds: no renaming, no slots.
  rpg::CommandContext c;
  // Ids 1 and 3 leave a gap at 2. The gap still gets a row, which keeps the row index at id minus
  // 1, and its text lacks the "Click to name" hint because weapons are not renamed here.
  c.weapons = {{1, "Club"}, {3, "Bow"}};
  DataPickerDialog weapons(PickerKind::Weapon, 3, c, {});
  EXPECT_EQ(weapons.list()->item(1)->text(), "#0002   [Unnamed]");
  EXPECT_TRUE(weapons.addSlotsButton()->isHidden());
  weapons.startRename(3);
  EXPECT_FALSE(weapons.isRenaming());
  EXPECT_EQ(weapons.selectedLabel()->text(), "Selected: #0003: Bow");
  EXPECT_EQ(weapons.selectButton()->text(), "Select #3");
}

TEST_F(DataPickerTest, KeysAndClicksSelectConfirmAndRename) {
  DataPickerDialog picker(PickerKind::Variable, 2, switchesContext(1), {});
  picker.show();
  // Focus changes, key presses and row positions depend on a window that is really on screen, so
  // the test stops here if it is not exposed in time.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  std::vector<int64_t> chosen;
  QObject::connect(&picker, &DataPickerDialog::chosen, [&](int64_t id) { chosen.push_back(id); });

  // Down in the filter moves into the list; Enter there confirms.
  picker.filterEdit()->setFocus();
  // With 20 variable rows and no names, "1" matches 1 and 10 to 19. End then lands on the last
  // match, 19, which shows that the key moves within the filtered rows and not within the full
  // list.
  picker.filterEdit()->setText("1");
  QTest::keyClick(picker.filterEdit(), Qt::Key_Down);
  EXPECT_TRUE(picker.list()->hasFocus());
  QTest::keyClick(picker.list(), Qt::Key_End);
  EXPECT_EQ(picker.selectedId(), 19);
  EXPECT_EQ(picker.selectButton()->text(), "Select #19");

  // A click on a row selects it; a second click on its name renames it.
  picker.filterEdit()->clear();
  QListWidget* list = picker.list();
  // Taken after the filter is cleared, since the row positions change with it; item 3 is id 4
  // again. The rectangle is in viewport coordinates, so the clicks go to the viewport. The middle
  // of the row falls on the name.
  const QRect row4 = list->visualItemRect(list->item(3));
  const QPoint name(row4.left() + row4.width() / 2, row4.center().y());
  // The selection was 19, so this click only moves it to 4. The same click again finds the row
  // already selected and opens the rename.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, name);
  EXPECT_EQ(picker.selectedId(), 4);
  EXPECT_FALSE(picker.isRenaming());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, name);
  ASSERT_TRUE(picker.isRenaming());
  // While it is open, Enter belongs to the rename, and nothing is chosen.
  picker.confirm();
  EXPECT_TRUE(chosen.empty());
  QTest::keyClick(picker.renameEdit(), Qt::Key_Escape);
  EXPECT_FALSE(picker.isRenaming());

  // Home selects 1, Down selects 2, Return chooses it. Comparing the whole vector also proves that
  // the confirm() during the rename sent nothing, as a 4 would stand in front otherwise.
  QTest::keyClick(list, Qt::Key_Home);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(chosen, (std::vector<int64_t>{2}));
}

// A fixture copied and unpacked, opened through the real core.
class PickerProject : public DataPickerTest {
 protected:
  // Works on a copy in the temporary folder, so renames and packing leave the fixture alone.
  // setProject comes last because the model reads the YAML files that unpackProject makes from the
  // packed data.
  void open(const char* fixture) {
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString()) / fixture;
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / fixture, root_, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root_);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    model_.setProject(QString::fromStdString(root_.string()));
  }
  // Reads from disk and not through the model, so it shows what has been saved and not what is
  // still held. Text that does not parse gives a null value.
  nlohmann::ordered_json yamlFile(const std::string& rel) {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto doc = yaml::YamlDocument::parse(ss.str());
    return doc ? yaml::toPlain(*doc) : nlohmann::ordered_json();
  }
  rpg::CommandContext contextFromSystem() {
    rpg::CommandContext c;
    auto system = yamlFile("YAML/System.yaml");
    // A null entry, such as slot 0 may be, becomes an empty string and is not skipped: the
    // position is the id, and leaving one out would shift every id after it.
    for (const auto& s : system["switches"]) c.switches.push_back(s.is_string() ? s.get<std::string>() : "");
    for (const auto& s : system["variables"])
      c.variables.push_back(s.is_string() ? s.get<std::string>() : "");
    return c;
  }
  // Renames `id` in a picker of `kind` and waits for the project model to hold it.
  void renameThroughPicker(PickerKind kind, int64_t id, const QString& name, int extraSlots = 0) {
    DataPickerDialog picker(kind, id,
                            kind == PickerKind::CommonEvent ? rpg::CommandContext{} : contextFromSystem(),
                            {&model_, [this](const QString& e) { errors_ << e; }});
    for (int i = 0; i < extraSlots; ++i) picker.addSlots();
    if (kind == PickerKind::CommonEvent) {
      // No names in the context: the picker reads them from CommonEvents.yaml.
      const auto events = yamlFile("YAML/CommonEvents.yaml");
      // The expected name is read from disk before the rename. It must not be empty, because an
      // empty name could equal what the picker answers before it has read the file, and the wait
      // below would then prove nothing.
      const std::string first = events[static_cast<size_t>(id)]["name"].get<std::string>();
      ASSERT_FALSE(first.empty());
      QTRY_COMPARE_WITH_TIMEOUT(picker.nameOf(id), QString::fromStdString(first), kWait);
    }
    // The emptiness check has to come first, since back() on an empty vector is undefined. After
    // it, the last id shown must reach `id`, so the row exists before the rename starts.
    QTRY_VERIFY_WITH_TIMEOUT(!picker.shownIds().empty() && picker.shownIds().back() >= id, kWait);
    picker.startRename(id);
    ASSERT_TRUE(picker.isRenaming());
    // The blanks around the name check the trimming: "  Steps taken " has to come out as "Steps
    // taken" in nameOf and later in the file.
    picker.renameEdit()->setText("  " + name + " ");
    QTest::keyClick(picker.renameEdit(), Qt::Key_Return);
    EXPECT_FALSE(picker.isRenaming());
    EXPECT_EQ(picker.nameOf(id), name);  // at once, before the model has it
    // The saved mark appears once the model has taken the rename. Until then value_or gives -1,
    // which no id equals, so the wait goes on.
    QTRY_COMPARE_WITH_TIMEOUT(picker.savedMarkId().value_or(-1), id, kWait);
    EXPECT_NE(picker.list()->currentItem()->text().indexOf("Renamed"), -1);
  }

  QTemporaryDir dir_;
  fs::path root_;
  CoreClient client_;
  // The model keeps a pointer to client_, so it is declared after it: members are destroyed in
  // reverse order, and the client outlives the model.
  ProjectModel model_{&client_};
  QStringList errors_;
};

TEST_F(PickerProject, RenamesReachTheFilesAndRubyReadsThemPacked) {
  open("vxace-srpg");
  const size_t switches = contextFromSystem().switches.size();
  // The size counts slot 0, so the last id held is size minus 1 and three slots stay open before
  // `beyond`. With a size of 21 the ids end at 20, `beyond` is 24, and 21, 22 and 23 have to be
  // padded.
  const int64_t beyond = static_cast<int64_t>(std::max<size_t>(switches, 21)) + 3;
  renameThroughPicker(PickerKind::Switch, 2, "Bridge lowered");
  renameThroughPicker(PickerKind::Switch, beyond, "Far switch", 2);  // beyond the list: padded
  renameThroughPicker(PickerKind::Variable, 1, "Steps taken");
  renameThroughPicker(PickerKind::CommonEvent, 1, "Heal all");
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();

  // Held in the model, unsaved, until Save writes them; then nothing is left to save.
  const std::vector<std::string> unsaved{"YAML/CommonEvents.yaml", "YAML/System.yaml"};
  std::vector<std::string> modified = model_.modifiedFiles();
  // The order in which the model lists its files does not matter here, so the result is sorted to
  // match `unsaved`, which is written in alphabetical order.
  std::sort(modified.begin(), modified.end());
  EXPECT_EQ(modified, unsaved);
  EXPECT_NE(yamlFile("YAML/System.yaml")["switches"][2], "Bridge lowered") << "nothing written before Save";
  int saved = 0;
  for (const std::string& file : unsaved)
    model_.save(file, [&](std::optional<QString> error) {
      EXPECT_FALSE(error) << error->toStdString();
      ++saved;
    });
  QTRY_COMPARE_WITH_TIMEOUT(saved, 2, kWait);
  EXPECT_FALSE(model_.anyModified());

  auto system = yamlFile("YAML/System.yaml");
  ASSERT_EQ(system["switches"].size(), static_cast<size_t>(beyond) + 1);
  // Checks the padding between the old end and `beyond`, which must be empty strings and not null.
  // The lower limit of 3 keeps id 2, renamed above, out of the loop if the list were very short.
  for (size_t i = std::max<size_t>(switches, 3); i < static_cast<size_t>(beyond); ++i)
    EXPECT_EQ(system["switches"][i], "") << i;

  for (const char* file : {"System", "CommonEvents"}) {
    auto packed = convert::packProject(root_, std::string(file));
    ASSERT_TRUE(packed.ok()) << packed.error();
  }
  // In the helper's script `map` is the object loaded from the file, whichever file it is; here it
  // is the RPG::System. inspect prints the padded slot as "" with its quotes, so a nil there would
  // print differently and fail.
  const std::string systemOut = test_support::runRubyOnDataFile(
      root_,
      "s = map.instance_variable_get(:@switches); v = map.instance_variable_get(:@variables)\n"
      "puts map.class.name, s[2], s[" +
          std::to_string(beyond) + "], s.size, s[" + std::to_string(beyond - 1) + "].inspect, v[1]\n",
      root_ / "Data" / "System.rvdata2");
  EXPECT_EQ(systemOut, "RPG::System\nBridge lowered\nFar switch\n" + std::to_string(beyond + 1) +
                           "\n\"\"\nSteps taken\n");
  const std::string commonOut = test_support::runRubyOnDataFile(
      root_, "e = map[1]; puts e.class.name, e.instance_variable_get(:@name)\n",
      root_ / "Data" / "CommonEvents.rvdata2");
  EXPECT_EQ(commonOut, "RPG::CommonEvent\nHeal all\n");
}

TEST_F(DataPickerTest, ARenameThatFailsIsShownAndTheOldNameStays) {
  testing::FakeCore fake;
  const std::string project = "/projects/demo";
  // A common event the file does not hold: the rename cannot be made.
  fake.setFile(project, "YAML/CommonEvents.yaml",
               "- null\n- !ruby/object:RPG::CommonEvent\n  id: 1\n  name: Heal\n  list: []\n");
  CoreClient client(fake.backend());
  ProjectModel model(&client);
  model.setProject(QString::fromStdString(project));
  QStringList errors;
  rpg::CommandContext c;
  // The context names an id 2 that the file lacks, so the picker can offer Ghost while the model
  // finds nothing to rename. Without this mismatch the failing path would not be reached.
  c.commonEvents = {{1, "Heal"}, {2, "Ghost"}};
  DataPickerDialog picker(PickerKind::CommonEvent, 2, c, {&model, [&](const QString& e) { errors << e; }});
  QTRY_VERIFY_WITH_TIMEOUT(picker.shownIds().size() >= 2, kWait);
  picker.startRename(2);
  picker.renameEdit()->setText("Spirit");
  picker.commitRename();
  // The new name shows at once, before the model answers. When the error arrives, the picker has
  // to put Ghost back, leave out the saved mark and leave no modified file behind.
  EXPECT_EQ(picker.nameOf(2), "Spirit");
  QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kWait);
  EXPECT_NE(errors[0].indexOf("Could not rename: "), -1) << errors[0].toStdString();
  EXPECT_NE(errors[0].indexOf("common event 2 not found"), -1) << errors[0].toStdString();
  EXPECT_EQ(picker.nameOf(2), "Ghost");
  EXPECT_FALSE(picker.savedMarkId().has_value());
  EXPECT_FALSE(model.anyModified());
}

TEST_F(DataPickerTest, EscapeClosesTheRenameFirstAndThePickerStacksAboveItsDialog) {
  QWidget window;
  window.resize(900, 700);
  window.show();
  ShellDialog owner(&window);  // the dialog the picker is opened from (a command's form)
  owner.show();
  rpg::CommandContext c = switchesContext(4);
  PickerField field(PickerKind::Switch, 2, c, {}, &owner);
  EXPECT_EQ(field.text(), "#0002: S2");
  EXPECT_EQ(field.toolTip(), "Click to pick or rename Switch (current: #0002: S2)");
  // Measured after the owner is shown and compared as a difference, so the check counts the
  // picker's own entry whatever else is already on the stack.
  const size_t below = DialogStack::instance().size();
  field.click();
  ASSERT_NE(field.picker(), nullptr);
  // A QPointer turns null when its dialog is deleted. The later wait can therefore accept both a
  // picker that is gone and one that is merely hidden.
  QPointer<DataPickerDialog> picker = field.picker();
  EXPECT_EQ(picker->parentWidget(), &owner);
  EXPECT_EQ(DialogStack::instance().size(), below + 1);

  picker->startRename(2);
  ASSERT_TRUE(picker->isRenaming());
  QTest::keyClick(picker->renameEdit(), Qt::Key_Escape);
  EXPECT_FALSE(picker->isRenaming());
  EXPECT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->nameOf(2), "S2");

  // Its Cancel button, though the field loses the focus to it, keeps the old name.
  picker->startRename(2);
  picker->renameEdit()->setText("Not this");
  QPushButton* cancelRename = nullptr;
  // The button is looked up by its text among the children of the list, since the rename controls
  // sit inside the row.
  for (auto* b : picker->list()->findChildren<QPushButton*>())
    if (b->text() == "Cancel (Esc)") cancelRename = b;
  ASSERT_NE(cancelRename, nullptr);
  // A real mouse press moves the focus out of the edit before the button reacts, which click()
  // would not do. If losing the focus saved the name, "Not this" would be kept here.
  QTest::mouseClick(cancelRename, Qt::LeftButton);
  EXPECT_FALSE(picker->isRenaming());
  EXPECT_EQ(picker->nameOf(2), "S2");

  // The next Escape closes the picker, and only it.
  EXPECT_TRUE(DialogStack::instance().closeTop());
  QTRY_VERIFY_WITH_TIMEOUT(!picker || !picker->isVisible(), kWait);
  EXPECT_TRUE(owner.isVisible());
  EXPECT_EQ(field.value(), 2);

  // Choosing reports back to the field, from a picker of its own.
  field.click();
  ASSERT_NE(field.picker(), nullptr);
  // The second click must not reuse the closed picker. Its own choice of 3 then reaches the field,
  // which had stayed at 2 after Escape.
  EXPECT_NE(field.picker(), picker.data());
  EXPECT_TRUE(field.picker()->isVisible());
  field.picker()->select(3);
  field.picker()->confirm();
  EXPECT_EQ(field.value(), 3);
  EXPECT_EQ(field.text(), "#0003: S3");
}

}  // namespace
}  // namespace tavrel::ui
