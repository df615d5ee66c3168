#include "convert/convert_tree.h"

#include <algorithm>
#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/comment_lookahead.h"
#include "convert/definitions.h"
#include "convert/expand.h"
#include "convert/item_order.h"
#include "core/constants.h"
#include "core/selector.h"
#include "core/top_level.h"
#include "io/memory.h"

namespace marlgate {

std::size_t outputLimitForTesting = 0;
OutputTooLarge::OutputTooLarge() : std::length_error(std::string(kMsgOutputTooLarge)) {}

namespace {

// Every expansion of a walk goes through here, so this is where its size is
// bounded.
void Append(State& state, const CompiledTemplate& tmpl, std::optional<NodeId> node) {
  tmpl.AppendTo(state, state.output, node);
  BoundOutput(ConvertedSize(state));
  if (state.outputSink) state.outputSink->Offer(state.output);
}

// One folder under conversion: the children still to visit and the last one
// visited, as a recursive walk would keep them in its locals.
struct OpenFolder {
  ChildWalk children;
  std::optional<NodeId> last;
  std::size_t lookedAhead = 0;  // children whose comments were looked up, not yet visited
};

void BeginFolder(State& state, const CompiledDefinition& templates, std::vector<OpenFolder>& open,
                 NodeId folder) {
  ChildWalk children(state.tree, folder, templates.order);
  ++state.depth;
  Append(state, templates.Begin, children.First());
  open.push_back(OpenFolder{std::move(children), std::nullopt, 0});
}

void EndFolder(State& state, const CompiledDefinition& templates, std::optional<NodeId> last) {
  Append(state, templates.Finish, last);
  --state.depth;
  Yield(state);
}

}  // namespace

// Nested folders are kept on an explicit stack, not on the call stack, so a
// tree of any depth converts; the order of expansions, the depth changes and
// the yield after each folder are those of the plain recursive walk.
void ConvertFolder(State& state, const CompiledDefinition& templates, NodeId folder) {
  CommentLookAhead lookAhead(state, templates.Item);
  std::vector<OpenFolder> open;
  BeginFolder(state, templates, open, folder);
  while (!open.empty()) {
    OpenFolder& top = open.back();
    lookAhead.BeforeNext(top.children, top.lookedAhead);
    const std::optional<NodeId> next = top.children.Next();
    if (!next) {
      const std::optional<NodeId> last = top.last;
      open.pop_back();
      EndFolder(state, templates, last);
      continue;
    }
    const NodeId child = *next;
    top.last = child;
    if (IsLinkNode(state.tree, child)) Append(state, templates.Item, child);
    if (state.tree.Children(child) > 0)
      BeginFolder(state, templates, open, child);  // `top` is stale now
  }
}

namespace {

// Bytes the whole tree would take as items: every node counted once, with
// its title and URL as often as the item names them, its tabs at its depth,
// the placeholder comment, and the real notes the table holds as often as
// the item writes them; every folder with the fixed text of its beginning
// and end. Reserving it spares the buffer its regrowth copies (a buffer too
// small is copied into one twice its size, on fresh memory); what it holds
// beyond the text is never touched.
std::size_t EstimatedOutput(const State& state, const CompiledDefinition& templates) {
  const BookmarkTree& tree = state.tree;
  const CompiledTemplate& item = templates.Item;
  const std::size_t outerDepth = static_cast<std::size_t>(state.depth > 0 ? state.depth : 0);
  // A parent comes before its children: the nodes are numbered in the order of their adds.
  std::vector<std::uint32_t> levels(tree.Count());
  std::size_t titles = 0, urls = 0, depthBytes = 0, folders = 0;
  for (NodeId node = 0; node < tree.Count(); ++node) {
    titles += tree.TextView(node).size();
    urls += tree.KeyView(node).size();
    const auto parent = tree.Parent(node);
    levels[node] = parent ? levels[*parent] + 1 : 0;
    const std::size_t depth = outerDepth + levels[node];
    depthBytes += item.DepthSize(depth);
    if (tree.Children(node) == 0) continue;
    ++folders;
    depthBytes += templates.Begin.DepthSize(depth + 1) + templates.Finish.DepthSize(depth + 1);
  }
  const std::size_t perItem = item.FixedSize() + item.Comments() * kNoComment.size();
  const std::size_t perFolder = templates.Begin.FixedSize() + templates.Finish.FixedSize();
  const std::size_t estimate = tree.Count() * perItem + folders * perFolder + depthBytes +
                               titles * item.Titles() + urls * item.Urls() +
                               state.comments.RealNoteBytes() * (item.Comments() + item.Notes());
  // A text past the bound is never written: no room is asked for it.
  return std::min(estimate + estimate / 8, OutputBound());
}

// Reserves the output buffer. A large one is asked to be backed by huge
// pages: its first writes then fault once per huge page, not once per small
// page, which is most of the cost of filling fresh memory.
void ReserveOutput(std::string& output, std::size_t bytes) {
  output.reserve(bytes);
  if (output.capacity() >= 8 * kHugePageSize) AdviseHugePages(output.data(), output.capacity());
}

}  // namespace

Outcome TreeToConvert(const State& state) {
  if (RootNode(state)) return Outcome::Done();
  return Outcome::Refused(std::string(kMsgPleaseSelect));
}

bool RequireTree(State& state) {
  const Outcome outcome = TreeToConvert(state);
  ShowOutcome(state, outcome);
  return outcome.Succeeded();
}

void ConvertFolder(State& state, NodeId folder) {
  ConvertFolder(state, CompiledDefinition(state.current), folder);
}

void ConvertTree(State& state) { ShowOutcome(state, TryConvertTree(state)); }

Outcome TryConvertTree(State& state) {
  if (Outcome refused = TreeToConvert(state); !refused.Succeeded()) return refused;
  // The chosen top level stands in for the root.
  const NodeId root = *TopLevelNode(state);
  state.output.clear();
  TakeCurrentDefinition(state);
  state.depth = 1;
  // The whole tree is one page, titled as the index is.
  state.page = PageContext{std::string(kIndexPageTitle), {}};
  const CompiledDefinition templates(state.current);
  // A target that takes the text in pieces needs room for one piece.
  ReserveOutput(state.output, state.outputSink ? kOutputPiece + kOutputPiece / 8
                                               : EstimatedOutput(state, templates));

  ChildWalk children(state.tree, root, templates.order);
  Append(state, templates.Before, children.First());

  const TopLevelFolderTicks folderTicks(state);
  std::optional<NodeId> last;
  CommentLookAhead lookAhead(state, templates.Item);
  std::size_t lookedAhead = 0;
  for (;;) {
    lookAhead.BeforeNext(children, lookedAhead);
    const auto child = children.Next();
    if (!child) break;
    last = child;
    if (TopLevelLinksTicked(state) && IsLinkNode(state.tree, *child))
      Append(state, templates.Item, *child);
    if (state.tree.Children(*child) > 0 && folderTicks.Ticked(*child))
      ConvertFolder(state, templates, *child);
  }
  Append(state, templates.After, last);
  return Outcome::Done();
}

void ConvertToClipboard(State& state) { ShowOutcome(state, TryConvertToClipboard(state)); }

Outcome TryConvertToClipboard(State& state) {
  if (Outcome refused = TryConvertTree(state); !refused.Succeeded()) return refused;
  if (state.ui.putOnClipboard) state.ui.putOnClipboard(state.output);
  SetStatus(state, kStatusClipboardComplete);
  return Outcome::Done();
}

}  // namespace marlgate
