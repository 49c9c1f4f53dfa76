/*
 * Dims the parent widget and swallows input while long work runs, with a card in the middle that
 * tells what is going on. showOverlay starts a fresh state, remembers the focused widget and takes
 * the focus; setProgress may then be called repeatedly; hideOverlay gives the focus back. The last
 * progress values are kept as fields so that retranslate can rebuild the line in another language.
 */
#include "ui/shell/shell_overlay.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/shell/i18n.h"
#include "ui/shell/shell_spinner.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

ShellOverlay::ShellOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName("shellOverlay");
  setAttribute(Qt::WA_NoSystemBackground);
  // Lets the overlay hold the keyboard focus, so that key presses arrive at event below.
  setFocusPolicy(Qt::StrongFocus);
  auto* outer = new QVBoxLayout(this);
  outer->setAlignment(Qt::AlignCenter);
  card_ = new QWidget(this);
  card_->setObjectName("shellOverlayCard");
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setFixedWidth(420);
  auto* v = new QVBoxLayout(card_);
  v->setContentsMargins(28, 26, 28, 24);
  v->setSpacing(10);
  auto* spinner = new ShellSpinner(36, card_);
  v->addWidget(spinner, 0, Qt::AlignHCenter);
  title_ = new QLabel(card_);
  QFont tf = title_->font();
  tf = scaledFont(tf, 1.25);
  tf.setBold(true);
  title_->setFont(tf);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  description_ = new QLabel(card_);
  description_->setAlignment(Qt::AlignCenter);
  description_->setWordWrap(true);
  description_->setObjectName("shellMuted");
  description_->setProperty("role", "muted");
  bar_ = new QProgressBar(card_);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  progress_ = new QLabel(card_);
  progress_->setAlignment(Qt::AlignCenter);
  progress_->setObjectName("shellMuted");
  progress_->setProperty("role", "muted");
  v->addWidget(title_);
  v->addWidget(description_);
  v->addSpacing(4);
  v->addWidget(bar_);
  v->addWidget(progress_);
  outer->addWidget(card_);
  // An explicit hide keeps the overlay hidden when the parent is shown later.
  hide();
}

void ShellOverlay::showOverlay(const QString& title, const QString& description) {
  title_->setText(title);
  description_->setText(description);
  description_->setVisible(!description.isEmpty());
  // Clears the previous job's progress, so a later retranslate does not bring its line back.
  index_ = total_ = 0;
  name_.clear();
  bar_->hide();
  progress_->hide();
  if (parentWidget()) setGeometry(parentWidget()->rect());
  // Only the step from hidden to shown records the focus. On a second call the overlay itself has
  // it, and recording again would lose the widget to return to.
  if (isHidden()) {
    QWidget* focus = window()->focusWidget();
    focusBefore_ = focus && focus != this && !isAncestorOf(focus) ? focus : nullptr;
  }
  show();
  raise();
  setFocus();
}

void ShellOverlay::hideOverlay() {
  QWidget* focus = window()->focusWidget();
  // Asked before hide(), because hiding moves the focus away. If another widget has taken the
  // focus meanwhile, it keeps it.
  const bool hadFocus = focus == this || isAncestorOf(focus);
  hide();
  // The user carries on where they were (the map canvas keeps its keys).
  if (hadFocus && focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled())
    focusBefore_->setFocus(Qt::OtherFocusReason);
  focusBefore_ = nullptr;
}

void ShellOverlay::setProgress(int index, int total, const QString& name) {
  // A report that arrives after hideOverlay is dropped.
  if (isHidden()) return;
  index_ = index;
  total_ = total;
  name_ = name;
  // The range comes before the value, since QProgressBar ignores a value outside its range. A
  // total of 0 becomes 1, because a range of 0 to 0 would show a busy animation.
  bar_->setRange(0, qMax(1, total));
  bar_->setValue(index);
  bar_->show();
  retranslate();
}

// Rebuilds the progress line alone; title and description arrive as finished text from the caller.
void ShellOverlay::retranslate() {
  if (total_ <= 0) {
    progress_->hide();
    return;
  }
  progress_->setText(ui::tr("app.conversionProgress", {{"index", index_}, {"total", total_}, {"name", name_}},
                            QStringLiteral("{{index}} of {{total}} · {{name}}")));
  progress_->show();
}

QString ShellOverlay::title() const {
  return title_->text();
}
QString ShellOverlay::description() const {
  return description_->text();
}
QString ShellOverlay::progressText() const {
  // The label keeps old text while hidden, so its hidden state decides.
  return progress_->isHidden() ? QString() : progress_->text();
}

void ShellOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // 120 of 255 is about 47 percent black, so the content below stays visible.
  p.fillRect(rect(), QColor(0, 0, 0, 120));
}

bool ShellOverlay::event(QEvent* e) {
  switch (e->type()) {
    // Everything under the overlay is out of reach while it shows.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
      // Returning here skips QWidget::event, so Tab does not move the focus out and nothing passes
      // on to the parent.
      e->accept();
      return true;
    default:
      return QWidget::event(e);
  }
}

}  // namespace tavrel::ui
