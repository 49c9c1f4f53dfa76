/*
 * Paints a map canvas in layers, from the checkerboard and parallax up through tiles, events,
 * routes, grid and cursor. Tiles are drawn once into images, one per chunk, layer, zoom level and
 * animation counter, and later paints only blit them. Setting a map resets these caches, changed
 * cells patch or drop the images they touch, and the end of a paint trims the cache to its budget.
 * Resolved tiles point into the sheet set, so sheetsChanged() must follow any change of the sheets
 * and come before the next paint. For animation, tickRegion() tells a caller which pixels to
 * repaint between two times.
 */
#include "ui/maps/render/map_renderer.h"
#include "ui/maps/model/wide_events.h"

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace tavrel::ui::maps {

namespace {

// How many animation counters a tile is resolved for. It sizes the resolve tables, so a counter
// handed to resolve() must lie below it.
constexpr int kCounters = 12;
// An exclusive bound: ids from here on are not drawn, and the tables indexed by id have this many
// entries.
constexpr int kMaxTileId = 8192;
// A region with more rectangles than this is painted in one pass over its bounding box, with
// dirty_ used to skip tile images outside it.
constexpr int kMaxRegionRects = 512;
// Rows per blit of a region's rect: Qt hands taller blits to worker threads.
constexpr int kRegionBand = 80;
const QColor kCyan(6, 182, 212);
const QColor kCyanDark(0x08, 0x91, 0xb2);
const QColor kPurple(168, 85, 247);

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Dash and gap are given in pixels. A dash of 4 at width 2.5 is stored as 1.6, which Qt multiplies
// by the width to get 4 again. The width must not be zero.
QPen dashedPen(const QColor& color, double width, double dash, double gap) {
  QPen pen(color, width);
  // Dash lengths count in pen widths.
  pen.setDashPattern({dash / width, gap / width});
  // Qt's default square cap would lengthen each dash by half a pen width at both ends and eat into
  // the gaps.
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

// Packs layer, zoom index, variant, row and column into 4, 4, 8, 24 and 24 bits from the top. The
// variant is stored plus one, so the still image's -1 becomes 0. Layer 1, zoom index 3, variant
// -1, row 2, column 5 gives 0x1300000002000005. cellsChanged() unpacks the same layout, so the two
// must change together.
uint64_t chunkKey(int layer, int zoomIndex, int cx, int cy, int variant) {
  return (uint64_t(layer) << 60) | (uint64_t(zoomIndex) << 56) | (uint64_t(variant + 1) << 48) |
         (uint64_t(uint32_t(cy) & 0xffffff) << 24) | uint64_t(uint32_t(cx) & 0xffffff);
}

// Two squares one on another (U+2750): the stack mark.
constexpr char16_t kStackGlyph = u'\u2750';

QFont labelFont(int pixels) {
  QFont font(QStringLiteral("sans-serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

// A label box: white bold text 4 px in, above the rectangle when there is room.
void drawLabelBox(QPainter& painter, const QRect& rect, const QString& text, const QColor& fill) {
  const QFont font = labelFont(9);
  const int textWidth = QFontMetrics(font).horizontalAdvance(text);
  // As wide as the event, or wider when the text needs it with 4 pixels on each side.
  const int width = std::max(rect.width(), textWidth + 8);
  // The label is 14 pixels high. A rectangle whose top is 32 gets it at 18; one at top 0 and 32
  // high gets it at 32, just below.
  const int top = rect.top() >= 14 ? rect.top() - 14 : rect.bottom() + 1;
  const QRect box(rect.left(), top, width, 14);
  painter.fillRect(box, fill);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

// The image is converted once and filed under each key the slot and name give. The entries share
// one pixel buffer, because QImage copies only on write.
void SheetSet::store(std::string_view slot, std::string_view sheetName, const QImage& image) {
  QImage prepared = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (const std::string& key : sheetStoreKeys(slot, sheetName)) images_[key] = prepared;
}

// Tries the keys in order and passes over null images, so a sheet that failed to load does not
// hide a later match. The pointer leads into images_, and resolve() keeps it until sheetsChanged()
// clears its table.
const QImage* SheetSet::find(std::string_view slot, std::string_view sheetName) const {
  for (const std::string& key : sheetLookupKeys(slot, sheetName)) {
    auto it = images_.find(key);
    if (it != images_.end() && !it->second.isNull()) return &it->second;
  }
  return nullptr;
}

MapRenderer::MapRenderer() = default;

void MapRenderer::setMap(rpg::Engine engine, Json map, LayerGrid layers, const Json* tileset) {
  setMap(engine, std::move(map), std::make_shared<LayerGrid>(std::move(layers)), tileset);
}

void MapRenderer::setMap(rpg::Engine engine, Json map, std::shared_ptr<LayerGrid> layers,
                         const Json* tileset) {
  engine_ = engine;
  map_ = std::move(map);
  // A null grid becomes an empty one, so the rest of the class can use layers_ without a test.
  layers_ = layers ? std::move(layers) : std::make_shared<LayerGrid>();
  // The grid is brought into shape in place, so others sharing it see the change. At least three
  // layers exist afterwards, and each row has the full width with new cells set to 0. Tile drawing
  // indexes layer, row and column with no bounds check and relies on this. A negative size counts
  // as 0.
  if (layers_->layers.size() < 3) layers_->layers.resize(3);
  for (LayerRows& rows : layers_->layers) {
    rows.resize(std::max(0, layers_->height));
    for (auto& row : rows) row.resize(std::max(0, layers_->width), 0);
  }
  // The tileset is copied, so the caller's object may go away after the call.
  tileset_ = tileset ? std::optional<Json>(*tileset) : std::nullopt;
  xpRules_ = usesXpRules(engine_, tileset_ ? &*tileset_ : nullptr);
  flags_ = tileset_ ? tilesetFlags(*tileset_) : std::nullopt;
  auto events = map_.is_object() ? map_.find("events") : map_.end();
  setEvents(map_.is_object() && events != map_.end() ? *events : Json::object());
  // Rounded up so that a partial chunk at the edge counts: with chunks of 16 cells, a width of 33
  // needs 3 columns.
  chunkColumns_ = (layers_->width + kChunkCells - 1) / kChunkCells;
  chunkRows_ = (layers_->height + kChunkCells - 1) / kChunkCells;
  for (auto& info : chunkInfo_) info.assign(size_t(chunkColumns_) * chunkRows_, ChunkInfo{});
  // Resolved tiles, animation verdicts and cached images all came from the previous engine,
  // tileset and cells, so they are thrown away.
  sheetsChanged();
}

void MapRenderer::setEvents(Json events) {
  // A wide event is drawn as one box over its rectangle, its ghosts folded in.
  if (Json folded = foldGhosts(events); !folded.is_null()) events = std::move(folded);
  events_json_ = std::move(events);
  events_ = eventMarks(events_json_);
  // Worked out once per change of the events rather than on every paint.
  routes_.clear();
  // Each mark gets an entry, if only an empty one, so that one index names the same event in
  // events_ and routes_. paintRoutes() depends on that.
  routes_.reserve(events_.size());
  for (const EventMark& mark : events_)
    routes_.push_back(mark.event ? routePaths(*mark.event, 0, 0) : std::vector<RoutePath>{});
}

// Applies the changes of the named keys only and reuses the routes of the rest. An event that
// changed but is not named keeps its old data here. Ghost events need folding over the whole set,
// so their presence, like data that is no object, leads to a full setEvents().
void MapRenderer::updateEvents(const Json& events, const std::set<std::string>& keys) {
  if (!events_json_.is_object() || !events.is_object() || holdsGhosts(events)) return setEvents(events);
  std::map<std::string, std::vector<RoutePath>> kept;
  // Routes are set aside by key, not by position, because adding or erasing an event shifts the
  // positions of those after it.
  for (size_t i = 0; i < events_.size() && i < routes_.size(); ++i)
    if (!keys.count(events_[i].key)) kept.emplace(events_[i].key, std::move(routes_[i]));
  for (const std::string& key : keys) {
    // A key found in the new events is added or replaced; one that is absent there was deleted.
    if (auto it = events.find(key); it != events.end())
      events_json_[key] = *it;
    else
      events_json_.erase(key);
  }
  events_ = eventMarks(events_json_);
  routes_.clear();
  routes_.reserve(events_.size());
  for (const EventMark& mark : events_) {
    if (auto it = kept.find(mark.key); it != kept.end())
      routes_.push_back(std::move(it->second));
    else
      routes_.push_back(mark.event ? routePaths(*mark.event, 0, 0) : std::vector<RoutePath>{});
  }
}

// Brings the cached images in line with cells that have already been changed in the grid. A first
// pass rescans the touched chunks and plans what to do with their images; a second walks the cache
// and drops or patches. The grid must hold the new ids before the call, because both passes read
// it.
void MapRenderer::cellsChanged(const QRect& cells) {
  const QRect r = cells.intersected(QRect(0, 0, layers_->width, layers_->height));
  if (r.isEmpty()) return;
  const int cx0 = r.left() / kChunkCells, cx1 = r.right() / kChunkCells;
  const int cy0 = r.top() / kChunkCells, cy1 = r.bottom() / kChunkCells;
  const int columns = cx1 - cx0 + 1;
  // Cached chunk images are patched where a few cells changed rather than
  // drawn again whole (a pencil stamp touches a few cells of chunks of 256);
  // chunks changed over half their cells or more are dropped.
  struct Plan {
    // The defaults drop everything, so a chunk that leaves the planning loop early loses its
    // images.
    bool drop = true;
    bool dropStatic = true;
    bool dropAnimated = true;
    QRect changed;
  };
  std::vector<Plan> plans(size_t(3) * columns * (cy1 - cy0 + 1));
  auto planOf = [&](int layer, int cx, int cy) -> Plan& {
    // Plans lie layer by layer, then row by row. With one chunk row and two columns touched, layer
    // 1 and the second column give (1 * 1 + 0) * 2 + 1 = 3.
    return plans[(size_t(layer) * (cy1 - cy0 + 1) + (cy - cy0)) * columns + (cx - cx0)];
  };
  for (int layer = 0; layer < 3; ++layer)
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx) {
        ChunkInfo& slot = chunkInfo_[layer][size_t(cy) * chunkColumns_ + cx];
        // The old state is noted before the reset, since it is what tells whether the animated
        // bounds have moved.
        const bool wasKnown = slot.known;
        const QRect oldAnimated = slot.animated;
        // The reset applies to dropped chunks too, which are then scanned again when next needed.
        slot = ChunkInfo{};
        const QRect bounds = QRect(cx * kChunkCells, cy * kChunkCells, kChunkCells, kChunkCells)
                                 .intersected(QRect(0, 0, layers_->width, layers_->height));
        Plan& plan = planOf(layer, cx, cy);
        plan.changed = r.intersected(bounds);
        // For a full chunk of 16 by 16 cells the limit is 128 changed cells. An edge chunk counts
        // only the cells inside the map, so its limit is lower.
        if (2 * plan.changed.width() * plan.changed.height() >= bounds.width() * bounds.height()) continue;
        const ChunkInfo& info = chunkInfo(layer, cx, cy);
        plan.drop = false;
        // With no still tile left, the still image would not be drawn again, so keeping it would
        // only use up the budget.
        plan.dropStatic = info.empty;
        // The animated images span the animated cells' bounds, so they stay
        // only while those bounds do.
        plan.dropAnimated = !wasKnown || info.animated.isNull() || info.animated != oldAnimated;
      }
  for (auto it = chunks_.begin(); it != chunks_.end();) {
    const uint64_t key = it->first;
    // The masks and shifts are those of chunkKey().
    const int cx = int(key & 0xffffff), cy = int((key >> 24) & 0xffffff);
    if (cx < cx0 || cx > cx1 || cy < cy0 || cy > cy1) {
      ++it;
      continue;
    }
    const int layer = int(key >> 60), zoomIndex = int((key >> 56) & 0xf);
    const int variant = int((key >> 48) & 0xff) - 1;
    const Plan& plan = planOf(layer, cx, cy);
    if (plan.drop || (variant < 0 ? plan.dropStatic : plan.dropAnimated)) {
      // The size has to be taken off before the erase, which invalidates the entry.
      chunkBytes_ -= size_t(it->second.image.sizeInBytes());
      it = chunks_.erase(it);
      continue;
    }
    const int a = cellSize(kZoomLevels[zoomIndex]);
    // A still image starts at the chunk's corner, while an animated one starts at the corner of
    // its animated cells. The changed area is therefore cut to those cells first, as pixels beyond
    // them do not exist in that image.
    if (variant < 0) {
      patchChunk(it->second.image, layer, QPoint(cx * kChunkCells, cy * kChunkCells), plan.changed, a, -1);
    } else {
      const QRect animated = chunkInfo_[layer][size_t(cy) * chunkColumns_ + cx].animated;
      patchChunk(it->second.image, layer, animated.topLeft(), plan.changed.intersected(animated), a, variant);
    }
    ++it;
  }
}

// Forgets everything derived from the sheets or the tileset. The resolve table holds raw pointers
// into the sheet set, so it must be cleared before a tile is drawn from changed sheets. Chunk
// facts and images go too, since they were built from the old answers.
void MapRenderer::sheetsChanged() {
  resolved_.assign(size_t(kMaxTileId) * kCounters, Resolved{});
  resolvedKnown_.assign(size_t(kMaxTileId) * kCounters, 0);
  // -1 means not yet worked out; isAnimatedId() replaces it with 0 or 1 on first use.
  animatedIds_.assign(kMaxTileId, -1);
  for (auto& info : chunkInfo_) std::fill(info.begin(), info.end(), ChunkInfo{});
  dropChunks();
}

// A null image is stored as it is, and drawSprite() then draws nothing for that name.
void MapRenderer::setCharacter(const std::string& name, const QImage& image) {
  characters_[name] = image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void MapRenderer::setParallax(const QImage& image) {
  parallax_ = image;
  parallaxScaled_ = {};
  // -1 matches no usable cell size, so the next request scales the new image.
  parallaxScaledCell_ = -1;
}

QSize MapRenderer::canvasSize(double zoom) const {
  const int a = cellSize(zoom);
  return {layers_->width * a, layers_->height * a};
}

// Looks up where a tile's pixels lie for one counter and remembers the answer. The id must be from
// 0 to kMaxTileId - 1 and the counter below kCounters, as both index the table directly. The
// reference stays good until sheetsChanged().
const MapRenderer::Resolved& MapRenderer::resolve(int id, int counter) {
  const size_t index = size_t(id) * kCounters + size_t(counter);
  if (resolvedKnown_[index]) return resolved_[index];
  // Marked before the lookup so that a failure is remembered as well: a tile without a source or
  // sheet keeps its invalid entry and is not looked up on each paint.
  resolvedKnown_[index] = 1;
  Resolved& r = resolved_[index];
  auto source = tileSource(id, counter, engine_, tileset_ ? &*tileset_ : nullptr);
  if (!source) return r;
  r.image = sheets_.find(source->slot, source->sheetName);
  if (!r.image) return r;
  r.valid = true;
  r.autotile = source->autotile;
  // An autotile is put together from four quarters, each an offset from the tile's base position
  // in the sheet. Other tiles need just one rectangle.
  if (r.autotile) {
    for (int q = 0; q < 4; ++q)
      r.quarter[q] = QPoint(source->baseX + source->quadrants[q].x, source->baseY + source->quadrants[q].y);
  } else {
    r.source = QRect(source->srcX, source->srcY, source->srcW, source->srcH);
  }
  return r;
}

// A tile counts as animated when its source at one of the counters 1 to 11 differs from that at
// counter 0. The answer comes from the tileset rules alone, so it does not depend on the sheets
// being loaded. Ids outside the table count as still.
bool MapRenderer::isAnimatedId(int id) {
  if (id <= 0 || id >= kMaxTileId) return false;
  int8_t& known = animatedIds_[id];
  if (known >= 0) return known != 0;
  // Set to still first, both to end the loop below at the first difference and to cover the early
  // return for an id with no source.
  known = 0;
  auto first = tileSource(id, 0, engine_, tileset_ ? &*tileset_ : nullptr);
  if (!first) return false;
  for (int c = 1; c < kCounters && !known; ++c) {
    auto other = tileSource(id, c, engine_, tileset_ ? &*tileset_ : nullptr);
    if (!other) continue;
    // Plain tiles differ in their source corner and autotiles in their base or quarters, so both
    // kinds of position are compared.
    bool same = other->slot == first->slot && other->srcX == first->srcX && other->srcY == first->srcY &&
                other->baseX == first->baseX && other->baseY == first->baseY;
    for (int q = 0; q < 4 && same; ++q)
      same = other->quadrants[q].x == first->quadrants[q].x && other->quadrants[q].y == first->quadrants[q].y;
    if (!same) known = 1;
  }
  return known != 0;
}

bool MapRenderer::needsUnderlay(int id) const {
  if (xpRules_) return false;
  auto info = autotileInfo(id);
  if (!info || info->category != "A1") return false;
  // Deep sea and the decoration blocks are drawn over ocean.
  const auto block = a1Block(info->autotileId);
  return block == A1Block::DeepSea || block == A1Block::Decoration;
}

// A tile drawn over ocean on the ground layer moves even if its own picture does not, because the
// water under it does. Kept in a still image, it would show frozen water.
bool MapRenderer::isAnimatedCell(int layer, int id) {
  return isAnimatedId(id) || (layer == 0 && needsUnderlay(id));
}

// Scans a chunk once, on first need, for what it holds: whether any still tile is there, the
// bounds of the animated cells, and those cells as a region. The bounds size the animated image,
// and the exact cells keep tickRegion() small.
const MapRenderer::ChunkInfo& MapRenderer::chunkInfo(int layer, int cx, int cy) {
  ChunkInfo& info = chunkInfo_[layer][size_t(cy) * chunkColumns_ + cx];
  if (info.known) return info;
  info = ChunkInfo{};
  info.known = true;
  const LayerRows& rows = layers_->layers[layer];
  const int x1 = std::min(layers_->width, (cx + 1) * kChunkCells);
  const int y1 = std::min(layers_->height, (cy + 1) * kChunkCells);
  for (int y = cy * kChunkCells; y < y1; ++y) {
    int runStart = -1;
    // Runs one step past the last column, where the id is taken as 0, so that a run reaching the
    // edge is closed too. Animated cells at 3, 4 and 5 become one rectangle three wide when x is
    // 6.
    for (int x = cx * kChunkCells; x <= x1; ++x) {
      const int id = x < x1 ? rows[y][x] : 0;
      const bool animated = id != 0 && isAnimatedCell(layer, id);
      if (animated && runStart < 0) runStart = x;
      if (!animated && runStart >= 0) {
        info.animatedCells += QRect(runStart, y, x - runStart, 1);
        runStart = -1;
      }
      if (x == x1 || id == 0) continue;
      if (animated) {
        info.animated = info.animated.united(QRect(x, y, 1, 1));
        auto tile = autotileInfo(id);
        if (tile && tile->category == "A1" && a1Block(tile->autotileId) == A1Block::Waterfall)
          info.waterfall = true;
      } else {
        // Empty speaks of still tiles only: a chunk of nothing but water remains empty and gets no
        // still image.
        info.empty = false;
      }
    }
  }
  return info;
}

// Draws nothing for an id out of range or a tile without a sheet, so a missing picture leaves what
// lies below visible.
void MapRenderer::drawTile(QPainter& painter, int id, int counter, const QRect& target, int cell) {
  if (id <= 0 || id >= kMaxTileId) return;
  const Resolved& r = resolve(id, counter);
  if (!r.valid) return;
  if (!r.autotile) {
    painter.drawImage(target, *r.image, r.source);
    return;
  }
  const int half = cell / 2;
  // The low bit of q picks the column and the high bit the row. In a cell of 32 pixels, q = 3
  // lands 16 right and 16 down.
  for (int q = 0; q < 4; ++q) {
    const QRect quarter(target.x() + (q % 2) * half, target.y() + (q / 2) * half, half, half);
    painter.drawImage(quarter, *r.image, QRect(r.quarter[q], QSize(kQuarterSize, kQuarterSize)));
  }
}

// Draws either the still cells, for variant -1, or the animated ones at the counter the variant
// gives. Each filled cell belongs to one of the two, so a chunk's two images together show it
// once. The origin is the cell at the image's top left corner, and the cells must lie inside the
// grid.
void MapRenderer::drawCells(QPainter& painter, int layer, QPoint origin, const QRect& cells, int a,
                            int variant) {
  const LayerRows& rows = layers_->layers[layer];
  const int counter = variant < 0 ? 0 : variant;
  for (int y = cells.top(); y <= cells.bottom(); ++y)
    for (int x = cells.left(); x <= cells.right(); ++x) {
      const int id = rows[y][x];
      if (id == 0) continue;
      if (isAnimatedCell(layer, id) != (variant >= 0)) continue;
      const QRect target((x - origin.x()) * a, (y - origin.y()) * a, a, a);
      // The ocean tile goes in first with the same counter, so water and decoration move together.
      if (layer == 0 && needsUnderlay(id)) drawTile(painter, 2048, counter, target, a);
      drawTile(painter, id, counter, target, a);
    }
}

// Redraws a few cells inside an image already cached. The cells must lie within the image; an
// empty rectangle changes nothing.
void MapRenderer::patchChunk(QImage& image, int layer, QPoint origin, const QRect& cells, int a,
                             int variant) {
  if (cells.isEmpty()) return;
  QPainter p(&image);
  // Source mode replaces pixels. Painting transparent in the normal mode would leave the old tiles
  // in place, and they would show through holes in the new ones.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(QRect((cells.left() - origin.x()) * a, (cells.top() - origin.y()) * a, cells.width() * a,
                   cells.height() * a),
             Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  drawCells(p, layer, origin, cells, a, variant);
}

// Returns the cached image or draws it now. The caller must use the pointer before the cache is
// trimmed or dropped; paint() keeps to this by trimming last. An animated variant may be asked for
// only when the chunk has animated cells, since their bounds give the image its size.
const QImage* MapRenderer::chunkImage(int layer, int zoomIndex, int cx, int cy, int variant) {
  const uint64_t key = chunkKey(layer, zoomIndex, cx, cy, variant);
  auto found = chunks_.find(key);
  if (found != chunks_.end()) {
    found->second.used = ++useCounter_;
    return &found->second.image;
  }
  const int a = cellSize(kZoomLevels[zoomIndex]);
  int x0 = cx * kChunkCells, y0 = cy * kChunkCells;
  // An edge chunk is cut to the map: with chunks of 16 cells, a map 20 wide has a second chunk of
  // 4.
  int w = std::min(kChunkCells, layers_->width - x0), h = std::min(kChunkCells, layers_->height - y0);
  if (variant >= 0) {
    // Animated cells are usually few: their image spans only them.
    const QRect cells = chunkInfo(layer, cx, cy).animated;
    x0 = cells.x(), y0 = cells.y(), w = cells.width(), h = cells.height();
  }
  QImage image(w * a, h * a, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    drawCells(p, layer, QPoint(x0, y0), QRect(x0, y0, w, h), a, variant);
  }
  chunkBytes_ += size_t(image.sizeInBytes());
  auto& stored = chunks_[key];
  stored.image = std::move(image);
  // A rising number per use stands in for a time, and eviction sorts by it.
  stored.used = ++useCounter_;
  return &stored.image;
}

// The budget is checked after painting, not while images are made, so one large paint may exceed
// it for a while.
void MapRenderer::evictChunks() {
  if (chunkBytes_ <= chunkBudget_) return;
  std::vector<std::pair<uint64_t, uint64_t>> order;
  order.reserve(chunks_.size());
  for (const auto& [key, chunk] : chunks_) order.emplace_back(chunk.used, key);
  std::sort(order.begin(), order.end());
  // Drop the least recently used down to three quarters of the budget, so
  // eviction does not run on every paint.
  for (const auto& [used, key] : order) {
    // A budget of 8 MiB is brought down to 6 MiB, leaving room for new images before the next
    // sort.
    if (chunkBytes_ <= chunkBudget_ / 4 * 3) break;
    auto it = chunks_.find(key);
    chunkBytes_ -= size_t(it->second.image.sizeInBytes());
    chunks_.erase(it);
  }
}

void MapRenderer::dropChunks() {
  chunks_.clear();
  chunkBytes_ = 0;
}

// Keeps one scaled copy, remembered by cell size. The size is noted even without a parallax, in
// which case the null image is returned.
const QImage& MapRenderer::scaledParallax(double zoom) {
  const int a = cellSize(zoom);
  if (parallaxScaledCell_ != a) {
    parallaxScaledCell_ = a;
    parallaxScaled_ = {};
    if (!parallax_.isNull()) {
      // At least one pixel each way: a tiny image still tiles in finite steps.
      const int w = std::max(1, int(std::lround(parallax_.width() * zoom)));
      const int h = std::max(1, int(std::lround(parallax_.height() * zoom)));
      parallaxScaled_ = parallax_.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
  }
  return parallaxScaled_;
}

// One cell's top and left lines. Tiled, each neighbour supplies the other two sides, and paint()
// adds the canvas's last column and row.
const QImage& MapRenderer::gridTile(int cell) {
  if (gridCell_ != cell) {
    gridCell_ = cell;
    grid_ = QImage(cell, cell, QImage::Format_ARGB32_Premultiplied);
    grid_.fill(Qt::transparent);
    QPainter p(&grid_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QColor line(255, 255, 255, 26);
    p.fillRect(0, 0, cell, 1, line);
    p.fillRect(0, 1, 1, cell - 1, line);
  }
  return grid_;
}

// Two by two cells with the lighter colour on one diagonal, which is the smallest piece that
// repeats as a checkerboard.
const QImage& MapRenderer::checkerTile(int cell) {
  if (checkerCell_ != cell) {
    checkerCell_ = cell;
    checker_ = QImage(2 * cell, 2 * cell, QImage::Format_ARGB32_Premultiplied);
    checker_.fill(QColor(0x11, 0x11, 0x16));
    QPainter p(&checker_);
    p.fillRect(0, 0, cell, cell, QColor(0x17, 0x17, 0x20));
    p.fillRect(cell, cell, cell, cell, QColor(0x17, 0x17, 0x20));
  }
  return checker_;
}

void MapRenderer::paint(QPainter& painter, const QRegion& exposed, double zoom, const ViewToggles& toggles,
                        const CanvasState& state, int64_t t) {
  if (exposed.isEmpty()) return;
  painter.save();
  // A clip set by the caller is narrowed, not replaced, so nothing is painted outside it.
  painter.setClipRegion(exposed, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  // Rect by rect while there are not too many: each blit then covers few
  // rows, which Qt does at once on this thread, where one pass over the
  // bounding box hands its tall blits to worker threads and waits for them.
  if (exposed.rectCount() <= kMaxRegionRects) {
    // A rectangle 200 rows high is painted as bands of 80, 80 and 40. Each band is a complete
    // paint, with its own trim of the cache at the end.
    for (const QRect& rect : exposed)
      for (int top = rect.top(); top <= rect.bottom(); top += kRegionBand)
        paint(painter, QRect(rect.left(), top, rect.width(), std::min(kRegionBand, rect.bottom() + 1 - top)),
              zoom, toggles, state, t);
  } else {
    // Points at the caller's region for this one call, so it is cleared again before returning.
    dirty_ = &exposed;
    paint(painter, exposed.boundingRect(), zoom, toggles, state, t);
    dirty_ = nullptr;
  }
  painter.restore();
}

// Paints from bottom to top, so the order of the blocks is the stacking order on screen. The
// rectangle is cut to the canvas first; the cell ranges worked out below rely on coordinates that
// are not negative.
void MapRenderer::paint(QPainter& painter, const QRect& exposed, double zoom, const ViewToggles& toggles,
                        const CanvasState& state, int64_t t) {
  const int a = cellSize(zoom);
  const QRect canvas(QPoint(0, 0), canvasSize(zoom));
  const QRect area = exposed.intersected(canvas);
  if (area.isEmpty() || a <= 0) return;
  painter.save();
  // Within whatever clip the caller set (a widget's exposed region).
  painter.setClipRect(area, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

  QBrush checker(checkerTile(a));
  // Anchors the pattern at the canvas corner. Otherwise a partial repaint could shift the squares
  // against what is already on screen.
  painter.setBrushOrigin(0, 0);
  painter.fillRect(area, checker);

  // For a map that is no object this equals end(), and the condition below then stops before
  // boolOf searches the map.
  auto parallaxName = map_.is_object() ? map_.find("parallax_name") : map_.end();
  auto boolOf = [&](const char* key, bool fallback) {
    auto it = map_.find(key);
    return it != map_.end() && it->is_boolean() ? it->get<bool>() : fallback;
  };
  if (toggles.parallax && !parallax_.isNull() && parallaxName != map_.end() && parallaxName->is_string() &&
      parallaxName->get<std::string>().find_first_not_of(" \t\r\n") != std::string::npos &&
      boolOf("parallax_show", true)) {
    const QImage& image = scaledParallax(zoom);
    const bool loopX = boolOf("parallax_loop_x", false), loopY = boolOf("parallax_loop_y", false);
    // A looping direction covers the whole canvas; one that does not loop ends where the single
    // image ends.
    const QRect band(0, 0, loopX ? canvas.width() : image.width(), loopY ? canvas.height() : image.height());
    const QRect target = band.intersected(area);
    if (!target.isEmpty()) {
      if (loopX || loopY) {
        painter.setBrushOrigin(0, 0);
        painter.fillRect(target, QBrush(image));
      } else {
        // The image starts at the canvas corner, so the target rectangle also serves as the source
        // rectangle.
        painter.drawImage(target.topLeft(), image, target);
      }
    }
  }

  paintTiles(painter, area, zoom, toggles, state, t);

  if (toggles.passability) {
    // Inclusive cell ranges: with cells of 32 pixels, an area from 40 to 100 covers columns 1 to
    // 3.
    const int x0 = area.left() / a, x1 = std::min(layers_->width - 1, area.right() / a);
    const int y0 = area.top() / a, y1 = std::min(layers_->height - 1, area.bottom() / a);
    const QColor blocked(239, 68, 68, 89);
    // The tiles' other traits as a mark in a corner each: counter top-left,
    // bush top-right, ladder bottom-left, damage floor bottom-right.
    const QColor marks[4] = {QColor(245, 158, 11, 220), QColor(34, 197, 94, 220), QColor(56, 189, 248, 220),
                             QColor(217, 70, 239, 220)};
    // A fifth of the cell, but at least 2 pixels so the marks stay visible when zoomed out: 32
    // gives 6.
    const int m = std::max(2, a / 5);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const CellTraits traits = traitsAt(x, y);
        if (!traits.passable) painter.fillRect(x * a, y * a, a, a, blocked);
        const bool on[4] = {traits.counter, traits.bush, traits.ladder, traits.damageFloor};
        // The low bit of q moves a mark to the right side and the next bit to the bottom, which
        // ties the order of both arrays to the corners.
        for (int q = 0; q < 4; ++q)
          if (on[q])
            painter.fillRect(x * a + (q & 1 ? a - m - 1 : 1), y * a + (q & 2 ? a - m - 1 : 1), m, m,
                             marks[q]);
      }
  }

  if (state.regionMode && state.mode == CanvasMode::Tile) paintRegions(painter, area, a);

  if (toggles.events) {
    if (toggles.routes) paintRoutes(painter, area, zoom, state);
    paintEvents(painter, area, zoom, state, t);
  }

  if (state.mode == CanvasMode::Event && !state.drag && !state.marquee && state.hoveredCell) {
    const QPoint cell = *state.hoveredCell;
    // The whole rectangle of a wide event counts as occupied, not just its first cell.
    bool occupied = false;
    for (const EventMark& mark : events_)
      if (QRect(mark.x, mark.y, mark.width, mark.height).contains(cell)) occupied = true;
    if (!occupied) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(dashedPen(withAlpha(kCyan, 0.7), 1.5, 4, 4));
      painter.drawRect(QRectF(cell.x() * a + 1, cell.y() * a + 1, a - 2, a - 2));
    }
  }
  if (state.mode == CanvasMode::Event && state.marquee) {
    const QRect cells = QRect(state.marquee->first, state.marquee->second).normalized();
    const QRect r(cells.left() * a, cells.top() * a, cells.width() * a, cells.height() * a);
    painter.fillRect(r, withAlpha(kCyan, 0.15));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(dashedPen(kCyan, 1.5, 4, 4));
    painter.drawRect(r);
  }

  if (toggles.grid) {
    // One tiled pass: a column of one-pixel rectangles per boundary costs a
    // span per row each, which at the smallest zoom outweighs the tiles.
    painter.setBrushOrigin(0, 0);
    painter.fillRect(area, QBrush(gridTile(a)));
    // The right and bottom edges lie on the canvas's last pixels.
    const QColor line(255, 255, 255, 26);
    const QRect right = QRect(canvas.width() - 1, 0, 1, canvas.height()).intersected(area);
    // One pixel short of the corner, which the right edge already covers; blending the half-clear
    // colour twice would leave a brighter dot.
    const QRect bottom = QRect(0, canvas.height() - 1, canvas.width() - 1, 1).intersected(area);
    if (!right.isEmpty()) painter.fillRect(right, line);
    if (!bottom.isEmpty()) painter.fillRect(bottom, line);
  }

  if (state.mode == CanvasMode::Tile && state.hoveredCell) paintCursor(painter, zoom, state);
  painter.restore();
  // Trimmed only now, when no chunk image is in use any more.
  evictChunks();
}

// Blits the visible part of each chunk, layer by layer, making images that are not cached yet.
// Images are filed by zoom index, so a zoom that is not one of the fixed levels shows no tiles.
void MapRenderer::paintTiles(QPainter& painter, const QRect& area, double zoom, const ViewToggles& toggles,
                             const CanvasState& state, int64_t t) {
  const auto zoomIndex = zoomIndexOf(zoom);
  if (!zoomIndex || layers_->width <= 0 || layers_->height <= 0) return;
  const int a = cellSize(zoom);
  const int span = kChunkCells * a;
  const int cx0 = area.left() / span, cx1 = std::min(chunkColumns_ - 1, area.right() / span);
  const int cy0 = area.top() / span, cy1 = std::min(chunkRows_ - 1, area.bottom() / span);
  const int counter = waterCounter(t);
  for (int layer = 0; layer < 3; ++layer) {
    // Shadows are painted at the end of the ground layer's turn, so hiding that layer hides them
    // and dimming it dims them.
    if (!toggles.layers[layer]) continue;
    const bool dim = toggles.dimInactive && state.mode == CanvasMode::Tile && layer != state.activeLayer;
    painter.setOpacity(dim ? 0.35 : 1.0);
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx) {
        const ChunkInfo& info = chunkInfo(layer, cx, cy);
        const QPoint origin(cx * span, cy * span);
        if (!info.empty) {
          // Canvas coordinates; taking off the chunk's origin gives the matching part of the
          // image. The area was cut to the canvas, so an edge chunk is not read past its smaller
          // image.
          const QRect part = area.intersected(QRect(origin, QSize(span, span)));
          if (!dirty_ || dirty_->intersects(part)) {
            const QImage* image = chunkImage(layer, *zoomIndex, cx, cy, -1);
            painter.drawImage(part.topLeft(), *image, part.translated(-origin));
          }
        }
        if (!info.animated.isNull()) {
          // The animated image spans only the animated cells' bounds.
          const QRect cells = info.animated;
          const QPoint animatedOrigin(cells.x() * a, cells.y() * a);
          const QRect part = area.intersected(QRect(animatedOrigin, cells.size() * a));
          // Tested before the image is requested, so counters are not rendered for water outside
          // the repaint.
          if (part.isEmpty() || (dirty_ && !dirty_->intersects(part))) continue;
          const QImage* image = chunkImage(layer, *zoomIndex, cx, cy, counter);
          painter.drawImage(part.topLeft(), *image, part.translated(-animatedOrigin));
        }
      }
    // The game shades the ground, under what stands on it.
    if (layer == 0) paintShadows(painter, area, a);
  }
  painter.setOpacity(1.0);
}

// Each cell carries four shadow bits, one per quarter: top left, top right, bottom left, bottom
// right. A value of 5 sets the first and third and shades the left half. Other engines return at
// once.
void MapRenderer::paintShadows(QPainter& painter, const QRect& area, int a) {
  if (engine_ != rpg::Engine::VxAce || layers_->layers.size() <= size_t(kShadowLayer)) return;
  const LayerRows& rows = layers_->layers[kShadowLayer];
  const int x0 = area.left() / a, x1 = std::min(layers_->width - 1, area.right() / a);
  const int y0 = area.top() / a, y1 = std::min(layers_->height - 1, area.bottom() / a);
  const int half = a / 2;
  const QColor shade(0, 0, 0, 128);
  for (int y = y0; y <= y1 && size_t(y) < rows.size(); ++y) {
    const std::vector<int>& row = rows[size_t(y)];
    for (int x = x0; x <= x1 && size_t(x) < row.size(); ++x) {
      const int bits = shadowBits(row[size_t(x)]);
      if (!bits) continue;
      for (int q = 0; q < 4; ++q) {
        if (!(bits & (1 << q))) continue;
        const int left = x * a + (q & 1 ? half : 0), top = y * a + (q & 2 ? half : 0);
        // Right and bottom quarters take the remainder of an odd cell: 15 pixels split into 7 and
        // 8, with no gap at the edge.
        painter.fillRect(left, top, q & 1 ? a - half : half, q & 2 ? a - half : half, shade);
      }
    }
  }
}

// Labels are drawn once per id for one cell size, and a new size empties the list. The hue steps
// by 47 degrees: region 1 gets 47, region 2 gets 94 and region 8 wraps round to 16.
const QImage& MapRenderer::regionLabel(int region, int a) {
  if (regionLabelCell_ != a) {
    regionLabels_.assign(size_t(kMaxRegion) + 1, QImage());
    regionLabelCell_ = a;
  }
  QImage& label = regionLabels_[size_t(std::clamp(region, 0, kMaxRegion))];
  if (label.isNull()) {
    label = QImage(a, a, QImage::Format_ARGB32_Premultiplied);
    label.fill(Qt::transparent);
    QPainter p(&label);
    // Neighbouring ids get far-apart hues.
    p.fillRect(label.rect(), QColor::fromHsv(region * 47 % 360, 200, 220, 130));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(std::max(6, a * 3 / 8));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(label.rect(), Qt::AlignCenter, QString::number(region));
  }
  return label;
}

// Region ids sit in the same layer as the shadow bits, so regionOf() has to take them out of each
// value. Region 0 means none and is skipped.
void MapRenderer::paintRegions(QPainter& painter, const QRect& area, int a) {
  if (layers_->layers.size() <= size_t(kShadowLayer)) return;
  const LayerRows& rows = layers_->layers[kShadowLayer];
  const int x0 = area.left() / a, x1 = std::min(layers_->width - 1, area.right() / a);
  const int y0 = area.top() / a, y1 = std::min(layers_->height - 1, area.bottom() / a);
  for (int y = y0; y <= y1 && size_t(y) < rows.size(); ++y) {
    const std::vector<int>& row = rows[size_t(y)];
    for (int x = x0; x <= x1 && size_t(x) < row.size(); ++x) {
      const int region = regionOf(row[size_t(x)]);
      if (region != 0 && region <= kMaxRegion) painter.drawImage(x * a, y * a, regionLabel(region, a));
    }
  }
}

QRect MapRenderer::eventRect(const EventMark& mark, int cell, QPoint offset) const {
  return QRect((mark.x + offset.x()) * cell, (mark.y + offset.y()) * cell, mark.width * cell,
               mark.height * cell);
}

// Draws the event's graphic, either a map tile or a frame of its character sheet, or nothing when
// neither is available. The opacity multiplies the painter's own, which is put back afterwards.
void MapRenderer::drawSprite(QPainter& painter, const EventMark& mark, const QRect& rect, double zoom,
                             int64_t t, double opacity, const QRect& area) {
  // A tile graphic stands on the event's own cell, drawn as the map draws the tile.
  if (isEventTile(engine_, mark.tileId)) {
    const int a = cellSize(zoom);
    const QRect target(rect.topLeft(), QSize(a, a));
    if (!target.intersects(area)) return;
    const double before = painter.opacity();
    painter.setOpacity(before * opacity);
    drawTile(painter, mark.tileId, 0, target, a);
    painter.setOpacity(before);
    return;
  }
  if (mark.characterName.empty() || !mark.firstPage) return;
  auto it = characters_.find(mark.characterName);
  if (it == characters_.end() || it->second.isNull()) return;
  const QImage& sheet = it->second;
  auto frame = spriteFrame(*mark.firstPage, mark.characterName, engine_, sheet.width(), sheet.height(), t);
  if (!frame) return;
  const int w = int(std::lround(frame->width * zoom)), h = int(std::lround(frame->height * zoom));
  // Centred on the event with its feet on the bottom edge. A frame 48 high on a 32 pixel cell at
  // top 64 starts at 48 and so rises 16 pixels above the cell.
  const QRect target(rect.left() + (rect.width() - w) / 2, rect.bottom() + 1 - h, w, h);
  if (!target.intersects(area)) return;
  const double before = painter.opacity();
  painter.setOpacity(before * opacity);
  painter.drawImage(target, sheet, QRect(frame->x, frame->y, frame->width, frame->height));
  painter.setOpacity(before);
}

void MapRenderer::drawEventBoxOn(QPainter& painter, const EventBox& box, QPoint at) {
  const QRect rect(at, box.size);
  const QRectF inner = QRectF(rect).adjusted(1, 1, -1, -1);
  painter.fillRect(inner, QColor::fromRgba(box.fill));
  painter.setBrush(Qt::NoBrush);
  const QColor outline = QColor::fromRgba(box.outline);
  painter.setPen(box.dashed ? dashedPen(outline, box.width, 4, 2) : QPen(outline, box.width));
  painter.drawRect(inner);
  if (box.cellLine) {
    const int a = box.cell;
    painter.setPen(dashedPen(QColor::fromRgba(*box.cellLine), 1, 2, 2));
    // Starts at 1 and stops before the far edge, so only inner boundaries are drawn: three cells
    // of 32 get lines at 32 and 64.
    for (int i = 1; i * a < rect.width(); ++i)
      painter.drawLine(QLineF(rect.left() + i * a, rect.top(), rect.left() + i * a, rect.bottom() + 1));
    for (int j = 1; j * a < rect.height(); ++j)
      painter.drawLine(QLineF(rect.left(), rect.top() + j * a, rect.right() + 1, rect.top() + j * a));
  }
}

void MapRenderer::drawEventBox(QPainter& painter, const EventBox& box, QPoint at) {
  // Stroking outlines of fractional widths costs tens of microseconds each, and
  // a view shows hundreds of events in a handful of looks: each look is drawn
  // once into an image and blitted. Large boxes are drawn directly.
  if (box.size.width() > 256 || box.size.height() > 256) return drawEventBoxOn(painter, box, at);
  // Render hints such as antialiasing change the pixels, so they are part of what a cached look is
  // matched by.
  const int hints = int(painter.renderHints());
  auto found = std::find_if(eventBoxes_.begin(), eventBoxes_.end(),
                            [&](const auto& entry) { return entry.box == box && entry.hints == hints; });
  if (found == eventBoxes_.end()) {
    // Looks pile up as zoom and colours change. Clearing the list at 64 bounds both memory and the
    // linear search.
    if (eventBoxes_.size() >= 64) eventBoxes_.clear();
    QImage image(box.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(painter.renderHints());
    drawEventBoxOn(p, box, QPoint(0, 0));
    // The painter has to let go of the image before it is moved into the list.
    p.end();
    eventBoxes_.push_back({box, hints, std::move(image)});
    found = std::prev(eventBoxes_.end());
  }
  painter.drawImage(at, found->image);
}

// Works in three passes: the events with their boxes and labels, then the badges of stacked
// events, then the preview of a drag. Later passes cover earlier ones, so badges and the dragged
// events stay on top.
void MapRenderer::paintEvents(QPainter& painter, const QRect& area, double zoom, const CanvasState& state,
                              int64_t t) {
  const int a = cellSize(zoom);
  const bool eventMode = state.mode == CanvasMode::Event;
  // A press that has not moved yet is no drag, so a plain click does not flash the preview.
  const bool dragging = eventMode && state.drag && state.drag->moved;
  auto isSelected = [&](const std::string& key) {
    return std::find(state.selected.begin(), state.selected.end(), key) != state.selected.end();
  };
  auto isDragged = [&](const std::string& key) {
    return dragging &&
           std::find(state.drag->keys.begin(), state.drag->keys.end(), key) != state.drag->keys.end();
  };
  const QColor accent = state.accent;
  // Sprites may stand taller than their cells and labels sit above them.
  const QRect reach = area.adjusted(-4 * a, -4 * a - 14, 4 * a, 4 * a + 14);
  std::map<std::pair<int, int>, int> origins;

  for (const EventMark& mark : events_) {
    // Counted before events out of reach are skipped, so a badge shows the same number whatever
    // part is being repainted.
    if (eventMode) ++origins[{mark.x, mark.y}];
    const QRect rect = eventRect(mark, a);
    if (!reach.intersects(rect)) continue;
    const QRectF inner = QRectF(rect).adjusted(1, 1, -1, -1);
    // Events near the area may reach into it with their sprite or label
    // only: their box and outline (the costly stroke) are left out.
    const bool body = rect.intersects(area);
    if (isDragged(mark.key)) {
      // The event stays faintly visible where it came from, while the last pass shows it at its
      // new place.
      drawSprite(painter, mark, rect, zoom, t, 0.3, area);
      if (!body) continue;
      painter.fillRect(inner, withAlpha(kCyan, 0.08));
      painter.setBrush(Qt::NoBrush);
      painter.setPen(dashedPen(withAlpha(kCyan, 0.4), 1.5, 3, 3));
      painter.drawRect(inner);
      continue;
    }
    drawSprite(painter, mark, rect, zoom, t, 1.0, area);
    const bool selected = isSelected(mark.key);
    const bool hovered = eventMode && state.hoveredEvent == mark.key;
    QColor fill, outline;
    double width = 1.5;
    Qt::PenStyle style = Qt::SolidLine;
    QColor labelFill;
    // Tested before selection so that an instance stays purple when selected and only gets
    // stronger.
    if (mark.templateInstance) {
      fill = withAlpha(kPurple, selected ? 0.4 : hovered ? 0.3 : eventMode ? 0.22 : 0.12);
      outline = selected ? QColor(0xc0, 0x84, 0xfc) : QColor(0xa8, 0x55, 0xf7);
      width = selected ? 2.5 : 2;
      style = Qt::DashLine;
      if (selected) labelFill = QColor(0x93, 0x33, 0xea);
    } else if (selected) {
      fill = withAlpha(kCyan, 0.35);
      outline = kCyan;
      width = 2.5;
      labelFill = kCyanDark;
    } else if (hovered) {
      fill = withAlpha(accent, 0.35);
      outline = accent;
      width = 2;
    } else {
      fill = withAlpha(accent, eventMode ? 0.22 : 0.12);
      outline = eventMode ? accent : withAlpha(accent, 0.6);
    }
    if (body) {
      EventBox box;
      box.fill = fill.rgba();
      box.outline = outline.rgba();
      box.width = width;
      box.dashed = style == Qt::DashLine;
      if (mark.width > 1 || mark.height > 1)
        box.cellLine = (selected  ? withAlpha(kCyan, 0.45)
                        : hovered ? withAlpha(accent, 0.45)
                                  : withAlpha(accent, 0.3))
                           .rgba();
      box.size = rect.size();
      box.cell = a;
      drawEventBox(painter, box, rect.topLeft());
    }
    // The fill is left invalid unless the event is selected, so other events get no label.
    if (labelFill.isValid()) drawLabelBox(painter, rect, QString::fromStdString(mark.label), labelFill);
  }

  if (eventMode) {
    const QFont font = labelFont(9);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    for (const auto& [cell, count] : origins) {
      if (count < 2) continue;
      const QString text = stackBadgeText(count);
      const int w = metrics.horizontalAdvance(text) + 8;
      // Ends 2 pixels inside the cell's right edge: in column 1 with cells of 32, a badge 20 wide
      // runs from 42 to 62.
      const QRect box((cell.first + 1) * a - 2 - w, cell.second * a + 2, w, 13);
      if (!reach.intersects(box)) continue;
      painter.fillRect(box, QColor(0x7c, 0x3a, 0xed));
      painter.setPen(QPen(QColor(255, 255, 255, 102), 1));
      painter.setBrush(Qt::NoBrush);
      // Half a pixel inward puts the one-pixel stroke on pixel centres.
      painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
      painter.setPen(Qt::white);
      painter.drawText(box, Qt::AlignCenter, text);
    }
  }

  if (dragging) {
    const bool single = state.drag->keys.size() == 1;
    for (const EventMark& mark : events_) {
      if (!isDragged(mark.key)) continue;
      const QRect from = eventRect(mark, a);
      const QRect to = eventRect(mark, a, state.drag->offset);
      painter.setPen(dashedPen(withAlpha(kCyan, 0.75), 2, 4, 4));
      painter.drawLine(QRectF(from).center(), QRectF(to).center());
      drawSprite(painter, mark, to, zoom, t, 0.9, area);
      const QRectF inner = QRectF(to).adjusted(1, 1, -1, -1);
      painter.setBrush(Qt::NoBrush);
      const QString id = QString::fromStdString(mark.key);
      // Only a single event dropped on another can stack or swap. Several events, or a free
      // target, get the plain move look, whose label gives the new cell: (3, 4) moved by (2, -1)
      // reads (5, 3).
      if (single && !state.drag->target.empty()) {
        const QString target = QString::fromStdString(state.drag->target);
        if (state.drag->stack) {
          painter.fillRect(inner, QColor(147, 51, 234, 102));
          painter.setPen(dashedPen(QColor(0x93, 0x33, 0xea), 2.5, 4, 4));
          painter.drawRect(inner);
          drawLabelBox(painter, to, stackDragText(id, target), QColor(0x93, 0x33, 0xea));
        } else {
          painter.fillRect(inner, withAlpha(accent, 0.4));
          painter.setPen(QPen(accent, 2.5));
          painter.drawRect(inner);
          drawLabelBox(painter, to, QStringLiteral("\u21c4 EV%1 \u2194 EV%2").arg(id, target), accent);
        }
      } else {
        painter.fillRect(inner, withAlpha(kCyan, 0.4));
        painter.setPen(QPen(kCyan, 2.5));
        painter.drawRect(inner);
        drawLabelBox(painter, to,
                     QStringLiteral("EV%1 (%2, %3)")
                         .arg(id)
                         .arg(mark.x + state.drag->offset.x())
                         .arg(mark.y + state.drag->offset.y()),
                     kCyanDark);
      }
    }
  }
}

// Draws the precomputed routes, whose points are relative to the event. A route therefore follows
// a dragged event just by adding the drag offset to its start.
void MapRenderer::paintRoutes(QPainter& painter, const QRect& area, double zoom, const CanvasState& state) {
  const int a = cellSize(zoom);
  const bool eventMode = state.mode == CanvasMode::Event;
  const double scale = std::min(zoom, 1.2);
  // Half the arrowhead's length. Zoom 0.25 gives 1.375, and from 0.5 upwards the cap of 1.4
  // applies.
  const double m = std::clamp(5.5 * zoom, 0.7, 1.4);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (size_t e = 0; e < events_.size(); ++e) {
    const EventMark& mark = events_[e];
    if (routes_[e].empty()) continue;
    QPoint offset;
    if (eventMode && state.drag && state.drag->moved &&
        std::find(state.drag->keys.begin(), state.drag->keys.end(), mark.key) != state.drag->keys.end())
      offset = state.drag->offset;
    const bool highlighted =
        std::find(state.selected.begin(), state.selected.end(), mark.key) != state.selected.end() ||
        (eventMode && state.hoveredEvent == mark.key);
    const QPoint start(mark.x + offset.x(), mark.y + offset.y());
    for (const RoutePath& path : routes_[e]) {
      const QColor color = highlighted      ? QColor(0x38, 0xbd, 0xf8)
                           : path.page == 0 ? QColor(0x10, 0xb9, 0x81)
                           : path.page == 1 ? QColor(0xa8, 0x55, 0xf7)
                                            : QColor(0xf5, 0x9e, 0x0b);
      const double width = highlighted ? 2.5 : 2;
      auto centre = [&](const RoutePoint& p) {
        return QPointF((start.x() + p.x + 0.5) * a, (start.y() + p.y + 0.5) * a);
      };
      // Stroking is the costly part: paths wholly outside the exposed area
      // (with room for jump arcs, rings and numbers) are left out.
      QRectF bounds(centre(path.points[0]), QSizeF(0, 0));
      for (const RoutePoint& p : path.points) bounds = bounds.united(QRectF(centre(p), QSizeF(0, 0)));
      if (!bounds.adjusted(-24, -24 - 16 * zoom, 24, 24).intersects(area)) continue;
      QPainterPath line;
      line.moveTo(centre(path.points[0]));
      // Collected while the line is built and drawn after it, so the arrowheads lie on top of the
      // dashes.
      std::vector<std::pair<QPointF, double>> arrows;  // position, angle
      for (size_t i = 1; i < path.points.size(); ++i) {
        const QPointF from = centre(path.points[i - 1]), to = centre(path.points[i]);
        QPointF mid = (from + to) / 2;
        if (path.points[i].jump) {
          // The control point sits 16 * zoom above the middle. A quadratic curve rises only half
          // as far, so the arrow is lifted by 8 * zoom to sit on it.
          line.quadTo(mid - QPointF(0, 16 * zoom), to);
          mid -= QPointF(0, 8 * zoom);
        } else {
          line.lineTo(to);
        }
        arrows.emplace_back(mid, std::atan2(to.y() - from.y(), to.x() - from.x()));
      }
      auto stroke = [&](const QPainterPath& p, double dash, double gap, double alpha) {
        // A soft dark edge under the line keeps it readable over any tile.
        QPen shadow = dashedPen(QColor(0, 0, 0, int(217 * alpha * 0.5)), width + 3, dash, gap);
        shadow.setCapStyle(Qt::RoundCap);
        shadow.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(p, shadow);
        QPen pen = dashedPen(withAlpha(color, alpha), width, dash, gap);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(p, pen);
      };
      stroke(line, 5, 4, 1.0);
      // The way back to the start is finer and half clear and has no arrow, which sets it apart
      // from the steps themselves.
      if (path.closes) {
        QPainterPath back;
        back.moveTo(centre(path.points.back()));
        back.lineTo(centre(path.points.front()));
        stroke(back, 2, 4, 0.5);
      }
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      for (const auto& [at, angle] : arrows) {
        QPolygonF head({QPointF(m, 0), QPointF(-m, -0.65 * m), QPointF(-0.4 * m, 0), QPointF(-m, 0.65 * m)});
        // The head points right around its own origin. With this order of calls a point is rotated
        // first and then moved to its place; the other order would swing it around the canvas
        // corner.
        QTransform turn;
        turn.translate(at.x(), at.y());
        turn.rotateRadians(angle);
        painter.drawPolygon(turn.map(head));
      }
      // Begins at 1 because point 0 is where the event stands. The last point gets a ring with a
      // dot, those between a plain dot.
      for (size_t i = 1; i < path.points.size(); ++i) {
        const QPointF c = centre(path.points[i]);
        if (i + 1 == path.points.size()) {
          painter.setBrush(Qt::NoBrush);
          painter.setPen(QPen(color, 1.5));
          painter.drawEllipse(c, 5 * scale, 5 * scale);
          painter.setPen(Qt::NoPen);
          painter.setBrush(color);
          painter.drawEllipse(c, 2 * scale, 2 * scale);
        } else {
          // Pen and brush are set again for each point, since drawing a number leaves a white text
          // pen behind.
          painter.setPen(Qt::NoPen);
          painter.setBrush(color);
          const double r = (highlighted ? 3.5 : 2.5) * scale;
          painter.drawEllipse(c, r, r);
        }
        if (highlighted && zoom >= 0.75) {
          const QFont font = labelFont(std::max(8, int(std::floor(9 * zoom))));
          painter.setFont(font);
          const QString number = QString::number(i);
          const QFontMetrics metrics(font);
          const QRectF box(c.x() - 20, c.y() - 4 - metrics.height(), 40, metrics.height());
          painter.setPen(QColor(0, 0, 0, 200));
          // A dark copy one pixel off keeps the white number readable on light tiles.
          painter.drawText(box.translated(1, 1), Qt::AlignHCenter | Qt::AlignBottom, number);
          painter.setPen(Qt::white);
          painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, number);
        }
      }
    }
  }
  painter.restore();
}

// Shows which cells a click or drag would affect. The hovered cell must be set, which paint()
// checks before calling.
void MapRenderer::paintCursor(QPainter& painter, double zoom, const CanvasState& state) {
  const int a = cellSize(zoom);
  const QPoint hovered = *state.hoveredCell;
  const QColor red(0xef, 0x44, 0x44);
  QRect cells;
  QColor outline;
  QColor fill;
  if (state.rectangleStart) {
    cells = QRect(*state.rectangleStart, hovered).normalized();
    const bool erasing = state.eraser || state.rightButtonDrag;
    outline = erasing ? red : QColor(0x3b, 0x82, 0xf6);
    fill = withAlpha(outline, 0.3);
  } else {
    const bool erasing = state.eraser || state.rightButtonDrag;
    // The eraser covers one cell whatever the palette holds, while a right-button drag keeps the
    // palette's size and only turns red. An empty selection is raised to one cell.
    const QSize size = state.eraser ? QSize(1, 1) : state.paletteSelection.expandedTo(QSize(1, 1));
    cells = QRect(hovered, size);
    outline = erasing ? red : state.accent;
    fill = erasing ? withAlpha(red, 0.3) : withAlpha(state.accent, 0.25);
  }
  const QRect r(cells.left() * a, cells.top() * a, cells.width() * a, cells.height() * a);
  painter.fillRect(r, fill);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(outline, 2));
  painter.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
}

// Collects the pixels that may differ between two times, so that a timer need not repaint the
// whole view. Water is included only when its counter changed; events with a stepping animation
// are included whatever the two times are.
QRegion MapRenderer::tickRegion(const QRect& visible, double zoom, const ViewToggles& toggles, int64_t before,
                                int64_t after) {
  QRegion region;
  const int a = cellSize(zoom);
  const QRect area = visible.intersected(QRect(QPoint(0, 0), canvasSize(zoom)));
  if (area.isEmpty() || a <= 0) return region;
  if (waterCounter(before) != waterCounter(after)) {
    const int span = kChunkCells * a;
    const int cx0 = area.left() / span, cx1 = std::min(chunkColumns_ - 1, area.right() / span);
    const int cy0 = area.top() / span, cy1 = std::min(chunkRows_ - 1, area.bottom() / span);
    for (int layer = 0; layer < 3; ++layer) {
      if (!toggles.layers[layer]) continue;
      for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) {
          // The animated cells themselves: the bounding box of scattered
          // water would repaint most of the chunk.
          const QRegion& cells = chunkInfo(layer, cx, cy).animatedCells;
          // Cell coordinates are scaled to pixels and then cut to the visible area.
          if (!cells.isEmpty()) region += QTransform::fromScale(a, a).map(cells) & area;
        }
    }
  }
  if (toggles.events) {
    for (const EventMark& mark : events_) {
      if (!mark.firstPage || mark.characterName.empty()) continue;
      // Only a first page whose flag is present, boolean and true animates; other events add
      // nothing.
      auto step = mark.firstPage->find("step_anime");
      if (step == mark.firstPage->end() || !step->is_boolean() || !step->get<bool>()) continue;
      auto it = characters_.find(mark.characterName);
      if (it == characters_.end() || it->second.isNull()) continue;
      const QImage& sheet = it->second;
      // The frame's size, not the sheet's: a sheet holds up to 96 frames.
      const auto frame =
          spriteFrame(*mark.firstPage, mark.characterName, engine_, sheet.width(), sheet.height(), 0);
      if (!frame) continue;
      const QRect rect = eventRect(mark, a);
      const int w = int(std::lround(frame->width * zoom)), h = int(std::lround(frame->height * zoom));
      const QRect sprite(rect.left() + (rect.width() - w) / 2, rect.bottom() + 1 - h, w, h);
      // The event's box is included as well as its sprite, which may be smaller than the box or
      // rise above it. The position has to match drawSprite(), or parts of old frames would stay
      // on screen.
      region += sprite.united(rect).intersected(area);
    }
  }
  return region;
}

QString MapRenderer::stackBadgeText(int count) {
  return QString(QChar(kStackGlyph)) + QStringLiteral(" \u00d7") + QString::number(count);
}

QString MapRenderer::stackDragText(const QString& id, const QString& target) {
  // Both texts go in with one call, so a placeholder inside the id would not be replaced by the
  // target.
  return QString(QChar(kStackGlyph)) + QStringLiteral(" EV%1 + EV%2 (Stack)").arg(id, target);
}

}  // namespace tavrel::ui::maps
