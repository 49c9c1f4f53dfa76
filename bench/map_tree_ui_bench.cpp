// The map tree of a 1 000-map project: building and flattening it for one
// filter keystroke (the logic alone, and the sidebar repainted), and switching
// the maps view to a map already in its cache. Runs offscreen; each figure is
// printed beside its goal.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QThread>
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
  Json infos = Json::object();
  for (int id = 1; id <= count; ++id)
    infos[std::to_string(id)] = Json{{"name", "Map " + std::to_string(id) + " Forest Path"},
                                     {"parent_id", id / 3},
                                     {"order", id},
                                     {"expanded", true}};
  return infos;
}

std::vector<std::string> filesOf(int count) {
  std::vector<std::string> files;
  for (int id = 1; id <= count; ++id) files.push_back(maps::mapFileName(id));
  return files;
}

const char* const kFilters[] = {"1", "12", "12", "1", ""};

void BM_TreeBuildAndFlattenPerKeystroke(benchmark::State& state) {
  const Json infos = infosOf(kMaps);
  const auto files = filesOf(kMaps);
  size_t k = 0, rows = 0;
  for (auto _ : state) {
    const auto roots = maps::buildMapTree(files, infos);
    rows += maps::flattenMapTree(roots, kFilters[k++ % 5]).size();
    benchmark::DoNotOptimize(rows);
  }
  state.SetLabel("1000 maps; goal: build + flatten within 5 ms");
}
BENCHMARK(BM_TreeBuildAndFlattenPerKeystroke)->Unit(benchmark::kMillisecond);

void BM_TreeSidebarKeystroke(benchmark::State& state) {
  MapTreeView view;
  view.resize(MapTreeView::kWidth, 700);
  view.show();
  const Json infos = infosOf(kMaps);
  view.setTree(maps::buildMapTree(filesOf(kMaps), infos), infos);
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
    view.list()->viewport()->repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.SetLabel("1000 maps; the sidebar's rows rebuilt and painted (no goal of its own)");
}
BENCHMARK(BM_TreeSidebarKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SwitchToCachedMap(benchmark::State& state) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("YAML"));
  // Two 100 x 100 maps with 50 events each.
  for (int id = 1; id <= 2; ++id) {
    std::string text =
        "--- !ruby/object:RPG::Map\ndata: !ruby/object:Table\n  x: 100\n  y: 100\n  z: 3\n  data:\n";
    std::string row;
    for (int x = 0; x < 100; ++x) row += x ? " 0000" : "0000";
    for (int r = 0; r < 300; ++r) text += "  - " + row + "\n";
    text += "events:\n";
    for (int e = 1; e <= 50; ++e)
      text += "  " + std::to_string(e) + ": !ruby/object:RPG::Event\n    id: " + std::to_string(e) +
              "\n    name: EV\n";
    QFile f(dir.filePath(QString::fromStdString("YAML/" + maps::mapFileName(id))));
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), static_cast<qint64>(text.size()));
  }
  CoreClient client;
  ProjectModel model(&client);
  model.setProject(dir.path());
  MapsView view(&model);
  view.resize(1200, 800);
  view.show();
  view.setProject({"Map001.yaml", "Map002.yaml"}, "vxace");
  auto settle = [&](const QString& file) {
    while (view.currentFile() != file || view.isLoading()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      QThread::usleep(100);
    }
  };
  settle("Map001.yaml");
  view.selectMap("Map002.yaml");
  settle("Map002.yaml");  // both are in the cache from here on
  int k = 0;
  for (auto _ : state) {
    const QString file = k++ % 2 ? QStringLiteral("Map002.yaml") : QStringLiteral("Map001.yaml");
    QElapsedTimer timer;
    timer.start();
    view.selectMap(file);
    settle(file);
    view.repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.SetLabel("100x100 maps, 50 events, canvas not yet in the view; goal: within 20 ms");
}
BENCHMARK(BM_SwitchToCachedMap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
