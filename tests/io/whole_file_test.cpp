#include "io/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/test_support.h"

namespace marlgate {
namespace {

constexpr std::size_t kPadding = 64;
constexpr std::size_t kNoLimit = std::size_t{1} << 40;

std::optional<WholeFile> TakeIn(const std::string& path, int& error, std::size_t maxSize = kNoLimit,
                                bool alwaysRead = false) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY));
  return alwaysRead ? WholeFile::ReadIn(std::move(file), kPadding, maxSize, error)
                    : WholeFile::TakeIn(std::move(file), kPadding, maxSize, error);
}

// Whether this file system grants read leases here at all; without them
// every file is read, which the other tests cover.
bool LeasesWork(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY));
  if (::fcntl(fd.get(), F_SETLEASE, F_RDLCK) != 0) return false;
  ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
  return true;
}

// Every size around a page's end, mapped when nobody writes the file and
// read when somebody holds it open for writing or reading is asked for: the
// same bytes, and the padding behind them can be read (past a mapped file's
// last page that takes memory of its own).
TEST(WholeFile, GivesTheBytesAndReadablePaddingWhetherMappedOrRead) {
  test::TempDir dir;
  test::WriteBytes(dir.File("probe"), "x");
  const bool leases = LeasesWork(dir.File("probe"));
  for (const std::size_t size : {0, 1, 4095, 4096, 4097, 3 * 4096, 1'000'000}) {
    for (const bool writerOpen : {false, true}) {
      const std::string path = dir.File("f" + std::to_string(size));
      std::string bytes(size, '\0');
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
      test::WriteBytes(path, bytes);
      FileDescriptor writer(writerOpen ? ::open(path.c_str(), O_WRONLY) : -1);
      for (const bool alwaysRead : {false, true}) {
        SCOPED_TRACE(std::to_string(size) + (writerOpen ? " with a writer" : " alone") +
                     (alwaysRead ? ", read asked for" : ""));
        int error = 0;
        const auto whole = TakeIn(path, error, kNoLimit, alwaysRead);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->Bytes(), bytes);
        EXPECT_EQ(whole->Capacity(), size + kPadding);
        EXPECT_EQ(whole->Mapped(), leases && size > 0 && !writerOpen && !alwaysRead);
        const char* end = whole->Bytes().data() + size;
        unsigned sum = 0;
        for (std::size_t i = 0; i < kPadding; ++i) sum += static_cast<unsigned char>(end[i]);
        EXPECT_EQ(sum, 0u);
      }
    }
  }
}

// While the bytes are mapped nobody may open the file for writing or cut it
// short (that would kill this process); afterwards they may again.
TEST(WholeFile, KeepsWritersOutWhileMapped) {
  test::TempDir dir;
  const std::string path = dir.File("Bookmarks");
  test::WriteBytes(path, std::string(10000, 'x'));
  if (!LeasesWork(path)) GTEST_SKIP() << "no read leases on this file system";
  {
    int error = 0;
    const auto whole = TakeIn(path, error);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(whole->Mapped());
    const int writer = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(whole->Bytes(), std::string(10000, 'x'));
  }
  {
    FileDescriptor writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    EXPECT_GE(writer.get(), 0);
  }
  // Bytes read in hold nothing back.
  int error = 0;
  const auto read = TakeIn(path, error, kNoLimit, /*alwaysRead=*/true);
  ASSERT_TRUE(read);
  FileDescriptor truncating(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK));
  EXPECT_GE(truncating.get(), 0);
  EXPECT_EQ(read->Bytes(), std::string(10000, 'x'));
}

TEST(WholeFile, RefusesAFileLargerThanTheLimit) {
  test::TempDir dir;
  const std::string path = dir.File("big");
  test::WriteBytes(path, std::string(5000, 'x'));
  for (const bool writerOpen : {false, true}) {
    SCOPED_TRACE(writerOpen ? "read" : "mapped");
    FileDescriptor writer(writerOpen ? ::open(path.c_str(), O_WRONLY) : -1);
    int error = 0;
    EXPECT_FALSE(TakeIn(path, error, 4999));
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(TakeIn(path, error, 5000));
  }
}

}  // namespace
}  // namespace marlgate
