/*
 * Reads this process's memory figures from Linux's /proc/self/status and restarts the peak through
 * /proc/self/clear_refs.
 */
#include "memory.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace marlgate::bench {

namespace {
// A "Name:   1234 kB" line of /proc/self/status.
std::size_t StatusKibibytes(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(name);
  while (std::getline(status, line)) {
    // The colon check keeps a name from matching a longer one that begins with it. stoull skips
    // the blanks and stops at the unit, so 1234 kB gives 1,263,616 bytes.
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
      return std::stoull(line.substr(length + 1)) * 1024;
  }
  return 0;
}
}  // namespace

std::size_t PeakResidentBytes() { return StatusKibibytes("VmHWM"); }
std::size_t ResidentBytes() { return StatusKibibytes("VmRSS"); }

bool ResetPeakResident() {
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (!clear) return false;
  const bool ok = std::fputs("5", clear) >= 0;
  // fclose is checked too, as the buffered text may reach the kernel only then.
  return std::fclose(clear) == 0 && ok;
}

}  // namespace marlgate::bench
