#pragma once
// The toast at the bottom right: one message at a time, a heading by kind,
// selectable text, Copy and Dismiss, and a countdown that stops while the
// pointer is over it.

#include <QTimer>
#include <QWidget>

#include "ui/shell/model/shell_toast_model.h"

class QLabel;
class QScrollArea;
class QPushButton;
class QToolButton;

namespace tavrel::ui {

class ShellSpinner;

class ShellToast : public QWidget {
  Q_OBJECT
 public:
  explicit ShellToast(shell::Clock clock = shell::steadyClock(), QWidget* parent = nullptr);

  void showMessage(const shell::ToastMessage& message);
  void dismiss();
  // One countdown step (the 50 ms timer calls it; tests call it with their clock).
  void tick();
  void retranslate();

  const shell::ToastCountdown& countdown() const { return countdown_; }
  QString headingText() const;
  QString messageText() const;
  QPushButton* copyButton() const { return copy_; }
  QToolButton* dismissButton() const { return dismiss_; }
  // The glyph beside the heading (none while loading).
  QLabel* kindGlyph() const { return icon_; }

 Q_SIGNALS:
  void visibilityChanged();

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void refresh();

  shell::ToastCountdown countdown_;
  QTimer timer_;
  ShellSpinner* spinner_;
  QLabel* icon_;
  QLabel* heading_;
  QLabel* text_;
  QScrollArea* scroll_;
  QPushButton* copy_;
  QToolButton* dismiss_;
  bool shownCopied_ = false;
};

}  // namespace tavrel::ui
