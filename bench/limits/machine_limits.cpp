// The physical limits of this machine that the whole job runs against,
// measured on buffers and files the size of a page it writes:
//
//   machine_limits FILE BYTES FOLDER
//
// - read_cached: FILE (read once first, so it is in the page cache) read
//   again in 1 MiB calls into one buffer: the page-cache copy;
// - memcpy: BYTES copied between two buffers already touched;
// - first_touch: BYTES of fresh anonymous memory mapped and one byte of
//   each page written, as a new buffer costs the first time it is filled;
// - write_cached, fsync: BYTES written into a new file in FOLDER (into the
//   page cache), then flushed to the disk, each timed on its own.
// Each is the median of five runs, printed as "name_ms=… name_gbps=…".
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/files.h"

namespace {

constexpr int kRuns = 5;
constexpr std::size_t kReadBlock = 1 << 20;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Milliseconds(const std::function<bool()>& work) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) return -1;
    times.push_back(Since(start));
  }
  return Median(times);
}

void Report(const char* name, double ms, std::size_t bytes) {
  if (ms < 0) {
    std::printf("%s_ms=nan %s_gbps=nan\n", name, name);
    return;
  }
  std::printf("%s_ms=%.3f %s_gbps=%.2f\n", name, ms, name, static_cast<double>(bytes) / ms / 1e6);
}

bool ReadWhole(const std::string& path, char* buffer, std::size_t& total) {
  marlgate::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  total = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, kReadBlock);
    if (got < 0) return false;
    if (got == 0) return true;
    total += static_cast<std::size_t>(got);
  }
}

struct Unmap {
  std::size_t bytes;
  void operator()(void* at) const { ::munmap(at, bytes); }
};

bool FirstTouch(std::size_t bytes) {
  void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return false;
  const std::unique_ptr<void, Unmap> mapping(at, Unmap{bytes});
  auto* bytesAt = static_cast<volatile char*>(at);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (std::size_t i = 0; i < bytes; i += page) bytesAt[i] = 1;
  return true;
}

// Writes a new file and flushes it, timing the two apart: the write into
// the page cache, then the fsync alone. False when either fails.
bool WriteThenFlush(const std::string& path, const std::vector<char>& bytes, double& writeMs,
                    double& flushMs) {
  const auto start = std::chrono::steady_clock::now();
  marlgate::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  writeMs = Since(start);
  const auto flushStart = std::chrono::steady_clock::now();
  if (::fsync(fd.get()) != 0) return false;
  flushMs = Since(flushStart);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE BYTES FOLDER\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
  const std::string target = std::string(argv[3]) + "/machine-limits.tmp";
  if (bytes == 0) return 2;

  std::vector<char> block(kReadBlock);
  std::size_t fileBytes = 0;
  if (!ReadWhole(file, block.data(), fileBytes)) {
    std::perror(argv[1]);
    return 1;
  }
  Report("read_cached", Milliseconds([&] { return ReadWhole(file, block.data(), fileBytes); }),
         fileBytes);

  std::vector<char> from(bytes, 'x'), to(bytes, 'y');
  Report("memcpy", Milliseconds([&] {
           std::memcpy(to.data(), from.data(), bytes);
           return to[bytes / 2] == 'x';
         }),
         bytes);

  Report("first_touch", Milliseconds([&] { return FirstTouch(bytes); }), bytes);

  std::vector<double> writes, flushes;
  for (int i = 0; i < kRuns; ++i) {
    double writeMs = 0, flushMs = 0;
    if (!WriteThenFlush(target, from, writeMs, flushMs)) break;
    writes.push_back(writeMs);
    flushes.push_back(flushMs);
  }
  ::unlink(target.c_str());
  if (writes.size() != static_cast<std::size_t>(kRuns)) {
    std::perror(target.c_str());
    return 1;
  }
  Report("write_cached", Median(writes), bytes);
  std::printf("fsync_ms=%.3f\n", Median(flushes));
  return 0;
}
