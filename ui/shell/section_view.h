#pragma once
// What the shell needs from every editing view: its save operation and its
// dirty flag. The shell calls save() for Save, before leaving the section,
// before Sync to RPG Maker and before a playtest.

#include <QWidget>
#include <functional>

namespace tavrel::ui {

class SectionView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

  // Writes the view's edits; `done(true)` on success (also when nothing was dirty),
  // `done(false)` after the view reported its own error.
  virtual void save(std::function<void(bool ok)> done) = 0;
  virtual bool isDirty() const = 0;
  // The language changed: re-read every visible text from the catalogue.
  virtual void retranslate() {}

 Q_SIGNALS:
  void dirtyChanged(bool dirty);
};

}  // namespace tavrel::ui
