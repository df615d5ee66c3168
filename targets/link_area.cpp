#include "targets/link_area.h"

#include <cerrno>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "convert/expand.h"
#include "core/constants.h"
#include "io/codepage.h"
#include "io/files.h"
#include "io/lines.h"
#include "io/text.h"
#include "targets/empty_conversion.h"
#include "targets/page_split.h"
#include "targets/page_stream.h"
#include "targets/target_notes.h"

namespace marlgate {
namespace {

// The new page in the order it is written: head, START marker, line end,
// link area, END marker with the rest, and a line end when the rest does
// not end its last line (adding one unconditionally would grow the page by
// a line on every regeneration).
using PageParts = std::array<std::string_view, 6>;

// The link area with the page's line end: a page saved with LF keeps LF.
// The notes between their markers keep every byte as typed.
std::string_view AreaWithLineEnd(std::string_view area, std::string_view lineEnd,
                                 std::string& scratch) {
  if (lineEnd == kNewLine || area.find(kNewLine) == npos) return area;
  scratch.clear();
  scratch.reserve(area.size());
  AreaLineEnds().Feed(area, true, scratch);
  return scratch;
}

// `linkArea` has the page's line end already (AreaWithLineEnd).
std::optional<PageParts> SplicedPage(std::string_view page, std::string_view linkArea) {
  const std::string_view lineEnd = PageLineEnd(page);
  const std::size_t start = FindAreaMarker(page, kLinkAreaStart);
  if (start == npos) return std::nullopt;
  // An END marker ahead of START would make the text before START appear twice.
  const std::size_t end = FindAreaMarker(page, kLinkAreaEnd, start + kLinkAreaStart.size());
  if (end == npos) return std::nullopt;
  const std::string_view tail = page.substr(end);
  return PageParts{page.substr(0, start),
                   kLinkAreaStart,
                   lineEnd,
                   linkArea,
                   tail,
                   EndsWithLineEnd(tail) ? std::string_view() : lineEnd};
}

}  // namespace

std::string_view LinkAreaOf(std::string_view page) {
  const std::size_t start = FindAreaMarker(page, kLinkAreaStart);
  if (start == npos) return {};
  const std::size_t end = FindAreaMarker(page, kLinkAreaEnd, start + kLinkAreaStart.size());
  if (end == npos) return {};
  std::string_view area =
      page.substr(start + kLinkAreaStart.size(), end - start - kLinkAreaStart.size());
  if (area.starts_with(kNewLine))
    area.remove_prefix(kNewLine.size());
  else if (area.starts_with(kLineFeed))
    area.remove_prefix(kLineFeed.size());
  return area;
}

std::optional<std::string> ReplaceLinkArea(std::string_view page, std::string_view linkArea) {
  std::string scratch;
  const auto parts = SplicedPage(page, AreaWithLineEnd(linkArea, PageLineEnd(page), scratch));
  if (!parts) return std::nullopt;
  return Joined(*parts);
}

namespace {

// True when the parts, one after the other, are `whole`.
bool JoinsTo(std::span<const std::string_view> parts, std::string_view whole) {
  for (std::string_view part : parts) {
    if (whole.substr(0, part.size()) != part) return false;
    whole.remove_prefix(part.size());
  }
  return whole.empty();
}

// The new link area in the bytes of the page: the only text of a rewrite
// that passes through the character set rules.
std::string_view AreaBytes(const State& state, std::string& scratch) {
  if (LocaleIsPassThrough()) return state.output;
  scratch = EncodeToLocale(state.output);
  return scratch;
}

// The part of a page cut short by a killed write whose links are whole: all
// of it when its link area ends in it, else the text before its last link
// marker (that link may be cut anywhere, its address or its note).
std::string_view WholePart(std::string_view cutShort) {
  const std::size_t start = FindAreaMarker(cutShort, kLinkAreaStart);
  if (start != npos &&
      FindAreaMarker(cutShort, kLinkAreaEnd, start + kLinkAreaStart.size()) != npos)
    return cutShort;
  const std::size_t last = cutShort.rfind(kLinkMarker);
  return last == npos ? std::string_view() : cutShort.substr(0, last);
}

// Converts the tree with the notes on this version of the page first for
// the links it holds; notes read from other pages since the source was read
// stand in for the others, the store's for the rest.
void ConvertWithCommentsOf(State& state, const std::optional<StampedBytes>& page,
                           TargetNotes& notes, const std::string& identity) {
  ClearOwnNotes(state);
  if (page) LoadPageNotes(state, *page, 0);
  notes.TakeStoredNotes({identity}, {page ? LinkAreaOf(page->bytes) : std::string_view()});
  ConvertTree(state);
}

// A page that is not written is told by its outcome's message, or added to
// the caller's list.
class PageFailures {
 public:
  explicit PageFailures(std::vector<PageFailure>* list) : list_(list) {}
  Outcome Refused(const std::string& path, std::string message, std::string reason) const {
    return Outcome::Refused(Told(path, std::move(message), std::move(reason)));
  }
  Outcome Failed(const std::string& path, std::string message, std::string reason) const {
    return Outcome::Failed(Told(path, std::move(message), std::move(reason)), path);
  }

 private:
  // The message for the outcome: none when the list takes it.
  std::string Told(const std::string& path, std::string message, std::string reason) const {
    if (!list_) return message;
    list_->push_back({path, std::move(message), std::move(reason)});
    return {};
  }

  std::vector<PageFailure>* list_;
};

// A page whose new text can be written while it is converted: one not cut
// short by a killed write, in a locale whose character set passes bytes
// through (elsewhere the area is encoded whole).
bool Streamable(const StampedBytes& page) { return !page.cutShort && LocaleIsPassThrough(); }

// Where the new link area comes from: the output buffer as it is, or
// `build` run for the page's version (streamed into the page where it can
// be, its digest then given in `streamedDigest`).
// A caller that built the area into the page already gives its stream
// (`prebuilt`, for the first try only); `inOutput`: the area is in the
// output buffer as well, for another try.
struct AreaSource {
  const std::function<void()>& build;
  bool built;
  std::optional<std::uint64_t>* streamedDigest;
  PageStream* prebuilt = nullptr;
  bool inOutput = false;
};

std::unique_ptr<PageStream> StreamOf(const std::string& path, CurrentBytes current,
                                     const FileStamp& stamp, const PageParts& parts) {
  const std::array<std::string_view, 3> before{parts[0], parts[1], parts[2]};
  const std::array<std::string_view, 2> after{parts[4], parts[5]};
  return std::make_unique<PageStream>(path, std::move(current), stamp, before, after,
                                      parts[2] == kLineFeed);
}

// Finishes a page whose new area went into its stream as it was built: a
// page that would get what it holds is left as it is.
std::optional<ReplaceResult> FinishBuilt(const std::string& path, const AreaSource& source,
                                         LeftoverSweep* sweep, std::string& keptBackup) {
  if (source.streamedDigest) *source.streamedDigest = source.prebuilt->AreaDigest();
  if (source.prebuilt->Unchanged(path)) return std::nullopt;
  return source.prebuilt->Finish(sweep, &keptBackup);
}

// Writes the new link area into the page as it is converted. The area is
// compared with the page on the way: a page that would get what it holds
// is left as it is.
std::optional<ReplaceResult> StreamPage(State& state, const std::string& path,
                                        const StampedBytes& page, const PageParts& parts,
                                        bool build, const AreaSource& source, LeftoverSweep* sweep,
                                        std::string& keptBackup) {
  const std::unique_ptr<PageStream> made =
      StreamOf(path, CurrentBytes(page.bytes), page.stamp, parts);
  PageStream& stream = *made;
  if (build) {
    const StreamedOutput streamed(state, &stream);
    source.build();
    stream.Flush(state.output);
  } else {
    stream.WriteArea(state.output);
  }
  stream.End();
  // The area as the page holds it, its last line end written by End.
  if (build && source.streamedDigest) *source.streamedDigest = stream.AreaDigest();
  if (stream.Unchanged(path)) return std::nullopt;
  return stream.Finish(sweep, &keptBackup);
}

// Writes the page around the new link area. The page as read is replaced
// only while it is still that version: a page saved by an editor meanwhile
// is read into `page` again, the area built anew for it (when `source` can
// build it), and the write is tried once more.
Outcome RewritePage(State& state, const std::string& path, bool refuseMissing,
                    std::optional<StampedBytes>& page, const AreaSource& source,
                    LeftoverSweep* sweep, int readError, PageFailures failures) {
  std::string keptBackup;
  for (int attempt = 0;; ++attempt) {
    const bool build = source.build && (attempt > 0 || !source.built);
    ReplaceResult result = ReplaceResult::Failed;
    const std::optional<PageParts> parts =
        page ? SplicedPage(page->bytes, std::string_view()) : std::nullopt;
    const bool prebuilt = attempt == 0 && source.prebuilt;
    if (prebuilt || (page && parts && Streamable(*page))) {
      const auto streamed =
          prebuilt ? FinishBuilt(path, source, sweep, keptBackup)
                   : StreamPage(state, path, *page, *parts, build, source, sweep, keptBackup);
      // A page that would get the bytes it holds keeps its file and time
      // stamp, so tools that publish changed files see none.
      if (!streamed) {
        SetStatus(state, kStatusHtmlFileComplete);
        return Outcome::Unchanged();
      }
      result = *streamed;
    } else {
      if (build) {
        source.build();
        if (source.streamedDigest) source.streamedDigest->reset();
      }
      if (page) {
        if (!parts)
          return failures.Refused(path, std::string(kMsgNoLinkage), std::string(kMsgNoLinkage));
        // The page's bytes are spliced as they lie: text outside the link
        // area is never decoded or encoded, in any locale.
        std::string encoded, withLineEnd;
        const std::string_view area = AreaBytes(state, encoded);
        // The page as split above, with the new area in the page's line end.
        PageParts spliced = *parts;
        spliced[3] = AreaWithLineEnd(area, spliced[2], withLineEnd);
        if (!page->cutShort && JoinsTo(spliced, page->bytes) && StampOfFile(path) == page->stamp) {
          SetStatus(state, kStatusHtmlFileComplete);
          return Outcome::Unchanged();
        }
        result = ReplaceFileBytes(path, spliced, &page->stamp, sweep, &keptBackup);
      } else if (FileExists(path)) {
        // There, but unreadable: never replace what could not be looked at.
        const std::string reason = UnreadableFileReason(readError != 0 ? readError : EIO);
        return failures.Refused(path, CanNotOpenText(path, reason), reason);
      } else if (refuseMissing) {
        return failures.Refused(path, std::string(kMsgFileNotExist), std::string(kMsgFileNotExist));
      } else {
        const std::string text = NewDocument(state, state.output);
        std::string newEncoded;
        const std::string_view bytes =
            LocaleIsPassThrough() ? std::string_view(text) : (newEncoded = EncodeToLocale(text));
        const FileStamp absent;
        result =
            ReplaceFileBytes(path, std::span<const std::string_view>(&bytes, 1), &absent, sweep);
      }
    }
    if (result == ReplaceResult::Replaced) {
      SetStatus(state, kStatusHtmlFileComplete);
      return Outcome::Done();
    }
    if (result == ReplaceResult::Failed || attempt == 1) break;
    // An area that went into the caller's stream is in no buffer to be
    // written again: without a way to build it anew, nothing is written.
    if (source.prebuilt && !source.build && !source.inOutput) break;
    // The version saved meanwhile may hold comments typed into it.
    page = ReadFileToRewrite(path, readError);
  }
  SetStatus(state, kStatusHtmlFileFailed);
  return failures.Failed(path, CanNotWriteText(path, keptBackup), KeptBackupText(keptBackup));
}

}  // namespace

namespace {

// The stream of a page read in pieces, the START marker and what comes
// before written into it.
std::unique_ptr<PageStream> SplitPageStream(const std::string& path, SplitPage& split) {
  const std::string_view lineEnd = split.lineEnd;
  const PageParts parts{split.head, kLinkAreaStart,
                        lineEnd,    std::string_view(),
                        split.tail, EndsWithLineEnd(split.tail) ? std::string_view() : lineEnd};
  return StreamOf(path, CurrentBytes(std::move(split.file), split.size), split.stamp, parts);
}

// The page's new text in a stream that compares it with the file read in
// pieces, its area built into it: the page's notes were loaded as it was
// read. Nothing where the page is read whole instead: it cannot be read in
// pieces or holds no link area (its notes are loaded once more then), or
// it was cut short by a killed write, or its area must be encoded. The page
// read ahead (`ahead`) is taken where it is still the version read.
std::unique_ptr<PageStream> BuildIntoSplitPage(State& state, const std::string& path,
                                               std::optional<SplitPage>& split, TargetNotes& notes,
                                               const std::string& identity, PageReadAhead* ahead) {
  if (!SplitReadable(path)) return nullptr;
  ClearOwnNotes(state);
  if (ahead) split = ahead->Take(state);
  if (!split) split = ReadSplitPage(path, &state);
  if (!split) return nullptr;
  std::unique_ptr<PageStream> stream = SplitPageStream(path, *split);
  const StreamedOutput streamed(state, stream.get());
  notes.TakeStoredNotesOfAreas({identity}, {split->areaDigest});
  ConvertTree(state);
  stream->Flush(state.output);
  stream->End();
  return stream;
}

Outcome WritePageTarget(State& state, const std::string& path, bool convertFirst,
                        LeftoverSweep* sweep, bool createMissing, PageReadAhead* ahead) {
  if (convertFirst) {
    if (Outcome refused = TreeToConvert(state); !refused.Succeeded()) return refused;
  }
  // One read serves the comments and, while the page stays that version,
  // the rewrite after the conversion.
  int readError = 0;
  std::optional<StampedBytes> page;
  const PageFailures boxes(nullptr);
  if (!convertFirst) {
    // The area in the output buffer, written into a page read in pieces
    // where it can be; it stays in the buffer for another try.
    std::optional<SplitPage> split;
    if (SplitReadable(path)) split = ReadSplitPage(path, nullptr);
    std::unique_ptr<PageStream> written;
    if (split) {
      written = SplitPageStream(path, *split);
      written->WriteArea(state.output);
      written->End();
    } else {
      page = ReadFileToRewrite(path, readError);
    }
    return RewritePage(state, path, false, page, {nullptr, true, nullptr, written.get(), true},
                       sweep, readError, boxes);
  }
  if (Outcome refused = EmptyConversion(state); !refused.Succeeded()) return refused;
  TargetNotes notes(state);
  const std::string identity = PageIdentity(path);
  const std::function<void()> convert = [&] {
    ConvertWithCommentsOf(state, page, notes, identity);
  };
  std::optional<std::uint64_t> streamedDigest;
  // A page of the usual kind is read in pieces and never held whole; the
  // text around its area is kept, the area compared with the file itself.
  std::optional<SplitPage> split;
  const std::unique_ptr<PageStream> built =
      BuildIntoSplitPage(state, path, split, notes, identity, ahead);
  if (!built) page = ReadFileToRewrite(path, readError);
  Outcome written = RewritePage(state, path, !createMissing, page,
                                {convert, built != nullptr, &streamedDigest, built.get()}, sweep,
                                readError, boxes);
  if (written != OutcomeKind::Done && written != OutcomeKind::Unchanged) return written;
  if (!streamedDigest) {
    notes.RecordWritten(identity, state.output, written == OutcomeKind::Unchanged);
    return written;
  }
  // The area went into the page piece by piece; where the store needs its
  // notes, it is converted once more, streamed into the store's reading of
  // them, so that it is never held whole (nor the page read).
  page.reset();
  notes.RecordStreamed(identity, *streamedDigest, [&](OutputSink& sink) {
    const StreamedOutput streamed(state, &sink);
    (void)TryConvertTree(state);
    sink.Flush(state.output);
  });
  return written;
}

}  // namespace

namespace {

// A refusal, too, replaces what the run before left on the status line.
Outcome WithRefusalStatus(State& state, Outcome outcome) {
  if (outcome == OutcomeKind::Refused) SetStatus(state, kStatusHtmlFileFailed);
  return outcome;
}

}  // namespace

Outcome TryWriteLinkArea(State& state, const std::string& path, bool convertFirst,
                         LeftoverSweep* sweep, bool createMissing) {
  return WithRefusalStatus(
      state, WritePageTarget(state, path, convertFirst, sweep, createMissing, nullptr));
}

Outcome TryWriteLinkArea(State& state, PageReadAhead& ahead, bool createMissing) {
  return WithRefusalStatus(
      state, WritePageTarget(state, ahead.Path(), true, nullptr, createMissing, &ahead));
}

Outcome WriteBuiltLinkArea(State& state, const std::string& path, std::optional<StampedBytes>& page,
                           const std::function<void()>& rebuild, LeftoverSweep* sweep,
                           std::vector<PageFailure>* failures, PageStream* built,
                           std::optional<std::uint64_t>* streamedDigest) {
  // A page read before the run whose read failed is read once more here,
  // for the reason to show.
  int readError = 0;
  if (!page && FileExists(path)) ReadStampedFile(path, readError);
  return RewritePage(state, path, false, page, {rebuild, true, streamedDigest, built}, sweep,
                     readError, PageFailures(failures));
}

std::unique_ptr<PageStream> PageStreamFor(const std::string& path, const StampedBytes& page) {
  if (!Streamable(page)) return nullptr;
  const std::optional<PageParts> parts = SplicedPage(page.bytes, std::string_view());
  if (!parts) return nullptr;
  return StreamOf(path, CurrentBytes(page.bytes), page.stamp, *parts);
}

void LoadPageNotes(State& state, const StampedBytes& page, std::uint32_t ownPage) {
  if (page.cutShort) LoadCommentsFromFileBytes(state, WholePart(*page.cutShort), ownPage);
  LoadCommentsFromFileBytes(state, page.bytes, ownPage);
}

void WriteLinkArea(State& state, const std::string& path, bool convertFirst) {
  ShowOutcome(state, TryWriteLinkArea(state, path, convertFirst));
}

}  // namespace marlgate
