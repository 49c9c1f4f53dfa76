// The map tree of a 1 000-map project: building and flattening it for one
// filter keystroke (the logic alone, and the sidebar repainted), and switching
// the maps view to a map already in its cache. Runs offscreen; each figure is
// printed beside its goal.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <string>

#include "ui/maps/map_tree_view.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_tree.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace {

using namespace tavrel::ui;
using Json = nlohmann::ordered_json;

constexpr int kMaps = 1000;

// Maps nested a few levels deep (each map's parent is a third of its id), all unfolded.
Json infosOf(int count) {
  // Dividing by three always gives a smaller id, so the parents form no loop: 1000 hangs under
  // 333, then 111, 37, 12, 4 and 1. Maps 1 and 2 get parent 0, an id no map here has.
  Json infos = Json::object();
  for (int id = 1; id <= count; ++id)
    infos[std::to_string(id)] = Json{{"name", "Map " + std::to_string(id) + " Forest Path"},
                                     {"parent_id", id / 3},
                                     {"order", id},
                                     {"expanded", true}};
  return infos;
}

// Names come from mapFileName for ids 1 to count, the same ids infosOf uses as keys, so each file
// has its info.
std::vector<std::string> filesOf(int count) {
  std::vector<std::string> files;
  for (int id = 1; id <= count; ++id) files.push_back(maps::mapFileName(id));
  return files;
}

// The filter text as it grows and is then taken back; the benchmark goes round these five in turn.
const char* const kFilters[] = {"1", "12", "12", "1", ""};

// The tree is built anew for each filter although its input stays the same, because the goal
// covers both steps. Making the infos and file names stays outside the loop.
void BM_TreeBuildAndFlattenPerKeystroke(benchmark::State& state) {
  const Json infos = infosOf(kMaps);
  const auto files = filesOf(kMaps);
  size_t k = 0, rows = 0;
  for (auto _ : state) {
    const auto roots = maps::buildMapTree(files, infos);
    // Adding up the row counts gives a result that depends on every pass, which DoNotOptimize then
    // keeps from being dropped.
    rows += maps::flattenMapTree(roots, kFilters[k++ % 5]).size();
    benchmark::DoNotOptimize(rows);
  }
  state.SetLabel("1000 maps; goal: build + flatten within 5 ms");
}
BENCHMARK(BM_TreeBuildAndFlattenPerKeystroke)->Unit(benchmark::kMillisecond);

// Drives the real search field, so the time takes in whatever the sidebar does on a text change as
// well as the painting.
void BM_TreeSidebarKeystroke(benchmark::State& state) {
  MapTreeView view;
  view.resize(MapTreeView::kWidth, 700);
  view.show();
  const Json infos = infosOf(kMaps);
  view.setTree(maps::buildMapTree(filesOf(kMaps), infos), infos);
  // Two digits and two backspaces bring the field back to where it started, so the text never
  // grows: 200 iterations are 50 such rounds.
  const char keys[] = {'1', '2', '\b', '\b'};
  int k = 0;
  for (auto _ : state) {
    const char key = keys[k++ % 4];
    QElapsedTimer timer;
    timer.start();
    if (key == '\b')
      view.searchField()->backspace();
    else
      view.searchField()->insert(QString(QChar(key)));
    // repaint draws before it returns, which puts the painting inside the measured time; update
    // would only queue it.
    view.list()->viewport()->repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.SetLabel("1000 maps; the sidebar's rows rebuilt and painted (no goal of its own)");
}
BENCHMARK(BM_TreeSidebarKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Runs the event loop until `view` shows `file`, read and drawn.
void settle(MapsView& view, const QString& file) {
  // Both conditions are needed: the view may name the file while it is still loading. There is no
  // time limit, so the file has to be one the view can open. A view that is already there returns
  // at once, without running the event loop.
  while (view.currentFile() != file || view.isLoading()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // The pause keeps the wait from spinning, and adds about 0.1 ms a turn to the times measured
    // around this function.
    QThread::usleep(100);
  }
}

// Writes a map file of the project in `dir`.
void writeMap(const QTemporaryDir& dir, const QString& file, const std::string& text) {
  // The YAML folder has to exist, as opening a file does not create it. The file is closed when f
  // goes out of scope, so the text is written out before the caller opens the project.
  QFile f(dir.filePath("YAML/" + file));
  f.open(QIODevice::WriteOnly);
  f.write(text.data(), static_cast<qint64>(text.size()));
}

void BM_SwitchToCachedMap(benchmark::State& state) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("YAML"));
  // Two 100 x 100 maps with 50 events each.
  for (int id = 1; id <= 2; ++id) {
    std::string text =
        "--- !ruby/object:RPG::Map\ndata: !ruby/object:Table\n  x: 100\n  y: 100\n  z: 3\n  data:\n";
    std::string row;
    for (int x = 0; x < 100; ++x) row += x ? " 0000" : "0000";
    // 300 rows are 100 for each of the 3 layers.
    for (int r = 0; r < 300; ++r) text += "  - " + row + "\n";
    text += "events:\n";
    for (int e = 1; e <= 50; ++e)
      text += "  " + std::to_string(e) + ": !ruby/object:RPG::Event\n    id: " + std::to_string(e) +
              "\n    name: EV\n";
    writeMap(dir, QString::fromStdString(maps::mapFileName(id)), text);
  }
  // The view points to the model and the model to the client, so they are declared in this order
  // and destroyed in reverse.
  CoreClient client;
  ProjectModel model(&client);
  model.setProject(dir.path());
  MapsView view(&model);
  view.resize(1200, 800);
  view.show();
  view.setProject({"Map001.yaml", "Map002.yaml"}, "vxace");
  settle(view, "Map001.yaml");
  view.selectMap("Map002.yaml");
  settle(view, "Map002.yaml");  // both are in the cache from here on
  int k = 0;
  for (auto _ : state) {
    // The view shows Map002 when the loop starts, so the first pass asks for Map001 and each later
    // one for the map not shown. The other order would make the first pass no switch at all.
    const QString file = k++ % 2 ? QStringLiteral("Map002.yaml") : QStringLiteral("Map001.yaml");
    QElapsedTimer timer;
    timer.start();
    view.selectMap(file);
    settle(view, file);
    view.repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.SetLabel("100x100 maps, 50 events, drawn on the canvas; goal: within 20 ms");
}
BENCHMARK(BM_SwitchToCachedMap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// A 500 x 500 map of mixed ground, water and decorations with 50 events.
std::string largeMapText(int seed) {
  // The seed shifts the water and the decorations, so the files differ. Seeds 1 and 8 share their
  // ground layer, as they are 7 apart, but not layer 1.
  std::string text =
      "!ruby/object:RPG::Map\ntileset_id: 1\nwidth: 500\nheight: 500\n"
      "data: !ruby/object:Table\n  x: 500\n  y: 500\n  z: 4\n  data:\n";
  char cell[8];
  for (int layer = 0; layer < 4; ++layer) {
    for (int y = 0; y < 500; ++y) {
      text += "  - ";
      for (int x = 0; x < 500; ++x) {
        int id = 0;
        // With seed 1, the cell x 1, y 0 gives 2816 + 3 * 48 = 2960, written 0b90; x 6, y 0 gives
        // 2095, written 082f. Layers 2 and 3 stay 0.
        if (layer == 0) id = (x + y + seed) % 7 == 0 ? 2048 + 47 : 2816 + ((x * 7 + y) % 4) * 48;
        if (layer == 1 && (x * 13 + y * 7 + seed) % 11 == 0) id = 1 + (x + y) % 200;
        std::snprintf(cell, sizeof cell, x ? " %04x" : "%04x", id);
        text += cell;
      }
      text += "\n";
    }
  }
  text += "events:\n";
  // The highest event, 50, stands at x 350, y 150, so they all lie inside the map.
  for (int e = 1; e <= 50; ++e)
    text += "  " + std::to_string(e) + ": !ruby/object:RPG::Event\n    id: " + std::to_string(e) +
            "\n    name: EV\n    x: " + std::to_string(e * 7 % 500) +
            "\n    y: " + std::to_string(e * 3 % 500) + "\n    pages: []\n";
  return text;
}

// Opening a map that is not in the cache: read through the project model,
// parsed, decoded, and the view drawn.
void BM_OpenAndDrawLargeMap(benchmark::State& state) {
  constexpr int kFiles = 8;
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("YAML"));
  QStringList files;
  for (int id = 1; id <= kFiles; ++id) {
    const std::string text = largeMapText(id);
    const QString file = QString::fromStdString(maps::mapFileName(id));
    writeMap(dir, file, text);
    files << file;
  }
  CoreClient client;
  ProjectModel model(&client);
  model.setProject(dir.path());
  MapsView view(&model);
  view.resize(1600, 900);
  view.show();
  view.setProject(files, "vxace");
  settle(view, files.front());
  // File 0 was opened above, before any timing, so the loop starts at the second file.
  int k = 1;
  for (auto _ : state) {
    const QString file = files[k++ % kFiles];
    QElapsedTimer timer;
    timer.start();
    view.selectMap(file);
    settle(view, file);
    view.repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.SetLabel("500x500 maps, 4 layers, 50 events, not cached; goal: within 100 ms");
}
// Seven iterations open files 1 to 7 once each. An eighth would come back to file 0, which the
// view has already opened, and so would no longer measure a first opening.
BENCHMARK(BM_OpenAndDrawLargeMap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
