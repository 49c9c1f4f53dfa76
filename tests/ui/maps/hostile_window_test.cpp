// Hostile projects through the window's Maps section, offscreen, each in a
// process of its own under an address-space limit and a timeout: the test
// runs this same program again on a generated project (made here, never
// stored) with only the driver below, which opens the project as the window
// does and checks that the map opens.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/command_surface.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/maps/map_tree_view.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_limits.h"
#include "ui/maps/model/map_tree.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {
namespace {

constexpr const char* kProjectVariable = "TAVREL_HOSTILE_PROJECT";

// The driver: skipped unless the test below names a project.
TEST(HostileWindowDriver, OpensTheFirstMap) {
  const char* project = std::getenv(kProjectVariable);
  if (!project) GTEST_SKIP() << "run by HostileWindow with a generated project";
  core::CommandSurface surface = core::makeCommandSurface();
  CoreClient client([&surface](const std::string& name, const nlohmann::ordered_json& args,
                               const core::CallContext& ctx) { return surface.call(name, args, ctx); });
  ProjectModel model(&client);
  model.setProject(QString::fromUtf8(project));
  MapsView view(&model);
  view.resize(1000, 600);
  view.show();
  view.setProject({"Map001.yaml", "Map002.yaml"}, "vxace");
  ASSERT_TRUE(waitFor([&] { return view.currentFile() == "Map001.yaml" && !view.isLoading(); }));
  // Drawn, or a message saying why not (the test reads it from the log).
  if (!view.canvasData()) std::fprintf(stderr, "Map001.yaml shows: %s\n", qPrintable(view.areaMessage()));
  EXPECT_TRUE(view.canvasData() != nullptr || !view.areaMessage().isEmpty());
  EXPECT_FALSE(view.tree()->rows().empty());
  view.selectMap("Map002.yaml");
  ASSERT_TRUE(waitFor([&] { return view.currentFile() == "Map002.yaml" && !view.isLoading(); }));
  EXPECT_NE(view.canvasData(), nullptr);
}

std::string mapText(const std::string& events) {
  return "--- !ruby/object:RPG::Map\ndata: !ruby/object:Table\n  x: 2\n  y: 1\n  z: 3\n  data:\n  - 0000 "
         "0000\n"
         "  - 0000 0000\n  - 0000 0000\nevents:" +
         (events.empty() ? std::string(" {}\n") : "\n" + events);
}

// One event whose first page's route holds `route` commands.
std::string eventWithRoute(size_t route) {
  std::string text =
      "  1: !ruby/object:RPG::Event\n    id: 1\n    name: EV001\n    x: 0\n    y: 0\n    pages:\n"
      "    - !ruby/object:RPG::Event::Page\n      move_route: !ruby/object:RPG::MoveRoute\n"
      "        repeat: true\n        list:\n";
  text.reserve(text.size() + route * 70);
  for (size_t i = 0; i < route; ++i) text += "        - !ruby/object:RPG::MoveCommand\n          code: 1\n";
  return text + "      list: []\n";
}

// One event whose first command's parameters are `count` zeros in one flow
// list: the most values a file of its size can hold.
std::string eventWithParameters(size_t count) {
  std::string text =
      "  1: !ruby/object:RPG::Event\n    id: 1\n    name: EV001\n    x: 0\n    y: 0\n    pages:\n"
      "    - !ruby/object:RPG::Event::Page\n      list:\n      - !ruby/object:RPG::EventCommand\n"
      "        code: 355\n        indent: 0\n        parameters: [";
  text.reserve(text.size() + count * 2);
  for (size_t i = 0; i < count; ++i) text += i ? ",0" : "0";
  return text + "]\n";
}

std::string infosText(int entries, bool nested, size_t nameBytes) {
  std::string text = "---\n";
  for (int id = 1; id <= entries; ++id)
    text += std::to_string(id) +
            ": !ruby/object:RPG::MapInfo\n  name: " + std::string(id == 1 ? nameBytes : 1, 'N') +
            "\n  order: " + std::to_string(id) + "\n  parent_id: " + std::to_string(nested ? id - 1 : 0) +
            "\n";
  return text;
}

void write(const QString& path, const std::string& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  std::ofstream(path.toStdString(), std::ios::binary) << text;
}

TEST(HostileWindow, HostileMapsAndTreesOpenWithinLimits) {
  struct Case {
    const char* what;
    std::string map1, infos;
    const char* logged;  // a line the window's log must hold
  };
  const std::vector<Case> cases{
      {"a route of 300 000 commands", mapText(eventWithRoute(300000)), infosText(2, false, 1),
       "Left out: event 1, page 1: its move route holds 300000 commands"},
      {"a map file past its bound", mapText(eventWithRoute(1000000)), infosText(2, false, 1),
       "Map001.yaml shows: Could not open Map001.yaml: Cannot open YAML/Map001.yaml: the map file holds"},
      {"a map file of 15 million values", mapText(eventWithParameters(15000000)), infosText(2, false, 1),
       "Map001.yaml shows: Could not open Map001.yaml: Failed to parse YAML/Map001.yaml: the file holds more "
       "than 1500000 values"},
      {"a tree 100 000 levels deep", mapText(""), infosText(100000, true, 1),
       "MapInfos.yaml holds 100000 entries"},
      {"a tree 9 000 levels deep", mapText(""), infosText(9000, true, 1), "levels deep in the map tree"},
      {"a name of 64 MB", mapText(""), infosText(2, false, size_t{64} << 20),
       "Map001.yaml: its name holds 67108864 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    write(dir.filePath("YAML/Map001.yaml"), c.map1);
    write(dir.filePath("YAML/Map002.yaml"), mapText(""));
    write(dir.filePath("YAML/MapInfos.yaml"), c.infos);
    write(dir.filePath("Game.ini"), "[Game]\nLibrary=System\\RGSS301.dll\n");
    const std::string err = dir.filePath("err").toStdString();
    const std::string command =
        std::string(kProjectVariable) + "='" + dir.path().toStdString() +
        "' QT_QPA_PLATFORM=offscreen prlimit --as=" + std::to_string(int64_t{2048} << 20) +
        " timeout -s KILL 60 /proc/" + std::to_string(::getpid()) +
        "/exe --gtest_filter=HostileWindowDriver.* </dev/null >'" + err + ".out' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    std::stringstream log;
    log << std::ifstream(err).rdbuf() << std::ifstream(err + ".out").rdbuf();
    ASSERT_TRUE(WIFEXITED(status)) << log.str();
    EXPECT_EQ(WEXITSTATUS(status), 0) << log.str();
    EXPECT_NE(log.str().find("[  PASSED  ] 1 test"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find(c.logged), std::string::npos) << log.str();
  }
}

}  // namespace
}  // namespace tavrel::ui
