// A route set in an event's page through the event editor's command list is
// written as the map's event with the engine's classes: the route, its move
// commands and the step rows that list them, read back by Ruby's Marshal.

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <filesystem>

#include "convert/converter.h"
#include "rpg/command_catalogue.h"
#include "rpg/schema.h"
#include "tests/support/ruby_marshal.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/events/command_list_editor.h"
#include "ui/events/command_list_slot.h"
#include "ui/events/event_editor.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_tree.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;

// Each case follows the whole chain: unpack a fixture, insert a route command through the page's
// command list, save the map, pack the project, then let Ruby load the data file and print what it
// finds. Class names are compared as well as codes, so a route packed as a plain hash would fail
// even with the right values in it.
TEST(EventRoutePack, ARouteSetInAPageKeepsTheMoveRouteClasses) {
  // The last step runs a Ruby script, so a failing probe skips the test before any fixture is
  // unpacked.
  if (std::system("ruby -e 'exit 0' >/dev/null 2>&1") != 0) GTEST_SKIP() << "ruby not installed";
  Localisation::instance().setLanguage("en");
  const struct {
    const char* project;
    const char* engine;
    rpg::Engine type;
    const char* dataExt;
  } cases[] = {{"xp-pancake", "xp", rpg::Engine::Xp, "rxdata"},
               {"vxace-srpg", "vxace", rpg::Engine::VxAce, "rvdata2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.project);
    QTemporaryDir dir;
    const fs::path root = unpackedFixture(dir, c.project);
    ASSERT_FALSE(root.empty());
    QStringList files = mapFilesOf(root);
    const int64_t code = rpg::setMoveRouteCode(c.type);
    // Both outlive the block below because the script and the data file name need them after the
    // view is gone.
    std::string mapFile, key;
    {
      // The view holds the model and the model holds the client, so this order of declaration
      // destroys them in the reverse, dependent first. All three are gone before packing starts.
      CoreClient client;
      ProjectModel model(&client);
      model.setProject(QString::fromStdString(root.string()));
      MapsView view(&model);
      view.setEventEditorOpener(mapsEventEditor(editingCommandList(PickerServices{&model, {}})));
      view.show();
      view.setProject(files, c.engine);
      ASSERT_TRUE(
          waitFor([&] { return !view.currentFile().isEmpty() && !view.isLoading() && view.mapDocument(); }));
      for (const QString& f : files) {
        view.selectMap(f);
        // Comparing with f keeps the wait from ending on the map that was shown before.
        ASSERT_TRUE(
            waitFor([&] { return view.currentFile() == f && !view.isLoading() && view.mapDocument(); }));
        if (!view.plainEvents().empty()) break;
      }
      ASSERT_FALSE(view.plainEvents().empty());
      mapFile = view.currentFile().toStdString();
      key = view.plainEvents().begin().key();
      view.openEventEditor(key);
      ASSERT_TRUE(waitFor([&] { return view.eventEditor() != nullptr; }));
      auto* e = qobject_cast<EventEditor*>(view.eventEditor());
      ASSERT_NE(e, nullptr);
      auto* slot = qobject_cast<EditingCommandList*>(e->commandList());
      ASSERT_NE(slot, nullptr);
      // The route is the second parameter. Only its list is replaced, so its other fields keep the
      // engine's defaults.
      rpg::Json parameters = rpg::defaultParameters(code, c.type);
      parameters[1]["list"] = rpg::Json::parse(
          R"([{"code": 1, "parameters": []}, {"code": 15, "parameters": [4]}, {"code": 0, "parameters": []}])");
      // Selecting the first row puts the new command at the top of the page, where the script's
      // list[0, 3] looks for it and its two step rows.
      slot->editor()->selectCommands({0});
      slot->editor()->insertCommand(code, parameters);
      e->saveNow();
      // Two flags let a failed save end the wait at once and report its error instead of running
      // into the timeout.
      bool saved = false, ok = false;
      view.save([&](bool result) {
        saved = true;
        ok = result;
      });
      ASSERT_TRUE(waitFor([&] { return saved; }));
      ASSERT_TRUE(ok) << view.saveError().toStdString();
    }
    auto packed = convert::packProject(root, std::nullopt);
    ASSERT_TRUE(packed.ok()) << packed.error();
    // The event's key is spliced in as a Ruby hash index. Step rows hold no RPG::MoveRoute, so
    // their last column is empty and the expected lines end in a space.
    const std::string script = "list = map.instance_variable_get(:@events)[" + key + R"(]
  .instance_variable_get(:@pages)[0].instance_variable_get(:@list)
iv = ->(o, k) { o.instance_variable_get("@#{k}") }
list[0, 3].each do |c|
  p = iv[c, :parameters]
  route = p.find { |v| v.class.name == 'RPG::MoveRoute' }
  steps = route ? iv[route, :list].map { |m| "#{m.class.name}:#{iv[m, :code]}" }.join(',') : ''
  puts "#{c.class.name} #{iv[c, :code]} #{p.map { |v| v.class.name }.join(',')} #{steps}"
end
)";
    const std::string step = std::to_string(rpg::moveRouteStepCode(c.type));
    // Cutting four characters removes yaml but keeps the dot: Map001.yaml becomes Map001.rxdata
    // for XP.
    const std::string data = mapFile.substr(0, mapFile.size() - 4) + c.dataExt;
    // Three route entries give two step rows, since the closing code 0 gets none.
    EXPECT_EQ(test_support::runRubyOnDataFile(root, script, root / "Data" / data),
              "RPG::EventCommand " + std::to_string(code) +
                  " Integer,RPG::MoveRoute RPG::MoveCommand:1,RPG::MoveCommand:15,RPG::MoveCommand:0\n"
                  "RPG::EventCommand " +
                  step + " RPG::MoveCommand \nRPG::EventCommand " + step + " RPG::MoveCommand \n");
  }
}

}  // namespace
}  // namespace tavrel::ui
