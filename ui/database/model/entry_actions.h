#pragma once
// Adding, duplicating, deleting entries of a database section and changing
// its maximum, as the engines' editors offer it: a new entry is the engine's
// default record of the section's class with the next id, a deleted one
// becomes the engine's empty record so that later ids keep their place.
// Each is one step of the project's history.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/edit.h"
#include "rpg/schema.h"
#include "ui/database/model/database_fields.h"
#include "yaml/document.h"

namespace tavrel::ui::database {

// The record the engine makes for a new entry of `section` (its RPG class's
// defaults) with `id`. Rank tables take the size of `sizedLike`'s tables (an
// entry of the same file) so that every id keeps its rank.
Json defaultRecord(std::string_view section, rpg::Engine engine, int64_t id, const Json& sizedLike = {});

// The largest number of entries the engine's editor allows.
int64_t maximumLimit(rpg::Engine engine);
// The section's maximum: the number of slots after the null in slot 0.
int64_t entryMaximum(const yaml::YamlDocument& document);
// How many entries past `maximum` have a name (a cut would lose them).
size_t namedEntriesBeyond(const std::vector<Json>& entries, int64_t maximum);

class EntryActions {
 public:
  EntryActions(std::string file, std::string section, rpg::Engine engine);

  // The new entry at the end, with the next id.
  std::optional<model::Edit> add(const yaml::YamlDocument& document) const;
  // A copy of entry `id` at the end, with the next id.
  std::optional<model::Edit> duplicate(const yaml::YamlDocument& document, int64_t id) const;
  // Entry `id` cleared to the empty record, keeping its id.
  std::optional<model::Edit> clear(const yaml::YamlDocument& document, int64_t id) const;
  // The list cut or grown (empty records) to `maximum` entries; none when it
  // has that many already or `maximum` is outside 1 … maximumLimit.
  std::optional<model::Edit> changeMaximum(const yaml::YamlDocument& document, int64_t maximum) const;

 private:
  model::Edit step(std::string label) const;
  std::string file_;
  std::string section_;
  rpg::Engine engine_;
};

}  // namespace tavrel::ui::database
