// Shared helpers for the test programs: temporary folders, raw file access,
// a Ui that records what the core showed, and a readable dump of the tree.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace marlgate::test {

// A fresh folder removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Raw bytes, no character-set conversion.
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::string Fixture(std::string_view relativePath);  // full path below tests/fixtures

// The lines of a text, as LineSplitter cuts them.
std::vector<std::string> SplitLines(std::string_view text);

// Everything the core sent to the window.
struct Recorder {
  std::vector<std::string> statuses;
  std::vector<std::string> errors;
  std::vector<bool> busyChanges;
  std::string clipboard;
  int informationSounds = 0, beeps = 0, yields = 0, selectorChanges = 0;
  // Connects every hook of the state's Ui to this recorder.
  void Attach(State& state);
};

// The tree as indented lines "Text <Key>", children two blanks deeper.
std::string DumpTree(const State& state);
// The selector as "[x] text" / "[ ] text" lines.
std::string DumpSelector(const State& state);

}  // namespace marlgate::test
