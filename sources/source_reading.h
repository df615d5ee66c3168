// Runs the reader that a source-list entry carries, for the window and the
// command line alike.
#pragma once

#include <string>

#include "core/state.h"
#include "sources/source_entry.h"

namespace marlgate {

// Reads the entry's source and shows what happened; a Navigator file or a
// Favorites folder that is not there reads as an empty one, silently. The
// kinds that ask for a file (AsksForFile) read `chosenFile`; with none
// chosen they read nothing and the tree stays as it was.
void ReadSourceEntry(State&, const SourceEntry&, const std::string& chosenFile = {});
// The same, telling what happened instead of showing it (Done when nothing
// was chosen).
Outcome TryReadSourceEntry(State&, const SourceEntry&, const std::string& chosenFile = {});

// The file or folder the entry reads: its own path; for a Navigator or
// Favorites entry made without one, the path detection keeps in the state.
const std::string& SourcePath(const State&, const SourceEntry&);

// Why a file the user chose could not be read, for the line below "Can not
// open" and its path: `error` is the system's error of the failed open or
// read (0: none known).
std::string ChosenFileReason(const std::string& path, int error);

}  // namespace marlgate
