/*
 * Hands small YAML and JSON texts, file listings and paths to the shell's functions for counting
 * entries, detecting the engine and choosing sidebar sections, and compares what they return. The
 * tests share no state, and several keep inputs and expected values side by side in a table.
 * Functions that parse YAML for counts return a result whose ok() is checked before its value is
 * read. Counts travel as a SectionCounts keyed by section id, which mergeCounts() produces and
 * visibleSections() and shownCount() read.
 */
#include "ui/shell/model/shell_project_data.h"

#include <gtest/gtest.h>

#include "ui/shell/model/shell_sections.h"

namespace tavrel::ui::shell {
namespace {

TEST(ShellProjectData, CountsListEntriesSkippingNullPlaceholders) {
  struct Case {
    const char* text;
    // A bare dash, null and ~ are all YAML nulls and are skipped. Whatever else stands in the list
    // counts, a nested list included, so the last case gives 3.
    int expected;
  } cases[] = {
      {"- \n- !ruby/object:RPG::Item\n  id: 1\n  name: Potion\n- !ruby/object:RPG::Item\n  id: 2\n  name: "
       "Ether\n",
       2},
      {"---\n- null\n- ~\n- id: 3\n", 1},
      {"[]\n", 0},
      {"- [1, 2]\n- 'null'\n- id: 1\n", 3},  // a quoted 'null' is a string, not a placeholder
  };
  for (const auto& c : cases) {
    auto n = listEntryCount(c.text);
    ASSERT_TRUE(n.ok()) << c.text << ": " << n.error();
    EXPECT_EQ(*n, c.expected) << c.text;
  }
}

TEST(ShellProjectData, ListCountFailsForTextThatIsNotAList) {
  // A mapping, a plain string, broken YAML and no text at all are failures, not a count of 0. Only
  // a real empty list, as above, counts 0.
  for (const char* text : {"id: 1\nname: x\n", "just text\n", "- [unclosed\n", ""}) {
    EXPECT_FALSE(listEntryCount(text).ok()) << text;
  }
}

TEST(ShellProjectData, CountsNonEmptySwitchAndVariableNames) {
  const char* system =
      "--- !ruby/object:RPG::System\n"
      "switches:\n- \n- Door open\n- ''\n- Boss beaten\nvariables:\n- \n- Gold spent\n- ''\n"
      "terms: !ruby/object:RPG::System::Terms\n  basic: []\n";
  auto counts = countSwitchesAndVariables(system);
  ASSERT_TRUE(counts.ok()) << counts.error();
  // Of the four switch entries one is null and one an empty string, which leaves 2. The variables
  // lose two of three in the same way.
  EXPECT_EQ(counts->switches, 2);
  EXPECT_EQ(counts->variables, 1);
  EXPECT_FALSE(countSwitchesAndVariables("- a list\n").ok());
}

TEST(ShellProjectData, MapFilesAreMapYamlFilesOtherThanMapInfos) {
  std::vector<std::string> listing = {"Actors.yaml", "Map001.yaml", "MapInfos.yaml", "Map002.yaml",
                                      "Items.yaml"};
  // MapInfos.yaml has the same beginning and ending as a map file and still has to be left out.
  EXPECT_EQ(mapFilesFrom(listing), (std::vector<std::string>{"Map001.yaml", "Map002.yaml"}));
}

TEST(ShellProjectData, ScriptsCountIgnoresEmptyScripts) {
  Json list = Json::parse(R"([{"filename":"a.rb","is_empty":false},{"filename":"b.rb","is_empty":true},
                             {"filename":"c.rb","is_empty":false}])");
  EXPECT_EQ(nonEmptyScripts(list), 2);
  // Anything but a list counts as 0 here, where the YAML counters fail.
  EXPECT_EQ(nonEmptyScripts(Json::object()), 0);
}

TEST(ShellProjectData, FallbackEngineDetection) {
  // The text of System.yaml decides first: words or magic_number mean xp, even beside a
  // Tilesets.yaml, and terms mean vxace. Without such a key, Tilesets.yaml separates vxace from
  // vx. When System.yaml is listed but has no text, Tilesets.yaml is not relied on and the answer
  // is vx.
  struct Case {
    std::vector<std::string> files;
    std::optional<std::string> system;
    const char* expected;
  } cases[] = {
      {{"System.yaml"}, "words: !ruby/object:RPG::System::Words\n", "xp"},
      {{"System.yaml", "Tilesets.yaml"}, "magic_number: 1\n", "xp"},
      {{"System.yaml"}, "terms: {}\n", "vxace"},
      {{"System.yaml", "Tilesets.yaml"}, "switches: []\n", "vxace"},
      {{"System.yaml"}, "switches: []\n", "vx"},
      {{"Tilesets.yaml"}, std::nullopt, "vxace"},
      {{"Actors.yaml"}, std::nullopt, "vx"},
      {{"System.yaml", "Tilesets.yaml"}, std::nullopt, "vx"},  // System.yaml unreadable
  };
  for (const auto& c : cases) EXPECT_EQ(detectEngineFromYaml(c.files, c.system), c.expected);
}

TEST(ShellProjectData, NewCountsReplaceOldButKeepAnExistingScriptsCount) {
  SectionCounts old = {{"Scripts", 12}, {"Items", 4}, {"Maps", 3}};
  auto merged = mergeCounts(old, {{"Maps", 5}});
  // Items is dropped because the new counts do not name it, while Scripts is carried over.
  EXPECT_EQ(merged, (SectionCounts{{"Maps", 5}, {"Scripts", 12}}));
  // A new Scripts count wins over the old 12, even when it is 0.
  EXPECT_EQ(mergeCounts(old, {{"Scripts", 0}})["Scripts"], 0);
  // The project doctor's count comes from elsewhere too: a reload keeps it.
  EXPECT_EQ(mergeCounts({{"Problems", 7}, {"Items", 4}}, {{"Items", 5}}),
            (SectionCounts{{"Items", 5}, {"Problems", 7}}));
}

TEST(ShellSections, TilesetsAreListedForXpAceOrWhenCounted) {
  auto hasTilesets = [](std::string_view engine, const SectionCounts& counts) {
    for (auto* s : visibleSections(engine, counts))
      if (s->id == "Tilesets") return true;
    return false;
  };
  EXPECT_TRUE(hasTilesets("xp", {}));
  EXPECT_TRUE(hasTilesets("vxace", {}));
  EXPECT_FALSE(hasTilesets("vx", {}));
  // A count of 0 is the same as none, so it does not make the section appear.
  EXPECT_FALSE(hasTilesets("unknown", {{"Tilesets", 0}}));
  EXPECT_TRUE(hasTilesets("vx", {{"Tilesets", 2}}));
}

TEST(ShellSections, OrderGroupsAndDatabaseSections) {
  auto sections = visibleSections("vxace", {});
  // The total includes Tilesets, which this engine lists without a count.
  ASSERT_EQ(sections.size(), 19u);
  EXPECT_EQ(sections.front()->id, "Maps");
  EXPECT_EQ(sections[3]->id, "Scripts");
  EXPECT_EQ(sections[4]->id, "Problems");
  EXPECT_EQ(sections[4]->group, SectionGroup::GameLogic);
  EXPECT_EQ(sections[5]->group, SectionGroup::Database);
  EXPECT_EQ(sections.back()->id, "Settings");
  EXPECT_EQ(sections.back()->group, SectionGroup::Footer);
  EXPECT_EQ(listFileFor("Items"), "YAML/Items.yaml");
  EXPECT_EQ(listFileFor("Tilesets"), "YAML/Tilesets.yaml");
  // An empty path tells the caller that the section has no list file to count.
  EXPECT_EQ(listFileFor("System"), "");
  EXPECT_EQ(listFileFor("CommonEvents"), "");
  EXPECT_EQ(databaseSections().size(), 11u);
}

TEST(ShellSections, AliasesHighlightSwitchesVariables) {
  EXPECT_EQ(sidebarEntryFor("Switches"), "SwitchesVariables");
  EXPECT_EQ(sidebarEntryFor("Variables"), "SwitchesVariables");
  EXPECT_EQ(sidebarEntryFor("Items"), "Items");
}

TEST(ShellSections, CountsShownOnlyAboveZero) {
  SectionCounts counts = {{"Maps", 3}, {"Items", 0}};
  EXPECT_EQ(shownCount(counts, "Maps"), 3);
  // Zero and a missing entry both give no value, so a caller need not tell them apart.
  EXPECT_EQ(shownCount(counts, "Items"), std::nullopt);
  EXPECT_EQ(shownCount(counts, "Scripts"), std::nullopt);
}

TEST(ShellSections, FolderNameAndEngineBadge) {
  EXPECT_EQ(projectFolderName("/home/me/Games/MyQuest/"), "MyQuest");
  // Trailing separators are dropped however many there are; the escaped text ends in two
  // backslashes. Both kinds of slash separate folders, even within one path, and a path of nothing
  // else gives an empty name.
  EXPECT_EQ(projectFolderName("C:\\Games\\Quest\\\\"), "Quest");
  EXPECT_EQ(projectFolderName("/home/me\\mixed/Quest"), "Quest");
  EXPECT_EQ(projectFolderName("Quest"), "Quest");
  EXPECT_EQ(projectFolderName("/"), "");
  EXPECT_EQ(engineBadge("vxace").textKey, "header.engineAce");
  EXPECT_EQ(engineBadge("vx").tooltipKey, "header.engineVxTooltip");
  EXPECT_EQ(engineBadge("xp").textKey, "header.engineXp");
  // An engine that is not recognised, or an empty one, gets the default badge.
  EXPECT_EQ(engineBadge("unknown").textKey, "header.engineDefault");
  EXPECT_EQ(engineBadge("").tooltipKey, "header.engineDefaultTooltip");
}

}  // namespace
}  // namespace tavrel::ui::shell
