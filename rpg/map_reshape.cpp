/*
 * Decodes a map's tile rows into a grid, has reshapeGrid work out the shape changes, and writes
 * the affected rows back when `apply` is set. Row i of the table holds line i % height of layer i
 * / height, and both the collecting and the writing of changed rows depend on that order.
 */
#include "rpg/map_reshape.h"

#include <set>
#include <string>
#include <vector>

#include "yaml/plain.h"

namespace tavrel::rpg {

Result<ReshapeResult> reshapeMapDocument(yaml::YamlDocument& map, Engine engine,
                                         const nlohmann::ordered_json* tileset, std::optional<int> layer,
                                         bool apply) {
  yaml::YamlNode* root = map.root();
  yaml::YamlNode* table = root && root->isMapping() ? root->get("data") : nullptr;
  if (!table || !table->isMapping()) return fail("The map's tile table is missing or is not a table");
  // The sizes in their plain form and the rows as they stand, without copying them.
  nlohmann::ordered_json sizes = nlohmann::ordered_json::object();
  for (const char* key : {"x", "y", "z"})
    if (const yaml::YamlNode* n = table->get(key)) sizes[key] = yaml::toPlain(*n, &map);
  yaml::YamlNode* rows = table->get("data");
  std::vector<const std::string*> texts;
  if (rows && rows->isSequence()) {
    texts.reserve(rows->size());
    for (size_t i = 0; i < rows->size(); ++i) {
      const yaml::YamlNode* row = rows->item(i);
      // These point into the document's own nodes, so they are used before any row is replaced. A
      // row that is no text keeps its place as null, which keeps later indexes right.
      texts.push_back(row->isScalar() && !row->isNull() ? &row->text() : nullptr);
    }
  }
  DecodeResult decoded = decodeLayerGrid(sizes, texts);
  if (!decoded.grid) return fail(decoded.error);
  LayerGrid& grid = *decoded.grid;
  ReshapeResult result = reshapeGrid(grid, shapeRulesFor(engine, tileset), layer, apply);
  // Past this point there is at least one change, which the rbegin() below needs.
  if (!apply || result.changes.empty()) return result;
  if (!rows || !rows->isSequence()) return fail("The map's tile table has no rows");
  // The set merges several changes in one row and keeps the highest index last for the range
  // check.
  std::set<size_t> changedRows;
  for (const ShapeChange& c : result.changes)
    changedRows.insert(static_cast<size_t>(c.layer) * static_cast<size_t>(grid.height) +
                       static_cast<size_t>(c.y));
  // Only a row that held autotiles changes, and such a row is in the table.
  if (*changedRows.rbegin() >= rows->size()) return fail("The map's tile table has fewer rows than its size");
  // Every check that can fail comes before this loop, so a failure leaves no row replaced. With
  // height 15, a change in layer 2 at y 3 gives index 33, which splits back into 33 / 15 = 2 and
  // 33 % 15 = 3.
  for (size_t index : changedRows) {
    const int l = static_cast<int>(index / static_cast<size_t>(grid.height));
    const int y = static_cast<int>(index % static_cast<size_t>(grid.height));
    std::string text = encodeLayerRow(grid, l, y);
    rows->setItem(index, yaml::YamlNode::makeString(std::move(text)));
  }
  return result;
}

}  // namespace tavrel::rpg
