#include "io/lines.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/codepage.h"
#include "io/files.h"

namespace marlgate {

namespace {

// The first CR or LF in [p, end), or `end`. One pass over the bytes, sixteen
// at a time where the processor allows, whatever mix of line ends the text
// has (a search for LF and then for CR would pass over a file of lone CRs
// again and again).
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const auto ends = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
  };
  // Thirty-two bytes a step while nothing is found; the step that finds
  // one is looked at again sixteen bytes at a time.
  for (; end - p >= 32; p += 32)
    if (_mm_movemask_epi8(_mm_or_si128(ends(p), ends(p + 16))) != 0) break;
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

}  // namespace

bool LineSplitter::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  const char* begin = text_.data() + pos_;
  const char* end = text_.data() + text_.size();
  const char* stop = FindLineEnd(begin, end);
  line = std::string_view(begin, static_cast<std::size_t>(stop - begin));
  pos_ = static_cast<std::size_t>(stop - text_.data());
  if (stop < end) pos_ += (*stop == '\r' && stop + 1 < end && stop[1] == '\n') ? 2 : 1;
  return true;
}

LineReader::LineReader(const std::string& path, LineReaderOptions options)
    : LineReader(FileDescriptor(OpenRegularFile(path)), options) {}

LineReader::LineReader(FileDescriptor file, LineReaderOptions options)
    : file_(std::move(file)),
      options_(options),
      passThrough_(options.raw || LocaleIsPassThrough()),
      plain_(passThrough_ && !options.lfOnly) {
  if (IsOpen()) buffer_ = std::make_unique_for_overwrite<char[]>(kFileReadPiece);
}

bool LineReader::Fill() {
  begin_ = end_ = 0;
  if (eof_ || !IsOpen()) return false;
  const ssize_t got = ReadSome(file_.get(), buffer_.get(), kFileReadPiece);
  if (got > 0) {
    end_ = static_cast<std::size_t>(got);
    crInBuffer_ = !options_.lfOnly && std::memchr(buffer_.get(), '\r', end_) != nullptr;
    return true;
  }
  eof_ = true;  // end of file, or a read error: no more lines either way
  failed_ = got < 0;
  return false;
}

std::string_view LineReader::Ahead() {
  if (begin_ == end_ && !Fill()) return {};
  return {buffer_.get() + begin_, end_ - begin_};
}

const char* LineReader::FindEnd(const char* from, const char* end) const {
  if (crInBuffer_) return FindLineEnd(from, end);
  const auto* lf = static_cast<const char*>(std::memchr(from, '\n', std::size_t(end - from)));
  return lf ? lf : end;
}

void LineReader::PassLineEnd(const char* stop) {
  begin_ = static_cast<std::size_t>(stop - buffer_.get()) + 1;
  if (*stop != '\r') return;
  if (begin_ < end_) {
    if (buffer_[begin_] == '\n') ++begin_;
  } else {
    skipLeadingLf_ = true;  // the LF, if any, comes with the next fill
  }
}

bool LineReader::Keep(const char* bytes, std::size_t size) {
  const std::size_t room = options_.maxLineBytes - carry_.size();
  carry_.append(bytes, std::min(size, room));
  return size <= room;
}

bool LineReader::SkipRestOfLine() {
  while (begin_ < end_ || Fill()) {
    const char* data = buffer_.get();
    const char* stop = FindEnd(data + begin_, data + end_);
    if (stop != data + end_) {
      PassLineEnd(stop);
      skipRest_ = false;
      return true;
    }
    begin_ = end_;
  }
  return false;
}

bool LineReader::NextOtherwise(std::string_view& line) {
  // A whole line of a fill that holds a CR: either byte may end it.
  if (crInBuffer_ && !skipLeadingLf_ && !skipRest_ && plain_ && begin_ < end_) {
    const char* from = buffer_.get() + begin_;
    const char* stop = FindLineEnd(from, buffer_.get() + end_);
    const auto size = static_cast<std::size_t>(stop - from);
    if (stop != buffer_.get() + end_ && size <= options_.maxLineBytes) {
      line = std::string_view(from, size);
      PassLineEnd(stop);
      cut_ = false;
      return true;
    }
  }
  if (!IsOpen()) return false;
  if (skipRest_ && !SkipRestOfLine()) return false;
  carry_.clear();
  cut_ = false;
  bool partial = false;  // some of the line came from an earlier buffer fill
  while (true) {
    if (begin_ == end_ && !Fill()) {
      if (!partial) return false;
      line = carry_;
      break;
    }
    if (skipLeadingLf_) {
      skipLeadingLf_ = false;
      if (buffer_[begin_] == '\n' && ++begin_ == end_) continue;
    }
    const char* data = buffer_.get();
    const char* stop = FindEnd(data + begin_, data + end_);
    const auto stopAt = static_cast<std::size_t>(stop - data);
    if (stopAt == end_) {
      cut_ = !Keep(data + begin_, end_ - begin_);
      partial = true;
      begin_ = end_;
      if (!cut_) continue;
      skipRest_ = true;
      line = carry_;
      break;
    }
    std::string_view piece(data + begin_, stopAt - begin_);
    PassLineEnd(stop);
    if (partial || piece.size() > options_.maxLineBytes) {
      cut_ = !Keep(piece.data(), piece.size());
      line = carry_;
    } else {
      line = piece;
    }
    break;
  }
  if (options_.lfOnly && !cut_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!passThrough_) {
    decoded_ = DecodeFromLocale(line);
    line = decoded_;
  }
  return true;
}

}  // namespace marlgate
