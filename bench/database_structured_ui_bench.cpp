// VX Ace entries with long structured lists: switching the form to a weapon
// with 50 features, to a skill with 30 effects and 50 features, its damage
// card included, and to a class with its curves and 50 features. Runs offscreen on a project folder of its
// own; each figure is printed beside its goal.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <string>

#include "ui/database/database_view.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace {

using namespace tavrel::ui;

// Yields a block indented as a field of an entry, ready to be joined into a body for sectionText.
// The code alternates 22, 11 while data_id cycles through 1 to 9; as 9 is odd, the pairs repeat
// only after 18 features, so a list of 50 holds all 18 combinations.
std::string features(int count) {
  std::string text = "  features:\n";
  for (int i = 0; i < count; ++i)
    text += "  - !ruby/object:RPG::BaseItem::Feature\n    code: " + std::to_string((i % 2) ? 11 : 22) +
            "\n    data_id: " + std::to_string(i % 9 + 1) + "\n    value: 1.5\n";
  return text;
}

// Five codes against four data_id values give 20 different pairs before a repeat: i = 4 is code 44
// with data_id 1, and i = 5 is code 11 with data_id 2.
std::string effects(int count) {
  std::string text = "  effects:\n";
  const int codes[] = {11, 21, 31, 43, 44};
  for (int i = 0; i < count; ++i)
    text += "  - !ruby/object:RPG::UsableItem::Effect\n    code: " + std::to_string(codes[i % 5]) +
            "\n    data_id: " + std::to_string(i % 4 + 1) + "\n    value1: 0.5\n    value2: 10.0\n";
  return text;
}

// Writes the null slot 0 and then entries with ids from 1, all sharing the same body. The body
// goes in as is, so its keys need two leading spaces, it must end with a newline, and it should
// not repeat the keys written here. An empty body leaves an entry with just those common fields.
std::string sectionText(const char* className, int entries, const std::string& body) {
  std::string text = "- null\n";
  for (int id = 1; id <= entries; ++id)
    text += std::string("- !ruby/object:") + className + "\n  id: " + std::to_string(id) +
            "\n  name: Entry " + std::to_string(id) + "\n  icon_index: 1\n  description: ''\n  note: ''\n" +
            body;
  return text;
}

// Built during static initialisation. It depends only on functions and literals, so no other
// global has to be ready first. Its ids index the lists in kSystem: element_id 2 is Fire and
// stype_id 1 is Magic.
const std::string kSkillBody =
    features(50) + effects(30) +
    "  damage: !ruby/object:RPG::UsableItem::Damage\n    type: 1\n    element_id: 2\n"
    "    formula: a.atk * 4 - b.def * 2\n    variance: 20\n    critical: true\n"
    "  scope: 1\n  occasion: 1\n  speed: 0\n  success_rate: 100\n  repeats: 1\n  tp_gain: 5\n"
    "  hit_type: 1\n  animation_id: 1\n  stype_id: 1\n  mp_cost: 5\n  tp_cost: 0\n  message1: ''\n"
    "  message2: ''\n  required_wtype_id1: 0\n  required_wtype_id2: 0\n";
// The eight params follow the order of the terms in kSystem, so the 15 in the third place belongs
// to ATK. wtype_id 1 is Axe and etype_id 0 is Weapon.
const std::string kWeaponBody = features(50) +
                                "  price: 100\n  etype_id: 0\n  params:\n  - 0\n  - 0\n  - 15\n  - 0\n  - 0\n"
                                "  - 0\n  - 0\n  - 0\n  wtype_id: 1\n  animation_id: 1\n";

// The element, skill, weapon and armor type lists begin with a blank so that their names start at
// index 1. The etypes list has no blank, because its numbering starts at 0.
const char kSystem[] =
    "elements:\n- ''\n- Physical\n- Fire\n- Ice\nskill_types:\n- ''\n- Magic\nweapon_types:\n- ''\n- Axe\n"
    "armor_types:\n- ''\n- Light\nterms: !ruby/object:RPG::System::Terms\n  params:\n  - HP\n  - MP\n"
    "  - ATK\n  - DEF\n  - MAT\n  - MDF\n  - AGI\n  - LUK\n  etypes:\n  - Weapon\n";

// The unnamed namespace keeps this type apart from the other benches' Section. The members are
// declared in order of dependence, so that the view is destroyed before the model, the model
// before the client, and the folder last.
struct Section {
  QTemporaryDir dir;
  std::unique_ptr<CoreClient> client;
  std::unique_ptr<ProjectModel> model;
  std::unique_ptr<DatabaseView> view;

  Section(const QString& section, const char* className, const std::string& body) {
    QDir(dir.path()).mkpath(QStringLiteral("YAML"));
    auto write = [&](const QString& name, const std::string& text) {
      QFile f(dir.path() + QStringLiteral("/YAML/") + name);
      f.open(QIODevice::WriteOnly);
      f.write(QByteArray::fromStdString(text));
    };
    // The 20 entries here must stay in step with the 20 in switchEntries, which selects ids 1 to
    // 20.
    write(section + QStringLiteral(".yaml"), sectionText(className, 20, body));
    write(QStringLiteral("System.yaml"), kSystem);
    write(QStringLiteral("States.yaml"), sectionText("RPG::State", 20, ""));
    write(QStringLiteral("Skills.yaml"), sectionText("RPG::Skill", 20, ""));
    // A list with nothing but the empty slot 0. The file still has to exist, since the wait below
    // looks for it in the model.
    write(QStringLiteral("CommonEvents.yaml"), "- null\n");
    client = std::make_unique<CoreClient>();
    model = std::make_unique<ProjectModel>(client.get());
    model->setProject(dir.path());
    view = std::make_unique<DatabaseView>(model.get(), section, tavrel::rpg::Engine::VxAce);
    view->resize(1000, 800);
    view->show();
    QElapsedTimer wait;
    wait.start();
    // Pumps events until the view reports loaded and the model can find the common events, or
    // until 20 seconds have passed.
    while ((!view->loaded() || !model->find("YAML/CommonEvents.yaml")) && wait.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(1);
    }
    QCoreApplication::processEvents();
  }
};

// Takes a finished Section, so loading is not timed. Ids start at 2 and wrap from 20 to 1; the 60
// iterations registered below make three full laps, visiting each entry three times.
void switchEntries(benchmark::State& state, Section& s) {
  int64_t id = 1;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    id = id % 20 + 1;
    s.view->selectId(id);
    // Painting is forced inside the timed span, as it would otherwise wait for the event loop.
    s.view->repaint();
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}

void BM_OpenSkillWith50FeaturesAnd30Effects(benchmark::State& state) {
  Section s(QStringLiteral("Skills"), "RPG::Skill", kSkillBody);
  switchEntries(state, s);
  state.SetLabel("30 effects listed, damage card, 50 features held; goal: <= 16 ms");
}
BENCHMARK(BM_OpenSkillWith50FeaturesAnd30Effects)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

void BM_OpenWeaponWith50Features(benchmark::State& state) {
  Section s(QStringLiteral("Weapons"), "RPG::Weapon", kWeaponBody);
  switchEntries(state, s);
  state.SetLabel("50 features listed, eight parameters; goal: <= 16 ms");
}
BENCHMARK(BM_OpenWeaponWith50Features)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// The 100 rows of eight cells must agree with y: 100 and x: 8. The rows are identical, so the
// parameter curves have the same value at every level. learnings is an inline empty list, which
// keeps the key present without entries.
std::string classTable() {
  std::string text = "  params: !ruby/object:Table\n    x: 8\n    y: 100\n    z: 1\n    data:\n";
  for (int level = 0; level < 100; ++level) text += "    - 0190 0064 0014 0014 0014 0014 0014 0014\n";
  return text + "  exp_params:\n  - 30\n  - 20\n  - 30\n  - 30\n  learnings: []\n";
}

// The body is joined here from the shared feature list and the class's own fields; both parts end
// with a newline, so they can be put together directly.
void BM_OpenClassWithCurvesAnd50Features(benchmark::State& state) {
  Section s(QStringLiteral("Classes"), "RPG::Class", features(50) + classTable());
  switchEntries(state, s);
  state.SetLabel("parameter and EXP curves, 50 features listed; goal: <= 16 ms");
}
BENCHMARK(BM_OpenClassWithCurvesAnd50Features)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

}  // namespace
