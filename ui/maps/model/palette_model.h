#pragma once
// The tileset palette without the drawing: which tile ID each palette cell
// stands for in each view, how tall each view is, and how a press or a drag
// becomes the selection the painting tools stamp.

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::ui::maps {

inline constexpr int kPaletteColumns = 8;

enum class PaletteTab : uint8_t { A, B, C, D, E };
// Tab A's second row of buttons.
enum class PaletteSubTab : uint8_t { All, A1, A2, A3, A4, A5 };

// What the palette shows. XP has a single sheet and ignores tab and sub-tab.
struct PaletteView {
  bool xp = false;
  PaletteTab tab = PaletteTab::A;
  PaletteSubTab subTab = PaletteSubTab::All;
};

struct PaletteSelection {
  PaletteTab tab = PaletteTab::A;
  // Where the block was picked on tab A, so it is outlined only there.
  PaletteSubTab subTab = PaletteSubTab::All;
  int col = 0;
  int row = 0;
  int cols = 1;
  int rows = 1;
  int tileId = 0;                       // the block's first tile
  std::vector<std::vector<int>> tiles;  // rows x cols
  // Taken from a map (a capture or a paste), not picked on the palette: no
  // palette cell is outlined for it.
  bool captured = false;
  // A capture of every tile layer: layer, row, column (tiles is then layer
  // 0). Empty for a block of one layer.
  std::vector<std::vector<std::vector<int>>> layerTiles;

  bool operator==(const PaletteSelection&) const = default;
};

// One autotile kind on tab A: its category ("A1".."A4"), its kind within the
// category and the top-left of its block on the category's sheet (A1: the
// first animation frame).
struct AutotileEntry {
  std::string category;
  int subIndex = 0;
  int srcX = 0;
  int srcY = 0;
};

// The 128 kinds in palette order: 16 of A1, 32 of A2, 32 of A3, 48 of A4.
const std::vector<AutotileEntry>& autotileEntries();
// The entries a tab A sub-tab lists, 8 per row (none for A5).
std::vector<AutotileEntry> autotileEntriesOf(PaletteSubTab subTab);

// The tile ID a palette cell stands for. Rows and columns outside the view
// are clamped into it.
int paletteTileId(const PaletteView& view, int col, int row);

// Rows of 32 px cells in the view. `xpSheetHeight` is the XP tileset sheet's
// height in pixels, 0 when it is missing.
int paletteRows(const PaletteView& view, int xpSheetHeight = 0);

// Whether a cell of tab A is an autotile entry (picked alone, never as part
// of a block).
bool isAutotileCell(const PaletteView& view, int col, int row);

// The selection for a press at `press` with the pointer now at `current`
// (the same cell for a plain press). Cells are clamped into the view first;
// XP's first row and tab A's autotile entries are picked one at a time, and a
// drag that starts among the tiles never reaches into them.
PaletteSelection paletteSelect(const PaletteView& view, int rowsInView, int pressCol, int pressRow,
                               int currentCol, int currentRow);

// The selection a header button gives: the first cell of that view.
PaletteSelection firstCellSelection(const PaletteView& view);
// Until the user picks: cell (0, 0) of tab A as the palette first shows it.
PaletteSelection initialSelection(bool xp);

// "A".."E" and "All", "A1".."A5".
std::string tabName(PaletteTab tab);
std::string subTabName(PaletteSubTab subTab);

}  // namespace tavrel::ui::maps
