// --top: which folder of the tree a conversion takes as its top level.
#pragma once

#include <string>

#include "core/state.h"

namespace marlgate::cli {

// After a read: makes the folder the path leads to the top level (see
// SplitFolderPath). Refused, naming the folders there are where a name was
// not found; nothing changed then.
Outcome ChooseTop(State&, const std::string& path);

}  // namespace marlgate::cli
