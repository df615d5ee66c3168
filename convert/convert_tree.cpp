#include "convert/convert_tree.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/definitions.h"
#include "convert/expand.h"
#include "core/constants.h"
#include "core/selector.h"

namespace marlgate {
namespace {

void Append(State& state, std::string_view tmpl, std::optional<NodeId> node) {
  AppendExpansion(state, state.output, tmpl, node);
}

bool IsLink(const State& state, NodeId node) { return !IsFolderKey(state.tree.KeyView(node)); }

// One folder under conversion: the children still to visit and the last one
// visited, as a recursive walk would keep them in its locals.
struct OpenFolder {
  std::optional<NodeId> next;
  std::size_t remaining;
  std::optional<NodeId> last;
};

void BeginFolder(State& state, std::vector<OpenFolder>& open, NodeId folder) {
  const auto first = state.tree.Child(folder);
  ++state.depth;
  Append(state, state.current.Begin, first);
  open.push_back(OpenFolder{first, state.tree.Children(folder), std::nullopt});
}

void EndFolder(State& state, const OpenFolder& folder) {
  Append(state, state.current.Finish, folder.last);
  --state.depth;
  Yield(state);
}

}  // namespace

bool RequireTree(State& state) {
  if (RootNode(state)) return true;
  ShowError(state, kMsgPleaseSelect);
  return false;
}

// Nested folders are kept on an explicit stack, not on the call stack, so a
// tree of any depth converts; the order of expansions, the depth changes and
// the yield after each folder are those of the plain recursive walk.
void ConvertFolder(State& state, NodeId folder) {
  std::vector<OpenFolder> open;
  BeginFolder(state, open, folder);
  while (!open.empty()) {
    OpenFolder& top = open.back();
    if (top.remaining == 0 || !top.next) {
      const OpenFolder done = top;
      open.pop_back();
      EndFolder(state, done);
      continue;
    }
    const NodeId child = *top.next;
    --top.remaining;
    top.last = child;
    top.next = state.tree.Next(child);
    if (IsLink(state, child)) Append(state, state.current.Item, child);
    if (state.tree.Children(child) > 0) BeginFolder(state, open, child);  // `top` is stale now
  }
}

void ConvertTree(State& state) {
  if (!RequireTree(state)) return;
  const NodeId root = *RootNode(state);
  state.output.clear();
  TakeCurrentDefinition(state);
  state.depth = 1;

  const auto first = state.tree.Child(root);
  Append(state, state.current.Before, first);

  const TopLevelFolderTicks folderTicks(state);
  const std::size_t count = state.tree.Children(root);
  std::optional<NodeId> child = first;
  std::optional<NodeId> last;
  for (std::size_t visited = 0; visited < count && child; ++visited) {
    last = child;
    if (TopLevelLinksTicked(state) && IsLink(state, *child))
      Append(state, state.current.Item, *child);
    if (state.tree.Children(*child) > 0 && folderTicks.Ticked(state.tree.TextView(*child)))
      ConvertFolder(state, *child);
    child = state.tree.Next(*child);
  }
  Append(state, state.current.After, last);
}

void ConvertToClipboard(State& state) {
  if (!RequireTree(state)) return;
  ConvertTree(state);
  if (state.ui.putOnClipboard) state.ui.putOnClipboard(state.output);
  SetStatus(state, kStatusClipboardComplete);
}

}  // namespace marlgate
