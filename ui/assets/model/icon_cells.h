#pragma once
// Icon sets: 16 icons across, cells of 24 px (32 px on sheets 512 px wide or
// wider), and XP's icons that are separate files named in the data.

#include <optional>
#include <string>
#include <string_view>

#include "ui/assets/model/character_sheet.h"

namespace tavrel::ui::assets {

inline constexpr int kIconsPerRow = 16;
inline constexpr std::string_view kIconSetPath = "Graphics/System/IconSet.png";

// Cell size for a sheet `width` pixels wide; a width of 0 or less (unknown)
// counts as 384.
int iconCellSize(int width);

struct IconGrid {
  int cell = 24;        // pixels per icon on the sheet
  int rows = 1;         // at least one
  int total = 16;       // rows x 16
  int screenCell = 36;  // pixels per icon in the picker
};
IconGrid iconGrid(int width, int height);

// The pixels of icon `index` on a sheet `width` pixels wide; none for index 0
// or less.
std::optional<PixelRect> iconRect(int index, int width);

// Moves the picker's selection by a key: by 1 across, by 16 down, clamped.
int movedIconIndex(int index, int delta, int total);

// The file of an XP icon named in the data: Graphics/Icons/<name>, with ".png"
// appended unless the name already ends in it (any case).
std::string xpIconPath(std::string_view name);
// What stands in for an XP icon whose file is missing: its first three
// characters (code points, so a multi-byte letter is never cut).
std::string iconNameAbbreviation(std::string_view name);

}  // namespace tavrel::ui::assets
