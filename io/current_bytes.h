// The bytes a file holds now, as a replace compares its new bytes with
// them: in memory, or read from the file, held open, at the offsets
// compared, so that a large file is never held whole for the comparison.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "io/file_reading.h"

namespace marlgate {

class CurrentBytes {
 public:
  explicit CurrentBytes(std::string_view bytes) : bytes_(bytes), size_(bytes.size()) {}
  // The first `size` bytes of the open file: those it held when it was read.
  CurrentBytes(FileDescriptor file, std::size_t size) : file_(std::move(file)), size_(size) {}
  std::size_t Size() const { return size_; }
  // True when the bytes from `at` on are `bytes`; false, too, when the
  // file cannot be read.
  bool Equal(std::size_t at, std::string_view bytes);
  // Writes the first `size` bytes into `into`; false when that fails.
  bool WriteStart(int into, std::size_t size);

 private:
  // Reads bytes [at, at + size) into the buffer, size at most kFileReadPiece.
  const char* Read(std::size_t at, std::size_t size);

  std::string_view bytes_;
  FileDescriptor file_{-1};
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace marlgate
