#pragma once
// A small turning arc that says "working". Turns only while visible.

#include <QTimer>
#include <QWidget>

namespace tavrel::ui {

class ShellSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit ShellSpinner(int size = 18, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int size_;
  int angle_ = 0;
  QTimer timer_;
};

}  // namespace tavrel::ui
