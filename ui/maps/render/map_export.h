#pragma once
// A whole map as one PNG, drawn by the canvas renderer without a display: for
// the command line. This header is free of Qt so that the command-line front
// end can call it; the drawing starts an offscreen GUI application on first use.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "rpg/schema.h"

namespace tavrel::ui::maps {

// What changed in the map since another version of it, drawn over the map
// with a legend below it (`tavrel render --diff`).
struct MapChangeMarks {
  enum class EventKind : uint8_t { Added, Removed, Changed };
  struct Cell {
    int x = 0, y = 0;
  };
  struct Event {
    int x = 0, y = 0;
    EventKind kind = EventKind::Changed;
  };
  std::vector<Cell> cells;  // cells whose tiles differ, each once
  std::vector<Event> events;
  // The legend's texts: changed tiles, events added, removed and changed.
  std::string tilesText, addedText, removedText, changedText;
};

struct MapExportInput {
  rpg::Engine engine = rpg::Engine::VxAce;
  nlohmann::ordered_json map;       // the map file's plain view
  nlohmann::ordered_json tilesets;  // the tilesets file's plain view (null for none)
  double zoom = 1.0;                // one of the canvas zoom levels
  bool events = true;
  // A project file's bytes in base64, or none when it cannot be read. Paths
  // are relative to the project root.
  std::function<std::optional<std::string>(const std::string& path)> readBase64;
  // Told of each picture the map names that is not drawn (missing, refused,
  // past the memory budget), as "PATH: why"; may be empty.
  std::function<void(const std::string& text)> note;
  std::optional<MapChangeMarks> changes;
};

// The PNG bytes of the map at animation frame 0. Sheets that cannot be read
// are drawn as nothing. Fails when the map's tile table is refused, the zoom
// is no canvas level, or the picture would be too large to hold.
Result<std::string> renderMapPng(const MapExportInput& input);

}  // namespace tavrel::ui::maps
