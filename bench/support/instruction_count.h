// Marks the part of a run whose instructions callgrind counts, when the
// program runs under `valgrind --tool=callgrind --instr-atstart=no
// --collect-atstart=no`: only what runs while a CountedSection lives is
// instrumented and counted, so process start-up and the steps before the
// measured one stay out of the figure. Outside valgrind it costs nothing.
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define MARLGATE_BENCH_CALLGRIND 1
#endif

namespace marlgate::bench {

class CountedSection {
 public:
  explicit CountedSection(bool counted = true) : counted_(counted) {
#ifdef MARLGATE_BENCH_CALLGRIND
    if (counted_) {
      CALLGRIND_START_INSTRUMENTATION;
      CALLGRIND_TOGGLE_COLLECT;
    }
#endif
  }
  ~CountedSection() {
#ifdef MARLGATE_BENCH_CALLGRIND
    if (counted_) {
      CALLGRIND_TOGGLE_COLLECT;
      CALLGRIND_STOP_INSTRUMENTATION;
    }
#endif
  }
  CountedSection(const CountedSection&) = delete;
  CountedSection& operator=(const CountedSection&) = delete;

 private:
  bool counted_;
};

}  // namespace marlgate::bench
