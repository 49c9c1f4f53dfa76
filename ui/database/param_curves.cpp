/*
 * Draws a list of values as bars, one per level, and turns a click into the level under it. The
 * setters store state and ask for a repaint; painting and clicking both divide plotRect by the
 * number of values, which keeps a click on the bar drawn there. Levels count from 1, values_ from
 * 0.
 */
#include "ui/database/param_curves.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrel::ui {

CurveChart::CurveChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("curveChart"));
  setMinimumHeight(120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CurveChart::setValues(std::vector<int64_t> values, int64_t maximum, QColor colour) {
  values_ = std::move(values);
  maximum_ = maximum;
  colour_ = colour;
  update();
}

void CurveChart::setSelectedLevel(int level) {
  // std::clamp needs its upper bound no lower than 1, which an empty list would break.
  selected_ = std::clamp(level, 1, std::max<int>(1, static_cast<int>(values_.size())));
  update();
}

QRectF CurveChart::plotRect() const {
  return QRectF(rect()).adjusted(6, 6, -6, -6);
}

void CurveChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(24, 28, 40));
  const QRectF r = plotRect();
  if (values_.empty()) return;
  int64_t top = maximum_;
  int64_t bottom = 0;
  for (int64_t v : values_) {
    top = std::max(top, v);
    bottom = std::min(bottom, v);
  }
  // When the values and maximum_ are all 0, yOf would divide by zero.
  if (top == bottom) top = bottom + 1;
  const size_t n = values_.size();
  const double barWidth = r.width() / static_cast<double>(n);
  auto yOf = [&](int64_t v) {
    return r.bottom() - (static_cast<double>(v - bottom) / static_cast<double>(top - bottom)) * r.height();
  };
  QColor fill = colour_;
  fill.setAlpha(150);
  for (size_t i = 0; i < n; ++i) {
    const double x = r.left() + barWidth * static_cast<double>(i);
    const double y = yOf(values_[i]);
    p.fillRect(QRectF(x, y, std::max(1.0, barWidth - 0.5), yOf(bottom) - y),
               static_cast<int>(i) + 1 == selected_ ? QColor(255, 255, 255) : fill);
  }
  p.setPen(QColor(60, 66, 84));
  p.drawRect(r);
}

void CurveChart::mousePressEvent(QMouseEvent* event) {
  const QRectF r = plotRect();
  if (values_.empty() || r.width() <= 0) return;
  const double at = (event->position().x() - r.left()) / r.width();
  // Of 99 values, a click at the middle gives 49.5, cut to 49, so level 50. The clamp catches
  // clicks in the margin.
  const int level = std::clamp(static_cast<int>(at * static_cast<double>(values_.size())) + 1, 1,
                               static_cast<int>(values_.size()));
  setSelectedLevel(level);
  Q_EMIT levelPicked(level);
}

}  // namespace tavrel::ui
