// The look at a write-ahead log when the system interrupts its reads: a
// read cut short by a signal (EINTR, as on a network file system) is tried
// again, never taken for the end of the log. pread is taken over for this
// program alone, so that one chosen read can be made to fail that way.
#include "sources/write_ahead_log.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "support/test_support.h"

namespace {

// The pread calls still to go before the one that is interrupted; none when 0.
std::size_t readsBeforeInterruption = 0;
bool interrupting = false;

}  // namespace

extern "C" ssize_t pread(int fd, void* into, std::size_t size, off_t offset) {
  using Pread = ssize_t (*)(int, void*, std::size_t, off_t);
  static const auto real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  if (interrupting && readsBeforeInterruption-- == 0) {
    interrupting = false;
    errno = EINTR;
    return -1;
  }
  return real(fd, into, size, offset);
}

namespace marlgate {
namespace {

using test::Fixture;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(WriteAheadLog, AnInterruptedReadIsTriedAgain) {
  constexpr std::size_t kLogHeader = 32, kFrame = 24 + 4096;
  // The running browser's log (125 frames) with a page in the middle damaged.
  std::string log = ReadBytes(Fixture("browsers/firefox/running/places.sqlite-wal"));
  ASSERT_GT(log.size(), kLogHeader + 21 * kFrame);
  log[kLogHeader + 20 * kFrame + 24 + 100] ^= 0x55;
  const TempDir tmp;
  const std::string path = tmp.File("places.sqlite-wal");
  WriteBytes(path, log);

  struct Case {
    const char* name;
    std::size_t readsBefore;
  };
  const Case cases[] = {
      {"the header's read", 0},
      {"a frame's read before the damaged frame", 5},
      {"the damaged frame's read", 21},
      {"the read of the frame behind it that shows the damage", 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readsBeforeInterruption = c.readsBefore;
    interrupting = true;
    EXPECT_TRUE(LogDamagedBeforeItsEnd(path));
    EXPECT_FALSE(interrupting) << "the read was not interrupted";
    interrupting = false;
  }
}

}  // namespace
}  // namespace marlgate
