/*
 * Keeps the list of ticks that a conversion consults. Entry 0 stands for the links lying directly
 * at the top level, and the later entries for the folders there that have children. An entry holds
 * only a text and a tick, no node, so TopLevelFolderTicks pairs entries with folders by walking
 * the same children with the same test as FillSelector did. The tree and the chosen top level must
 * therefore be unchanged between the two.
 */
#include "core/selector.h"

#include <algorithm>

#include "core/constants.h"
#include "core/top_level.h"

namespace marlgate {

namespace {

void AddTopLevelFolders(State& state) {
  const auto root = TopLevelNode(state);
  if (!root) return;
  auto child = state.tree.Child(*root);
  for (std::size_t i = state.tree.Children(*root); i > 0 && child; --i) {
    if (state.tree.Children(*child) > 0)
      state.selector.push_back({std::string(state.tree.TextView(*child)), true});
    child = state.tree.Next(*child);
  }
}

// Warns when no entry is ticked any more; a warning already shown stays.
void WarnWhenNothingTicked(State& state) {
  // An empty selector has no ticked entry either, so it warns too; InvertTicks tests for that case
  // before it calls.
  const bool anyTicked = std::any_of(state.selector.begin(), state.selector.end(),
                                     [](const SelectorEntry& e) { return e.ticked; });
  if (anyTicked) return;
  SetStatus(state, kStatusTargetNotExist);
  PlayDefaultBeep(state);
}

}  // namespace

void FillSelector(State& state) {
  state.selector.clear();
  state.selector.push_back({std::string(kRootText), true});
  AddTopLevelFolders(state);
  if (state.ui.selectorChanged) state.ui.selectorChanged();
}

void FinishReading(State& state) {
  state.tree.ReleaseUnused();
  SetStatus(state, kStatusReadingComplete);
  FillSelector(state);
  // Busy ends only after the selector is filled, so the selectorChanged hook still runs in the
  // busy state.
  SetBusy(state, false);
  PlayInformationSound(state);
}

void SetTick(State& state, std::size_t index, bool ticked) {
  if (index < state.selector.size()) state.selector[index].ticked = ticked;
  WarnWhenNothingTicked(state);
}

void InvertTicks(State& state) {
  for (auto& entry : state.selector) entry.ticked = !entry.ticked;
  if (state.ui.selectorChanged) state.ui.selectorChanged();
  if (!state.selector.empty()) WarnWhenNothingTicked(state);
}

void lstTopLevel_ItemCheck(State& state, std::size_t index, bool ticked) {
  SetTick(state, index, ticked);
}

void cmdToggleTopLevel_Click(State& state) { InvertTicks(state); }

bool TopLevelLinksTicked(const State& state) {
  return !state.selector.empty() && state.selector.front().ticked;
}

TopLevelFolderTicks::TopLevelFolderTicks(const State& state) {
  const auto root = TopLevelNode(state);
  if (!root) return;
  // Folders start behind entry 0. With children A (two items), B (empty) and C (one item), A takes
  // entry 1, B takes none and C takes entry 2.
  std::size_t entry = 1;
  auto child = state.tree.Child(*root);
  for (std::size_t i = state.tree.Children(*root); i > 0 && child; --i) {
    // The entries were made from this tree by FinishReading, in this order.
    if (state.tree.Children(*child) > 0 && entry < state.selector.size())
      ticks_.emplace(*child, state.selector[entry++].ticked);
    child = state.tree.Next(*child);
  }
}

bool TopLevelFolderTicks::Ticked(NodeId folder) const {
  const auto found = ticks_.find(folder);
  // A folder not in the map counts as ticked.
  return found == ticks_.end() || found->second;
}

}  // namespace marlgate
