// Line reading. A line ends at CR LF, at a lone CR and at a lone LF; the
// terminator is not part of the line.
#pragma once

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "io/file_reading.h"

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

// How a LineReader cuts a file into lines. The defaults are those of the
// text files this program reads: any line end, text in the locale's
// character set, lines of any length.
struct LineReaderOptions {
  // Only LF ends a line and a CR right before it is dropped; a lone CR is
  // part of the line (files whose writer knows no other line end).
  bool lfOnly = false;
  // The bytes as they lie in the file, not decoded from the locale's
  // character set.
  bool raw = false;
  // A longer line is given cut at this many bytes (with lfOnly, a CR before
  // its LF counted) and its rest is skipped; LastLineCut() tells.
  std::size_t maxLineBytes = std::numeric_limits<std::size_t>::max();
};

// Reads a file line by line, holding one buffer of the file and at most one
// line besides it.
class LineReader {
 public:
  explicit LineReader(const std::string& path, LineReaderOptions options = {});
  // The same for a file opened already (-1: none); the reader closes it.
  explicit LineReader(FileDescriptor file, LineReaderOptions options = {});
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool IsOpen() const { return file_.get() >= 0; }
  // True when a read failed: the lines given so far are not the whole file.
  bool Failed() const { return failed_; }
  // The view stays valid until the next call.
  bool Next(std::string_view& line) { return NextWhole(line) || NextOtherwise(line); }
  // Whether the line Next gave last was cut at maxLineBytes.
  bool LastLineCut() const { return cut_; }
  // The bytes read from the file that no line has been given of yet, read
  // now when there are none: a look at the start of a file, before its first
  // line, costs no read of its own. Valid until the next call of Next.
  std::string_view Ahead();

 private:
  // Most lines: whole in the buffer, in a fill without a CR, given as they
  // are; inline, as the reader of a file of a million lines calls it for each.
  bool NextWhole(std::string_view& line) {
    if (crInBuffer_ || skipLeadingLf_ || skipRest_ || !plain_ || begin_ >= end_) return false;
    const char* from = buffer_.get() + begin_;
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
    if (!lf) return false;
    const auto size = static_cast<std::size_t>(lf - from);
    if (size > options_.maxLineBytes) return false;
    line = std::string_view(from, size);
    begin_ += size + 1;
    cut_ = false;
    return true;
  }
  // Every other line: across fills, with CRs, cut, decoded.
  bool NextOtherwise(std::string_view& line);
  bool Fill();
  // The first line end in [from, end), or `end`.
  const char* FindEnd(const char* from, const char* end) const;
  // Steps over the line end at `stop` (a CR LF whole, as far as the buffer holds it).
  void PassLineEnd(const char* stop);
  // Adds to the line that spans buffer fills; false when that cuts it.
  bool Keep(const char* bytes, std::size_t size);
  bool SkipRestOfLine();

  FileDescriptor file_;
  LineReaderOptions options_;
  bool eof_ = false;
  bool failed_ = false;
  bool passThrough_ = true;
  bool plain_ = true;  // lines as they lie in the file, any line end
  // Filled by read() before it is looked at: not cleared first.
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  // Whether the bytes of this fill hold a CR: without one an LF is the only
  // line end there is, and the search for it is the C library's.
  bool crInBuffer_ = false;
  bool skipLeadingLf_ = false;  // the previous line ended at a CR at the buffer's edge
  bool skipRest_ = false;       // the previous line was cut before its end
  bool cut_ = false;
  std::string carry_;  // a line that spans two buffer fills
  std::string decoded_;
};

}  // namespace marlgate
