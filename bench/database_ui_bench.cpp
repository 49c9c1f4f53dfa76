// A database section of 2 000 entries: the list built and painted, one
// filter keystroke (the logic alone, and the list rebuilt and repainted), and
// switching the form to another entry. Runs offscreen on a real project
// folder; each figure is printed beside its goal.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <string>

#include "ui/database/database_view.h"
#include "ui/database/model/database_fields.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace {

using namespace tavrel::ui;
using Json = nlohmann::ordered_json;

// Shared by the file on disk, the in-memory entries and the wrap in BM_SwitchEntry, so the logic
// and interface figures refer to the same amount of data.
constexpr int kEntries = 2000;

// Slot 0 is null, so ids match list positions. The id is part of the name, which makes names
// distinct and gives the digit filters something to match. Icons repeat every 200 entries, so id
// 200 has icon 0 and id 201 has icon 1.
std::string itemsText(int count) {
  std::string text = "- null\n";
  for (int id = 1; id <= count; ++id)
    text += "- !ruby/object:RPG::Item\n  id: " + std::to_string(id) + "\n  name: Potion of the " +
            std::to_string(id) + "th Dawn\n  icon_index: " + std::to_string(id % 200) +
            "\n  description: Restores a little HP.\n  price: " + std::to_string(id * 5) +
            "\n  scope: 7\n  occasion: 0\n  speed: 0\n  animation_id: 3\n  common_event_id: 0\n"
            "  consumable: true\n  hp_recovery_rate: 0\n  hp_recovery: 500\n  mp_recovery_rate: 0\n"
            "  mp_recovery: 0\n  parameter_type: 0\n  parameter_points: 0\n  note: ''\n";
  return text;
}

// The same ids, names and prices as itemsText, but already parsed, cut down to three fields and
// without the null slot, so filtering can be measured with no file or widget involved.
std::vector<Json> entriesOf(int count) {
  std::vector<Json> out;
  for (int id = 1; id <= count; ++id)
    out.push_back(
        Json{{"id", id}, {"name", "Potion of the " + std::to_string(id) + "th Dawn"}, {"price", id * 5}});
  return out;
}

// Follows someone typing two digits and deleting them again. Neighbouring steps differ by at most
// one character, and the last is empty, so each round of five starts from the full list.
const char* const kFilters[] = {"1", "12", "12", "1", ""};

void BM_FilterLogicPerKeystroke(benchmark::State& state) {
  const auto entries = entriesOf(kEntries);
  size_t k = 0, rows = 0;
  for (auto _ : state) {
    // Adding up the result sizes and passing the sum to DoNotOptimize keeps the compiler from
    // dropping the call as unused. This bench has no setup inside its loop, so it uses the
    // library's own timing and iteration count.
    rows += database::filterEntries(entries, kFilters[k++ % 5]).size();
    benchmark::DoNotOptimize(rows);
  }
  state.SetLabel("2000 entries; goal: well within 16 ms");
}
BENCHMARK(BM_FilterLogicPerKeystroke)->Unit(benchmark::kMillisecond);

// A project folder with the section's file, opened by a view.
struct Section {
  QTemporaryDir dir;
  std::unique_ptr<CoreClient> client;
  std::unique_ptr<ProjectModel> model;
  std::unique_ptr<DatabaseView> view;

  Section() {
    QDir(dir.path()).mkpath(QStringLiteral("YAML"));
    QFile f(dir.path() + QStringLiteral("/YAML/Items.yaml"));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(itemsText(kEntries)));
    // The file object lives until the constructor ends, so without this close some text could
    // still be in its buffer when the project is opened.
    f.close();
    client = std::make_unique<CoreClient>();
    model = std::make_unique<ProjectModel>(client.get());
    model->setProject(dir.path());
    view = std::make_unique<DatabaseView>(model.get(), QStringLiteral("Items"), tavrel::rpg::Engine::Vx);
    view->resize(1000, 800);
    view->show();
    QElapsedTimer wait;
    wait.start();
    // Loading needs the event loop, which only this wait is running. It goes on until the view
    // reports loaded, or for 20 seconds at most.
    while (!view->loaded() && wait.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(1);
    }
  }
};

void BM_ListBuildAndPaint(benchmark::State& state) {
  Section s;
  size_t k = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    // A filter change rebuilds every row; the empty filter shows all 2 000.
    s.view->filterBox()->setText(k++ % 2 ? QString() : QStringLiteral(" "));
    s.view->filterBox()->setText(QString());
    // A list widget draws its rows on its viewport, so that is the widget to repaint. The call
    // paints at once and so falls within the timed span.
    s.view->list()->viewport()->repaint();
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
  state.SetLabel("2000 entries listed and painted; goal: <= 100 ms");
}
BENCHMARK(BM_ListBuildAndPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The 100 iterations go through kFilters 20 times, so the figure averages narrowing and widening
// the list. It covers both the text change and the painting of the resulting rows.
void BM_FilterKeystrokeRepaint(benchmark::State& state) {
  Section s;
  size_t k = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    s.view->filterBox()->setText(QString::fromLatin1(kFilters[k++ % 5]));
    s.view->list()->viewport()->repaint();
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
  state.SetLabel("one keystroke over 2000 entries; goal: <= 16 ms");
}
BENCHMARK(BM_FilterKeystrokeRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// Starts at id 2 and steps by one, so each iteration selects a different entry; 100 iterations end
// at id 101, well before the wrap from 2000 to 1.
void BM_SwitchEntry(benchmark::State& state) {
  Section s;
  int64_t id = 1;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    id = id % kEntries + 1;
    s.view->selectId(id);
    s.view->repaint();
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
  state.SetLabel("form rebuilt for another entry; goal: <= 16 ms");
}
BENCHMARK(BM_SwitchEntry)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
