// New commands with their default parameters, packed and read back by Ruby's
// Marshal: every value that is an object takes the engine's class.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "convert/converter.h"
#include "rpg/command_catalogue.h"
#include "tests/support/ruby_marshal.h"
#include "tests/support/temp_files.h"
#include "yaml/document.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;

// One line a command: its code, then each parameter's class; a route shows
// its fields and the classes of its steps, an audio file its fields.
const char* kRubyCommandClasses = R"RUBY(
ivars = ->(o) { o.instance_variables.sort.join(' ') }
map[1].instance_variable_get(:@list).each do |c|
  params = c.instance_variable_get(:@parameters).map do |p|
    if p.instance_variable_defined?(:@list)
      "#{p.class}(#{ivars.(p)})[" + p.instance_variable_get(:@list).map(&:class).join(',') + "]"
    elsif p.instance_variable_defined?(:@name)
      "#{p.class}(#{ivars.(p)})"
    else
      p.class.to_s
    end
  end
  puts "#{c.class} #{c.instance_variable_get(:@code)} #{params.join(' ')}".strip
end
)RUBY";

// One event command as a YAML object. The engine is passed down because the same code means
// different parameters in different engines: 205 is a tone and a duration in XP, but a character
// and a move route in VX and VX Ace.
std::unique_ptr<yaml::YamlNode> commandNode(int64_t code, rpg::Engine engine) {
  auto command = yaml::YamlNode::makeMapping(rpg::objectTag(rpg::kEventCommandClass));
  command->set("i", yaml::YamlNode::makeInt(0));
  command->set("c", yaml::YamlNode::makeInt(code));
  // Code 0 is the end row of a list. It gets an empty parameter list here and is not looked up in
  // the catalogue.
  command->set("p", code ? rpg::defaultParametersNode(code, engine) : yaml::YamlNode::makeSequence());
  return command;
}

// What Ruby printed for each code.
std::map<int64_t, std::string> packedClasses(const std::string& fixture, rpg::Engine engine) {
  // The work happens on a copy, so the stored fixture stays as it is. Unpacking it first gives the
  // copy its YAML folder, and then only CommonEvents.yaml is replaced by the document built below.
  test_support::TempDir dir;
  const fs::path root = dir.path() / fixture;
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / fixture, root, fs::copy_options::recursive);
  EXPECT_TRUE(convert::unpackProject(root));
  auto list = yaml::YamlNode::makeSequence();
  // All addable commands go into one event, followed by the end row. One pack and one Ruby run
  // therefore cover the engine's whole catalogue, and the result should have one entry more than
  // the catalogue.
  for (int64_t code : rpg::addableCommands(engine)) list->append(commandNode(code, engine));
  list->append(commandNode(0, engine));
  auto event = yaml::YamlNode::makeMapping(rpg::objectTag(rpg::kCommonEventClass));
  event->set("id", yaml::YamlNode::makeInt(1));
  event->set("name", yaml::YamlNode::makeString("Defaults"));
  event->set("trigger", yaml::YamlNode::makeInt(0));
  event->set("switch_id", yaml::YamlNode::makeInt(1));
  event->set("list", std::move(list));
  auto events = yaml::YamlNode::makeSequence();
  // Index 0 of the list is nil and the event with id 1 sits at index 1, which is where the Ruby
  // script looks for it (map[1]).
  events->append(yaml::YamlNode::makeNull());
  events->append(std::move(event));
  yaml::YamlDocument document;
  document.setRoot(std::move(events));
  test_support::spit(root / "YAML/CommonEvents.yaml", document.serialize());
  // Only this one file is packed. A failure is reported with EXPECT, because the fatal assertions
  // need a function that returns void and this one returns a map.
  auto packed = convert::packProject(root, std::string("CommonEvents"));
  EXPECT_TRUE(packed) << (packed ? "" : packed.error());
  const char* extension = engine == rpg::Engine::Xp   ? "rxdata"
                          : engine == rpg::Engine::Vx ? "rvdata"
                                                      : "rvdata2";
  const std::string out = test_support::runRubyOnDataFile(
      dir.path(), kRubyCommandClasses, root / "Data" / ("CommonEvents." + std::string(extension)));
  std::map<int64_t, std::string> byCode;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // The prefix "RPG::EventCommand " is 18 characters long, which is why the parsing starts at
    // 18. "RPG::EventCommand 224 Color Integer TrueClass" gives code 224 and the rest " Color
    // Integer TrueClass".
    EXPECT_EQ(line.rfind("RPG::EventCommand ", 0), 0u) << line;
    std::istringstream words(line.substr(18));
    int64_t code = -1;
    words >> code;
    std::string rest;
    std::getline(words, rest);
    // The rest starts with the blank after the code, and that blank is dropped. A command without
    // parameters leaves nothing after its code, since the script strips the line, and substr(1) on
    // an empty string would throw.
    byCode[code] = rest.empty() ? rest : rest.substr(1);
  }
  EXPECT_EQ(out.find("(ruby failed)"), std::string::npos) << out;
  return byCode;
}

// For each engine the test packs every addable command and compares the classes of a chosen few.
// The size check covers the others: a command that got lost on the way makes the map smaller.
// Without Ruby there is nothing to read the file back with, so the test is skipped.
TEST(CommandDefaultsPacked, RubyReadsTheEnginesClasses) {
  if (std::system("ruby -e 'exit 0' >/dev/null 2>&1") != 0) GTEST_SKIP() << "ruby not installed";
  const std::string audio = "(@name @pitch @volume)";
  struct Expect {
    int64_t code;
    std::string classes;
  };
  // Audio files show the difference best: XP has one class for all four kinds, while VX and VX Ace
  // have a class for each kind. The move route of XP also lacks the @wait field of the later two.
  const std::map<rpg::Engine, std::vector<Expect>> expected = {
      {rpg::Engine::Xp,
       {{241, "RPG::AudioFile" + audio},
        {245, "RPG::AudioFile" + audio},
        {249, "RPG::AudioFile" + audio},
        {224, "Color Integer TrueClass"},
        {234, "Integer Tone Integer"},
        {250, "RPG::AudioFile" + audio},
        {132, "RPG::AudioFile" + audio},
        {133, "RPG::AudioFile" + audio},
        {205, "Tone Integer"},
        {223, "Tone Integer TrueClass"},
        {209, "Integer RPG::MoveRoute(@list @repeat @skippable)[RPG::MoveCommand]"},
        {101, "String"},
        {102, "Array Integer"}}},
      {rpg::Engine::Vx,
       {{241, "RPG::BGM" + audio},
        {250, "RPG::SE" + audio},
        {205, "Integer RPG::MoveRoute(@list @repeat @skippable @wait)[RPG::MoveCommand]"},
        {223, "Tone Integer TrueClass"},
        {245, "RPG::BGS" + audio},
        {249, "RPG::ME" + audio},
        {316, "Integer Integer Integer Integer FalseClass"}}},
      {rpg::Engine::VxAce,
       {{241, "RPG::BGM" + audio},
        {250, "RPG::SE" + audio},
        {205, "Integer RPG::MoveRoute(@list @repeat @skippable @wait)[RPG::MoveCommand]"},
        {231, "Integer String Integer Integer Integer Integer Integer Integer Integer Integer"},
        {316, "Integer Integer Integer Integer Integer FalseClass"},
        {232,
         "Integer NilClass Integer Integer Integer Integer Integer Integer Integer Integer Integer "
         "TrueClass"}}},
  };
  const std::map<rpg::Engine, std::string> fixtures = {
      {rpg::Engine::Xp, "xp-pancake"}, {rpg::Engine::Vx, "vx-examplius"}, {rpg::Engine::VxAce, "vxace-srpg"}};
  for (const auto& [engine, expects] : expected) {
    SCOPED_TRACE(fixtures.at(engine));
    const std::map<int64_t, std::string> classes = packedClasses(fixtures.at(engine), engine);
    // Every addable command and the end row came back.
    EXPECT_EQ(classes.size(), rpg::addableCommands(engine).size() + 1);
    for (const Expect& e : expects) {
      // A missing code stops the test here with its number. Going on would make at() throw on the
      // next line.
      ASSERT_TRUE(classes.count(e.code)) << e.code;
      EXPECT_EQ(classes.at(e.code), e.classes) << e.code;
    }
  }
}

}  // namespace
}  // namespace tavrel
