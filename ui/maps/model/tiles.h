#pragma once
// The tile model (rpg/) under the names the maps area has always used: the
// command line reshapes maps with the same rules, so they live below the window.
#include "rpg/tile_model.h"

namespace tavrel::ui::maps {

using rpg::A1Block;
using rpg::a1Block;
using rpg::AutotileFormat;
using rpg::AutotileInfo;
using rpg::autotileInfo;
using rpg::autotileQuarters;
using rpg::autotileShapeAt;
using rpg::CellTraits;
using rpg::cellTraits;
using rpg::decodeLayerGrid;
using rpg::decodeLayerRow;
using rpg::DecodeResult;
using rpg::defaultTileFlag;
using rpg::encodeLayerGrid;
using rpg::encodeLayerRow;
using rpg::isPassable;
using rpg::kMaxLayers;
using rpg::kMaxMapSide;
using rpg::kMaxRegion;
using rpg::kMaxTableLayers;
using rpg::kQuarterSize;
using rpg::kShadowLayer;
using rpg::kTileSize;
using rpg::LayerGrid;
using rpg::LayerRows;
using rpg::QuarterOffset;
using rpg::QuarterTable;
using rpg::refreshAutotiles;
using rpg::regionOf;
using rpg::reshapeGrid;
using rpg::shadowBits;
using rpg::ShapeRules;
using rpg::shapeRulesFor;
using rpg::SheetName;
using rpg::sheetNameForSlot;
using rpg::tilesetFlags;
using rpg::tileSource;
using rpg::TileSource;
using rpg::usesXpRules;
using rpg::withRegion;
using rpg::withShadowQuarter;
using rpg::xpAutotileName;
using rpg::xpAutotilePaths;
using rpg::xpTilesetName;

}  // namespace tavrel::ui::maps
