/*
 * Steps an angle from a timer and repaints a faint ring with a highlighted arc at that angle; the
 * show and hide events start and stop the timer.
 */
#include "ui/shell/shell_spinner.h"

#include <QPainter>

namespace tavrel::ui {

ShellSpinner::ShellSpinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setInterval(40);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // 15 steps of 24 degrees at 40 ms make one turn in 600 ms.
    angle_ = (angle_ + 24) % 360;
    update();
  });
}

void ShellSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = qMax(2.0, size_ / 8.0);
  QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
  QColor track = palette().color(QPalette::WindowText);
  track.setAlphaF(0.15);
  p.setPen(QPen(track, w));
  p.drawEllipse(r);
  p.setPen(QPen(palette().color(QPalette::Highlight), w, Qt::SolidLine, Qt::RoundCap));
  // Qt counts sixteenths of a degree anticlockwise, so the minus sign turns the 100-degree arc
  // clockwise.
  p.drawArc(r, -angle_ * 16, 100 * 16);
}

void ShellSpinner::showEvent(QShowEvent*) {
  timer_.start();
}
void ShellSpinner::hideEvent(QHideEvent*) {
  timer_.stop();
}

}  // namespace tavrel::ui
