#include "convert/local_date.h"

#include <ctime>

namespace marlgate {

namespace {

// The local day of the last date asked for: links of one folder are mostly
// added on few days, and the time zone's rules need not be asked again for
// each. A day is at least 23 hours long, also when the clocks change.
struct LastDay {
  std::int64_t start = 0, end = 0;
  char text[16] = {};
};
thread_local LastDay lastDay;
thread_local long lastZone = -1;  // the zone the day was worked out in

// Years from 1970 to 2106 have four digits.
void WriteDay(char* text, int year, int month, int day) {
  const auto digit = [](int value) { return static_cast<char>('0' + value % 10); };
  text[0] = digit(year / 1000);
  text[1] = digit(year / 100);
  text[2] = digit(year / 10);
  text[3] = digit(year);
  text[4] = '-';
  text[5] = digit(month / 10);
  text[6] = digit(month);
  text[7] = '-';
  text[8] = digit(day / 10);
  text[9] = digit(day);
  text[10] = '\0';
}

}  // namespace

void AppendLocalDate(std::string& out, std::int64_t seconds) {
  if (seconds <= 0) return;
  // A test or a user may change TZ while the program runs.
  tzset();
  if (lastZone != timezone || seconds < lastDay.start || seconds >= lastDay.end) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&time, &local)) return;
    lastDay.start = seconds - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    lastDay.end = lastDay.start + 23 * 3600;
    lastZone = timezone;
    WriteDay(lastDay.text, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  }
  out += lastDay.text;
}

}  // namespace marlgate
