#pragma once
// One frame of a character sheet, the way every view that shows a sprite draws
// it: cut by the sheet rules, optionally hue-rotated, scaled without smoothing.

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "rpg/schema.h"
#include "ui/assets/model/character_sheet.h"

namespace tavrel::ui {

struct CharacterSprite {
  QString name;  // sheet name without folder and ending
  rpg::Engine engine = rpg::Engine::VxAce;
  assets::CharacterFrame frame;
  int hue = 0;  // degrees
};

// The frame's pixels; null when the sheet is null or too small to hold a frame.
QImage characterFrameImage(const QImage& sheet, const CharacterSprite& sprite);
// The image with every pixel's hue turned by `degrees` (alpha kept).
QImage hueRotated(const QImage& image, int degrees);
// Draws the frame centred in `target`, scaled by whole steps where it fits
// (never smoothed); without a frame, a placeholder symbol.
void drawCharacterFrame(QPainter& painter, const QRectF& target, const QImage& sheet,
                        const CharacterSprite& sprite);

}  // namespace tavrel::ui
