#pragma once
// Drawing surfaces of the asset picker: a picture over a checkerboard at 1x or
// 2x, the same with a character sheet's frame grid, and a small animated frame.

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "rpg/schema.h"
#include "ui/assets/character_frame.h"
#include "ui/assets/model/character_sheet.h"

namespace tavrel::ui {

// Paints a light/dark checkerboard under transparent pixels.
void paintCheckerboard(QPainter& painter, const QRect& area, int square = 8);

class CheckerImageView : public QWidget {
  Q_OBJECT
 public:
  explicit CheckerImageView(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  void setZoom(int zoom);
  const QImage& image() const { return image_; }
  int zoom() const { return zoom_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  QImage image_;
  int zoom_ = 1;
};

class CharacterSheetView : public CheckerImageView {
  Q_OBJECT
 public:
  explicit CharacterSheetView(QWidget* parent = nullptr);
  void setSheet(const QImage& sheet, bool single, rpg::Engine engine);
  void setFrame(const assets::CharacterFrame& frame);
  // The grid cell under a point of the widget; none outside the sheet.
  std::optional<assets::Cell> cellAt(const QPoint& pos) const;
  // The widget rectangle of a grid cell.
  QRect cellRect(assets::Cell cell) const;
  assets::Cell cells() const { return assets::sheetCells(single_, engine_); }

 Q_SIGNALS:
  void cellClicked(assets::Cell cell);
  void cellDoubleClicked(assets::Cell cell);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  bool single_ = false;
  rpg::Engine engine_ = rpg::Engine::VxAce;
  assets::CharacterFrame frame_;
};

// A 40 px preview that steps through the chosen direction's patterns.
class AnimatedFrameView : public QWidget {
  Q_OBJECT
 public:
  explicit AnimatedFrameView(QWidget* parent = nullptr);
  void setSprite(const QImage& sheet, const CharacterSprite& sprite);
  int shownPattern() const;
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QImage sheet_;
  CharacterSprite sprite_;
  int step_ = 0;
  QTimer timer_;
};

}  // namespace tavrel::ui
