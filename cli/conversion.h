// One conversion of a source into the target the command line names: the
// work of a plain run, and of every run of a watch.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/source_choice.h"
#include "cli/terminal_ui.h"
#include "core/state.h"

namespace marlgate::cli {

// What one conversion did to its target.
struct ConversionResult {
  Outcome outcome;                 // of the read, the choices and the target, each shown
  std::size_t links = 0;           // links in the tree read
  std::size_t written = 0;         // pages replaced or created
  std::size_t unchanged = 0;       // pages that already held their new bytes
  std::vector<std::string> pages;  // those pages, written or unchanged
  // A file target that was taken up and needed no write at all.
  bool NothingToWrite() const { return outcome.Succeeded() && written == 0 && unchanged > 0; }
};

// Reads the source, ticks the folders the options choose and writes the
// target (standard output when the options name no file target). What each
// step tells is shown as it comes; the first that does not succeed ends the
// conversion. A read that only left out the entries it lists goes on, as
// the window does.
ConversionResult ConvertSource(State&, TerminalUi&, const Options&, const Source&);

// The file or folder the options write to; empty for standard output.
std::string TargetPath(const Options&);

}  // namespace marlgate::cli
