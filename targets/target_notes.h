// The note store as a target uses it: its notes put into the comments
// table's lowest tier before the conversion, each page written recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/state.h"
#include "notes/note_store.h"

namespace marlgate {

class TargetNotes {
 public:
  // Opens the store that state.notesStorePath names; with none, or one that
  // cannot be used (told once per run of the program), every call does
  // nothing and the pages alone keep the notes.
  explicit TargetNotes(State&);
  ~TargetNotes();
  TargetNotes(const TargetNotes&) = delete;
  TargetNotes& operator=(const TargetNotes&) = delete;

  // The store's notes of the tree's links that the target's own pages hold
  // no real note for; `ownPages[i]` is the page the comments table's own
  // tiers number i. An empty note or the placeholder on an own page is the
  // user's deletion when the store names that same page for the link.
  // `ownAreas[i]` is the link area page i holds now: a page recorded with
  // that area while no note of the store changed since needs no look-up for
  // its empty notes and placeholders. A target of one page recorded so, and
  // recorded as holding a note for each link of the same tree, needs none at
  // all: every link finds its note on the page.
  void TakeStoredNotes(const std::vector<std::string>& ownPages,
                       const std::vector<std::string_view>& ownAreas = {});
  // The same with the areas known by their digests (LinkAreaDigest):
  // nothing stands for an empty area.
  void TakeStoredNotesOfAreas(const std::vector<std::string>& ownPages,
                              const std::vector<std::optional<std::uint64_t>>& areaDigests);
  // After a page was written with this link area, or found unchanged (its
  // file holds the area it was read with).
  void RecordWritten(const std::string& page, std::string_view area, bool foundUnchanged);
  // The same for an area written piece by piece, known by its digest
  // (LinkAreaDigest); `area` gives it whole only where its notes are read.
  void RecordWritten(const std::string& page, std::uint64_t digest,
                     const std::function<std::string_view()>& area);
  // The same with the area converted again only where its notes are read,
  // by `convertInto`, which streams the conversion into the sink it is
  // given: the notes are taken from it piece by piece.
  void RecordStreamed(const std::string& page, std::uint64_t digest,
                      const std::function<void(OutputSink&)>& convertInto);
  // A page read but not written: its notes for links the store holds none of.
  void RecordRead(const std::string& page, std::string_view pageText);

 private:
  void Report(std::string problem);
  class AreaNotes;
  // `area` gives the area whole where its digest is not known; `readNotes`
  // puts its notes into the AreaNotes given.
  void Record(const std::string& page, std::optional<std::uint64_t> digest,
              const std::function<std::string_view()>& area,
              const std::function<void(AreaNotes&)>& readNotes, bool foundUnchanged);
  // True when the area's notes name every link of the tree.
  bool HoldsEveryLink(const std::vector<PageNote>& notes) const;
  State& state_;
  std::unique_ptr<NoteStore> store_;
  // What TakeStoredNotes found of each own page it was given an area of:
  // the store's record and the digest of the area as read.
  struct Looked {
    std::optional<PageRecord> record;
    std::uint64_t areaRead = 0;
  };
  std::unordered_map<std::string, Looked> looked_;
  // The digest of the tree's links (and of the pages' names, for several).
  std::uint64_t links_ = kNoLinksDigest;
  bool onePage_ = false;
  std::string firstPage_;
  // Every page was as recorded and every link found on them (or the
  // store's record said so); every page recorded since was as recorded.
  bool foundOnPages_ = false, allAsRecorded_ = true;
  // The store's generation when its notes were taken for the conversion.
  std::int64_t generation_ = -1;
};

// The name a page is recorded under: its absolute path.
std::string PageIdentity(const std::string& path);

// The store's notes for a conversion to the clipboard or standard output,
// which writes no page: nothing is recorded.
void TakeStoredNotesForOutput(State&);

}  // namespace marlgate
