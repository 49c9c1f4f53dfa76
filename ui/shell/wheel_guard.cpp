#include "ui/shell/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace tavrel::ui {

namespace {

bool hasFocusWithin(const QWidget* w) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == w || w->isAncestorOf(focus));
}

// The nearest scroll bar around `from` that can still move the way the wheel
// turns; a form that does not scroll hands the wheel to the one around it.
QScrollBar* scrollBarFor(QWidget* from, const QPoint& delta) {
  const bool vertical = std::abs(delta.y()) >= std::abs(delta.x());
  const int step = vertical ? delta.y() : delta.x();
  for (QWidget* w = from->parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area) continue;
    QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    if (!bar || bar->minimum() == bar->maximum()) continue;
    // Wheel up (positive) moves towards the start.
    if (step > 0 && bar->value() == bar->minimum()) continue;
    if (step < 0 && bar->value() == bar->maximum()) continue;
    return bar;
  }
  return nullptr;
}

class WheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) {
      // A wheel turn must not hand these fields the focus on its way past.
      if (auto* w = qobject_cast<QWidget*>(watched);
          w && isWheelGuarded(w) && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        w->setFocusPolicy(Qt::StrongFocus);
      return false;
    }
    if (event->type() != QEvent::Wheel) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !isWheelGuarded(w) || hasFocusWithin(w)) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (QScrollBar* bar = scrollBarFor(w, wheel->angleDelta())) {
      const QPointF local = bar->mapFromGlobal(wheel->globalPosition());
      // A vertical bar reads a vertical turn; a horizontal one its own direction.
      QWheelEvent forwarded(local, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                            wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                            wheel->source());
      QCoreApplication::sendEvent(bar, &forwarded);
    }
    // Taken either way: the field keeps its value and nothing else sees the turn.
    wheel->accept();
    return true;
  }
};

QPointer<WheelGuard>& installed() {
  static QPointer<WheelGuard> guard;
  return guard;
}

}  // namespace

bool isWheelGuarded(const QWidget* widget) {
  if (!widget) return false;
  if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) return true;
  // A scroll bar is how the wheel scrolls; only sliders that hold a value are guarded.
  return qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget);
}

void installWheelGuard(QApplication& app) {
  if (installed()) return;
  installed() = new WheelGuard(&app);
  app.installEventFilter(installed());
  // Fields that already exist get the focus policy the filter gives new ones.
  for (QWidget* w : QApplication::allWidgets())
    if (isWheelGuarded(w) && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
      w->setFocusPolicy(Qt::StrongFocus);
}

}  // namespace tavrel::ui
