#include <QKeyEvent>

#include "ui/maps/maps_view.h"

namespace tavrel::ui {

// Event mode has no keys of its own yet.
bool MapsView::handleEventKey(QKeyEvent*) {
  return false;
}

}  // namespace tavrel::ui
