// Which browsers are installed and where they keep their bookmarks.
#pragma once

#include <string>
#include <vector>

#include "core/state.h"

namespace marlgate {

// The source-list entries, in order; sets the two bookmark paths.
std::vector<std::string> DetectSources(State&);

}  // namespace marlgate
