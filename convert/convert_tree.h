// The walk that turns the tree into the output buffer, and the clipboard target.
#pragma once

#include <cstddef>
#include <stdexcept>

#include "convert/expand.h"
#include "core/state.h"

namespace marlgate {

void ConvertTree(State&);
// ConvertTree, telling what happened instead of showing it.
Outcome TryConvertTree(State&);
void ConvertFolder(State&, NodeId folder);
// The same with the current definition compiled by the caller, for callers
// that convert many folders.
void ConvertFolder(State&, const CompiledDefinition&, NodeId folder);
void ConvertToClipboard(State&);
Outcome TryConvertToClipboard(State&);

// False, after showing "Please select [Picking from...]", when no source has
// been read yet (the tree has no root). Every target asks this first.
bool RequireTree(State&);
// Done when a source has been read; else refused with "Please select
// [Picking from...]".
Outcome TreeToConvert(const State&);

// A conversion stops once its text passes this size (templates that repeat
// the depth on every line grow with its square): it throws OutputTooLarge
// before any target has written anything, and every window and command
// reports what it throws.
inline constexpr std::size_t kLargestOutput = std::size_t{1} << 30;
class OutputTooLarge : public std::length_error {
 public:
  OutputTooLarge();
};
// Tests set a smaller bound; 0 means kLargestOutput.
extern std::size_t outputLimitForTesting;
// The bytes a conversion made so far: what a streaming target took
// (State::outputSink) and what the output buffer holds.
inline std::size_t ConvertedSize(const State& state) {
  return state.output.size() + (state.outputSink ? state.outputSink->Taken() : 0);
}
// The most bytes a conversion's text may take.
inline std::size_t OutputBound() {
  return outputLimitForTesting ? outputLimitForTesting : kLargestOutput;
}
// Throws OutputTooLarge when a conversion's text of `size` bytes passes the
// bound; asked after every expansion.
inline void BoundOutput(std::size_t size) {
  if (size > OutputBound()) throw OutputTooLarge();
}

}  // namespace marlgate
