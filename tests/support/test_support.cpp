/*
 * Finds fixtures, cuts text into lines and records what the core sends to its Ui.
 */
#include "support/test_support.h"

#include <filesystem>

#include "io/lines.h"

namespace marlgate::test {

std::string Fixture(std::string_view relativePath) {
  // An absolute relativePath would replace the fixtures folder.
  return (std::filesystem::path(MARLGATE_FIXTURES) / relativePath).string();
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  LineSplitter splitter(text);
  for (std::string_view line; splitter.Next(line);) lines.emplace_back(line);
  return lines;
}

// The hooks hold this recorder's address: it must stay in place for as long as the state may call
// them. Hooks set earlier are replaced.
void Recorder::Attach(State& state) {
  state.ui.statusChanged = [this](std::string_view s) { statuses.emplace_back(s); };
  state.ui.busyChanged = [this](bool busy) { busyChanges.push_back(busy); };
  state.ui.selectorChanged = [this] { ++selectorChanges; };
  state.ui.errorBox = [this](std::string_view s) { errors.emplace_back(s); };
  state.ui.noticeBox = [this](std::string_view s) { notices.emplace_back(s); };
  state.ui.informationSound = [this] { ++informationSounds; };
  state.ui.defaultBeep = [this] { ++beeps; };
  state.ui.yield = [this] { ++yields; };
  // Keeps the last text alone, where the boxes and statuses add up.
  state.ui.putOnClipboard = [this](std::string_view s) { clipboard = s; };
}

}  // namespace marlgate::test
