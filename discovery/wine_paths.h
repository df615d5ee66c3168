// Where Wine keeps the Windows side of this system: the prefix folder, and
// the native path of a Windows path found in one of its registry values.
#pragma once

#include <string>
#include <string_view>

namespace marlgate {

// The user's home folder: $HOME, else the password database's entry.
std::string HomeFolder();
// The prefix folder that answers the registry ($WINEPREFIX, else ~/.wine).
std::string WinePrefix();
// A path from a registry value as a native path: "X:\a\b" through the
// prefix's dosdevices/x: link (drive_c for C: when the link is missing),
// backslashes turned into "/"; anything else ("/...", "\a") as it stands.
std::string NativePath(std::string_view windowsPath);

}  // namespace marlgate
