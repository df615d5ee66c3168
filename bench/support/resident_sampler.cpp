/*
 * Tracks the peaks of anonymous and file-backed resident memory by polling /proc/self/status from
 * a background thread. Both that thread and the callers asking for a peak go through Sample, which
 * parses the status text and raises two atomic peaks. The destructor stops and joins the thread
 * before those members go away.
 */
#include "resident_sampler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "io/files.h"

namespace marlgate::bench {

namespace {
constexpr long kIntervalNanoseconds = 500'000;

// The kB figure after "Name:" in the status text, in bytes (0 if absent).
std::size_t Field(const char* text, const char* name) {
  // The callers pass the name with a leading newline and a colon, so only a whole field name at
  // the start of a line matches.
  const char* at = std::strstr(text, name);
  if (!at) return 0;
  at += std::strlen(name);
  while (*at == ' ' || *at == '\t') ++at;
  std::size_t kib = 0;
  for (; *at >= '0' && *at <= '9'; ++at) kib = kib * 10 + static_cast<std::size_t>(*at - '0');
  return kib * 1024;
}

void Raise(std::atomic<std::size_t>& peak, std::size_t now) {
  // A failed exchange reloads seen. With a peak of 100 and now at 120, another thread storing 130
  // makes seen 130, and the loop ends without lowering it.
  std::size_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

// RssAnon and RssFile now, in bytes; false when /proc cannot tell.
bool Resident(std::size_t& anonymous, std::size_t& file) {
  FileDescriptor fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  // A stack buffer keeps the sampler from allocating; one byte is held back for the terminator
  // that strstr needs.
  char text[4096];
  std::size_t used = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), text + used, sizeof text - 1 - used);
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
    if (used == sizeof text - 1) break;
  }
  text[used] = '\0';
  anonymous = Field(text, "\nRssAnon:");
  file = Field(text, "\nRssFile:");
  return true;
}
}  // namespace

ResidentSampler::ResidentSampler() {
  // Sampled before the thread starts, so the peaks don't wait for its first round. If the thread
  // cannot be created, the peak getters still sample on each call.
  Sample();
  running_ = ::pthread_create(&thread_, nullptr, &ResidentSampler::Loop, this) == 0;
}

ResidentSampler::~ResidentSampler() {
  // Set before the join, or the loop would not end; a sleeping thread notices it after its current
  // interval.
  stop_ = true;
  if (running_) ::pthread_join(thread_, nullptr);
}

void* ResidentSampler::Loop(void* self) {
  auto* sampler = static_cast<ResidentSampler*>(self);
  const timespec interval{0, kIntervalNanoseconds};
  while (!sampler->stop_.load(std::memory_order_relaxed)) {
    sampler->Sample();
    ::nanosleep(&interval, nullptr);
  }
  return nullptr;
}

void ResidentSampler::Sample() {
  std::size_t anonymous = 0, file = 0;
  if (!Resident(anonymous, file)) return;
  Raise(anonymous_, anonymous);
  Raise(file_, file);
}

std::size_t ResidentSampler::PeakAnonymousBytes() {
  Sample();
  return anonymous_.load(std::memory_order_relaxed);
}

std::size_t ResidentSampler::PeakFileBytes() {
  Sample();
  return file_.load(std::memory_order_relaxed);
}

void ResidentSampler::Reset() {
  std::size_t anonymous = 0, file = 0;
  if (!Resident(anonymous, file)) return;
  // Stored directly and not through Raise, since a reset has to be able to lower the peaks.
  anonymous_ = anonymous;
  file_ = file;
}

}  // namespace marlgate::bench
