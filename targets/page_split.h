// A page the page target rewrites, read once in pieces: its notes are
// loaded as it goes by, and of its text only what lies around the link
// area is kept, with the area's digest, so that a large page is never held
// whole while its new area is converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/constants.h"
#include "core/state.h"
#include "io/file_reading.h"
#include "notes/note_store.h"

namespace marlgate {

// A marker of the link area in a page, in any letter case, from `from` on.
std::size_t FindAreaMarker(std::string_view page, std::string_view marker, std::size_t from = 0);
// The line end the page itself uses: that of its first line; CR LF for a
// page of one line.
std::string_view PageLineEnd(std::string_view page);

// The most text before a START marker that is kept: a page with more
// (or with no START marker at all) is read whole instead, so that a large
// file without markers is not held twice.
inline constexpr std::size_t kLargestHeadKept = std::size_t{16} << 20;

// Cuts a page given piece by piece where ReplaceLinkArea would: the text
// before its START marker, the link area (LinkAreaOf) and the END marker
// with the rest. Every byte around the area is kept; of the area only its
// digest and its size.
class AreaSplitter {
 public:
  void Feed(std::string_view piece);
  // After the last piece: false when the page holds no START marker with an
  // END marker behind it, or more than kLargestHeadKept bytes before it.
  bool Finish();
  // After Finish.
  std::string& Head() { return head_; }
  std::string& Tail() { return tail_; }
  std::string_view LineEnd() const { return lineEnd_ ? *lineEnd_ : kNewLine; }
  // LinkAreaDigest of the area; nothing for an empty one.
  std::optional<std::uint64_t> AreaDigest() const;

 private:
  void FeedHead(std::string_view piece);
  void FeedArea(std::string_view piece);
  void AddToArea(std::string_view bytes);
  void EndLead();
  void Digest(std::string_view bytes);

  enum class Part { Head, Area, Tail, Dropped } part_ = Part::Head;
  std::string head_, tail_;
  std::size_t searched_ = 0;  // bytes of the head looked through for START
  std::string carry_;         // the area's last bytes, which may begin END
  std::string lead_;          // its first bytes, until its line end is known
  bool leadDone_ = false;
  std::size_t areaSize_ = 0, fed_ = 0;
  char last_ = '\0';
  std::optional<std::string_view> lineEnd_;
  LinkAreaDigester digest_;
};

// The page read at `path` in pieces as above.
struct SplitPage {
  FileDescriptor file{-1};  // open at the version read, for comparing
  FileStamp stamp;
  std::size_t size = 0;  // the bytes read
  std::string head, tail;
  std::string_view lineEnd;
  std::optional<std::uint64_t> areaDigest;
};
// Reads the page once in pieces, in a locale whose character set passes
// bytes through; with `notesOf`, its notes are loaded into that state's
// table as the target's own page 0, as LoadPageNotes does. Nothing where it
// cannot be opened or read to its end, or AreaSplitter::Finish is false;
// its notes read so far are then in the table.
std::optional<SplitPage> ReadSplitPage(const std::string& path, State* notesOf);
// A page that may be read in pieces: not cut short by a killed write, in a
// locale whose character set passes bytes through.
bool SplitReadable(const std::string& path);

}  // namespace marlgate
