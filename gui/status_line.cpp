/*
 * Holds a throttled text back by only marking it pending, without keeping it: a later Flush shows
 * whatever the followed string holds by then.
 */
#include "gui/status_line.h"

#include <QLabel>

#include "gui/qt_text.h"

namespace marlgate {

void StatusLine::Show(std::string_view text, bool throttled) {
  if (!Due(throttled)) {
    pending_ = true;
    return;
  }
  Put(text);
}

bool StatusLine::Due(bool throttled) const {
  return !throttled || !sinceShown_.isValid() || sinceShown_.elapsed() >= kRepaintIntervalMs;
}

void StatusLine::Flush() {
  if (pending_) Put(latest_);
}

void StatusLine::Put(std::string_view text) {
  label_.setText(ToQt(text));
  pending_ = false;
  sinceShown_.start();
}

}  // namespace marlgate
