#pragma once
// What a map's 16-bit tile IDs mean: which sheet and which source rectangle
// (or which four 16 px quarters of an autotile block), the shape an autotile
// takes from its neighbours, the map table's text form, and passability.
// Pure computation: no drawing, no file access.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rpg/schema.h"

namespace tavrel::rpg {

inline constexpr int kTileSize = 32;
inline constexpr int kQuarterSize = 16;

// Rows of tile IDs per layer: layers[layer][row][column]; 0 is empty.
using LayerRows = std::vector<std::vector<int>>;

struct LayerGrid {
  int width = 0;
  int height = 0;
  int layersCount = 3;
  std::vector<LayerRows> layers;
};

enum class AutotileFormat : uint8_t { FullBlob, SimpleEdge };

struct AutotileInfo {
  int tileId = 0;
  std::string category;  // "A1" ... "A4"
  int autotileId = 0;    // the kind within the category
  int patternId = 0;     // 0-47
  AutotileFormat format = AutotileFormat::FullBlob;
  std::string sheetName;  // "TileA1.png" ... "TileA4.png"
  bool isAnimated = false;
  int baseX = 0;
  int baseY = 0;
};

struct QuarterOffset {
  int x = 0;
  int y = 0;
};

// Where a tile is drawn from. `slot` names the loaded sheet: "A1".."A5",
// "B".."E" for VX / VX Ace; "xp_autotile_0".."xp_autotile_6" and "xp_tileset"
// for XP. A standard source is one 32x32 rectangle; an autotile source is
// four quarters (TL, TR, BL, BR) given as pixel offsets from (baseX, baseY).
struct TileSource {
  bool autotile = false;
  std::string slot;
  std::string sheetName;
  int srcX = 0, srcY = 0, srcW = kTileSize, srcH = kTileSize;  // standard
  int baseX = 0, baseY = 0;                                    // autotile
  std::array<QuarterOffset, 4> quadrants{};                    // autotile
};

// The tileset record of the map: for XP and VX Ace the entry of the tilesets
// file whose `id` is the map's `tileset_id` (1 when missing), else the first
// entry; none for VX (its sheets are fixed) or when there is no entry.
const nlohmann::ordered_json* currentTileset(rpg::Engine engine, const nlohmann::ordered_json& tilesets,
                                             const nlohmann::ordered_json& map);

// The XP rules hold for XP projects and for a tileset record that has a
// string `tileset_name` and no `tileset_names` list.
bool usesXpRules(rpg::Engine engine, const nlohmann::ordered_json* tileset);

std::optional<AutotileInfo> autotileInfo(int tileId);

// What an A1 kind's block holds: the renderer lays ocean under deep sea and
// decorations on the ground layer.
enum class A1Block : uint8_t { Ocean, DeepSea, Decoration, Freshwater, Waterfall };
// Kind 0-15 of A1; none outside.
std::optional<A1Block> a1Block(int kind);

// The layer a VX or VX Ace editor puts a tile on when the layer follows the
// pick, as the maps those editors wrote show: B to E (and the empty tile) on
// the upper layer 2; A tiles on the ground layer 0, except the ones drawn over
// a ground beneath them on layer 1 (A1's deep sea and decorations over the
// ocean; VX's A2 columns 1, 2, 4 and 5 over the column before them; VX Ace's
// right half of A2 over the left half).
int automaticLayer(rpg::Engine engine, int tileId);

// The quarter tables, in pixel offsets from the block's base. The wall table
// is read at pattern mod 16, the waterfall table at pattern mod 4; any other
// pattern outside the table reads row 0.
enum class QuarterTable : uint8_t { Blob, Xp, Wall, Waterfall };
std::array<QuarterOffset, 4> autotileQuarters(QuarterTable table, int pattern);

// Which sheet a tileset record names for a VX / VX Ace slot ("A1".."A5",
// "B".."E"): the `tileset_names` entry (trimmed) with no fallback, or
// `Tile<slot>` for both when the record has no such list (VX has no record:
// pass null). Both empty: the slot has no sheet.
struct SheetName {
  std::string name;
  std::string fallback;
};
SheetName sheetNameForSlot(const nlohmann::ordered_json* tileset, std::string_view slot);
// XP: the record's `tileset_name` and `autotile_names` entry `kind` (0-6),
// trimmed; empty when absent.
std::string xpTilesetName(const nlohmann::ordered_json* tileset);
std::string xpAutotileName(const nlohmann::ordered_json* tileset, int kind);
// Where an XP autotile sheet may be, in the order to try.
std::vector<std::string> xpAutotilePaths(const std::string& name);

// `counter` is the map's water frame counter (0-11). `tileset` is the current
// tileset record (plain view) or null.
std::optional<TileSource> tileSource(int tileId, int counter, rpg::Engine engine,
                                     const nlohmann::ordered_json* tileset);

// Whose editor's rules pick an autotile's shape: they differ in what counts
// as a neighbour of the same piece.
enum class ShapeRules : uint8_t { Xp, Vx, VxAce };
// Xp where usesXpRules says so, else the map engine's own rules.
ShapeRules shapeRulesFor(rpg::Engine engine, const nlohmann::ordered_json* tileset);

// Picks the autotile shape of cell (x, y) from its neighbours, as the
// engines' editors do; true when the cell's ID changed. Outside the map
// counts as more of the same piece (so painting near an edge draws no shore
// along the border), except above and below a wall side, whose top and bottom
// edges the editors draw at the border.
bool autotileShapeAt(LayerRows& rows, int x, int y, int width, int height, ShapeRules rules);
// Runs autotileShapeAt over the rectangle (inclusive corners, clamped to the
// map) row by row; true when any cell changed.
bool refreshAutotiles(LayerRows& rows, int x0, int y0, int x1, int y1, int width, int height,
                      ShapeRules rules);

// The autotile families a shape belongs to, for telling what a reshape did:
// "XP", "A1", "A1 waterfall", "A2", "A3", "A4 top", "A4 side"; empty for a
// tile that is no autotile.
std::string_view autotileFamily(int tileId, ShapeRules rules);

// One cell a reshape changes.
struct ShapeChange {
  int x = 0;
  int y = 0;
  int layer = 0;
  int before = 0;
  int after = 0;
};
struct ReshapeResult {
  std::vector<ShapeChange> changes;  // layer by layer, row by row
  size_t autotiles = 0;              // autotile cells looked at
};
// Every autotile of the tile layers (or only `layer`, 0-2) given the shape
// painting would give it. A shape depends on the kinds around it, never on
// their shapes, so the order of the cells does not matter. The grid is changed
// only when `apply`.
ReshapeResult reshapeGrid(LayerGrid& grid, ShapeRules rules, std::optional<int> layer, bool apply);

// The largest map the engines' own editors make, and the layer counts a map
// table may have (fewer than three read as empty layers). VX Ace tables have
// a fourth layer (shadows and region IDs) that is not drawn.
inline constexpr int kMaxMapSide = 500;
inline constexpr int kMaxLayers = 3;
inline constexpr int kMaxTableLayers = 4;

// The map's `data` value in its plain view ({x, y, z, data: [row strings]}).
// Fails with a message when the sizes are not numbers, negative, or larger
// than the engine allows. The grid always has the three tile layers, plus a
// table's fourth layer when it has one (kept so that saving writes it back);
// cells are masked to 16 bits.
struct DecodeResult {
  std::optional<LayerGrid> grid;
  std::string error;
};
DecodeResult decodeLayerGrid(const nlohmann::ordered_json& table);
// The same with the rows given apart (null for a row that is not a string):
// `table` is then read for its sizes only, and the rows need not be copied.
DecodeResult decodeLayerGrid(const nlohmann::ordered_json& table,
                             const std::vector<const std::string*>& rows);
// The row strings, layer by layer: four lower-case hex digits per cell.
std::vector<std::string> encodeLayerGrid(const LayerGrid& grid);
// One of those rows: `y` of `layer` (the row at layer * height + y).
std::string encodeLayerRow(const LayerGrid& grid, int layer, int y);
// A row's text read into `cells` (its size kept; missing cells 0, values
// masked to 16 bits).
void decodeLayerRow(std::string_view text, std::vector<int>& cells);

// VX Ace keeps, in the table's fourth layer, four shadow bits per cell (one
// per quarter: bit 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right)
// and the cell's region id (0-63) from bit 8 up. Every other bit is kept.
inline constexpr int kShadowLayer = 3;
inline constexpr int kMaxRegion = 63;
inline int shadowBits(int cell) {
  return cell & 0x0F;
}
inline int regionOf(int cell) {
  return (cell >> 8) & 0xFF;
}
inline int withShadowQuarter(int cell, int quarter, bool shadowed) {
  const int bit = 1 << (quarter & 3);
  return shadowed ? cell | bit : cell & ~bit;
}
inline int withRegion(int cell, int region) {
  return (cell & 0xFF) | ((region & 0xFF) << 8);
}

// 8192 flags from the tileset's `flags` (VX Ace) or `passages` (XP) table, or
// none when the record has no such table.
std::optional<std::vector<uint16_t>> tilesetFlags(const nlohmann::ordered_json& tileset);
uint16_t defaultTileFlag(int tileId);
// `flags` may be null (defaults per ID).
bool isPassable(const LayerGrid& grid, int x, int y, const std::vector<uint16_t>* flags);

// What the game makes of a cell, from the tileset's flags, as each engine
// reads them: a tile of any layer flagged so makes the cell a counter or a
// bush (every engine), a ladder or a damage floor (VX Ace's flags only).
struct CellTraits {
  bool passable = false;
  bool counter = false;
  bool bush = false;
  bool ladder = false;
  bool damageFloor = false;
  bool operator==(const CellTraits&) const = default;
};
CellTraits cellTraits(const LayerGrid& grid, int x, int y, const std::vector<uint16_t>* flags,
                      rpg::Engine engine);

}  // namespace tavrel::rpg
