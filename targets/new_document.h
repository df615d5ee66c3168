// The text of a page that does not exist yet: the definition's skeleton,
// or a plain page, around the link area.
#pragma once

#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate {

// The text of a page that does not exist yet, ending with a line end.
std::string NewDocument(std::string_view linkArea);
// The same from the current definition's skeleton, when it has one with
// "$area$" in it, expanded for the page under conversion.
std::string NewDocument(const State&, std::string_view linkArea);

}  // namespace marlgate
