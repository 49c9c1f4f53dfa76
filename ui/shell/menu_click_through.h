#pragma once
// A click outside an open menu closes the menu and also does what it was
// aimed at: the press reaches the widget under the pointer, instead of being
// spent on closing the menu. One filter on the application does this for
// every menu.

class QApplication;

namespace tavrel::ui {

// Installs the filter on the application once; later calls do nothing.
void installMenuClickThrough(QApplication& app);

}  // namespace tavrel::ui
