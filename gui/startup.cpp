#include "gui/startup.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSessionManager>
#include <QStandardPaths>
#include <clocale>
#include <cstdlib>

#include "convert/definitions.h"
#include "core/constants.h"
#include "discovery/source_detection.h"
#include "gui/command_line.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/qt_text.h"
#include "gui/stop_signals.h"
#include "gui/translation.h"
#include "notes/note_store.h"
#include "settings/program_files.h"

namespace marlgate {

namespace {

constexpr const char* kLockFileName = "marlgate.lock";
constexpr int kExitRefused = 1;

// Only a lock held by a running copy refuses the start; a lock that cannot
// be made at all (no runtime folder) does not keep the user out.
bool AnotherCopyRuns(QLockFile& lock) {
  // The program holds its lock for the whole run; only a dead owner's lock
  // counts as stale, never an old one.
  lock.setStaleLockTime(0);
  if (lock.tryLock(0)) return false;
  return lock.error() == QLockFile::LockFailedError;
}

}  // namespace

QString DefaultLockFilePath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).filePath(QString::fromLatin1(kLockFileName));
}

Running StartMarlgate(const Desktop& desktop, const StartupOptions& options) {
  Running running;
  running.lock = std::make_unique<QLockFile>(options.lockFilePath);
  if (AnotherCopyRuns(*running.lock)) {
    if (desktop.errorBox)
      desktop.errorBox(nullptr, Tr(gui::kMsgAlreadyRunning), ToQt(gui::kMsgAlreadyRunningTitle));
    return {};
  }

  auto window = std::make_unique<FrmMain>(desktop);
  State& state = window->state();
  state.programFolder = options.programFolder;
  state.userSettingsFolder = options.userSettingsFolder;
  state.notesStorePath = DefaultNoteStorePath();

  // A browser of today is enough to run: only nothing at all refuses.
  const std::vector<SourceEntry> sources = DetectSourceEntries(state, FromQt(QDir::homePath()));
  if (sources.empty()) {
    if (desktop.errorBox) desktop.errorBox(nullptr, ToQt(gui::kMsgNoBrowser), ToQt(gui::kAppTitle));
    return {};
  }
  for (const SourceEntry& source : sources) window->AddSource(source);

  SeedDefinitions(state);
  window->LoadWindowSettings();
  window->setWindowTitle(ToQt(gui::kAppTitle));
  window->show();
  running.window = std::move(window);
  return running;
}

int RunMarlgate(int argc, char** argv) {
  if (const auto done = AnswerWithoutWindow(
          argc, argv, [](const char* name) -> const char* { return std::getenv(name); }, stdout,
          stderr))
    return *done;
  std::setlocale(LC_ALL, "");
  QApplication application(argc, argv);
  QApplication::setApplicationName(ToQt(gui::kProgramName));
  UseLanguageOf(QLocale::system());
  UseLatinFirstFonts();

  // Listening before anything else, so a stop request during the start is
  // kept: it is answered once the window runs, or, while a refusal's message
  // waits, by ending the program.
  FrmMain* window = nullptr;
  const StopSignals stopSignals([&window] {
    if (window)
      window->SessionEnding();
    else
      QCoreApplication::exit(kExitRefused);
  });

  const Desktop desktop = SystemDesktop();
  const StartupOptions options{
      DefaultLockFilePath(), FromQt(QCoreApplication::applicationDirPath()), UserSettingsFolder()};
  Running running = StartMarlgate(desktop, options);
  if (!running) return kExitRefused;

  window = running.window.get();
#ifndef QT_NO_SESSIONMANAGER
  QObject::connect(&application, &QGuiApplication::commitDataRequest, window,
                   [window](QSessionManager&) { window->SessionEnding(); });
#endif
  return QApplication::exec();
}

}  // namespace marlgate
