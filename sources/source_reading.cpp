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

void ReadSourceEntry(State& state, const SourceEntry& entry, const std::string& chosenFile) {
  if (AsksForFile(entry.kind) && chosenFile.empty()) return;
  switch (entry.kind) {
    case SourceKind::Navigator:
      ReadNavigatorBookmarks(state);
      break;
    case SourceKind::Favorites:
      ReadFavorites(state);
      break;
    case SourceKind::AnyHtmlFile:
      ReadAnyHtmlFile(state, chosenFile);
      break;
    case SourceKind::FirefoxProfile:
      ReadFirefoxPlaces(state, entry.path);
      break;
    case SourceKind::ChromiumProfile:
      ReadChromiumBookmarks(state, entry.path);
      break;
    case SourceKind::BookmarksExport: {
      // A file the user chose that cannot be read is said to be so, not
      // read as an empty one.
      errno = 0;
      const FileDescriptor probe(OpenRegularFile(chosenFile));
      if (probe.get() < 0) {
        return ShowCanNotRead(state, chosenFile, ChosenFileReason(chosenFile, errno));
      }
      // Every folder kept, unlike "any HTML File".
      ReadNavigatorFile(state, chosenFile);
      break;
    }
  }
}

std::string ChosenFileReason(const std::string& path, int error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::string(kMsgNotAFile);
  if (error == 0) error = ::stat(path.c_str(), &st) == 0 ? EIO : errno;
  return UnreadableFileReason(error);
}

bool AsksForFile(SourceKind kind) {
  return kind == SourceKind::AnyHtmlFile || kind == SourceKind::BookmarksExport;
}

}  // namespace marlgate
