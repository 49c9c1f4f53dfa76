// Quick events on the three engines' real projects: each written through the
// maps view, saved, packed, and read back by Ruby's Marshal with the engine's
// classes (pages, commands, routes, sounds, tones) and the engine's commands.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "convert/converter.h"
#include "tests/support/ruby_marshal.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_events.h"
#include "ui/maps/model/map_tree.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using maps::QuickEventKind;

// Per event: its class and, per page, the page's classes, its self switch
// condition and trigger, then its commands' codes, each with the classes of
// the objects it holds (a route's steps after a slash).
constexpr const char* kPrintEvents = R"RUBY(
def objects(value)
  case value
  when Integer, Float, String, Array, TrueClass, FalseClass, NilClass then []
  else
    inner = value.instance_variable_defined?(:@list) ? value.instance_variable_get(:@list).map { |s| s.class.name }.uniq : []
    [value.class.name + (inner.empty? ? '' : '/' + inner.join('/'))]
  end
end
IDS.each do |id|
  ev = map.instance_variable_get(:@events)[id]
  puts "#{ev.class} #{ev.instance_variable_get(:@x)},#{ev.instance_variable_get(:@y)}"
  ev.instance_variable_get(:@pages).each do |page|
    cond = page.instance_variable_get(:@condition)
    g = page.instance_variable_get(:@graphic)
    list = page.instance_variable_get(:@list)
    puts " #{page.class} #{cond.class} #{g.class} #{page.instance_variable_get(:@move_route).class}" \
         " self=#{cond.instance_variable_get(:@self_switch_valid)} trigger=#{page.instance_variable_get(:@trigger)}" \
         " graphic=#{g.instance_variable_get(:@character_name)}:#{g.instance_variable_get(:@direction)}" \
         " #{list.map(&:class).uniq.join(' ')}"
    puts '  ' + list.map { |c| ([c.instance_variable_get(:@code)] + c.instance_variable_get(:@parameters).flat_map { |p| objects(p) }).join(':') }.join(' ')
    list.each do |c|
      puts "  201 #{c.instance_variable_get(:@parameters).inspect}" if c.instance_variable_get(:@code) == 201
    end
  end
end
)RUBY";

// One project to run: the fixture's name, the engine name understood by engineFromName, the
// extension of its packed data without the dot, and the whole text Ruby must print.
struct Case {
  const char* project;
  const char* engine;
  const char* dataExt;
  std::string printed;
};

// A Set Move Route as Ruby prints it: the route, then its steps shown below it.
std::string route(bool xp, int steps, bool wait) {
  // The header command is 209 on XP and 205 on the other two, and it holds the route object with
  // its steps.
  std::string out = xp ? "209:RPG::MoveRoute/RPG::MoveCommand" : "205:RPG::MoveRoute/RPG::MoveCommand";
  // Each step is repeated as a command of its own below the header, so seven steps add seven
  // entries.
  for (int i = 0; i < steps; ++i) out += xp ? " 509:RPG::MoveCommand" : " 505:RPG::MoveCommand";
  // Only XP has a separate command for waiting, so route(true, 3, true) ends in 210 after three
  // 509s. For VX and VX Ace the wait argument changes nothing in the printed codes.
  if (xp && wait) out += " 210";
  return out;
}

// Builds the exact output of kPrintEvents for the four events, in the order the test creates them:
// door, treasure, inn, transfer. The door and chest arguments are the graphic names a page should
// carry; XP passes empty ones.
std::string expected(const char* engine, const std::string& door, const std::string& chest) {
  const bool xp = std::string_view(engine) == "xp";
  const bool ace = std::string_view(engine) == "vxace";
  // The four class names follow the order in which the Ruby script prints them: page, condition,
  // graphic, move route.
  const std::string page =
      " RPG::Event::Page RPG::Event::Page::Condition RPG::Event::Page::Graphic RPG::MoveRoute";
  const std::string audio = xp ? "RPG::AudioFile" : "RPG::SE";
  // VX and VX Ace fade with their commands; XP tints the screen and waits.
  const std::string out = xp ? "223:Tone 106" : "221";
  const std::string in = xp ? "223:Tone 106" : "222";
  // XP shows the message with 101 alone, while the others need a 401 line after it.
  const std::string text = xp ? "101" : "101 401";
  // These are the transfer's parameters up to the direction, with map 1, position 4, 5 and
  // direction 8 taken from the destination set in the test. The VX Ace text already ends in a
  // comma and a space because one more value always follows there; XP adds its own comma, and VX
  // just closes the bracket.
  const std::string to = ace ? "[0, 1, 4, 5, 8, " : "[0, 1, 4, 5, 8";
  // The last transfer value on VX Ace is 2 for the door, which has its own fade commands around
  // the 201, and 0 for the plain transfer, which has none. The chest has a second page,
  // conditioned on the self switch, holding only the closing 0 command and facing 8 instead of 2.
  // Only the transfer event has trigger 1.
  return "RPG::Event 0,0\n" + page + " self=false trigger=0 graphic=" + door +
         ":2 RPG::EventCommand\n  250:" + audio + " " + route(xp, 7, true) + " " + route(xp, 3, true) + " " +
         out + " " + route(xp, 2, false) + " 201 " + in + " 0\n  201 " +
         (xp    ? to + ", 0]"
          : ace ? to + "2]"
                : to + "]") +
         "\n" + "RPG::Event 1,0\n" + page + " self=false trigger=0 graphic=" + chest +
         ":2 RPG::EventCommand\n  250:" + audio + " " + route(xp, 7, true) + " 126 " + text + " 123 0\n" +
         page + " self=true trigger=0 graphic=" + chest + ":8 RPG::EventCommand\n  0\n" + "RPG::Event 2,0\n" +
         page + " self=false trigger=0 graphic=:2 RPG::EventCommand\n  " + text + " 102 402 111 125 " + out +
         " 249:" + (xp ? "RPG::AudioFile" : "RPG::ME") + " 314 " + in + " 0 411 " + text +
         " 0 412 0 402 0 404 0\n" + "RPG::Event 3,0\n" + page +
         " self=false trigger=1 graphic=:2 RPG::EventCommand\n  250:" + audio + " 201 0\n  201 " +
         (xp || ace ? to + (xp ? ", 0]" : "0]") : to + "]") + "\n";
}

TEST(QuickEventsOnRealProjects, EachPacksWithTheEnginesClassesAndCommands) {
  // The language is shared by the whole process, so it is set here rather than taken from
  // whichever test ran before.
  Localisation::instance().setLanguage("en");
  const Case cases[] = {
      {"xp-pancake", "xp", "rxdata", expected("xp", "", "")},
      {"vx-examplius", "vx", "rvdata", expected("vx", "!Door1", "!Chest")},
      {"vxace-srpg", "vxace", "rvdata2", expected("vxace", "!Door1", "!Chest")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    QTemporaryDir dir;
    const fs::path root = unpackedFixture(dir, c.project);
    ASSERT_FALSE(root.empty());
    QStringList files = mapFilesOf(root);
    // These two outlive the view: the block below fills them, and the packing and the Ruby script
    // use them after it has closed.
    std::string mapFile;
    std::vector<std::string> keys;
    {
      // Declaration order matters: the view points to the model and the model to the client, so
      // they must be destroyed in reverse.
      CoreClient client;
      ProjectModel model(&client);
      model.setProject(QString::fromStdString(root.string()));
      MapsView view(&model);
      view.show();
      view.setProject(files, c.engine);
      ASSERT_TRUE(
          waitFor([&] { return !view.currentFile().isEmpty() && !view.isLoading() && view.mapDocument(); }));
      mapFile = view.currentFile().toStdString();
      rpg::CommandContext context;
      context.items = {{1, "Potion"}};
      const rpg::Engine engine = rpg::engineFromName(c.engine).value();
      // Each event takes the next cell of the top row, which gives the positions 0,0 to 3,0 that
      // expected() prints.
      int x = 0;
      // The order must stay that of expected(), since the script prints the events in the order of
      // the collected keys.
      for (QuickEventKind kind :
           {QuickEventKind::Door, QuickEventKind::Treasure, QuickEventKind::Inn, QuickEventKind::Transfer}) {
        maps::QuickEventSpec spec;
        spec.kind = kind;
        // Every kind gets the destination, though only the door and the transfer print a 201
        // command with it.
        spec.destination = {1, 4, 5, 8};
        spec.characterName = maps::defaultQuickCharacter(engine, kind);
        spec.sound = maps::defaultQuickSound(engine, kind);
        // XP's standard files name their sounds differently: the user names one.
        if (spec.sound.empty()) spec.sound = kind == QuickEventKind::Inn ? "015-Inn01" : "043-Knock04";
        spec.amount = 3;
        spec.price = 25;
        ASSERT_TRUE(view.createQuickEvent(QPoint(x++, 0), spec, context).ok());
        // Relies on a new event being left selected. Its key is the event's id in the map.
        keys.push_back(view.selectedEvents().front());
      }
      bool saved = false, ok = false;
      // Two flags, so that a failed save ends the wait at once and reports its error instead of
      // running into the time limit.
      view.save([&](bool result) {
        saved = true;
        ok = result;
      });
      ASSERT_TRUE(waitFor([&] { return saved; }));
      ASSERT_TRUE(ok) << view.saveError().toStdString();
    }
    // Packing works from the project folder, so it has to come after the save has finished.
    auto packed = convert::packProject(root, std::nullopt);
    ASSERT_TRUE(packed.ok()) << packed.error();
    // Dropping the four letters of "yaml" keeps the dot: Map001.yaml becomes Map001. and then
    // Map001.rxdata.
    const std::string data = mapFile.substr(0, mapFile.size() - 4) + c.dataExt;
    std::string ids;
    // The keys are joined without quotes, so Ruby reads them as integers, the type the map's event
    // hash is looked up with.
    for (const std::string& k : keys) ids += (ids.empty() ? "" : ", ") + k;
    const std::string ruby = "IDS = [" + ids + "]\n" + kPrintEvents;
    EXPECT_EQ(test_support::runRubyOnDataFile(root, ruby, root / "Data" / data), c.printed);
  }
}

}  // namespace
}  // namespace tavrel::ui
