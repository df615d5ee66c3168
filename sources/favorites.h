// Reads a Favorites folder of ".URL" shortcut files into the tree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace marlgate {

// Reads state.favoritesPath: ResetTree, the folder, FinishReading. A
// folder that is not there reads as an empty one; what could not be read is
// listed in one error box.
void ReadFavorites(State&);
// The same for the folder at `path`, telling what happened instead of
// showing it: Outcome::Missing for a folder that is not there, Partial with
// the list of what could not be read.
Outcome TryReadFavorites(State&, const std::string& path);
// Adds the folder's shortcuts, then (recursively) its subfolders, under the
// node keyed `parentKey`.
void ReadFavoritesFolder(State&, const std::string& path, const std::string& parentKey);
Outcome TryReadFavoritesFolder(State&, const std::string& path, const std::string& parentKey);

// The folders a folder link in the Favorites at `path` may lead into, as
// real paths: the Favorites folder and the user's home folder (people link
// their own folders in; a link to "/" or to another user's files is not
// followed). A home of "/" counts as none; a folder that does not resolve is
// left out.
std::vector<std::string> FavoritesLinkRoots(const std::string& path);

// The address held by the text of one shortcut file.
std::string ShortcutUrl(std::string_view fileText);
// The link title for a shortcut file name.
std::string ShortcutTitle(std::string_view fileName);

}  // namespace marlgate
