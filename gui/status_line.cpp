#include "gui/status_line.h"

#include <QLabel>

#include "gui/qt_text.h"

namespace marlgate {

void StatusLine::Show(std::string_view text, bool throttled) {
  if (throttled && sinceShown_.isValid() && sinceShown_.elapsed() < kRepaintIntervalMs) {
    pending_ = true;
    return;
  }
  Put(text);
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
