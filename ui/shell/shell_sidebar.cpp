/*
 * Draws and drives the column of sections, which is narrow with icons only and wide with labels.
 * relayout() turns the engine and counts into a flat list of rows, and painting, hit testing and
 * scrolling all go through placedRect() on that list. A click or Enter only emits
 * sectionRequested; the highlight moves when the owner calls setCurrent(). updateExpanded()
 * decides on the wide state from pointer, focus and enabled state and announces it through
 * expandedChanged, without resizing the widget itself.
 */
#include "ui/shell/shell_sidebar.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

namespace {
constexpr int kRowHeight = 34;
constexpr int kHeadingHeight = 28;
constexpr int kMargin = 8;

}  // namespace

ShellSidebar::ShellSidebar(QWidget* parent) : QWidget(parent) {
  setObjectName("shellSidebar");
  setMouseTracking(true);
  // Reached with Tab only: a click chooses a section and leaves focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  // Remembers the last focused widget other than the sidebar, so focusInEvent() can look at where
  // focus came from.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && now != this) lastFocus_ = now;
  });
  relayout();
}

void ShellSidebar::setSections(const QString& engine, const shell::SectionCounts& counts) {
  // Skipping equal input matters because relayout() drops the hover state. An empty list is always
  // built again.
  if (engine == engine_ && counts == counts_ && !rows_.empty()) return;
  engine_ = engine;
  counts_ = counts;
  relayout();
}

void ShellSidebar::setCurrent(const QString& sectionId) {
  // A section may be listed under another entry, so current_ holds the entry and not the id passed
  // in.
  const QString entry = QString::fromUtf8(shell::sidebarEntryFor(sectionId.toStdString()).data());
  if (entry != current_) {
    current_ = entry;
    focusId_ = entry;
    // Scrolls only when the entry changes, so repeating the same section does not undo the user's
    // scrolling.
    ensureVisible(entry);
  }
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

// In widget coordinates at the present scroll position, so it may lie outside the view; empty for
// an unlisted section.
QRect ShellSidebar::rowRect(const QString& sectionId) const {
  int i = entryIndex(sectionId);
  return i < 0 ? QRect() : placedRect(static_cast<size_t>(i));
}

// True only when the whole row shows. Scrolling rows have to end above the footer band, the footer
// itself only above the bottom edge.
bool ShellSidebar::isRowInView(const QString& sectionId) const {
  const int i = entryIndex(sectionId);
  if (i < 0) return false;
  const QRect r = placedRect(static_cast<size_t>(i));
  if (rows_[static_cast<size_t>(i)].footer()) return r.top() >= 0 && r.bottom() < height();
  return r.top() >= 0 && r.bottom() < scrollAreaBottom();
}

// Keeps one row plus a margin above and below it free for the footer: a height of 400 leaves 350
// for scrolling.
int ShellSidebar::scrollAreaBottom() const {
  return height() - kRowHeight - 2 * kMargin;
}

// Content 500 high in an area of 350 can scroll by 150; content that fits gives 0.
int ShellSidebar::maximumScroll() const {
  return std::max(0, contentHeight_ - scrollAreaBottom());
}

// Footer rows ignore the scroll offset and sit at the bottom edge, at 358 in a height of 400. All
// of them get this same place, so the layout has room for one.
QRect ShellSidebar::placedRect(size_t i) const {
  const Row& row = rows_[i];
  const int top = row.footer() ? height() - kMargin - kRowHeight : row.top - scroll_;
  return QRect(0, top, width(), row.height);
}

// Headings are passed over because their id is a translation key, not a section.
int ShellSidebar::entryIndex(const QString& id) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == Row::Entry && rows_[i].id == id) return static_cast<int>(i);
  return -1;
}

QSize ShellSidebar::sizeHint() const {
  return {kCollapsedWidth, 400};
}

// Rows are placed from the top down in unscrolled coordinates: the first heading at 8, its first
// entry at 36, the next at 70. Footer entries are appended last.
void ShellSidebar::relayout() {
  rows_.clear();
  int y = kMargin;
  shell::SectionGroup group = shell::SectionGroup::Footer;
  bool first = true;
  const auto sections = shell::visibleSections(engine_.toStdString(), counts_);
  for (const auto* s : sections) {
    if (s->group == shell::SectionGroup::Footer) continue;
    // A heading is added wherever the group changes, so the sections must arrive sorted by group
    // or a heading would repeat.
    if (first || s->group != group) {
      group = s->group;
      const char* key = group == shell::SectionGroup::GameLogic ? "sidebar.gameLogic" : "sidebar.database";
      // Stores the key and not the text; painting translates it, so a new language needs only a
      // repaint.
      rows_.push_back({Row::Heading, QString::fromLatin1(key), y, kHeadingHeight});
      y += kHeadingHeight;
      first = false;
    }
    rows_.push_back({Row::Entry, QString::fromUtf8(s->id.data(), s->id.size()), y, kRowHeight});
    y += kRowHeight;
  }
  contentHeight_ = y + kMargin;
  for (const auto* s : sections) {
    if (s->group != shell::SectionGroup::Footer) continue;
    rows_.push_back({Row::Entry, QString::fromUtf8(s->id.data(), s->id.size()), -1, kRowHeight});
  }
  // The entry with the keyboard cursor may have gone, and the hover index refers to the old list.
  if (entryIndex(focusId_) < 0) focusId_ = current_;
  hover_ = -1;
  // Clamps the old offset again, as the list may have become shorter.
  setScroll(scroll_);
  update();
}

// Takes any offset and clamps it, so callers can pass the result of their arithmetic unchecked.
void ShellSidebar::setScroll(int offset) {
  const int clamped = std::clamp(offset, 0, maximumScroll());
  if (clamped == scroll_) return;
  scroll_ = clamped;
  update();
}

void ShellSidebar::ensureVisible(const QString& id) {
  const int i = entryIndex(id);
  if (i < 0 || rows_[static_cast<size_t>(i)].footer()) return;
  const Row& row = rows_[static_cast<size_t>(i)];
  // Nearest edge; the heading above the first entry of a group comes along when it fits.
  if (row.top - scroll_ < 0) {
    const bool afterHeading = i > 0 && rows_[static_cast<size_t>(i) - 1].kind == Row::Heading;
    setScroll(afterHeading ? rows_[static_cast<size_t>(i) - 1].top - kMargin : row.top - kMargin);
  } else if (row.top + row.height - scroll_ > scrollAreaBottom()) {
    // The margin leaves a gap below the row: a row at 400 in an area of 350 gives offset 92 and
    // then ends at 342.
    setScroll(row.top + row.height - scrollAreaBottom() + kMargin);
  }
}

// Returns an index into rows_, or -1 over a heading or empty space.
int ShellSidebar::rowAt(const QPoint& pos) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].kind != Row::Entry) continue;
    if (!rows_[i].footer() && pos.y() >= scrollAreaBottom()) continue;  // hidden under the footer
    if (placedRect(i).contains(pos)) return static_cast<int>(i);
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
  // Set after background and edge line, so only the entries fade when the sidebar is disabled.
  if (!isEnabled()) p.setOpacity(0.45);

  const QColor text = pal.color(QPalette::WindowText);
  QColor muted = text;
  muted.setAlphaF(0.55);
  const QColor accent = pal.color(QPalette::Highlight);
  const int areaBottom = scrollAreaBottom();

  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    QRect r = placedRect(i);
    if (!row.footer()) {
      if (r.bottom() < 0 || r.top() >= areaBottom) continue;
      // Cuts off a partly scrolled row at the footer band; the footer row needs the clipping
      // removed again.
      p.setClipRect(QRect(0, 0, width(), areaBottom));
    } else {
      p.setClipping(false);
    }
    // Only the drawing is inset; the clickable area keeps the full width.
    r.setLeft(kMargin);
    r.setRight(width() - kMargin - 1);
    if (row.kind == Row::Heading) {
      if (expanded_) {
        QFont f = scaledFont(font(), 0.8);
        f.setBold(true);
        f.setCapitalization(QFont::AllUppercase);
        f.setLetterSpacing(QFont::PercentageSpacing, 106);
        p.setFont(f);
        p.setPen(muted);
        p.drawText(r.adjusted(8, 6, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   ui::tr(row.id.toUtf8().constData()));
      } else if (i > 0) {
        // The narrow form has no room for the heading, so a thin line separates the groups, with
        // none above the first.
        p.fillRect(QRect(r.left() + 8, r.center().y(), r.width() - 16, 1), line);
      }
      continue;
    }
    const bool current = row.id == current_;
    const bool hovered = static_cast<int>(i) == hover_;
    const bool focused = hasFocus() && row.id == focusId_;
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
      p.setBrush(Qt::NoBrush);
      p.drawPath(path);
    }
    const auto* info = shell::findSection(row.id.toStdString());
    const QColor iconColor = current ? accent : (hovered ? text : muted);
    const int iconSize = 18;
    // Centred in the collapsed width in both forms, so icons stay in place when the sidebar
    // widens.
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
        const QFont cf = scaledFont(font(), 0.85);
        const QFontMetrics cfm(cf);
        // Adds 7 pixels on each side of the number.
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
        // Ends the label 6 pixels before the pill, so a long name is shortened instead of running
        // under it. Font and pen are then put back for the label.
        textRect.setRight(pill.left() - 6);
        p.setFont(f);
        p.setPen(current ? accent : text);
      }
      const QString label = info ? ui::tr(std::string(info->labelKey).c_str()) : row.id;
      p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(label, Qt::ElideRight, textRect.width()));
    }
  }
  p.setClipping(false);

  // When the entries do not fit: a line over the footer and a thin thumb that
  // shows where the column is scrolled to.
  if (const int maxScroll = maximumScroll(); maxScroll > 0) {
    p.fillRect(QRect(kMargin, areaBottom, width() - 2 * kMargin, 1), line);
    const int track = areaBottom - 2 * kMargin;
    // The thumb takes the visible share of the track but never less than 24 pixels. With area 350
    // and content 500 the track is 334 and the thumb 233; at offset 75 of 150 it starts at 58.
    const int thumb = std::max(24, track * areaBottom / contentHeight_);
    const int y = kMargin + (track - thumb) * scroll_ / maxScroll;
    QColor thumbColor = text;
    thumbColor.setAlphaF(0.22);
    QPainterPath tp;
    tp.addRoundedRect(QRectF(width() - 5, y, 3, thumb), 1.5, 1.5);
    p.fillPath(tp, thumbColor);
  }
}

void ShellSidebar::mouseMoveEvent(QMouseEvent* e) {
  const int row = rowAt(e->position().toPoint());
  // Repaints only when the pointer reaches another row, not on each movement.
  if (row != hover_) {
    hover_ = row;
    setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void ShellSidebar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The pointer took over: the sidebar no longer stays wide for the keyboard.
  keyboardNavigation_ = false;
  const int row = rowAt(e->position().toPoint());
  if (row >= 0) Q_EMIT sectionRequested(rows_[static_cast<size_t>(row)].id);
  updateExpanded();
}

void ShellSidebar::wheelEvent(QWheelEvent* e) {
  const QPoint pixels = e->pixelDelta();
  // Uses exact pixels where the device reports them; otherwise one notch of 120 units moves by one
  // row.
  const int dy = !pixels.isNull() ? pixels.y() : e->angleDelta().y() * kRowHeight / 120;
  const int before = scroll_;
  setScroll(scroll_ - dy);
  if (scroll_ != before) {
    // The pointer stands still while the rows move, so another row may now be under it.
    hover_ = rowAt(e->position().toPoint());
    e->accept();
  } else {
    // At either end the event is passed on, so a parent can scroll instead.
    e->ignore();
  }
}

void ShellSidebar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A taller widget lowers the maximum offset, so the clamp comes before the current entry is
  // brought into view.
  setScroll(scroll_);
  ensureVisible(current_);
}

void ShellSidebar::enterEvent(QEnterEvent*) {
  updateExpanded();
}

void ShellSidebar::leaveEvent(QEvent*) {
  hover_ = -1;
  // Queued, so underMouse() is asked only after the leave event has been dealt with.
  QMetaObject::invokeMethod(
      this, [this] { updateExpanded(); }, Qt::QueuedConnection);
  update();
}

void ShellSidebar::focusInEvent(QFocusEvent* e) {
  // Focus that moved here because the focused widget was disabled or hidden
  // (Save after saving, the banner after Dismiss) is no choice of the user's.
  const bool pushed = lastFocus_ && (!lastFocus_->isEnabled() || !lastFocus_->isVisible());
  const bool byKeyboard = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  // Only Tab and Shift+Tab widen the sidebar; focus arriving for another reason leaves it narrow.
  keyboardNavigation_ = byKeyboard && !pushed;
  // The keyboard cursor starts from the current section each time, not from where it was left.
  focusId_ = current_;
  ensureVisible(focusId_);
  updateExpanded();
  update();
}

void ShellSidebar::focusOutEvent(QFocusEvent*) {
  keyboardNavigation_ = false;
  updateExpanded();
  update();
}

// Has to be called after each change to one of the conditions below. The signal goes out only on a
// real change, and after expanded_ is set, so a receiver sees the new state.
void ShellSidebar::updateExpanded() {
  const bool expand = isEnabled() && (underMouse() || (hasFocus() && keyboardNavigation_));
  if (expand == expanded_) return;
  expanded_ = expand;
  Q_EMIT expandedChanged(expanded_);
  update();
}

void ShellSidebar::keyPressEvent(QKeyEvent* e) {
  // Moves the keyboard cursor to the next entry in that direction, stepping over headings. At
  // either end it stays where it is and does not wrap.
  auto moveFocus = [this](int step) {
    int i = entryIndex(focusId_);
    // If neither id is listed, i stays -1, and Down then starts at the first row.
    if (i < 0) i = entryIndex(current_);
    for (int n = 0; n < static_cast<int>(rows_.size()); ++n) {
      i += step;
      if (i < 0 || i >= static_cast<int>(rows_.size())) return;
      if (rows_[static_cast<size_t>(i)].kind == Row::Entry) {
        focusId_ = rows_[static_cast<size_t>(i)].id;
        return;
      }
    }
  };
  auto entryAtEnd = [this](bool last) {
    const QStringList ids = listedSections();
    if (!ids.isEmpty()) focusId_ = last ? ids.last() : ids.first();
  };
  switch (e->key()) {
    case Qt::Key_Down:
      moveFocus(1);
      break;
    case Qt::Key_Up:
      moveFocus(-1);
      break;
    case Qt::Key_Home:
      entryAtEnd(false);
      break;
    case Qt::Key_End:
      entryAtEnd(true);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (entryIndex(focusId_) >= 0) Q_EMIT sectionRequested(focusId_);
      break;
    default:
      // Keys without a meaning here go to the base class and do not widen the sidebar.
      QWidget::keyPressEvent(e);
      return;
  }
  // Using a navigation key counts as keyboard use even if focus was pushed here.
  keyboardNavigation_ = true;
  ensureVisible(focusId_);
  updateExpanded();
  update();
  e->accept();
}

bool ShellSidebar::event(QEvent* e) {
  // Needed only in the narrow form, where the labels are not drawn.
  if (e->type() == QEvent::ToolTip && !expanded_) {
    auto* he = static_cast<QHelpEvent*>(e);
    const int row = rowAt(he->pos());
    if (row >= 0) {
      const auto* info = shell::findSection(rows_[static_cast<size_t>(row)].id.toStdString());
      QToolTip::showText(
          he->globalPos(),
          info ? ui::tr(std::string(info->labelKey).c_str()) : rows_[static_cast<size_t>(row)].id, this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(e);
}

void ShellSidebar::changeEvent(QEvent* e) {
  // A sidebar disabled under the pointer closes at once, and one enabled there opens without
  // waiting for a movement.
  if (e->type() == QEvent::EnabledChange) updateExpanded();
  QWidget::changeEvent(e);
}

}  // namespace tavrel::ui
