// One libFuzzer target: the check named by MARLGATE_FUZZ_CHECK over each
// input. A broken property aborts, so libFuzzer keeps the input as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/properties.h"

#ifndef MARLGATE_FUZZ_CHECK
#error "MARLGATE_FUZZ_CHECK names the check of this target"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string problem = marlgate::fuzz::MARLGATE_FUZZ_CHECK(input);
  if (!problem.empty()) {
    std::fprintf(stderr, "property broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
