// Where input goes: a click outside an open menu closes it and reaches what it
// was aimed at (a click on the menu's own button only closes it); the blocking
// overlay hands the keyboard back where it found it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "tests/ui/shell/shell_test_support.h"
#include "ui/shell/i18n.h"
#include "ui/shell/main_window.h"
#include "ui/shell/shell_header_bar.h"
#include "ui/shell/shell_overlay.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {
namespace {

// The main window is what installs the filter at start-up.
struct Started {
  testing::FakeCore fake;
  CoreClient client{fake.backend()};
  MainWindow window{&client};
};

struct Bench {
  QWidget top;
  QPushButton* target = new QPushButton(QStringLiteral("target"), &top);
  QToolButton* dropper = new QToolButton(&top);
  QMenu* menu = new QMenu(dropper);

  Bench() {
    auto* h = new QHBoxLayout(&top);
    h->addWidget(dropper);
    h->addWidget(target);
    menu->addAction(QStringLiteral("one"));
    dropper->setMenu(menu);
    dropper->setPopupMode(QToolButton::InstantPopup);
    top.resize(400, 300);
    top.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
  }
  // Opens the menu away from both buttons, then presses where `at` is on screen
  // (as the window system hands a press to the open menu) and releases there.
  void clickOutsideMenuAt(QWidget* at) {
    menu->popup(top.mapToGlobal(QPoint(250, 150)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    QTest::qWait(20);  // the window system's answers to the popup come first
    const QPoint global = at->mapToGlobal(at->rect().center());
    QTest::mousePress(menu, Qt::LeftButton, {}, menu->mapFromGlobal(global));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
    QCoreApplication::processEvents();
    QTest::mouseRelease(at, Qt::LeftButton, {}, at->rect().center());
  }
};

TEST(MenuClickThrough, AClickOutsideAnOpenMenuReachesItsTarget) {
  Started started;
  Bench bench;

  QSignalSpy clicked(bench.target, &QPushButton::clicked);
  bench.clickOutsideMenuAt(bench.target);
  EXPECT_EQ(clicked.count(), 1);
}

TEST(MenuClickThrough, AClickOnTheMenusOwnButtonOnlyClosesIt) {
  Started started;
  Bench bench;
  bench.clickOutsideMenuAt(bench.dropper);
  QTest::qWait(50);
  EXPECT_FALSE(bench.menu->isVisible());
}

TEST(MenuClickThrough, AWindowBehindAModalDialogGetsNothing) {
  Started started;
  Bench bench;
  QSignalSpy clicked(bench.target, &QPushButton::clicked);
  QDialog modal;
  modal.setModal(true);
  modal.resize(100, 80);
  modal.move(bench.top.mapToGlobal(QPoint(300, 250)));
  modal.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &modal; }, 2000));
  bench.menu->popup(bench.top.mapToGlobal(QPoint(250, 150)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bench.menu->isVisible(); }, 2000));
  QTest::qWait(20);
  const QPoint global = bench.target->mapToGlobal(bench.target->rect().center());
  QTest::mousePress(bench.menu, Qt::LeftButton, {}, bench.menu->mapFromGlobal(global));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bench.menu->isVisible(); }, 2000));
  QTest::qWait(20);
  EXPECT_FALSE(bench.target->isDown());
  EXPECT_EQ(clicked.count(), 0);
}

// Sync and Unpack show the overlay over the window.
TEST(ShellOverlayFocus, AfterTheOverlayTheFocusIsWhereItWas) {
  QWidget top;
  auto* v = new QVBoxLayout(&top);
  auto* first = new QLineEdit(&top);
  auto* second = new QLineEdit(&top);
  auto* third = new QLineEdit(&top);
  v->addWidget(first);
  v->addWidget(second);
  v->addWidget(third);
  auto* overlay = new ShellOverlay(&top);
  top.resize(400, 300);
  top.show();
  top.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
  second->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->hasFocus(); }, 2000));
  overlay->showOverlay(QStringLiteral("Syncing"), QString());
  EXPECT_FALSE(second->hasFocus());
  overlay->showOverlay(QStringLiteral("Still syncing"), QString());  // a second step of one run
  overlay->hideOverlay();
  EXPECT_TRUE(second->hasFocus());
}

// A small window in the longer language: the header's buttons are never cut;
// what gives way first is the version and the title, then the Sync button's words.
TEST(ShellHeaderFit, AtNineHundredPixelsNoHeaderButtonIsCut) {
  for (const char* language : {"en", "it"}) {
    SCOPED_TRACE(language);
    Localisation::instance().setLanguage(language);
    Started started;
    started.fake.setFile("/games/Moonlit Shore Chronicles", "YAML/MapInfos.yaml", "{}\n");
    started.fake.setFile("/games/Moonlit Shore Chronicles", "YAML/Map001.yaml", "x: 1\n");
    started.window.resize(900, 600);
    started.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&started.window));
    started.window.project()->openProject("/games/Moonlit Shore Chronicles");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.window.project()->isLoading(); }, 5000));
    QTest::qWait(20);
    ASSERT_TRUE(started.window.project()->hasProject());
    QWidget* header = started.window.headerBar();
    for (QAbstractButton* b : header->findChildren<QAbstractButton*>()) {
      if (!b->isVisible()) continue;
      SCOPED_TRACE(b->objectName().toStdString());
      EXPECT_GE(b->width(), b->sizeHint().width());
      EXPECT_LE(b->mapTo(header, QPoint(b->width(), 0)).x(), header->width());
    }
    // Wide, everything is there again.
    started.window.resize(1600, 840);
    QTest::qWait(20);
    EXPECT_FALSE(started.window.headerBar()->syncButton()->text().isEmpty());
  }
  Localisation::instance().setLanguage("en");
}

// A tab bar too narrow for its tabs shows its scroll arrows, drawn, in both themes.
TEST(ShellTabBarArrows, TheScrollArrowsAreDrawn) {
  for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
    Theme::apply(*qApp, mode, "blue");
    QTabBar bar;
    bar.setUsesScrollButtons(true);
    for (int i = 0; i < 12; ++i) bar.addTab(QStringLiteral("Script number %1").arg(i));
    bar.resize(300, bar.sizeHint().height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    int arrows = 0;
    for (QToolButton* b : bar.findChildren<QToolButton*>()) {
      if (!b->isVisible()) continue;
      ++arrows;
      ASSERT_GT(b->width(), 8);
      const QImage image = b->grab().toImage();
      // The arrow: pixels in the middle that differ from the button's own background.
      const QColor back = image.pixelColor(2, image.height() / 2);
      int drawn = 0;
      for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
          if (image.pixelColor(x, y) != back) ++drawn;
      EXPECT_GT(drawn, 4) << "an arrow button is blank";
    }
    EXPECT_EQ(arrows, 2);
  }
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
}

// A search field's clear button sits inside the field, clear of its border.
TEST(ShellSearchField, TheClearButtonStaysInsideTheBorder) {
  for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
    Theme::apply(*qApp, mode, "blue");
    QLineEdit field;
    field.setClearButtonEnabled(true);
    field.setText(QStringLiteral("town"));
    field.resize(240, field.sizeHint().height());
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    QToolButton* clear = nullptr;
    for (QToolButton* b : field.findChildren<QToolButton*>())
      if (b->isVisible()) clear = b;
    ASSERT_TRUE(clear);
    const QRect inside = field.rect().adjusted(2, 2, -2, -2);
    EXPECT_TRUE(inside.contains(clear->geometry()))
        << clear->geometry().x() << "," << clear->geometry().y() << " " << clear->width() << "x"
        << clear->height() << " in " << field.width() << "x" << field.height();
  }
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
}

}  // namespace
}  // namespace tavrel::ui
