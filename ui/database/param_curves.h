#pragma once
// The graphs of a VX Ace class: one parameter's values over levels 1 to 99,
// and the EXP each level takes. A click picks the level whose cell the card
// edits.

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace tavrel::ui {

class CurveChart : public QWidget {
  Q_OBJECT
 public:
  explicit CurveChart(QWidget* parent = nullptr);
  // Values of levels 1..n; `maximum` the top of the scale (0: the largest value).
  void setValues(std::vector<int64_t> values, int64_t maximum, QColor colour);
  const std::vector<int64_t>& values() const { return values_; }
  void setSelectedLevel(int level);
  int selectedLevel() const { return selected_; }
  QSize sizeHint() const override { return {420, 140}; }

 Q_SIGNALS:
  void levelPicked(int level);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QRectF plotRect() const;
  std::vector<int64_t> values_;
  int64_t maximum_ = 0;
  QColor colour_{80, 140, 255};
  int selected_ = 1;
};

}  // namespace tavrel::ui
