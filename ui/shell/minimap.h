#pragma once
// A scaled-down picture of the whole script beside the editor, with the
// visible region marked. Click or drag to scroll there.

#include <QImage>
#include <QWidget>

class QTimer;

namespace tavrel::ui {

class CodeEditor;

class Minimap : public QWidget {
  Q_OBJECT
 public:
  explicit Minimap(CodeEditor* editor, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {96, 100}; }
  // Rebuilds the picture now (normally done shortly after the text changes).
  void refresh();
  // The document line shown at widget row y.
  int lineAt(int y) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  double pixelsPerLine() const;
  void scrollTo(int y);

  CodeEditor* editor_;
  QTimer* rebuild_;
  QImage picture_;  // one pixel row pair per line, one pixel per character
  int lines_ = 0;
};

}  // namespace tavrel::ui
