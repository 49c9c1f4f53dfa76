/*
 * Paints a small image of the editor's text and turns clicks on it into scroll positions. A text
 * change starts a timer that ends in refresh(), which redraws the cached image and recounts the
 * lines; scrolling the editor only repaints from that image. Painting and hit-testing share the
 * scale from pixelsPerLine(), so the row clicked and the line scrolled to agree.
 */
#include "ui/shell/minimap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "ui/shell/code_editor.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {
namespace {

constexpr int kColumns = 96;       // characters drawn per line
constexpr double kLineHeight = 2;  // px per line when the script fits

}  // namespace

Minimap::Minimap(CodeEditor* editor, QWidget* parent)
    : QWidget(parent), editor_(editor), rebuild_(new QTimer(this)) {
  setFixedWidth(96);
  setCursor(Qt::PointingHandCursor);
  rebuild_->setSingleShot(true);
  rebuild_->setInterval(150);
  connect(rebuild_, &QTimer::timeout, this, &Minimap::refresh);
  // Each change restarts the single shot, so a burst of typing costs one rebuild, 150 ms after its
  // last change.
  connect(editor_, &QsciScintilla::textChanged, rebuild_, qOverload<>(&QTimer::start));
  connect(editor_, &CodeEditor::viewScrolled, this, qOverload<>(&QWidget::update));
}

void Minimap::refresh() {
  const QString text = editor_->text();
  const ThemeColors& colors = Theme::instance().colors();
  QColor codeColour = colors.editorText, commentColour = colors.codeComment;
  codeColour.setAlpha(150);
  commentColour.setAlpha(150);
  const QRgb code = codeColour.rgba(), comment = commentColour.rgba();

  // Newlines plus one: empty text still counts as one line, and the loop's line index stays below
  // this count, which keeps scanLine in range.
  lines_ = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
  picture_ = QImage(kColumns, lines_ * static_cast<int>(kLineHeight), QImage::Format_ARGB32);
  picture_.fill(Qt::transparent);

  int line = 0, column = 0;
  bool inComment = false, lineStart = true;
  const QChar* p = text.constData();
  const QChar* end = p + text.size();
  for (; p != end; ++p) {
    const QChar c = *p;
    if (c == QLatin1Char('\n')) {
      ++line, column = 0, inComment = false, lineStart = true;
      continue;
    }
    if (c == QLatin1Char('\t')) {
      column += 2;
      continue;
    }
    if (c.isSpace()) {
      ++column;
      continue;
    }
    // A # colours the line as a comment only as its first non-blank character; after code it keeps
    // the code colour.
    if (lineStart && c == QLatin1Char('#')) inComment = true;
    lineStart = false;
    if (column < kColumns) {
      const QRgb colour = inComment ? comment : code;
      auto* row = reinterpret_cast<QRgb*>(picture_.scanLine(line * static_cast<int>(kLineHeight)));
      row[column] = colour;
    }
    ++column;
  }
  update();
}

double Minimap::pixelsPerLine() const {
  // Until the first refresh lines_ is 0 and must not be a divisor. Later, 1200 lines in a 600 px
  // widget give 0.5 px each, so lineAt(300) is 600.
  if (lines_ <= 0) return kLineHeight;
  // The whole script always fits: long scripts are squeezed.
  return std::min(kLineHeight, static_cast<double>(height()) / lines_);
}

int Minimap::lineAt(int y) const {
  return std::clamp(static_cast<int>(y / pixelsPerLine()), 0, std::max(0, lines_ - 1));
}

void Minimap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double perLine = pixelsPerLine();
  if (!picture_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, perLine < kLineHeight);
    painter.drawImage(QRectF(0, 0, kColumns, lines_ * perLine), picture_);
  }
  // The region the editor shows.
  const int first = editor_->firstVisibleDocLine();
  const int count = editor_->visibleDocLineCount();
  QRectF view(0, first * perLine, width(), std::max(4.0, count * perLine));
  QColor shade = editor_->darkScheme() ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 22);
  painter.fillRect(view, shade);
}

void Minimap::scrollTo(int y) {
  const int target = lineAt(y) - editor_->visibleDocLineCount() / 2;
  editor_->scrollToDocLine(std::max(0, target));
  update();
}

void Minimap::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) scrollTo(event->position().toPoint().y());
}

void Minimap::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) scrollTo(event->position().toPoint().y());
}

}  // namespace tavrel::ui
