// Plain-string values of the Windows registry of this platform: Wine's
// registry files in $WINEPREFIX, else ~/.wine.
#pragma once

#include <string>
#include <string_view>

// Registry values name Windows paths; NativePath makes them native.
#include "discovery/wine_paths.h"

namespace marlgate {

enum class RootKey { CurrentUser, LocalMachine };

// The value's text, or the empty text when the key or value is missing, the
// value is not a plain string, or it is empty. Key paths and value names
// match without regard to ASCII case; the empty value name is the key's
// default value. HKEY_LOCAL_MACHINE\Software of a 64-bit prefix is seen as a
// 32-bit program sees it: its Wow6432Node key first, then the key itself.
std::string ReadRegistryString(RootKey, std::string_view keyPath, std::string_view valueName);

}  // namespace marlgate
