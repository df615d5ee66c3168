/*
 * Writes a page's new text in order: the constructor sends what stands before the area, WriteArea
 * the area's pieces, End the text behind it. For a page with LF line ends each piece first goes
 * through AreaLineEnds, which carries a cut marker or CR LF over to the next call, so End must run
 * to let out the last held bytes. The digest is taken of the converted bytes, the same ones the
 * stream gets.
 */
#include "targets/page_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "core/constants.h"
#include "io/text.h"

namespace marlgate {
namespace {

// Appends data[from, to) without the CR of each CR LF.
void AppendWithoutCarriageReturns(std::string_view data, std::size_t from, std::size_t to,
                                  std::string& out) {
  while (from < to) {
    const void* found = std::memchr(data.data() + from, '\r', to - from);
    if (!found) {
      out.append(data.substr(from, to - from));
      return;
    }
    const auto cr = static_cast<std::size_t>(static_cast<const char*>(found) - data.data());
    out.append(data.substr(from, cr - from));
    // The look-ahead goes by the end of `data`, not `to`, so a CR just before `to` still sees its
    // LF. A lone CR is kept.
    if (!(cr + 1 < data.size() && data[cr + 1] == '\n')) out += '\r';
    from = cr + 1;
  }
}

// Where the bytes that can be taken now end: all of them with the last
// piece, else all but those that may begin `marker` (a CR waits as well,
// since every marker is longer than one byte).
std::size_t TakenUpTo(std::string_view data, std::size_t from, bool last, std::string_view marker) {
  if (last) return data.size();
  const std::size_t held = std::min(data.size(), marker.size() - 1);
  // Never before `from`: bytes already given out, such as a marker just passed, are not held
  // again.
  return std::max(from, data.size() - held);
}

}  // namespace

// With "a\r" and then "\nb" as the last piece, the CR waits in `carry_`, the joined text is
// "a\r\nb", and "a\nb" comes out in all.
void AreaLineEnds::Feed(std::string_view piece, bool last, std::string& out) {
  std::string joined;
  std::string_view data = piece;
  if (!carry_.empty()) {
    joined = std::move(carry_);
    joined.append(piece);
    data = joined;
  }
  std::size_t at = 0;
  while (at < data.size()) {
    if (!inNote_) {
      const std::size_t note = data.find(kCommentFrom, at);
      const std::size_t plainEnd =
          note == npos ? TakenUpTo(data, at, last, kCommentFrom) : note + kCommentFrom.size();
      AppendWithoutCarriageReturns(data, at, plainEnd, out);
      at = plainEnd;
      if (note == npos) break;
      inNote_ = true;
    } else {
      const std::size_t noteEnd = data.find(kCommentEnd, at);
      const std::size_t kept = noteEnd == npos ? TakenUpTo(data, at, last, kCommentEnd) : noteEnd;
      out.append(data.substr(at, kept - at));
      // The end marker itself is left for the next round, which handles it as plain text.
      at = kept;
      if (noteEnd == npos) break;
      inNote_ = false;
    }
  }
  carry_.assign(data.substr(at));
}

PageStream::PageStream(const std::string& path, std::string_view page, const FileStamp& stamp,
                       std::span<const std::string_view> before,
                       std::span<const std::string_view> after, bool lineFeed)
    : PageStream(path, CurrentBytes(page), stamp, before, after, lineFeed) {}

// `after` is kept as views, so its text must stay in place until End; `stream_` is given the
// address of `stamp_`, which must therefore be declared before it.
PageStream::PageStream(const std::string& path, CurrentBytes page, const FileStamp& stamp,
                       std::span<const std::string_view> before,
                       std::span<const std::string_view> after, bool lineFeed)
    : stamp_(stamp),
      stream_(path, &stamp_, std::optional<CurrentBytes>(std::move(page))),
      after_(after.begin(), after.end()),
      lineFeed_(lineFeed) {
  stream_.Write(before);
}

void PageStream::WriteArea(std::string_view area) {
  if (!lineFeed_) {
    digest_.Add(area);
    return stream_.Write(area);
  }
  scratch_.clear();
  lineEnds_.Feed(area, false, scratch_);
  digest_.Add(scratch_);
  stream_.Write(scratch_);
}

void PageStream::End() {
  if (lineFeed_) {
    scratch_.clear();
    // An empty last piece releases what is still carried.
    lineEnds_.Feed({}, true, scratch_);
    digest_.Add(scratch_);
    stream_.Write(scratch_);
    scratch_ = std::string();
  }
  stream_.Write(after_);
}

bool PageStream::Unchanged(const std::string& path) const {
  return stream_.SameAsCurrent() && StampOfFile(path) == stamp_;
}

}  // namespace marlgate
