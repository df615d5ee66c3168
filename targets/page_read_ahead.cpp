#include "targets/page_read_ahead.h"

#include <system_error>
#include <utility>

namespace marlgate {

PageReadAhead::PageReadAhead(std::string path)
    : path_(std::move(path)), reader_([this] {
        // What escaped the thread would end the program: the target reads
        // the page once more and meets it where the run can tell it.
        try {
          split_ = ReadSplitPage(path_, &notes_);
        } catch (...) {
          split_.reset();
        }
      }) {}

void PageReadAhead::Wait() {
  if (reader_.joinable()) reader_.join();
}

std::optional<SplitPage> PageReadAhead::Take(State& state) {
  Wait();
  std::optional<SplitPage> split = std::exchange(split_, std::nullopt);
  // A page saved or replaced since may hold a note typed meanwhile; notes
  // loaded from other pages would have to come first in their tiers.
  if (!split || state.comments.Size() != 0 || !SplitReadable(path_) ||
      StampOfFile(path_) != split->stamp)
    return std::nullopt;
  state.comments = std::move(notes_.comments);
  return split;
}

std::unique_ptr<PageReadAhead> StartPageReadAhead(const State& state, const std::string& path) {
  if (state.ui.statusChanged || state.ui.commentLoaded || !SplitReadable(path)) return nullptr;
  try {
    return std::make_unique<PageReadAhead>(path);
  } catch (const std::system_error&) {
    return nullptr;  // no thread to spare: the target reads the page itself
  }
}

}  // namespace marlgate
