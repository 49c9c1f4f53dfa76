// The command context read from a project's YAML files.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "rpg/command_context.h"

namespace tavrel::rpg {
namespace {

using Files = std::map<std::string, std::string, std::less<>>;

// The callback keeps a reference to `files`, so the map must outlive it; the tests hold it in a
// local across the load. A path with no entry yields a failure, as an absent project file would.
ReadProjectText reader(const Files& files) {
  return [&files](std::string_view path) -> Result<std::string> {
    // The transparent comparator std::less<> in `Files` lets find() take the string_view without
    // first building a std::string.
    auto it = files.find(path);
    if (it == files.end()) return fail("No such file");
    return it->second;
  };
}

// Plain pairs have an equality operator and can be written as braced lists in the expectations.
std::vector<std::pair<int64_t, std::string>> pairs(const std::vector<NamedEntry>& entries) {
  std::vector<std::pair<int64_t, std::string>> out;
  for (const NamedEntry& e : entries) out.emplace_back(e.id, e.name);
  return out;
}

using Pairs = std::vector<std::pair<int64_t, std::string>>;

TEST(CommandContext, ReadsNamesFromTheProjectsFiles) {
  const Files files = {
      {"YAML/System.yaml",
       "--- !ruby/object:RPG::System\nswitches:\n- \n- Door Open\n- ''\n- Boss\nvariables:\n- \n- Gold\n"},
      {"YAML/CommonEvents.yaml",
       "- \n- !ruby/object:RPG::CommonEvent\n  id: 1\n  name: Heal\n  list: []\n"
       "- !ruby/object:RPG::CommonEvent\n  id: 2\n  name: ''\n"
       "- !ruby/object:RPG::CommonEvent\n  id: 7\n  name: Save\n"},
      {"YAML/Items.yaml",
       "- \n- !ruby/object:RPG::Item\n  name: Potion\n- \n- !ruby/object:RPG::Item\n  name: 3\n"},
      {"YAML/Actors.yaml", "- \n- name: Ralph\n- name: \"\"\n- name: Ulrika\n"},
      {"YAML/Troops.yaml", "- \n- name: Slime*2\n"},
      {"YAML/MapInfos.yaml",
       "12: !ruby/object:RPG::MapInfo\n  name: Cave\n  parent_id: 0\n"
       "3: !ruby/object:RPG::MapInfo\n  name: ''\n"
       "1: !ruby/object:RPG::MapInfo\n  name: Town\n"
       "oops: {name: Bad}\n"},
  };
  const CommandContext c = loadCommandContext(Engine::Vx, reader(files));
  EXPECT_EQ(c.engine, Engine::Vx);
  EXPECT_EQ(c.switches, (std::vector<std::string>{"", "Door Open", "", "Boss"}));
  EXPECT_EQ(c.variables, (std::vector<std::string>{"", "Gold"}));
  // Four names fill slots 0 to 3, so slot 4 is one past the end and must read as unnamed.
  EXPECT_EQ(slotName(c.switches, 3), "Boss");
  EXPECT_EQ(slotName(c.switches, 4), "");
  // Positions in the list, not the id field; unnamed entries left out.
  EXPECT_EQ(pairs(c.commonEvents), (Pairs{{1, "Heal"}, {3, "Save"}}));
  // The YAML number 3 is accepted as the name "3"; the blank entry at position 2 drops out without
  // renumbering it.
  EXPECT_EQ(pairs(c.items), (Pairs{{1, "Potion"}, {3, "3"}}));
  EXPECT_EQ(pairs(c.actors), (Pairs{{1, "Ralph"}, {3, "Ulrika"}}));
  EXPECT_EQ(pairs(c.troops), (Pairs{{1, "Slime*2"}}));
  // Every map, by id, named or not.
  EXPECT_EQ(pairs(c.maps), (Pairs{{1, "Town"}, {3, ""}, {12, "Cave"}}));
  // The lookup goes by id, not position: there are three maps, yet 12 finds Cave. The key "oops"
  // is no number, so its map was dropped.
  EXPECT_EQ(entryName(c.maps, 12), "Cave");
  // The reader fails for these lists' files, which leaves them empty and does not stop the load.
  EXPECT_TRUE(c.weapons.empty() && c.armors.empty() && c.skills.empty() && c.states.empty() &&
              c.classes.empty() && c.enemies.empty() && c.animations.empty());
}

// Each bad file fails differently: broken YAML, a mapping where a list belongs, a list where a
// mapping belongs, and empty text. The good Weapons file shows that one failure does not spread to
// the other parts.
TEST(CommandContext, AFileThatCannotBeReadOrParsedLeavesItsPartEmpty) {
  const Files files = {
      {"YAML/System.yaml", "switches: [unclosed\n"},
      {"YAML/Items.yaml", "name: not a list\n"},
      {"YAML/Weapons.yaml", "- \n- name: Sword\n"},
      {"YAML/MapInfos.yaml", "- a list\n"},
      {"YAML/Skills.yaml", ""},
  };
  const CommandContext c = loadCommandContext(Engine::VxAce, reader(files));
  EXPECT_TRUE(c.switches.empty());
  EXPECT_TRUE(c.variables.empty());
  EXPECT_TRUE(c.items.empty());
  EXPECT_TRUE(c.maps.empty());
  EXPECT_TRUE(c.skills.empty());
  EXPECT_EQ(pairs(c.weapons), (Pairs{{1, "Sword"}}));
  // A null reader must give an empty context instead of being called.
  const CommandContext none = loadCommandContext(Engine::Xp, nullptr);
  EXPECT_TRUE(none.switches.empty() && none.maps.empty());
}

}  // namespace
}  // namespace tavrel::rpg
