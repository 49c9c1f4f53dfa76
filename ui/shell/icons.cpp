/*
 * Draws named icons as glyphs of an icon font. A fixed table turns the name into a code point.
 * icon() wraps that in an engine that paints on demand and looks up theme colours at that moment,
 * while iconPixmap() paints once in the given colour. Both end in paintGlyph(), which draws
 * nothing for code point 0 or without a font. The font is loaded on first use and its family name
 * kept.
 */
#include "ui/shell/icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

#include <iterator>

#include "ui/shell/theme.h"

namespace tavrel::ui {

namespace {

// Tried in this order; the first file that exists and loads is used.
constexpr const char* kFontPaths[] = {
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
    "/usr/local/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
};

// Code point 0 stands for an unknown name everywhere below, so no entry may use it.
struct NamedGlyph {
  const char* name;
  char32_t codePoint;
};

// Code points of the glyphs the window uses (from the font's own name table).
constexpr NamedGlyph kGlyphs[] = {
    {"account_tree", 0xe97a},
    {"add", 0xe145},
    {"add_circle", 0xe147},
    {"apps", 0xe5c3},
    {"arrow_back", 0xe5c4},
    {"arrow_downward", 0xe5db},
    {"arrow_drop_down", 0xe5c5},
    {"arrow_forward", 0xe5c8},
    {"arrow_upward", 0xe5d8},
    {"auto_fix_high", 0xe663},
    {"auto_stories", 0xe666},
    {"badge", 0xea67},
    {"bolt", 0xea0b},
    {"brush", 0xe3ae},
    {"check", 0xe5ca},
    {"check_box", 0xe834},
    {"check_box_outline_blank", 0xe835},
    {"check_circle", 0xe86c},
    {"chevron_left", 0xe5cb},
    {"chevron_right", 0xe5cc},
    {"close", 0xe5cd},
    {"cloud_download", 0xe2c0},
    {"code", 0xe86f},
    {"colorize", 0xe3b8},
    {"content_copy", 0xe14d},
    {"content_cut", 0xe14e},
    {"content_paste", 0xe14f},
    {"crop_square", 0xe3c6},
    {"dark_mode", 0xe51c},
    {"delete", 0xe872},
    {"delete_sweep", 0xe16c},
    {"description", 0xe873},
    {"directions_walk", 0xe536},
    {"done_all", 0xe877},
    {"download", 0xf090},
    {"drag_indicator", 0xe945},
    {"edit", 0xe3c9},
    {"error", 0xe000},
    {"event", 0xe878},
    {"expand_less", 0xe5ce},
    {"expand_more", 0xe5cf},
    {"extension", 0xe87b},
    {"fast_forward", 0xe01f},
    {"filter_list", 0xe152},
    {"find_replace", 0xe881},
    {"flag", 0xe153},
    {"folder", 0xe2c7},
    {"folder_open", 0xe2c8},
    {"format_color_fill", 0xe23a},
    {"gavel", 0xe90e},
    {"grid_on", 0xe3ec},
    {"groups", 0xf233},
    {"healing", 0xe3f3},
    {"help", 0xe887},
    {"highlight", 0xe25f},
    {"history", 0xe889},
    {"home", 0xe88a},
    {"image", 0xe3f4},
    {"info", 0xe88e},
    {"inventory_2", 0xe1a1},
    {"keyboard", 0xe312},
    {"label", 0xe892},
    {"language", 0xe894},
    {"layers", 0xe53b},
    {"light_mode", 0xe518},
    {"list", 0xe896},
    {"lock", 0xe897},
    {"map", 0xe55b},
    {"menu", 0xe5d2},
    {"menu_book", 0xea19},
    {"monitor", 0xef5b},
    {"more_horiz", 0xe5d3},
    {"more_vert", 0xe5d4},
    {"movie", 0xe02c},
    {"music_note", 0xe405},
    {"open_in_new", 0xe89e},
    {"palette", 0xe40a},
    {"pan_tool", 0xe925},
    {"pause", 0xe034},
    {"person", 0xe7fd},
    {"person_pin", 0xe55a},
    {"pest_control", 0xf0fa},
    {"photo", 0xe410},
    {"place", 0xe55f},
    {"play_arrow", 0xe037},
    {"redo", 0xe15a},
    {"refresh", 0xe5d5},
    {"remove", 0xe15b},
    {"remove_circle", 0xe15c},
    {"replay", 0xe042},
    {"route", 0xeacd},
    {"save", 0xe161},
    {"school", 0xe80c},
    {"science", 0xea4b},
    {"search", 0xe8b6},
    {"select_all", 0xe162},
    {"settings", 0xe8b8},
    {"shield", 0xe9e0},
    {"space_bar", 0xe256},
    {"sports_esports", 0xea28},
    {"star", 0xe838},
    {"star_border", 0xe83a},
    {"stop", 0xe047},
    {"swap_horiz", 0xe8d4},
    {"sync", 0xe627},
    {"terminal", 0xeb8e},
    {"text_fields", 0xe262},
    {"timer", 0xe425},
    {"toggle_off", 0xe9f5},
    {"toggle_on", 0xe9f6},
    {"tonality", 0xe427},
    {"translate", 0xe8e2},
    {"tune", 0xe429},
    {"unarchive", 0xe169},
    {"undo", 0xe166},
    {"upload", 0xf09b},
    {"videogame_asset", 0xe338},
    {"visibility", 0xe8f4},
    {"visibility_off", 0xe8f5},
    {"volume_up", 0xe050},
    {"warning", 0xe002},
    {"wb_sunny", 0xe430},
    {"wrap_text", 0xe25b},
    {"zoom_in", 0xe8ff},
    {"zoom_out", 0xe900},
};

// The lambda runs once, at the first call, and its result is kept, a failure included: a font
// installed later is found only after a restart, and the warning is logged once. Qt's font
// database needs the application object, so the first call must come after that exists.
const QString& fontFamily() {
  static const QString family = [] {
    for (const char* path : kFontPaths) {
      if (!QFile::exists(QLatin1String(path))) continue;
      const int id = QFontDatabase::addApplicationFont(QLatin1String(path));
      // A negative id means that Qt could not load the file; the next path gets its turn.
      if (id < 0) continue;
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) return families.first();
    }
    qWarning("Icon font not found; install fonts-material-design-icons-iconfont");
    return QString();
  }();
  return family;
}

void paintGlyph(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& color) {
  if (codePoint == 0 || fontFamily().isEmpty() || !painter.isActive()) return;
  QFont font(fontFamily());
  // The shorter side decides the size: a 24 by 16 rectangle gives a 16 pixel glyph. The lower
  // bound of 1 is there because Qt does not accept a pixel size of 0.
  font.setPixelSize(qMax(1, int(qMin(rect.width(), rect.height()))));
  font.setStyleStrategy(QFont::PreferAntialias);
  // The painter belongs to the caller, so its font, pen and hints are put back at the end.
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font);
  painter.setPen(color);
  // Built from a whole code point, so values above 0xFFFF, which take two UTF-16 units, would work
  // too.
  painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&codePoint, 1));
  painter.restore();
}

// Keeps just the code point and an optional colour. Nothing painted is cached here, so a repaint
// after a theme change takes the new colours.
class GlyphEngine : public QIconEngine {
 public:
  GlyphEngine(char32_t codePoint, QColor color) : codePoint_(codePoint), color_(color) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    paintGlyph(*painter, rect, codePoint_, colorFor(mode));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    // A button squeezed to nothing asks for an empty picture: there is nothing to paint on.
    if ((size * scale).isEmpty()) return QPixmap();
    // The picture is allocated in device pixels but painted in logical ones: 16 by 16 at scale 2
    // gives 32 by 32 pixels, while the rectangle passed to paint() stays 16 by 16.
    QPixmap pm(size * scale);
    pm.setDevicePixelRatio(scale);
    // A new pixmap has undefined contents; without the fill the glyph would stand on leftovers.
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }

  QIconEngine* clone() const override { return new GlyphEngine(codePoint_, color_); }
  QString key() const override { return QStringLiteral("tavrel-glyph"); }
  bool isNull() override { return codePoint_ == 0 || fontFamily().isEmpty(); }

 private:
  // Disabled comes first, so even an icon with a fixed colour greys out. Next comes the fixed
  // colour, then the theme's colour for selected or normal text.
  QColor colorFor(QIcon::Mode mode) const {
    const ThemeColors& colors = Theme::instance().colors();
    if (mode == QIcon::Disabled) return colors.textDisabled;
    if (color_.isValid()) return color_;
    return mode == QIcon::Selected ? colors.accentText : colors.text;
  }

  char32_t codePoint_;
  QColor color_;
};

}  // namespace

char32_t iconCodePoint(const QString& name) {
  // Built once from the table, so later lookups do not scan it.
  static const QHash<QString, char32_t> table = [] {
    QHash<QString, char32_t> t;
    for (const NamedGlyph& g : kGlyphs) t.insert(QLatin1String(g.name), g.codePoint);
    return t;
  }();
  return table.value(name, 0);
}

QStringList iconNames() {
  QStringList names;
  names.reserve(int(std::size(kGlyphs)));
  for (const NamedGlyph& g : kGlyphs) names.append(QLatin1String(g.name));
  return names;
}

bool iconFontAvailable() {
  return !fontFamily().isEmpty();
}

QString iconFontFamily() {
  return fontFamily();
}

// An unknown name is logged and still gives an icon, whose engine reports itself as null and
// paints nothing. The QIcon takes ownership of the engine.
QIcon icon(const QString& name, const QColor& color) {
  const char32_t codePoint = iconCodePoint(name);
  if (codePoint == 0) qWarning("Unknown icon name %s", qPrintable(name));
  return QIcon(new GlyphEngine(codePoint, color));
}

// The colour is baked into the picture, so a caller that follows the theme has to ask for a new
// one when it changes.
QPixmap iconPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
  // The product is rounded, so a size of 1 at ratio 0.3 is empty as well as a size of 0.
  if ((QSize(size, size) * devicePixelRatio).isEmpty()) return QPixmap();
  QPixmap pm(QSize(size, size) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(Qt::transparent);
  QPainter painter(&pm);
  paintGlyph(painter, QRectF(0, 0, size, size), iconCodePoint(name), color);
  return pm;
}

QIcon appIcon() {
  return QIcon(QStringLiteral(":/icons/tavrel.svg"));
}

}  // namespace tavrel::ui
