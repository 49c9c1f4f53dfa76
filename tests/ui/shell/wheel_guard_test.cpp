// The wheel over a form: fields that hold a value (combo boxes, spin boxes,
// sliders) change only while they have the focus; otherwise the form scrolls.
// The guard is the one the main window puts on the application.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "tests/ui/shell/shell_test_support.h"
#include "ui/shell/main_window.h"

namespace tavrel::ui {
namespace {

// The main window is what installs the guard at start-up.
struct Started {
  testing::FakeCore fake;
  CoreClient client{fake.backend()};
  MainWindow window{&client};
};

struct Form {
  std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
  QWidget* page = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(page);

  Form() {
    area->setWidgetResizable(true);
    area->setWidget(page);
    area->resize(300, 200);
  }
  // A field in the middle of a page taller than the area.
  template <class T>
  T* add(T* field) {
    layout->addSpacing(150);
    layout->addWidget(field);
    layout->addSpacing(900);
    area->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    area->ensureWidgetVisible(field);
    return field;
  }
};

// One turn of the wheel (down when `steps` is negative) over the middle of `w`.
void turn(QWidget* w, int steps) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

struct FieldCase {
  const char* name;
  std::function<QWidget*(Form&)> make;
  std::function<int(QWidget*)> value;
};

std::vector<FieldCase> fieldCases() {
  return {
      {"combo box",
       [](Form& f) {
         auto* c = new QComboBox;
         c->addItems({"a", "b", "c", "d", "e"});
         c->setCurrentIndex(2);
         return f.add(c);
       },
       [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); }},
      {"editable combo box",
       [](Form& f) {
         auto* c = new QComboBox;
         c->setEditable(true);
         c->addItems({"a", "b", "c", "d", "e"});
         c->setCurrentIndex(2);
         return f.add(c);
       },
       [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); }},
      {"spin box",
       [](Form& f) {
         auto* s = new QSpinBox;
         s->setRange(0, 100);
         s->setValue(50);
         return f.add(s);
       },
       [](QWidget* w) { return static_cast<QSpinBox*>(w)->value(); }},
      {"double spin box",
       [](Form& f) {
         auto* s = new QDoubleSpinBox;
         s->setRange(0, 100);
         s->setValue(50);
         return f.add(s);
       },
       [](QWidget* w) { return int(static_cast<QDoubleSpinBox*>(w)->value() * 10); }},
      {"slider",
       [](Form& f) {
         auto* s = new QSlider(Qt::Horizontal);
         s->setRange(0, 100);
         s->setValue(50);
         return f.add(s);
       },
       [](QWidget* w) { return static_cast<QSlider*>(w)->value(); }},
  };
}

TEST(WheelGuard, AFieldWithoutFocusKeepsItsValueAndTheFormScrolls) {
  Started started;
  for (const FieldCase& c : fieldCases()) {
    SCOPED_TRACE(c.name);
    Form form;
    QWidget* field = c.make(form);
    form.area->setFocus();
    const int before = c.value(field);
    const int scrolled = form.area->verticalScrollBar()->value();
    turn(field, -1);
    EXPECT_EQ(c.value(field), before);
    EXPECT_GT(form.area->verticalScrollBar()->value(), scrolled);
    EXPECT_FALSE(field->hasFocus()) << "the wheel handed the field the focus";
    // Its inner parts (a spin box's or combo box's line edit) are the same field.
    for (QWidget* inner : field->findChildren<QWidget*>()) {
      if (!inner->isVisible()) continue;
      turn(inner, 1);
      EXPECT_EQ(c.value(field), before);
    }
  }
}

TEST(WheelGuard, AFocusedFieldTakesTheWheel) {
  Started started;
  for (const FieldCase& c : fieldCases()) {
    SCOPED_TRACE(c.name);
    Form form;
    QWidget* field = c.make(form);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
    const int before = c.value(field);
    const int scrolled = form.area->verticalScrollBar()->value();
    turn(field, 1);
    EXPECT_NE(c.value(field), before);
    EXPECT_EQ(form.area->verticalScrollBar()->value(), scrolled);
  }
}

TEST(WheelGuard, WheelFocusIsNotGivenToFields) {
  Started started;
  QComboBox combo;
  QSpinBox spin;
  QSlider slider;
  for (QWidget* w :
       {static_cast<QWidget*>(&combo), static_cast<QWidget*>(&spin), static_cast<QWidget*>(&slider)}) {
    w->ensurePolished();
    EXPECT_NE(w->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << w->metaObject()->className();
    EXPECT_TRUE(w->focusPolicy() & Qt::ClickFocus) << w->metaObject()->className();
  }
}

// A field in a form that cannot scroll further keeps its value too: the turn
// goes to the next scrolling form around it, or nowhere.
TEST(WheelGuard, AtTheEndOfTheFormTheTurnGoesOutwardsOrNowhere) {
  Started started;
  QScrollArea outer;
  auto* outerPage = new QWidget;
  auto* outerLayout = new QVBoxLayout(outerPage);
  auto* inner = new QScrollArea;
  inner->setWidgetResizable(true);
  inner->setMinimumHeight(120);
  auto* innerPage = new QWidget;
  auto* innerLayout = new QVBoxLayout(innerPage);
  auto* spin = new QSpinBox;
  spin->setValue(5);
  innerLayout->addWidget(spin);
  innerLayout->addSpacing(300);
  inner->setWidget(innerPage);
  outerLayout->addWidget(inner);
  outerLayout->addSpacing(900);
  outer.setWidgetResizable(true);
  outer.setWidget(outerPage);
  outer.resize(300, 300);
  outer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
  inner->verticalScrollBar()->setValue(0);
  outer.verticalScrollBar()->setValue(0);

  turn(spin, 1);  // up: neither form can go further up
  EXPECT_EQ(spin->value(), 5);
  EXPECT_EQ(inner->verticalScrollBar()->value(), 0);
  EXPECT_EQ(outer.verticalScrollBar()->value(), 0);

  inner->verticalScrollBar()->setValue(inner->verticalScrollBar()->maximum());
  turn(spin, -1);  // down: the inner form is at its end, the outer one moves
  EXPECT_EQ(spin->value(), 5);
  EXPECT_GT(outer.verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace tavrel::ui
