// The baseline: read a file line by line with C getline and do nothing else.
// Under callgrind only the scan's instructions are counted.
//
//   getline_scan FILE
#include <cstdio>

#include "support/baseline.h"
#include "support/instruction_count.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::size_t lines = 0;
  {
    const marlgate::bench::CountedSection counted;
    lines = marlgate::bench::GetlineScan(argv[1]);
  }
  if (lines == static_cast<std::size_t>(-1)) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%zu lines\n", lines);
  return 0;
}
