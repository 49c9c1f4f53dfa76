#pragma once
// A side panel (the map tree, the palette column) beside the main area, with a
// handle between them; the panel's width is remembered across sessions.

#include <QString>

class QSplitter;
class QWidget;

namespace tavrel::ui::maps {

struct SidePanelWidths {
  int preferred;  // before the user ever moved the handle
  int minimum;
  int maximum;
};

// `panel` on the left of `main`, in a new splitter under `parent`. The
// width is kept under `settingsKey` whenever the user moves the handle.
QSplitter* sidePanelSplitter(QWidget* parent, QWidget* panel, QWidget* main, const QString& settingsKey,
                             SidePanelWidths widths);

// The width stored under `settingsKey`, kept within `widths`.
int storedPanelWidth(const QString& settingsKey, SidePanelWidths widths);

}  // namespace tavrel::ui::maps
