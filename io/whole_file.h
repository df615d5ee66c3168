// A whole file's bytes in memory for a parser that takes a document at once,
// with zero bytes behind them that its vector loads may read past the end.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "io/files.h"

namespace marlgate {

class WholeFile {
 public:
  // The file open at `file`, with `padding` readable bytes behind it;
  // nothing and the error (an errno value; EFBIG past `maxSize` bytes) when
  // it cannot be taken in. The file is mapped when it can be kept from being
  // cut short meanwhile, else read.
  static std::optional<WholeFile> TakeIn(FileDescriptor file, std::size_t padding,
                                         std::size_t maxSize, int& error);
  // The same, always read: for a reader that yields to the window while it
  // reads, which may last longer than the kernel keeps writers waiting.
  static std::optional<WholeFile> ReadIn(FileDescriptor file, std::size_t padding,
                                         std::size_t maxSize, int& error);

  WholeFile(WholeFile&& other) noexcept;
  WholeFile& operator=(WholeFile&&) = delete;
  ~WholeFile();

  std::string_view Bytes() const { return {data_, size_}; }
  // The bytes and the padding.
  std::size_t Capacity() const { return size_ + padding_; }
  bool Mapped() const { return mapping_ != nullptr; }

 private:
  WholeFile(FileDescriptor file, std::size_t padding) : file_(std::move(file)), padding_(padding) {}
  bool Map(std::size_t size);
  int Read(std::size_t sizeHint, std::size_t maxSize);

  FileDescriptor file_;
  std::size_t padding_;
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  std::unique_ptr<char[]> buffer_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// The bytes of a small file the program only looks into, such as a
// browser's list of its profiles, with `padding` zero bytes behind them
// (not counted in the size): nothing when the path names no regular file
// (a FIFO is not waited for, /dev/zero not read, nor a file of /proc or
// /sys), when it is larger than
// `maxSize` (refused before it is read), or when it cannot be read.
std::optional<WholeFile> ReadSmallFile(const std::string& path, std::size_t maxSize,
                                       std::size_t padding = 0);

}  // namespace marlgate
