// The asset picker on a folder of 2 000 pictures: from opening to the listed
// rows painted, and one filter keystroke until the list is painted again.
// Previews decode only the selection, so neither figure grows with the files'
// sizes. Runs offscreen; each figure is printed beside its goal.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "ui/assets/asset_picker_dialog.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace {

using namespace tavrel::ui;

struct Project {
  QTemporaryDir dir;
  CoreClient client;
  ProjectModel model{&client};

  explicit Project(int files) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QDir().mkpath(dir.filePath("Graphics/Pictures"));
    for (int i = 0; i < files; ++i) {
      QFile f(dir.filePath(QStringLiteral("Graphics/Pictures/Picture_%1.png").arg(i, 4, 10, QChar('0'))));
      f.open(QIODevice::WriteOnly);
      f.write(png);
    }
    model.setProject(dir.path());
  }
};

void waitListed(AssetPickerDialog& picker) {
  while (picker.isListing()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (picker.isListing()) QThread::usleep(100);
  }
}

void BM_PickerShowsList(benchmark::State& state) {
  Project project(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    AssetPickerDialog picker(&project.model, {.type = "picture", .value = "Picture_1000"});
    picker.resize(860, 600);
    picker.show();
    waitListed(picker);
    picker.listView()->viewport()->repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    if (picker.rows().size() != static_cast<size_t>(state.range(0)) + 1) state.SkipWithError("rows missing");
  }
  state.SetLabel(std::to_string(state.range(0)) + " pictures; goal: list shown within 200 ms");
}
BENCHMARK(BM_PickerShowsList)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PickerFilterKeystroke(benchmark::State& state) {
  Project project(static_cast<int>(state.range(0)));
  AssetPickerDialog picker(&project.model, {.type = "picture"});
  picker.resize(860, 600);
  picker.show();
  waitListed(picker);
  const char keys[] = {'1', '2', '\b', '\b'};
  int k = 0;
  for (auto _ : state) {
    const char key = keys[k++ % 4];
    QElapsedTimer timer;
    timer.start();
    // What a keystroke does to the line edit: the same textChanged path.
    if (key == '\b') {
      picker.filterEdit()->backspace();
    } else {
      picker.filterEdit()->insert(QString(QChar(key)));
    }
    picker.listView()->viewport()->repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
  state.SetLabel(std::to_string(state.range(0)) + " pictures; goal: one keystroke within 16 ms");
}
BENCHMARK(BM_PickerFilterKeystroke)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace
