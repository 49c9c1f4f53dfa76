#pragma once
// The desktop services of the window: the native folder chooser, message and
// yes/no boxes, and opening links, files and folders with QDesktopServices.
// DesktopOpener is the core's interface for the same (open_project_folder);
// the core calls it on its worker thread, so each call is carried over to the
// UI thread.

#include <QString>
#include <QUrl>
#include <functional>

#include "core/platform/desktop_opener.h"

class QWidget;

namespace tavrel::ui::desktop {

// The chosen directory, or an empty string when cancelled.
QString chooseFolder(QWidget* parent, const QString& title, const QString& startPath);
void alert(QWidget* parent, const QString& message);
// Native yes/no box; the answer is delivered asynchronously.
void confirm(QWidget* parent, const QString& message, std::function<void(bool yes)> answer);

// Where a failure of a desktop service that nothing else reports goes: the
// window shows it as an error toast. Without a reporter it is only logged.
using FailureReporter = std::function<void(const QString& message)>;
void setFailureReporter(FailureReporter reporter);

// Opens a link in the browser; a failure goes to the failure reporter.
bool openUrl(const QUrl& url);
bool openPath(const QString& path);
// Shows the item in its parent folder (the folder itself where the file manager
// cannot select items).
bool revealPath(const QString& path);

class QtDesktopOpener : public core::DesktopOpener {
 public:
  Status openFolder(const std::filesystem::path& folder) override;
  Status openWithDefaultApp(const std::filesystem::path& path) override;
  Status revealInParent(const std::filesystem::path& path) override;
};

}  // namespace tavrel::ui::desktop
