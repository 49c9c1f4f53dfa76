// Map editing on real projects of the three engines: a map painted, with
// events moved, pasted and deleted, and resized, is saved, packed, and comes
// back as the same YAML from an unpack of the packed data alone; Ruby's
// Marshal reads the engine's classes in the packed map.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "convert/converter.h"
#include "tests/support/ruby_marshal.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/map_properties_dialog.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_properties.h"
#include "ui/maps/model/map_tree.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A file that cannot be opened reads as a marker text rather than as empty bytes, so a failed
// comparison shows at once that the file was absent.
QByteArray readFile(const fs::path& path) {
  QFile f(QString::fromStdString(path.string()));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Ruby's Marshal reads a packed map and prints the classes the engine sees:
// the map, its table, and each event with its first page.
const char* kRubyMapClasses = R"RUBY(
puts map.class
puts map.instance_variable_get(:@data).class
classes = map.instance_variable_get(:@events).values.map do |ev|
  page = ev.instance_variable_get(:@pages)[0]
  [ev.class, page.class, page.instance_variable_get(:@graphic).class].join(' ')
end
puts classes.uniq.sort
)RUBY";

std::string runRuby(const fs::path& dir, const fs::path& data) {
  return test_support::runRubyOnDataFile(dir, kRubyMapClasses, data);
}

// The packed map's name is built as Map001. plus dataExt, so dataExt has no leading dot. The
// script drops repeated event lines, so a map with many events still prints one such line as long
// as they all share the same classes.
struct Case {
  const char* project;
  const char* engine;
  const char* dataExt;
  std::string classes;  // what Ruby prints
};

// Each project goes through the window first and the converter second: edit and save, pack, unpack
// the packed data in another folder, then compare the YAML and let Ruby load the packed map.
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
    // A failed ASSERT ends the whole test, later projects included, so the trace names the project
    // it stopped on.
    SCOPED_TRACE(c.project);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = fs::path(dir.path().toStdString()) / "project";
    // The test works on a copy, because the steps below rewrite the project's YAML and packed data
    // and the fixtures must stay as they are.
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
      // The client, model and view live only in this block, so packing starts from what the save
      // left on disk, with the window gone. Model and view each take a pointer to the object
      // declared before them, so this order also gives the right order of destruction.
      CoreClient client;
      ProjectModel model(&client);
      model.setProject(QString::fromStdString(root.string()));
      MapsView view(&model);
      view.resize(1200, 700);
      view.show();
      view.setProject({file}, c.engine);
      // The end of loading is not enough: a map that cannot be drawn stops loading too, with a
      // message and a null canvasData, and the edits below need its layers.
      ASSERT_TRUE(
          waitFor([&] { return view.currentFile() == file && !view.isLoading() && view.canvasData(); }));

      // Paint: a cell of the ground layer and the whole first row of the upper layer.
      maps::LayerGrid& layers = view.canvas()->layers();
      // Cells are indexed by layer, then row, then column. The value is 48, or 49 where the cell
      // already held 48, so the paint is a real change on any fixture.
      layers.layers[0][0][0] = layers.layers[0][0][0] == 48 ? 49 : 48;
      for (int& cell : layers.layers[2][0]) cell = 50;
      // The grid was written directly, so the view is told afterwards which cells to take up. Both
      // paints lie in row 0, which a rectangle of full width and height 1 covers.
      ASSERT_TRUE(view.commitLayers(QRect(0, 0, layers.width, 1)));
      ASSERT_TRUE(view.isDirty());
      // Copied as numbers now, since layers refers to the canvas's own grid and the expected sizes
      // after the resize are counted from the old ones.
      const int width = layers.width, height = layers.height;

      // Events: one moved, copied and pasted, and then deleted (the copy stays).
      std::vector<std::string> keys;
      // The keys are copied out before the edits, so keys[0] still names the original event after
      // the paste and the deletion.
      for (const auto& [key, event] : view.plainEvents().items()) keys.push_back(key);
      ASSERT_GE(keys.size(), 1u);
      view.moveEvents({{keys[0], 0, 0}}, "", MapsView::MoveMode::Swap);
      EXPECT_EQ(view.plainEvents()[keys[0]]["x"], 0);
      view.copyEvents({keys[0]});
      view.pasteEvents(QPoint(1, 1));
      EXPECT_EQ(view.plainEvents().size(), keys.size() + 1);
      view.deleteEvents({keys[0]}, false);
      // With one event at the start the count goes 1, 2 after the paste, and 1 again here. The
      // count alone would also fit the copy being deleted, so the original's key is checked as
      // well.
      EXPECT_EQ(view.plainEvents().size(), keys.size());
      EXPECT_FALSE(view.plainEvents().contains(keys[0]));

      // Resized: two columns more, one row fewer.
      Json values = maps::startingProperties(1, yaml::toPlain(*view.mapDocument()), view.plainInfos());
      // Only the two sizes are replaced in the starting values: a map of 20 by 15 would become 22
      // by 14.
      values["width"] = width + 2;
      values["height"] = height - 1;
      // The outer optional is filled when the callback has run, the inner one only when it brought
      // an error. The wait looks at the outer, the check after it at the inner.
      std::optional<std::optional<QString>> resized;
      view.saveProperties(values, [&](std::optional<QString> error) { resized = error; });
      ASSERT_TRUE(waitFor([&] { return resized.has_value(); }));
      ASSERT_FALSE(resized->has_value()) << resized->value().toStdString();
      EXPECT_EQ(view.canvas()->layers().width, width + 2);
      EXPECT_EQ(view.canvas()->layers().height, height - 1);

      // Two flags, because ok alone could not tell a save still under way from one that failed.
      bool saved = false, ok = false;
      view.save([&](bool result) {
        saved = true;
        ok = result;
      });
      ASSERT_TRUE(waitFor([&] { return saved; }));
      ASSERT_TRUE(ok) << view.saveError().toStdString();
    }
    // Read before packing, so these are the bytes the view's save wrote.
    const QByteArray edited = readFile(root / "YAML" / file.toStdString());
    auto packed = convert::packProject(root, std::nullopt);
    ASSERT_TRUE(packed.ok()) << packed.error();

    // Elsewhere: the packed data alone, unpacked anew, gives the same YAML.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const fs::path copy = copyPackedData(root, other.path().toStdString());
    auto again = convert::unpackProject(copy);
    ASSERT_TRUE(again.ok()) << again.error();
    // Compared byte for byte: the view's save and the unpack must agree on the order of keys and
    // events and on formatting, not only on the values.
    EXPECT_EQ(readFile(copy / "YAML" / file.toStdString()), edited);

    const fs::path data = root / "Data" / (std::string("Map001.") + c.dataExt);
    EXPECT_EQ(runRuby(root, data), c.classes);
  }
}

// Ruby's Marshal on a new map: its class and each field's class and value as
// the engine reads them, the table's sizes from its dump, and the map's entry
// in the packed MapInfos.
const char* kRubyNewMap = R"RUBY(
Object.send(:remove_const, :Table)
class Table
  attr_reader :sizes
  def self._load(s) t = allocate; t.instance_variable_set(:@sizes, s.unpack('l<4')); t end
end
map = Marshal.load(File.binread(ARGV[0]))
puts map.class
map.instance_variables.sort.each do |v|
  x = map.instance_variable_get(v)
  text = case x
         when Table then "Table #{x.sizes[1..3].join('x')}"
         when Hash, Array, String, Integer, TrueClass, FalseClass then x.inspect
         else "#{x.class} #{x.instance_variables.sort.map { |i| "#{i}=#{x.instance_variable_get(i).inspect}" }.join(' ')}"
         end
  puts "#{v} #{text}"
end
define('RPG::MapInfo')
infos = Marshal.load(File.binread(ARGV[0].sub(/Map\d+\./, 'MapInfos.')))
info = infos[ARGV[0][/Map(\d+)\./, 1].to_i]
puts "#{info.class} #{info.instance_variable_get(:@name)} #{info.instance_variable_get(:@parent_id)}"
orders = infos.values.map { |i| i.instance_variable_get(:@order) }
puts orders.uniq.size == orders.size && orders.min >= 1 ? "orders distinct" : "orders #{orders.sort.inspect}"
)RUBY";

// The map is made through the properties dialog, held in the view until the save, then packed, and
// Ruby prints what arrived. The output is compared whole, so a field that is extra, absent or of
// another class fails the test.
TEST(MapEditingOnRealProjects, ANewMapPacksWithTheEnginesClasses) {
  Localisation::instance().setLanguage("en");
  struct NewCase {
    const char* project;
    const char* engine;
    const char* dataExt;
    std::string fields;  // what Ruby prints
  };
  // The volume is left open at the end because it differs by field: 100 is appended for @bgm and
  // 80 for @bgs.
  const std::string audio = "@name=\"\" @pitch=100 @volume=";
  // Fields come in sorted order, and the table line is width x height x layers: 6x4x3 for xp and
  // vx, 6x4x4 for vxace. The xp map uses one audio class for both sounds, and the vx map has no
  // @tileset_id.
  const NewCase cases[] = {
      {"xp-pancake", "xp", "rxdata",
       "RPG::Map\n@autoplay_bgm false\n@autoplay_bgs false\n@bgm RPG::AudioFile " + audio +
           "100\n@bgs RPG::AudioFile " + audio +
           "80\n@data Table 6x4x3\n@encounter_list []\n@encounter_step 30\n@events {}\n@height 4\n"
           "@tileset_id 1\n@width 6\nRPG::MapInfo Forest 1\norders distinct\n"},
      {"vx-examplius", "vx", "rvdata",
       "RPG::Map\n@autoplay_bgm false\n@autoplay_bgs false\n@bgm RPG::BGM " + audio + "100\n@bgs RPG::BGS " +
           audio +
           "80\n@data Table 6x4x3\n@disable_dashing false\n@encounter_list []\n@encounter_step 30\n@events "
           "{}\n"
           "@height 4\n@parallax_loop_x false\n@parallax_loop_y false\n@parallax_name \"\"\n@parallax_show "
           "false\n"
           "@parallax_sx 0\n@parallax_sy 0\n@scroll_type 0\n@width 6\nRPG::MapInfo Forest 1\norders "
           "distinct\n"},
      {"vxace-srpg", "vxace", "rvdata2",
       "RPG::Map\n@autoplay_bgm false\n@autoplay_bgs false\n@battleback1_name \"\"\n@battleback2_name \"\"\n"
       "@bgm RPG::BGM " +
           audio + "100\n@bgs RPG::BGS " + audio +
           "80\n@data Table 6x4x4\n@disable_dashing false\n@display_name \"\"\n@encounter_list []\n"
           "@encounter_step 30\n@events {}\n@height 4\n@note \"\"\n@parallax_loop_x false\n@parallax_loop_y "
           "false\n"
           "@parallax_name \"\"\n@parallax_show false\n@parallax_sx 0\n@parallax_sy 0\n@scroll_type 0\n"
           "@specify_battleback false\n@tileset_id 1\n@width 6\nRPG::MapInfo Forest 1\norders distinct\n"},
  };
  for (const NewCase& c : cases) {
    SCOPED_TRACE(c.project);
    QTemporaryDir dir;
    const fs::path root = unpackedFixture(dir, c.project);
    ASSERT_FALSE(root.empty());
    QStringList files = mapFilesOf(root);
    // Declared outside the block because it names the YAML and packed files checked after the
    // window is gone.
    int64_t id = 0;
    {
      CoreClient client;
      ProjectModel model(&client);
      model.setProject(QString::fromStdString(root.string()));
      MapsView view(&model);
      view.show();
      view.setProject(files, c.engine);
      // The list holds the fixture's own map files, so whichever opens first will do.
      ASSERT_TRUE(waitFor([&] { return !view.currentFile().isEmpty() && !view.isLoading(); }));
      // Through the properties dialog, as the menu opens it.
      id = view.nextMapId();
      // The argument is the parent map's id, which Ruby prints after the name in the line
      // RPG::MapInfo Forest 1.
      view.newMap(1);
      auto* dialog = view.findChild<MapPropertiesDialog*>();
      ASSERT_NE(dialog, nullptr);
      // Only the name and sizes are typed in; the other values in the expected text are those a
      // new map starts with.
      dialog->nameEdit()->setText("Forest");
      dialog->widthEdit()->setText("6");
      dialog->heightEdit()->setText("4");
      dialog->saveNow();
      const QString created = QString::fromStdString(maps::mapFileName(id));
      // The view moving to the new file is the sign that the dialog's save went through.
      ASSERT_TRUE(waitFor([&] { return view.currentFile() == created && !view.isLoading(); }));
      ASSERT_FALSE(fs::exists(root / "YAML" / maps::mapFileName(id)));  // held until the save
      bool saved = false, ok = false;
      view.save([&](bool result) {
        saved = true;
        ok = result;
      });
      ASSERT_TRUE(waitFor([&] { return saved; }));
      ASSERT_TRUE(ok) << view.saveError().toStdString();
    }
    // The counterpart of the check before the save: the file absent then must exist now, before
    // packing.
    ASSERT_TRUE(fs::exists(root / "YAML" / maps::mapFileName(id)));
    auto packed = convert::packProject(root, std::nullopt);
    ASSERT_TRUE(packed.ok()) << packed.error();
    char name[32];
    // The id is padded to three digits, so 4 with rxdata gives Map004.rxdata, while 1000 keeps its
    // four. The cast is there because %lld needs a long long, which int64_t is not on every
    // platform.
    std::snprintf(name, sizeof name, "Map%03lld.%s", static_cast<long long>(id), c.dataExt);
    // The script finds the rest from this path: it reads the id back from the digits, 004 giving
    // 4, and swaps the map's name for MapInfos. to load the entry from the same folder.
    EXPECT_EQ(test_support::runRubyOnDataFile(root, kRubyNewMap, root / "Data" / name), c.fields);
  }
}

}  // namespace
}  // namespace tavrel::ui
