#pragma once
// Keyboard navigation over a list of visible items, shared by every list of
// the window (scripts, database entries, common events, switches, ...).

namespace tavrel::ui::shell {

enum class NavKey { Down, Up, Home, End, Enter, Other };

struct NavOutcome {
  bool handled = false;  // the key is consumed
  int selected = -1;     // the new selection (-1: none visible)
  bool enter = false;    // run the list's enter action on `selected`
};

// `selected` is -1 when the selection is not visible. `loops` makes Down past
// the end go to the first item (and Up before the first to the last).
NavOutcome navigateList(NavKey key, int count, int selected, bool loops, bool hasEnterAction);

// ArrowDown in the list's filter box: the item to select as focus moves to the list.
int selectionFromFilter(int count, int selected);

// When the list's focus key changes: the item to select (the first one when the
// selection is not visible), or -1 for an empty list.
int selectionOnFocusKeyChange(int count, int selected);

}  // namespace tavrel::ui::shell
