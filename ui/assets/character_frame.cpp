/*
 * Cuts one frame out of a character sheet, turns its hue if asked and paints it centred in a
 * rectangle. drawCharacterFrame() gets its pixels from characterFrameImage(), and a null image
 * from there leads to the placeholder.
 */
#include "ui/assets/character_frame.h"

#include <QColor>
#include <cmath>

#include "ui/shell/icons.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

QImage characterFrameImage(const QImage& sheet, const CharacterSprite& sprite) {
  if (sheet.isNull()) return {};
  const bool single = assets::isSingleCharacterSheet(sprite.name.toStdString(), sprite.engine);
  const auto rect = assets::frameRect(sheet.width(), sheet.height(), single, sprite.engine, sprite.frame);
  if (!rect) return {};
  QImage frame = sheet.copy(rect->x, rect->y, rect->width, rect->height);
  // Whole turns are skipped, which also leaves the frame in the sheet's own pixel format.
  if (sprite.hue % 360 != 0) frame = hueRotated(frame, sprite.hue);
  return frame;
}

QImage hueRotated(const QImage& image, int degrees) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  // Brings any angle into 0..359, since % keeps the sign in C++: -30 becomes 330 and 390 becomes
  // 30.
  const int turn = ((degrees % 360) + 360) % 360;
  if (turn == 0) return out;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb px = line[x];
      if (qAlpha(px) == 0) continue;
      QColor c = QColor::fromRgba(px);
      int h, s, v, a;
      c.getHsv(&h, &s, &v, &a);
      if (h < 0) continue;  // grey has no hue to turn
      c.setHsv((h + turn) % 360, s, v, a);
      // The sum wraps around: hue 300 turned by 90 gives 390, stored as 30.
      line[x] = c.rgba();
    }
  }
  return out;
}

void drawCharacterFrame(QPainter& painter, const QRectF& target, const QImage& sheet,
                        const CharacterSprite& sprite) {
  const QImage frame = characterFrameImage(sheet, sprite);
  painter.save();
  if (frame.isNull()) {
    const int size = static_cast<int>(std::min(target.width(), target.height()));
    if (size > 0) {
      const QPixmap symbol = iconPixmap(QStringLiteral("person"), size, Theme::instance().colors().textMuted);
      painter.drawPixmap(QPointF(target.center().x() - size / 2.0, target.center().y() - size / 2.0), symbol);
    }
    painter.restore();
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  double scale = std::min(target.width() / frame.width(), target.height() / frame.height());
  // Enlarging uses whole steps so that pixels stay equally large: a 32x48 frame in a 150x150
  // target fits 3.125 times, is drawn 3 times as large at 96x144, and the rest becomes margin.
  // Below 1 the fraction is kept, or the scale would drop to 0.
  if (scale >= 1) scale = std::floor(scale);
  const QSizeF size(frame.width() * scale, frame.height() * scale);
  const QRectF placed(target.center().x() - size.width() / 2, target.center().y() - size.height() / 2,
                      size.width(), size.height());
  painter.drawImage(placed, frame);
  painter.restore();
}

}  // namespace tavrel::ui
