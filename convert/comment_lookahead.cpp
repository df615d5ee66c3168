/*
 * A countdown kept by each walk decides when to peek: at zero, the coming children are visited and
 * their link addresses handed to the comments table together, then one is taken off per step.
 */
#include "convert/comment_lookahead.h"

#include <array>
#include <span>
#include <string_view>

namespace marlgate {
namespace {

constexpr std::size_t kBatch = CommentsTable::kLookAheadBatch;

}  // namespace

CommentLookAhead::CommentLookAhead(State& state, const CompiledTemplate& item)
    : state_(state), active_(item.LooksUpComments() && state.comments.Size() > 0) {}

CommentLookAhead::~CommentLookAhead() {
  if (active_) state_.comments.ForgetLookAhead();
}

void CommentLookAhead::BeforeNext(const ChildWalk& children, std::size_t& ahead) {
  if (!active_) return;
  if (ahead == 0) ahead = LookUpFrom(children);
  // Stays at zero when no children are left, as the unsigned count would wrap.
  if (ahead > 0) --ahead;
}

// The children up to the next one the walk goes into, and their links' comments.
std::size_t CommentLookAhead::LookUpFrom(const ChildWalk& children) {
  std::array<std::string_view, kBatch> urls;
  std::size_t links = 0, visited = 0;
  children.Ahead([&](NodeId child) {
    // Folders count too, since the countdown drops per child: two links, then a folder with
    // children, give 3.
    ++visited;
    const std::string_view key = state_.tree.KeyView(child);
    if (!IsFolderKey(key)) urls[links++] = key;
    return links < kBatch && state_.tree.Children(child) == 0;
  });
  if (links > 0) state_.comments.LookAhead(std::span(urls.data(), links));
  return visited;
}

}  // namespace marlgate
