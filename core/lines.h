// Line reading. A line ends at CR LF, at a lone CR and at a lone LF; the
// terminator is not part of the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace marlgate {

// A lone CR or LF ends a line as CR LF does; LF is this platform's own line
// end, so a text that ends with one needs no further line end.
inline bool EndsWithLineEnd(std::string_view text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// Splits an in-memory text into lines without copying.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view text) : text_(text) {}
  // Gives the next line; false after the last one. A final line end does not
  // start another (empty) line.
  bool Next(std::string_view& line);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads a file line by line, decoded from the locale's character set, holding
// one buffer of the file and at most one line besides it.
class LineReader {
 public:
  explicit LineReader(const std::string& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The view stays valid until the next call.
  bool Next(std::string_view& line);

 private:
  bool Fill();

  int fd_ = -1;
  bool eof_ = false;
  bool passThrough_ = true;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool skipLeadingLf_ = false;  // the previous line ended at a CR at the buffer's edge
  std::string carry_;           // a line that spans two buffer fills
  std::string decoded_;
};

}  // namespace marlgate
