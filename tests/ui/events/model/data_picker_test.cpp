// The data picker's entries, ranges and filter.

#include "ui/events/model/data_picker.h"

#include <gtest/gtest.h>

namespace tavrel::ui::events {
namespace {

// The filter returns positions in the entries, and this turns them into ids so that the
// expectations can be read as ids.
std::vector<int64_t> ids(const std::vector<PickerEntry>& entries, const std::vector<size_t>& at) {
  std::vector<int64_t> out;
  for (size_t i : at) out.push_back(entries[i].id);
  return out;
}

// A list runs from id 1 to the highest known id, but to at least 20, and the extra slots are added
// on top. Five switch names reach id 4, so 20 rows show, or 40 with 20 extra; an item with id 35
// gives exactly 35, not a rounded 40.
TEST(DataPickerEntries, SlotsPerKind) {
  rpg::CommandContext c;
  c.switches = {"", "Door", "", "Chest", "Boss"};  // five names: slots 0-4
  c.variables.assign(31, "");
  c.variables[30] = "Steps";
  c.items = {{1, "Potion"}, {35, "Elixir"}};
  c.weapons = {{2, "Sword"}};

  struct Case {
    PickerKind kind;
    int64_t extra;
    size_t count;
    int64_t probeId;
    std::string probeName;
  };
  const Case cases[] = {
      {PickerKind::Switch, 0, 20, 3, "Chest"},
      {PickerKind::Switch, 20, 40, 1, "Door"},  // after adding slots twice
      {PickerKind::Variable, 0, 30, 30, "Steps"},
      {PickerKind::Item, 0, 35, 35, "Elixir"},
      {PickerKind::CommonEvent, 0, 20, 5, ""},
      {PickerKind::Weapon, 0, 20, 2, "Sword"},
      {PickerKind::Enemy, 0, 20, 20, ""},
  };
  for (const Case& k : cases) {
    auto entries = pickerEntries(k.kind, c, k.extra, 1, {});
    ASSERT_EQ(entries.size(), k.count) << pickerKindKey(k.kind);
    // Ids run without gaps from 1, which is what lets the probe below use id - 1 as its index.
    for (size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i].id, static_cast<int64_t>(i) + 1);
    EXPECT_EQ(entries[static_cast<size_t>(k.probeId - 1)].name, k.probeName) << pickerKindKey(k.kind);
  }
  // A name changed in the picker wins over the context's.
  auto renamed = pickerEntries(PickerKind::Switch, c, 0, 1, {{3, "Open chest"}, {25, "Far"}});
  // Index 2 is id 3. The name given for id 25 lies past the twenty slots and does not lengthen the
  // list.
  EXPECT_EQ(renamed[2].name, "Open chest");
  EXPECT_EQ(renamed.size(), 20u);
  // A hostile id does not list billions of rows.
  rpg::CommandContext huge;
  // One row per id would mean about 1.1 trillion rows here. The check sets an upper bound and
  // leaves the exact cap open.
  huge.items = {{int64_t{1} << 40, "x"}};
  EXPECT_LE(pickerEntries(PickerKind::Item, huge, 0, 1, {}).size(), 100000u);
}

// Maps are not padded to twenty and gaps between ids stay gaps. The current id is added with an
// empty name only when it is missing, so 99 makes a third row while 3 adds none.
TEST(DataPickerEntries, MapsAddTheCurrentIdAndSortById) {
  rpg::CommandContext c;
  c.maps = {{3, "Cave"}, {1, "Town"}};
  auto gone = pickerEntries(PickerKind::Map, c, 0, 99, {});  // a transfer to a map that no longer exists
  ASSERT_EQ(gone.size(), 3u);
  EXPECT_EQ(gone[0].id, 1);
  EXPECT_EQ(gone[1].id, 3);
  EXPECT_EQ(gone[2].id, 99);
  EXPECT_EQ(gone[2].name, "");
  EXPECT_EQ(pickerEntries(PickerKind::Map, c, 0, 3, {}).size(), 2u);
  // With no maps and a current id of 0 the list still has one row, and its id is 1 rather than 0.
  auto none = pickerEntries(PickerKind::Map, rpg::CommandContext{}, 0, 0, {});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].id, 1);
}

// A query matches part of the name, ignoring case and outer blanks, or part of the id, plain or
// padded. So 7 finds id 3 by its name and 17 by its number, while 004 finds 4 and 40 through #0004
// and #0040.
TEST(DataPickerFilter, ByNameIdAndPaddedId) {
  rpg::CommandContext c;
  c.switches.assign(41, "");
  c.switches[3] = "Quest 7 done";
  c.switches[12] = "QUEST started";
  auto entries = pickerEntries(PickerKind::Switch, c, 0, 1, {});
  struct Case {
    const char* query;
    std::vector<int64_t> expected;
  };
  const Case cases[] = {
      {"7", {3, 7, 17, 27, 37}}, {"0007", {7}},    {"#0007", {7}},          {"  quest ", {3, 12}},
      {"Quest", {3, 12}},        {"004", {4, 40}}, {"nothing like it", {}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ids(entries, filterEntries(entries, k.query)), k.expected) << k.query;
  }
  // No query (blank, or the id mark alone) keeps every entry.
  EXPECT_EQ(filterEntries(entries, "   ").size(), entries.size());
  EXPECT_EQ(filterEntries(entries, "#").size(), entries.size());
}

TEST(DataPickerRanges, TwentyEachAndTheLastEndsAtTheCount) {
  auto r = pickerRanges(45);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].first, 1);
  EXPECT_EQ(r[0].last, 20);
  EXPECT_EQ(r[1].first, 21);
  EXPECT_EQ(r[2].first, 41);
  EXPECT_EQ(r[2].last, 45);
  // An exact multiple of twenty must not leave an empty range at the end.
  EXPECT_EQ(pickerRanges(20).size(), 1u);
  EXPECT_TRUE(pickerRanges(0).empty());
  EXPECT_EQ(paddedId(7), "#0007");
  // Four digits are a minimum width, so longer ids are not cut.
  EXPECT_EQ(paddedId(12345), "#12345");
}

}  // namespace
}  // namespace tavrel::ui::events
