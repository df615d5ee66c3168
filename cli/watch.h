// marlgate-cli watch: keeps a page or a directory of pages current while the
// source changes, until SIGTERM or SIGINT.
#pragma once

#include "cli/options.h"
#include "cli/terminal_ui.h"
#include "core/state.h"

namespace marlgate::cli {

// Runs until asked to stop; an error in one run is shown and the next
// change tried again. False when the watch could not start (the definition
// or the source could not be chosen, no folder could be watched).
bool Watch(State&, TerminalUi&, const Options&);

}  // namespace marlgate::cli
