/*
 * Converts between a frame (character, direction, pattern), its cell in the preview grid and its
 * pixels on the sheet. The single flag passed around is the answer of isSingleCharacterSheet, and
 * the same flag and engine must go to each call or the layouts disagree. frameAtCell and
 * cellOfFrame undo each other for cells inside sheetCells.
 */
#include "ui/assets/model/character_sheet.h"

#include <algorithm>

namespace tavrel::ui::assets {

bool isSingleCharacterSheet(std::string_view name, rpg::Engine engine) {
  if (engine == rpg::Engine::Xp) return true;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // Only the leading marks count: "!$Boat" is single, while "!Door" and "Hero$" stop at their
  // first ordinary letter and are not.
  for (char c : name) {
    if (c == '$') return true;
    if (c != '!') return false;
  }
  return false;
}

int patternsPerCharacter(rpg::Engine engine) {
  return engine == rpg::Engine::Xp ? 4 : 3;
}

Cell sheetCells(bool single, rpg::Engine engine) {
  const int f = patternsPerCharacter(engine);
  if (single || engine == rpg::Engine::Xp) return {f, 4};
  return {4 * f, 8};
}

int directionFromRow(int row) {
  switch (row) {
    case 1:
      return 4;
    case 2:
      return 6;
    case 3:
      return 8;
    default:
      return 2;
  }
}

int rowFromDirection(int direction) {
  switch (direction) {
    case 4:
      return 1;
    case 6:
      return 2;
    case 8:
      return 3;
    default:
      return 0;
  }
}

CharacterFrame frameAtCell(Cell cell, bool single, rpg::Engine engine) {
  const int f = patternsPerCharacter(engine);
  const int column = std::max(0, cell.column);
  const int row = std::max(0, cell.row);
  if (single || engine == rpg::Engine::Xp)
    return {0, directionFromRow(std::clamp(row, 0, 3)), std::clamp(column, 0, f - 1)};
  // Blocks are f columns by 4 rows, four to a line. With f = 3, column 7 and row 5 give 4 + 2 =
  // index 6, direction 4, pattern 1.
  const int index = std::clamp((row / 4) * 4 + column / f, 0, 7);
  return {index, directionFromRow(row % 4), column % f};
}

Cell cellOfFrame(const CharacterFrame& frame, bool single, rpg::Engine engine) {
  const int f = patternsPerCharacter(engine);
  const int offset = rowFromDirection(frame.direction);
  const int pattern = std::clamp(frame.pattern, 0, f - 1);
  if (single || engine == rpg::Engine::Xp) return {pattern, offset};
  const int i = std::clamp(frame.index, 0, 7);
  return {(i % 4) * f + pattern, (i / 4) * 4 + offset};
}

int keptCharacterIndex(int index, bool single) {
  // An index out of range returns to 0 here, whereas cellOfFrame clamps it: 9 becomes 0 here but 7
  // there.
  if (single || index >= 8 || index < 0) return 0;
  return index;
}

std::optional<PixelRect> frameRect(int sheetWidth, int sheetHeight, bool single, rpg::Engine engine,
                                   const CharacterFrame& frame) {
  const bool xp = engine == rpg::Engine::Xp;
  const int across = xp ? 4 : single ? 3 : 12;
  const int down = xp || single ? 4 : 8;
  const int w = sheetWidth / across;
  const int h = sheetHeight / down;
  if (w <= 0 || h <= 0) return std::nullopt;
  const int i = xp || single ? 0 : std::clamp(frame.index, 0, 7);
  // The factor 3 fits only the 12-column layout; for XP and single sheets i is 0. On a 288 x 256
  // sheet, index 5, direction 6, pattern 2 is column 5, row 6, so the rectangle starts at 120,
  // 192.
  const int originColumn = (i % 4) * 3;
  const int originRow = (i / 4) * 4;
  const int pattern = std::clamp(frame.pattern, 0, xp ? 3 : 2);
  const int column = originColumn + pattern;
  const int row = originRow + rowFromDirection(frame.direction);
  return PixelRect{column * w, row * h, w, h};
}

}  // namespace tavrel::ui::assets
