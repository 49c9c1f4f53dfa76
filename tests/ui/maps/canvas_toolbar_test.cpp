// The bar above the map canvas on its own: how the layer menu opens, how the
// active tool shows, and how it fits a small window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ui/maps/canvas_toolbar.h"
#include "ui/maps/render/map_renderer.h"
#include "ui/shell/i18n.h"

namespace tavrel::ui {
namespace {

using maps::CanvasToolbar;

TEST(CanvasToolbar, TheLayerMenuOpensOnAClickNotOnHover) {
  Localisation::instance().setLanguage("en");
  CanvasToolbar bar;
  bar.resize(1100, 40);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  QToolButton* layer = bar.layerButton();
  const QPointF inside = layer->rect().center();
  // A menu that opens runs its own loop: a watcher notes it and closes it.
  bool openedByHover = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!bar.layerMenu()->isVisible()) return;
    openedByHover = true;
    bar.layerMenu()->close();
  });
  watcher.start(10);
  QEnterEvent enter(inside, layer->mapTo(&bar, inside), layer->mapToGlobal(inside));
  QApplication::sendEvent(layer, &enter);
  QTest::mouseMove(layer, inside.toPoint());
  QTest::qWait(100);
  watcher.stop();
  EXPECT_FALSE(openedByHover);

  // InstantPopup runs the menu in its own loop: look from inside it.
  bool shown = false;
  QTimer::singleShot(0, [&] {
    shown = bar.layerMenu()->isVisible();
    bar.layerMenu()->close();
  });
  QTest::mouseClick(layer, Qt::LeftButton, {}, inside.toPoint());
  EXPECT_TRUE(shown);
}

// The canvas's event marks draw every glyph of their labels from the label
// face itself: none comes out as a missing-glyph box.
TEST(CanvasLabels, StackMarksUseGlyphsTheLabelFaceHas) {
  QFont face(QStringLiteral("sans-serif"));
  face.setStyleHint(QFont::SansSerif);
  face.setPixelSize(9);
  face.setBold(true);
  const QFontMetrics metrics(face);
  for (const QString& text :
       {maps::MapRenderer::stackBadgeText(3), maps::MapRenderer::stackDragText("1", "2")}) {
    SCOPED_TRACE(text.toStdString());
    for (const uint c : text.toUcs4()) EXPECT_TRUE(metrics.inFontUcs4(c)) << std::hex << c;
  }
  EXPECT_TRUE(maps::MapRenderer::stackBadgeText(3).endsWith(QStringLiteral("\u00d73")));
}

}  // namespace
}  // namespace tavrel::ui
