// Regenerates the marked link area of an HTML page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "io/files.h"
#include "targets/new_document.h"
#include "targets/page_read_ahead.h"
#include "targets/page_stream.h"

namespace marlgate {

void WriteLinkArea(State&, const std::string& path, bool convertFirst);

// A page that was not written: its path, the text of its own error box, and
// why without the path (empty for a plain write failure), for a list of pages.
struct PageFailure {
  std::string path;
  std::string message;
  std::string reason;
};

// WriteLinkArea, telling what became of the page instead of showing it:
// Done (the page holds the new link area), Unchanged (it already held these
// bytes and was not replaced), Refused (the message says why; the page is
// untouched) or Failed ("Can not write " and the path; the page is
// untouched unless the message names the kept backup). With `sweep`,
// leftover temporary files of the page are left to it instead of being
// removed at once. With `createMissing`, a missing page is made from the
// definition's skeleton instead of being refused with "File not Exist".
Outcome TryWriteLinkArea(State&, const std::string& path, bool convertFirst,
                         LeftoverSweep* sweep = nullptr, bool createMissing = false);
// TryWriteLinkArea of the page read ahead, converting first: the page and its
// notes are taken from `ahead` where it read the page as it still is.
Outcome TryWriteLinkArea(State&, PageReadAhead& ahead, bool createMissing = false);
// Writes the link area already in the output buffer into the page, `page`
// being the version of it (nothing: none) read before the area was built. A
// page saved meanwhile is read into `page` again and `rebuild` fills the
// output buffer for that version, for one more try. Leftovers go to `sweep`
// as above; the outcome as for TryWriteLinkArea. With `failures`, a page not
// written is added there instead, and the outcome carries no message. With
// `built`, the area went into that stream of the page (PageStreamFor) as it
// was built, not into the output buffer; the area's digest is then given in
// `streamedDigest` (nothing where the page took the area from the output
// buffer after all).
Outcome WriteBuiltLinkArea(State&, const std::string& path, std::optional<StampedBytes>& page,
                           const std::function<void()>& rebuild, LeftoverSweep* sweep,
                           std::vector<PageFailure>* failures = nullptr,
                           PageStream* built = nullptr,
                           std::optional<std::uint64_t>* streamedDigest = nullptr);
// The stream that writes the new text of the page `page` (as read, at
// `path`) while its area is built, for WriteBuiltLinkArea; nothing where the
// area is built whole (no link area, a page cut short by a killed write, a
// locale whose character set the area must be encoded into).
std::unique_ptr<PageStream> PageStreamFor(const std::string& path, const StampedBytes& page);

// Loads the notes of a page as ReadFileToRewrite read it, as the target's own
// page number `ownPage`. Of a page a killed write left cut short, the notes
// of its whole part come first, then those of its backup (the page as it was
// before that write), on which the page is rebuilt.
void LoadPageNotes(State&, const StampedBytes& page, std::uint32_t ownPage);

// The new page text for an existing page, or nothing when the page has no
// START marker with an END marker behind it. The text ends with a line end.
std::optional<std::string> ReplaceLinkArea(std::string_view page, std::string_view linkArea);
// The link area a page holds now: the text behind the START marker and its
// line end, up to the END marker; empty when it has none.
std::string_view LinkAreaOf(std::string_view page);

}  // namespace marlgate
