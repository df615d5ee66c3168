// The status line while a source is read ("[Reading Bookmark] " and the item
// just read) or a page's comments are loaded ("[Loading Comment] " and the
// address): its text built only when the front end shows it now.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/constants.h"
#include "core/state.h"

namespace marlgate {

class ReadingStatus {
 public:
  // `prefix` goes before each item; `told` is the hook asked whether the
  // item's status is shown now.
  explicit ReadingStatus(State& state, std::string_view prefix = kStatusReadingItem,
                         std::function<bool()> Ui::*told = &Ui::itemRead)
      : state_(state), prefix_(prefix), told_(told) {}
  ReadingStatus(const ReadingStatus&) = delete;
  ReadingStatus& operator=(const ReadingStatus&) = delete;

  // An item read (a link's title, a shortcut's name) whose text stays where
  // it lies until ShowLast.
  void Read(std::string_view item) {
    // Without a status line, nor a yield, nor a hook to tell: nothing to
    // build, decided inline (a reader calls this for every link).
    const Ui& ui = state_.ui;
    if (!ui.statusChanged && !ui.yield && !(ui.*told_)) {
      waiting_ = item;
      return;
    }
    ReadTold(item);
  }
  // The same for a text that goes when the call returns: it is copied only
  // when its status waits.
  void ReadPassing(std::string_view item);
  // Sets the status of the last item read when it was not built, so the read
  // leaves the status it would leave with every item shown; call before that
  // item's text goes.
  void ShowLast();

 private:
  void ReadTold(std::string_view item);
  bool Shown() const;
  // Sets the item's status when the front end shows it now; false otherwise.
  bool ShowIfShown(std::string_view item);

  State& state_;
  std::string_view prefix_;
  std::function<bool()> Ui::*told_;
  std::optional<std::string_view> waiting_;  // the last item, its status not built
  std::string passing_;                      // a passing item's text while it waits
};

}  // namespace marlgate
