// marlgate-cli notes: the note store listed, rows forgotten, pages imported.
#pragma once

#include <string>
#include <string_view>

#include "cli/options.h"
#include "cli/terminal_ui.h"
#include "core/outcome.h"
#include "core/state.h"

namespace marlgate {
class NoteStore;
}

namespace marlgate::cli {

// Lists the store (address, note, last page, last seen) as tab-separated
// text, one row a line, tabs, line breaks and backslashes in values written
// as \t, \n, \r and \\; or as a JSON array. --forget, --forget-orphans and
// --import change the store and list nothing.
Outcome RunNotesCommand(State&, TerminalUi&, const NotesRequest&);

// Records the real notes of one page (its bytes as read) whatever the store
// holds for their links: the page is where the user typed them.
Outcome RecordPageNotes(NoteStore&, const std::string& path, std::string_view bytes);

}  // namespace marlgate::cli
