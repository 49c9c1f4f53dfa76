// The database view on the project model: the list and its filter, form
// edits as steps of the one history (buttons and the model agree), saving
// only the edited entry, each engine's own fields, troop members and the
// VX Ace tileset sheets.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <atomic>

#include "tests/ui/shell/shell_test_support.h"
#include "ui/database/database_view.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

using testing::FakeCore;
using Json = nlohmann::ordered_json;
// Milliseconds, the unit of QTRY_VERIFY_WITH_TIMEOUT. The macro keeps the event loop running and
// stops as soon as its condition holds, so the full wait is spent only when something fails.
constexpr int kWait = 10000;
const std::string kProject = "/projects/db";

// Entry 0 is null and the ids start at 1, so an entry's id is also its index in the file. Prices
// are ten times the id: with count 3 the entries cost 10, 20 and 30. The save test compares the
// file byte for byte with this text, so key order and quoting matter here too.
std::string itemsYaml(int count) {
  std::string text = "- null\n";
  for (int id = 1; id <= count; ++id)
    text += "- !ruby/object:RPG::Item\n  id: " + std::to_string(id) + "\n  name: Item " + std::to_string(id) +
            "\n  icon_index: 3\n  description: ''\n  price: " + std::to_string(id * 10) +
            "\n  scope: 7\n  luck_bonus: 2\n  note: ''\n";
  return text;
}

// The members stand in the order of their dependence: the client uses the backend of the fake, the
// model holds a pointer to the client and the view one to the model. Members are destroyed in
// reverse, so each user goes before what it points to.
struct Fixture {
  FakeCore fake;
  std::unique_ptr<CoreClient> client;
  std::unique_ptr<ProjectModel> model;
  std::unique_ptr<DatabaseView> view;
  // The time the view's clock reports. It moves only when a test adds to it, which decides whether
  // two key presses fall into one history step or two.
  int64_t now = 100000;

  Fixture(const std::string& file, std::string text, const QString& section, rpg::Engine engine) {
    fake.setFile(kProject, file, std::move(text));
    client = std::make_unique<CoreClient>(fake.backend());
    model = std::make_unique<ProjectModel>(client.get());
    model->setProject(QString::fromStdString(kProject));
    view = std::make_unique<DatabaseView>(model.get(), section, engine);
    view->setClock([this] { return now; });
    view->resize(900, 700);
    // The file comes through the client, not within the constructor call, so events have to run
    // before a test may count rows or look up fields.
    QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), kWait);
  }
  // Finds a form field by its object name, such as "field:price". The result is null when the form
  // has no such field and also when the widget is of another class than W, so the tests use null
  // to state that an engine lacks a field.
  template <typename W>
  W* field(const QString& key) {
    return view->form()->findChild<W*>(QStringLiteral("field:") + key);
  }
  // Reads the entry from the model, not from the widgets, so an expectation on it proves that an
  // edit reached the document. The result is a fresh copy: call it again after each edit. The file
  // must be open in the model, and each object in it must have an id.
  Json entry(const std::string& file, int64_t id) {
    for (const Json& e : yaml::toPlain(*model->find(file)))
      if (e.is_object() && e["id"] == id) return e;
    // An unknown id gives a null value. Looking up a key in it gives null again, so the calling
    // expectation fails by comparison.
    return {};
  }
};

TEST(DatabaseView, ListShowsRowsAndFiltersByNameOrId) {
  Fixture f("YAML/Items.yaml", itemsYaml(125), QStringLiteral("Items"), rpg::Engine::Vx);
  // The file has 126 items, but the null at index 0 gets no row.
  ASSERT_EQ(f.view->list()->count(), 125);
  EXPECT_EQ(f.view->list()->item(0)->text(), QStringLiteral("#001  Item 1\n10 G"));
  EXPECT_EQ(f.view->filterBox()->placeholderText(), QStringLiteral("Filter Items..."));
  EXPECT_EQ(f.view->selectedId(), 1);
  // Both the padded id and the name hold the digits, so a row stays when "12" occurs anywhere in
  // them: #012 and #112 at the end, #120 to #125 in the middle.
  f.view->filterBox()->setText(QStringLiteral("12"));
  QStringList shown;
  // Counts rows without asking whether they are hidden, so the filter has to take the others out
  // of the list. The text up to the first space is the padded id.
  for (int i = 0; i < f.view->list()->count(); ++i)
    shown << f.view->list()->item(i)->text().section(' ', 0, 0);
  EXPECT_EQ(shown, (QStringList{"#012", "#112", "#120", "#121", "#122", "#123", "#124", "#125"}));
}

TEST(DatabaseView, EditsAreStepsOfTheProjectHistoryAndSaveOnlyTheEntry) {
  const std::string file = "YAML/Items.yaml";
  Fixture f(file, itemsYaml(3), QStringLiteral("Items"), rpg::Engine::Vx);
  f.view->selectId(2);
  auto* name = f.view->form()->findChild<QLineEdit*>(QStringLiteral("databaseName"));
  ASSERT_NE(name, nullptr);
  // Loading the file and selecting an entry must not record a step.
  EXPECT_FALSE(f.view->undoButton()->isEnabled());
  name->selectAll();
  // Six keys, each 200 after the one before, stay one step: further down a single undo takes the
  // name from "Elixir" straight back to "Item 2". A separate step per key would leave "Elixi"
  // there.
  for (QChar c : QStringLiteral("Elixir")) {
    f.now += 200;
    QTest::keyClicks(name, QString(c));
  }
  EXPECT_EQ(f.entry(file, 2)["name"], "Elixir");
  // Row 1 belongs to entry 2, as rows count from 0 and the null item has none. The list has to
  // follow the edit without being loaded again.
  EXPECT_EQ(f.view->list()->item(1)->text().section('\n', 0, 0), QStringLiteral("#002  Elixir"));
  EXPECT_TRUE(f.view->isDirty());
  EXPECT_TRUE(f.view->undoButton()->isEnabled());
  // A second key is a second step.
  f.now += 5000;
  auto* price = f.field<QLineEdit>("price");
  ASSERT_NE(price, nullptr);
  // Without the selection the keys would be added to the 20 already in the field.
  price->selectAll();
  QTest::keyClicks(price, QStringLiteral("77"));
  // Compared with a number, so a price stored as the string "77" would fail here.
  EXPECT_EQ(f.entry(file, 2)["price"], 77);
  // Text that is no number stores the default.
  f.now += 5000;
  price->selectAll();
  QTest::keyClicks(price, QStringLiteral("x"));
  EXPECT_EQ(f.entry(file, 2)["price"], 0);
  // Three clicks walk back through three steps: price 0 to 77, price 77 to 20, name "Elixir" to
  // "Item 2". The second lands on 20 and not on 7, so the two keys of "77" were one step as well.
  QTest::mouseClick(f.view->undoButton(), Qt::LeftButton);
  EXPECT_EQ(f.entry(file, 2)["price"], 77);
  QTest::mouseClick(f.view->undoButton(), Qt::LeftButton);
  EXPECT_EQ(f.entry(file, 2)["price"], 20);
  QTest::mouseClick(f.view->undoButton(), Qt::LeftButton);
  EXPECT_EQ(f.entry(file, 2)["name"], "Item 2");
  EXPECT_FALSE(f.view->undoButton()->isEnabled());
  // The form follows the undo.
  EXPECT_EQ(f.view->form()->findChild<QLineEdit*>(QStringLiteral("databaseName"))->text(),
            QStringLiteral("Item 2"));
  // Ctrl+Z in a one-line field turns the history, not the field's letters.
  ASSERT_TRUE(f.model->redo().ok());
  // The field is looked up again instead of using the earlier pointer, so the test holds whether
  // or not an undo builds the form anew.
  auto* nameNow = f.view->form()->findChild<QLineEdit*>(QStringLiteral("databaseName"));
  QTest::keyClick(nameNow, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.entry(file, 2)["name"], "Item 2");
  EXPECT_FALSE(f.model->canUndo());
  // Redo through the model (the header's undo): the view shows it too.
  ASSERT_TRUE(f.model->redo().ok());
  EXPECT_EQ(f.view->form()->findChild<QLineEdit*>(QStringLiteral("databaseName"))->text(),
            QStringLiteral("Elixir"));
  // Of the three undone steps only the name has been redone; the two price steps are still ahead.
  EXPECT_TRUE(f.view->redoButton()->isEnabled());

  bool saved = false;
  // The result arrives by callback, so the flag is polled below. A failed save leaves it false and
  // ends in the timeout.
  f.view->save([&](bool ok) { saved = ok; });
  QTRY_VERIFY_WITH_TIMEOUT(saved, kWait);
  std::string expected = itemsYaml(3);
  // "name: Item 2" is 12 characters long. The price is expected to be 20 still, since its steps
  // are undone at this point; the rest of the file must come back byte for byte.
  expected.replace(expected.find("name: Item 2"), 12, "name: Elixir");
  EXPECT_EQ(f.fake.file(kProject, file).value_or(""), expected);
  EXPECT_FALSE(f.view->isDirty());
}

TEST(DatabaseView, FormShowsTheEnginesFieldsAndOtherProperties) {
  {
    Fixture f("YAML/Items.yaml", itemsYaml(1), QStringLiteral("Items"), rpg::Engine::Vx);
    auto* scope = f.field<QComboBox>("scope");
    ASSERT_NE(scope, nullptr);
    // The entry stores the number 7 for its scope; the box must show the label that belongs to it.
    EXPECT_EQ(scope->currentText(), QStringLiteral("One Ally"));
    // A key from the entry itself gets a field too, under the same "field:" naming as the others.
    auto* luck = f.field<QLineEdit>("luck_bonus");
    ASSERT_NE(luck, nullptr);
    EXPECT_EQ(luck->text(), QStringLiteral("2"));
    // The entry has no hp_recovery, so this field comes from the engine's own list. recover_hp is
    // the key XP uses and must not turn up for VX.
    EXPECT_NE(f.field<QLineEdit>("hp_recovery"), nullptr);
    EXPECT_EQ(f.field<QLineEdit>("recover_hp"), nullptr);
  }
  {
    Fixture f("YAML/Weapons.yaml", "- null\n- !ruby/object:RPG::Weapon\n  id: 1\n  name: Sword\n  price: 5\n",
              QStringLiteral("Weapons"), rpg::Engine::VxAce);
    EXPECT_EQ(f.field<QLineEdit>("atk"), nullptr);
    EXPECT_EQ(f.field<QLineEdit>("hit"), nullptr);
    ASSERT_NE(f.field<QLineEdit>("price"), nullptr);
  }
  {
    Fixture f("YAML/Weapons.yaml", "- null\n- !ruby/object:RPG::Weapon\n  id: 1\n  name: Sword\n",
              QStringLiteral("Weapons"), rpg::Engine::Vx);
    auto* hit = f.field<QLineEdit>("hit");
    ASSERT_NE(hit, nullptr);
    // The weapon stores no hit value, so the field shows the default. The VX Ace form above has no
    // such field to fill.
    EXPECT_EQ(hit->text(), QStringLiteral("95"));
  }
}

TEST(DatabaseView, NumberFieldsFallBackToTheDefaultAndStepWithinTheRange) {
  const std::string file = "YAML/States.yaml";
  Fixture f(file, "- null\n- !ruby/object:RPG::State\n  id: 1\n  name: Poison\n  hold_turn: 99\n",
            QStringLiteral("States"), rpg::Engine::Vx);
  // The value it holds already: nothing recorded, the field shows it.
  auto* held = f.field<QLineEdit>("hold_turn");
  ASSERT_NE(held, nullptr);
  // Typing would pass through "9" first and record that as an edit. Emitting the signal once with
  // the full text leaves the stored value as the only one the view sees.
  Q_EMIT held->textEdited(QStringLiteral("99"));  // the whole value at once, as a paste gives it
  EXPECT_EQ(held->text(), QStringLiteral("99"));
  EXPECT_FALSE(f.model->canUndo());
  EXPECT_FALSE(f.view->isDirty());
  auto* priority = f.field<QLineEdit>("priority");
  ASSERT_NE(priority, nullptr);
  // The entry has no priority key; 50 is the default that the cleared field must also fall back
  // to.
  EXPECT_EQ(priority->text(), QStringLiteral("50"));
  priority->selectAll();
  QTest::keyClicks(priority, QStringLiteral("7"));
  EXPECT_EQ(f.entry(file, 1)["priority"], 7);
  QTest::keyClick(priority, Qt::Key_Backspace);  // cleared: the default
  EXPECT_EQ(f.entry(file, 1)["priority"], 50);
  priority->setFocus();
  QTest::keyClicks(priority, QStringLiteral("99999999999999999999999"));  // past 64 bits: no number
  // The digits go far beyond the 64-bit limit of about 9.2e18, and the result is the same default
  // as for an empty field.
  EXPECT_EQ(f.entry(file, 1)["priority"], 50);
  auto* turns = f.field<QLineEdit>("hold_turn");
  ASSERT_NE(turns, nullptr);
  QTest::keyClick(turns, Qt::Key_Up);  // 99 is the top of its range
  EXPECT_EQ(f.entry(file, 1)["hold_turn"], 99);
  // The arrow key must change both sides, so the stored value and the text of the field are
  // checked: 99 becomes 98 in each.
  QTest::keyClick(turns, Qt::Key_Down);
  EXPECT_EQ(f.entry(file, 1)["hold_turn"], 98);
  EXPECT_EQ(turns->text(), QStringLiteral("98"));
}

TEST(DatabaseView, HandWrittenValuesOfTheWrongKindShowDefaults) {
  {
    Fixture f("YAML/Actors.yaml",
              "- null\n- !ruby/object:RPG::Actor\n  id: 1\n  name: 5\n  character_name: Actor1\n"
              "  character_index: x\n  face_index: [1]\n  class_id: ~\n",
              QStringLiteral("Actors"), rpg::Engine::Vx);
    // The name is the number 5, which is not shown as text. The other keys hold a word, a list and
    // a null where numbers belong, and building the list and the form has to survive them.
    EXPECT_EQ(f.view->list()->item(0)->text(), QStringLiteral("#001  Untitled"));
    ASSERT_NE(f.field<QLineEdit>("face_index"), nullptr);
    EXPECT_EQ(f.field<QLineEdit>("face_index")->text(), QStringLiteral("0"));
    EXPECT_EQ(f.field<QLineEdit>("class_id")->text(), QStringLiteral("1"));
  }
  {
    const std::string file = "YAML/Troops.yaml";
    Fixture f(file,
              "- null\n- !ruby/object:RPG::Troop\n  id: 1\n  members:\n  - 1\n  - enemy_id: b\n    x: a\n"
              "    hidden: yes please\n  pages: 3\n",
              QStringLiteral("Troops"), rpg::Engine::Vx);
    // Members are numbered by their place in the list. The bare 1 at place 0 counts although it is
    // no mapping, so the first real member is member1.
    auto* x = f.view->form()->findChild<QLineEdit*>(QStringLiteral("member1:x"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->text(), QStringLiteral("0"));
    QTest::keyClicks(x, QStringLiteral("5"));
    // Only the member edited changes; the odd element stays as it was.
    EXPECT_EQ(f.entry(file, 1)["members"][0], 1);
    EXPECT_EQ(f.entry(file, 1)["members"][1]["x"], 5);
  }
}

TEST(DatabaseView, TroopMembersAreAddedWithTheEngineClass) {
  const std::string file = "YAML/Troops.yaml";
  Fixture f(file, "- null\n- !ruby/object:RPG::Troop\n  id: 1\n  name: Bats\n  members: []\n  pages: []\n",
            QStringLiteral("Troops"), rpg::Engine::VxAce);
  // The button is looked up on each pass, because a click may replace the widgets of the form.
  for (int i = 0; i < 2; ++i) {
    auto* add = f.view->form()->findChild<QPushButton*>(QStringLiteral("addMember"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
  }
  const Json members = f.entry(file, 1)["members"];
  ASSERT_EQ(members.size(), 2u);
  EXPECT_NE(f.view->form()->findChild<QWidget*>(QStringLiteral("troopFormation")), nullptr);
  // The first new member stands at x 200, as the undo below shows, and the second 60 further
  // right, so they don't cover each other.
  EXPECT_EQ(members[1]["x"], 260);
  // Plain values carry no class tags, so only the serialized text can show that both members got
  // theirs. The second search starts one past the first hit to find another tag, not the same one.
  const std::string text = f.model->find(file)->serialize();
  size_t first = text.find("!ruby/object:RPG::Troop::Member");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("!ruby/object:RPG::Troop::Member", first + 1), std::string::npos) << text;
  // A member's field edit sends the whole list; undo takes it back.
  auto* x = f.view->form()->findChild<QLineEdit*>(QStringLiteral("member0:x"));
  ASSERT_NE(x, nullptr);
  x->selectAll();
  QTest::keyClicks(x, QStringLiteral("33"));
  EXPECT_EQ(f.entry(file, 1)["members"][0]["x"], 33);
  // Both keys of "33" were typed with the clock standing still, so one undo goes back to 200 and
  // not to 3.
  ASSERT_TRUE(f.view->undo());
  EXPECT_EQ(f.entry(file, 1)["members"][0]["x"], 200);
}

TEST(DatabaseView, VxAceTilesetSheetsOfferFolderAndStoredNames) {
  const std::string file = "YAML/Tilesets.yaml";
  FakeCore fake;
  fake.setFile(kProject, file,
               "- null\n- !ruby/object:RPG::Tileset\n  id: 1\n  name: Field\n  note: ''\n"
               "- !ruby/object:RPG::Tileset\n  id: 2\n  name: Old\n  tileset_names:\n  - Gone_A1\n");
  // The handler has to be in place before the project is set, which is why this test builds its
  // parts itself instead of using Fixture. Folders other than these two answer with an error,
  // which must not stop the sheets from being filled.
  fake.setHandler("list_project_files", [](const Json& args) -> std::optional<core::CommandResult> {
    const std::string dir = args.value("subDir", std::string());
    if (dir == "Graphics/Tilesets") return core::CommandResult(Json::array({"Outside_B.png"}));
    if (dir == "Graphics/System") return core::CommandResult(Json::array({"TileA1.png", "Window.png"}));
    return core::CommandResult(fail("no such folder"));
  });
  CoreClient client(fake.backend());
  ProjectModel model(&client);
  model.setProject(QString::fromStdString(kProject));
  DatabaseView view(&model, QStringLiteral("Tilesets"), rpg::Engine::VxAce);
  QTRY_VERIFY_WITH_TIMEOUT(view.loaded(), kWait);
  // Looks the box up on each call, as it may be replaced when folder lists arrive or another entry
  // is selected. It can return null, so the waits test the pointer first.
  auto sheet = [&](const char* slot) {
    return view.form()->findChild<QComboBox*>(QStringLiteral("sheet:") + slot);
  };
  QTRY_VERIFY_WITH_TIMEOUT(sheet("B") && sheet("B")->count() == 3, kWait);
  EXPECT_EQ(view.form()->findChildren<QComboBox*>(QRegularExpression(QStringLiteral("^sheet:"))).size(), 9);
  QStringList offered;
  for (int i = 0; i < sheet("B")->count(); ++i) offered << sheet("B")->itemText(i);
  // The empty choice comes first and the names have lost their extension. Window.png lies in the
  // System folder as well but is not offered as a sheet.
  EXPECT_EQ(offered, (QStringList{"(None - Empty Sheet)", "Outside_B", "TileA1"}));
  auto* mode = view.form()->findChild<QComboBox*>(QStringLiteral("field:mode"));
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->currentData().toLongLong(), 1);
  // Choosing B on a tileset without names writes nine names, only B set.
  Q_EMIT sheet("B")->activated(1);
  Json names;
  for (const Json& e : yaml::toPlain(*model.find(file)))
    if (e.is_object() && e["id"] == 1) names = e["tileset_names"];
  // The slots run A1 to A5 and then B, which puts B at index 5. Row 1 of the box is Outside_B, as
  // row 0 is the empty choice.
  EXPECT_EQ(names, Json::array({"", "", "", "", "", "Outside_B", "", "", ""}));
  // A stored name missing from the folders is still offered and stays selected.
  view.selectId(2);
  QTRY_VERIFY_WITH_TIMEOUT(sheet("A1") && sheet("A1")->currentText() == QStringLiteral("Gone_A1"), kWait);
}

TEST(DatabaseView, XpItemIconsComeFromTheirImageFiles) {
  const std::string file = "YAML/Items.yaml";
  FakeCore fake;
  fake.setFile(kProject, file,
               "- null\n- !ruby/object:RPG::Item\n  id: 1\n  name: Potion\n  icon_name: 021-Potion01\n"
               "- !ruby/object:RPG::Item\n  id: 2\n  name: Ether\n  icon_name: 021-Potion01\n"
               "- !ruby/object:RPG::Item\n  id: 3\n  name: Nothing\n  icon_name: ''\n");
  // One red 24 x 24 icon, asked for once however many rows show it.
  QImage red(24, 24, QImage::Format_ARGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  // Atomic, so the count holds whichever thread runs the handler.
  std::atomic<int> reads{0};
  fake.setHandler("read_file_base64", [&](const Json& args) -> std::optional<core::CommandResult> {
    // The entries store a bare name; the view has to add the folder and the extension. Requests
    // for other paths fail and are not counted.
    if (args.value("relativePath", std::string()) != "Graphics/Icons/021-Potion01.png")
      return core::CommandResult(fail("Failed to read: No such file or directory"));
    ++reads;
    return core::CommandResult(Json(png.toBase64().toStdString()));
  });
  CoreClient client(fake.backend());
  ProjectModel model(&client);
  model.setProject(QString::fromStdString(kProject));
  DatabaseView view(&model, QStringLiteral("Items"), rpg::Engine::Xp);
  QTRY_VERIFY_WITH_TIMEOUT(view.loaded(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!view.list()->item(0)->icon().isNull(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!view.list()->item(1)->icon().isNull(), kWait);
  // By now the same image has reached the first two rows, so an icon for the empty name would be a
  // wrong one, not a late one.
  EXPECT_TRUE(view.list()->item(2)->icon().isNull());
  EXPECT_EQ(view.list()->item(0)->icon().pixmap(24, 24).toImage().pixelColor(12, 12), QColor(Qt::red));
  auto* graphic = view.form()->findChild<QToolButton*>(QStringLiteral("databaseGraphic"));
  ASSERT_NE(graphic, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(!graphic->icon().isNull(), kWait);
  EXPECT_EQ(graphic->toolTip().section('\n', 0, 0), QStringLiteral("Click to change icon"));
  auto* tag = graphic->findChild<QLabel*>(QStringLiteral("browseTag"));
  ASSERT_NE(tag, nullptr);
  EXPECT_TRUE(tag->isHidden());
  QEvent enter(QEvent::Enter);
  // The view is not shown in this test, so the hover is sent as an event, and isHidden() is asked
  // instead of isVisible(), which is false for any child of a window that is not shown.
  QCoreApplication::sendEvent(graphic, &enter);
  EXPECT_FALSE(tag->isHidden());
  EXPECT_EQ(tag->text(), QStringLiteral("Browse"));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(graphic, &leave);
  EXPECT_TRUE(tag->isHidden());
  // Two rows and the button in the form show the icon, yet the file was read once.
  EXPECT_EQ(reads.load(), 1);
  // XP items have no icon index field and no VX keys.
  EXPECT_EQ(view.form()->findChild<QLineEdit*>(QStringLiteral("field:icon_index")), nullptr);
  EXPECT_NE(view.form()->findChild<QLineEdit*>(QStringLiteral("field:recover_hp")), nullptr);
}

}  // namespace
}  // namespace tavrel::ui
