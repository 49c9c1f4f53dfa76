#include "ui/shell/menu_click_through.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace tavrel::ui {

namespace {

// The visible widget at a point of the screen, menus left out.
QWidget* widgetAtOutsideMenus(const QPoint& global) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || qobject_cast<QMenu*>(top) || top->windowType() == Qt::Popup) continue;
    if (!top->geometry().contains(global) && !top->frameGeometry().contains(global)) continue;
    QWidget* child = top->childAt(top->mapFromGlobal(global));
    return child ? child : top;
  }
  return nullptr;
}

// The button a menu drops from: a click on it only closes the menu.
bool opensMenu(QWidget* target, QMenu* menu) {
  for (QWidget* w = target; w; w = w->parentWidget()) {
    if (auto* b = qobject_cast<QToolButton*>(w); b && b->menu() == menu) return true;
    if (auto* b = qobject_cast<QPushButton*>(w); b && b->menu() == menu) return true;
  }
  return false;
}

class MenuClickThrough : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || !menu->isVisible()) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (menu->rect().contains(press->position().toPoint())) return false;
    const QPoint global = press->globalPosition().toPoint();
    const Qt::MouseButton button = press->button();
    const Qt::MouseButtons buttons = press->buttons();
    const Qt::KeyboardModifiers modifiers = press->modifiers();
    QPointer<QMenu> closing(menu);
    // The menu closes as usual; once it is gone, the press goes where it was aimed.
    QTimer::singleShot(0, this, [closing, global, button, buttons, modifiers] {
      if (QApplication::activePopupWidget()) return;  // another menu took its place
      QWidget* target = widgetAtOutsideMenus(global);
      if (!target || (closing && opensMenu(target, closing))) return;
      // A window behind a modal dialog gets nothing, as with any other click.
      if (QWidget* modal = QApplication::activeModalWidget();
          modal && target->window() != modal && !modal->isAncestorOf(target))
        return;
      QMouseEvent replay(QEvent::MouseButtonPress, target->mapFromGlobal(QPointF(global)), QPointF(global),
                         button, buttons, modifiers);
      QCoreApplication::sendEvent(target, &replay);
    });
    return false;
  }
};

QPointer<MenuClickThrough>& installed() {
  static QPointer<MenuClickThrough> filter;
  return filter;
}

}  // namespace

void installMenuClickThrough(QApplication& app) {
  if (installed()) return;
  installed() = new MenuClickThrough(&app);
  app.installEventFilter(installed());
}

}  // namespace tavrel::ui
