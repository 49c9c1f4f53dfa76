#include "ui/shell/shell_sidebar.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"

namespace tavrel::ui {

namespace {
constexpr int kRowHeight = 34;
constexpr int kHeadingHeight = 28;
constexpr int kMargin = 8;
}  // namespace

ShellSidebar::ShellSidebar(QWidget* parent) : QWidget(parent) {
  setObjectName("shellSidebar");
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  relayout();
}

void ShellSidebar::setSections(const QString& engine, const shell::SectionCounts& counts) {
  engine_ = engine;
  counts_ = counts;
  relayout();
}

void ShellSidebar::setCurrent(const QString& sectionId) {
  current_ = QString::fromUtf8(shell::sidebarEntryFor(sectionId.toStdString()).data());
  update();
}

QStringList ShellSidebar::listedSections() const {
  QStringList out;
  for (const auto& r : rows_)
    if (r.kind == Row::Entry) out << r.id;
  return out;
}

QString ShellSidebar::countText(const QString& sectionId) const {
  auto n = shell::shownCount(counts_, sectionId.toStdString());
  return n ? QString::number(*n) : QString();
}

QRect ShellSidebar::rowRect(const QString& sectionId) const {
  int i = entryIndex(sectionId);
  return i < 0 ? QRect() : placedRect(static_cast<size_t>(i));
}

QRect ShellSidebar::placedRect(size_t i) const {
  QRect r = rows_[i].rect;
  if (r.top() < 0) r.moveTop(height() - kMargin - kRowHeight);
  r.setLeft(0);
  r.setWidth(width());
  return r;
}

int ShellSidebar::entryIndex(const QString& id) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == Row::Entry && rows_[i].id == id) return static_cast<int>(i);
  return -1;
}

QSize ShellSidebar::sizeHint() const {
  return {kCollapsedWidth, 400};
}

void ShellSidebar::relayout() {
  rows_.clear();
  int y = kMargin;
  shell::SectionGroup group = shell::SectionGroup::Footer;
  bool first = true;
  const auto sections = shell::visibleSections(engine_.toStdString(), counts_);
  for (const auto* s : sections) {
    if (s->group == shell::SectionGroup::Footer) continue;
    if (first || s->group != group) {
      group = s->group;
      const char* key = group == shell::SectionGroup::GameLogic ? "sidebar.gameLogic" : "sidebar.database";
      rows_.push_back({Row::Heading, QString::fromLatin1(key), QRect(0, y, 0, kHeadingHeight)});
      y += kHeadingHeight;
      first = false;
    }
    rows_.push_back({Row::Entry, QString::fromUtf8(s->id.data(), s->id.size()), QRect(0, y, 0, kRowHeight)});
    y += kRowHeight;
  }
  // The footer entry sits at the bottom edge.
  for (const auto* s : sections) {
    if (s->group != shell::SectionGroup::Footer) continue;
    rows_.push_back({Row::Entry, QString::fromUtf8(s->id.data(), s->id.size()), QRect(0, -1, 0, kRowHeight)});
  }
  setMinimumHeight(y + kRowHeight + 2 * kMargin);
  update();
}

int ShellSidebar::rowAt(const QPoint& pos) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].kind == Row::Entry && placedRect(i).contains(pos)) return static_cast<int>(i);
  }
  return -1;
}

void ShellSidebar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  QColor bg = pal.color(QPalette::Window);
  p.fillRect(rect(), bg);
  QColor line = pal.color(QPalette::WindowText);
  line.setAlphaF(0.1);
  p.fillRect(QRect(width() - 1, 0, 1, height()), line);
  if (!isEnabled()) p.setOpacity(0.45);

  const QColor text = pal.color(QPalette::WindowText);
  QColor muted = text;
  muted.setAlphaF(0.55);
  const QColor accent = pal.color(QPalette::Highlight);

  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    QRect r = row.rect;
    if (r.top() < 0) r.moveTop(height() - kMargin - kRowHeight);
    r.setLeft(kMargin);
    r.setRight(width() - kMargin - 1);
    if (row.kind == Row::Heading) {
      if (expanded_) {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 0.8);
        f.setBold(true);
        f.setCapitalization(QFont::AllUppercase);
        f.setLetterSpacing(QFont::PercentageSpacing, 106);
        p.setFont(f);
        p.setPen(muted);
        p.drawText(r.adjusted(8, 6, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   ui::tr(row.id.toUtf8().constData()));
      } else if (i > 0) {
        p.fillRect(QRect(r.left() + 8, r.center().y(), r.width() - 16, 1), line);
      }
      continue;
    }
    const bool current = row.id == current_;
    const bool hovered = static_cast<int>(i) == hover_;
    const bool focused = hasFocus() && static_cast<int>(i) == focusRow_;
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0, 2, 0, -2), 7, 7);
    if (current) {
      QColor fill = accent;
      fill.setAlphaF(0.16);
      p.fillPath(path, fill);
      p.fillRect(QRectF(r.left() - 4, r.top() + 9, 3, r.height() - 18), accent);
    } else if (hovered) {
      QColor fill = text;
      fill.setAlphaF(0.07);
      p.fillPath(path, fill);
    }
    if (focused) {
      p.setPen(QPen(accent, 1.5));
      p.drawPath(path);
    }
    const auto* info = shell::findSection(row.id.toStdString());
    const QColor iconColor = current ? accent : (hovered ? text : muted);
    const int iconSize = 18;
    const QRect iconRect(r.left() + (kCollapsedWidth - 2 * kMargin - iconSize) / 2,
                         r.center().y() - iconSize / 2 + 1, iconSize, iconSize);
    const QString iconName =
        info ? QString::fromUtf8(info->icon.data(), info->icon.size()) : QStringLiteral("info");
    p.drawPixmap(iconRect, iconPixmap(iconName, iconSize, iconColor, devicePixelRatioF()));
    const QString count = countText(row.id);
    if (expanded_) {
      QFont f = font();
      f.setBold(current);
      p.setFont(f);
      p.setPen(current ? accent : text);
      QRect textRect = r.adjusted(kCollapsedWidth - kMargin, 0, -8, 0);
      if (!count.isEmpty()) {
        QFont cf = font();
        cf.setPointSizeF(cf.pointSizeF() * 0.85);
        const QFontMetrics cfm(cf);
        const int cw = cfm.horizontalAdvance(count) + 14;
        QRect pill(r.right() - 6 - cw, r.center().y() - 9, cw, 18);
        QColor pillBg = current ? accent : text;
        pillBg.setAlphaF(current ? 0.22 : 0.08);
        QPainterPath pp;
        pp.addRoundedRect(QRectF(pill), 9, 9);
        p.fillPath(pp, pillBg);
        p.setFont(cf);
        p.setPen(current ? accent : muted);
        p.drawText(pill, Qt::AlignCenter, count);
        textRect.setRight(pill.left() - 6);
        p.setFont(f);
        p.setPen(current ? accent : text);
      }
      const QString label = info ? ui::tr(std::string(info->labelKey).c_str()) : row.id;
      p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(label, Qt::ElideRight, textRect.width()));
    }
  }
}

void ShellSidebar::mouseMoveEvent(QMouseEvent* e) {
  const int row = rowAt(e->position().toPoint());
  if (row != hover_) {
    hover_ = row;
    setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void ShellSidebar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int row = rowAt(e->position().toPoint());
  if (row >= 0) Q_EMIT sectionRequested(rows_[row].id);
}

void ShellSidebar::enterEvent(QEnterEvent*) {
  updateExpanded();
}

void ShellSidebar::leaveEvent(QEvent*) {
  hover_ = -1;
  QMetaObject::invokeMethod(
      this, [this] { updateExpanded(); }, Qt::QueuedConnection);
  update();
}

void ShellSidebar::focusInEvent(QFocusEvent*) {
  if (focusRow_ < 0) focusRow_ = entryIndex(current_);
  updateExpanded();
}

void ShellSidebar::focusOutEvent(QFocusEvent*) {
  updateExpanded();
}

void ShellSidebar::updateExpanded() {
  const bool expand = isEnabled() && (underMouse() || hasFocus());
  if (expand == expanded_) return;
  expanded_ = expand;
  Q_EMIT expandedChanged(expanded_);
  update();
}

void ShellSidebar::keyPressEvent(QKeyEvent* e) {
  auto moveFocus = [this](int step) {
    int i = focusRow_ < 0 ? entryIndex(current_) : focusRow_;
    for (int n = 0; n < static_cast<int>(rows_.size()); ++n) {
      i += step;
      if (i < 0 || i >= static_cast<int>(rows_.size())) return;
      if (rows_[i].kind == Row::Entry) {
        focusRow_ = i;
        update();
        return;
      }
    }
  };
  switch (e->key()) {
    case Qt::Key_Down:
      moveFocus(1);
      break;
    case Qt::Key_Up:
      moveFocus(-1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (focusRow_ >= 0) Q_EMIT sectionRequested(rows_[focusRow_].id);
      break;
    default:
      QWidget::keyPressEvent(e);
      return;
  }
  e->accept();
}

bool ShellSidebar::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip && !expanded_) {
    auto* he = static_cast<QHelpEvent*>(e);
    const int row = rowAt(he->pos());
    if (row >= 0) {
      const auto* info = shell::findSection(rows_[row].id.toStdString());
      QToolTip::showText(he->globalPos(), info ? ui::tr(std::string(info->labelKey).c_str()) : rows_[row].id,
                         this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(e);
}

void ShellSidebar::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) updateExpanded();
  QWidget::changeEvent(e);
}

}  // namespace tavrel::ui
