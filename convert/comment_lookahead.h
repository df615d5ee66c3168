// The comments of the links a walk is about to expand, looked up a batch at
// a time.
#pragma once

#include <cstddef>

#include "convert/expand.h"
#include "convert/item_order.h"
#include "core/state.h"

namespace marlgate {

// While a walk runs, looks up the comments of the links each folder expands
// next, a batch at a time, so that their waits for memory overlap; the
// expansions then find them at once (CommentsTable::LookAhead). A batch ends
// at a folder the walk goes into, so none waits while the walk is below it.
// Forgets them when the walk ends.
class CommentLookAhead {
 public:
  CommentLookAhead(State&, const CompiledTemplate& item);
  ~CommentLookAhead();
  CommentLookAhead(const CommentLookAhead&) = delete;
  CommentLookAhead& operator=(const CommentLookAhead&) = delete;

  // Before each Next of a folder's walk. `ahead` belongs to that walk: the
  // children it looked up ahead and has not yet taken.
  void BeforeNext(const ChildWalk& children, std::size_t& ahead);

 private:
  std::size_t LookUpFrom(const ChildWalk& children);
  State& state_;
  bool active_;
};

}  // namespace marlgate
