// The window's share of the time, measured through the real main window
// (run with QT_QPA_PLATFORM=offscreen).
//
//   marlgate_bench_gui --startup            start as the program does and quit on
//                                           the first paint of the main window;
//                                           prints startup_ms (from main's start)
//   marlgate_bench_gui --read FILE [RUNS]   read a Navigator file through the window
//                                           (status line repainting, throttled
//                                           yield) and headless, in turns; prints
//                                           the medians and their ratio
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "core/constants.h"
#include "gui/desktop.h"
#include "gui/frm_main.h"
#include "gui/startup.h"
#include "sources/navigator.h"

namespace marlgate::bench {

namespace {

QElapsedTimer sinceMain;

// Quits the event loop on the first paint of the watched window.
class QuitOnFirstPaint : public QObject {
 public:
  double paintedAtMs = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && paintedAtMs < 0) {
      paintedAtMs = static_cast<double>(sinceMain.nsecsElapsed()) / 1e6;
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }
};

// Services that never wait for a person.
Desktop QuietDesktop() {
  Desktop desktop;
  desktop.errorBox = [](QWidget*, const QString& text, const QString&) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  };
  desktop.askYesNo = [](QWidget*, const QString&, const QString&) { return true; };
  return desktop;
}

int Startup(QApplication& application) {
  QTemporaryDir folder;  // settings file and lock of this run only
  const StartupOptions options{QDir(folder.path()).filePath(QStringLiteral("marlgate.lock")),
                               folder.path().toStdString(),
                               {}};
  Running running = StartMarlgate(QuietDesktop(), options);
  if (!running) return 1;
  QuitOnFirstPaint watcher;
  running.window->installEventFilter(&watcher);
  application.exec();
  std::printf("startup_ms=%.2f\n", watcher.paintedAtMs);
  return watcher.paintedAtMs < 0 ? 1 : 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ElapsedMs(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int ReadThroughWindow(const std::string& file, int runs) {
  FrmMain window(QuietDesktop());
  window.state().navigatorBookmarkPath = file;
  window.AddSource({std::string(kSourceNavigator), SourceKind::Navigator, {}});
  window.show();
  QCoreApplication::processEvents();
  // The entry is chosen in the source list, then Enter reads it.
  auto* sources = window.findChild<QComboBox*>(QStringLiteral("cmbBrowser"));
  if (!sources) return 1;
  sources->hidePopup();
  sources->setCurrentIndex(0);
  State headless;
  headless.navigatorBookmarkPath = file;
  std::vector<double> windowMs, headlessMs;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer timer;
    timer.start();
    // Enter on the source list, as a user picks the entry by keyboard.
    window.cmbBrowser_KeyDown(Qt::Key_Return);
    QCoreApplication::processEvents();  // the window shows the result
    windowMs.push_back(ElapsedMs(timer));
    timer.start();
    ReadNavigatorBookmarks(headless);
    headlessMs.push_back(ElapsedMs(timer));
  }
  const double w = Median(windowMs), h = Median(headlessMs);
  std::printf("window_ms=%.2f headless_ms=%.2f window_over_headless=%.3f nodes=%zu status=%s\n", w,
              h, w / h, window.state().tree.Count(), window.state().status.c_str());
  return 0;
}

}  // namespace

}  // namespace marlgate::bench

int main(int argc, char** argv) {
  marlgate::bench::sinceMain.start();
  std::setlocale(LC_ALL, "");
  QApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 2 && args[1] == QLatin1String("--startup"))
    return marlgate::bench::Startup(application);
  if ((args.size() == 3 || args.size() == 4) && args[1] == QLatin1String("--read"))
    return marlgate::bench::ReadThroughWindow(args[2].toStdString(),
                                              args.size() == 4 ? args[3].toInt() : 7);
  std::fprintf(stderr, "usage: %s --startup | --read FILE [RUNS]\n", argv[0]);
  return 2;
}
