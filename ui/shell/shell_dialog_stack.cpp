/*
 * Keeps a list of open dialogs with an action to close each, so the most recent one can be closed
 * from outside. ShellDialog registers itself when shown, dims the parent's window, and takes its
 * entry off again when hidden. QuestionDialog builds on that: a button stores its id and accepts,
 * and done turns either a click or a rejection into one answered signal.
 */
#include "ui/shell/shell_dialog_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrel::ui {

DialogStack& DialogStack::instance() {
  static DialogStack stack;
  return stack;
}

// ShellDialog reads token 0 as "not on the stack", so a token handed out must never be 0.
DialogStack::Token DialogStack::push(std::function<void()> close) {
  const Token t = next_++;
  entries_.push_back({t, std::move(close)});
  return t;
}

// Dialogs need not close in the order they opened, so the entry may sit anywhere. An unknown token
// removes nothing.
void DialogStack::remove(Token token) {
  std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

// Returns whether there was an entry, even if its action is empty. The entry is not popped here:
// for a ShellDialog, reject hides the dialog and hideEvent removes it.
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
    // The backdrop is in no layout, so it watches the window's resize events to keep covering it.
    // The filter returns false, which lets the window handle them too.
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
  // The stored action captures this, so an entry that outlived the dialog would call into a
  // destroyed object.
  if (token_) DialogStack::instance().remove(token_);
  delete backdrop_;
}

void ShellDialog::showEvent(QShowEvent* e) {
  // The token check keeps a repeated show event from adding a second entry for the same dialog.
  if (!token_) token_ = DialogStack::instance().push([this] { reject(); });
  if (!backdrop_ && parentWidget()) {
    // The backdrop belongs to the top-level window, so it covers all of it even when the parent is
    // a small inner widget.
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

QuestionDialog::QuestionDialog(const QString& title, const QString& text, const QString& details,
                               std::vector<Choice> choices, int defaultId, int cancelId, QWidget* parent)
    : ShellDialog(parent),
      defaultId_(defaultId),
      cancelId_(cancelId),
      chosen_(cancelId),
      text_(text),
      details_(details) {
  setObjectName(QStringLiteral("questionDialog"));
  setWindowTitle(title);
  setMinimumWidth(420);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 22, 24, 18);
  v->setSpacing(10);
  auto* heading = new QLabel(title, this);
  heading->setProperty("role", "cardTitle");
  heading->setTextFormat(Qt::PlainText);
  v->addWidget(heading);
  auto* body = new QLabel(text, this);
  body->setObjectName(QStringLiteral("questionText"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  v->addWidget(body);
  if (!details.isEmpty()) {
    auto* more = new QLabel(details, this);
    more->setObjectName(QStringLiteral("questionDetails"));
    more->setProperty("role", "muted");
    more->setTextFormat(Qt::PlainText);
    more->setWordWrap(true);
    more->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(more);
  }
  v->addSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  for (const Choice& c : choices) {
    auto* b = new QPushButton(c.label, this);
    // Buttons in a dialog are auto-default unless told otherwise, and the focused one would then
    // take Enter. Switched off, Enter stays with the button of defaultId.
    b->setAutoDefault(false);
    if (c.id == defaultId) {
      b->setDefault(true);
      b->setProperty("role", "primary");
    }
    // c refers into choices, which is gone once the constructor returns, so the lambda captures a
    // copy of the id.
    const int id = c.id;
    connect(b, &QPushButton::clicked, this, [this, id] {
      chosen_ = id;
      accept();
    });
    row->addWidget(b);
    buttons_.emplace_back(c.id, b);
  }
  v->addLayout(row);
  if (QPushButton* d = button(defaultId)) d->setFocus();
}

QPushButton* QuestionDialog::button(int id) const {
  for (const auto& [bid, b] : buttons_)
    if (bid == id) return b;
  return nullptr;
}

QString QuestionDialog::text() const {
  return text_;
}

QString QuestionDialog::details() const {
  return details_;
}

// With ids 1 Save, 2 Discard and cancelId 0, clicking Discard sets chosen_ to 2 before accept
// comes here, and answered(2) follows. Escape arrives as Rejected and gives answered(0).
void QuestionDialog::done(int result) {
  // Escape, the backdrop and the window's close button all reject: Cancel.
  if (result == QDialog::Rejected) chosen_ = cancelId_;
  ShellDialog::done(result);
  // Checked after the base call, so the dialog is already hidden when receivers get the answer. A
  // dialog shown again does not emit a second one.
  if (sent_) return;
  sent_ = true;
  Q_EMIT answered(chosen_);
}

}  // namespace tavrel::ui
