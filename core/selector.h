// The top-level selector: which top-level parts of the tree a conversion takes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/state.h"

namespace marlgate {

// Ends every read: status, the selector filled and all ticked, busy state
// over, information sound.
void FinishReading(State&);
// The selector made anew for the top level: "\" and each of its folders
// that has children, in order, all ticked.
void FillSelector(State&);

// Sets one tick (an index past the selector sets none); warns when nothing
// is ticked any more.
void SetTick(State&, std::size_t index, bool ticked);
// Inverts every tick, then warns once when nothing is ticked.
void InvertTicks(State&);

// The window's entries, by their described names: SetTick and InvertTicks.
void lstTopLevel_ItemCheck(State&, std::size_t index, bool ticked);
void cmdToggleTopLevel_Click(State&);

// Top-level links are converted when entry 0 is ticked; a missing entry 0
// (empty selector) counts as not ticked.
bool TopLevelLinksTicked(const State&);

// The ticks of the top-level folders (those of the chosen top level): the n-th top-level folder
// with children follows the n-th entry behind entry 0, so two folders of one
// name are ticked apart. A folder without children, which has no entry, is
// converted. Taken once at the start of a walk; keeps its own copy, since the
// window runs while a walk yields.
class TopLevelFolderTicks {
 public:
  explicit TopLevelFolderTicks(const State&);
  bool Ticked(NodeId folder) const;

 private:
  std::unordered_map<NodeId, bool> ticks_;
};

}  // namespace marlgate
