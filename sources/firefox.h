// Reads the bookmarks of a Firefox-family profile from its places.sqlite.
#pragma once

#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate {

// The tree that ReadNavigatorBookmarks builds from the browser's own
// bookmarks.html export of the same profile: the menu's children at the top,
// "Bookmarks Toolbar" and "Other Bookmarks" as folders when they hold
// anything, titles and addresses written as the export writes them. Reads
// a private copy of the database (and its write-ahead log), never the
// profile's own files, so the browser may be running. A database that
// cannot be read gives one error box naming the file and what happened, and
// a tree of the root alone.
void ReadFirefoxPlaces(State&, const std::string& placesSqlite);
// ReadFirefoxPlaces, telling what happened instead of showing it.
Outcome TryReadFirefoxPlaces(State&, const std::string& placesSqlite);
// The same reading over a database's bytes in memory, without a file or a
// copy, named `name` in what it tells: for the fuzz target, which reaches
// real databases this way at the speed of SQLite itself.
Outcome TryReadFirefoxPlacesImage(State&, std::string_view image, const std::string& name);

}  // namespace marlgate
