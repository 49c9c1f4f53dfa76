#include "ui/assets/model/icon_cells.h"

#include <algorithm>

#include "base/utf8.h"

namespace tavrel::ui::assets {

int iconCellSize(int width) {
  if (width <= 0) width = 384;
  return width >= 512 ? 32 : 24;
}

IconGrid iconGrid(int width, int height) {
  IconGrid g;
  g.cell = iconCellSize(width);
  g.rows = std::max(1, height / g.cell);
  g.total = g.rows * kIconsPerRow;
  g.screenCell = g.cell == 24 ? 36 : 32;
  return g;
}

std::optional<PixelRect> iconRect(int index, int width) {
  if (index <= 0) return std::nullopt;
  const int cell = iconCellSize(width);
  // Index 17 on a 384-pixel sheet is column 1, row 1, so it starts at 24, 24.
  return PixelRect{(index % kIconsPerRow) * cell, (index / kIconsPerRow) * cell, cell, cell};
}

int movedIconIndex(int index, int delta, int total) {
  if (total <= 0) return 0;
  // Added in 64 bits so the sum cannot overflow before clamping. With 64 icons, 60 + 16 stops at
  // 63.
  const long long moved = static_cast<long long>(index) + delta;
  return static_cast<int>(std::clamp<long long>(moved, 0, total - 1));
}

std::string xpIconPath(std::string_view name) {
  std::string path = "Graphics/Icons/" + std::string(name);
  // The length test guards the indexing after it; | 0x20 lowers an ASCII letter, so "Potion.PNG"
  // is kept as it is.
  const bool hasPng = name.size() >= 4 && (name[name.size() - 4] == '.') &&
                      (name[name.size() - 3] | 0x20) == 'p' && (name[name.size() - 2] | 0x20) == 'n' &&
                      (name[name.size() - 1] | 0x20) == 'g';
  if (!hasPng) path += ".png";
  return path;
}

std::string iconNameAbbreviation(std::string_view name) {
  const std::string text = utf8::lossy(name);
  size_t end = 0;
  // Bytes of the form 10xxxxxx continue a character, so "Épée" is cut after five bytes, as "Épé".
  for (int count = 0; end < text.size() && count < 3; ++count) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

}  // namespace tavrel::ui::assets
