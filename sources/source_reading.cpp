/*
 * Sends a source entry to the reader for its kind and returns what became of the read. The path is
 * settled on the way: the chosen file for the kinds that ask for one, otherwise the entry's own
 * path or, for two kinds, one held in the state. TryReadSourceEntry also leaves that path in
 * state.sourcePath, even after a failed read, and EmptyConversion puts it into its message.
 */
#include "sources/source_reading.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/constants.h"
#include "io/files.h"

#include "sources/chromium.h"
#include "sources/favorites.h"
#include "sources/firefox.h"
#include "sources/html_harvester.h"
#include "sources/navigator.h"

namespace marlgate {
// The reference points into the entry or the state, so it holds only while both live unchanged.
const std::string& SourcePath(const State& state, const SourceEntry& entry) {
  if (!entry.path.empty()) return entry.path;
  if (entry.kind == SourceKind::Navigator) return state.navigatorBookmarkPath;
  if (entry.kind == SourceKind::Favorites) return state.favoritesPath;
  return entry.path;
}

namespace {

Outcome ReadEntry(State& state, const SourceEntry& entry, const std::string& chosenFile) {
  switch (entry.kind) {
    case SourceKind::Navigator:
      return TryReadNavigatorFile(state, SourcePath(state, entry));
    case SourceKind::Favorites:
      return TryReadFavorites(state, SourcePath(state, entry));
    case SourceKind::AnyHtmlFile:
      return TryReadAnyHtmlFile(state, chosenFile);
    case SourceKind::FirefoxProfile:
      return TryReadFirefoxPlaces(state, entry.path);
    case SourceKind::ChromiumProfile:
      return TryReadChromiumBookmarks(state, entry.path);
    case SourceKind::BookmarksExport: {
      // A file the user chose that cannot be read is said to be so, not
      // read as an empty one.
      errno = 0;
      // With errno cleared first, a failure that sets none arrives as 0 instead of as a stale
      // error.
      FileDescriptor file(OpenRegularFile(chosenFile));
      if (file.get() < 0) {
        // Copied at once, since the calls below may overwrite errno.
        const int error = errno;
        ResetTree(state);
        return EndFailedRead(state, CanNotRead(chosenFile, ChosenFileReason(chosenFile, error)));
      }
      // Every folder kept, unlike "any HTML File"; read from the file opened here.
      return TryReadNavigatorFile(state, chosenFile, std::move(file));
    }
  }
  return Outcome::Done();
}

}  // namespace

Outcome TryReadSourceEntry(State& state, const SourceEntry& entry, const std::string& chosenFile) {
  // Returns before state.sourcePath is set, so that goes on naming the earlier source.
  if (AsksForFile(entry.kind) && chosenFile.empty()) return Outcome::Done();
  Outcome outcome = ReadEntry(state, entry, chosenFile);
  // Kept for the messages of the targets that convert what was read.
  state.sourcePath = AsksForFile(entry.kind) ? chosenFile : SourcePath(state, entry);
  return outcome;
}

void ReadSourceEntry(State& state, const SourceEntry& entry, const std::string& chosenFile) {
  ShowOutcomeUnlessMissing(state, TryReadSourceEntry(state, entry, chosenFile));
}

std::string ChosenFileReason(const std::string& path, int error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::string(kMsgNotAFile);
  // With no error known, a second stat supplies one: ENOENT if the file has gone meanwhile, EIO if
  // it is still there.
  if (error == 0) error = ::stat(path.c_str(), &st) == 0 ? EIO : errno;
  return UnreadableFileReason(error);
}

bool AsksForFile(SourceKind kind) {
  return kind == SourceKind::AnyHtmlFile || kind == SourceKind::BookmarksExport;
}

}  // namespace marlgate
