/*
 * Collects text in a string and hands it to the C file in blocks; each operator ends in the same
 * size check.
 */
#include "output_file.h"

#include <stdexcept>

namespace marlgate::bench {

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
}

OutputFile::OutputFile(const std::string& path)
    : file_(std::fopen(path.c_str(), "wb")), path_(path) {
  if (!file_) throw std::runtime_error("cannot create " + path);
  // The extra room lets a small piece cross the block limit without a reallocation.
  buffer_.reserve(kBlockSize + 4096);
}

// The last partial block is written here, before the member file_ closes the file.
OutputFile::~OutputFile() {
  try {
    Flush();
  } catch (const std::exception&) {
    // Destructors must not throw; a short file shows up in the sizes printed.
  }
}

OutputFile& OutputFile::operator<<(std::string_view text) {
  buffer_.append(text);
  FlushIfFull();
  return *this;
}

OutputFile& OutputFile::operator<<(char c) {
  buffer_.push_back(c);
  FlushIfFull();
  return *this;
}

OutputFile& OutputFile::operator<<(unsigned long long number) {
  return *this << std::string_view(std::to_string(number));
}

void OutputFile::FlushIfFull() {
  if (buffer_.size() >= kBlockSize) Flush();
}

void OutputFile::Flush() {
  if (buffer_.empty()) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size())
    throw std::runtime_error("cannot write " + path_);
  // Bytes move from buffer_ to written_, so Written() gives the same total before and after.
  written_ += buffer_.size();
  buffer_.clear();
}

}  // namespace marlgate::bench
