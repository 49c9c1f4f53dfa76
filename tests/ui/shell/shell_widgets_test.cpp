// The shell's shared devices on their own: toast, list keyboard navigation, dialog stack.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/shell/shell_dialog_stack.h"
#include "ui/shell/shell_list_navigation.h"
#include "ui/shell/shell_toast.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {
namespace {

using shell::ToastType;

// Time that moves only when a test says so, which makes toast durations exact and instant to
// check. The function from clock() points back at this object, so declare the clock before the
// toast that reads it.
struct ManualClock {
  int64_t now = 0;
  shell::Clock clock() {
    return [this] { return now; };
  }
  // Advances in the toast's own 50 ms steps, ticking it each time.
  void run(ShellToast& toast, int64_t ms) {
    // Runs in whole ticks and rounds up: 1000 ms is 20 ticks of 50 ms, 0 ms is none. The time is
    // moved before each tick, so the toast sees the new value when it decides whether to hide.
    for (int64_t t = 0; t < ms; t += shell::kToastTickMs) {
      now += shell::kToastTickMs;
      toast.tick();
    }
  }
};

// Checks both sides of the limit. For a success toast the clock runs 2950 ms with the toast still
// visible, then one more tick reaches 3000 ms and it must be gone. The last case shows that an
// explicit 1000 ms wins over the 3000 ms default of its type.
TEST(ShellToastWidget, DurationsByTypeDriveVisibility) {
  struct Case {
    ToastType type;
    std::optional<int64_t> duration;
    int64_t lasts;  // visible for this long, gone 50 ms later
    const char* heading;
  } cases[] = {
      {ToastType::Success, std::nullopt, 3000, "Success"},
      {ToastType::Error, std::nullopt, 6000, "Error"},
      {ToastType::Info, std::nullopt, 3000, "Information"},
      {ToastType::Loading, std::nullopt, 3000, "Processing"},
      {ToastType::Success, 1000, 1000, "Success"},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    ShellToast toast(clock.clock());
    toast.showMessage({"message", c.type, c.duration});
    EXPECT_EQ(toast.headingText(), c.heading);
    clock.run(toast, c.lasts - shell::kToastTickMs);
    EXPECT_TRUE(toast.isVisible()) << c.heading << " " << c.lasts;
    clock.run(toast, shell::kToastTickMs);
    EXPECT_FALSE(toast.isVisible()) << c.heading << " " << c.lasts;
  }
}

// A duration of 0 means no time limit, unlike an absent one, which picks the default of the type.
// Such an information toast reads "Processing" instead of "Information". The message that replaces
// it gets a fresh countdown of its own, so it is gone 3000 ms later.
TEST(ShellToastWidget, InfoWithoutTimeoutStaysAndReadsProcessing) {
  ManualClock clock;
  ShellToast toast(clock.clock());
  toast.showMessage({"Unpacking binary data into YAML...", ToastType::Info, 0});
  EXPECT_EQ(toast.headingText(), "Processing");
  clock.run(toast, 60000);
  EXPECT_TRUE(toast.isVisible());
  toast.showMessage({"Done", ToastType::Success, std::nullopt});  // replaces it
  EXPECT_EQ(toast.messageText(), "Done");
  clock.run(toast, 3000);
  EXPECT_FALSE(toast.isVisible());
}

// Of the 3000 ms, 2000 are used before the pointer enters. The clock then moves on by 30000 ms
// without using any up, so after the pointer leaves exactly 1000 ms remain: still visible after
// 950, hidden after 50 more. A toast with a fixed end time would fail here.
TEST(ShellToastWidget, PointerOverTheToastPausesTheCountdown) {
  ManualClock clock;
  ShellToast toast(clock.clock());
  toast.showMessage({"Saved changes to Items.yaml", ToastType::Success, std::nullopt});
  clock.run(toast, 2000);
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&toast, &enter);
  clock.run(toast, 30000);
  EXPECT_TRUE(toast.isVisible());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&toast, &leave);
  clock.run(toast, 950);
  EXPECT_TRUE(toast.isVisible());
  clock.run(toast, 50);
  EXPECT_FALSE(toast.isVisible());
}

TEST(ShellToastWidget, CopyDismissAndLineBreaks) {
  ManualClock clock;
  ShellToast toast(clock.clock());
  const QString text = "Failed to save: line one\nline two";
  toast.showMessage({text.toStdString(), ToastType::Error, std::nullopt});
  EXPECT_EQ(toast.messageText(), text);  // kept with its line break
  QTest::mouseClick(toast.copyButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), text);
  EXPECT_EQ(toast.copyButton()->text(), "Copied!");
  // The button's "Copied!" text has lapsed by 2000 ms, while the error toast itself lasts 6000 ms,
  // so it is still there for the dismiss click that follows.
  clock.run(toast, 2000);
  EXPECT_EQ(toast.copyButton()->text(), "Copy");
  QTest::mouseClick(toast.dismissButton(), Qt::LeftButton);
  EXPECT_FALSE(toast.isVisible());
}

// The opaque shape of a glyph, and the colour it is drawn in.
struct Glyph {
  QImage mask;
  QColor colour;
};

// Reduces a label's pixmap to a one-bit mask and one colour. Pixels with alpha below 200 are
// skipped, so the soft edges of the drawing affect neither. The colour is that of the last opaque
// pixel in scan order; with no opaque pixel it stays invalid, which the caller checks for.
Glyph glyphOf(const QLabel* label) {
  const QImage image = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  Glyph g{QImage(image.size(), QImage::Format_Mono), QColor()};
  // A QImage made from a size starts with undefined pixels, so the mask has to be cleared before
  // single bits are set.
  g.mask.fill(0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 200) continue;
      g.mask.setPixel(x, y, 1);
      g.colour = QColor(c.red(), c.green(), c.blue());
    }
  return g;
}

// Compares only the area both images share, so differing sizes cannot cause a read outside either
// one. Pixels beyond the smaller image are not counted as different.
int differingPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) n += a.pixelIndex(x, y) != b.pixelIndex(x, y);
  return n;
}

// The theme is applied before the toasts are built, so each pair is made under the accent being
// tested. The shape limit is a tenth of the glyph's area, for example more than 40 differing
// pixels in a 20 by 20 image. The colour distance adds up the three channel differences, from 0 to
// 765, and must exceed 120.
TEST(ShellToastWidget, ErrorDiffersFromInformationByGlyphAndColourUnderEveryAccent) {
  for (const QString& accent : Theme::accentNames()) {
    SCOPED_TRACE(accent.toStdString());
    Theme::apply(*qApp, ThemeMode::Dark, accent);
    ManualClock clock;
    ShellToast error(clock.clock()), info(clock.clock());
    error.showMessage({"Export failed: disk full", ToastType::Error, std::nullopt});
    info.showMessage({"Launching mkxp-z engine...", ToastType::Info, std::nullopt});
    const Glyph e = glyphOf(error.kindGlyph()), i = glyphOf(info.kindGlyph());
    ASSERT_FALSE(e.mask.isNull());
    ASSERT_TRUE(e.colour.isValid() && i.colour.isValid()) << "both toasts show a glyph";
    // Another shape, not only another colour: a large share of the pixels differ.
    EXPECT_GT(differingPixels(e.mask, i.mask), e.mask.width() * e.mask.height() / 10);
    // And the information colour never takes the error's red, even with the red accent.
    const int distance = std::abs(e.colour.red() - i.colour.red()) +
                         std::abs(e.colour.green() - i.colour.green()) +
                         std::abs(e.colour.blue() - i.colour.blue());
    EXPECT_GT(distance, 120);
  }
  // The theme belongs to the whole application, so a fixed one is put back for the tests that run
  // later in this process.
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
}

// A filter box above a list of four entries whose second one is hidden. Hidden rows keep their
// number: Alpha is 0, Gamma 2 and Delta 3. The enter action stores row numbers through a pointer
// to this fixture, so it must not be copied or moved. The two widgets belong to the host.
struct ListFixture {
  QWidget host;
  QLineEdit* filter;
  QListWidget* list;
  ListKeyboardNavigation* nav;
  std::vector<int> entered;
  ListFixture() {
    auto* v = new QVBoxLayout(&host);
    filter = new QLineEdit(&host);
    list = new QListWidget(&host);
    v->addWidget(filter);
    v->addWidget(list);
    for (const char* s : {"Alpha", "Beta", "Gamma", "Delta"}) list->addItem(s);
    list->setRowHidden(1, true);  // filtered out: "Beta"
    nav = new ListKeyboardNavigation(list);
    nav->setFilterBox(filter);
    nav->setEnterAction([this](int row) { entered.push_back(row); });
    host.show();
    host.activateWindow();
    // Keyboard focus works only in an active window, so the fixture waits for that before a test
    // sends keys or checks hasFocus().
    EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
  }
  QString current() const { return list->currentItem() ? list->currentItem()->text() : QString(); }
};

// From Alpha, Down passes over hidden Beta to Gamma, then reaches Delta, and a third Down stays
// there. Up on Alpha stays too. With looping switched on, the same Down on Delta goes round to
// Alpha.
TEST(ShellListNavigationWidget, ArrowsSkipHiddenRowsAndStopAtTheEnds) {
  ListFixture f;
  f.list->setFocus();
  f.nav->selectIndex(0);
  QTest::keyClick(f.list, Qt::Key_Down);
  EXPECT_EQ(f.current(), "Gamma");
  QTest::keyClick(f.list, Qt::Key_Down);
  QTest::keyClick(f.list, Qt::Key_Down);
  EXPECT_EQ(f.current(), "Delta");
  QTest::keyClick(f.list, Qt::Key_Home);
  EXPECT_EQ(f.current(), "Alpha");
  QTest::keyClick(f.list, Qt::Key_Up);
  EXPECT_EQ(f.current(), "Alpha");
  QTest::keyClick(f.list, Qt::Key_End);
  EXPECT_EQ(f.current(), "Delta");
  QTest::keyClick(f.list, Qt::Key_Return);
  // Row 3, not 2: the action gets the list's own row number, in which the hidden row counts.
  EXPECT_EQ(f.entered, std::vector<int>{3});
  f.nav->setLoops(true);
  QTest::keyClick(f.list, Qt::Key_Down);
  EXPECT_EQ(f.current(), "Alpha");
}

// Nothing selects a row beforehand, so Down in the filter has to do both: pick the first visible
// row and move the focus.
TEST(ShellListNavigationWidget, ArrowDownInTheFilterMovesIntoTheList) {
  ListFixture f;
  f.filter->setFocus();
  QTest::keyClick(f.filter, Qt::Key_Down);
  EXPECT_EQ(f.current(), "Alpha");
  EXPECT_TRUE(f.list->hasFocus());
}

TEST(ShellListNavigationWidget, AutoFocusSelectsTheFirstItemOnANewFocusKey) {
  ListFixture f;
  f.nav->setAutoFocus(true);
  // Declared after the fixture, so it is destroyed first and leaves its parent by itself. In the
  // other order the host would try to delete an object that lives on the stack.
  QPushButton elsewhere(&f.host);
  elsewhere.show();
  elsewhere.setFocus();
  f.nav->setFocusKey("Items");
  EXPECT_EQ(f.current(), "Alpha");
  EXPECT_TRUE(f.list->hasFocus());
  // A text field keeps its focus.
  f.nav->selectIndex(2);
  f.filter->setFocus();
  // Row 2 was selected and the filter has the focus, so a new focus key must neither jump back to
  // the first row nor take the caret away from someone typing.
  f.nav->setFocusKey("Weapons");
  EXPECT_EQ(f.current(), "Delta");  // the visible selection stays
  EXPECT_TRUE(f.filter->hasFocus());
}

// The stack is shared by the whole process, so sizes are compared with the one found at the start
// and not with zero. The first half uses callbacks that only record a letter, and b is removed by
// hand so that the next closeTop() reaches a. The second half shows that a real dialog enters the
// stack when shown and is off it again once closed.
TEST(ShellDialogStack, EscapeClosesOnlyTheTopmostDialog) {
  auto& stack = DialogStack::instance();
  const size_t before = stack.size();
  std::vector<std::string> closed;
  auto a = stack.push([&] { closed.push_back("a"); });
  auto b = stack.push([&] { closed.push_back("b"); });
  EXPECT_TRUE(stack.closeTop());
  EXPECT_EQ(closed, std::vector<std::string>{"b"});
  stack.remove(b);
  EXPECT_TRUE(stack.closeTop());
  EXPECT_EQ(closed, (std::vector<std::string>{"b", "a"}));
  stack.remove(a);
  EXPECT_EQ(stack.size(), before);

  QWidget window;
  window.resize(400, 300);
  window.show();
  ShellDialog dialog(&window);
  dialog.show();
  EXPECT_EQ(stack.size(), before + 1);
  EXPECT_TRUE(stack.closeTop());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(stack.size(), before);
}

}  // namespace
}  // namespace tavrel::ui
