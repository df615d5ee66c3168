// Reads back the comments a user typed into a generated page.
#pragma once

#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate {

// Adds the comments of the file to the comments table; a file that cannot be
// opened changes nothing.
void LoadComments(State&, const std::string& path);
// The same over a page's text already in memory.
void LoadCommentsFromText(State&, std::string_view text);
// The same over a page's bytes as its file holds them, in the locale's
// character set.
void LoadCommentsFromFileBytes(State&, std::string_view bytes);

}  // namespace marlgate
