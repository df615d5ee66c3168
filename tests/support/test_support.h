// Shared helpers for the test programs: temporary folders, raw file access,
// a Ui that records what the core showed, and a readable dump of the tree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "support/raw_files.h"
#include "support/temp_dir.h"
#include "support/tree_dump.h"

namespace marlgate::test {

std::string Fixture(std::string_view relativePath);  // full path below tests/fixtures

// The lines of a text, as LineSplitter cuts them.
std::vector<std::string> SplitLines(std::string_view text);

// Everything the core sent to the window.
struct Recorder {
  std::vector<std::string> statuses;
  std::vector<std::string> errors;
  std::vector<std::string> notices;  // information boxes
  std::vector<bool> busyChanges;
  std::string clipboard;
  int informationSounds = 0, beeps = 0, yields = 0, selectorChanges = 0;
  // Connects every hook of the state's Ui to this recorder.
  void Attach(State& state);
};

}  // namespace marlgate::test
