// Plain-string values of the Windows registry of this platform: Wine's
// registry files in $WINEPREFIX, else ~/.wine.
#pragma once

#include <string>
#include <string_view>

namespace marlgate {

enum class RootKey { CurrentUser, LocalMachine };

// The value's text, or the empty text when the key or value is missing, the
// value is not a plain string, or it is empty. Key paths and value names
// match without regard to ASCII case; the empty value name is the key's
// default value. HKEY_LOCAL_MACHINE\Software of a 64-bit prefix is seen as a
// 32-bit program sees it: its Wow6432Node key first, then the key itself.
std::string ReadRegistryString(RootKey, std::string_view keyPath, std::string_view valueName);

// The user's home folder: $HOME, else the password database's entry.
std::string HomeFolder();
// The prefix folder that answers the registry ($WINEPREFIX, else ~/.wine).
std::string WinePrefix();
// A path from a registry value as a native path: "X:\a\b" through the
// prefix's dosdevices/x: link (drive_c for C: when the link is missing),
// backslashes turned into "/"; anything else ("/...", "\a") as it stands.
std::string NativePath(std::string_view windowsPath);

}  // namespace marlgate
