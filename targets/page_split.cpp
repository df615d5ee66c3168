#include "targets/page_split.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "convert/comments.h"
#include "io/codepage.h"
#include "io/file_replace.h"
#include "io/text.h"

namespace marlgate {

// Led by the marker's "[": a byte without case that a page rarely holds,
// where "<" comes every few dozen bytes. The link area of a large page is
// scanned whole for the END marker.
std::size_t FindAreaMarker(std::string_view page, std::string_view marker, std::size_t from) {
  const std::size_t lead = marker.find('[');
  if (lead == npos) return FindNoCase(page, marker, from);
  if (from > page.size() || page.size() - from < marker.size()) return npos;
  const std::size_t last = page.size() - marker.size();
  for (std::size_t at = page.find('[', from + lead); at != npos && at - lead <= last;
       at = page.find('[', at + 1))
    if (EqualsNoCase(page.substr(at - lead, marker.size()), marker)) return at - lead;
  return npos;
}

std::string_view PageLineEnd(std::string_view page) {
  const std::size_t lineFeed = page.find('\n');
  if (lineFeed == npos || (lineFeed > 0 && page[lineFeed - 1] == '\r')) return kNewLine;
  return kLineFeed;
}

void AreaSplitter::Feed(std::string_view piece) {
  if (piece.empty()) return;
  if (!lineEnd_) {
    if (const std::size_t lineFeed = piece.find('\n'); lineFeed != npos) {
      const bool afterCr = lineFeed > 0 ? piece[lineFeed - 1] == '\r' : fed_ > 0 && last_ == '\r';
      lineEnd_ = afterCr ? kNewLine : kLineFeed;
    }
  }
  fed_ += piece.size();
  last_ = piece.back();
  switch (part_) {
    case Part::Head:
      return FeedHead(piece);
    case Part::Area:
      return FeedArea(piece);
    case Part::Tail:
      tail_.append(piece);
      return;
    case Part::Dropped:
      return;
  }
}

void AreaSplitter::FeedHead(std::string_view piece) {
  head_.append(piece);
  const std::size_t start = FindAreaMarker(head_, kLinkAreaStart, searched_);
  if ((start == npos ? head_.size() : start) > kLargestHeadKept) {
    part_ = Part::Dropped;
    head_ = std::string();
    return;
  }
  if (start == npos) {
    // A marker cut by the end of this piece is found with the next.
    searched_ =
        head_.size() >= kLinkAreaStart.size() ? head_.size() - kLinkAreaStart.size() + 1 : 0;
    return;
  }
  part_ = Part::Area;
  // The area's bytes are taken from the head before it is cut.
  FeedArea(std::string_view(head_).substr(start + kLinkAreaStart.size()));
  head_.resize(start);
  head_.shrink_to_fit();
}

void AreaSplitter::FeedArea(std::string_view piece) {
  // Bytes at the end of a piece that may begin the END marker wait for
  // the next piece.
  constexpr std::size_t kHeld = kLinkAreaEnd.size() - 1;
  if (!carry_.empty()) {
    std::string joined = carry_;
    joined.append(piece.substr(0, kHeld));
    const std::size_t end = FindAreaMarker(joined, kLinkAreaEnd);
    if (end != npos) {
      AddToArea(std::string_view(joined).substr(0, end));
      EndLead();
      part_ = Part::Tail;
      tail_.assign(joined.substr(end));
      tail_.append(piece.substr(std::min(piece.size(), kHeld)));
      return;
    }
    if (piece.size() <= kHeld) {
      const std::size_t held = std::min(joined.size(), kHeld);
      AddToArea(std::string_view(joined).substr(0, joined.size() - held));
      carry_.assign(joined.substr(joined.size() - held));
      return;
    }
    // The joined bytes reach a whole marker past each carried byte: no
    // marker begins in them.
    AddToArea(carry_);
    carry_.clear();
  }
  const std::size_t end = FindAreaMarker(piece, kLinkAreaEnd);
  if (end != npos) {
    AddToArea(piece.substr(0, end));
    EndLead();
    part_ = Part::Tail;
    tail_.assign(piece.substr(end));
    return;
  }
  const std::size_t held = std::min(piece.size(), kHeld);
  AddToArea(piece.substr(0, piece.size() - held));
  carry_.assign(piece.substr(piece.size() - held));
}

// The area's first bytes wait until it is known whether they are the line
// end behind the START marker, which is not part of the area.
void AreaSplitter::AddToArea(std::string_view bytes) {
  if (!leadDone_) {
    const std::size_t taken = std::min(bytes.size(), kNewLine.size() - lead_.size());
    lead_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (lead_.size() < kNewLine.size()) return;
    EndLead();
  }
  Digest(bytes);
}

void AreaSplitter::EndLead() {
  if (leadDone_) return;
  leadDone_ = true;
  std::string_view lead = lead_;
  if (lead.starts_with(kNewLine))
    lead.remove_prefix(kNewLine.size());
  else if (lead.starts_with(kLineFeed))
    lead.remove_prefix(kLineFeed.size());
  Digest(lead);
}

void AreaSplitter::Digest(std::string_view bytes) {
  areaSize_ += bytes.size();
  digest_.Add(bytes);
}

bool AreaSplitter::Finish() { return part_ == Part::Tail; }

std::optional<std::uint64_t> AreaSplitter::AreaDigest() const {
  if (areaSize_ == 0) return std::nullopt;
  return digest_.Digest();
}

namespace {

// Gives the file's bytes to `take` piece by piece through one buffer; false
// when it cannot be read to its end.
bool ReadInPieces(int fd, const std::function<void(std::string_view)>& take) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kFileReadPiece);
  for (;;) {
    const ssize_t got = ReadSome(fd, buffer.get(), kFileReadPiece);
    if (got <= 0) return got == 0;
    take({buffer.get(), static_cast<std::size_t>(got)});
  }
}

}  // namespace

std::optional<SplitPage> ReadSplitPage(const std::string& path, State* notesOf) {
  SplitPage page;
  page.file = FileDescriptor(OpenRegularFile(path));
  struct stat st {};
  if (page.file.get() < 0 || ::fstat(page.file.get(), &st) != 0) return std::nullopt;
  page.stamp = StampOf(st);
  AreaSplitter splitter;
  const std::function<void(std::string_view)> take = [&](std::string_view piece) {
    splitter.Feed(piece);
    page.size += piece.size();
  };
  const bool whole = notesOf ? LoadCommentsFromOpenPage(*notesOf, page.file.get(), 0, take)
                             : ReadInPieces(page.file.get(), take);
  if (!whole || !splitter.Finish()) return std::nullopt;
  page.head = std::move(splitter.Head());
  page.tail = std::move(splitter.Tail());
  page.lineEnd = splitter.LineEnd();
  page.areaDigest = splitter.AreaDigest();
  return page;
}

bool SplitReadable(const std::string& path) {
  return LocaleIsPassThrough() && !HasCutShortWrite(path);
}

}  // namespace marlgate
