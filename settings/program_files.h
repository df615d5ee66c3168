// Where the program's own files are: the settings file and the help page.
//
// The settings file stays beside the program when it can be written there: a
// portable copy or a run from the build folder keeps everything in one
// folder. An installed program sits in a folder the user cannot write (or
// should not: root and /usr/bin), so its settings go to the user's own
// configuration folder instead; saving never fails only because the program
// folder is read-only.
#pragma once

#include <string>

#include "core/state.h"

namespace marlgate {

// $XDG_CONFIG_HOME/marlgate, else $HOME/.config/marlgate; empty when neither
// names an absolute folder.
std::string UserSettingsFolder();

// The settings file SaveSettings writes. Beside the program ("Marlgate.INI",
// or a file of that name in another letter case, such as "MARLGATE.INI", a
// copy made on a system that ignores case) when that file can be replaced
// there, or the folder can take a new one and the program is not installed
// (no installed data folder beside its bin folder); otherwise in
// state.userSettingsFolder. Always beside the program when no user folder is
// set.
std::string SettingsFilePath(const State&);
// The settings file LoadSettings reads: the one SaveSettings writes, except
// that a read-only file beside the program is read until the user's own copy
// exists (a portable copy on a read-only medium keeps its definitions).
std::string SettingsReadPath(const State&);
// Makes the user's settings folder (mode 0700) when `path` lies in it and it
// is missing; false when it cannot be made.
[[nodiscard]] bool MakeSettingsFolder(const State&, const std::string& path);

// The help page beside the program, else in the installed data folder
// (share/marlgate beside the program's bin folder); the path beside the
// program when neither exists.
std::string HelpPagePath(const std::string& programFolder);

}  // namespace marlgate
