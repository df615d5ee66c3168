// The page a page target is about to rewrite, read on a thread of its own
// while the source is read, so that the two files are read at once instead
// of one after the other.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/state.h"
#include "targets/page_split.h"

namespace marlgate {

// The target takes what was read ahead only while the page is still the
// version read and the comments table holds nothing else; otherwise it
// reads the page itself, as it would without. Nothing is shown while the
// page is read ahead, so a front end that shows the loading of comments
// does not read ahead (StartPageReadAhead gives nothing).
class PageReadAhead {
 public:
  explicit PageReadAhead(std::string path);
  // Waits for the read.
  ~PageReadAhead() = default;
  PageReadAhead(const PageReadAhead&) = delete;
  PageReadAhead& operator=(const PageReadAhead&) = delete;

  const std::string& Path() const { return path_; }
  // Until the page is read.
  void Wait();
  // The page as ReadSplitPage(path, &state) would read it now, its notes
  // moved into `state`'s table; nothing where it cannot be taken (see
  // above), the table then as it was. Once only.
  std::optional<SplitPage> Take(State& state);

 private:
  std::string path_;
  State notes_;  // the page's notes, loaded into a table of their own
  std::optional<SplitPage> split_;
  std::jthread reader_;
};

// A read ahead of the page at `path`, where the page may be read in pieces
// and nobody is shown the loading of its comments.
std::unique_ptr<PageReadAhead> StartPageReadAhead(const State& state, const std::string& path);

}  // namespace marlgate
