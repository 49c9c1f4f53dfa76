/*
 * Works out the window's colours for a light or dark mode and a named accent, and puts them on the
 * running application. The set made by colorsFor feeds two outputs: paletteFor turns it into a
 * QPalette for code that paints by role, and styleSheetFor writes it into a style sheet template.
 * A single shared Theme holds the mode, accent and colours in force. setMode and setAccent save
 * the preference first and then go through apply, which restyles the application, updates the held
 * state and last of all emits changed if mode or accent differs.
 */
#include "ui/shell/theme.h"

#include <algorithm>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace tavrel::ui {

namespace {

// One accent: the name used in preferences, and its shades from lightest to darkest. A shade is
// found by position, so the order must match kAccentSteps.
struct AccentTable {
  const char* name;
  std::array<const char*, 11> shades;
};

// The first row is the fallback in tableFor, while apply and setAccent fall back to the name
// "blue". Blue has to stay first for these to agree.
constexpr AccentTable kAccents[] = {
    {"blue",
     {"#eff6ff", "#dbeafe", "#bfdbfe", "#93c5fd", "#60a5fa", "#3b82f6", "#2563eb", "#1d4ed8", "#1e40af",
      "#1e3a8a", "#172554"}},
    {"purple",
     {"#faf5ff", "#f3e8ff", "#e9d5ff", "#d8b4fe", "#c084fc", "#a855f7", "#9333ea", "#7e22ce", "#6b21a8",
      "#581c87", "#3b0764"}},
    {"red",
     {"#fef2f2", "#fee2e2", "#fecaca", "#fca5a5", "#f87171", "#ef4444", "#dc2626", "#b91c1c", "#991b1b",
      "#7f1d1d", "#450a0a"}},
};

// The comparison is exact and case-sensitive: "red" finds its row, "Red" falls through to the
// first one. The reference points into the constant table, so it stays valid for the whole run.
const AccentTable& tableFor(const QString& accent) {
  for (const AccentTable& table : kAccents)
    if (accent == QLatin1String(table.name)) return table;
  return kAccents[0];
}

// Mixes two colours channel by channel into an opaque one; alpha is the share of `over`. With red
// 59 over red 29 at 0.18 the result is 59 * 0.18 + 29 * 0.82, about 34.
QColor blend(const QColor& over, const QColor& under, double alpha) {
  return QColor::fromRgbF(over.redF() * alpha + under.redF() * (1 - alpha),
                          over.greenF() * alpha + under.greenF() * (1 - alpha),
                          over.blueF() * alpha + under.blueF() * (1 - alpha));
}

// Gives "#rrggbb", so a colour's own alpha is lost here; translucent values go through rgba
// instead.
QString hex(const QColor& c) {
  return c.name(QColor::HexRgb);
}

// Alpha is a fraction from 0 to 1 and replaces the colour's own. #fbbf24 at 0.08 becomes
// "rgba(251, 191, 36, 0.08)".
QString rgba(const QColor& c, double alpha) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

// Fills the colours from the default mode and accent, so they are usable before apply has run.
// Neither the preferences nor the application are touched here.
Theme::Theme() {
  colors_ = colorsFor(mode_, accent_);
}

// Created on first use and never deleted, so code that runs late during shutdown still finds it.
Theme& Theme::instance() {
  static Theme* theme = new Theme();
  return *theme;
}

// Names come in table order. apply and setAccent use this list to decide whether an accent is
// known, so a new row in the table is accepted there without further change.
QStringList Theme::accentNames() {
  QStringList names;
  for (const AccentTable& table : kAccents) names.append(QLatin1String(table.name));
  return names;
}

// An unknown accent yields the blue scale, not an empty one, through tableFor.
std::array<QColor, 11> Theme::accentScale(const QString& accent) {
  const AccentTable& table = tableFor(accent);
  std::array<QColor, 11> scale;
  for (std::size_t i = 0; i < scale.size(); ++i) scale[i] = QColor(QLatin1String(table.shades[i]));
  return scale;
}

// Looks up the position of the step and takes the shade at that position, so kAccentSteps must not
// hold more entries than a scale has.
QColor Theme::accentShade(const QString& accent, int step) {
  for (std::size_t i = 0; i < kAccentSteps.size(); ++i)
    if (kAccentSteps[i] == step) return accentScale(accent)[i];
  // An unlisted step gives the sixth shade, the one colorsFor uses as the plain accent, for
  // example #3b82f6 for blue.
  return accentScale(accent)[5];
}

// Scales whichever unit the font was set in, because Qt reports -1 for the other one. Pixel sizes
// are whole numbers, so 13 px at 1.08 is 14.04 and becomes 14, and never less than 1; point sizes
// keep fractions, so 10 pt becomes 10.8. A font with neither size comes back unchanged.
QFont scaledFont(QFont font, qreal factor) {
  if (font.pixelSize() > 0)
    font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
  else if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * factor);
  return font;
}

// Depends on its arguments alone and changes no state, so colours can be computed for a theme that
// is not in force. Both branches below fill the same fields; a new field needs a value in both, or
// one mode is left with its default.
ThemeColors Theme::colorsFor(ThemeMode mode, const QString& accent) {
  const auto scale = accentScale(accent);
  auto shade = [&](int step) { return accentShade(accent, step); };
  ThemeColors c;
  c.mode = mode;
  c.accent = scale[5];
  // White in both modes, so text on the accent does not follow the mode as other text does.
  c.onAccent = QColor("#ffffff");
  if (mode == ThemeMode::Dark) {
    c.window = QColor("#16161e");
    c.surface = QColor("#1d1d28");
    c.surfaceRaised = QColor("#252533");
    c.border = QColor("#2c2c3b");
    c.borderStrong = QColor("#3a3a4d");
    c.text = QColor("#e6e6ef");
    c.textMuted = QColor("#9d9db3");
    c.textDisabled = QColor("#5c5c70");
    // On dark, hover goes to a lighter step and pressed to a darker one; in light mode both go
    // darker, 600 and then 700.
    c.accentHover = shade(400);
    c.accentPressed = shade(600);
    // Reads c.surface, so it has to follow that assignment. The mix is a dark tint, where the
    // light mode's step 100 would be a pale patch on a dark surface.
    c.accentSoft = blend(shade(500), c.surface, 0.18);
    c.accentText = shade(400);
    c.danger = QColor("#f87171");
    c.success = QColor("#4ade80");
    c.warning = QColor("#fbbf24");
    c.info = QColor("#60a5fa");
    c.editorBackground = QColor("#13131a");
    c.editorText = QColor("#d4d4e0");
    c.editorGutter = QColor("#16161e");
    c.editorGutterText = QColor("#55556a");
    c.editorCurrentLine = QColor("#1e1e2a");
    // Mixed into the editor background, which must be set before this line. The result is opaque.
    c.editorSelection = blend(shade(500), c.editorBackground, 0.35);
    c.codeKeyword = QColor("#c792ea");
    c.codeString = QColor("#a5d6a7");
    c.codeComment = QColor("#6a6a85");
    c.codeNumber = QColor("#f78c6c");
    c.codeSymbol = QColor("#89ddff");
    c.codeConstant = QColor("#ffcb6b");
    c.codeVariable = QColor("#f07178");
    c.codeRegex = QColor("#c3e88d");
    c.codeOperator = QColor("#89ddff");
    c.codeMethod = QColor("#82aaff");
  } else {
    c.window = QColor("#f4f5f8");
    c.surface = QColor("#ffffff");
    c.surfaceRaised = QColor("#f0f1f5");
    c.border = QColor("#e1e3ea");
    c.borderStrong = QColor("#c9ccd6");
    c.text = QColor("#1a1c23");
    c.textMuted = QColor("#5f6472");
    c.textDisabled = QColor("#a4a8b4");
    c.accentHover = shade(600);
    c.accentPressed = shade(700);
    // A pale step serves directly here; no mixing with the surface is needed.
    c.accentSoft = shade(100);
    c.accentText = shade(700);
    c.danger = QColor("#dc2626");
    c.success = QColor("#16a34a");
    c.warning = QColor("#b45309");
    c.info = QColor("#2563eb");
    c.editorBackground = QColor("#ffffff");
    c.editorText = QColor("#24292f");
    c.editorGutter = QColor("#f6f7f9");
    c.editorGutterText = QColor("#9aa0ac");
    c.editorCurrentLine = QColor("#f3f4f7");
    // A smaller accent share than the 0.35 of the dark mode, and likewise dependent on the
    // background set above.
    c.editorSelection = blend(shade(500), c.editorBackground, 0.22);
    c.codeKeyword = QColor("#8250df");
    c.codeString = QColor("#0a7d32");
    c.codeComment = QColor("#8c919c");
    c.codeNumber = QColor("#b35900");
    c.codeSymbol = QColor("#0550ae");
    c.codeConstant = QColor("#953800");
    c.codeVariable = QColor("#cf222e");
    c.codeRegex = QColor("#116329");
    c.codeOperator = QColor("#0550ae");
    c.codeMethod = QColor("#6639ba");
  }
  return c;
}

// Serves widgets that paint from palette roles, such as the header bar, with the same colours as
// the style sheet.
QPalette Theme::paletteFor(ThemeMode mode, const QString& accent) {
  const ThemeColors c = colorsFor(mode, accent);
  QPalette p;
  // setColor without a group writes the active, inactive and disabled groups alike, so the
  // disabled colours further down must come after these calls.
  p.setColor(QPalette::Window, c.window);
  p.setColor(QPalette::WindowText, c.text);
  // Input fields use the raised surface, as in the style sheet; the plain surface becomes the
  // alternate row colour.
  p.setColor(QPalette::Base, c.surfaceRaised);
  p.setColor(QPalette::AlternateBase, c.surface);
  p.setColor(QPalette::ToolTipBase, c.surface);
  p.setColor(QPalette::ToolTipText, c.text);
  p.setColor(QPalette::PlaceholderText, c.textMuted);
  p.setColor(QPalette::Text, c.text);
  p.setColor(QPalette::Button, c.surfaceRaised);
  p.setColor(QPalette::ButtonText, c.text);
  p.setColor(QPalette::BrightText, c.onAccent);
  p.setColor(QPalette::Light, c.borderStrong);
  p.setColor(QPalette::Midlight, c.border);
  p.setColor(QPalette::Mid, c.border);
  // darker(130) divides the brightness by 1.3, so a value of 248 drops to about 191.
  p.setColor(QPalette::Dark, c.window.darker(130));
  p.setColor(QPalette::Shadow, QColor(0, 0, 0, 120));
  p.setColor(QPalette::Highlight, c.accent);
  p.setColor(QPalette::HighlightedText, c.onAccent);
  p.setColor(QPalette::Link, c.accentText);
  p.setColor(QPalette::LinkVisited, c.accentText);
  // Replaces the text colours in the disabled group alone, so disabled widgets turn grey while the
  // other groups stay as set.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, c.textDisabled);
  p.setColor(QPalette::Disabled, QPalette::Highlight, c.border);
  return p;
}

// Fills one template for both modes, so a rule is written once and the modes differ only in the
// values put in for the names.
QString Theme::styleSheetFor(ThemeMode mode, const QString& accent) {
  const ThemeColors c = colorsFor(mode, accent);
  const bool dark = mode == ThemeMode::Dark;
  // Where selectors are equally specific the later rule wins, so the order of the rules matters:
  // the disabled button rule stands after hover and pressed. Widgets pick a look through the
  // dynamic property "role", as the header's version label does with "muted". Qt does not
  // re-evaluate such a selector when the property changes on a widget already styled; the widget
  // has to be polished again. A name beginning with @ needs an entry in the table below, or it
  // stays in the sheet as it is.
  QString css = QStringLiteral(R"css(
* { outline: none; }
QWidget { color: @text; font-size: 13px; }
QMainWindow, QDialog, QStackedWidget, QScrollArea, QScrollArea > QWidget > QWidget { background: @window; }
QToolTip { background: @surface; color: @text; border: 1px solid @borderStrong; border-radius: 6px; padding: 5px 8px; }

QLabel { background: transparent; }
QLabel[role="title"] { font-size: 26px; font-weight: 700; }
QLabel[role="heading"] { font-size: 22px; font-weight: 700; }
QLabel[role="cardTitle"] { font-size: 14px; font-weight: 600; }
QLabel[role="fieldLabel"] { font-size: 13px; font-weight: 600; }
QLabel[role="subtitle"] { color: @muted; font-size: 13px; }
QLabel[role="muted"] { color: @muted; }
QLabel[role="mono"] { color: @muted; font-family: "JetBrains Mono", "DejaVu Sans Mono", monospace; font-size: 11px; }
QLabel[role="badge"] { background: @accentSoft; color: @accentText; border-radius: 6px; padding: 3px 10px; font-size: 11px; font-weight: 600; }
QLabel[role="status"] { color: @success; font-weight: 600; }
QLabel[role="statusError"] { color: @danger; font-weight: 600; }

QFrame[role="card"] { background: @surface; border: 1px solid @border; border-radius: 12px; }
QFrame[role="row"] { background: transparent; border: 1px solid transparent; border-radius: 8px; }
QFrame[role="row"]:hover { background: @surfaceRaised; border-color: @border; }
QFrame[role="notice"] { background: @warningSoft; border: 1px solid @warningBorder; border-radius: 12px; }
QFrame[role="divider"] { background: @border; border: none; max-height: 1px; min-height: 1px; }

QPushButton, QToolButton {
  background: @surfaceRaised; color: @text; border: 1px solid @border; border-radius: 8px;
  padding: 6px 14px; min-height: 20px;
}
QPushButton:hover, QToolButton:hover { background: @hoverBg; border-color: @borderStrong; }
QPushButton:pressed, QToolButton:pressed { background: @pressedBg; }
QPushButton:focus, QToolButton:focus { border-color: @accent; }
QToolButton:checked { background: @accentSoft; color: @accentText; border-color: @accent; }
#canvasToolbar QToolButton { padding: 3px 5px; border-radius: 6px; }
#canvasToolbar QToolButton::menu-indicator { image: none; width: 0px; }
#paletteTabs QToolButton { padding: 4px 6px; }
#mapTreeTools QToolButton { padding: 6px 6px; }
QFileDialog QToolButton { padding: 3px; min-height: 0px; }
QPushButton:disabled, QToolButton:disabled { color: @disabled; background: @surface; border-color: @border; }
QPushButton[role="primary"] { background: @accent; color: @onAccent; border: 1px solid @accent; font-weight: 600; }
QPushButton[role="primary"]:hover { background: @accentHover; border-color: @accentHover; }
QPushButton[role="primary"]:pressed { background: @accentPressed; border-color: @accentPressed; }
QPushButton[role="primary"]:focus { border: 1px solid @focusRing; }
QPushButton[role="primary"]:disabled { background: @border; color: @disabled; border-color: @border; }
QPushButton[role="danger"] { color: @danger; }
QPushButton[role="danger"]:hover { background: @dangerSoft; border-color: @danger; }
QPushButton[role="ghost"], QToolButton[role="ghost"] { background: transparent; border: 1px solid transparent; padding: 4px 8px; }
QPushButton[role="ghost"]:hover, QToolButton[role="ghost"]:hover { background: @surfaceRaised; border-color: @border; }
QPushButton[role="ghost"]:focus, QToolButton[role="ghost"]:focus { border-color: @accent; }
QPushButton[role="ghost"]:checked, QToolButton[role="ghost"]:checked { background: @accentSoft; color: @accentText; }
QPushButton[selected="true"], QToolButton[selected="true"] { background: @accentSoft; color: @accentText; border: 1px solid @accent; font-weight: 600; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
  background: @surfaceRaised; color: @text; border: 1px solid @border; border-radius: 8px;
  padding: 5px 8px; selection-background-color: @accent; selection-color: @onAccent;
}
QLineEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover, QComboBox:hover { border-color: @borderStrong; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus { border: 1px solid @accent; }
QLineEdit:read-only { color: @muted; }
QLineEdit QToolButton { background: transparent; border: none; padding: 0px; margin: 0px; min-height: 0px; }
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled { color: @disabled; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox::down-arrow { image: url(:/icons/chevron_down.svg); width: 12px; height: 12px; }
QSpinBox::up-button, QDoubleSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::down-button {
  border: none; background: transparent; width: 18px; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/icons/chevron_up.svg); width: 10px; height: 10px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(:/icons/chevron_down.svg); width: 10px; height: 10px; }
QComboBox QAbstractItemView { background: @surface; border: 1px solid @borderStrong; border-radius: 6px; padding: 4px;
  selection-background-color: @accentSoft; selection-color: @text; }

QCheckBox, QRadioButton { spacing: 8px; background: transparent; }
QCheckBox::indicator, QRadioButton::indicator { width: 16px; height: 16px; border: 1px solid @borderStrong; background: @surfaceRaised; }
QCheckBox::indicator { border-radius: 4px; }
QRadioButton::indicator { border-radius: 8px; }
QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: @accent; }
QCheckBox::indicator:checked { background: @accent; border-color: @accent; image: url(:/icons/check.svg); }
QRadioButton::indicator:checked { background: @accent; border: 4px solid @surfaceRaised; outline: 1px solid @accent; }
QCheckBox:focus { color: @accentText; }
QCheckBox:disabled, QRadioButton:disabled { color: @disabled; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background: @surface; border-color: @border; }
QCheckBox::indicator:checked:disabled { background: @border; border-color: @border; }

QTabBar::tab { background: transparent; color: @muted; border: none; border-bottom: 2px solid transparent;
  padding: 8px 16px; margin-right: 4px; font-weight: 600; }
QTabBar::tab:hover { color: @text; }
QTabBar::tab:selected { color: @accentText; border-bottom: 2px solid @accent; }
QTabBar::tab:focus { color: @text; }
QTabWidget::pane { border: none; border-top: 1px solid @border; top: -1px; }
QTabWidget::tab-bar { left: 0px; }
QTabBar { qproperty-drawBase: 0; background: transparent; }
QTabBar QToolButton { background: @surface; border: 1px solid @border; border-radius: 6px; padding: 0px;
  min-height: 0px; min-width: 20px; }
QTabBar QToolButton::left-arrow { image: url(:/icons/chevron_left.svg); width: 12px; height: 12px; }
QTabBar QToolButton::right-arrow { image: url(:/icons/chevron_right.svg); width: 12px; height: 12px; }

QListView, QTreeView, QTableView, QListWidget, QTreeWidget, QTableWidget {
  background: @surface; alternate-background-color: @surfaceRaised; border: 1px solid @border; border-radius: 8px;
  selection-background-color: @accentSoft; selection-color: @text;
}
QListView::item, QTreeView::item { padding: 4px 6px; border-radius: 6px; }
QListView::item:hover, QTreeView::item:hover { background: @surfaceRaised; }
QListView::item:selected, QTreeView::item:selected { background: @accentSoft; color: @text; }
QListView:focus, QTreeView:focus, QTableView:focus { border-color: @accent; }
QHeaderView::section { background: @surface; color: @muted; border: none; border-bottom: 1px solid @border; padding: 6px; font-weight: 600; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: @scrollHandle; border-radius: 3px; min-height: 24px; min-width: 24px; }
QScrollBar::handle:hover { background: @muted; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QMenu { background: @surface; border: 1px solid @borderStrong; border-radius: 8px; padding: 4px; }
QMenu::item { padding: 6px 20px; border-radius: 6px; }
QMenu::item:selected { background: @accentSoft; color: @text; }
QMenu::separator { height: 1px; background: @border; margin: 4px 8px; }
QSplitter::handle { background: @border; }
QProgressBar { background: @surfaceRaised; border: none; border-radius: 4px; height: 6px; text-align: center; }
QProgressBar::chunk { background: @accent; border-radius: 4px; }
)css");
  // Some values depend on the mode beyond colorsFor. Hover and pressed backgrounds get lighter on
  // dark and darker on light, pressed by the larger amount: 125 against 115, and 108 against 104.
  // Notice colours are translucent on dark and fixed on light.
  const std::pair<const char*, QString> vars[] = {
      // Longest names first so that no name is replaced inside a longer one.
      {"@surfaceRaised", hex(c.surfaceRaised)},
      {"@scrollHandle", hex(dark ? c.borderStrong.lighter(120) : c.borderStrong)},
      {"@warningBorder", dark ? rgba(c.warning, 0.40) : QStringLiteral("#fcd34d")},
      {"@warningSoft", dark ? rgba(c.warning, 0.08) : QStringLiteral("#fffbeb")},
      {"@borderStrong", hex(c.borderStrong)},
      {"@accentPressed", hex(c.accentPressed)},
      {"@accentHover", hex(c.accentHover)},
      {"@accentSoft", hex(c.accentSoft)},
      {"@accentText", hex(c.accentText)},
      {"@dangerSoft", rgba(c.danger, 0.12)},
      {"@focusRing", hex(dark ? accentShade(accent, 300) : accentShade(accent, 800))},
      {"@pressedBg", hex(dark ? c.surfaceRaised.lighter(125) : c.surfaceRaised.darker(108))},
      {"@disabled", hex(c.textDisabled)},
      {"@onAccent", hex(c.onAccent)},
      {"@hoverBg", hex(dark ? c.surfaceRaised.lighter(115) : c.surfaceRaised.darker(104))},
      {"@surface", hex(c.surface)},
      {"@success", hex(c.success)},
      {"@danger", hex(c.danger)},
      {"@window", hex(c.window)},
      {"@accent", hex(c.accent)},
      {"@border", hex(c.border)},
      {"@muted", hex(c.textMuted)},
      {"@text", hex(c.text)},
  };
  // Plain text replacement in table order. Were "@accent" replaced before "@accentSoft", the blue
  // theme would end up with "#3b82f6Soft", which is no colour. A new name that begins with an
  // existing one must therefore stand above it.
  for (const auto& [name, value] : vars) css.replace(QLatin1String(name), value);
  return css;
}

// Restyles the application even if nothing differs, which the first call at startup relies on when
// the stored theme equals the defaults. Only the signal depends on a difference.
void Theme::apply(QApplication& app, ThemeMode mode, const QString& accent) {
  const QString effective = accentNames().contains(accent) ? accent : QStringLiteral("blue");
  // Fusion once per process, before any widget exists. Once a style sheet is
  // set, app.style() is the sheet's own style, whose name is not "fusion", so
  // asking again would replace the base style under the whole window on every
  // toggle; the palette and style sheet below restyle it anyway.
  static bool fusionSet = false;
  // While windows exist the base style is left alone and the flag stays false, so a later call
  // without windows can still set it.
  if (!fusionSet && QApplication::topLevelWidgets().isEmpty()) {
    if (app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
      app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    fusionSet = true;
  }
  // Handlers that run during this call and the next still read the old mode, accent and colours
  // from the Theme, as those are assigned further down.
  app.setPalette(paletteFor(mode, effective));
  app.setStyleSheet(styleSheetFor(mode, effective));
  Theme& theme = instance();
  // Has to be worked out before the assignments below, which would make both comparisons equal.
  const bool differs = theme.mode_ != mode || theme.accent_ != effective;
  theme.mode_ = mode;
  theme.accent_ = effective;
  theme.colors_ = colorsFor(mode, effective);
  // Emitted last, so listeners read the new mode, accent and colours together.
  if (differs) Q_EMIT theme.changed();
}

void Theme::setMode(ThemeMode mode) {
  // Saved before the early return, so the stored choice is right even when the mode on screen
  // already matches.
  preferences::setTheme(mode);
  if (mode == mode_) return;
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    apply(*app, mode, accent_);  // compares against the state still held, so it notifies
  } else {
    // Without a QApplication there is no palette or sheet to set, so only the held state changes.
    // Listeners are told just as apply would do.
    mode_ = mode;
    colors_ = colorsFor(mode_, accent_);
    Q_EMIT changed();
  }
}

// An unknown name is replaced before it is saved or compared: "green" is stored as "blue", and
// with blue in force nothing further happens.
void Theme::setAccent(const QString& accent) {
  const QString effective = accentNames().contains(accent) ? accent : QStringLiteral("blue");
  preferences::setAccent(effective);
  if (effective == accent_) return;
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // accent_ is left as it is until apply has compared it with the new value; assigning it here
    // would suppress the signal.
    apply(*app, mode_, effective);
  } else {
    accent_ = effective;
    colors_ = colorsFor(mode_, accent_);
    Q_EMIT changed();
  }
}

// Goes through setMode, so the new mode is also saved as the preference.
void Theme::toggle() {
  setMode(mode_ == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
}

// Reads the preferences and writes nothing back; an unknown stored accent shows as blue but stays
// stored. For Fusion to be set, this or another apply call has to run before any window is
// created.
void Theme::applyStored(QApplication& app) {
  apply(app, preferences::theme(), preferences::accent());
}

}  // namespace tavrel::ui
