// Switching the database form between entries whose structured cards are
// full: VX enemies with eight actions, two drops and element and state ranks
// over a database of 2 000 skills and items, and VX Ace troops with four
// battle pages (the shown page in the command list editor). Runs offscreen on
// a real project folder; each figure is printed beside its goal.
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

// Also the lap length in switchEntries, which steps through ids 1 to 200 and starts again, so the
// enemy and troop files must both hold that whole range.
constexpr int kEntries = 200;
// Sizes Skills.yaml and Items.yaml and bounds the skill ids given out in enemiesText, so that the
// actions and drops name entries that exist.
constexpr int kNames = 2000;

// Returns a one-row Table under the given key, indented by two spaces so that it becomes a field
// of the entry being written. Cell 0 stays 0000 and cells 1 to 16 follow 1 + i % 6: i = 5 gives
// 0006 and i = 6 gives 0001. The number of cells has to agree with x: 17.
std::string ranks(const char* key) {
  std::string row = "0000";
  for (int i = 1; i < 17; ++i) row += " 000" + std::to_string(1 + i % 6);
  return std::string("  ") + key + ": !ruby/object:Table\n    x: 17\n    y: 1\n    z: 1\n    data:\n    - " +
         row + "\n";
}

// The leading null takes slot 0, so an entry's position in the list equals its id. Nesting is
// carried by indentation alone, so each appended piece must keep its leading spaces and end with a
// newline.
std::string enemiesText() {
  std::string text = "- null\n";
  for (int id = 1; id <= kEntries; ++id) {
    text += "- !ruby/object:RPG::Enemy\n  id: " + std::to_string(id) + "\n  name: Slime " +
            std::to_string(id) +
            "\n  maxhp: 100\n  maxmp: 0\n  atk: 10\n  def: 10\n  spi: 10\n  agi: 10\n  hit: 95\n  eva: 5\n"
            "  exp: 3\n  gold: 5\n  battler_name: Slime\n  battler_hue: 0\n  levitate: false\n"
            "  has_critical: false\n  note: ''\n";
    for (int n = 1; n <= 2; ++n)
      text += "  drop_item" + std::to_string(n) +
              ": !ruby/object:RPG::Enemy::DropItem\n    kind: 1\n    item_id: " + std::to_string(id) +
              "\n    weapon_id: 1\n    armor_id: 1\n    denominator: 4\n";
    text += ranks("element_ranks") + ranks("state_ranks") + "  actions:\n";
    // Skill ids come in blocks of eight, so no two enemies share one: enemy 1 gets skills 9 to 16
    // and enemy 200 gets 1601 to 1608, still below kNames. condition_type runs from 0 to 6, and
    // the eighth action returns to 0.
    for (int a = 0; a < 8; ++a)
      text += "  - !ruby/object:RPG::Enemy::Action\n    kind: 1\n    basic: 0\n    skill_id: " +
              std::to_string(1 + (id * 8 + a) % kNames) + "\n    condition_type: " + std::to_string(a % 7) +
              "\n    condition_param1: 1\n    condition_param2: 2\n    rating: 5\n";
  }
  return text;
}

std::string namesText(const char* cls, int count) {
  std::string text = "- null\n";
  for (int id = 1; id <= count; ++id)
    text += std::string("- !ruby/object:") + cls + "\n  id: " + std::to_string(id) + "\n  name: Entry " +
            std::to_string(id) + "\n";
  return text;
}

std::string troopsText() {
  std::string text = "- null\n";
  for (int id = 1; id <= kEntries; ++id) {
    text += "- !ruby/object:RPG::Troop\n  id: " + std::to_string(id) + "\n  name: Troop " +
            std::to_string(id) +
            "\n  members:\n  - !ruby/object:RPG::Troop::Member\n    enemy_id: 1\n    x: 200\n    y: 280\n"
            "    hidden: false\n  pages:\n";
    for (int p = 0; p < 4; ++p) {
      text +=
          "  - !ruby/object:RPG::Troop::Page\n    condition: !ruby/object:RPG::Troop::Page::Condition\n"
          "      turn_ending: false\n      turn_valid: true\n      enemy_valid: false\n      actor_valid: "
          "false\n"
          "      switch_valid: false\n      turn_a: 1\n      turn_b: 0\n      enemy_index: 0\n      "
          "enemy_hp: 50\n"
          "      actor_id: 1\n      actor_hp: 50\n      switch_id: 1\n    span: 0\n    list:\n";
      // After these thirty equal commands comes one with code 0 and no parameters to close the
      // list, so a page stores 31 records.
      for (int c = 0; c < 30; ++c)
        text += "    - !ruby/object:RPG::EventCommand\n      i: 0\n      c: 121\n      p: [1, 1, 0]\n";
      text += "    - !ruby/object:RPG::EventCommand\n      i: 0\n      c: 0\n      p: []\n";
    }
  }
  return text;
}

// Member order matters: the model is built on the client's raw pointer and the view on the
// model's. Destruction runs in reverse, so the view goes first and the folder is removed last.
struct Section {
  QTemporaryDir dir;
  std::unique_ptr<CoreClient> client;
  std::unique_ptr<ProjectModel> model;
  std::unique_ptr<DatabaseView> view;

  Section(const QString& section, tavrel::rpg::Engine engine) {
    QDir(dir.path()).mkpath(QStringLiteral("YAML"));
    // The file object closes when the lambda returns, which flushes the text before the project
    // folder is opened.
    auto put = [this](const char* name, const std::string& text) {
      QFile f(dir.path() + QStringLiteral("/YAML/") + QString::fromLatin1(name));
      f.open(QIODevice::WriteOnly);
      f.write(QByteArray::fromStdString(text));
    };
    put("Enemies.yaml", enemiesText());
    put("Troops.yaml", troopsText());
    put("Skills.yaml", namesText("RPG::Skill", kNames));
    put("Items.yaml", namesText("RPG::Item", kNames));
    put("States.yaml", namesText("RPG::State", 16));
    client = std::make_unique<CoreClient>();
    model = std::make_unique<ProjectModel>(client.get());
    model->setProject(dir.path());
    view = std::make_unique<DatabaseView>(model.get(), section, engine);
    view->resize(1000, 800);
    view->show();
    // Nothing else runs the event loop during construction, so the wait has to pump it. The wait
    // ends after 20 seconds even if something has not loaded.
    QElapsedTimer wait;
    wait.start();
    // The section and the files that name its ids.
    while ((!view->loaded() || !model->find("YAML/Skills.yaml") || !model->find("YAML/Items.yaml")) &&
           wait.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(1);
    }
    QCoreApplication::processEvents();
  }
};

// The project is built before the loop, so its cost stays out of the figures. The first switch
// goes to id 2, and 200 wraps to 1, so an entry is never selected twice in a row.
void switchEntries(benchmark::State& state, const QString& section, tavrel::rpg::Engine engine) {
  Section s(section, engine);
  int64_t id = 1;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    id = id % kEntries + 1;
    s.view->selectId(id);
    // repaint() paints before it returns, whereas update() would only queue the work and leave it
    // outside the measured time.
    s.view->repaint();
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    QCoreApplication::processEvents();  // the previous form goes
  }
}

void BM_SwitchEnemyWithActionsDropsAndRanks(benchmark::State& state) {
  switchEntries(state, QStringLiteral("Enemies"), tavrel::rpg::Engine::Vx);
  state.SetLabel("8 actions, 2 drops, 2 x 16 ranks, 2000 names; goal: <= 16 ms");
}
// With manual time the library reports what SetIterationTime was given, in seconds. The fixed
// count avoids trial runs to find one, each of which would build the project again.
BENCHMARK(BM_SwitchEnemyWithActionsDropsAndRanks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

void BM_SwitchTroopWithPages(benchmark::State& state) {
  switchEntries(state, QStringLiteral("Troops"), tavrel::rpg::Engine::VxAce);
  state.SetLabel("4 pages of 30 commands, one shown; goal: <= 16 ms");
}
BENCHMARK(BM_SwitchTroopWithPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
