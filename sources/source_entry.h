// An entry of the source list: what it shows, which reader it runs and on
// which file or folder.
#pragma once

#include <string>

namespace marlgate {

// Which reader an entry of the source list runs.
enum class SourceKind {
  Navigator,        // a Navigator bookmark file, read as ReadNavigatorBookmarks reads
  Favorites,        // a Favorites folder, read as ReadFavorites reads
  AnyHtmlFile,      // asks for a file, ReadAnyHtmlFile
  FirefoxProfile,   // ReadFirefoxPlaces on the entry's path
  ChromiumProfile,  // ReadChromiumBookmarks on the entry's path
  BookmarksExport,  // asks for a file, reads it as a Navigator file, folders kept
};

struct SourceEntry {
  std::string text;  // as the source list shows it
  SourceKind kind = SourceKind::AnyHtmlFile;
  // The Navigator file, the Favorites folder, the profile's places.sqlite
  // or Bookmarks; empty for the kinds that ask for a file.
  std::string path;
};

// True for the kinds that read a file the user chooses.
bool AsksForFile(SourceKind);

}  // namespace marlgate
