// A command list written back into its document: classes kept from the list
// it replaces, the engine's classes for new values, and Ruby's Marshal
// reading the packed file with the shapes the engine reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/converter.h"
#include "model/command_list_edit.h"
#include "model/document_layout.h"
#include "rpg/command_catalogue.h"
#include "rpg/command_edit.h"
#include "tests/support/ruby_marshal.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::model {
namespace {

namespace fs = std::filesystem;
using rpg::Engine;
using rpg::EventCommand;
using rpg::Json;

yaml::YamlDocument parseOk(std::string text) {
  auto r = yaml::YamlDocument::parse(std::move(text));
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? std::move(*r) : yaml::YamlDocument();
}

TEST(CommandListNode, KeepsTheClassesItReplacesAndGivesNewValuesTheEnginesOwn) {
  yaml::YamlDocument doc = parseOk(
      "list:\n"
      "- {code: 241, indent: 0, parameters: [!ruby/object:RPG::AudioFile {name: Town, volume: 100, pitch: "
      "100}]}\n"
      "- {code: 0, indent: 0, parameters: []}\n");
  const yaml::YamlNode* old = doc.root()->get("list");
  std::vector<EventCommand> commands = rpg::readCommandList(yaml::toPlain(*old));
  commands[0].parameters[0]["volume"] = 80;
  commands.insert(commands.end() - 1, {0, 250, rpg::defaultParameters(250, Engine::Vx)});
  commands.insert(commands.end() - 1, {0, 223, rpg::defaultParameters(223, Engine::Vx)});
  auto node = commandListNode(commands, old, rpg::kPageClass, Engine::Vx);
  ASSERT_TRUE(node->isSequence());
  ASSERT_EQ(node->size(), 4u);
  EXPECT_EQ(node->item(0)->tag(), "!ruby/object:RPG::EventCommand");
  // The value written back keeps its tag; the new ones take VX's classes.
  EXPECT_EQ(node->item(0)->get("parameters")->item(0)->tag(), "!ruby/object:RPG::AudioFile");
  EXPECT_EQ(node->item(0)->get("parameters")->item(0)->get("volume")->asInt(), 80);
  EXPECT_EQ(node->item(1)->get("parameters")->item(0)->tag(), "!ruby/object:RPG::SE");
  EXPECT_EQ(node->item(2)->get("parameters")->item(0)->tag(), "!ruby/object:Tone");
  // The long keys of the replaced list stay long.
  EXPECT_GE(node->item(1)->find("code"), 0);
  EXPECT_LT(node->item(1)->find("c"), 0);

  yaml::YamlDocument missing = parseOk("list: 3\n");
  EXPECT_FALSE(commandListEdit(missing, "YAML/x.yaml", {PathStep::byKey("list")}, rpg::kPageClass, commands,
                               Engine::Vx, "Edit"));
  EXPECT_FALSE(commandListEdit(missing, "YAML/x.yaml", {PathStep::byKey("nope")}, rpg::kPageClass, commands,
                               Engine::Vx, "Edit"));
}

// Ruby prints each command of common event 1: its class, code and the
// classes of its parameters (a route's commands and their parameters too).
constexpr std::string_view kRubyCommands = R"RUBY(
map[1].instance_variable_get(:@list).each do |c|
  params = c.instance_variable_get(:@parameters).map do |p|
    next p.class.to_s unless p.instance_variable_defined?(:@list)
    "#{p.class}[" + p.instance_variable_get(:@list).map { |m| m.class.to_s }.join(' ') + ']'
  end
  puts "#{c.class} #{c.instance_variable_get(:@indent)} #{c.instance_variable_get(:@code)} #{params.join(' ')}"
end
)RUBY";

class PackedCommandList : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tavrel-cmdlist-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Unpacks a copy of `project`, writes `commands` as common event 1's list,
  // packs CommonEvents and returns what Ruby printed.
  std::string packAndRead(const char* project, Engine engine, const std::vector<EventCommand>& commands) {
    const fs::path root = dir_ / project;
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / project, root, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root);
    EXPECT_TRUE(unpacked.ok()) << unpacked.error();
    // One common event of the engine's shape, with an empty list to fill.
    yaml::YamlDocument doc = parseOk(
        "- \n- !ruby/object:RPG::CommonEvent\n  id: 1\n  list: []\n  name: Test\n  switch_id: 1\n  trigger: "
        "0\n");
    const NodePath path{PathStep::at(1), PathStep::byKey("list")};
    auto edit =
        commandListEdit(doc, "YAML/CommonEvents.yaml", path, rpg::kCommonEventClass, commands, engine, "x");
    EXPECT_TRUE(edit);
    if (!edit) return {};
    resolve(doc, {PathStep::at(1)})->set("list", std::move(edit->changes[0].node));
    std::ofstream(root / "YAML/CommonEvents.yaml", std::ios::binary)
        << serializeDocument(doc, "CommonEvents.yaml");
    auto packed = convert::packProject(root, std::string("CommonEvents"));
    EXPECT_TRUE(packed.ok()) << packed.error();
    const char* ext = engine == Engine::Xp ? "rxdata" : engine == Engine::Vx ? "rvdata" : "rvdata2";
    return test_support::runRubyOnDataFile(dir_, kRubyCommands,
                                           root / "Data" / (std::string("CommonEvents.") + ext));
  }

  fs::path dir_;
};

// A list written from scratch with one command of every code the engine
// offers, each with the rows that belong to it.
TEST_F(PackedCommandList, EveryAddableCommandPacksWithTheEnginesClasses) {
  if (std::system("ruby -e 'exit 0' >/dev/null 2>&1") != 0) GTEST_SKIP() << "ruby not installed";
  const struct {
    const char* project;
    Engine engine;
    std::vector<std::string> lines;  // lines Ruby must print
  } cases[] = {
      {"xp-pancake",
       Engine::Xp,
       {"RPG::EventCommand 0 241 RPG::AudioFile", "RPG::EventCommand 0 250 RPG::AudioFile",
        "RPG::EventCommand 0 205 Tone Integer",
        "RPG::EventCommand 0 209 Integer RPG::MoveRoute[RPG::MoveCommand]",
        "RPG::EventCommand 0 111 Integer Integer Integer", "RPG::EventCommand 1 0 ",
        "RPG::EventCommand 0 412 "}},
      {"vx-examplius",
       Engine::Vx,
       {"RPG::EventCommand 0 241 RPG::BGM", "RPG::EventCommand 0 250 RPG::SE",
        "RPG::EventCommand 0 249 RPG::ME", "RPG::EventCommand 0 205 Integer RPG::MoveRoute[RPG::MoveCommand]",
        "RPG::EventCommand 0 401 String"}},
      {"vxace-srpg",
       Engine::VxAce,
       {"RPG::EventCommand 0 241 RPG::BGM", "RPG::EventCommand 0 245 RPG::BGS",
        "RPG::EventCommand 0 250 RPG::SE", "RPG::EventCommand 0 223 Tone Integer TrueClass",
        "RPG::EventCommand 0 205 Integer RPG::MoveRoute[RPG::MoveCommand]", "RPG::EventCommand 0 404 "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.project);
    std::vector<EventCommand> list{rpg::endCommand()};
    size_t expectedRows = 1;
    for (int64_t code : rpg::addableCommands(c.engine)) {
      auto rows = rpg::newCommandRows(code, rpg::defaultParameters(code, c.engine), c.engine, 0);
      expectedRows += rows.size();
      rpg::insertRows(list, {list.size() - 1, 0}, std::move(rows));
    }
    const std::string out = packAndRead(c.project, c.engine, list);
    ASSERT_EQ(out.find("(ruby failed)"), std::string::npos) << out;
    std::istringstream lines(out);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count)
      EXPECT_EQ(line.rfind("RPG::EventCommand ", 0), 0u) << line;
    EXPECT_EQ(count, expectedRows);
    for (const std::string& line : c.lines)
      EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
  }
}

}  // namespace
}  // namespace tavrel::model
