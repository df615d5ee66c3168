/*
 * Compares or copies the held bytes from one of two sources: a negative descriptor means the view
 * in memory, any other the file, read piece by piece through one buffer.
 */
#include "io/current_bytes.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "io/file_writing.h"

namespace marlgate {

// The result points into the shared buffer, so the next Read overwrites it.
const char* CurrentBytes::Read(std::size_t at, std::size_t size) {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kFileReadPiece);
  std::size_t filled = 0;
  while (filled < size) {
    // A read may return fewer bytes than asked for, so the loop goes on behind those already
    // filled.
    const ssize_t got = ReadSomeAt(file_.get(), buffer_.get() + filled, size - filled,
                                   static_cast<off_t>(at + filled));
    if (got <= 0) return nullptr;  // an error, or a file cut shorter since
    filled += static_cast<std::size_t>(got);
  }
  return buffer_.get();
}

bool CurrentBytes::Equal(std::size_t at, std::string_view bytes) {
  // Subtracting after the first test cannot wrap, while at + bytes.size() could: with 10 bytes
  // held, 5 bytes at 8 fail because 2 < 5.
  if (at > size_ || size_ - at < bytes.size()) return false;
  if (file_.get() < 0) return std::memcmp(bytes_.data() + at, bytes.data(), bytes.size()) == 0;
  while (!bytes.empty()) {
    const std::size_t size = std::min(bytes.size(), kFileReadPiece);
    const char* held = Read(at, size);
    if (!held || std::memcmp(held, bytes.data(), size) != 0) return false;
    at += size;
    bytes.remove_prefix(size);
  }
  return true;
}

bool CurrentBytes::WriteStart(int into, std::size_t size) {
  // A size beyond the held bytes is cut to them and still counts as success.
  size = std::min(size, size_);
  if (file_.get() < 0) {
    const std::string_view start = bytes_.substr(0, size);
    return WriteAll(into, std::span<const std::string_view>(&start, 1));
  }
  for (std::size_t at = 0; at < size;) {
    const std::size_t piece = std::min(size - at, kFileReadPiece);
    const char* held = Read(at, piece);
    const std::string_view bytes(held ? held : "", held ? piece : 0);
    if (!held || !WriteAll(into, std::span<const std::string_view>(&bytes, 1))) return false;
    at += piece;
  }
  return true;
}

}  // namespace marlgate
