#pragma once
// The blocking progress overlay: a layer over the whole window that takes all
// pointer input and shows a spinner, a title, a description and, while the
// converter reports it, which file is being converted ("n of m" and its name).

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace tavrel::ui {

class ShellOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit ShellOverlay(QWidget* parent);

  void showOverlay(const QString& title, const QString& description);
  void hideOverlay();
  // Converter progress: file `index` of `total`, its name.
  void setProgress(int index, int total, const QString& name);
  void retranslate();

  QString title() const;
  QString description() const;
  QString progressText() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  // Where the keyboard focus was when the overlay came: it goes back there.
  QPointer<QWidget> focusBefore_;

  QWidget* card_;
  QLabel* title_;
  QLabel* description_;
  QLabel* progress_;
  QProgressBar* bar_;
  int index_ = 0, total_ = 0;
  QString name_;
};

}  // namespace tavrel::ui
