#pragma once
// The window's look: a generated QPalette plus one application stylesheet, built
// from the theme (dark or light) and the accent colour's eleven-shade scale.
//
// Widgets opt into styled roles with a dynamic property, e.g.
//   button->setProperty("role", "primary");   // filled accent button
//   button->setProperty("role", "ghost");     // borderless tool-like button
//   button->setProperty("role", "danger");
//   frame->setProperty("role", "card");       // rounded surface with a border
//   frame->setProperty("role", "notice");     // warning surface
//   label->setProperty("role", "heading" | "title" | "subtitle" | "muted" | "mono" | "badge" | "cardTitle");
//   button->setProperty("selected", true);    // segmented choice that is on
// Code that paints by itself (canvases, the code editor) takes ThemeColors.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <array>

#include "ui/shell/preferences.h"

class QApplication;

namespace tavrel::ui {

// Shade steps of an accent scale: 50, 100, 200, …, 900, 950.
inline constexpr std::array<int, 11> kAccentSteps{50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950};

struct ThemeColors {
  ThemeMode mode = ThemeMode::Dark;
  // Surfaces and text.
  QColor window;         // the window background (#16161e in the dark theme)
  QColor surface;        // cards, panels, the header
  QColor surfaceRaised;  // inputs, hovered rows
  QColor border;
  QColor borderStrong;
  QColor text;
  QColor textMuted;
  QColor textDisabled;
  // Accent family.
  QColor accent;         // shade 500
  QColor accentHover;    // 600 in the light theme, 400 in the dark one
  QColor accentPressed;  // 700 / 300
  QColor accentSoft;     // tinted background for selected rows and badges
  QColor accentText;     // accent-coloured text that stays readable on `surface`
  QColor onAccent;       // text on a filled accent background
  // Status.
  QColor danger;
  QColor success;
  QColor warning;
  QColor info;
  // Code editor.
  QColor editorBackground;
  QColor editorText;
  QColor editorGutter;
  QColor editorGutterText;
  QColor editorCurrentLine;
  QColor editorSelection;
  QColor codeKeyword;
  QColor codeString;
  QColor codeComment;
  QColor codeNumber;
  QColor codeSymbol;    // :symbols
  QColor codeConstant;  // Constants and class names
  QColor codeVariable;  // @ivars, $globals
  QColor codeRegex;
  QColor codeOperator;
  QColor codeMethod;
};

// `font` made `factor` times as large. The style sheet sizes fonts in pixels, so
// their point size reads -1 and must not be scaled (Qt warns on sizes <= 0).
QFont scaledFont(QFont font, qreal factor);

class Theme : public QObject {
  Q_OBJECT
 public:
  static Theme& instance();

  ThemeMode mode() const { return mode_; }
  QString accent() const { return accent_; }
  const ThemeColors& colors() const { return colors_; }

  // User changes: applied to the application at once and stored.
  void setMode(ThemeMode mode);
  void setAccent(const QString& accent);
  void toggle();

  // Start-up, before the first paint: applies the stored theme and accent.
  void applyStored(QApplication& app);

  // Applies palette and stylesheet to `app` without storing anything; the instance
  // follows, and changed() is emitted when something differs.
  static void apply(QApplication& app, ThemeMode mode, const QString& accent);

  // "blue", "purple", "red".
  static QStringList accentNames();
  // Unknown names give the blue scale.
  static std::array<QColor, 11> accentScale(const QString& accent);
  static QColor accentShade(const QString& accent, int step);

  static ThemeColors colorsFor(ThemeMode mode, const QString& accent);
  static QPalette paletteFor(ThemeMode mode, const QString& accent);
  static QString styleSheetFor(ThemeMode mode, const QString& accent);

 Q_SIGNALS:
  void changed();

 private:
  Theme();
  ThemeMode mode_ = ThemeMode::Dark;
  QString accent_ = QStringLiteral("blue");
  ThemeColors colors_;
};

}  // namespace tavrel::ui
