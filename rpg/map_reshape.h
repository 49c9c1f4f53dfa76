#pragma once
// A map document's autotiles given the shapes painting gives them: the repair
// for maps that scripts or hand edits left with stale shapes. Only the rows
// of the tile table that change are written anew, so the rest of the file
// keeps its text.

#include <nlohmann/json.hpp>

#include <optional>

#include "base/result.h"
#include "rpg/schema.h"
#include "rpg/tile_model.h"
#include "yaml/document.h"

namespace tavrel::rpg {

// `tileset` is the map's tileset record (plain view) or null; it decides,
// with the engine, whose rules apply. `layer` limits the work to one tile
// layer (0-2). With `apply` the changed rows are replaced in `map`; without,
// `map` is left as it is. Fails when the map has no readable tile table.
Result<ReshapeResult> reshapeMapDocument(yaml::YamlDocument& map, Engine engine,
                                         const nlohmann::ordered_json* tileset, std::optional<int> layer,
                                         bool apply);

}  // namespace tavrel::rpg
