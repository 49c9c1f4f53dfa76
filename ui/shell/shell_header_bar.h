#pragma once
// The header bar: engine badge, title and version, the way back to the
// Welcome view, the project button, Open Project Folder and search on the left; theme toggle, Sync to RPG
// Maker, Save and Test on the right. It shows the project context and forwards clicks.

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace tavrel::ui {

class ProjectContext;

class ShellHeaderBar : public QWidget {
  Q_OBJECT
 public:
  ShellHeaderBar(ProjectContext* project, QWidget* parent = nullptr);

  // Reads the project context again (state, texts, theme).
  void refresh();

  QLabel* engineBadge() const { return badge_; }
  QToolButton* projectButton() const { return project_; }
  QToolButton* closeProjectButton() const { return close_; }
  QToolButton* openFolderButton() const { return openFolder_; }
  QToolButton* searchButton() const { return search_; }
  QToolButton* themeButton() const { return theme_; }
  QPushButton* syncButton() const { return sync_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* testButton() const { return test_; }

 Q_SIGNALS:
  void browseRequested();
  void themeToggleRequested();
  // Close the project and show the Welcome view.
  void welcomeRequested();

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  // In a narrow window the version, then the title, then the Sync button's
  // words give way, so that no button is cut.
  void fitWidth();

  ProjectContext* ctx_;
  QLabel* badge_;
  QLabel* title_;
  QLabel* version_;
  QToolButton* close_;
  QToolButton* project_;
  QToolButton* openFolder_;
  QToolButton* search_;
  QToolButton* theme_;
  QPushButton* sync_;
  QPushButton* save_;
  QPushButton* test_;
  QWidget* dirtyDot_;
};

}  // namespace tavrel::ui
