#pragma once
// A troop's battle pages: the page the engine's editor adds, the fields of a
// page's condition per engine, and copies of the page list with one change.
// The commands of a page are edited apart, in the command list editor.

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/database/model/database_fields.h"

namespace tavrel::ui::database {

// A new page: the condition all off, span "battle", the end command only.
Json newTroopPage(rpg::Engine engine);

// One field of a page's condition: `valid` is the flag that turns its group
// on (empty for a value of a group already named).
struct PageConditionField {
  std::string_view key;
  std::string_view label;  // catalogue key
  FieldKind kind;          // Check or Integer
  int64_t min = 0;
  int64_t max = 0;
};
std::vector<PageConditionField> pageConditionFields(rpg::Engine engine);

Json withPageAdded(const Json& pages, rpg::Engine engine);
// The page list without page `index`; a troop keeps at least one page.
Json withPageRemoved(const Json& pages, size_t index);
Json withPageCondition(const Json& pages, size_t index, std::string_view key, Json value);
Json withPageSpan(const Json& pages, size_t index, int64_t span);

}  // namespace tavrel::ui::database
