#pragma once
// What the window shows without a project: the application icon and title, the
// "Open Project Folder" button and the list of recent projects. The view only
// reports the chosen folder; the shell opens it (and adds it to the recent list).

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QFrame;
class QVBoxLayout;

namespace tavrel::ui {

class WelcomeView : public QWidget {
  Q_OBJECT
 public:
  explicit WelcomeView(QWidget* parent = nullptr);

  // Asks the user for a folder; empty when cancelled. The default is the native
  // folder chooser. Tests hand in their own.
  using FolderChooser = std::function<QString(QWidget* parent, const QString& title)>;
  void setFolderChooser(FolderChooser chooser);

  // Re-reads the stored recent list (done every time the view is shown).
  void refresh();
  void retranslate();

  // The paths of the rows shown, in order.
  QStringList shownProjects() const;

  // The last non-empty segment of a path under either separator ("C:\\Games\\Hero\\" → "Hero").
  static QString folderName(const QString& path);

 Q_SIGNALS:
  void openProjectRequested(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void chooseFolder();
  void rebuildRows();

  FolderChooser chooser_;
  QStringList recent_;
  QLabel* title_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QFrame* recentCard_ = nullptr;
  QLabel* recentTitle_ = nullptr;
  QPushButton* clearAllButton_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
};

}  // namespace tavrel::ui
