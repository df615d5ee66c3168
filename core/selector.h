// The top-level selector: which top-level parts of the tree a conversion takes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/hash.h"
#include "core/state.h"

namespace marlgate {

// Ends every read: status, the selector filled and all ticked, busy state
// over, information sound.
void FinishReading(State&);

// The user changed one tick; warns when nothing is ticked any more.
void lstTopLevel_ItemCheck(State&, std::size_t index, bool ticked);
// Inverts every tick, then runs the tick-change check once.
void cmdToggleTopLevel_Click(State&);

// Top-level links are converted when entry 0 is ticked; a missing entry 0
// (empty selector) counts as not ticked.
bool TopLevelLinksTicked(const State&);
// A top-level folder is converted when the first entry with its exact text
// is ticked, or when no entry has its text.
bool TopLevelFolderTicked(const State&, std::string_view folderText);

// The same rule for many folders: each text's first entry is looked up once,
// so a root with many folders is not a scan of the selector per folder. Keeps
// its own copies of the texts, since the window runs while a walk yields.
class TopLevelFolderTicks {
 public:
  explicit TopLevelFolderTicks(const State&);
  bool Ticked(std::string_view folderText) const;

 private:
  std::unordered_map<std::string, bool, TextHash, std::equal_to<>> firstTick_;
};

}  // namespace marlgate
