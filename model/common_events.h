#pragma once
// The number of common events (CommonEvents.yaml): the list's maximum, grown
// with new empty entries of the engine's class or cut from the end.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "model/edit.h"
#include "rpg/schema.h"
#include "yaml/document.h"

namespace tavrel::model {

// The engines' editors stop at this many common events.
inline constexpr int64_t kMaxCommonEvents = 9999;

// How many common events the list holds (its entries after slot 0).
int64_t commonEventCount(const yaml::YamlDocument& document);
// How many entries past `count` carry a name or a command: what a cut to
// `count` would lose.
int64_t usedCommonEventsBeyond(const yaml::YamlDocument& document, int64_t count);

// The edit that makes the list hold exactly `count` common events: new ones
// get the next ids, an empty name, no trigger, switch 1 and an empty command
// list, tagged with the engine's classes; a cut removes entries from the end.
// None when the count stays as it is; an error for a count out of range or a
// top level that is not a list.
Result<std::optional<Edit>> commonEventCountEdit(const yaml::YamlDocument& document, const std::string& file,
                                                 int64_t count, rpg::Engine engine);

// The edit that appends one new empty common event (the next id), as
// growing the maximum by one does; refused past kMaxCommonEvents.
Result<Edit> commonEventAddEdit(const yaml::YamlDocument& document, const std::string& file,
                                rpg::Engine engine);
// The edit that appends a copy of common event `id` under the next id: its
// name, trigger, switch and commands, every class kept. Appending leaves the
// ids of the others, and so every call of them, as they are.
Result<Edit> commonEventDuplicateEdit(const yaml::YamlDocument& document, const std::string& file,
                                      int64_t id);
// The edit that empties common event `id` as the engines' editors clear an
// entry: no name, no trigger, switch 1, no commands; it keeps its id and
// place. None when it is empty already.
Result<std::optional<Edit>> commonEventClearEdit(const yaml::YamlDocument& document, const std::string& file,
                                                 int64_t id, rpg::Engine engine);

}  // namespace tavrel::model
