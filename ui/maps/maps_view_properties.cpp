#include <QKeyEvent>

#include "ui/maps/maps_view.h"

namespace tavrel::ui {

void MapsView::setupProperties() {}

}  // namespace tavrel::ui
