#pragma once
// The external-change banner under the header: the engine's editor changed the
// binary data; offers Unpack Changes and Dismiss.

#include <QWidget>

class QLabel;
class QPushButton;

namespace tavrel::ui {

class ShellSpinner;

class ShellBanner : public QWidget {
  Q_OBJECT
 public:
  explicit ShellBanner(QWidget* parent = nullptr);

  // `file` empty: the newest data file is not known.
  void setFile(const QString& file);
  void setBusy(bool processing, bool unpacking);
  void retranslate();

  QString text() const;
  QPushButton* unpackButton() const { return unpack_; }
  QPushButton* dismissButton() const { return dismiss_; }

 Q_SIGNALS:
  void unpackRequested();
  void dismissRequested();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString file_;
  QLabel* icon_;
  QLabel* text_;
  ShellSpinner* spinner_;
  QPushButton* unpack_;
  QPushButton* dismiss_;
};

}  // namespace tavrel::ui
