/*
 * Shows a message with a heading, a glyph or spinner and a coloured strip, and takes it away when
 * its time runs out. showMessage() hands the message to the countdown, fills the widgets through
 * refresh() and starts the timer. Each timer tick asks the countdown whether time is up, and both
 * expiry and the Dismiss button end in dismiss(). The countdown owns the current message and is
 * told about hovering and copying, so refresh() and paintEvent() read the message from it on each
 * call.
 */
#include "ui/shell/shell_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/shell_spinner.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

using shell::ToastHeading;
using shell::ToastType;

namespace {
// Kinds differ by glyph as well as by colour, and the information colour is
// not the accent, so an error never looks like information under any accent.
QColor kindColor(ToastType type) {
  const ThemeColors& colors = Theme::instance().colors();
  switch (type) {
    case ToastType::Error:
      return colors.danger;
    case ToastType::Success:
      return colors.success;
    // Loading lands here with Info: its icon is hidden, but the strip in paintEvent() still takes
    // this colour.
    default:
      return colors.info;
  }
}

QString kindIcon(ToastType type) {
  switch (type) {
    case ToastType::Error:
      return QStringLiteral("warning");
    case ToastType::Success:
      return QStringLiteral("check_circle");
    default:
      return QStringLiteral("info");
  }
}
}  // namespace

ShellToast::ShellToast(shell::Clock clock, QWidget* parent) : QWidget(parent), countdown_(std::move(clock)) {
  setObjectName("shellToast");
  setAttribute(Qt::WA_StyledBackground, false);
  setFixedWidth(380);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 12, 12);
  outer->setSpacing(6);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  spinner_ = new ShellSpinner(16, this);
  icon_ = new QLabel(this);
  icon_->setFixedSize(18, 18);
  heading_ = new QLabel(this);
  QFont hf = heading_->font();
  hf.setBold(true);
  heading_->setFont(hf);
  dismiss_ = new QToolButton(this);
  dismiss_->setAutoRaise(true);
  dismiss_->setFixedSize(24, 24);
  dismiss_->setIconSize(QSize(14, 14));
  // The application style sheet gives tool buttons 14 px of side padding, which alone exceeds this
  // 24 px button, so the padding is reset here.
  dismiss_->setStyleSheet(
      "QToolButton { border: none; background: transparent; padding: 0; border-radius: 6px; }"
      "QToolButton:hover { background: rgba(127,127,127,0.18); }");
  dismiss_->setCursor(Qt::PointingHandCursor);
  top->addWidget(spinner_);
  top->addWidget(icon_);
  top->addWidget(heading_, 1);
  top->addWidget(dismiss_);
  outer->addLayout(top);

  // Selectable text that keeps its line breaks and scrolls when long.
  text_ = new QLabel;
  text_->setObjectName("toastText");
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("toastScroll");
  // The label was made without a parent; the scroll area takes ownership of it here.
  scroll_->setWidget(text_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The application style sheet paints scroll areas and their content in the window colour, which
  // would hide the background drawn in paintEvent().
  scroll_->setStyleSheet(
      "QScrollArea#toastScroll, QScrollArea#toastScroll > QWidget > QWidget "
      "{ background: transparent; border: none; }");
  scroll_->viewport()->setAutoFillBackground(false);
  // Must come after setWidget(), which switches this property on for the label.
  text_->setAutoFillBackground(false);
  outer->addWidget(scroll_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  copy_ = new QPushButton(this);
  copy_->setCursor(Qt::PointingHandCursor);
  copy_->setIconSize(QSize(14, 14));
  buttons->addWidget(copy_);
  outer->addLayout(buttons);

  connect(copy_, &QPushButton::clicked, this, [this] {
    if (auto* m = countdown_.message())
      QGuiApplication::clipboard()->setText(QString::fromStdString(m->text));
    // The refresh() below shows the copied label at once; tick() changes it back when the
    // countdown stops reporting the copy.
    countdown_.markCopied();
    refresh();
  });
  connect(dismiss_, &QToolButton::clicked, this, &ShellToast::dismiss);

  timer_.setInterval(static_cast<int>(shell::kToastTickMs));
  connect(&timer_, &QTimer::timeout, this, &ShellToast::tick);
  // An explicit hide keeps the toast from appearing along with its parent. retranslate() comes
  // last because it runs refresh(), which touches the child widgets created above.
  hide();
  retranslate();
}

void ShellToast::showMessage(const shell::ToastMessage& message) {
  countdown_.show(message);
  // A pointer that already rests on the toast sends no new enter event, so the hover state is read
  // directly for the new message.
  countdown_.setHovered(underMouse());
  text_->setText(QString::fromStdString(message.text));
  // An earlier long message may have been left scrolled down.
  scroll_->verticalScrollBar()->setValue(0);
  refresh();
  show();
  raise();
  timer_.start();
  Q_EMIT visibilityChanged();
}

void ShellToast::dismiss() {
  countdown_.dismiss();
  timer_.stop();
  hide();
  Q_EMIT visibilityChanged();
}

void ShellToast::tick() {
  if (countdown_.tick()) {
    dismiss();
    return;
  }
  // Ticks are frequent, so the widgets are rebuilt only when the copied state differs from what
  // the button shows.
  if (shownCopied_ != countdown_.showsCopied()) refresh();
}

QString ShellToast::headingText() const {
  return heading_->text();
}
QString ShellToast::messageText() const {
  return text_->text();
}

void ShellToast::retranslate() {
  dismiss_->setToolTip(ui::tr("toast.dismiss"));
  refresh();
}

void ShellToast::refresh() {
  // Null before the first message, as when the constructor gets here; the toast is then laid out
  // as Info.
  const auto* m = countdown_.message();
  const ToastType type = m ? m->type : ToastType::Info;
  // The heading depends on the timeout as well as the type, while the spinner and glyph below
  // depend on the type alone.
  const auto heading = shell::toastHeadingFor(type, countdown_.timeout());
  switch (heading) {
    case ToastHeading::Processing:
      heading_->setText(ui::tr("toast.processingTitle"));
      break;
    case ToastHeading::Error:
      heading_->setText(ui::tr("toast.errorTitle"));
      break;
    case ToastHeading::Success:
      heading_->setText(ui::tr("toast.successTitle"));
      break;
    case ToastHeading::Information:
      heading_->setText(ui::tr("toast.infoTitle"));
      break;
  }
  spinner_->setVisible(type == ToastType::Loading);
  icon_->setVisible(type != ToastType::Loading);
  icon_->setPixmap(iconPixmap(kindIcon(type), 18, kindColor(type), devicePixelRatioF()));
  dismiss_->setIcon(ui::icon(QStringLiteral("close"), palette().color(QPalette::WindowText)));
  shownCopied_ = countdown_.showsCopied();
  copy_->setText(shownCopied_ ? ui::tr("toast.copied") : ui::tr("toast.copy"));
  copy_->setIcon(ui::icon(countdown_.showsCopied() ? QStringLiteral("check") : QStringLiteral("content_copy"),
                          palette().color(QPalette::ButtonText)));
  // Up to eight lines, then the text scrolls.
  const int textWidth = width() - 28 - scroll_->verticalScrollBar()->sizeHint().width();
  // The 28 above is the left and right margins, 16 + 12, so a 380 px toast leaves 352 px less the
  // scroll bar. The bar's width is taken off even when it is hidden, so the text does not need
  // more lines once it appears.
  const int needed = text_->heightForWidth(qMax(100, textWidth));
  const int maxHeight = QFontMetrics(text_->font()).lineSpacing() * 8;
  // With a line spacing of 17 px the height stays between 17 and 136 px, so even an empty message
  // keeps one line.
  scroll_->setFixedHeight(qBound(QFontMetrics(text_->font()).lineSpacing(), needed, maxHeight));
  // The width is fixed, so only the height follows the text.
  adjustSize();
  update();
}

void ShellToast::enterEvent(QEnterEvent*) {
  countdown_.setHovered(true);
}
void ShellToast::leaveEvent(QEvent*) {
  countdown_.setHovered(false);
}

void ShellToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards puts the 1 px outline on pixel centres, which keeps its straight edges
  // sharp.
  QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(r, 10, 10);
  p.fillPath(path, palette().color(QPalette::Base));
  QColor border = palette().color(QPalette::WindowText);
  border.setAlphaF(0.14);
  p.setPen(QPen(border, 1));
  p.drawPath(path);
  const auto* m = countdown_.message();
  // A strip in the kind's colour on the left edge.
  QPainterPath strip;
  strip.addRoundedRect(QRectF(r.left(), r.top(), 4, r.height()), 2, 2);
  // Filled after the outline so that it covers the outline's left edge.
  p.fillPath(strip, kindColor(m ? m->type : ToastType::Info));
}

}  // namespace tavrel::ui
