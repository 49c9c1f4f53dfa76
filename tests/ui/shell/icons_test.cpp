// The window's one icon set: glyphs of the Material Icons font, looked up by name.
#include "ui/shell/icons.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QSet>

#include "ui/shell/model/shell_sections.h"
#include "ui/shell/shell_sidebar.h"

namespace tavrel::ui {
namespace {

// Counts the pixels with alpha above 200 of 255, so faint smoothed edges are left out and a fully
// transparent image gives 0.
int opaquePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() > 200) ++n;
  return n;
}

// The length goes along with the pointer, so the name need not end in a zero byte.
QString sectionIcon(const shell::SectionInfo& s) {
  return QString::fromUtf8(s.icon.data(), s.icon.size());
}

TEST(IconSet, EveryNameInTheTableIsAGlyphOfTheInstalledFont) {
  // A fatal check, because Qt would quietly substitute another font and the metrics below would
  // then describe the wrong one.
  ASSERT_TRUE(iconFontAvailable()) << "install fonts-material-design-icons-iconfont";
  const QFontMetrics metrics{QFont(iconFontFamily())};
  const QStringList names = iconNames();
  ASSERT_GT(names.size(), 50);
  QSet<QString> seen;
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(seen.contains(name)) << "listed twice";
    seen.insert(name);
    const char32_t cp = iconCodePoint(name);
    // Zero is the lookup's answer for an unknown name. The loop stops there, as the range and font
    // checks would say nothing about it.
    ASSERT_NE(cp, 0u);
    // Material code points sit in the private use area; a wrong one may land on a missing glyph.
    EXPECT_TRUE(cp >= 0xe000 && cp <= 0xf8ff);
    EXPECT_TRUE(metrics.inFontUcs4(cp));
  }
}

TEST(IconSet, EverySectionHasItsOwnGlyph) {
  ASSERT_TRUE(iconFontAvailable());
  QSet<char32_t> used;
  for (const auto& s : shell::allSections()) {
    const QString name = sectionIcon(s);
    SCOPED_TRACE(std::string(s.id) + " -> " + name.toStdString());
    const char32_t cp = iconCodePoint(name);
    ASSERT_NE(cp, 0u) << "not in the icon table";
    EXPECT_FALSE(used.contains(cp)) << "two sections share one glyph";
    used.insert(cp);
    // More than 20 solid pixels at 18 px shows that something was really painted, which a code
    // point in the table does not prove by itself.
    EXPECT_GT(opaquePixels(iconPixmap(name, 18, Qt::black).toImage()), 20);
    EXPECT_FALSE(icon(name).isNull());
  }
}

TEST(IconSet, UnknownNamesGiveAnEmptyIconAtTheRequestedSize) {
  // Names of the old line-drawing set must not half-work.
  for (const char* name : {"no_such_icon", "folder-open", "sun", "alert", ""}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(icon(QString::fromLatin1(name), Qt::red).isNull());
    const QPixmap pm = iconPixmap(QString::fromLatin1(name), 18, Qt::red, 2.0);
    EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(18, 18));
    EXPECT_EQ(opaquePixels(pm.toImage()), 0);
  }
  // A known name honours the device pixel ratio: twice the pixels, same logical size.
  const QPixmap sharp = iconPixmap(QStringLiteral("save"), 18, Qt::red, 2.0);
  EXPECT_EQ(sharp.size(), QSize(36, 36));
  EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(18, 18));
  // Doubling both sides gives about four times the solid pixels. The test asks for more than three
  // times, since edge pixels can fall on either side of the alpha limit.
  const int plain = opaquePixels(iconPixmap(QStringLiteral("save"), 18, Qt::red).toImage());
  EXPECT_GT(opaquePixels(sharp.toImage()), 3 * plain);
}

TEST(IconSet, TheSidebarDrawsADistinctIconOnEveryRow) {
  ASSERT_TRUE(iconFontAvailable());
  ShellSidebar sidebar;
  sidebar.setSections(QStringLiteral("vxace"), {});
  sidebar.resize(ShellSidebar::kCollapsedWidth, 900);
  const QImage shot = sidebar.grab().toImage();
  // This sample has to hit bare sidebar, because the ink counts below are measured against it.
  const QColor background = shot.pixelColor(1, shot.height() - 2);
  const QStringList listed = sidebar.listedSections();
  // Equal sizes mean that this engine lists all sections, so no icon escapes the loop.
  ASSERT_EQ(listed.size(), int(shell::allSections().size()));
  QList<QImage> drawn;
  for (const QString& id : listed) {
    SCOPED_TRACE(id.toStdString());
    const QRect row = sidebar.rowRect(id);
    ASSERT_FALSE(row.isEmpty());
    ASSERT_TRUE(shot.rect().contains(row));
    // The icon sits in the collapsed column, centred on the row.
    const QImage cell = shot.copy(QRect(0, row.top() + 4, ShellSidebar::kCollapsedWidth, row.height() - 8));
    int ink = 0;
    for (int y = 0; y < cell.height(); ++y)
      for (int x = 0; x < cell.width(); ++x) {
        const QColor c = cell.pixelColor(x, y);
        // The absolute difference in lightness, on a scale of 0 to 255, serves light icons on dark
        // and dark icons on light.
        if (qAbs(c.lightness() - background.lightness()) > 60) ++ink;
      }
    EXPECT_GT(ink, 15) << "no icon drawn";
    // The highlighted row may have its own background, which would make its cell differ from the
    // others whatever icon it shows.
    if (id != sidebar.highlighted()) drawn.append(cell);
  }
  // Compares each pair once. Whole cells are compared, so two equally high rows with the same
  // glyph at the same place would come out equal.
  for (int i = 0; i < drawn.size(); ++i)
    for (int j = i + 1; j < drawn.size(); ++j) EXPECT_NE(drawn[i], drawn[j]) << i << " and " << j;
}

}  // namespace
}  // namespace tavrel::ui
