#pragma once
// The sidebar: a narrow column of section icons that widens to show group
// headings, labels and counts while the pointer is over it or while it holds
// keyboard focus. The current section is highlighted.

#include <QWidget>

#include "ui/shell/model/shell_sections.h"

namespace tavrel::ui {

class ShellSidebar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCollapsedWidth = 56;
  static constexpr int kExpandedWidth = 232;

  explicit ShellSidebar(QWidget* parent = nullptr);

  void setSections(const QString& engine, const shell::SectionCounts& counts);
  // The highlighted entry follows the section (Switches and Variables highlight their shared entry).
  void setCurrent(const QString& sectionId);
  QString highlighted() const { return current_; }
  bool isExpanded() const { return expanded_; }
  QStringList listedSections() const;
  // The text shown beside a section's label ("" when none).
  QString countText(const QString& sectionId) const;
  // The rectangle of a section's row (for tests and tooltips); empty when not listed.
  QRect rowRect(const QString& sectionId) const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void sectionRequested(const QString& sectionId);
  void expandedChanged(bool expanded);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool event(QEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  struct Row {
    enum Kind { Heading, Entry, Spacer } kind;
    QString id;  // entry: section id; heading: catalogue key
    QRect rect;
  };
  void relayout();
  void updateExpanded();
  int rowAt(const QPoint& pos) const;
  // Row i as laid out in the widget: full width, the footer entry at the bottom edge.
  QRect placedRect(size_t i) const;
  int entryIndex(const QString& id) const;

  QString engine_;
  shell::SectionCounts counts_;
  QString current_ = QStringLiteral("Maps");
  std::vector<Row> rows_;
  int hover_ = -1;
  int focusRow_ = -1;
  bool expanded_ = false;
};

}  // namespace tavrel::ui
