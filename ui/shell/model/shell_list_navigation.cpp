/*
 * Turns a key press into a new selection, computed only from the item count and the current index,
 * with no state between calls. An index outside the list becomes -1 first, so the key handling
 * sees either a valid item or no selection.
 */
#include "ui/shell/model/shell_list_navigation.h"

namespace tavrel::ui::shell {

NavOutcome navigateList(NavKey key, int count, int selected, bool loops, bool hasEnterAction) {
  NavOutcome out;
  out.selected = (selected >= 0 && selected < count) ? selected : -1;
  if (count <= 0) {
    // Nothing to move over; the keys still belong to the list.
    out.handled = key != NavKey::Other && (key != NavKey::Enter || hasEnterAction);
    out.selected = -1;
    return out;
  }
  const int cur = out.selected;
  switch (key) {
    case NavKey::Down:
      out.handled = true;
      if (cur < 0)
        out.selected = 0;
      else if (cur + 1 < count)
        out.selected = cur + 1;
      else
        out.selected = loops ? 0 : count - 1;
      break;
    case NavKey::Up:
      out.handled = true;
      // With nothing selected, Up in a looping list of 5 picks item 4; without looping it picks
      // item 0.
      if (cur < 0)
        out.selected = loops ? count - 1 : 0;
      else if (cur > 0)
        out.selected = cur - 1;
      else
        out.selected = loops ? count - 1 : 0;
      break;
    case NavKey::Home:
      out.handled = true;
      out.selected = 0;
      break;
    case NavKey::End:
      out.handled = true;
      out.selected = count - 1;
      break;
    case NavKey::Enter:
      // Without an action or a selection, Enter stays unhandled and the caller sees that it was
      // not consumed.
      if (hasEnterAction && cur >= 0) {
        out.handled = true;
        out.enter = true;
      }
      break;
    case NavKey::Other:
      break;
  }
  return out;
}

int selectionFromFilter(int count, int selected) {
  if (count <= 0) return -1;
  return (selected >= 0 && selected < count) ? selected : 0;
}

int selectionOnFocusKeyChange(int count, int selected) {
  return selectionFromFilter(count, selected);
}

}  // namespace tavrel::ui::shell
