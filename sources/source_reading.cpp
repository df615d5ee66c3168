#include "sources/source_reading.h"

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
    case SourceKind::BookmarksExport:
      // Every folder kept, unlike "any HTML File".
      ReadNavigatorFile(state, chosenFile);
      break;
  }
}

bool AsksForFile(SourceKind kind) {
  return kind == SourceKind::AnyHtmlFile || kind == SourceKind::BookmarksExport;
}

}  // namespace marlgate
