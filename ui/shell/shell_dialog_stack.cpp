#include "ui/shell/shell_dialog_stack.h"

#include <QMouseEvent>
#include <QPainter>

namespace tavrel::ui {

DialogStack& DialogStack::instance() {
  static DialogStack stack;
  return stack;
}

DialogStack::Token DialogStack::push(std::function<void()> close) {
  const Token t = next_++;
  entries_.push_back({t, std::move(close)});
  return t;
}

void DialogStack::remove(Token token) {
  std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

bool DialogStack::closeTop() {
  if (entries_.empty()) return false;
  // The action normally removes its own entry; copy it first.
  auto close = entries_.back().close;
  if (close) close();
  return true;
}

namespace {

// Dims the window behind a dialog; a click may close it.
class Backdrop : public QWidget {
 public:
  Backdrop(QWidget* window, std::function<void()> onClick) : QWidget(window), onClick_(std::move(onClick)) {
    setGeometry(window->rect());
    setAttribute(Qt::WA_NoSystemBackground);
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
  }
  void mousePressEvent(QMouseEvent*) override {
    if (onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

ShellDialog::ShellDialog(QWidget* parent) : QDialog(parent) {
  setModal(true);
}

ShellDialog::~ShellDialog() {
  if (token_) DialogStack::instance().remove(token_);
  delete backdrop_;
}

void ShellDialog::showEvent(QShowEvent* e) {
  if (!token_) token_ = DialogStack::instance().push([this] { reject(); });
  if (!backdrop_ && parentWidget()) {
    backdrop_ = new Backdrop(parentWidget()->window(), [this] {
      if (closeOnBackdrop_) reject();
    });
    backdrop_->show();
    backdrop_->raise();
  }
  QDialog::showEvent(e);
}

void ShellDialog::hideEvent(QHideEvent* e) {
  if (token_) DialogStack::instance().remove(token_);
  token_ = 0;
  delete backdrop_;
  QDialog::hideEvent(e);
}

}  // namespace tavrel::ui
