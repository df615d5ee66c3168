// Buffered binary output to one file: the generator builds text in memory a
// block at a time and writes it out, so large inputs take seconds.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace marlgate::bench {

class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  OutputFile& operator<<(std::string_view text);
  OutputFile& operator<<(char c);
  OutputFile& operator<<(unsigned long long number);
  std::size_t Written() const { return written_ + buffer_.size(); }

 private:
  void FlushIfFull();
  void Flush();

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::string path_;
  std::string buffer_;
  std::size_t written_ = 0;
};

}  // namespace marlgate::bench
