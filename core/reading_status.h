// The status line while a source is read: "[Reading Bookmark] " and the item
// just read, its text built only when the front end shows it now.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate {

class ReadingStatus {
 public:
  explicit ReadingStatus(State& state) : state_(state) {}
  ReadingStatus(const ReadingStatus&) = delete;
  ReadingStatus& operator=(const ReadingStatus&) = delete;

  // An item read (a link's title, a shortcut's name) whose text stays where
  // it lies until ShowLast.
  void Read(std::string_view item);
  // The same for a text that goes when the call returns: it is copied only
  // when its status waits.
  void ReadPassing(std::string_view item);
  // Sets the status of the last item read when it was not built, so the read
  // leaves the status it would leave with every item shown; call before that
  // item's text goes.
  void ShowLast();

 private:
  bool Shown() const;

  State& state_;
  std::optional<std::string_view> waiting_;  // the last item, its status not built
  std::string passing_;                      // a passing item's text while it waits
};

}  // namespace marlgate
