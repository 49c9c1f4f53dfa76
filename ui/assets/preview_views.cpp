/*
 * Draws pictures over a checkerboard, lays a clickable frame grid over character sheets and plays
 * a small walking animation. The setters store what to show and schedule a repaint; the paint
 * handlers read that state and leave it unchanged. CheckerImageView resizes itself to the zoomed
 * picture, so widget coordinates map straight onto sheet cells. CharacterSheetView reports clicks
 * by signal and keeps its highlight where it is until setFrame is called. AnimatedFrameView
 * advances a step counter by timer while it is visible.
 */
#include "ui/assets/preview_views.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/shell/theme.h"

namespace tavrel::ui {

// Fills the area with one shade, then lays the other on alternate squares. Odd rows start one
// square further right: with 8 px squares, the row at top + 8 starts at left + 8. `square` must be
// positive, since the loops divide and step by it.
void paintCheckerboard(QPainter& painter, const QRect& area, int square) {
  const bool dark = Theme::instance().mode() == ThemeMode::Dark;
  const QColor a = dark ? QColor(0x2a, 0x2a, 0x36) : QColor(0xf2, 0xf2, 0xf2);
  const QColor b = dark ? QColor(0x36, 0x36, 0x44) : QColor(0xdc, 0xdc, 0xdc);
  painter.fillRect(area, a);
  for (int y = area.top(); y <= area.bottom(); y += square)
    for (int x = area.left() + (((y - area.top()) / square) % 2) * square; x <= area.right(); x += 2 * square)
      painter.fillRect(QRect(x, y, square, square).intersected(area), b);
}

CheckerImageView::CheckerImageView(QWidget* parent) : QWidget(parent) {}

void CheckerImageView::setImage(const QImage& image) {
  image_ = image;
  updateGeometry();
  resize(sizeHint());
  update();
}

void CheckerImageView::setZoom(int zoom) {
  // Values other than 2 fall back to 1x.
  zoom_ = zoom == 2 ? 2 : 1;
  updateGeometry();
  resize(sizeHint());
  update();
}

QSize CheckerImageView::sizeHint() const {
  if (image_.isNull()) return {0, 0};
  return image_.size() * zoom_;
}

void CheckerImageView::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  const QRect target(QPoint(0, 0), image_.size() * zoom_);
  paintCheckerboard(p, target);
  // Nearest-pixel scaling keeps pixel edges sharp at 2x instead of blurring them.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(target, image_);
}

CharacterSheetView::CharacterSheetView(QWidget* parent) : CheckerImageView(parent) {
  setMouseTracking(false);
  setCursor(Qt::PointingHandCursor);
}

void CharacterSheetView::setSheet(const QImage& sheet, bool single, rpg::Engine engine) {
  single_ = single;
  engine_ = engine;
  setImage(sheet);
}

void CharacterSheetView::setFrame(const assets::CharacterFrame& frame) {
  frame_ = frame;
  update();
}

// Both edges are truncated from the exact position, so neighbouring cells meet without gaps: 100
// px over 12 columns starts column 1 at 8 and column 2 at 16, with widths 8 and 9.
QRect CharacterSheetView::cellRect(assets::Cell cell) const {
  const assets::Cell n = cells();
  const double w = double(image_.width()) * zoom_ / n.column;
  const double h = double(image_.height()) * zoom_ / n.row;
  return QRect(int(cell.column * w), int(cell.row * h), int((cell.column + 1) * w) - int(cell.column * w),
               int((cell.row + 1) * h) - int(cell.row * h));
}

std::optional<assets::Cell> CharacterSheetView::cellAt(const QPoint& pos) const {
  if (image_.isNull()) return std::nullopt;
  const assets::Cell n = cells();
  const int w = image_.width() * zoom_;
  const int h = image_.height() * zoom_;
  // This bound keeps the division below in range: at width 96 with 12 columns, x = 95 gives column
  // 11, while 96 would give 12.
  if (pos.x() < 0 || pos.y() < 0 || pos.x() >= w || pos.y() >= h) return std::nullopt;
  return assets::Cell{pos.x() * n.column / w, pos.y() * n.row / h};
}

void CharacterSheetView::paintEvent(QPaintEvent* e) {
  // The base handler's painter is gone once it returns, so a second one may open on the widget.
  CheckerImageView::paintEvent(e);
  if (image_.isNull()) return;
  QPainter p(this);
  const ThemeColors& c = Theme::instance().colors();
  const assets::Cell n = cells();
  const int f = assets::patternsPerCharacter(engine_);
  const bool blocks = !(single_ || engine_ == rpg::Engine::Xp);
  QColor thin(255, 255, 255, 60);
  QColor heavy(255, 255, 255, 150);
  for (int col = 1; col < n.column; ++col) {
    const int x = cellRect({col, 0}).left();
    const bool edge = blocks && col % f == 0;
    p.setPen(QPen(edge ? heavy : thin, edge ? 2 : 1));
    p.drawLine(x, 0, x, image_.height() * zoom_);
  }
  for (int row = 1; row < n.row; ++row) {
    const int y = cellRect({0, row}).top();
    const bool edge = blocks && row % 4 == 0;
    p.setPen(QPen(edge ? heavy : thin, edge ? 2 : 1));
    p.drawLine(0, y, image_.width() * zoom_, y);
  }
  if (blocks) {
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    for (int i = 0; i < 8; ++i) {
      // Characters run four to a row, each f columns by 4 rows: with f = 3, number 5 starts at
      // column 3, row 4.
      const QRect r = cellRect({(i % 4) * f, (i / 4) * 4});
      const QRect label(r.left() + 1, r.top() + 1, 18, 13);
      p.fillRect(label, QColor(0, 0, 0, 150));
      p.setPen(Qt::white);
      p.drawText(label, Qt::AlignCenter, QStringLiteral("#%1").arg(i));
    }
  }
  const QRect chosen = cellRect(assets::cellOfFrame(frame_, single_, engine_));
  QColor fill = c.accent;
  fill.setAlpha(70);
  p.fillRect(chosen, fill);
  p.setPen(QPen(c.accent, 2));
  // Inset by one pixel so the 2 px pen stays inside the cell.
  p.drawRect(chosen.adjusted(1, 1, -1, -1));
}

void CharacterSheetView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (auto cell = cellAt(e->position().toPoint())) Q_EMIT cellClicked(*cell);
}

// QWidget's default handler would pass the second press to mousePressEvent and emit cellClicked
// again.
void CharacterSheetView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (auto cell = cellAt(e->position().toPoint())) Q_EMIT cellDoubleClicked(*cell);
}

AnimatedFrameView::AnimatedFrameView(QWidget* parent) : QWidget(parent) {
  setFixedSize(40, 40);
  timer_.setInterval(200);
  connect(&timer_, &QTimer::timeout, this, [this] {
    ++step_;
    update();
  });
}

void AnimatedFrameView::setSprite(const QImage& sheet, const CharacterSprite& sprite) {
  sheet_ = sheet;
  sprite_ = sprite;
  update();
}

int AnimatedFrameView::shownPattern() const {
  // Walking steps through the patterns and back: 0 1 2 1 (XP: 0 1 2 3).
  if (sprite_.engine == rpg::Engine::Xp) return step_ % 4;
  static constexpr int kWalk[] = {0, 1, 2, 1};
  // Step 5 gives index 1, pattern 1; step 7 gives index 3, the way back through pattern 1.
  return kWalk[step_ % 4];
}

void AnimatedFrameView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCheckerboard(p, rect(), 5);
  // The animation changes a copy, so sprite_ keeps the pattern it was given.
  CharacterSprite shown = sprite_;
  shown.frame.pattern = shownPattern();
  drawCharacterFrame(p, QRectF(rect()), sheet_, shown);
}

void AnimatedFrameView::showEvent(QShowEvent*) {
  timer_.start();
}
void AnimatedFrameView::hideEvent(QHideEvent*) {
  // step_ is kept, so the walk resumes where it stopped.
  timer_.stop();
}

}  // namespace tavrel::ui
