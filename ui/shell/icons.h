#pragma once
// Icons drawn from the Material Icons font (Debian package
// fonts-material-design-icons-iconfont), by their font names:
//   button->setIcon(ui::icon("folder_open"));            // follows the theme's text colour
//   button->setIcon(ui::icon("delete", colors.danger));  // fixed colour
// Icons without a fixed colour repaint in the current theme's colours (disabled
// icons take the disabled text colour). An unknown name or a missing font gives an
// empty icon, never a letter.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace tavrel::ui {

QIcon icon(const QString& name, const QColor& color = QColor());
QPixmap iconPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// The glyph's code point, or 0 for a name the table does not hold.
char32_t iconCodePoint(const QString& name);
// Every name the table holds.
QStringList iconNames();
bool iconFontAvailable();
// The font family to draw glyphs with (empty when the font is missing).
QString iconFontFamily();

// The application icon (resources/icons/tavrel.svg).
QIcon appIcon();

}  // namespace tavrel::ui
