// The status line: a label that follows State::status without letting a
// reader's once-per-link texts turn into once-per-link repaints.
#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>

#include "gui/repaint_timer.h"

class QLabel;

namespace marlgate {

// How often work running on the window's thread lets the window repaint:
// a read of 100,000 links must not be slowed down by repaints.
inline constexpr qint64 kRepaintIntervalMs = 15;

class StatusLine {
 public:
  // `latest` is the text the line follows (State::status); both outlive this.
  StatusLine(QLabel& label, const std::string& latest) : label_(label), latest_(latest) {}

  // Shows the text now, or, when `throttled` and a text was shown less
  // than a repaint interval ago, leaves it for the next Flush.
  void Show(std::string_view text, bool throttled);
  // Whether Show would show a text given now at once.
  bool Due(bool throttled) const;
  // Shows the latest text if the label lags behind it.
  void Flush();
  // The next text is shown at once, not held back by one shown just before.
  void ShowNextAtOnce() { sinceShown_.invalidate(); }

 private:
  void Put(std::string_view text);

  QLabel& label_;
  const std::string& latest_;
  RepaintTimer sinceShown_;
  bool pending_ = false;
};

}  // namespace marlgate
