#pragma once
// The window's icons: small line drawings of our own, kept as SVG text and
// tinted to the colour they are drawn in.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tavrel::ui::icons {

// A named icon ("map", "save", "search", ...) in `color`, `size` logical pixels square.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& name, const QColor& color, int size = 18);
bool has(const QString& name);

}  // namespace tavrel::ui::icons
