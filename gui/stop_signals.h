// A polite request to stop from outside the window system — SIGTERM, SIGHUP
// or SIGINT: a desktop session ending without a session manager (logind
// stopping the user's processes), a closed terminal, Ctrl+C, `kill` — is
// answered like a session end: the settings are saved and the window closes
// without the question.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace marlgate {

class StopSignals {
 public:
  // `stop` runs in the event loop, never inside the signal handler. One
  // object at a time.
  explicit StopSignals(std::function<void()> stop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::function<void()> stop_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace marlgate
