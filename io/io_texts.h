// The reasons the file helpers give, on the line below "Can not open" and the
// path. The model's other texts are in core/constants.h.
#pragma once

#include <string_view>

namespace marlgate {

inline constexpr std::string_view kMsgNoSuchFile = "The file does not exist.";
// Followed by ": " and the system's words for the error.
inline constexpr std::string_view kMsgFileUnreadable = "The file can not be read";

}  // namespace marlgate
