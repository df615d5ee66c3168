// The key a note is matched by, so that one link has one note whichever
// browser wrote its address and however a page spelled it.
#pragma once

#include <string>
#include <string_view>

namespace marlgate {

// The address with its character references decoded ("&amp;" is "&",
// "&#39;" is "'"), then the %XX forms of what a written address encodes
// (quotes, "<", ">", the backtick, blanks, control characters) and of
// non-ASCII bytes decoded; a script scheme's colon written as "%3A" (as a
// published page writes it) is the colon. The key is `address` itself when nothing is to
// be decoded, else it lies in `scratch`. Keys compare ignoring ASCII case.
std::string_view NoteKey(std::string_view address, std::string& scratch);
// The key with its ASCII letters in lower case, as the note store keeps it.
std::string StoredNoteKey(std::string_view address);

// A note a user wrote: neither empty nor the placeholder.
bool IsRealNote(std::string_view note);

}  // namespace marlgate
