// How values from the tree are written into a page, so that none of them can
// leave its attribute or element or form one of the program's markers. The
// comment reader and the comment lookup both key a link by its address as
// written here.
#pragma once

#include <string>
#include <string_view>

namespace marlgate {

// Percent-encodes double and single quotes, "<", ">", the backtick, blanks
// and control characters; every other byte (also "%" and "&") stays. With
// `inertScripts`, an address of a scheme that runs script ("javascript:",
// "vbscript:", "data:", any letter case) also gets its ":" as "%3A", so that
// it is a relative address that runs nothing.
void AppendAddress(std::string& out, std::string_view address, bool inertScripts = false);
// True when AppendAddress would change the address.
bool AddressNeedsEncoding(std::string_view address);
// The address as AppendAddress writes it, in `scratch` when it has to change.
std::string_view AddressAsWritten(std::string_view address, std::string& scratch,
                                  bool inertScripts = false);

// A page's file name as a link relative to its folder: every byte but ASCII
// letters, digits and "-._~!*()+,;=@" percent-encoded, so that a name with
// "#", "?", "%", ":", "&" or blanks in it still leads to its page.
void AppendPageAddress(std::string& out, std::string_view fileName);

// Writes a raw "<", ">", double or single quote as a character reference
// ("&lt;", "&gt;", "&quot;", "&#39;"), so that a title can neither open an
// element nor leave a quoted attribute; character references already in the
// text stay as they are.
void AppendTitle(std::string& out, std::string_view title);

}  // namespace marlgate
