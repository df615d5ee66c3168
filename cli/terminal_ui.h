// The core's Ui hooks for a terminal: error boxes become lines on standard
// error, the clipboard is standard output, the status texts feed the
// progress line and are not printed.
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

  // How many errors were shown so far.
  std::size_t Errors() const { return errors_; }
  ProgressLine& Progress() { return progress_; }
  // Writes text to standard output; a failure is shown as an error.
  void Print(std::string_view text);
  // A line on standard error that tells what a run did ("unchanged: PATH"),
  // unless the user asked for quiet.
  void Note(std::string_view line);
  // The file or folder the next work concerns: the core's messages that do
  // not name it ("File not Exist") get ": " and it appended.
  void Concerning(std::string path) { subject_ = std::move(path); }

 private:
  State& state_;
  ProgressLine progress_;
  std::size_t errors_ = 0;
  bool showNotes_;
  std::string subject_;
};

// The progress line shows only where a person watches standard error.
bool ProgressWanted(bool quiet);

}  // namespace marlgate::cli
