/*
 * Checks which rows a script list shows, and with which numbers, as its separator switch, filter
 * text and text lookup change. Tests on rows start from the six entries of sample(), change a
 * setting and call visibleRows() again, so settings made earlier in a test still hold later on.
 * labels() joins name and number into one string, so order, names and numbering are compared
 * together.
 */
#include "ui/shell/model/script_list.h"

#include <gtest/gtest.h>

#include <map>

namespace tavrel::ui {
namespace {

ScriptListModel sample() {
  ScriptListModel m;
  m.setEntries({{"0001_.rb", true},
                {"0002_Game_Actor.rb", false},
                {"0003_Separator.rb", true},
                {"0004_Game_Map.rb", false},
                {"0005_Scene_Title.rb", false},
                {"0006_Separator.rb", true}});
  return m;
}

std::vector<std::string> labels(const std::vector<ScriptRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label + "#" + std::to_string(r.number));
  return out;
}

TEST(ScriptList, HiddenSeparatorsNeitherShowNorCountInNumbering) {
  ScriptListModel m = sample();
  EXPECT_EQ(m.separatorCount(), 3u);
  EXPECT_EQ(labels(m.visibleRows()),
            (std::vector<std::string>{"0002_Game_Actor#1", "0004_Game_Map#2", "0005_Scene_Title#3"}));

  m.setHideSeparators(false);
  auto rows = m.visibleRows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_TRUE(rows[0].separator);
  EXPECT_EQ(rows[3].label, "0004_Game_Map");
  // Shown separators take numbers too: this script was number 2 while they were hidden.
  EXPECT_EQ(rows[3].number, 4);
}

TEST(ScriptList, FilterIgnoresCaseAndCombinesWithSeparatorSwitch) {
  ScriptListModel m = sample();
  m.setFilter("GAME");
  EXPECT_EQ(labels(m.visibleRows()), (std::vector<std::string>{"0002_Game_Actor#1", "0004_Game_Map#2"}));
  m.setFilter("separator");
  // Naming separators in the filter does not bring them back while the switch hides them.
  EXPECT_TRUE(m.visibleRows().empty());
  m.setHideSeparators(false);
  // Numbers run over the rows that pass the filter, so the third and sixth entries become 1 and 2.
  // The first entry is a separator by its flag, but its name lacks the word.
  EXPECT_EQ(labels(m.visibleRows()), (std::vector<std::string>{"0003_Separator#1", "0006_Separator#2"}));
}

TEST(ScriptList, DefaultSelectionSkipsLeadingSeparators) {
  struct Case {
    std::vector<ScriptEntry> entries;
    std::optional<std::string> expected;
  };
  // With nothing but separators the first one is chosen after all, and an empty list has no
  // selection.
  const Case cases[] = {
      {sample().entries(), "0002_Game_Actor.rb"},
      {{{"0001_Separator.rb", true}, {"0002_Separator.rb", true}}, "0001_Separator.rb"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScriptListModel m;
    m.setEntries(c.entries);
    EXPECT_EQ(m.defaultSelection(), c.expected);
  }
}

TEST(ScriptList, LabelDropsOnlyAFinalRbEnding) {
  EXPECT_EQ(scriptLabel("0002_Game_Actor.rb"), "0002_Game_Actor");
  EXPECT_EQ(scriptLabel("0003_rb.rb.txt"), "0003_rb.rb.txt");
  EXPECT_EQ(scriptLabel("a.rb.rb"), "a.rb");
}

TEST(ScriptList, TheFilterAlsoMatchesWhatAScriptSaysOnceItsTextIsKnown) {
  ScriptListModel m = sample();
  // The lower-case key is a decoy: a lookup that folded the name's case would get "x" and miss the
  // script.
  const std::map<std::string, std::string> texts = {
      {"0004_game_map.rb", "x"},
      {"0004_Game_Map.rb", "class game_map\n  def setup_scroll"},
      {"0005_Scene_Title.rb", "def start; end"}};
  m.setFilter("SETUP_scroll");
  EXPECT_TRUE(m.visibleRows().empty());  // names only until the texts are known
  m.setContents([&](const std::string& name) -> const std::string* {
    auto it = texts.find(name);
    // Null means the text is not known, which leaves that script to be matched by name alone.
    return it == texts.end() ? nullptr : &it->second;
  });
  // The number stays the place in the unfiltered list; a name match still counts.
  EXPECT_EQ(labels(m.visibleRows()), (std::vector<std::string>{"0004_Game_Map#1"}));
  m.setFilter("title");
  EXPECT_EQ(labels(m.visibleRows()), (std::vector<std::string>{"0005_Scene_Title#1"}));
  m.setFilter("def");
  EXPECT_EQ(labels(m.visibleRows()), (std::vector<std::string>{"0004_Game_Map#1", "0005_Scene_Title#2"}));
}

}  // namespace
}  // namespace tavrel::ui
