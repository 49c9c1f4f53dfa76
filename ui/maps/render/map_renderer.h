#pragma once
// Draws a map with QPainter: backdrop, parallax, the three tile layers with
// animated water, the passability overlay, events with their sprites, labels
// and move-route previews, the grid and the tool cursor. Only what lies in the
// exposed rectangle is drawn. Tiles that do not animate are kept in chunk
// images of 16 x 16 cells per layer and zoom; animated cells have one chunk
// image per water frame, so a clock tick only blits. Nothing the size of the
// whole map is ever made.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rpg/schema.h"
#include "ui/maps/model/render_rules.h"
#include "ui/maps/model/tiles.h"

namespace tavrel::ui::maps {

// Decoded sheet images by key. A sheet stored for a slot answers to several
// names (see sheetStoreKeys), so a tile finds it by slot or by sheet name.
class SheetSet {
 public:
  void store(std::string_view slot, std::string_view sheetName, const QImage& image);
  // Tried by `slot_<slot>`, the slot name, then the sheet name; null when none.
  const QImage* find(std::string_view slot, std::string_view sheetName) const;
  void clear() { images_.clear(); }
  bool empty() const { return images_.empty(); }

 private:
  std::unordered_map<std::string, QImage> images_;
};

enum class CanvasMode { Tile, Event };

struct ViewToggles {
  bool layers[3] = {true, true, true};
  bool events = true;
  bool dimInactive = true;
  bool grid = true;
  bool routes = true;
  bool passability = false;
  bool parallax = true;
  bool operator==(const ViewToggles&) const = default;
};

// What the pointer tools have going on; the renderer only reads it.
struct CanvasState {
  CanvasMode mode = CanvasMode::Tile;
  int activeLayer = 0;
  std::optional<QPoint> hoveredCell;  // the cell under the pointer, when over the map
  std::string hoveredEvent;           // key of the event under the pointer (event mode)
  std::vector<std::string> selected;  // event keys
  // Events being dragged (event mode), by `offset` cells from where they were.
  struct Drag {
    std::vector<std::string> keys;
    QPoint offset;
    bool moved = false;
    std::string target;  // key of the event under a single dragged event's new place
    bool stack = false;  // Shift held: stack onto the target instead of swapping
  };
  std::optional<Drag> drag;
  std::optional<std::pair<QPoint, QPoint>> marquee;  // corner cells
  std::optional<QPoint> rectangleStart;              // rectangle tool drag in progress
  bool eraser = false;                               // the eraser tool is active
  bool rightButtonDrag = false;
  bool regionMode = false;  // region ids shown over the map as numbered colour cells
  QSize paletteSelection{1, 1};
  QColor accent{0x3b, 0x82, 0xf6};
};

inline constexpr int kChunkCells = 16;

class MapRenderer {
 public:
  MapRenderer();

  // The map: its plain value (for events and parallax settings), its decoded
  // layers and the current tileset record (null for none).
  void setMap(rpg::Engine engine, Json map, LayerGrid layers, const Json* tileset);
  // The same, drawing (and letting tools edit) `layers` itself rather than a copy.
  void setMap(rpg::Engine engine, Json map, std::shared_ptr<LayerGrid> layers, const Json* tileset);
  rpg::Engine engine() const { return engine_; }
  const Json& map() const { return map_; }
  const Json* tileset() const { return tileset_ ? &*tileset_ : nullptr; }
  // The layers as drawn; after changing cells, call cellsChanged.
  LayerGrid& layers() { return *layers_; }
  const LayerGrid& layers() const { return *layers_; }
  // The layers as shared with whoever handed them over (see setMap).
  const std::shared_ptr<LayerGrid>& sharedLayers() const { return layers_; }
  const std::vector<EventMark>& events() const { return events_; }
  const Json& eventsJson() const { return events_json_; }
  // After the map's events changed in map().
  void setEvents(Json events);
  // Only the events under `keys` changed in `events` (the mapping as it is
  // now): the others keep what was worked out for them.
  void updateEvents(const Json& events, const std::set<std::string>& keys);

  // What the tileset's flags make of a cell (passable, counter, ...).
  CellTraits traitsAt(int x, int y) const {
    return cellTraits(*layers_, x, y, flags_ ? &*flags_ : nullptr, engine_);
  }

  // Cells whose tiles changed (in cells, clamped to the map).
  void cellsChanged(const QRect& cells);
  SheetSet& sheets() { return sheets_; }
  // After sheets were stored or cleared.
  void sheetsChanged();
  void setCharacter(const std::string& name, const QImage& image);
  bool hasCharacter(const std::string& name) const { return characters_.count(name) > 0; }
  void clearCharacters() { characters_.clear(); }
  void dropCharacter(const std::string& name) { characters_.erase(name); }
  // What the character sheets held take decoded.
  size_t characterBytes() const {
    size_t n = 0;
    for (const auto& [name, image] : characters_) n += static_cast<size_t>(image.sizeInBytes());
    return n;
  }
  void setParallax(const QImage& image);

  static int cellSize(double zoom) { return static_cast<int>(kTileSize * zoom + 0.5); }
  // The badge on a cell holding `count` events, and the label of a drag that
  // stacks one event onto another (their glyphs are ones the usual fonts have).
  static QString stackBadgeText(int count);
  static QString stackDragText(const QString& id, const QString& target);
  QSize canvasSize(double zoom) const;

  // Draws the part of the canvas inside `exposed` (canvas pixels, painter at
  // the canvas origin) at clock time `t`.
  void paint(QPainter& painter, const QRect& exposed, double zoom, const ViewToggles& toggles,
             const CanvasState& state, int64_t t);
  // The same for a region (a clock tick's scattered cells): chunks that miss
  // it are not drawn at all.
  void paint(QPainter& painter, const QRegion& exposed, double zoom, const ViewToggles& toggles,
             const CanvasState& state, int64_t t);
  // What a clock tick from `before` to `after` changes inside `visible`:
  // animated cells when the water frame moved, stepping sprites.
  QRegion tickRegion(const QRect& visible, double zoom, const ViewToggles& toggles, int64_t before,
                     int64_t after);

  size_t chunkBytes() const { return chunkBytes_; }
  void setChunkBudget(size_t bytes) { chunkBudget_ = bytes; }

 private:
  struct Resolved {
    bool valid = false;
    const QImage* image = nullptr;
    bool autotile = false;
    QRect source;                   // standard
    std::array<QPoint, 4> quarter;  // autotile: source corners of TL, TR, BL, BR
  };
  struct Chunk {
    QImage image;
    uint64_t used = 0;
  };
  // How an event's box looks: its fill, outline and the dashed lines
  // between the cells of a wide event.
  struct EventBox {
    QRgb fill = 0;
    QRgb outline = 0;
    double width = 1.5;
    bool dashed = false;
    std::optional<QRgb> cellLine;
    QSize size;
    int cell = 0;
    bool operator==(const EventBox&) const = default;
  };
  struct ChunkInfo {
    bool known = false;
    bool empty = true;       // no static tile
    QRect animated;          // cells (map coordinates) with animated tiles; null when none
    QRegion animatedCells;   // the same cells exactly
    bool waterfall = false;  // holds waterfalls, whose frames follow all twelve counters
  };

  const Resolved& resolve(int id, int counter);
  bool isAnimatedId(int id);
  bool needsUnderlay(int id) const;
  bool isAnimatedCell(int layer, int id);
  const ChunkInfo& chunkInfo(int layer, int cx, int cy);
  const QImage* chunkImage(int layer, int zoomIndex, int cx, int cy, int variant);
  void drawTile(QPainter& painter, int id, int counter, const QRect& target, int cell);
  // Draws the tiles of `cells` (map cells) of one layer into an image whose
  // top-left cell is `origin`: static tiles for variant -1, else the animated
  // ones at that water frame.
  void drawCells(QPainter& painter, int layer, QPoint origin, const QRect& cells, int a, int variant);
  // Clears `cells` in a cached chunk image and draws them again.
  void patchChunk(QImage& image, int layer, QPoint origin, const QRect& cells, int a, int variant);
  void evictChunks();
  void dropChunks();
  const QImage& scaledParallax(double zoom);
  const QImage& checkerTile(int cell);
  const QImage& gridTile(int cell);

  void paintTiles(QPainter& painter, const QRect& exposed, double zoom, const ViewToggles& toggles,
                  const CanvasState& state, int64_t t);
  void paintEvents(QPainter& painter, const QRect& exposed, double zoom, const CanvasState& state, int64_t t);
  void paintRoutes(QPainter& painter, const QRect& area, double zoom, const CanvasState& state);
  void paintCursor(QPainter& painter, double zoom, const CanvasState& state);
  // VX Ace's shadows (a half-transparent black quarter each) and, in region
  // mode, the region ids of the cells inside `area`.
  void paintShadows(QPainter& painter, const QRect& area, int cell);
  void paintRegions(QPainter& painter, const QRect& area, int cell);
  // A region's numbered colour cell at the cell size `cell`, drawn once.
  const QImage& regionLabel(int region, int cell);
  // Left out when it misses `area`.
  void drawSprite(QPainter& painter, const EventMark& mark, const QRect& rect, double zoom, int64_t t,
                  double opacity, const QRect& area);
  void drawEventBox(QPainter& painter, const EventBox& box, QPoint at);
  static void drawEventBoxOn(QPainter& painter, const EventBox& box, QPoint at);
  QRect eventRect(const EventMark& mark, int cell, QPoint offset = {}) const;

  rpg::Engine engine_ = rpg::Engine::VxAce;
  bool xpRules_ = false;
  Json map_ = Json::object();
  Json events_json_ = Json::object();
  std::optional<Json> tileset_;
  std::optional<std::vector<uint16_t>> flags_;
  std::shared_ptr<LayerGrid> layers_ = std::make_shared<LayerGrid>();
  std::vector<EventMark> events_;
  std::vector<std::vector<RoutePath>> routes_;  // per event, from (0, 0)
  SheetSet sheets_;
  std::unordered_map<std::string, QImage> characters_;
  QImage parallax_;
  QImage parallaxScaled_;
  int parallaxScaledCell_ = -1;
  QImage checker_;
  int checkerCell_ = -1;
  QImage grid_;
  int gridCell_ = -1;
  std::vector<QImage> regionLabels_;
  int regionLabelCell_ = -1;

  std::vector<Resolved> resolved_;  // by id * 12 + counter
  std::vector<uint8_t> resolvedKnown_;
  std::vector<int8_t> animatedIds_;  // -1 unknown
  std::vector<ChunkInfo> chunkInfo_[3];
  int chunkColumns_ = 0, chunkRows_ = 0;
  std::unordered_map<uint64_t, Chunk> chunks_;
  size_t chunkBytes_ = 0;
  size_t chunkBudget_ = size_t(256) << 20;
  uint64_t useCounter_ = 0;
  struct DrawnEventBox {
    EventBox box;
    int hints = 0;  // the painter's render hints it was drawn with
    QImage image;
  };
  std::vector<DrawnEventBox> eventBoxes_;
  const QRegion* dirty_ = nullptr;  // the region being painted, when one is
};

}  // namespace tavrel::ui::maps
