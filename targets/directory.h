// Writes "index.html" and one page per top-level folder into a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "targets/page_names.h"

namespace marlgate {

void ConvertToDirectory(State&, const std::string& folder);

}  // namespace marlgate
