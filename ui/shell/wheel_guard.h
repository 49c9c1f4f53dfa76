#pragma once
// The mouse wheel never edits a field it merely passes over: combo boxes, spin
// boxes and sliders take the wheel only while they have the keyboard focus;
// otherwise the wheel scrolls the form around them. One filter on the
// application does this for every window, dialog and view.

class QApplication;
class QWidget;

namespace tavrel::ui {

// Installs the filter on the application once; later calls do nothing.
void installWheelGuard(QApplication& app);

// Whether `widget` is a field whose value the wheel would change.
bool isWheelGuarded(const QWidget* widget);

}  // namespace tavrel::ui
