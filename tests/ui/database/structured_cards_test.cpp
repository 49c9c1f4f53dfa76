// The database view's structured cards and entry actions on the project
// model: a learning added and edited, a rank changed, entries added, copied,
// cleared and cut (asking first when named ones go), and a troop's pages with
// their condition and their commands, each one step of the one history.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <atomic>

#include "tests/ui/shell/shell_test_support.h"
#include "ui/database/database_view.h"
#include "ui/events/command_list_editor.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

using testing::FakeCore;
using Json = nlohmann::ordered_json;
// Runs a DatabaseView over a fake core that serves YAML text from memory, works the widgets of its
// form by object name or calls its entry methods, then reads the outcome from the project model as
// plain JSON. Edits go from a widget through the view into the model, and undo() shows how many
// steps an action took. Files load after the view is built and some edits rebuild the form later,
// so the tests wait for the load, run pending events after such an edit and look widgets up again.
constexpr int kWait = 10000;
const std::string kProject = "/projects/lists";

// Entry 0 is null, so an entry's id is also its index in the list. The three words of
// element_ranks belong to elements 0, 1 and 2 in that order, which makes the last 0003 the rank of
// Ice.
const char* kClasses = R"(- null
- !ruby/object:RPG::Class
  id: 1
  name: Warrior
  position: 0
  element_ranks: !ruby/object:Table
    x: 3
    y: 1
    z: 1
    data:
    - 0000 0003 0003
  state_ranks: !ruby/object:Table
    x: 1
    y: 1
    z: 1
    data:
    - '0000'
  learnings:
  - !ruby/object:RPG::Class::Learning
    level: 4
    skill_id: 33
- !ruby/object:RPG::Class
  id: 2
  name: Mage
  position: 2
  learnings: []
)";

// The one page has no turn_ending key and a single row of code 0 in its list. Tests rely on both:
// a new page's turn_ending must come from the engine, and a list of size 1 is an untouched one.
const char* kTroops = R"(- null
- !ruby/object:RPG::Troop
  id: 1
  name: Slime*2
  members: []
  pages:
  - !ruby/object:RPG::Troop::Page
    condition: !ruby/object:RPG::Troop::Page::Condition
      turn_valid: false
      enemy_valid: false
      actor_valid: false
      switch_valid: false
      turn_a: 0
      turn_b: 0
      enemy_index: 0
      enemy_hp: 50
      actor_id: 1
      actor_hp: 50
      switch_id: 1
    span: 0
    list:
    - !ruby/object:RPG::EventCommand
      i: 0
      c: 0
      p: []
)";

// Members are destroyed in reverse order, so the view goes before the model and the model before
// the client. Each is handed a raw pointer to the one before it or the fake's backend, so this
// order of declaration must stay.
struct Fixture {
  FakeCore fake;
  std::unique_ptr<CoreClient> client;
  std::unique_ptr<ProjectModel> model;
  std::unique_ptr<DatabaseView> view;
  std::string file;

  // The files must be in the fake before the project is set, because the model reads them from
  // there. System.yaml supplies the names of elements, switches and armor types that the form
  // shows beside the ids.
  Fixture(const std::string& path, std::string text, const QString& section, rpg::Engine engine)
      : file(path) {
    fake.setFile(kProject, path, std::move(text));
    fake.setFile(kProject, "YAML/System.yaml",
                 "--- !ruby/object:RPG::System\nelements:\n- ''\n- Fire\n- Ice\nswitches:\n- \n- Door\n"
                 "armor_types:\n- ''\n- Light\n- Magic\n");
    client = std::make_unique<CoreClient>(fake.backend());
    model = std::make_unique<ProjectModel>(client.get());
    model->setProject(QString::fromStdString(kProject));
    view = std::make_unique<DatabaseView>(model.get(), section, engine);
    view->resize(900, 900);
    // Both files arrive after the constructors return, so the edited file and then the names are
    // waited for before a test looks for a widget.
    QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(model->find("YAML/System.yaml"), kWait);
    QCoreApplication::processEvents();
  }
  // Searches the form as it is now and gives null when no widget has that name and type. A pointer
  // kept across a rebuild of the form may be stale, so look it up again after settle().
  template <typename W>
  W* find(const QString& name) {
    return view->form()->findChild<W*>(name);
  }
  // Converts the whole file anew on each call, so it shows the model's state at that moment. The
  // file must be open in the model, as the result of find() is dereferenced.
  Json plain() { return yaml::toPlain(*model->find(file)); }
  // Lets the deferred rebuild of the form run.
  void settle() {
    // Handling one event can post another, so a single pass might stop before the form is rebuilt.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

TEST(StructuredCards, LearningsAndRanksEditAsOneStepEach) {
  Fixture f("YAML/Classes.yaml", kClasses, QStringLiteral("Classes"), rpg::Engine::Vx);
  auto* add = f.find<QPushButton>(QStringLiteral("learnings:add"));
  ASSERT_TRUE(add);
  add->click();
  f.settle();
  EXPECT_EQ(f.plain()[1]["learnings"].size(), 2u);
  // Rows in widget names count from 0, so learnings:1 is the row just added.
  auto* level = f.find<QSpinBox>(QStringLiteral("learnings:1:level"));
  ASSERT_TRUE(level);
  level->setValue(12);
  EXPECT_EQ(f.plain()[1]["learnings"][1]["level"], 12);
  EXPECT_EQ(f.plain()[1]["learnings"][0]["skill_id"], 33) << "the other row stays";
  // The new element took its siblings' class.
  const yaml::YamlNode* learnings = f.model->find(f.file)->root()->item(1)->get("learnings");
  EXPECT_EQ(learnings->item(1)->tag(), "!ruby/object:RPG::Class::Learning");

  // Element 2 (Ice, named from the System) to rank A.
  auto* ice = f.find<QComboBox>(QStringLiteral("element_ranks:2"));
  ASSERT_TRUE(ice);
  // Ranks are stored from 1 while the combo's items count from 0: 0003 shows as C, and item 0,
  // rank A, is written as 0001.
  EXPECT_EQ(ice->currentText(), QStringLiteral("C"));
  ice->setCurrentIndex(0);
  // Setting the index in code does not emit activated, which Qt keeps for a user's choice, so the
  // test emits it to set off the edit.
  Q_EMIT ice->activated(0);
  EXPECT_EQ(f.plain()[1]["element_ranks"]["data"][0], "0000 0003 0001");
  EXPECT_EQ(f.model->find(f.file)->root()->item(1)->get("element_ranks")->tag(), "!ruby/object:Table");

  // Three steps: the rank, the level, the new row.
  ASSERT_TRUE(f.view->undo());
  EXPECT_EQ(f.plain()[1]["element_ranks"]["data"][0], "0000 0003 0003");
  ASSERT_TRUE(f.view->undo());
  // Undo runs from the newest step back, so the added row is still there and holds level 1, the
  // value it was created with.
  EXPECT_EQ(f.plain()[1]["learnings"][1]["level"], 1);
  ASSERT_TRUE(f.view->undo());
  EXPECT_EQ(f.plain()[1]["learnings"].size(), 1u);
}

TEST(StructuredCards, VxAceLearningNotesAreTypedAsOneStep) {
  Fixture f("YAML/Classes.yaml",
            "- null\n- !ruby/object:RPG::Class\n  id: 1\n  name: Hero\n  learnings:\n"
            "  - !ruby/object:RPG::Class::Learning\n    level: 2\n    skill_id: 3\n    note: ''\n",
            QStringLiteral("Classes"), rpg::Engine::VxAce);
  f.view->setClock([] { return int64_t{5000}; });  // every letter within the burst
  auto* note = f.find<QLineEdit>(QStringLiteral("learnings:0:note"));
  ASSERT_TRUE(note);
  // Sends four separate key presses, each changing the text, which must still end up as one step
  // of the history.
  QTest::keyClicks(note, QStringLiteral("<ai>"));
  EXPECT_EQ(f.plain()[1]["learnings"][0]["note"], "<ai>");
  EXPECT_EQ(f.plain()[1]["learnings"][0]["level"], 2);
  ASSERT_TRUE(f.view->undo());
  EXPECT_EQ(f.plain()[1]["learnings"][0]["note"], "");
  EXPECT_FALSE(f.model->canUndo()) << "one step for the whole note";
}

TEST(StructuredCards, VxAceArmorTypesAreNamedByTheSystem) {
  Fixture f("YAML/Armors.yaml",
            "- null\n- !ruby/object:RPG::Armor\n  id: 1\n  name: Robe\n  atype_id: 2\n  etype_id: 3\n"
            "  price: 10\n  params: [0, 0, 0, 0, 0, 0, 0, 0]\n  features: []\n  note: ''\n",
            QStringLiteral("Armors"), rpg::Engine::VxAce);
  // The names come once the files that hold them are open.
  QTRY_VERIFY_WITH_TIMEOUT(f.find<QComboBox>(QStringLiteral("field:atype_id")), kWait);
  auto* type = f.find<QComboBox>(QStringLiteral("field:atype_id"));
  ASSERT_TRUE(type);
  // The id is an index into armor_types, whose entry 0 is the empty string: 2 gives Magic and 1
  // gives Light.
  EXPECT_EQ(type->currentText(), QStringLiteral("0002: Magic"));
  type->showPopup();  // fills the list
  type->hidePopup();
  // findText returns -1 when the text is absent, which the assertion stops before it can be used
  // as an index.
  const int light = type->findText(QStringLiteral("0001: Light"));
  ASSERT_GE(light, 0);
  type->setCurrentIndex(light);
  Q_EMIT type->activated(light);
  EXPECT_EQ(f.plain()[1]["atype_id"], 1);
  EXPECT_EQ(f.plain()[1]["etype_id"], 3) << "only the type changed";
}

TEST(StructuredCards, EntriesAreAddedCopiedClearedAndCutAfterAsking) {
  Fixture f("YAML/Classes.yaml", kClasses, QStringLiteral("Classes"), rpg::Engine::Vx);
  ASSERT_TRUE(f.view->addEntry());
  // The null at index 0 is not listed, so two classes and the new one make 3 rows while the file's
  // list has 4 items.
  EXPECT_EQ(f.view->list()->count(), 3);
  EXPECT_EQ(f.view->selectedId(), 3);
  EXPECT_EQ(f.plain()[3]["skill_name"], "") << "VX's own record";
  // Adding moved the selection to entry 3, and copying and clearing act on the selected entry.
  f.view->selectId(1);
  ASSERT_TRUE(f.view->duplicateEntry());
  // The copy goes to the end under the next free id, 4, and nothing is inserted after the
  // original.
  EXPECT_EQ(f.plain()[4]["name"], "Warrior");
  EXPECT_EQ(f.plain()[4]["id"], 4);
  f.view->selectId(1);
  ASSERT_TRUE(f.view->clearEntry());
  EXPECT_EQ(f.plain()[1]["name"], "");
  EXPECT_EQ(f.plain()[1]["id"], 1);
  EXPECT_EQ(f.plain()[2]["name"], "Mage") << "later ids keep their place";

  // Down to 1 cuts Mage and the copy: refused, then allowed.
  size_t asked = 0;
  bool allow = false;
  // The callback holds asked and allow by reference, so changing allow later changes its answer
  // without setting it again.
  f.view->setCutConfirmation([&](size_t named) {
    asked = named;
    return allow;
  });
  EXPECT_FALSE(f.view->setMaximum(1));
  // Ids 2, 3 and 4 would go, but entry 3 has no name, so only Mage and the copied Warrior are
  // counted.
  EXPECT_EQ(asked, 2u);
  // A refusal leaves all five items: the null and entries 1 to 4.
  EXPECT_EQ(f.plain().size(), 5u);
  allow = true;
  ASSERT_TRUE(f.view->setMaximum(1));
  EXPECT_EQ(f.plain().size(), 2u);
  EXPECT_EQ(f.view->list()->count(), 1);
  ASSERT_TRUE(f.view->setMaximum(3));
  EXPECT_EQ(f.plain().size(), 4u);
  // Each action was one step.
  for (size_t size : {2u, 5u, 5u, 4u, 3u}) {
    // Going back, the sizes follow the actions: growing to 3 undone gives 2, the cut 5, the
    // clearing 5 because it removed nothing, the copy 4 and the added entry 3.
    ASSERT_TRUE(f.view->undo());
    EXPECT_EQ(f.plain().size(), size);
  }
  EXPECT_EQ(f.plain()[1]["name"], "Warrior");
}

TEST(StructuredCards, TroopPagesEditTheirConditionAndCommands) {
  // The two engines differ here in the turn_ending condition and in the code of the wait command.
  for (rpg::Engine engine : {rpg::Engine::Xp, rpg::Engine::VxAce}) {
    SCOPED_TRACE(std::string(rpg::engineName(engine)));
    Fixture f("YAML/Troops.yaml", kTroops, QStringLiteral("Troops"), engine);
    auto* tabs = f.find<QTabBar>(QStringLiteral("pageTabs"));
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_FALSE(f.find<QPushButton>(QStringLiteral("deletePage"))->isEnabled()) << "a troop keeps one page";
    EXPECT_EQ(f.find<QPushButton>(QStringLiteral("deletePage"))->toolTip(),
              QStringLiteral("Cannot delete the only page"));
    EXPECT_EQ(f.find<QCheckBox>(QStringLiteral("condition:turn_ending")) != nullptr,
              engine != rpg::Engine::Xp);
    f.find<QPushButton>(QStringLiteral("addPage"))->click();
    f.settle();
    // Adding a page rebuilds the form, so the tab bar found earlier must not be used again.
    tabs = f.find<QTabBar>(QStringLiteral("pageTabs"));
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 1) << "the new page is shown";
    const Json page = f.plain()[1]["pages"][1];
    // The first page has no turn_ending in either run, so this shows that a new page is made from
    // the engine's own record and is not a copy of its neighbour.
    EXPECT_EQ(page["condition"].contains("turn_ending"), engine != rpg::Engine::Xp);
    const yaml::YamlNode* pages = f.model->find(f.file)->root()->item(1)->get("pages");
    EXPECT_EQ(pages->item(1)->tag(), "!ruby/object:RPG::Troop::Page");
    EXPECT_EQ(pages->item(1)->get("condition")->tag(), "!ruby/object:RPG::Troop::Page::Condition");

    // The condition widgets act on the page whose tab is current, here the second; the next two
    // checks show that the first is not touched.
    f.find<QCheckBox>(QStringLiteral("condition:switch_valid"))->setChecked(true);
    EXPECT_EQ(f.plain()[1]["pages"][1]["condition"]["switch_valid"], true);
    EXPECT_EQ(f.plain()[1]["pages"][0]["condition"]["switch_valid"], false);

    // The page's commands: an edit in the editor writes that page's list.
    auto* commands = f.find<CommandListEditor>(QStringLiteral("pageCommands"));
    ASSERT_TRUE(commands);
    std::vector<rpg::EventCommand> list = commands->commands();
    rpg::EventCommand wait;
    wait.code = engine == rpg::Engine::Xp ? 106 : 230;
    wait.parameters = Json::array({20});
    // The row goes in front because the list's last row, of code 0, has to stay last.
    list.insert(list.begin(), wait);
    commands->setCommands(list);
    // The signal is raised by hand in place of a user's edit; the view takes the list from the
    // editor and stores it under the page shown.
    Q_EMIT commands->edited(QStringLiteral("Insert"));
    f.settle();
    EXPECT_EQ(f.plain()[1]["pages"][1]["list"][0]["c"], wait.code);
    EXPECT_EQ(f.plain()[1]["pages"][0]["list"].size(), 1u);
    // The editor stayed (the form was not built again under it).
    EXPECT_EQ(f.find<CommandListEditor>(QStringLiteral("pageCommands")), commands);

    f.find<QPushButton>(QStringLiteral("deletePage"))->click();
    f.settle();
    EXPECT_EQ(f.plain()[1]["pages"].size(), 1u);
    // Deleting took the second page with its changed condition and commands, and one undo brings
    // it back.
    ASSERT_TRUE(f.view->undo());
    f.settle();
    EXPECT_EQ(f.plain()[1]["pages"].size(), 2u);
  }
}

// Encodes in memory: the buffer writes straight into bytes, so no file is needed to answer a
// picture read.
QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(StructuredCards, TroopMarkersStandOnTheEnginesBattleBackground) {
  for (rpg::Engine engine : {rpg::Engine::VxAce, rpg::Engine::Vx}) {
    SCOPED_TRACE(std::string(rpg::engineName(engine)));
    FakeCore fake;
    // A member, so that the formation shows.
    std::string troops = kTroops;
    // The 11 characters are exactly the text "members: []". The new lines carry the indentation of
    // the troop's other keys, without which the YAML would not parse as one record.
    troops.replace(troops.find("members: []"), 11,
                   "members:\n  - !ruby/object:RPG::Troop::Member\n    enemy_id: 1\n    x: 30\n    y: 30\n"
                   "    hidden: false");
    fake.setFile(kProject, "YAML/Troops.yaml", troops);
    fake.setFile(kProject, "YAML/System.yaml",
                 "--- !ruby/object:RPG::System\nbattleback1_name: Grass\nbattleback2_name: Wall\n");
    // The floor all green; the wall blue on its top half only.
    QImage floor(544, 416, QImage::Format_ARGB32);
    floor.fill(Qt::green);
    QImage wall(544, 416, QImage::Format_ARGB32);
    wall.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the image is finished before it
    // is encoded. The lower half stays transparent and lets the floor show through.
    QPainter(&wall).fillRect(0, 0, 544, 208, Qt::blue);
    // The handler uses this counter and both images by reference. They are declared before the
    // client, model and view and so outlive them.
    std::atomic<int> reads{0};
    fake.setHandler("read_file_base64", [&](const Json& args) -> std::optional<core::CommandResult> {
      const std::string path = args.value("relativePath", std::string());
      if (path.find("Battlebacks") != std::string::npos) ++reads;
      // Matches the start of the path only, so a request with any file extension is answered.
      if (path.rfind("Graphics/Battlebacks1/Grass", 0) == 0)
        return core::CommandResult(Json(png(floor).toBase64().toStdString()));
      if (path.rfind("Graphics/Battlebacks2/Wall", 0) == 0)
        return core::CommandResult(Json(png(wall).toBase64().toStdString()));
      return core::CommandResult(fail("Failed to read: No such file or directory"));
    });
    CoreClient client(fake.backend());
    ProjectModel model(&client);
    model.setProject(QString::fromStdString(kProject));
    DatabaseView view(&model, QStringLiteral("Troops"), engine);
    QTRY_VERIFY_WITH_TIMEOUT(view.loaded(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(model.find("YAML/System.yaml"), kWait);
    // Looked up on each call, because the form may be rebuilt while pictures and names are still
    // arriving.
    auto formation = [&] { return view.form()->findChild<QWidget*>(QStringLiteral("troopFormation")); };
    ASSERT_TRUE(formation());
    if (engine == rpg::Engine::VxAce) {
      // The pictures are read after the form appears, so the widget is drawn again and again until
      // the wall shows.
      QTRY_VERIFY_WITH_TIMEOUT(formation()->grab().toImage().pixelColor(200, 50) == QColor(Qt::blue), kWait);
      const QImage shot = formation()->grab().toImage();
      EXPECT_EQ(shot.pixelColor(200, 50), QColor(Qt::blue)) << "the wall over the floor";
      // This point lies below the wall's painted part, where only the floor has colour.
      EXPECT_EQ(shot.pixelColor(200, 190), QColor(Qt::green));
    } else {
      // VX's editor draws a plain field: no background is asked for.
      QTest::qWait(200);
      EXPECT_EQ(reads.load(), 0);
      EXPECT_NE(formation()->grab().toImage().pixelColor(200, 190), QColor(Qt::green));
    }
  }
}

}  // namespace
}  // namespace tavrel::ui
