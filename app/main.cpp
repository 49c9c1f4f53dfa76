// tavrel-studio [PROJECT_DIR]: the editor's window.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/main_window.h"
#include "ui/shell/menu_click_through.h"
#include "ui/shell/shell_sidebar.h"
#include "ui/shell/theme.h"
#include "ui/shell/wheel_guard.h"

namespace {

bool hasWindowSystem() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
  // Without a display server Qt would abort with a long plugin message; say it plainly.
  return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
         qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#else
  return true;
#endif
}

// Developer aids (not part of normal use):
//   TAVREL_SCREENSHOT=file.png   grab the window once the project is ready (or the welcome view shows)
//   TAVREL_SCREENSHOT_DELAY=ms   wait this long after that before grabbing (default 300)
//   TAVREL_EXIT_AFTER_FIRST_PAINT=1   quit as soon as the first frame is painted (start-up timing)
//   TAVREL_CLOSE_WHEN_READY=1   close the window once the project is ready, printing
//                               "closing at NS" (steady clock) first (exit timing)
void installDeveloperAids(tavrel::ui::MainWindow& window) {
  if (qEnvironmentVariableIsSet("TAVREL_CLOSE_WHEN_READY")) {
    auto* poll = new QTimer(&window);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
      auto* project = window.project();
      if (project->isLoading() || project->isProcessing()) return;
      poll->stop();
      // A moment for the open section to read its first files, as a user's window would have.
      QTimer::singleShot(300, &window, [&window] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::fprintf(
            stderr, "closing at %lld\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stderr);
        window.close();
      });
    });
    QTimer::singleShot(300, poll, [poll] { poll->start(); });
  }
  if (qEnvironmentVariableIsSet("TAVREL_EXIT_AFTER_FIRST_PAINT")) {
    QObject::connect(&window, &tavrel::ui::MainWindow::firstPaint, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
  }
  const QString shot = qEnvironmentVariable("TAVREL_SCREENSHOT");
  if (shot.isEmpty()) return;
  const int delay = qEnvironmentVariableIntValue("TAVREL_SCREENSHOT_DELAY") > 0
                        ? qEnvironmentVariableIntValue("TAVREL_SCREENSHOT_DELAY")
                        : 300;
  auto* poll = new QTimer(&window);
  poll->setInterval(100);
  QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, shot, delay] {
    auto* project = window.project();
    if (project->isLoading() || project->isProcessing()) return;
    poll->stop();
    // TAVREL_SCREENSHOT_SIDEBAR=1 shows the sidebar widened (it widens while it has focus).
    if (qEnvironmentVariableIsSet("TAVREL_SCREENSHOT_SIDEBAR")) window.sidebar()->setFocus();
    QTimer::singleShot(delay, &window, [&window, shot] {
      const QPixmap pm = window.grab();
      const bool ok = pm.save(shot);
      std::fprintf(stderr, "tavrel-studio: %s %s\n", ok ? "saved screenshot" : "could not save screenshot",
                   qPrintable(shot));
      QCoreApplication::exit(ok ? 0 : 1);
    });
  });
  QTimer::singleShot(500, poll, [poll] { poll->start(); });
}

}  // namespace

int main(int argc, char** argv) {
  if (!hasWindowSystem()) {
    std::fprintf(stderr,
                 "tavrel-studio: no display available (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Run it inside a desktop session, or set QT_QPA_PLATFORM (for example to offscreen).\n");
    return 2;
  }
  QApplication::setOrganizationName(QStringLiteral("Tavrel"));
  QApplication::setApplicationName(QStringLiteral("Tavrel Studio"));
  QApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
  QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication app(argc, argv);
  if (!QGuiApplication::primaryScreen()) {
    std::fprintf(stderr,
                 "tavrel-studio: the window system started without a screen; cannot open the window.\n");
    return 2;
  }
  QApplication::setWindowIcon(tavrel::ui::appIcon());
  tavrel::ui::installWheelGuard(app);
  tavrel::ui::installMenuClickThrough(app);

  // Language, theme and accent before the window exists: the first frame is right.
  tavrel::ui::Localisation::instance().loadStoredLanguage();
  tavrel::ui::Theme::instance().applyStored(app);

  tavrel::ui::CoreClient core;
  tavrel::ui::MainWindow window(&core);
  installDeveloperAids(window);
  window.show();

  const QStringList args = app.arguments();
  QString projectArg;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i].startsWith(QLatin1Char('-'))) continue;
    projectArg = args[i];
    break;
  }
  if (!projectArg.isEmpty()) {
    window.project()->openProject(QDir::cleanPath(QFileInfo(projectArg).absoluteFilePath()));
  } else {
    window.project()->start();
  }
  return app.exec();
}
