/*
 * Maps palette cells to tile IDs and turns a press or drag into a rectangular block of them. The
 * autotile kinds are listed once, in palette order, and both the ID lookup and the height of tab
 * A's autotile sub-tabs read that list. paletteSelect clamps the cells, narrows the drag to what
 * may be picked together, then asks paletteTileId for each cell of the block. Apart from the
 * cached list nothing is kept between calls, so the caller passes the view each time.
 */
#include "ui/maps/model/palette_model.h"

#include <algorithm>
#include <cstdlib>

#include "ui/maps/model/tiles.h"

namespace tavrel::ui::maps {
namespace {

constexpr int kA5Id = 1536;
constexpr int kXpTilesetId = 384;
// On tab A's `All` view the A5 sheet starts at this row.
constexpr int kAllA5Row = 16;

// Each base is the previous one plus 48 IDs per kind: A1 has 16 kinds, so A2 starts at 2048 + 16 *
// 48 = 2816. The counts in buildEntries must agree with these gaps. Any other name is taken as A4.
int categoryBase(const std::string& category) {
  if (category == "A1") return 2048;
  if (category == "A2") return 2816;
  if (category == "A3") return 4352;
  return 5888;
}

std::vector<AutotileEntry> buildEntries() {
  std::vector<AutotileEntry> entries;
  entries.reserve(128);
  const std::pair<const char*, int> categories[] = {{"A1", 16}, {"A2", 32}, {"A3", 32}, {"A4", 48}};
  for (const auto& [category, count] : categories)
    for (int kind = 0; kind < count; ++kind) {
      const auto info = autotileInfo(categoryBase(category) + kind * 48);
      entries.push_back({category, kind, info->baseX, info->baseY});
    }
  return entries;
}

bool isTabA(const PaletteView& view) {
  return !view.xp && view.tab == PaletteTab::A;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<AutotileEntry>& autotileEntries() {
  static const std::vector<AutotileEntry> entries = buildEntries();
  return entries;
}

std::vector<AutotileEntry> autotileEntriesOf(PaletteSubTab subTab) {
  if (subTab == PaletteSubTab::All) return autotileEntries();
  if (subTab == PaletteSubTab::A5) return {};
  // The sub-tab's name doubles as the category key, so subTabName and buildEntries must spell it
  // alike or the list comes back empty.
  const std::string category = subTabName(subTab);
  std::vector<AutotileEntry> out;
  for (const auto& e : autotileEntries())
    if (e.category == category) out.push_back(e);
  return out;
}

int paletteTileId(const PaletteView& view, int col, int row) {
  col = std::clamp(col, 0, kPaletteColumns - 1);
  row = std::max(row, 0);
  if (view.xp) {
    if (row == 0) return col == 0 ? 0 : 48 * col;
    return kXpTilesetId + (row - 1) * 8 + col;
  }
  if (view.tab != PaletteTab::A) {
    const int base = static_cast<int>(view.tab) - 1;  // B 0 ... E 3
    row = std::min(row, 31);
    // Tab C, column 2, row 17 gives 256 + 128 + 8 + 2 = 394.
    return base * 256 + row / 16 * 128 + row % 16 * 8 + col;
  }
  if (view.subTab == PaletteSubTab::A5) return kA5Id + std::min(row, 15) * 8 + col;
  if (view.subTab == PaletteSubTab::All && row >= kAllA5Row)
    return kA5Id + std::min(row - kAllA5Row, 15) * 8 + col;
  const auto entries = autotileEntriesOf(view.subTab);
  const size_t index = static_cast<size_t>(row) * kPaletteColumns + static_cast<size_t>(col);
  // A cell past the last entry falls back to the first A1 kind.
  if (index >= entries.size()) return 2048;
  return categoryBase(entries[index].category) + entries[index].subIndex * 48;
}

int paletteRows(const PaletteView& view, int xpSheetHeight) {
  if (view.xp) {
    const int sheet = xpSheetHeight > 0 ? xpSheetHeight : 512;
    // The extra row is XP's autotile row above the sheet. A partly filled last row counts as a
    // whole one, and a short sheet still gets 16.
    return 1 + std::max(16, (sheet + kTileSize - 1) / kTileSize);
  }
  if (view.tab != PaletteTab::A || view.subTab == PaletteSubTab::All) return 32;
  if (view.subTab == PaletteSubTab::A5) return 16;
  const int count = static_cast<int>(autotileEntriesOf(view.subTab).size());
  return std::max(1, (count + kPaletteColumns - 1) / kPaletteColumns);
}

bool isAutotileCell(const PaletteView& view, int /*col*/, int row) {
  return isTabA(view) && view.subTab != PaletteSubTab::A5 && row < kAllA5Row;
}

PaletteSelection paletteSelect(const PaletteView& view, int rowsInView, int pressCol, int pressRow,
                               int currentCol, int currentRow) {
  const int lastRow = std::max(1, rowsInView) - 1;
  auto clampCol = [](int c) { return std::clamp(c, 0, kPaletteColumns - 1); };
  pressCol = clampCol(pressCol);
  currentCol = clampCol(currentCol);
  pressRow = std::clamp(pressRow, 0, lastRow);
  currentRow = std::clamp(currentRow, 0, lastRow);

  if (view.xp) {
    if (pressRow == 0) {
      currentCol = pressCol;
      currentRow = 0;
    } else {
      currentRow = std::max(currentRow, 1);
    }
  } else if (isAutotileCell(view, pressCol, pressRow)) {
    currentCol = pressCol;
    currentRow = pressRow;
  } else if (isTabA(view) && view.subTab == PaletteSubTab::All) {
    // On `All`, a drag from row 18 up to row 10 stops at row 16 and selects three rows.
    currentRow = std::max(currentRow, kAllA5Row);
  }

  PaletteSelection s;
  // XP ignores the tab, so a fixed value keeps equal XP selections comparing equal whatever tab
  // the view holds.
  s.tab = view.xp ? PaletteTab::A : view.tab;
  s.subTab = view.subTab;
  s.col = std::min(pressCol, currentCol);
  s.row = std::min(pressRow, currentRow);
  s.cols = std::abs(currentCol - pressCol) + 1;
  s.rows = std::abs(currentRow - pressRow) + 1;
  s.tiles.assign(static_cast<size_t>(s.rows), std::vector<int>(static_cast<size_t>(s.cols), 0));
  for (int r = 0; r < s.rows; ++r)
    for (int c = 0; c < s.cols; ++c)
      s.tiles[static_cast<size_t>(r)][static_cast<size_t>(c)] = paletteTileId(view, s.col + c, s.row + r);
  // Both sizes are at least 1, so the first cell exists.
  s.tileId = s.tiles[0][0];
  return s;
}

PaletteSelection firstCellSelection(const PaletteView& view) {
  // The sheet height can be left out because cell (0, 0) is inside a view of any height.
  return paletteSelect(view, paletteRows(view), 0, 0, 0, 0);
}

PaletteSelection initialSelection(bool xp) {
  return firstCellSelection(PaletteView{.xp = xp});
}

std::string tabName(PaletteTab tab) {
  static const char* kNames[] = {"A", "B", "C", "D", "E"};
  return kNames[static_cast<int>(tab)];
}

std::string subTabName(PaletteSubTab subTab) {
  static const char* kNames[] = {"All", "A1", "A2", "A3", "A4", "A5"};
  return kNames[static_cast<int>(subTab)];
}

}  // namespace tavrel::ui::maps
