/*
 * Judges, before a conversion writes, whether at least one link would come out. It scans the whole
 * tree first and only then the ticked parts, and that order picks the message: a tree without
 * links blames the source, links that are all unticked blame the choice. The state is only read.
 */
#include "targets/empty_conversion.h"

#include <string>
#include <vector>

#include "core/constants.h"
#include "core/selector.h"
#include "core/top_level.h"

namespace marlgate {
namespace {

bool TreeHoldsALink(const State& state) {
  for (NodeId node = 0; node < state.tree.Count(); ++node)
    if (IsLinkNode(state.tree, node)) return true;
  return false;
}

// A link anywhere below the folder; a loop, so a deep tree cannot exhaust
// the stack.
bool FolderHoldsALink(const State& state, NodeId folder) {
  std::vector<NodeId> open{folder};
  while (!open.empty()) {
    const NodeId at = open.back();
    open.pop_back();
    const std::size_t count = state.tree.Children(at);
    std::optional<NodeId> child = state.tree.Child(at);
    for (std::size_t i = 0; i < count && child; ++i, child = state.tree.Next(*child)) {
      if (IsLinkNode(state.tree, *child)) return true;
      // Childless folders are not pushed. With an empty folder and one holding a link, only the
      // second is opened, and its link ends the search.
      if (state.tree.Children(*child) > 0) open.push_back(*child);
    }
  }
  return false;
}

// What ConvertTree and the directory target expand: the top-level links
// when entry 0 is ticked, and every ticked folder's contents.
bool ALinkWouldBeWritten(const State& state) {
  const auto top = TopLevelNode(state);
  if (!top) return false;
  const TopLevelFolderTicks ticks(state);
  const bool links = TopLevelLinksTicked(state);
  const std::size_t count = state.tree.Children(*top);
  std::optional<NodeId> child = state.tree.Child(*top);
  for (std::size_t i = 0; i < count && child; ++i, child = state.tree.Next(*child)) {
    if (IsLinkNode(state.tree, *child)) {
      // An unticked link does not end the walk, as a ticked folder behind it may still hold one.
      if (links) return true;
    } else if (ticks.Ticked(*child) && FolderHoldsALink(state, *child)) {
      return true;
    }
  }
  return false;
}

}  // namespace

Outcome EmptyConversion(const State& state) {
  // A state without a root passes as well, so Done here does not prove that there is a tree.
  if (state.allowEmptyConversion || !RootNode(state)) return Outcome::Done();
  if (!TreeHoldsALink(state))
    return Outcome::Refused(std::string(kMsgEmptySourcePrefix) + state.sourcePath +
                            std::string(kMsgEmptySourceSuffix));
  if (!ALinkWouldBeWritten(state)) return Outcome::Refused(std::string(kMsgTargetNotExist));
  return Outcome::Done();
}

}  // namespace marlgate
