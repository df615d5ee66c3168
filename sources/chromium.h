// Reads a Chromium-family profile's Bookmarks file (JSON) into the tree.
#pragma once

#include <string>

#include "core/state.h"

namespace marlgate {

// The tree is the one the browser's own HTML export of the same profile
// gives through ReadNavigatorBookmarks: the bookmark bar is a folder, the
// children of "Other bookmarks" and "Mobile bookmarks" sit at the top level,
// titles carry the export's character references. A file that cannot be
// read as bookmarks gives one error box naming it and an empty tree.
void ReadChromiumBookmarks(State&, const std::string& bookmarksJson);
// ReadChromiumBookmarks, telling what happened instead of showing it.
Outcome TryReadChromiumBookmarks(State&, const std::string& bookmarksJson);

}  // namespace marlgate
