// VX Ace's structured values in the database form, on the engine editor's own
// project: every entry of every section opens with its cards and leaves the
// data as it was (an unchanged dialog included); one edit per card type saves,
// packs, and Ruby's Marshal reads exactly that change with the engine's classes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <set>

#include "convert/converter.h"
#include "tests/support/ruby_marshal.h"
#include "ui/database/code_list_editor.h"
#include "ui/database/database_view.h"
#include "ui/database/model/battle_values.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
// Upper limit in milliseconds for each wait; the waits poll and end as soon as their condition
// holds.
constexpr int kWait = 10000;

// Works on a copy, so the fixture in the source tree stays as it is. The copy lives in dir, which
// must outlast every use of the returned path. A failure is reported with EXPECT because ASSERT
// cannot be used in a function that returns a value.
fs::path unpacked(const QTemporaryDir& dir, const char* project) {
  const fs::path to = fs::path(dir.path().toStdString()) / project;
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / project, to, fs::copy_options::recursive);
  auto unpacked = convert::unpackProject(to);
  EXPECT_TRUE(unpacked.ok()) << (unpacked ? "" : unpacked.error());
  return to;
}
fs::path unpackedAce(const QTemporaryDir& dir) {
  return unpacked(dir, "vxace-srpg");
}

// Binary mode, so that comparing two results compares the files byte for byte, line endings
// included.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Ruby on a packed file, with a Table that keeps its sizes and cells.
std::string ruby(const fs::path& dir, const std::string& script, const fs::path& data) {
  // Takes Table out of the prelude's list of classes, so that the full Table class put in front
  // below is the one that counts. The list must occur in the prelude exactly as spelled here:
  // otherwise find gives npos and replace throws.
  std::string prelude(test_support::kRubyLoadDataFile);
  const std::string plain = "%w[Table Tone Color Rect]";
  prelude.replace(prelude.find(plain), plain.size(), "%w[Tone Color Rect]");
  // A dumped Table starts with five 32-bit numbers, 20 bytes, of which the middle three are the
  // sizes; 16-bit cells follow. The cells run along x first, so with an xsize of 8 the cell [1,
  // 50] is number 1 + 50 × 8 = 401.
  prelude = R"RUBY(
class Table
  attr_reader :xsize, :ysize, :zsize, :cells
  def self._load(s)
    t = allocate
    _, x, y, z, _ = s.unpack('l<5')
    t.instance_variable_set(:@xsize, x)
    t.instance_variable_set(:@ysize, y)
    t.instance_variable_set(:@zsize, z)
    t.instance_variable_set(:@cells, s[20..].unpack('s<*'))
    t
  end
  def [](i, j) @cells[i + j * @xsize] end
end
)RUBY" + prelude;
  // The stream is a temporary that closes at the end of this statement, so the script is
  // completely on disk before Ruby starts.
  std::ofstream(dir / "check.rb") << prelude << script;
  // Error output is joined to the normal output, so a Ruby error shows up in the failed
  // comparison.
  const std::string command = "ruby '" + (dir / "check.rb").string() + "' '" + data.string() + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A script may print the right text and still fail afterwards; the added words keep such a run
    // from comparing equal.
    if (pclose(p) != 0) out += "(ruby failed)";
  }
  return out;
}

// One project opened on one section. The order of the members matters: the model is built on the
// client and the view on the model, and they are destroyed in reverse, so neither loses what it
// points to.
struct Open {
  CoreClient client;
  ProjectModel model{&client};
  std::unique_ptr<DatabaseView> view;
  explicit Open(const fs::path& root, const QString& section, rpg::Engine engine = rpg::Engine::VxAce) {
    model.setProject(QString::fromStdString(root.string()));
    view = std::make_unique<DatabaseView>(&model, section, engine);
    view->resize(1000, 800);
    // Loading finishes through the event loop, so the constructor waits; the tests may then use
    // the entries and the form at once.
    QTRY_VERIFY_WITH_TIMEOUT(view->loaded(), kWait);
    // The names come from System.yaml and the lists: wait for them.
    if (engine == rpg::Engine::VxAce)
      QTRY_VERIFY_WITH_TIMEOUT(model.find("YAML/System.yaml") && model.find("YAML/CommonEvents.yaml"), kWait);
    QCoreApplication::processEvents();
  }
  template <typename W>
  W* find(const QString& name) {
    // Searches the form as it is at this moment and gives null when there is no such widget. Look
    // widgets up again after selecting another entry instead of keeping the pointer.
    return view->form()->findChild<W*>(name);
  }
  // Saving reports back through a callback, so this waits until it has said yes; only then may a
  // test read the file.
  void save() {
    bool saved = false;
    view->save([&](bool ok) { saved = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(saved, kWait);
  }
};

// The keys of entry `id` whose values differ between two texts of a list
// file, and whether any other entry differs.
std::set<std::string> changedKeys(const std::string& before, const std::string& after, int64_t id,
                                  bool* othersChanged) {
  auto was = yaml::YamlDocument::parse(before);
  auto now = yaml::YamlDocument::parse(after);
  std::set<std::string> keys;
  // Text that does not parse gives a key no test expects and leaves othersChanged alone. Callers
  // therefore start it as true, so that an unreadable file cannot pass as unchanged.
  if (!was.ok() || !now.ok()) return {"(unreadable)"};
  const Json a = yaml::toPlain(*was), b = yaml::toPlain(*now);
  *othersChanged = a.size() != b.size();
  // Entries are compared by position, so a moved entry counts as a change too. The empty slot at
  // the start of a list is not an object and is compared whole.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (!(a[i].is_object() && a[i]["id"] == id)) {
      *othersChanged |= a[i] != b[i];
      continue;
    }
    // Two passes are needed: this one finds keys that are new or have another value, the next one
    // those that are gone.
    for (auto it = b[i].begin(); it != b[i].end(); ++it)
      if (!a[i].contains(it.key()) || a[i][it.key()] != it.value()) keys.insert(it.key());
    for (auto it = a[i].begin(); it != a[i].end(); ++it)
      if (!b[i].contains(it.key())) keys.insert(it.key());
  }
  return keys;
}

// The names serve three purposes: the section to open, the name of its YAML file and the key for
// cardsOf.
const char* const kSections[] = {"Actors",  "Classes", "Skills",  "Items",
                                 "Weapons", "Armors",  "Enemies", "States"};

// What cards each section shows, by the object names of their editors.
std::vector<QString> cardsOf(rpg::Engine engine, const std::string& section) {
  // XP and VX keep their skills' and items' numbers flat: the fields of their own.
  if (engine == rpg::Engine::Xp && section == "Skills") return {"field:eva_f", "field:agi_f"};
  if (engine == rpg::Engine::Xp && section == "Items") return {"field:hit"};
  if (engine == rpg::Engine::Vx && section == "Skills") return {"field:message1", "field:absorb_damage"};
  if (engine == rpg::Engine::Vx && section == "Items") return {"field:atk_f", "field:damage_to_mp"};
  // For the remaining XP and VX sections no widget is asked for; the test still checks that they
  // show no code lists and no damage formula.
  if (engine != rpg::Engine::VxAce) return {};
  if (section == "Weapons" || section == "Armors") return {"featuresEditor", "param:2"};
  if (section == "Enemies") return {"featuresEditor", "param:0"};
  if (section == "Classes") return {"featuresEditor", "curveChart", "expChart", "curveGenerate"};
  if (section == "Skills") return {"effectsEditor", "damage:formula", "field:stype_id", "field:hit_type"};
  if (section == "Items") return {"effectsEditor", "damage:formula", "field:itype_id"};
  // What is left are Actors and States, which have features but no parameter boxes to look for.
  return {"featuresEditor"};
}

TEST(DatabaseStructured, EveryEntryOpensWithItsCardsAndChangesNothing) {
  Localisation::instance().setLanguage("en");
  for (auto [project, engine] :
       {std::pair{"xp-pancake", rpg::Engine::Xp}, std::pair{"vx-examplius", rpg::Engine::Vx},
        std::pair{"vxace-srpg", rpg::Engine::VxAce}}) {
    QTemporaryDir dir;
    const fs::path root = unpacked(dir, project);
    for (const char* section : kSections) {
      SCOPED_TRACE(std::string(project) + " " + section);
      const std::string file = std::string("YAML/") + section + ".yaml";
      // The first item of a list is not preceded by a line break, so this pattern is absent when
      // the file has at most one item, such as the empty slot alone. Without the added entry, the
      // loop over the entries would have nothing to open.
      if (slurp(root / file).find("\n- ") == std::string::npos)
        // A new project's empty list: one bare entry, as the engine's editor leaves a slot.
        std::ofstream(root / file) << "- null\n- !ruby/object:" << database::sectionClass(section, engine)
                                   << "\n  id: 1\n  name: ''\n";
      // Read after the entry may have been added, so the comparison at the end is with what the
      // view was given.
      const std::string before = slurp(root / file);
      Open o(root, QString::fromLatin1(section), engine);
      int opened = 0;
      for (const Json& e : o.view->entries()) {
        o.view->selectId(e["id"].get<int64_t>());
        ASSERT_EQ(o.view->selectedId(), e["id"].get<int64_t>());
        for (const QString& name : cardsOf(engine, section))
          ASSERT_NE(o.find<QWidget>(name), nullptr) << name.toStdString() << " of " << e["id"];
        // The other engines keep no features, effects or damage objects.
        if (engine != rpg::Engine::VxAce) {
          ASSERT_TRUE(o.view->form()->findChildren<CodeListEditor*>().isEmpty());
          ASSERT_EQ(o.find<QWidget>(QStringLiteral("damage:formula")), nullptr);
        }
        // The words name the project's data: no code without its name.
        for (auto* editor : o.view->form()->findChildren<CodeListEditor*>()) {
          QTreeWidget* tree = editor->tree();
          // A word without a translation shows its key, so the prefix in a row's text means that a
          // code has no wording.
          for (int i = 0; i < tree->topLevelItemCount(); ++i)
            EXPECT_FALSE(tree->topLevelItem(i)->text(0).contains(QStringLiteral("databaseFeatures.")))
                << tree->topLevelItem(i)->text(0).toStdString();
          // The first element's dialog, accepted untouched, records nothing.
          for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = tree->topLevelItem(i);
            // Only rows for a list element carry its index in this role; other rows have no dialog
            // to open here and are passed over.
            if (!row->data(0, Qt::UserRole).isValid()) continue;
            // The signal is sent directly in place of a real double click. It returns while the
            // dialog is still open, which is why the dialog can be looked for among the top-level
            // windows and accepted from here.
            Q_EMIT tree->itemDoubleClicked(row, 0);
            CodeItemDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
              if (auto* d = qobject_cast<CodeItemDialog*>(w); d && d->isVisible()) dialog = d;
            ASSERT_NE(dialog, nullptr);
            dialog->accept();
            QCoreApplication::processEvents();
            // One element per list is enough; the loop only serves to find the first row that has
            // one.
            break;
          }
        }
        ++opened;
      }
      EXPECT_EQ(opened, static_cast<int>(o.view->entries().size()));
      // Without this, a section with no entries would pass although nothing had been opened.
      EXPECT_GE(opened, 1);
      // Three separate signs that nothing was written: no step in the history, no unsaved change
      // in the view, and the same bytes on disk.
      EXPECT_FALSE(o.model.canUndo());
      EXPECT_FALSE(o.view->isDirty());
      EXPECT_EQ(slurp(root / file), before);
    }
  }
}

// Packs one section and runs `script` on it (`e` is the entry with `id`).
std::string packedEntry(const fs::path& root, const char* section, int64_t id, const std::string& script) {
  // A failed pack returns its message as the result, so the comparison in the test fails and shows
  // the reason.
  auto packed = convert::packProject(root, section);
  if (!packed.ok()) return "pack failed: " + packed.error();
  // The script file goes beside the project folder, not into it. compact removes the empty slot,
  // which would otherwise be asked for an id it does not have.
  return ruby(
      root.parent_path(),
      "e = map.compact.find { |o| o.instance_variable_get(:@id) == " + std::to_string(id) + " }\n" + script,
      root / "Data" / (std::string(section) + ".rvdata2"));
}

// Each block edits another section of the same project and closes its view at the end of the
// block. The edit is checked twice: in the YAML by its changed keys, then in the packed file
// through Ruby.
TEST(DatabaseStructured, OneEditPerCardTypePacksWithTheEngineClasses) {
  Localisation::instance().setLanguage("en");
  QTemporaryDir dir;
  const fs::path root = unpackedAce(dir);
  {
    SCOPED_TRACE("Weapons: ATK and a feature");
    const std::string before = slurp(root / "YAML/Weapons.yaml");
    Open o(root, QStringLiteral("Weapons"));
    o.view->selectId(1);
    // The number in the name is the position in params: box 2 holds the third value, and 123 comes
    // back from Ruby in third place.
    auto* atk = o.find<QSpinBox>(QStringLiteral("param:2"));
    ASSERT_NE(atk, nullptr);
    atk->setValue(123);
    auto* features = o.find<CodeListEditor>(QStringLiteral("featuresEditor"));
    ASSERT_NE(features, nullptr);
    const size_t count = features->list().size();
    // Adds code 11 with data id 3 and value 1.5, which the row must word as element 3 at 150 %.
    // New items go to the end, so the Ruby check reads it with last.
    features->addItem({11, 3, 1.5, 0});
    // Words with the project's element names (System.yaml's third element).
    bool worded = false;
    for (int i = 0; i < features->tree()->topLevelItemCount(); ++i)
      worded |= features->tree()->topLevelItem(i)->text(0).trimmed() ==
                QString::fromUtf8("Element Rate: 炎 × 150 %");
    EXPECT_TRUE(worded);
    o.save();
    // Starts as true because changedKeys leaves it alone when it cannot read a text.
    bool others = true;
    EXPECT_EQ(changedKeys(before, slurp(root / "YAML/Weapons.yaml"), 1, &others),
              (std::set<std::string>{"params", "features"}));
    EXPECT_FALSE(others);
    EXPECT_EQ(packedEntry(root, "Weapons", 1,
                          "p e.instance_variable_get(:@params)\n"
                          "f = e.instance_variable_get(:@features)\n"
                          "p f.size\n"
                          "p f.map(&:class).uniq\n"
                          "p [:@code, :@data_id, :@value].map { |k| f.last.instance_variable_get(k) }\n"),
              "[0, 0, 123, 0, 0, 0, 0, 0]\n" + std::to_string(count + 1) +
                  "\n[RPG::BaseItem::Feature]\n[11, 3, 1.5]\n");
  }
  {
    SCOPED_TRACE("Skills: damage formula, an effect, the skill type");
    const std::string before = slurp(root / "YAML/Skills.yaml");
    Open o(root, QStringLiteral("Skills"));
    o.view->selectId(3);
    auto* formula = o.find<QPlainTextEdit>(QStringLiteral("damage:formula"));
    ASSERT_NE(formula, nullptr);
    // The bracket left open is the 13th character, counted from 1. The label is checked right
    // after each change, so the check has to follow the text without waiting for a save.
    formula->setPlainText(QStringLiteral("a.atk * 5 - (b.def * 2"));
    EXPECT_EQ(o.find<QLabel>(QStringLiteral("damage:check"))->text(),
              QString::fromUtf8("“(” at character 13 is never closed."));
    formula->setPlainText(QStringLiteral("a.atk * 5 - (b.def * 2)"));
    EXPECT_EQ(o.find<QLabel>(QStringLiteral("damage:check"))->text(),
              QStringLiteral("Brackets and quotes are balanced."));
    auto* effects = o.find<CodeListEditor>(QStringLiteral("effectsEditor"));
    ASSERT_NE(effects, nullptr);
    // The two values are given as whole numbers but must be packed as floats: Ruby prints 0.0 for
    // both.
    effects->addItem({44, 1, 0, 0});
    auto* stype = o.find<QComboBox>(QStringLiteral("field:stype_id"));
    ASSERT_NE(stype, nullptr);
    // Setting the index in code does not send activated, which Qt keeps for a choice by the user,
    // so the next line sends it by hand. findData looks for the id 2, not for the second row.
    stype->setCurrentIndex(stype->findData(2));
    Q_EMIT stype->activated(stype->currentIndex());
    o.save();
    bool others = true;
    EXPECT_EQ(changedKeys(before, slurp(root / "YAML/Skills.yaml"), 3, &others),
              (std::set<std::string>{"damage", "effects", "stype_id"}));
    EXPECT_FALSE(others);
    EXPECT_EQ(
        packedEntry(root, "Skills", 3,
                    "d = e.instance_variable_get(:@damage)\n"
                    "p [d.class, d.instance_variable_get(:@formula), d.instance_variable_get(:@type)]\n"
                    "x = e.instance_variable_get(:@effects)\n"
                    "p x.map(&:class).uniq\n"
                    "p [:@code, :@data_id, :@value1, :@value2].map { |k| x.last.instance_variable_get(k) }\n"
                    "p e.instance_variable_get(:@stype_id)\n"),
        "[RPG::UsableItem::Damage, \"a.atk * 5 - (b.def * 2)\", 1]\n[RPG::UsableItem::Effect]\n"
        "[44, 1, 0.0, 0.0]\n2\n");
  }
  {
    SCOPED_TRACE("Classes: a generated curve, a cell, the EXP basis");
    const std::string before = slurp(root / "YAML/Classes.yaml");
    Open o(root, QStringLiteral("Classes"));
    o.view->selectId(1);
    // The two boxes set the ends of the curve, and the button fills in the levels from them; Ruby
    // must find 500 at level 1 and 5000 at level 99.
    o.find<QSpinBox>(QStringLiteral("curveLevel1"))->setValue(500);
    o.find<QSpinBox>(QStringLiteral("curveLevel99"))->setValue(5000);
    QTest::mouseClick(o.find<QPushButton>(QStringLiteral("curveGenerate")), Qt::LeftButton);
    // The level has to be chosen before the value, because curveValue edits the level shown in
    // curveLevel. Both come after the button, since generating the curve again would write over
    // the 4321.
    o.find<QSpinBox>(QStringLiteral("curveLevel"))->setValue(50);
    o.find<QSpinBox>(QStringLiteral("curveValue"))->setValue(4321);
    // Another parameter's tab shows its own cells, without a new form.
    QWidget* form = o.view->form();
    QTest::mouseClick(o.find<QToolButton>(QStringLiteral("curveParam:1")), Qt::LeftButton);
    // Same pointer, same form: switching the tab must only refill the boxes.
    EXPECT_EQ(o.view->form(), form);
    // The value is from the fixture; the 500 typed for the first parameter must not show here.
    EXPECT_EQ(o.find<QSpinBox>(QStringLiteral("curveLevel1"))->value(), 41);
    // Level 50 of Max MP, as the fixture holds it.
    EXPECT_EQ(o.find<QSpinBox>(QStringLiteral("curveValue"))->value(), 0x01b9);
    o.find<QSpinBox>(QStringLiteral("curveLevel1"))->setValue(10);
    o.find<QSpinBox>(QStringLiteral("curveLevel99"))->setValue(200);
    QTest::mouseClick(o.find<QPushButton>(QStringLiteral("curveGenerate")), Qt::LeftButton);
    auto* basis = o.find<QSpinBox>(QStringLiteral("exp:0"));
    // Only the first of the four numbers for experience changes; Ruby prints 45 followed by the
    // other three as they were.
    basis->setValue(45);
    EXPECT_TRUE(o.find<QLabel>(QStringLiteral("expPreview"))->text().contains(QStringLiteral("Level 2: ")));
    o.save();
    bool others = true;
    EXPECT_EQ(changedKeys(before, slurp(root / "YAML/Classes.yaml"), 1, &others),
              (std::set<std::string>{"params", "exp_params"}));
    EXPECT_FALSE(others);
    // The table must keep its shape of 8 parameters by 100 levels, 800 cells, with level 0
    // included. The last pair, t[2, 1], belongs to a parameter nobody edited and shows that the
    // generator left it alone.
    EXPECT_EQ(packedEntry(root, "Classes", 1,
                          "t = e.instance_variable_get(:@params)\n"
                          "p [t.class, t.xsize, t.ysize, t.zsize, t.cells.size]\n"
                          "p [t[0, 1], t[0, 50], t[0, 99], t[1, 1], t[1, 99], t[2, 1]]\n"
                          "p e.instance_variable_get(:@exp_params)\n"),
              "[Table, 8, 100, 1, 800]\n[500, 4321, 5000, 10, 200, 28]\n[45, 20, 30, 30]\n");
  }
}

TEST(DatabaseStructured, CopyPasteAndDialogEditsAreStepsOfTheOneHistory) {
  Localisation::instance().setLanguage("en");
  QTemporaryDir dir;
  const fs::path root = unpackedAce(dir);
  Open o(root, QStringLiteral("Weapons"));
  o.view->selectId(1);
  // A function instead of a kept pointer, so that each use finds the editor of the form on show
  // after the selection or the data has changed.
  auto editor = [&] { return o.find<CodeListEditor>(QStringLiteral("featuresEditor")); };
  const Json before = editor()->list();
  // The test copies two features, so the fixture's first weapon must have at least that many.
  ASSERT_GE(before.size(), 2u);
  // Copy two features of weapon 1, paste them into weapon 2.
  editor()->selectIndices({0, 1});
  editor()->copySelected();
  o.view->selectId(2);
  const Json second = editor()->list();
  // Nothing is selected, so the paste goes to the end; the expected list below is built that way.
  editor()->selectIndices({});
  ASSERT_TRUE(editor()->paste());
  Json expected = second;
  expected.push_back(before[0]);
  expected.push_back(before[1]);
  // Reads the model's document, not the widgets, so it shows what an edit has really stored. An
  // unknown id gives null.
  auto plainOf = [&](int64_t id) {
    for (const Json& e : yaml::toPlain(*o.model.find("YAML/Weapons.yaml")))
      if (e.is_object() && e["id"] == id) return e["features"];
    return Json();
  };
  // The same features (a value read back as a float compares equal).
  ASSERT_EQ(plainOf(2).size(), expected.size());
  // Code and value are compared one by one and the value as a number, because a whole number
  // copied may come back as a float.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(plainOf(2)[i]["code"], expected[i]["code"]);
    EXPECT_DOUBLE_EQ(plainOf(2)[i]["value"].get<double>(), expected[i]["value"].get<double>());
  }
  // Hostile clipboards change nothing and say why.
  for (const char* text : {"not json", R"({"kind":"tavrel.features","items":[{"code":-4,"data_id":1}]})",
                           R"({"kind":"tavrel.effects","items":[]})"}) {
    // The three texts fail for different reasons: no JSON at all, the right kind with a negative
    // code, and well-formed data of another kind. Each must leave the list at its length.
    QApplication::clipboard()->setText(QString::fromUtf8(text));
    EXPECT_FALSE(editor()->paste()) << text;
    EXPECT_TRUE(editor()->lastError().startsWith(QStringLiteral("Nothing pasted"))) << text;
    EXPECT_EQ(plainOf(2).size(), expected.size());
  }
  // A change in the dialog is one step; undo and redo turn it.
  Q_EMIT editor()->tree()->itemDoubleClicked(editor()->tree()->topLevelItem(1), 0);
  CodeItemDialog* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<CodeItemDialog*>(w); d && d->isVisible()) dialog = d;
  ASSERT_NE(dialog, nullptr);
  // Rows and features are not numbered alike, so the feature's index is taken from the row itself.
  const size_t index = editor()->tree()->topLevelItem(1)->data(0, Qt::UserRole).toULongLong();
  const Json was = plainOf(2)[index];
  // Adding to the present value makes sure that the dialog really has a change to record.
  dialog->value1Box()->setValue(dialog->value1Box()->value() + 7);
  dialog->accept();
  QCoreApplication::processEvents();
  const Json now = plainOf(2)[index];
  EXPECT_NE(now["value"], was["value"]);
  EXPECT_EQ(now["code"], was["code"]);
  // The first undo takes back the dialog's change, the second the whole paste of two features, so
  // each was exactly one step. Two redos must then lead to the same feature as before.
  ASSERT_TRUE(o.view->undo());
  EXPECT_EQ(plainOf(2)[index], was);
  ASSERT_TRUE(o.view->undo());  // the paste
  EXPECT_EQ(plainOf(2).size(), second.size());
  ASSERT_TRUE(o.view->redo());
  ASSERT_TRUE(o.view->redo());
  EXPECT_EQ(plainOf(2)[index], now);
  // The expected result is made before the key is pressed: the present list without its first
  // feature.
  Json rest = plainOf(2);
  rest.erase(rest.begin());
  // Delete, from the keyboard, removes the selected rows only.
  o.view->show();
  // The tree can take the focus only in a window that is shown and active, and the key press is
  // meant to arrive there as it would from a user.
  QApplication::setActiveWindow(o.view.get());
  editor()->selectIndices({0});
  editor()->tree()->setFocus();
  QTest::keyClick(editor()->tree(), Qt::Key_Delete);
  // The whole list is compared, so a key press that removed a second row or touched another
  // feature would fail.
  EXPECT_EQ(plainOf(2), rest);
}

}  // namespace
}  // namespace tavrel::ui
