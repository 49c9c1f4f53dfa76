// Map editing on real projects of the three engines: a map painted (and, with
// the event layer and the properties, edited further) is saved, packed, and
// comes back as the same YAML from an unpack of the packed data alone; Ruby's
// Marshal reads the engine's classes in the packed map.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "convert/converter.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_tree.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;

QByteArray readFile(const fs::path& path) {
  QFile f(QString::fromStdString(path.string()));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Ruby's Marshal reads a packed map and prints the classes the engine sees:
// the map, its table, and each event with its first page.
const char* kRubyMapClasses = R"RUBY(
def define(name)
  name.split('::').inject(Object) do |mod, part|
    mod.const_defined?(part, false) ? mod.const_get(part, false) : mod.const_set(part, Class.new)
  end
end
%w[Table Tone Color Rect].each { |n| Object.const_set(n, Class.new { def self._load(s) allocate end }) }
map = begin
  Marshal.load(File.binread(ARGV[0]))
rescue ArgumentError => e
  raise unless e.message =~ /undefined class\/module (\S+)/
  define($1)
  retry
end
puts map.class
puts map.instance_variable_get(:@data).class
classes = map.instance_variable_get(:@events).values.map do |ev|
  page = ev.instance_variable_get(:@pages)[0]
  [ev.class, page.class, page.instance_variable_get(:@graphic).class].join(' ')
end
puts classes.uniq.sort
)RUBY";

std::string runRuby(const fs::path& dir, const fs::path& data) {
  std::ofstream(dir / "classes.rb") << kRubyMapClasses;
  const std::string command = "ruby '" + (dir / "classes.rb").string() + "' '" + data.string() + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) out += "(ruby failed)";
  }
  return out;
}

struct Case {
  const char* project;
  const char* engine;
  const char* dataExt;
  std::string classes;  // what Ruby prints
};

TEST(MapEditingOnRealProjects, AnEditedMapSavesPacksAndComesBackTheSame) {
  Localisation::instance().setLanguage("en");
  const Case cases[] = {
      {"xp-pancake", "xp", "rxdata",
       "RPG::Map\nTable\nRPG::Event RPG::Event::Page RPG::Event::Page::Graphic\n"},
      {"vx-examplius", "vx", "rvdata",
       "RPG::Map\nTable\nRPG::Event RPG::Event::Page RPG::Event::Page::Graphic\n"},
      {"vxace-srpg", "vxace", "rvdata2",
       "RPG::Map\nTable\nRPG::Event RPG::Event::Page RPG::Event::Page::Graphic\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = fs::path(dir.path().toStdString()) / "project";
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / c.project, root, fs::copy_options::recursive);
    // Packing orders a map's events by id; a project once packed keeps that
    // order, so the comparison below starts from one.
    auto unpacked = convert::unpackProject(root);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    ASSERT_TRUE(convert::packProject(root, std::nullopt).ok());
    ASSERT_TRUE(convert::unpackProject(root).ok());
    const QString file = "Map001.yaml";
    ASSERT_TRUE(fs::exists(root / "YAML" / file.toStdString()));
    {
      CoreClient client;
      ProjectModel model(&client);
      model.setProject(QString::fromStdString(root.string()));
      MapsView view(&model);
      view.resize(1200, 700);
      view.show();
      view.setProject({file}, c.engine);
      ASSERT_TRUE(
          waitFor([&] { return view.currentFile() == file && !view.isLoading() && view.canvasData(); }));

      // Paint: a cell of the ground layer and the whole first row of the upper layer.
      maps::LayerGrid& layers = view.canvas()->layers();
      layers.layers[0][0][0] = layers.layers[0][0][0] == 48 ? 49 : 48;
      for (int& cell : layers.layers[2][0]) cell = 50;
      ASSERT_TRUE(view.commitLayers(QRect(0, 0, layers.width, 1)));
      ASSERT_TRUE(view.isDirty());

      bool saved = false, ok = false;
      view.save([&](bool result) {
        saved = true;
        ok = result;
      });
      ASSERT_TRUE(waitFor([&] { return saved; }));
      ASSERT_TRUE(ok) << view.saveError().toStdString();
    }
    const QByteArray edited = readFile(root / "YAML" / file.toStdString());
    auto packed = convert::packProject(root, std::nullopt);
    ASSERT_TRUE(packed.ok()) << packed.error();

    // Elsewhere: the packed data alone, unpacked anew, gives the same YAML.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const fs::path copy = fs::path(other.path().toStdString()) / "copy";
    fs::create_directories(copy);
    fs::copy(root / "Data", copy / "Data", fs::copy_options::recursive);
    for (const char* keep : {"Game.ini", "Game.rxproj", "Game.rvproj", "Game.rvproj2"})
      if (fs::exists(root / keep)) fs::copy(root / keep, copy / keep);
    auto again = convert::unpackProject(copy);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(readFile(copy / "YAML" / file.toStdString()), edited);

    const fs::path data = root / "Data" / (std::string("Map001.") + c.dataExt);
    EXPECT_EQ(runRuby(root, data), c.classes);
  }
}

}  // namespace
}  // namespace tavrel::ui
