#pragma once
// Icons from the icon set by index (VX and VX Ace), or from Graphics/Icons by
// name (XP), and the picker that chooses an index on the icon set.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "ui/shell/shell_dialog_stack.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace tavrel::ui {

class ProjectModel;

enum class IconSize { Small, Medium, Large };
int iconPixels(IconSize size);  // 24, 32, 48

class IconPreview : public QWidget {
  Q_OBJECT
 public:
  explicit IconPreview(IconSize size = IconSize::Small, QWidget* parent = nullptr);
  void setIndex(int index, const QImage& iconSet);
  // XP data names an icon file; it is read through the project's caches.
  void setName(ProjectModel* model, const QString& name);
  // The icon's pixels (null when a text stands in), and the stand-in text.
  const QImage& shownIcon() const { return icon_; }
  const QString& shownText() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  IconSize size_;
  QImage icon_;
  QString text_;
  quint64 load_ = 0;
};

// The icon set grid: hover, selection and keys.
class IconGridView : public QWidget {
  Q_OBJECT
 public:
  IconGridView(const QImage& iconSet, QWidget* parent = nullptr);
  int selected() const { return selected_; }
  int hovered() const { return hovered_; }
  int total() const;
  int screenCell() const;
  void setSelected(int index);
  QRect cellRect(int index) const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void selectedChanged(int index);
  void hoveredChanged(int index);
  void activated(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  int indexAt(const QPoint& pos) const;
  QImage set_;
  int selected_ = 0;
  int hovered_ = -1;
};

class IconPickerDialog : public ShellDialog {
  Q_OBJECT
 public:
  IconPickerDialog(int current, const QImage& iconSet, const QString& title = {}, QWidget* parent = nullptr);

  int selected() const { return selected_; }
  IconGridView* grid() const { return grid_; }
  QSpinBox* indexBox() const { return indexBox_; }
  QScrollArea* scrollArea() const { return scroll_; }
  QString statusText() const;    // "Hover: #n" or "{{count}} Icons"
  QString selectedText() const;  // "Icon #n" or "No Icon (#0)"
  QString missingText() const;   // the no-icon-set notice, "" with a set
  void select(int index);
  void choose();  // reports the selection and closes

 Q_SIGNALS:
  void chosen(int index);

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void updateFooter();
  void keepInView(int margin);

  int selected_;
  IconGridView* grid_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QSpinBox* indexBox_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* missing_ = nullptr;
  QLabel* selectedLabel_ = nullptr;
  IconPreview* preview_ = nullptr;
  QImage set_;
};

}  // namespace tavrel::ui
