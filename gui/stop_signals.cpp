#include "gui/stop_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace marlgate {

namespace {

constexpr std::array kStopSignals = {SIGTERM, SIGHUP, SIGINT};

// The handler may only write to a descriptor; the event loop reads the
// other end. [0]: read, [1]: written by the handler.
std::array<int, 2> wakeUp = {-1, -1};

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(std::function<void()> stop) : stop_(std::move(stop)) {
  // Without the pair the signals keep their default: the program ends as
  // it did before.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeUp.data()) != 0)
    return;
  notifier_ = std::make_unique<QSocketNotifier>(wakeUp[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char bytes[16];
    while (::read(wakeUp[0], bytes, sizeof bytes) > 0) {
    }
    if (stop_) stop_();
  });
  SetHandler(OnStopSignal);
}

StopSignals::~StopSignals() {
  if (!notifier_) return;
  SetHandler(SIG_DFL);
  notifier_.reset();
  for (int& fd : wakeUp) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace marlgate
