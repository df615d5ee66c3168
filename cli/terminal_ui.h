// The core's Ui hooks for a terminal: error boxes become lines on standard
// error, the clipboard is standard output, the status texts feed the
// progress line and are not printed. Whether the run succeeded is told by
// outcomes, not by the lines printed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/progress.h"
#include "core/state.h"

namespace marlgate::cli {

// "marlgate-cli: " and the text, on standard error, in front of every line
// of it, so that each line read alone in a log says whose it is.
void PrintError(std::string_view text);

class TerminalUi {
 public:
  // Connects the state's hooks; the progress line only when it may show.
  // Notes show only when `showNotes`.
  TerminalUi(State&, bool showProgress, bool showNotes = true);
  // Clears the progress line, also when the run ends by an exception, so its
  // message starts on a clean line.
  ~TerminalUi() { progress_.Clear(); }
  TerminalUi(const TerminalUi&) = delete;
  TerminalUi& operator=(const TerminalUi&) = delete;

  ProgressLine& Progress() { return progress_; }
  // Writes text to standard output; fails with "Can not write standard
  // output" when that cannot take it.
  Outcome Print(std::string_view text);
  // What became of the writes to standard output through the clipboard
  // hook so far.
  const Outcome& Printed() const { return printed_; }
  // A line on standard error that tells what a run did ("unchanged: PATH"),
  // unless the user asked for quiet.
  void Note(std::string_view line);
  // The file or folder the next work concerns: the core's messages that do
  // not name it ("File not Exist") get ": " and it appended.
  void Concerning(std::string path) { subject_ = std::move(path); }

 private:
  ProgressLine progress_;
  Outcome printed_;
  bool showNotes_;
  std::string subject_;
};

// The progress line shows only where a person watches standard error.
bool ProgressWanted(bool quiet);

}  // namespace marlgate::cli
