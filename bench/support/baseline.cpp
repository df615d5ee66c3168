/*
 * Times the plain C and POSIX way of scanning lines, reading blocks and replacing a file. The
 * functions share no state: BlockReadTree adds up BlockRead over a folder, and DataPath finds an
 * input below the folder that an environment variable names. Most failures come back as a return
 * value, but DataPath throws, and so can the directory walk.
 */
#include "baseline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "inputs.h"
#include "io/files.h"

namespace marlgate::bench {

namespace {
constexpr std::size_t kBlockSize = 128 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
struct LineFreer {
  void operator()(char* p) const { std::free(p); }
};
}  // namespace

std::size_t GetlineScan(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
  if (!file) return static_cast<std::size_t>(-1);
  // getline allocates this buffer with malloc and grows it as needed, so one buffer serves the
  // whole file and has to go back through free.
  char* raw = nullptr;
  std::size_t capacity = 0;
  std::size_t lines = 0;
  while (::getline(&raw, &capacity, file.get()) >= 0) ++lines;
  // Ownership is taken only after the loop, since getline may move the buffer while it grows.
  std::unique_ptr<char, LineFreer> line(raw);
  return lines;
}

std::size_t BlockRead(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return 0;
  std::vector<char> block(kBlockSize);
  std::size_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), block.data(), block.size());
    // A short read is counted and the loop goes on: 300 KiB may come as 128, 128 and 44 KiB, then
    // 0 ends it.
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

std::size_t BlockReadTree(const std::string& folder) {
  std::size_t total = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += BlockRead(entry.path().string());
  }
  return total;
}

bool WriteFlushRename(const std::string& path, std::string_view bytes) {
  // Beside the target, so that the rename stays within one file system.
  const std::string temporary = path + ".baseline-new";
  {
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return false;
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(fd.get(), bytes.data(), bytes.size());
      if (wrote <= 0) return false;
      // write may take fewer bytes than offered; the rest goes out in the next round.
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    // The data must be on disk before the rename gives it the final name.
    if (::fsync(fd.get()) != 0) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::uintmax_t FileBytes(const std::string& path) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  return error ? 0 : bytes;
}

std::string DataPath(std::string_view name) {
  const char* folder = std::getenv(std::string(kDataFolderVariable).c_str());
  if (!folder || !*folder)
    throw std::runtime_error(std::string(kDataFolderVariable) +
                             " is not set (run bench/compare.sh, or the generator first)");
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace marlgate::bench
