#pragma once
// The dialog stack: every open modal dialog that closes on Escape pushes its
// close action here and removes it when it closes. A window-level Escape that
// nothing else consumed calls the topmost action.
//
// ShellDialog does this by itself and dims the window behind it; a click on that
// backdrop closes the dialog only when closeOnBackdropClick is set.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QPushButton;

namespace tavrel::ui {

class DialogStack {
 public:
  static DialogStack& instance();

  using Token = quint64;
  Token push(std::function<void()> close);
  void remove(Token token);
  // Calls the topmost close action; false when the stack is empty.
  bool closeTop();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    Token token;
    std::function<void()> close;
  };
  std::vector<Entry> entries_;
  Token next_ = 1;
};

class ShellDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ShellDialog(QWidget* parent = nullptr);
  ~ShellDialog() override;

  void setCloseOnBackdropClick(bool close) { closeOnBackdrop_ = close; }

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  DialogStack::Token token_ = 0;
  QPointer<QWidget> backdrop_;
  bool closeOnBackdrop_ = false;
};

// A question in the window's own dialog style: a heading, the question, an
// optional paragraph of details and one button per answer. It opens without
// blocking; the answer comes through `answered` exactly once. Enter picks the
// default answer; Escape, the backdrop or closing the dialog pick `cancelId`.
class QuestionDialog : public ShellDialog {
  Q_OBJECT
 public:
  struct Choice {
    int id;
    QString label;
  };
  QuestionDialog(const QString& title, const QString& text, const QString& details,
                 std::vector<Choice> choices, int defaultId, int cancelId, QWidget* parent);

  QPushButton* button(int id) const;
  int defaultId() const { return defaultId_; }
  QString text() const;
  QString details() const;

  void done(int result) override;

 Q_SIGNALS:
  void answered(int id);

 private:
  std::vector<std::pair<int, QPushButton*>> buttons_;
  int defaultId_;
  int cancelId_;
  int chosen_;
  bool sent_ = false;
  QString text_;
  QString details_;
};

}  // namespace tavrel::ui
