// The timer of the repaint throttles, asked for every item a reader reads.
#pragma once

#include <time.h>

#include <QtGlobal>

namespace marlgate {

// Milliseconds since start() on the kernel's coarse clock: its ticks of a
// few milliseconds are fine against a repaint interval, and it costs a
// fraction of the precise clock that QElapsedTimer asks (which took 7% of
// the window's read of 100k links).
class RepaintTimer {
 public:
  void start() { started_ = Now(); }
  void invalidate() { started_ = -1; }
  bool isValid() const { return started_ >= 0; }
  qint64 elapsed() const { return Now() - started_; }

 private:
  static qint64 Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }
  qint64 started_ = -1;
};

}  // namespace marlgate
