// What changed between two versions of a map, as `tavrel diff-map` prints it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/merge/map_diff.h"

namespace tavrel::model::merge {
namespace {

using Json = nlohmann::ordered_json;

// A map of `rows` (layer by layer, `height` rows each) and `events` by id.
Json map(int width, int height, std::vector<std::string> rows, Json events = Json::object()) {
  // `z` is fixed at 3, so `rows` needs 3 * height strings, and nothing here checks that. With
  // height 1, rows[1] is the whole second layer, which the report numbers 1.
  return Json{{"data", {{"x", width}, {"y", height}, {"z", 3}, {"data", rows}}}, {"events", events}};
}

// The trigger sits in the event's one page, so two events with the same name and place can still
// differ: Door goes from trigger 0 to 1 and counts as changed.
Json event(const std::string& name, int x, int y, int trigger = 0) {
  return Json{{"name", name}, {"x", x}, {"y", y}, {"pages", Json::array({{{"trigger", trigger}}})}};
}

// A cell line reads x, y, layer, old tile, new tile, with "-" on the side whose map has no such
// cell. Growing from 1 x 1 to 3 x 1 adds two cells to each layer, yet only the one holding 0005 is
// counted. Events come out as 2, 3, 10, where sorting the ids as text would put 10 first.
TEST(MapDiff, NamesChangedCellsAndEventsAddedRemovedAndChanged) {
  const struct {
    const char* name;
    Json before, after;
    const char* text;
  } cases[] = {
      {"nothing", map(2, 1, {"0000 0001", "0000 0000", "0000 0000"}),
       map(2, 1, {"0000 0001", "0000 0000", "0000 0000"}), "0 cells, 0 events added, 0 removed, 0 changed\n"},
      {"a cell of the second layer", map(2, 1, {"0000 0001", "0000 0000", "0000 0000"}),
       map(2, 1, {"0000 0001", "0000 0c01", "0000 0000"}),
       "cell 1 0 1 0000 0c01\n1 cells, 0 events added, 0 removed, 0 changed\n"},
      {"events",
       map(1, 1, {"0000", "0000", "0000"},
           {{"1", event("Kept", 0, 0)}, {"2", event("Gone", 3, 4)}, {"3", event("Door", 1, 1)}}),
       map(1, 1, {"0000", "0000", "0000"},
           {{"1", event("Kept", 0, 0)}, {"3", event("Door", 1, 1, 1)}, {"10", event("New \"one\"", 5, 6)}}),
       "event 2 \"Gone\" at 3,4: removed\nevent 3 \"Door\" at 1,1: changed\n"
       "event 10 \"New \\\"one\\\"\" at 5,6: added\n0 cells, 1 events added, 1 removed, 1 changed\n"},
      {"a map made wider: only cells that hold a tile count", map(1, 1, {"0001", "0000", "0000"}),
       map(3, 1, {"0001 0000 0005", "0000 0000 0000", "0000 0000 0000"}),
       "size 1 x 1 -> 3 x 1\ncell 2 0 0 - 0005\n1 cells, 0 events added, 0 removed, 0 changed\n"},
      {"a map made smaller", map(2, 1, {"0001 0002", "0000 0000", "0000 0000"}),
       map(1, 1, {"0001", "0000", "0000"}),
       "size 2 x 1 -> 1 x 1\ncell 1 0 0 0002 -\n1 cells, 0 events added, 0 removed, 0 changed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto diff = diffMaps(c.before, c.after);
    // The assertion has to come before `*diff`, which needs a value. It also ends the test at the
    // first case that fails to diff.
    ASSERT_TRUE(diff.ok()) << diff.error();
    EXPECT_EQ(mapDiffText(*diff), c.text);
  }
}

TEST(MapDiff, AMapWithoutATileTableIsRefusedWithWhichOne) {
  // The second argument is the new map, and it has events but no "data", so the error has to name
  // that side.
  auto diff = diffMaps(map(1, 1, {"0000", "0000", "0000"}), Json{{"events", Json::object()}});
  ASSERT_FALSE(diff.ok());
  EXPECT_NE(diff.error().find("new map"), std::string::npos) << diff.error();
  // An array in place of the old map is refused as well, but here the wording is left open.
  EXPECT_FALSE(diffMaps(Json::array(), map(1, 1, {"0000", "0000", "0000"})).ok());
}

}  // namespace
}  // namespace tavrel::model::merge
