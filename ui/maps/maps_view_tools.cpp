#include <QKeyEvent>

#include "ui/maps/maps_view.h"

namespace tavrel::ui {

void MapsView::setupCanvasTools() {}

void MapsView::keyPressEvent(QKeyEvent* event) {
  SectionView::keyPressEvent(event);
}

}  // namespace tavrel::ui
