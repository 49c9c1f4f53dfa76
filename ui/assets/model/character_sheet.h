#pragma once
// Character sheets: which frames a sheet holds and where a frame sits.
//
// A single-character sheet (every XP sheet, and a name whose leading run of
// "!" and "$" holds a "$") is F patterns x 4 directions; any other sheet is 8
// characters in 4 x 2 blocks of F x 4 frames. F is 4 for XP, 3 otherwise.
// Direction rows top to bottom: 2 (down), 4 (left), 6 (right), 8 (up).

#include <optional>
#include <string_view>

#include "rpg/schema.h"

namespace tavrel::ui::assets {

struct CharacterFrame {
  int index = 0;      // character on an 8-character sheet, 0..7
  int direction = 2;  // 2, 4, 6 or 8
  int pattern = 1;
  bool operator==(const CharacterFrame&) const = default;
};

struct Cell {
  int column = 0;
  int row = 0;
  bool operator==(const Cell&) const = default;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

bool isSingleCharacterSheet(std::string_view name, rpg::Engine engine);
int patternsPerCharacter(rpg::Engine engine);
// Columns and rows of frame cells over the whole sheet.
Cell sheetCells(bool single, rpg::Engine engine);

int directionFromRow(int row);  // 0 -> 2, 1 -> 4, 2 -> 6, 3 -> 8
int rowFromDirection(int direction);

// A clicked cell of the preview grid as the frame it stands for.
CharacterFrame frameAtCell(Cell cell, bool single, rpg::Engine engine);
// The cell that shows `frame` in the preview grid.
Cell cellOfFrame(const CharacterFrame& frame, bool single, rpg::Engine engine);

// The index a choice keeps: 0 for single sheets or an index out of 0..7.
int keptCharacterIndex(int index, bool single);

// The pixels of one frame on a sheet of the given size; none when the sheet is
// too small to hold a frame (a frame 0 pixels wide or high would divide by
// zero wherever it is scaled).
std::optional<PixelRect> frameRect(int sheetWidth, int sheetHeight, bool single, rpg::Engine engine,
                                   const CharacterFrame& frame);

}  // namespace tavrel::ui::assets
