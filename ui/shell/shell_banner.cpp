/*
 * Draws an amber strip with a warning text, a spinner and two buttons. It takes no action itself:
 * clicks leave as signals, and the owner feeds state back through setFile and setBusy. The wording
 * is rebuilt in retranslate from file_, so a new file name and a new language take the same path.
 */
#include "ui/shell/shell_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/shell_spinner.h"

namespace tavrel::ui {

namespace {
const QColor kAmber("#f59e0b");
}

ShellBanner::ShellBanner(QWidget* parent) : QWidget(parent) {
  setObjectName("shellBanner");
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(16, 8, 12, 8);
  h->setSpacing(10);
  icon_ = new QLabel(this);
  icon_->setPixmap(iconPixmap(QStringLiteral("warning"), 18, kAmber, devicePixelRatioF()));
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  // A file name goes into this text, so plain text keeps angle brackets or ampersands in it from
  // being read as markup.
  text_->setTextFormat(Qt::PlainText);
  spinner_ = new ShellSpinner(14, this);
  spinner_->hide();
  unpack_ = new QPushButton(this);
  unpack_->setObjectName("primaryButton");
  unpack_->setProperty("role", "primary");
  unpack_->setCursor(Qt::PointingHandCursor);
  unpack_->setIconSize(QSize(14, 14));
  dismiss_ = new QPushButton(this);
  dismiss_->setCursor(Qt::PointingHandCursor);
  h->addWidget(icon_);
  h->addWidget(text_, 1);
  h->addWidget(spinner_);
  h->addWidget(unpack_);
  h->addWidget(dismiss_);
  connect(unpack_, &QPushButton::clicked, this, &ShellBanner::unpackRequested);
  connect(dismiss_, &QPushButton::clicked, this, &ShellBanner::dismissRequested);
  retranslate();
}

void ShellBanner::setFile(const QString& file) {
  file_ = file;
  retranslate();
}

void ShellBanner::setBusy(bool processing, bool unpacking) {
  // With processing true and unpacking false the button is disabled but no spinner shows. Dismiss
  // stays usable in both states.
  unpack_->setEnabled(!processing && !unpacking);
  spinner_->setVisible(unpacking);
}

void ShellBanner::retranslate() {
  // ui::tr is spelled out because a bare tr inside a QWidget member would find QObject::tr.
  const QString file = file_.isEmpty() ? ui::tr("sync.binaryDataFiles") : file_;
  text_->setText(ui::tr("sync.externalChanges", {{"file", file}}));
  unpack_->setText(ui::tr("sync.unpackChangesButton"));
  unpack_->setIcon(ui::icon(QStringLiteral("download"), QColor(Qt::white)));
  dismiss_->setText(ui::tr("sync.dismissButton"));
  dismiss_->setToolTip(ui::tr("sync.dismissTooltip"));
}

QString ShellBanner::text() const {
  return text_->text();
}

void ShellBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor bg = kAmber;
  bg.setAlphaF(0.14);
  p.fillRect(rect(), bg);
  QColor line = kAmber;
  line.setAlphaF(0.5);
  // Painted over the tint, so the last pixel row, y = 47 at a height of 48, comes out stronger.
  p.fillRect(QRect(0, height() - 1, width(), 1), line);
}

}  // namespace tavrel::ui
