// The program's start: a single running copy, the hidden main window, the
// sources found in the registry, the definitions and the settings, then
// the window shown.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>
#include <string>

#include "gui/desktop.h"
#include "gui/frm_main.h"

namespace marlgate {

struct StartupOptions {
  QString lockFilePath;       // one per user: a second copy finds it locked
  std::string programFolder;  // settings file and help page live here
  // Where the settings file goes when the program folder cannot keep it;
  // empty: the program folder only.
  std::string userSettingsFolder;
};

// What a start that went through leaves running; empty after a refusal.
struct Running {
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<FrmMain> window;
  explicit operator bool() const { return window != nullptr; }
};

// The per-user lock file in the runtime folder.
QString DefaultLockFilePath();

// Runs the start-up to the shown main window. A second copy and a machine
// with no browser get their message and an empty result; the settings file
// is then neither read nor written.
Running StartMarlgate(const Desktop& desktop, const StartupOptions& options);

// The whole program, for main().
int RunMarlgate(int argc, char** argv);

}  // namespace marlgate
