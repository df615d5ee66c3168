/*
 * Connects the core's Ui callbacks to the terminal: converted text goes to standard output,
 * messages and progress to standard error. The callbacks capture this, so the TerminalUi has to
 * stay alive and in place while the State may call them.
 */
#include "cli/terminal_ui.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/cli_texts.h"
#include "core/constants.h"

namespace marlgate::cli {

void PrintError(std::string_view text) {
  // Each line gets the program name in front: "a\nb" prints two prefixed lines, and an empty text
  // still prints one.
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find('\n', from);
    const std::string_view line = text.substr(from, end - from);
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kProgramName.size()), kProgramName.data(),
                 static_cast<int>(line.size()), line.data());
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
}

namespace {

// The core's messages that do not name the file or folder they are about.
bool NamesNoPath(std::string_view text) {
  return text == kMsgFileNotExist || text == kMsgFolderNotExist || text == kMsgNoLinkage;
}

}  // namespace

TerminalUi::TerminalUi(State& state, bool showProgress, bool showNotes)
    : progress_(stderr), showNotes_(showNotes) {
  Ui& ui = state.ui;
  ui.errorBox = [this](std::string_view text) {
    progress_.Clear();
    if (NamesNoPath(text) && !subject_.empty())
      PrintError(std::string(text) + std::string(kMsgPathJoin) + subject_);
    else
      PrintError(text);
  };
  // The callback returns nothing to the core, so printed_ keeps the outcome of the write.
  ui.putOnClipboard = [this](std::string_view text) { printed_.Add(Print(text)); };
  // What the window shows in an information box: told, but no failure.
  ui.noticeBox = [this](std::string_view text) {
    progress_.Clear();
    PrintError(text);
  };
  // Without progress the callbacks below stay as the State had them.
  if (!showProgress) return;
  ui.statusChanged = [this](std::string_view status) { progress_.Status(status); };
  ui.itemRead = [this] {
    progress_.LinkRead();
    return false;
  };
  ui.commentLoaded = [this] {
    progress_.CommentLoaded();
    return false;
  };
  ui.yield = [this] { progress_.Yield(); };
}

Outcome TerminalUi::Print(std::string_view text) {
  // The flush is part of the test, since fwrite may only fill the buffer and a full disk shows up
  // later.
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  return written ? Outcome::Done() : CanNotWrite(kStandardOutputName);
}

void TerminalUi::Note(std::string_view line) {
  if (!showNotes_) return;
  progress_.Clear();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

// A redirected standard error gets no carriage returns or escape codes.
bool ProgressWanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

}  // namespace marlgate::cli
