/*
 * Checks the look of the application from stored settings down to painted pixels. The theme is one
 * shared object that restyles the whole application, so the fixture brings it and its stored keys
 * to a known state before each test. Palette, stylesheet and settings are then compared after
 * switches of mode or accent, and colour sets are measured for contrast. The last tests render
 * buttons, icons and a file dialog into images and inspect single pixels, because a correct
 * stylesheet alone does not prove what is drawn.
 */
#include "ui/shell/theme.h"

#include "ui/shell/icons.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>

namespace tavrel::ui {
namespace {

// Clears the stored theme (the test program keeps its settings in a private folder).
void isolateThemeSettings() {
  QSettings settings;
  // Only these two keys are removed; removing a key that does not exist is harmless, so this also
  // works on a fresh store.
  settings.remove("tavrel_theme");
  settings.remove("tavrel_primary_color");
  settings.sync();
}

// Relative luminance as in WCAG, from 0 for black to 1 for white. Each channel is made linear
// before weighting; 8-bit values up to 10 take the straight branch (10 / 255 = 0.0392), 11 and
// above the power curve.
double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the arguments does not matter, since the lighter colour goes on top. Black and
// white give (1 + 0.05) / (0 + 0.05) = 21, two equal colours give 1.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every test starts from dark and blue with no stored theme, and leaves the shared application in
// dark and blue for whatever runs next in the process.
class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    isolateThemeSettings();
    Theme::apply(*qApp, ThemeMode::Dark, "blue");
  }
  void TearDown() override { Theme::apply(*qApp, ThemeMode::Dark, "blue"); }
};

TEST_F(ThemeTest, AccentScalesHoldTheElevenShades) {
  struct Case {
    const char* accent;
    int step;
    const char* hex;
  };
  // "green" is not a known accent and must yield the blue scale, so its step 500 is the same
  // #3b82f6 as for blue.
  const Case cases[] = {
      {"blue", 50, "#eff6ff"},    {"blue", 500, "#3b82f6"},   {"blue", 950, "#172554"},
      {"purple", 50, "#faf5ff"},  {"purple", 500, "#a855f7"}, {"purple", 700, "#7e22ce"},
      {"purple", 950, "#3b0764"}, {"red", 100, "#fee2e2"},    {"red", 500, "#ef4444"},
      {"red", 950, "#450a0a"},    {"green", 500, "#3b82f6"},  {"", 600, "#2563eb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Theme::accentShade(c.accent, c.step).name(), c.hex) << c.accent << c.step;
  // QColor equality also compares alpha, which name() leaves out.
  EXPECT_EQ(Theme::accentShade("purple", 500), QColor(168, 85, 247));
  EXPECT_EQ(Theme::accentShade("red", 500), QColor(239, 68, 68));
  EXPECT_EQ(Theme::accentShade("blue", 500), QColor(59, 130, 246));
  // Each scale runs from lightest to darkest.
  for (const QString& accent : Theme::accentNames()) {
    const auto scale = Theme::accentScale(accent);
    for (std::size_t i = 1; i < scale.size(); ++i)
      EXPECT_LT(luminance(scale[i]), luminance(scale[i - 1])) << accent.toStdString() << " step " << i;
  }
}

TEST_F(ThemeTest, SwitchingThemeAndAccentRestylesTheApplicationAndIsStored) {
  // Created after SetUp has applied the theme, so the count starts at 0 and covers only the
  // switches below.
  QSignalSpy changed(&Theme::instance(), &Theme::changed);
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor("#16161e"));
  EXPECT_EQ(qApp->palette().color(QPalette::Highlight), QColor("#3b82f6"));

  Theme::instance().setMode(ThemeMode::Light);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(Theme::instance().mode(), ThemeMode::Light);
  const QColor lightWindow = qApp->palette().color(QPalette::Window);
  EXPECT_NE(lightWindow, QColor("#16161e"));
  // For a neutral grey this means level 232 or brighter.
  EXPECT_GT(luminance(lightWindow), 0.8);
  EXPECT_EQ(QSettings().value("tavrel_theme").toString(), "light");

  Theme::instance().setAccent("red");
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(qApp->palette().color(QPalette::Highlight), QColor("#ef4444"));
  EXPECT_TRUE(qApp->styleSheet().contains("#ef4444"));
  // A leftover blue would mean that part of the sheet was not rebuilt for the new accent.
  EXPECT_FALSE(qApp->styleSheet().contains("#3b82f6"));
  EXPECT_EQ(QSettings().value("tavrel_primary_color").toString(), "red");

  Theme::instance().toggle();
  EXPECT_EQ(Theme::instance().mode(), ThemeMode::Dark);
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor("#16161e"));
  EXPECT_EQ(Theme::instance().colors().window, QColor("#16161e"));
  EXPECT_EQ(QSettings().value("tavrel_theme").toString(), "dark");

  // Setting what is already shown changes nothing and notifies nobody.
  const int before = changed.count();
  // The toggle above left dark and red in place, so both calls repeat the current values.
  Theme::instance().setAccent("red");
  Theme::instance().setMode(ThemeMode::Dark);
  EXPECT_EQ(changed.count(), before);

  Theme::instance().setAccent("green");  // unknown: blue
  // The accent is resolved before it is kept: the getter and the settings both hold the fallback
  // name, not the one passed in.
  EXPECT_EQ(Theme::instance().accent(), "blue");
  EXPECT_EQ(QSettings().value("tavrel_primary_color").toString(), "blue");
}

TEST_F(ThemeTest, StartUpAppliesWhatIsStored) {
  QSettings settings;
  settings.setValue("tavrel_theme", "light");
  settings.setValue("tavrel_primary_color", "purple");
  settings.sync();
  // SetUp left dark and blue, so light and purple can only come from the settings.
  Theme::instance().applyStored(*qApp);
  EXPECT_EQ(Theme::instance().mode(), ThemeMode::Light);
  EXPECT_EQ(qApp->palette().color(QPalette::Highlight), QColor("#a855f7"));

  // Light and purple are active here, so ending at dark and blue shows that unknown values select
  // the defaults rather than keep the current theme.
  settings.setValue("tavrel_theme", "sepia");
  settings.setValue("tavrel_primary_color", "green");
  settings.sync();
  Theme::instance().applyStored(*qApp);
  EXPECT_EQ(Theme::instance().mode(), ThemeMode::Dark);
  EXPECT_EQ(qApp->palette().color(QPalette::Highlight), QColor("#3b82f6"));
}

TEST_F(ThemeTest, EveryStylesheetIsFullyResolved) {
  for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light})
    for (const QString& accent : Theme::accentNames()) {
      const QString css = Theme::styleSheetFor(mode, accent);
      EXPECT_FALSE(css.contains('@')) << "unresolved colour name in the stylesheet";
      EXPECT_TRUE(css.contains(Theme::accentShade(accent, 500).name()));
      EXPECT_EQ(css.count('{'), css.count('}'));
    }
}

TEST_F(ThemeTest, BothThemesAreReadable) {
  for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light})
    for (const QString& accent : Theme::accentNames()) {
      const ThemeColors c = Theme::colorsFor(mode, accent);
      const char* name = mode == ThemeMode::Dark ? "dark" : "light";
      // The limits follow WCAG: 7 for main text, 4.5 for smaller roles and code tokens, 3 for text
      // on the accent fill and for code comments. White on #3b82f6, for example, reaches about
      // 3.7, enough for 3 but not for 4.5.
      EXPECT_GE(contrast(c.text, c.window), 7.0) << name;
      EXPECT_GE(contrast(c.text, c.surfaceRaised), 7.0) << name;
      EXPECT_GE(contrast(c.textMuted, c.surface), 4.5) << name;
      EXPECT_GE(contrast(c.accentText, c.surface), 4.5) << name << " " << accent.toStdString();
      EXPECT_GE(contrast(c.accentText, c.accentSoft), 4.5) << name << " " << accent.toStdString();
      EXPECT_GE(contrast(c.onAccent, c.accent), 3.0) << name << " " << accent.toStdString();
      EXPECT_GE(contrast(c.editorText, c.editorBackground), 7.0) << name;
      EXPECT_GE(contrast(c.codeComment, c.editorBackground), 3.0) << name;
      for (const QColor& token : {c.codeKeyword, c.codeString, c.codeNumber, c.codeSymbol, c.codeConstant,
                                  c.codeVariable, c.codeMethod})
        EXPECT_GE(contrast(token, c.editorBackground), 4.5) << name << " " << token.name().toStdString();
    }
}

TEST_F(ThemeTest, PrimaryButtonsAreFilledWithTheAccent) {
  for (const char* accent : {"blue", "purple", "red"}) {
    Theme::apply(*qApp, ThemeMode::Light, accent);
    QPushButton button("Go");
    // Set before polishing, because stylesheet property selectors are evaluated then; a later
    // change would need the widget to be polished again.
    button.setProperty("role", "primary");
    button.resize(120, 40);
    button.ensurePolished();
    const QImage image = button.grab().toImage();
    // An eighth of the width at half height, (15, 20) for 120 x 40 at pixel ratio 1, lies inside
    // the border and left of the centred label, so it shows plain fill.
    EXPECT_EQ(image.pixelColor(image.width() / 8, image.height() / 2), Theme::accentShade(accent, 500))
        << accent;
    // The control: without the role property the same spot must not have the accent colour.
    QPushButton plain("Go");
    plain.resize(120, 40);
    const QImage other = plain.grab().toImage();
    EXPECT_NE(other.pixelColor(other.width() / 8, other.height() / 2), Theme::accentShade(accent, 500))
        << accent;
  }
}

// Counts nearly opaque pixels and reports the last fully opaque one in row order. If there is
// none, seen keeps its earlier value.
int paintedPixels(const QImage& image, QColor* seen = nullptr) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 200) ++n;
      if (c.alpha() == 255 && seen) *seen = c;  // edges are antialiased; the core is the colour
    }
  return n;
}

TEST_F(ThemeTest, IconsAreDrawnFromTheIconFontInTheThemeColours) {
  ASSERT_TRUE(iconFontAvailable()) << "install fonts-material-design-icons-iconfont";
  EXPECT_EQ(iconCodePoint("folder_open"), 0xe2c8u);
  EXPECT_EQ(iconCodePoint("no_such_icon"), 0u);

  QColor seen;
  const QImage red = iconPixmap("folder_open", 24, QColor("#ff0000")).toImage();
  EXPECT_GT(paintedPixels(red, &seen), 40);
  EXPECT_EQ(seen, QColor("#ff0000"));
  // Distinct glyphs, not one fallback box for every name.
  EXPECT_NE(iconPixmap("folder_open", 24, Qt::black).toImage(), iconPixmap("close", 24, Qt::black).toImage());
  // An unknown name draws nothing rather than a stand-in letter.
  EXPECT_EQ(paintedPixels(iconPixmap("no_such_icon", 24, Qt::black).toImage()), 0);

  // Without a fixed colour an icon follows the theme's text colour.
  const QIcon themed = icon("save");
  // The same QIcon is used across both switches, so its colour has to be chosen when a pixmap is
  // requested, not when the icon is created.
  Theme::apply(*qApp, ThemeMode::Light, "blue");
  paintedPixels(themed.pixmap(24).toImage(), &seen);
  EXPECT_EQ(seen.rgb(), Theme::instance().colors().text.rgb());
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
  paintedPixels(themed.pixmap(24).toImage(), &seen);
  EXPECT_EQ(seen.rgb(), Theme::instance().colors().text.rgb());
  paintedPixels(themed.pixmap(QSize(24, 24), QIcon::Disabled).toImage(), &seen);
  EXPECT_EQ(seen.rgb(), Theme::instance().colors().textDisabled.rgb());
}

// The folder dialog is Qt's own; its small toolbar buttons must keep room for
// their pictures under the window's button padding.
TEST_F(ThemeTest, FolderDialogToolbarButtonsShowTheirPictures) {
  for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
    Theme::apply(*qApp, mode, "blue");
    QFileDialog dialog(nullptr, "Pick", QDir::tempPath());
    // A native dialog would have no Qt child widgets for findChild to return. The object names
    // below belong to Qt's own dialog, so they depend on its internals.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.resize(700, 450);
    dialog.show();
    for (const char* name : {"toParentButton", "newFolderButton", "listModeButton", "detailModeButton"}) {
      auto* button = dialog.findChild<QToolButton*>(name);
      ASSERT_NE(button, nullptr) << name;
      ASSERT_FALSE(button->icon().isNull()) << name;
      const QImage image = button->grab().toImage();
      // The button's face is one colour; its picture is the only thing in the
      // middle that differs from it.
      const QColor face = image.pixelColor(3, image.height() / 2);
      // Only the middle half in each direction is scanned, which keeps borders out of the count. A
      // 32 x 24 image is read at x 8 to 23 and y 6 to 17, 192 pixels, of which more than 10 must
      // differ; a picture squeezed out by padding leaves about none.
      int differing = 0;
      for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
          if (image.pixelColor(x, y) != face) ++differing;
      EXPECT_GT(differing, 10) << name << " mode " << int(mode);
    }
  }
}

}  // namespace
}  // namespace tavrel::ui
