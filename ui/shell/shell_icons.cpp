/*
 * Turns an icon name into a pixmap or QIcon tinted with a given colour. shapes() holds the
 * drawings as SVG fragments, pixmap() wraps one in an svg element that carries the colour and
 * renders it, and icon() collects several such pixmaps for different states and screen densities.
 * An unknown name draws the "info" shape instead of failing, so has() is the way to find out
 * whether a name exists. Nothing rendered is cached here; each call draws again.
 */
#include "ui/shell/shell_icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace tavrel::ui::icons {

namespace {

// 24 × 24 line drawings; "C" is replaced by the colour.
const QHash<QString, QString>& shapes() {
  // Built on the first call and shared from then on. The fragments set no stroke or fill of their
  // own: they inherit both from the svg element in pixmap(), and a fragment with its own stroke
  // colour would no longer follow the tint. Coordinates must stay within 0 to 24, the viewBox used
  // there.
  static const QHash<QString, QString> s = {
      {"map", R"(<path d="M3 6l6-2 6 2 6-2v14l-6 2-6-2-6 2z"/><path d="M9 4v14M15 6v14"/>)"},
      {"toggle", R"(<rect x="2" y="7" width="20" height="10" rx="5"/><circle cx="16" cy="12" r="3"/>)"},
      {"bolt", R"(<path d="M13 2L4 14h7l-1 8 9-12h-7z"/>)"},
      {"code", R"(<path d="M8 7l-5 5 5 5M16 7l5 5-5 5M14 4l-4 16"/>)"},
      {"user", R"(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4 4-7 8-7s8 3 8 7"/>)"},
      {"shield-person", R"(<path d="M12 2l8 3v6c0 5-3.5 9-8 11-4.5-2-8-6-8-11V5z"/><circle cx="12" cy="10" r="2.5"/><path d="M8 17c1-2 2.5-3 4-3s3 1 4 3"/>)"},
      {"sparkle", R"(<path d="M12 3l2 6 6 2-6 2-2 6-2-6-6-2 6-2z"/><path d="M19 3v4M17 5h4"/>)"},
      {"flask", R"(<path d="M9 3h6M10 3v6l-5 9a2 2 0 0 0 2 3h10a2 2 0 0 0 2-3l-5-9V3"/><path d="M7 15h10"/>)"},
      {"sword", R"(<path d="M14 4h6v6L9 21l-2-2-2 2-2-2 2-2-2-2z"/><path d="M12 12l2 2"/>)"},
      {"shield", R"(<path d="M12 2l8 3v6c0 5-3.5 9-8 11-4.5-2-8-6-8-11V5z"/>)"},
      {"skull", R"(<path d="M12 3a8 8 0 0 0-8 8c0 3 1.5 5 3 6v3h10v-3c1.5-1 3-3 3-6a8 8 0 0 0-8-8z"/><circle cx="9" cy="11" r="1.5"/><circle cx="15" cy="11" r="1.5"/><path d="M10 20v-2M14 20v-2"/>)"},
      {"users", R"(<circle cx="9" cy="8" r="3.5"/><path d="M2 20c0-3.5 3-6 7-6s7 2.5 7 6"/><path d="M16 4.5a3.5 3.5 0 0 1 0 7M18 14c2.5.8 4 3 4 6"/>)"},
      {"heart", R"(<path d="M12 20s-8-5-8-11a4.5 4.5 0 0 1 8-2.8A4.5 4.5 0 0 1 20 9c0 6-8 11-8 11z"/>)"},
      {"film", R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M7 4v16M17 4v16M3 9h4M3 15h4M17 9h4M17 15h4"/>)"},
      {"grid", R"(<rect x="3" y="3" width="18" height="18" rx="2"/><path d="M3 9h18M3 15h18M9 3v18M15 3v18"/>)"},
      {"cog", R"(<circle cx="12" cy="12" r="3"/><path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1"/>)"},
      {"book", R"(<path d="M4 4h6a2 2 0 0 1 2 2v14a2 2 0 0 0-2-2H4z"/><path d="M20 4h-6a2 2 0 0 0-2 2v14a2 2 0 0 1 2-2h6z"/>)"},
      {"sliders", R"(<path d="M4 6h10M18 6h2M4 12h4M12 12h8M4 18h12M20 18h0"/><circle cx="16" cy="6" r="2"/><circle cx="10" cy="12" r="2"/><circle cx="18" cy="18" r="2"/>)"},
      {"folder", R"(<path d="M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)"},
      {"folder-open", R"(<path d="M3 18V6a2 2 0 0 1 2-2h4l2 2h7a2 2 0 0 1 2 2v2"/><path d="M3 18l3-7h16l-3 7z"/>)"},
      {"search", R"(<circle cx="11" cy="11" r="6.5"/><path d="M16 16l5 5"/>)"},
      {"sun", R"(<circle cx="12" cy="12" r="4"/><path d="M12 2v2M12 20v2M2 12h2M20 12h2M5 5l1.4 1.4M17.6 17.6L19 19M5 19l1.4-1.4M17.6 6.4L19 5"/>)"},
      {"moon", R"(<path d="M20 14.5A8 8 0 0 1 9.5 4 8 8 0 1 0 20 14.5z"/>)"},
      {"save", R"(<path d="M5 3h11l4 4v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V5a2 2 0 0 1 1-2z"/><path d="M8 3v5h7V3M8 21v-7h8v7"/>)"},
      {"play", R"(<path d="M7 4l13 8-13 8z"/>)"},
      {"upload", R"(<path d="M12 16V4M7 9l5-5 5 5"/><path d="M4 15v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3"/>)"},
      {"download", R"(<path d="M12 4v12M7 11l5 5 5-5"/><path d="M4 15v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3"/>)"},
      {"close", R"(<path d="M6 6l12 12M18 6L6 18"/>)"},
      {"copy", R"(<rect x="8" y="8" width="12" height="12" rx="2"/><path d="M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"/>)"},
      {"check", R"(<path d="M4 12l5 5L20 6"/>)"},
      {"check-circle", R"(<circle cx="12" cy="12" r="9"/><path d="M8 12l3 3 5-6"/>)"},
      {"alert", R"(<path d="M12 3l10 18H2z"/><path d="M12 10v5M12 18v0.5"/>)"},
      {"error", R"(<circle cx="12" cy="12" r="9"/><path d="M9 9l6 6M15 9l-6 6"/>)"},
      {"info", R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5v0.5"/>)"},
      {"gamepad", R"(<rect x="2" y="7" width="20" height="11" rx="5"/><path d="M7 10v5M4.5 12.5h5"/><circle cx="15.5" cy="11.5" r="1"/><circle cx="18" cy="14" r="1"/>)"},
  };
  return s;
}

}  // namespace

bool has(const QString& name) { return shapes().contains(name); }

// The size is in logical pixels; the pixmap holds size times dpr real ones, so 18 at a ratio of
// 1.5 gives 27.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal dpr) {
  const QString body = shapes().value(name, shapes().value("info"));
  // HexRgb drops the alpha, which is applied through the painter's opacity further down. Both
  // markers are filled in one pass.
  const QString svg = QStringLiteral(
                          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='%1' "
                          "stroke-width='1.9' stroke-linecap='round' stroke-linejoin='round'>%2</svg>")
                          .arg(color.name(QColor::HexRgb), body);
  QSvgRenderer renderer(svg.toUtf8());
  // At least one pixel, because a painter cannot open an empty pixmap.
  const int px = qMax(1, qRound(size * dpr));
  QPixmap pm(px, px);
  pm.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is changed and returned.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (color.alpha() < 255) p.setOpacity(color.alphaF());
    renderer.render(&p);
  }
  // Set only after drawing: until then the painter works in real pixels and the drawing fills the
  // whole pixmap.
  pm.setDevicePixelRatio(dpr);
  return pm;
}

// Holds each state at single and double density, for example 18 and 36 pixels, so QIcon can pick a
// sharp one on either kind of screen.
QIcon icon(const QString& name, const QColor& color, int size) {
  QIcon ic;
  ic.addPixmap(pixmap(name, color, size, 1.0), QIcon::Normal);
  ic.addPixmap(pixmap(name, color, size, 2.0), QIcon::Normal);
  QColor faded = color;
  // Replaces the colour's own alpha. With its own disabled pixmaps the icon keeps its tint, where
  // Qt would otherwise derive a greyed version from the normal one.
  faded.setAlphaF(0.4);
  ic.addPixmap(pixmap(name, faded, size, 1.0), QIcon::Disabled);
  ic.addPixmap(pixmap(name, faded, size, 2.0), QIcon::Disabled);
  return ic;
}

}  // namespace tavrel::ui::icons
