/*
 * Wraps Qt's file dialog, message boxes and QDesktopServices in free functions, and implements the
 * core's opener on top of them. Each QtDesktopOpener method converts its path and passes openPath
 * or revealPath to onUiThread, which turns the bool into a Status. openUrl also logs a failure and
 * hands it to the reporter, while openPath and revealPath just return false.
 */
#include "ui/shell/shell_desktop_services.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <future>

#include "ui/shell/i18n.h"

namespace tavrel::ui::desktop {

QString chooseFolder(QWidget* parent, const QString& title, const QString& startPath) {
  return QFileDialog::getExistingDirectory(parent, title, startPath, QFileDialog::ShowDirsOnly);
}

void alert(QWidget* parent, const QString& message) {
  QMessageBox::information(parent, ui::tr("header.appTitle"), message);
}

// Returns at once: the box lives on the heap, and its finished signal later brings the result to
// answer, which is called without a check and so must not be empty. Cancel is the default button,
// so Enter gives false, as does Escape.
void confirm(QWidget* parent, const QString& message, std::function<void(bool)> answer) {
  auto* box = new QMessageBox(QMessageBox::Question, ui::tr("app.confirmTitle"), message,
                              QMessageBox::Ok | QMessageBox::Cancel, parent);
  box->setDefaultButton(QMessageBox::Cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->button(QMessageBox::Cancel)->setText(ui::tr("common.cancel"));
  box->button(QMessageBox::Ok)->setText(ui::tr("common.ok"));
  QObject::connect(box, &QMessageBox::finished, box, [answer = std::move(answer), box](int) {
    answer(box->clickedButton() == box->button(QMessageBox::Ok));
  });
  box->open();
}

namespace {
// A function-local static is built on first use, so a reporter can be set at any point of
// start-up.
FailureReporter& failureReporter() {
  static FailureReporter reporter;
  return reporter;
}
}  // namespace

void setFailureReporter(FailureReporter reporter) {
  failureReporter() = std::move(reporter);
}

bool openUrl(const QUrl& url) {
  if (QDesktopServices::openUrl(url)) return true;
  const QString message = ui::tr("desktop.openLinkFailed", {{"url", url.toString()}});
  qWarning().noquote() << message;
  if (failureReporter()) failureReporter()(message);
  return false;
}

bool openPath(const QString& path) {
  if (!QFileInfo::exists(path)) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// A file /a/b.txt opens /a, while a directory /a/b opens itself. A missing item gives false
// without asking the desktop.
bool revealPath(const QString& path) {
  QFileInfo info(path);
  if (!info.exists()) return false;
  // Portable fallback: open the folder that holds the item.
  return QDesktopServices::openUrl(
      QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
}

namespace {

// Runs `fn` on the UI thread and waits for it (a bounded wait, so a closing
// window never leaves the core thread hanging).
Status onUiThread(std::function<bool()> fn, const std::string& what) {
  auto* app = QCoreApplication::instance();
  if (!app) return fail("No desktop available to open " + what);
  // On the UI thread a queued call could not run while this function waits for it, so fn is called
  // directly.
  if (QThread::currentThread() == app->thread()) {
    return fn() ? Status{} : fail("The desktop could not open " + what);
  }
  // Shared with the queued lambda: after the ten-second timeout this function returns, yet the
  // lambda may still run and needs a live promise. The item can therefore still open after a
  // failure was returned.
  auto done = std::make_shared<std::promise<bool>>();
  auto result = done->get_future();
  QMetaObject::invokeMethod(
      app, [fn = std::move(fn), done] { done->set_value(fn()); }, Qt::QueuedConnection);
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    return fail("The desktop did not answer when opening " + what);
  return result.get() ? Status{} : fail("The desktop could not open " + what);
}

QString qpath(const std::filesystem::path& p) {
  return QString::fromStdString(p.string());
}

}  // namespace

Status QtDesktopOpener::openFolder(const std::filesystem::path& folder) {
  // The lambda holds its own copy of the path, since it may run after this call has returned.
  const QString p = qpath(folder);
  return onUiThread([p] { return openPath(p); }, folder.string());
}

Status QtDesktopOpener::openWithDefaultApp(const std::filesystem::path& path) {
  const QString p = qpath(path);
  return onUiThread([p] { return openPath(p); }, path.string());
}

Status QtDesktopOpener::revealInParent(const std::filesystem::path& path) {
  const QString p = qpath(path);
  return onUiThread([p] { return revealPath(p); }, path.string());
}

}  // namespace tavrel::ui::desktop
