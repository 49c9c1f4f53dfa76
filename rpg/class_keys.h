#pragma once
// The instance variables each engine's database classes have, as the engine
// defines them: a form offers a field only for a key its engine reads, so an
// edit never adds a key the game would carry along unread.

#include <span>
#include <string_view>

#include "rpg/schema.h"

namespace tavrel::rpg {

// The keys (instance variables without the "@") of `className` for `engine`;
// empty for a class the table does not cover.
std::span<const std::string_view> classKeys(Engine engine, std::string_view className);
bool classHasKey(Engine engine, std::string_view className, std::string_view key);

}  // namespace tavrel::rpg
