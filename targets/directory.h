// Writes "index.html" and one page per top-level folder into a folder.
#pragma once

#include <string>

#include "core/state.h"

namespace marlgate {

void ConvertToDirectory(State&, const std::string& folder);

}  // namespace marlgate
