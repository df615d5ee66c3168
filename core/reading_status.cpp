#include "core/reading_status.h"

namespace marlgate {

// Every item is told to the front end, shown or not (the command line counts
// them). Without a status line, nor a yield that could look at it, no item's
// status is built until the read stops.
bool ReadingStatus::Shown() const {
  const Ui& ui = state_.ui;
  const std::function<bool()>& told = ui.*told_;
  const bool wanted = !told || told();
  return wanted && (ui.statusChanged || ui.yield);
}

bool ReadingStatus::ShowIfShown(std::string_view item) {
  if (!Shown()) return false;
  waiting_.reset();
  SetStatus(state_, prefix_, item);
  return true;
}

void ReadingStatus::ReadTold(std::string_view item) {
  if (!ShowIfShown(item)) waiting_ = item;
}

void ReadingStatus::ReadPassing(std::string_view item) {
  if (ShowIfShown(item)) return;
  passing_.assign(item);
  waiting_ = passing_;
}

void ReadingStatus::ShowLast() {
  if (waiting_) SetStatus(state_, prefix_, *waiting_);
  waiting_.reset();
}

}  // namespace marlgate
