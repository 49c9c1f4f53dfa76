// The command list editor on a page of 5 000 commands: opening it until the
// rows are painted (goal: 50 ms), and folding a block, inserting a command
// and pasting a block until painted again (goal: 16 ms each). Runs
// offscreen; each figure is printed beside its goal.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QListView>

#include "rpg/command_catalogue.h"
#include "ui/events/command_list_editor.h"

namespace {

using namespace tavrel;
using rpg::EventCommand;
using rpg::Json;

// Measures the command list editor from the call that changes it to the finished repaint. Each
// benchmark builds its list with longList and reports its own stopwatch reading through
// SetIterationTime, which keeps setup and checks out of the figure. Opening creates a fresh editor
// per iteration, while folding, inserting and pasting work on one Editor that is already shown and
// carries its state from one iteration to the next. The iteration counts are fixed, which bounds
// how far inserts and pastes can lengthen the list.
rpg::CommandContext context() {
  rpg::CommandContext c;
  c.engine = rpg::Engine::VxAce;
  for (int i = 0; i < 500; ++i) {
    c.switches.push_back("Switch " + std::to_string(i));
    c.variables.push_back("Variable " + std::to_string(i));
  }
  return c;
}

// Texts, choices, branches with commands inside, sounds and waits, as the
// engine's editor writes them.
std::vector<EventCommand> longList(size_t count) {
  const rpg::Engine engine = rpg::Engine::VxAce;
  std::vector<EventCommand> list{rpg::endCommand()};
  const int64_t codes[] = {101, 102, 111, 121, 122, 250, 106, 201, 355, 117};
  for (size_t k = 0; list.size() < count; ++k) {
    const int64_t code = codes[k % std::size(codes)];
    // New rows go in front of the end row, which therefore stays last. One code may bring several
    // rows and nothing is trimmed afterwards, so the result can be longer than count.
    rpg::insertRows(list, {list.size() - 1, 0},
                    rpg::newCommandRows(code, rpg::defaultParameters(code, engine), engine, 0));
    if (code == 111) {
      // Something inside the branch.
      rpg::insertRows(list, rpg::insertPlace(list, list.size() - 2),
                      rpg::newCommandRows(121, rpg::defaultParameters(121, engine), engine, 0));
    }
  }
  return list;
}

struct Editor {
  ui::CommandListEditor editor{context()};
  explicit Editor(size_t count) {
    editor.resize(900, 700);
    editor.setCommands(longList(count));
    editor.show();
    // Handles the events queued by show() now, so that they do not fall into the first timed step.
    QApplication::processEvents();
  }
  // repaint() paints before it returns, whereas update() would only queue a paint and the timer
  // would miss it.
  void paint() { editor.view()->viewport()->repaint(); }
};

void BM_OpenList(benchmark::State& state) {
  const std::vector<EventCommand> list = longList(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    ui::CommandListEditor editor(context());
    editor.resize(900, 700);
    editor.setCommands(list);
    editor.show();
    editor.view()->viewport()->repaint();
    // Read before the row check and before the editor is destroyed, so neither counts.
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    // Compared with the list's real size, as longList may exceed the requested count.
    if (editor.model()->rowCount() != static_cast<int>(list.size())) state.SkipWithError("rows missing");
  }
  state.SetLabel(std::to_string(state.range(0)) + " commands; goal: shown within 50 ms");
}
BENCHMARK(BM_OpenList)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FoldBlock(benchmark::State& state) {
  // The search below has no bound: the list must be long enough to reach 111, the third code
  // longList adds.
  Editor e(static_cast<size_t>(state.range(0)));
  // The first branch of the list.
  size_t branch = 0;
  while (e.editor.commands()[branch].code != 111) ++branch;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // The same row each time, with nothing resetting the fold in between.
    e.editor.toggleFold(branch);
    e.paint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.SetLabel("goal: 16 ms");
}
BENCHMARK(BM_FoldBlock)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_InsertCommand(benchmark::State& state) {
  Editor e(static_cast<size_t>(state.range(0)));
  e.editor.selectCommands({10});
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    e.editor.insertCommand(106, Json::array({60}));
    e.paint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.SetLabel("goal: 16 ms");
}
BENCHMARK(BM_InsertCommand)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PasteBlock(benchmark::State& state) {
  Editor e(static_cast<size_t>(state.range(0)));
  size_t branch = 0;
  while (e.editor.commands()[branch].code != 111) ++branch;
  e.editor.selectCommands({branch});
  e.editor.copySelection();
  for (auto _ : state) {
    // Selected anew before the timer starts, so each paste begins from row 3 whatever the previous
    // one left selected.
    e.editor.selectCommands({3});
    QElapsedTimer timer;
    timer.start();
    e.editor.paste();
    e.paint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.SetLabel("goal: 16 ms");
}
BENCHMARK(BM_PasteBlock)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
