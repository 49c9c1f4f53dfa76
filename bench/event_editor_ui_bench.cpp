// The event editor opening on an event of 20 pages of 2 000 commands each
// (goal: within 100 ms): the dialog built, its first page's fields filled and
// its command list shown, offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "ui/events/event_editor.h"
#include "ui/maps/model/map_events.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace {

using namespace tavrel::ui;
using Json = nlohmann::ordered_json;

// Builds one command list and copies it into 20 default pages, which supply the remaining page
// fields.
Json bigEvent() {
  Json list = Json::array();
  // The size is tested only between passes, so a block of six is never cut short: 333 passes give
  // 1998, one more gives 2004, and the closing command makes 2005 per page.
  for (int i = 0; list.size() < 1999; ++i) {
    list.push_back(Json{{"i", 0}, {"c", 111}, {"p", Json::array({0, 1, 0})}});
    list.push_back(Json{{"i", 1}, {"c", 101}, {"p", Json::array({"", 0, 0, 2})}});
    list.push_back(Json{{"i", 1}, {"c", 401}, {"p", Json::array({"Line " + std::to_string(i)})}});
    list.push_back(Json{{"i", 1}, {"c", 122}, {"p", Json::array({1, 1, 0, 0, i})}});
    list.push_back(Json{{"i", 1}, {"c", 0}, {"p", Json::array()}});
    list.push_back(Json{{"i", 0}, {"c", 412}, {"p", Json::array()}});
  }
  list.push_back(Json{{"i", 0}, {"c", 0}, {"p", Json::array()}});
  Json pages = Json::array();
  for (int p = 0; p < 20; ++p) {
    Json page = maps::defaultPage(tavrel::rpg::Engine::VxAce);
    page["list"] = list;
    pages.push_back(std::move(page));
  }
  return Json{{"id", 1}, {"name", "Busy"}, {"x", 0}, {"y", 0}, {"pages", std::move(pages)}};
}

void BM_OpenEventOfTwentyLongPages(benchmark::State& state) {
  CoreClient client;
  ProjectModel model(&client);
  // Built once, outside the timing. Being const, it stays intact for the next iteration when it is
  // assigned to the request.
  const Json event = bigEvent();
  for (auto _ : state) {
    EventEditorRequest request;
    request.event = event;
    request.model = &model;
    request.context.engine = tavrel::rpg::Engine::VxAce;
    // Created on the heap so that it can be destroyed while timing is paused.
    auto* editor = new EventEditor(std::move(request));
    editor->show();
    // Handles the events queued by show(), so that work counts towards opening.
    QApplication::processEvents();
    state.PauseTiming();
    editor->closeWithoutAsking();
    delete editor;
    // Clears events left by closing before the clock resumes, or they would be charged to the next
    // opening.
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetLabel("goal: 20 pages x 2 000 commands within 100 ms");
}
BENCHMARK(BM_OpenEventOfTwentyLongPages)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
