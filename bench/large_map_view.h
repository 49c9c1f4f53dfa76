#pragma once
// A maps view offscreen with one generated map open and drawn once: a project
// in a temporary folder holding YAML/Map001.yaml of `side` x `side` cells and
// `events` events, as unpack writes it.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <string>

#include "bench/map_text.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace tavrel::bench {

struct LargeMapView {
  QTemporaryDir dir;
  ui::CoreClient client;
  ui::ProjectModel model{&client};
  std::unique_ptr<ui::MapsView> view;

  explicit LargeMapView(int side = 500, int events = 1000, int layers = 3) {
    QDir().mkpath(dir.filePath("YAML"));
    const std::string text = mapText(side, events, layers);
    QFile f(dir.filePath("YAML/Map001.yaml"));
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), static_cast<qint64>(text.size()));
    f.close();
    model.setProject(dir.path());
    view = std::make_unique<ui::MapsView>(&model);
    view->resize(1600, 900);
    view->show();
    view->setProject({"Map001.yaml"}, "vxace");
    while (!view->canvas()->hasMap() || view->isLoading() || !view->canvasData()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      QThread::usleep(100);
    }
    view->repaint();
  }
};

}  // namespace tavrel::bench
