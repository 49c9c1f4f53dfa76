/*
 * Builds a two-pane splitter whose left width is read from QSettings at the start and written back
 * as the handle moves.
 */
#include "ui/maps/side_panel_splitter.h"

#include <QSettings>
#include <QSplitter>
#include <algorithm>

namespace tavrel::ui::maps {

int storedPanelWidth(const QString& settingsKey, SidePanelWidths widths) {
  bool ok = false;
  const int width = QSettings().value(settingsKey).toInt(&ok);
  // A missing or non-numeric entry gives the preferred width. With limits 200 to 400, a stored 900
  // comes back as 400.
  return std::clamp(ok ? width : widths.preferred, widths.minimum, widths.maximum);
}

QSplitter* sidePanelSplitter(QWidget* parent, QWidget* panel, QWidget* main, const QString& settingsKey,
                             SidePanelWidths widths) {
  auto* splitter = new QSplitter(Qt::Horizontal, parent);
  splitter->setChildrenCollapsible(false);
  splitter->setHandleWidth(5);
  panel->setMinimumWidth(widths.minimum);
  panel->setMaximumWidth(widths.maximum);
  splitter->addWidget(panel);
  splitter->addWidget(main);
  splitter->setStretchFactor(0, 0);
  // Only the main area stretches, so extra window width goes there.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({storedPanelWidth(settingsKey, widths), 100000});
  QObject::connect(splitter, &QSplitter::splitterMoved, splitter, [splitter, settingsKey] {
    const QList<int> sizes = splitter->sizes();
    // A hidden panel reports width 0, which must not replace the remembered one.
    if (!sizes.isEmpty() && sizes.first() > 0) QSettings().setValue(settingsKey, sizes.first());
  });
  return splitter;
}

}  // namespace tavrel::ui::maps
