// The reasons the file helpers give, on the line below "Can not open" and the
// path. The model's other texts are in core/constants.h.
#pragma once

#include <string_view>

namespace marlgate {

inline constexpr std::string_view kMsgNoSuchFile = "The file does not exist.";
// A folder, a FIFO, a device, a file of the kernel's (in /proc or /sys).
inline constexpr std::string_view kMsgNotAFile = "It is not a file.";
// Followed by ": " and the system's words for the error.
inline constexpr std::string_view kMsgFileUnreadable = "The file can not be read";
// Why a folder is not watched for changes when the kernel's limit of
// watches is reached (its own words for it are "No space left on device").
inline constexpr std::string_view kMsgWatchLimitReached =
    "the limit of folders a user may watch is reached (fs.inotify.max_user_watches)";
// Why there is no watch at all when inotify says "Too many open files".
inline constexpr std::string_view kMsgWatchesLimitReached =
    "the limit of inotify instances a user may open (fs.inotify.max_user_instances) or of files "
    "a process may open is reached";

}  // namespace marlgate
