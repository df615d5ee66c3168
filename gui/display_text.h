// How the window shows texts it does not own.
#pragma once

#include <QString>
#include <string_view>

namespace marlgate {

// A folder name as a bookmark file holds it, with its character references
// ("&amp;", "&#26085;", "&#x263A;") decoded; a reference that is not one
// stays as written.
QString DecodedForDisplay(std::string_view text);

}  // namespace marlgate
