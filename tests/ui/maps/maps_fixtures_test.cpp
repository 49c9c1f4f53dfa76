// The maps view over real projects of the three engines and the demo: every
// map opens and draws (the fixtures hold no pictures, so sheets are drawn
// empty), and a move in the tree writes a MapInfos.yaml that packs and comes
// back unchanged from an unpack in another copy.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <functional>

#include "convert/converter.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/map_tree_view.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/tiles.h"
#include "ui/maps/tileset_palette.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;

QByteArray readFile(const fs::path& path) {
  QFile f(QString::fromStdString(path.string()));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A copy of a project with its YAML: the fixtures hold binary data only.
fs::path unpackedCopy(const QTemporaryDir& dir, const fs::path& from, const std::string& name) {
  const fs::path to = fs::path(dir.path().toStdString()) / name;
  fs::copy(from, to, fs::copy_options::recursive);
  if (!fs::exists(to / "YAML")) {
    auto unpacked = convert::unpackProject(to);
    EXPECT_TRUE(unpacked.ok()) << (unpacked ? "" : unpacked.error());
  }
  return to;
}

QStringList mapFilesOf(const fs::path& project) {
  QStringList files;
  for (const auto& e : fs::directory_iterator(project / "YAML")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Map", 0) == 0 && name != "MapInfos.yaml") files << QString::fromStdString(name);
  }
  files.sort();
  return files;
}

struct Project {
  const char* name;
  fs::path source;
  const char* engine;
};

TEST(MapsOnRealProjects, EveryMapOpensAndDraws) {
  Localisation::instance().setLanguage("en");
  const fs::path fixtures(TAVREL_FIXTURES_DIR);
  const Project projects[] = {
      {"xp-pancake", fixtures / "xp-pancake", "xp"},
      {"vx-examplius", fixtures / "vx-examplius", "vx"},
      {"vxace-srpg", fixtures / "vxace-srpg", "vxace"},
      {"demo", fs::path(TAVREL_SOURCE_DIR) / "demo", "vxace"},
  };
  for (const Project& p : projects) {
    SCOPED_TRACE(p.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = unpackedCopy(dir, p.source, p.name);
    const QStringList maps = mapFilesOf(root);
    ASSERT_FALSE(maps.isEmpty());
    CoreClient client;
    ProjectModel model(&client);
    model.setProject(QString::fromStdString(root.string()));
    MapsView view(&model);
    view.resize(1200, 700);
    view.show();
    view.setProject(maps, p.engine);
    for (const QString& file : maps) {
      SCOPED_TRACE(file.toStdString());
      view.selectMap(file);
      ASSERT_TRUE(waitFor([&] { return view.currentFile() == file && !view.isLoading(); }));
      EXPECT_EQ(view.areaMessage(), "");
      ASSERT_TRUE(view.canvas()->hasMap());
      const maps::LayerGrid& layers = view.canvas()->layers();
      EXPECT_GT(layers.width, 0);
      // The view reads the tile rows straight from the document: the same
      // tiles as decoding the file's whole plain view.
      auto doc = yaml::YamlDocument::parse(readFile(root / "YAML" / file.toStdString()).toStdString());
      ASSERT_TRUE(doc.ok());
      const auto expected = maps::decodeLayerGrid(yaml::toPlain(*doc)["data"]);
      ASSERT_TRUE(expected.grid) << expected.error;
      EXPECT_EQ(layers.layers, expected.grid->layers);
      EXPECT_EQ(layers.layersCount, expected.grid->layersCount);
      const QImage shot = view.canvas()->grab().toImage();
      EXPECT_FALSE(shot.isNull());
    }
  }
}

TEST(MapsOnRealProjects, AMoveInTheTreePacksAndComesBackUnchanged) {
  Localisation::instance().setLanguage("en");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path root = unpackedCopy(dir, fs::path(TAVREL_FIXTURES_DIR) / "vxace-srpg", "edited");
  const QByteArray before = readFile(root / "YAML" / "MapInfos.yaml");
  {
    CoreClient client;
    ProjectModel model(&client);
    model.setProject(QString::fromStdString(root.string()));
    MapsView view(&model);
    view.show();
    view.setProject(mapFilesOf(root), "vxace");
    ASSERT_TRUE(waitFor([&] { return !view.currentFile().isEmpty() && !view.isLoading(); }));
    // The last map in the tree goes under the first root.
    const auto rows = view.tree()->rows();
    ASSERT_GE(rows.size(), 2u);
    const int64_t moved = rows.back().id;
    const int64_t parent = rows.front().id == moved ? rows[1].id : rows.front().id;
    Q_EMIT view.tree()->moveRequested(moved, parent, 0);
    std::optional<bool> saved;
    view.save([&](bool ok) { saved = ok; });
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved) << view.saveError().toStdString();
    ASSERT_NE(readFile(root / "YAML" / "MapInfos.yaml"), before);
  }
  const QByteArray edited = readFile(root / "YAML" / "MapInfos.yaml");
  auto packed = convert::packProject(root, std::nullopt);
  ASSERT_TRUE(packed.ok()) << packed.error();

  // Elsewhere: the packed data alone, unpacked anew.
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  const fs::path copy = copyPackedData(root, other.path().toStdString());
  auto unpacked = convert::unpackProject(copy);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error();
  EXPECT_EQ(readFile(copy / "YAML" / "MapInfos.yaml"), edited);
}

}  // namespace
}  // namespace tavrel::ui
