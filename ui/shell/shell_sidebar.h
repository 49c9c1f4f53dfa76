#pragma once
// The sidebar: a narrow column of section icons that widens to show group
// headings, labels and counts while the pointer is over it or while the user
// navigates it with the keyboard. The current section is highlighted. When the
// window is too short for every entry the column scrolls; the footer entry
// (Settings) stays at the bottom edge.

#include <QPointer>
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
  // The highlighted entry follows the section (Switches and Variables highlight
  // their shared entry); the focus mark follows it, and it is scrolled into view.
  void setCurrent(const QString& sectionId);
  QString highlighted() const { return current_; }
  // The entry that Enter would open while the sidebar holds keyboard focus.
  QString focusedEntry() const { return focusId_; }
  bool isExpanded() const { return expanded_; }
  QStringList listedSections() const;
  // The text shown beside a section's label ("" when none).
  QString countText(const QString& sectionId) const;
  // The rectangle of a section's row as placed now, scrolling included (for
  // tests and tooltips); empty when not listed.
  QRect rowRect(const QString& sectionId) const;
  // The whole row lies inside the part of the sidebar that shows entries.
  bool isRowInView(const QString& sectionId) const;
  int scrollOffset() const { return scroll_; }
  int maximumScroll() const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void sectionRequested(const QString& sectionId);
  void expandedChanged(bool expanded);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool event(QEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  struct Row {
    enum Kind { Heading, Entry } kind;
    QString id;  // entry: section id; heading: catalogue key
    int top;     // in content coordinates; -1 for the footer entry
    int height;
    bool footer() const { return top < 0; }
  };
  void relayout();
  void updateExpanded();
  int rowAt(const QPoint& pos) const;
  // Row i as laid out in the widget: full width, scrolled, the footer entry at the bottom edge.
  QRect placedRect(size_t i) const;
  int entryIndex(const QString& id) const;
  // The bottom edge of the scrolling part (the footer entry lies below it).
  int scrollAreaBottom() const;
  void setScroll(int offset);
  void ensureVisible(const QString& id);

  QString engine_;
  shell::SectionCounts counts_;
  QString current_ = QStringLiteral("Maps");
  QString focusId_ = QStringLiteral("Maps");
  std::vector<Row> rows_;
  int contentHeight_ = 0;
  int scroll_ = 0;
  int hover_ = -1;
  bool expanded_ = false;
  // The user moves through the entries with the keyboard (as opposed to focus
  // that arrived because the focused button was disabled or hidden).
  bool keyboardNavigation_ = false;
  // The widget that held focus before us, to tell a chosen focus from a pushed one.
  QPointer<QWidget> lastFocus_;
};

}  // namespace tavrel::ui
