/*
 * Checks the toast's timing and headings, and the keyboard movement in lists, without any widget.
 * ToastCountdown reads time through a function, so the tests drive it with a fake clock that moves
 * only when told. runTicks advances that clock and then calls tick, the same order for each step,
 * and reports the step on which the toast expired.
 */
#include "ui/shell/model/shell_toast_model.h"

#include <gtest/gtest.h>

#include "ui/shell/model/shell_list_navigation.h"

namespace tavrel::ui::shell {
namespace {

// The function from clock() keeps a pointer to this object, so the object must stay in place and
// outlive the countdown. The tests therefore declare it first.
struct FakeClock {
  int64_t now = 1000;
  Clock clock() {
    return [this] { return now; };
  }
};

// Advances in the widget's 50 ms ticks; returns the tick on which the toast timed out, or -1.
int runTicks(ToastCountdown& t, FakeClock& c, int ticks) {
  // Counting starts at 1, so the result times the tick length is the time that passed.
  for (int i = 1; i <= ticks; ++i) {
    c.now += kToastTickMs;
    if (t.tick()) return i;
  }
  return -1;
}

TEST(ShellToast, TimeoutsByTypeAndOwnDuration) {
  EXPECT_EQ(toastTimeoutFor(ToastType::Error, std::nullopt), 6000);
  EXPECT_EQ(toastTimeoutFor(ToastType::Success, std::nullopt), 3000);
  EXPECT_EQ(toastTimeoutFor(ToastType::Info, std::nullopt), 3000);
  EXPECT_EQ(toastTimeoutFor(ToastType::Loading, std::nullopt), 3000);
  // A duration given with the toast replaces the default of its type, and 0 counts as given.
  EXPECT_EQ(toastTimeoutFor(ToastType::Error, 1500), 1500);
  EXPECT_EQ(toastTimeoutFor(ToastType::Info, 0), 0);
}

TEST(ShellToast, HeadingsByKind) {
  EXPECT_EQ(toastHeadingFor(ToastType::Loading, 3000), ToastHeading::Processing);
  // An Info toast without timeout is shown as work in progress, while Success keeps its heading
  // even at 0.
  EXPECT_EQ(toastHeadingFor(ToastType::Info, 0), ToastHeading::Processing);
  EXPECT_EQ(toastHeadingFor(ToastType::Info, 3000), ToastHeading::Information);
  EXPECT_EQ(toastHeadingFor(ToastType::Error, 6000), ToastHeading::Error);
  EXPECT_EQ(toastHeadingFor(ToastType::Success, 0), ToastHeading::Success);
}

TEST(ShellToast, ExpiresAfterItsTimeoutInTicks) {
  FakeClock c;
  ToastCountdown t(c.clock());
  t.show({"Saved", ToastType::Success, std::nullopt});
  EXPECT_EQ(runTicks(t, c, 200), 60);  // 3000 ms / 50 ms
  EXPECT_FALSE(t.visible());
  t.show({"Broken", ToastType::Error, std::nullopt});
  // The same object is reused after expiry and starts afresh: 6000 ms / 50 ms = 120.
  EXPECT_EQ(runTicks(t, c, 200), 120);
}

TEST(ShellToast, HoverPausesTheCountdown) {
  FakeClock c;
  ToastCountdown t(c.clock());
  t.show({"Saved", ToastType::Success, std::nullopt});
  EXPECT_EQ(runTicks(t, c, 20), -1);  // 1000 ms gone
  t.setHovered(true);
  // The clock keeps moving while the pointer is over the toast, so the countdown must leave that
  // time out. It still has 3000 - 1000 = 2000 ms.
  EXPECT_EQ(runTicks(t, c, 1000), -1);  // 50 s under the pointer: still there
  EXPECT_EQ(t.remaining(), 2000);
  t.setHovered(false);
  // The remaining 2000 ms take 40 ticks, not the 60 of a full restart.
  EXPECT_EQ(runTicks(t, c, 100), 40);
}

TEST(ShellToast, NoTimeoutStaysUntilReplacedOrDismissed) {
  FakeClock c;
  ToastCountdown t(c.clock());
  t.show({"Unpacking...", ToastType::Info, 0});
  // 10000 ticks are 500 seconds, far beyond any default timeout.
  EXPECT_EQ(runTicks(t, c, 10000), -1);
  EXPECT_TRUE(t.visible());
  t.show({"Done", ToastType::Success, std::nullopt});  // replaces, with a fresh countdown
  EXPECT_EQ(t.message()->text, "Done");
  EXPECT_EQ(runTicks(t, c, 100), 60);
  t.show({"x", ToastType::Info, 0});
  t.dismiss();
  EXPECT_FALSE(t.visible());
}

TEST(ShellToast, CopiedFeedbackLastsTwoSeconds) {
  FakeClock c;
  ToastCountdown t(c.clock());
  t.show({"Broken", ToastType::Error, std::nullopt});
  t.markCopied();
  c.now += 1999;
  EXPECT_TRUE(t.showsCopied());
  // The limit itself is outside: at 1999 ms the feedback shows, at 2000 ms it is gone.
  c.now += 1;
  EXPECT_FALSE(t.showsCopied());
}

TEST(ShellListNavigation, ArrowsHomeEndAndEnter) {
  struct Case {
    NavKey key;
    int count, selected;
    bool loops;
    int expected;
  } cases[] = {
      {NavKey::Down, 3, 0, false, 1},  {NavKey::Down, 3, 2, false, 2}, {NavKey::Down, 3, 2, true, 0},
      {NavKey::Down, 3, -1, false, 0}, {NavKey::Up, 3, 2, false, 1},   {NavKey::Up, 3, 0, false, 0},
      {NavKey::Up, 3, 0, true, 2},     {NavKey::Home, 3, 2, false, 0}, {NavKey::End, 3, 0, false, 2},
      {NavKey::Down, 3, 7, false, 0},  // a stale index counts as not visible
  };
  // Without looping, the selection stays at the ends; with looping, Down from 2 of 3 goes to 0 and
  // Up from 0 goes to 2. An index of -1 means no selection, from which Down starts at 0.
  for (const auto& c : cases) {
    auto out = navigateList(c.key, c.count, c.selected, c.loops, false);
    EXPECT_TRUE(out.handled);
    EXPECT_EQ(out.selected, c.expected) << int(c.key) << " from " << c.selected;
  }
  auto enter = navigateList(NavKey::Enter, 3, 1, false, true);
  EXPECT_TRUE(enter.handled && enter.enter);
  EXPECT_EQ(enter.selected, 1);
  // Enter is handled only when the last argument allows it.
  EXPECT_FALSE(navigateList(NavKey::Enter, 3, 1, false, false).handled);
  EXPECT_FALSE(navigateList(NavKey::Enter, 3, -1, false, true).enter);
  EXPECT_FALSE(navigateList(NavKey::Other, 3, 1, false, true).handled);
}

TEST(ShellListNavigation, FilterAndFocusKeySelection) {
  EXPECT_EQ(selectionFromFilter(4, 2), 2);
  // A missing selection becomes the first row, unless the list is empty, which leaves -1.
  EXPECT_EQ(selectionFromFilter(4, -1), 0);
  EXPECT_EQ(selectionFromFilter(0, -1), -1);
  EXPECT_EQ(selectionOnFocusKeyChange(5, -1), 0);
  EXPECT_EQ(selectionOnFocusKeyChange(5, 3), 3);
}

}  // namespace
}  // namespace tavrel::ui::shell
