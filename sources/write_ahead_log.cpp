// The format: https://www.sqlite.org/fileformat2.html#walformat (a 32-byte
// header, then frames of a 24-byte header and a page; integers big-endian;
// checksums over 32-bit words in the byte order the magic number names,
// running from the header's through every frame).
#include "sources/write_ahead_log.h"

#include <unistd.h>

#include <cerrno>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "io/file_reading.h"

namespace marlgate {

namespace {

constexpr std::uint32_t kMagicLittleEndian = 0x377f0682;
constexpr std::uint32_t kMagicBigEndian = 0x377f0683;
constexpr std::uint32_t kVersion = 3007000;
constexpr std::size_t kHeaderSize = 32, kFrameHeaderSize = 24;

std::uint32_t BigEndian(const unsigned char* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
         std::uint32_t{at[3]};
}

std::uint32_t LittleEndian(const unsigned char* at) {
  return std::uint32_t{at[3]} << 24 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[1]} << 8 |
         std::uint32_t{at[0]};
}

struct Checksum {
  std::uint32_t s0 = 0, s1 = 0;
  bool operator==(const Checksum&) const = default;
};

// SQLite's running checksum over `size` bytes (a multiple of 8).
void Add(Checksum& sum, const unsigned char* bytes, std::size_t size, bool bigEndian) {
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint32_t a = bigEndian ? BigEndian(bytes + i) : LittleEndian(bytes + i);
    const std::uint32_t b = bigEndian ? BigEndian(bytes + i + 4) : LittleEndian(bytes + i + 4);
    sum.s0 += a + sum.s1;
    sum.s1 += b + sum.s0;
  }
}

// The whole range, retried when a signal interrupts a read.
bool ReadAt(int fd, unsigned char* into, std::size_t size, off_t offset) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t got = ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool ValidPageSize(std::uint32_t size) {
  return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

}  // namespace

bool LogDamagedBeforeItsEnd(const std::string& path) {
  const FileDescriptor file(OpenRegularFile(path));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0) return false;
  const auto size = static_cast<std::size_t>(st.st_size);
  std::array<unsigned char, kHeaderSize> header{};
  if (size < kHeaderSize || !ReadAt(file.get(), header.data(), header.size(), 0)) return false;

  const std::uint32_t magic = BigEndian(&header[0]);
  const std::uint32_t pageSize = BigEndian(&header[8]);
  const bool bigEndian = magic == kMagicBigEndian;
  Checksum running;
  Add(running, header.data(), 24, bigEndian);
  const bool headerSound = (magic == kMagicLittleEndian || magic == kMagicBigEndian) &&
                           BigEndian(&header[4]) == kVersion && ValidPageSize(pageSize) &&
                           running == Checksum{BigEndian(&header[24]), BigEndian(&header[28])};
  const std::size_t frameSize = kFrameHeaderSize + (headerSound ? pageSize : 4096);
  const std::size_t frames = (size - kHeaderSize) / frameSize;
  if (!headerSound) return frames > 0;

  const std::uint32_t salt1 = BigEndian(&header[16]), salt2 = BigEndian(&header[20]);
  std::vector<unsigned char> frame(frameSize);
  bool failed = false;
  for (std::size_t i = 0; i < frames; ++i) {
    if (!ReadAt(file.get(), frame.data(), frameSize,
                static_cast<off_t>(kHeaderSize + i * frameSize)))
      return false;  // a read error: SQLite will say so itself
    const bool ours = BigEndian(&frame[8]) == salt1 && BigEndian(&frame[12]) == salt2;
    if (failed) {
      if (ours) return true;  // a frame of this log behind the failed one
      continue;
    }
    Checksum sum = running;
    Add(sum, frame.data(), 8, bigEndian);
    Add(sum, frame.data() + kFrameHeaderSize, pageSize, bigEndian);
    const bool sound = ours && BigEndian(&frame[0]) != 0 &&
                       sum == Checksum{BigEndian(&frame[16]), BigEndian(&frame[20])};
    if (sound)
      running = sum;
    else
      failed = true;
  }
  return false;
}

}  // namespace marlgate
