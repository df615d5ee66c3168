// The locale's character set ("the system's ANSI code page").
//
// For UTF-8 and the C/POSIX locale bytes pass through untouched, so a page
// rewritten by a target keeps every byte outside its link area. Other
// character sets are converted with iconv; unmappable characters become "?".
#pragma once

#include <string>
#include <string_view>

namespace marlgate {

// True when the locale's character set needs no conversion.
bool LocaleIsPassThrough();

// The name a new page declares for the locale's character set, as
// browsers know it; empty when it cannot be declared.
std::string LocalePageCharset();
// The same for a character set as nl_langinfo(CODESET) names it.
std::string PageCharsetName(std::string_view codeset);

// Locale bytes -> UTF-8.
std::string DecodeFromLocale(std::string_view bytes);
// UTF-8 -> locale bytes.
std::string EncodeToLocale(std::string_view utf8);

}  // namespace marlgate
