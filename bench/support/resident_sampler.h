// The high-water of a process's anonymous memory and of its mapped file
// pages. Linux keeps a high-water of the whole resident set only (VmHWM,
// which counts mapped input files too), so a thread samples RssAnon and
// RssFile of /proc/self/status every half millisecond. The sampler does
// not allocate, so it can run beside a counting operator new.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>

namespace marlgate::bench {

class ResidentSampler {
 public:
  ResidentSampler();  // starts sampling
  ~ResidentSampler();
  ResidentSampler(const ResidentSampler&) = delete;
  ResidentSampler& operator=(const ResidentSampler&) = delete;

  // The highest sizes seen so far, with one sample taken now.
  std::size_t PeakAnonymousBytes();
  std::size_t PeakFileBytes();
  // The peaks start again from the sizes now.
  void Reset();

 private:
  static void* Loop(void* self);
  void Sample();

  pthread_t thread_{};
  bool running_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> anonymous_{0};
  std::atomic<std::size_t> file_{0};
};

}  // namespace marlgate::bench
