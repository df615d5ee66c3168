// Reads a Navigator / Communicator bookmark file line by line into the tree.
#pragma once

#include "core/state.h"

namespace marlgate {

// Reads state.navigatorBookmarkPath. A missing file reads like an empty one.
void ReadNavigatorBookmarks(State&);

}  // namespace marlgate
