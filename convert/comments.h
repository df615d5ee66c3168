// Reads back the comments a user typed into a generated page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate {

// Adds the comments of the file to the comments table; a file that cannot be
// opened changes nothing.
void LoadComments(State&, const std::string& path);
// The same over a page's text already in memory. A page a target writes
// (`ownPage`, its number among the target's pages) also gives its notes to
// the tiers that come first for the links it holds.
void LoadCommentsFromText(State&, std::string_view text,
                          std::optional<std::uint32_t> ownPage = std::nullopt);
// The same over a page's bytes as its file holds them, in the locale's
// character set.
void LoadCommentsFromFileBytes(State&, std::string_view bytes,
                               std::optional<std::uint32_t> ownPage = std::nullopt);
// LoadComments over a page open for reading at its start, in a locale
// whose character set passes bytes through, as LoadCommentsFromText takes
// `ownPage`. Each piece of the page goes to `read` (when given) as it is
// read, in order: what a caller keeps of the page, it copies. False when
// the page cannot be read to its end; the comments before that are kept.
bool LoadCommentsFromOpenPage(State&, int fd, std::optional<std::uint32_t> ownPage,
                              const std::function<void(std::string_view)>& read);
// Every link of a page's text with its comment, in page order, read as
// LoadComments reads them; nothing is stored or shown.
void ForEachPageNote(
    std::string_view text,
    const std::function<void(std::string_view url, std::string_view comment)>& visit);
// ForEachPageNote over a page's text handed over piece by piece (Add each
// piece in order, then End), so that the text is never held whole: each
// link is given once the text behind it decides where its piece ends, with
// views that last only during the call.
class PageNotesOfPieces {
 public:
  using Visit = std::function<void(std::string_view url, std::string_view comment)>;
  explicit PageNotesOfPieces(Visit visit) : visit_(std::move(visit)) {}
  void Add(std::string_view piece);
  void End();

 private:
  void Cut(bool atEnd);
  Visit visit_;
  const CommentsTable keys_;
  // The text from the first byte a link still to be given may need.
  std::string held_;
  // Where the marker of the next link starts in `held_`, when found, and
  // where the search for the marker behind it goes on.
  std::size_t marker_ = std::string_view::npos, searched_ = 0;
};

}  // namespace marlgate
