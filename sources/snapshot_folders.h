// The folders that hold private copies of a browser's database: one per
// process and copy, named for the process, so that none is left behind.
// SIGINT and SIGTERM during a read remove the copy before the program ends
// as the signal ends it; the copies of a process that was killed outright
// (SIGKILL, a crash, a power cut) are removed by the next copy made.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marlgate {

// A new folder only this user can enter, "marlgate-snapshot-PID-XXXXXX" in
// `root`, after the folders there of this user's processes that are gone;
// nothing (errno set) when it cannot be made. From before the folder exists
// until RemoveSnapshotFolder, SIGINT and SIGTERM remove it, with the copy
// named `database` and SQLite's files beside it, when nobody else answers
// these signals (the window and `watch` end their reads themselves and the
// folder goes as usual).
std::optional<std::string> MakeGuardedSnapshotFolder(const std::string& root,
                                                     std::string_view database);
// Removes the folder with everything in it, and its guard.
void RemoveSnapshotFolder(const std::string& folder);

}  // namespace marlgate
