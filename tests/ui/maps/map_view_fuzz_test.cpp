// The map view's fuzz entry over every fixture map and over hand-made hostile
// maps: each ends in a picture or a clean refusal.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "tests/ui/maps/maps_test_support.h"

#define MAP_VIEW_FUZZ_ENTRY mapViewFuzzEntry
#include "fuzz/map_view_fuzz.cpp"

namespace {
namespace fs = std::filesystem;

int runEntry(const std::string& text) {
  return mapViewFuzzEntry(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(MapViewFuzzEntry, EveryFixtureMapAndItsCutsDrawOrAreRefused) {
  int maps = 0;
  for (const char* fixture : {"xp-pancake", "vx-examplius", "vxace-srpg"}) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path copy =
        tavrel::ui::copyPackedData(fs::path(TAVREL_FIXTURES_DIR) / fixture, dir.path().toStdString());
    auto unpacked = tavrel::convert::unpackProject(copy);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    for (const auto& entry : fs::directory_iterator(copy / "YAML")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Map", 0) != 0 || name == "MapInfos.yaml") continue;
      const std::string text = readAll(entry.path());
      EXPECT_EQ(runEntry(text), 0) << name;
      // Cut short at a few places: tables and events that end early.
      for (size_t cut : {text.size() / 3, text.size() / 2, text.size() - 7})
        EXPECT_EQ(runEntry(text.substr(0, cut)), 0);
      ++maps;
    }
  }
  EXPECT_GT(maps, 10);
}

TEST(MapViewFuzzEntry, HostileMapsAreRefusedOrDrawn) {
  const std::string table = "data: !ruby/object:Table\n  x: 3\n  y: 2\n  z: 3\n  data:\n";
  const std::vector<std::string> cases = {
      "",
      "--- 5\n",
      "--- []\n",
      // Sizes that disagree with the table, or are absurd.
      "width: 3\nheight: 2\n" + table + "  - 0001 0002 0003\n",
      "width: 100000\nheight: 100000\ndata: !ruby/object:Table\n  x: 100000\n  y: 100000\n  z: 3\n  data: "
      "[]\n",
      "width: -3\nheight: 2\ndata: !ruby/object:Table\n  x: -3\n  y: 2\n  z: 3\n  data: []\n",
      "width: 3\nheight: 2\ndata: !ruby/object:Table\n  x: 3\n  y: 2\n  z: 3\n  data:\n  - zz zz zz\n",
      // An event whose pages and routes are of the wrong kinds.
      "width: 3\nheight: 2\n" + table +
          "  - 0 0 0\n  - 0 0 0\n  - 0 0 0\n  - 0 0 0\n  - 0 0 0\n  - 0 0 0\nevents:\n  1:\n    x: 99999\n   "
          " y: -5\n"
          "    pages: 7\n  2:\n    pages:\n    - move_type: 3\n      move_route: 4\n      graphic: []\n",
  };
  for (const std::string& text : cases) EXPECT_EQ(runEntry(text), 0) << text;
}

}  // namespace
