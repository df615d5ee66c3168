// Which browsers are installed and where they keep their bookmarks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "sources/source_entry.h"

namespace marlgate {

// The registry values that tell which browsers are installed.
inline constexpr std::string_view kNetscapeKey = "Software\\Netscape\\Netscape Navigator";
inline constexpr std::string_view kNetscapeVersionValue = "CurrentVersion";
inline constexpr std::string_view kBookmarkListKey =
    "Software\\Netscape\\Netscape Navigator\\Bookmark List";
inline constexpr std::string_view kBookmarkFileValue = "File Location";
inline constexpr std::string_view kNetscapeUsersKey =
    "Software\\Netscape\\Netscape Navigator\\Users";
inline constexpr std::string_view kCurrentProfileValue = "CurrentUser";
inline constexpr std::string_view kProfileFolderValue = "DirRoot";
inline constexpr std::string_view kExplorerKey = "Software\\Microsoft\\Internet Explorer";
inline constexpr std::string_view kExplorerVersionValue = "Version";
inline constexpr std::string_view kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr std::string_view kFavoritesValue = "Favorites";
// Joined to a Communicator profile folder.
inline constexpr std::string_view kProfileBookmarkFile = "\\bookmark.htm";
// The Netscape major version that keeps bookmarks per profile.
inline constexpr int kCommunicatorMajorVersion = 4;

// The entries the registry traces give, in order; sets the two bookmark
// paths (as native paths). Shows nothing: the window reports an empty list.
std::vector<std::string> DetectSources(State&);

// Every entry of the source list, in order: those of DetectSources, then one
// per browser profile under `home` ("Firefox — default-release"), then the
// bookmarks export. "any HTML File" and the export are offered whenever
// anything else is; empty when nothing at all was found.
std::vector<SourceEntry> DetectSourceEntries(State&, const std::string& home);

}  // namespace marlgate
